/*
 * Splits styled text into measured tokens and gives them positions for drawing and hit testing.
 * appendText measures while splitting, so a layout works on stored widths alone. layout must run
 * after the last append and before positions are read or drawn; it places the tokens left-aligned,
 * then shifts whole lines. The extents skip whitespace, so blanks hanging at a line's end do not
 * affect alignment.
 */
#include "docs/token_layout.h"

#include <algorithm>

namespace {

enum class CharClass { word, space, lineBreak };

CharClass class_of(juce::juce_wchar c, bool underlined) {
  if (c == '\n' || c == '\r') return CharClass::lineBreak;
  // Underlined blanks count as word characters, because draw skips whitespace tokens and the
  // underline would show gaps.
  if (juce::CharacterFunctions::isWhitespace(c) && !underlined) return CharClass::space;
  return CharClass::word;
}

}  // namespace

void TokenLayout::add(const juce::String &text, const juce::Font &font, juce::Colour colour, bool whitespace,
                      bool lineBreak) {
  Token t;
  t.text = text;
  t.font = font;
  t.colour = colour;
  t.width = font.getStringWidth(text);
  t.height = juce::roundToInt(font.getHeight());
  t.whitespace = whitespace || lineBreak;
  t.lineBreak = lineBreak;
  tokens.push_back(std::move(t));
}

void TokenLayout::appendText(const juce::String &text, const juce::Font &font, juce::Colour colour) {
  const bool underlined = font.isUnderlined();
  juce::String::CharPointerType p = text.getCharPointer();
  while (!p.isEmpty()) {
    const juce::String::CharPointerType start = p;
    const juce::juce_wchar first = p.getAndAdvance();
    const CharClass kind = class_of(first, underlined);
    if (kind == CharClass::lineBreak) {
      if (first == '\r' && *p == '\n') ++p;
    } else {
      while (!p.isEmpty() && class_of(*p, underlined) == kind) ++p;
    }
    add(juce::String(start, p), font, colour, kind == CharClass::space, kind == CharClass::lineBreak);
  }
}

void TokenLayout::layout(int maxWidth, juce::Justification justification, bool balanceLines) {
  int line = place(maxWidth);
  if (balanceLines && line > 0) {
    // Line counts only fall as the width grows: find the narrowest width that
    // needs no more lines than maxWidth does.
    int narrow = 0, wide = maxWidth;
    // wide is known to fit the line count and narrow is taken not to. Four words of 40 with blanks
    // of 10 in 150 break as three and one; the search ends at 90, two and two.
    while (wide - narrow > 1) {
      const int mid = narrow + (wide - narrow) / 2;
      (place(mid) > line ? narrow : wide) = mid;
    }
    // The last probe may have been a width that failed, so the tokens are placed once more.
    line = place(wide);
  }
  const int flags = justification.getFlags();
  if (flags & juce::Justification::left) return;
  const bool centred = (flags & juce::Justification::horizontallyCentred) != 0;
  if (!centred && !(flags & juce::Justification::right)) return;
  const int total = getWidth();
  // All shifts are computed before a token moves, since getLineWidth reads the positions.
  std::vector<int> shift((size_t)line + 1);
  for (int l = 0; l <= line; ++l) shift[(size_t)l] = centred ? (total - getLineWidth(l)) / 2 : total - getLineWidth(l);
  for (Token &t : tokens) t.x += shift[(size_t)t.line];
}

int TokenLayout::place(int maxWidth) {
  int x = 0, y = 0, h = 0, line = 0;
  size_t lineStart = 0;
  // A line's height is known only at its end, so it is written back to its tokens then.
  auto end_line = [&](size_t past) {
    for (size_t k = lineStart; k < past; ++k) tokens[k].lineHeight = h;
    lineStart = past;
  };
  for (size_t i = 0; i < tokens.size(); ++i) {
    Token &t = tokens[i];
    t.x = x;
    t.y = y;
    t.line = line;
    x += t.width;
    h = std::max(h, t.height);
    if (i + 1 < tokens.size()) {
      const Token &next = tokens[i + 1];
      // Whitespace never starts a line by overflowing; it hangs past the edge. A word wider than
      // maxWidth stays whole.
      if (t.lineBreak || (!next.whitespace && x + next.width > maxWidth)) {
        end_line(i + 1);
        x = 0;
        y += h;
        h = 0;
        ++line;
      }
    }
  }
  end_line(tokens.size());
  return line;
}

int TokenLayout::getWidth() const {
  int w = 0;
  for (const Token &t : tokens)
    if (!t.whitespace) w = std::max(w, t.x + t.width);
  return w;
}

int TokenLayout::getHeight() const {
  int h = 0;
  for (const Token &t : tokens)
    if (!t.whitespace) h = std::max(h, t.y + t.height);
  return h;
}

int TokenLayout::getLineWidth(int line) const {
  int w = 0;
  for (const Token &t : tokens)
    if (!t.whitespace && t.line == line) w = std::max(w, t.x + t.width);
  return w;
}

int TokenLayout::hitTest(int x, int y) const {
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token &t = tokens[i];
    if (t.x <= x && x <= t.x + t.width && t.y <= y && y <= t.y + t.height) return (int)i;
  }
  return -1;
}

juce::String TokenLayout::getText() const {
  juce::String s;
  for (const Token &t : tokens) s += t.text;
  return s;
}

void TokenLayout::draw(juce::Graphics &g, int x0, int y0) const {
  for (size_t i = tokens.size(); i-- > 0;) {
    const Token &t = tokens[i];
    if (t.whitespace) continue;
    // Tokens stand on the line's bottom: y 0, line height 20, height 12 and ascent 10 give
    // baseline 18.
    const int baseline = y0 + t.y + t.lineHeight - t.height + juce::roundToInt(t.font.getAscent());
    // Restoring the state keeps this colour from reaching tokens that use the current one.
    const bool own = t.hasOwnColour();
    if (own) {
      g.saveState();
      g.setColour(t.colour);
    }
    g.setFont(t.font);
    g.drawSingleLineText(t.text.trimEnd(), x0 + t.x, baseline);
    if (own) g.restoreState();
  }
}
