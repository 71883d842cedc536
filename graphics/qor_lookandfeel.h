// The application's widget skin (C++): pop-up menus, scroll bars, tabs, table
// headers, tooltips, buttons and slider boxes in a light grey style, and the
// painting helpers of the application's own lists, toolbars and bars.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QorLookAndFeel : public juce::LookAndFeel_V1 {
 public:
  // The outline of hint bubbles (drawn at alpha 0.4). The skin's own colour
  // ids lie far above the toolkit's (which start at 0x1000000), so they never
  // replace one of its colours.
  static constexpr int kBubbleOutlineColourId = 0x71f00001;
  QorLookAndFeel();
  ~QorLookAndFeel() override;

  // Every font's typeface; the toolkit's "Sans Serif" placeholder is its
  // default sans-serif face, and a family that is not installed gets an
  // installed one of the same kind, so text is never drawn blank.
  juce::Typeface::Ptr getTypefaceForFont(const juce::Font &font) override;

  // ---- Pop-up menus (qor_lookandfeel_menu.cpp)
  // An item is the font height times this high when no standard item
  // height is given.
  double menuItemHeightFactor = 1.5;
  // The width of the tick and icon column; 0 means as wide as the item is
  // high. When set, an item's ideal width adds twice the margin.
  double menuLeftMargin = 0;
  // Menus popped up from a toolbar get the toolbar's background.
  void setDrawPopupMenuBackgroundIsInToolbar(bool flag) { popupBackgroundInToolbar = flag; }
  bool getDrawPopupMenuBackgroundIsInToolbar() const { return popupBackgroundInToolbar; }

  // The "system_fontname" face at 14 points, bold.
  juce::Font getPopupMenuFont() override;
  void getIdealPopupMenuItemSize(const juce::String &text, bool isSeparator, int standardMenuItemHeight,
                                 int &idealWidth, int &idealHeight) override;
  int getMenuWindowFlags() override;
  // A menu window that goes gives the keyboard focus back to the window in front.
  void preparePopupMenuWindow(juce::Component &window) override;
  void drawPopupMenuBackground(juce::Graphics &g, int width, int height) override;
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

  // ---- Scroll bars, bars and borders (qor_lookandfeel_bars.cpp)
  // Overlay bars 11 pixels wide with a floating thumb when the
  // "setscrollbarmode" preference is 0, else 15 pixels with a track (1, and
  // 2: this desktop has no system style of its own); no arrow buttons.
  virtual bool getViewportMouseoverScrollMode();
  // The "setscrollbarmode" preference.
  virtual int getScrollBarMode();
  // The square between a viewport's two scroll bars.
  virtual void drawViewportCorner(juce::Graphics &g, int x, int y, int width, int height);
  int getDefaultScrollbarWidth() override;
  int getScrollbarButtonSize(juce::ScrollBar &) override { return 0; }
  void drawScrollbarButton(juce::Graphics &, juce::ScrollBar &, int, int, int, bool, bool, bool) override {}
  // Also tells the application's hook of the bar, each time its thumb is laid out.
  int getMinimumScrollbarThumbSize(juce::ScrollBar &bar) override;
  void drawScrollbar(juce::Graphics &g, juce::ScrollBar &bar, int x, int y, int width, int height, bool isVertical,
                     int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;
  void paintToolbarBackground(juce::Graphics &g, int w, int h, juce::Toolbar &toolbar) override;
  void paintToolbarButtonBackground(juce::Graphics &g, int w, int h, bool isMouseOver, bool isMouseDown,
                                    juce::ToolbarItemComponent &item) override;
  void drawResizableWindowBorder(juce::Graphics &g, int w, int h, const juce::BorderSize<int> &border,
                                 juce::ResizableWindow &window) override;
  // Bar backgrounds of the application's own toolbar, drawer and status bars.
  static void paintBarBackground(juce::Graphics &g, int w, int h, bool isVertical, bool isActive);
  static void paintStatusBarBackground(juce::Graphics &g, int w, int h, bool isVertical, bool isActive);

  // ---- Tabs and table headers (qor_lookandfeel_tabs.cpp)
  // The title's width in the tab font plus room, at least 60 except for "?".
  int getTabButtonBestWidth(juce::TabBarButton &button, int tabDepth) override;
  int getTabButtonOverlap(int) override { return 4; }
  int getTabButtonSpaceAroundImage() override { return 4; }
  void createTabButtonShape(juce::TabBarButton &button, juce::Path &path, bool isMouseOver,
                            bool isMouseDown) override;
  void fillTabButtonShape(juce::TabBarButton &button, juce::Graphics &g, const juce::Path &path, bool isMouseOver,
                          bool isMouseDown) override;
  void drawTabButtonText(juce::TabBarButton &button, juce::Graphics &g, bool isMouseOver, bool isMouseDown) override;
  void drawTabButton(juce::TabBarButton &button, juce::Graphics &g, bool isMouseOver, bool isMouseDown) override;
  void drawTabAreaBehindFrontButton(juce::TabbedButtonBar &bar, juce::Graphics &g, int w, int h) override;
  juce::Button *createTabBarExtrasButton() override;
  void drawTableHeaderBackground(juce::Graphics &g, juce::TableHeaderComponent &header) override;
  void drawTableHeaderColumn(juce::Graphics &g, juce::TableHeaderComponent &header, const juce::String &columnName,
                             int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                             int columnFlags) override;

  // ---- Buttons, slider boxes, tooltips and lists (qor_lookandfeel_widgets.cpp)
  void drawButtonBackground(juce::Graphics &g, juce::Button &button, const juce::Colour &colour, bool isMouseOver,
                            bool isButtonDown) override;
  juce::Label *createSliderTextBox(juce::Slider &slider) override;
  // A known progress, complete too, is a flat bar in its foreground colour.
  void drawProgressBar(juce::Graphics &g, juce::ProgressBar &bar, int width, int height, double progress,
                       const juce::String &text) override;
  juce::Rectangle<int> getTooltipBounds(const juce::String &text, juce::Point<int> screenPos,
                                        juce::Rectangle<int> parentArea) override;
  void drawTooltip(juce::Graphics &g, const juce::String &text, int width, int height) override;
  // The tooltip's size: its text laid out, plus 8 across and 4 down.
  static void getTooltipSize(const juce::String &text, int &width, int &height);

  static void fillHeaderBackground(juce::Graphics &g, int w, int h, bool isSelected, bool bottomLine);
  static void drawDisclosureTriangle(juce::Graphics &g, juce::Colour colour, int w, int h, bool isOpen);
  static void paintSectionHeader(juce::Graphics &g, int w, int h, bool isSelected, const juce::String &title,
                                 bool hasTriangle, bool isOpen, const juce::Font &font, const juce::String &rightText,
                                 bool bottomLine);
  static void paintRowItem(juce::Graphics &g, int w, int h, bool isSelected, bool isOddRow, const juce::Font &font,
                           const juce::Image &icon, const juce::String &name, const juce::String &description);
  // A rectangle whose flagged corners are quarter arcs of radius r.
  static void createRoundedPath(juce::Path &path, float x, float y, float w, float h, float r, bool topLeft,
                                bool topRight, bool bottomRight, bool bottomLeft);

 private:
  bool popupBackgroundInToolbar = false;
};

// Whether the nearest enclosing top-level window of the component is the
// active one; false without one.
bool qor_lookandfeel_windowactive(const juce::Component *c);
