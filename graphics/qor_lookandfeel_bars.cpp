// The skin's scroll bars, viewport corner, toolbars, bar backgrounds and
// window border.
#include "graphics/qor_lookandfeel.h"
#include "graphics/graphics_hooks.h"
#include "core/objects/atom.h"
#include "core/runtime/sysmem.h"
#include "settings/preferences.h"

namespace {

// The cast keeps the low eight bits, so n has to stay within 0 to 255; 256 would come out as 0.
juce::Colour grey(int n) { return juce::Colour((juce::uint8)n, (juce::uint8)n, (juce::uint8)n); }

// Grey 242 to grey 239 with grey 253 at 0.7, from one point to the other.
juce::ColourGradient track_gradient(float x0, float y0, float x1, float y1) {
  juce::ColourGradient gradient(grey(242), x0, y0, grey(239), x1, y1, false);
  gradient.addColour(0.7, grey(253));
  return gradient;
}

}  // namespace

// Without the preference defined the default, 2.
int QorLookAndFeel::getScrollBarMode() {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // An error leaves by this line before the atoms are looked at, so the two initial values matter
  // to the success path alone.
  if (preferences_getatoms("setscrollbarmode", &ac, &av) != QOR_ERR_NONE) return 2;
  // The first atom alone is used, and an empty or null list also counts as 2. The value has to be
  // taken out here, before the list is freed below.
  const int mode = ac > 0 && av ? (int)atom_getlong(av) : 2;
  if (av) sysmem_freeptr(av);
  return mode;
}
// Every mode but 0, negative ones included, counts as the classic style. Nothing is cached here,
// so the preference is asked again on each call, also while painting.
bool QorLookAndFeel::getViewportMouseoverScrollMode() { return getScrollBarMode() == 0; }

int QorLookAndFeel::getMinimumScrollbarThumbSize(juce::ScrollBar &bar) {
  // JUCE asks for this size while it works out the thumb's position, which makes the query a
  // signal that the bar has been laid out. A null entry is skipped, but the hook table itself must
  // exist. The answer is the base class's own.
  if (void (*laidout)(void *) = qor_graphicshooks()->scrollbar_laidout) laidout(&bar);
  return juce::LookAndFeel_V1::getMinimumScrollbarThumbSize(bar);
}

// The widths match the insets in drawScrollbar: 15 holds a thumb of 8 with 4 outside it and 3
// inside, and 11 holds a thumb of 7 with 2 on either side. Change both places together.
int QorLookAndFeel::getDefaultScrollbarWidth() { return getViewportMouseoverScrollMode() ? 11 : 15; }

void QorLookAndFeel::drawScrollbar(juce::Graphics &g, juce::ScrollBar &bar, int x, int y, int width, int height,
                                   bool isVertical, int thumbStart, int thumbSize, bool, bool isMouseDown) {
  // The overlay style needs both mode 0 and a bar that hides itself; a bar that stays visible gets
  // the classic track even in mode 0.
  const bool classic = !getViewportMouseoverScrollMode() || !bar.autoHides();
  const float inset = classic ? 4.0f : 2.0f, thickness = classic ? 8.0f : 7.0f;
  const juce::Rectangle<float> area((float)x, (float)y, (float)width, (float)height);
  juce::Rectangle<float> thumb;
  if (thumbSize > 0) {
    // Trims 4 pixels off both ends: a start of 10 and a size of 20 give a thumb from 14 to 26. A
    // size of 8 or less leaves no positive length, so isEmpty() below holds and no thumb is
    // painted.
    const float along = (float)thumbStart + 4.0f, length = (float)thumbSize - 8.0f;
    thumb = isVertical ? juce::Rectangle<float>(area.getRight() - inset - thickness, along, thickness, length)
                       : juce::Rectangle<float>(along, area.getBottom() - inset - thickness, length, thickness);
  }
  if (classic) {
    // The gradient runs across the short side of the bar, so the shade is constant along the
    // direction of scrolling.
    g.setGradientFill(isVertical ? track_gradient(area.getX(), 0, area.getRight(), 0)
                                 : track_gradient(0, area.getY(), 0, area.getBottom()));
    g.fillRect(area);
    g.setColour(grey(228));
    if (isVertical)
      g.drawVerticalLine(x, area.getY(), area.getBottom());
    else
      g.drawHorizontalLine(y, area.getX(), area.getRight());
    const double total = bar.getRangeLimit().getLength(), visible = bar.getCurrentRangeSize();
    // When the whole range is visible there is nothing to scroll, so the track is painted without
    // a thumb.
    if (!thumb.isEmpty() && total > visible) {
      g.setColour(grey(195));
      g.fillRoundedRectangle(thumb, 4.0f);
    }
    return;
  }
  // The overlay style paints no track, so without a thumb the bar leaves the content beneath it
  // untouched.
  if (thumb.isEmpty()) return;
  g.setColour(grey(115).withAlpha(isMouseDown ? 0.67f : 0.6f));
  g.fillRoundedRectangle(thumb, 4.0f);
  g.setColour(juce::Colours::white.withAlpha(0.92f));
  g.drawRoundedRectangle(thumb, 4.0f, 0.4f);
}

