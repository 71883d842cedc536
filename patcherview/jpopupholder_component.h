// The popover window of a "jpopupholder": a borderless window showing a
// view's patcher component inside a rounded border, that can follow its
// owner's window and close at the first click outside it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "ui/clippedtopath.h"

namespace qor_view {

// The popover bounds for a content rectangle and back, with border thickness t.
juce::Rectangle<int> popoverBoundsForContent(const t_rect &content, double t);
t_rect popoverContentForBounds(juce::Rectangle<int> bounds, double t);
// The bounds kept on the work area: only a popover that overlaps it by no
// more than a 20-pixel margin is pushed inside, then beside its toolbar item
// when it covers it.
juce::Rectangle<int> popoverKeptOnScreen(juce::Rectangle<int> bounds, juce::Rectangle<int> area,
                                         juce::Rectangle<int> toolbar);

// Moves the follower with the followed window's edges (bit 1: left, else
// right; bit 4: top, else bottom), and shows, hides and raises it with it.
class WindowFollower : public juce::ComponentListener {
 public:
  static constexpr int kLeft = 1, kTop = 4, kLeftBottom = 9;
  WindowFollower(juce::Component *follower, juce::Component *followed, int edges);
  ~WindowFollower() override;
  void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
  void componentBroughtToFront(juce::Component &c) override;
  void componentVisibilityChanged(juce::Component &c) override;
  juce::Component *getFollowed() const { return followed.getComponent(); }

 private:
  juce::Component *follower;
  juce::Component::SafePointer<juce::Component> followed;
  int edges;
  juce::Rectangle<int> last;
};

class JPopupHolderComponent : public juce::Component {
 public:
  explicit JPopupHolderComponent(t_object *view);
  ~JPopupHolderComponent() override;

  void setPatcherComponent(juce::Component *c);
  void setrect(const t_rect &r);
  t_rect getrect() const;
  void vis(bool autoDismiss);
  void invis();
  void followComponent(juce::Component *c);
  void setupClickScreenComponent();
  juce::Colour getBackgroundColor() const;

  void resized() override;
  void paint(juce::Graphics &g) override;
  bool hitTest(int x, int y) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &) override {}
  void focusGained(FocusChangeType) override {}
  void focusLost(FocusChangeType) override {}
  void inputAttemptWhenModal() override;

  void setBorderThickness(float t);
  void setCornerSize(float s);
  void setBorderColour(juce::Colour c);
  void setCanDragBackground(bool on) { canDragBackground = on; }
  void setClickScreenBlocksMouse(bool on);
  void setClipMode(bool on) { clipMode = on; }
  bool getClipMode() const { return clipMode; }
  float getBorderThickness() const { return borderThickness; }
  float getCornerSize() const { return cornerSize; }
  juce::Colour getBorderColour() const { return borderColour; }
  bool getCanDragBackground() const { return canDragBackground; }
  bool getClickScreenBlocksMouse() const { return clickScreenBlocksMouse; }
  WindowFollower *getFollower() const { return follower.get(); }
  juce::Component *getClickScreen() const { return clickScreen.get(); }
  ClippedToPathComponent *getClipped() const { return clipped.get(); }
  bool getAutoDismiss() const { return autoDismiss; }

 private:
  t_object *view;
  std::unique_ptr<WindowFollower> follower;
  std::unique_ptr<ClippedToPathComponent> clipped;
  juce::Component::SafePointer<juce::Component> patcherComponent;  // the view may free it first
  juce::Component::SafePointer<juce::Component> content;
  std::unique_ptr<juce::Component> clickScreen;
  juce::Point<int> dragStart;
  bool autoDismiss = false, canDragBackground = false, clickScreenBlocksMouse = false, clipMode = false;
  juce::Colour borderColour = juce::Colours::darkgrey;
  float borderThickness = 3.0f, cornerSize = 10.0f;
};

}  // namespace qor_view
