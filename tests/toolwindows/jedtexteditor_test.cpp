// The editing surface off the desktop: Return's indentation, the word a
// double click selects, tab expansion, the gutter's digits, where
// annotations show, the owner's "dirty", Command-Return and Escape.
#include <gtest/gtest.h>

#include <stddef.h>

#include <string>

#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "toolwindows/jedtexteditor.h"

namespace {

// Runs a JedTextEditor on a bare owner object that has only a syntax and a dirty attribute, so
// each behaviour can be read back from plain data. The Surface fixture's make() allocates the
// owner, builds the editor on it and gives the annotation component a size. The tests then load
// text with setText, act on the inner editor, and compare the document, gutter, annotations or
// owner field. The editor is built on the owner's pointer, so it has to go before the owner is
// freed. The tab expansion test needs neither and calls convertTabs directly.
struct Owner {
  t_object ob;
  t_symbol *syntax;
  char dirty;
};

// The class is built and registered on the first call only and shared by later owners. The result
// points at the first member, so it can be cast back to Owner to read the fields directly.
t_object *new_owner(const char *syntax) {
  static t_class *c = [] {
    // The unary plus turns the lambda into a plain function pointer, which the cast to method
    // needs. It returns null because owners here come from object_alloc, not from this
    // constructor.
    t_class *k = class_new("jedtexteditor_test_owner", (method) + []() -> void * { return nullptr; }, nullptr,
                           sizeof(Owner), nullptr, 0);
    class_addattr(k, attr_offset_new("syntax", gensym("symbol"), 0, nullptr, nullptr, offsetof(Owner, syntax)));
    // The attribute maps onto the struct field by offset, so what the editor sets as "dirty" on
    // the owner can be read straight from Owner.
    class_addattr(k, attr_offset_new("dirty", gensym("char"), 0, nullptr, nullptr, offsetof(Owner, dirty)));
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *o = (Owner *)object_alloc(c);
  o->syntax = gensym(syntax);
  return &o->ob;
}

struct Surface : ::testing::Test {
  // Declared before the editor so that it is constructed first and destroyed last: JUCE components
  // need the toolkit running for their whole life.
  juce::ScopedJuceInitialiser_GUI toolkit;
  t_object *owner = nullptr;
  std::unique_ptr<JedTextEditor> ed;

  // Overwrites owner without freeing an earlier one, so a test that calls this again must run
  // TearDown in between. The height decides how many lines fit, which the gutter and annotation
  // tests depend on.
  void make(const char *syntax, int height = 300) {
    owner = new_owner(syntax);
    ed = std::make_unique<JedTextEditor>(owner);
    ed->getAnnotationComponent().setSize(500, height);
  }
  // Leaves owner pointing at freed memory. A test that calls this by hand must set owner to null,
  // or the framework's own call would free it a second time.
  void TearDown() override {
    ed.reset();
    if (owner) object_free(owner);
  }
  std::string text() { return ed->getDocument().getAllContent().toStdString(); }
  // The break that Return inserts is compared with this, while breaks loaded through setText are
  // compared as the plain "\n" they were written with.
  std::string nl() { return ed->getDocument().getNewLineCharacters().toStdString(); }
  char dirty() { return ((Owner *)owner)->dirty; }
};

TEST_F(Surface, ReturnIndentsByLeadingTabsAndBracesOnlyAtTheLineEnd) {
  // Caret 11 marks the end of the line and is not an offset, since the line has only 10
  // characters. There, two leading tabs plus one for the open brace give 3; with an empty syntax
  // no indentation is added. Caret 3 falls between the "i" and the "f" of "if", so the line splits
  // with no tabs added.
  const struct {
    const char *syntax;
    int caret;
    int tabs;  // -1: the break alone, in the middle of the line
  } cases[] = {{".js", 11, 3}, {".js", 3, -1}, {".lua", 11, 3}, {".cpp", 11, 3}, {"", 11, 0}};
  for (const auto &c : cases) {
    make(c.syntax);
    const std::string line = "\t\tif (x) {";
    ed->setText(juce::String(line) + "\nnext", false);
    ed->setCaretPosition(c.caret == 11 ? (int)line.size() : c.caret);
    ed->getEditor().handleReturnKey();
    const std::string want = c.tabs < 0 ? line.substr(0, 3) + nl() + line.substr(3) + "\nnext"
                                        : line + nl() + std::string((size_t)c.tabs, '\t') + "\nnext";
    EXPECT_EQ(text(), want) << c.syntax << " at " << c.caret;
    // Each syntax needs a new owner and editor, so the round is torn down by hand and owner
    // cleared for the next make() or the final TearDown.
    TearDown();
    owner = nullptr;
  }
}

TEST_F(Surface, ADoubleClickWordKeepsNumbersWholeAndStopsAtAPointAfterLetters) {
  make(".js");
  // Offsets 5 and 7 lie on either side of the point in 12.5 and both give the whole number,
  // whereas the point in foo.bar separates two words. Offset 1 in "a+b" is the plus sign, and the
  // word ending just before it is taken. In "+ -" no word touches the position, so the result is
  // empty.
  const struct {
    const char *text;
    int at;
    const char *word;
  } cases[] = {{"x = 12.5;", 5, "12.5"}, {"x = 12.5;", 7, "12.5"}, {"foo.bar", 1, "foo"}, {"foo.bar", 5, "bar"},
               {"a my_var b", 4, "my_var"}, {"a my_var b", 7, "my_var"}, {"(3.14)", 2, "3.14"}, {"a+b", 1, "a"}, {"+ -", 1, ""}};
  for (const auto &c : cases) {
    ed->setText(c.text, false);
    // Both ends start at the same place and detectToken moves them apart; if it finds no word, the
    // text between them is empty.
    juce::CodeDocument::Position start(ed->getDocument(), c.at), end(start);
    ed->getEditor().detectToken(start, end);
    EXPECT_EQ(ed->getDocument().getTextBetween(start, end).toStdString(), c.word) << c.text << " at " << c.at;
  }
}

TEST(ConvertTabs, EachTabReachesTheNextStop) {
  // A tab adds size minus (column modulo size) spaces. In "ab\t\tc" with size 3 the first tab adds
  // 1 to reach column 3 and the second adds 3 to reach 6. A tab already on a stop still adds a
  // full step, as in "abcd\t".
  const struct {
    const char *in;
    int size;
    const char *out;
  } cases[] = {{"\tab", 4, "    ab"}, {"a\tb", 4, "a   b"}, {"ab\t\tc", 3, "ab    c"}, {"none", 4, "none"},
               {"\t", 1, " "}, {"abcd\t", 4, "abcd    "}};
  for (const auto &c : cases) EXPECT_EQ(convertTabs(c.in, c.size).toStdString(), c.out) << c.in;
}

TEST_F(Surface, TheGutterHasFourDigitsUntilTheLastLineThatMayShowNeedsFive) {
  make(".js", 200);
  ed->setText("a\nb\nc", false);
  auto &gutter = ed->getAnnotationComponent().getLineNumberComponent();
  auto &editor = ed->getEditor();
  // The digit count is worked out during layout, so resized() is called by hand after the text or
  // the scroll position changes.
  ed->getAnnotationComponent().resized();
  EXPECT_EQ(gutter.getDigits(), 4);
  EXPECT_EQ(gutter.getWidth(), (int)(4 * editor.getCharWidth() + 8));
  juce::String many;
  for (int i = 0; i < 10100; ++i) many << "line\n";
  ed->setText(many, false);
  const int shown = editor.getNumLinesOnScreen();
  ASSERT_GT(shown, 0);
  // With the 2 added below, these first lines come to 9992, 9999 and 10000, so only the last one
  // needs a fifth digit.
  for (int first : {9990 - shown, 9997 - shown, 9998 - shown}) {
    editor.scrollToLine(first);
    ed->getAnnotationComponent().resized();
    EXPECT_EQ(gutter.getDigits(), first + shown + 2 >= 10000 ? 5 : 4) << first;
  }
}

TEST_F(Surface, AnnotationsShowOnlyOverVisibleLinesOfTheDocument) {
  make(".js", 200);
  juce::String many;
  for (int i = 0; i < 200; ++i) many << "line " << i << "\n";
  ed->setText(many, false);
  auto &ac = ed->getAnnotationComponent();
  auto &editor = ed->getEditor();
  JedCodeAnnotation *first = ac.addAnnotation(JedCodeAnnotation::error, "bad", 1, 0);
  JedCodeAnnotation *none = ac.addAnnotation(JedCodeAnnotation::warning, "zero", 0, 0);
  JedCodeAnnotation *beyond = ac.addAnnotation(JedCodeAnnotation::error, "past", 500, 0);
  JedCodeAnnotation *far = ac.addAnnotation(JedCodeAnnotation::error, "far", 150, 0);
  EXPECT_TRUE(first->button.isVisible());
  EXPECT_EQ(first->button.getPosition(), juce::Point<int>(4, 0));
  EXPECT_EQ(first->lineDisplay.getX(), ac.getLineNumberComponent().getWidth());
  EXPECT_FALSE(none->button.isVisible());
  EXPECT_FALSE(beyond->button.isVisible());
  EXPECT_FALSE(far->button.isVisible());
  editor.scrollToLine(140);
  EXPECT_FALSE(first->button.isVisible()) << "above the visible lines";
  EXPECT_TRUE(far->button.isVisible());
  EXPECT_EQ(far->button.getY(), (150 - 141) * editor.getLineHeight());
  EXPECT_FALSE(beyond->lineDisplay.isVisible());
  ac.clearAnnotations();
  EXPECT_TRUE(ac.getAnnotations().empty());
}

TEST_F(Surface, TheOwnersDirtyFollowsTheSavePoint) {
  make("");
  ed->setText("abc", false);
  EXPECT_EQ(dirty(), 0);
  EXPECT_EQ(ed->getEditor().getCaretPos().getPosition(), 0);
  ed->getEditor().insertTextAtCaret("x");
  EXPECT_EQ(dirty(), 1);
  // Undoing the only edit returns to the state setText left, which counts as saved, so dirty falls
  // back to 0 without any save.
  ed->getEditor().undo();
  EXPECT_EQ(dirty(), 0);
  ed->setText("fresh", false);
  // Loading text also empties the undo history, so undo cannot bring back the text that was there
  // before.
  EXPECT_FALSE(ed->getDocument().getUndoManager().canUndo());
}

struct Evaluations : JedCodeEditorComponent::JedListener {
  int count = 0;
  void evaluate() override { ++count; }
};

TEST_F(Surface, CommandReturnEvaluatesAndEscapeAsksNothingOfAnOwnerWithoutFind) {
  make(".js");
  ed->setText("x", false);
  auto &editor = ed->getEditor();
  // JUCE maps commandModifier to Command on macOS and to Ctrl on other platforms.
  const juce::KeyPress commandReturn(juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0);
  EXPECT_TRUE(editor.keyPressed(commandReturn));
  EXPECT_EQ(text(), "x") << "no listener: nothing";
  Evaluations e;
  editor.addJedListener(&e);
  // The key counts as handled with or without a listener, and the text stays "x", so no line break
  // slips in beside the evaluation.
  EXPECT_TRUE(editor.keyPressed(commandReturn));
  EXPECT_EQ(e.count, 1);
  EXPECT_EQ(text(), "x");
  editor.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
  EXPECT_EQ(text(), "x");
  // The listener is a local that dies before the fixture's editor does, so it must be taken off
  // first.
  editor.removeJedListener(&e);
}

}  // namespace
