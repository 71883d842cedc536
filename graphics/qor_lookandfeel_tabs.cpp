// The skin's tabs and table headers.
#include "graphics/qor_lookandfeel.h"

namespace {

juce::Colour grey(int n) { return juce::Colour((juce::uint8)n, (juce::uint8)n, (juce::uint8)n); }

// Measuring in getTabButtonBestWidth and painting in drawTabButtonText both use this font; with
// different ones the text would no longer match the width reserved for it.
juce::Font tab_font() { return juce::Font("Lucida Grande", 13.6f, juce::Font::bold); }

using Orientation = juce::TabbedButtonBar::Orientation;

bool is_side(Orientation o) {
  return o == juce::TabbedButtonBar::TabsAtLeft || o == juce::TabbedButtonBar::TabsAtRight;
}

// From the frame of a tab at the top (length across, depth down, content
// below) to the button of a side tab, turned by a quarter.
juce::AffineTransform side_turn(Orientation o, int w, int h) {
  // Maps (x, y) to (y, h - x). For a button 30 wide and 100 high, (0, 0) goes to (0, 100) and (0,
  // 30) to (30, 100), so the foot of the tab lies on the right and its start at the bottom.
  if (o == juce::TabbedButtonBar::TabsAtLeft)  // content on the right
    return juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi).translated(0, (float)h);
  // Maps (x, y) to (w - y, x). For the same 30 by 100 button, (0, 0) goes to (30, 0) and (0, 30)
  // to (0, 0), so the foot lies on the left and the tab starts at the top.
  if (o == juce::TabbedButtonBar::TabsAtRight)  // content on the left
    return juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi).translated((float)w, 0);
  // Tabs at the top and bottom need no turn, so callers may apply the result without asking for
  // the orientation first.
  return {};
}

void add_polygon(juce::Path &p, std::initializer_list<juce::Point<float>> points) {
  bool first = true;
  for (juce::Point<float> pt : points) {
    // The first point has to open the sub-path, since a line added to an empty JUCE path would
    // start from (0, 0).
    if (first)
      p.startNewSubPath(pt);
    else
      p.lineTo(pt);
    first = false;
  }
  p.closeSubPath();
}

void hline(juce::Graphics &g, juce::Colour c, float y, float x0, float x1) {
  // On a short tab the insets from both ends can cross: from 13 to w - 13 with w = 24 means 13 to
  // 11. Such a line is left out instead of getting a negative width.
  if (x1 <= x0) return;
  g.setColour(c);
  g.fillRect(x0, y, x1 - x0, 1.0f);
}

}  // namespace

int QorLookAndFeel::getTabButtonBestWidth(juce::TabBarButton &button, int) {
  const juce::String text = button.getButtonText().trim();
  // The text gets 30 pixels of room besides the overlap at both ends, which drawTabButtonText
  // takes off again. The bar's depth is ignored.
  const int width = tab_font().getStringWidth(text) + 30 + 2 * getTabButtonOverlap(0);
  // A tab labelled "?" is exempt from the minimum of 60 and may stay narrow.
  return text == "?" ? width : juce::jmax(60, width);
}

void QorLookAndFeel::createTabButtonShape(juce::TabBarButton &button, juce::Path &path, bool, bool) {
  const Orientation o = button.getTabbedButtonBar().getOrientation();
  const bool side = is_side(o);
  // In this frame w runs along the bar and h across it, so a side tab swaps the button's width and
  // height.
  const float w = (float)(side ? button.getHeight() : button.getWidth());
  const float h = (float)(side ? button.getWidth() : button.getHeight());
  // e is how far the foot reaches beyond both ends of the button; ov is how far the body is drawn
  // in from them.
  const float e = 4.5f, ov = (float)getTabButtonOverlap(0) + 0.5f;
  juce::Path p;
  // Bottom tabs have an outline of their own, with slanting sides and the foot above y = 0. The
  // other three orientations share the upright outline.
  if (o == juce::TabbedButtonBar::TabsAtBottom)
    add_polygon(p, {{0, 0}, {ov, h}, {w - ov, h}, {w, 0}, {w + e, -e}, {-e, -e}});
  else
    add_polygon(p, {{-e, h + 0.5f},
                    {w + e, h + 0.5f},
                    {w + e, h - 1.5f},
                    {w - ov, h - 1.5f},
                    {w - ov, 0.5f},
                    {ov, 0.5f},
                    {ov, h - 1.5f},
                    {-e, h - 1.5f}});
  path = p.createPathWithRoundedCorners(5.0f);
  // The outline is built and rounded upright and turned last, so one set of coordinates serves
  // top, left and right. The caller gets a path in the button's own coordinates.
  if (side) path.applyTransform(side_turn(o, button.getWidth(), button.getHeight()));
}

