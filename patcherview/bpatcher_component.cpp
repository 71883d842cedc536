// The bpatcher's component in one view: the inner view's surface as its
// child, the offset, zoom and module inset, the hit test, the outline and
// the module frame with its tabs and buttons.
#include "patcherview/bpatcher_component.h"

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dispatch.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jkeyboard_juce.h"
#include "patcher/accessors.h"
#include "patcher/bpatcher.h"
#include "patcher/bpatcher_module.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"

namespace qor_view {

namespace {

t_symbol *sym(const char *s) { return gensym(s); }

juce::Colour colour(const t_jrgba &c) {
  return juce::Colour::fromFloatRGBA((float)c.red, (float)c.green, (float)c.blue, (float)c.alpha);
}

// The double fields of t_rect are narrowed to the float rectangle that JUCE's fill calls take,
// just as colour does for the channels of t_jrgba.
juce::Rectangle<float> rect(const t_rect &r) {
  return {(float)r.x, (float)r.y, (float)r.width, (float)r.height};
}

// The module frame in pixels at a zoom factor.
juce::BorderSize<int> module_inset(double zoom) {
  // Each edge is rounded to whole pixels because the result is subtracted from integer component
  // bounds. The top value also serves the bottom, and the side value both left and right.
  const int top = juce::roundToInt((double)JBPATCHER_MODULE_TOP * zoom),
            side = juce::roundToInt((double)JBPATCHER_MODULE_SIDE * zoom);
  return {top, side, top, side};
}

}  // namespace

BPatcherComponent::BPatcherComponent(t_jbpatcher *b, t_object *parent) : bpatcher(b), parentView(parent) {
  // The component takes no clicks for itself but lets its children take them. With these flags
  // JUCE's own hitTest succeeds just where a visible child is hit, which hitTest below builds on.
  setInterceptsMouseClicks(false, true);
}

BPatcherComponent::~BPatcherComponent() {
  // Tears the inner view down while this object is still whole, since the surface is a child of it
  // and the view was created with a pointer to it.
  attachToPatcher(nullptr);
}

// Replaces the inner view. The old one goes first, whatever p is, so passing null is the way to
// detach.
void BPatcherComponent::attachToPatcher(t_object *p) {
  if (innerView) {
    t_object *gone = innerView;
    // Cleared before the free, so that a call coming back during it, such as resized or
    // updateOffset, finds no view and returns early.
    innerView = nullptr;
    object_free(gone);
    // Removes the children that remain after the view is freed. A JUCE child that was already
    // deleted has taken itself off the list, so it is not deleted twice.
    deleteAllChildren();
  }
  if (!p) return;
  t_atom av[4];
  atom_setobj(&av[0], p);
  atom_setsym(&av[1], sym("bpatcher_holder"));
  atom_setobj(&av[2], (t_object *)(void *)this);
  atom_setobj(&av[3], parentView);
  innerView = (t_object *)object_new_typed(sym("nobox"), sym("patcherview"), 4, av);
  if (innerView) {
    object_attr_setchar(innerView, sym("enablehscroll"), bpatcher->b_enablehscroll);
    object_attr_setchar(innerView, sym("enablevscroll"), bpatcher->b_enablevscroll);
    object_attr_setobj(innerView, sym("owner"), nullptr);
    object_method(innerView, sym("vis"));
    // The inner view takes the parent's zoom before updateOffset runs below, since the scroll
    // position is worked out for the zoom in force. zoomTo keeps the same order.
    if (parentView) patcherview_set_zoomfactor(innerView, patcherview_get_zoomfactor(parentView));
    resized();
  }
  updateOffset();
}

// Scrolls the inner surface so that the box's offset shows at the top left. The offset is the
// negative of the canvas point: an offset of (-40, -10) puts canvas point (40, 10) in the corner.
void BPatcherComponent::updateOffset() {
  PatcherComponent *s = innerView ? patcherview_getsurface(innerView) : nullptr;
  if (!s) return;
  PatcherViewport *viewport = s->getViewport();
  viewport->setConstrainViewPosition(false);
  const double ox = bpatcher->b_offset[0], oy = bpatcher->b_offset[1];
  t_atom span[4];
  atom_setfloat(&span[0], -ox);
  atom_setfloat(&span[1], -oy);
  atom_setfloat(&span[2], getWidth());
  atom_setfloat(&span[3], getHeight());
  object_attr_setvalueof(innerView, sym("minimumviewspan"), 4, span);
  // The span is set and the bounds brought up to date before the conversion below, so the view
  // position is computed for the layout it will be used in.
  s->doUpdateBounds();
  int x = 0, y = 0;
  s->canvasToComponentPosition(viewport->getViewedComponent(), -ox, -oy, x, y);
  viewport->setViewPosition(x, y);
}

void BPatcherComponent::zoomTo(double zoom) {
  if (!innerView) return;
  patcherview_set_zoomfactor(innerView, zoom);
  updateOffset();
}

// Besides JUCE's call on a change of size, attachToPatcher and bpatchercomponent_resize call this
// directly, so it must also work when the size is unchanged.
void BPatcherComponent::resized() {
  PatcherComponent *s = innerView ? patcherview_getsurface(innerView) : nullptr;
  if (!s) return;
  PatcherViewport *viewport = s->getViewport();
  viewport->setConstrainViewPosition(false);
  // Read before setBounds and put back after it, so that laying out the surface again does not
  // lose the scroll position.
  const juce::Point<int> at = viewport->getViewPosition();
  // In module mode the surface gives up the frame's width on each side, which leaves the strips
  // that drawModuleContent fills uncovered.
  s->setBounds(bpatcher->b_modulemode ? module_inset(zoom()).subtractedFrom(getLocalBounds()) : getLocalBounds());
  viewport->setViewPosition(at.x, at.y);
}

bool BPatcherComponent::hitTest(int x, int y) {
  if (!juce::Component::hitTest(x, y)) return false;
  const juce::ModifierKeys mods = juce::ModifierKeys::currentModifiers;
  // With locked drag scrolling on, holding command and shift makes the whole component transparent
  // to the mouse, so the press goes to a component behind it instead of the inner patcher.
  if (bpatcher->b_lockeddragscroll && mods.isCommandDown() && mods.isShiftDown()) return false;
  for (juce::Component *p = getParentComponent(); p; p = p->getParentComponent())
    if (auto *box = dynamic_cast<BoxComponent *>(p)) {
      // The nearest enclosing box component has the last word, asked in its own coordinates.
      // Without one above, the hit on the child stands.
      const juce::Point<int> at = box->getLocalPoint(this, juce::Point<int>(x, y));
      return box->hitTest(at.x, at.y);
    }
  return true;
}

// Drawn after the children, because the inner surface would otherwise cover the outline. A black
// border wins over the light blue edge of an unlocked parent view; with neither, no outline is
// drawn.
void BPatcherComponent::paintOverChildren(juce::Graphics &g) {
  if (bpatcher->b_modulemode) drawModuleContent(g);
  if (bpatcher->b_border) {
    g.setColour(juce::Colours::black);
  } else if (parentView && !patcherview_get_locked(parentView)) {
    g.setColour(juce::Colours::lightblue);
  } else {
    return;
  }
  g.drawRect(0, 0, getWidth(), getHeight(), 1);
}

double BPatcherComponent::zoom() const {
  const double z = parentView ? patcherview_get_zoomfactor(parentView) : 1;
  // drawModuleContent and the two button methods divide by this value, so a factor of zero or less
  // is replaced by 1.
  return z > 0 ? z : 1;
}

// Drawn in box units, like the mouse tests against the tabs and buttons.
void BPatcherComponent::drawModuleContent(juce::Graphics &g) {
  // Restores the unscaled state on return, because paintOverChildren then draws its outline in
  // pixels.
  const juce::Graphics::ScopedSaveState keep(g);
  const float z = (float)zoom();
  g.addTransform(juce::AffineTransform::scale(z));
  // Size in box units: a component 300 pixels wide at zoom 2 gives w = 150.
  const float w = (float)getWidth() / z, h = (float)getHeight() / z;
  const t_rect box{0, 0, w, h};
  t_jbpatcher_module_positions pos{};
  jbpatcher_module_calcpositions(bpatcher, &box, &pos);
  g.setColour(colour(pos.p_framecolor));
  g.fillRect(0.f, 0.f, w, pos.p_topbottom);
  g.fillRect(0.f, 0.f, pos.p_leftright, h);
  g.fillRect(0.f, h - pos.p_topbottom, w, pos.p_topbottom);
  g.fillRect(w - pos.p_leftright, 0.f, pos.p_leftright, h);
  // Set once an inlet tab is shown. Such a tab keeps the expander and deleter from being drawn;
  // outlet tabs have no influence on that.
  bool offered = false;
  for (t_qor_int i = 0; i < pos.p_numinlets; i++) {
    if (!pos.p_inlets[i].t_shown) continue;
    offered = true;
    g.setColour(colour(pos.p_inlets[i].t_color));
    g.fillRoundedRectangle(rect(pos.p_inlets[i].t_rect), 2);
  }
  for (t_qor_int i = 0; i < pos.p_numoutlets; i++) {
    g.setColour(colour(pos.p_outlets[i].t_color));
    g.fillRoundedRectangle(rect(pos.p_outlets[i].t_rect), 2);
  }
  // Releases the tab arrays, so this must follow the last use of pos and come before the early
  // return.
  jbpatcher_module_freepositions(&pos);
  if (offered) return;
  if (bpatcher->b_haspanel) drawExpander(g, bpatcher->b_expanded, bpatcher->b_expandhilite);
  drawDeleter(g, bpatcher->b_deletehilite);
}

// Expects the scaled graphics of drawModuleContent, since w is in box units. The circle covers w -
// 30 to w - 19, three units left of the deleter. A horizontal stroke makes a minus; the extra
// vertical one turns it into a plus while collapsed.
void BPatcherComponent::drawExpander(juce::Graphics &g, bool expanded, bool highlighted) {
  const float w = (float)(getWidth() / zoom());
  g.setColour(highlighted ? juce::Colours::lime : juce::Colours::grey.brighter(0.3f));
  g.fillEllipse(w - 30, 3, 11, 11);
  g.setColour(juce::Colours::white);
  g.drawLine(w - 28, 9, w - 22, 9);
  if (!expanded) g.drawLine(w - 25, 6, w - 25, 12);
}

void BPatcherComponent::drawDeleter(juce::Graphics &g, bool highlighted) {
  const float w = (float)(getWidth() / zoom());
  g.setColour(highlighted ? juce::Colours::red : juce::Colours::grey.brighter(0.3f));
  g.fillEllipse(w - 16, 3, 11, 11);
  g.setColour(juce::Colours::white);
  g.drawLine(w - 13, 6, w - 8, 12);
  g.drawLine(w - 8, 6, w - 13, 12);
}

}  // namespace qor_view

