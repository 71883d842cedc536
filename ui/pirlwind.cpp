// The device view window: a patcher view's holder inside a host's native window.
#include "ui/pirlwind.h"

#include <algorithm>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics_juce.h"
#include "patcher/accessors.h"
#include "ui/hostwindow_association.h"

namespace {

t_symbol *sym(const char *s) { return gensym(s); }
t_class *s_pirlwind_class = nullptr;
std::vector<t_pirlwind *> *s_pirlwinds = nullptr;  // every holder, in creation order; made on first use

// Null for a null holder as well as for one without a component, so callers need one test.
PirlDeviceComponent *device(t_pirlwind *x) { return x ? x->devicecomponent : nullptr; }

void pirlwind_makewind(t_pirlwind *x) {
  t_rect r{0, 0, 0, 0};
  object_attr_get_rect(x->assoc, sym("rect"), &r);
  x->devicecomponent = new PirlDeviceComponent(x, x->assoc);
  // A position is applied when x or y is non-zero after truncation: 0, 0, 300, 200 sets just the
  // size.
  if ((int)r.x || (int)r.y) x->devicecomponent->setBounds((int)r.x, (int)r.y, (int)r.width, (int)r.height);
  else x->devicecomponent->setSize((int)r.width, (int)r.height);
}

void pirlwind_vis(t_pirlwind *x) {
  if (PirlDeviceComponent *d = device(x)) d->makeVisible(x->windowhandle);
}
void pirlwind_invis(t_pirlwind *x) {
  if (PirlDeviceComponent *d = device(x)) d->makeInvisible();
}
t_qor_int pirlwind_close(t_pirlwind *x) {
  if (x && x->assoc) object_method(x->assoc, sym("close"));
  return 0;
}
void pirlwind_scrollto(t_pirlwind *x, void *a, void *b) {
  if (x && x->assoc) object_method(x->assoc, sym("scrollto"), a, b);
}
t_qor_int pirlwind_getrect(t_pirlwind *x, t_rect *r) {
  PirlDeviceComponent *d = device(x);
  if (!d || !r) return 0;
  // Relative to the parent component if there is one, else to the screen. Success is -1 here and
  // in pirlwind_setrect; 0 means nothing was written.
  const juce::Rectangle<int> b = d->getBounds();
  *r = {(double)b.getX(), (double)b.getY(), (double)b.getWidth(), (double)b.getHeight()};
  return -1;
}
t_qor_int pirlwind_setrect(t_pirlwind *x, t_rect *r) {
  PirlDeviceComponent *d = device(x);
  if (!d || !r) return 0;
  d->setBounds((int)r->x, (int)r->y, (int)r->width, (int)r->height);
  return -1;
}
t_object *pirlwind_getassoc(t_pirlwind *x) { return x ? x->assoc : nullptr; }
t_object *pirlwind_getwind(t_pirlwind *x) { return (t_object *)x; }
void *pirlwind_getsyswind(t_pirlwind *x) {
  PirlDeviceComponent *d = device(x);
  // getPeer searches up through the parents, so this is the handle of the window the component
  // sits in; null while it is in none.
  return d && d->getPeer() ? d->getPeer()->getNativeHandle() : nullptr;
}
void pirlwind_repaint(t_pirlwind *x) {
  if (PirlDeviceComponent *d = device(x)) d->repaint();
}
void pirlwind_screentocanvas(t_pirlwind *x, t_qor_int sx, t_qor_int sy, double *cx, double *cy) {
  PirlDeviceComponent *d = device(x);
  if (!d || !cx || !cy) return;
  // A null source means screen coordinates: with the component's corner at 100, 50 the point 130,
  // 60 becomes 30, 10.
  const juce::Point<int> p = d->getLocalPoint(nullptr, juce::Point<int>((int)sx, (int)sy));
  *cx = p.x, *cy = p.y;
}
// The doubles come by pointer through the direct call.
void pirlwind_canvastoscreen(t_pirlwind *x, double *cx, double *cy, t_qor_int *sx, t_qor_int *sy) {
  PirlDeviceComponent *d = device(x);
  if (!d || !cx || !cy || !sx || !sy) return;
  const juce::Point<int> p = d->localPointToGlobal(juce::Point<int>((int)*cx, (int)*cy));
  *sx = p.x, *sy = p.y;
}
typedef t_qor_int (*pirlwind_iterator)(t_object *view, void *data, t_pirlwind *holder);
t_qor_int pirlwind_iterate(t_pirlwind *, pirlwind_iterator fn, void *data) {
  if (!s_pirlwinds || !fn) return 0;
  // A copy, so holders that fn creates do not disturb the loop and are not visited in this walk.
  // The first non-zero answer ends it.
  const std::vector<t_pirlwind *> all = *s_pirlwinds;
  for (t_pirlwind *w : all)
    if (w->assoc)
      if (t_qor_int answer = fn(w->assoc, data, w)) return answer;
  return 0;
}
t_qor_int pirlwind_notify(t_pirlwind *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  // pirlwind_new attaches the holder to itself so that its own attribute changes arrive here; the
  // sender test drops notices from the view. The setter of devicerects just stores the values, and
  // the component is moved from here.
  if (sender == x && msg == sym("attr_modified") && data && attr_getname((t_object *)data) == sym("devicerects"))
    if (PirlDeviceComponent *d = device(x)) d->updateDeviceRects();
  return 0;
}

// The host gives all eight values or nothing changes.
t_qor_err pirlwind_setdevicerects(t_pirlwind *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!x || ac != 8 || !av) return QOR_ERR_GENERIC;
  for (int i = 0; i < 8; i++) x->devicerects[i] = (t_qor_int)atom_getlong(av + i);
  return QOR_ERR_NONE;
}

}  // namespace

