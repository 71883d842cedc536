// The skin's buttons, slider text boxes, tooltips and the painting helpers
// of the application's lists.
#include "graphics/qor_lookandfeel.h"

#include <cmath>

#include "settings/preferences.h"

namespace {

juce::Colour grey(int n) { return juce::Colour((juce::uint8)n, (juce::uint8)n, (juce::uint8)n); }

// The tooltip text in the "system_fontname" face at 13 points, wrapped at 400 pixels.
constexpr float kTooltipWrapWidth = 400.0f;

// The text with a line break wherever a word would run past the width, since
// the layout wraps only between words.
juce::String with_long_words_cut(const juce::String &text, const juce::Font &font, float width) {
  // out collects what is finished and word the run of characters since the last white space or
  // cut.
  juce::String out, word;
  for (juce::juce_wchar c : text) {
    if (juce::CharacterFunctions::isWhitespace(c)) {
      // White space is passed on as it is, so line breaks already in the text survive and end a
      // word like a space does.
      out << word << juce::String::charToString(c);
      word.clear();
      continue;
    }
    const juce::String longer = word + juce::String::charToString(c);
    // With characters 4 wide and a width of 10, "abcd" becomes "ab" and "cd" on two lines, because
    // "abc" would need 12. The test for an empty word keeps a single character wider than the
    // limit from being preceded by a useless break.
    if (word.isNotEmpty() && font.getStringWidthFloat(longer) > width) {
      out << word << "\n";
      word = juce::String::charToString(c);
    } else {
      word = longer;
    }
  }
  // The last word has no white space after it and so has not been added yet.
  return out + word;
}

// Measuring and painting both go through this function, so for the same text and font setting the
// size reported matches what is drawn. The colour has no influence on the size.
juce::TextLayout tooltip_layout(const juce::String &text, juce::Colour colour) {
  t_symbol *name = preferences_getsym("system_fontname");
  const juce::String face = name && name->s_name[0] ? juce::String::fromUTF8(name->s_name)
                                                     : juce::Font::getDefaultSansSerifFontName();
  const juce::Font font(face, 13.0f, juce::Font::plain);
  juce::AttributedString s;
  s.setJustification(juce::Justification::left);
  s.append(with_long_words_cut(text, font, kTooltipWrapWidth), font, colour);
  juce::TextLayout layout;
  // Balancing the lines can make the text narrower than the limit, so callers have to ask the
  // layout for its real width.
  layout.createLayoutWithBalancedLineLengths(s, kTooltipWrapWidth);
  return layout;
}

}  // namespace

void QorLookAndFeel::createRoundedPath(juce::Path &path, float x, float y, float w, float h, float r, bool topLeft,
                                       bool topRight, bool bottomRight, bool bottomLeft) {
  using juce::MathConstants;
  // addArc takes the box of the full ellipse, hence the diameter. Nothing limits r, so 2 * r
  // should not exceed w or h, or the corners would overlap.
  const float d = 2 * r;
  // The outline runs clockwise. It starts past the top left corner if that one is rounded, so the
  // last arc ends exactly on the starting point.
  path.startNewSubPath(x + (topLeft ? r : 0), y);
  if (topRight) {
    path.lineTo(x + w - r, y);
    // JUCE measures arc angles clockwise from the top, so 0 to half pi is the upper right quarter;
    // the other corners follow in quarter turns.
    path.addArc(x + w - d, y, d, d, 0, MathConstants<float>::halfPi);
  } else {
    path.lineTo(x + w, y);
  }
  if (bottomRight) {
    path.lineTo(x + w, y + h - r);
    path.addArc(x + w - d, y + h - d, d, d, MathConstants<float>::halfPi, MathConstants<float>::pi);
  } else {
    path.lineTo(x + w, y + h);
  }
  if (bottomLeft) {
    path.lineTo(x + r, y + h);
    path.addArc(x, y + h - d, d, d, MathConstants<float>::pi, 1.5f * MathConstants<float>::pi);
  } else {
    path.lineTo(x, y + h);
  }
  if (topLeft) {
    path.lineTo(x, y + r);
    path.addArc(x, y, d, d, 1.5f * MathConstants<float>::pi, MathConstants<float>::twoPi);
  } else {
    path.lineTo(x, y);
  }
  path.closeSubPath();
}