void QorLookAndFeel::fillTabButtonShape(juce::TabBarButton &button, juce::Graphics &g, const juce::Path &path, bool,
                                        bool) {
  const bool active = qor_lookandfeel_windowactive(&button), front = button.isFrontTab();
  const Orientation o = button.getTabbedButtonBar().getOrientation();
  const bool side = is_side(o);
  const float w = (float)(side ? button.getHeight() : button.getWidth());
  const float h = (float)(side ? button.getWidth() : button.getHeight());
  // The dark pair is kept for back tabs in an active window. In an inactive window front and back
  // tabs share the light pair and differ by their edge lines.
  const juce::Colour top = front || !active ? grey(234) : grey(200);
  const juce::Colour bottom = front || !active ? grey(204) : grey(165);
  const juce::AffineTransform turn = side_turn(o, button.getWidth(), button.getHeight());
  juce::Point<float> p0(0, 0), p1(0, h - 2);
  // The path arrives already turned, so the gradient's end points have to be turned as well;
  // otherwise the shade of a side tab would run along its length instead of its depth.
  p0.applyTransform(turn);
  p1.applyTransform(turn);
  g.setGradientFill(juce::ColourGradient(top, p0, bottom, p1, false));
  g.fillPath(path);
  g.setColour(active ? grey(125) : grey(190));
  g.strokePath(path, juce::PathStrokeType(0.5f));

  juce::Graphics::ScopedSaveState saved(g);
  // From here on lines are given in the upright frame. This has to follow the filling and
  // stroking, or the path would be turned twice. The saved state takes the transform away again
  // before the text is drawn.
  g.addTransform(turn);
  const juce::Colour dark = active ? grey(79) : grey(180);
  // With w = 100 the front tab's highlight runs from 13 to 87, its bottom row from 8 to 92 with
  // lighter ends from 4 and to 96, and the dark line is two stubs, 1 to 5 and 95 to 99.
  if (front) {
    hline(g, grey(251), 1, 13, w - 13);
    hline(g, grey(216), h - 1, 8, w - 8);
    hline(g, grey(220), h - 1, 4, 8);
    hline(g, grey(220), h - 1, w - 8, w - 4);
    hline(g, dark, h - 2, 1, 5);
    hline(g, dark, h - 2, w - 5, w - 1);
  } else {
    hline(g, active ? grey(208) : grey(240), 0.5f, 4, w - 4);
    // A back tab carries the dark line along nearly its whole length, where the front tab has just
    // the two stubs.
    hline(g, dark, h - 3, 4, w - 4);
    hline(g, grey(228), h - 2, 8, w - 8);
  }
}