void *pirlwind_new(t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || !argv || atom_gettype(argv) != A_OBJ || !atom_getobj(argv)) return nullptr;
  auto *x = (t_pirlwind *)object_alloc(s_pirlwind_class);
  if (!x) return nullptr;
  object_register(sym("nobox"), symbol_unique(), x);
  x->assoc = (t_object *)atom_getobj(argv);
  x->devicecomponent = nullptr;
  x->windowhandle = nullptr;
  for (t_qor_int &r : x->devicerects) r = 0;
  object_attach_byptr(x, x->assoc);
  object_attach_byptr(x, x);
  // Needs assoc set. The list takes the holder after this, so pirlwind_iterate does not meet one
  // without its component.
  pirlwind_makewind(x);
  if (!s_pirlwinds) s_pirlwinds = new std::vector<t_pirlwind *>();
  s_pirlwinds->push_back(x);
  return x;
}

void pirlwind_free(t_pirlwind *x) {
  // Off the list first, so pirlwind_iterate no longer finds the holder; then detached; then the
  // component goes while x still exists, since it points back to x. The view is not freed here.
  if (s_pirlwinds) s_pirlwinds->erase(std::remove(s_pirlwinds->begin(), s_pirlwinds->end(), x), s_pirlwinds->end());
  if (x->assoc) object_detach_byptr(x, x->assoc);
  object_detach_byptr(x, x);
  delete x->devicecomponent;
  x->devicecomponent = nullptr;
  object_unregister(x);
}

void pirlwind_initclass(void) {
  if (s_pirlwind_class) return;
  t_class *c = class_new("pirlwind", QOR_METHOD(pirlwind_new), QOR_METHOD(pirlwind_free), sizeof(t_pirlwind), nullptr,
                         A_GIMME, 0);
  class_obexoffset_set(c, offsetof(t_pirlwind, p_obex));
  // The component keeps its own copy of this pointer from construction, so changing assoc later
  // would leave it showing the old view; hence no setting.
  class_addattr(c, attr_offset_new("assoc", sym("object"), QOR_ATTR_NOSET, nullptr, nullptr, offsetof(t_pirlwind, assoc)));
  class_addattr(c, attr_offset_new("windowhandle", sym("object"), 0, nullptr, nullptr, offsetof(t_pirlwind, windowhandle)));
  class_addattr(c, attr_offset_array_new("devicerects", sym("long"), 8, 0, nullptr, QOR_METHOD(pirlwind_setdevicerects), 0,
                                         offsetof(t_pirlwind, devicerects)));
  class_addmethod(c, QOR_METHOD(pirlwind_scrollto), "scrollto", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(pirlwind_iterate), "iterate", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(pirlwind_notify), "notify", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(pirlwind_close), "close", 0);
  class_addmethod(c, QOR_METHOD(pirlwind_vis), "vis", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(pirlwind_invis), "invis", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(pirlwind_getrect), "getrect", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(pirlwind_setrect), "setrect", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(pirlwind_getassoc), "getassoc", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(pirlwind_getsyswind), "getsyswind", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(pirlwind_repaint), "repaint", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(pirlwind_screentocanvas), "screentocanvas", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(pirlwind_canvastoscreen), "canvastoscreen", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(pirlwind_getwind), "getwind", A_CANT, 0);
  class_register(sym("nobox"), c);
  s_pirlwind_class = c;
}

