// The object catalogue over a fixture file with its edge cases: what a load
// files and what a filter pass groups, each against a Python listing of the
// same file, query rows under their kinds' labels, and the unloaded state.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/symbol.h"
#include "docs/dbclient.h"
#include "docs/docs_fixture.h"
#include "docs/iconpalette_private.h"
#include "docs/obc_private.h"
#include "docs/objdata.h"
#include "docs/querykind.h"
#include "sqlite_cli.h"
#include "sqlite_fixture.h"

namespace fs = std::filesystem;

namespace {

// The load and the Python listing both read this one file, so a change to the fixture moves both
// sides of each comparison together.
const std::string kFixture = std::string(QOR_SQLITE_TEST_DIR) + "/objdata_fixture.json";

// Makes a temporary folder tagged with the process id, so that test processes running side by side
// do not share one, and gives its id to path_build with the search list so that objdata_init can
// look in the interfaces folder below it. Passing false just leaves out the copy. It does not
// remove a file copied by an earlier call, so the missing-file case has to come before the first
// load.
fs::path make_interfaces(bool with_file) {
  fs::path root = fs::temp_directory_path() / ("qor_objdata_" + std::to_string(getpid()));
  fs::create_directories(root / "interfaces");
  // Being static, the remover is built on the first call and runs at normal program exit, not when
  // the function returns; the folder must stay there for the tests in between. Later calls reuse
  // the same path because the process id does not change. The error_code form keeps remove_all
  // from throwing out of a destructor.
  static struct Remover {
    fs::path p;
    ~Remover() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } remover{root};
  if (with_file) fs::copy_file(kFixture, root / "interfaces" / "obj-qlookup.json", fs::copy_options::overwrite_existing);
  short id = 0;
  char name[QOR_PATH_CHARS];
  EXPECT_EQ(path_frompathname(root.c_str(), &id, name, sizeof name), 0);
  path_build(pathlist_search(), id, 1);
  return root;
}

// Asks through the public getter, whose result is 0 once a catalogue is loaded and -1 before that;
// the list it hands back is ignored. The tests of the unloaded state use this to skip themselves.
bool loaded() {
  t_linklist *l = nullptr;
  return objdata_getcategories(&l) == 0;
}

// Loads the fixture once per program; the load's console lines.
std::string load_fixture() {
  // Whichever test comes first does the load, and the kept text lets a later test still compare
  // what was printed. The done mark is set before the load runs, so a load that fails is not tried
  // again by the next test.
  static std::string printed;
  static bool done = false;
  if (done) return printed;
  done = true;
  make_interfaces(true);
  testing::internal::CaptureStdout();
  EXPECT_EQ(objdata_init(), 0);
  printed = testing::internal::GetCapturedStdout();
  return printed;
}

// Joins the entry names with spaces in list order. With flags set, an entry named abs whose flags
// are 1 reads "abs(1)". The number starts at -1, so a flags value that is not written cannot pass
// for a real 0.
std::string names_of(t_objcategory *c, bool flags) {
  std::string out;
  for (long i = 0; i < linklist_getsize(c->list); i++) {
    auto *e = (t_dictionary *)linklist_getindex(c->list, i);
    t_symbol *name = nullptr;
    t_qor_int f = -1;
    dictionary_getsym(e, gensym("name"), &name);
    dictionary_getlong(e, gensym("flags"), &f);
    out += std::string(i ? " " : "") + name->s_name + (flags ? "(" + std::to_string(f) + ")" : "");
  }
  return out;
}

// hashtab_funall_sorted hands its callback the table entry, so the record has to be taken from its
// value field. The callback free_record below is given the value itself, so the two cannot be
// exchanged.
t_qor_int list_group(void *entry, void *out) {
  auto *c = (t_objcategory *)((t_hashtab_entry *)entry)->value;
  *(std::string *)out += std::string(c->name->s_name) + ": " + names_of(c, false) + "\n";
  return 0;
}

// Walks the table in category name order, which gives one text that can be compared with the
// Python listing as a whole. A line looks like "Patchers: apatch pcat zpatch".
std::string groups(t_hashtab *table) {
  std::string out;
  hashtab_funall_sorted(table, list_group, &out, objdata_categoryname_sort);
  return out;
}

t_qor_int free_record(void *value, void *) {
  object_free(value);
  return 0;
}

// The records have to go first, because the table is the way to reach them. The entry dictionaries
// that belong to the catalogue must survive this, which the query row test checks after freeing
// its passes.
void free_pass(t_hashtab *table) {
  hashtab_objfunall(table, free_record, nullptr);
  object_free(table);
}

// The mode is "load" for the categories with each entry's flags, or "pass" for the groups of a
// filter pass. Both paths are quoted for the shell but the mode is not, so it has to stay a plain
// word.
std::string python(const char *mode) {
  return sqlitecli::run("python3 " + sqlitecli::shq(std::string(QOR_SQLITE_TEST_DIR) + "/objdata_groups.py") + " " +
                        mode + " " + sqlitecli::shq(kFixture));
}

// Handed to the filter as its context. A pass given a null context is filtered the same way but
// leaves no record.
struct Seen {
  std::string calls;
};

// Keeps everything but names starting with "rejected"; records what it was asked about query rows.
t_qor_int keep(void *context, t_symbol *name, t_symbol *digest, t_qor_int flags, t_symbol *kind) {
  // Query rows are told apart by their flags being exactly OBJDATA_FLAG_QUERY. The row apatch,
  // which comes without a digest, is recorded as "apatch,null,2,patcher;".
  if (context && flags == OBJDATA_FLAG_QUERY)
    ((Seen *)context)->calls += std::string(name->s_name) + "," + (digest ? "digest" : "null") + "," +
                                std::to_string(flags) + "," + kind->s_name + ";";
  // One catalogue entry is recorded too, with its digest text, to show what the filter is given
  // for entries that do not come from a query. Comparing pointers is enough here, since gensym
  // returns the same symbol for the same text.
  if (context && name == gensym("palbox"))
    ((Seen *)context)->calls += std::string("palbox:") + (digest ? digest->s_name : "null") + "," +
                                std::to_string(flags) + "," + kind->s_name + ";";
  // Eight is the length of "rejected", so rejected1 and rejected2 both compare equal and give 0,
  // which drops them; other names give 1.
  return strncmp(name->s_name, "rejected", 8) != 0;
}

TEST(ObjectCatalogue, BeforeALoadEverythingAnswersMinusOneAndPassesAreEmpty) {
  if (loaded()) GTEST_SKIP() << "loaded by an earlier test of this process";
  // The value 1 is a marker that is not dereferenced. Finding it still in place after the calls
  // shows that an unloaded catalogue leaves the out parameters alone, besides returning -1.
  t_linklist *list = (t_linklist *)1;
  t_objcategory *record = (t_objcategory *)1;
  t_dictionary *entry = (t_dictionary *)1;
  EXPECT_EQ(objdata_getcategories(&list), -1);
  EXPECT_EQ(objdata_getpalettecategories(&list), -1);
  EXPECT_EQ(objdata_lookupcategory(gensym("Math"), &record), -1);
  EXPECT_EQ(objdata_lookuppalettecategory(gensym("Math"), &record), -1);
  objdata_getobjectbynameincategory(gensym("Math"), gensym("abs"), &entry);
  EXPECT_EQ(list, (t_linklist *)1);
  EXPECT_EQ(record, (t_objcategory *)1);
  EXPECT_EQ(entry, (t_dictionary *)1);
  t_querykind *kind = querykind_new(gensym("patcher"), gensym("Patchers"), querykind_generic, nullptr);
  // A real kind and the query flag are passed, so the empty table comes from the missing catalogue
  // and not from a lack of kinds. The table itself is not null, so a caller can measure and free
  // it as usual.
  t_hashtab *pass = objdata_performfilter(keep, nullptr, OBJDATA_FLAG_QUERY, 1, &kind);
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(hashtab_getsize(pass), 0);
  free_pass(pass);
  object_free(kind);
}

TEST(ObjectCatalogue, MissingFileIsReported) {
  if (loaded()) GTEST_SKIP() << "loaded by an earlier test of this process";
  make_interfaces(false);
  testing::internal::CaptureStdout();
  EXPECT_EQ(objdata_init(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "no obj-qlookup.json in your interfaces folder\n");
  // A failed load must leave the catalogue unloaded, so that load_fixture can still do the real
  // load in the same process.
  EXPECT_FALSE(loaded());
}

TEST(ObjectCatalogue, LoadFilesEntriesAsThePythonListingDoes) {
  std::string printed = load_fixture();
  // The text is compared exactly, so one more console line during the load would fail the test as
  // well.
  EXPECT_EQ(printed, "gaps has an empty category\ngaps has an empty category\n");
  t_linklist *list = nullptr;
  ASSERT_EQ(objdata_getcategories(&list), 0);
  std::string listing;
  for (long i = 0; i < linklist_getsize(list); i++) {
    auto *c = (t_objcategory *)linklist_getindex(list, i);
    listing += std::string(c->name->s_name) + ": " + names_of(c, true) + "\n";
  }
  EXPECT_EQ(listing, python("load"));
  t_linklist *palette = nullptr;
  // After a load this getter succeeds with an empty list, which is a different answer from the -1
  // of the unloaded state.
  ASSERT_EQ(objdata_getpalettecategories(&palette), 0);
  EXPECT_EQ(linklist_getsize(palette), 0);
}

TEST(ObjectCatalogue, LookUpsAndPaletteKeys) {
  load_fixture();
  t_objcategory *record = (t_objcategory *)1;
  // Once loaded, a category that is not found sets the record to null, where the unloaded
  // catalogue left the marker standing.
  EXPECT_EQ(objdata_lookupcategory(gensym("Unlisted Objects"), &record), -1);
  EXPECT_EQ(record, nullptr);
  ASSERT_EQ(objdata_lookupcategory(gensym("Math"), &record), 0);
  EXPECT_EQ(record->name, gensym("Math"));
  EXPECT_EQ(objdata_lookuppalettecategory(gensym("Math"), &record), -1);
  t_dictionary *entry = nullptr;
  objdata_getobjectbynameincategory(gensym("Math"), gensym("Append"), &entry);
  ASSERT_NE(entry, nullptr);
  objdata_getobjectbynameincategory(gensym("Math"), gensym("core"), &entry);
  EXPECT_EQ(entry, nullptr);
  // Two kinds of miss differ. A known category without the name, as core in Math just above, sets
  // the entry to null; an unknown category returns before writing, so the marker stays.
  entry = (t_dictionary *)1;
  objdata_getobjectbynameincategory(gensym("Nowhere"), gensym("abs"), &entry);
  EXPECT_EQ(entry, (t_dictionary *)1);
  // Palette entries: caption (the class name without one), action and picture.
  objdata_getobjectbynameincategory(gensym("Interface"), gensym("palbox"), &entry);
  ASSERT_NE(entry, (t_dictionary *)1);
  t_symbol *s = nullptr;
  dictionary_getsym(entry, gensym("palette_caption"), &s);
  EXPECT_EQ(s, gensym("Box"));
  // The dictionary gets no action of its own when the file gives none. Falling back to the name is
  // left to the icon view, as the last test of this file expects.
  EXPECT_FALSE(dictionary_hasentry(entry, gensym("palette_action")));
  t_object *all = nullptr;
  ASSERT_EQ(objdata_lookupcategory(gensym("Math"), &record), 0);
  // Here objdata_findbyname serves as the match function of a list search, with the wanted symbol
  // as its argument.
  linklist_findfirst(record->list, (void **)&all, objdata_findbyname, gensym("abs"));
  EXPECT_NE(all, nullptr);
  EXPECT_EQ(objdata_appenduitoname(gensym("abs")), gensym("abs (U/I)"));
  std::string longname(400, 'n');
  // The suffix " (U/I)" adds 6 characters, so 400 would become 406; the result is cut to 259
  // instead.
  EXPECT_EQ(strlen(objdata_appenduitoname(gensym(longname.c_str()))->s_name), 259u);
}

TEST(ObjectCatalogue, PaletteEntryWithoutPaletteCategoriesKeepsItsKeys) {
  load_fixture();
  // paltool is filed nowhere; a pass that keeps it groups it nowhere either.
  t_hashtab *pass = objdata_performfilter(keep, nullptr, 0, 0, nullptr);
  EXPECT_EQ(groups(pass).find("paltool"), std::string::npos);
  free_pass(pass);
  t_linklist *list = nullptr;
  objdata_getcategories(&list);
  for (long i = 0; i < linklist_getsize(list); i++)
    EXPECT_EQ(names_of((t_objcategory *)linklist_getindex(list, i), false).find("paltool"), std::string::npos);
}

TEST(ObjectCatalogue, FilterPassGroupsAsThePythonListingDoes) {
  load_fixture();
  Seen seen;
  t_hashtab *pass = objdata_performfilter(keep, &seen, 0, 0, nullptr);
  EXPECT_EQ(groups(pass), python("pass"));
  // The filter is asked once for an entry, not once for each category it is filed under: palbox
  // sits in both Basic and Interface, yet one call is recorded.
  EXPECT_EQ(seen.calls, "palbox:A palette box,1,object;");
  free_pass(pass);
}

TEST(ObjectCatalogue, ALoadAgainReplacesWhatPassesFilter) {
  load_fixture();
  // The load is called directly because load_fixture does nothing the second time. Capturing just
  // keeps the repeated console lines out of the test output.
  testing::internal::CaptureStdout();
  EXPECT_EQ(objdata_init(), 0);
  testing::internal::GetCapturedStdout();
  t_hashtab *pass = objdata_performfilter(keep, nullptr, 0, 0, nullptr);
  EXPECT_EQ(groups(pass), python("pass")) << "each entry once";
  free_pass(pass);
}

// Kinds whose rows come from a table of this test: rows of the kind's own word.
t_object *s_rows = nullptr;
// The extra pointer given to querykind_new is the kind's word, so one function serves several
// kinds: with "p" it selects the rows whose kind is p. The database in s_rows has to be open
// whenever a pass asks a kind for rows.
t_qor_err rows_of(t_querykind *x, t_object **result) {
  return db_query(s_rows, result, "SELECT name, rolename FROM rows WHERE kind = '%s' ORDER BY name",
                  (const char *)x->extra);
}

TEST(ObjectCatalogue, QueryRowsJoinTheCategoryOfTheirLabel) {
  load_fixture();
  db_open(gensym("objdata_rows"), nullptr, &s_rows);
  db_query(s_rows, nullptr, "CREATE TABLE rows (name TEXT, rolename TEXT, kind TEXT)");
  // The rows go in out of name order, zpatch before apatch, so the sorted results below cannot
  // come from insertion order.
  db_query(s_rows, nullptr,
           "INSERT INTO rows VALUES ('zpatch', 'patcher', 'p'), ('apatch', 'patcher', 'p'), ('rejected1', 'patcher', "
           "'p'), ('rejected2', 'object', 'none'), ('tool', 'object', 'o')");
  // Three cases: a label the catalogue already has, a kind whose single row the filter drops, and
  // a label that is new to the pass.
  t_querykind *kinds[] = {
      querykind_new(gensym("p"), gensym("Patchers"), rows_of, (void *)"p"),     // the label of a catalogue category
      querykind_new(gensym("n"), gensym("Nothing kept"), rows_of, (void *)"none"),
      querykind_new(gensym("o"), gensym("Tools"), rows_of, (void *)"o"),
  };
  Seen seen;
  t_hashtab *pass = objdata_performfilter(keep, &seen, OBJDATA_FLAG_QUERY, 3, kinds);
  // The order is part of what is checked: the catalogue's entry comes before the query rows, the
  // kinds follow their order in the array, and rows follow the order of their query. Rows that end
  // up dropped are asked about too.
  EXPECT_EQ(seen.calls,
            "palbox:A palette box,1,object;apatch,null,2,patcher;rejected1,null,2,patcher;zpatch,null,2,patcher;rejected2,null,2,object;"
            "tool,null,2,object;");
  std::string g = groups(pass);
  // The two kept rows are sorted in among the catalogue's entries, with pcat between them, instead
  // of being added at the end.
  EXPECT_NE(g.find("Patchers: apatch pcat zpatch\n"), std::string::npos) << g;
  EXPECT_NE(g.find("Tools: tool\n"), std::string::npos) << g;
  // A label whose rows were all dropped gets no group, not even an empty one.
  EXPECT_EQ(g.find("Nothing kept"), std::string::npos) << g;
  t_object *tools = nullptr;
  ASSERT_EQ(hashtab_lookup(pass, gensym("Tools"), &tools), 0);
  // A query row has a dictionary made for it by the pass, holding its role name and the query flag
  // 2. It is read here before the pass is freed.
  auto *row = (t_dictionary *)linklist_getindex(((t_objcategory *)tools)->list, 0);
  t_symbol *role = nullptr;
  t_qor_int flags = 0;
  dictionary_getsym(row, gensym("rolename"), &role);
  dictionary_getlong(row, gensym("flags"), &flags);
  EXPECT_EQ(role, gensym("object"));
  EXPECT_EQ(flags, 2);
  // Without the flag the kinds are not asked.
  t_hashtab *plain = objdata_performfilter(keep, &seen, 0, 3, kinds);
  EXPECT_EQ(groups(plain), python("pass"));
  free_pass(plain);
  free_pass(pass);
  // The catalogue's own entries outlive the pass's records.
  t_dictionary *entry = nullptr;
  objdata_getobjectbynameincategory(gensym("Patchers"), gensym("pcat"), &entry);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(dictionary_hasentry(entry, gensym("flags")));
  // The passes do not take over the kinds, so the caller frees them, and closes the database after
  // that.
  for (t_querykind *k : kinds) object_free(k);
  db_close(&s_rows);
}

class CatalogueViewRows : public docs_test::DocsTest {};

// A view refiltered with a query kind: the pass that made the rows is freed
// with the refilter, so their entries keep no dictionary of it; entries of
// the catalogue keep the catalogue's.
TEST_F(CatalogueViewRows, QueryRowEntriesKeepNoDictionaryOfTheFreedPass) {
  load_fixture();
  db_open(gensym("objdata_rows"), nullptr, &s_rows);
  db_query(s_rows, nullptr, "CREATE TABLE IF NOT EXISTS rows (name TEXT, rolename TEXT, kind TEXT)");
  db_query(s_rows, nullptr, "INSERT INTO rows VALUES ('tool', 'object', 'o')");
  t_querykind *kind = querykind_new(gensym("o"), gensym("Tools"), rows_of, (void *)"o");
  t_object *box = make_box("obc", "@patching_rect 0 0 300 400");
  ASSERT_TRUE(box);
  // The message is sent untyped, so the flags and the count are widened to pointer size to fill a
  // whole argument each. The order is filter, context, flags, number of kinds, kinds.
  object_method(box, gensym("performfilter"), (void *)keep, nullptr, (void *)(intptr_t)OBJDATA_FLAG_QUERY,
                (void *)(intptr_t)1, (void *)&kind);
  auto *x = (t_obc *)box;
  int rows = 0, entries = 0;
  for (long i = 0; i < x->categorycount; i++)
    for (long k = 0; k < x->categories[i].filled; k++) {
      t_objectinfo *e = x->categories[i].entries[k];
      if (x->categories[i].name == gensym("Tools")) {
        rows++;
        EXPECT_EQ(e->name, gensym("tool"));
        // The name must still be there, since the view goes on showing it, but the dictionary was
        // freed with the pass, so a pointer kept here would dangle.
        EXPECT_EQ(e->dict, nullptr);
      } else {
        entries++;
        EXPECT_TRUE(e->dict && object_islive(e->dict)) << e->name->s_name;
      }
    }
  // The counts make sure that both branches of the loop were reached; without them an empty view
  // would pass.
  EXPECT_EQ(rows, 1);
  EXPECT_GT(entries, 0);
  object_free(kind);
  db_close(&s_rows);
}

// The icon view's entries: a palette entry takes its caption as label and,
// without a palette action, its name as action; other entries their name for
// both and no picture.
TEST_F(CatalogueViewRows, IconEntriesTakeTheirPaletteCaptionAndAction) {
  load_fixture();
  t_object *box = make_box("iconpalette", "@patching_rect 0 0 300 400");
  ASSERT_TRUE(box);
  // Null for the flags, the count and the kinds asks for no query rows, so the view holds
  // catalogue entries alone.
  object_method(box, gensym("performfilter"), (void *)keep, nullptr, nullptr, nullptr, nullptr);
  auto *x = (t_iconpalette *)box;
  std::string found;
  for (long i = 0; i < x->categorycount; i++)
    for (long k = 0; k < x->categories[i].filled; k++) {
      auto *e = (t_iconpalette_objectinfo *)x->categories[i].entries[k];
      // These two stand for the two cases: palbox has a palette caption, mixed has none.
      if (e->info.name != gensym("palbox") && e->info.name != gensym("mixed")) continue;
      found += std::string(x->categories[i].name->s_name) + ":" + e->info.name->s_name + "=" + e->caption->s_name + "," +
               e->action->s_name + "," + (e->pic ? e->pic->s_name : "none") + "," + e->info.digest->s_name + ";";
    }
  // Each of the two entries is filed under two categories and so appears twice, in the order of
  // the view's categories.
  EXPECT_EQ(found, "Basic:palbox=Box,palbox,none,A palette box;Interface:palbox=Box,palbox,none,A palette box;"
                   "Lists:mixed=mixed,mixed,none,;Math:mixed=mixed,mixed,none,;");
}

}  // namespace