void QorLookAndFeel::drawButtonBackground(juce::Graphics &g, juce::Button &button, const juce::Colour &, bool,
                                          bool isButtonDown) {
  const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
  // The shape starts at 0.5. On a button 80 wide it ends at 79.5, which leaves room for half the
  // outline, or at 80 when joined on the right, so that it reaches the neighbour. The height
  // leaves 2.5 pixels free above and below.
  const float w = (float)button.getWidth() - (right ? 0.5f : 1.0f), h = (float)button.getHeight() - 5;
  juce::Path shape;
  // Sides joined to another button get square corners, so a row of joined buttons reads as one
  // piece.
  createRoundedPath(shape, 0.5f, 2.5f, w, h, 3.0f, !left, !right, !right, !left);
  juce::Colour top = button.getToggleState() ? grey(250) : grey(202).brighter(0.5f);
  juce::Colour bottom = top.darker(0.3f);
  // Turning the gradient over makes the button look pressed in. The lightening for an inactive
  // window applies to both ends, so the effect survives it.
  if (isButtonDown) std::swap(top, bottom);
  if (!qor_lookandfeel_windowactive(&button)) {
    top = top.brighter(0.4f);
    bottom = bottom.brighter(0.4f);
  }
  g.setGradientFill(juce::ColourGradient(top, 0, 2.5f, bottom, 0, 2.5f + h, false));
  g.fillPath(shape);
  g.setColour(juce::Colour(0x4c000000));
  g.strokePath(shape, juce::PathStrokeType(1.0f));
}

juce::Label *QorLookAndFeel::createSliderTextBox(juce::Slider &slider) {
  // The base class creates the label and the caller takes it over. The slider's colours are copied
  // into it once, at this point.
  juce::Label *label = juce::LookAndFeel_V1::createSliderTextBox(slider);
  const bool bar = slider.isBar();
  const juce::Colour text = slider.findColour(juce::Slider::textBoxTextColourId);
  const juce::Colour background = slider.findColour(juce::Slider::textBoxBackgroundColourId);
  const juce::Colour outline = slider.findColour(juce::Slider::textBoxOutlineColourId);
  label->setJustificationType(juce::Justification::centred);
  label->setFont(juce::Font("Arial", 14.0f, juce::Font::plain));
  label->setColour(juce::Label::textColourId, text);
  // In a bar style the box lies over the bar, so its background is transparent to let the bar show
  // through.
  label->setColour(juce::Label::backgroundColourId, bar ? juce::Colours::transparentBlack : background);
  label->setColour(juce::Label::outlineColourId, outline);
  // The TextEditor colours are set on the label because it passes them to the editor it opens for
  // typing. There a bar style gets a background at 70 percent, so the typed text stands out from
  // the bar.
  label->setColour(juce::TextEditor::textColourId, text);
  label->setColour(juce::TextEditor::backgroundColourId, background.withAlpha(bar ? 0.7f : 1.0f));
  label->setColour(juce::TextEditor::outlineColourId, outline);
  return label;
}

// The largest double below 1 stands in for a complete bar: it fails the test for completeness but
// is too close to 1 to change the drawn length. Negative values pass through unchanged.
void QorLookAndFeel::drawProgressBar(juce::Graphics &g, juce::ProgressBar &bar, int width, int height,
                                     double progress, const juce::String &text) {
  // The old-school look draws a complete bar as a glass lozenge of other colours.
  juce::LookAndFeel_V1::drawProgressBar(g, bar, width, height, progress >= 1.0 ? std::nextafter(1.0, 0.0) : progress,
                                        text);
}

void QorLookAndFeel::getTooltipSize(const juce::String &text, int &width, int &height) {
  const juce::TextLayout layout = tooltip_layout(text, juce::Colours::black);
  // drawTooltip centres the text in this size, so the extra 8 and 4 become about 4 pixels at each
  // side and 2 above and below.
  width = (int)(layout.getWidth() + 8.0f);
  height = (int)(layout.getHeight() + 4.0f);
}

juce::Rectangle<int> QorLookAndFeel::getTooltipBounds(const juce::String &text, juce::Point<int> at,
                                                      juce::Rectangle<int> parentArea) {
  int w = 0, h = 0;
  getTooltipSize(text, w, h);
  // The tip goes towards the middle of the area. In an area of 1000 by 800, a tip 200 wide for the
  // point (900, 100) starts at x = 688 and y = 106. The final constraint moves a tip that would
  // still stick out back inside.
  return juce::Rectangle<int>(at.x > parentArea.getCentreX() ? at.x - (w + 12) : at.x + 24,
                              at.y > parentArea.getCentreY() ? at.y - (h + 6) : at.y + 6, w, h)
      .constrainedWithin(parentArea);
}

