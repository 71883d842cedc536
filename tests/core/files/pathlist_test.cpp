// Path lists built from temporary folder trees.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/symbol.h"
#include "core/path_fixture.h"

namespace {

// The search list of the process is set aside and an empty one used in its place, so that counts
// are exact. Of the tree made here four folders can be gathered: the root, a, a/b and c. That is
// the 4 found in many checks below, as .hidden and kit.qvo are left out with all they contain.
class PathList : public PathTempTree {
 protected:
  void SetUp() override {
    PathTempTree::SetUp();
    path_freelist(&list_);
    // The head pointer itself is kept, not a copy. Clearing the global head detaches the nodes, so
    // TearDown frees only what the test added and then puts the old list back.
    saved_search_ = *pathlist_search();
    *pathlist_search() = nullptr;
    // root/a/b, root/c, a hidden folder, a file and a bundle (not a folder here)
    dir("a/b");
    dir("c");
    dir(".hidden/inner");
    dir("kit.qvo/Contents");
    put("a/file.txt", "x");
  }
  void TearDown() override {
    path_freelist(&list_);
    path_freelist(pathlist_search());
    *pathlist_search() = saved_search_;
    // A name put on the skip list has no effect while the list is off. Left on, it would hide
    // folder c from the builds of later tests.
    path_enableskiplist(0);
    PathTempTree::TearDown();
  }
  // A set hides order and repeated ids, so tests that care about either use path_listcount or walk
  // the nodes.
  std::set<short> ids(t_pathlink **list) const {
    std::set<short> out;
    for (t_pathlink *l = *list; l; l = l->l_next) out.insert(l->l_id);
    return out;
  }
  // Gives null for an id that is not in the list; the tests read fields straight from the result
  // and so ask only for folders they expect there.
  t_pathlink *node(t_pathlink **list, short id) const {
    for (t_pathlink *l = *list; l; l = l->l_next)
      if (l->l_id == id) return l;
    return nullptr;
  }

