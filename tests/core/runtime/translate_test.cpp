// Translations read from the fixture folders: look-ups, the percent rule of
// the files, formats whose conversions must agree, choosing a translation and
// the translated folders that replace search-path folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/console_capture.h"
#include "core/runtime/bundle_jsonfile.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "core/runtime/translate_private.h"
#include "core/runtime/translate_string.h"
#include "kernel_fixture.h"
#include "core/path_fixture.h"

namespace {

const std::string kFixtures = QOR_TRANSLATION_FIXTURE_DIR;

// Returns the path library's id for a folder given by its native path. canonical resolves links
// and throws when the path does not exist, so folders have to be made before their id is asked
// for.
short folder_id(const std::string &native) {
  short id = 0;
  char file[QOR_FILENAME_CHARS];
  EXPECT_EQ(path_frompathname(std::filesystem::canonical(native).c_str(), &id, file, sizeof file), 0) << native;
  return id;
}

// The fixture translations with a preference file that chooses one of them.
class Translations : public PathTempTree {
 protected:
  void SetUp() override {
    PathTempTree::SetUp();
    // The translation table is global to the process, so a table loaded by an earlier test has to
    // go before this one starts. The console texts are fetched and dropped because a test may
    // compare the whole list with the lines it expects.
    translation_unload();
    console_capture::console_texts();
  }
  void TearDown() override {
    translation_unload();
    console_capture::console_texts();
    PathTempTree::TearDown();
  }
  // Null writes no preference file, but it also removes none: a file put by an earlier load in the
  // same test would still be read.
  void load(const char *chosen) {
    if (chosen) put("translation.qorpref", std::string("{\"current_translation\": \"") + chosen + "\"}");
    translation_load(folder_id(kFixtures), root_id_);
  }
  std::string chosen_in_file() {
    t_dictionary *d = bundle_readjsonfile(at("translation.qorpref").c_str());
    t_symbol *s = nullptr;
    if (d) dictionary_getsym(d, gensym("current_translation"), &s);
    // The symbol is used after its dictionary is freed. That works because symbols are interned by
    // gensym and do not belong to the dictionary. A missing file or key leaves s null and gives an
    // empty string.
    if (d) object_free(d);
    return s ? s->s_name : "";
  }
};

TEST_F(Translations, WithoutATranslationTextsComeBackUnchanged) {
  // The null case has to come first, since the later rounds leave a preference file in the test's
  // folder. The last name has no fixture translation and must fall back to English just as a
  // missing file does.
  for (const char *chosen : {(const char *)nullptr, "English (en)", "Klingon (tl)"}) {
    SCOPED_TRACE(chosen ? chosen : "no file");
    translation_unload();
    load(chosen);
    const char *open = "Open";
    // EXPECT_EQ on two char pointers compares addresses: the caller gets its own pointer back, not
    // a copy of the text.
    EXPECT_EQ(str_tr(open), open);
    EXPECT_EQ(gensym_tr(open), gensym("Open"));
    char out[32];
    EXPECT_EQ(sprintf_tr(out, sizeof out, "%d of %d", 3, 4), 6);
    EXPECT_STREQ(out, "3 of 4");
    EXPECT_EQ(translation_get(), gensym("English (en)"));
  }
  EXPECT_EQ(symbol_tr(nullptr), nullptr);
}

TEST_F(Translations, TheChosenTranslationsFilesAreRead) {
  load("Deutsch (de)");
  EXPECT_EQ(translation_get(), gensym("Deutsch (de)"));
  struct Case {
    const char *text, *translated;  // null: unchanged
  } cases[] = {
      {"Open", "Öffnen"},
      {"open", nullptr},                    // letter case counts
      {"Save", "Speichern"},                // the later entry wins
      {"Close", "Schließen"},               // from the second file
      {"Quote \"me\"", "Zitat \"mich\""},   // escaped quotes
      {"After", "Danach"},                  // before an unfinished entry
      {"Unfinished", nullptr},
      {" %s items", " %s Einträge"},        // a percent sign gets a blank before it
      {"%s items", nullptr},
      {"100 %done", "100 %fertig"},         // ... and loses the blanks after it
      {"100% done", nullptr},
      {"keep % this", "behalte % das"},     // escaped blanks stay
  };
  // fromUTF8 is needed because juce::String's plain char constructor expects ASCII, and the umlaut
  // takes two bytes in UTF-8.
  EXPECT_EQ(String_tr("Open"), juce::String::fromUTF8("Öffnen"));
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    const char *got = str_tr(k.text);
    if (k.translated) {
      EXPECT_STREQ(got, k.translated);
      // Symbols are interned, so comparing the pointers compares the texts.
      EXPECT_EQ(symbol_tr(gensym(k.text)), gensym(k.translated));
    } else {
      EXPECT_STREQ(got, k.text);
      EXPECT_EQ(symbol_tr(gensym(k.text)), gensym(k.text));
    }
  }
}