void QorLookAndFeel::drawTabButtonText(juce::TabBarButton &button, juce::Graphics &g, bool, bool) {
  const Orientation o = button.getTabbedButtonBar().getOrientation();
  const bool side = is_side(o);
  const float overlap = (float)getTabButtonOverlap(0);
  juce::Rectangle<float> area = button.getTextArea().toFloat();
  // Takes the overlap off the two ends along the bar: top and bottom for a side tab, left and
  // right otherwise.
  area = side ? area.reduced(0, overlap) : area.reduced(overlap, 0);
  const float length = side ? area.getHeight() : area.getWidth();
  const float depth = side ? area.getWidth() : area.getHeight();
  juce::Font font = tab_font();
  // The underline marks keyboard focus on the button itself; focus inside a child component does
  // not count.
  font.setUnderline(button.hasKeyboardFocus(false));
  juce::AffineTransform t;
  // The text is laid out at (0, 0) and moved into place afterwards. On the left it starts at the
  // bottom and reads upwards, on the right it starts at the top and reads downwards.
  if (o == juce::TabbedButtonBar::TabsAtLeft)
    t = juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi)
            .translated(area.getX(), area.getBottom());
  else if (o == juce::TabbedButtonBar::TabsAtRight)
    t = juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi).translated(area.getRight(), area.getY());
  else
    t = juce::AffineTransform::translation(area.getX(), area.getY());
  juce::GlyphArrangement glyphs;
  // One line is allowed per 12 pixels of depth, and at least one: a depth of 30 gives two, a depth
  // of 10 gives one. Text that is still too long is squeezed to no less than 70 percent of its
  // width.
  glyphs.addFittedText(font, button.getButtonText().trim(), 0, 0, length, depth, juce::Justification::centred,
                       juce::jmax(1, (int)(depth / 12)), 0.7f);
  const bool active = qor_lookandfeel_windowactive(&button);
  g.setColour(grey(215));
  // The same glyphs are drawn twice, first light and then dark one pixel higher, which leaves a
  // light edge under the letters.
  glyphs.draw(g, t);
  g.setColour(active ? juce::Colours::black : grey(120));
  // The shift comes before the turn, so it stays upward as seen by the text. On a left tab it
  // moves the glyphs one pixel to the left; applied after the turn it would move them along the
  // line of text.
  glyphs.draw(g, juce::AffineTransform::translation(0, -1).followedBy(t));
}

void QorLookAndFeel::drawTabButton(juce::TabBarButton &button, juce::Graphics &g, bool isMouseOver,
                                   bool isMouseDown) {
  juce::Path shape;
  // The shape has to be built first because filling and stroking take it as it is, and the text
  // goes last to lie on top.
  createTabButtonShape(button, shape, isMouseOver, isMouseDown);
  fillTabButtonShape(button, g, shape, isMouseOver, isMouseDown);
  drawTabButtonText(button, g, isMouseOver, isMouseDown);
}

void QorLookAndFeel::drawTabAreaBehindFrontButton(juce::TabbedButtonBar &bar, juce::Graphics &g, int w, int h) {
  const Orientation o = bar.getOrientation();
  const float fw = (float)w, fh = (float)h;
  // The shadow covers a fifth of the bar's depth, 6 pixels for a bar 30 deep.
  const float band = 0.2f * (is_side(o) ? fw : fh);
  juce::Rectangle<float> area;
  juce::Point<float> edge, inner;
  // In each case edge lies on the side where the bar meets the content and inner where the shadow
  // has faded out, so the gradient is darkest next to the content.
  switch (o) {
    case juce::TabbedButtonBar::TabsAtTop:
      area = {0, fh - band, fw, band}, edge = {0, fh}, inner = {0, fh - band};
      break;
    case juce::TabbedButtonBar::TabsAtBottom:
      area = {0, 0, fw, band}, edge = {0, 0}, inner = {0, band};
      break;
    case juce::TabbedButtonBar::TabsAtLeft:
      area = {fw - band, 0, band, fh}, edge = {fw, 0}, inner = {fw - band, 0};
      break;
    case juce::TabbedButtonBar::TabsAtRight:
      area = {0, 0, band, fh}, edge = {0, 0}, inner = {band, 0};
      break;
  }
  g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.15f), edge, juce::Colours::transparentBlack,
                                         inner, false));
  // The area reaches 2 pixels past the band on all sides. Beyond its end points the gradient keeps
  // its end colours, so no new edge appears.
  g.fillRect(area.expanded(2));
  g.setColour(grey(228));
  // Zero in edge tells the near side from the far one; on the far side the line is moved back by
  // one pixel so that it falls inside the bar.
  if (is_side(o))
    g.fillRect(edge.x == 0 ? 0.0f : fw - 1, 0.0f, 1.0f, fh);
  else
    g.fillRect(0.0f, edge.y == 0 ? 0.0f : fh - 1, fw, 1.0f);
}

