// A view shown by its holder window: showing, hiding, activation, closing,
// window requests passed to the holder, and the canvas rectangle.
#include "patcherview/patcherview_windows.h"

#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/obex.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_editlock.h"
#include "patcherview/patchercomponent.h"

using qor_view::PatcherComponent;

namespace {

t_symbol *sym(const char *s) { return gensym(s); }
PatcherComponent *surface(t_patcherview *x) { return x ? (PatcherComponent *)x->v_patchercomponent : nullptr; }
t_object *patcher_of(t_patcherview *x) { return (t_object *)x->v_patcher; }

void notify_visible(t_patcherview *x) {
  if (t_object *a = object_attr_get(x, sym("visible"))) object_notify(x, sym("attr_modified"), a);
}

void tell_boxes(t_patcherview *x, const char *message) {
  for (t_object *b = jpatcher_get_firstobject(patcher_of(x)); b; b = jbox_get_nextobject(b))
    if (t_object *o = jbox_get_object(b))
      if (zgetfn(o, sym(message))) object_method(o, sym(message), x);
}

t_atom_long numviews(t_patcherview *x) { return object_attr_getlong(patcher_of(x), sym("numviews")); }

}  // namespace

void patcherview_dovisible(t_patcherview *x, t_atom_long front) {
  x->v_visible = 1;
  PatcherComponent *s = surface(x);
  if (s) s->setVisible(true);
  juce::Component *focus = nullptr;
  if (x->v_holder) {
    object_method(x->v_holder, sym("vis"), (void *)(intptr_t)front);
    if (front && zgetfn(x->v_holder, sym("getdefaultfocuscomponent")))
      object_method(x->v_holder, sym("getdefaultfocuscomponent"), &focus);
  }
  tell_boxes(x, "patcherview_vis");
  if (s) s->patcherviewnotify_viewspan();
  if (x->v_holder && front) {
    if (focus) {
      focus->grabKeyboardFocus();
    } else {
      if (!object_method(x->v_holder, sym("focusonvis"))) return;
      if (s && s->isShowing()) s->grabKeyboardFocus();
    }
  }
  notify_visible(x);
}

void patcherview_invis(t_patcherview *x) {
  if (!x->v_visible) return;
  if (object_attr_getlong(patcher_of(x), sym("numwindowviews")) == 1) {
    double r[4];
    if (object_attr_getdouble_array(x, sym("rect"), 4, r) == 4) {
      t_rect d{r[0], r[1], r[2], r[3]};
      jpatcher_set_defrect(patcher_of(x), &d);
    }
  }
  if (x->v_owner) object_method(x->v_owner, sym("patcherview_invis"), x);
  if (!x->v_inwindowexec) object_method(patcher_of(x), sym("closebang"));
  x->v_visible = 0;
  if (x->v_holder && x->v_ownsholder) object_method(x->v_holder, sym("invis"), (void *)(intptr_t)x->v_closing);
  tell_boxes(x, "patcherview_invis");
  notify_visible(x);
  if (x->v_tempwindows) {
    linklist_chuck((t_linklist *)x->v_tempwindows);
    x->v_tempwindows = nullptr;
  }
}

namespace {

void run_active_objects(t_patcherview *x, t_atom_long flag) {
  for (t_object *b = jpatcher_get_firstobject(patcher_of(x)); b; b = jbox_get_nextobject(b)) {
    t_object *o = jbox_get_object(b);
    if (o && object_classname(o) == sym("active")) object_method(o, sym("int"), (void *)(intptr_t)flag);
  }
}

}  // namespace

void patcherview_activate(t_patcherview *x, t_atom_long flag) {
  const char on = flag != 0;
  if (x->v_active == on) return;
  if (on && x->v_holder) {
    auto *previous = (t_object *)object_attr_getobj(x->v_holder, sym("commandtarget"));
    if (previous && previous != (t_object *)x && object_classname(previous) == sym("patcherview"))
      object_method(previous, sym("activate"), (void *)(intptr_t)0);
    object_attr_setobj(x->v_holder, sym("commandtarget"), x);
  }
  x->v_active = on;
  if (PatcherComponent *s = surface(x)) s->patcherviewnotify_activate(on);
  if (x->v_windowexecpending) {
    x->v_windowexecpending = 0;
    return;
  }
  if (!x->v_closing) run_active_objects(x, on);
}

