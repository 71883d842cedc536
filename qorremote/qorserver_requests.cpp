// Request contexts and their six methods, run on the main thread, and the
// records of the id table. Peers reach only objects of allowed classes, and
// only through the table.
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/legacy_install.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/object_live_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "qorremote/qorremote.h"
#include "qorremote/qorremote_private.h"
#include "qorremote/qorserver_private.h"

namespace {

// Carries out object requests for a peer: a handler checks its atoms, works on the object they
// name, answers on the context's connection and leaves the same result code in rv. Objects are
// found through records in the server's table. A record keeps a name symbol, not the object, so
// each lookup follows the symbol's s_thing afresh and sees a binding that has changed or gone.
// Both initclass functions must run before the first context or record is made, as object_alloc
// needs their class pointers.
t_class *s_context_class = nullptr;
t_class *s_record_class = nullptr;

// The number itself becomes the key, so id 5 is the pointer value 5; such a key must never be read
// as a symbol. Id 0 would be a null key, which is why callers holding an id from a peer test for
// values above 0 first.
t_symbol *id_key(t_qor_int id) { return reinterpret_cast<t_symbol *>(static_cast<intptr_t>(id)); }

// is_object comes first, so the class name is never asked of null or of something that is no
// object.
bool allowed_object(t_object *o) {
  return qor_object::is_object(o) && qorremote_classallowed(object_classname(o));
}

// The content is only borrowed: ctx_method_typed frees its handle right after this returns.
void respond(t_qorservercontext *c, t_symbol *selector, t_qor_int argc, t_atom *argv, t_qor_int length = 0,
             const char *content = nullptr) {
  qorremote_sendmessage(c->connection, selector, argc, argv, 0, length, content);
}

// The peer gets the code as the one atom of the response, and the local caller gets the same code
// through rv.
void respond_result(t_qorservercontext *c, t_symbol *selector, t_qor_err result, t_atom *rv) {
  t_atom a;
  atom_setlong(&a, result);
  respond(c, selector, 1, &a);
  atom_setlong(rv, result);
}

// Result and id; -1 and 0 on any failure.
void respond_id(t_qorservercontext *c, t_symbol *selector, t_qor_err result, t_qor_int id, t_atom *rv) {
  t_atom a[2];
  atom_setlong(a, result);
  atom_setlong(a + 1, result ? 0 : id);
  respond(c, selector, 2, a);
  atom_setlong(rv, result);
}

// Binding replaces whatever the symbol pointed at. ctx_get passes the object already bound there,
// so nothing changes for it; ctx_new_typed passes a fresh unique symbol.
t_serverobject *record_new(t_symbol *name, t_qor_int id, t_qor_int owned, t_object *o) {
  t_serverobject *r = (t_serverobject *)object_alloc(s_record_class);
  if (!r) return nullptr;
  r->name = name;
  r->id = id;
  r->owned = owned;
  name->s_thing = o;
  return r;
}

// A record that does not own its object leaves the object and its binding alone. An owned object
// is unbound before it is freed, so a lookup by name during its free method finds nothing.
void record_free(t_serverobject *r) {
  if (!r->owned || !r->name) return;
  t_object *o = r->name->s_thing;
  r->name->s_thing = nullptr;
  if (qor_object::is_object(o)) object_free(o);
}

// Stores a record under the next id: the store's result.
t_qor_err store(t_qorserver *x, t_symbol *name, t_qor_int owned, t_object *o, t_qor_int *id) {
  t_serverobject *r = record_new(name, x->nextid, owned, o);
  // No id is used up here, as nextid moves only once the record exists.
  if (!r) return QOR_ERR_OUT_OF_MEM;
  *id = x->nextid++;
  // With nextid at 7 the record goes under 7 and nextid becomes 8. If the store fails, 7 is
  // skipped and not given to a later object.
  t_qor_err err = hashtab_store(x->idtable, id_key(*id), (t_object *)r);
  // This runs record_free, so an owned object goes together with its record and the caller must
  // not free it again.
  if (err) object_free(r);
  return err;
}

// Only an integer atom can name an object; a float, a symbol or a null atom gives null.
t_object *from_id(t_qorserver *x, const t_atom *a) {
  return a && a->a_type == A_INT ? qorserver_getobjectfromid(x, a->a_w.w_long) : nullptr;
}

// Null stands for a wrong type, a null symbol and an empty name alike, so handlers have a single
// case to refuse.
t_symbol *nonempty_sym(const t_atom *a) {
  return a->a_type == A_SYM && a->a_w.w_sym && a->a_w.w_sym->s_name[0] ? a->a_w.w_sym : nullptr;
}

// Tries twice, because a class may be missing only until the audio library is loaded. The second
// try is made whatever the loading did, so an unknown class gives null after two attempts.
t_object *make_object(t_symbol *name_space, t_symbol *classname, t_qor_int argc, t_atom *argv) {
  t_object *o = (t_object *)object_new_typed(name_space, classname, argc, argv);
  if (o) return o;
  cpost("loading audio lib!\n");
  if (!gensym("dsp")->s_thing) {
    // The object is made only for the loading it causes and is freed at once.
    if (t_object *loader = (t_object *)newinstance(gensym("cycle~"), 0, nullptr)) object_free(loader);
  }
  return (t_object *)object_new_typed(name_space, classname, argc, argv);
}

// The atoms are name space, class and then the object's own arguments: with five atoms, argc - 2
// leaves three for the constructor.
t_qor_err ctx_new_typed(t_qorservercontext *c, t_symbol *s, t_qor_int argc, t_atom *argv, t_atom *rv) {
  t_qor_err result = QOR_ERR_GENERIC;
  t_qor_int id = 0;
  t_symbol *name_space = argc >= 2 ? nonempty_sym(argv) : nullptr;
  t_symbol *classname = argc >= 2 ? nonempty_sym(argv + 1) : nullptr;
  if (name_space && classname && qorremote_classallowed(classname)) {
    t_object *o = make_object(name_space, classname, argc - 2, argv + 2);
    // The object made can be of another class than the one asked for, so the class it really has
    // is tested too, before it gets an id.
    if (o && !allowed_object(o)) {
      object_free(o);
      o = nullptr;
    }
    // The object is owned by its record, and the unique symbol keeps its binding apart from every
    // other name.
    if (o) result = store(c->server, symbol_unique(), 1, o, &id);
  }
  respond_id(c, g_qorremote_sym.object_new_typed_response, result, id, rv);
  return result;
}

t_qor_err ctx_get(t_qorservercontext *c, t_symbol *s, t_qor_int argc, t_atom *argv, t_atom *rv) {
  t_qor_err result = QOR_ERR_GENERIC;
  t_qor_int id = 0;
  t_symbol *name = argc >= 1 ? nonempty_sym(argv) : nullptr;
  // The record does not own the object, so freeing the record leaves the object alive. Asking
  // twice for one name makes two records with different ids for the same object.
  if (name && allowed_object(name->s_thing)) result = store(c->server, name, 0, name->s_thing, &id);
  respond_id(c, g_qorremote_sym.object_get_response, result, id, rv);
  return result;
}

t_qor_err ctx_free(t_qorservercontext *c, t_symbol *s, t_qor_int argc, t_atom *argv, t_atom *rv) {
  t_qor_err result = QOR_ERR_GENERIC;
  // Anything but an integer above 0 is refused before the table is asked; otherwise the table's
  // own result goes back to the peer.
  if (argc >= 1 && argv[0].a_type == A_INT && argv[0].a_w.w_long > 0)
    result = hashtab_delete(c->server->idtable, id_key(argv[0].a_w.w_long));
  respond_result(c, g_qorremote_sym.object_free_response, result, rv);
  return result;
}

t_qor_err ctx_method_typed(t_qorservercontext *c, t_symbol *s, t_qor_int argc, t_atom *argv, t_atom *rv) {
  t_object *o = argc >= 2 ? from_id(c->server, argv) : nullptr;
  t_symbol *selector = argc >= 2 ? nonempty_sym(argv + 1) : nullptr;
  if (!o || !selector) {
    respond_result(c, g_qorremote_sym.object_method_typed_response, QOR_ERR_GENERIC, rv);
    return QOR_ERR_GENERIC;
  }
  qorremote_trace("qorservercontext_object_method_typed: calling %s method on %p\n", selector->s_name, (void *)o);
  // Slot 0 is kept for the result code and slot 1 takes the method's return value, so both go out
  // as one run of atoms.
  t_atom ret[2];
  // If the method leaves this mark in place it returned nothing, and the response carries the code
  // alone.
  ret[1].a_type = A_NOTHING;
  t_qor_err result = object_method_typed(o, selector, argc - 2, argv + 2, ret + 1);
  t_handle h = nullptr;
  // A pointer means nothing to the peer. An object is therefore sent as its class name in the atom
  // and its serialized bytes as content; one that cannot be serialized becomes 0.
  if (ret[1].a_type == A_OBJ) {
    t_object *made = ret[1].a_w.w_obj;
    if (qor_object::is_object(made) && object_getmethod(made, g_qorremote_sym.serializeblob)) {
      atom_setsym(ret + 1, object_classname(made));
      object_method(made, g_qorremote_sym.serializeblob, &h);
    } else {
      if (made) cpost("qorservercontext_object_method_typed: object atom but no serializeblob\n");
      atom_setlong(ret + 1, 0);
    }
    // The returned object is freed here whether or not it was serialized, so a method called this
    // way must give up its object to the caller.
    if (qor_object::is_object(made)) object_free(made);
  }
  atom_setlong(ret, result);
  // A serializeblob that leaves the handle null sends the class name with length 0 and no content.
  respond(c, g_qorremote_sym.object_method_typed_response, ret[1].a_type == A_NOTHING ? 1 : 2, ret,
          h ? (t_qor_int)sysmem_handlesize(h) : 0, h ? *h : nullptr);
  if (h) sysmem_freehandle(h);
  atom_setlong(rv, result);
  return result;
}

t_qor_err ctx_attr_set(t_qorservercontext *c, t_symbol *s, t_qor_int argc, t_atom *argv, t_atom *rv) {
  t_object *o = argc >= 2 ? from_id(c->server, argv) : nullptr;
  t_symbol *attr = argc >= 2 ? nonempty_sym(argv + 1) : nullptr;
  t_qor_err result = QOR_ERR_GENERIC;
  if (o && attr) {
    qorremote_trace("qorservercontext_object_attr_setvalueof: attrname=%s and obj=%p\n", attr->s_name, (void *)o);
    // With exactly two atoms the attribute is set from an empty list.
    result = object_attr_setvalueof(o, attr, argc - 2, argv + 2);
  }
  respond_result(c, g_qorremote_sym.object_attr_setvalueof_response, result, rv);
  return result;
}

t_qor_err ctx_attr_get(t_qorservercontext *c, t_symbol *s, t_qor_int argc, t_atom *argv, t_atom *rv) {
  t_object *o = argc >= 2 ? from_id(c->server, argv) : nullptr;
  t_symbol *attr = argc >= 2 ? nonempty_sym(argv + 1) : nullptr;
  if (!o || !attr) {
    respond_result(c, g_qorremote_sym.object_attr_getvalueof_response, QOR_ERR_GENERIC, rv);
    return QOR_ERR_GENERIC;
  }
  qorremote_trace("qorservercontext_object_attr_getvalueof: attrname=%s obj=%p\n", attr->s_name, (void *)o);
  t_qor_int n = 0;
  t_atom *values = nullptr;
  t_qor_err result = object_attr_getvalueof(o, attr, &n, &values);
  // One atom more than the values, for the code in front: three values make four atoms. The block
  // is made for a failed read too, so that the code can be sent alone.
  t_atom *atoms = (t_atom *)sysmem_newptr((t_qor_size)((n + 1) * sizeof(t_atom)));
  if (atoms) {
    atom_setlong(atoms, result);
    if (n > 0 && values) memcpy(atoms + 1, values, (size_t)n * sizeof(t_atom));
    respond(c, g_qorremote_sym.object_attr_getvalueof_response, values ? n + 1 : 1, atoms);
    sysmem_freeptr(atoms);
  }
  // object_attr_getvalueof hands over this block, and it was copied above, so it is released here.
  if (values) sysmem_freeptr(values);
  atom_setlong(rv, result);
  return result;
}

// Runs from the context's own queue element, which puts the free off to the queue instead of doing
// it where it was asked for.
void *free_later(t_qorservercontext *c) {
  object_free(c);
  return nullptr;
}

void context_free(t_qorservercontext *c) {
  // The queue element goes first, so it cannot fire on a context that is already partly gone. The
  // server is only borrowed and stays.
  qelem_free(c->freequeue);
  if (c->argv) sysmem_freeptr(c->argv);
  if (c->content) sysmem_freeptr(c->content);
  if (c->connection) object_free(c->connection);
  systhread_cond_free(c->cond);
  systhread_mutex_free(c->mutex);
}

struct request {
  const char *name;
  method fn;
};

// Read by both the class setup and qorservercontext_isrequest, so one new row registers a handler
// and makes its name acceptable.
const request kRequests[] = {
    {"object_new_typed", qor_method::as_method(ctx_new_typed)},
    {"object_get", qor_method::as_method(ctx_get)},
    {"object_free", qor_method::as_method(ctx_free)},
    {"object_method_typed", qor_method::as_method(ctx_method_typed)},
    {"object_attr_setvalueof", qor_method::as_method(ctx_attr_set)},
    {"object_attr_getvalueof", qor_method::as_method(ctx_attr_get)},
};

}  // namespace

