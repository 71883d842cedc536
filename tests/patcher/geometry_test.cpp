// Geometry queries: box hit zones, the patcher hit test and nearest box, box
// span, neighbours below, connected sets, keyboard navigation and sorting.
#include "geometry_fixture.h"
#include "patcher/jbox_interact.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_geometry.h"

using namespace geo_test;

namespace {

// The centre of inlet or outlet i of box b, in patcher coordinates.
t_pt io_centre(t_object *b, t_qor_int i, bool outlet) {
  t_rect r;
  double radius = 0;
  EXPECT_EQ(jbox_ioplacement((t_jbox *)b, nullptr, i, &r, &radius, outlet ? 1 : 0), QOR_ERR_NONE);
  t_rect box = ((t_jbox *)b)->b_patching_rect;
  return {box.x + r.x + r.width / 2, box.y + r.y + r.height / 2};
}

// Hits only right of 50, so the answer differs from that of the plain rectangle and shows who
// decided.
t_qor_int locked_hittest(t_object *, t_object *, double lx, double) { return lx > 50; }

}  // namespace

TEST_F(GeoTest, BoxHitZonesInUnlockedAndLockedViews) {
  t_jpatcher *p = doc({nbox("a", 100, 100, 60, 30, "\"test_inlets\":1,\"test_outlets\":2")});
  // Square corners, so that the point 100, 100 exactly on the corner counts as body in the last
  // row.
  p->p_boxdraw.cornersize = 0;
  t_object *a = box(p, "a");
  // The rows below use inlet 1, which needs a second inlet although the document asks for just
  // one.
  ASSERT_GE(jbox_numinlets((t_jbox *)a), 2);
  view *unlocked = viewof(p), *locked = viewof(p);
  locked->locked = 1;
  t_rect out1;
  jbox_ioplacement((t_jbox *)a, nullptr, 1, &out1, nullptr, 1);
  const t_pt in0 = io_centre(a, 0, false), in1 = io_centre(a, 1, false), o1 = io_centre(a, 1, true);
  const double below_drawn = 100 + out1.y + out1.height + 1.5;  // inside the 2.0 extra band only
  // The box covers 100 to 160 across and 100 to 130 down. Its left and top edges belong to it, its
  // right and bottom edges don't: y = 100 is body, while x = 160 and y = 130 are nothing.
  struct row {
    const char *what;
    view *v;
    double x, y;
    t_qor_int hit, index;
  } rows[] = {
      {"inlet 0", unlocked, in0.x, in0.y, QOR_HIT_INLET, 0},
      {"inlet 1", unlocked, in1.x, in1.y, QOR_HIT_INLET, 1},
      {"outlet 1", unlocked, o1.x, o1.y, QOR_HIT_OUTLET, 1},
      {"the taller outlet band", unlocked, o1.x, below_drawn, QOR_HIT_OUTLET, 1},
      {"body", unlocked, 130, 115, QOR_HIT_BODY, 0},
      {"top-left corner", unlocked, 100.0 + 30, 100, QOR_HIT_BODY, 0},
      {"right edge", unlocked, 160, 115, QOR_HIT_NONE, 0},
      {"bottom edge", locked, 130, 130, QOR_HIT_NONE, 0},
      {"outside", unlocked, 300, 300, QOR_HIT_NONE, 0},
      {"inlet 0 in a locked view is body", locked, in0.x, in0.y, QOR_HIT_BODY, 0},
      {"top-left corner, locked", locked, 100, 100, QOR_HIT_BODY, 0},
  };
  for (const row &r : rows) {
    // Both start at -1, a value no row expects, so an answer that was never written fails. The
    // index must be 0 even where no inlet or outlet is hit.
    t_qor_int hit = -1, index = -1;
    jbox_hittest(a, &r.v->ob, r.x, r.y, &hit, &index);
    EXPECT_EQ(hit, r.hit) << r.what;
    EXPECT_EQ(index, r.index) << r.what;
  }
  t_qor_int hit = -1;
  unlocked->unlockedinteraction = 1;  // treated as locked: no inlets
  jbox_hittest(a, &unlocked->ob, in0.x, in0.y, &hit, nullptr);
  EXPECT_EQ(hit, QOR_HIT_BODY);
}

