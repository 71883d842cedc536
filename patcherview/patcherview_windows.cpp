// A view shown by its holder window: showing, hiding, activation, closing,
// window requests passed to the holder, and the canvas rectangle.
#include "patcherview/patcherview_windows.h"

#include <algorithm>

#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/obex.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/qelem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_editlock.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview_messages.h"
#include "patcherview/zoom.h"
#include "ui/patcherframe.h"

using qor_view::PatcherComponent;
using qor_view::PatcherViewport;

namespace {

t_symbol *sym(const char *s) { return gensym(s); }
PatcherComponent *surface(t_patcherview *x) { return x ? (PatcherComponent *)x->v_patchercomponent : nullptr; }
t_object *patcher_of(t_patcherview *x) { return (t_object *)x->v_patcher; }

// Listeners of the "visible" attribute get "attr_modified" with the attribute object; when the
// view has no such attribute, nothing is sent.
void notify_visible(t_patcherview *x) {
  if (t_object *a = object_attr_get(x, sym("visible"))) object_notify(x, sym("attr_modified"), a);
}

// Only objects that implement the message get it, with the view as argument. The next box is read
// from b after the call returns, so a handler must leave its own box in the list.
void tell_boxes(t_patcherview *x, const char *message) {
  for (t_object *b = jpatcher_get_firstobject(patcher_of(x)); b; b = jbox_get_nextobject(b))
    if (t_object *o = jbox_get_object(b))
      if (zgetfn(o, sym(message))) object_method(o, sym(message), x);
}

t_qor_int numviews(t_patcherview *x) { return object_attr_getlong(patcher_of(x), sym("numviews")); }

// The component of the patcher's default-focus box (by scripting name, else
// by id) when that box is shown in this view.
juce::Component *default_focus_box(t_patcherview *x) {
  PatcherComponent *s = surface(x);
  t_symbol *name = object_attr_getsym(patcher_of(x), sym("defaultfocusbox"));
  // Symbols are interned, so comparing pointers is enough to treat an empty name like an unset
  // one.
  if (!s || !name || name == gensym("")) return nullptr;
  t_object *box = jpatcher_getnamedbox(patcher_of(x), name);
  if (!box) box = jpatcher_getboxfromid(patcher_of(x), name);
  return box ? (juce::Component *)s->boxComponentFromBox(box) : nullptr;
}

// An abstraction that may not be modified shows the read-only toolbar; the
// toolbar it had is kept to come back when editing is allowed. A second show
// keeps the first saved toolbar.
void show_readonly_toolbar(t_jpatcher *p) {
  if (!p || !p->p_abstraction || p->p_allowmod || p->p_path > 0) return;
  if (p->p_toolbarid == p->p_readonlytoolbarid) return;
  p->p_savetoolbarid = p->p_toolbarid;
  p->p_toolbarid = p->p_readonlytoolbarid;
}

}  // namespace

// Shows the view, with or without bringing it to the front. The flag and the surface come first,
// so the holder, the boxes and the view span update already find a visible view. With front 0 the
// holder still gets "vis", but keyboard focus and toolbar stay as they are.
void patcherview_dovisible(t_patcherview *x, t_qor_int front) {
  x->v_visible = 1;
  PatcherComponent *s = surface(x);
  if (s) s->setVisible(true);
  juce::Component *focus = nullptr;
  if (x->v_holder) {
    object_method(x->v_holder, sym("vis"), (void *)(intptr_t)front);
    // The holder writes its choice into focus. When it lacks the method or writes nothing, focus
    // stays null and the fallback further down decides.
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
      // The surface is the fallback, and a default-focus box shown in this view takes precedence.
      // JUCE can give keyboard focus only to a component that is on screen, hence the isShowing
      // test.
      juce::Component *candidate = s;
      if (juce::Component *box = default_focus_box(x)) candidate = box;
      if (candidate && candidate->isShowing()) candidate->grabKeyboardFocus();
    }
  }
  if (front) show_readonly_toolbar(x->v_patcher);
  notify_visible(x);
}

