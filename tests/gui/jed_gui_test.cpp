// The text editor window on the virtual screen: typed keys and Return reach
// the document, the gutter numbers lines as they come and go, the find bar takes typed text and Return and Escape, the
// status line follows the pointer and selects the line its error text names
// when clicked, the painted window matches its picture, the caret after typed
// text stands right after its last letter and the found word is where the
// font draws it.
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/files/filedialogs.h"
#include "core/files/path.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/temp_folder.h"
#include "graphics/graphics_fixture.h"
#include "graphics/jgraphics_text.h"
#include "gui_fixture.h"
#include "interface_files.h"
#include "kernel_fixture.h"
#include "patcher/ui_services.h"
#include "toolwindows/jed.h"
#include "toolwindows/jed_frame.h"
#include "toolwindows/texteditor.h"
#include "ui/jmenu.h"

#include "save_dialog_answer.h"
#include "screen_pixel.h"

#ifndef QOR_JED_FIXTURES
#error QOR_JED_FIXTURES names the folder of the committed pictures
#endif

namespace {

using gui_test::run_until;

// An owner choosing JavaScript and reporting an error at line 12.
struct Owner {
  t_object ob;
};

t_class *owner_class() {
  static t_class *c = [] {
    t_class *k = class_new("jed_gui_test_owner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
    class_addmethod(k, (method)+[](Owner *, t_symbol **out) { *out = gensym(".js"); }, "getsyntax", A_CANT, 0);
    class_addmethod(k, (method)+[](Owner *, char **out) { *out = (char *)"error at line 12: unexpected"; },
                    "geterrorstatus", A_CANT, 0);
    return k;
  }();
  return c;
}

std::string text_of(t_object *ed) { return jed_gettext(ed); }

class JedOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    jwind_initclass();
    jed_initclass();
    // The same fonts alone and after other tests: the toolkit's own look and
    // a fallback font, no typeface kept from earlier tests.
    previousLook = &juce::LookAndFeel::getDefaultLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    jfont_set_juce_fallback_fontname("DejaVu Sans");
    juce::Typeface::clearTypefaceCache();
    owner = (Owner *)object_alloc(owner_class());
    ed = jed_new(&owner->ob, 1);
    ASSERT_NE(ed, nullptr);
    std::string text = "function f() {\n";
    for (int i = 2; i <= 20; i++) text += "\tvar a" + std::to_string(i) + " = FOO + " + std::to_string(i) + ";\n";
    object_method(ed, gensym("settext"), (void *)text.c_str(), gensym("utf-8"));
    double r[4] = {100, 100, 520, 420};
    object_attr_setdouble_array(ed, gensym("rect"), 4, r);
    object_method(ed, gensym("vis"));
    frame = jed_getframe(ed);
    ASSERT_TRUE(run_until([&] { return frame->isShowing() && frame->getWidth() > 0; }));
    gui_test::move_to({5, 1000});
    run_until([] { return false; }, 200);
  }
  void TearDown() override {
    if (ed) object_free(ed);
    object_free(owner);
    juce::LookAndFeel::setDefaultLookAndFeel(previousLook);
  }
  JedCodeEditorComponent &editor() { return frame->getTextEditor()->getEditor(); }
  // A click right of the first line's end: the window and the editor take
  // the keyboard focus.
  void click_first_line() {
    gui_test::move_to(screen_at(0, 14) + juce::Point<int>(40, 0));
    gui_test::xdotool("click 1");
    ASSERT_TRUE(run_until([&] { return editor().hasKeyboardFocus(true) && editor().getCaretPos().getLineNumber() == 0; }));
  }
  void command(const char *name) {
    t_atom rv;
    object_method_typed(ed, gensym(name), 0, nullptr, &rv);
  }
  // A point of the document's character on the screen.
  juce::Point<int> screen_at(int line, int column) {
    JedCodeEditorComponent &e = editor();
    const juce::Rectangle<int> r =
        e.getCharacterBounds(juce::CodeDocument::Position(frame->getTextEditor()->getDocument(), line, column));
    return e.localPointToGlobal(r.getCentre());
  }

