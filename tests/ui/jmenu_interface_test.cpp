// Commands, menus and the menu bar read from interface files in a temporary
// folder: platform variants, shortcuts, toggles, bad entries and duplicates.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/console_capture.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "ui/jmenu.h"

namespace {

namespace fs = std::filesystem;
using console_capture::console_texts;

// Writes a small interface file into a temporary folder, has jmenu_interface_fromfile read it, and
// then looks up the resulting commands, menus and bar by their symbols. Messages are checked in
// two places: the console, through console_texts, and standard output, which a test captures
// around the load. TearDown removes only the folder and leaves the loaded commands and menus
// alone, so the tests use different names and a new test should bring its own. The bar is the one
// left by the latest load.
class InterfaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("qor_interface_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    char file[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(dir.c_str(), &folder, file, sizeof file), 0);
    // Called only to take out what earlier tests left on the console, so that each test sees its
    // own messages.
    console_texts();
  }
  void TearDown() override { fs::remove_all(dir); }

  // Wraps the text as the value of "interface", so callers pass just the inner object. The stream
  // is a temporary that is destroyed, and so closed and flushed, at the end of its statement,
  // before the file is read.
  t_qor_err load(const std::string &interface) {
    std::ofstream(dir / "qorinterface.json") << R"({"interface": )" << interface << "}";
    return jmenu_interface_fromfile("qorinterface.json", folder);
  }
  // An unknown command and a command without label both read "(none)", so a failed lookup shows as
  // a text mismatch instead of a crash.
  std::string label(const char *message) {
    t_jcommand *c = jcommand_lookup(gensym(message));
    return c && c->label ? c->label->s_name : "(none)";
  }

  fs::path dir;
  // The path id that path_frompathname gives for dir; the loader takes this in place of a path
  // string.
  short folder = 0;
};

std::string text_of(t_jm *m, t_qor_int n) {
  const char *t = jm_gettext(m, n);
  return t ? t : "(none)";
}

TEST_F(InterfaceFile, ReadsScalarAndArrayVariants) {
  ASSERT_EQ(load(R"({
    "commands": [
      {"message": "iftest_maconly", "label_mac": "Mac Only"},
      {"message": "iftest_both", "label": "Plain", "label_mac": "Mac"},
      {"message": "iftest_toggle", "label": "Toggle", "flags": 1},
      {"message": "iftest_quiet", "label": "Quiet", "flags_mac": 19}],
    "menus": [
      {"id": "iftest_menu", "label": "Tests", "commands": ["iftest_maconly", "-", "iftest_both"],
       "commands_mac": ["iftest_toggle"]},
      {"id": "iftest_runtime", "label": "Runtime", "commands": ["iftest_both"],
       "commands_runtime": ["iftest_toggle", "iftest_menu"]}],
    "menubar": {"id": "iftest_bar", "menus_runtime": ["iftest_menu", "iftest_nomenu"],
                "menus_runtime_mac": ["iftest_runtime"]}})"),
            0);
  // A "_mac" form is used where the plain key is absent; where both are present, as in
  // "iftest_both", the plain one wins.
  EXPECT_EQ(label("iftest_maconly"), "Mac Only");
  EXPECT_EQ(label("iftest_both"), "Plain");
  EXPECT_EQ(jcommand_lookup(gensym("iftest_toggle"))->flags, JCOMMAND_TOGGLE);
  t_jcommand *quiet = jcommand_lookup(gensym("iftest_quiet"));
  // 19 is 1 + 2 + 16, one bit for each of these three flags. The checked flag also makes the
  // command start with state 1.
  EXPECT_EQ(quiet->flags, JCOMMAND_TOGGLE | JCOMMAND_TOGGLE_QUIET | JCOMMAND_CHECKED);
  EXPECT_EQ(quiet->state, 1);

  // "commands" wins over "commands_mac"; "commands_runtime" over "commands".
  t_jm *menu = jmenu_lookup(gensym("iftest_menu"));
  // The "-" entry counts as an item, so two commands and a separator make three.
  ASSERT_EQ(jm_itemcount(menu), 3);
  EXPECT_EQ(text_of(menu, 1), "Mac Only");
  EXPECT_EQ(jm_item(menu, 2)->flags & JM_ITEM_SEPARATOR, JM_ITEM_SEPARATOR);
  t_jm *runtime = jmenu_lookup(gensym("iftest_runtime"));
  ASSERT_EQ(jm_itemcount(runtime), 2);
  EXPECT_EQ(text_of(runtime, 1), "Toggle");
  // An id in a command list may also name a menu, which is then attached as a submenu of that
  // item.
  EXPECT_EQ(jm_getsubmenu(runtime, 2), menu);

  // The bar takes "menus_runtime" (unknown ids skipped), not its "_mac" form.
  t_jmenubar *bar = jmenu_interface_getbar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->name, gensym("iftest_bar"));
  ASSERT_EQ(bar->count, 1);
  EXPECT_EQ(jmenubar_getmenu(bar, 0), menu);
  EXPECT_NE(jmenu_interface_getdictionary(), nullptr);
  // The unknown menu id in the bar is passed over silently, unlike an unknown entry inside a menu.
  EXPECT_TRUE(console_texts().empty());
}