juce::Button *QorLookAndFeel::createTabBarExtrasButton() {
  auto image = [](juce::Colour plusDisc) {
    auto composite = std::make_unique<juce::DrawableComposite>();
    auto ring = std::make_unique<juce::DrawablePath>();
    juce::Path circle;
    circle.addEllipse(0, 0, 120, 120);
    ring->setPath(circle);
    ring->setFill(juce::Colour(0x99ffffff));
    // release() hands the child over, as a DrawableComposite deletes its children when it is
    // destroyed.
    composite->addAndMakeVisible(ring.release());
    auto plus = std::make_unique<juce::DrawablePath>();
    juce::Path disc;
    disc.addEllipse(10, 10, 100, 100);
    disc.addRectangle(55, 25, 10, 70);
    disc.addRectangle(25, 55, 70, 10);
    disc.setUsingNonZeroWinding(false);
    plus->setPath(disc);
    plus->setFill(plusDisc);
    composite->addAndMakeVisible(plus.release());
    composite->setBoundingBox(juce::Rectangle<float>(0, 0, 120, 120));
    return composite;
  };
  auto *button = new juce::DrawableButton("tabs", juce::DrawableButton::ImageFitted);
  auto normal = image(juce::Colour(0x59000000)), over = image(juce::Colour(0xcc000000));
  // setImages takes copies, so both pictures may go when this function returns. The button itself
  // is passed to the caller, who has to delete it.
  button->setImages(normal.get(), over.get());
  return button;
}

void QorLookAndFeel::drawTableHeaderBackground(juce::Graphics &g, juce::TableHeaderComponent &header) {
  const float w = (float)header.getWidth(), h = (float)header.getHeight();
  g.fillAll(juce::Colours::white);
  g.setGradientFill(juce::ColourGradient(juce::Colour(0xffededed), 0, 0, juce::Colour(0xffd4d4d4), 0, h, false));
  g.fillAll();
  g.setColour(juce::Colours::black.withAlpha(0.2f));
  g.fillRect(0.0f, h - 1, w, 1.0f);
  // Draws a divider at the right edge of each visible column. It stops a pixel short of the bottom
  // because the colour is translucent, and crossing the bottom line would leave a darker dot.
  for (int i = header.getNumColumns(true); --i >= 0;)
    g.fillRect((float)header.getColumnPosition(i).getRight() - 1, 0.0f, 1.0f, h - 1);
}

void QorLookAndFeel::drawTableHeaderColumn(juce::Graphics &g, juce::TableHeaderComponent &,
                                           const juce::String &columnName, int, int width, int height,
                                           bool isMouseOver, bool isMouseDown, int columnFlags) {
  // Pressed wins over hovered. Both tints are translucent, so the header's gradient and dividers
  // stay visible through them.
  if (isMouseDown)
    g.fillAll(juce::Colour(0x8899aadd));
  else if (isMouseOver)
    g.fillAll(juce::Colour(0x5599aadd));
  int right = width - 6;
  const float h = (float)height;
  const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
  const bool backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
  if (forwards || backwards) {
    // For a column 100 wide and 20 high, right is 94 and the arrow is 6 wide from 86.5. right then
    // becomes 86, which ends the column's name before the arrow.
    const float aw = 0.3f * h, left = (float)right - 1.25f * aw;
    // y grows downwards, so forwards puts the tip below the base and the arrow points down;
    // backwards turns it over. Forwards wins if both flags are set.
    const float base = forwards ? 0.4f * h : 0.6f * h, tip = forwards ? 0.6f * h : 0.4f * h;
    juce::Path arrow;
    arrow.addTriangle(left, base, left + aw, base, left + aw / 2, tip);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillPath(arrow);
    right = (int)left;
  }
  g.setColour(juce::Colours::black);
  g.setFont(juce::Font("Arial", 14.0f, juce::Font::bold));
  g.drawFittedText(columnName, 4, 0, right - 4, height, juce::Justification::centredLeft, 1, 0.7f);
}