  juce::LookAndFeel *previousLook = nullptr;
  Owner *owner = nullptr;
  t_object *ed = nullptr;
  JedFrameComponent *frame = nullptr;
};

TEST_F(JedOnScreen, TypedKeysAndReturnReachTheDocument) {
  click_first_line();
  gui_test::xdotool("key End type x");
  ASSERT_TRUE(run_until([&] { return text_of(ed).rfind("function f() {x\n", 0) == 0; })) << text_of(ed);
  EXPECT_EQ(object_attr_getchar(ed, gensym("dirty")), 1);
  gui_test::xdotool("key BackSpace Return");
  // JavaScript: the line's "{" indents the new line by one tab.
  ASSERT_TRUE(run_until([&] { return text_of(ed).rfind("function f() {\n\t\n", 0) == 0; })) << text_of(ed);
  // The editor's change message comes asynchronously.
  EXPECT_TRUE(run_until([&] { return frame->getLineComponent()->getCaretLine() == 1; }))
      << "the status line follows the insertion point";
}

// Counts the paints of the component it is set on, drawing it unchanged.
struct PaintCounter : juce::ImageEffectFilter {
  void applyEffect(juce::Image &image, juce::Graphics &g, float scale, float alpha) override {
    ++paints;
    g.setOpacity(alpha);
    g.drawImage(image, image.getBounds().toFloat() / scale);
  }
  int paints = 0;
};

TEST_F(JedOnScreen, TheGutterNumbersLinesAddedAndRemoved) {
  JedLineNumberComponent &gutter = frame->getTextEditor()->getAnnotationComponent().getLineNumberComponent();
  PaintCounter counter;
  gutter.setComponentEffect(&counter);
  click_first_line();
  gui_test::xdotool("key ctrl+End");
  ASSERT_TRUE(run_until([&] { return editor().getCaretPos().getLineNumber() == 20; }));
  run_until([] { return false; }, 200);
  const int before = counter.paints;
  gui_test::xdotool("key Return");
  ASSERT_TRUE(run_until([&] { return frame->getTextEditor()->getDocument().getNumLines() == 22; }));
  EXPECT_TRUE(run_until([&] { return counter.paints > before; })) << "a new line is numbered";
  const int added = counter.paints;
  gui_test::xdotool("key BackSpace");
  ASSERT_TRUE(run_until([&] { return frame->getTextEditor()->getDocument().getNumLines() == 21; }));
  EXPECT_TRUE(run_until([&] { return counter.paints > added; })) << "a removed line loses its number";
  gutter.setComponentEffect(nullptr);
}

TEST_F(JedOnScreen, TheFindBarTakesTypedTextReturnAndEscape) {
  click_first_line();
  command("find");
  FindComponent &bar = *frame->getFindBar();
  ASSERT_TRUE(run_until([&] { return bar.isShowing() && bar.searchField().hasKeyboardFocus(true); }));
  EXPECT_EQ(bar.getHeight(), JedFrameComponent::kFindBarHeight);
  gui_test::xdotool("type a1");
  gui_test::xdotool("key BackSpace type foo");
  ASSERT_TRUE(run_until([&] { return bar.getFindText() == "afoo"; })) << bar.getFindText();
  gui_test::xdotool("key ctrl+a type foo");
  ASSERT_TRUE(run_until([&] { return bar.getFindText() == "foo"; })) << bar.getFindText();
  gui_test::xdotool("key Return");
  const int first = juce::String(text_of(ed)).indexOf("FOO");
  ASSERT_TRUE(run_until([&] { return editor().getHighlightedRegion() == juce::Range<int>(first, first + 3); }))
      << editor().getHighlightedRegion().getStart();
  ASSERT_TRUE(run_until([&] { return editor().hasKeyboardFocus(true); })) << "a hit focuses the editor";
  bar.searchField().grabKeyboardFocus();
  ASSERT_TRUE(run_until([&] { return bar.searchField().hasKeyboardFocus(true); }));
  gui_test::xdotool("key Escape");
  ASSERT_TRUE(run_until([&] { return !bar.isVisible(); })) << "Escape is Done";
  EXPECT_EQ(frame->getTextEditor()->getAnnotationComponent().getY(), 0);
}