// Hides the view, keeping the view object itself. The early return makes a second call harmless,
// so pv_close can call this for a view that is already hidden.
void patcherview_invis(t_patcherview *x) {
  if (!x->v_visible) return;
  // The patcher's last window view leaves its rectangle behind as the patcher's default, which
  // patcherview_getrect later gives for a hidden view. It has to be read before v_visible is
  // cleared, while the surface still counts as shown. Anything but four values leaves the old
  // default in place.
  if (object_attr_getlong(patcher_of(x), sym("numwindowviews")) == 1) {
    double r[4];
    if (object_attr_getdouble_array(x, sym("rect"), 4, r) == 4) {
      t_rect d{r[0], r[1], r[2], r[3]};
      jpatcher_set_defrect(patcher_of(x), &d);
    }
  }
  if (x->v_owner) object_method(x->v_owner, sym("patcherview_invis"), x);
  // While pv_window runs an "exec" for a visible view, v_inwindowexec is set and the patcher gets
  // no "closebang" for a hide that happens inside that call.
  if (!x->v_inwindowexec) object_method(patcher_of(x), sym("closebang"));
  x->v_visible = 0;
  // A holder that the view doesn't own stays untouched. The argument tells an owned holder whether
  // this is a plain hide (0) or part of pv_close (1).
  if (x->v_holder && x->v_ownsholder) object_method(x->v_holder, sym("invis"), (void *)(intptr_t)x->v_closing);
  tell_boxes(x, "patcherview_invis");
  notify_visible(x);
  // The pointer is cleared together with the list, because pv_addtempwindow makes a new list only
  // when it finds null and pv_processactive walks whatever is there.
  if (x->v_tempwindows) {
    linklist_chuck((t_linklist *)x->v_tempwindows);
    x->v_tempwindows = nullptr;
  }
}

void patcherview_runactiveobjects(t_patcherview *x, t_qor_int flag) {
  for (t_object *b = jpatcher_get_firstobject(patcher_of(x)); b; b = jbox_get_nextobject(b)) {
    t_object *o = jbox_get_object(b);
    // The class name is an interned symbol, so a pointer comparison finds the "active" objects;
    // boxes without an object are passed over.
    if (o && object_classname(o) == sym("active")) object_method(o, sym("int"), (void *)(intptr_t)flag);
  }
}

// Switches the view's active state and passes the change on to the surface, the find bar and the
// "active" objects. Any nonzero flag counts as 1, so 5 after 1 is no change and returns at once.
void patcherview_activate(t_patcherview *x, t_qor_int flag) {
  const char on = flag != 0;
  if (x->v_active == on) return;
  // One holder has one command target. A patcher view that held the place before is deactivated
  // first, while it is still the target; the class check leaves other kinds of target alone. That
  // nested call carries flag 0, so it skips this block and can't recurse further.
  if (on && x->v_holder) {
    auto *previous = (t_object *)object_attr_getobj(x->v_holder, sym("commandtarget"));
    if (previous && previous != (t_object *)x && object_classname(previous) == sym("patcherview"))
      object_method(previous, sym("activate"), (void *)(intptr_t)0);
    object_attr_setobj(x->v_holder, sym("commandtarget"), x);
  }
  x->v_active = on;
  if (PatcherComponent *s = surface(x)) s->patcherviewnotify_activate(on);
  if (on) {
    // The find bar belongs to the root view's frame. When it is open, the search has to run again
    // for the view that has just become active, and the queued element is set if there is one.
    t_patcherview *root = patcherview_rootview(x);
    auto *f = root ? (PatcherFrameComponent *)root->v_framecomponent : nullptr;
    if (f && f->isFindVisible()) {
      patcherview_find(x);
      if (x->v_findqelem) qelem_set((t_qelem *)x->v_findqelem);
    }
  }
  // pv_window sets this mark for an "exec" on a visible view. It holds back the "active" objects
  // for one change of state and is then used up; a call that changes nothing returns earlier and
  // leaves it set.
  if (x->v_windowexecpending) {
    x->v_windowexecpending = 0;
    return;
  }
  // A view being closed no longer reports to the "active" objects, since pv_close sets v_closing
  // before it hides the view.
  if (!x->v_closing) patcherview_runactiveobjects(x, on);
}

