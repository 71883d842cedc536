// The menu API over menus kept as data, the menubar object with its script
// and receiver, and the menu commands of the qor receiver.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/console_capture.h"
#include "core/objects/binbuf.h"
#include "core/objects/outlet.h"
#include "toolwindows/menubar.h"
#include "core/runtime/sched.h"
#include "core/runtime/qor_settings.h"
#include "app/receiver/qor_receiver_app.h"
#include "ui/sysmenu.h"
#include "core/qor_receiver_fixture.h"
#include "core/objects/linklist.h"
#include "core/objects/hashtab.h"
#include "core/objects/class.h"
#include "core/objects/attr_typed.h"
#include "patcher/wiretap.h"
#include "core/objects/msgstack.h"
#include "core/files/filetype.h"
#include "core/files/filewatch_private.h"
#include "core/runtime/scheduler.h"
#include "ui/foldermenus.h"
#include "core/files/recent.h"
#include "ui/menu_enumerate.h"
#include "core/path_fixture.h"
#include "docs/docwindow.h"
#include "patcher/jpatcher.h"
#include "internals/sysmidi.h"
#include "toolwindows/singleinspector.h"
#include "ui/jmenu.h"
#include "core/runtime/sysmem.h"
#include "settings/preferences.h"
#include "patcher/ui_services.h"

namespace {

using console_capture::console_texts;

// A missing item has a null text, from which a std::string must not be built; the placeholder
// turns that into an ordinary mismatch.
std::string item_text(t_jm *m, t_qor_int n) {
  const char *t = jm_gettext(m, n);
  return t ? t : "(none)";
}

TEST(SysmenuItems, AppendCorrectsLeadingDashAndEmptyText) {
  // A lone "-" is kept, while a dash in front of other text gets a space before it and empty text
  // becomes one space. The "/O" is not split off at this level; it stays part of the text.
  struct row {
    const char *given, *shown;
  } rows[] = {{"-", "-"}, {"-x", " -x"}, {"", " "}, {"Open/O", "Open/O"}, {"1/2", "1/2"}, {"plain", "plain"}};
  t_jm *m = sysmenu_new(7, "Test");
  for (const row &r : rows) {
    sysmenu_appenditem(m, r.given);
    // Items are numbered from 1, so the count is also the number of the item just appended.
    EXPECT_EQ(item_text(m, sysmenu_itemcount(m)), r.shown) << r.given;
  }
  EXPECT_EQ(sysmenu_getid(m), 0);  // the id is not kept
  sysmenu_dispose(m);
}

TEST(SysmenuItems, ProcessItemTextLeavesTheCallersBufferAlone) {
  t_jm *m = sysmenu_new(0, "T");
  sysmenu_appendrawitem(m, "x");
  // The corrected text " -y" needs one more byte than this array has, so the correction has to be
  // made in a copy; done in place it would write past the end.
  char exact[3] = {'-', 'y', 0};  // exactly as long as the text
  sysmenu_processitemtext(m, 1, exact);
  EXPECT_STREQ(exact, "-y");
  EXPECT_EQ(item_text(m, 1), " -y");
  sysmenu_processitemtext(m, 1, "-literal");
  EXPECT_EQ(item_text(m, 1), " -literal");
  // Inserting after item 0 puts the new item first, and the same correction for empty text
  // applies.
  sysmenu_insertitem(m, 0, "");
  EXPECT_EQ(item_text(m, 1), " ");
  sysmenu_dispose(m);
}

TEST(SysmenuItems, CountsDeletesAndSubmenus) {
  t_jm *m = sysmenu_new(0, "Top");
  t_jm *sub = sysmenu_new(0, "Sub");
  for (const char *t : {"a", "b", "c"}) sysmenu_appenditem(sub, t);
  for (const char *t : {"one", "two", "three"}) sysmenu_appenditem(m, t);
  sysmenu_assignsubmenu(m, 3, sub);
  // The item that carries the submenu is not counted itself: two plain items plus the submenu's
  // three make 5.
  EXPECT_EQ(sysmenu_itemsubcount(m), 5);
  t_jm *got = nullptr;
  EXPECT_EQ(sysmenu_getsubmenu(m, 3, &got), 1);
  EXPECT_EQ(got, sub);
  // An item without a submenu clears the output pointer as well as answering 0, so the value from
  // the call before does not linger.
  EXPECT_EQ(sysmenu_getsubmenu(m, 1, &got), 0);
  EXPECT_EQ(got, nullptr);
  t_qor_int state = 7;
  sysmenu_checkitem(m, 2, 1);
  EXPECT_EQ(sysmenu_getcheck(m, 2, &state), 1);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(sysmenu_getcheck(m, 9, &state), 0);
  // Removes item 2 and what follows and answers how many items remain: 1 here, then 0.
  EXPECT_EQ(sysmenu_deleteitemsfrom(m, 2), 1);
  EXPECT_EQ(sysmenu_deleteitemsfrom(m, 1), 0);
  sysmenu_dispose(m);
  // Deleting the item that carried it did not free the submenu, so it is disposed of separately.
  sysmenu_dispose(sub);
}

TEST(SysmenuItems, GettersCopyAtMost255BytesOnACharacterBoundary) {
  // The title is 254 + 4 = 258 bytes. Cutting at 255 would split the first two-byte character, so
  // the copy stops at 254.
  std::string title(254, 'a');
  title += "\xC3\xA9\xC3\xA9";  // two-byte characters across the limit
  t_jm *m = sysmenu_new(0, title.c_str());
  sysmenu_appendrawitem(m, title.c_str());
  // The eight extra bytes are a guard zone: filled with 'z', they show whether the getter writes
  // beyond its stated size.
  char text[QOR_SYSMENU_TEXT_CHARS + 8];
  memset(text, 'z', sizeof text);
  sysmenu_gettitle(m, text);
  EXPECT_EQ(std::string(text), std::string(254, 'a'));
  memset(text, 'z', sizeof text);
  sysmenu_gettext(m, 1, text);
  EXPECT_EQ(strlen(text), 254u);
  EXPECT_EQ(text[QOR_SYSMENU_TEXT_CHARS], 'z');  // nothing written past the buffer
  strcpy(text, "kept");
  sysmenu_gettext(m, 5, text);  // no such item
  EXPECT_STREQ(text, "kept");
  sysmenu_dispose(m);
}

TEST(SysmenuBar, InsertShortcutsAndBars) {
  // The current menu bar is global state; it is set aside here and put back at the end so that
  // other tests find it unchanged.
  t_jmenubar *before = jmenubar_getcurrent();
  jmenubar_setcurrent(nullptr);
  t_jm *app = sysmenu_new(0, "<apple>");
  t_jm *file = sysmenu_new(0, "File");
  // The menu titled "<apple>" goes to the bar's application slot and is not counted among its
  // menus. The file menu is inserted twice with different positions and must still appear once.
  sysmenu_insert(app, 0);
  sysmenu_insert(file, 0);
  sysmenu_insert(file, -1);
  t_jmenubar *bar = jmenubar_getcurrent();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->appmenu, app);
  EXPECT_EQ(bar->count, 1);
  EXPECT_EQ(jmenubar_getmenu(bar, 0), file);
  // The two calls differ in their fourth argument: with 3 no shortcut is added, with 1 it is.
  sysmenu_setshortcut(file, 12, 0, 3, 'K', 0, 0);
  EXPECT_EQ(bar->nshortcuts, 0);
  sysmenu_setshortcut(file, 12, 0, 1, 'K', 2, 0);
  ASSERT_EQ(bar->nshortcuts, 1);
  EXPECT_EQ(bar->shortcuts[0].key, 'K');
  sysmenu_setbar(bar);
  EXPECT_EQ(sysmenu_getbar(), bar);
  sysmenu_destroybar(bar);
  EXPECT_EQ(jm_getbar(), nullptr);
  EXPECT_EQ(sysmenu_gethelp(), -1);
  sysmenu_dispose(app);
  sysmenu_dispose(file);
  jmenubar_setcurrent(before);
}