void QorLookAndFeel::drawTooltip(juce::Graphics &g, const juce::String &text, int width, int height) {
  g.fillAll(findColour(juce::TooltipWindow::backgroundColourId));
  const juce::TextLayout layout = tooltip_layout(text, findColour(juce::TooltipWindow::textColourId));
  const float x = ((float)width - layout.getWidth()) / 2, y = ((float)height - layout.getHeight()) / 2;
  layout.draw(g, {x, y, layout.getWidth(), layout.getHeight()});
}

void QorLookAndFeel::fillHeaderBackground(juce::Graphics &g, int w, int h, bool isSelected, bool bottomLine) {
  auto shade = [isSelected](juce::Colour c) { return isSelected ? c.darker(0.4f) : c; };
  juce::ColourGradient gradient(shade(juce::Colour(236, 237, 250)), 0, 0, shade(juce::Colour(189, 192, 212)), 0,
                                (float)h, false);
  gradient.addColour(0.5, shade(juce::Colour(225, 228, 243)));
  // The stops at 0.5 and 0.51 lie so close together that the shade appears to jump halfway down;
  // in a header 20 high the change takes 0.2 pixels.
  gradient.addColour(0.51, shade(juce::Colour(219, 221, 239)));
  g.setGradientFill(gradient);
  g.fillRect(0, 0, w, h);
  g.setColour(shade(grey(153)));
  // The top line is drawn unconditionally. The bottom one is left to the caller, since a header
  // directly below would bring its own top line.
  g.fillRect(0, 0, w, 1);
  if (bottomLine) g.fillRect(0, h - 1, w, 1);
}

void QorLookAndFeel::drawDisclosureTriangle(juce::Graphics &g, juce::Colour colour, int, int h, bool isOpen) {
  const float mid = (float)h / 2;
  juce::Path triangle;
  // Open points down, closed points right. Both stay between x = 9 and 18 whatever the width,
  // which is why paintSectionHeader starts its title at 23.
  if (isOpen)
    triangle.addTriangle(9, mid - 4, 13.5f, mid + 4, 18, mid - 4);
  else
    triangle.addTriangle(10, mid - 4.5f, 17, mid, 10, mid + 4.5f);
  g.setColour(colour);
  g.fillPath(triangle);
}

void QorLookAndFeel::paintSectionHeader(juce::Graphics &g, int w, int h, bool isSelected, const juce::String &title,
                                        bool hasTriangle, bool isOpen, const juce::Font &font,
                                        const juce::String &rightText, bool bottomLine) {
  fillHeaderBackground(g, w, h, isSelected, bottomLine);
  const juce::Colour colour = isSelected ? juce::Colours::white : grey(60);
  if (hasTriangle) drawDisclosureTriangle(g, colour, w, h, isOpen);
  // Set here again because the background leaves its line colour behind and the triangle, which
  // would set this one, may be absent.
  g.setColour(colour);
  g.setFont(font);
  const int x = hasTriangle ? 23 : 4;
  g.drawText(title, x, 0, w - x, h, juce::Justification::centredLeft, true);
  // The text on the right is shown for open sections only. It is placed over the full width, so no
  // room is kept free of the title for it.
  if (isOpen && rightText.isNotEmpty()) g.drawText(rightText, 0, 0, w - 5, h, juce::Justification::centredRight, true);
}

void QorLookAndFeel::paintRowItem(juce::Graphics &g, int w, int h, bool isSelected, bool isOddRow,
                                  const juce::Font &font, const juce::Image &icon, const juce::String &name,
                                  const juce::String &description) {
  // Selection wins over the striping of odd and even rows.
  g.setColour(isSelected ? juce::Colour(70, 136, 197) : isOddRow ? juce::Colours::white : juce::Colour(243, 246, 249));
  g.fillRect(0, 0, w, h);
  g.setColour(isSelected ? juce::Colours::white : grey(60));
  // The icon is drawn at its own size with no scaling, so one wider than 24 pixels would reach
  // under the name at 36. The name stays at 36 without an icon too, which keeps the rows aligned.
  if (icon.isValid()) g.drawImageAt(icon, 12, 4);
  const juce::Font bold = font.boldened(), plain = font.withStyle(juce::Font::plain);
  g.setFont(bold);
  g.drawText(name, 36, 0, juce::jmax(0, w - 36), h, juce::Justification::centredLeft, true);
  if (description.isEmpty()) return;
  // The name is measured in the bold font it was drawn with: a name 100 wide puts the description
  // at 136. If that lies beyond the row, jmax below turns the negative width into 0.
  const int x = 36 + bold.getStringWidth(name);
  g.setFont(plain);
  g.drawText(" - " + description, x, 0, juce::jmax(0, w - x), h, juce::Justification::centredLeft, true);
}