using qor_view::BPatcherComponent;

namespace {
BPatcherComponent *component(void *c) { return (BPatcherComponent *)c; }
}  // namespace

void *bpatchercomponent_new(t_jbpatcher *x, t_object *parentview) {
  return x ? new BPatcherComponent(x, parentview) : nullptr;
}

// The pointer must be null or a live juce::Component, since dynamic_cast reads its type. Other
// kinds of component give null.
void *bpatchercomponent_cast(void *c) {
  return c ? dynamic_cast<BPatcherComponent *>((juce::Component *)c) : nullptr;
}

void bpatchercomponent_attach(void *c, t_object *patcher) {
  if (c) component(c)->attachToPatcher(patcher);
}

void bpatchercomponent_resize(void *c) {
  if (c) component(c)->resized();
}

void bpatchercomponent_updateoffset(void *c) {
  if (c) component(c)->updateOffset();
}

void bpatchercomponent_zoomto(void *c, double zoom) {
  if (c) component(c)->zoomTo(zoom);
}

t_object *bpatchercomponent_parentview(void *c) { return c ? component(c)->getParentView() : nullptr; }

t_object *bpatchercomponent_innerview(void *c) { return c ? component(c)->getInnerView() : nullptr; }

// Sends the same two settings that attachToPatcher gives a new view, for use when they change
// while the view exists.
void jbpatcher_updatecomponentscrollbars(void *c) {
  BPatcherComponent *b = component(c);
  if (!b || !b->getBPatcher() || !b->getInnerView()) return;
  object_attr_setchar(b->getInnerView(), gensym("enablehscroll"), b->getBPatcher()->b_enablehscroll);
  object_attr_setchar(b->getInnerView(), gensym("enablevscroll"), b->getBPatcher()->b_enablevscroll);
}

void bpatchercomponent_showsurface(void *host, t_object *innerview) {
  juce::Component *surface = nullptr;
  if (!host || !innerview) return;
  object_method(innerview, gensym("getcomponent"), &surface);
  // Stays null when the view does not fill it in, and then the host is left as it was.
  if (!surface) return;
  auto *into = (juce::Component *)host;
  if (juce::Component *old = surface->getParentComponent()) old->removeChildComponent(surface);
  into->addAndMakeVisible(surface);
  surface->toFront(false);
  surface->setBounds(0, 0, into->getWidth(), into->getHeight());
}

// The surface is only detached from its parent, not deleted, so bpatchercomponent_showsurface can
// put it back later.
void bpatchercomponent_hidesurface(t_object *innerview) {
  juce::Component *surface = nullptr;
  if (innerview) object_method(innerview, gensym("getcomponent"), &surface);
  if (surface)
    if (juce::Component *parent = surface->getParentComponent()) parent->removeChildComponent(surface);
}
