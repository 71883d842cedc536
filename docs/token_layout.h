// Text laid out as tokens: words, runs of whitespace and line breaks, each
// with its own font and colour, placed line by line within a width. The
// toolkit's TextLayout keeps no tokens, no per-token colour and no hit test.
#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

class TokenLayout {
 public:
  struct Token {
    juce::String text;
    juce::Font font;
    juce::Colour colour;
    int x = 0, y = 0;
    int width = 0, height = 0;
    int line = 0, lineHeight = 0;
    bool whitespace = false, lineBreak = false;
    // Transparent black stands for "draw in the current colour".
    bool hasOwnColour() const { return colour.getARGB() != 0; }
  };

  // Splits the text into tokens with that font and colour: a line feed or a
  // carriage return (with a following line feed) alone, runs of whitespace
  // (words too when the font is underlined), runs of other characters.
  void appendText(const juce::String &text, const juce::Font &font, juce::Colour colour);
  void clear() { tokens.clear(); }

  // Places the tokens in lines no wider than maxWidth where they can break;
  // right and centred lines align to the widest line. Balanced lines keep
  // their number but are broken at the narrowest width that allows it, so
  // that a short last line takes words from the lines before it.
  void layout(int maxWidth, juce::Justification justification, bool balanceLines = false);

  int getTokenCount() const { return (int)tokens.size(); }
  const Token &getToken(int index) const { return tokens[(size_t)index]; }
  // Extent of the drawn (non-whitespace) tokens.
  int getWidth() const;
  int getHeight() const;
  int getLineWidth(int line) const;
  // The first token whose box holds the point, bounds included; -1 for none.
  int hitTest(int x, int y) const;
  // The tokens' texts one after the other.
  juce::String getText() const;

  // Draws the tokens from the last to the first; a token without a colour
  // of its own takes the context's current colour.
  void draw(juce::Graphics &g, int x, int y) const;

 private:
  void add(const juce::String &text, const juce::Font &font, juce::Colour colour, bool whitespace, bool lineBreak);
  // Lays the tokens out left-aligned within maxWidth; returns the last line's index.
  int place(int maxWidth);
  std::vector<Token> tokens;
};