TEST_F(GeoTest, ClassHitTestDecidesInLockedViewsOnly) {
  // The class has to be in the "box" namespace before the document below names it. It shares
  // node's constructor and differs in its own "hittest" method.
  static t_class *c = [] {
    t_class *k = class_new("geotest_ownhit", M(node_new), M(node_free), sizeof(node), nullptr, A_GIMME, 0);
    jbox_initclass(k, 0);
    class_addmethod(k, M(locked_hittest), "hittest", A_CANT, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  ASSERT_NE(c, nullptr);
  t_jpatcher *p = doc({"{\"box\":{\"qorclass\":\"geotest_ownhit\",\"id\":\"h\",\"patching_rect\":[0,0,100,20]}}"});
  t_object *h = box(p, "h");
  view *v = viewof(p);
  t_qor_int hit = -1;
  v->locked = 1;
  // This is the far corner of the box. The class method gets to answer here: 100 is more than 50,
  // so it is a hit.
  jbox_hittest(h, &v->ob, 100, 20, &hit, nullptr);  // the edges count as inside for the class
  EXPECT_EQ(hit, QOR_HIT_BODY);
  // Well inside the rectangle, but the class has the last word: 10 is not more than 50.
  jbox_hittest(h, &v->ob, 10, 10, &hit, nullptr);
  EXPECT_EQ(hit, QOR_HIT_NONE);
  // The same point in an unlocked view is body again, because the class method no longer decides.
  v->locked = 0;
  jbox_hittest(h, &v->ob, 10, 10, &hit, nullptr);
  EXPECT_EQ(hit, QOR_HIT_BODY);
}

TEST_F(GeoTest, PatcherHitTestAnswersFrontmostClickableBox) {
  t_jpatcher *p = doc({nbox("a", 0, 0, 100, 100), nbox("b", 50, 50, 100, 100), nbox("hid", 160, 160, 50, 50),
                       nbox("deaf", 500, 0, 50, 50, "\"ignoreclick\":1"),
                       nbox("bg", 0, 300, 50, 50, "\"background\":1")});
  view *v = viewof(p);
  object_attr_setlong(box(p, "hid"), gensym("hidden"), 1);
  // The later of the two overlapping boxes in the box list is in front.
  t_object *a = box(p, "a"), *b = box(p, "b");
  // The order is read from the box list instead of being assumed from the document, so the overlap
  // row holds whichever way the boxes were read.
  const bool b_in_front = linklist_objptr2index(p->p_boxes, b) > linklist_objptr2index(p->p_boxes, a);
  // A miss still names the nearest box that can be clicked, with QOR_HIT_NONE. At 170, 170 the
  // hidden box is passed over; b ends at 150, 20 away on each axis, and a ends at 100. At 520, 10
  // b is again the nearest, about 372 away.
  struct row {
    const char *what;
    double x, y;
    const char *box;
    t_qor_int hit;
  } rows[] = {
      {"overlap", 75, 75, b_in_front ? "b" : "a", QOR_HIT_BODY},
      {"empty space near a", -20, 10, "a", QOR_HIT_NONE},
      {"on the hidden box", 170, 170, "b", QOR_HIT_NONE},
      {"on the box that ignores clicks", 520, 10, "b", QOR_HIT_NONE},
      {"on the background box", 10, 310, "bg", QOR_HIT_BODY},
  };
  for (const row &r : rows) {
    t_qor_int hit = -1, index = -1;
    t_object *found = nullptr;
    EXPECT_EQ(jpatcher_hittest(&p->p_ob, &v->ob, r.x, r.y, &hit, &found, &index), QOR_ERR_NONE);
    EXPECT_EQ(id_of(found), r.box) << r.what;
    EXPECT_EQ(hit, r.hit) << r.what;
  }
  // Locking the background takes bg out of the search, so the point that hit it before now finds
  // another box. The hit and index pointers may be null.
  p->p_bglocked = 1;
  t_object *found = nullptr;
  jpatcher_hittest(&p->p_ob, &v->ob, 10, 310, nullptr, &found, nullptr);
  EXPECT_NE(id_of(found), "bg");
  // Without a view the call fails and also clears found, so a caller can't go on with an earlier
  // answer.
  EXPECT_EQ(jpatcher_hittest(&p->p_ob, nullptr, 0, 0, nullptr, &found, nullptr), QOR_ERR_GENERIC);
  EXPECT_EQ(found, nullptr);
}

TEST_F(GeoTest, NearestBoxTiesKeepTheEarlierBox) {
  t_jpatcher *p = doc({nbox("l", 0, 0, 10, 10), nbox("r", 30, 0, 10, 10)});
  // r is listed before l, the reverse of the document, so the tie below shows that the order of
  // the list decides.
  t_atom list[2] = {obj_atom(box(p, "r")), obj_atom(box(p, "l"))};
  t_object *found = nullptr;
  EXPECT_EQ(jpatcher_nearestbox(&p->p_ob, nullptr, 20, 5, 2, list, &found), QOR_ERR_NONE);
  EXPECT_EQ(id_of(found), "r");  // both 10 away: the first listed
  // Now l is 2 away and r 18, so distance wins over the order in the list.
  jpatcher_nearestbox(&p->p_ob, nullptr, 12, 5, 2, list, &found);
  EXPECT_EQ(id_of(found), "l");
  EXPECT_EQ(jpatcher_nearestbox(&p->p_ob, nullptr, 0, 0, 2, nullptr, &found), QOR_ERR_GENERIC);
}

TEST_F(GeoTest, BoxSpanOfBoxesAndTheirCords) {
  t_jpatcher *empty = doc({});
  // Filled with ones so that the zeros for a patcher without boxes must have been written by the
  // call.
  t_rect r = {1, 1, 1, 1};
  EXPECT_EQ(jpatcher_boxspan(&empty->p_ob, nullptr, 0, nullptr, &r), QOR_ERR_NONE);
  EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}), (std::vector<double>{0, 0, 0, 0}));
  t_jpatcher *p = doc({nbox("a", 10, 20, 30, 40, "\"test_outlets\":1"), nbox("b", 200, 300, 30, 20),
                       nbox("c", 500, 500, 10, 10)},
                      {line("a", 0, "b", 0)});
  t_atom one = obj_atom(box(p, "c"));
  jpatcher_boxspan(&p->p_ob, nullptr, 1, &one, &r);
  EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}), (std::vector<double>{500, 500, 10, 10}));
  t_atom two[2] = {obj_atom(box(p, "a")), obj_atom(box(p, "b"))};
  jpatcher_boxspan(&p->p_ob, nullptr, 2, two, &r);
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.y, 20);
  // The far corner of b is 200 + 30 = 230 and 300 + 20 = 320. The checks allow more, since the
  // cord from a to b is part of the span and may reach past the boxes.
  EXPECT_GE(r.x + r.width, 230);
  EXPECT_GE(r.y + r.height, 320);
  // A count of 0 with no list means all boxes of the patcher, so the right edge is now that of c:
  // 500 + 10 = 510.
  jpatcher_boxspan(&p->p_ob, nullptr, 0, nullptr, &r);
  EXPECT_EQ(r.x + r.width, 510);
}

