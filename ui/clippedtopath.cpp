// The clipped component, its holder and the windowless peer that stands for
// the clipped component's place on screen.
#include "ui/clippedtopath.h"

namespace {

// Holds a plain pointer to the clipped component. That is sound because the component owns the
// holder, and the holder's peer goes with it. Requests that would change a real window are
// ignored, while questions about place, focus and hits are answered from the clipped component.
class ClippedToPathPeer : public juce::ComponentPeer {
 public:
  ClippedToPathPeer(juce::Component &holder, ClippedToPathComponent *c) : juce::ComponentPeer(holder, 0), clipped(c) {}

  void *getNativeHandle() const override { return nullptr; }
  void setVisible(bool) override {}
  void setTitle(const juce::String &) override {}
  void setBounds(const juce::Rectangle<int> &, bool) override {}
  juce::Rectangle<int> getBounds() const override {
    // The position is the one on screen, but the size is the component's own, so a scaled parent
    // does not change the size the holder sees.
    return clipped->getScreenBounds().withSize(clipped->getWidth(), clipped->getHeight());
  }
  juce::Point<float> localToGlobal(juce::Point<float> p) override { return clipped->localPointToGlobal(p); }
  juce::Point<float> globalToLocal(juce::Point<float> p) override { return clipped->getLocalPoint(nullptr, p); }
  using juce::ComponentPeer::globalToLocal;
  using juce::ComponentPeer::localToGlobal;
  void setMinimised(bool) override {}
  bool isMinimised() const override { return false; }
  void setFullScreen(bool) override {}
  bool isFullScreen() const override { return false; }
  void setIcon(const juce::Image &) override {}
  // Goes through the clipped component's hitTest, so points outside the outline do not count as
  // inside this peer.
  bool contains(juce::Point<int> p, bool) const override { return clipped->hitTest(p.x, p.y); }
  OptionalBorderSize getFrameSizeIfPresent() const override { return OptionalBorderSize(juce::BorderSize<int>(0)); }
  juce::BorderSize<int> getFrameSize() const override { return juce::BorderSize<int>(0); }
  bool setAlwaysOnTop(bool) override { return true; }
  void toFront(bool) override {}
  void toBehind(juce::ComponentPeer *) override {}
  bool isFocused() const override { return clipped->hasKeyboardFocus(true); }
  void grabFocus() override {
    // Keyboard focus needs a real window, so the request goes to the one that contains the clipped
    // component, if it is on screen.
    if (juce::ComponentPeer *own = clipped->getPeer()) own->grabFocus();
  }
  // The clipped component's own window asks its target again.
  void textInputRequired(juce::Point<int>, juce::TextInputTarget &) override {
    if (juce::ComponentPeer *own = clipped->getPeer()) own->refreshTextInputTarget();
  }
  // Whatever the content invalidates is repainted through the clipped component, whose paint draws
  // the holder. Without this, changes in the content would not show.
  void repaint(const juce::Rectangle<int> &area) override { clipped->repaint(area); }
  void performAnyPendingRepaintsNow() override {}
  void setAlpha(float) override {}
  juce::StringArray getAvailableRenderingEngines() override { return {"Software Renderer"}; }

 private:
  ClippedToPathComponent *clipped;
};

}  // namespace

PeerHolderComp::PeerHolderComp(ClippedToPathComponent *o) : owner(o) { setVisible(true); }

void PeerHolderComp::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) {
  // A wheel move that the content leaves unhandled climbs to the holder, which has no parent. It
  // is passed on from the clipped component's parent, so that a surrounding view can still scroll.
  if (juce::Component *parent = owner->getParentComponent()) parent->mouseWheelMove(e.getEventRelativeTo(parent), wheel);
}

// JUCE calls this from addToDesktop. Both arguments are ignored because there is no native window
// to style or attach to.
juce::ComponentPeer *PeerHolderComp::createNewPeer(int, void *) { return new ClippedToPathPeer(*this, owner); }

ClippedToPathComponent::ClippedToPathComponent() : holder(std::make_unique<PeerHolderComp>(this)) {
  holder->addToDesktop(0);
  // Valid only after addToDesktop, which creates the peer. The pointer is borrowed; the peer
  // belongs to the holder.
  holderPeer = holder->getPeer();
  resized();
}

