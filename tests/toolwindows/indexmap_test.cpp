// The row index map: positions after appends, deletes, moves and sorts,
// both lookups, and the sweep that removes many rows at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/object.h"
#include "kernel_fixture.h"
#include "toolwindows/indexmap.h"

namespace {

// Owns one map and the storage its rows point into, and frees the map at the end of the test.
struct Map {
  t_indexmap *map = indexmap_new();
  // The map holds these addresses, so the vector must not be resized while it is in use. The
  // addresses rise with the number, which lets ascending sort by comparing pointers.
  std::vector<char> rows = std::vector<char>(300);  // row i is &rows[i]
  ~Map() { object_free(map); }
  void *row(int i) { return &rows[(size_t)i]; }
  // Starts at row 0 on each call, so a second call on a filled map would add the same rows twice.
  void append(int n) {
    for (int i = 0; i < n; i++) indexmap_append(map, row(i));
  }
  // The rows in position order as their numbers, checking both lookups.
  std::string order() {
    std::string out;
    for (t_qor_int p = 0; p < indexmap_getsize(map); p++) {
      void *r = indexmap_datafromindex(map, p);
      t_qor_int back = -1;
      EXPECT_EQ(indexmap_indexfromdata(map, r, &back), 0);
      EXPECT_EQ(back, p);
      out += (p ? " " : "") + std::to_string((char *)r - rows.data());
    }
    return out;
  }
};

// A sort callback answers whether a may stay before b: 1 for each pair keeps the order, 0 for each
// pair reverses it.
t_qor_int always(void *, void *) { return 1; }
t_qor_int never(void *, void *) { return 0; }
t_qor_int ascending(void *a, void *b) { return a <= b; }

}  // namespace

TEST(IndexMap, AppendingGrowsInStepsOfAHundred) {
  Map m;
  m.append(250);
  EXPECT_EQ(indexmap_getsize(m.map), 250);
  // 250 rows need three steps of 100, so 50 places are still free.
  EXPECT_EQ(indexmap_getcapacity(m.map), 300);
  for (int i = 0; i < 250; i++) {
    t_qor_int p = -1;
    ASSERT_EQ(indexmap_indexfromdata(m.map, m.row(i), &p), 0);
    EXPECT_EQ(p, i);
  }
}

TEST(IndexMap, ChangesKeepPositionsAndLookupsInStep) {
  struct Case {
    const char *what;
    int rows;
    void (*change)(Map &);
    const char *order;
    t_qor_err result;
  };
  // Static because the changes are plain function pointers: their lambdas can't capture, but they
  // can reach a static local.
  static t_qor_err result;
  const Case cases[] = {
      {"delete at 3 of ten", 10, [](Map &m) { result = indexmap_delete_index(m.map, 3); }, "0 1 2 4 5 6 7 8 9", 0},
      {"delete a row", 4, [](Map &m) { result = indexmap_delete(m.map, m.row(0)); }, "1 2 3", 0},
      {"delete a row not held", 3, [](Map &m) { result = indexmap_delete(m.map, m.row(7)); }, "0 1 2", -1},
      {"delete index past the end", 3, [](Map &m) { result = indexmap_delete_index(m.map, 3); }, "0 1 2", -1},
      {"delete several, some not held", 6,
       [](Map &m) {
         // Row 200 was never appended. It is skipped, and the call still reports success.
         void *rows[] = {m.row(1), m.row(200), m.row(4), m.row(5)};
         result = indexmap_delete_multi(m.map, 4, rows);
       },
       "0 2 3", 0},
      {"delete several positions, some outside", 6,
       [](Map &m) {
         // The positions refer to the map before the call. Taking them one at a time would leave 1
         // 2 4 5, because removing position 0 shifts the rest; removing 0, 2 and 5 together leaves
         // 1 3 4. The positions -1 and 6 are ignored.
         t_qor_int at[] = {0, -1, 2, 6, 5};
         result = indexmap_delete_index_multi(m.map, 5, at);
       },
       "1 3 4", 0},
      {"move the last to the front", 3, [](Map &m) { result = indexmap_move(m.map, m.row(2), 0); }, "2 0 1", 0},
      {"move the first to the end", 3, [](Map &m) { result = indexmap_move(m.map, m.row(0), 2); }, "1 2 0", 0},
      {"move a row not held", 3, [](Map &m) { result = indexmap_move(m.map, m.row(9), 0); }, "0 1 2", -1},
      {"sort answering 1 keeps the order", 5, [](Map &m) { indexmap_sort(m.map, always); }, "0 1 2 3 4", 0},
      {"sort answering 0 reverses it", 5, [](Map &m) { indexmap_sort(m.map, never); }, "4 3 2 1 0", 0},
      {"sort after a reversal", 5,
       [](Map &m) {
         indexmap_sort(m.map, never);
         indexmap_sort(m.map, ascending);
       },
       "0 1 2 3 4", 0},
      {"clear, then append again", 5,
       [](Map &m) {
         indexmap_clear(m.map);
         indexmap_append(m.map, m.row(9));
       },
       "9", 0},
  };
  for (const Case &k : cases) {
    Map m;
    m.append(k.rows);
    // Sorting and clearing set no result, so the value from the previous case must not carry over.
    result = 0;
    k.change(m);
    EXPECT_EQ(m.order(), k.order) << k.what;
    EXPECT_EQ(result, k.result) << k.what;
  }
}

TEST(IndexMap, PositionsOutsideTheMapFindNothing) {
  Map m;
  m.append(3);
  EXPECT_EQ(indexmap_datafromindex(m.map, -1), nullptr);
  EXPECT_EQ(indexmap_datafromindex(m.map, 3), nullptr);
  t_qor_int p = 42;
  EXPECT_EQ(indexmap_indexfromdata(m.map, m.row(5), &p), -1);
  // A failed lookup leaves the caller's variable as it was.
  EXPECT_EQ(p, 42);
}