TEST_F(GeoTest, NeighboursKeepTheNearestWithinTheLimit) {
  // Reference bottom 100, centre 25; candidates straight below at 50, 10 and
  // 30, and one above whose distance, made positive, is 15 + 0.
  const std::string in = "\"test_inlets\":1";
  // Only two neighbours are asked for. The tops at 110, 130 and 150 lie 10, 30 and 50 below the
  // reference, so d50 drops out; with "above" at 15 in the list, d30 is pushed out as well.
  struct {
    bool above;
    std::vector<std::string> nearest;
  } cases[] = {{false, {"d10", "d30"}}, {true, {"above", "d10"}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.above);
    std::vector<std::string> boxes = {nbox("me", 0, 80, 50, 20), nbox("d50", 0, 150, 50, 20, in),
                                      nbox("d10", 0, 110, 50, 20, in), nbox("d30", 0, 130, 50, 20, in)};
    if (c.above) boxes.push_back(nbox("above", 5, 85, 40, 20, in));
    t_jpatcher *p = doc(boxes);
    long n = 0;
    t_atom *atoms = nullptr;
    ASSERT_EQ(jpatcher_getneighbors(&p->p_ob, box(p, "me"), 1, 2, nullptr, &n, &atoms), QOR_ERR_NONE);
    std::vector<std::string> got = ids(n, atoms);
    // Sorted because the test is about which boxes are kept, not about their order.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.nearest);
    sysmem_freeptr(atoms);
    t_symbol *skip[] = {gensym("doc_node"), gensym("")};
    // All candidates are of the class to skip, so the 5 must be overwritten with 0.
    n = 5;
    jpatcher_getneighbors(&p->p_ob, box(p, "me"), 1, 2, skip, &n, &atoms);
    EXPECT_EQ(n, 0);
  }
}

