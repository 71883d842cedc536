// The hypertext component and its token layout: the spacing rule between
// appends, tokens, lines, justification, hits, auto height, the pixels of
// tokens with and without a colour of their own, links and their listeners.
#include <string>
#include <vector>

#include "docs/hypertext.h"
#include "docs_fixture.h"

namespace {

using docs_test::mouse_event;

// Checks text broken into tokens and laid out in lines, then the component built on it. Tests of
// wrapping, balancing and hits use a TokenLayout directly; the others append to a
// HypertextComponent, which adds the spacing between appends, borders, links and their listeners.
// Expected positions are computed from widths measured with the same font, so they hold whatever
// its metrics are. Text must be appended and laid out before token positions are read.
juce::Font sans(float size = 13, int style = juce::Font::plain) { return juce::Font("Liberation Sans", size, style); }

// The token texts joined by "|".
std::string tokens_of(const TokenLayout &t) {
  std::string out;
  // Spaces and line breaks are tokens too, so "hello| |world" stands for three tokens.
  for (int i = 0; i < t.getTokenCount(); ++i) out += (i ? "|" : "") + t.getToken(i).text.toStdString();
  return out;
}

// Keeps JUCE's GUI side running for as long as a test lasts. Members of derived fixtures are
// destroyed before it, so a component held there goes while the toolkit is still up.
class HypertextTest : public ::testing::Test {
 protected:
  juce::ScopedJuceInitialiser_GUI toolkit_;
};

TEST_F(HypertextTest, TheSpacingRuleKeepsWordsApartAndPunctuationAttached) {
  struct Case {
    std::vector<const char *> appends;
    const char *tokens;
  };
  // Between two words exactly one space remains, whichever side brought it: "end " and "  start"
  // give a single one. Leading blanks are dropped before a mark and at the very start. An empty
  // append still adds the space after a word. A carriage return with its newline is one token.
  const Case cases[] = {
      {{"hello", "world"}, "hello| |world"},
      {{"hello", ", world"}, "hello|,| |world"},
      {{"hello", "  !"}, "hello|!"},
      {{"end ", "  start"}, "end| |start"},
      {{"word", ""}, "word| "},
      {{"hello", " there"}, "hello| |there"},
      {{"a", "(b"}, "a| |(b"},  // "(" is no mark: it starts a word
      {{"x", "=y"}, "x|=y"},
      {{"x", "&amp"}, "x|&amp"},
      {{"  lead"}, "lead"},
      {{"one\n", "two"}, "one|\n|two"},
      {{"one\r\ntwo"}, "one|\r\n|two"},
  };
  for (const Case &k : cases) {
    // A new component for each case, because the rule depends on what was appended before.
    HypertextComponent h(false);
    for (const char *text : k.appends) h.appendText(text, sans(), juce::Colours::black);
    EXPECT_EQ(tokens_of(h.getTokenLayout()), k.tokens) << k.tokens;
  }
}

TEST_F(HypertextTest, LinksCoverTheTokensTheyAppendedWithTheirSeparatingSpace) {
  struct Case {
    const char *before, *display;
    int first, last;
  };
  // Both token numbers are inclusive. "see" is token 0, so the space put before "click" is token 1
  // and belongs to the link. After "see " no space is added and the link is token 2 alone. An
  // empty display text leaves last one below first, a range that holds no token.
  const Case cases[] = {
      {"see", "click  ", 1, 2},  // a space token, then "click": the trailing spaces go
      {"see ", "click", 2, 2},
      {"see ", "", 2, 1},        // no token: never clicked
      {"", "two words", 0, 2},
  };
  for (const Case &k : cases) {
    HypertextComponent h(false);
    h.appendText(k.before, sans(), {});
    h.appendLink(k.display, "go", "", sans(), juce::Colours::blue);
    ASSERT_EQ(h.getNumLinks(), 1) << k.display;
    EXPECT_EQ(h.getLink(0).firstToken, k.first) << k.before << "+" << k.display;
    EXPECT_EQ(h.getLink(0).lastToken, k.last) << k.before << "+" << k.display;
  }
}

TEST_F(HypertextTest, TokensWrapAtTheWidthAndRightOrCentredLinesAlignToTheWidest) {
  const juce::Font f = sans();
  const int space = f.getStringWidth(" "), aaa = f.getStringWidth("aaa"), bbb = f.getStringWidth("bbb"),
            ccc = f.getStringWidth("ccc");
  const int h = juce::roundToInt(f.getHeight());
  struct Case {
    const char *text;
    int width;
    juce::Justification j;
    int token, x, y, line;
  };
  // The exact width of all five tokens. At this width "ccc" stays on the first line; one pixel
  // less moves it to the second.
  const int fits = aaa + space + bbb + space + ccc;
  // Token 4 is "ccc" in each text, as the space or carriage return before it counts as token 3.
  // Aligned right, it moves by the width of "aaa bbb" less its own, and centred by half of that.
  // The widest line itself stays at 0.
  const Case cases[] = {
      {"aaa bbb ccc", fits, juce::Justification::left, 4, aaa + bbb + 2 * space, 0, 0},
      {"aaa bbb ccc", fits - 1, juce::Justification::left, 4, 0, h, 1},
      {"aaa bbb\rccc", 1000, juce::Justification::left, 4, 0, h, 1},
      // The second line is shifted against the first one, not against 1000.
      {"aaa bbb\rccc", 1000, juce::Justification::right, 4, aaa + space + bbb - ccc, h, 1},
      {"aaa bbb\rccc", 1000, juce::Justification::centred, 4, (aaa + space + bbb - ccc) / 2, h, 1},
      {"aaa bbb\rccc", 1000, juce::Justification::right, 0, 0, 0, 0},
  };
  for (const Case &k : cases) {
    TokenLayout t;
    t.appendText(k.text, f, {});
    t.layout(k.width, k.j);
    const TokenLayout::Token &token = t.getToken(k.token);
    EXPECT_EQ(token.x, k.x) << k.text << " " << k.width;
    EXPECT_EQ(token.y, k.y) << k.text << " " << k.width;
    EXPECT_EQ(token.line, k.line) << k.text << " " << k.width;
    EXPECT_EQ(token.lineHeight, h) << k.text;
  }
}

TEST_F(HypertextTest, BalancedLinesKeepTheirNumberAtTheNarrowestWidth) {
  const juce::Font f = sans();
  const int space = f.getStringWidth(" "), aa = f.getStringWidth("aa");
  // The width of n words with single spaces between them: three words take 3 * aa + 2 * space.
  const auto words = [&](int n) { return n * aa + (n - 1) * space; };
  struct Case {
    const char *text;
    int width;
    bool balance;
    const char *lines;  // the line of each word
    int widest;
  };
  // Unbalanced, the first line takes all it can: three words, then one. Balanced, the width
  // shrinks as far as the number of lines allows. Four words go two and two; five go three and
  // two, since a width of two words would need a third line.
  const Case cases[] = {
      {"aa aa aa aa", words(3), false, "0001", words(3)},
      {"aa aa aa aa", words(3), true, "0011", words(2)},
      {"aa aa aa aa aa", words(4), false, "00001", words(4)},
      {"aa aa aa aa aa", words(4), true, "00011", words(3)},
      {"aa aa aa", 1000, true, "000", words(3)},  // one line stays as it is
      {"aa aa aa\naa", 1000, true, "0001", words(3)},  // a line break is kept, no line added
      {"aa aa aa aa", 0, true, "0123", aa},  // too narrow for any two words
  };
  for (const Case &k : cases) {
    TokenLayout t;
    t.appendText(k.text, f, {});
    t.layout(k.width, juce::Justification::topLeft, k.balance);
    std::string lines;
    // Spaces and line breaks are left out, so the string has one digit for each word.
    for (int i = 0; i < t.getTokenCount(); ++i)
      if (!t.getToken(i).whitespace) lines += std::to_string(t.getToken(i).line);
    EXPECT_EQ(lines, k.lines) << k.text << " " << k.width << " " << k.balance;
    // The layout's width is that of its widest line, not the width it was given: at 1000, three
    // words still report words(3).
    EXPECT_EQ(t.getWidth(), k.widest) << k.text << " " << k.width << " " << k.balance;
  }
}

TEST_F(HypertextTest, AnUnderlinedRunIsOneTokenThatOverflowsItsLine) {
  TokenLayout t;
  t.appendText("one two three four", sans(13, juce::Font::underlined), {});
  t.layout(20, juce::Justification::left);
  ASSERT_EQ(t.getTokenCount(), 1);
  EXPECT_GT(t.getWidth(), 20);
  EXPECT_EQ(t.getToken(0).line, 0);
}

TEST_F(HypertextTest, AHitOnTheBorderBetweenTwoTokensFindsTheEarlierOne) {
  TokenLayout t;
  t.appendText("ab cd", sans(), {});
  t.layout(1000, juce::Justification::left);
  const TokenLayout::Token &ab = t.getToken(0), &cd = t.getToken(2);
  struct Case {
    int x, y, token;
  };
  // A token's right and lower edges count as inside it, and tokens are taken in order. The x where
  // "ab" ends is also where the space begins, and "ab" wins. One pixel beyond the last edge hits
  // nothing, which is -1.
  const Case cases[] = {
      {ab.x + ab.width, 2, 0},  // shared with the space token after it
      {cd.x, 2, 1},             // the space's right edge
      {cd.x + 1, 2, 2},
      {cd.x + cd.width, cd.height, 2},
      {cd.x + cd.width + 1, 2, -1},
      {1, cd.height + 1, -1},
  };
  for (const Case &k : cases) EXPECT_EQ(t.hitTest(k.x, k.y), k.token) << k.x << "," << k.y;
}

TEST_F(HypertextTest, WithAutoHeightAppendsGrowTheComponentWithoutItTheSizeStays) {
  for (const bool autoHeight : {true, false}) {
    HypertextComponent h(autoHeight);
    h.setSize(60, 5);
    // 3 at each side leaves 60 - 6 = 54 for the text; 4 above and below add 8 to the height.
    h.setBorder(3, 4);
    h.appendText("one two three four five six", sans(), {});
    const int height = h.getTokenLayout().getHeight();
    EXPECT_GT(h.getTokenLayout().getToken(h.getTokenLayout().getTokenCount() - 1).line, 0) << "wrapped at 54";
    EXPECT_EQ(h.getHeight(), autoHeight ? height + 8 : 5) << autoHeight;
    EXPECT_EQ(h.getWidth(), 60);
  }
}

// The share of a token's box drawn in about that colour.
double share_in(const juce::Image &image, const TokenLayout::Token &t, juce::Colour c, int bx, int by) {
  int hits = 0, all = 0;
  // Token positions do not include the component's border, so the caller passes it in bx and by.
  for (int y = by + t.y; y < by + t.y + t.height; ++y)
    for (int x = bx + t.x; x < bx + t.x + t.width; ++x) {
      const juce::Colour p = image.getPixelAt(x, y);
      ++all;
      // The tolerance of 60 in each channel takes in pixels slightly blended at the glyphs' edges,
      // and the alpha test leaves out the faint ones.
      if (std::abs(p.getRed() - c.getRed()) < 60 && std::abs(p.getGreen() - c.getGreen()) < 60 &&
          std::abs(p.getBlue() - c.getBlue()) < 60 && p.getAlpha() > 100)
        ++hits;
    }
  // A token without any area gives 0 instead of a division by zero.
  return all ? (double)hits / all : 0;
}

TEST_F(HypertextTest, AppendsBetweenBeginAndEndUpdateLayTheTextOutOnceAtTheEnd) {
  HypertextComponent h(true);
  h.setSize(60, 5);
  const int empty = h.getHeight();
  h.beginUpdate();
  for (const char *word : {"one", "two", "three", "four", "five"}) h.appendText(word, sans(), {});
  EXPECT_EQ(h.getHeight(), empty) << "not laid out yet";
  h.endUpdate();
  EXPECT_GT(h.getTokenLayout().getToken(h.getTokenLayout().getTokenCount() - 1).line, 0);
  // No border is set, so the component is exactly as high as its text.
  EXPECT_EQ(h.getHeight(), h.getTokenLayout().getHeight());
}

TEST_F(HypertextTest, TokensWithoutAColourOfTheirOwnAreDrawnInTheDefaultTextColour) {
  HypertextComponent h(false);
  h.setSize(300, 40);
  h.setBorder(5, 5);
  h.setDefaultTextColour(juce::Colours::blue);
  h.appendText("MMMM", sans(20, juce::Font::bold), juce::Colours::red);
  // Transparent black stands for no colour of its own, so this run takes the default blue.
  h.appendText("WWWW", sans(20, juce::Font::bold), juce::Colours::transparentBlack);
  const juce::Image shot = h.createComponentSnapshot(h.getLocalBounds());
  const TokenLayout &t = h.getTokenLayout();
  EXPECT_GT(share_in(shot, t.getToken(0), juce::Colours::red, 5, 5), 0.15);
  EXPECT_EQ(share_in(shot, t.getToken(0), juce::Colours::blue, 5, 5), 0);
  // Token 1 is the space put between the two appends, so the second run is token 2.
  EXPECT_GT(share_in(shot, t.getToken(2), juce::Colours::blue, 5, 5), 0.15);
  EXPECT_EQ(share_in(shot, t.getToken(2), juce::Colours::red, 5, 5), 0);
  // The point lies within the border of 5, where no text is drawn.
  EXPECT_EQ(shot.getPixelAt(2, 2).getAlpha(), 0) << "no background";
}

struct Recorder : HypertextComponent::Listener {
  // The list belongs to the fixture and is shared by the recorders of a test, so it shows the
  // order of calls across them.
  std::vector<std::string> *heard;
  std::string name;
  // When set, the component it owns is deleted from inside the callback.
  std::unique_ptr<HypertextComponent> *deletes = nullptr;
  Recorder(std::vector<std::string> *h, std::string n) : heard(h), name(std::move(n)) {}
  void linkClicked(HypertextComponent *, juce::String &action) override {
    // Recorded before the deletion, so the call is on the list even when it destroys its sender.
    heard->push_back(name + ":" + action.toStdString());
    if (deletes) deletes->reset();
  }
};

// Holds a component with two links and plays presses and releases into it. "first" is token 0 and
// "second" token 2; the space between them is token 1. The component is held by pointer so that a
// listener can delete it in the middle of a click.
class LinkClicks : public HypertextTest {
 protected:
  void SetUp() override {
    h_ = std::make_unique<HypertextComponent>(false);
    h_->setSize(400, 40);
    h_->appendLink("first", "go first", "The first", sans(), juce::Colours::blue);
    h_->appendLink("second", "go second", "", sans(), juce::Colours::blue);
  }
  // The component has no border, so positions in the layout are also positions in the component.
  juce::Point<float> centre_of(int token) {
    const TokenLayout::Token &t = h_->getTokenLayout().getToken(token);
    return {(float)t.x + t.width / 2.0f, (float)t.y + t.height / 2.0f};
  }
  void click(juce::Point<float> down, juce::Point<float> up) {
    h_->mouseDown(mouse_event(h_.get(), down));
    // The release is sent only if the component is still there after the press.
    if (h_) h_->mouseUp(mouse_event(h_.get(), up));
  }
  std::unique_ptr<HypertextComponent> h_;
  std::vector<std::string> heard_;
};

TEST_F(LinkClicks, AReleaseOnThePressedLinkTellsEachListenerOnceNewestFirst) {
  Recorder a(&heard_, "a"), b(&heard_, "b");
  h_->addLinkListener(&a);
  h_->addLinkListener(&b);
  // Adding a listener again neither doubles it nor makes it the newest: b is still told first. The
  // null added next is ignored.
  h_->addLinkListener(&a);
  h_->addLinkListener(nullptr);
  click(centre_of(0), centre_of(0));
  EXPECT_EQ(heard_, (std::vector<std::string>{"b:go first", "a:go first"}));
  heard_.clear();
  // The press is on the first link and the release on the second, so neither action is sent.
  click(centre_of(0), centre_of(2));
  EXPECT_TRUE(heard_.empty()) << "released on another link";
  h_->removeLinkListener(&b);
  click(centre_of(2), centre_of(2));
  EXPECT_EQ(heard_, (std::vector<std::string>{"a:go second"}));
}

TEST_F(LinkClicks, AListenerThatDeletesTheComponentStopsTheCalls) {
  Recorder a(&heard_, "a"), b(&heard_, "b");
  // b was added last and is called first, so the component is gone before a's turn. It must notice
  // this and touch neither its own members nor the rest of its list.
  b.deletes = &h_;
  h_->addLinkListener(&a);
  h_->addLinkListener(&b);
  click(centre_of(0), centre_of(0));
  EXPECT_FALSE(h_);
  EXPECT_EQ(heard_, (std::vector<std::string>{"b:go first"}));
}

TEST_F(LinkClicks, OverALinkThePointerIsAHandAndTheTitleTheTooltip) {
  struct Case {
    juce::Point<float> at;
    bool hand;
    const char *tooltip;
  };
  // The last point is the bottom right pixel of the 400 by 40 component, beyond the text.
  const Case cases[] = {
      {centre_of(0), true, "The first"},
      {centre_of(2), true, ""},  // no title: cleared
      {{399, 39}, false, ""},
  };
  for (const Case &k : cases) {
    // Set again for each case, so an empty tooltip afterwards shows that the move cleared it.
    h_->setTooltip("stale");
    h_->mouseMove(mouse_event(h_.get(), k.at));
    EXPECT_EQ(h_->getMouseCursor() == juce::MouseCursor(juce::MouseCursor::PointingHandCursor), k.hand) << k.tooltip;
    EXPECT_EQ(h_->getTooltip(), k.tooltip);
  }
}

TEST_F(HypertextTest, ClearEmptiesTheTextAndTheSpacingRuleStartsAgain) {
  HypertextComponent h(false);
  h.appendText("word", sans(), {});
  h.appendLink("link", "go", "", sans(), {});
  h.clear();
  EXPECT_EQ(h.getNumLinks(), 0);
  // If the component still remembered that the text ended in a word, a space token would come
  // before this one.
  h.appendText("again", sans(), {});
  EXPECT_EQ(tokens_of(h.getTokenLayout()), "again") << "no space before the first word";
}

}  // namespace
