// The magnifier object, its lens window and the settings button.
#include "patcherview/magnifier.h"

#include <cmath>
#include <cstddef>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate_string.h"
#include "patcher/accessors.h"
#include "patcher/ui_services.h"
#include "patcherview/desktop_polling.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"

using qor_view::PatcherComponent;

namespace {

template <typename F>
method M(F f) {
  return QOR_METHOD(f);
}

t_class *s_magnifier_class = nullptr;
t_magnifier *s_magnifier = nullptr;
// Set while magnifier_synchronizeattr writes to a view. That write can come back through
// magnifier_notify as a change of the other view, and the flag stops the second copy.
bool s_synchronizing = false;  // a copy's own notice is not copied back

constexpr int kIgnoresKeys = juce::ComponentPeer::windowIgnoresKeyPresses;

// The lens ignores keys: a keyboard focus that showing it or its view takes
// goes back to the component that held it.
template <typename F>
void keeping_focus(F step) {
  // A safe pointer, because the step may delete the component that had the focus. The window and
  // the component are then each given the focus back only if they lost it.
  juce::Component::SafePointer<juce::Component> had = juce::Component::getCurrentlyFocusedComponent();
  step();
  if (!had || !had->isShowing()) return;
  if (juce::ComponentPeer *peer = had->getPeer(); peer && !peer->isFocused()) peer->grabFocus();
  if (juce::Component::getCurrentlyFocusedComponent() != had.getComponent()) had->grabKeyboardFocus();
}

t_object *view_of(PatcherComponent *c) { return c ? c->getView() : nullptr; }

// Stores a view in one of the two attributes, attached while it is set.
t_qor_err set_view(t_magnifier *x, t_object *&field, t_qor_int ac, t_atom *av) {
  // An empty value or a null object clears the field. Setting the view already held changes
  // nothing, so it is never attached twice, and the old view is detached before the new one takes
  // its place.
  t_object *v = ac > 0 && av ? (t_object *)atom_getobj(av) : nullptr;
  if (v == field) return QOR_ERR_NONE;
  if (field) object_detach_byptr(x, field);
  field = v;
  if (v) object_attach_byptr(x, v);
  return QOR_ERR_NONE;
}
t_qor_err set_patcherview(t_magnifier *x, t_object *, t_qor_int ac, t_atom *av) {
  return set_view(x, x->m_patcherview, ac, av);
}
t_qor_err set_floatingpatcherview(t_magnifier *x, t_object *, t_qor_int ac, t_atom *av) {
  return set_view(x, x->m_floatingpatcherview, ac, av);
}

void set_view_attr(t_magnifier *x, const char *name, t_object *v) {
  // Going through the attribute rather than the field runs set_view, which keeps the attachment in
  // step. A null view is sent as a count of 0, which set_view reads as none.
  t_atom a;
  atom_setobj(&a, v);
  object_attr_setvalueof(x, gensym(name), v ? 1 : 0, &a);
}

t_qor_err magnifier_notify(t_magnifier *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  // Notices count only from the two views now held in the attributes. Once an attribute is
  // cleared, a late notice from its former view is dropped here.
  if (!x->m_component || !sender || (sender != x->m_patcherview && sender != x->m_floatingpatcherview))
    return QOR_ERR_NONE;
  if (msg == gensym("attr_modified") && data) {
    t_symbol *name = attr_getname((t_object *)data);
    // A change of the magnified view's visibility empties the lens, and the next pointer update
    // builds a new floating view. Other attribute changes go to synchronizeAttr, which picks out
    // the ones to copy.
    if (name == gensym("visible") && sender == x->m_patcherview) {
      x->m_component->forgetTarget();
    } else {
      x->m_component->synchronizeAttr(name, sender == x->m_patcherview);
    }
  } else if (msg == gensym("free")) {
    x->m_component->viewGone((t_object *)sender);
  }
  return QOR_ERR_NONE;
}

void *magnifier_new(void) {
  auto *x = (t_magnifier *)object_alloc(s_magnifier_class);
  if (!x) return nullptr;
  // Both fields must be null before set_view first runs, since it detaches whatever a non-null
  // field points to.
  x->m_patcherview = x->m_floatingpatcherview = nullptr;
  x->m_component = new PatcherMagnifierComponent(x);
  return x;
}

void magnifier_free(t_magnifier *x) {
  // The component goes first, while its owner is still whole: its destructor frees the floating
  // view and clears both attributes through the owner. The two calls below then find the fields
  // null and change nothing.
  delete x->m_component;
  x->m_component = nullptr;
  set_view_attr(x, "patcherview", nullptr);
  set_view_attr(x, "floatingpatcherview", nullptr);
}

}  // namespace

