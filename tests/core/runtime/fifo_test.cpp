// Recent-item lists: order and length, owned and referenced items, symbols to
// and from atoms and dictionary files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/container_probe.h"
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/files/path.h"
#include "core/runtime/fifo.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"
#include "core/temp_folder.h"

namespace {

// Lists the names from newest to oldest. The items must be symbols, because each pointer is cast
// without a check.
std::vector<std::string> names(t_fifo *f) {
  std::vector<std::string> out;
  for (t_qor_int i = 0; i < fifo_getitemcount(f); i++)
    out.push_back(((t_symbol *)fifo_getindex_newestfirst(f, i))->s_name);
  return out;
}

// Starts every test with an empty list of length 3, so a fourth item is the first to push one out.
class Fifo : public ::testing::Test {
 protected:
  t_fifo *f = nullptr;
  void SetUp() override { f = fifo_new(3); }
  void TearDown() override { fifo_free(f); }
  void add_all(std::initializer_list<const char *> items) {
    for (const char *s : items) fifo_add(f, gensym(s));
  }
};

TEST_F(Fifo, KeepsTheNewestItemsUpToItsLength) {
  ASSERT_NE(f, nullptr);
  // A new list only refers to its items, so one that is pushed out goes back to the caller instead
  // of being freed.
  EXPECT_EQ(f->flags, FIFO_FLAG_REFERENCES);
  EXPECT_EQ(object_classname(f), gensym("fifo"));
  // Null means that there was room and nothing was pushed out.
  EXPECT_EQ(fifo_add(f, gensym("a")), nullptr);
  fifo_add(f, gensym("b"));
  fifo_add(f, gensym("c"));
  EXPECT_EQ(fifo_add(f, gensym("d")), gensym("a"));
  EXPECT_EQ(names(f), (std::vector<std::string>{"d", "c", "b"}));
  EXPECT_EQ(fifo_getnewest(f), gensym("d"));
  EXPECT_EQ(fifo_getoldest(f), gensym("b"));
  EXPECT_EQ(fifo_getindex_oldestfirst(f, 1), gensym("c"));
  // Three items have the indexes 0 to 2; an index outside them gives null from either end.
  EXPECT_EQ(fifo_getindex_newestfirst(f, 3), nullptr);
  EXPECT_EQ(fifo_getindex_oldestfirst(f, -1), nullptr);
  EXPECT_EQ(fifo_getavailablespace(f), 0);
  EXPECT_EQ(fifo_contains(f, gensym("c")), 1);
  EXPECT_EQ(fifo_contains(f, gensym("a")), 0);
}

TEST_F(Fifo, AddUniqueMovesInsteadOfDuplicating) {
  add_all({"a", "b", "c"});
  // Already the newest, so the order stays and nothing is pushed out.
  EXPECT_EQ(fifo_add_unique(f, gensym("c")), nullptr);
  EXPECT_EQ(names(f), (std::vector<std::string>{"c", "b", "a"}));
  // Moves "a" from the oldest place to the newest, turning c, b, a into a, c, b.
  fifo_add_unique(f, gensym("a"));
  EXPECT_EQ(names(f), (std::vector<std::string>{"a", "c", "b"}));
  // A new item in a full list still pushes out the oldest, here "b".
  EXPECT_EQ(fifo_add_unique(f, gensym("z")), gensym("b"));
}

TEST_F(Fifo, RemovingAndListingFromEitherEnd) {
  add_all({"a", "b", "c"});
  t_qor_int count = 0;
  void **items = nullptr;
  ASSERT_EQ(fifo_getall_oldestfirst(f, &count, &items), QOR_ERR_NONE);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(items[0], gensym("a"));
  EXPECT_EQ(items[2], gensym("c"));
  // The array belongs to the caller; the items in it stay in the list, as the removals below show.
  sysmem_freeptr(items);
  EXPECT_EQ(fifo_remove_newest(f), gensym("c"));
  EXPECT_EQ(fifo_remove_oldest(f), gensym("a"));
  EXPECT_EQ(fifo_remove_oldest(f), gensym("b"));
  EXPECT_EQ(fifo_remove_newest(f), nullptr);
  items = nullptr;
  // An empty list is no error: the count is 0 and no array is handed out.
  EXPECT_EQ(fifo_getall_newestfirst(f, &count, &items), QOR_ERR_NONE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(items, nullptr);
}

TEST_F(Fifo, ShorteningTheLengthDropsTheOldest) {
  add_all({"a", "b", "c"});
  fifo_setlength(f, 1);
  EXPECT_EQ(names(f), (std::vector<std::string>{"c"}));
  EXPECT_EQ(fifo_getlength(f), 1);
}

// A list that owns its items frees those it pushes out, clears or drops.
TEST_F(Fifo, OwnedItemsAreFreedAsTheyLeave) {
  // Goes up by one for each probe that is freed.
  int freed = 0;
  // Clearing the references flag makes the list the owner of its items.
  fifo_setflags(f, 0);
  // The fourth probe pushes out probe 0, which the list frees itself, so add returns null rather
  // than a dead pointer.
  for (int i = 0; i < 4; i++) EXPECT_EQ(fifo_add(f, container_test::probe_new(&freed, i)), nullptr);
  EXPECT_EQ(freed, 1);
  // Probes 1, 2 and 3 remain; shortening to two frees probe 1.
  fifo_setlength(f, 2);
  EXPECT_EQ(freed, 2);
  // Removing hands the item and the duty to free it to the caller, so the count rises only at
  // object_free.
  auto *taken = (container_test::probe *)fifo_remove_oldest(f);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->id, 2);
  object_free(taken);
  EXPECT_EQ(freed, 3);
  t_atom a[2];
  atom_setlong(&a[0], 1);
  atom_setlong(&a[1], 2);
  // The two atoms go in as a single atomarray item, which fits beside probe 3 without pushing it
  // out.
  fifo_addatoms(f, 2, a);
  EXPECT_EQ(object_classname(fifo_getnewest(f)), gensym("atomarray"));
  fifo_clear(f);
  // Only probe 3 adds to the count; the atomarray is not a probe.
  EXPECT_EQ(freed, 4);
  EXPECT_EQ(fifo_getitemcount(f), 0);
}

TEST_F(Fifo, SymbolsFromAtomsInEitherOrder) {
  t_atom a[3];
  atom_setsym(&a[0], gensym("x"));
  atom_setlong(&a[1], 5);  // not a symbol: skipped
  atom_setsym(&a[2], gensym("z"));
  // Without flags the first atom ends up newest.
  fifo_symbols_fromatoms(f, 3, a, 0);
  EXPECT_EQ(names(f), (std::vector<std::string>{"x", "z"}));
  fifo_clear(f);
  fifo_symbols_fromatoms(f, 3, a, FIFO_SYMBOLS_FIRSTOLDEST);
  EXPECT_EQ(names(f), (std::vector<std::string>{"z", "x"}));
  // Starting from z, x, adding "x" moves it to the front and adding "z" then moves that one, so
  // the order ends where it began and nothing is doubled.
  fifo_symbols_fromatoms(f, 3, a, FIFO_SYMBOLS_FIRSTOLDEST | FIFO_SYMBOLS_UNIQUE);
  EXPECT_EQ(names(f), (std::vector<std::string>{"z", "x"}));
  t_qor_int count = 0;
  t_atom *atoms = nullptr;
  ASSERT_EQ(fifo_symbols_toatoms_newestfirst(f, &count, &atoms), QOR_ERR_NONE);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(atom_getsym(&atoms[0]), gensym("z"));
  sysmem_freeptr(atoms);
}

TEST_F(Fifo, SymbolsSurviveADictionaryFile) {
  std::string folder = make_temp_folder("qor-fifo-");
  short path = 0;
  char name[QOR_FILENAME_CHARS];
  ASSERT_EQ(path_frompathname(folder.c_str(), &path, name, sizeof name), 0);
  EXPECT_EQ(fifo_symbols_writedictionary(f, gensym("recent"), "empty.json", path), QOR_ERR_NONE);
  EXPECT_FALSE(path_exists(path, "empty.json"));  // nothing for an empty list
  add_all({"z", "y", "x"});
  ASSERT_EQ(fifo_symbols_writedictionary(f, gensym("recent"), "recent.json", path), QOR_ERR_NONE);
  // Room for the three symbols read plus the one already there.
  t_fifo *back = fifo_new(5);
  // Set to owning on purpose: reading must switch the list back to references, since symbols are
  // shared and not the list's to free.
  fifo_setflags(back, 0);
  fifo_add(back, gensym("old"));
  ASSERT_EQ(fifo_symbols_readdictionary(back, gensym("recent"), "recent.json", path, FIFO_SYMBOLS_KEEP),
            QOR_ERR_NONE);
  EXPECT_EQ(back->flags, FIFO_FLAG_REFERENCES);
  // The symbols read go in front in their saved order, and the kept "old" becomes the oldest.
  EXPECT_EQ(names(back), (std::vector<std::string>{"x", "y", "z", "old"}));
  // Without the keep flag the earlier contents are replaced, so "old" is gone.
  ASSERT_EQ(fifo_symbols_readdictionary(back, gensym("recent"), "recent.json", path, 0), QOR_ERR_NONE);
  EXPECT_EQ(names(back), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(fifo_getnewest(back), gensym("x"));
  EXPECT_EQ(fifo_getoldest(back), gensym("z"));
  EXPECT_NE(fifo_symbols_readdictionary(back, gensym("recent"), "missing.json", path, 0), QOR_ERR_NONE);
  // A full path name with the default path.
  std::string full = folder + "/full.json";
  ASSERT_EQ(fifo_symbols_writedictionary(f, gensym("recent"), full.c_str(), 0), QOR_ERR_NONE);
  EXPECT_TRUE(path_exists(path, "full.json"));
  fifo_free(back);
  remove_folder(folder);
}

}  // namespace
