// Overlay scroll bars for the toolkit viewports the application does not make
// itself (lists, trees, text and documentation views): the skin hears of each
// viewport's bars as they are laid out; while the scroll bar mode asks for
// overlay bars the viewport gets a manager of its own, which leaves again when
// a look change turns the mode off.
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
  void componentChildrenChanged(juce::Component &c) override;
  void componentBeingDeleted(juce::Component &c) override;
  // After the toolkit's layout: which bars the content needs, and the bars
  // placed over the content along the right and bottom edges.
  void layOut();
  void place();
  void follow(juce::Component *viewed);
  // Soon after: unless the mode is on again, ends this manager and gives the
  // viewport back its toolkit bars.
  void detachSoon();
  juce::Viewport &port;
  juce::Component *holder = nullptr, *content = nullptr;
  juce::Point<int> contentAt;
  bool allowHorizontal, allowVertical;
  bool wantHorizontal = false, wantVertical = false;
  bool restoring = false, placing = false, detaching = false;
  JUCE_DECLARE_WEAK_REFERENCEABLE(ViewportOverlayBars)
};

}  // namespace qor_view

// The skin's hook: a scroll bar's thumb laid out. A bar of a plain toolkit
// viewport without overlay bars, laid out while the mode asks for them, gives
// that viewport its overlay bars soon after.
void patcherview_scrollbar_laidout(void *scrollbar);
