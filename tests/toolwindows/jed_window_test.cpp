// The text editor window off the desktop: files opened and saved (Mac Roman
// read as UTF-8, UTF-8 with line feeds written, a failed save kept dirty), the
// syntax following the file name or the owner, the owner protocol, find,
// line selection, the status line's error text, and "newfrom" of plain text
// opening an editor, also from a bundle.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <set>
#include <string>

#include "core/files/path.h"
#include "core/console_capture.h"
#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/bundle.h"
#include "core/runtime/sysmem.h"
#include "fake_clipboard.h"
#include "kernel_fixture.h"
#include "patcher/ui_services.h"
#include "ui/jwind.h"
#include "graphics/jgraphics_text.h"
#include "toolwindows/clipboard_object.h"
#include "toolwindows/fontpanel.h"
#include "toolwindows/jed.h"
#include "toolwindows/jed_find.h"
#include "toolwindows/jed_frame.h"
#include "toolwindows/syntax_tokenisers.h"
#include "toolwindows/texteditor.h"

namespace {

// Answers the raw status of system(), not the exit code: 0 is success, and an exit code of 1 reads
// as 256.
int sh(const std::string &command) { return system(command.c_str()); }

// The editors whose windows exist now.
std::set<t_object *> editors() {
  std::set<t_object *> out;
  // Going through the windows, not a list kept by the tests, also finds editors that the program
  // opened by itself, as jed_openfile, jed_binbuf and "newfrom" do.
  for (t_qor_int i = 0; i < jwind_getcount(); i++)
    if (t_object *w = jwind_getat(i))
      if (auto *owner = (t_object *)object_attr_getobj(w, gensym("assoc")))
        if (object_classname(owner) == gensym("jed")) out.insert(owner);
  return out;
}

// The one editor that is not in before, or null.
t_object *new_editor(const std::set<t_object *> &before) {
  t_object *found = nullptr;
  for (t_object *e : editors())
    if (!before.count(e)) {
      // A second new editor makes the answer null, so a test that expects exactly one also fails
      // when two open.
      if (found) return nullptr;
      found = e;
    }
  return found;
}

// A null text becomes an empty string, since a std::string can't be built from a null pointer.
std::string text_of(t_object *ed) { return jed_gettext(ed) ? jed_gettext(ed) : ""; }

JedTextEditor &surface(t_object *ed) { return *jed_getframe(ed)->getTextEditor(); }

// A temporary folder for one test, removed with its contents at the end. The shell commands use
// dir, while the editor's calls take the folder as the number in path.
struct Folder {
  std::string dir;
  short path = 0;
  Folder() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/jed_window_XXXXXX";
    dir = mkdtemp(pattern);
    char name[QOR_PATH_CHARS] = "";
    path_frompathname(dir.c_str(), &path, name, sizeof name);
  }
  ~Folder() { sh("rm -rf '" + dir + "'"); }
  std::string file(const char *name) const { return dir + "/" + name; }
};

// Tests may leave their editors open, also when an assertion ends them early, because TearDown
// frees each one that still has a window. An editor freed elsewhere no longer appears in editors()
// and is not freed twice.
class JedWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    jed_initclass();
    clipboard_initclass();
  }
  void TearDown() override {
    // editors() answers a set of its own, so freeing windows does not disturb the loop.
    for (t_object *e : editors()) object_free(e);
  }
  // Opens the file and answers its editor.
  t_object *open(const Folder &f, const char *name) {
    // jed_openfile does not hand back the editor, so it is found by comparing the editors before
    // and after. Null means that no editor opened.
    const std::set<t_object *> before = editors();
    jed_openfile(name, f.path);
    return new_editor(before);
  }
};

