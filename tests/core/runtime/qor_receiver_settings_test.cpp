// The qor receiver's path, file-type, listing, font, editing and forwarding
// messages, and what their owners keep of them.
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/console_capture.h"
#include "core/files/filedialogs.h"
#include "core/files/fontmap.h"
#include "core/files/path_settings.h"
#include "core/files/recent.h"
#include "core/files/shortcut.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/files/filetype.h"
#include "core/objects/loader.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "app/receiver/qor_receiver_groups.h"
#include "core/runtime/fontinfo.h"
#include "core/runtime/qor_settings.h"
#include "patcher/clue.h"
#include "docs/filedatabase_handlers.h"
#include "core/qor_receiver_fixture.h"
#include "core/temp_folder.h"
#include "patcher/toolwindows_services.h"
#include "ui/jmenu.h"
#include "patcher/ui_services.h"

using console_capture::console_texts;

namespace {

// Every message a selector-only reply sends, as "selector argc".
std::vector<std::string> &anything_seen() {
  // A function-level static is built on first use and shared by the probe and the tests. It keeps
  // its entries between tests, which is why SetUp clears it.
  static std::vector<std::string> seen;
  return seen;
}

// Registered as "anything" with A_GIMME, so it receives whatever selector was sent. Only the
// argument count is kept: "hello 1 2" is recorded as "hello 2".
void *anything_probe(t_object *, t_symbol *s, t_qor_int argc, t_atom *) {
  anything_seen().push_back(std::string(s->s_name) + " " + std::to_string(argc));
  return nullptr;
}

// The static's initialiser runs once, so the class is registered a single time although each SetUp
// allocates an object of it.
t_class *anything_class() {
  static t_class *c = [] {
    t_class *k = class_new("qor_anything_probe", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, QOR_METHOD(anything_probe), "anything", A_GIMME, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// Adds a second receiver to the base fixture, for messages that answer with a selector of their
// own and not with an int or float. It is bound to qor_test_listener, the name the tests put in
// their messages.
class QorSettingsFixture : public QorReceiverFixture {
 protected:
  void SetUp() override {
    QorReceiverFixture::SetUp();
    listener_ = (t_object *)object_alloc(anything_class());
    listen_ = gensym("qor_test_listener");
    listen_->s_thing = listener_;
    anything_seen().clear();
    console_texts();
  }
  void TearDown() override {
    // The name is unbound before the object is freed, so that it never points at freed memory.
    listen_->s_thing = nullptr;
    object_free(listener_);
    QorReceiverFixture::TearDown();
  }
  t_object *listener_ = nullptr;
  t_symbol *listen_ = nullptr;
};

// Packs the first four characters into one number, the first in the highest byte: "tQsn" gives
// 0x7451736E. The casts to unsigned char stop a character above 127 from being sign-extended over
// the other bytes. The string must have at least four characters.
t_qor_uint fourcc(const char *t) {
  return ((t_qor_uint)(unsigned char)t[0] << 24) | ((t_qor_uint)(unsigned char)t[1] << 16) |
         ((t_qor_uint)(unsigned char)t[2] << 8) | (t_qor_uint)(unsigned char)t[3];
}

}  // namespace

TEST_F(QorSettingsFixture, FileFormatNeedsTwoSymbolsAndSniffersTakeBytesWildcardsAndLetters) {
  // A lone symbol lacks the second one the message requires, so nothing is registered under it.
  send_text("fileformat .qrv1only");
  EXPECT_EQ(fileformat_lookup(".qrv1only"), nullptr);
  send_text("fileformat tQr2 .qrv2 0 \"test type\"");
  EXPECT_EQ(fileformat_suffixtotype(".qrv2"), fourcc("tQr2"));

  // Each item after the type describes one byte: 0 is that value, * accepts any byte and A stands
  // for its character code, 65. The data starts with a zero byte, so its length is passed as 3 and
  // not taken from the string.
  send_text("definesniffer tQsn 0 * A");
  const t_qor_uint types[] = {fourcc("tQsn")};
  t_qor_uint type = 0;
  EXPECT_EQ(fileformat_sniffdata("\0zA", 3, &type, types, 1), 1);
  EXPECT_EQ(type, fourcc("tQsn"));
  EXPECT_EQ(fileformat_sniffdata("\0zB", 3, &type, types, 1), 0);  // 65 is required
  EXPECT_EQ(fileformat_sniffdata("\1zA", 3, &type, types, 1), 0);  // and so is 0
}

TEST_F(QorSettingsFixture, SearchPathsHelpPathAndDialogSettingsReachTheFileLayer) {
  send_text("setsearchpath 3 /tmp/qor_recv_a label");
  t_symbol *name = nullptr;
  // Starts at a value neither message stores, so a getter that writes nothing is noticed.
  t_qor_int flags = -1;
  path_getprefstring(PATH_PREF_SEARCH, 3, &name);
  path_getprefflags(PATH_PREF_SEARCH, 3, &flags);
  EXPECT_STREQ(name->s_name, "/tmp/qor_recv_a");
  // The two messages differ in this flag: setsearchpath stores 1 in the slot and
  // setsearchpath_nonrecursive stores 0.
  EXPECT_EQ(flags, 1);
  send_text("setsearchpath_nonrecursive 3 /tmp/qor_recv_b");
  path_getprefflags(PATH_PREF_SEARCH, 3, &flags);
  EXPECT_EQ(flags, 0);

  send_text("setdialogpath open /tmp");
  short remembered = 0;
  EXPECT_EQ(fileutils_getdialogpath(0x6F70656E /* 'open' */, &remembered), 0);
  // The folder is remembered as a path id, not as text, so it is compared with the id of the
  // temporary folder.
  EXPECT_EQ(remembered, path_tempfolder());
  send_text("setdlgtofilepath 1");
  EXPECT_EQ(ask("getsetdlgtofilepath"), std::vector<std::string>{"int 1"});
  send_text("setdlgtofilepath 0");
  EXPECT_EQ(ask("getsetdlgtofilepath"), std::vector<std::string>{"int 0"});
  EXPECT_EQ(ask("getenablepathcache"), std::vector<std::string>{"int 1"});

  // The application folder goes to the listener as a selector with a final separator.
  send_text("sendapppath qor_test_listener");
  ASSERT_EQ(anything_seen().size(), 1u);
  // The last three characters are the separator, the space the probe adds and the argument count
  // 0. The folder itself depends on where the tests run and is not compared.
  EXPECT_EQ(anything_seen()[0].substr(anything_seen()[0].size() - 3), "/ 0");
}

TEST_F(QorSettingsFixture, SetOptionKeywords) {
  long before = path_listcount(pathlist_search());
  send_text("setoption usesearchpath 0");
  // The switch must leave the list itself alone; its length is compared with the one read before
  // the message.
  EXPECT_EQ(path_listcount(pathlist_search()), before);
  // The keyword and the stored flag have opposite senses: searching off means collective only is
  // 1.
  send_text("setoption searchformissingfiles 0");
  EXPECT_EQ(locatefile_getcollectiveonly(), 1);
  send_text("setoption searchformissingfiles 1");
  EXPECT_EQ(locatefile_getcollectiveonly(), 0);
  send_text("setoption cantclosetoplevelpatchers 1");
  EXPECT_EQ(g_qor_cantclosetoplevel, 1);
  send_text("setoption cantclosetoplevelpatchers 0");
  send_text("setoption allwindowsactive 1");  // no such attribute: nothing
  send_text("setoption nosuchkeyword 1");
  // Known and unknown keywords alike must be taken by setoption without the complaint for an
  // unknown message.
  for (const std::string &line : console_texts()) EXPECT_EQ(line.find("doesn't understand"), std::string::npos);
}

TEST_F(QorSettingsFixture, RecentListsAreReadButNeverEntered) {
  recent_clear();
  send_text("sendrecentlist qor_test_listener");
  EXPECT_TRUE(anything_seen().empty());
  send_text("recentfile JSON /tmp/one.qorpat");
  send_text("recentfile JSON /tmp/two.qorpat 1");
  send_text("recentproject qPrj /tmp/p.qorproj");
  send_text("sendrecentlist qor_test_listener");
  send_text("sendrecentprojectlist qor_test_listener");
  // After one-file, two-file and project messages both lists are still empty, so neither sender
  // has anything to deliver to the listener.
  EXPECT_TRUE(anything_seen().empty());
  EXPECT_EQ(recent_fromname(gensym("/tmp/one.qorpat")), nullptr);
  recent_clear();
}

TEST_F(QorSettingsFixture, FontMapsFavouritesShortcutsAndTheDatabaseKeepWhatTheyAreGiven) {
  send_text("fontmap Geneva Arial");
  // A second mapping for the same font replaces the first, so the lookup gives Helvetica. The
  // generic flag tells the two kinds of mapping apart: 0 from fontmap, 1 from genericfontmap.
  send_text("fontmap Geneva Helvetica");
  t_qor_int generic = -1;
  EXPECT_EQ(fontmap_lookup(gensym("Geneva"), &generic), gensym("Helvetica"));
  EXPECT_EQ(generic, 0);
  send_text("genericfontmap Chicago Verdana");
  fontmap_lookup(gensym("Chicago"), &generic);
  EXPECT_EQ(generic, 1);
  t_qor_int saves = fontmap_savecount();
  send_text("savefontmap Arial Geneva");
  send_text("savefontmap Arial Geneva");
  // Identical pairs are not merged: sending Arial Geneva twice adds two to the count.
  EXPECT_EQ(fontmap_savecount(), saves + 2);

  send_text("favoritefont Courier");
  EXPECT_EQ(fontpanel_getfavorite(fontpanel_favoritecount() - 1), gensym("Courier"));

  // The count before the message is also the index of the entry about to be added, so the test
  // works whatever shortcuts exist already.
  t_qor_int shortcuts = shortcut_count();
  send_text("shortcut 1");  // one argument: nothing
  send_text("shortcut 1 a b");
  ASSERT_EQ(shortcut_count(), shortcuts + 1);
  t_qor_int n = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(shortcut_getentry(shortcuts, &n, &av), QOR_ERR_NONE);
  // The three stored atoms are 1, a and b. The array is handed to the caller, who frees it below.
  EXPECT_EQ(n, 3);
  sysmem_freeptr(av);

  // Without a file database (it is off unless "db.enable" turns it on) the
  // "db." messages do nothing.
  send_text("db.object_typed metro");
  EXPECT_EQ(pathcache_typedcount(gensym("metro")), 0);
  send_text("db.search a b c");
}

TEST_F(QorSettingsFixture, EditingSettingsAndTheirGetters) {
  // The rows run in order and each reply is read straight after its set message. A width of 100 is
  // answered with 600, 101 is kept as given, and 40000 is cut to 32767, the largest signed 16-bit
  // value. An import scale of 2 comes back as 1.
  struct {
    const char *set;
    const char *get;
    const char *reply;
  } const rows[] = {
      {"setdefaultpatcherwidth 100", "getdefaultpatcherwidth", "int 600"},
      {"setdefaultpatcherwidth 101", "getdefaultpatcherwidth", "int 101"},
      {"setdefaultpatcherwidth 40000", "getdefaultpatcherwidth", "int 32767"},  // never negative
      {"setdefaultpatcherheight 70000", "getdefaultpatcherheight", "int 32767"},
      {"setdefaultpatcherheight 400", "getdefaultpatcherheight", "int 400"},
      {"autoboxedit 1", "getautoboxedit_patching", "int 1"},
      {"autoboxedit_presentation 1", "getautoboxedit_presentation", "int 1"},
      {"selecttextonclick_patching 1", "getselecttextonclick_patching", "int 1"},
      {"selecttextonclick_presentation 1", "getselecttextonclick_presentation", "int 1"},
      {"setmirrortoconsole 1", "getmirrortoconsole", "int 1"},
      {"fixwidthratio 1.5", "getfixwidthratio", "float 1.5"},
      {"importfontscale 2.", "getimportfontscale", "float 1"},
  };
  for (const auto &r : rows) {
    send_text(r.set);
    EXPECT_EQ(ask(r.get), std::vector<std::string>{r.reply}) << r.set;
  }
  // Puts these switches, the ratio and the width back, since the values stay set after the test's
  // messages.
  for (const char *reset : {"autoboxedit 0", "autoboxedit_presentation 0", "selecttextonclick_patching 0",
                            "selecttextonclick_presentation 0", "setmirrortoconsole 0", "fixwidthratio 1.",
                            "setdefaultpatcherwidth 600"})
    send_text(reset);

  send_text("qorinwmenu 1");
  // The stored flag is the reverse of the message: 1 shows the item, so hiding it is 0.
  EXPECT_EQ(g_qor_hideconsoleitem, 0);
  send_text("qorinwmenu 0");
  EXPECT_EQ(g_qor_hideconsoleitem, 1);
  send_text("qorinwmenu 1");

  // This getter sends no reply at all, which is different from answering 0.
  EXPECT_TRUE(ask("getfloatqorwindow").empty());
  EXPECT_STREQ((const char *)object_method(qor_, gensym("getpattr_separator")), "::");
}

// The two commands are created first, so that there is something whose checked state can be read
// back after each message.
TEST_F(QorSettingsFixture, SnapToGridChecksItsCommandAndTellsPatchersOnlyOnChange) {
  t_jcommand *snap = jcommand_new(gensym("snaptogrid"), gensym("Snap to Grid"), gensym("qor"));
  t_jcommand *list = jcommand_new(gensym("newobjectlist"), gensym("New Object List"), gensym("qor"));
  // Gives -2 when the command cannot be read and -1 when the call succeeds but writes nothing.
  // Neither can be mistaken for the states 0 and 1.
  auto state_of = [](const char *name) {
    t_qor_int state = -1;
    return jmenu_command_getstate(name, &state) ? -2 : state;
  };
  // The starting state is read and not assumed. Sending that same state must leave the
  // notification count as it is, and sending the opposite must raise it by exactly one.
  t_qor_int start = interface_getsnaptogrid();
  t_qor_int told = interface_snaptogrid_notifications();
  send_text(start ? "snaptogrid 1" : "snaptogrid 0");
  EXPECT_EQ(interface_snaptogrid_notifications(), told);
  send_text(start ? "snaptogrid 0" : "snaptogrid 1");
  EXPECT_EQ(interface_snaptogrid_notifications(), told + 1);
  EXPECT_EQ(state_of("snaptogrid"), start ? 0 : 1);
  // Returns the grid to the state it had at the start.
  send_text(start ? "snaptogrid 1" : "snaptogrid 0");
  send_text("newobjectlist 1");
  EXPECT_EQ(state_of("newobjectlist"), 1);
  send_text("newobjectlist 0");
  EXPECT_EQ(state_of("newobjectlist"), 0);
  object_free(snap);
  object_free(list);
}

// The words after the condition form a message of their own, which is run only if the condition
// holds. A condition with nothing after it, or a symbol where runtime wants a number, runs
// nothing.
TEST_F(QorSettingsFixture, PlatformAndEditionLinesRunOnlyWhereTheyBelong) {
  struct {
    const char *line;
    std::vector<std::string> replies;
  } const rows[] = {
      {"system macintosh getruntime qor_test_reply", {"int 1"}},
      {"system windows getruntime qor_test_reply", {}},
      {"system macintosh", {}},
      {"runtime 0 getruntime qor_test_reply", {}},
      {"runtime 1 getruntime qor_test_reply", {"int 1"}},
      {"runtime x getruntime qor_test_reply", {}},
  };
  for (const auto &r : rows) {
    probe_replies().clear();
    send_text(r.line);
    EXPECT_EQ(probe_replies(), r.replies) << r.line;
  }
  send_text("getsystem qor_test_listener");
  // The platform name arrives as the selector itself, with no arguments.
  EXPECT_EQ(anything_seen(), std::vector<std::string>{"macintosh 0"});
  anything_seen().clear();
  send_text("sendattr eventinterval qor_test_listener");
  // The attribute's name becomes the selector and its value the single argument, hence the count
  // of 1.
  EXPECT_EQ(anything_seen(), std::vector<std::string>{"eventinterval 1"});
}

TEST_F(QorSettingsFixture, SendToNamedReachesObjectsOnlyAndNeverReadsAPlainValue) {
  // One byte is smaller than any object header, so code that took this address for an object would
  // read past its end. It is static so that the address stays valid while the name is bound.
  static char one_byte = 0;
  t_symbol *plain = gensym("qor_test_onebyte");
  plain->s_thing = (t_object *)&one_byte;
  send_text("sendtonamed qor_test_onebyte int 3");
  // Unbinds the name at once, because later code could otherwise find the plain byte through it.
  plain->s_thing = nullptr;
  send_text("sendtonamed qor_test_unbound int 3");
  EXPECT_TRUE(anything_seen().empty());
  send_text("sendtonamed qor_test_listener hello 1 2");
  EXPECT_EQ(anything_seen(), std::vector<std::string>{"hello 2"});
  // The MIDI port manager is not bound: nothing goes anywhere.
  send_text("midi listports");
  for (const std::string &line : console_texts()) EXPECT_EQ(line.find("doesn't understand"), std::string::npos);
  // Without the documentation rule, these two carry no flag.
  for (const char *name : {"dspstatus", "sendtonamed"}) {
    t_object *mo = class_getmethod_object(object_class(qor_), gensym(name));
    ASSERT_NE(mo, nullptr) << name;
    // Null means the attribute is absent from the method object, not that it is present with the
    // value 0.
    EXPECT_EQ(object_attr_get(mo, gensym("undocumented")), nullptr) << name;
  }
}

// Names the kernel binds to plain values: a number that is no address at all
// and a function. No forwarding message reads through either.
TEST_F(QorSettingsFixture, ForwardingNeverReadsThroughAPlainValue) {
  t_symbol *number = gensym("qor_test_plain_number");
  t_symbol *function = gensym("qor_test_plain_function");
  // Address 1 is not mapped memory, so following it would normally stop the whole test program.
  // Getting to the end of the loop is therefore part of the check.
  number->s_thing = (t_object *)(intptr_t)1;
  // The second plain value is a real address, but it holds machine code and no object. A check
  // that only asks whether the memory can be read would not be enough here.
  function->s_thing = (t_object *)(void *)&qor_send_text;
  // The bound symbol is the one the message looks up: the name given in the line, or #SM and dsp
  // for the two messages that have a fixed destination.
  struct {
    t_symbol *bound;  // rebound to each plain value in turn
    const char *line;
  } const rows[] = {
      {number, "sendtonamed qor_test_plain_number int 3"},
      {function, "sendtonamed qor_test_plain_function int 3"},
      {gensym("#SM"), "midi listports"},
      {gensym("dsp"), "dspstatus"},
      {number, "handleremotesend qor_test_plain_number hello 1"},
      {number, "sendattr eventinterval qor_test_plain_number"},
      {function, "sendattr eventinterval qor_test_plain_function"},
      {number, "getsystem qor_test_plain_number"},
      {function, "getsystem qor_test_plain_function"},
      {number, "getdefaultpatcherwidth qor_test_plain_number"},
      {function, "getfixwidthratio qor_test_plain_function"},
      {number, "sendapppath qor_test_plain_number"},
      {function, "sendapppath qor_test_plain_function"},
      {number, "sendrecentlist qor_test_plain_number"},
      {function, "sendrecentlist qor_test_plain_function"},
      {number, "sendrecentprojectlist qor_test_plain_number"},
      {function, "sendrecentprojectlist qor_test_plain_function"},
  };
  recent_clear();
  send_text("recentfile JSON /tmp/plain.qorpat");
  send_text("recentproject qPrj /tmp/plain.qorproj");
  for (const auto &r : rows) {
    // The list copies both pointers before the body runs, so rebinding number or function inside
    // the loop does not change what is tried next. The 17 rows give 34 sends.
    for (t_object *plain : {number->s_thing, function->s_thing}) {
      t_object *saved = r.bound->s_thing;
      r.bound->s_thing = plain;
      send_text(r.line);
      // Put back after each send, so #SM and dsp keep whatever they were bound to before.
      r.bound->s_thing = saved;
    }
  }
  recent_clear();
  // Neither plain value may stay bound after the test, since any later send to these names would
  // meet it.
  number->s_thing = nullptr;
  function->s_thing = nullptr;
  EXPECT_TRUE(anything_seen().empty());
  for (const std::string &line : console_texts()) EXPECT_EQ(line.find("corrupt object"), std::string::npos) << line;
}

// A name still bound to an object that was freed, or bound to nothing: the
// messages that send to a named thing send nothing and post nothing, like
// the other forwarding messages.
TEST_F(QorSettingsFixture, SendingToAFreedOrUnboundNameDoesNothing) {
  recent_clear();
  send_text("recentfile JSON /tmp/freed.qorpat");
  send_text("recentproject qPrj /tmp/freed.qorproj");
  t_symbol *freed = gensym("qor_test_freed_listener");
  // A separate object is used, so the fixture's own listener stays alive and would still record a
  // stray message.
  freed->s_thing = (t_object *)object_alloc(anything_class());
  object_free(freed->s_thing);  // the binding is left behind
  console_texts();
  for (const char *message : {"sendapppath", "sendrecentlist", "sendrecentprojectlist", "getsystem"}) {
    send_text(std::string(message) + " qor_test_freed_listener");
    send_text(std::string(message) + " qor_test_unbound_name");
    EXPECT_TRUE(anything_seen().empty()) << message;
    // Comparing with an empty list, and not just asking for emptiness, makes a failure print the
    // unexpected lines.
    EXPECT_EQ(console_texts(), std::vector<std::string>{}) << message;
  }
  // Clears the stale pointer, which would otherwise outlive the test in the symbol table.
  freed->s_thing = nullptr;
  recent_clear();
}

TEST_F(QorSettingsFixture, GlossaryTermsShowInTheClueWindow) {
  send_text("definejargon clear something");  // "clear" is never a term
  send_text("jargon clear");
  EXPECT_STREQ(jclue_getheading(), "");
  // The definition is joined from the remaining arguments with single spaces: the quoted symbol,
  // two words and the number 3 become "a document of boxes 3".
  send_text("definejargon patcher \"a document\" of boxes 3");
  send_text("jargon patcher");
  EXPECT_STREQ(jclue_getheading(), "patcher");
  EXPECT_STREQ(jclue_gettext(), "a document of boxes 3");
  // An unknown term leaves the window showing what it showed before.
  send_text("jargon undefinedterm");
  EXPECT_STREQ(jclue_getheading(), "patcher");
  // As an argument to jargon, clear empties both heading and text, which is why it cannot be
  // defined as a term.
  send_text("jargon clear");
  EXPECT_STREQ(jclue_getheading(), "");
  EXPECT_STREQ(jclue_gettext(), "");
  send_text("killjargon");
  send_text("jargon patcher");
  // The window was emptied before killjargon, so a heading that is still empty shows that the term
  // is no longer found.
  EXPECT_STREQ(jclue_getheading(), "");
}

TEST_F(QorSettingsFixture, LoadBangSuspendReturnsZeroAndHoldsLoadBangs) {
  t_atom rv;
  // The method answers through the atom passed to it. Starting from 9 shows that the 0 was really
  // written.
  atom_setlong(&rv, 9);
  object_method(qor_, gensym("loadbangsuspend"), &rv);
  EXPECT_EQ(atom_getlong(&rv), 0);
  EXPECT_TRUE(loadbang_suspended());
  atom_setlong(&rv, 9);
  object_method(qor_, gensym("loadbangresume"), &rv);
  EXPECT_EQ(atom_getlong(&rv), 0);
  EXPECT_FALSE(loadbang_suspended());
}

TEST_F(QorSettingsFixture, FontInfoNumbersOutside16BitsAreRefused) {
  send_text("fontinfo 501 QorTestFont");
  EXPECT_EQ(fontinfo_getname(501), gensym("QorTestFont"));
  // In 16 bits 66037 becomes 66037 - 65536 = 501, which would overwrite the font entered above.
  // The number is refused instead, and the name Wrapped gets no number either, so its lookup gives
  // 0.
  send_text("fontinfo 66037 Wrapped");  // 66037 would wrap onto 501
  EXPECT_EQ(fontinfo_getname(501), gensym("QorTestFont"));
  EXPECT_EQ(fontinfo_getnumber(gensym("Wrapped")), 0);
}

TEST(QorNonFactoryExternals, EachFolderIsWalkedOnceWhateverTheLinks) {
  std::string root = make_temp_folder("qor_nonfactory_");
  ASSERT_FALSE(root.empty());
  // The .qvo folder with Contents/Info.json inside is what the walk reports; the text file beside
  // it must be passed over.
  std::filesystem::create_directories(root + "/sub/plain.qvo/Contents");
  std::ofstream(root + "/sub/plain.qvo/Contents/Info.json") << "{}\n";
  std::ofstream(root + "/sub/notes.txt") << "text\n";
  // This link leads from sub back to the root and makes a cycle. The next one gives a second way
  // into sub, so without a record of visited folders the external would be reported more than
  // once.
  ASSERT_EQ(symlink(root.c_str(), (root + "/sub/back").c_str()), 0);
  ASSERT_EQ(symlink((root + "/sub").c_str(), (root + "/again").c_str()), 0);
  short id = 0;
  char file[QOR_FILENAME_CHARS];
  ASSERT_EQ(path_frompathname(root.c_str(), &id, file, sizeof file), 0);
  console_texts();
  qor_report_nonfactory(id);
  std::vector<std::string> lines = console_texts();
  // The whole list is compared, so a repeated report fails the test just as a missing one does.
  EXPECT_EQ(lines, std::vector<std::string>{"plain.qvo: non-factory external"});
  remove_folder(root);
}