  t_pathlink *list_ = nullptr;
  t_pathlink *saved_search_ = nullptr;
};

TEST_F(PathList, BuildGathersSubfoldersWithRootsAndParents) {
  path_build(&list_, root_id_, 1);
  short a = id_of(at("a")), b = id_of(at("a/b")), c = id_of(at("c"));
  EXPECT_EQ(ids(&list_), (std::set<short>{root_id_, a, b, c}));
  EXPECT_EQ(list_->l_id, root_id_);  // the folder itself first
  EXPECT_EQ(list_->l_parent, 0);
  EXPECT_EQ(list_->l_root, root_id_);
  EXPECT_EQ(node(&list_, b)->l_parent, a);
  EXPECT_EQ(node(&list_, b)->l_root, root_id_);
  EXPECT_EQ(node(&list_, c)->l_parent, root_id_);
  EXPECT_NE(node(&list_, c)->l_recursive, 0);
  // A folder comes before the folders below it.
  for (t_pathlink *l = list_; l; l = l->l_next)
    if (l->l_parent) {
      bool parent_first = false;
      // Only the nodes in front of l are searched, so a parent that comes later in the list fails
      // the check.
      for (t_pathlink *p = list_; p != l; p = p->l_next) parent_first = parent_first || p->l_id == l->l_parent;
      EXPECT_TRUE(parent_first);
    }
}

TEST_F(PathList, NonRecursiveBuildAddsOnlyTheFolder) {
  path_build(&list_, root_id_, 0);
  EXPECT_EQ(path_listcount(&list_), 1);
  EXPECT_EQ(list_->l_recursive, 0);
  path_build(&list_, 0, 1);  // id 0 adds nothing
  EXPECT_EQ(path_listcount(&list_), 1);
}

TEST_F(PathList, BuildingTwiceKeepsTheFirstNode) {
  short a = id_of(at("a"));
  path_build(&list_, a, 1);
  path_build(&list_, a, 1);
  EXPECT_EQ(path_listcount(&list_), 2);  // a and a/b
  // The parent built later does not take over a's tree.
  path_build(&list_, root_id_, 1);
  // Of the four folders under the root two are already listed, so only the root and c are new. The
  // nodes of a and a/b keep a as their root, and removing the root's tree by root id would leave
  // them.
  EXPECT_EQ(path_listcount(&list_), 4);
  EXPECT_EQ(node(&list_, a)->l_root, a);
  EXPECT_EQ(node(&list_, id_of(at("a/b")))->l_root, a);
}

TEST_F(PathList, VolumeRootIsNeverGathered) {
  short top = id_of("/");
  // With subfolders asked for, the top folder adds nothing at all, not even itself, so a whole
  // disk is never walked. Without them it is an ordinary single node.
  path_build(&list_, top, 1);
  EXPECT_EQ(path_listcount(&list_), 0);
  path_build(&list_, top, 0);
  EXPECT_EQ(path_listcount(&list_), 1);
}

TEST_F(PathList, SkipListLeavesOutNamedFoldersOnlyWhileEnabled) {
  path_addtoskiplist("c");
  path_enableskiplist(1);
  path_build(&list_, root_id_, 1);
  EXPECT_FALSE(path_inlist(&list_, id_of(at("c"))));
  path_enableskiplist(0);
  path_freelist(&list_);
  path_build(&list_, root_id_, 1);
  EXPECT_TRUE(path_inlist(&list_, id_of(at("c"))));
}

TEST_F(PathList, RemovePathTakesTheWholeTreeOfARootOnly) {
  path_addpath(root_id_, 1, 0);
  short a = id_of(at("a"));
  // a is in the list, but its node has root_id_ as its root, and path_removepath compares roots
  // only, so all four nodes stay.
  path_removepath(a);  // nobody's root
  EXPECT_EQ(path_listcount(pathlist_search()), 4);
  path_removepath(root_id_);
  EXPECT_EQ(path_listcount(pathlist_search()), 0);
}

TEST_F(PathList, RemoveWithChildrenFollowsParentLinks) {
  path_build(&list_, root_id_, 1);
  short a = id_of(at("a"));
  path_remove(&list_, a, 1);
  EXPECT_EQ(ids(&list_), (std::set<short>{root_id_, id_of(at("c"))}));
  // Without children only the one node goes: c stays in the list although its l_parent now names a
  // folder that is no longer there.
  path_remove(&list_, root_id_, 0);
  EXPECT_EQ(ids(&list_), (std::set<short>{id_of(at("c"))}));
}

TEST_F(PathList, WalkingByIdAndByNode) {
  path_build(&list_, root_id_, 1);
  // Id 0 asks for the first folder. Each call then replaces the id with the one after it, and a
  // nonzero result ends the walk.
  short id = 0;
  long n = 0;
  while (!path_getnext(&list_, &id)) n++;
  EXPECT_EQ(n, 4);
  t_pathlink *flat = nullptr;
  path_build(&flat, root_id_, 0);
  id = id_of(at("a"));
  EXPECT_EQ(path_getnext(&flat, &id), -1);  // not in the list
  path_freelist(&flat);
  t_pathlink *link = nullptr;
  n = 0;
  // A null link starts the walk and a null link ends it, so the first call is made before the test
  // of the loop.
  for (path_getnextlink(&list_, &link); link; path_getnextlink(&list_, &link)) n++;
  EXPECT_EQ(n, 4);
}

TEST_F(PathList, CopiesClearMarksAndTheDefaultListIsACopy) {
  path_build(&list_, root_id_, 1);
  path_settemp(&list_, root_id_, 1, 7);
  for (t_pathlink *l = list_; l; l = l->l_next) EXPECT_EQ(l->l_mark, 7);
  t_pathlink *copy = nullptr;
  path_copylist(&list_, &copy);
  EXPECT_EQ(path_listcount(&copy), 4);
  for (t_pathlink *l = copy; l; l = l->l_next) EXPECT_EQ(l->l_mark, 0);
  path_freelist(&copy);
  // Freeing also clears the caller's pointer, which lets TearDown free a list that a test has
  // already freed.
  EXPECT_EQ(copy, nullptr);

  t_pathlink *saved = nullptr;
  // The default list belongs to the process and the fixture does not keep it, so the test saves a
  // copy and puts it back. path_setdefaultlist copies too, which is why saved is still the test's
  // to free.
  path_copylist(pathlist_default(), &saved);
  path_setdefaultlist(&list_);
  EXPECT_EQ(ids(pathlist_default()), ids(&list_));
  EXPECT_NE(*pathlist_default(), list_);
  path_setdefaultlist(&saved);
  path_freelist(&saved);
}

// Setting the default path builds the list anew unless it already is the one
// plain node of that folder.
TEST_F(PathList, SettingTheDefaultPathGivesTheListOfThatFolder) {
  short a = id_of(at("a")), b = id_of(at("a/b")), c = id_of(at("c"));
  t_pathlink *saved = nullptr;
  path_copylist(pathlist_default(), &saved);
  struct step {
    const char *what;
    short path;
    short recursive;
    std::set<short> expected;
    short mark;  // stored on the head before the next step
  };
  // The order matters, as each step starts from the list the one before it left. The fourth step
  // leaves mark 3 on the head, so the fifth finds the right folder in a single plain node and must
  // still end with mark 0. The last step gives id 0 and has to keep the root set by the step
  // before.
  const step steps[] = {
      {"plain folder", a, 0, {a}, 0},
      {"same folder again", a, 0, {a}, 0},
      {"same folder, recursive", a, 1, {a, b}, 0},
      {"same folder, plain after recursive", a, 0, {a}, 3},
      {"same folder, marked head", a, 0, {a}, 0},
      {"other folder", c, 0, {c}, 0},
      {"whole tree of another folder", root_id_, 1, {root_id_, a, b, c}, 0},
      {"plain root after its tree", root_id_, 0, {root_id_}, 0},
      {"an id of no folder keeps the list", 0, 0, {root_id_}, 0},
  };
  for (const step &s : steps) {
    path_setdefault(s.path, s.recursive);
    EXPECT_EQ(ids(pathlist_default()), s.expected) << s.what;
    t_pathlink *head = *pathlist_default();
    ASSERT_NE(head, nullptr) << s.what;
    EXPECT_EQ(path_getdefault(), s.path ? s.path : root_id_) << s.what;
    EXPECT_EQ(head->l_root, head->l_id) << s.what;
    EXPECT_EQ(head->l_parent, 0) << s.what;
    EXPECT_EQ(head->l_recursive, s.recursive) << s.what;
    EXPECT_EQ(head->l_mark, 0) << s.what;
    head->l_mark = s.mark;
  }
  path_setdefaultlist(&saved);
  path_freelist(&saved);
}

// A default list of several folders set to its head folder becomes that one
// plain node.
TEST_F(PathList, SettingTheDefaultToTheHeadOfALongerListDropsTheRest) {
  t_pathlink *saved = nullptr;
  path_copylist(pathlist_default(), &saved);
  path_build(&list_, root_id_, 1);
  path_setdefaultlist(&list_);
  ASSERT_EQ(path_listcount(pathlist_default()), 4);
  // The head already has the wanted id, so comparing ids alone would keep all four nodes; the list
  // has to be built anew.
  path_setdefault(root_id_, 0);
  EXPECT_EQ(ids(pathlist_default()), (std::set<short>{root_id_}));
  EXPECT_EQ((*pathlist_default())->l_recursive, 0);
  path_setdefaultlist(&saved);
  path_freelist(&saved);
}

TEST_F(PathList, AddSearchPathAppendsUnderTheHeadsRoot) {
  short a = id_of(at("a")), c = id_of(at("c"));
  path_addsearchpath(a, 0);
  // c does not lie below a on disk. The parent is taken as given and the root from the head of the
  // list, whose node is its own root.
  path_addsearchpath(c, a);
  t_pathlink *n = path_topathlink(c);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->l_root, a);
  EXPECT_EQ(n->l_parent, a);
  EXPECT_EQ(n->l_recursive, 0);
  EXPECT_EQ(path_topathlink(a)->l_root, a);
}

