/*
 * Exercises the linked list of the core object library: inserting, moving, sorting, searching,
 * walking and removing, then null lists and concurrent use. Most tests fill a list with addresses
 * into a static pool, each address standing for one letter, so that contents and order can be
 * compared as a short string that also vouches for the links. Tests of ownership use probes
 * instead, which count how often they were freed. Many tests run a table of cases, building a new
 * list for each row and freeing it at the end of the row. The last test shares one list between
 * walking and writing threads and checks it after all of them have joined.
 */
#include "core/objects/linklist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/container_probe.h"
#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

using container_test::ContainerTest;
using container_test::probe;
using container_test::probe_new;

namespace {

// Plain data elements: letters of a pool that is no object.
char g_pool[64];
// Takes 'a' to 'z', which land on offsets 0 to 25 of the pool: 'c' gives g_pool + 2. The same
// letter gives the same address each time, so "abab" puts two addresses into a list, each twice.
void *item(char c) { return &g_pool[c - 'a']; }
// Reverses item() by pointer subtraction, so it is valid only for addresses inside g_pool. A null
// element or a probe must never reach it.
char name_of(void *p) { return static_cast<char>('a' + (static_cast<char *>(p) - g_pool)); }

// A list of data elements (never freed, never messaged).
t_linklist *list_of(const std::string &letters) {
  t_linklist *x = linklist_new();
  // Set before the first append, because with flags 0 the list would count as the owner of its
  // elements, and these are not objects.
  linklist_flags(x, QOR_HOLD_DATA);
  for (char c : letters)
    linklist_append(x, item(c));
  return x;
}

// The letters from head to tail, after checking that the links agree both
// ways and with the count.
std::string letters(t_linklist *x) {
  std::string out;
  t_llelem *prev = nullptr;
  for (t_llelem *n = x->head; n; n = n->next) {
    // EXPECT rather than ASSERT: the ASSERT macros return without a value and do not compile in a
    // function that returns a string.
    EXPECT_EQ(n->prev, prev) << "broken back link";
    out += name_of(n->thing);
    prev = n;
  }
  // After the loop prev is the last node visited, or still null for an empty list, so an empty
  // list must have a null tail too.
  EXPECT_EQ(x->tail, prev);
  EXPECT_EQ(static_cast<size_t>(x->count), out.size());
  return out;
}

class Linklist : public ContainerTest {};

// One insertion of 'x' into a list that holds the letters of start; result is the position at
// which it really landed, which can differ from index.
struct InsertCase {
  const char *start;
  t_qor_int index;
  t_qor_int result;
  const char *after;
};

// Indexes outside the list are clamped, not refused: with "abc", -5 inserts at 0 and 10 inserts at
// 3, behind the last element. The answer is the clamped index.
TEST_F(Linklist, InsertIndexPlacesAndAnswersTheIndex) {
  const InsertCase cases[] = {
      {"abc", -5, 0, "xabc"}, {"abc", 0, 0, "xabc"},  {"abc", 1, 1, "axbc"}, {"abc", 2, 2, "abxc"},
      {"abc", 3, 3, "abcx"},  {"abc", 10, 3, "abcx"}, {"", 5, 0, "x"},       {"a", 1, 1, "ax"},
  };
  for (const auto &c : cases) {
    t_linklist *x = list_of(c.start);
    EXPECT_EQ(linklist_insertindex(x, item('x'), c.index), c.result) << c.start << " @" << c.index;
    EXPECT_EQ(letters(x), c.after) << c.start << " @" << c.index;
    object_free(x);
  }
}

// The plain append answers the count after adding, which is at least 1. That leaves 0 free for the
// unique form to report a duplicate.
TEST_F(Linklist, AppendAnswersTheNewCount) {
  t_linklist *x = list_of("");
  EXPECT_EQ(linklist_append(x, item('a')), 1);
  EXPECT_EQ(linklist_append(x, item('b')), 2);
  EXPECT_EQ(linklist_append_unique(x, item('a')), 0);  // already there: not added
  EXPECT_EQ(linklist_append_unique(x, item('c')), 3);
  EXPECT_EQ(letters(x), "abc");
  object_free(x);
}

// Here index names the node after which the new one goes, and a result of -1 means that it became
// the head.
struct InsertNodeCase {
  const char *start;
  t_qor_int index;
  t_qor_int result;
  const char *after;
};

// The highest position is count - 2, so the old tail stays last. With "abcd", index 9 becomes 2
// and x lands between c and d; with "a" nothing is left but the place before the head, hence -1
// and "xa".
TEST_F(Linklist, InsertNodeIndexNeverGoesAfterTheTail) {
  const InsertNodeCase cases[] = {
      {"", 3, -1, "x"},      {"a", 0, -1, "xa"},     {"abcd", -1, -1, "xabcd"},
      {"abcd", 0, 0, "axbcd"}, {"abcd", 1, 1, "abxcd"}, {"abcd", 2, 2, "abcxd"},
      {"abcd", 3, 2, "abcxd"}, {"abcd", 9, 2, "abcxd"},
  };
  for (const auto &c : cases) {
    t_linklist *x = list_of(c.start);
    // This function takes a ready node instead of an element. Clearing the memory starts it with
    // null links and no flags. The test does not free the node after the insertion, as it is part
    // of the list from then on.
    auto *node = reinterpret_cast<t_llelem *>(sysmem_newptrclear(sizeof(t_llelem)));
    node->thing = item('x');
    EXPECT_EQ(linklist_insertnodeindex(x, node, c.index), c.result) << c.start << " @" << c.index;
    EXPECT_EQ(letters(x), c.after) << c.start << " @" << c.index;
    object_free(x);
  }
}

// These functions find their place by element pointer and answer the node concerned, or null when
// the element to go by is not in the list.
TEST_F(Linklist, InsertAroundElementsAndMoveThem) {
  t_linklist *x = list_of("abc");
  EXPECT_NE(linklist_insertbeforeobjptr(x, item('x'), item('b')), nullptr);
  EXPECT_NE(linklist_insertafterobjptr(x, item('y'), item('c')), nullptr);
  EXPECT_EQ(linklist_insertafterobjptr(x, item('z'), item('q')), nullptr);  // q absent
  EXPECT_EQ(letters(x), "axbcy");

  // A move keeps the count and answers the node that now holds the element, the same one a lookup
  // by element finds.
  EXPECT_EQ(linklist_movebeforeobjptr(x, item('y'), item('a')), linklist_objptr2nodeptr(x, item('y')));
  EXPECT_EQ(letters(x), "yaxbc");
  EXPECT_NE(linklist_moveafterobjptr(x, item('y'), item('c')), nullptr);
  EXPECT_EQ(letters(x), "axbcy");
  EXPECT_EQ(linklist_moveafterobjptr(x, item('a'), item('q')), nullptr);  // target absent: no move
  EXPECT_NE(linklist_movebeforeobjptr(x, item('b'), item('b')), nullptr);  // x is y: no move
  EXPECT_EQ(letters(x), "axbcy");

  // The node pointer stays valid while neighbours are added. Inserting w before b turns "axbcy"
  // into "axwbcy", which moves b from index 2 to 3.
  t_llelem *b = linklist_objptr2nodeptr(x, item('b'));
  EXPECT_NE(linklist_insertptr(x, item('w'), b), nullptr);
  EXPECT_EQ(letters(x), "axwbcy");
  EXPECT_EQ(linklist_ptr2index(x, b), 3);
  EXPECT_EQ(linklist_index2ptr(x, 3), b);
  // Removing a node unlinks it without releasing it and answers the remaining count, 5 of 6. The
  // same node can therefore be appended again, which brings the count back to 6.
  EXPECT_EQ(linklist_removenode(x, b), 5);
  EXPECT_EQ(linklist_appendnode(x, b), 6);
  EXPECT_EQ(letters(x), "axwcyb");
  object_free(x);
}

// The test function gets the new element first and the one in the list second. For e in "abdf" it
// refuses a, b and d and accepts f, so e goes to index 3. Nothing accepts z, which is appended at
// index 5.
TEST_F(Linklist, InsertSortedGoesBeforeTheFirstElementTheTestAccepts) {
  auto before = [](void *a, void *b) -> t_qor_int { return name_of(a) <= name_of(b); };
  t_linklist *x = list_of("bdf");
  EXPECT_EQ(linklist_insert_sorted(x, item('a'), before), 0);
  EXPECT_EQ(linklist_insert_sorted(x, item('e'), before), 3);
  EXPECT_EQ(linklist_insert_sorted(x, item('z'), before), 5);
  EXPECT_EQ(letters(x), "abdefz");
  object_free(x);
}

// One copy out of a list; with_array false passes a null array to both copying functions.
struct MakearrayCase {
  const char *start;
  bool with_array;
  t_qor_int limit;
  t_qor_int result;
};

// An empty list or a null array answers -1, while a limit of zero or less on a filled list answers
// 0. Otherwise the result is the smaller of limit and count: 2 for limit 2 and 3 for limit 10,
// with "abc".
TEST_F(Linklist, MakearrayCopiesUpToTheLimit) {
  const MakearrayCase cases[] = {
      {"", true, 5, -1}, {"abc", true, 0, 0}, {"abc", true, -2, 0}, {"abc", false, 3, -1},
      {"abc", true, 2, 2}, {"abc", true, 10, 3},
  };
  for (const auto &c : cases) {
    t_linklist *x = list_of(c.start);
    // Ten slots match the largest limit in the table.
    void *out[10] = {};
    t_atom outatoms[10] = {};
    EXPECT_EQ(linklist_makearray(x, c.with_array ? out : nullptr, c.limit), c.result) << c.start << " " << c.limit;
    EXPECT_EQ(linklist_makeatomarray(x, c.limit, c.with_array ? outatoms : nullptr), c.result);
    // Results of 0 and -1 skip the loop, so the arrays are read only as far as the call claims to
    // have filled them.
    for (t_qor_int i = 0; i < c.result; i++) {
      EXPECT_EQ(out[i], item(c.start[i]));
      EXPECT_EQ(outatoms[i].a_type, A_OBJ);
      // The atom carries the bare address as an object pointer. It is compared and never followed,
      // since a pool letter is no object.
      EXPECT_EQ(static_cast<void *>(outatoms[i].a_w.w_obj), item(c.start[i]));
    }
    object_free(x);
  }
}

struct RotateCase {
  const char *start;
  t_qor_int n;
  const char *after;
};

// A positive count moves tails to the head, a negative one heads to the tail. Whole turns drop
// out: with three elements, -4 acts like -1 and 3 changes nothing. INT_MIN is in the table because
// its magnitude does not fit in an int, so negating it first would overflow.
TEST_F(Linklist, RotateMovesHeadToTailForNegativeCounts) {
  const RotateCase cases[] = {
      {"abc", -1, "bca"}, {"abc", 1, "cab"},     {"abc", -4, "bca"}, {"abc", 3, "abc"},
      {"abc", 0, "abc"},  {"abcd", 2, "cdab"},   {"a", 1, "a"},      {"", -1, ""},
      {"abc", INT_MIN, "cab"},  // -2147483648 = -2 (mod 3): two heads to the tail
  };
  for (const auto &c : cases) {
    t_linklist *x = list_of(c.start);
    linklist_rotate(x, c.n);
    EXPECT_EQ(letters(x), c.after) << c.start << " by " << c.n;
    object_free(x);
  }
}

struct SwapCase {
  t_qor_int a, b;
  const char *after;
};

// Only the element pointers trade places. One index outside the list, as in {0, 3}, leaves the
// order untouched.
TEST_F(Linklist, SwapExchangesElementsOnlyWhenBothIndexesExist) {
  const SwapCase cases[] = {{0, 2, "cba"}, {2, 0, "cba"}, {1, 1, "abc"}, {0, 3, "abc"}, {-1, 1, "abc"}};
  for (const auto &c : cases) {
    t_linklist *x = list_of("abc");
    // Marks the node that holds a, which is the head. After swapping 0 and 2 the letter a sits in
    // the tail, but the mark is still on the head.
    linklist_objptrflags(x, item('a'), 0x40);
    linklist_swap(x, c.a, c.b);
    EXPECT_EQ(letters(x), c.after) << c.a << "," << c.b;
    EXPECT_EQ(x->head->flags, 0x40);  // nodes and their flags stay
    object_free(x);
  }
}

// Sort element in which the key alone is compared; seq records the original position, so that
// equal keys can be told apart.
struct tagged {
  int key;
  int seq;
};
// Answers 1 for equal keys as well, which tells the sort that a tie may stay as it is.
t_qor_int key_le(void *a, void *b) { return static_cast<tagged *>(a)->key <= static_cast<tagged *>(b)->key; }
// Answers 0 for equal keys, so a tie reads as "not in order".
t_qor_int key_lt(void *a, void *b) { return static_cast<tagged *>(a)->key < static_cast<tagged *>(b)->key; }

// Counterpart of letters() for tagged elements: checks back links and tail while collecting the
// pointers. In the loop header prev has to take n before n moves on.
std::vector<tagged *> tagged_contents(t_linklist *x) {
  std::vector<tagged *> out;
  t_llelem *prev = nullptr;
  for (t_llelem *n = x->head; n; prev = n, n = n->next) {
    EXPECT_EQ(n->prev, prev);
    out.push_back(static_cast<tagged *>(n->thing));
  }
  EXPECT_EQ(x->tail, prev);
  return out;
}

// Expected by index: v[1] (key 1), v[3] (key 2), then v[0] and v[2], the two with key 3 in the
// order in which they were appended. Addresses are compared, so swapping the two equal elements
// would fail.
TEST_F(Linklist, SortKeepsEqualElementsInOrder) {
  tagged v[] = {{3, 0}, {1, 1}, {3, 2}, {2, 3}};  // [3a, 1, 3b, 2]
  t_linklist *x = linklist_new();
  linklist_flags(x, QOR_HOLD_DATA);
  for (auto &t : v)
    linklist_append(x, &t);
  EXPECT_EQ(linklist_issorted(x, key_le), 0);
  linklist_sort(x, key_le);
  auto got = tagged_contents(x);
  // ASSERT stops the test here on a wrong size, before the indexing below could run past the
  // vector.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], &v[1]);
  EXPECT_EQ(got[1], &v[3]);
  EXPECT_EQ(got[2], &v[0]);
  EXPECT_EQ(got[3], &v[2]);
  EXPECT_EQ(linklist_issorted(x, key_le), 1);
  object_free(x);
}

TEST_F(Linklist, SortMatchesAStableSortForManySizes) {
  // The fixed seed makes each run sort the same data.
  std::mt19937 rng(7);
  for (int size : {0, 1, 2, 3, 5, 8, 13, 64, 100, 257, 1000}) {
    // Sized once and not grown afterwards, because the list stores addresses of its elements and a
    // reallocation would leave them dangling.
    std::vector<tagged> v(static_cast<size_t>(size));
    for (int i = 0; i < size; i++)
      v[static_cast<size_t>(i)] = {static_cast<int>(rng() % 10), i};
    t_linklist *x = linklist_new();
    linklist_flags(x, QOR_HOLD_DATA);
    for (auto &t : v)
      linklist_append(x, &t);
    linklist_sort(x, key_le);
    std::vector<tagged *> want;
    for (auto &t : v)
      want.push_back(&t);
    // The standard algorithm demands a strict comparison and keeps ties by itself, so it uses <
    // where the list uses <=. Keys run from 0 to 9, so from size 13 on ties are certain, and
    // comparing pointers shows whether both sorts keep them alike.
    std::stable_sort(want.begin(), want.end(), [](tagged *a, tagged *b) { return a->key < b->key; });
    EXPECT_EQ(tagged_contents(x), want) << "size " << size;
    EXPECT_EQ(linklist_getsize(x), size);
    EXPECT_EQ(linklist_issorted(x, key_le), 1);
    object_free(x);
  }
}

// Keys are equal, so key_lt denies that v[0] may stay before v[1], and the later one comes out
// first. Callers who need a stable order must pass a comparison that accepts ties. A null list
// counts as sorted.
TEST_F(Linklist, SortWithAStrictComparisonPutsLaterEqualsFirst) {
  tagged v[] = {{1, 0}, {1, 1}};
  t_linklist *x = linklist_new();
  linklist_flags(x, QOR_HOLD_DATA);
  linklist_append(x, &v[0]);
  linklist_append(x, &v[1]);
  linklist_sort(x, key_lt);
  EXPECT_EQ(tagged_contents(x), (std::vector<tagged *>{&v[1], &v[0]}));
  EXPECT_EQ(linklist_issorted(nullptr, key_lt), 1);
  object_free(x);
}

TEST_F(Linklist, ReverseAndShuffleKeepTheElements) {
  t_linklist *x = list_of("abcdefg");
  linklist_reverse(x);
  EXPECT_EQ(letters(x), "gfedcba");
  // The new order is random, so the letters are sorted before the comparison; what is checked is
  // that none got lost or doubled.
  linklist_shuffle(x);
  std::string s = letters(x);
  std::sort(s.begin(), s.end());
  EXPECT_EQ(s, "abcdefg");
  object_free(x);
}

TEST_F(Linklist, StepsWithNextPrevAndLast) {
  t_linklist *x = list_of("abc");
  // Starts as an element outside the list, which shows that each call really writes its answer.
  void *out = item('z');
  EXPECT_EQ(linklist_next(x, item('a'), &out), 0);
  EXPECT_EQ(out, item('b'));
  // Stepping remembers the node it arrived at, here b, the second one.
  EXPECT_EQ(x->cache, x->head->next);
  linklist_next(x, item('c'), &out);
  EXPECT_EQ(out, nullptr);
  linklist_prev(x, item('a'), &out);
  EXPECT_EQ(out, nullptr);
  linklist_prev(x, item('c'), &out);
  EXPECT_EQ(out, item('b'));
  // An element that is not in the list gives null, the same answer as stepping past either end.
  linklist_next(x, item('q'), &out);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(linklist_last(x, &out), 0);
  EXPECT_EQ(out, item('c'));
  EXPECT_EQ(x->cache, x->tail);
  linklist_chuckindex(x, 2);  // removing the cached node clears the cache
  EXPECT_EQ(x->cache, nullptr);
  object_free(x);
}

// Match function for the find calls: element first, then the caller's argument, a pointer to the
// wanted letter. It relies on never being given a null element, because name_of() cannot handle
// one.
t_qor_int is_letter(void *elem, void *letter) {
  return name_of(elem) == *static_cast<char *>(letter);
}

TEST_F(Linklist, FindSkipsNullElements) {
  t_linklist *x = list_of("abab");
  // The list is now null, a, b, a, b. Null elements are skipped by the search but still counted,
  // so the first b is at index 2.
  linklist_insertindex(x, nullptr, 0);
  char b = 'b';
  void *out = nullptr;
  EXPECT_EQ(linklist_findfirst(x, &out, is_letter, &b), 2);
  EXPECT_EQ(out, item('b'));
  char q = 'q';
  EXPECT_EQ(linklist_findfirst(x, &out, is_letter, &q), -1);
  EXPECT_EQ(out, nullptr);

  t_linklist *all = nullptr;
  EXPECT_EQ(linklist_findall(x, &all, is_letter, &b), 2);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(letters(all), "bb");
  // Drops the result list without touching its elements. The variable still holds the old address,
  // so the next call has to reset it to null when nothing matches.
  linklist_chuck(all);
  EXPECT_EQ(linklist_findall(x, &all, is_letter, &q), 0);
  EXPECT_EQ(all, nullptr);

  EXPECT_EQ(linklist_objptr2index(x, item('b')), 2);
  // A null element does sit at index 0, yet looking for null answers -1.
  EXPECT_EQ(linklist_objptr2index(x, nullptr), -1);
  EXPECT_EQ(linklist_getindex(x, 4), item('b'));
  EXPECT_EQ(linklist_getindex(x, 5), nullptr);
  EXPECT_EQ(linklist_getindex(x, -1), nullptr);
  EXPECT_EQ(linklist_substitute(x, item('a'), item('c')), 0);
  EXPECT_EQ(linklist_substitute(x, item('q'), item('c')), -1);
  EXPECT_EQ(linklist_match(item('a'), item('a')), 1);
  EXPECT_EQ(linklist_match(item('a'), item('b')), 0);
  object_free(x);
}

// ---- Ownership -------------------------------------------------------------

enum class op { deleteindex, deleteobject, deleteptr, clear, free_list, chuckindex, chuckobject, chuck, prune };

// One removal of a single probe. A delete, clear, prune or free of the list runs the probe's free
// method unless the list or the node is marked as reference or data, or the list as memory. The
// memory mark on a node alone changes nothing, and the chuck forms never free the element.
struct OwnershipCase {
  const char *what;
  t_qor_int listflags;
  t_qor_int elemflags;
  op operation;
  int freed;  // calls of the probe's free method
};

// Accepts each element, so that pruning with it empties the list.
t_qor_int always(void *, void *) { return 1; }

TEST_F(Linklist, RemovalFreesElementsByOwnershipFlags) {
  const OwnershipCase cases[] = {
      {"delete owned", 0, 0, op::deleteindex, 1},
      {"delete by object", 0, 0, op::deleteobject, 1},
      {"delete by node", 0, 0, op::deleteptr, 1},
      {"clear owned", 0, 0, op::clear, 1},
      {"free owned", 0, 0, op::free_list, 1},
      {"prune owned", 0, 0, op::prune, 1},
      {"element reference", 0, QOR_HOLD_REF, op::deleteindex, 0},
      {"element data", 0, QOR_HOLD_DATA, op::clear, 0},
      {"element memory bit is not consulted", 0, QOR_HOLD_MEMORY, op::deleteindex, 1},
      {"list reference", QOR_HOLD_REF, 0, op::clear, 0},
      {"list data", QOR_HOLD_DATA, 0, op::free_list, 0},
      {"list memory: not freed as an object", QOR_HOLD_MEMORY, 0, op::clear, 0},
      {"chuck index", 0, 0, op::chuckindex, 0},
      {"chuck object", 0, 0, op::chuckobject, 0},
      {"chuck list", 0, 0, op::chuck, 0},
  };
  for (const auto &c : cases) {
    int freed = 0;
    probe *p = probe_new(&freed);
    t_linklist *x = linklist_new();
    linklist_flags(x, c.listflags);
    linklist_append(x, p);
    // Element flags live on the node, which is looked up by the element, so the probe has to be
    // appended first.
    linklist_objptrflags(x, p, c.elemflags);
    EXPECT_EQ(linklist_getobjptrflags(x, p), c.elemflags);
    switch (c.operation) {
      case op::deleteindex: EXPECT_EQ(linklist_deleteindex(x, 0), 0); break;
      case op::deleteobject: EXPECT_EQ(linklist_deleteobject(x, p), 0); break;
      case op::deleteptr: EXPECT_EQ(linklist_deleteptr(x, x->head), 0); break;
      case op::clear: linklist_clear(x); break;
      // Clearing x keeps the checks after the switch away from a list that no longer exists; the
      // chuck case does the same.
      case op::free_list: object_free(x); x = nullptr; break;
      case op::chuckindex: EXPECT_EQ(linklist_chuckindex(x, 0), 0); break;
      case op::chuckobject: EXPECT_EQ(linklist_chuckobject(x, p), 0); break;
      case op::chuck: linklist_chuck(x); x = nullptr; break;
      case op::prune: EXPECT_EQ(linklist_prune(x, always, nullptr, 0), 1); break;
    }
    EXPECT_EQ(freed, c.freed) << c.what;
    if (x) {
      EXPECT_EQ(linklist_getsize(x), 0) << c.what;
      object_free(x);
    }
    // A survivor is still a valid object; one freed as memory is gone.
    if (c.freed == 0 && !(c.listflags & QOR_HOLD_MEMORY))
      object_free(p);
  }
}

TEST_F(Linklist, MemoryListFreesBlocksAndToleratesNonObjects) {
  // Owned memory blocks: each freed with sysmem_freeptr, which would report a
  // second free of the same block.
  t_linklist *x = linklist_new();
  linklist_flags(x, QOR_HOLD_MEMORY);
  for (int i = 0; i < 5; i++)
    linklist_append(x, sysmem_newptr(100));
  // Deletion answers the index it removed. The clear that follows must release the other four
  // blocks and not this one again.
  EXPECT_EQ(linklist_deleteindex(x, 2), 2);
  linklist_clear(x);
  EXPECT_EQ(linklist_getsize(x), 0);
  object_free(x);

  // A list without flags skips what is not an object.
  struct not_an_object {
    void *a;
    uint32_t magic;
  } plain = {nullptr, 0};
  t_linklist *y = linklist_new();
  // The element lies on the stack, so clearing the list must not try to release it.
  linklist_append(y, &plain);
  linklist_append(y, nullptr);
  linklist_clear(y);
  EXPECT_EQ(linklist_getsize(y), 0);
  object_free(y);
}

TEST_F(Linklist, DeleteObjrangeRemovesConsecutiveNodes) {
  int freed = 0;
  probe *p[5];
  t_linklist *x = linklist_new();
  for (int i = 0; i < 5; i++)
    linklist_append(x, p[i] = probe_new(&freed, i));
  // The range ends with a null pointer and names neighbouring elements in list order, here nodes 1
  // to 3.
  void *range[] = {p[1], p[2], p[3], nullptr};
  EXPECT_EQ(linklist_deleteobjrange(x, range), 0);
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(linklist_getsize(x), 2);
  EXPECT_EQ(linklist_getindex(x, 1), p[4]);
  // p[1] has left the list by now, so the range has no starting node and nothing is removed.
  void *absent[] = {p[1], nullptr};
  EXPECT_EQ(linklist_deleteobjrange(x, absent), -1);
  object_free(x);
  // Three from the range and two, p[0] and p[4], with the list.
  EXPECT_EQ(freed, 5);
}

// ---- Walks -------------------------------------------------------------------

struct walk_log {
  t_linklist *list;
  std::string seen;
  // Starts at -1, which differs from both answers of linklist_isiterating, so a callback that
  // never ran is noticed.
  t_qor_int iterating = -1;
  char remove = 0;    // removed when seen
  bool remove_next = false;
  bool clear_all = false;
};

// Notes the letter and the iterating state before it removes anything, then answers 0 to let the
// walk go on. The two extra removals happen only at the letter named in remove, right after that
// element itself was taken out from under the walk.
t_qor_int log_and_remove(void *elem, void *arg) {
  auto *w = static_cast<walk_log *>(arg);
  char c = name_of(elem);
  w->seen += c;
  w->iterating = linklist_isiterating(w->list);
  if (c == w->remove) {
    linklist_chuckobject(w->list, elem);
    if (w->remove_next)
      linklist_chuckobject(w->list, item(static_cast<char>(c + 1)));
    if (w->clear_all)
      linklist_clear(w->list);
  }
  return 0;
}

struct RemovalWalkCase {
  const char *what;
  char remove;
  bool remove_next;
  bool clear_all;
  const char *seen;
  const char *left;
};

// An element removed before its turn is not visited: taking out b and c while at b gives "abde"
// seen and "ade" left. Clearing the list at b ends the walk after "ab".
TEST_F(Linklist, WalksSurviveRemovalsFromTheCallback) {
  const RemovalWalkCase cases[] = {
      {"own element", 'b', false, false, "abcde", "acde"},
      {"last element", 'e', false, false, "abcde", "abcd"},
      {"own and next element", 'b', true, false, "abde", "ade"},
      {"the whole list", 'b', false, true, "ab", ""},
  };
  for (const auto &c : cases) {
    t_linklist *x = list_of("abcde");
    // Sets the first member, the list; the others keep their defaults until the next lines.
    walk_log w{x};
    w.remove = c.remove;
    w.remove_next = c.remove_next;
    w.clear_all = c.clear_all;
    EXPECT_EQ(linklist_funall(x, log_and_remove, &w), 0);
    EXPECT_EQ(w.seen, c.seen) << c.what;
    EXPECT_EQ(letters(x), c.left) << c.what;
    EXPECT_EQ(w.iterating, 1) << c.what;
    EXPECT_EQ(linklist_isiterating(x), 0) << c.what;
    // Nothing may remain in the graveyard once the walk has ended.
    EXPECT_EQ(x->graveyard, nullptr) << c.what;
    object_free(x);
  }
}

// The answer tells whether the walk was stopped, not what the callback returned: the 5 at b
// becomes 1, after the two calls for a and b. Without b the callback still runs twice, for a and
// c, and the answer is 0. linklist_funindex, in contrast, hands back the callback's own value, and
// 0 for an index past the end.
TEST_F(Linklist, FunallBreakAnswersOneWhenStoppedEarly) {
  t_linklist *x = list_of("abc");
  int calls = 0;
  auto five_at_b = [](void *elem, void *n) -> t_qor_int {
    ++*static_cast<int *>(n);
    return name_of(elem) == 'b' ? 5 : 0;
  };
  EXPECT_EQ(linklist_funall_break(x, five_at_b, &calls), 1);
  EXPECT_EQ(calls, 2);
  linklist_chuckobject(x, item('b'));
  calls = 0;
  EXPECT_EQ(linklist_funall_break(x, five_at_b, &calls), 0);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(linklist_funindex(x, 1, [](void *elem, void *) -> t_qor_int { return name_of(elem); }, nullptr),
            'c');
  EXPECT_EQ(linklist_funindex(x, 2, five_at_b, &calls), 0);
  object_free(x);
}

TEST_F(Linklist, NestedWalkKeepsTheIteratingBitUntilTheOuterEnds) {
  t_linklist *x = list_of("ab");
  // Carries the list and the log through the argument pointer, as a lambda passed as a plain
  // function pointer cannot capture anything.
  struct ctx {
    t_linklist *x;
    std::vector<t_qor_int> after_inner;
  } c{x, {}};
  linklist_funall(
      x,
      [](void *, void *arg) -> t_qor_int {
        auto *k = static_cast<ctx *>(arg);
        linklist_funall(k->x, [](void *, void *) -> t_qor_int { return 0; }, nullptr);
        // Must read 1 for both elements: the end of an inner walk may not end the iterating state
        // of the outer one.
        k->after_inner.push_back(linklist_isiterating(k->x));
        return 0;
      },
      &c);
  EXPECT_EQ(c.after_inner, (std::vector<t_qor_int>{1, 1}));
  EXPECT_EQ(linklist_isiterating(x), 0);
  // The iterating state does not show up in the flags that callers read.
  EXPECT_EQ(linklist_getflags(x), QOR_HOLD_DATA);
  object_free(x);
}

t_qor_int odd_id(void *elem, void *) { return static_cast<probe *>(elem)->id % 2; }

// Of the ids 0 to 5, pruning takes 1, 3 and 5, and the even ones stay in order. With keep set, the
// pruned probes belong to the test, which frees them itself, so both rounds end with six frees.
TEST_F(Linklist, PruneFreesUnlessAskedToKeep) {
  for (t_qor_int keep : {0, 1}) {
    int freed = 0;
    t_linklist *x = linklist_new();
    probe *p[6];
    for (int i = 0; i < 6; i++)
      linklist_append(x, p[i] = probe_new(&freed, i));
    EXPECT_EQ(linklist_prune(x, odd_id, nullptr, keep), 3);
    EXPECT_EQ(freed, keep ? 0 : 3);
    EXPECT_EQ(linklist_getsize(x), 3);
    for (t_qor_int i = 0; i < 3; i++)
      EXPECT_EQ(static_cast<probe *>(linklist_getindex(x, i))->id, 2 * i);
    object_free(x);
    if (keep)
      for (int i = 1; i < 6; i += 2)
        object_free(p[i]);
    EXPECT_EQ(freed, 6);
  }
}

TEST_F(Linklist, MethodallMessagesObjectsUnlessDataOrMemory) {
  struct MethodCase {
    t_qor_int flags;
    int pokes;
  } const cases[] = {{0, 3}, {QOR_HOLD_REF, 3}, {QOR_HOLD_DATA, 0}, {QOR_HOLD_MEMORY, 0}};
  t_symbol *poke = gensym("poke");
  for (const auto &c : cases) {
    int freed = 0;
    probe *p = probe_new(&freed, 42);
    t_linklist *x = linklist_new();
    linklist_append(x, p);
    linklist_append(x, nullptr);  // skipped
    linklist_flags(x, c.flags);
    linklist_methodall(x, poke, reinterpret_cast<void *>(intptr_t{3}));
    // Checked before the next call, which sends poke again and could change the number.
    EXPECT_EQ(p->pokes, c.pokes) << c.flags;
    void *r = linklist_methodindex(x, 0, poke, reinterpret_cast<void *>(intptr_t{1}));
    EXPECT_EQ(r, c.pokes ? reinterpret_cast<void *>(intptr_t{42}) : nullptr) << c.flags;
    EXPECT_EQ(linklist_methodindex(x, 1, poke, nullptr), nullptr);
    // Lets go of the list without freeing the probe, so the test frees it exactly once whatever
    // the flags of the case.
    linklist_chuck(x);
    object_free(p);
  }
}

// The same operations sent by name. Numbers come back in a pointer, hence the casts through
// intptr_t.
TEST_F(Linklist, MessagesOfTheClassReachTheFunctions) {
  t_linklist *x = list_of("ab");
  EXPECT_EQ(object_classname(x), gensym("linklist"));
  EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(x, gensym("getsize"))), 2);
  object_method(x, gensym("append"), item('c'));
  EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(x, gensym("objptr2index"), item('c'))), 2);
  object_method(x, gensym("reverse"));
  EXPECT_EQ(letters(x), "cba");
  object_free(x);
}

