// Placing a rectangle near another inside bounds, and relative to a point or
// a reference rectangle on a fixed monitor; standard cursors.
#include <gtest/gtest.h>

#include "graphics/jdesktop_juce.h"

namespace {

// Checks rectangle placement, the cursor table and the calls on missing windows, none of which
// needs a real window. Placement cases are table rows: a rectangle is copied, moved in place by
// the function under test, and turned by text into four numbers that are compared as a string. The
// %g format prints whole results without decimals, so the expected strings stay short.
std::string text(const t_rect &r) {
  char b[96];
  snprintf(b, sizeof b, "%g %g %g %g", r.x, r.y, r.width, r.height);
  return b;
}

TEST(Placement, NearAnAnchorBelowAboveRightLeftInThatOrder) {
  // Below is tried first: 100 + 20 = 120, and 120 + 300 still fits in 800. With the anchor at 600
  // it would end at 920, so the rectangle goes above, at 600 - 300 = 300. In the last row below
  // fits, but 950 + 200 passes 1000, so x is pulled back to 800.
  const t_rect bounds = {0, 0, 1000, 800};
  const struct {
    const char *what;
    t_rect anchor, r;
    const char *placed;
  } cases[] = {
      {"below", {100, 100, 50, 20}, {0, 0, 200, 300}, "100 120 200 300"},
      {"above when below is short", {100, 600, 50, 20}, {0, 0, 200, 300}, "100 300 200 300"},
      // Too tall for either: to the right, top at the anchor's top, then
      // kept inside the bounds.
      {"right", {100, 300, 50, 20}, {0, 0, 200, 700}, "150 100 200 700"},
      {"left", {900, 300, 50, 20}, {0, 0, 200, 700}, "700 100 200 700"},
      {"nowhere: the corner", {400, 300, 50, 20}, {0, 0, 600, 700}, "0 0 600 700"},
      {"kept inside on the right", {950, 100, 40, 20}, {0, 0, 200, 100}, "800 120 200 100"},
  };
  for (const auto &c : cases) {
    // The function writes its result into the rectangle it is given, so it works on a copy of the
    // table row.
    t_rect r = c.r;
    jgraphics_position_one_rect_near_another_rect_but_keep_inside_a_third_rect(&r, &c.anchor, &bounds);
    EXPECT_EQ(text(r), c.placed) << c.what;
  }
}

TEST(Placement, RelativeToAPointOrReferenceOnAMonitor) {
  // The placed rectangle is 80 by 40. Flags 192 align right and bottom edges: 500 + 100 - 80 = 520
  // and 400 + 50 - 40 = 410. In the second row that gives 1260 and 1010, which leave the monitor,
  // so they become 1280 - 80 - 10 = 1190 and 1024 - 40 - 10 = 974. Flags 4 | 1 centre on x, 300 -
  // 40 = 260, and go 5 below y, to 205.
  const t_rect monitor = {0, 0, 1280, 1024};
  const struct {
    const char *what;
    t_rect ref;
    double x, y;
    t_qor_int flags, offset;
    const char *placed;
  } cases[] = {
      {"right and bottom edges aligned", {500, 400, 100, 50}, 0, 0, 192, 0, "520 410 80 40"},
      {"aligned, then pulled 10 inside", {1240, 1000, 100, 50}, 0, 0, 192, 0, "1190 974 80 40"},
      {"centred on the reference", {500, 400, 100, 50}, -1, -1, 3, 0, "510 405 80 40"},
      {"below the point by the offset", {0, 0, 0, 0}, 300, 200, 4 | 1, 5, "260 205 80 40"},
      {"above, left of", {0, 0, 0, 0}, 300, 200, 8 | 16, 5, "215 155 80 40"},
      {"right of; left edges win, in order", {50, 60, 10, 10}, 300, 200, 32 | 256 | 512, 5, "50 60 80 40"},
      {"off the left edge", {0, 0, 0, 0}, 20, 500, 16, 0, "10 0 80 40"},
  };
  for (const auto &c : cases) {
    t_rect r = {0, 0, 80, 40};
    rect_positionrect_inside(&c.ref, c.x, c.y, &r, c.flags, c.offset, monitor);
    EXPECT_EQ(text(r), c.placed) << c.what;
  }
}

TEST(Cursors, StandardTypesAndOthersGiveTheArrow) {
  using C = juce::MouseCursor;
  const struct {
    t_qor_int type;
    // Types 0 to 18 have entries of their own; 42, -1 and 19 lie outside that range and give the
    // normal arrow.
    C::StandardCursorType cursor;
  } cases[] = {{42, C::NormalCursor},       {-1, C::NormalCursor},     {0, C::NoCursor},
               {1, C::NormalCursor},        {2, C::WaitCursor},        {3, C::IBeamCursor},
               {4, C::CrosshairCursor},     {5, C::CopyingCursor},     {6, C::PointingHandCursor},
               {7, C::DraggingHandCursor},  {8, C::LeftRightResizeCursor}, {9, C::UpDownResizeCursor},
               {10, C::UpDownLeftRightResizeCursor}, {11, C::TopEdgeResizeCursor}, {12, C::BottomEdgeResizeCursor},
               {13, C::LeftEdgeResizeCursor}, {14, C::RightEdgeResizeCursor}, {15, C::TopLeftCornerResizeCursor},
               {16, C::TopRightCornerResizeCursor}, {17, C::BottomLeftCornerResizeCursor},
               {18, C::BottomRightCornerResizeCursor}, {19, C::NormalCursor}};
  for (const auto &c : cases) EXPECT_EQ(jmouse_standardcursor(c.type), c.cursor) << c.type;
}

TEST(DesktopWindows, MissingWindowsAreIgnored) {
  // The rectangle starts with other values, so the zeros below must have been written by the call
  // for the null window.
  t_rect r = {1, 2, 3, 4};
  jdesktopui_getrect(nullptr, &r);
  EXPECT_EQ(text(r), "0 0 0 0");
  jdesktopui_setvisible(nullptr, 1);
  jdesktopui_destroy(nullptr);
  EXPECT_EQ(jdesktopui_get_jgraphics(nullptr), nullptr);
  EXPECT_EQ(jdesktopui_setfadetimes(nullptr, 1, 1), nullptr);
  EXPECT_EQ(jdesktopui_createtimer(nullptr, nullptr, 0), nullptr);
}

}  // namespace
