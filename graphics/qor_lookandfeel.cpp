// The least of the application's widget look: pop-up menu items measured and
// drawn with the menu metrics.
#include "graphics/qor_lookandfeel.h"

#include "core/objects/symbol.h"
#include "graphics/jgraphics_text.h"
#include "graphics/jfont_installed.h"
#include "graphics/graphics_hooks.h"
#include "settings/preferences.h"

QorLookAndFeel::QorLookAndFeel() {
  setColour(kBubbleOutlineColourId, juce::Colours::white);
}
QorLookAndFeel::~QorLookAndFeel() = default;

juce::Typeface::Ptr QorLookAndFeel::getTypefaceForFont(const juce::Font &font) {
  // A typeface without a face file has no name and draws nothing.
  juce::Typeface::Ptr typeface = LookAndFeel_V4::getTypefaceForFont(font);
  if (typeface && typeface->getName().isNotEmpty()) return typeface;
  juce::Font installed(font);
  installed.setTypefaceName(juce::String::fromUTF8(jfont_installed_family(font.getTypefaceName().toRawUTF8())->s_name));
  return LookAndFeel_V4::getTypefaceForFont(installed);
}

void QorLookAndFeel::getIdealPopupMenuItemSize(const juce::String &text, bool isSeparator, int standardMenuItemHeight,
                                               int &idealWidth, int &idealHeight) {
  if (isSeparator) {
    idealWidth = 50;
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
    return;
  }
  const juce::Font font = getPopupMenuFont();
  idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight
                                           : juce::roundToInt(font.getHeight() * menuItemHeightFactor);
  const int margin = menuLeftMargin > 0 ? juce::roundToInt(menuLeftMargin) : idealHeight;
  idealWidth = font.getStringWidth(text) + margin * 2;
}

void QorLookAndFeel::drawPopupMenuItemWithOptions(juce::Graphics &g, const juce::Rectangle<int> &area,
                                                  bool isHighlighted, const juce::PopupMenu::Item &item,
                                                  const juce::PopupMenu::Options &options) {
  if (isHighlighted && qor_graphicshooks()->menu_itemhighlighted)
    qor_graphicshooks()->menu_itemhighlighted(item.itemID);
  juce::LookAndFeel_V4::drawPopupMenuItemWithOptions(g, area, isHighlighted, item, options);
}

void QorLookAndFeel::drawPopupMenuItem(juce::Graphics &g, const juce::Rectangle<int> &area, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                       const juce::String &text, const juce::String &shortcutKeyText,
                                       const juce::Drawable *icon, const juce::Colour *textColour) {
  using juce::PopupMenu;
  if (isSeparator) {
    auto r = area.reduced(5, 0).toFloat();
    g.setColour(findColour(PopupMenu::textColourId).withAlpha(0.3f));
    g.fillRect(r.withHeight(1.0f).withY(r.getCentreY()));
    return;
  }
  juce::Colour colour = textColour ? *textColour : findColour(PopupMenu::textColourId);
  auto r = area.reduced(1);
  if (isHighlighted && isActive) {
    g.setColour(findColour(PopupMenu::highlightedBackgroundColourId));
    g.fillRect(r);
    colour = findColour(PopupMenu::highlightedTextColourId);
  }
  g.setColour(colour.withMultipliedAlpha(isActive ? 1.0f : 0.5f));
  juce::Font font = getPopupMenuFont();
  const float maxFontHeight = (float)r.getHeight() / 1.3f;
  if (font.getHeight() > maxFontHeight) font.setHeight(maxFontHeight);
  g.setFont(font);

  const int column = menuLeftMargin > 0 ? juce::roundToInt(menuLeftMargin) : area.getHeight();
  auto iconArea = r.removeFromLeft(column).toFloat().reduced(2);
  if (icon) {
    icon->drawWithin(g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                     1.0f);
  } else if (isTicked) {
    const auto tick = getTickShape(1.0f);
    g.fillPath(tick, tick.getTransformToScaleToFit(iconArea.reduced(iconArea.getWidth() / 5, 0), true));
  }
  if (hasSubMenu) {
    const float arrow = 0.6f * font.getAscent();
    const float x = (float)r.removeFromRight((int)arrow).getX(), half = (float)r.getCentreY();
    juce::Path path;
    path.startNewSubPath(x, half - arrow * 0.5f);
    path.lineTo(x + arrow * 0.6f, half);
    path.lineTo(x, half + arrow * 0.5f);
    g.strokePath(path, juce::PathStrokeType(2.0f));
  }
  r.removeFromRight(3);
  g.drawFittedText(text, r, juce::Justification::centredLeft, 1);
  if (shortcutKeyText.isNotEmpty()) g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
}

void QorLookAndFeel::drawPopupMenuSectionHeader(juce::Graphics &g, const juce::Rectangle<int> &area,
                                                const juce::String &sectionName) {
  g.setFont(getPopupMenuFont().boldened());
  g.setColour(findColour(juce::PopupMenu::headerTextColourId));
  g.drawFittedText(sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16, (int)((float)area.getHeight() * 0.8f),
                   juce::Justification::bottomLeft, 1);
}