TEST_F(InterfaceFile, BarListedOnlyUnderMenusGetsNoMenus) {
  ASSERT_EQ(load(R"({"menus": [{"id": "iftest_plainbar_menu", "label": "M", "commands": []}],
                     "menubar": {"id": "iftest_plainbar", "menus": ["iftest_plainbar_menu"]}})"),
            0);
  ASSERT_NE(jmenu_interface_getbar(), nullptr);
  // The bar itself is made, only empty, so callers can count on the pointer and still have to look
  // at the count.
  EXPECT_EQ(jmenu_interface_getbar()->count, 0);
}

TEST_F(InterfaceFile, ParsesShortcutsOfCommands) {
  ASSERT_EQ(load(R"({"commands": [
      {"message": "iftest_new", "label": "New", "shortcut": "shift n"},
      {"message": "iftest_help", "label": "Help", "shortcut_mac": "F12"},
      {"message": "iftest_clear", "label": "Clear", "shortcut": "alt del"}]})"),
            0);
  t_jcommand *n = jcommand_lookup(gensym("iftest_new"));
  // The words before the key become modifiers: "shift n" gives the shift bit and the key 'n'.
  EXPECT_EQ(n->keys.kind, JMENU_SHORTCUT_KEY);
  EXPECT_EQ(n->keys.modifiers, JMENU_MOD_SHIFT);
  EXPECT_EQ(n->shortcut, 'n');
  t_jcommand *help = jcommand_lookup(gensym("iftest_help"));
  EXPECT_EQ(help->keys.kind, JMENU_SHORTCUT_FUNCTION);
  // The number is read out of the name "F12", and here it comes from "shortcut_mac" because there
  // is no plain shortcut.
  EXPECT_EQ(help->keys.fkey, 12);
  EXPECT_EQ(jcommand_lookup(gensym("iftest_clear"))->keys.special, JMENU_SPECIAL_DELETE);
}

TEST_F(InterfaceFile, ReportsUndefinedEntriesOnceAndDuplicateCommandsOnStandardOutput) {
  // Capturing has to start before the load, since the duplicate is announced on standard output
  // while the file is being read.
  testing::internal::CaptureStdout();
  ASSERT_EQ(load(R"({"commands": [
      {"message": "iftest_dup", "label": "First"},
      {"message": "iftest_dup", "label": "Second"},
      {"label": "no message"}],
    "menus": [
      {"id": "iftest_bad", "label": "Bad", "commands": ["iftest_later", "iftest_dup", "iftest_later"]},
      {"id": "iftest_later", "label": "Later", "commands": []}]})"),
            0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("jcommand_new: duplicate command for iftest_dup\n"), std::string::npos) << out;
  // The later definition wins, and the menu item shows its label as well.
  EXPECT_EQ(label("iftest_dup"), "Second");
  // "iftest_later" stands twice in the list but is reported once. It does exist further down in
  // the file, so a menu can refer only to menus defined before it.
  EXPECT_EQ(console_texts(),
            std::vector<std::string>{"jmenu: iftest_later: reference to undefined command or submenu"});
  t_jm *bad = jmenu_lookup(gensym("iftest_bad"));
  // Both undefined references are dropped without leaving a gap, which makes "iftest_dup" the
  // first and only item.
  ASSERT_EQ(jm_itemcount(bad), 1);
  EXPECT_EQ(text_of(bad, 1), "Second");
}