namespace {

void pv_vis(t_patcherview *x) { patcherview_dovisible(x, 1); }
// Front 0 shows the view without taking the keyboard focus; pv_vis is the variant that does.
void pv_makevisible(t_patcherview *x) { patcherview_dovisible(x, 0); }
void pv_invis(t_patcherview *x) { patcherview_invis(x); }
void pv_activate(t_patcherview *x, t_qor_int flag) { patcherview_activate(x, flag); }

// A nonzero flag sends "vis" to the temporary windows, zero sends "invis". The list is kept,
// unlike in patcherview_invis, so the same windows can come back at the next activation.
void pv_processactive(t_patcherview *x, t_qor_int flag) {
  if (!x->v_tempwindows) return;
  auto *list = (t_linklist *)x->v_tempwindows;
  for (t_qor_int i = 0, n = linklist_getsize(list); i < n; i++)
    if (t_object *w = (t_object *)linklist_getindex(list, i)) object_method(w, sym(flag ? "vis" : "invis"), x);
}

// The list is made by the first addition. patcherview_invis drops it, so a window has to be added
// again after the view was hidden.
void pv_addtempwindow(t_patcherview *x, t_object *w) {
  if (!x->v_tempwindows) x->v_tempwindows = (t_object *)linklist_new();
  if (x->v_tempwindows) linklist_append((t_linklist *)x->v_tempwindows, w);
}

void pv_removetempwindow(t_patcherview *x, t_object *w) {
  if (x->v_tempwindows) linklist_chuckobject((t_linklist *)x->v_tempwindows, w);
}

void pv_close(t_patcherview *x) {
  // Set before hiding, because patcherview_invis hands this flag to the holder and
  // patcherview_activate checks it.
  x->v_closing = 1;
  patcherview_invis(x);
  t_object *p = patcher_of(x);
  // A patcher that sits in a box or has an association, and may be modified, outlives its last
  // view. So with one view and neither box nor association the patcher is freed; with two views,
  // or a kept patcher, only this view is. Nothing may use x after this choice.
  const bool kept = (jpatcher_get_box(p) || x->v_patcher->p_assoc) && x->v_patcher->p_allowmod;
  if (numviews(x) == 1 && !kept) object_free(p);
  else object_free(x);
}
// The tab action menu sends it typed.
void pv_close_typed(t_patcherview *x, t_symbol *, long, t_atom *) { pv_close(x); }

// With several views, hiding this one frees it. The last view is only made invisible, so the
// patcher keeps a view to show again.
void pv_hidewindow(t_patcherview *x) {
  if (!x->v_visible) return;
  if (numviews(x) > 1) object_free(x);
  else patcherview_invis(x);
}

t_qor_int pv_wclose(t_patcherview *x) {
  if (!x->v_holder) return 0;
  // The holder is closed only when it has no association or is associated with this view; a holder
  // standing for another object stays open.
  t_object *assoc = (t_object *)object_attr_getobj(x->v_holder, sym("assoc"));
  if (!assoc || assoc == (t_object *)x) object_method(x->v_holder, sym("close"));
  return 0;
}

void pv_okclose(t_patcherview *x, char *prompt, short *answer) {
  if (!answer) return;
  if (x->v_owner && zgetfn(x->v_owner, sym("okclose"))) {
    // The owner answers into a local, so a zero from it doesn't count as an answer and the view's
    // own rule follows: 3 with two or more window views, 0 with one.
    short own = 0;
    object_method(x->v_owner, sym("okclose"), prompt, &own);
    if (own) {
      *answer = own;
      return;
    }
  }
  *answer = object_attr_getlong(patcher_of(x), sym("numwindowviews")) >= 2 ? 3 : 0;
}

// With another view left, closing this one never closes the patcher, so only the last view asks
// the patcher whether closing is forbidden.
t_qor_int pv_forbidclose(t_patcherview *x) { return numviews(x) > 1 ? 0 : jpatcher_forbidclose(x->v_patcher); }

t_qor_int pv_refcountoverride(t_patcherview *x) {
  if (!x) return 0;
  return x->v_patcher->p_allowmod && x->v_patcher->p_path < 0;
}

void pv_getwind(t_patcherview *x, t_object **out) {
  if (!out) return;
  *out = x->v_holder ? object_method_answer(x->v_holder, sym("getwind")) : (t_object *)x;
}

void *pv_getsyswind(t_patcherview *x) { return x && x->v_holder ? object_method(x->v_holder, sym("getsyswind")) : nullptr; }

// The holder expects the flag before the object, the reverse of the order received here.
// pv_fullscreen swaps them in the same way.
void pv_topmost(t_patcherview *x, t_object *p, t_qor_int on) {
  if (x->v_holder) object_method(x->v_holder, sym("topmost"), (void *)(intptr_t)on, p);
}
void pv_fullscreen(t_patcherview *x, t_object *p, t_qor_int on) {
  if (x->v_holder) object_method(x->v_holder, sym("fullscreen"), (void *)(intptr_t)on, p);
}
void pv_savewindow(t_patcherview *x, void *b, t_symbol *prefix) {
  if (x->v_holder) object_method(x->v_holder, sym("savewindow"), b, prefix);
}
void pv_moveifoffdisplay(t_patcherview *x) {
  if (x->v_holder) object_method(x->v_holder, sym("moveifoffdisplay"));
}

void pv_window(t_patcherview *x, t_object *p, t_qor_int count, t_atom *argv) {
  if (!x->v_holder || count == 0 || !argv) return;
  // The old value is put back at the end instead of 0, so a nested "window" message can't end the
  // outer "exec" early.
  const char was = x->v_inwindowexec;
  if (x->v_visible && argv[0].a_type == A_SYM && argv[0].a_w.w_sym == sym("exec")) {
    // The two marks live for different spans: v_inwindowexec covers just the call below, while
    // v_windowexecpending stays until patcherview_activate next sees a change of state.
    x->v_windowexecpending = 1;
    x->v_inwindowexec = 1;
  }
  object_method(x->v_holder, sym("window"), p, (void *)(intptr_t)count, argv);
  x->v_inwindowexec = was;
}

}  // namespace

