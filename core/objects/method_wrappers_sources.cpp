// Method-call wrappers whose atoms come from a producer: a text, a message
// buffer, another object's value or attribute, or a format. The producer
// allocates the atoms; they are freed after the call.
#include <stdarg.h>

#include "core/objects/atom_text.h"
#include "core/objects/attr_access.h"
#include "core/objects/method_wrappers.h"
#include "core/objects/method_wrappers_private.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"

namespace {

// Produced atoms, freed when they go out of scope.
struct produced {
  // The zero count and null pointer go to the producer by address and ask it to allocate; it
  // writes back the array and its length.
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  t_qor_err err = QOR_ERR_NONE;
  produced() = default;
  // Two copies would both free the same array, so copying is ruled out and the helpers take a
  // const reference.
  produced(const produced &) = delete;
  produced &operator=(const produced &) = delete;
  // Runs after the wrapper's return value has been computed, so the atoms outlive the sink or
  // object_new_typed, and they are released on the failure paths too.
  ~produced() { sysmem_freeptr(av); }
};

// The producers store their error in p rather than return it, which leaves the choice of answer to
// deliver, deliver_call or make.
void parse(produced &p, const char *text) { p.err = atom_setparse(&p.ac, &p.av, text); }
void buffered(produced &p, struct binbuf *b) { p.err = atom_setbinbuf(&p.ac, &p.av, b); }
void objval(produced &p, t_object *o) { p.err = atom_setobjval(&p.ac, &p.av, o); }
void attrval(produced &p, t_symbol *attrname, t_object *o) { p.err = atom_setattrval(&p.ac, &p.av, attrname, o); }
// The variable arguments go on whole as a va_list.
void format(produced &p, const char *fmt, va_list args) { p.err = atom_setformat_va(&p.ac, &p.av, fmt, args); }

// A producer's failure is answered without calling anything.
t_qor_err deliver(method_wrappers_sink sink, method fn, void *x, t_symbol *s, const produced &p, t_atom *rv) {
  // Also keeps the sink from seeing a count and array that a failed producer may have left half
  // set.
  if (p.err != QOR_ERR_NONE) return p.err;
  return sink(fn, x, s, p.ac, p.av, rv);
}

// Direct calls answer -2 for a null function, whatever the producer did.
t_qor_err deliver_call(method fn, void *x, t_symbol *s, const produced &p, t_atom *rv) {
  // call_method_typed tests fn as well, but deliver would answer the producer's error before
  // getting there; testing here fixes which error wins.
  if (!fn) return QOR_ERR_INVALID_PTR;
  return deliver(call_method_typed, fn, x, s, p, rv);
}

// The error code is dropped: a caller sees null both for a failed producer and for an object that
// could not be made.
void *make(t_symbol *name_space, t_symbol *classname, const produced &p) {
  return p.err == QOR_ERR_NONE ? object_new_typed(name_space, classname, p.ac, p.av) : nullptr;
}

}  // namespace

t_qor_err object_method_parse(void *x, t_symbol *s, const char *parsestr, t_atom *rv) {
  produced p;
  parse(p, parsestr);
  return deliver(method_wrappers_send, nullptr, x, s, p, rv);
}

t_qor_err object_method_objval(void *x, t_symbol *s, t_object *o, t_atom *rv) {
  produced p;
  objval(p, o);
  return deliver(method_wrappers_send, nullptr, x, s, p, rv);
}

// The attribute is read from o, while x only receives the message; the two may be the same object.
t_qor_err object_method_attrval(void *x, t_symbol *s, t_symbol *attrname, t_object *o, t_atom *rv) {
  produced p;
  attrval(p, attrname, o);
  return deliver(method_wrappers_send, nullptr, x, s, p, rv);
}

// The text is parsed before fn is looked at, so a null fn still costs a parse.
t_qor_err call_method_parse(method fn, void *x, t_symbol *s, const char *parsestr, t_atom *rv) {
  produced p;
  parse(p, parsestr);
  return deliver_call(fn, x, s, p, rv);
}

t_qor_err call_method_objval(method fn, void *x, t_symbol *s, t_object *o, t_atom *rv) {
  produced p;
  objval(p, o);
  return deliver_call(fn, x, s, p, rv);
}

t_qor_err call_method_attrval(method fn, void *x, t_symbol *s, t_symbol *attrname, t_object *o, t_atom *rv) {
  produced p;
  attrval(p, attrname, o);
  return deliver_call(fn, x, s, p, rv);
}

void *object_new_parse(t_symbol *name_space, t_symbol *classname, const char *parsestr) {
  produced p;
  parse(p, parsestr);
  return make(name_space, classname, p);
}

void *object_new_objval(t_symbol *name_space, t_symbol *classname, t_object *o) {
  produced p;
  objval(p, o);
  return make(name_space, classname, p);
}

void *object_new_attrval(t_symbol *name_space, t_symbol *classname, t_symbol *attrname, t_object *o) {
  produced p;
  attrval(p, attrname, o);
  return make(name_space, classname, p);
}

// Only the atoms made from b are freed here; b itself stays with the caller.
t_qor_err object_method_binbuf(void *x, t_symbol *s, struct binbuf *b, t_atom *rv) {
  produced p;
  buffered(p, b);
  return deliver(method_wrappers_send, nullptr, x, s, p, rv);
}

t_qor_err call_method_binbuf(method fn, void *x, t_symbol *s, struct binbuf *b, t_atom *rv) {
  produced p;
  buffered(p, b);
  return deliver_call(fn, x, s, p, rv);
}

void *object_new_binbuf(t_symbol *name_space, t_symbol *classname, struct binbuf *b) {
  produced p;
  buffered(p, b);
  return make(name_space, classname, p);
}

// rv stands before fmt because va_start needs the last named parameter, and the variable arguments
// must follow the format.
t_qor_err object_method_format(void *x, t_symbol *s, t_atom *rv, const char *fmt, ...) {
  produced p;
  va_list args;
  va_start(args, fmt);
  format(p, fmt, args);
  // The list can be closed before the send, since the atoms in p are already built from it.
  va_end(args);
  return deliver(method_wrappers_send, nullptr, x, s, p, rv);
}

t_qor_err call_method_format(method fn, void *x, t_symbol *s, t_atom *rv, const char *fmt, ...) {
  produced p;
  va_list args;
  va_start(args, fmt);
  format(p, fmt, args);
  va_end(args);
  return deliver_call(fn, x, s, p, rv);
}

// With no rv to fill, the answer is the new object itself, or null when the format fails.
void *object_new_format(t_symbol *name_space, t_symbol *classname, const char *fmt, ...) {
  produced p;
  va_list args;
  va_start(args, fmt);
  format(p, fmt, args);
  va_end(args);
  return make(name_space, classname, p);
}