namespace {

void pv_vis(t_patcherview *x) { patcherview_dovisible(x, 1); }
void pv_makevisible(t_patcherview *x) { patcherview_dovisible(x, 0); }
void pv_invis(t_patcherview *x) { patcherview_invis(x); }
void pv_activate(t_patcherview *x, t_atom_long flag) { patcherview_activate(x, flag); }

void pv_processactive(t_patcherview *x, t_atom_long flag) {
  if (!x->v_tempwindows) return;
  auto *list = (t_linklist *)x->v_tempwindows;
  for (t_atom_long i = 0, n = linklist_getsize(list); i < n; i++)
    if (t_object *w = (t_object *)linklist_getindex(list, i)) object_method(w, sym(flag ? "vis" : "invis"), x);
}

void pv_addtempwindow(t_patcherview *x, t_object *w) {
  if (!x->v_tempwindows) x->v_tempwindows = (t_object *)linklist_new();
  if (x->v_tempwindows) linklist_append((t_linklist *)x->v_tempwindows, w);
}

void pv_removetempwindow(t_patcherview *x, t_object *w) {
  if (x->v_tempwindows) linklist_chuckobject((t_linklist *)x->v_tempwindows, w);
}

void pv_close(t_patcherview *x) {
  x->v_closing = 1;
  patcherview_invis(x);
  t_object *p = patcher_of(x);
  const bool kept = (jpatcher_get_box(p) || x->v_patcher->p_assoc) &&
                    object_attr_getchar(p, sym("allowmod"));
  if (numviews(x) == 1 && !kept) object_free(p);
  else object_free(x);
}

void pv_hidewindow(t_patcherview *x) {
  if (!x->v_visible) return;
  if (numviews(x) > 1) object_free(x);
  else patcherview_invis(x);
}

t_atom_long pv_wclose(t_patcherview *x) {
  if (!x->v_holder) return 0;
  t_object *assoc = (t_object *)object_attr_getobj(x->v_holder, sym("assoc"));
  if (!assoc || assoc == (t_object *)x) object_method(x->v_holder, sym("close"));
  return 0;
}

void pv_okclose(t_patcherview *x, char *prompt, short *answer) {
  if (!answer) return;
  if (x->v_owner && zgetfn(x->v_owner, sym("okclose"))) {
    short own = 0;
    object_method(x->v_owner, sym("okclose"), prompt, &own);
    if (own) {
      *answer = own;
      return;
    }
  }
  *answer = object_attr_getlong(patcher_of(x), sym("numwindowviews")) >= 2 ? 3 : 0;
}

t_atom_long pv_forbidclose(t_patcherview *x) { return numviews(x) > 1 ? 0 : jpatcher_forbidclose(x->v_patcher); }

t_atom_long pv_refcountoverride(t_patcherview *x) {
  if (!x) return 0;
  t_object *p = patcher_of(x);
  return object_attr_getchar(p, sym("allowmod")) && x->v_patcher->p_path < 0;
}

void pv_getwind(t_patcherview *x, t_object **out) {
  if (!out) return;
  *out = x->v_holder ? (t_object *)object_method(x->v_holder, sym("getwind")) : (t_object *)x;
}

void *pv_getsyswind(t_patcherview *x) { return x && x->v_holder ? object_method(x->v_holder, sym("getsyswind")) : nullptr; }

void pv_topmost(t_patcherview *x, t_object *p, t_atom_long on) {
  if (x->v_holder) object_method(x->v_holder, sym("topmost"), (void *)(intptr_t)on, p);
}
void pv_fullscreen(t_patcherview *x, t_object *p, t_atom_long on) {
  if (x->v_holder) object_method(x->v_holder, sym("fullscreen"), (void *)(intptr_t)on, p);
}
void pv_savewindow(t_patcherview *x, void *b, t_symbol *prefix) {
  if (x->v_holder) object_method(x->v_holder, sym("savewindow"), b, prefix);
}
void pv_moveifoffdisplay(t_patcherview *x) {
  if (x->v_holder) object_method(x->v_holder, sym("moveifoffdisplay"));
}

void pv_window(t_patcherview *x, t_object *p, t_atom_long count, t_atom *argv) {
  if (!x->v_holder || count == 0 || !argv) return;
  const char was = x->v_inwindowexec;
  if (x->v_visible && argv[0].a_type == A_SYM && argv[0].a_w.w_sym == sym("exec")) {
    x->v_windowexecpending = 1;
    x->v_inwindowexec = 1;
  }
  object_method(x->v_holder, sym("window"), p, (void *)(intptr_t)count, argv);
  x->v_inwindowexec = was;
}

void pv_getcomponent(t_patcherview *x, juce::Component **out) {
  if (out) *out = surface(x);
}

}  // namespace

t_qor_err patcherview_setrect_holder(t_patcherview *x, const t_rect *r) {
  if (!x->v_holder) return QOR_ERR_GENERIC;
  PatcherComponent *s = surface(x);
  t_rect w = *r;
  juce::Component *top = s ? s->getTopLevelComponent() : nullptr;
  if (s && top && top != s) {
    // The window bounds that give the canvas this rectangle.
    const juce::Rectangle<int> canvas = top->getLocalArea(s, s->getLocalBounds());
    w.x = (int)r->x - canvas.getX();
    w.y = (int)r->y - canvas.getY();
    w.width = (int)r->width + (top->getWidth() - canvas.getWidth());
    w.height = (int)r->height + (top->getHeight() - canvas.getHeight());
  }
  object_method(x->v_holder, sym("setrect"), &w);
  return QOR_ERR_NONE;
}

void patcherview_addwindowmethods(t_class *c) {
  struct row {
    method fn;
    const char *name;
  };
  const row rows[] = {{(method)pv_vis, "vis"},
                      {(method)pv_vis, "makefrontmost"},
                      {(method)pv_makevisible, "makevisible"},
                      {(method)pv_invis, "invis"},
                      {(method)pv_activate, "activate"},
                      {(method)pv_processactive, "processactive"},
                      {(method)pv_addtempwindow, "addtempwindow"},
                      {(method)pv_removetempwindow, "removetempwindow"},
                      {(method)pv_close, "close"},
                      {(method)pv_hidewindow, "hidewindow"},
                      {(method)pv_wclose, "wclose"},
                      {(method)pv_okclose, "okclose"},
                      {(method)pv_forbidclose, "forbidclose"},
                      {(method)pv_refcountoverride, "refcountoverride"},
                      {(method)pv_getwind, "getwind"},
                      {(method)pv_getsyswind, "getsyswind"},
                      {(method)pv_topmost, "topmost"},
                      {(method)pv_fullscreen, "fullscreen"},
                      {(method)pv_savewindow, "savewindow"},
                      {(method)pv_moveifoffdisplay, "moveifoffdisplay"},
                      {(method)pv_window, "window"},
                      {(method)pv_getcomponent, "getcomponent"}};
  for (const row &r : rows) class_addmethod(c, r.fn, r.name, A_CANT, 0);
}
