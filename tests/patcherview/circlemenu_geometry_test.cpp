// The circular menu's ring: sizes, segment hit test and menu placement.
#include <gtest/gtest.h>

#include "patcherview/circlemenu_geometry.h"

namespace {
using namespace qor_view;

TEST(CircleRing, SegmentAroundTheCentre) {
  // A 36 px ring of thickness 8: centre (18, 18).
  struct Case {
    double x, y;
    int segment;
  } cases[] = {
      {18, 30, 2},  // below
      {30, 18, 1},  // right
      {6, 18, 4},   // left
      {18, 6, 5},   // above
      {26, 4, 0},   // right of the top
      {8, 32, 3},   // left of the bottom
  };
  for (const Case &k : cases)
    EXPECT_EQ(circlering_segment_at(k.x, k.y, 36, 36, 8), k.segment) << k.x << "," << k.y;
  // A wide ring still uses angles only.
  EXPECT_EQ(circlering_segment_at(100, 10, 200, 20, 8), 2);
  EXPECT_EQ(circlering_segment_at(190, 10, 200, 20, 8), 1);
}

TEST(CircleRing, DeadZoneOfThreePixels) {
  EXPECT_TRUE(circlering_in_dead_zone(18, 18, 36, 36));
  EXPECT_TRUE(circlering_in_dead_zone(20, 19, 36, 36));
  EXPECT_FALSE(circlering_in_dead_zone(21, 18, 36, 36));
  EXPECT_FALSE(circlering_in_dead_zone(18, 14, 36, 36));
}

TEST(CircleRing, BoundsKeepTheirScreenSizeAtEveryZoom) {
  struct Case {
    bool large;
    double zoom;
  } cases[] = {{false, 1}, {false, 2}, {true, 1}, {true, 2}, {false, 0.5}};
  for (const Case &k : cases) {
    const CircleRingSize r = circlering_size(k.large);
    EXPECT_EQ(r.bounds, k.large ? 46 : 36);
    EXPECT_EQ(r.bounds, r.diameter + 2);
    EXPECT_EQ(r.thickness, k.large ? 10 : 8);
    double x, y, s;
    circlering_bounds(100, 50, 60, 30, 3, k.zoom, r.bounds, x, y, s);
    EXPECT_DOUBLE_EQ(s * k.zoom, r.bounds);
    EXPECT_DOUBLE_EQ(x, 104.5 - s);  // overlaps the box's left edge by 4.5
    EXPECT_DOUBLE_EQ(y + s / 2, 65);  // centred vertically on the box
  }
}

TEST(CircleRing, MenuPlacesOnTheDisplay) {
  const ScreenRect display{0, 0, 1000, 800};
  struct Case {
    int segment, sx, sy;
    int x, y;
    bool warp;
    const char *what;
  } cases[] = {
      // Anchors of a 36 px ring at (400, 400) for a 100 by 60 menu.
      {0, 400, 400, 427, 342, false, "0 above right"},
      {1, 400, 400, 436, 388, false, "1 right"},
      {2, 400, 400, 427, 433, false, "2 below right"},
      {3, 400, 400, 309, 433, false, "3 below left"},
      {4, 400, 400, 300, 388, false, "4 left"},
      {5, 400, 400, 308, 342, false, "5 above left"},
      // Segment 0 over the top: 5 below the top, at the ring's right edge.
      {0, 400, 10, 436, 5, false, "top overflow"},
      // Segment 5 over the left: 5 in, above the ring, or below it with warp.
      {5, 40, 400, 5, 340, false, "left overflow"},
      {5, 40, 20, 5, 56, true, "left and top overflow"},
      // Segment 1 over the right edge: moved in, above the ring.
      {1, 950, 400, 895, 340, false, "right overflow"},
      // Segment 2 over the bottom: raised, right of the ring.
      {2, 400, 780, 436, 735, false, "bottom overflow"},
  };
  for (const Case &k : cases) {
    const CircleMenuPlace p = circlering_menu_place(k.segment, k.sx, k.sy, 36, 36, 100, 60, display);
    EXPECT_EQ(p.x, k.x) << k.what;
    EXPECT_EQ(p.y, k.y) << k.what;
    EXPECT_EQ(p.warp, k.warp) << k.what;
  }
}

TEST(CircleRing, MenuPlaceStaysOnAnOffsetDisplay) {
  const ScreenRect display{1000, 100, 800, 600};
  const CircleMenuPlace p = circlering_menu_place(0, 1200, 105, 36, 36, 100, 60, display);
  EXPECT_EQ(p.y, 105);
  EXPECT_EQ(p.x, 1236);
}
}  // namespace