TEST_F(Translations, FormatsAreTranslatedOnlyWhenTheirConversionsAgree) {
  load("de");
  char out[64];
  // The formats here begin with a blank because look-up keys have one before each percent sign;
  // "%d of %d" without it would not be found.
  sprintf_tr(out, sizeof out, " %d of %d", 3, 4);
  EXPECT_STREQ(out, " 3 von 4");
  // The translation swaps the kinds: the format itself is used.
  sprintf_tr(out, sizeof out, " %d of %s", 3, "4");
  EXPECT_STREQ(out, " 3 of 4");
  // The translation would write through %n: the format itself is used.
  sprintf_tr(out, sizeof out, " %s at %d", "3", 4);
  EXPECT_STREQ(out, " 3 at 4");
  char small[5];
  // As with snprintf, the result is the full length: " 3 von 4" has 8 characters, while the 5-byte
  // buffer keeps four of them and the terminating null.
  EXPECT_EQ(sprintf_tr(small, sizeof small, " %d of %d", 3, 4), 8);
  EXPECT_STREQ(small, " 3 v");

  // Flags, width and precision may differ and "%%" takes no argument, so both sides read a double
  // and then an unsigned long.
  EXPECT_TRUE(translation_formats_agree("%-5.2f and %lu%%", "%f und %5lu %%"));
  // The length modifier counts, since int and long are read differently from the argument list.
  EXPECT_FALSE(translation_formats_agree("%d", "%ld"));
  EXPECT_FALSE(translation_formats_agree("%d", "%d %d"));
  // Numbered arguments are refused even when both formats are identical.
  EXPECT_FALSE(translation_formats_agree("%1$d", "%1$d"));
  // The star takes an int argument of its own, so the two formats would read different argument
  // lists.
  EXPECT_FALSE(translation_formats_agree("%*d", "%d"));
}

TEST_F(Translations, ChoosingWritesThePreferenceForTheNextStart) {
  load("de");
  // An unknown name posts one console line and leaves the earlier choice in place.
  translation_set(gensym("fr"));
  EXPECT_EQ(console_capture::console_texts(), std::vector<std::string>{"fr: no such translation"});
  EXPECT_EQ(translation_get(), gensym("de"));

  translation_set(gensym("Italiano (it)"));
  EXPECT_EQ(translation_get(), gensym("Italiano (it)"));
  EXPECT_EQ(chosen_in_file(), "Italiano (it)");
  EXPECT_STREQ(str_tr("Open"), "Öffnen");  // the running program keeps its table

  // The empty symbol, the bare code and the full name all end up as "English (en)", both in the
  // getter and in the file.
  for (t_symbol *english : {gensym(""), gensym("en"), gensym("English (en)")}) {
    SCOPED_TRACE(english->s_name);
    translation_set(english);
    EXPECT_EQ(translation_get(), gensym("English (en)"));
    EXPECT_EQ(chosen_in_file(), "English (en)");
  }

  t_atom a;
  a.a_type = A_SYM;
  a.a_w.w_sym = gensym("it");
  preferences_attr_settranslation(nullptr, nullptr, 1, &a);
  t_qor_int argc = 0;
  // Starting from a zero count and a null pointer makes the getter allocate the atom, which the
  // caller then frees.
  t_atom *argv = nullptr;
  ASSERT_EQ(preferences_attr_gettranslation(nullptr, nullptr, &argc, &argv), QOR_ERR_NONE);
  ASSERT_EQ(argc, 1);
  EXPECT_EQ(argv->a_w.w_sym, gensym("it"));
  sysmem_freeptr(argv);

  const char *text = nullptr;
  translation_getenumstring(&text);
  ASSERT_NE(text, nullptr);
  std::string all(text);
  // rfind with position 0 can match only at the very start, so this checks that English is listed
  // first.
  EXPECT_EQ(all.rfind("\"English (en)\"", 0), 0u) << all;
  // The blank before the quote shows that the name follows another entry.
  EXPECT_NE(all.find(" \"German (de)\""), std::string::npos) << all;
  EXPECT_NE(all.find(" \"Italian (it)\""), std::string::npos) << all;
}

TEST_F(Translations, TranslatedHelpFoldersReplaceSearchPathFolders) {
  dir("plain/qortrhelp");
  dir("plain/other");
  SwappedPathLists lists;
  // The lists are swapped before load, because loading a translation changes the search path;
  // restore puts them back at the end.
  lists.swap_in(root_id_, folder_id(at("plain")));
  short english = folder_id(at("plain/qortrhelp"));
  short other = folder_id(at("plain/other"));
  short german = folder_id(kFixtures + "/de/help/qortrhelp");
  // Without this check the EXPECT_FALSE after load would also pass for a folder that had never
  // been on the search path.
  ASSERT_TRUE(path_inlist(pathlist_search(), english));
  load("de");
  EXPECT_FALSE(path_inlist(pathlist_search(), english));
  EXPECT_TRUE(path_inlist(pathlist_search(), german));
  EXPECT_TRUE(path_inlist(pathlist_search(), other));
  lists.restore();
}

TEST(MayQuote, QuotesTextsWithBlanks) {
  const char *plain = "ab", *quoted = "\"a b\"";
  // A text without blanks, or one already in quotes, comes back as the same pointer.
  EXPECT_EQ(mayquote(plain), plain);
  EXPECT_EQ(mayquote(quoted), quoted);
  EXPECT_STREQ(mayquote("a b"), "\"a b\"");
  std::string longer(600, 'x');
  // The blank forces the quoting path for a text that is too long for the result.
  longer[3] = ' ';
  std::string got = mayquote(longer.c_str());
  // 509 characters of the text and two quotes make 511, which with the terminating null fills 512
  // bytes. The text is cut, but the closing quote is kept.
  EXPECT_EQ(got.size(), 511u);
  EXPECT_EQ(got, "\"" + longer.substr(0, 509) + "\"");
}

}  // namespace
