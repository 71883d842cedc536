// A* grid search: default costs in both modes, owner costs, the budget, tie
// order, negative and far-apart cells, and runs that start afresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"
#include "patcher/astar.h"
#include "patcher_test_support.h"

namespace {

// Runs the grid search on small sets of cells and compares the path it reports, start and goal
// included, with a list of x, y pairs. Costs come from the built-in rule or, when the search has
// an owner, from that object's movementcost method, which adds walls to the built-in cost. Other
// tests skip the run and put hand-made nodes into the open and closed sets to check their rules.
// path_of copies the points into a vector and frees the buffer when the count is above zero.
std::vector<std::pair<long, long>> path_of(t_astar *a) {
  t_qor_int count = 0, *points = nullptr;
  EXPECT_EQ(astar_getpath(a, &count, &points), QOR_ERR_NONE);
  std::vector<std::pair<long, long>> out;
  for (t_qor_int i = 0; i < count; i++) out.push_back({(long)points[2 * i], (long)points[2 * i + 1]});
  if (count) sysmem_freeptr(points);
  return out;
}

// An owner whose cells in the wall column x = wall cost 100,000 more, except
// the gap row; with wall_everywhere every cell around the goal is walled.
struct owner {
  t_object ob;
  t_qor_int wall, gap;
  char around_goal;
};

// Starts from the built-in cost and adds a penalty, so walls are dear but not closed. With wall 2
// and gap 3, cell 2, 0 costs 100,000 more and cell 2, 3 nothing more. With around_goal set, wall
// and gap are ignored and the 3 by 3 block around the goal, goal included, costs 100,000,000 more.
t_qor_int owner_cost(t_astar *a, t_astarnode *from, t_qor_int x, t_qor_int y, t_qor_int d) {
  auto *o = (owner *)a->a_owner;
  t_qor_int c = astar_movementcost(a, from, x, y, d);
  if (o->around_goal) return c + ((labs(x - a->a_goalx) <= 1 && labs(y - a->a_goaly) <= 1) ? 100000000 : 0);
  return c + ((x == o->wall && y != o->gap) ? 100000 : 0);
}

owner *make_owner(t_qor_int wall, t_qor_int gap, char around_goal = 0) {
  static t_class *c = [] {
    t_class *k = class_new("astartest_owner", nullptr, nullptr, sizeof(owner), nullptr, 0);
    class_addmethod(k, M(owner_cost), "movementcost", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *o = (owner *)object_alloc(c);
  o->wall = wall, o->gap = gap, o->around_goal = around_goal;
  return o;
}

using path = std::vector<std::pair<long, long>>;

}  // namespace

TEST(AStar, DefaultCostsInBothModes) {
  struct row {
    const char *what;
    long fourway, sx, sy, gx, gy;
    path expected;
  } rows[] = {
      {"start on the goal", 1, 4, 4, 4, 4, {{4, 4}}},
      {"straight, four-way", 1, 0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"diagonal, eight-way", 0, 0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
      {"negative cells", 1, -3, -1, -1, -1, {{-3, -1}, {-2, -1}, {-1, -1}}},
  };
  for (const row &r : rows) {
    t_astar *a = astar_new(nullptr, 1500);
    ASSERT_NE(a, nullptr);
    a->a_fourway = r.fourway;
    EXPECT_EQ(astar_process(a, r.sx, r.sy, r.gx, r.gy), QOR_ERR_NONE) << r.what;
    EXPECT_EQ(path_of(a), r.expected) << r.what;
    object_free(a);
  }
}

TEST(AStar, EightWayPathsCostAtMostOneStepAboveTheOptimum) {
  // (0,0) to (6,2): four straight steps and two diagonals, the last step free:
  // at best 4 * 10 + 14 = 54.
  t_astar *a = astar_new(nullptr, 1500);
  ASSERT_EQ(astar_process(a, 0, 0, 6, 2), QOR_ERR_NONE);
  path p = path_of(a);
  ASSERT_EQ(p.size(), 7u);
  long cost = 0;
  // The bound leaves out the last step, which is free: 7 cells make 6 steps and 5 are added up.
  for (size_t i = 1; i + 1 < p.size(); i++)
    cost += (p[i].first != p[i - 1].first && p[i].second != p[i - 1].second) ? 14 : 10;
  EXPECT_LE(cost, 54 + 14);
  EXPECT_EQ(p.back(), std::make_pair(6L, 2L));
  object_free(a);
}

TEST(AStar, OwnerCostsRouteThroughTheGap) {
  // The straight way along row 0 crosses the wall at 2, 0 for 100,000 more; going three rows over
  // to the gap and back costs only six extra steps.
  owner *o = make_owner(2, 3);
  t_astar *a = astar_new(&o->ob, 1500);
  a->a_fourway = 1;
  ASSERT_EQ(astar_process(a, 0, 0, 4, 0), QOR_ERR_NONE);
  bool through_gap = false;
  for (auto &c : path_of(a)) {
    if (c.first == 2) EXPECT_EQ(c.second, 3);
    through_gap |= c.first == 2 && c.second == 3;
  }
  EXPECT_TRUE(through_gap);
  object_free(a);
  object_free(o);
}

TEST(AStar, BudgetEndsARunWalledAroundTheGoal) {
  owner *o = make_owner(0, 0, 1);
  t_astar *a = astar_new(&o->ob, 20);
  a->a_fourway = 1;
  EXPECT_EQ(astar_process(a, 0, 0, 40, 0), QOR_ERR_GENERIC);
  // count starts at 5, so the 0 below shows that astar_getpath wrote it.
  t_qor_int count = 5, *points = nullptr;
  astar_getpath(a, &count, &points);
  EXPECT_EQ(count, 0);
  object_free(a);
  object_free(o);
}

TEST(AStar, EqualCostsPopTheLatestInsertionFirst) {
  t_astar *a = astar_new(nullptr, 10);
  t_astarnode *n1 = astarnode_new(), *n2 = astarnode_new(), *n3 = astarnode_new();
  n1->n_x = 1, n2->n_x = 2, n3->n_x = 3;
  // n1 and n2 tie at 5 and n3 is dearer. n2 goes in last, so it comes out before n1, and n3 comes
  // last.
  n1->n_f = n2->n_f = 5, n3->n_f = 9;
  for (t_astarnode *n : {n1, n3, n2}) EXPECT_EQ(astar_insertopennode(a, n), QOR_ERR_NONE);
  // A node belongs to one set at a time: it must be popped before it can be closed, and a closed
  // one cannot be opened again.
  EXPECT_EQ(astar_insertclosednode(a, n1), QOR_ERR_GENERIC);  // still open
  EXPECT_EQ(astar_popnextopennode(a), n2);
  EXPECT_EQ(astar_popnextopennode(a), n1);
  EXPECT_EQ(astar_insertclosednode(a, n1), QOR_ERR_NONE);
  EXPECT_EQ(astar_insertopennode(a, n1), QOR_ERR_GENERIC);  // closed
  EXPECT_EQ(astar_getclosednode(a, 1, 0), n1);
  // Taken out by hand because the test frees n1 while the search still exists.
  EXPECT_EQ(astar_removeclosednode(a, n1), QOR_ERR_NONE);
  EXPECT_EQ(astar_getclosednode(a, 1, 0), nullptr);
  object_free(n1);
  object_free(n2);
  EXPECT_EQ(astar_popnextopennode(a), n3);
  EXPECT_EQ(astar_popnextopennode(a), nullptr);
  object_free(n3);
  object_free(a);
}

TEST(AStar, CellsFarApartAndRepeatedRunsStayApart) {
  // Cells 65,536 apart share the old 32-bit cell value but not a table slot.
  EXPECT_EQ(astar_getnodeid(3, 2), (2 << 16) | 3);
  // The id keeps the low 16 bits of x, so 3 and 65539 both give 3.
  EXPECT_EQ(astar_getnodeid(3, 0), astar_getnodeid(3 + 65536, 0));
  t_astar *a = astar_new(nullptr, 10);
  t_astarnode *near = astarnode_new(), *far = astarnode_new();
  near->n_x = 3, far->n_x = 3 + 65536;
  astar_insertclosednode(a, near);
  EXPECT_EQ(astar_getclosednode(a, 3 + 65536, 0), nullptr);
  // Accepted although near, with the same id, is closed; a lookup by id alone would refuse it.
  EXPECT_EQ(astar_insertopennode(a, far), QOR_ERR_NONE);
  object_free(a);  // frees both nodes
  // A second run answers its own path, not the first one's.
  t_astar *b = astar_new(nullptr, 1500);
  b->a_fourway = 1;
  ASSERT_EQ(astar_process(b, 0, 0, 2, 0), QOR_ERR_NONE);
  ASSERT_EQ(astar_process(b, 0, 0, 0, 2), QOR_ERR_NONE);
  EXPECT_EQ(path_of(b), (path{{0, 0}, {0, 1}, {0, 2}}));
  ASSERT_EQ(astar_process(b, 5, 5, 2, 0), QOR_ERR_NONE);
  EXPECT_EQ(path_of(b).front(), std::make_pair(5L, 5L));
  object_free(b);
}

TEST(AStar, CellsAcrossNegativeAndDistantCoordinatesKeepTheirOwnNodes) {
  const long cells[][2] = {{0, 0},   {-1, 0},  {15, 0},        {16, 0},        {-16, -16},       {-17, 5},
                           {5, -17}, {-1, -1}, {65536 + 3, 0}, {3, 65536 + 0}, {-70000, 70000}, {70000, -70000}};
  t_astar *a = astar_new(nullptr, 10);
  std::vector<t_astarnode *> nodes;
  for (const auto &c : cells) {
    t_astarnode *n = astarnode_new();
    n->n_x = c[0], n->n_y = c[1];
    ASSERT_EQ(astar_insertclosednode(a, n), QOR_ERR_NONE);
    nodes.push_back(n);
  }
  // Looked up only after all cells are in, so a later cell that displaced an earlier one would
  // show.
  for (size_t i = 0; i < nodes.size(); i++) {
    EXPECT_EQ(astar_getclosednode(a, cells[i][0], cells[i][1]), nodes[i]) << cells[i][0] << "," << cells[i][1];
    EXPECT_EQ(astar_getopennode(a, cells[i][0], cells[i][1]), nullptr);
  }
  EXPECT_EQ(astar_getclosednode(a, 1, 0), nullptr);
  object_free(a);
  // A run through negative cells steps from neighbour to neighbour.
  t_astar *b = astar_new(nullptr, 1500);
  b->a_fourway = 1;
  ASSERT_EQ(astar_process(b, -20, -3, 5, -3), QOR_ERR_NONE);
  const path got = path_of(b);
  // From -20 to 5 there are 25 steps, hence 26 cells, all on row -3.
  ASSERT_EQ(got.size(), 26u);
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], std::make_pair(-20L + (long)i, -3L));
  object_free(b);
}

TEST(AStar, NeighbourDirectionsAndNullArguments) {
  t_astarnode *n = astarnode_new();
  n->n_x = 10, n->n_y = 10;
  // Directions 0 to 7 go round the node from 9, 9 along the row y - 1 and end at 9, 10. The ninth
  // entry is tried with 42, which is no direction and gives the node's own cell.
  const long expected[9][2] = {{9, 9}, {10, 9}, {11, 9}, {11, 10}, {11, 11}, {10, 11}, {9, 11}, {9, 10}, {10, 10}};
  for (long d = 0; d < 9; d++) {
    t_qor_int x = 0, y = 0;
    astarnode_neighborcoords(n, d == 8 ? 42 : d, &x, &y);
    EXPECT_EQ(x, expected[d][0]) << d;
    EXPECT_EQ(y, expected[d][1]) << d;
  }
  object_free(n);
  t_qor_int count = 0, *points = nullptr;
  EXPECT_EQ(astar_getpath(nullptr, &count, &points), QOR_ERR_GENERIC);
  EXPECT_EQ(astar_popnextopennode(nullptr), nullptr);
}