TEST_F(JedWindow, MacRomanFileOpensAsUtf8AndSavesAsUtf8WithLineFeeds) {
  Folder f;
  // The text mixes a lone carriage return, a carriage return with line feed, and a lone line feed.
  // iconv converts the characters and leaves these breaks as they are.
  const std::string utf8 = "caf\xc3\xa9 \xc3\x86\xc3\x98\rsecond \xe2\x80\xa0\r\nthird\n";
  std::ofstream(f.file("utf8.txt"), std::ios::binary) << utf8;
  ASSERT_EQ(sh("iconv -f UTF-8 -t MACINTOSH '" + f.file("utf8.txt") + "' > '" + f.file("old.txt") + "'"), 0);
  t_object *ed = open(f, "old.txt");
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(text_of(ed), "caf\xc3\xa9 \xc3\x86\xc3\x98\nsecond \xe2\x80\xa0\nthird\n") << "read with line feeds";
  EXPECT_EQ(object_attr_getsym(ed, gensym("filename")), gensym("old.txt"));
  EXPECT_EQ(object_attr_getsym(ed, gensym("title")), gensym("old.txt"));
  EXPECT_EQ(object_attr_getchar(ed, gensym("dirty")), 0);

  // After opening, the caret is at the start, so the plus sign becomes the first character, as in
  // the expected file built below.
  object_method(ed, gensym("inserttext"), (void *)"+", gensym("utf-8"));
  EXPECT_EQ(object_attr_getchar(ed, gensym("dirty")), 1);
  EXPECT_EQ((intptr_t)object_method(ed, gensym("saveto"), (void *)"new.txt", (void *)(intptr_t)f.path), 0);
  EXPECT_EQ(object_attr_getchar(ed, gensym("dirty")), 0);
  EXPECT_EQ(object_attr_getsym(ed, gensym("filename")), gensym("new.txt"));
  // What iconv makes of the old file, every line break a line feed.
  ASSERT_EQ(sh("(printf '+'; iconv -f MACINTOSH -t UTF-8 '" + f.file("old.txt") + "') | sed -e 's/\\r$//' | tr '\\r' '\\n' > '" +
               f.file("want.txt") + "'"),
            0);
  // The files must match byte for byte. In the expected one the carriage return of each pair was
  // removed before lone ones became line feeds; the other way round, a pair would have turned into
  // two line breaks.
  EXPECT_EQ(sh("cmp -s '" + f.file("new.txt") + "' '" + f.file("want.txt") + "'"), 0);
}

TEST_F(JedWindow, SyntaxFollowsTheFileNameAndSavingUnderANewSuffixKeepsTheText) {
  Folder f;
  struct {
    const char *name, *syntax;
  } cases[] = {{"a.lua", ".lua"}, {"a.js", ".js"}, {"a.cp", ".cpp"}, {"a.cpp", ".cpp"},
               {"a.expr", ".expr"}, {"a.txt", ""},   {"plain", ""}};
  for (const auto &c : cases) {
    std::ofstream(f.file(c.name)) << "local a = 1\n";
    t_object *ed = open(f, c.name);
    ASSERT_NE(ed, nullptr) << c.name;
    EXPECT_EQ(object_attr_getsym(ed, gensym("syntax")), gensym(c.syntax)) << c.name;
    // An empty syntax must go with no tokeniser, and any other syntax with one.
    EXPECT_EQ(surface(ed).getEditor().getTokeniser() == nullptr, !*c.syntax) << c.name;
    object_free(ed);
  }
  t_object *ed = open(f, "a.lua");
  ASSERT_NE(ed, nullptr);
  EXPECT_NE(dynamic_cast<LuaCodeTokeniser *>(surface(ed).getEditor().getTokeniser()), nullptr);
  object_method(ed, gensym("inserttext"), (void *)"-- more\n", gensym("utf-8"));
  const std::string text = text_of(ed);
  // Saving under another suffix changes the syntax and swaps the tokeniser on a document that has
  // text. The checks below make sure that the swap neither alters the text nor marks it dirty
  // again.
  EXPECT_EQ((intptr_t)object_method(ed, gensym("saveto"), (void *)"b.js", (void *)(intptr_t)f.path), 0);
  EXPECT_EQ(object_attr_getsym(ed, gensym("syntax")), gensym(".js"));
  EXPECT_NE(dynamic_cast<JSCodeTokeniser *>(surface(ed).getEditor().getTokeniser()), nullptr);
  EXPECT_EQ(text_of(ed), text);
  EXPECT_EQ(object_attr_getchar(ed, gensym("dirty")), 0);
}

