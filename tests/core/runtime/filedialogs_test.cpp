// File dialogs through a test handler: presets, dialog keys, and the
// remembered folders written to and read from "qordialogpaths.txt".
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/files/filedialogs.h"
#include "core/files/path.h"
#include "core/files/path_settings.h"
#include "core/files/preferences_path.h"
#include "core/qor_receiver_fixture.h"
#include "core/temp_folder.h"

namespace {

// The test sets answer and choose before a dialog; the handler fills in started and shown for the
// test to check.
struct dialog_script {
  short answer = 0;  // 0 confirms
  short choose = 0;  // the folder chosen
  // Differs from 0, which the handler receives when a dialog has no starting folder.
  short started = -1;
  int shown = 0;
};
// Global because the handler is a plain function with no argument for test data.
dialog_script s_script;

// Records the call before looking at the answer, so cancelled dialogs are counted too. A cancel
// leaves name and path untouched; a confirmed one fills them in, skipping a null name.
short scripted(e_qor_filedialog_kind, short start, const char *, char *name, short *path, t_qor_uint *, const t_qor_uint *,
               short) {
  ++s_script.shown;
  s_script.started = start;
  if (s_script.answer) return s_script.answer;
  if (name) strcpy(name, "chosen.txt");
  *path = s_script.choose;
  return 0;
}

// Packs four characters with the first in the highest byte, so "TEXT" becomes 0x54455854. The
// array type admits only literals of four characters plus terminator, and the casts to unsigned
// char keep a high character from spreading its sign bit.
constexpr t_qor_uint fourcc(const char (&c)[5]) {
  return ((t_qor_uint)(unsigned char)c[0] << 24) | ((t_qor_uint)(unsigned char)c[1] << 16) |
         ((t_qor_uint)(unsigned char)c[2] << 8) | (t_qor_uint)(unsigned char)c[3];
}

constexpr t_qor_uint kText = fourcc("TEXT");

class FileDialogs : public QorReceiverFixture {
 protected:
  void SetUp() override {
    QorReceiverFixture::SetUp();
    home_ = make_temp_folder("qor-dialogs-");
    // Points the preferences at the temporary folder, so the tests neither read nor change the
    // user's own file.
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    // Forgets folders remembered by an earlier test.
    fileutils_reset();
    previous_ = filedialog_sethandler(scripted);
    s_script = dialog_script();
  }
  void TearDown() override {
    filedialog_sethandler(previous_);
    fileutils_reset();
    remove_folder(home_);
    QorReceiverFixture::TearDown();
  }
  // Creates the folder first, because a path number can only be had for one that exists.
  short folder(const std::string &rel) {
    std::filesystem::create_directories(home_ + "/" + rel);
    short id = 0;
    char file[QOR_FILENAME_CHARS];
    EXPECT_EQ(path_frompathname((home_ + "/" + rel).c_str(), &id, file, sizeof file), 0);
    return id;
  }
  // Reads the whole preferences file; if there is none, the result is empty.
  std::string saved() {
    std::ifstream in(home_ + "/Qor/qordialogpaths.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string home_;
  qor_filedialog_handler previous_ = nullptr;
};

TEST_F(FileDialogs, APendingKeyStartsInItsFolderAndIsClearedAfter) {
  const short docs = folder("docs");
  const short other = folder("other");
  fileutils_savedialogpath(fourcc("mopn"), docs, 0);
  dialog_setkey(fourcc("mopn"));
  // The dialog starts in docs but the choice is other, so the remembered folder must change from
  // one to the other.
  s_script.choose = other;
  char name[QOR_FILENAME_CHARS] = "";
  short path = 0;
  t_qor_uint type = 0;
  ASSERT_EQ(open_dialog(name, &path, &type, nullptr, 0), 0);
  EXPECT_EQ(s_script.started, docs);
  EXPECT_EQ(path, other);
  short remembered = 0;
  ASSERT_EQ(fileutils_getdialogpath(fourcc("mopn"), &remembered), 0);
  EXPECT_EQ(remembered, other);
  // No key now: the next dialog starts nowhere and records nothing.
  s_script.choose = docs;
  ASSERT_EQ(open_dialog(name, &path, &type, nullptr, 0), 0);
  EXPECT_EQ(s_script.started, 0);
  fileutils_getdialogpath(fourcc("mopn"), &remembered);
  EXPECT_EQ(remembered, other);
  // An open preset wins over the key, once.
  opendialog_pathset(docs);
  dialog_setkey(fourcc("mopn"));
  open_dialog(name, &path, &type, nullptr, 0);
  // The key now remembers other, so starting in docs shows that the preset was used.
  EXPECT_EQ(s_script.started, docs);
}

TEST_F(FileDialogs, CancelledDialogsKeepTheOutValuesAndAreNotSaved) {
  const short kept = folder("kept");
  fileutils_savedialogpath(fourcc("keep"), kept, 0);
  fileutils_savedialogpath(fourcc("lose"), kept, 0);
  s_script.answer = 1;
  char name[QOR_FILENAME_CHARS] = "untitled.txt";
  // An arbitrary value that must come back unchanged.
  short path = 77;
  t_qor_uint type = kText;
  dialog_setkey(fourcc("lose"));
  EXPECT_NE(saveasdialog_extended(name, &path, &type, &type, 1), 0);
  EXPECT_STREQ(name, "untitled.txt");
  EXPECT_EQ(path, 77);
  // Starts at -1, so the 0 below must have been written by the lookup. Cancelling has replaced the
  // folder under the pending key with 0, but the key itself is still found.
  short remembered = -1;
  ASSERT_EQ(fileutils_getdialogpath(fourcc("lose"), &remembered), 0);
  EXPECT_EQ(remembered, 0);
  fileutils_saveprefs();
  // An entry whose folder is 0 is left out of the file, while the untouched "keep" entry is
  // written.
  EXPECT_EQ(saved().find("lose"), std::string::npos);
  EXPECT_NE(saved().find("qor setdialogpath keep "), std::string::npos);
}

TEST_F(FileDialogs, SavePresetNeedsForceOrTheOption) {
  const short there = folder("there");
  char name[QOR_FILENAME_CHARS] = "a.txt";
  short path = 0;
  t_qor_uint type = kText;
  // The preset counts if either force or the option is set; with neither, the dialog starts at 0.
  struct {
    short force;
    t_qor_int option;
    short started;
  } cases[] = {{0, 0, 0}, {1, 0, there}, {0, 1, there}};
  for (const auto &c : cases) {
    fileutils_setdlgtofilepath(c.option);
    saveasdialog_pathset(there, c.force);
    saveasdialog_extended(name, &path, &type, &type, 1);
    EXPECT_EQ(s_script.started, c.started) << "force " << c.force << " option " << c.option;
  }
  // The option is global, so it is switched off again for later tests.
  fileutils_setdlgtofilepath(0);
}

TEST_F(FileDialogs, KeyTextsArePaddedOrCutToFour) {
  const short f = folder("f");
  char full[QOR_PATH_CHARS];
  ASSERT_EQ(path_topathname(f, "", full), 0);
  struct {
    const char *text;
    // Short texts are filled up with blanks and long ones cut, so "ab" is stored as "ab" plus two
    // blanks and "longer" as "long".
    t_qor_uint key;
  } cases[] = {{"TEXT", fourcc("TEXT")}, {"ab", fourcc("ab  ")}, {"longer", fourcc("long")}};
  for (const auto &c : cases) {
    fileutils_setdialogpath(gensym(c.text), gensym(full));
    short got = 0;
    EXPECT_EQ(fileutils_getdialogpath(c.key, &got), 0) << c.text;
    EXPECT_EQ(got, f) << c.text;
  }
  fileutils_setdialogpath(gensym("gone"), gensym((home_ + "/nothing/here").c_str()));
  short got = 0;
  // A folder that does not exist cannot be looked up, even though its key was given.
  EXPECT_EQ(fileutils_getdialogpath(fourcc("gone"), &got), -1);
}

TEST_F(FileDialogs, TheFileIsWrittenQuotedAndReadBackByteForByte) {
  const short blanks = folder("with blanks");
  char full[QOR_PATH_CHARS];
  ASSERT_EQ(path_topathname(blanks, "", full), 0);
  fileutils_savedialogpath(fourcc("ab  "), blanks, 0);
  fileutils_savedialogpath(fourcc("fold"), folder("plain"), 0);
  fileutils_saveprefs();
  const std::string first = saved();
  // The key loses its padding blanks in the file, and the path is quoted because it contains a
  // blank.
  EXPECT_NE(first.find("qor setdialogpath ab \"" + std::string(full) + "\";"), std::string::npos) << first;
  EXPECT_NE(first.find("qor setdialogpath fold "), std::string::npos);
  // Forgets everything in memory, so what init brings back can only come from the file.
  fileutils_reset();
  fileutils_init();
  short got = 0;
  ASSERT_EQ(fileutils_getdialogpath(fourcc("ab  "), &got), 0);
  EXPECT_EQ(got, blanks);
  fileutils_saveprefs();
  // Saving what was just read must give the same bytes, so order, quoting and trimmed keys survive
  // the round trip.
  EXPECT_EQ(saved(), first);
}

TEST_F(FileDialogs, StartUpBindsDialogSetkeyByName) {
  fileutils_init();
  // The symbol's s_thing holds the address of the function, so code that knows only the name can
  // find it.
  void *bound = (void *)gensym("dialog_setkey")->s_thing;
  ASSERT_EQ(bound, (void *)dialog_setkey);
  // Cast back to the real signature before the call, since the symbol keeps no type.
  auto *setkey = (t_qor_uint(*)(t_qor_uint))bound;
  EXPECT_EQ(setkey(fourcc("name")), fourcc("name"));
  EXPECT_EQ(dialog_getkey(), fourcc("name"));
  // Clears the pending key, which would otherwise apply to the next dialog.
  dialog_setkey(0);
}

TEST_F(FileDialogs, WithoutAHandlerEveryDialogCancels) {
  filedialog_sethandler(nullptr);
  char name[QOR_FILENAME_CHARS] = "";
  short path = 0;
  t_qor_uint type = 0;
  // Set to 1 so that the check below can tell whether the cancelled dialog changed it.
  short binary = 1;
  EXPECT_NE(open_dialog(name, &path, &type, nullptr, 0), 0);
  EXPECT_NE(saveas_dialog(name, &path, &binary), 0);
  EXPECT_EQ(binary, 1);
  EXPECT_NE(getfolder(&path), 0);
  // The scripted handler was taken out, so it must not have been called.
  EXPECT_EQ(s_script.shown, 0);
}

TEST_F(FileDialogs, ChooseFolderRemembersUnderFold) {
  const short a = folder("a");
  s_script.choose = a;
  short path = 0;
  ASSERT_EQ(getfolder(&path), 0);
  EXPECT_EQ(path, a);
  // No key was set, yet the second dialog starts where the first one ended, because folder dialogs
  // remember their choice by themselves.
  ASSERT_EQ(getfolder(&path), 0);
  EXPECT_EQ(s_script.started, a);
}

}  // namespace