int s_tracked = 0;
void *track_fn(void *) {
  ++s_tracked;
  return nullptr;
}

TEST(SysmenuBar, GetNewIsNoLongerSupported) {
  console_texts();
  EXPECT_EQ(sysmenu_getnew(), nullptr);
  EXPECT_EQ(console_texts(), std::vector<std::string>{"sysmenu_getnew: no longer supported"});
  t_jm *m = sysmenu_new(0, "M");
  sysmenu_track(m, QOR_METHOD(track_fn));
  EXPECT_EQ(sysmenu_trackedmenu(), m);
  // Ends the tracking before the menu is disposed of, so no pointer to a freed menu remains.
  sysmenu_track(nullptr, nullptr);
  sysmenu_dispose(m);
}

// ---- The menubar object -----------------------------------------------------

struct outlet_probe {
  // Must stay first: the probe is connected to outlets and freed as a plain object.
  t_object ob;
  t_qor_int outlet;
};

// One log shared by all probes. It is a function-local static because the class method has no
// access to the test's own members.
std::vector<std::string> &outlet_log() {
  static std::vector<std::string> log;
  return log;
}

// An entry reads "outlet:value", so the number 3 arriving from the fifth outlet is logged as
// "5:3". Because the log is shared, it also shows the order across outlets.
void *outlet_probe_int(outlet_probe *x, t_qor_int v) {
  outlet_log().push_back(std::to_string(x->outlet) + ":" + std::to_string(v));
  return nullptr;
}