TEST_F(JedWindow, AMissingFileOpensNothingAndAMessageBufferOpensAsText) {
  Folder f;
  console_capture::console_lines();
  EXPECT_EQ(open(f, "absent.txt"), nullptr);
  const std::vector<std::string> errors = console_capture::console_texts();
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("absent.txt: can't open, error"), std::string::npos) << errors.back();

  t_binbuf *b = binbuf_new();
  t_atom av[3];
  atom_setsym(av, gensym("metro"));
  atom_setlong(av + 1, 100);
  atom_setsym(av + 2, gensym(";"));
  binbuf_append(b, nullptr, 3, av);
  t_handle h = sysmem_newhandle(0);
  t_qor_int size = 0;
  ASSERT_EQ(binbuf_totext(b, h, &size), 0);
  // The expected text comes from binbuf_totext itself, so the test does not depend on how a
  // message buffer spaces its atoms or breaks its lines.
  const std::string want(*h, (size_t)size);
  sysmem_freehandle(h);
  const std::set<t_object *> before = editors();
  jed_binbuf(b);
  binbuf_free(b);
  t_object *ed = new_editor(before);
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(text_of(ed), want);
  EXPECT_EQ(object_attr_getchar(ed, gensym("dirty")), 0);
  // The text did not come from a file, so the name stays empty.
  EXPECT_EQ(object_attr_getsym(ed, gensym("filename")), gensym(""));
}

TEST_F(JedWindow, AFailedSaveAnswersAnErrorAndKeepsDirtyAndTheOldName) {
  Folder f;
  short gone = 0;
  ASSERT_EQ(path_createfolder(f.path, "gone", &gone), 0);
  // The folder is removed after its path number was obtained, so the number is still at hand but
  // nothing can be written there.
  ASSERT_EQ(sh("rmdir '" + f.file("gone") + "'"), 0);
  t_object *ed = jed_new(nullptr, 1);
  ASSERT_NE(ed, nullptr);
  object_method(ed, gensym("filename"), (void *)"old.txt", (void *)(intptr_t)f.path);
  object_method(ed, gensym("inserttext"), (void *)"text", gensym("utf-8"));
  ASSERT_EQ(object_attr_getchar(ed, gensym("dirty")), 1);
  EXPECT_NE((intptr_t)object_method(ed, gensym("saveto"), (void *)"new.txt", (void *)(intptr_t)gone), 0);
  EXPECT_EQ(object_attr_getchar(ed, gensym("dirty")), 1);
  // The name must change after a successful write, not before; otherwise the window would name a
  // file that was never written.
  EXPECT_EQ(object_attr_getsym(ed, gensym("filename")), gensym("old.txt"));
}

TEST_F(JedWindow, NewEditorsOpenHiddenOrShownAt640By480) {
  t_object *hidden = jed_new(nullptr, 1);
  // The 1 asks for a hidden editor, as the next check shows. Its window exists all the same.
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(object_attr_getchar(hidden, gensym("visible")), 0);
  double r[4] = {};
  ASSERT_EQ(object_attr_getdouble_array(hidden, gensym("rect"), 4, r), 4);
  // The last two of the four values are width and height.
  EXPECT_EQ(r[2], 640);
  EXPECT_EQ(r[3], 480);
  t_atom few[2];
  atom_setfloat(few, 1);
  atom_setfloat(few + 1, 2);
  EXPECT_NE(object_attr_setvalueof(hidden, gensym("rect"), 2, few), 0) << "fewer than four values";
  EXPECT_NE(object_attr_getobj(hidden, gensym("wind")), nullptr);
  // The window menu lists the editor exactly while it shows.
  EXPECT_EQ(object_attr_getchar(hidden, gensym("listwindow")), 0);
  object_attr_setchar(hidden, gensym("visible"), 1);
  EXPECT_EQ(object_attr_getchar(hidden, gensym("listwindow")), 1);
  object_attr_setchar(hidden, gensym("visible"), 0);
  EXPECT_EQ(object_attr_getchar(hidden, gensym("listwindow")), 0);
}

