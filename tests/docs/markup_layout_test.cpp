// The layout engine: markup text turned into the runs and links of a markup
// component's hypertext (the sink the tests read), tags in any case, fonts
// and colours, defined elements, "link" actions, parse failures as expat
// reports them, bounded buffers and the action templates it accepts.
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/objects/hashtab.h"
#include "docs/markup.h"
#include "docs/markup_layout.h"
#include "docs_fixture.h"

namespace {

// Components run from 0 to 1 in the order red, green, blue, alpha. Black is the initial text
// colour and blue the link colour, shown in the runs as #000000 and #0000ff.
const t_jrgba kBlack{0, 0, 0, 1}, kBlue{0, 0, 1, 1};

// One drawn token: its text, "b", "i", "u" for its style, its size and its
// colour ("-" for none of its own).
std::string describe(const TokenLayout::Token &t) {
  // The style letters follow the text's separating space and touch the size: "bold b12 #000000",
  // or "plain 12 #000000" without a style. The size is the height in points, rounded, and the
  // colour is printed without its alpha.
  std::string s = t.text.toStdString() + " ";
  if (t.font.isBold()) s += "b";
  if (t.font.isItalic()) s += "i";
  if (t.font.isUnderlined()) s += "u";
  s += std::to_string(juce::roundToInt(t.font.getHeightInPoints()));
  s += t.hasOwnColour() ? " #" + t.colour.toDisplayString(false).toLowerCase().toStdString() : " -";
  return s;
}

// Fixture that sends markup through a layout object into a markup component and reads the result
// back from that component's hypertext. lay_out() parses and keeps the error line and text; runs()
// and links() then describe what the component holds, so they belong after a lay_out() call. The
// elements defined in SetUp are there for every call.
class MarkupLayoutTest : public docs_test::DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    elements_ = hashtab_new(0);
    // The four numbers are link, bold, italic and underline. "o" and "g" are links, "g" with a
    // colour of its own; "m" is styled text without a link. "Q" has a capital in its key, which
    // the lookup of a tag does not find.
    define("o", "object %s", 1, 0, 0, 1, nullptr);
    define("m", "message %s", 0, 0, 1, 0, nullptr);
    const t_jrgba green{0, 0.5, 0, 1};
    define("g", "go %s", 1, 1, 0, 0, &green);
    define("Q", "never %s", 1, 0, 0, 0, nullptr);
  }
  void TearDown() override {
    object_free(elements_);
    DocsTest::TearDown();
  }
  void define(const char *name, const char *action, int link, int bold, int italic, int underline,
              const t_jrgba *color) {
    hashtab_store(elements_, gensym(name),
                  element_new(gensym(name), gensym(action), link, bold, italic, underline, color));
  }

  // Lays the text out into the component; the parse's answer.
  bool lay_out(const std::string &text, t_qor_int justification = 0) {
    // A new layout object for each call, while the component stays and takes the new content in
    // place of the old. The component, fonts and link style are set before the parse, which uses
    // them. The text is passed as a bare pointer, so the string has to live until the parse is
    // done, as the caller's argument does.
    layout_ = (t_object *)object_new(gensym("nobox"), gensym("layout"));
    EXPECT_TRUE(layout_);
    object_method(layout_, gensym("setcomponent"), &pane_);
    object_method(layout_, gensym("setjustification"), (void *)(intptr_t)justification);
    object_method(layout_, gensym("setinitialfont"), gensym("Liberation Sans"), (void *)(intptr_t)12, &kBlack);
    object_method(layout_, gensym("setlinkstyle"), (void *)(intptr_t)0, (void *)(intptr_t)1, &kBlue);
    object_method(layout_, gensym("initparsing"), (void *)text.c_str(), elements_);
    // The parse answers through a pointer that stands for a truth value: null means that it
    // failed.
    const bool ok = object_method(layout_, gensym("parse")) != nullptr;
    // Line and text are fetched from the layout object, so both are copied before it is freed.
    line_ = layout_geterrorline((t_layout *)layout_);
    error_ = layout_geterrorstring((t_layout *)layout_);
    object_free(layout_);
    return ok;
  }
  // A line break is tested before whitespace, so it shows as "<break>". A space that is not a
  // whitespace token, such as an underlined one, is described like a word and appears as "  u12".
  std::vector<std::string> runs() {
    std::vector<std::string> out;
    const TokenLayout &t = pane_.getLayout()->getTokenLayout();
    for (int i = 0; i < t.getTokenCount(); ++i)
      out.push_back(t.getToken(i).lineBreak ? "<break>" : t.getToken(i).whitespace ? "_" : describe(t.getToken(i)));
    return out;
  }
  // Each link as "action|title|first-last".
  std::vector<std::string> links() {
    // Token numbers count spaces and breaks too, and the last is included: in "see <a>the doc</a>"
    // the tokens are "see", a space and "the doc", so the link reads 2-2.
    std::vector<std::string> out;
    HypertextComponent *h = pane_.getLayout();
    for (int i = 0; i < h->getNumLinks(); ++i) {
      const HypertextComponent::Link &l = h->getLink(i);
      out.push_back(l.actionText.toStdString() + "|" + l.title.toStdString() + "|" + std::to_string(l.firstToken) +
                    "-" + std::to_string(l.lastToken));
    }
    return out;
  }

  MarkupComponent pane_{nullptr, false};
  t_hashtab *elements_ = nullptr;
  t_object *layout_ = nullptr;
  t_qor_int line_ = 0;
  std::string error_;
};