void QorLookAndFeel::drawViewportCorner(juce::Graphics &g, int x, int y, int width, int height) {
  g.setColour(juce::Colour(211, 211, 211));
  g.fillRect(x, y, width, height);
}

void QorLookAndFeel::paintBarBackground(juce::Graphics &g, int w, int h, bool isVertical, bool isActive) {
  const juce::Colour top = isActive ? juce::Colour::greyLevel(202 / 255.0f) : juce::Colour::greyLevel(232 / 255.0f);
  const juce::Colour bottom = top.darker(isActive ? 0.25f : 0.1f);
  g.setGradientFill(juce::ColourGradient(top, 0, 0, bottom, isVertical ? (float)w : 0.0f,
                                         isVertical ? 0.0f : (float)h, false));
  g.fillAll();
}

void QorLookAndFeel::paintStatusBarBackground(juce::Graphics &g, int w, int h, bool, bool isActive) {
  g.fillAll(isActive ? juce::Colour::greyLevel(202 / 255.0f) : juce::Colour::greyLevel(232 / 255.0f));
  g.setColour(juce::Colour(0x4c000000));
  g.fillRect(0.5f, 0.5f, (float)w - 1.0f, 0.5f);
  g.fillRect(0.5f, (float)h - 1.0f, (float)w - 1.0f, 0.5f);
}

void QorLookAndFeel::paintToolbarBackground(juce::Graphics &g, int w, int h, juce::Toolbar &toolbar) {
  auto *top = toolbar.findParentComponentOfClass<juce::TopLevelWindow>();
  paintBarBackground(g, w, h, toolbar.isVertical(), top && top->isActiveWindow());
}

int QorLookAndFeel::getScrollBarMode() { return (int)preferences_getlong("setscrollbarmode"); }
bool QorLookAndFeel::getViewportMouseoverScrollMode() { return getScrollBarMode() == 0; }

int QorLookAndFeel::getDefaultScrollbarWidth() { return getViewportMouseoverScrollMode() ? 11 : 15; }

void QorLookAndFeel::drawScrollbar(juce::Graphics &g, juce::ScrollBar &bar, int x, int y, int width, int height,
                                   bool isVertical, int thumbStart, int thumbSize, bool isMouseOver,
                                   bool isMouseDown) {
  const bool classic = !getViewportMouseoverScrollMode() || !bar.autoHides();
  const float inset = classic ? 4.0f : 2.0f, thickness = classic ? 8.0f : 7.0f;
  const juce::Rectangle<float> area((float)x, (float)y, (float)width, (float)height);
  juce::Rectangle<float> thumb;
  if (thumbSize > 0) {
    const float along = (float)thumbStart + 4.0f, length = (float)thumbSize - 8.0f;
    thumb = isVertical ? juce::Rectangle<float>(area.getRight() - inset - thickness, along, thickness, length)
                       : juce::Rectangle<float>(along, area.getBottom() - inset - thickness, length, thickness);
  }
  if (classic) {
    juce::ColourGradient track(juce::Colour::greyLevel(242 / 255.0f), area.getX(), area.getY(),
                               juce::Colour::greyLevel(239 / 255.0f), isVertical ? area.getRight() : area.getX(),
                               isVertical ? area.getY() : area.getBottom(), false);
    track.addColour(0.7, juce::Colour::greyLevel(253 / 255.0f));
    g.setGradientFill(track);
    g.fillRect(area);
    g.setColour(juce::Colour::greyLevel(228 / 255.0f));
    if (isVertical)
      g.drawVerticalLine(x, area.getY(), area.getBottom());
    else
      g.drawHorizontalLine(y, area.getX(), area.getRight());
    const double total = bar.getRangeLimit().getLength(), visible = bar.getCurrentRangeSize();
    if (!thumb.isEmpty() && total > visible) {
      g.setColour(juce::Colour::greyLevel(195 / 255.0f));
      g.fillRoundedRectangle(thumb, 4.0f);
    }
    return;
  }
  if (thumb.isEmpty()) return;
  g.setColour(juce::Colour::greyLevel(115 / 255.0f).withAlpha(isMouseDown ? 0.67f : 0.6f));
  g.fillRoundedRectangle(thumb, 4.0f);
  g.setColour(juce::Colours::white.withAlpha(0.92f));
  g.drawRoundedRectangle(thumb, 4.0f, 0.4f);
  juce::ignoreUnused(isMouseOver);
}

int QorLookAndFeel::getTabButtonBestWidth(juce::TabBarButton &button, int) {
  const juce::String text = button.getButtonText().trim();
  const juce::Font font("Lucida Grande", 13.6f, juce::Font::bold);
  const int width = font.getStringWidth(text) + 30 + 2 * getTabButtonOverlap(0);
  return text == "?" ? width : juce::jmax(60, width);
}