namespace {

// The owner answers first: nonzero means it handled the rectangle.
bool owner_handles(t_patcherview *x, const char *message, t_rect *r) {
  // A zero answer, a missing method or no owner all mean the caller goes on with its own way of
  // handling the rectangle.
  return x->v_owner && zgetfn(x->v_owner, sym(message)) && object_method(x->v_owner, sym(message), x, r);
}

t_rect screen_rect(juce::Rectangle<int> b) {
  return {(double)b.getX(), (double)b.getY(), (double)b.getWidth(), (double)b.getHeight()};
}

// The frame when the view has one, else the editing surface.
juce::Component *outermost(t_patcherview *x) {
  if (x->v_framecomponent) return (juce::Component *)x->v_framecomponent;
  return surface(x);
}

// Converts two opposite corners and subtracts, so scroll and zoom are left to the surface's
// conversion: corners that map to x 10 and 110 give a width of 100. The surface and its content
// must exist; both callers check this.
t_rect canvas_area(PatcherComponent *s, int x0, int y0, int x1, int y1) {
  t_rect r{0, 0, 0, 0};
  double cx1, cy1;
  s->componentPositionToCanvas(s->getContent(), x0, y0, r.x, r.y);
  s->componentPositionToCanvas(s->getContent(), x1, y1, cx1, cy1);
  r.width = cx1 - r.x;
  r.height = cy1 - r.y;
  return r;
}

}  // namespace

t_qor_err patcherview_getrect(t_patcherview *x, t_rect *r) {
  if (owner_handles(x, "getrect", r)) return QOR_ERR_NONE;
  PatcherComponent *s = surface(x);
  // Screen bounds mean something only while the view is shown. A hidden view answers with the
  // patcher's default rectangle.
  if (x->v_visible && s) *r = screen_rect(s->getScreenBounds());
  else jpatcher_get_defrect(patcher_of(x), r);
  return QOR_ERR_NONE;
}

