// The content of a patcher view's window: bookmarks bar, message bar, find
// bar, canvas, status bar and toolbar stacked top to bottom, and the sidebar
// drawer with its divider to the right of the canvas. Bar and drawer changes
// resize the window in one 200 ms animation that keeps the canvas's size and
// place on screen.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "core/objects/qor_types.h"
#include "ui/componentanimationsequence.h"
#include "ui/messagebar.h"

class FindBarComponent;
class StatusBarComponent;
class PatcherToolbarComponent;
class PatcherFrameComponent;
class PatcherTabbedComponent;

// What the frame asks of the desktop and the window's peer; tests set their own.
struct PatcherFrameEnvironment {
  // An environment built by hand must fill in the functions the frame goes on to call, as calling
  // an empty std::function throws std::bad_function_call.
  std::function<bool(juce::Component *window)> isFullScreen;
  std::function<bool(juce::Component *window)> isUserSizing;
  std::function<bool()> isCommandDown;
  // The work area of the monitor holding the point, less a document
  // window's title bar.
  std::function<juce::Rectangle<int>(juce::Point<int> point, juce::Component *window)> monitorArea;
  ComponentAnimationSequence::Clock clock;
  static PatcherFrameEnvironment desktop();
};

class BookmarksBarComponent : public juce::Component {
 public:
  static constexpr int kHeight = 26;
  // The width of 1000 is only a starting size, which holds until something sets the bounds again;
  // the height already matches kHeight before the first layout.
  BookmarksBarComponent() { setSize(1000, kHeight); }
  void paint(juce::Graphics &g) override;
};

// The target is held by plain pointer and not owned. Nothing clears that pointer when the target
// is deleted, so the target must live as long as the divider can receive mouse events.
class DividerComponent : public juce::Component {
 public:
  static constexpr int kWidth = 6;
  explicit DividerComponent(juce::Component *target);
  void mouseEnter(const juce::MouseEvent &) override;
  void mouseExit(const juce::MouseEvent &) override;
  void mouseDown(const juce::MouseEvent &) override;
  void mouseDrag(const juce::MouseEvent &) override;
  void paint(juce::Graphics &g) override;

 private:
  // JUCE measures a drag's distance from the mouse-down point, so it has to be applied to bounds
  // taken at that moment. Applied to the current bounds, drags reported at 5 and then 8 pixels
  // would move the edge 13 instead of 8.
  juce::Rectangle<int> targetBoundsAtDown;
  juce::Component *target;
};

class DrawerBarComponent : public juce::Component, public juce::Button::Listener {
 public:
  static constexpr int kHeight = 26;
  explicit DrawerBarComponent(t_object *controller);
  void paint(juce::Graphics &g) override;
  void resized() override;
  void buttonClicked(juce::Button *b) override;
  void setButtonOn(t_symbol *name);

 private:
  t_object *controller;
  // Owns the buttons, so removing one from the array deletes it, and pointers taken from the array
  // must not be kept past that.
  juce::OwnedArray<juce::TextButton> buttons;
};

class DrawerComponent : public juce::Component {
 public:
  explicit DrawerComponent(PatcherFrameComponent &frame);
  ~DrawerComponent() override;
  void resized() override;
  void setContent(juce::Component *content);
  DrawerBarComponent &getBar() { return bar; }

 private:
  PatcherFrameComponent &frame;
  // Must stay declared above bar: members are initialised in declaration order, and the bar's
  // constructor takes a controller.
  t_object *controller;
  DrawerBarComponent bar;
  // Does not keep the content alive. It turns null when the component is deleted elsewhere, so
  // test it before each use.
  juce::Component::SafePointer<juce::Component> content;
};

// Desktop keeps focus listeners as plain pointers, so an instance registered there has to be
// removed before it is destroyed.
class PatcherFrameComponentFocusContainer : public juce::Component, public juce::FocusChangeListener {
 public:
  explicit PatcherFrameComponentFocusContainer(PatcherFrameComponent &frame);
  ~PatcherFrameComponentFocusContainer() override;
  void focusGained(FocusChangeType) override;
  void focusOfChildComponentChanged(FocusChangeType) override {}
  void globalFocusChanged(juce::Component *focused) override;

 private:
  PatcherFrameComponent &frame;
  // A safe pointer because the component that last had focus may be deleted before focus is given
  // back to it.
  juce::Component::SafePointer<juce::Component> lastFocused;
};