TEST_F(JedOnScreen, TheStatusLineFollowsThePointerAndSelectsTheErrorLine) {
  JedLineComponent &status = *frame->getLineComponent();
  gui_test::move_to(screen_at(4, 3));
  ASSERT_TRUE(run_until([&] { return status.getMouseLine() == 4; })) << status.getMouseLine();
  const juce::Rectangle<int> s = status.getScreenBounds();
  gui_test::move_to({s.getRight() - 40, s.getCentreY()});
  ASSERT_TRUE(run_until([&] { return status.isOverError(); }));
  EXPECT_EQ(status.getMouseLine(), -1) << "leaving the editor clears the pointer's line";
  gui_test::move_to({s.getX() + 20, s.getCentreY()});
  ASSERT_TRUE(run_until([&] { return !status.isOverError(); })) << "the left part is no error text";
  gui_test::move_to({s.getRight() - 40, s.getCentreY()});
  ASSERT_TRUE(run_until([&] { return status.isOverError(); }));
  gui_test::xdotool("click 1");
  ASSERT_TRUE(run_until([&] { return editor().getCaretPos().getLineNumber() == 11; }));
  EXPECT_EQ(editor().getTextInRange(editor().getHighlightedRegion()), "\tvar a12 = FOO + 12;");
}

// The whole window content: find bar, coloured JavaScript with its gutter, an
// annotation on line 3 and the status line with the error text
// (QOR_WRITE_JED_IMAGES=1 writes the picture anew).
TEST_F(JedOnScreen, ThePaintedWindowMatchesItsPicture) {
  command("find");
  frame->getFindBar()->setFindText("FOO");
  t_string *message = string_new("missing semicolon");
  object_method(ed, gensym("seterror"), (void *)1, message, (void *)3, (void *)5);
  object_free(message);
  editor().setReadOnly(true);  // no caret in the picture
  run_until([] { return false; }, 300);
  const juce::Image im =
      frame->createComponentSnapshot(frame->getLocalBounds(), true, 1.0f).convertedToFormat(juce::Image::ARGB);
  const juce::File file = juce::File(QOR_JED_FIXTURES).getChildFile("jed_window.png");
  if (getenv("QOR_WRITE_JED_IMAGES")) {
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(im, out));
    return;
  }
  ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
  const juce::Image want = juce::ImageFileFormat::loadFrom(file).convertedToFormat(juce::Image::ARGB);
  // Text and edges may move by a pixel between renderer and font versions.
  const int apart = graphics_test::pixels_apart(im, want, 24);
  EXPECT_LE(apart, im.getWidth() * im.getHeight() / 200);
  if (apart > im.getWidth() * im.getHeight() / 200) {
    juce::FileOutputStream out(juce::File(::testing::TempDir()).getChildFile("jed_window_actual.png"));
    juce::PNGImageFormat().writeImageToStream(im, out);
  }
}


// File > Save As, run as the menus run it for the window, asks for a name and
// writes the text to the file it names; File > Save writes there again.
TEST_F(JedOnScreen, FileSaveAsWritesTheFileItNamesAndSaveWritesItAgain) {
  ASSERT_TRUE(gui_test::load_interface_files());
  gui_test::SaveDialogAnswer answer("qor-jed-saveas-", "saved.js");
  ASSERT_TRUE(answer.ok());
  t_object *window = object_method_answer(ed, gensym("getwind"));
  t_jcommand *saveas = jcommand_lookup(gensym("saveas")), *save = jcommand_lookup(gensym("save"));
  ASSERT_TRUE(saveas && save);
  EXPECT_EQ(jmenu_command_process(saveas, saveas->id, window), 0);
  EXPECT_EQ(answer.written(), text_of(ed));
  EXPECT_NE(answer.written().find("var a20 = FOO + 20;"), std::string::npos);
  // File > Save then writes the same file again, without asking.
  answer.stop_answering();
  object_method(ed, gensym("settext"), (void *)"the second text\n", gensym("utf-8"));
  EXPECT_EQ(jmenu_command_process(save, save->id, window), 0);
  EXPECT_EQ(answer.written(), "the second text\n");
}

