// The cord's watchpoint: made when the cord is connected and has flags, told
// of flag changes, removed, and heard from through "notify".
#include "core/objects/attr.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "patcher/accessors.h"
#include "patcher/jpatchline_private.h"
#include "patcher/wiretap.h"

// Keeps a cord's watchpoint in step with the id and flags stored on the cord. These are stored
// before anything is made, so a request on an unplugged cord is remembered. Once made, the
// watchpoint is attached to the cord, and its notices arrive in jpatchline_notify, which passes
// new messages on to the views.
void jpatchline_addwiretap(t_jpatchline *x, t_qor_int id, t_qor_int flags) {
  if (!x) return;
  x->l_wiretapid = id;
  x->l_wiretapflags = flags;
  if (x->l_wiretap) {
    wiretap_set_flags(x->l_wiretap, flags);
    jpatchline_notifychanged(x);
    return;
  }
  if (!x->l_outlet || !x->l_box1 || !x->l_box2) return;  // made when the cord is plugged in
  x->l_wiretap = wiretap_new(x->l_outlet, jpatchline_boxobject(x->l_box1), jpatchline_boxobject(x->l_box2),
                             x->l_inlet, x->l_patcher, &x->l_ob, id, flags);
  if (!x->l_wiretap) return;
  // Read back, since the watchpoint's own id is the one that counts from here on.
  x->l_wiretapid = wiretap_get_id(x->l_wiretap);
  object_attach_byptr_register(x, x->l_wiretap, jpatchline_syms().nobox);
  jpatchline_linenotify(x, jpatchline_syms().addwiretap);
}

void jpatchline_freewiretap(t_jpatchline *x) {
  t_object *w = x->l_wiretap;
  if (!w) return;
  // Cleared first, so a notice sent during the removal no longer matches the sender test in
  // jpatchline_notify.
  x->l_wiretap = nullptr;
  object_detach_byptr(x, w);
  wiretap_remove(w);
  object_free(w);
}

void jpatchline_removewiretap(t_jpatchline *x) {
  if (!x) return;
  // Forgotten even when no watchpoint exists yet, which cancels a request still waiting for a
  // connection.
  x->l_wiretapid = 0;
  x->l_wiretapflags = 0;
  if (!x->l_wiretap) return;
  jpatchline_freewiretap(x);
  jpatchline_linenotify(x, jpatchline_syms().removewiretap);
}

void jpatchline_disablewiretap(t_jpatchline *x) {
  if (!x) return;
  // The watchpoint and its id stay, so flags can be given to it again later.
  if (x->l_wiretap) wiretap_set_flags(x->l_wiretap, 0);
  x->l_wiretapflags = 0;
  jpatchline_notifychanged(x);
}

void jpatchline_pulsate(t_jpatchline *x, t_qor_int on) {
  if (!x) return;
  x->l_pulsate = on != 0;
  jpatchline_linenotify(x, jpatchline_syms().pulsate);
}

t_qor_err jpatchline_notify(t_jpatchline *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  const t_jpatchline_syms &s = jpatchline_syms();
  if (!x || msg != s.attr_modified || !data || !sender || sender != x->l_wiretap) return QOR_ERR_NONE;
  if (attr_getname((t_object *)data) == s.lastmessage)  // the watchpoint notices only its attributes
    jpatchline_linenotify(x, s.watchpoint_gotmessage);
  return QOR_ERR_NONE;
}
