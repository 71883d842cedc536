// The toolkit window that a window object owns.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "ui/jwind.h"

class QorMenuKeys;

namespace qor_ui {

// Limits resizing by the size of one child (the canvas) instead of the window.
class ChildComponentBoundsConstrainer : public juce::ComponentBoundsConstrainer {
 public:
  void checkBounds(juce::Rectangle<int> &bounds, const juce::Rectangle<int> &previous,
                   const juce::Rectangle<int> &limits, bool top, bool left, bool bottom, bool right) override;
  // A hand resize of the window starts or ends.
  void resizeStart() override;
  void resizeEnd() override;
  juce::Component *child = nullptr;
  juce::Component *window = nullptr;
};

// Style bits beyond the toolkit's own.
enum : int { kStyleFloating = 0x800, kStyleNoTitle = 0x1000, kStyleHud = 0x2000 };
enum { kNoCascadeSlot = 127 };

// A drag container, so drags start from the components of any window.
class QorTopLevelWindow : public juce::DocumentWindow, public juce::DragAndDropContainer, private juce::AsyncUpdater {
 public:
  QorTopLevelWindow(t_jwind *window, t_object *owner);
  ~QorTopLevelWindow() override;

  void recreateDesktopWindow();
  void setReallyFullScreen(bool on);
  void moveIfOffDisplay();
  void makeVisible();
  void makeInvisible(bool keepvisible);
  void updateComponent();
  void updateTitle();
  void updateDirty();
  void updateBackgroundColor();
  // Shows the application's menu bar in the window while "hasmenu" is on.
  void updateMenuBar();
  // The window's rectangle: the screen area of its content, under the title
  // bar and menu bar that the window draws itself. Setting it sizes the whole
  // window around that area, so a stored rectangle reopens as it was.
  juce::Rectangle<int> getContentBounds();
  void setContentBounds(juce::Rectangle<int> content);
  void setContentSize(int width, int height);
  juce::Colour getOwnerBackgroundColor() const;
  void setTopmost(bool on);
  // Batches native rebuilds while a window script is applied.
  void beginBatch() { batch = 1; }
  void endBatch();

  int getDesktopWindowStyleFlags() const override;
  juce::BorderSize<int> getBorderThickness() override { return {}; }
  void closeButtonPressed() override;
  void paint(juce::Graphics &g) override;
  void resized() override;
  void moved() override;
  // A window that hides may leave none showing (as one that goes may).
  void visibilityChanged() override;
  void broughtToFront() override;
  void activeWindowStatusChanged() override;
  void focusGained(FocusChangeType) override {}
  void focusLost(FocusChangeType) override {}
  void setWindowActiveFor(bool on);

  t_jwind *windowObject;
  t_object *owner;
  ChildComponentBoundsConstrainer constrainer;
  int cascadeSlot = kNoCascadeSlot;
  char dirty = 0, floating = 0, noTitle = 0, reallyFullScreen = 0, hasZoom = 1, hasClose = 1, hasMinimise = 1,
       rebuildPending = 0, batch = 0, hud = 0;

  // The cascade slot that the next unplaced window takes.
  static int nextCascadeSlot();
  static int cascadeCount(int slot);

 private:
  void handleAsyncUpdate() override { updateBackgroundColor(); }
  std::unique_ptr<QorMenuKeys> menuKeys;
  bool showsMenuBar = false;
  void releaseSlot();
  bool hasTitleBar() const { return !noTitle && !reallyFullScreen; }
};

QorTopLevelWindow *window_of(t_object *jwind);

}  // namespace qor_ui