// The listener bases let the frame react to other components' moves, message bar clicks and change
// broadcasts. JUCE broadcasters hold plain listener pointers, so each registration must be undone
// before the frame goes away.
class PatcherFrameComponent : public juce::Component,
                              public juce::ComponentListener,
                              public MessageBarComponentListener,
                              public juce::ChangeListener {
 public:
  static constexpr int kAnimationMs = 200;
  static constexpr int kFindBarHeight = 26;
  // The environment is taken by value, so the frame holds its own copies of the functions.
  // Whatever those functions capture by reference must outlive the frame.
  explicit PatcherFrameComponent(t_object *owner, PatcherFrameEnvironment environment = PatcherFrameEnvironment::desktop());
  // Has to be defined where the find bar, status bar, toolbar and tabbed component are complete
  // types, because unique_ptr cannot delete the types that are only forward declared here.
  ~PatcherFrameComponent() override;

  void resized() override;
  void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
  void messageBarClicked(MessageBarComponent *bar) override;
  void messageBarClearButtonClicked(MessageBarComponent *bar) override;
  void changeListenerCallback(juce::ChangeBroadcaster *source) override;

  void setToolbarVisible(bool on);
  void setBookmarksBarVisible(bool on);
  void setStatusbarVisible(bool on);
  void setFindVisible(bool show, bool selectAll);
  bool isFindVisible() const;
  void toolbarChanged();
  void invalidateToolbar();
  void updateObtrusiveErrors();
  void openDrawer(juce::Component *content);
  void closeDrawer();
  void updateDrawerButtonState(t_symbol *tabName);
  // Makes, rebuilds or removes the tab bar after the patcher's tab list.
  void updateTabs();
  // Null while there is no tab bar. Don't keep the pointer across updateTabs(), which can remove
  // the component.
  PatcherTabbedComponent *getTabbedComponent() const { return tabbed.get(); }
  juce::Rectangle<int> getBoundsForPatcherComponentBounds(juce::Rectangle<int> canvas) const;
  juce::Component *getComponentForPatcher() const;
  void ensureWindowIsStillOnMonitor();

  t_object *getOwner() const { return owner; }
  PatcherToolbarComponent *getToolbar() const { return toolbar.get(); }
  FindBarComponent *getFindBar() const { return findBar.get(); }
  MessageBarComponent *getMessageBar() const { return messageBar.get(); }
  StatusBarComponent *getStatusBar() const { return statusBar.get(); }
  BookmarksBarComponent *getBookmarksBar() const { return bookmarksBar.get(); }
  DrawerComponent *getDrawer() const { return drawer.get(); }
  DividerComponent *getDivider() const { return divider.get(); }
  ComponentAnimationSequence &getAnimation() { return animation; }
  bool isAnimating() const { return animating; }
  bool isDrawerOpen() const { return drawerOpen; }
  // This and the two getters below read the frame's stored flags, not Component::isVisible().
  bool isToolbarVisible() const { return toolbarVisible; }
  bool isStatusbarVisible() const { return statusVisible; }
  bool isBookmarksBarVisible() const { return bookmarksVisible; }
  // Whether the focus container holds the component.
  bool holds(juce::Component *c) const;

 private:
  // The find bar is not among these; it has its own setter, which also takes selectAll.
  enum class Bar { toolbar, bookmarks, status };
  void setBarVisible(Bar which, bool on);
  juce::Component *window() const;
  void startWindowStep(juce::Rectangle<int> target);
  void showBarsForFullScreen(bool full);

  t_object *owner;
  // Declared before animation, so the clock is already filled in when animation is constructed.
  PatcherFrameEnvironment env;
  // Not owned, and null once the canvas has been deleted elsewhere.
  juce::Component::SafePointer<juce::Component> canvas;
  // Members are destroyed in reverse order: animation first, then tabbed, drawer and divider, on
  // up to this container. Reordering them changes which components still exist while another one's
  // destructor runs.
  std::unique_ptr<PatcherFrameComponentFocusContainer> focus;
  std::unique_ptr<BookmarksBarComponent> bookmarksBar;
  std::unique_ptr<MessageBarComponent> messageBar;
  std::unique_ptr<FindBarComponent> findBar;
  std::unique_ptr<StatusBarComponent> statusBar;
  std::unique_ptr<PatcherToolbarComponent> toolbar;
  std::unique_ptr<DividerComponent> divider;
  std::unique_ptr<DrawerComponent> drawer;
  std::unique_ptr<PatcherTabbedComponent> tabbed;
  // Only the toolbar starts out as visible; the drawer, bookmarks bar and status bar start as
  // closed or hidden.
  bool animating = false, shrunkToMonitor = false, drawerOpen = false, bookmarksVisible = false,
       bookmarksAnimating = false, statusVisible = false, bottomAnimating = false, toolbarVisible = true,
       wasFullScreen = false;
  bool replacingAnimation = false;
  ComponentAnimationSequence animation;
  juce::Rectangle<int> windowBoundsBefore;
  bool resizedOutsideAnimation = false;
  juce::Rectangle<int> canvasBoundsBeforeDrawer;
};