// ---- The device component -------------------------------------------------------------

PirlDeviceComponent::PirlDeviceComponent(t_pirlwind *owner, t_object *v) : pirlwind(owner), view(v) {
  setBroughtToFrontOnMouseClick(true);
  setOpaque(true);
}

// Takes down the holder window and detaches the view's component, which is not deleted here.
PirlDeviceComponent::~PirlDeviceComponent() { makeInvisible(); }

void PirlDeviceComponent::makeVisible(void *nativeWindow) {
  if (!view) return;
  juce::Component *c = nullptr;
  object_method(view, sym("getcomponent"), &c);
  if (c) {
    makeInvisible();
    // Asked again once makeInvisible has taken the old child out, since the view's outermost
    // component may be a different one then.
    object_method(view, sym("getcomponent"), &c);
  }
  child = c;
  if (child) {
    child->setBounds(0, 0, getWidth(), getHeight());
    addAndMakeVisible(child, -1);
    // Replaces the bounds just given when devicerects yields eight values. While these are all 0
    // the component shrinks to nothing, and the size check below makes it 1 by 1.
    updateDeviceRects();
    child->setVisible(true);
  }
  setVisible(true);
  // A native window has at least one pixel each way.
  if (getWidth() < 1 || getHeight() < 1) setSize(std::max(1, getWidth()), std::max(1, getHeight()));
  AddAsChildWindow(this, nativeWindow);
}

// The holder window that put the component into the native window goes at
// once, so a following "vis" starts from a component of its own.
void PirlDeviceComponent::makeInvisible() {
  setVisible(false);
  if (isOnDesktop()) removeFromDesktop();
  // Another kind of parent, or none, gives null and is left alone.
  if (auto *holder = dynamic_cast<PirlDeviceCompHolder *>(getParentComponent())) delete holder;
  // Detached but not deleted: the component came from the view.
  if (child) removeChildComponent(child);
  child = nullptr;
}

void PirlDeviceComponent::updateDeviceRects() {
  if (!view || !pirlwind) return;
  t_qor_int r[8];
  if (object_attr_getlong_array((t_object *)pirlwind, sym("devicerects"), 8, r) != 8) return;
  // The component moves by the shown part's offset and the child moves back by the same amount, so
  // the device keeps its place in the host. With 10, 20, 300, 200, 40, 0, 100, 200 the component
  // lies at 50, 20 sized 100 by 200 and the child at -40, 0 sized 300 by 200; its left edge is at
  // 50 - 40 = 10 again.
  setBounds(r[0] + r[4], r[1] + r[5], r[6], r[7]);
  if (child) child->setBounds(-r[4], -r[5], r[2], r[3]);
}

juce::Colour PirlDeviceComponent::getOwnerBackgroundColor() const {
  t_jrgba c{1, 1, 1, 1};
  if (!view || object_attr_getcolor(view, sym("bgcolor"), &c) != QOR_ERR_NONE) return juce::Colours::white;
  return juce_color_from_jrgba(&c);
}

// setOpaque promises that nothing shows through, so a translucent background colour is drawn
// solid.
void PirlDeviceComponent::paint(juce::Graphics &g) { g.fillAll(getOwnerBackgroundColor().withAlpha(1.0f)); }

void PirlDeviceComponent::focusOfChildComponentChanged(FocusChangeType) {
  // hasKeyboardFocus(true) counts children too, so the view is told -1 while the focus is anywhere
  // inside and 0 once it has left.
  if (view) object_method(view, sym("activate"), (void *)(intptr_t)(hasKeyboardFocus(true) ? -1 : 0));
}