using Runs = std::vector<std::string>;

TEST_F(MarkupLayoutTest, TagsStyleTheirRunsInAnyCase) {
  struct Case {
    const char *markup;
    Runs runs;
  };
  // An unknown tag is dropped but its content stays, and a run of spaces, tabs and newlines
  // becomes a single space.
  const Case cases[] = {
      {"<B>bold</B> plain", {"bold b12 #000000", "_", "plain 12 #000000"}},
      // The separating space takes the underlined font: a word of its own, underlined.
      {"<i>it</i><U>under</U>", {"it i12 #000000", "  u12 #000000", "under u12 #000000"}},
      {"a <b>b <i>bi</i></b>", {"a 12 #000000", "_", "b b12 #000000", "_", "bi bi12 #000000"}},
      {"one<br/>two", {"one 12 #000000", "<break>", "two 12 #000000"}},
      {"<unknown>kept</unknown> text", {"kept 12 #000000", "_", "text 12 #000000"}},
      {"many   \n\t spaces", {"many 12 #000000", "_", "spaces 12 #000000"}},
  };
  for (const Case &k : cases) {
    // An ASSERT, because after a failed parse the runs would be those of partial content and the
    // comparison would tell nothing.
    ASSERT_TRUE(lay_out(k.markup)) << k.markup << ": " << error_;
    EXPECT_EQ(runs(), k.runs) << k.markup;
    EXPECT_TRUE(links().empty()) << k.markup;
  }
}

TEST_F(MarkupLayoutTest, FontTagsNestAndColourStringsAreSixHexDigits) {
  struct Case {
    const char *markup;
    Runs runs;
  };
  // The "#" is optional. A tag changes the attributes it names and inherits the rest, so the inner
  // size 20 keeps the outer orange, and "c" returns to 12. The "_" between "a" and "b" has no
  // space in the markup: a separating space is put between the runs.
  const Case cases[] = {
      {"<font color='#FF8000'>x</font>", {"x 12 #ff8000"}},
      {"<font color='ff8000'>x</font>", {"x 12 #ff8000"}},
      {"<font color='#FFF'>x</font>", {"x 12 #000000"}},  // another length: opaque black
      {"<font color='#FF8000'>a<font size='20'>b</font>c</font>", {"a 12 #ff8000", "_", "b 20 #ff8000", "_",
                                                                    "c 12 #ff8000"}},
      {"<font size='7'>s</font>t", {"s 7 #000000", "_", "t 12 #000000"}},
  };
  for (const Case &k : cases) {
    ASSERT_TRUE(lay_out(k.markup)) << k.markup;
    EXPECT_EQ(runs(), k.runs) << k.markup;
  }
  ASSERT_TRUE(lay_out("<font face='Liberation Serif'>a<font size='20'>b</font></font>c"));
  const TokenLayout &t = pane_.getLayout()->getTokenLayout();
  // With the separating spaces as tokens 1 and 3, "b" is token 2 and "c" token 4. "c" stands after
  // both closing tags and has the initial face again.
  EXPECT_EQ(t.getToken(2).font.getTypefaceName(), "Liberation Serif") << "the inner tag keeps the outer face";
  EXPECT_EQ(t.getToken(4).font.getTypefaceName(), "Liberation Sans");
}

