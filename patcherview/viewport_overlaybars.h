// Overlay scroll bars for the toolkit viewports the application does not make
// itself (lists, trees, text and documentation views): the skin hears of each
// viewport's bars as they are laid out, and the first time, when the scroll
// bar mode asks for overlay bars, the viewport gets a manager of its own.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/dynamic_scrollbars.h"

namespace qor_view {

class ViewportOverlayBars : public DynamicScrollBarManager, private juce::ComponentListener {
 public:
  // Gives the viewport overlay bars; nothing when it has a manager already.
  // The bars live as long as the viewport.
  static void attachTo(juce::Viewport &port);

 private:
  explicit ViewportOverlayBars(juce::Viewport &port);
  ~ViewportOverlayBars() override;
  void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
  void componentVisibilityChanged(juce::Component &c) override;
  void componentBeingDeleted(juce::Component &c) override;
  // After the toolkit's layout: which bars the content needs, and the bars
  // placed over the content along the right and bottom edges.
  void layOut();
  void place();
  void follow(juce::Component *viewed);
  juce::Viewport &port;
  juce::Component *content = nullptr;
  juce::Point<int> contentAt;
  bool allowHorizontal, allowVertical;
  bool wantHorizontal = false, wantVertical = false;
  bool restoring = false, placing = false;
};

}  // namespace qor_view

// The skin's hook: a scroll bar's thumb laid out. A bar of a plain toolkit
// viewport met for the first time while the mode asks for overlay bars gives
// that viewport its overlay bars soon after.
void patcherview_scrollbar_laidout(void *scrollbar);
