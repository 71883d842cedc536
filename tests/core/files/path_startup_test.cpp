// Start-up of the path system and the default list kept by path_setdefault.
#include <gtest/gtest.h>

#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/symbol.h"
#include "tests/core/path_fixture.h"

namespace {

// Keeps the search and default lists of the process across a test.
struct SavedLists {
  t_pathlink *search = nullptr, *deflt = nullptr;
  SavedLists() {
    path_copylist(pathlist_search(), &search);
    path_copylist(pathlist_default(), &deflt);
  }
  ~SavedLists() {
    path_freelist(pathlist_search());
    *pathlist_search() = search;
    path_setdefaultlist(&deflt);
    path_freelist(&deflt);
  }
};

TEST(PathStartup, InitPublishesListsAndBuildsSearchPath) {
  SavedLists saved;
  path_freelist(pathlist_search());
  path_init();
  short app = path_getapppath();
  ASSERT_LT(app, 0);
  EXPECT_EQ(path_getdefault(), app);
  EXPECT_EQ(path_listcount(pathlist_default()), 1);
  // The application folder goes into the search list with its subfolders.
  t_pathlink *node = path_topathlink(app);
  ASSERT_NE(node, nullptr);
  EXPECT_NE(node->l_recursive, 0);
  struct {
    const char *name;
    void *thing;
  } published[] = {
      {"__pathlist_search__", pathlist_search()},
      {"__pathlist_startup__", pathlist_startup()},
      {"__pathlist_help__", pathlist_help()},
      {"__pathlist_default__", pathlist_default()},
      {"__locatefile_extended_flags__", reinterpret_cast<void *>(&locatefile_extended_flags)},
      {"##temppath##", reinterpret_cast<void *>(&path_tempfolder)},
  };
  for (auto &p : published) EXPECT_EQ(static_cast<void *>(gensym(p.name)->s_thing), p.thing) << p.name;
}

class PathDefaultList : public PathTempTree {};

TEST_F(PathDefaultList, SetDefaultRebuildsTheList) {
  SavedLists saved;
  dir("a/sub/deeper");
  dir("b");
  short a = id_of(at("a")), sub = id_of(at("a/sub")), deeper = id_of(at("a/sub/deeper")), b = id_of(at("b"));
  t_pathlink **list = pathlist_default();

  path_setdefault(a, 1);
  EXPECT_EQ(path_getdefault(), a);
  EXPECT_EQ(path_listcount(list), 3);
  EXPECT_TRUE(path_inlist(list, sub) && path_inlist(list, deeper));

  // A new default replaces the whole list, subfolders included.
  path_setdefault(b, 0);
  EXPECT_EQ(path_getdefault(), b);
  EXPECT_EQ(path_listcount(list), 1);
  EXPECT_FALSE(path_inlist(list, sub));

  path_restoredefault(a);
  EXPECT_EQ(path_listcount(list), 1);
  EXPECT_EQ(path_getdefault(), a);

  // Ids that name no folder leave the list as it is.
  for (short bad : {short(0), short(3), short(-32000)}) {
    path_setdefault(bad, 1);
    EXPECT_EQ(path_getdefault(), a) << bad;
    EXPECT_EQ(path_listcount(list), 1) << bad;
  }

  // The head of a list set with path_setdefaultlist is the default path.
  path_setdefaultlist(pathlist_search());
  EXPECT_EQ(path_getdefault(), *pathlist_search() ? (*pathlist_search())->l_id : 0);
}

}  // namespace