TEST_F(PathList, NamedListsAndSymbols) {
  path_addnamed(PATHLIST_HELP, at("a").c_str(), 0);
  EXPECT_TRUE(path_inlist(pathlist_help(), id_of(at("a"))));
  path_addnamed(7, at("c").c_str(), 0);  // no such list
  EXPECT_FALSE(path_inlist(pathlist_help(), id_of(at("c"))));
  // The fixture sets aside only the search list, so the folder has to be taken out of the help
  // list by hand.
  path_remove(pathlist_help(), id_of(at("a")), 0);

  // The symbols hold the address of each list's head pointer and not the first node, so they stay
  // right when a list is emptied or built anew.
  pathlist_publish();
  EXPECT_EQ(reinterpret_cast<void *>(gensym("__pathlist_search__")->s_thing), (void *)pathlist_search());
  EXPECT_EQ(reinterpret_cast<void *>(gensym("__pathlist_startup__")->s_thing), (void *)pathlist_startup());
  EXPECT_EQ(reinterpret_cast<void *>(gensym("__pathlist_help__")->s_thing), (void *)pathlist_help());
  EXPECT_EQ(reinterpret_cast<void *>(gensym("__pathlist_default__")->s_thing), (void *)pathlist_default());
}

TEST_F(PathList, FoldersByLastName) {
  path_addpath(root_id_, 1, 0);
  short found = 0;
  ASSERT_EQ(nameinpath("b", &found), 0);
  EXPECT_EQ(found, id_of(at("a/b")));
  EXPECT_EQ(nameinpath("B", &found), -1);  // case matters
  // nameinpath looks through the whole search list, while path_nameinpath takes only folders
  // directly below the given one. b lies below a, so it is not found from the root.
  EXPECT_EQ(path_nameinpath("b", root_id_, &found), -1);  // not a direct subfolder
  ASSERT_EQ(path_nameinpath("a", root_id_, &found), 0);
  EXPECT_EQ(found, id_of(at("a")));
}