void magnifier_initclass(void) {
  if (s_magnifier_class) return;
  t_class *c = class_new("magnifier", M(magnifier_new), M(magnifier_free), sizeof(t_magnifier), nullptr, 0);
  class_obexoffset_set(c, offsetof(t_magnifier, m_obex));
  class_addmethod(c, M(magnifier_notify), "notify", A_CANT, 0);
  // Both attributes have setters of their own, so that setting one also attaches the object to the
  // view. The notices handled by magnifier_notify depend on that.
  class_addattr(c, attr_offset_new("patcherview", gensym("object"), 0, nullptr, M(set_patcherview),
                                   offsetof(t_magnifier, m_patcherview)));
  class_addattr(c, attr_offset_new("floatingpatcherview", gensym("object"), 0, nullptr,
                                   M(set_floatingpatcherview), offsetof(t_magnifier, m_floatingpatcherview)));
  class_register(gensym("nobox"), c);
  s_magnifier_class = c;
}

// ---- The kernel side ------------------------------------------------------------------

void magnifier_toggle(void) {
  // The object is made once and kept, so later toggles only show or hide its window. If it could
  // not be allocated the pointer stays null and the next toggle tries again.
  if (!s_magnifier) {
    patcherview_initclass();  // the toolkit and the floating view's class
    magnifier_initclass();
    s_magnifier = (t_magnifier *)magnifier_new();
  }
  if (s_magnifier && s_magnifier->m_component) s_magnifier->m_component->toggle();
}

t_magnifier *magnifier_get(void) { return s_magnifier; }

void magnifier_synchronizeattr(t_magnifier *, t_object *from, t_object *to, t_symbol *attr) {
  if (s_synchronizing || !from || !to || !attr) return;
  s_synchronizing = true;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The getter is handed a zero count and a null pointer and supplies the atoms itself, so they
  // are freed here, whether or not the copy went through.
  if (object_attr_getvalueof(from, attr, &ac, &av) == QOR_ERR_NONE) object_attr_setvalueof(to, attr, ac, av);
  if (av) sysmem_freeptr(av);
  s_synchronizing = false;
}

void *qor_magnifier(t_object *) {
  magnifier_toggle();
  return nullptr;
}

t_qor_int interface_magnifiervisible(void) {
  // Being shown means being on the desktop, so this stays 1 while timerCallback hides the window
  // because another application is active. It is 0 before the first toggle.
  return s_magnifier && s_magnifier->m_component && s_magnifier->m_component->isShown();
}

void magnifier_shutdown(void) {
  if (!s_magnifier) return;
  t_magnifier *x = s_magnifier;
  // Cleared before the object is freed, so that anything asking for the magnifier during the
  // teardown finds none.
  s_magnifier = nullptr;
  object_free(x);
}

// ---- The settings button --------------------------------------------------------------

void SettingsButtonComponent::paint(juce::Graphics &g) {
  const float w = (float)getWidth(), h = (float)getHeight();
  g.setGradientFill(juce::ColourGradient(juce::Colours::white, 0, 0, juce::Colours::lightgrey, 0, h, false));
  g.fillRoundedRectangle(0, 0, w, h, 3);
  g.setColour(juce::Colours::black);
  g.drawRoundedRectangle(0, 0, w, h, 3, 1);
  juce::Path triangle;
  triangle.addTriangle(0.2f * w, 0.3f * h, 0.8f * w, 0.3f * h, 0.5f * w, 0.7f * h);
  g.fillPath(triangle);
}

// ---- The lens window ------------------------------------------------------------------