TEST_F(InterfaceFile, MenusKeepTheirEnablerAndTheirSubmenuItemsBelongToIt) {
  // The two submenus come before "iftest_open" in the file because references are resolved in
  // order.
  ASSERT_EQ(load(R"({"commands": [{"message": "iftest_gate", "label": "Gate", "target": "owner"},
                                 {"message": "iftest_header", "label": "Section", "flags": 512}],
    "menus": [
      {"id": "iftest_gated", "label": "Gated", "enabler": "iftest_gate", "commands": []},
      {"id": "iftest_free", "label": "Free", "commands": []},
      {"id": "iftest_open", "label": "Open", "commands": ["iftest_header", "iftest_gated", "iftest_free"]}]})"),
            0);
  t_jm *gated = jmenu_lookup(gensym("iftest_gated"));
  t_jm *open = jmenu_lookup(gensym("iftest_open"));
  EXPECT_EQ(gated->enabler, gensym("iftest_gate"));
  EXPECT_EQ(open->enabler, nullptr);
  ASSERT_EQ(jm_itemcount(open), 3);
  // Flag 512: the item is a section header.
  EXPECT_EQ(text_of(open, 1), "Section");
  EXPECT_TRUE(jm_item(open, 1)->flags & JM_ITEM_HEADER);
  // A submenu item belongs to the command its submenu names as enabler.
  EXPECT_EQ(jm_getsubmenu(open, 2), gated);
  EXPECT_EQ(text_of(open, 2), "Gated");
  EXPECT_EQ(jm_item(open, 2)->command, (t_object *)jcommand_lookup(gensym("iftest_gate")));
  EXPECT_EQ(jm_getsubmenu(open, 3), jmenu_lookup(gensym("iftest_free")));
  // Without an enabler there is no command that could own the item, so it stays null.
  EXPECT_EQ(jm_item(open, 3)->command, nullptr);
}

TEST_F(InterfaceFile, NavkeysOfCommandsMenusAndOwnSubmenus) {
  ASSERT_EQ(load(R"({"commands": [
      {"message": "iftest_navnone", "label": "None"},
      {"message": "iftest_navown", "label": "Own", "navkey": "Ow", "flags": 8,
       "enummsg": "iftest_nolist", "enumtarget": "iftest_noenumerator"}],
    "menus": [{"id": "iftest_navmenu", "label": "Nav", "navkey": "n", "commands": ["iftest_navown"]},
              {"id": "iftest_navplain", "label": "Plain", "navkey": "", "commands": []}]})"),
            0);
  EXPECT_EQ(jcommand_lookup(gensym("iftest_navnone"))->navkey, 0);
  // Only the first character counts: "Ow" gives 'O'. A missing key and an empty string both give
  // 0.
  EXPECT_EQ(jcommand_lookup(gensym("iftest_navown"))->navkey, 'O');
  EXPECT_EQ(jmenu_lookup(gensym("iftest_navmenu"))->navkey, 'n');
  EXPECT_EQ(jmenu_lookup(gensym("iftest_navplain"))->navkey, 0);
  // The submenu of an enumerated command is registered under the command's message with "_submenu"
  // added, and takes its title and navkey from the command.
  t_jm *own = jmenu_lookup(gensym("iftest_navown_submenu"));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->navkey, 'O');
  EXPECT_STREQ(jm_gettitle(own), "Own");
}

