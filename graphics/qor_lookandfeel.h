// The application's widget look (C++). The least of it: the toolkit's own
// look with the pop-up menu metrics that menus set directly; no skin yet.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QorLookAndFeel : public juce::LookAndFeel_V4 {
 public:
  // The outline of hint bubbles (drawn at alpha 0.4).
  static constexpr int kBubbleOutlineColourId = 0x1001c00;
  QorLookAndFeel();
  ~QorLookAndFeel() override;

  // Every font's typeface; a family that is not installed gets an installed
  // one of the same kind, so text is never drawn blank.
  juce::Typeface::Ptr getTypefaceForFont(const juce::Font &font) override;

  // An item is the font height times this high when no standard item
  // height is given.
  double menuItemHeightFactor = 1.5;
  // The width of the tick and icon column; 0 means as wide as the item is
  // high. When set, an item's ideal width adds twice the margin.
  double menuLeftMargin = 0;

  void getIdealPopupMenuItemSize(const juce::String &text, bool isSeparator, int standardMenuItemHeight,
                                 int &idealWidth, int &idealHeight) override;
  void drawPopupMenuItem(juce::Graphics &g, const juce::Rectangle<int> &area, bool isSeparator, bool isActive,
                         bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String &text,
                         const juce::String &shortcutKeyText, const juce::Drawable *icon,
                         const juce::Colour *textColour) override;
  // A highlighted item is reported to the open menu bar's model first.
  void drawPopupMenuItemWithOptions(juce::Graphics &g, const juce::Rectangle<int> &area, bool isHighlighted,
                                    const juce::PopupMenu::Item &item, const juce::PopupMenu::Options &options) override;
  // Section headers in their own colour id.
  void drawPopupMenuSectionHeader(juce::Graphics &g, const juce::Rectangle<int> &area,
                                  const juce::String &sectionName) override;
  // The square between a viewport's two scroll bars.
  virtual void drawViewportCorner(juce::Graphics &g, int x, int y, int width, int height);

  // Scroll bars: overlay bars 11 pixels wide with a floating thumb when the
  // "setscrollbarmode" preference is 0, else 15 pixels with a track (1, and
  // 2: this desktop has no system style of its own); no arrow buttons.
  virtual bool getViewportMouseoverScrollMode();
  // The "setscrollbarmode" preference.
  virtual int getScrollBarMode();
  int getDefaultScrollbarWidth() override;
  int getScrollbarButtonSize(juce::ScrollBar &) override { return 0; }
  void drawScrollbarButton(juce::Graphics &, juce::ScrollBar &, int, int, int, bool, bool, bool) override {}
  void drawScrollbar(juce::Graphics &g, juce::ScrollBar &bar, int x, int y, int width, int height, bool isVertical,
                     int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;
  // The title's width in the tab font plus room, at least 60 except for "?".
  int getTabButtonBestWidth(juce::TabBarButton &button, int tabDepth) override;
  int getTabButtonOverlap(int) override { return 4; }
  int getTabButtonSpaceAroundImage() override { return 4; }

  // Bar backgrounds of the application's own toolbar, drawer and status bars.
  static void paintBarBackground(juce::Graphics &g, int w, int h, bool isVertical, bool isActive);
  static void paintStatusBarBackground(juce::Graphics &g, int w, int h, bool isVertical, bool isActive);
  void paintToolbarBackground(juce::Graphics &g, int w, int h, juce::Toolbar &toolbar) override;
};
