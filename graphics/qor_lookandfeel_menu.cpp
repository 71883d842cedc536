// The skin's pop-up menus: the font, item sizes, background and items.
#include "graphics/graphics_hooks.h"
#include "graphics/qor_lookandfeel.h"
#include "graphics/window_focus.h"
#include "settings/preferences.h"

namespace {

juce::Colour grey(int n) { return juce::Colour((juce::uint8)n, (juce::uint8)n, (juce::uint8)n); }

// Lives as long as the menu window it listens to.
struct MenuWindowGoing : juce::ComponentListener {
  void componentBeingDeleted(juce::Component &window) override {
    // The window's listener list holds a plain pointer, so the entry has to go before the object
    // does; otherwise the list would point at freed memory.
    window.removeComponentListener(this);
    qor_graphics::refocusFrontWindowLater(&window);
    // This has to stay the last statement, since no member may be touched afterwards. It also
    // means the object must be created with new.
    delete this;
  }
};

}  // namespace

// addComponentListener does not take ownership. The listener frees itself when the window is
// deleted, so no pointer to it is kept here. Each call adds a separate listener.
void QorLookAndFeel::preparePopupMenuWindow(juce::Component &window) { window.addComponentListener(new MenuWindowGoing); }

juce::Font QorLookAndFeel::getPopupMenuFont() {
  // A missing preference and an empty name both fall back to the default sans-serif face. The name
  // is looked up at every call, so measuring and painting each ask for it afresh.
  t_symbol *name = preferences_getsym("system_fontname");
  const juce::String face = name && name->s_name[0] ? juce::String::fromUTF8(name->s_name)
                                                     : juce::Font::getDefaultSansSerifFontName();
  return juce::Font(face, 14.0f, juce::Font::bold);
}

void QorLookAndFeel::getIdealPopupMenuItemSize(const juce::String &text, bool isSeparator, int standardMenuItemHeight,
                                               int &idealWidth, int &idealHeight) {
  if (isSeparator) {
    idealWidth = 50;
    // A separator takes half a row, so a standard height of 22 gives 11. Without a standard height
    // it takes 10.
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
    return;
  }
  juce::Font font = getPopupMenuFont();
  // The text may fill at most two thirds of the row: a standard height of 18 brings the font down
  // from 14 to 12, while 30 would allow 20 and leaves it at 14. The font is never enlarged.
  if (standardMenuItemHeight > 0 && standardMenuItemHeight * 2.0f / 3.0f < font.getHeight())
    font.setHeight(standardMenuItemHeight * 2.0f / 3.0f);
  idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight
                                           : juce::roundToInt(font.getHeight() * menuItemHeightFactor);
  // A menuLeftMargin of 0 means that the row height serves as the margin. drawPopupMenuItem places
  // its text by the same rule, so both have to change together. The margin counts twice, for the
  // tick or icon on the left and the arrow on the right.
  const int margin = menuLeftMargin != 0 ? juce::roundToInt(menuLeftMargin) : idealHeight;
  idealWidth = font.getStringWidth(text) + margin * 2;
}

int QorLookAndFeel::getMenuWindowFlags() {
  // Semi-transparency is needed by the rounded background below, which leaves the corners of the
  // window unpainted.
  return juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowIsSemiTransparent;
}

void QorLookAndFeel::drawPopupMenuBackground(juce::Graphics &g, int width, int height) {
  const juce::Colour background = findColour(juce::PopupMenu::backgroundColourId);
  if (popupBackgroundInToolbar) {
    // In this branch the size passed in is not used: the fill covers the clip region and the
    // gradient ends at that region's lower edge.
    const float bottom = (float)g.getClipBounds().getBottom();
    g.setGradientFill(juce::ColourGradient(grey(202), 0, 0, background.darker(0.3f), 0, bottom, false));
    g.fillAll();
    return;
  }
  g.setColour(background);
  g.fillRoundedRectangle(0, 0, (float)width, (float)height, 3.0f);
}

void QorLookAndFeel::drawPopupMenuItemWithOptions(juce::Graphics &g, const juce::Rectangle<int> &area,
                                                  bool isHighlighted, const juce::PopupMenu::Item &item,
                                                  const juce::PopupMenu::Options &options) {
  // The hook runs from painting, so it can be called repeatedly for the same item whenever that
  // item is repainted; whoever installs it has to cope with repeats.
  if (isHighlighted && qor_graphicshooks()->menu_itemhighlighted)
    qor_graphicshooks()->menu_itemhighlighted(item.itemID);
  // The base class unpacks the item and comes back through the virtual drawPopupMenuItem, so the
  // painting ends up in the override below.
  juce::LookAndFeel_V1::drawPopupMenuItemWithOptions(g, area, isHighlighted, item, options);
}

