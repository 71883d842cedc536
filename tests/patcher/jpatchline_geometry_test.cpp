// Cord geometry: snapping, the fixed end rule, editing the midpoints, the
// path, its bounds and the hit test.
#include <math.h>

#include <functional>

#include <juce_graphics/juce_graphics.h>

#include "graphics/jgraphics_juce.h"
#include "jpatchline_fixture.h"

namespace cord_test {
namespace {

// A typed message: its answer.
t_qor_int send(t_jpatchline *x, const char *msg, std::vector<double> args) {
  // atoms_of makes floats, so the first atom is rewritten as the integer index. At least one
  // argument is therefore required. The answer comes back as typedmess's pointer-sized return
  // value, where ask() reads it from an atom.
  std::vector<t_atom> av = atoms_of(args);
  atom_setlong(&av[0], (t_qor_int)args[0]);
  return (t_qor_int)(intptr_t)typedmess(&x->l_ob, gensym(msg), (t_qor_int)av.size(), av.data());
}

std::string rect_text(t_rect r) {
  char buf[128];
  snprintf(buf, sizeof buf, "%g %g %g %g", r.x, r.y, r.width, r.height);
  return buf;
}

// connected() puts the boxes at 100, 100 and 280, 200. jbox_ioplacement answers relative to the
// box, so the box's corner is added. The last argument picks outlets (1) or inlets (0). A cord
// starts one pixel above the outlet's bottom edge and ends at the inlet's top, both centred
// across.
TEST_F(CordTest, EndPointsSitOnTheOutletAndInlet) {
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  t_rect io;
  ASSERT_EQ(jbox_ioplacement(src_, nullptr, 0, &io, nullptr, 1), QOR_ERR_NONE);
  t_pt s = start_of(x);
  EXPECT_DOUBLE_EQ(s.x, 100 + io.x + io.width * 0.5);
  EXPECT_DOUBLE_EQ(s.y, 100 + io.y + io.height - 1);
  ASSERT_EQ(jbox_ioplacement(dst_, nullptr, 0, &io, nullptr, 0), QOR_ERR_NONE);
  t_pt e = end_of(x);
  EXPECT_DOUBLE_EQ(e.x, 280 + io.x + io.width * 0.5);
  EXPECT_DOUBLE_EQ(e.y, 200 + io.y);
  EXPECT_EQ(doubles_of(&x->l_ob, "startpoint"), (std::vector<double>{s.x, s.y}));
  // Without midpoints the list is just the start and end points.
  EXPECT_EQ(doubles_of(&x->l_ob, "allpoints"), (std::vector<double>{s.x, s.y, e.x, e.y}));
}

// Midpoints given relative to the start point S and end point E.
TEST_F(CordTest, MidpointSnapping) {
  // The x values are offsets from S or E, while the y values are absolute. straightthresh governs
  // segments between midpoints: at 6, y 152 is pulled to 150; at 0 it stays. Lining up with the
  // box ends does not depend on it: with a threshold of 0 an offset of 5 still snaps to 0, and 6
  // is left alone.
  struct {
    double thresh;
    double in[4];    // S.x + in[0], in[1], E.x + in[2], in[3]
    double out[4];   // the same, as stored
    char straightstart, straightend;
  } cases[] = {
      {6, {3, 150, 0, 152}, {0, 150, 0, 150}, 1, 1},
      {0, {3, 150, 0, 152}, {0, 150, 0, 152}, 1, 1},
      {0, {5, 150, 40, 170}, {0, 150, 40, 170}, 1, 0},
      {0, {6, 150, 40, 170}, {6, 150, 40, 170}, 0, 0},
      // A horizontal middle segment pulls both ends under their boxes.
      {6, {40, 150, 90, 153}, {0, 150, 0, 150}, 1, 1},
  };
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  const t_pt S = start_of(x), E = end_of(x);
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.thresh) + " " + std::to_string(c.in[0]));
    object_attr_setfloat(x, gensym("straightthresh"), c.thresh);
    set_midpoints(x, {S.x + c.in[0], c.in[1], E.x + c.in[2], c.in[3]});
    EXPECT_EQ(midpoints(x), (std::vector<double>{S.x + c.out[0], c.out[1], E.x + c.out[2], c.out[3]}));
    EXPECT_EQ(x->l_straightstart, c.straightstart);
    EXPECT_EQ(x->l_straightend, c.straightend);
  }
  // Nearly vertical within the threshold: the x of the point before.
  set_midpoints(x, {S.x + 40, 150, S.x + 45, 190});
  // The threshold is still 6 from the last row. The points differ by 5 in x, so the second takes
  // the first's x; their 40 in y is far too much to be levelled.
  EXPECT_EQ(midpoints(x), (std::vector<double>{S.x + 40, 150, S.x + 40, 190}));
}