// Every mouse event of the application, the magnifier's own among them.
class PatcherMagnifierComponent::GlobalMouse : public juce::MouseListener {
 public:
  // A listener apart from the component, which is a mouse listener for its own events already. The
  // application's events thus arrive in the global methods and don't mix with those.
  explicit GlobalMouse(PatcherMagnifierComponent &m) : magnifier(m) {}
  void mouseDown(const juce::MouseEvent &e) override { magnifier.globalDown(e); }
  void mouseDrag(const juce::MouseEvent &e) override { magnifier.globalDrag(e); }
  void mouseMove(const juce::MouseEvent &e) override { magnifier.globalMove(e); }

 private:
  PatcherMagnifierComponent &magnifier;
};

PatcherMagnifierComponent::PatcherMagnifierComponent(t_magnifier *o)
    : owner(o),
      settingsButton(std::make_unique<SettingsButtonComponent>(this)),
      lens(std::make_unique<ClippedToPathComponent>()),
      globalMouse(std::make_unique<GlobalMouse>(*this)) {
  // Only these attributes pass between the two views. The scroll settings and visible rectangle
  // set on the floating view are not among them, so they never reach the magnified view.
  for (const char *name : {"presentation", "locked", "selectedboxes", "selectedlines"})
    synchronizedAttributes.add(gensym(name));
  addAndMakeVisible(*lens);
  addAndMakeVisible(*settingsButton);
  setAlwaysOnTop(true);
  // Last, because the change of size calls resized(), which uses both children.
  setBounds(100, 100, 200, 200);
}

PatcherMagnifierComponent::~PatcherMagnifierComponent() {
  // The timer and the mouse listener stop before the view is freed, so neither can call into a
  // half-destroyed component. The polling request is withdrawn only while on the desktop, matching
  // the one toggle() made when showing.
  stopTimer();
  if (isOnDesktop()) qor_view::desktop_polling_want(false);
  juce::Desktop::getInstance().removeGlobalMouseListener(globalMouse.get());
  freePatcherview();
}

PatcherComponent *PatcherMagnifierComponent::getTarget() const { return target.getComponent(); }

void PatcherMagnifierComponent::setMode(int m) {
  // The current mode and values outside 1 to 3 are ignored. A real change updates the lens at once
  // instead of waiting for the next mouse event.
  if (m == mode || m < UnderCursor || m > UnderMagnifier) return;
  mode = m;
  updateWithCurrentPosition();
}

void PatcherMagnifierComponent::toggle() {
  // Hiding undoes each step of showing and also frees the floating view, so a hidden magnifier
  // keeps no second view of the patcher alive.
  if (isOnDesktop()) {
    stopTimer();
    juce::Desktop::getInstance().removeGlobalMouseListener(globalMouse.get());
    qor_view::desktop_polling_want(false);
    removeFromDesktop();
    setVisible(false);
    forgetTarget();
    return;
  }
  keeping_focus([this] {
    setVisible(true);
    // The position is set before the window is made, so it opens in place. The update comes last
    // because in UnderMagnifier mode it reads the window's position.
    positionMagnifier();
    addToDesktop(kIgnoresKeys);
    startTimer(200);
    juce::Desktop::getInstance().addGlobalMouseListener(globalMouse.get());
    qor_view::desktop_polling_want(true);  // it follows the pointer outside the windows too
    updateWithCurrentPosition();
  });
}

// Whether one of the application's windows holds the keyboard focus (the
// toolkit's own flag misses a focus taken by another program's window).
static bool application_is_active() {
  juce::Desktop &desktop = juce::Desktop::getInstance();
  for (int i = 0; i < desktop.getNumComponents(); ++i)
    if (juce::ComponentPeer *peer = desktop.getComponent(i)->getPeer())
      if (peer->isFocused()) return true;
  return false;
}

void PatcherMagnifierComponent::timerCallback() {
  if (!isOnDesktop()) return;
  const bool active = application_is_active();
  // Only the visibility changes. The window stays on the desktop and the timer keeps running,
  // which is how it comes back when the application is active again.
  if (isVisible() != active) setVisible(active);
}