void QorLookAndFeel::drawPopupMenuItem(juce::Graphics &g, const juce::Rectangle<int> &area, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                       const juce::String &text, const juce::String &shortcutKeyText,
                                       const juce::Drawable *icon, const juce::Colour *textColour) {
  using juce::PopupMenu;
  // Restores the caller's origin on every way out, including the early return for separators. From
  // here on the coordinates start at the item's own top left corner.
  juce::Graphics::ScopedSaveState saved(g);
  g.setOrigin(area.getPosition());
  const float w = (float)area.getWidth(), h = (float)area.getHeight(), mid = h / 2;
  if (isSeparator) {
    // A dark line with a light one a pixel below it makes the separator look engraved.
    g.setColour(juce::Colour(0x33000000));
    g.drawLine(5.5f, mid, w - 5.5f, mid);
    g.setColour(juce::Colour(0x66ffffff));
    g.drawLine(5.5f, mid + 1, w - 5.5f, mid + 1);
    return;
  }
  juce::Colour colour = textColour ? *textColour : findColour(PopupMenu::textColourId);
  // The highlight replaces the text colour even when the item brought a colour of its own, since
  // that colour was not chosen for this background.
  if (isHighlighted) {
    const juce::Colour top = findColour(PopupMenu::highlightedBackgroundColourId);
    g.setGradientFill(juce::ColourGradient(top, 0, 0, top.darker(0.3f), 0, h - 2, false));
    g.fillRect(1.0f, 1.0f, w - 2, h - 2);
    colour = findColour(PopupMenu::highlightedTextColourId);
  }
  juce::Font font = getPopupMenuFont();
  // Keeps the font within the row: 13 pixels of height allow 10, and from about 18.2 upwards the
  // full 14 stays.
  if (font.getHeight() > h / 1.3f) font.setHeight(h / 1.3f);
  const float m = menuLeftMargin != 0 ? (float)menuLeftMargin : h;
  // This colour serves the tick, the text, the shortcut and the arrow. An icon keeps its own
  // colours, so it is passed the same 0.3 as an opacity when the item is inactive.
  g.setColour(colour.withMultipliedAlpha(isActive ? 1.0f : 0.3f));
  if (icon) {
    // The icon takes the tick's place, so a ticked item with an icon shows no tick. It is shrunk
    // to fit the margin but not enlarged.
    icon->drawWithin(g, {2, 2, m - 4, h - 4},
                     juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, isActive ? 1.0f : 0.3f);
  } else if (isTicked) {
    const juce::Path tick = getTickShape(1.0f);
    const float ascent = font.getAscent();
    g.fillPath(tick, tick.getTransformToScaleToFit(2, mid - ascent / 2, m - 4, ascent, true));
  }
  g.setFont(font);
  const int im = (int)m, iw = (int)w, ih = (int)h;
  g.drawFittedText(text, im, 0, iw - 4 - im, ih, juce::Justification::centredLeft, 1, 0.7f);
  if (shortcutKeyText.isNotEmpty()) {
    juce::Font small = font.withHeight(font.getHeight() * 0.75f);
    small.setHorizontalScale(0.95f);
    g.setFont(small);
    // Uses the same strip as the item's text, right-aligned and 4 pixels further from the edge.
    g.drawText(shortcutKeyText, im, 0, iw - 8 - im, ih, juce::Justification::centredRight, true);
  }
  if (hasSubMenu) {
    // The arrow's left side stands 0.6 of the row height from the right edge, 12 pixels in a row
    // of 20, while its size follows the font.
    const float arrowH = 0.6f * font.getAscent(), x = w - 0.6f * h;
    juce::Path arrow;
    arrow.addTriangle(x, mid - arrowH / 2, x, mid + arrowH / 2, x + arrowH * 0.6f, mid);
    g.fillPath(arrow);
  }
}

void QorLookAndFeel::drawPopupMenuSectionHeader(juce::Graphics &g, const juce::Rectangle<int> &area,
                                                const juce::String &sectionName) {
  g.setFont(getPopupMenuFont().boldened());
  g.setColour(findColour(juce::PopupMenu::headerTextColourId));
  // Unlike the items, headers are drawn without moving the origin, hence the area's own x and y.
  // Bottom alignment within 0.8 of the height leaves a fifth of it free under the text.
  g.drawFittedText(sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                   (int)((float)area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}