TEST_F(JedWindow, AChosenFontAppliesAndNewEditorsOpenWithIt) {
  t_object *first = jed_new(nullptr, 1);
  EXPECT_EQ(object_attr_getchar(first, gensym("fontpanel_isfixedwidth")), 1);
  // Face 3 is bold and italic together, without underline. Setting the font information does not
  // restyle the editor; the "fontinfochanged" message sent next applies it.
  fontpanel_clientwindow_setfontinfo(first, gensym("DejaVu Sans Mono"), 15, 3);
  object_method(first, gensym("fontinfochanged"));
  const juce::Font font = surface(first).getEditor().getFont();
  EXPECT_FLOAT_EQ(font.getHeight(), (float)(15 * jgraphics_getfontscale()));
  EXPECT_TRUE(font.isBold());
  EXPECT_TRUE(font.isItalic());
  EXPECT_FALSE(font.isUnderlined());
  t_object *next = jed_new(nullptr, 1);
  t_symbol *name = nullptr;
  double size = 0;
  // Starting at -1 makes sure that the 0 expected below was written by the call.
  t_qor_int face = -1;
  fontpanel_clientwindow_getfontinfo(next, &name, &size, &face);
  EXPECT_EQ(name, gensym("DejaVu Sans Mono"));
  EXPECT_EQ(size, 15);
  EXPECT_EQ(face, 0) << "the face stays the editor's own";
  // The chosen font carries over to editors made later, so the test ends by choosing another one,
  // and tests that run after it do not open with its font.
  fontpanel_clientwindow_setfontinfo(next, gensym("Lucida Grande"), 12, 0);
  object_method(next, gensym("fontinfochanged"));
}

// An owner answering the owner protocol.
struct Owner {
  // The object header has to come first, because the same pointer is used as an Owner and as a
  // t_object.
  t_object ob;
  t_symbol *syntax;
  const char *status;
  // These are pointers because object_alloc runs no C++ constructors, so a std::string placed in
  // the struct itself would not be a valid object.
  std::string *saved, *closed;
  short okclose;
};