TEST_F(CordTest, FirstSegmentLeavingAnOutletIsNeverMadeHorizontal) {
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  const t_pt S = start_of(x);
  set_midpoints(x, {S.x + 100, S.y + 4, S.x + 100, S.y + 60});
  // The first midpoint is just 4 below the start and 100 to its right, yet keeps its y, so the
  // cord does not leave the outlet sideways.
  EXPECT_EQ(midpoints(x)[1], S.y + 4);
}

TEST_F(CordTest, EmptyListClearsTheMidpoints) {
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  set_midpoints(x, {150, 150, 250, 150});
  EXPECT_EQ(object_attr_getlong(x, gensym("nummidpoints")), 2);
  // A count of zero clears the list, and the null pointer is not read.
  object_attr_setvalueof(x, gensym("midpoints"), 0, nullptr);
  EXPECT_EQ(object_attr_getlong(x, gensym("nummidpoints")), 0);
  EXPECT_TRUE(midpoints(x).empty());
}

// Editing on four midpoints, far from both ends, whose middle segment is
// horizontal.
TEST_F(CordTest, SegmentEditing) {
  // Segment i joins midpoints i-1 and i, so with four midpoints only segments 1 to 3 can be moved;
  // 0 and 4 are tied to the boxes and answer -1. Segment 2 is level at 160: moving it by 5, 7
  // drops the 5 and gives y 167, unless a fourth argument of 1 frees it, giving 205, 167 and 255,
  // 167. Segment 1 slopes, so it takes both offsets.
  const std::vector<double> abcd = {150, 140, 200, 160, 250, 160, 260, 190};
  struct {
    const char *what;
    std::function<t_qor_int(t_jpatchline *)> op;
    t_qor_int result;
    std::vector<double> after;
  } cases[] = {
      {"remove past the end", [](t_jpatchline *x) { return jpatchline_removesegment(x, 7); }, 0,
       {150, 140, 200, 160, 250, 160}},
      {"remove first", [](t_jpatchline *x) { return jpatchline_removesegment(x, 0); }, 0,
       {200, 160, 250, 160, 260, 190}},
      {"insert negative appends", [](t_jpatchline *x) { return jpatchline_insertsegment(x, -1, 270, 200); }, 0,
       {150, 140, 200, 160, 250, 160, 260, 190, 270, 200}},
      {"insert before first", [](t_jpatchline *x) { return jpatchline_insertsegment(x, 0, 140, 130); }, 0,
       {140, 130, 150, 140, 200, 160, 250, 160, 260, 190}},
      {"insert in the middle", [](t_jpatchline *x) { return send(x, "insertsegment", {2, 225, 175}); }, 0,
       {150, 140, 200, 160, 225, 175, 250, 160, 260, 190}},
      {"move index 0", [](t_jpatchline *x) { return ask(x, "movesegment", {0, 5, 5}); }, -1, abcd},
      {"move index n", [](t_jpatchline *x) { return ask(x, "movesegment", {4, 5, 5}); }, -1, abcd},
      {"move too few", [](t_jpatchline *x) { return ask(x, "movesegment", {1, 5}); }, -1, abcd},
      {"move horizontal constrained", [](t_jpatchline *x) { return ask(x, "movesegment", {2, 5, 7}); }, 0,
       {150, 140, 200, 167, 250, 167, 260, 190}},
      {"move free", [](t_jpatchline *x) { return ask(x, "movesegment", {2, 5, 7, 1}); }, 0,
       {150, 140, 205, 167, 255, 167, 260, 190}},
      {"move sloped", [](t_jpatchline *x) { return ask(x, "movesegment", {1, 5, 7}); }, 0,
       {155, 147, 205, 167, 250, 160, 260, 190}},
      {"offset", [](t_jpatchline *x) { return jpatchline_offsetmidpoints(x, 3, -2); }, 0,
       {153, 138, 203, 158, 253, 158, 263, 188}},
  };
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  // With no threshold the points are stored as given, so the table shows the effect of the edit
  // alone.
  object_attr_setfloat(x, gensym("straightthresh"), 0);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts again from the same points, and the check that follows proves they were
    // stored unsnapped before the edit is judged.
    set_midpoints(x, abcd);
    ASSERT_EQ(midpoints(x), abcd);
    EXPECT_EQ(c.op(x), c.result);
    EXPECT_EQ(midpoints(x), c.after);
  }
}