// Each run takes the font in effect from the innermost tag: deep nesting
// costs no more per run than shallow nesting.
TEST_F(MarkupLayoutTest, FortyThousandNestedFontTagsLayOutInUnderASecond) {
  constexpr int kDepth = 40000;
  std::string markup = "<font face='Liberation Serif' color='#FF8000'>";
  // Tags with a size alternate with empty ones. The first inner tag is empty and inherits 12
  // points; the second sets 9, and the empty tags inside it inherit that.
  for (int i = 0; i < kDepth; i++) markup += i % 2 ? "<font size='9'>w " : "<font>w ";
  for (int i = 0; i < kDepth; i++) markup += "</font>";
  markup += "</font>after";
  // The clock starts after the markup is built, so the limit covers the layout and not the string
  // appends. A steady clock is not moved by changes of the system time.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(lay_out(markup)) << error_;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 1.0);
  const std::vector<std::string> shown = runs();
  // Stops the test before the indexes below could reach past the end of a short list.
  ASSERT_GT(shown.size(), 4u);
  EXPECT_EQ(shown[0], "w 12 #ff8000") << "the outer face, size and colour inherited";
  EXPECT_EQ(shown[2], "w 9 #ff8000");
  EXPECT_EQ(shown.back(), "after 12 #000000") << "every tag closed: the initial font again";
  const TokenLayout &t = pane_.getLayout()->getTokenLayout();
  // Counted from the end: "after", the space before it, then the innermost "w", whose face came
  // down through all the nested tags.
  EXPECT_EQ(t.getToken(t.getTokenCount() - 3).font.getTypefaceName(), "Liberation Serif");
}

TEST_F(MarkupLayoutTest, TheSizeIsTheHeightOfTheCharacters) {
  ASSERT_TRUE(lay_out("<font size='30'>Hx</font>"));
  // JUCE keeps two measures: getHeight() covers ascent and descent, the height in points just the
  // nominal character size. The markup's size is the second, so a font built with 30 as its plain
  // height would come out too small.
  const juce::Font f = pane_.getLayout()->getTokenLayout().getToken(0).font;
  EXPECT_NEAR(f.getHeightInPoints(), 30, 0.01);
  EXPECT_GT(f.getHeight(), 30.0f) << "the font's height includes what lies beyond its characters";
}

TEST_F(MarkupLayoutTest, LinksTakeTheirActionsFromHrefsLinkTagsAndElements) {
  struct Case {
    const char *markup;
    std::vector<std::string> links;
    Runs runs;
  };
  // Attribute names match in any case, and an "a" without href is still a link, with an empty
  // action. The "link" tag joins its attributes into the action, with a space after each and
  // quotes around a value that contains one, which is why "name x " ends in a space. A defined
  // element puts its text into its template: "object %s" around "metro" gives "object metro". "m"
  // defines no colour and no link, yet its text takes the link colour.
  const Case cases[] = {
      // Underlined, the link's words are one token.
      {"see <a href='doc' title='The doc'>the doc</a>", {"doc|The doc|2-2"},
       {"see 12 #000000", "_", "the doc u12 #0000ff"}},
      // The line break comes first: the link is appended at its end.
      {"<a HREF='x'>one<br/>two</a>", {"x||1-1"}, {"<break>", "onetwo u12 #0000ff"}},
      {"<a href='x'>one</a> <a>two</a>", {"x||0-0", "||2-2"}, {"one u12 #0000ff", "_", "two u12 #0000ff"}},
      {"<link module='a b' name='x'>t</link>", {"link module \"a b\" name x ||0-0"}, {"t u12 #0000ff"}},
      {"<link>t</link>", {"link ||0-0"}, {"t u12 #0000ff"}},
      // A defined link: the ordinary font, the link colour.
      {"<o>metro</o>", {"object metro||0-0"}, {"metro u12 #0000ff"}},
      {"<b><g>go</g></b>", {"go go||0-0"}, {"go b12 #008000"}},
      {"<m>bang  </m>x", {}, {"bang i12 #0000ff", "_", "x 12 #000000"}},
      {"<Q>upper</Q>", {}, {"upper 12 #000000"}},  // defined as "Q": never matched
  };
  for (const Case &k : cases) {
    ASSERT_TRUE(lay_out(k.markup)) << k.markup << ": " << error_;
    EXPECT_EQ(links(), k.links) << k.markup;
    EXPECT_EQ(runs(), k.runs) << k.markup;
  }
}

TEST_F(MarkupLayoutTest, AFailedParseTellsExpatsLineAndTextAndKeepsWhatCameBefore) {
  // Line and text as Python's xml.parsers.expat reports them for "<foo>" + text + "</foo>".
  struct Case {
    const char *markup;
    t_qor_int line;
    const char *error;
    size_t kept;
  };
  // The text is parsed inside a wrapping "foo" element. An XML declaration is thus no longer at
  // the start, and "a</foo>b" closes the wrapper early, leaving "b" outside the document. The kept
  // count includes spaces: the first case holds one, two, three and four with three spaces between
  // them, 7 tokens. XML itself does not define "nbsp", so the last case stops there, after two
  // words and two spaces.
  const Case cases[] = {
      {"one <b>two</b> three\n<i>four</b>", 2, "mismatched tag", 7},
      {"<?xml version='1.0'?><b>x</b>", 1, "XML or text declaration not at start of entity", 0},
      {"a</foo>b", 1, "not well-formed (invalid token)", 1},
      {"line1\nline2 &nbsp; x", 2, "undefined entity", 4},
  };
  for (const Case &k : cases) {
    EXPECT_FALSE(lay_out(k.markup)) << k.markup;
    EXPECT_EQ(line_, k.line) << k.markup;
    EXPECT_EQ(error_, k.error) << k.markup;
    EXPECT_EQ(runs().size(), k.kept) << k.markup;
  }
}