// The columns of a screen band (x0 to x1, y0 to y1) holding a dark pixel.
std::vector<bool> dark_columns(int x0, int x1, int y0, int y1) {
  std::vector<bool> out((size_t)(x1 - x0), false);
  Display *d = XOpenDisplay(nullptr);
  if (!d) return {};
  XImage *img = XGetImage(d, DefaultRootWindow(d), x0, y0, (unsigned)(x1 - x0), (unsigned)(y1 - y0), AllPlanes,
                          ZPixmap);
  if (img) {
    for (int x = 0; x < x1 - x0; x++)
      for (int y = 0; y < y1 - y0; y++) {
        const unsigned long v = XGetPixel(img, x, y);
        if (((v >> 16) & 0xff) + ((v >> 8) & 0xff) + (v & 0xff) < 3 * 110) out[(size_t)x] = true;
      }
    XDestroyImage(img);
  }
  XCloseDisplay(d);
  return out;
}

// The editor's font is fixed width, so the columns the editor lays out are
// where the glyphs are drawn: the caret after typed "abc" stands right after
// the drawn "c" (the pixels blinking on and off at the caret), and the find
// highlight covers the word the font draws there.
TEST_F(JedOnScreen, TheCaretAndTheFoundWordAreWhereTheTextIsDrawn) {
  const juce::Font font = editor().getFont();
  EXPECT_EQ(jfont_isfixedwidth(font.getTypefaceName().toRawUTF8()), 1) << font.getTypefaceName();
  object_method(ed, gensym("settext"), (void *)"", gensym("utf-8"));
  gui_test::move_to(editor().localPointToGlobal(juce::Point<int>(editor().getWidth() / 2, 10)));
  gui_test::xdotool("click 1");
  ASSERT_TRUE(run_until([&] { return editor().hasKeyboardFocus(true); }));
  gui_test::xdotool("type abc");
  ASSERT_TRUE(run_until([&] { return text_of(ed) == "abc"; })) << text_of(ed);
  run_until([] { return false; }, 200);
  const juce::Rectangle<int> c = editor().getCharacterBounds(
      juce::CodeDocument::Position(frame->getTextEditor()->getDocument(), 0, 0));
  const juce::Point<int> origin = editor().localPointToGlobal(c.getPosition());
  const int x0 = origin.x - 2, x1 = origin.x + 8 * c.getWidth();
  // Two looks at the line: one with the caret shown, one without.
  std::vector<bool> on, off;
  run_until(
      [&] {
        std::vector<bool> now = dark_columns(x0, x1, origin.y + 1, origin.y + c.getHeight() - 1);
        if (on.empty()) on = now;
        else if (now != on) off = now;
        return !off.empty();
      },
      3000);
  ASSERT_FALSE(off.empty()) << "the caret never blinked";
  int caret = -1, ink = -1;
  for (int x = 0; x < (int)on.size(); x++) {
    if (on[x] != off[x]) caret = x;
    else if (on[x]) ink = x;
  }
  ASSERT_GE(caret, 0);
  ASSERT_GE(ink, 0) << "no text drawn";
  EXPECT_GE(caret, ink - 1) << "the caret stands inside the text";
  EXPECT_LE(caret, ink + 4) << "the caret stands " << caret - ink << " pixels past the c";
  // The found word: the find highlight's columns are where its glyphs go.
  object_method(ed, gensym("settext"), (void *)"var a2 = FOO + 2;", gensym("utf-8"));
  command("find");
  frame->getFindBar()->setFindText("FOO");
  object_method(ed, gensym("findnextclicked"));
  ASSERT_TRUE(run_until([&] { return editor().getHighlightedRegion() == juce::Range<int>(9, 12); }))
      << editor().getHighlightedRegion().getStart();
  const juce::Rectangle<int> word =
      editor().getCharacterBounds(juce::CodeDocument::Position(frame->getTextEditor()->getDocument(), 0, 9));
  const int drawn = (int)std::lround(font.getStringWidthFloat("var a2 = "));
  EXPECT_NEAR(word.getX() - c.getX() + 0.0, drawn, 1.5) << "where the highlight starts against the drawn text";
}