TEST_F(CordTest, VerticalSegmentMovesSidewaysOnly) {
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  object_attr_setfloat(x, gensym("straightthresh"), 0);
  set_midpoints(x, {150, 140, 200, 150, 200, 180});
  // Segment 2 joins 200, 150 and 200, 180, which share an x, so of the offset 4, 9 only the 4 is
  // used.
  EXPECT_EQ(ask(x, "movesegment", {2, 4, 9}), 0);
  EXPECT_EQ(midpoints(x), (std::vector<double>{150, 140, 204, 150, 204, 180}));
}

TEST_F(CordTest, RemovingFromNoMidpointsChangesNothing) {
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  // Removing from an empty list answers 0 like a normal removal, whereas jpatchline_setmidpoint
  // answers -1 in that state.
  EXPECT_EQ(jpatchline_removesegment(x, 0), 0);
  EXPECT_EQ(jpatchline_getnummidpoints(x), 0);
}

TEST_F(CordTest, InsertingGrowsAFullList) {
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  std::vector<double> want;
  // Index -1 appends, so the stored order is the order of the calls, ending with 174, 198. The
  // whole list is compared afterwards to show that growing the storage loses no earlier point.
  for (int i = 0; i < 25; i++) {
    ASSERT_EQ(jpatchline_insertsegment(x, -1, 150 + i, 150 + i * 2), 0);
    want.push_back(150 + i);
    want.push_back(150 + i * 2);
  }
  EXPECT_EQ(midpoints(x), want);
  EXPECT_GE(x->l_trail->capacity, 25);
}

TEST_F(CordTest, SetMidpointAnswersWithoutMidpoints) {
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(jpatchline_setmidpoint(x, 0, 10, 10), -1);
  object_attr_setfloat(x, gensym("straightthresh"), 0);
  set_midpoints(x, {150, 150, 250, 170});
  EXPECT_EQ(jpatchline_setmidpoint(x, 9, 260, 180), 0);  // out of range: the last one
  EXPECT_EQ(midpoints(x), (std::vector<double>{150, 150, 260, 180}));
}