TEST_F(MarkupLayoutTest, LongHrefsTitlesAndLinkTextsAreCutAtTheirBuffers) {
  const std::string ascii(3000, 'h');
  std::string accents;
  // Two bytes for each character, so that a cut at a byte limit can fall in the middle of one.
  for (int i = 0; i < 1500; ++i) accents += "\xc3\xa9";  // 3,000 bytes
  ASSERT_TRUE(lay_out("<a href='" + ascii + "' title='" + accents + "'>" + ascii + "</a>"));
  HypertextComponent *h = pane_.getLayout();
  ASSERT_EQ(h->getNumLinks(), 1);
  // One byte of the buffer goes to the terminating zero, so ASCII text keeps the size less one.
  EXPECT_EQ(h->getLink(0).actionText.toStdString(), ascii.substr(0, QOR_LAYOUT_TEXT_BYTES - 1));
  // With an even buffer size the room left after the terminator is odd, and the last byte cannot
  // hold a two-byte character. A buffer of 8, say, has 7 usable bytes and holds 3 characters,
  // which is (8 - 2) / 2.
  EXPECT_EQ(h->getLink(0).title.length(), (QOR_LAYOUT_TEXT_BYTES - 2) / 2) << "cut between characters";
  EXPECT_EQ(h->getTokenLayout().getToken(0).text.length(), QOR_LAYOUT_TEXT_BYTES - 1);
  // Here the text and "object " together exceed the buffer, so the cut applies to the filled
  // result. The unknown tag of 600 characters must not disturb the parse. The pointer h is read
  // again afterwards, since the component keeps its hypertext across layouts.
  ASSERT_TRUE(lay_out("<o>" + ascii + "</o><" + std::string(600, 't') + ">x</" + std::string(600, 't') + ">"));
  EXPECT_EQ(h->getLink(0).actionText.length(), QOR_LAYOUT_TEXT_BYTES - 1) << "the filled template";
}

// The template is filled like a printf format with one string argument. A second "%s", another
// conversion or a lone "%" at the end would ask for an argument that is not there, so such
// templates are refused; "%%" stands for a percent sign, and a template without a field is valid.
TEST(ActionTemplates, OnlyOneTextFieldAndPercentSignsAreAccepted) {
  struct Case {
    const char *action;
    bool ok;
    const char *filled;  // with "x"
  };
  const Case cases[] = {
      {"object %s", true, "object x"},
      {"100%% of %s", true, "100% of x"},
      {"plain", true, "plain"},
      {"%s and %s", false, nullptr},
      {"%d", false, nullptr},
      {"%n%s", false, nullptr},
      {"ends in %", false, nullptr},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(element_template_ok(k.action), k.ok) << k.action;
    if (!k.ok) {
      // A refused template yields no element at all, so nothing with such an action can enter the
      // table.
      EXPECT_EQ(element_new(gensym("e"), gensym(k.action), 1, 0, 0, 0, nullptr), nullptr) << k.action;
      continue;
    }
    char out[64];
    element_fill_template(k.action, "x", out, sizeof out);
    EXPECT_STREQ(out, k.filled);
  }
  char small[8];
  // "object " takes 7 characters and the terminator the eighth, so nothing of "metro" fits and the
  // result still ends in a zero.
  element_fill_template("object %s", "metro", small, sizeof small);
  EXPECT_STREQ(small, "object ");
}

TEST_F(MarkupLayoutTest, JustificationReachesTheHypertext) {
  // Values 0, 1 and 2 are left, centred and right; 7 stands for a number outside that range and
  // falls back to left.
  const struct {
    t_qor_int j;
    int flags;
  } cases[] = {{0, juce::Justification::left}, {1, juce::Justification::centred}, {2, juce::Justification::right},
               {7, juce::Justification::left}};
  for (const auto &k : cases) {
    ASSERT_TRUE(lay_out("x", k.j));
    EXPECT_EQ(pane_.getLayout()->getJustification().getFlags(), k.flags) << k.j;
  }
}

}  // namespace