ClippedToPathComponent::~ClippedToPathComponent() {
  // The content belongs to the caller, so it is detached before the holder goes away.
  setContentComponent(nullptr);
  holder.reset();
}

void ClippedToPathComponent::setContentComponent(juce::Component *c) {
  // The old content may have been deleted or moved to another parent since; it is removed only if
  // the holder still has it.
  if (content && content->getParentComponent() == holder.get()) holder->removeChildComponent(content.getComponent());
  content = c;
  if (c) {
    holder->addAndMakeVisible(c);
    resized();
  }
}

void ClippedToPathComponent::setClippingPath(const juce::Path &p) {
  clippingPath = p;
  outline.clear();
  // The stroke is centred on the path, so 2.5 pixels fall on either side of it.
  juce::PathStrokeType(5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath(outline, p);
  repaint();
}

bool ClippedToPathComponent::isComponentContentComponentOrHolderComponent(juce::Component *c) const {
  return c && (c == content.getComponent() || c == holder.get());
}

bool ClippedToPathComponent::hitTest(int x, int y) {
  // The 1.0 is the tolerance for flattening curves. Until a path has been set it is empty, so no
  // point hits and the mouse passes through.
  return juce::Component::hitTest(x, y) && clippingPath.contains((float)x, (float)y, 1.0f);
}

void ClippedToPathComponent::resized() {
  holder->setSize(getWidth(), getHeight());
  if (content) content->setBounds(holder->getLocalBounds());
}

void ClippedToPathComponent::paint(juce::Graphics &g) {
  const int w = holder->getWidth(), h = holder->getHeight();
  if (w == 0 || h == 0) return;
  {
    // The holder paints straight into the outline: no picture in between
    // (a picture filled into the path costs half as much again).
    juce::Graphics::ScopedSaveState inside(g);
    g.reduceClipRegion(clippingPath);
    holder->paintEntireComponent(g, false);
  }
  // The clip ended with the block above. Were it still in force, the outer half of the outline
  // would be cut away.
  g.setColour(juce::Colours::grey);
  g.fillPath(outline);
}

juce::Component *ClippedToPathComponent::targetAt(juce::Point<float> p) const {
  if (!holderPeer || !content) return nullptr;
  return holder->getComponentAt(p.roundToInt());
}

void ClippedToPathComponent::hover(const juce::MouseEvent &e, bool inside) {
  juce::Component *target = inside ? targetAt(e.position) : nullptr;
  // The old target gets its exit before the new one gets its enter, and each only on a change.
  // Both are held as safe pointers, so a component deleted in between reads as null and is
  // skipped.
  if (target != hovered.getComponent()) {
    if (hovered) hovered->mouseExit(e.getEventRelativeTo(hovered));
    hovered = target;
    if (target) target->mouseEnter(e.getEventRelativeTo(target));
  }
  if (target) target->mouseMove(e.getEventRelativeTo(target));
}

void ClippedToPathComponent::mouseDown(const juce::MouseEvent &e) {
  // The pressed component is remembered so that drags and the release reach it even when the
  // pointer has moved off it.
  pressed = targetAt(e.position);
  if (pressed) pressed->mouseDown(e.getEventRelativeTo(pressed));
}

void ClippedToPathComponent::mouseDrag(const juce::MouseEvent &e) {
  if (pressed) pressed->mouseDrag(e.getEventRelativeTo(pressed));
}

void ClippedToPathComponent::mouseUp(const juce::MouseEvent &e) {
  juce::Component *target = pressed.getComponent();
  // Cleared before the call, because the handler may start something that presses or deletes
  // components.
  pressed = nullptr;
  if (target) target->mouseUp(e.getEventRelativeTo(target));
}

void ClippedToPathComponent::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) {
  if (!holderPeer) return juce::Component::mouseWheelMove(e, wheel);
  juce::MouseWheelDetails scaled = wheel;
  scaled.deltaX *= 256;
  scaled.deltaY *= 256;
  // Unlike the other mouse events, the wheel goes through the holder's peer, which finds the
  // component under the position itself. The local position fits because the peer's coordinates
  // are those of the clipped component.
  holderPeer->handleMouseWheel(e.source.getType(), e.position, e.eventTime.toMilliseconds(), scaled,
                               e.source.getIndex());
}
