// The dictionary form of reference pages read from the fixture folder, its
// JSON read back by Python, and the module state made and freed with the
// object system.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "refpage_fixture.h"
#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/dictionary_file.h"
#include "core/temp_folder.h"
#include "docs/refpage.h"
#include "docs_fixture.h"

namespace {

using refpage_test::run;

// Looks up reference pages by name and checks the dictionaries built from them, first directly and
// then as JSON parsed by Python. The fixture keeps the page folder available for the length of a
// test, object_refpage_getdictionary returns a dictionary the test must free, and small helpers
// read its entries. Those helpers accept a null dictionary, so nested lookups fail an expectation
// instead of crashing. The last test covers the cache, which is shared by the whole process and so
// has to be put back after being freed.
t_dictionary *sub(t_dictionary *d, const char *key) {
  t_object *o = nullptr;
  return d && dictionary_getdictionary(d, gensym(key), &o) == 0 ? (t_dictionary *)o : nullptr;
}

// The entry's atoms as text, blanks between them.
std::string text(t_dictionary *d, const char *key) {
  // The marker keeps a missing entry apart from one that holds an empty string.
  if (!d || !dictionary_hasentry(d, gensym(key))) return "(absent)";
  if (dictionary_entryisstring(d, gensym(key))) {
    const char *t = nullptr;
    dictionary_getstring(d, gensym(key), &t);
    return t ? t : "";
  }
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  dictionary_getatoms(d, gensym(key), &ac, &av);
  std::string s;
  // Symbols give their name and other atoms are read as integers, so the two inlets 0 and 1 become
  // "0 1".
  for (t_qor_int i = 0; i < ac; i++) {
    if (i) s += " ";
    if (atom_gettype(&av[i]) == A_SYM) s += atom_getsym(&av[i])->s_name;
    else s += std::to_string((long)atom_getlong(&av[i]));
  }
  return s;
}

t_qor_int number(t_dictionary *d, const char *key) {
  // With a null dictionary this value is returned unchanged, so a missing section cannot pass for
  // an expected 0 or 1.
  t_qor_int v = -99;
  if (d) dictionary_getlong(d, gensym(key), &v);
  return v;
}

// Gives the keys in the dictionary's own order. The names are copied before the key array is
// freed. A null dictionary and a failed call both give an empty vector, so an empty result alone
// does not prove that the dictionary exists.
std::vector<std::string> keys(t_dictionary *d) {
  std::vector<std::string> out;
  t_qor_int n = 0;
  t_symbol **k = nullptr;
  if (!d || dictionary_getkeys_ordered(d, &n, &k)) return out;
  for (t_qor_int i = 0; i < n; i++) out.push_back(k[i]->s_name);
  dictionary_freekeys(d, n, k);
  return out;
}

class RefpageDictionary : public ::testing::Test {
 protected:
  // Being a member, it is constructed before each test body and destroyed after it, so it covers
  // every page lookup in the test.
  docs_test::FolderOnThePath fixtures_{QOR_REFPAGE_FIXTURE_DIR};
};

TEST_F(RefpageDictionary, FixturePageInEveryKey) {
  t_dictionary *d = object_refpage_getdictionary(gensym("rpfixture"));
  ASSERT_TRUE(d);
  EXPECT_EQ(text(d, "k93object"), "rpfixture");
  EXPECT_EQ(text(d, "category"), "Control");
  EXPECT_EQ(text(d, "module"), "Qor Sound Video");
  EXPECT_EQ(text(d, "digest"), "Count bang messages");
  EXPECT_EQ(text(d, "description"), "Counts each message, in order.");
  // The plain text above has no markup, while this form keeps the element's tags and ends with a
  // blank.
  EXPECT_EQ(text(d, "description_xml"), "<description>Counts each message, in order.</description> ");

  t_dictionary *objargs = sub(d, "objargs");
  EXPECT_EQ(keys(objargs), (std::vector<std::string>{"start", "step"}));
  t_dictionary *start = sub(objargs, "start");
  // The entry is keyed by start alone, while fullname keeps both words.
  EXPECT_EQ(text(start, "fullname"), "start value");
  EXPECT_EQ(text(start, "type"), "int");
  EXPECT_EQ(number(start, "optional"), 1);
  EXPECT_EQ(text(start, "digest"), "First value");
  EXPECT_EQ(text(sub(objargs, "step"), "type"), "unknown");

  t_dictionary *methods = sub(d, "methods");
  ASSERT_TRUE(methods);
  EXPECT_EQ(number(sub(methods, "zeta"), "inlet"), 0);
  // A method with one inlet stores a single number, as zeta does, and one with several stores a
  // list of atoms, hence text() here and number() above.
  EXPECT_EQ(text(sub(methods, "bang"), "inlet"), "0 1");
  EXPECT_EQ(text(sub(methods, "alpha"), "digest"), "(absent)");
  EXPECT_FALSE(sub(sub(methods, "zeta"), "args"));
  t_dictionary *args = sub(sub(methods, "bang"), "args");
  // Arguments are keyed by position, not by name; the name is an entry inside, so key 1 holds the
  // argument called b.
  EXPECT_EQ(keys(args), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(text(sub(args, "1"), "name"), "b");
  EXPECT_EQ(text(sub(args, "1"), "type"), "float");
  EXPECT_EQ(number(sub(args, "2"), "optional"), 1);
  EXPECT_EQ(number(sub(args, "0"), "optional"), 0);

  t_dictionary *attributes = sub(d, "attributes");
  EXPECT_EQ(keys(attributes), (std::vector<std::string>{"mode"}));
  t_dictionary *mode = sub(attributes, "mode");
  EXPECT_EQ(text(mode, "type"), "int");
  EXPECT_EQ(number(mode, "get"), 1);
  EXPECT_EQ(number(mode, "size"), 1);
  EXPECT_EQ(text(mode, "default"), "2");
  EXPECT_EQ(text(mode, "style"), "enumindex");
  // Up before down shows that enum keys are not sorted alphabetically.
  EXPECT_EQ(keys(sub(mode, "enums")), (std::vector<std::string>{"up", "down"}));
  EXPECT_EQ(text(sub(sub(mode, "enums"), "up"), "digest"), "Upwards");
  EXPECT_EQ(keys(sub(d, "seealsos")), (std::vector<std::string>{"counter", "metro"}));
  EXPECT_EQ(number(sub(d, "seealsos"), "metro"), 0);
  object_free(d);
}

TEST_F(RefpageDictionary, MissingSectionsAndMissingPages) {
  t_dictionary *d = object_refpage_getdictionary(gensym("rpnoattr"));
  ASSERT_TRUE(d);
  // A section the page lacks leaves no key at all, so readers must test for the entry rather than
  // expect an empty one.
  for (const char *key : {"attributes", "objargs", "seealsos", "digest", "description", "module"})
    EXPECT_FALSE(dictionary_hasentry(d, gensym(key))) << key;
  EXPECT_TRUE(sub(d, "methods"));
  object_free(d);
  for (const char *name : {"notapage", "rp_no_such_page", ""})
    EXPECT_EQ(object_refpage_getdictionary(gensym(name)), nullptr) << name;
  EXPECT_EQ(object_refpage_getdictionary(nullptr), nullptr);
  // A name of 3000 characters must give null like any other name without a page.
  EXPECT_EQ(object_refpage_getdictionary(gensym(std::string(3000, 'n').c_str())), nullptr);
}

TEST_F(RefpageDictionary, MatrixOperatorPageTakesTheGroupPage) {
  t_dictionary *d = object_refpage_getdictionary(gensym("rpmop"));
  ASSERT_TRUE(d);
  t_dictionary *methods = sub(d, "methods");
  EXPECT_EQ(keys(methods), (std::vector<std::string>{"bang", "clear", "nowhere", "zap"}));
  EXPECT_EQ(text(sub(methods, "clear"), "digest"), "Clear the matrix");
  EXPECT_EQ(text(sub(methods, "clear"), "description_xml"),
            "<description>All <o>cells</o> to zero</description> ");
  // The key list above already shows that this method is present, so the empty result means that
  // it has no entries.
  EXPECT_EQ(keys(sub(methods, "nowhere")), std::vector<std::string>{});
  t_dictionary *attributes = sub(d, "attributes");
  EXPECT_EQ(keys(attributes), (std::vector<std::string>{"adapt", "in_planecount", "inmissing", "outputmode"}));
  EXPECT_EQ(text(sub(attributes, "outputmode"), "digest"), "Output mode");
  EXPECT_EQ(text(sub(attributes, "in_planecount"), "digest"), "Planes");
  EXPECT_EQ(number(sub(attributes, "adapt"), "set"), 0);
  EXPECT_EQ(text(sub(attributes, "adapt"), "digest"), "Adapt");
  EXPECT_EQ(keys(sub(attributes, "inmissing")), std::vector<std::string>{});
  object_free(d);
}

TEST_F(RefpageDictionary, JsonReadByPython) {
  // Checked first so that a machine without Python reports a missing tool and not a mismatch in
  // the output below.
  ASSERT_EQ(system("python3 -c 'import json' >/dev/null 2>&1"), 0) << "missing tool: python3";
  const std::string folder = make_temp_folder("qor-refpage-");
  ASSERT_FALSE(folder.empty());
  short path = 0;
  char file[QOR_FILENAME_CHARS];
  // dictionary_write takes a path number and not a folder name, so the temporary folder is
  // converted once for both pages.
  ASSERT_EQ(path_frompathname(folder.c_str(), &path, file, sizeof file), 0);
  for (const char *page : {"rpfixture", "rpmop"}) {
    t_dictionary *d = object_refpage_getdictionary(gensym(page));
    ASSERT_TRUE(d);
    ASSERT_EQ(dictionary_write(d, (std::string(page) + ".json").c_str(), path), 0);
    object_free(d);
  }
  // The script is passed to the shell inside double quotes, so it uses only single quotes itself.
  // The folder arrives as argv[1].
  const std::string check =
      "import json,sys\n"
      "f=json.load(open(sys.argv[1]+'/rpfixture.json'))\n"
      "m=json.load(open(sys.argv[1]+'/rpmop.json'))\n"
      "print(f['methods']['zeta']['inlet'], f['objargs']['step']['type'], f['methods']['bang']['args']['1']['name'],"
      " list(m['methods'].keys()), f['attributes']['mode']['enums']['up']['digest'])\n";
  EXPECT_EQ(run("python3 -c \"" + check + "\" " + folder), "0 unknown b ['bang', 'clear', 'nowhere', 'zap'] Upwards\n");
  remove_folder(folder);
}

TEST(RefpageState, CacheMadeAndFreedWithTheObjectSystem) {
  EXPECT_TRUE(object_refpage_cache());
  // Freeing twice checks that the second call copes with a cache that is already gone. The closing
  // init makes a new one, since later tests in the same process may look up pages.
  object_refpage_free();
  EXPECT_EQ(object_refpage_cache(), nullptr);
  object_refpage_free();
  object_refpage_init();
  EXPECT_TRUE(object_refpage_cache());
}

}  // namespace