t_qor_err patcherview_setrect(t_patcherview *x, const t_rect *r) {
  // The owner gets a writable copy, so the caller's rectangle can't change even if the owner
  // writes to it and then declines.
  t_rect asked = *r;
  if (owner_handles(x, "setrect", &asked)) return QOR_ERR_NONE;
  if (x->v_holder) return patcherview_setrect_holder(x, r);
  // Without a holder only the size is applied, cut to whole pixels; the position in r is not used.
  if (PatcherComponent *s = surface(x)) s->setSize((int)r->width, (int)r->height);
  return QOR_ERR_NONE;
}

t_qor_err patcherview_getwindowrect(t_patcherview *x, t_rect *r) {
  if (owner_handles(x, "getwindowrect", r)) return QOR_ERR_NONE;
  *r = {0, 0, 0, 0};
  // The window's own title and menu bars lie outside the rectangle.
  if (juce::Component *c = outermost(x)) *r = screen_rect(c->getScreenBounds());
  return QOR_ERR_NONE;
}

t_qor_err patcherview_setwindowrect(t_patcherview *x, const t_rect *r) {
  t_rect asked = *r;
  if (owner_handles(x, "setwindowrect", &asked)) return QOR_ERR_NONE;
  juce::Component *c = outermost(x);
  if (juce::ComponentPeer *peer = c ? c->getPeer() : nullptr) {
    // The peer's bounds that give the outermost component the rectangle.
    const juce::Rectangle<int> window = peer->getBounds(), inner = c->getScreenBounds();
    // The borders are what the native window adds around the component. With a window at 100,100
    // of 400 by 330 and the component at 100,130 of 400 by 300, the top border is 30. Asking for
    // 50,80 of 400 by 300 then sets the window to 50,50 of 400 by 330.
    const juce::BorderSize<int> around(inner.getY() - window.getY(), inner.getX() - window.getX(),
                                       window.getBottom() - inner.getBottom(), window.getRight() - inner.getRight());
    peer->setBounds(around.addedTo(juce::Rectangle<int>((int)r->x, (int)r->y, (int)r->width, (int)r->height)), false);
  } else if (x->v_holder) {
    // Copied again from r, because an owner that declined may have changed asked.
    asked = *r;
    object_method(x->v_holder, sym("setrect"), &asked);
  }
  return QOR_ERR_NONE;
}

t_rect patcherview_getvisiblecanvasrect(t_patcherview *x) {
  PatcherComponent *s = surface(x);
  PatcherViewport *vp = s ? s->getViewport() : nullptr;
  if (!vp || !s->getContent()) return {0, 0, 0, 0};
  const int vx = vp->getViewPositionX(), vy = vp->getViewPositionY();
  // The maximum visible size is the room the viewport has for content, so the result can reach
  // past content that is smaller than the viewport.
  return canvas_area(s, vx, vy, vx + vp->getMaximumVisibleWidth(), vy + vp->getMaximumVisibleHeight());
}

t_rect patcherview_getviewspan(t_patcherview *x) {
  PatcherComponent *s = surface(x);
  if (!s || !s->getContent()) return {0, 0, 0, 0};
  return canvas_area(s, 0, 0, s->getContent()->getWidth(), s->getContent()->getHeight());
}

t_qor_err patcherview_setvisiblecanvasrect(t_patcherview *x, const t_rect *r) {
  PatcherComponent *s = surface(x);
  PatcherViewport *vp = s ? s->getViewport() : nullptr;
  // An empty rectangle has no zoom that would fit it, and the divisions below need both sides
  // above zero.
  if (!vp || !s->getContent() || r->width <= 0 || r->height <= 0) return QOR_ERR_GENERIC;
  double W = vp->getWidth(), H = vp->getHeight();
  const double t = vp->getScrollBarThickness();
  const t_rect span = patcherview_getviewspan(x);
  // The smaller ratio lets the whole rectangle fit. This first value ignores the scroll bars and
  // serves only for the test at the zoom change.
  const double z0 = std::min(W / r->width, H / r->height);
  // A shown bar takes its thickness from the other dimension, but only when the rectangle leaves
  // part of the span out in the bar's direction and scrolling is still needed.
  if (vp->isHorizontalScrollBarShown() && (r->x > span.x || r->x + r->width < span.x + span.width)) H -= t;
  if (vp->isVerticalScrollBarShown() && (r->y > span.y || r->y + r->height < span.y + span.height)) W -= t;
  const double z = std::min(W / r->width, H / r->height);
  // Bars alone shouldn't push the zoom from above 1 to below it. For a viewport 410 wide and high
  // enough, a rectangle 400 wide and a vertical bar of 20, the ratio falls from 1.025 to 0.975 and
  // the zoom becomes 1. It is set before the corner is converted, since the component position
  // depends on the zoom.
  object_attr_setfloat(x, sym("zoomfactor"), z0 > 1 && z < 1 ? 1.0 : z);
  int px, py;
  s->canvasToComponentPosition(s->getContent(), r->x, r->y, px, py);
  vp->setViewPosition(px, py);
  return QOR_ERR_NONE;
}