// The readonly mark stops neither appending, deleting nor setting flags. Setting flags replaces
// the old value, so the data flag has to be repeated to stay in force.
TEST_F(Linklist, ReadonlyListStillWorksAndFlagsStaySettable) {
  t_linklist *x = list_of("ab");
  linklist_readonly(x, 1);
  EXPECT_EQ(linklist_append(x, item('c')), 3);
  linklist_flags(x, QOR_HOLD_DATA | QOR_HOLD_SILENT);
  EXPECT_EQ(linklist_getflags(x), QOR_HOLD_DATA | QOR_HOLD_SILENT);
  EXPECT_EQ(linklist_deleteindex(x, 0), 0);
  EXPECT_EQ(letters(x), "bc");
  linklist_readonly(x, 0);
  object_free(x);
}

// Without a list, changes and searches answer -1, size and flags 0, and functions that answer a
// pointer null. Those without an answer merely have to return.
TEST_F(Linklist, NullListDoesNothing) {
  // Not null at first, which shows that the failed search writes null even without a list.
  void *out = item('a');
  EXPECT_EQ(linklist_append(nullptr, item('a')), -1);
  EXPECT_EQ(linklist_insertindex(nullptr, item('a'), 0), -1);
  EXPECT_EQ(linklist_deleteindex(nullptr, 0), -1);
  EXPECT_EQ(linklist_deleteobject(nullptr, item('a')), -1);
  EXPECT_EQ(linklist_chuckindex(nullptr, 0), -1);
  EXPECT_EQ(linklist_objptr2index(nullptr, item('a')), -1);
  EXPECT_EQ(linklist_findfirst(nullptr, &out, always, nullptr), -1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(linklist_makearray(nullptr, &out, 1), -1);
  EXPECT_EQ(linklist_getsize(nullptr), 0);
  EXPECT_EQ(linklist_getflags(nullptr), 0);
  EXPECT_EQ(linklist_isiterating(nullptr), 0);
  EXPECT_EQ(linklist_getindex(nullptr, 0), nullptr);
  EXPECT_EQ(linklist_funall_break(nullptr, always, nullptr), 0);
  EXPECT_EQ(linklist_insertbeforeobjptr(nullptr, item('a'), item('b')), nullptr);
  linklist_clear(nullptr);
  linklist_chuck(nullptr);
  linklist_sort(nullptr, always);
  linklist_reverse(nullptr);
  linklist_rotate(nullptr, 1);
  linklist_shuffle(nullptr);
  linklist_methodall(nullptr, gensym("poke"));
}

// ---- Threads -----------------------------------------------------------------

struct shared_item {
  int thread;
  int index;
};

// Relaxed order is enough, because no other data is published through the counter.
t_qor_int count_one(void *, void *n) {
  static_cast<std::atomic<long> *>(n)->fetch_add(1, std::memory_order_relaxed);
  return 0;
}

// Compares addresses and leaves the fields alone, since a writer may be filling them at the same
// moment.
t_qor_int same_item(void *a, void *b) { return a == b; }

TEST_F(Linklist, SharedListStaysConsistentUnderConcurrentUse) {
  constexpr int kThreads = 4;
  constexpr int kItems = 400;
  // Allocated in full before any thread starts, so the addresses put into the list stay valid
  // until the end.
  std::vector<shared_item> items(kThreads * kItems);
  t_linklist *x = linklist_new();
  linklist_flags(x, QOR_HOLD_DATA);
  std::atomic<bool> done{false};
  std::atomic<long> visited{0};

  // Walkers run while elements come and go beside them.
  std::vector<std::thread> walkers;
  for (int w = 0; w < 2; w++)
    walkers.emplace_back([&] {
      while (!done.load(std::memory_order_acquire)) {
        linklist_funall(x, count_one, &visited);
        void *found;
        linklist_findfirst(x, &found, same_item, &items[0]);
        // Read without the lock: always a count the list had.
        const t_qor_int n = linklist_getsize(x);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, kThreads * kItems);
      }
    });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; t++)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kItems; i++) {
        // Each thread has its own slice of 400 items, for example 805 for thread 2 and i = 5, so
        // no two writers touch the same one.
        shared_item *s = &items[static_cast<size_t>(t * kItems + i)];
        *s = {t, i};
        // Every third item goes in near the head, at index 0 to 6, and the others at the tail, so
        // the writers change both ends of the list. Early indexes beyond the count are clamped.
        if (i % 3 == 0)
          linklist_insertindex(x, s, i % 7);
        else
          linklist_append(x, s);
      }
      // Remove the even ones, alternating between the removal forms.
      for (int i = 0; i < kItems; i += 2) {
        shared_item *s = &items[static_cast<size_t>(t * kItems + i)];
        // Multiples of 4 are chucked, the other even ones deleted; the data flag makes both leave
        // the item itself alone. Each must be found, as no other thread removes items of this
        // slice.
        if (i % 4 == 0)
          EXPECT_EQ(linklist_chuckobject(x, s), 0);
        else
          EXPECT_EQ(linklist_deleteobject(x, s), 0);
      }
    });
  for (auto &th : writers)
    th.join();
  // Set only after the writers have joined, so the walkers keep running beside them through all
  // insertions and removals.
  done.store(true, std::memory_order_release);
  for (auto &th : walkers)
    th.join();

  // Each thread added 400 items and removed the 200 with an even index, which leaves 800 of 1600,
  // all with an odd index.
  EXPECT_EQ(linklist_getsize(x), kThreads * kItems / 2);
  for (const auto &s : items)
    EXPECT_EQ(linklist_objptr2index(x, const_cast<shared_item *>(&s)) >= 0, s.index % 2 == 1);
  EXPECT_EQ(x->graveyard, nullptr);
  EXPECT_EQ(linklist_isiterating(x), 0);
  object_free(x);
}

}  // namespace