// One character drawn alone in the font, black on white.
juce::Image drawn_alone(const juce::Font &font, juce::juce_wchar c) {
  juce::Image im(juce::Image::RGB, 48, 48, true);
  juce::Graphics g(im);
  g.fillAll(juce::Colours::white);
  g.setColour(juce::Colours::black);
  g.setFont(font.withHeight(24.0f));
  g.drawSingleLineText(juce::String::charToString(c), 8, 32);
  return im;
}

bool same_pixels(const juce::Image &a, const juce::Image &b) {
  for (int y = 0; y < a.getHeight(); y++)
    for (int x = 0; x < a.getWidth(); x++)
      if (a.getPixelAt(x, y) != b.getPixelAt(x, y)) return false;
  return true;
}

// The box a face draws for a character it lacks: ink at the four corners of
// its ink's bounds and none inside them.
bool looks_like_box(const juce::Image &a) {
  int left = a.getWidth(), right = -1, top = a.getHeight(), bottom = -1;
  auto dark = [&](int x, int y) { return a.getPixelAt(x, y).getBrightness() < 0.5f; };
  for (int y = 0; y < a.getHeight(); y++)
    for (int x = 0; x < a.getWidth(); x++)
      if (dark(x, y)) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  if (right - left < 6 || bottom - top < 6) return false;
  if (!dark(left, top) || !dark(right, top) || !dark(left, bottom) || !dark(right, bottom)) return false;
  for (int y = top + 3; y <= bottom - 3; y++)
    for (int x = left + 3; x <= right - 3; x++)
      if (dark(x, y)) return false;
  return true;
}

bool has_ink(const juce::Image &a) {
  for (int y = 0; y < a.getHeight(); y++)
    for (int x = 0; x < a.getWidth(); x++)
      if (a.getPixelAt(x, y).getBrightness() < 0.5f) return true;
  return false;
}

// A line of CJK and emoji in the editor: each of its characters is drawn in
// the editor's font with ink of its own, never as the box the face draws for
// a character it lacks (a private-use character no installed face has).
TEST_F(JedOnScreen, CjkAndEmojiAreDrawnFromAFaceThatHasThem) {
  const juce::String line = juce::String::fromUTF8("\xe6\xbc\xa2\xe5\xad\x97 \xe3\x81\x8b\xe3\x81\xaa "
                                                   "\xed\x95\x9c \xf0\x9f\x98\x80\xf0\x9f\x8e\xb5 ok");
  object_method(ed, gensym("settext"), (void *)line.toRawUTF8(), gensym("utf-8"));
  ASSERT_TRUE(run_until([&] { return juce::String::fromUTF8(text_of(ed).c_str()) == line; }));
  const juce::Font font = editor().getFont();
  const juce::Image missing = drawn_alone(font, 0x10fffd);
  ASSERT_TRUE(looks_like_box(missing)) << "the test's idea of the missing box";
  for (juce::juce_wchar c : {0x6f22, 0x5b57, 0x304b, 0x306a, 0xd55c, 0x1f600, 0x1f3b5, (int)'o'}) {
    const juce::Image im = drawn_alone(font, c);
    EXPECT_TRUE(has_ink(im)) << std::hex << (int)c;
    EXPECT_FALSE(same_pixels(im, missing) || looks_like_box(im)) << std::hex << (int)c << " is drawn as a missing box";
  }
}

}  // namespace