void patcherview_setpresentation(t_patcherview *x, char on) {
  if (!x->v_patcher) return;
  // Stored before anyone is told, so the surface, the listeners of "title" and the patcher's views
  // all find the new mode.
  x->v_presentation = on != 0;
  if (PatcherComponent *s = surface(x)) s->patcherviewnotify_presentation();
  if (t_object *a = object_attr_get(x, sym("title"))) object_notify(x, sym("attr_modified"), a);
  jpatcher_viewnotify(x->v_patcher);
}

t_qor_err patcherview_setrect_holder(t_patcherview *x, const t_rect *r) {
  if (!x->v_holder) return QOR_ERR_GENERIC;
  PatcherComponent *s = surface(x);
  t_rect w = *r;
  juce::Component *top = outermost(x);
  if (s && top && top != s) {
    // The frame bounds that give the canvas this rectangle.
    const juce::Rectangle<int> canvas = top->getLocalArea(s, s->getLocalBounds());
    // Moves the origin back by the canvas offset and adds the frame's extra size. With a frame of
    // 820 by 660 and a canvas of 800 by 600 at 10,40 inside it, asking for 100,200 of 500 by 400
    // sends 90,160 of 520 by 460. Without a separate frame the rectangle goes out unchanged.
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
  // The names are the messages that other objects send to a view. A_CANT methods are called
  // untyped, so senders must pass exactly the arguments the function declares.
  const row rows[] = {{QOR_METHOD(pv_vis), "vis"},
                      {QOR_METHOD(pv_vis), "makefrontmost"},
                      {QOR_METHOD(pv_makevisible), "makevisible"},
                      {QOR_METHOD(pv_invis), "invis"},
                      {QOR_METHOD(pv_activate), "activate"},
                      {QOR_METHOD(pv_processactive), "processactive"},
                      {QOR_METHOD(pv_addtempwindow), "addtempwindow"},
                      {QOR_METHOD(pv_removetempwindow), "removetempwindow"},
                      {QOR_METHOD(pv_close), "close"},
                      {QOR_METHOD(pv_hidewindow), "hidewindow"},
                      {QOR_METHOD(pv_wclose), "wclose"},
                      {QOR_METHOD(pv_okclose), "okclose"},
                      {QOR_METHOD(pv_forbidclose), "forbidclose"},
                      {QOR_METHOD(pv_refcountoverride), "refcountoverride"},
                      {QOR_METHOD(pv_getsyswind), "getsyswind"},
                      {QOR_METHOD(pv_topmost), "topmost"},
                      {QOR_METHOD(pv_fullscreen), "fullscreen"},
                      {QOR_METHOD(pv_savewindow), "savewindow"},
                      {QOR_METHOD(pv_moveifoffdisplay), "moveifoffdisplay"},
                      {QOR_METHOD(pv_window), "window"}};
  for (const row &r : rows) class_addmethod(c, r.fn, r.name, A_CANT, 0);
  class_addmethod(c, QOR_METHOD(pv_getwind), "getwind", A_CANT, A_OBJ, 0);  // writes to an out place
  // "close" is registered a second time for typed calls; the wrapper has the symbol, count and
  // atoms signature and ignores them.
  class_addtypedwrapper(c, QOR_METHOD(pv_close_typed), "close", A_GIMME, 0);
}