void qorservercontext_initclass(void) {
  t_class *c = class_new("qorservercontext", nullptr, qor_method::as_method(context_free),
                         sizeof(t_qorservercontext), nullptr, A_CANT, 0);
  if (!c) return;
  // A_GIMMERET gives a handler the rv argument besides the selector and the atoms.
  for (const request &r : kRequests) class_addmethod(c, r.fn, r.name, A_GIMMERET, 0);
  class_register(gensym("nobox"), c);
  s_context_class = c;
}

void serverobject_initclass(void) {
  t_class *c = class_new("serverobject", nullptr, qor_method::as_method(record_free), sizeof(t_serverobject),
                         nullptr, A_CANT, 0);
  if (!c) return;
  class_register(gensym("nobox"), c);
  s_record_class = c;
}

// Compares the text exactly, not the symbol pointers; a null selector is no request.
bool qorservercontext_isrequest(t_symbol *selector) {
  for (const request &r : kRequests)
    if (selector && !strcmp(selector->s_name, r.name)) return true;
  return false;
}

t_qorservercontext *qorservercontext_new(t_qorserver *server, t_object *connection, t_symbol *selector,
                                         t_qor_int argc, t_atom *argv, t_qor_int flags,
                                         t_qor_int contentlength, char *content) {
  t_qorservercontext *c = (t_qorservercontext *)object_alloc(s_context_class);
  // The atoms, content and connection are taken over even when this fails, so the caller must not
  // use or free them after null.
  if (!c) {
    if (argv) sysmem_freeptr(argv);
    if (content) sysmem_freeptr(content);
    object_free(connection);
    return nullptr;
  }
  c->server = server;
  c->connection = connection;
  c->selector = selector;
  c->argc = argc;
  c->argv = argv;
  c->flags = flags;
  c->contentlength = contentlength;
  c->content = content;
  systhread_mutex_new(&c->mutex, 0);
  systhread_cond_new(&c->cond);
  c->freequeue = qelem_new(c, QOR_METHOD(free_later));
  return c;
}

t_object *qorserver_getobjectfromid(t_qorserver *x, t_qor_int id) {
  t_object *r = nullptr;
  // A nonzero result of hashtab_lookup means that the id has no record.
  if (!x || id <= 0 || hashtab_lookup(x->idtable, id_key(id), &r) || !r) return nullptr;
  t_serverobject *record = (t_serverobject *)r;
  t_object *o = record->name ? record->name->s_thing : nullptr;
  if (!o) {
    qorremote_trace("qorserver_getobjectfromid: NULL object: so=%p bound_symbol=%s\n", (void *)record,
                    record->name ? record->name->s_name : "");
    return nullptr;
  }
  // The name may have been bound to another object since the record was made, so the class is
  // tested at every lookup.
  return allowed_object(o) ? o : nullptr;
}