TEST_F(CordTest, HitTest) {
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  const t_pt S = start_of(x), E = end_of(x);
  const t_pt mid = {(S.x + E.x) / 2, (S.y + E.y) / 2};
  // The answer is the index of the segment hit, counted from the start of the cord, or -1. Three
  // midpoints make segments 0 to 3, so the piece from 330, 180 to the inlet is 3. A cord without
  // midpoints has segment 0 alone.
  struct {
    const char *what;
    std::vector<double> mids;
    t_pt at;
    t_qor_int answer;
  } cases[] = {
      {"straddles the cord", {}, mid, 0},
      {"beside the cord", {}, {mid.x + 40, mid.y - 40}, -1},
      {"first segment", {S.x, 150, 330, 150, 330, 180}, {S.x, (S.y + 150) / 2}, 0},
      {"middle segment", {S.x, 150, 330, 150, 330, 180}, {250, 150}, 1},
      {"last segment", {S.x, 150, 330, 150, 330, 180}, {(330 + E.x) / 2, (180 + E.y) / 2}, 3},
      {"nowhere", {S.x, 150, 330, 150, 330, 180}, {20, 300}, -1},
  };
  object_attr_setfloat(x, gensym("straightthresh"), 0);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<t_atom> av = atoms_of(c.mids);
    object_attr_setvalueof(x, gensym("midpoints"), (t_qor_int)av.size(), av.data());
    // The 3 by 3 rectangle is centred on the point under test, hence the 1.5 taken off each
    // coordinate.
    EXPECT_EQ(ask(x, "hittest", {c.at.x - 1.5, c.at.y - 1.5, 3, 3}), c.answer);
  }
  // Three values do not make a rectangle, so the message fails and ask() hands back the error code
  // itself.
  EXPECT_EQ(ask(x, "hittest", {1, 2, 3}), QOR_ERR_GENERIC);
}

TEST_F(CordTest, SegmentAgainstRectangle) {
  // The rectangle spans 10 to 20 on both axes.
  const t_rect r = {10, 10, 10, 10};
  // The answer is whether the segment crosses an edge, not whether the two overlap. From 12, 12 to
  // 18, 18 it lies inside and gives 0; from 15, 15 to 15, 40 it passes the bottom edge at 20 and
  // gives 1.
  struct {
    t_pt a, b;
    t_qor_int crosses;
  } cases[] = {
      {{0, 15}, {30, 15}, 1},   // through
      {{0, 0}, {30, 30}, 1},    // diagonal through
      {{0, 5}, {30, 5}, 0},     // both above
      {{0, 0}, {5, 30}, 0},     // both left
      {{12, 12}, {18, 18}, 0},  // wholly inside, crossing no edge
      {{15, 15}, {15, 40}, 1},  // leaves through the bottom
  };
  for (const auto &c : cases)
    EXPECT_EQ(jpatchline_lineintersectsrect(c.a, c.b, r), c.crosses) << c.a.x << "," << c.a.y;
}

TEST_F(CordTest, BoundsOfAHorizontalPath) {
  t_jbox *a = box("@id a @patching_rect 10 10 40 20");
  t_jpatchline *x = cord(a, 0);
  ASSERT_NE(x, nullptr);
  const t_pt S = start_of(x);
  // The cord has no destination, so its path is the single level segment from S to this point. The
  // bounds add 2 on every side: height 0 + 4 and width 100 + 4.
  set_midpoints(x, {S.x + 100, S.y});
  t_rect r = {};
  jpatchline_getbounds(x, &r);
  EXPECT_DOUBLE_EQ(r.height, 4);
  EXPECT_DOUBLE_EQ(r.width, 104);
  // Path points are truncated and moved by half a pixel before the margin is applied: a start x of
  // 30 would give 30.5 - 2 = 28.5.
  EXPECT_DOUBLE_EQ(r.x, trunc(S.x) + 0.5 - 2);
}

TEST_F(CordTest, BoundsOfACordWithoutPoints) {
  t_jbox *a = box("@id a @patching_rect 10 10 40 20");
  t_jpatchline *x = cord(nullptr, 0, a, 0);  // no source and no midpoints: nothing to draw
  ASSERT_NE(x, nullptr);
  // Filled with ones so that the zeros expected below must have been written by the call.
  t_rect r = {1, 1, 1, 1};
  jpatchline_getbounds(x, &r);
  EXPECT_EQ(rect_text(r), "0 0 0 0");
}

// The control points of the first cubic of a path.
std::vector<juce::Point<float>> first_curve(t_jpath *path) {
  juce::Path::Iterator it(*jgraphics_juce_path_from_path(path));
  // The iterator gives a cubic's control points and end but not where it begins, so the last point
  // reached is remembered. The result is start, two controls and end, or empty when the path has
  // no cubic.
  juce::Point<float> last;
  while (it.next()) {
    if (it.elementType == juce::Path::Iterator::cubicTo)
      return {last, {it.x1, it.y1}, {it.x2, it.y2}, {it.x3, it.y3}};
    if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
      last = {it.x1, it.y1};
  }
  return {};
}

