// Font maps, key shortcuts and the recent lists as the qor receiver's
// messages fill them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <string>

#include "core/files/fontmap.h"
#include "core/files/preferences_path.h"
#include "core/files/recent.h"
#include "core/files/shortcut.h"
#include "core/qor_receiver_fixture.h"
#include "core/temp_folder.h"

namespace {

using SettingsTables = QorReceiverFixture;

// Each case sends two messages for one name. The generic and plain forms share a table, so in the
// second case Courier replaces the Arial set by genericfontmap, while in the fourth E stays
// although savefontmap offers F.
TEST_F(SettingsTables, LoadMapsKeepTheLastSaveMapsTheFirst) {
  struct {
    const char *first, *second, *name;
    bool save;
    const char *expected;
  } cases[] = {
      {"fontmap Geneva Arial", "fontmap Geneva Verdana", "Geneva", false, "Verdana"},
      {"genericfontmap Monaco Arial", "fontmap Monaco Courier", "Monaco", false, "Courier"},
      {"savefontmap A B", "savefontmap A C", "A", true, "B"},
      {"genericsavefontmap D E", "savefontmap D F", "D", true, "E"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first);
    send_text(c.first);
    send_text(c.second);
    t_symbol *name = gensym(c.name);
    // Starts at -1, so the 1 or 0 checked later must have been written by the call.
    t_qor_int found = -1;
    t_symbol *got = c.save ? fontmap_getsavemapping(name) : fontmap_getmapping(name, &found);
    EXPECT_STREQ(got->s_name, c.expected);
    if (!c.save) EXPECT_EQ(found, 1);
  }
  t_qor_int found = -1;
  // A name without a mapping comes back as itself, with found set to 0.
  EXPECT_EQ(fontmap_getmapping(gensym("geneva"), &found), gensym("geneva"));  // case counts
  EXPECT_EQ(found, 0);
  EXPECT_EQ(fontmap_getsavemapping(gensym("Nothing")), gensym("Nothing"));
}

TEST_F(SettingsTables, ShortcutsAnswerTheFirstEntryOfAKey) {
  // Empties the table, which would otherwise carry entries from earlier messages into the counts;
  // the call at the end does the same for later tests.
  shortcut_init();
  send_text("shortcut 65");  // a single argument records nothing
  EXPECT_EQ(shortcut_count(), 0);
  send_text("shortcut 65 open");
  send_text("shortcut 65 close");
  send_text("shortcut x new patcher");
  send_text("shortcut 1.5 half");
  struct {
    const char *text;
    t_qor_int answer;
    const char *message;
  } cases[] = {
      {"65", 1, "open"},       {"65 anything", 1, "open"}, {"x", 1, "new patcher"}, {"1.5", 1, "half"},
      {"65.5", 0, nullptr},    {"66", 0, nullptr},         {"", 0, nullptr},        {"X", 0, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    t_symbol *message = nullptr;
    // Only the first word of the text is the key, so "65 anything" finds 65. Numbers match by
    // value without truncation, since 65.5 does not find 65, and the words after the key are
    // joined into one message.
    EXPECT_EQ(shortcut_interrogate(c.text, &message), c.answer);
    if (c.message) {
      ASSERT_NE(message, nullptr);
      EXPECT_STREQ(message->s_name, c.message);
    }
  }
  // Both entries for 65 are stored, although only the first can be found: two for 65, one for x
  // and one for 1.5.
  EXPECT_EQ(shortcut_count(), 4);
  shortcut_init();
}

TEST_F(SettingsTables, RecentItemsAreReadButNoneIsEntered) {
  const std::string home = make_temp_folder("qor-recent-");
  const char *saved = getenv("XDG_CONFIG_HOME");
  // Copied before setenv, because the pointer from getenv may not survive a change to the
  // environment.
  const std::string old = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  short folder = 0;
  // Comes before the write because an ofstream does not create folders.
  ASSERT_EQ(preferences_path("", 1, &folder), 0);
  // The stream is a temporary, so the file is flushed and closed by the end of this statement,
  // before recent_init runs.
  std::ofstream(home + "/Qor/recentitems.txt") << "qor recentfile JSON /tmp/a.qorpat 100;\nqor recentfile JSON \"/tmp/b c.qorpat\";\n";
  recent_init();
  t_qor_int count = -1;
  // An impossible pointer, so that the null below is known to come from the call.
  t_atom *atoms = reinterpret_cast<t_atom *>(1);
  recent_getlist(&count, &atoms);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(atoms, nullptr);
  recent_project_getlist(&count, &atoms);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(recent_fromname(gensym("/tmp/a.qorpat")), nullptr);
  EXPECT_EQ(recent_fromcmd(1), nullptr);
  recent_pruneoldest();  // an empty list stays empty
  // A variable that was unset is removed again, since an empty value is not the same as none.
  if (saved) setenv("XDG_CONFIG_HOME", old.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
  remove_folder(home);
}

}  // namespace