TEST_F(PathList, RescanFollowsFoldersAddedAndRemovedOnDisk) {
  path_addpath(root_id_, 1, 0);
  short b = id_of(at("a/b"));
  std::filesystem::remove_all(at("a/b"));
  dir("c/d");
  // One notice for the root covers changes at any depth: b leaves the list, and d enters it with c
  // as its parent and the root's id as its root.
  path_pathcache_notifyfolderchanged(root_id_);
  EXPECT_FALSE(path_inlist(pathlist_search(), b));
  short d = id_of(at("c/d"));
  ASSERT_TRUE(path_inlist(pathlist_search(), d));
  EXPECT_EQ(path_topathlink(d)->l_root, root_id_);
  EXPECT_EQ(path_topathlink(d)->l_parent, id_of(at("c")));

  // A folder gone from disk leaves with everything below it.
  short c = id_of(at("c"));
  std::filesystem::remove_all(at("c"));
  // Here the reported folder is itself gone, so there is nothing to scan: c and d are taken out
  // and the folders above them stay.
  path_pathcache_notifyfolderchanged(c);
  EXPECT_FALSE(path_inlist(pathlist_search(), c));
  EXPECT_FALSE(path_inlist(pathlist_search(), d));
  EXPECT_TRUE(path_inlist(pathlist_search(), root_id_));
}

}  // namespace