TEST_F(GeoTest, ConnectedSetOfACycleListsEachBoxOnce) {
  const std::string io = "\"test_inlets\":1,\"test_outlets\":1";
  // A, B and C form a ring, so a walk that didn't mark the boxes it had seen would never end. D
  // has no cord and must stay out.
  t_jpatcher *p = doc({nbox("A", 0, 0, 20, 20, io), nbox("B", 0, 50, 20, 20, io), nbox("C", 0, 100, 20, 20, io),
                       nbox("D", 100, 0, 20, 20, io)},
                      {line("A", 0, "B", 0), line("B", 0, "C", 0), line("C", 0, "A", 0)});
  t_atom given = obj_atom(box(p, "A"));
  long count = 0;
  t_atom *atoms = nullptr;
  ASSERT_EQ(jpatcher_findconnected(&p->p_ob, 1, &given, &count, &atoms), QOR_ERR_NONE);
  std::vector<std::string> expected;
  // The answer is expected in the order of the box list, not in the order in which the cords are
  // followed from A.
  for (t_object *b : jpatcher_snapshot(p->p_boxes))
    if (id_of(b) != "D") expected.push_back(id_of(b));
  EXPECT_EQ(ids(count, atoms), expected);
  sysmem_freeptr(atoms);
  // The walk uses marks in the boxes and a mark bit of the patcher. Both must be given back, or a
  // later search would take old marks for its own.
  for (t_object *b : jpatcher_snapshot(p->p_boxes)) EXPECT_EQ(((t_jbox *)b)->b_temp, 0);
  EXPECT_EQ(p->p_tempmarkbit, 0);
}

TEST_F(GeoTest, KeyboardNavigationPrefersOverlappingColumns) {
  // me covers 100 to 150 across. side is closer above it, but its columns start at 300; over
  // covers 120 to 170 and overlaps, so it wins going up. No box starts left of 100, which leaves
  // nothing for left. An unknown direction such as 7 finds nothing but is no error.
  t_jpatcher *p = doc({nbox("me", 100, 200, 50, 20), nbox("over", 120, 50, 50, 20), nbox("side", 300, 150, 50, 20),
                       nbox("below", 100, 300, 50, 20)});
  struct row {
    t_qor_int dir;
    const char *expected;
  } rows[] = {{JPATCHER_DIR_UP, "over"}, {JPATCHER_DIR_DOWN, "below"}, {JPATCHER_DIR_RIGHT, "over"},
              {JPATCHER_DIR_LEFT, "none"}, {7, "none"}};
  for (const row &r : rows) {
    t_object *out = nullptr;
    EXPECT_EQ(jpatcher_findnextbox(&p->p_ob, nullptr, box(p, "me"), r.dir, 0, nullptr, &out), QOR_ERR_NONE);
    EXPECT_EQ(id_of(out), r.expected) << r.dir;
  }
}

TEST_F(GeoTest, SortingByPositionAndStacking) {
  t_jpatcher *p = doc({nbox("x30", 30, 5, 10, 10), nbox("x10", 10, 50, 10, 10), nbox("x20", 20, 0, 10, 10)});
  // The empty atom sits in the middle so that sorting has to move it behind the boxes.
  t_atom list[4] = {obj_atom(box(p, "x30")), obj_atom(box(p, "x10")), obj_atom(nullptr), obj_atom(box(p, "x20"))};
  ASSERT_EQ(jpatcher_sortboxes_byxpos_sym(&p->p_ob, ps_patching_rect, 1, 4, list), QOR_ERR_NONE);
  EXPECT_EQ(ids(4, list), (std::vector<std::string>{"x10", "x20", "x30", "none"}));
  // 0 turns the order round: the y positions 50, 5 and 0 come out falling. With a count of 3 the
  // empty atom at the end is left out of the sort.
  jpatcher_sortboxes_byypos(&p->p_ob, nullptr, 0, 3, list);
  EXPECT_EQ(ids(3, list), (std::vector<std::string>{"x10", "x30", "x20"}));
  EXPECT_EQ(jpatcher_sortboxes(&p->p_ob, 3, list, nullptr), QOR_ERR_GENERIC);
  // Compared with itself, a box is in order one way and not the other, so the two functions are
  // opposites even in a tie.
  EXPECT_TRUE(jbox_cmpfn_patching_rect_leftright(box(p, "x10"), box(p, "x10")));
  EXPECT_FALSE(jbox_cmpfn_patching_rect_rightleft(box(p, "x10"), box(p, "x10")));
  // Stacking: front to back is the box list backwards; a box listed twice is written once.
  std::vector<t_object *> order = jpatcher_snapshot(p->p_boxes);
  // Four entries hold just two different boxes. order[2] lies later in the box list, so it is
  // further in front and comes first; only the two written entries are checked.
  t_atom z[4] = {obj_atom(order[0]), obj_atom(order[2]), obj_atom(order[0]), obj_atom(nullptr)};
  ASSERT_EQ(jpatcher_sortboxes_byzorder(&p->p_ob, 1, 4, z), QOR_ERR_NONE);
  EXPECT_EQ(ids(2, z), (std::vector<std::string>{id_of(order[2]), id_of(order[0])}));
  // Sorting by stacking borrows the patcher's mark bit too and must return it.
  EXPECT_EQ(p->p_tempmarkbit, 0);
}