void QorLookAndFeel::drawViewportCorner(juce::Graphics &g, int x, int y, int width, int height) {
  const float x0 = (float)x, y0 = (float)y, x1 = (float)(x + width), y1 = (float)(y + height);
  juce::Path above, below;
  // The corner is split from top left to bottom right. The upper triangle carries on the gradient
  // of the vertical bar above it, the lower one that of the horizontal bar beside it. On the
  // diagonal both gradients have run the same fraction of their length, so they meet without a
  // seam.
  above.addTriangle(x0, y0, x1, y0, x1, y1);
  below.addTriangle(x0, y0, x1, y1, x0, y1);
  g.setGradientFill(track_gradient(x0, 0, x1, 0));
  g.fillPath(above);
  g.setGradientFill(track_gradient(0, y0, 0, y1));
  g.fillPath(below);
}

void QorLookAndFeel::paintBarBackground(juce::Graphics &g, int w, int h, bool isVertical, bool isActive) {
  const juce::Colour top = isActive ? grey(202) : grey(232);
  const juce::Colour bottom = top.darker(isActive ? 0.25f : 0.1f);
  // The shade changes across the bar's thickness: over the width for a vertical bar, over the
  // height for a horizontal one.
  g.setGradientFill(juce::ColourGradient(top, 0, 0, bottom, isVertical ? (float)w : 0.0f,
                                         isVertical ? 0.0f : (float)h, false));
  g.fillAll();
}

void QorLookAndFeel::paintStatusBarBackground(juce::Graphics &g, int w, int h, bool, bool isActive) {
  g.fillAll(isActive ? grey(202) : grey(232));
  g.setColour(juce::Colour(0x4c000000));
  // Half-pixel strips, inset by half a pixel at both ends, make finer edge lines than a full pixel
  // row would.
  g.fillRect(0.5f, 0.5f, (float)w - 1.0f, 0.5f);
  g.fillRect(0.5f, (float)h - 1.0f, (float)w - 1.0f, 0.5f);
}

void QorLookAndFeel::paintToolbarBackground(juce::Graphics &g, int w, int h, juce::Toolbar &toolbar) {
  paintBarBackground(g, w, h, toolbar.isVertical(), qor_lookandfeel_windowactive(&toolbar));
}

void QorLookAndFeel::paintToolbarButtonBackground(juce::Graphics &g, int w, int h, bool isMouseOver,
                                                  bool isMouseDown, juce::ToolbarItemComponent &) {
  // At rest nothing is painted, which leaves the toolbar's own background showing.
  if (!isMouseOver && !isMouseDown) return;
  g.setColour(juce::Colours::white);
  // The stroke is 2 pixels wide and centred on its path, so the inset of 1.5 puts it between 0.5
  // and 2.5 pixels from the edge, inside the button.
  g.drawRoundedRectangle(1.5f, 1.5f, (float)w - 3, (float)h - 3, 4.0f, 2.0f);
}

void QorLookAndFeel::drawResizableWindowBorder(juce::Graphics &g, int w, int h, const juce::BorderSize<int> &border,
                                               juce::ResizableWindow &) {
  // The top border's size serves as the thickness on all four sides. With t = 4 the path lies 2
  // pixels in and the stroke covers 0 to 4, ending flush with the window's edge.
  const float t = (float)border.getTop();
  g.setColour(juce::Colours::darkgrey);
  g.drawRoundedRectangle(t / 2, t / 2, (float)w - t, (float)h - t, 15.0f, t);
}