// Turns curving on for one scope. The destructor turns it off again even when a failed ASSERT
// leaves the test early. Using the start-up form avoids the easing, which would change the control
// points while it runs.
struct CurvedSetting {
  CurvedSetting() { set_curved_at_startup(1); }
  ~CurvedSetting() { set_curved_at_startup(0); }
};

TEST_F(CordTest, CurvedCordControlPoints) {
  CurvedSetting curved;
  struct {
    const char *what;
    const char *from, *to;
    bool up;
  } cases[] = {
      {"going up", "@id u1 @patching_rect 100 300 40 20", "@id u2 @patching_rect 400 100 40 20", true},
      {"going down", "@id d1 @patching_rect 100 100 40 20", "@id d2 @patching_rect 400 300 40 20", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    t_jpatchline *x = cord(box(c.from), 0, box(c.to), 0);
    ASSERT_NE(x, nullptr);
    std::vector<juce::Point<float>> pts = first_curve(jpatchline_getpath(x));
    ASSERT_EQ(pts.size(), 4u);
    // Coordinates are truncated and then moved by half a pixel. Going down, each control point
    // keeps the x of its own end. Going up, they lean towards each other by at most 30. In both
    // rows the first control sits 100 x 0.3 = 30 below the start, with the sum truncated as a
    // whole.
    const t_pt S = start_of(x), E = end_of(x);
    const double off = 0.5;
    EXPECT_FLOAT_EQ(pts[3].x, trunc(E.x) + off);
    EXPECT_FLOAT_EQ(pts[3].y, trunc(E.y) + off);
    if (c.up) {
      EXPECT_GT(pts[1].x, trunc(S.x) + off);
      EXPECT_LE(pts[1].x - (trunc(S.x) + off), 30.0f);
      EXPECT_LT(pts[2].x, trunc(E.x) + off);
      EXPECT_LE((trunc(E.x) + off) - pts[2].x, 30.0f);
    } else {
      EXPECT_FLOAT_EQ(pts[1].x, trunc(S.x) + off);
      EXPECT_FLOAT_EQ(pts[2].x, trunc(E.x) + off);
    }
    // The first control point hangs below the start by 100 x curvature.
    EXPECT_FLOAT_EQ(pts[1].y, trunc(100 * 0.3 + S.y) + off);
  }
}

TEST_F(CordTest, StraightCordIsOneLineWhenNotCurved) {
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(first_curve(jpatchline_getpath(x)).empty());
  const t_pt S = start_of(x), E = end_of(x);
  t_rect r;
  jpatchline_getbounds(x, &r);
  EXPECT_DOUBLE_EQ(r.x, trunc(S.x) + 0.5 - 2);
  EXPECT_DOUBLE_EQ(r.y, trunc(S.y) + 0.5 - 2);
  // The half pixel is on both ends and cancels out, leaving the truncated distance plus the margin
  // of 2 on each side.
  EXPECT_DOUBLE_EQ(r.width, trunc(E.x) - trunc(S.x) + 4);
}

TEST_F(CordTest, ChangesDropThePathAndNotify) {
  std::vector<std::string> seen;
  make_view(p_, &seen);
  t_jpatchline *x = connected();
  ASSERT_NE(x, nullptr);
  // Builds the path first; otherwise finding l_path null after the edit would prove nothing.
  ASSERT_NE(jpatchline_getpath(x), nullptr);
  // Drops the notices from making the cord, so the edit must account for exactly one.
  seen.clear();
  jpatchline_insertsegment(x, 0, 200, 150);
  EXPECT_EQ(x->l_path, nullptr);
  EXPECT_EQ(seen, std::vector<std::string>{"linechanged"});
}

}  // namespace
}  // namespace cord_test