// The class is built on the first call and shared afterwards. The plus before each lambda turns it
// into a plain function pointer, which can then be cast to a method.
t_class *owner_class() {
  static t_class *c = [] {
    t_class *k = class_new("jed_window_test_owner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
    class_addmethod(k, (method)+[](Owner *o, t_symbol **out) { *out = o->syntax; }, "getsyntax", A_CANT, 0);
    class_addmethod(k, (method)+[](Owner *o, char **out) { *out = (char *)o->status; }, "geterrorstatus", A_CANT, 0);
    class_addmethod(k,
                    (method)+[](Owner *o, t_handle h, t_qor_int length, const char *, t_qor_int) -> t_qor_int {
                      o->saved->assign(*h, (size_t)length);
                      // Answering 1 tells the editor that the owner has stored the text, so the
                      // editor writes no file.
                      return 1;
                    },
                    "edsave", A_CANT, 0);
    class_addmethod(k, (method)+[](Owner *o, t_handle h, t_qor_int length) { o->closed->assign(*h, (size_t)length); },
                    "edclose", A_CANT, 0);
    class_addmethod(k, (method)+[](Owner *o, char *, short *result) {
      // With 0 the caller's result stays as it was, which leaves the decision to the editor.
      if (o->okclose) *result = o->okclose;
    }, "okclose", A_CANT, 0);
    return k;
  }();
  return c;
}

// Ties an editor to an owner and keeps the strings the owner writes to. A test whose editor was
// closed has to set ed to null, or the destructor would free it a second time.
struct OwnedEditor {
  std::string saved, closed;
  Owner *owner;
  t_object *ed;
  explicit OwnedEditor(const char *syntax) {
    owner = (Owner *)object_alloc(owner_class());
    owner->syntax = syntax ? gensym(syntax) : nullptr;
    owner->status = "";
    owner->saved = &saved;
    owner->closed = &closed;
    owner->okclose = 0;
    ed = jed_new(&owner->ob, 1);
  }
  ~OwnedEditor() {
    // The editor goes before the owner it refers to. The strings are destroyed after this body has
    // run, so the owner can still write to them here.
    if (ed) object_free(ed);
    object_free(owner);
  }
};

TEST_F(JedWindow, TheOwnerChoosesTheSyntaxSavesTheTextAndHearsTheClose) {
  Folder f;
  OwnedEditor o(".lua");
  ASSERT_NE(o.ed, nullptr);
  object_method(o.ed, gensym("filename"), (void *)"x.js", (void *)(intptr_t)f.path);
  EXPECT_EQ(object_attr_getsym(o.ed, gensym("syntax")), gensym(".lua")) << "the owner wins over the file name";
  object_method(o.ed, gensym("inserttext"), (void *)"kept", gensym("utf-8"));
  EXPECT_EQ((intptr_t)object_method(o.ed, gensym("saveto"), (void *)"y.txt", (void *)(intptr_t)f.path), 0);
  EXPECT_EQ(o.saved, "kept");
  // The shell's test exits with 1 for a missing file, which system() reports as 256.
  EXPECT_EQ(sh("test -e '" + f.file("y.txt") + "'"), 256) << "the owner saved: no file";
  EXPECT_EQ(object_attr_getchar(o.ed, gensym("dirty")), 0);

  short result = -1;
  char prompt[256] = "";
  object_method(o.ed, gensym("okclose"), prompt, &result);
  // The text was just saved, so nothing needs asking; the -1 set above shows that the 0 was
  // written.
  EXPECT_EQ(result, 0);
  // A 4 from the owner cancels the close, and jed_close answers 0 with the editor still alive.
  o.owner->okclose = 4;
  EXPECT_EQ(jed_close(o.ed), 0) << "the owner cancels";
  object_attr_setchar(o.ed, gensym("scratch"), 1);
  o.owner->okclose = 0;
  object_method(o.ed, gensym("okclose"), prompt, &result);
  EXPECT_EQ(result, 3) << "scratch text closes without asking";
  object_method(o.ed, gensym("inserttext"), (void *)" last", gensym("utf-8"));
  // The 1 means that the editor is gone, so the pointer is cleared right after.
  EXPECT_EQ(jed_close(o.ed), 1);
  o.ed = nullptr;
  // The owner receives the text as it stood at the close, including the part added since the save.
  EXPECT_EQ(o.closed, "kept last");
}

// The window's own close road: a dirty scratch text closes without asking,
// the owner hears "edclose" with the final text.
TEST_F(JedWindow, ClosingTheWindowOfADirtyScratchTextAsksNothing) {
  OwnedEditor o(nullptr);
  object_attr_setchar(o.ed, gensym("scratch"), 1);
  object_method(o.ed, gensym("inserttext"), (void *)"unsaved", gensym("utf-8"));
  // The text has to be dirty, or the window would close without a question for that reason and the
  // scratch setting would not be tested.
  ASSERT_EQ(object_attr_getchar(o.ed, gensym("dirty")), 1);
  auto *window = (t_object *)object_attr_getobj(o.ed, gensym("wind"));
  ASSERT_NE(window, nullptr);
  const std::set<t_object *> before = editors();
  // Makes sure that editors() sees this editor, so that a count of 0 after the close does mean it
  // went away.
  ASSERT_EQ(before.count(o.ed), 1u);
  // The message goes to the window and not to the editor, so the editor has to be freed by its
  // window's close.
  object_method_typed(window, gensym("close"), 0, nullptr, nullptr);
  EXPECT_EQ(editors().count(o.ed), 0u) << "the editor and its window are gone";
  o.ed = nullptr;
  EXPECT_EQ(o.closed, "unsaved");
}

// An owner taking "clr" and deciding the enablement of "copy".
struct CommandOwner {
  t_object ob;
  int clears;
};

t_class *command_owner_class() {
  static t_class *c = [] {
    t_class *k = class_new("jed_window_test_command_owner", nullptr, nullptr, sizeof(CommandOwner), nullptr, 0);
    class_addmethod(k,
                    (method)+[](CommandOwner *o, t_symbol *, t_qor_int, t_atom *, t_atom *rv) -> t_qor_err {
                      ++o->clears;
                      // The 1 in the result says that the owner took the command, and the editor
                      // then leaves its text alone.
                      atom_setlong(rv, 1);
                      return QOR_ERR_NONE;
                    },
                    "clr", A_GIMMERET, 0);
    class_addmethod(k,
                    (method)+[](CommandOwner *, t_symbol *command, t_qor_int *handled) -> void * {
                      // For other commands handled is not touched, so the editor decides about
                      // them itself.
                      if (command != gensym("copy")) return nullptr;
                      *handled = 1;
                      // The editor answers 0 or 1 in the checks below, so a 7 can have come from
                      // the owner alone.
                      return (void *)7;
                    },
                    "updatecommand", A_CANT, 0);
    return k;
  }();
  return c;
}

TEST_F(JedWindow, CommandsGoToTheOwnerFirstAndAnswerTheirEnablement) {
  t_object *ed = jed_new(nullptr, 1);
  object_method(ed, gensym("settext"), (void *)"one two", gensym("utf-8"));
  auto enabled = [&](t_object *x, const char *command) {
    // Here the caller passes just the command name; the handled flag belongs to the call between
    // editor and owner.
    return (intptr_t)object_method(x, gensym("updatecommand"), gensym(command));
  };
  auto run = [](t_object *x, const char *command) {
    t_atom rv;
    atom_setlong(&rv, 0);
    object_method_typed(x, gensym(command), 0, nullptr, &rv);
  };
  // The state of a fresh editor that has text but no selection. Undo is 0 as well, so "settext"
  // must not leave a step to undo.
  struct {
    const char *command;
    intptr_t before;
  } always[] = {{"selectall", 1}, {"find", 1}, {"findnext", 1}, {"findprev", 1}, {"windsave", 1},
                {"windsaveas", 1}, {"copy", 0}, {"cut", 0}, {"clr", 0}, {"undo", 0}, {"redo", 0}};
  for (const auto &c : always) EXPECT_EQ(enabled(ed, c.command), c.before) << c.command;
  clipboard_settext("");
  EXPECT_EQ(enabled(ed, "paste"), 0) << "an empty clipboard";
  clipboard_settext("pasted ");
  EXPECT_EQ(enabled(ed, "paste"), 1);
  run(ed, "paste");
  // The caret is still at the start after "settext", so the pasted text comes first.
  EXPECT_EQ(text_of(ed), "pasted one two");
  EXPECT_EQ(enabled(ed, "undo"), 1);
  run(ed, "undo");
  EXPECT_EQ(text_of(ed), "one two");
  EXPECT_EQ(enabled(ed, "redo"), 1);
  run(ed, "selectall");
  for (const char *c : {"copy", "cut", "clr"}) EXPECT_EQ(enabled(ed, c), 1) << c;
  run(ed, "clr");
  EXPECT_EQ(text_of(ed), "");
  object_free(ed);

  auto *owner = (CommandOwner *)object_alloc(command_owner_class());
  owner->clears = 0;
  ed = jed_new(&owner->ob, 1);
  object_method(ed, gensym("settext"), (void *)"kept", gensym("utf-8"));
  run(ed, "selectall");
  run(ed, "clr");
  EXPECT_EQ(owner->clears, 1);
  // Without an owner, the same two commands emptied the text above.
  EXPECT_EQ(text_of(ed), "kept") << "the owner's answer stands";
  EXPECT_EQ(enabled(ed, "copy"), 7) << "the owner decided";
  EXPECT_EQ(enabled(ed, "cut"), 1) << "the editor decides";
  object_free(ed);
  object_free(owner);
}

TEST_F(JedWindow, FindWrapsBothWaysIgnoringCase) {
  t_object *ed = jed_new(nullptr, 1);
  object_method(ed, gensym("settext"), (void *)"Foo bar foo BAR fOO", gensym("utf-8"));
  FindComponent &bar = *jed_getframe(ed)->getFindBar();
  bar.setFindText("foo");
  JedCodeEditorComponent &e = surface(ed).getEditor();
  // The hits start at 0, 8 and 16. Going forward, the search wraps from 16 to 0, and going
  // backward from 0 to 16; the return key acts like the next button.
  struct {
    const char *message;
    int start;
  } steps[] = {{"findnextclicked", 0},  {"findnextclicked", 8},  {"findreturnkeypressed", 16},
               {"findnextclicked", 0},  {"findprevclicked", 16}, {"findprevclicked", 8},
               {"findprevclicked", 0},  {"findprevclicked", 16}};
  for (const auto &s : steps) {
    object_method(ed, gensym(s.message));
    EXPECT_EQ(e.getHighlightedRegion(), juce::Range<int>(s.start, s.start + 3)) << s.message << " " << s.start;
    // The caret sits at the end of the hit, so a backward search has to skip the hit that is
    // already selected: with the caret at 19, the previous one is at 8.
    EXPECT_EQ(e.getCaretPos().getPosition(), s.start + 3);
  }
  bar.setFindText("absent");
  object_method(ed, gensym("findnextclicked"));
  // The last step left 16 to 19 selected, and a failed search must not move it.
  EXPECT_EQ(e.getHighlightedRegion(), juce::Range<int>(16, 19)) << "no hit changes nothing";
  // "find" shows the bar on top; Escape in the editor hides it.
  t_atom rv;
  object_method_typed(ed, gensym("find"), 0, nullptr, &rv);
  EXPECT_TRUE(bar.isVisible());
  e.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
  EXPECT_FALSE(bar.isVisible());
}

// Character positions, past multibyte characters too; non-ASCII needles fold.
TEST(JedFind, SearchIgnoresCaseInCharacterPositions) {
  // The literals are split after the escapes because a following a or A would be read as another
  // hex digit. The text has 23 characters, with hits for "va" at 3 and 10.
  const juce::String text = juce::String::fromUTF8("\xc3\x87" "a va, \xc3\xa7" "A VA, caf\xc3\xa9 CAF\xc3\x89");
  struct {
    const char *needle;
    bool forward;
    // A forward hit starts at from or later; a backward hit has to end there or before. So "va" at
    // 10 to 12 is found backward from 12, but from 11 the answer is 3. Neither function wraps, and
    // -1 means no hit.
    int from, at;
  } cases[] = {{"va", true, 0, 3},       {"va", true, 4, 10},      {"VA", true, 11, -1},
               {"\xc3\xa7" "a", true, 0, 0}, {"\xc3\xa7" "a", true, 1, 7}, {"caf\xc3\xa9", true, 0, 14},
               {"caf\xc3\xa9", true, 15, 19}, {"va", false, 13, 10}, {"va", false, 12, 10},
               {"va", false, 11, 3},      {"va", false, 4, -1},     {"\xc3\xa7" "a", false, 20, 7},
               {"CAF", false, 23, 19},   {"", true, 0, -1},        {"longer than the text itself", false, 23, -1}};
  for (const auto &c : cases) {
    const juce::String needle = juce::String::fromUTF8(c.needle);
    const int at = c.forward ? jed_findforward(text, needle, c.from) : jed_findbackward(text, needle, c.from);
    EXPECT_EQ(at, c.at) << c.needle << (c.forward ? " forward from " : " backward before ") << c.from;
  }
}

TEST_F(JedWindow, SelectLineSelectsTheWholeLineUpTo1000Characters) {
  t_object *ed = jed_new(nullptr, 1);
  std::string text;
  for (int i = 1; i <= 14; i++) text += "line " + std::to_string(i) + "\n";
  text += std::string(1200, 'x') + "\n";
  object_method(ed, gensym("settext"), (void *)text.c_str(), gensym("utf-8"));
  JedCodeEditorComponent &e = surface(ed).getEditor();
  juce::CodeDocument &doc = surface(ed).getDocument();
  auto line_range = [&](int line) {
    // Lines count from 0 here, while the message counts from 1. trimEnd takes off the line break,
    // which is not part of the selection.
    const int start = juce::CodeDocument::Position(doc, line, 0).getPosition();
    return juce::Range<int>(start, start + doc.getLine(line).trimEnd().length());
  };
  for (t_qor_int n : {0, 1}) {
    object_method(ed, gensym("selectline"), (void *)(intptr_t)n);
    EXPECT_EQ(e.getHighlightedRegion(), line_range(0)) << n;
  }
  object_method(ed, gensym("selectline"), (void *)(intptr_t)12);
  EXPECT_EQ(e.getHighlightedRegion(), line_range(11));
  object_method(ed, gensym("selectline"), (void *)(intptr_t)15);
  EXPECT_EQ(e.getHighlightedRegion().getLength(), 1000);
}

TEST_F(JedWindow, StatusLineReadsTheLineOfAnErrorStatusInAnyCase) {
  struct {
    const char *status;
    int line;
  } cases[] = {{"error at line 12: unexpected", 12}, {"Error at LINE 7: x", 7}, {"no number at line x", 0},
               {"line", 0},                          {"syntax error", 0},       {"line 3", 3}};
  for (const auto &c : cases) EXPECT_EQ(JedLineComponent::errorStatusLine(c.status), c.line) << c.status;

  OwnedEditor o(nullptr);
  std::string text;
  for (int i = 1; i <= 20; i++) text += "row " + std::to_string(i) + "\n";
  object_method(o.ed, gensym("settext"), (void *)text.c_str(), gensym("utf-8"));
  JedLineComponent &status = *jed_getframe(o.ed)->getLineComponent();
  // The status line asks the owner for its text, so changing the owner's field is enough.
  o.owner->status = "error at line 12: unexpected";
  EXPECT_EQ(status.getErrorStatus(), "error at line 12: unexpected");
  status.selectErrorStatusLine();
  EXPECT_EQ(surface(o.ed).getEditor().getCaretPos().getLineNumber(), 11);
  EXPECT_EQ(surface(o.ed).getEditor().getHighlightedRegion().getLength(), 6);
}

// The folder comes from the build as a macro, and the bundle has to be in it before the test runs.
const std::string kBundle = std::string(QOR_TEST_BUNDLE_DIR) + "/clipext.qvo";

TEST_F(JedWindow, NewFromPlainTextOpensAnUntitledEditorAlsoFromABundle) {
  t_qor_bundle *bundle = bundle_create(kBundle.c_str());
  ASSERT_NE(bundle, nullptr) << kBundle;
  char why[BUNDLE_ERROR_CHARS];
  // The code must be loaded before a function can be looked up in it; why carries the reason into
  // the failure text.
  ASSERT_EQ(bundle_loadexecutable(bundle, why, sizeof why), 0) << why;
  auto fromBundle = (void (*)(void))bundle_getfunction(bundle, "clipext_newfrom");
  ASSERT_NE(fromBundle, nullptr);
  // Does the same from the test's own code, so that both callers run through one loop. It captures
  // nothing, so the plus sign below can turn it into a plain function pointer like the bundle's.
  auto fromHere = [] {
    t_object *clip = (t_object *)object_new(gensym("nobox"), gensym("clipboard"));
    object_method(clip, gensym("newfrom"));
    object_free(clip);
  };
  struct {
    const char *how;
    void (*run)(void);
    const char *text;
  } cases[] = {{"here", +fromHere, "plain text \xc3\xa9\nsecond line"}, {"bundle", fromBundle, "from a bundle"}};
  for (const auto &c : cases) {
    clipboard_settext(c.text);
    // Taken anew in each round, since the editor from the round before is still open.
    const std::set<t_object *> before = editors();
    c.run();
    t_object *ed = new_editor(before);
    ASSERT_NE(ed, nullptr) << c.how;
    EXPECT_EQ(text_of(ed), c.text) << c.how;
    // The title has to begin with the word; what follows it may differ between editors.
    EXPECT_EQ(std::string(object_attr_getsym(ed, gensym("title"))->s_name).find("Untitled"), 0u) << c.how;
    EXPECT_EQ(object_attr_getsym(ed, gensym("filename")), gensym("")) << c.how;
  }
  // The bundle is released after the last call through fromBundle, which points into its code.
  bundle_release(bundle);
}

}  // namespace
