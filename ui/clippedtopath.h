// A component showing another one (its content) inside an outline: the
// content sits in a hidden holder on the desktop whose peer has no native
// window and answers for the clipped component; painting clips to the
// outline and paints the holder there. Mouse events inside the outline are handed to
// the content's component under the pointer directly: the toolkit's one
// mouse source is already inside the event that the clipped component got.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ClippedToPathComponent;

class PeerHolderComp : public juce::Component {
 public:
  explicit PeerHolderComp(ClippedToPathComponent *owner);
  void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;
  juce::ComponentPeer *createNewPeer(int styleFlags, void *nativeWindowToAttachTo) override;

 private:
  ClippedToPathComponent *owner;
};

class ClippedToPathComponent : public juce::Component {
 public:
  ClippedToPathComponent();
  ~ClippedToPathComponent() override;

  void setContentComponent(juce::Component *c);
  void setClippingPath(const juce::Path &p);
  bool isComponentContentComponentOrHolderComponent(juce::Component *c) const;
  juce::Component *getContentComponent() const { return content.getComponent(); }
  juce::ComponentPeer *getHolderPeer() const { return holderPeer; }

  void mouseMove(const juce::MouseEvent &e) override { hover(e, true); }
  void mouseEnter(const juce::MouseEvent &e) override { hover(e, true); }
  void mouseExit(const juce::MouseEvent &e) override { hover(e, false); }
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;
  bool hitTest(int x, int y) override;
  void paint(juce::Graphics &g) override;
  void resized() override;

 private:
  juce::Component *targetAt(juce::Point<float> p) const;
  void hover(const juce::MouseEvent &e, bool inside);
  std::unique_ptr<PeerHolderComp> holder;
  juce::Component::SafePointer<juce::Component> content;  // the caller's, possibly freed first
  juce::Path clippingPath;
  juce::Path outline;  // the path's 5-pixel stroke, made once per path
  juce::ComponentPeer *holderPeer = nullptr;
  juce::Component::SafePointer<juce::Component> hovered, pressed;
};