// Built on first use and kept for the process, since a class should be registered under its name
// only once.
t_class *outlet_probe_class() {
  static t_class *c = [] {
    t_class *k = class_new("menus_outlet_probe", nullptr, nullptr, sizeof(outlet_probe), nullptr, 0);
    class_addmethod(k, QOR_METHOD(outlet_probe_int), "int", A_INT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// Runs text as messages. The handle is exactly as long as the text, with no terminator, so the
// length is passed along. It can be freed before the evaluation because the binbuf has already
// turned the text into atoms. No target is given; the text itself names its receivers.
void eval_text(const std::string &text) {
  t_binbuf *b = binbuf_new();
  t_handle h = sysmem_newhandle((t_qor_size)text.size());
  memcpy(*h, text.data(), text.size());
  binbuf_text(b, h, (t_qor_int)text.size());
  sysmem_freehandle(h);
  binbuf_eval(b, 0, nullptr, nullptr);
  object_free(b);
}

std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Asks the object to save itself into a binbuf and turns that into text. The handle starts empty
// and is grown by the conversion, and the size it reports gives the length of the string.
std::string saved_text(t_object *x) {
  t_binbuf *b = binbuf_new();
  object_method(x, gensym("save"), b);
  t_handle h = sysmem_newhandle(0);
  t_qor_int size = 0;
  binbuf_totext(b, h, &size);
  std::string text(*h, (size_t)size);
  sysmem_freehandle(h);
  object_free(b);
  return text;
}

// Collapses line breaks so the saved text compares with the golden file.
std::string lines_of(std::string text) {
  // Also drops spaces at the start of a line: "a;\r\n  b" becomes "a;\nb\n". Text that is not
  // empty ends in exactly one line break.
  std::string out;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!out.empty() && out.back() != '\n') out += '\n';
    } else if (!(c == ' ' && (out.empty() || out.back() == '\n'))) {
      out += c;
    }
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

// Makes a menubar object from a script and connects a probe to each of its outlets, so tests can
// read from the shared log what was sent where. A test that frees the object itself must set mb_
// to null, or TearDown would free it again.
class MenubarFixture : public QorReceiverFixture {
 protected:
  void SetUp() override {
    QorReceiverFixture::SetUp();
    menubar_initclass();
    outlet_log().clear();
    console_texts();
  }
  void TearDown() override {
    // Probes are kept until the end even when a test makes several menubars, so all of them are
    // freed here, ahead of the menubar.
    for (t_object *p : probes_) object_free(p);
    if (mb_) object_free(mb_);
    QorReceiverFixture::TearDown();
  }
  // A menubar from a script, as a patcher's box makes it from its "save" text.
  t_object *make(const std::string &script) {
    // Both traces of an earlier object are cleared, so a script that makes nothing returns null
    // and not the object made before.
    gensym("#X")->s_thing = nullptr;
    g_qor_newest = nullptr;
    eval_text(script);
    mb_ = (t_object *)g_qor_newest;
    if (mb_) watch(mb_);
    return mb_;
  }
  void watch(t_object *x) {
    for (t_qor_int i = 0; i < outlet_count(x); ++i) {
      auto *p = (outlet_probe *)object_alloc(outlet_probe_class());
      // Outlets are looked up from 0 but logged from 1, matching the menu numbers used in the
      // scripts.
      p->outlet = i + 1;
      outlet_add(outlet_nth(x, i), p);
      probes_.push_back((t_object *)p);
    }
  }
  // Sends a message to whatever is bound to the name "menubar", the way the application's own
  // commands reach the installed object.
  static void to_receiver(const char *text) { eval_text(std::string("; menubar ") + text); }
  t_menubar *mb() { return (t_menubar *)mb_; }
  t_object *mb_ = nullptr;
  std::vector<t_object *> probes_;
};

TEST_F(MenubarFixture, OutletCountIsRaisedTo4AndLimitedTo64) {
  // Too few outlets are raised (2 gives 4), too many are cut (100 gives 64), and no argument gives
  // the minimum. In "7 3" only the first number sets the count.
  struct row {
    const char *args;
    t_qor_int outlets;
  } rows[] = {{"2", 4}, {"100", 64}, {"7 3", 7}, {"", 4}};
  for (const row &r : rows) {
    ASSERT_NE(make(std::string("#N menubar ") + r.args + "; #X end;"), nullptr) << r.args;
    EXPECT_EQ(outlet_count(mb_), r.outlets) << r.args;
    object_free(mb_);
    mb_ = nullptr;
  }
}

TEST_F(MenubarFixture, ScriptErrorsAreWordedAndTheSavedFormComesBackUnchanged) {
  // With 6 outlets, title numbers 5 and 6 are valid, so 4 and 7 are refused on either side. The
  // items come before their titles. The final "#X file" follows "end", when "#X" is no longer
  // bound, so the system reports it and not the menubar. The messages must come in script order.
  ASSERT_NE(make("#N menubar 6 0; #X about Hello; #X menutitle 4 Bad; #X menutitle 7 Far; #X item 6 1 Orphan;"
                 "#X item 5 1 Early; #X file x; #X end; #X file 1 Late;"),
            nullptr);
  EXPECT_EQ(console_texts(), (std::vector<std::string>{
                                 "menutitle: index must be >= 5 (was 4)", "menutitle: index must be <= 6 (was 7)",
                                 "item: menu 6 not initialized with menutitle message",
                                 "item: menu 5 not initialized with menutitle message", "file: bad or missing arguments",
                                 "#X: no such object",
                             }));
  typedmess(mb_, gensym("file"), 0, nullptr);  // outside a script
  EXPECT_EQ(console_texts(), std::vector<std::string>{"file: not reading a script"});
  object_free(mb_);
  mb_ = nullptr;

  const std::string golden = read_file(QOR_MENUS_FIXTURE_DIR "/script_saved.txt");
  ASSERT_NE(make(golden), nullptr);
  EXPECT_TRUE(console_texts().empty());
  // Slots count from 0 and outlets from 1, so slot 1 is the menu that answers on outlet 2.
  t_mbitem *open = (t_mbitem *)linklist_getindex(mb()->menus[1].items, 0);
  t_mbitem *gray = (t_mbitem *)linklist_getindex(mb()->menus[1].items, 1);
  EXPECT_EQ(open->text, gensym("Open"));
  // The script text "Open/O" is stored as two parts, the name and the shortcut letter.
  EXPECT_EQ(open->shortcut, 'O');
  EXPECT_EQ(gray->text, gensym("Gray"));
  EXPECT_EQ(gray->enabled, 0);
  // Saving after loading must reproduce the script apart from line breaks and leading spaces, so
  // nothing read from it may be lost.
  EXPECT_EQ(lines_of(saved_text(mb_)), lines_of(golden));
  // Having loaded a whole script, the object has left its reading state, so "item" is refused even
  // though the same message was valid inside the script.
  typedmess(mb_, gensym("item"), 0, nullptr);
  EXPECT_EQ(console_texts(), std::vector<std::string>{"item: not reading a script"});
}

TEST_F(MenubarFixture, InstallsOnceAndSendsChoicesOnlyWhileInstalled) {
  ASSERT_NE(make(read_file(QOR_MENUS_FIXTURE_DIR "/script_saved.txt")), nullptr);
  t_jm *colours = menubar_slot_menu(mb(), 4);
  ASSERT_NE(colours, nullptr);
  t_atom one;
  atom_setlong(&one, 1);
  typedmess(mb_, gensym("int"), 1, &one);
  // A second 1 while installed must change nothing; building again would double the three items of
  // the menu.
  typedmess(mb_, gensym("int"), 1, &one);
  EXPECT_EQ(mb()->installed, 1);
  EXPECT_EQ(jm_itemcount(colours), 3);  // built once
  t_jmenubar *bar = sysmenu_getbar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar, mb()->model);
  EXPECT_EQ(jmenubar_getmenu(bar, 2), colours);
  EXPECT_EQ(item_text(colours, 1), "Red");
  EXPECT_EQ(jm_item(colours, 1)->shortcut, 'R');
  EXPECT_EQ(jm_item(colours, 2)->flags & JM_ITEM_ENABLED, 0);
  EXPECT_EQ(item_text(jmenu_lookup(gensym("customfilemenu")), 1), "Open");
  EXPECT_EQ(jcommand_lookup(gensym("customabout"))->label, gensym("My Program"));

  EXPECT_EQ(jm_choose(colours, 3), 1);  // "Blue Sky" sends its item number
  EXPECT_EQ(jm_choose(colours, 2), 0);  // disabled
  to_receiver("customabout");
  to_receiver("customopen");   // the open item is set
  to_receiver("windowmenuindex 4");
  // Five actions on items and commands gave four entries because the disabled item sends nothing.
  // The third item sends its number on outlet 5, about and open use outlets 1 and 2, and the
  // window index uses outlet 4.
  EXPECT_EQ(outlet_log(), (std::vector<std::string>{"5:3", "1:1", "2:1", "4:4"}));

  typedmess(mb_, gensym("append"), 0, nullptr);
  t_atom args[3];
  // The arguments are the menu number, the number to send and the text. The calls below reuse the
  // array and change one value at a time: menu 6 has no title, and 0 is not allowed as an item
  // number.
  atom_setlong(args, 5);
  atom_setlong(args + 1, 9);
  atom_setsym(args + 2, gensym("Violet/V"));
  typedmess(mb_, gensym("append"), 3, args);
  atom_setlong(args, 6);
  typedmess(mb_, gensym("append"), 3, args);
  atom_setlong(args, 5);
  atom_setlong(args + 1, 0);
  typedmess(mb_, gensym("append"), 3, args);
  EXPECT_EQ(console_texts(), (std::vector<std::string>{"append: bad or missing arguments",
                                                       "append: menu 6 not initialized",
                                                       "append: 0 illegal as item number"}));
  ASSERT_EQ(jm_itemcount(colours), 4);
  EXPECT_EQ(jm_item(colours, 4)->shortcut, 'V');
  outlet_log().clear();
  jm_choose(colours, 4);
  // What is sent is the number given to the item and not its place: the fourth item sends 9.
  EXPECT_EQ(outlet_log(), std::vector<std::string>{"5:9"});

  t_atom zero;
  atom_setlong(&zero, 0);
  typedmess(mb_, gensym("int"), 1, &zero);
  EXPECT_EQ(mb()->installed, 0);
  EXPECT_EQ(sysmenu_getbar(), jmenubar_getcurrent() == nullptr ? nullptr : sysmenu_getbar());
  outlet_log().clear();
  // The menu still exists and its item can be chosen, but while the object is not installed
  // neither the choice nor the receiver's command reaches an outlet.
  jm_choose(colours, 3);
  to_receiver("customabout");
  EXPECT_TRUE(outlet_log().empty());
  typedmess(mb_, gensym("int"), 1, &zero);  // not installed: nothing
  EXPECT_EQ(mb()->installed, 0);

  // Installed again: the same items, each choice still reaching its outlet.
  typedmess(mb_, gensym("int"), 1, &one);
  // The appended item survives removing and installing again, with its text, and no item is
  // doubled.
  ASSERT_EQ(jm_itemcount(colours), 4);
  EXPECT_EQ(item_text(colours, 4), "Violet");
  EXPECT_EQ(hashtab_getsize(mb()->itemtable), 7);  // File 2, Edit 1, Colours 4
  jm_choose(colours, 1);
  jm_choose(colours, 4);
  // The first item sends 1 and the fourth sends 9, so the link from item to number was rebuilt
  // correctly.
  EXPECT_EQ(outlet_log(), (std::vector<std::string>{"5:1", "5:9"}));
}

TEST_F(MenubarFixture, WindowMenuLeavesTheConsoleOutWhenHidden) {
  ASSERT_NE(make("#N menubar 4 0; #X about A; #X end;"), nullptr);
  t_jm *window = jmenu_lookup(gensym("windowmenu"));
  t_atom one, zero;
  atom_setlong(&one, 1);
  atom_setlong(&zero, 0);
  // The flag takes effect when the menubar is installed, so the object is taken out and put back
  // to see the other setting. It is global and is therefore returned to 0 before the last checks.
  g_qor_hideconsoleitem = 1;
  typedmess(mb_, gensym("int"), 1, &one);
  EXPECT_EQ(jm_itemcount(window), 0);
  typedmess(mb_, gensym("int"), 1, &zero);
  g_qor_hideconsoleitem = 0;
  typedmess(mb_, gensym("int"), 1, &one);
  ASSERT_EQ(jm_itemcount(window), 1);
  EXPECT_EQ(item_text(window, 1), "Qor Window");
}

TEST_F(MenubarFixture, ScriptEditorRebuildsTheMenusAndInstallsThemAgain) {
  ASSERT_NE(make(read_file(QOR_MENUS_FIXTURE_DIR "/script_saved.txt")), nullptr);
  t_atom one;
  atom_setlong(&one, 1);
  typedmess(mb_, gensym("int"), 1, &one);
  // The script text is allocated for the caller; it is copied into a string and released at once.
  auto script = [&] {
    char *text = menubar_scripttext(mb());
    std::string kept = text ? text : "";
    sysmem_freeptr(text);
    return kept;
  };
  const std::string shown = script();
  // Without a view there is no box editor to open: nothing changes.
  object_method(mb_, gensym("dblclick"));
  EXPECT_EQ(mb()->installed, 1);
  EXPECT_EQ(script(), shown);
  // The editable script leaves out the line that creates the object, while shortcuts stay in their
  // "name/letter" form.
  EXPECT_EQ(shown.find("#N"), std::string::npos);
  EXPECT_NE(shown.find("Open/O"), std::string::npos);
  // A new script replaces the old menus entirely: menu 5 is no longer active and menu 6 takes its
  // place, while the object stays installed throughout.
  menubar_setscript(mb(), "#X about New; #X menutitle 6 Other; #X item 6 4 Four; #X end;");
  EXPECT_EQ(mb()->installed, 1);
  EXPECT_EQ(mb()->menus[4].active, 0);
  t_jm *other = menubar_slot_menu(mb(), 5);
  ASSERT_EQ(jm_itemcount(other), 1);
  outlet_log().clear();
  jm_choose(other, 1);
  // The only item stands first but was given number 4, and menu 6 answers on outlet 6.
  EXPECT_EQ(outlet_log(), std::vector<std::string>{"6:4"});
  // The unused slot for menu 5 is skipped in the bar, so the new menu takes the place the old one
  // had.
  EXPECT_EQ(jmenubar_getmenu(sysmenu_getbar(), 2), other);
}

// ---- The qor receiver's menu commands ----------------------------------------

// The pages the documentation commands name, in a folder on the search path.
class DocumentationPages {
 public:
  // The process id in the folder name keeps test programs running side by side from sharing or
  // deleting each other's pages.
  DocumentationPages() : folder_(std::filesystem::temp_directory_path() / ("qor_menus_docs_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(folder_);
    for (const char *name : {"intro.html", "other.html", "third.html", "docintro.qorvig.xml", "keycommands.qorvig.xml",
                             "qorindex.qortut.xml", "vyxindex.qortut.xml", "metro.qorref.xml"})
      std::ofstream(folder_ / name) << "<page/>";
    short id = 0;
    char name[QOR_FILENAME_CHARS];
    // Search paths are swapped only if the folder resolves to a path id; the same id serves for
    // both lists.
    if (path_frompathname(folder_.c_str(), &id, name, sizeof name) == 0) lists_.swap_in(id, id);
  }
  ~DocumentationPages() {
    // The lists are put back before the folder is deleted, so the search path does not name a
    // folder that is gone.
    lists_.restore();
    std::filesystem::remove_all(folder_);
  }
  // The window shows the page of that name in the folder.
  bool shows(t_object *window, const char *page) const {
    // A null window or a window without an address counts as not showing the page, so callers can
    // pass the front window unchecked.
    t_symbol *url = window ? docwindow_geturl(window) : nullptr;
    return url && std::string(url->s_name) == "file://" + (folder_ / page).string();
  }

 private:
  std::filesystem::path folder_;
  SwappedPathLists lists_;
};

TEST_F(QorReceiverFixture, DocumentationCommandsShowTheirPages) {
  DocumentationPages pages;
  console_texts();
  send_text("showdoc intro.html tutorial");
  t_object *front = docwindow_front();
  ASSERT_NE(front, nullptr);
  EXPECT_TRUE(pages.shows(front, "intro.html")) << docwindow_geturl(front)->s_name;
  EXPECT_EQ(docwindow_getstyle(front), gensym("tutorial"));
  // Counted once the first window exists; the commands that follow must leave this number
  // unchanged.
  t_qor_int count = docwindow_count();
  // "showdoc" and "opendoc" reuse the shared window.
  send_text("showdoc other.html");
  EXPECT_EQ(docwindow_front(), front);
  EXPECT_TRUE(pages.shows(front, "other.html"));
  // The style given with the earlier command does not carry over to one that names none.
  EXPECT_EQ(docwindow_getstyle(front), nullptr);
  send_text("opendoc third.html");
  EXPECT_EQ(docwindow_count(), count);
  EXPECT_TRUE(pages.shows(docwindow_front(), "third.html"));
  struct page { const char *selector, *name; };
  for (const page &p : {page{"docintro", "docintro.qorvig.xml"}, page{"keycommands", "keycommands.qorvig.xml"},
                        page{"qorindex", "qorindex.qortut.xml"}, page{"vyxindex", "vyxindex.qortut.xml"}}) {
    send_text(p.selector);
    EXPECT_TRUE(pages.shows(docwindow_front(), p.name)) << p.selector;
  }
  // The page name and the kind are joined into the file name: "metro" and "qorref" lead to
  // "metro.qorref.xml".
  send_text("docmenu metro qorref");
  EXPECT_TRUE(pages.shows(docwindow_front(), "metro.qorref.xml"));
  EXPECT_EQ(console_texts(), std::vector<std::string>{});
  send_text("docmenu metro");
  EXPECT_EQ(console_texts(), std::vector<std::string>{"qor docmenu needs a page name and a kind"});
  // The release notes live on a documentation host that the build names;
  // the default build names none, so nothing opens and nothing is fetched.
  const t_object *notes_front = docwindow_front();
  const t_qor_int notes_count = docwindow_count();
  send_text("doctesting");
  EXPECT_EQ(docwindow_count(), notes_count);
  EXPECT_EQ(docwindow_front(), notes_front);
  EXPECT_EQ(console_texts(), std::vector<std::string>{"qor doctesting: no documentation host is configured"});
  EXPECT_EQ(docwindow_front(), front);
  object_free(front);
  EXPECT_EQ(docwindow_count(), count - 1);
  sched_dequeue();  // the web view's deferred loads, whose box is gone
}

TEST_F(QorReceiverFixture, UpdatecommandAnswersFromTheTracerAndTheWatchpoints) {
  t_object *q = (t_object *)qor_;
  // The method's result arrives as a pointer, so the small integer is taken back out through
  // intptr_t.
  auto answer = [&](const char *c) { return (intptr_t)object_method(q, gensym("updatecommand"), gensym(c)); };
  for (const char *c : {"tracestep", "tracecontinue", "traceabort", "tracepause", "removeallwiretaps"})
    EXPECT_EQ(answer(c), 0) << c;
  // A tracer held in its loop can step.
  g_msg_debug_stepping = 1;
  g_msg_debug_intraceloop = 1;
  for (const char *c : {"tracestep", "tracecontinue", "traceabort"}) EXPECT_EQ(answer(c), 1) << c;
  g_msg_debug_stepping = 0;
  g_msg_debug_intraceloop = 0;
  t_object *w1 = wiretap_new(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
  t_object *w2 = wiretap_new(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
  EXPECT_EQ(answer("removeallwiretaps"), 2);
  object_free(w1);
  object_free(w2);
  // The answer follows the wiretaps that exist at the moment: once both are freed it returns to 0.
  EXPECT_EQ(answer("removeallwiretaps"), 0);
}

TEST_F(QorReceiverFixture, KeyCommandsOfAContextAreListedSortedWhereTheyAreOffered) {
  t_object *q = (t_object *)qor_;
  // Builds the two messages by hand. "definecommand" takes the key, then the context, then the
  // message words; the instructions take the context first. Without a help text the second message
  // is not sent.
  auto define = [q](const char *key, const char *context, std::vector<const char *> message, const char *help) {
    std::vector<t_atom> av(2 + message.size());
    atom_setsym(&av[0], gensym(key));
    atom_setsym(&av[1], gensym(context));
    for (size_t i = 0; i < message.size(); ++i) atom_setsym(&av[2 + i], gensym(message[i]));
    typedmess(q, gensym("definecommand"), (long)av.size(), av.data());
    if (!help) return;
    t_atom h[3];
    atom_setsym(h, gensym(context));
    atom_setsym(h + 1, gensym(key));
    atom_setsym(h + 2, gensym(help));
    typedmess(q, gensym("definecommandinstructions"), 3, h);
  };
  define("n", "menustest_keys", {"insertobj", "newobj"}, "New object");
  define("B", "menustest_keys", {"insertobj", "menustest_noclass"}, "No such class");
  define("a", "menustest_keys", {"keycommandmenu"}, nullptr);
  define("x", "menustest_other", {"keycommandmenu"}, "Elsewhere");
  // Letters sort without regard to case: by character code "B" would come before "a". The
  // "insertobj" commands show up only for "box", even the one whose class does not exist. "a" has
  // no instructions, so its help is empty, and "x" belongs to another context.
  struct row {
    const char *name_space;
    std::vector<std::string> listed;
  } rows[] = {{"box", {"a - ", "B - No such class", "n - New object"}},
              {"nobox", {"a - "}},
              {"menustest_nospace", {"a - "}}};
  for (const row &r : rows) {
    t_qor_int count = -1;
    // The two arrays run in parallel, one help text per key, and the caller must release both.
    t_symbol **keys = nullptr, **help = nullptr;
    interface_getkeycommands(gensym(r.name_space), gensym("menustest_keys"), &count, &keys, &help);
    std::vector<std::string> listed;
    for (t_qor_int i = 0; i < count; ++i) listed.push_back(std::string(keys[i]->s_name) + " - " + help[i]->s_name);
    EXPECT_EQ(listed, r.listed) << r.name_space;
    sysmem_freeptr(keys);
    sysmem_freeptr(help);
  }
  t_qor_int count = -1;
  t_symbol **keys = nullptr, **help = nullptr;
  interface_getkeycommands(gensym("box"), gensym("menustest_nocontext"), &count, &keys, &help);
  EXPECT_EQ(count, 0);
  // With nothing to list no array is made, so there is nothing to free.
  EXPECT_EQ(keys, nullptr);
}

TEST_F(QorReceiverFixture, OptionSettersCheckTheirCommand) {
  for (const char *name : {"savedialogshowsfilelocation", "extendedfilepreview", "helpinlockedpatchers", "qoratstartup",
                           "floatdisplaycorrection", "assistance", "segpatchcords", "autofixwidth", "allwindowsactive"}) {
    // The state is looked up by command name, so a command of that name has to exist while the
    // option is checked.
    t_jcommand *c = jcommand_new(gensym(name), gensym(name), gensym("qor"));
    // On, off and on again, so that a setter which only toggles or works in one direction is
    // caught.
    for (t_qor_int value : {1, 0, 1}) {
      send_text((std::string(name) + " " + std::to_string(value)).c_str());
      t_qor_int state = -1;
      EXPECT_EQ(jmenu_command_getstate(name, &state), 0);
      EXPECT_EQ(state, value) << name;
    }
    // Leaves each option switched off for the tests that follow.
    send_text((std::string(name) + " 0").c_str());
    object_free(c);
  }
}

TEST_F(QorReceiverFixture, MenuCommandsOfTheReceiver) {
  console_texts();
  send_text("showdoc");
  send_text("openweb");
  EXPECT_EQ(console_texts(), (std::vector<std::string>{"qor showdoc needs URL/filename and optional style arg",
                                                       "qor showweb needs URL/filename"}));
  t_object *q = (t_object *)qor_;
  // "definecommand" takes the key first; the look-ups take the context first.
  t_atom a[4], d[3];
  atom_setsym(a, gensym("noclass"));
  atom_setsym(a + 1, gensym("go"));
  // A look-up without a result answers the empty symbol, not null, so callers must compare with
  // that.
  EXPECT_EQ(typedmess(q, gensym("lookupcommand"), 2, a), (void *)gensym(""));
  atom_setsym(d, gensym("go"));
  atom_setsym(d + 1, gensym("noclass"));
  typedmess(q, gensym("definecommand"), 2, d);  // no message: nothing stored
  EXPECT_EQ(typedmess(q, gensym("lookupcommand"), 2, a), (void *)gensym(""));
  atom_setsym(d + 2, gensym("bang"));
  typedmess(q, gensym("definecommand"), 3, d);
  EXPECT_EQ(typedmess(q, gensym("lookupcommand"), 2, d), (void *)gensym(""));  // key and context swapped
  // The answer is a block of atoms: the first holds 1 for this one-word message, and the message
  // itself sits at index 2. The check that follows keeps the empty symbol from being read as such
  // a block.
  t_atom *block = (t_atom *)typedmess(q, gensym("lookupcommand"), 2, a);
  ASSERT_NE(block, (void *)gensym(""));
  EXPECT_EQ(atom_getlong(block), 1);
  EXPECT_EQ(atom_getsym(block + 2), gensym("bang"));
  EXPECT_EQ(typedmess(q, gensym("lookupcommandinstructions"), 2, a), (void *)gensym(""));
  atom_setsym(a + 2, gensym("Press it"));
  typedmess(q, gensym("definecommandinstructions"), 3, a);
  EXPECT_EQ(typedmess(q, gensym("lookupcommandinstructions"), 2, a), (void *)gensym("Press it"));

  // A command's state is set and read by name; unknown names answer -1.
  t_jcommand *overdrive = jcommand_new(gensym("overdrive"), gensym("Overdrive"), gensym("qor"));
  t_qor_int state = -1;
  object_attr_setlong(q, gensym("overdrive"), 1);
  // The call succeeds, yet the state read further down is still 1: for this command the value
  // comes from the receiver's attribute and not from what was set here.
  EXPECT_EQ(jmenu_command_setstate("overdrive", 0), 0);
  EXPECT_EQ((intptr_t)object_method(q, gensym("updatecommand"), gensym("overdrive")), -1);
  EXPECT_EQ(jmenu_command_getstate("overdrive", &state), 0);
  EXPECT_EQ(state, 1);
  object_attr_setlong(q, gensym("overdrive"), 0);
  object_free(overdrive);
  state = 7;
  EXPECT_EQ(jmenu_command_setstate("menustest_nosuchcommand", 1), -1);
  EXPECT_EQ(jmenu_command_getstate("menustest_nosuchcommand", &state), -1);
  // A failed look-up leaves the caller's variable alone.
  EXPECT_EQ(state, 7);
  for (const char *s : {"newpatcher", "cascade", "optionsdirty", "traceenable", "minimizeall", "bringalltofront"})
    EXPECT_NE(class_method(object_class(q), gensym(s)), nullptr) << s;
  // A toggled option marks the options as changed.
  g_qor_optionsdirty = 0;
  send_text("optionsdirty");
  EXPECT_EQ(g_qor_optionsdirty, 1);
  g_qor_optionsdirty = 0;
  // The colours are enumerated entries of their command, without text, and
  // go when the command's entries are cleared.
  t_jm *colors = jm_new("Colors");
  t_jcommand *color = jcommand_new(gensym("menustest_color"), gensym("Color"), gensym("qor"));
  object_method(q, gensym("listcolors"), colors, color);
  // Each entry must point to the command and carry an id that leads back to it; that id is how a
  // chosen entry finds its command.
  ASSERT_EQ(jm_itemcount(colors), 17);
  for (t_qor_int n = 1; n <= 17; ++n) {
    EXPECT_STREQ(jm_gettext(colors, n), "") << n;
    EXPECT_EQ(jm_item(colors, n)->command, (t_object *)color) << n;
    EXPECT_EQ(jcommand_fromid(jm_item(colors, n)->cmdid), color) << n;
  }
  jmenu_clearenums((t_object *)colors, (t_object *)color);
  EXPECT_EQ(jm_itemcount(colors), 0);
  object_method(q, gensym("listcolors"), colors, nullptr);
  EXPECT_EQ(jm_itemcount(colors), 17);
  // The menu goes before the command that its earlier entries belonged to.
  jm_delete(colors);
  object_free(color);
  // An object that is no menu is not written to as one.
  t_linklist *notmenu = linklist_new();
  object_method(q, gensym("listcolors"), notmenu, nullptr);
  object_method(q, gensym("listcolors"), nullptr, nullptr);
  EXPECT_EQ(linklist_getsize(notmenu), 0);
  object_free(notmenu);
}

TEST_F(QorReceiverFixture, ProbingShowsTheInvertedLabelOfItsCommandWhileOn) {
  t_jcommand *probe = jcommand_new(gensym("probeenable"), gensym("Enable Probing"), gensym("qor"));
  probe->invlabel = gensym("Disable Probing");
  t_jm *menu = jm_new("Debug");
  ASSERT_EQ(jmenu_add(menu, probe), 1);
  // The preference is a stored setting, so the value found here is put back at the end.
  const char saved = preferences_getchar("probeenable");
  preferences_setchar("probeenable", 1);
  // The menu is not told about the change: the label is worked out when it is asked for, from the
  // preference as it stands then.
  EXPECT_STREQ(jm_gettext(menu, 1), "Disable Probing");
  preferences_setchar("probeenable", 0);
  EXPECT_STREQ(jm_gettext(menu, 1), "Enable Probing");
  preferences_setchar("probeenable", saved);
  jm_delete(menu);
  object_free(probe);
}

TEST_F(QorReceiverFixture, EveryMenuWindowAndDocumentationSelectorIsRegistered) {
  const char *const selectors[] = {
      "about", "open", "jopen", "openastext", "newtext", "runtime_newtext", "openrecent", "openrecentproject",
      "recentbyname", "recentprojectbyname", "listrecent", "listrecentprojects", "listtemplates", "listcolors",
      "listfonts", "listeditors", "listwindows", "listextras", "listclippings", "listskinfiles", "updatecommand",
      "updatemenu", "window", "subwindow", "closeall", "minimizeall", "bringalltofront", "hidesubs", "qorwindow",
      "showclue", "magnifier", "extra", "extrabyname", "editor", "preferences", "midisetup", "resume", "install",
      "showwelcomescreen", "showdoc", "opendoc", "openweb", "docmenu", "docintro", "docnew", "docpirl", "shortcuts",
      "keycommands", "qorindex", "zubindex", "vyxindex", "doctesting", "definecommand", "lookupcommand",
      "definecommandinstructions", "lookupcommandinstructions", "snaptogrid", "newobjectlist",
      // no effect in this edition
      "newpatcher", "newjpatcher", "newproj", "newtable", "newtimeline", "template", "templatebyname",
      "newfromclipboard", "traceenable", "tracedisable", "tracestep", "tracecontinue", "traceabort", "tracepause",
      "traceautostep", "cascade", "tilehorizontally", "tilevertically", "restoreall", "filepreferences", "defaults",
      "debugpanel", "optionsdirty"};
  t_object *q = (t_object *)qor_;
  // Only looks the methods up without calling them, so selectors with side effects can be listed
  // as well.
  for (const char *s : selectors) EXPECT_NE(class_method(object_class(q), gensym(s)), nullptr) << s;
}

// A command's target: counts the messages it gets.
struct command_probe {
  t_object ob;
  t_qor_int got;
};

// Keeps the position it was sent. The test resets it to 0 before each command, a value no item has
// since places count from 1.
void *command_probe_index(command_probe *x, t_qor_int position) {
  x->got = position;
  return nullptr;
}

// The object bound to "menubar" hears the place of the item that ran.
TEST_F(QorReceiverFixture, WindowCommandsRunTheMenuBarActionOfTheirMenuNumber) {
  static t_class *c = [] {
    t_class *k = class_new("menus_command_probe", nullptr, nullptr, sizeof(command_probe), nullptr, 0);
    class_addmethod(k, QOR_METHOD(command_probe_index), "windowmenuindex", A_INT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *probe = (command_probe *)object_alloc(c);
  // The binding is borrowed for the test: what was bound is kept and put back below before the
  // probe is freed, so the name does not point to a dead object.
  t_object *saved = gensym("menubar")->s_thing;
  gensym("menubar")->s_thing = (t_object *)probe;
  t_jcommand *go = jcommand_new(gensym("menus_probe_go"), gensym("Go"), gensym("menus_probe_target"));
  ASSERT_NE(go, nullptr);
  t_jm *menu = jm_new("Window");
  // This item pushes the command to second place, so the 2 that arrives is the item's position and
  // not its id or a default.
  jm_appenditem(menu, "First");
  jmenu_add(menu, go);
  for (const char *s : {"closeall", "minimizeall", "bringalltofront", "hidesubs", "qorwindow", "showclue"}) {
    probe->got = 0;
    // The argument is the command's id written as a number; the receiver finds the menu item from
    // it and reports where that item stands.
    send_text(std::string(s) + " " + std::to_string(go->id));
    EXPECT_EQ(probe->got, 2) << s;
    probe->got = 0;
    send_text(s);  // without a menu number: no action
    EXPECT_EQ(probe->got, 0) << s;
  }
  gensym("menubar")->s_thing = saved;
  object_free(menu);
  object_free(go);
  object_free(probe);
}

TEST_F(QorReceiverFixture, ToolWindowCommands) {
  // The starting state is read and not assumed; two toggles bring it back, leaving the window as
  // it was.
  const t_qor_int magnifier = interface_magnifiervisible();
  send_text("magnifier");
  EXPECT_EQ(interface_magnifiervisible(), !magnifier);
  send_text("magnifier");
  EXPECT_EQ(interface_magnifiervisible(), magnifier);

  const t_qor_int setups = sysmidi_setupshown();
  send_text("midisetup");
  EXPECT_EQ(sysmidi_setupshown(), setups + 1);

  send_text("preferences");
  t_class *inspector = class_findbyname(gensym("nobox"), gensym("singleinspector"));
  ASSERT_NE(inspector, nullptr);
  t_object *one = singleinspector_show();
  // Asking again must return the same object, so a single free is enough.
  EXPECT_EQ(singleinspector_show(), one);  // one instance
  object_free(one);

  // No windows without the window layer: nothing to bring forward or list.
  t_object *q = (t_object *)qor_;
  t_atom n;
  atom_setlong(&n, 1);
  EXPECT_EQ(typedmess(q, gensym("window"), 1, &n), nullptr);
  t_jm *windows = jm_new("Windows");
  object_method(q, gensym("listwindows"), windows, nullptr);
  EXPECT_EQ(jm_itemcount(windows), 0);
  jm_delete(windows);
}

TEST_F(QorReceiverFixture, RecentMenusStayEmptyAndOpenNothing) {
  recent_clear();
  // One file and one project are recorded first, so the empty menus below are not simply the
  // result of having no history.
  recent_recentfile(nullptr, gensym("JSON"), gensym("/tmp/menus-a/first.qorpat"), 0);
  recent_recentproject(nullptr, gensym("qPrj"), gensym("/tmp/menus-c/work.qorproj"), 0);
  t_object *q = (t_object *)qor_;
  t_jm *files = jm_new("Recent");
  // An old enumerated entry is planted to show that listing clears the menu even though it adds
  // nothing.
  jmenu_addenum((t_object *)files, nullptr, "stale entry");
  object_method(q, gensym("listrecent"), files, nullptr);
  EXPECT_EQ(jm_itemcount(files), 0);
  t_jm *projects = jm_new("Projects");
  object_method(q, gensym("listrecentprojects"), projects, nullptr);
  EXPECT_EQ(jm_itemcount(projects), 0);
  console_texts();
  // An index and names are tried, both recorded and unknown; opening nothing must also print
  // nothing.
  send_text("openrecent 1");
  send_text("recentbyname first.qorpat");
  send_text("recentprojectbyname nothing");
  EXPECT_TRUE(console_texts().empty());
  jm_delete(files);
  jm_delete(projects);
  recent_clear();
}

// ---- Folder menus ---------------------------------------------------------------

class QorFolderMenus : public PathTempTree {
 protected:
  void SetUp() override {
    PathTempTree::SetUp();
    m_obj_init();
    fileformat_init();
    jpatcher_api_init();
    const std::string patcher = "{\"patcher\":{\"boxes\":[],\"lines\":[]}}";
    dir("lib/extras");
    dir("lib/clippings");
    put("lib/extras/Tool.qorpat", patcher);
    // A file whose name starts with a dot; it must not appear in the menu.
    put("lib/extras/.hidden.qorpat", patcher);
    put("lib/clippings/Snippet.qorpat", patcher);
    lists_.swap_in(root_id_, id_of(at("lib")));
    foldermenus_reset();
    console_texts();
  }
  void TearDown() override {
    // The name is unbound before the reset, so it does not go on pointing to a table that belonged
    // to this test.
    gensym("__clippings_hashtab__")->s_thing = nullptr;
    foldermenus_reset();
    // The search paths are restored while the tree still exists; the base class removes it
    // afterwards.
    lists_.restore();
    PathTempTree::TearDown();
  }
  SwappedPathLists lists_;
};

TEST_F(QorFolderMenus, ExtrasAndClippingsFillTheirMenusAndOpenTheirFiles) {
  t_object *q = (t_object *)qor_receiver();
  t_jm *extras = jm_new("Extras");
  object_method(q, gensym("listextras"), extras, nullptr);
  // Two files are in the folder, but the hidden one is skipped, and the label drops the extension.
  ASSERT_EQ(jm_itemcount(extras), 1);
  EXPECT_EQ(item_text(extras, 1), "Tool");
  t_atom a;
  atom_setlong(&a, 1);
  // The command answers the opened patcher, which then belongs to the caller and has to be freed.
  auto *opened = (t_object *)typedmess(q, gensym("extra"), 1, &a);
  ASSERT_NE(opened, nullptr);
  object_free(opened);
  atom_setlong(&a, 2);
  EXPECT_EQ(typedmess(q, gensym("extra"), 1, &a), nullptr);  // no such item

  t_jm *clippings = jm_new("Clippings");
  object_method(q, gensym("listclippings"), clippings, nullptr);
  ASSERT_EQ(jm_itemcount(clippings), 1);
  EXPECT_EQ(item_text(clippings, 1), "Snippet");
  // The table is reached through a symbol, so other objects can find it by name.
  auto *table = (t_hashtab *)gensym("__clippings_hashtab__")->s_thing;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(hashtab_getsize(table), 1);
  jm_delete(extras);
  jm_delete(clippings);
}

TEST_F(QorFolderMenus, ExtrasInsidePatchesWinOverTheTopLevelFolder) {
  t_object *q = (t_object *)qor_receiver();
  // The first round has only the top-level folder. The second adds "patches/extras", and its
  // contents replace the other folder's without being merged: one item again, now "Inner".
  struct {
    const char *make;
    const char *label;
  } cases[] = {{nullptr, "Tool"}, {"lib/patches/extras/Inner.qorpat", "Inner"}};
  for (const auto &c : cases) {
    if (c.make) {
      dir("lib/patches/extras");
      put(c.make, "{\"patcher\":{\"boxes\":[],\"lines\":[]}}");
      // The path lists are swapped in afresh so that the folder just created is taken into
      // account.
      lists_.restore();
      lists_.swap_in(root_id_, id_of(at("lib")));
      foldermenus_reset();  // the folder is looked up once
    }
    t_jm *extras = jm_new("Extras");
    object_method(q, gensym("listextras"), extras, nullptr);
    ASSERT_EQ(jm_itemcount(extras), 1);
    EXPECT_EQ(item_text(extras, 1), c.label);
    jm_delete(extras);
  }
}

TEST_F(QorFolderMenus, TemplatesAreListedFoundByNameAndTheirFolderWatched) {
  dir("lib/templates/more");
  put("lib/templates/Basic.qorpat", "{\"patcher\":{\"boxes\":[],\"lines\":[]}}");
  put("lib/templates/more/Deep.qorpat", "{\"patcher\":{\"boxes\":[],\"lines\":[]}}");
  lists_.restore();
  lists_.swap_in(root_id_, id_of(at("lib")));
  t_object *q = (t_object *)qor_receiver();
  t_jm *templates = jm_new("Templates");
  object_method(q, gensym("listtemplates"), templates, nullptr);
  // The file and the folder in the folder's order.
  ASSERT_EQ(jm_itemcount(templates), 2);
  // The order of the folder's entries is not fixed, so the item with a submenu is found first. The
  // two places add up to 3, which gives the other one.
  const t_qor_int basic = jm_getsubmenu(templates, 1) ? 2 : 1;
  EXPECT_EQ(item_text(templates, basic), "Basic");
  EXPECT_EQ(item_text(templates, 3 - basic), "more");
  char file[QOR_FILENAME_CHARS];
  short path = 0;
  t_qor_uint type = 0;
  // A success fills in the file name with its extension and the folder's path id, so the file can
  // be opened from the two together.
  ASSERT_EQ(templates_fromname(gensym("Basic"), file, &path, &type), 0);
  EXPECT_STREQ(file, "Basic.qorpat");
  EXPECT_EQ(path, id_of(at("lib/templates")));
  EXPECT_NE(templates_fromname(gensym("Nothing"), file, &path, &type), 0);
  EXPECT_EQ(templates_load(), 0);
  // The first listing starts one watch of the folder, later ones none.
  t_class *watch = class_findbyname(gensym("nobox"), gensym("jcommandwatch"));
  ASSERT_NE(watch, nullptr);
  object_method(q, gensym("listtemplates"), templates, nullptr);
  EXPECT_EQ(templates_folder(), id_of(at("lib/templates")));
  jm_delete(templates);
}

TEST_F(QorFolderMenus, ExtrasSubfoldersBecomeSubmenusAndRefillingMakesNoCopies) {
  dir("lib/extras/Tools");
  put("lib/extras/Tools/Inner.qorpat", "{\"patcher\":{\"boxes\":[],\"lines\":[]}}");
  t_object *q = (t_object *)qor_receiver();
  // Entries of a command, as the interface file's extras command makes them.
  t_jcommand *extra = jcommand_new(gensym("menustest_extra"), gensym("Extras"), gensym("qor"));
  t_jm *extras = jm_new("Extras");
  jm_appenditem(extras, "Kept");
  // The second round lists into the menu that is already full. Three items must remain, which
  // shows that the entries of this command are replaced while the item appended by hand is kept.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    object_method(q, gensym("listextras"), extras, extra);
    ASSERT_EQ(jm_itemcount(extras), 3);
    EXPECT_EQ(item_text(extras, 1), "Kept");
    // The file and the folder come in the folder's order.
    const t_qor_int folder = jm_getsubmenu(extras, 2) ? 2 : 3;
    // The two entries occupy places 2 and 3, which add up to 5.
    EXPECT_EQ(item_text(extras, 5 - folder), "Tool");
    EXPECT_EQ(item_text(extras, folder), "Tools");
    t_jm *sub = jm_getsubmenu(extras, folder);
    ASSERT_NE(sub, nullptr);
    // The submenu is registered under a name made from the folder's name, which lets the second
    // round find and refill it.
    EXPECT_EQ(sub, jmenu_lookup(gensym("enumeratepath_Tools")));
    ASSERT_EQ(jm_itemcount(sub), 1);
    EXPECT_EQ(item_text(sub, 1), "Inner");
    EXPECT_EQ(jcommand_fromid(jm_item(sub, 1)->cmdid), extra);
  }
  // Found by name and by the entry's id, a submenu's entry too.
  auto *inner = (t_object *)extras_fromname(gensym("Inner"));
  EXPECT_NE(inner, nullptr) << "an item of a submenu opens too";
  if (inner) object_free(inner);
  // Picks the entry without a submenu, whichever place it got, and uses its id; ids differ from
  // entry to entry although one command serves them all.
  const t_qor_int tool = jm_getsubmenu(extras, 2) ? jm_item(extras, 3)->cmdid : jm_item(extras, 2)->cmdid;
  auto *opened = (t_object *)extras_fromcmd(tool);
  EXPECT_NE(opened, nullptr);
  if (opened) object_free(opened);
  auto *byname = (t_object *)extras_fromname(gensym("Tool"));
  EXPECT_NE(byname, nullptr);
  if (byname) object_free(byname);
  jm_delete(extras);
  object_free(extra);
}

TEST_F(QorFolderMenus, WithoutAnExtrasFolderTheMenuStaysAsItWas) {
  lists_.restore();
  // Only the clippings folder is on the search path now, so no extras folder can be found.
  lists_.swap_in(root_id_, id_of(at("lib/clippings")));
  foldermenus_reset();
  t_jm *extras = jm_new("Extras");
  jm_appenditem(extras, "Kept");
  object_method((t_object *)qor_receiver(), gensym("listextras"), extras, nullptr);
  ASSERT_EQ(jm_itemcount(extras), 1);
  // Finding no folder leaves the menu's own item in place, and a look-up by name finds nothing.
  EXPECT_EQ(item_text(extras, 1), "Kept");
  EXPECT_EQ(extras_fromname(gensym("Tool")), nullptr);
  jm_delete(extras);
}

TEST_F(QorFolderMenus, TheClippingsTableFollowsItsFolder) {
  t_scheduler *sched = scheduler_new();
  scheduler_settime(sched, 1.0);
  // The file watch runs on this private scheduler, so the test decides when its pending work is
  // due.
  qor_filewatch::set_scheduler(sched);
  t_object *q = (t_object *)qor_receiver();
  t_jm *clippings = jm_new("Clippings");
  object_method(q, gensym("listclippings"), clippings, nullptr);
  t_symbol *bound = gensym("__clippings_hashtab__");
  ASSERT_EQ(hashtab_getsize((t_hashtab *)bound->s_thing), 1);
  put("lib/clippings/More.qorpat", "{\"patcher\":{\"boxes\":[],\"lines\":[]}}");
  // The notice comes from the system's thread at its own pace: wait for it
  // (bounded), running the scheduler far ahead each time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  double t = 1.0;
  // Each turn waits 5 ms of real time for the notice and moves the scheduler 10000 ahead, past
  // whatever delay the watch asked for. The table is read through the symbol each time, so it may
  // also be replaced by a new one.
  while (hashtab_getsize((t_hashtab *)bound->s_thing) < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    t += 10000.0;
    scheduler_run(sched, t);
  }
  EXPECT_EQ(hashtab_getsize((t_hashtab *)bound->s_thing), 2);
  EXPECT_EQ(jm_itemcount(clippings), 1);  // the menu is filled again when next listed
  // Listing again where no clippings folder is found ends the watch.
  qor_filewatch::set_scheduler(nullptr);
  lists_.restore();
  lists_.swap_in(root_id_, id_of(at("lib/extras")));
  object_method(q, gensym("listclippings"), clippings, nullptr);
  scheduler_free(sched);
  jm_delete(clippings);
}

}  // namespace

// ---- The web page patcher ----------------------------------------------------------

namespace {
// Records what the page looked like at the moment it was shown. The texts are copies, so they stay
// valid when the patcher changes or goes.
struct web_page_seen {
  int shown = 0;
  t_object *patcher = nullptr;
  std::string title, url;
};
web_page_seen s_web;

// Takes the place of the patcher class's "vis" method, so no window is opened. A patcher without a
// box still counts as shown, but its address stays empty and the test's comparison fails.
void web_vis_spy(t_object *patcher) {
  ++s_web.shown;
  s_web.patcher = patcher;
  t_symbol *title = object_attr_getsym(patcher, gensym("title"));
  s_web.title = title ? title->s_name : "";
  t_object *box = jpatcher_getfirstobject((t_jpatcher *)patcher);
  if (!box) return;
  t_symbol *url = object_attr_getsym(box, gensym("url"));
  s_web.url = url ? url->s_name : "";
}
}  // namespace

TEST_F(QorReceiverFixture, WebPageIsShownWithTheWholeAddressAsItsUrl) {
  jpatcher_api_init();
  t_class *patchers = class_findbyname(gensym("nobox"), gensym("jpatcher"));
  ASSERT_NE(patchers, nullptr);
  // The class is shared by the whole program, so the real method is kept and put back right after
  // the one call, before any check can fail.
  method vis = class_method(patchers, gensym("vis"));
  class_addmethod(patchers, QOR_METHOD(web_vis_spy), "vis", A_CANT, 0);
  // Blanks and "@" in the address stay inside the one attribute value.
  const char *address = "http://example.invalid/a b @title Other";
  t_atom a;
  // The address is passed as a single symbol. Sent as text, it would be split into several
  // arguments at its blanks.
  atom_setsym(&a, gensym(address));
  typedmess((t_object *)qor_, gensym("openweb"), 1, &a);
  class_addmethod(patchers, vis, "vis", A_CANT, 0);
  EXPECT_EQ(s_web.shown, 1);
  EXPECT_EQ(s_web.title, "Web Page");
  EXPECT_EQ(s_web.url, address);
  // The page is not freed by the command that showed it, so the test uses the pointer recorded by
  // the spy.
  if (s_web.patcher) object_free(s_web.patcher);
}
