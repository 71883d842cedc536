// Open and save panels through a test responder, the open panel's type
// filter over a real folder, document types and alert numbering.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/files/filetype.h"
#include "core/files/path.h"
#include "kernel_fixture.h"
#include "ui/document_types.h"
#include "ui/native_panels.h"
#include "patcher/ui_services.h"

namespace {

// The fixture tests put an answer in s_answer, call a dialog or pattern function, and compare its
// outputs with what answer_panel recorded about the request. The fixture makes a temporary folder,
// resets the answer and installs the responder before a test, then takes the responder and the
// folder away. The tests outside the fixture cover type lookups, the user data folder and alerts;
// the alert test has its own responder, which returns s_place.
constexpr t_qor_uint kText = 0x54455854, kJson = 0x4A534F4E, kQorb = 0x716F7262;

// Carries both directions of a panel call: result, path and format are handed back by the
// responder, the rest is what it received. The default result 1 cancels, so a test that wants a
// file chosen must set result to 0.
struct Answer {
  short result = 1;
  std::string path;
  long format = -1;
  // What the panel was asked.
  t_qor_panel seen{};
  // Copies made during the call, because the pointers in seen last only as long as the caller's
  // own storage.
  std::vector<std::string> patterns, formats;
  std::string folder, name;
  int calls = 0;
} s_answer;

short answer_panel(const t_qor_panel *panel, char *path, long size, long *format) {
  s_answer.calls++;
  s_answer.seen = *panel;
  // Pointer and count form the range, so a count of 0 leaves the vector empty, which the folder
  // panel test checks.
  s_answer.patterns.assign(panel->patterns, panel->patterns + panel->npatterns);
  s_answer.formats.assign(panel->formats, panel->formats + panel->nformats);
  s_answer.folder = panel->folder, s_answer.name = panel->name;
  // Cuts a path that is too long for the caller's buffer and still terminates it.
  snprintf(path, (size_t)size, "%s", s_answer.path.c_str());
  *format = s_answer.format;
  return s_answer.result;
}

class Panels : public ::testing::Test {
 protected:
  void SetUp() override {
    fileformat_init();
    // createTempFile only picks an unused name; the folder itself exists after createDirectory.
    dir = juce::File::createTempFile("panels");
    ASSERT_TRUE(dir.createDirectory());
    s_answer = Answer{};
    cocoa_utils_setpanelresponder(answer_panel);
  }
  void TearDown() override {
    // Null takes answer_panel out again, so later tests in this process do not reach it.
    cocoa_utils_setpanelresponder(nullptr);
    dir.deleteRecursively();
  }
  // Makes missing parent folders first, so a nested name such as "thing.qvo/Contents/Info.json"
  // also creates the folders above the file.
  std::string make_file(const char *name) {
    juce::File f = dir.getChildFile(name);
    f.getParentDirectory().createDirectory();
    f.replaceWithText("x");
    return f.getFullPathName().toStdString();
  }
  // symlink stores the target as text without looking for it, so links to missing files and links
  // that form a loop can be made.
  std::string link(const char *name, const std::string &to) {
    std::string at = dir.getChildFile(name).getFullPathName().toStdString();
    EXPECT_EQ(symlink(to.c_str(), at.c_str()), 0);
    return at;
  }
  juce::File dir;
};

TEST_F(Panels, TypeFilterShowsMatchesFoldersLinksToFoldersAndLinksToMatches) {
  const std::string text = make_file("notes.TXT"), sound = make_file("take.wav");
  dir.getChildFile("folder").createDirectory();
  // thing.qvo is a folder on disk, yet it must be hidden where a plain folder is shown.
  make_file("thing.qvo/Contents/Info.json");  // a bundle
  const std::string folder = dir.getChildFile("folder").getFullPathName().toStdString();
  link("to-folder", folder);
  link("to-text", text);
  link("to-sound", sound);
  link("to-link-to-text", dir.getChildFile("to-text").getFullPathName().toStdString());
  link("dangling", dir.getChildFile("gone.txt").getFullPathName().toStdString());
  // loop-a and loop-b point at each other, so following them reaches no file; the filter must
  // still come to an end and hide them.
  link("loop-a", dir.getChildFile("loop-b").getFullPathName().toStdString());
  link("loop-b", dir.getChildFile("loop-a").getFullPathName().toStdString());
  const std::vector<std::string> patterns = qor_ui::panelPatterns(&kText, 1);
  ASSERT_EQ(patterns, (std::vector<std::string>{"*.txt", "*.pat", "*.help"}));  // every suffix of TEXT
  struct Case {
    const char *name;
    bool shown;
  };
  // A link is judged by what it finally leads to: to-link-to-text passes two links to reach
  // notes.TXT. That name also shows that "*.txt" matches without regard to case.
  const Case cases[] = {{"notes.TXT", true},      {"take.wav", false},       {"folder", true},
                        {"thing.qvo", false},     {"to-folder", true},       {"to-text", true},
                        {"to-sound", false},      {"to-link-to-text", true}, {"dangling", false},
                        {"loop-a", false}};
  for (const Case &c : cases) {
    const std::string path = dir.getChildFile(c.name).getFullPathName().toStdString();
    EXPECT_EQ(qor_ui::panelShowsFile(patterns, path), c.shown) << c.name;
    // An empty pattern list means no filtering, so even the dangling and looping links are shown.
    EXPECT_TRUE(qor_ui::panelShowsFile({}, path)) << c.name << " without patterns";
  }
}

TEST_F(Panels, PatternTextJoinsEverySuffixOfEveryTypeAndFitsTheBuffer) {
  const t_qor_uint types[] = {kText, kQorb};
  // A null buffer of size 0 just measures. The length returned leaves out the terminator, hence
  // need + 1 below.
  const long need = cocoa_utils_typestopatterns(types, 2, nullptr, 0);
  std::string text(need + 1, '\0');
  cocoa_utils_typestopatterns(types, 2, text.data(), need + 1);
  text.resize(need);
  // rfind limited to position 0 is a test for how the text starts.
  EXPECT_EQ(text.rfind("*.txt", 0), 0u) << text;
  EXPECT_NE(text.find(",*.pat"), std::string::npos) << text;
  // Four bytes hold "*.t" and the terminator. The return value is still the full length, which
  // tells a caller that the text was cut.
  char small[4];
  EXPECT_EQ(cocoa_utils_typestopatterns(types, 2, small, sizeof small), need);
  EXPECT_STREQ(small, "*.t");
  // With no types the buffer must still be terminated, or it would keep "*.t" from the call
  // before.
  EXPECT_EQ(cocoa_utils_typestopatterns(types, 0, small, sizeof small), 0);
  EXPECT_STREQ(small, "");
}

TEST_F(Panels, OpenPanelAnswersNamePathAndTypeOrCancelsWithItsFolder) {
  const std::string file = make_file("a.txt");
  s_answer.result = 0, s_answer.path = file;
  char name[QOR_FILENAME_CHARS] = "";
  short path = 0;
  t_qor_uint type = 0;
  EXPECT_EQ(cocoa_utils_openfiledialog("Pick", 0, name, &path, &type, &kText, 1, 0), 0);
  EXPECT_STREQ(name, "a.txt");
  EXPECT_NE(path, 0);
  // The responder left format at -1, so the type does not come from a format choice; a.txt has a
  // suffix of TEXT.
  EXPECT_EQ(type, kText);
  EXPECT_EQ(s_answer.seen.kind, QOR_PANEL_OPEN);
  EXPECT_STREQ(s_answer.seen.title, "Pick");
  EXPECT_EQ(s_answer.patterns, (std::vector<std::string>{"*.txt", "*.pat", "*.help"}));
  EXPECT_EQ(cocoa_utils_getmenumode(), 0);

  // A cancelled panel still reports the folder it was showing. The last argument of the call, 1,
  // asks for a folder panel, and null is passed for the title, type and filter.
  s_answer.result = 1, s_answer.path = dir.getFullPathName().toStdString();
  short folder = 0;
  EXPECT_EQ(cocoa_utils_openfiledialog(nullptr, 0, name, &folder, nullptr, nullptr, 0, 1), 1);
  EXPECT_EQ(s_answer.seen.kind, QOR_PANEL_FOLDER);
  EXPECT_TRUE(s_answer.patterns.empty());
  char back[QOR_PATH_CHARS];
  ASSERT_EQ(path_topathname(folder, "", back), 0);
  EXPECT_NE(std::string(back).find(dir.getFileName().toStdString()), std::string::npos) << back;
}

TEST_F(Panels, SavePanelOffersDocumentTypesAndReportsTheChosenType) {
  struct Case {
    const char *what;
    std::vector<t_qor_uint> types;
    const char *proposed;
    // Index into offered that the panel answers with, or -1 where no list is offered.
    long chosen;
    std::vector<std::string> offered;
    t_qor_uint type;
  };
  // JSON brings Qor Patcher and Qor Help File, TEXT brings Text File. Proposing "b.txt" swaps Text
  // File with the first entry, so index 0 means TEXT; with "b" the order stays and index 1 means
  // JSON.
  const Case cases[] = {
      {"single TEXT: no choice, TEXT", {kText}, "a.txt", -1, {}, kText},
      {"first type 0: no choice", {0, kText}, "a", -1, {}, 0},
      {"txt moves to the front", {kJson, kText}, "b.txt", 0, {"Text File", "Qor Help File", "Qor Patcher"}, kText},
      {"in order otherwise", {kJson, kText}, "b", 1, {"Qor Patcher", "Qor Help File", "Text File"}, kJson},
      {"unlisted type: its text, type 0", {0x61626364, kText}, "c", 0, {"abcd", "Text File"}, 0},
  };
  for (const Case &c : cases) {
    s_answer.result = 0, s_answer.format = c.chosen;
    // The chosen name is the same in all cases, so the differing types come from the type list and
    // the index.
    s_answer.path = dir.getChildFile("new.file").getFullPathName().toStdString();
    char name[QOR_FILENAME_CHARS] = "";
    short path = 0;
    t_qor_uint type = 0;
    EXPECT_EQ(cocoa_utils_savedialog(nullptr, name, &path, &type, c.types.data(), (short)c.types.size(), 0,
                                     c.proposed),
              0)
        << c.what;
    EXPECT_EQ(s_answer.formats, c.offered) << c.what;
    EXPECT_STREQ(name, "new.file") << c.what;
    EXPECT_EQ(type, c.type) << c.what;
    EXPECT_EQ(s_answer.name, c.proposed) << c.what;
  }
  // Cancelling a save returns -1, where the open panel returns 1, and leaves the caller's name and
  // path as they were.
  s_answer.result = 1;
  char name[QOR_FILENAME_CHARS] = "kept";
  short path = 7;
  EXPECT_EQ(cocoa_utils_savedialog(nullptr, name, &path, nullptr, &kText, 1, 0, "x"), -1);
  EXPECT_STREQ(name, "kept");
  EXPECT_EQ(path, 7);
}

TEST_F(Panels, WithoutADisplayEveryPanelCancelsAtOnce) {
  cocoa_utils_setpanelresponder(nullptr);
  const char *display = getenv("DISPLAY");
  // A copy is needed because the pointer from getenv may no longer hold the value after unsetenv.
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  char name[QOR_FILENAME_CHARS] = "";
  short path = 0;
  EXPECT_EQ(cocoa_utils_openfiledialog("x", 0, name, &path, nullptr, nullptr, 0, 0), 1);
  EXPECT_EQ(cocoa_utils_savedialog(nullptr, name, &path, nullptr, nullptr, 0, 0, "y"), -1);
  // Set again only if it was there before, so a missing variable does not turn into an empty one.
  if (display) setenv("DISPLAY", saved.c_str(), 1);
}

TEST(DocumentTypes, LookupsAndFourCharacterTexts) {
  EXPECT_EQ(cocoa_utils_ostype_to_cfbundletypes(kJson), (std::vector<std::string>{"Qor Patcher", "Qor Help File"}));
  // 0x3F is the character '?', so a type without a document type comes back as its four
  // characters.
  EXPECT_EQ(cocoa_utils_ostype_to_cfbundletypes(0x3F3F3F3F), std::vector<std::string>{"????"});
  EXPECT_EQ(cocoa_utils_extension_to_cfbundletypes("QVB"), std::vector<std::string>{"Qor Binary Patcher"});
  // An unknown suffix gives one empty string, not an empty list.
  EXPECT_EQ(cocoa_utils_extension_to_cfbundletypes("zzz"), std::vector<std::string>{""});
  EXPECT_EQ(cocoa_utils_cfbundletype_to_ostype("Qor Collective"), 0x71764063u);
  // The way back does not read four-character texts: "abcd" is not a document type name and gives
  // 0.
  EXPECT_EQ(cocoa_utils_cfbundletype_to_ostype("abcd"), 0u);
  EXPECT_EQ(cocoa_utils_cfbundletype_extension("Qor Binary Patcher"), "pat");
  EXPECT_EQ(cocoa_utils_cfbundletype_extension("none"), "");
  struct Case {
    const char *text;
    t_qor_uint type;
  };
  // In a short text the fourth byte becomes a space, 0x20, and other missing bytes are 0, so "ab"
  // gives 61 62 00 20. Characters past the fourth are dropped.
  const Case cases[] = {{"TEXT", kText}, {"abc", 0x61626320}, {"ab", 0x61620020}, {"", 0x20}, {"JSONX", kJson}};
  for (const Case &c : cases) EXPECT_EQ(cocoa_utils_string_to_ostype(c.text), c.type) << c.text;
}

TEST(UserDataFolder, FollowsXdgDataHome) {
  juce::File home = juce::File::createTempFile("xdg");
  ASSERT_TRUE(home.createDirectory());
  const char *old = getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  // This changes the environment of the whole process, so the old value, or its absence, is put
  // back at the end.
  setenv("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);
  short path = 0;
  EXPECT_EQ(cocoa_utils_appsupportfolderpath(&path), 0);
  char back[QOR_PATH_CHARS];
  ASSERT_EQ(path_topathname(path, "", back), 0);
  EXPECT_NE(std::string(back).find(home.getFileName().toStdString()), std::string::npos) << back;
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  home.deleteRecursively();
}

// Alerts answered by a responder with the place of the button pressed.
t_qor_int s_place = 1;
t_qor_int answer_alert(const char *, const char *, const char *, const char *) { return s_place; }

TEST(Alerts, NumberingWithAndWithoutAWindow) {
  cocoa_utils_setalertresponder(answer_alert);
  void *window = (void *)&s_place;  // any handle
  struct Case {
    t_qor_int place, without, with;
  };
  // With a window the second and third buttons trade numbers: place 2 gives 3 and place 3 gives 2.
  // alert_choose returns the place itself even with a window.
  const Case cases[] = {{1, 1, 1}, {2, 2, 3}, {3, 3, 2}};
  for (const Case &c : cases) {
    s_place = c.place;
    EXPECT_EQ(cocoa_utils_advise(nullptr, "t", "", "A", "B", "C"), c.without) << c.place;
    EXPECT_EQ(cocoa_utils_advise(window, "t", "", "A", "B", "C"), c.with) << c.place;
    EXPECT_EQ(cocoa_utils_alert_choose(window, "t", "", "A", "B", "C"), c.place) << c.place;
  }
  cocoa_utils_setalertresponder(nullptr);
}

}  // namespace