TEST_F(InterfaceFile, ToolbarImagesAndCaptionsOfCommandsAndMenus) {
  ASSERT_EQ(load(R"({"commands": [
      {"message": "iftest_look", "label": "Look", "icon": "look.svg", "downicon": "look_on.svg",
       "caption": "Look", "downcaption": "Looking"},
      {"message": "iftest_nolook", "label": "Plain"}],
    "menus": [{"id": "iftest_lookmenu", "label": "Menu", "icon": "menu.svg", "caption": "All",
               "commands": ["iftest_nolook"]}]})"),
            0);
  // The first four columns are what was loaded and the last four what is expected; a null stands
  // for a key the file did not give.
  const struct {
    t_symbol *icon, *downicon, *caption, *downcaption;
    const char *icon_is, *downicon_is, *caption_is, *downcaption_is;
  } rows[] = {
      {jcommand_lookup(gensym("iftest_look"))->icon, jcommand_lookup(gensym("iftest_look"))->downicon,
       jcommand_lookup(gensym("iftest_look"))->caption, jcommand_lookup(gensym("iftest_look"))->downcaption,
       "look.svg", "look_on.svg", "Look", "Looking"},
      {jcommand_lookup(gensym("iftest_nolook"))->icon, jcommand_lookup(gensym("iftest_nolook"))->downicon,
       jcommand_lookup(gensym("iftest_nolook"))->caption, jcommand_lookup(gensym("iftest_nolook"))->downcaption,
       nullptr, nullptr, nullptr, nullptr},
      {jmenu_lookup(gensym("iftest_lookmenu"))->icon, jmenu_lookup(gensym("iftest_lookmenu"))->downicon,
       jmenu_lookup(gensym("iftest_lookmenu"))->caption, jmenu_lookup(gensym("iftest_lookmenu"))->downcaption,
       "menu.svg", nullptr, "All", nullptr},
  };
  // Null is turned into "(none)" on both sides, so an absent symbol compares equal to an expected
  // null and s_name is never read through a null pointer.
  auto name = [](t_symbol *s) { return std::string(s ? s->s_name : "(none)"); };
  auto expected = [](const char *s) { return std::string(s ? s : "(none)"); };
  for (const auto &r : rows) {
    EXPECT_EQ(name(r.icon), expected(r.icon_is));
    EXPECT_EQ(name(r.downicon), expected(r.downicon_is));
    EXPECT_EQ(name(r.caption), expected(r.caption_is));
    EXPECT_EQ(name(r.downcaption), expected(r.downcaption_is));
  }
}

TEST_F(InterfaceFile, MissingFilesOtherTypesAndOverlongNamesReadNothing) {
  EXPECT_EQ(jmenu_interface_fromfile("absent.json", folder), -1);
  // The name is 525 characters long, 520 and the extension, and is answered like a missing file.
  EXPECT_EQ(jmenu_interface_fromfile((std::string(520, 'n') + ".json").c_str(), folder), -1);
  std::ofstream(dir / "picture.png") << "not an interface";
  // A file that exists but is of another type is no error: it is skipped with 0 and nothing
  // appears on the console.
  EXPECT_EQ(jmenu_interface_fromfile("picture.png", folder), 0);
  EXPECT_TRUE(console_texts().empty());
}

TEST_F(InterfaceFile, RefusesMenusBeyondTheBarLimit) {
  std::string menus = "[", ids = "[";
  // Makes the ids iftest_many0 to iftest_many100, one more than the bar holds.
  for (int i = 0; i < 101; ++i) {
    // Keeps its quotes, so the same text serves as the menu's id and as an entry of the bar's
    // list.
    const std::string id = "\"iftest_many" + std::to_string(i) + "\"";
    menus += std::string(i ? "," : "") + R"({"id": )" + id + R"(, "label": "M", "commands": []})";
    ids += std::string(i ? "," : "") + id;
  }
  testing::internal::CaptureStdout();
  ASSERT_EQ(load(R"({"menus": )" + menus + R"(], "menubar": {"id": "iftest_many", "menus_runtime": )" + ids +
                 "]}}"),
            0);
  // The whole output is compared, so the message must come once and nothing else may be printed;
  // the menu left out is the last one, not the first.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "jmenubar: more than 100 menus, iftest_many100 left out\n");
  EXPECT_EQ(jmenu_interface_getbar()->count, 100);
}

}  // namespace