void PatcherMagnifierComponent::positionMagnifier() {
  const juce::Point<int> p = juce::Desktop::getMousePosition();
  const int w = getWidth(), h = getHeight();
  // Here the lens is centred on the pointer, so that its centre, which this mode magnifies, starts
  // at the pointer: with a 200 by 200 lens and the pointer at (500, 400) the corner goes to (400,
  // 300).
  if (mode == UnderMagnifier) {
    setTopLeftPosition(p.x - w / 2, p.y - h / 2);
    return;
  }
  int x = p.x + w;
  const int y = p.y - h / 2;
  if (const juce::Displays::Display *main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    if (main->userArea.getRight() < x - 25) x = main->userArea.getRight() - 3 * w;
  setTopLeftPosition(x, y);
}

void PatcherMagnifierComponent::resized() {
  const float w = (float)getWidth(), h = (float)getHeight(), t = ringThickness;
  lens->setBounds(getLocalBounds());
  lensPath.clear();
  lensPath.addEllipse(5, 5, w - 10, h - 10);
  lens->setClippingPath(lensPath);
  ringPath.clear();
  juce::PathStrokeType(t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath(ringPath, lensPath);
  handlePath.clear();
  // The handle fills the lower right quarter, up to the ring's outer edge. At 200 by 200 the
  // circle runs from 5 to 195, its 5 wide stroke reaches 197.5, and the handle spans 100 to 197.5
  // both ways.
  handlePath.addRoundedRectangle((w - 10) / 2 + 5, (h - 10) / 2 + 5, ((w - 10) + t) / 2, ((h - 10) + t) / 2, 3.0f);
  // For a square window, s is the distance along each axis from the corner to the inscribed circle
  // on the diagonal. At 200 it is (141.42 - 100) / 1.414 = 29.29, so the button sits at 170 with a
  // side of 14, between the circle and the corner.
  const double a = w / 2.0, b = h / 2.0, s = (std::sqrt(a * a + b * b) - a) / std::sqrt(2.0);
  settingsButton->setBounds((int)(w - s), (int)(h - s), (int)(s / 2), (int)(s / 2));
}

void PatcherMagnifierComponent::paint(juce::Graphics &g) {
  g.setColour(juce::Colours::grey);
  g.fillPath(ringPath);
  g.fillPath(handlePath);
  // The lens is a child and paints after this, so the white disc is needed only when there is no
  // patcher to show.
  if (!target) {
    g.setColour(juce::Colours::white);
    g.fillPath(lensPath);
  }
}

void PatcherMagnifierComponent::settingsButtonClicked() {
  juce::PopupMenu menu;
  const char *texts[3] = {"Magnify under cursor", "Magnify under cursor when Option key is pressed",
                          "Magnify under magnifier"};
  // The item ids are the Mode values themselves, so the chosen id goes straight to setMode. An id
  // of 0 means the menu was dismissed.
  for (int id = 1; id <= 3; ++id) menu.addItem(id, String_tr(texts[id - 1]), true, id == mode);
  // The menu answers later, when the magnifier may already have been freed, hence the safe
  // pointer.
  juce::Component::SafePointer<PatcherMagnifierComponent> safe(this);
  menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(settingsButton.get()).withItemThatMustBeVisible(mode),
                     [safe](int id) {
                       if (safe && id) safe->setMode(id);
                     });
}

// ---- Following the pointer ------------------------------------------------------------

bool PatcherMagnifierComponent::followsPointer(const juce::MouseEvent &e) const {
  return mode == UnderCursor || (mode == UnderCursorWithAlt && e.mods.isAltDown());
}

void PatcherMagnifierComponent::globalDown(const juce::MouseEvent &e) {
  const juce::Point<float> local = getLocalPoint(nullptr, e.getScreenPosition()).toFloat();
  // A press outside both the disc and the handle makes globalDrag ignore the whole drag, until the
  // next press decides afresh.
  ignoringDrag = !lensPath.contains(local, 1.0f) && !handlePath.contains(local, 1.0f);
  if (!ignoringDrag && (e.eventComponent == this || isParentOf(e.eventComponent)))
    dragStart = getScreenPosition();
}

void PatcherMagnifierComponent::globalDrag(const juce::MouseEvent &e) {
  if (ignoringDrag) return;
  if (e.eventComponent == this || isParentOf(e.eventComponent)) {
    // The offset is the total since the press, so it is added to the window's position at the
    // press, not its present one: from (100, 100), an offset of (30, -10) gives (130, 90).
    setTopLeftPosition(dragStart + e.getOffsetFromDragStart());
    // Only in this mode does the window's position decide what is magnified. In the others the
    // lens keeps its picture while it is dragged.
    if (mode == UnderMagnifier) updateWithCurrentPosition();
  } else if (followsPointer(e)) {
    updateWithScreenPosition(e.getScreenPosition());
  }
}

void PatcherMagnifierComponent::globalMove(const juce::MouseEvent &e) {
  if (followsPointer(e)) updateWithScreenPosition(e.getScreenPosition());
}

void PatcherMagnifierComponent::updateWithCurrentPosition() {
  const juce::Point<int> at =
      mode == UnderMagnifier ? localPointToGlobal(juce::Point<int>(getWidth() / 2, getHeight() / 2))
                             : juce::Desktop::getMousePosition();
  updateWithScreenPosition(at);
}

// The magnifier's own windows are passed over: no peer here can be made
// transparent to the pointer.
juce::Component *PatcherMagnifierComponent::findComponentAt(juce::Point<int> p) {
  juce::Desktop &desktop = juce::Desktop::getInstance();
  // The desktop lists its windows from back to front, so the walk runs backwards and the first hit
  // is the frontmost window. The result is the deepest child at that point, or null over no
  // window.
  for (int i = desktop.getNumComponents(); --i >= 0;) {
    juce::Component *c = desktop.getComponent(i);
    if (!c || !c->isVisible() || c == this || c == lens.get() || lens->isComponentContentComponentOrHolderComponent(c))
      continue;
    // Not contains(): the X11 peer's own test reads every peer in front as
    // one of its kind, and a windowless holder is not.
    const juce::Point<int> local = c->getLocalPoint(nullptr, p);
    if (c->getLocalBounds().contains(local) && c->hitTest(local.x, local.y)) return c->getComponentAt(local);
  }
  return nullptr;
}

void PatcherMagnifierComponent::updateWithScreenPosition(juce::Point<int> p) {
  juce::Component *under = findComponentAt(p);
  // Away from the application's windows, or over something that cannot be magnified, the lens
  // keeps its last target.
  if (!under) return;
  PatcherComponent *found = target.getComponent();
  if (under != found) {
    found = nullptr;
    // The walk runs to the top without stopping, so of nested patcher components the outermost is
    // taken. It is skipped when the pointer is directly on the present target.
    for (juce::Component *c = under; c; c = c->getParentComponent())
      if (auto *pc = dynamic_cast<PatcherComponent *>(c)) found = pc;
  }
  const bool changed = found != target.getComponent();
  if (changed) {
    t_object *view = view_of(found);
    // The lens's own view is refused, as the magnifier would otherwise magnify itself.
    if (!found || !view || view == floatingView) return;
    auto *pv = (t_patcherview *)view;
    // Tool windows name the empty toolbar; ordinary patchers name none.
    if (pv->v_owner || pv->v_toolbarid == gensym("")) return;
    // Set first, because createPatcherview reads the patcher from the target. Centring follows
    // every update, but the attributes are copied in full only for a new target, since later
    // changes arrive as notices.
    target = found;
    createPatcherview();
  }
  if (!target) return;
  centerMagnifierOnPosition(p);
  if (changed) synchronizeAttributes();
}

void PatcherMagnifierComponent::createPatcherview() {
  PatcherComponent *t = target.getComponent();
  t_object *source = view_of(t);
  t_object *patcher = source ? patcherview_get_patcher(source) : nullptr;
  freePatcherview();
  if (!patcher) return;
  t_atom av[2];
  atom_setobj(&av[0], patcher);
  atom_setsym(&av[1], gensym(""));
  t_object *view = (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
  sourceView = source;
  if (view) {
    juce::Component *surface = nullptr;
    object_method(view, gensym("patchercomponent"), &surface);
    if (auto *pc = dynamic_cast<PatcherComponent *>(surface)) {
      // Unconstrained, so that a point at the patcher's edge can still be brought to the middle of
      // the lens.
      pc->getViewport()->setConstrainViewPosition(false);
      object_attr_setchar(view, gensym("enablehscroll"), 0);
      object_attr_setchar(view, gensym("enablevscroll"), 0);
      lens->setContentComponent(pc);
      pc->setWantsKeyboardFocus(false);
    }
    keeping_focus([view] { object_method(view, gensym("vis")); });
    floatingView = view;
  }
  // The attributes are set only now, when the new view is ready. Until then magnifier_notify
  // ignores both views, so nothing done while setting up the lens is copied to the magnified view.
  set_view_attr(owner, "patcherview", sourceView);
  set_view_attr(owner, "floatingpatcherview", floatingView);
}

void PatcherMagnifierComponent::freePatcherview() {
  // Clearing the attributes first detaches both views, so the freeing below does not come back as
  // a notice to viewGone.
  set_view_attr(owner, "patcherview", nullptr);
  set_view_attr(owner, "floatingpatcherview", nullptr);
  if (floatingView) {
    // The lens lets go of the view's component before the view is freed, and the field is cleared
    // before the call so that the view cannot be freed twice.
    lens->setContentComponent(nullptr);
    t_object *view = floatingView;
    floatingView = nullptr;
    object_free(view);
  }
  sourceView = nullptr;
  repaint();
}

void PatcherMagnifierComponent::forgetTarget() {
  // With no target, the next update sees a change even over the same patcher and builds a new
  // view. freePatcherview alone leaves the target, which createPatcherview relies on.
  target = nullptr;
  freePatcherview();
}

void PatcherMagnifierComponent::viewGone(t_object *view) {
  lens->setContentComponent(nullptr);
  if (view == floatingView) {
    floatingView = nullptr;  // its patcher is freeing it
  } else if (t_object *floating = floatingView) {
    // The magnified view went: the floating one goes once its patcher is
    // done with the notice, unless the patcher freed it meanwhile.
    floatingView = nullptr;
    // The callback holds only the view's pointer and not this component, so it may run after the
    // magnifier itself is gone.
    juce::MessageManager::callAsync([floating] {
      if (object_islive(floating)) object_free(floating);
    });
  }
  set_view_attr(owner, "patcherview", nullptr);
  set_view_attr(owner, "floatingpatcherview", nullptr);
  sourceView = nullptr;
  target = nullptr;
  repaint();
}

void PatcherMagnifierComponent::centerMagnifierOnPosition(juce::Point<int> p) {
  if (!sourceView || !floatingView) return;
  const int w = getWidth(), h = getHeight();
  t_rect r{};
  patcherview_get_rect(sourceView, &r);
  // The span is the magnified view's size with half a lens added on each side. For a 200 by 200
  // lens over a 600 by 400 view it starts at (-100, -100) and measures 800 by 600.
  t_atom span[4];
  atom_setfloat(&span[0], -w / 2.0);
  atom_setfloat(&span[1], -h / 2.0);
  atom_setfloat(&span[2], r.width + w);
  atom_setfloat(&span[3], r.height + h);
  object_attr_setvalueof(floatingView, gensym("minimumviewspan"), 4, span);
  double cx = 0, cy = 0;
  object_method(sourceView, gensym("screentocanvas"), (void *)(intptr_t)p.x, (void *)(intptr_t)p.y, &cx, &cy);
  // Half the lens's size in canvas units fills the whole lens, which gives the doubling. With a
  // 200 by 200 lens and the pointer at canvas point (300, 200), the rectangle is (250, 150, 100,
  // 100).
  const int a = w / 2, b = h / 2;
  t_atom rect[4];
  atom_setfloat(&rect[0], cx - a / 2);
  atom_setfloat(&rect[1], cy - b / 2);
  atom_setfloat(&rect[2], a);
  atom_setfloat(&rect[3], b);
  object_attr_setvalueof(floatingView, gensym("visiblecanvasrect"), 4, rect);
  repaint();
}

void PatcherMagnifierComponent::synchronizeAttr(t_symbol *attr, bool fromSource) {
  if (!synchronizedAttributes.contains(attr) || !sourceView || !floatingView) return;
  if (fromSource) magnifier_synchronizeattr(owner, sourceView, floatingView, attr);
  else magnifier_synchronizeattr(owner, floatingView, sourceView, attr);
}

void PatcherMagnifierComponent::synchronizeAttributes() {
  // The magnified view is the source for all of them, so a new floating view takes over its state
  // and not the reverse.
  for (t_symbol *attr : synchronizedAttributes) synchronizeAttr(attr, true);
}
