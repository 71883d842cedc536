// Snapping to the grid, to box edges and centres, and to straight cords.
#include "geometry_fixture.h"
#include "patcher/patcher_snap.h"

using namespace geo_test;

TEST_F(GeoTest, GridSnapRoundsHalvesAwayFromZero) {
  t_jpatcher *p = doc({});
  double g[2] = {15, 15};
  ASSERT_EQ(jpatcher_set_gridsize(&p->p_ob, g[0], g[1]), QOR_ERR_NONE);
  struct row {
    double x, y, sx, sy;
  } rows[] = {{22, -8, 15, -15}, {22.5, 7, 30, 0}, {7.5, -7.5, 15, -15}, {-7, 0, 0, 0}, {30, 44.9, 30, 45}};
  for (const row &r : rows) {
    double x = r.x, y = r.y;
    jpatcher_snappointtogrid(&p->p_ob, &x, &y);
    EXPECT_DOUBLE_EQ(x, r.sx) << r.x;
    EXPECT_DOUBLE_EQ(y, r.sy) << r.y;
  }
  double x = 22;
  jpatcher_snappointtogrid(&p->p_ob, &x, nullptr);
  EXPECT_EQ(x, 15);
  jpatcher_set_gridsize(&p->p_ob, 0, 10);
  double gx = 0, gy = 0;
  jpatcher_get_gridsize(&p->p_ob, &gx, &gy);
  if (gx == 0) {  // a spacing of 0 switches that direction off
    double a = 22, b = 22;
    jpatcher_snappointtogrid(&p->p_ob, &a, &b);
    EXPECT_EQ(a, 22);
    EXPECT_EQ(b, 20);
  }
}

TEST_F(GeoTest, SnapToBoxEdgesAndCentres) {
  t_jpatcher *p = doc({nbox("near", 97, 300, 40, 20), nbox("far", 94, 100, 40, 20),
                       nbox("hidden", 99, 2000, 40, 20), nbox("moving", 100, 500, 40, 20)});
  view *v = viewof(p);
  struct row {
    const char *what;
    t_qor_int mode;
    double x, y, tolerance;
    const char *box;
    double sx, sy;
  } rows[] = {
      {"left edge within 5", JPATCHER_SNAP_LEFT, 100, 310, 5, "near", 97, 310},
      {"left edge outside", JPATCHER_SNAP_LEFT, 100, 110, 2, "none", 100, 110},
      {"right edge", JPATCHER_SNAP_RIGHT, 136, 110, 3, "far", 134, 110},
      {"top edge", JPATCHER_SNAP_TOP, 50, 302, 3, "near", 50, 300},
      {"bottom edge", JPATCHER_SNAP_BOTTOM, 50, 121, 1, "far", 50, 120},
      {"vertical centre", JPATCHER_SNAP_VCENTER, 50, 309, 1, "near", 50, 310},
      {"horizontal centre", JPATCHER_SNAP_HCENTER, 115, 50, 2, "far", 114, 50},
      {"unknown mode", 9, 100, 310, 50, "none", 100, 310},
  };
  t_atom exclude = obj_atom(box(p, "moving"));
  for (const row &r : rows) {
    double x = r.x, y = r.y;
    t_object *b = jpatcher_snappointtoobject(&p->p_ob, &v->ob, &x, &y, 0, nullptr, 1, &exclude, r.mode, r.tolerance);
    EXPECT_EQ(id_of(b), r.box) << r.what;
    EXPECT_EQ(x, r.sx) << r.what;
    EXPECT_EQ(y, r.sy) << r.what;
  }
  // Boxes outside the visible rectangle and excluded boxes are never taken.
  double x = 100, y = 0;
  EXPECT_EQ(jpatcher_snappointtoobject(&p->p_ob, &v->ob, &x, &y, 0, nullptr, 1, &exclude, JPATCHER_SNAP_LEFT, 1),
            nullptr);
  t_jpatcher_edge edge = {ps_patching_rect, 97, 0, 0};
  EXPECT_TRUE(jpatcher_leftedgeisnearto_selector(box(p, "near"), &edge));
  edge.x = 137;
  EXPECT_TRUE(jpatcher_rightedgeisnearto_selector(box(p, "near"), &edge));
  edge.x = 117;
  EXPECT_TRUE(jpatcher_hcenterisnearto_selector(box(p, "near"), &edge));
}

// A's left edge such that its outlet 0 lies 6 to the left of B's inlet 1.
#ifndef A_X
#define A_X 135
#endif

TEST_F(GeoTest, SnapToAStraightCord) {
  // A's outlet 0 runs down into B's inlet 1; A lies 6 to the side.
  t_jpatcher *p = doc({nbox("A", A_X, 0, 60, 20, "\"test_outlets\":1"),
                       nbox("B", 100, 100, 60, 20, "\"test_inlets\":1,\"test_outlets\":2"),
                       nbox("C", 100, 300, 60, 20), nbox("U", 100, -200, 60, 20)},
                      {line("A", 0, "B", 1), line("B", 0, "C", 0), line("B", 1, "U", 0)});
  t_atom moving = obj_atom(box(p, "B"));
  t_qor_int index = 9, atinlet = 9;
  double ox = 0, oy = 0, fx = 0, fy = 0;
  jpatcher_snapobjecttoconnection(&p->p_ob, box(p, "B"), 1, &moving, 10, 0, &index, &ox, &oy, &atinlet, &fx, &fy);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(atinlet, 1);
  double sx = 0, sy = 0;
  for (t_object *l : jpatcher_snapshot(p->p_lines))
    if (jpatchline_get_box1(l) == box(p, "A")) jpatchline_get_startpoint(l, &sx, &sy);
  EXPECT_EQ(fx, sx);
  EXPECT_EQ(fy, sy);
  EXPECT_DOUBLE_EQ(ox - sx, 6) << "A lies 6 to the side";
  // With skipfirst the cord into B's inlet 1 is still taken, B to C at outlet 0 is not.
  jpatcher_snapobjecttoconnection(&p->p_ob, box(p, "C"), 0, nullptr, 10, 1, &index, &ox, &oy, &atinlet, &fx, &fy);
  EXPECT_EQ(index, -1);
  jpatcher_snapobjecttoconnection(&p->p_ob, box(p, "C"), 0, nullptr, 10, 0, &index, &ox, &oy, &atinlet, &fx, &fy);
  EXPECT_EQ(index, 0);
  // The cord from B up into U runs upward: never used.
  jpatcher_snapobjecttoconnection(&p->p_ob, box(p, "U"), 0, nullptr, 100, 0, &index, &ox, &oy, &atinlet, &fx, &fy);
  EXPECT_EQ(index, -1);
  // A cord whose other end is moving is left alone; so is a cord too far aslant.
  t_atom a = obj_atom(box(p, "A"));
  jpatcher_snapobjecttoconnection(&p->p_ob, box(p, "B"), 1, &a, 10, 0, &index, &ox, &oy, &atinlet, &fx, &fy);
  EXPECT_EQ(index, 0);  // B to C remains
  EXPECT_EQ(atinlet, 0);
  jpatcher_snapobjecttoconnection(&p->p_ob, box(p, "A"), 0, nullptr, 2, 0, &index, &ox, &oy, &atinlet, &fx, &fy);
  EXPECT_EQ(index, -1);
}
