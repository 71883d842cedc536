// The preference file: restore and save with the save flags, unknown and
// retired keys, files that are not preference files, and whole-file
// replacement through a temporary file.
#include <signal.h>
#include <stddef.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"
#include "patcher/dictionary_file.h"
#include "settings/preferences.h"
#include "settings_fixture.h"

namespace settings_test {
namespace {

using console_capture::console_texts;

// Drives the preference store through real files in the test preferences folder: a test seeds a
// file or an object, runs a restore or a save, then compares the values in memory and what was
// written. read_back and sorted_keys turn a saved file into something comparable, and record logs
// client events into g_events, which a test clears before it adds the client. saver_class supplies
// a small object of its own for the calls that take a target object. The other state lives in the
// application object qor() and in the folder, so a value or file left by one test is there for the
// next.
const std::string kFile = "qorpreferences.qorpref";

// Sorting makes the comparison independent of the order in which the dictionary hands out its
// keys. The names are copied into strings before the key array is freed.
std::vector<std::string> sorted_keys(t_dictionary *d) {
  std::vector<std::string> out;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  dictionary_getkeys(d, &n, &keys);
  for (t_qor_int i = 0; i < n; i++) out.push_back(keys[i]->s_name);
  if (keys) dictionary_freekeys(d, n, keys);
  std::sort(out.begin(), out.end());
  return out;
}

// The "preferences" entry of the file written in the preferences folder.
t_dictionary *read_back(t_dictionary **outer) {
  *outer = nullptr;
  // Two failures look alike to the caller: an unreadable file leaves *outer null, while a file
  // without "preferences" returns null with *outer set. So the caller frees outer whenever it is
  // set, and never the returned dictionary, which lives inside it.
  if (dictionary_read(kFile.c_str(), folder_id(prefs_folder()), outer) || !*outer) return nullptr;
  t_object *inner = nullptr;
  dictionary_getdictionary(*outer, gensym("preferences"), &inner);
  return (t_dictionary *)inner;
}

std::vector<t_qor_int> g_events;
void record(t_qor_int event, short) { g_events.push_back(event); }

// ob has to stay the first member, because the tests cast freely between saver and t_object
// pointers.
struct saver {
  t_object ob;
  t_qor_int a, b, c, d;
};

// The static initialiser builds and registers the class once, on first use; later tests get the
// same pointer.
t_class *saver_class() {
  static t_class *c = [] {
    t_class *k = class_new("prefsfile_saver", nullptr, nullptr, sizeof(saver), nullptr, 0);
    struct {
      const char *name;
      size_t offset;
      // Values are text because class_attr_addattr_parse parses them. A null means that the
      // attribute-attribute is not added at all, so the four rows cover saved with a default,
      // unsaved with a default, and neither.
      const char *save, *deflt;
    } const attrs[] = {{"a", offsetof(saver, a), "1", "1"},
                       {"b", offsetof(saver, b), "1", "1"},
                       {"c", offsetof(saver, c), nullptr, "5"},
                       {"d", offsetof(saver, d), nullptr, nullptr}};
    for (const auto &at : attrs) {
      class_addattr(k, attr_offset_new(at.name, gensym("long"), 0, nullptr, nullptr, at.offset));
      if (at.save) class_attr_addattr_parse(k, at.name, "save", gensym("long"), 0, at.save);
      if (at.deflt) class_attr_addattr_parse(k, at.name, "default", gensym("long"), 0, at.deflt);
    }
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

}  // namespace

TEST(PreferenceFile, SeededFileKeepsUnknownKeysDropsRetiredOnesAndCorrectsValues) {
  // One entry for each case: an unknown key, a retired one, a value below its range (-5), a key
  // that is not saved, and an ordinary value.
  write_file(prefs_folder() + "/" + kFile,
             "{\"preferences\":{\"test_unknown\":[1,2,3],\"setmixerasyncmode\":1,\"seteventinterval\":-5,"
             "\"setsleep\":4,\"export_dpi\":150}}");
  g_events.clear();
  preferences_addclient(record);
  preferences_startup();
  t_atom a;
  // Asks for the key in the restored file, while preferences_getlong below reads the attribute.
  // Both must say 150; after shutdown the first answers QOR_ERR_GENERIC, as the restored entries
  // are gone.
  ASSERT_EQ(preferences_getatomforkey("export_dpi", &a), QOR_ERR_NONE);
  EXPECT_EQ(atom_getlong(&a), 150);
  EXPECT_EQ(preferences_getlong("export_dpi"), 150);
  // The seeded -5 reaches the owner's attribute as 1, and the save further down must write that
  // corrected 1 back.
  EXPECT_EQ(object_attr_getlong(qor(), gensym("eventinterval")), 1);
  // Taken before shutdown, since shutdown is what writes the file.
  const ino_t before = inode_of(prefs_folder() + "/" + kFile);
  preferences_shutdown();
  preferences_removeclient(record);
  EXPECT_EQ(g_events, (std::vector<t_qor_int>{PREFERENCES_RESTORED, PREFERENCES_SAVED}));
  EXPECT_EQ(preferences_getatomforkey("export_dpi", &a), QOR_ERR_GENERIC);

  t_dictionary *outer = nullptr;
  t_dictionary *prefs = read_back(&outer);
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(sorted_keys(outer), std::vector<std::string>{"preferences"});
  std::vector<std::string> keys = sorted_keys(prefs);
  auto has = [&](const char *k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };
  EXPECT_TRUE(has("test_unknown"));
  EXPECT_FALSE(has("setmixerasyncmode"));
  EXPECT_FALSE(has("setsleep"));
  EXPECT_TRUE(has("default_fontname"));  // defaults are written too
  t_qor_int n = 0;
  t_atom *v = nullptr;
  dictionary_getatoms(prefs, gensym("test_unknown"), &n, &v);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(atom_getlong(v + 2), 3);
  t_qor_int interval = 0;
  dictionary_getlong(prefs, gensym("seteventinterval"), &interval);
  EXPECT_EQ(interval, 1);
  // Frees prefs and the atoms behind v as well, so neither may be used below this line.
  object_free(outer);
  // Replaced by a rename: a new file, no temporary left.
  EXPECT_NE(inode_of(prefs_folder() + "/" + kFile), before);
  EXPECT_TRUE(hidden_files(prefs_folder()).empty());
  // Undoes what the seeded file changed: the interval goes from 1 back to 2 and the resolution
  // from 150 back to 72.
  object_attr_setlong(qor(), gensym("eventinterval"), 2);
  preferences_setlong("export_dpi", 72);
}

TEST(PreferenceFile, FilesThatAreNotPreferenceFilesGiveTheDefaults) {
  // Three ways to fail: text that does not parse, an object without a "preferences" entry, and
  // valid JSON whose top level is an array.
  for (const char *text : {"this is not JSON {", "{\"settings\":{\"export_dpi\":300}}", "[1,2]"}) {
    write_file(prefs_folder() + "/" + kFile, text);
    // 96 is neither the default nor in a file, so reading 72 after startup shows that the defaults
    // were really applied and not just left standing.
    preferences_setlong("export_dpi", 96);
    g_events.clear();
    preferences_addclient(record);
    preferences_startup();
    EXPECT_EQ(preferences_getlong("export_dpi"), 72) << text;
    t_atom a;
    EXPECT_EQ(preferences_getatomforkey("export_dpi", &a), QOR_ERR_GENERIC) << text;
    preferences_shutdown();
    preferences_shutdown();  // nothing held: nothing freed twice
    preferences_removeclient(record);
    // One restore and two saves: the second shutdown still calls the clients although it holds no
    // restored dictionary.
    EXPECT_EQ(g_events, (std::vector<t_qor_int>{1, 2, 2})) << text;
    t_dictionary *outer = nullptr;
    EXPECT_NE(read_back(&outer), nullptr) << text;  // a valid file written
    if (outer) object_free(outer);
    EXPECT_EQ(read_file(prefs_folder() + "/" + kFile + ".unreadable"), text) << "kept";
    // Without this the next round would find the name taken, and its copy would go to
    // ".unreadable-2" instead.
    std::filesystem::remove(prefs_folder() + "/" + kFile + ".unreadable");
  }
  console_texts();
}

// A file that cannot be read is kept beside the new one, and the console
// names both; a second bad file does not replace the first copy.
TEST(PreferenceFile, ATruncatedFileIsKeptAsACopyAfterTheNextQuit) {
  const std::string file = prefs_folder() + "/" + kFile;
  // The cut falls inside the font name, after a complete export_dpi of 300. The 72 expected below
  // shows that nothing is taken from the readable part.
  write_file(file, "{\"preferences\":{\"export_dpi\":300,\"default_fontname\":\"Ari");
  const std::string truncated = read_file(file);
  console_texts();
  preferences_startup();
  EXPECT_EQ(preferences_getlong("export_dpi"), 72);
  const std::vector<std::string> said = console_texts();
  const std::string expected = "preferences: could not read " + file + "; kept it as " + file +
                               ".unreadable and started from the defaults";
  // Looks through all the lines, so other start-up messages may come before or after this one.
  EXPECT_NE(std::find(said.begin(), said.end(), expected), said.end()) << (said.empty() ? "" : said.back());
  preferences_shutdown();
  EXPECT_EQ(read_file(file + ".unreadable"), truncated);
  t_dictionary *outer = nullptr;
  EXPECT_NE(read_back(&outer), nullptr) << "a valid file written";
  if (outer) object_free(outer);
  // The space after \x02 ends the escape; a hex digit directly behind it would be read as part of
  // the same character.
  write_file(file, "\x01\x02 not a preference file");
  preferences_startup();
  preferences_shutdown();
  EXPECT_EQ(read_file(file + ".unreadable"), truncated);
  EXPECT_EQ(read_file(file + ".unreadable-2"), "\x01\x02 not a preference file");
  for (const char *copy : {".unreadable", ".unreadable-2"}) std::filesystem::remove(file + copy);
  console_texts();
}

TEST(PreferenceFile, SaveFlagsChooseTheAttributes) {
  auto *x = (saver *)object_alloc(saver_class());
  x->a = 1;  // equals its default
  x->b = 2;
  x->c = 5;  // equals its default, not saved
  x->d = 3;  // not saved, no default
  // Flag 1 adds attributes not marked for saving, and flag 2 leaves out values equal to their
  // default. With 3, a (1) and c (5) drop out as defaults, b stays because 2 differs from 1, and d
  // stays because it has no default to equal.
  struct {
    t_qor_int flags;
    std::vector<std::string> keys;
  } const rows[] = {{0, {"a", "b"}}, {1, {"a", "b", "c", "d"}}, {2, {"b"}}, {3, {"b", "d"}}};
  for (const auto &r : rows) {
    // The call allocates the handle and the test owns it, so each round frees both the text and
    // the dictionary parsed from it.
    t_handle text = nullptr;
    ASSERT_EQ(preferences_savetohandle(&x->ob, gensym("things"), &text, r.flags), QOR_ERR_NONE);
    t_dictionary *outer = dictionary_new();
    ASSERT_EQ(dictionary_deserializeblob(outer, nullptr, *text), QOR_ERR_NONE);
    t_object *inner = nullptr;
    dictionary_getdictionary(outer, gensym("things"), &inner);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(sorted_keys((t_dictionary *)inner), r.keys) << r.flags;
    object_free(outer);
    sysmem_freehandle(text);
  }
  object_free(x);
}

TEST(PreferenceFile, RestoringIntoAnObjectMakesItsOwnSavedAttributes) {
  const short folder = folder_id(prefs_folder());
  // b is an attribute the class already has, "extra" is unknown to it and must be added to this
  // object, and "fallback_fontname" is a retired key that must not become an attribute.
  write_file(prefs_folder() + "/things.json", "{\"things\":{\"b\":7,\"extra\":\"word\",\"fallback_fontname\":\"x\"}}");
  auto *x = (saver *)object_alloc(saver_class());
  t_dictionary *d = nullptr, *sub = nullptr;
  ASSERT_EQ(preferences_restore(&x->ob, "things.json", gensym("things"), folder, &d, &sub), QOR_ERR_NONE);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(dictionary_hasentry(sub, gensym("extra")));
  EXPECT_EQ(x->b, 7);
  EXPECT_EQ(object_attr_getsym(x, gensym("extra")), gensym("word"));
  EXPECT_EQ(object_attr_get(x, gensym("fallback_fontname")), nullptr);
  // sub goes with d. Both variables still hold the old addresses, so the null checks below show
  // that a failing restore resets its outputs.
  object_free(d);
  // A missing file or key leaves nothing to free.
  EXPECT_EQ(preferences_restore(&x->ob, "things.json", gensym("other"), folder, &d, &sub), QOR_ERR_GENERIC);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(sub, nullptr);
  EXPECT_EQ(preferences_restore(&x->ob, "missing.json", gensym("things"), folder, &d, &sub), QOR_ERR_GENERIC);
  object_free(x);
}

TEST(PreferenceFile, AFailedWriteKeepsTheOldFileAndSaysSo) {
  const std::string old = "{\"preferences\":{\"kept\":1}}";
  write_file(prefs_folder() + "/" + kFile, old);
  console_texts();
  // A full disk: writes past a few bytes fail.
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Passing the size limit raises SIGXFSZ, which ends the process by default. Ignored, it makes
  // the write itself fail, and that is the error under test.
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so the process can raise it again without privileges. Sixteen
  // bytes hold no more than the opening {"preferences":{ of the old text.
  small.rlim_cur = 16;
  setrlimit(RLIMIT_FSIZE, &small);
  preferences_savefile(qor(), gensym("preferences"), kFile.c_str(), folder_id(prefs_folder()), 0);
  // The limit covers the whole process, so it is lifted before any check can fail and print. It
  // also goes before the signal handler is put back, so no write in between can end the run.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(read_file(prefs_folder() + "/" + kFile), old);
  EXPECT_TRUE(hidden_files(prefs_folder()).empty());
  std::vector<std::string> lines = console_texts();
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 tests for a prefix. What stands between "error " and " writing " is left
  // open.
  EXPECT_EQ(lines.back().rfind("error ", 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find(" writing " + kFile), std::string::npos) << lines.back();
}

TEST(PreferenceFile, DictionariesInThePreferencesFolder) {
  t_dictionary *d = dictionary_fromtext("@colour 0.5 0.25 0. 1. @name thing");
  ASSERT_EQ(preferences_writedictionary(d, "test.qorswatches"), QOR_ERR_NONE);
  // Freed here so that the read below has to build a new dictionary from the file; that one
  // belongs to the test too.
  object_free(d);
  EXPECT_TRUE(exists(prefs_folder() + "/test.qorswatches"));
  ASSERT_EQ(preferences_readdictionary("test.qorswatches", &d), QOR_ERR_NONE);
  ASSERT_NE(d, nullptr);
  t_symbol *name = nullptr;
  dictionary_getsym(d, gensym("name"), &name);
  EXPECT_EQ(name, gensym("thing"));
  object_free(d);
  // d still holds the freed address, so the null check below shows that a failed read clears it.
  EXPECT_NE(preferences_readdictionary("absent.qorswatches", &d), QOR_ERR_NONE);
  EXPECT_EQ(d, nullptr);
}

}  // namespace settings_test
