// The type of data a cord carries, found through subpatcher inlets, and the
// signal probes that ask the source object for the value on the cord.
#include <stdio.h>
#include "core/objects/dispatch.h"

#include "core/runtime/globalsym_helpers.h"
#include "core/objects/inlet.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "patcher/jpatchline_private.h"

namespace {

// Chains of subpatcher inlets never nest this deep.
constexpr int kMaxRelays = 64;

// Answers what a cord carries by walking back from its outlet. While an outlet is fed by a
// subpatcher inlet, walk crosses to an outlet connected to that inlet, until it reaches one with
// no such inlet, whose type and owner count. Callers raise n from 0 to try further connections
// until the walk fails. The probes use the same enumeration to find a method named after the type,
// and call it on the owner.
bool is_class(void *o, t_symbol *name) { return o && object_classname(o) == name; }

// The walk of outlet_gets2 and outlet_gets2_nth: at each relay the first
// connection at position n or later whose object is an outlet.
t_qor_err walk(void *outlet, t_qor_int n, t_object **owner, t_symbol **type, t_qor_int *ordinal) {
  const t_jpatchline_syms &s = jpatchline_syms();
  // Cleared before the first exit, so a failed walk leaves null and outlet_gets2 can ignore the
  // error.
  if (type) *type = nullptr;
  t_outlet *o = (t_outlet *)outlet;
  if (!o) return QOR_ERR_GENERIC;
  bool followed = false;
  for (int depth = 0; o->chain_inlet; depth++) {
    t_inlet *in = o->chain_inlet;
    // The limit also ends a chain that leads back into itself.
    if (depth >= kMaxRelays || !is_class(in, s.inlet)) return QOR_ERR_GENERIC;
    t_outlet *next = nullptr;
    t_qor_int position = 0;
    for (t_dll *r = in->incoming; r; r = r->next, position++) {
      void *candidate = (void *)r->fn;
      // Positions count all connections, and n is a lower bound applied at each relay. With
      // outlets at 0 and 2, both n = 1 and n = 2 pick the one at 2, so a type can turn up twice.
      if (position >= n && is_class(candidate, s.outlet)) {
        next = (t_outlet *)candidate;
        break;
      }
    }
    if (!next) return QOR_ERR_GENERIC;
    o = next;
    followed = true;
    // Written only when a relay is crossed; for a direct outlet the caller must have put the owner
    // in beforehand.
    if (owner) *owner = o->owner;
  }
  // A direct outlet has one answer, at n = 0. Failing here is what ends the callers' loops.
  if (n > 0 && !followed) return QOR_ERR_GENERIC;
  // Set ahead of the type check, so an outlet without a type still reports its number.
  if (ordinal) *ordinal = outlet_ordinal(o);
  if (!o->type) return QOR_ERR_GENERIC;
  if (type) *type = o->type;
  return QOR_ERR_NONE;
}

t_symbol *inlet_type(void *inlet) {
  return is_class(inlet, jpatchline_syms().inlet) ? ((t_inlet *)inlet)->type : nullptr;
}

// The first method "<type>_<suffix>" of the outlet's owner over the types
// found for n = 0, 1, 2 ...
method probe_method(t_jpatchline *x, const char *suffix, t_object **owner, t_qor_int *ordinal) {
  if (!x->l_box1 || !x->l_outlet) return nullptr;
  t_object *start = jpatchline_boxobject(x->l_box1);
  if (!start) return nullptr;
  for (t_qor_int n = 0;; n++) {
    // Reset each round, so a direct outlet yields the cord's own source object.
    t_object *o = start;
    t_symbol *type = nullptr;
    // A source without a type ends the search here, even if a later connection has one.
    if (outlet_gets2_nth(x->l_outlet, n, &o, &type, ordinal, 0) != QOR_ERR_NONE || !type) return nullptr;
    char name[256];
    // For a type named "signal" and the suffix "endprobe" this looks for "signal_endprobe".
    snprintf(name, sizeof name, "%s_%s", type->s_name, suffix);
    if (method m = o ? my_object_getmethod(o, gensym(name)) : nullptr) {
      *owner = o;
      return m;
    }
  }
}

t_qor_int send_probe(t_jpatchline *x, const char *probe) {
  t_object *owner = nullptr;
  t_qor_int ordinal = 0;
  method m = probe_method(x, probe, &owner, &ordinal);
  if (!m) return -1;
  dispatch_call<void, t_object *>(m, owner);
  return 0;
}

}  // namespace

t_symbol *outlet_gets2(void *outlet, t_object **owner, t_qor_int *ordinal) {
  t_symbol *type = nullptr;
  if (owner && outlet) *owner = ((t_outlet *)outlet)->owner;
  walk(outlet, 0, owner, &type, ordinal);
  return type;
}

t_qor_err outlet_gets2_nth(void *outlet, t_qor_int n, t_object **owner, t_symbol **type, t_qor_int *ordinal,
                           t_qor_int) {
  return walk(outlet, n, owner, type, ordinal);
}

t_symbol *jpatchline_gettype(t_jpatchline *x) {
  if (!x) return nullptr;
  // The outlet decides whenever there is one; the inlet's type serves a cord whose source end is
  // open.
  if (x->l_outlet) return outlet_gets2(x->l_outlet, nullptr, nullptr);
  return inlet_type(x->l_inlet);
}

t_qor_int jpatchline_istype(t_jpatchline *x, t_symbol *type) {
  if (!x || !type) return 0;
  if (!x->l_outlet) return inlet_type(x->l_inlet) == type;
  for (t_qor_int n = 0;; n++) {
    t_symbol *t = nullptr;
    if (outlet_gets2_nth(x->l_outlet, n, nullptr, &t, nullptr, 0) != QOR_ERR_NONE || !t) return 0;
    // One match among the connected sources is enough, so a cord can be of several types at once.
    if (t == type) return 1;
  }
}

void jpatchline_startprobe(t_jpatchline *x, t_qor_int *result) {
  if (!x) return;
  // Set even if no method is found, so the matching end call still goes through.
  x->l_probing = 1;
  t_qor_int r = send_probe(x, "startprobe");
  if (result) *result = r;
}

void jpatchline_endprobe(t_jpatchline *x) {
  if (!x || !x->l_probing) return;
  send_probe(x, "endprobe");
  x->l_probing = 0;
}

void jpatchline_getprobevalue(t_jpatchline *x, void *, long *count, t_atom **values) {
  if (!x || !count) return;
  t_object *owner = nullptr;
  t_qor_int ordinal = 0;
  method m = probe_method(x, "probevalue", &owner, &ordinal);
  // Starts as a failure, so a missing method, or one that leaves it untouched, gives a count of 0.
  t_qor_err err = QOR_ERR_GENERIC;
  if (m) {
    dispatch_call<void, t_object *, t_qor_int, t_qor_int, t_qor_err *, long *, t_atom **>(m, owner, -1, ordinal,
                                                                                          &err, count, values);
  }
  if (err != QOR_ERR_NONE) *count = 0;
}
