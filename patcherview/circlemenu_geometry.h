// Geometry of the circular menu's ring: sizes, the segment under a point and
// where a segment's menu opens on the screen.
#pragma once

namespace qor_view {

struct CircleRingSize {
  int diameter;   // ring across, pixels
  int bounds;     // the component's side, pixels (diameter + 2)
  int thickness;  // ring width
  int inset;      // ring ellipse inset
  int litStroke;  // stroke of the lit segment
};

// The normal or the large ("bigwheel") ring.
CircleRingSize circlering_size(bool large);

// Canvas bounds of the ring beside a box of canvas bounds (bx, by, bw, bh),
// with the box margin m at zoom z: side pixels on screen at any zoom.
void circlering_bounds(double bx, double by, double bw, double bh, double m, double z, int side, double &x,
                       double &y, double &s);

// Segment 0..5 under a point local to a ring of w by h with thickness t
// (clockwise from the top; the distance from the centre does not matter).
int circlering_segment_at(double px, double py, double w, double h, double t);

// Whether the point lies less than 3 pixels from the centre, where moves do
// not change the lit segment.
bool circlering_in_dead_zone(double px, double py, double w, double h);

struct ScreenRect {
  int x, y, w, h;
};

// Top-left of segment's menu of mw by mh for a ring whose top left is (sx, sy)
// on the screen, side pixels across and c canvas units across (side at zoom 1),
// kept on the display rectangle. warp tells the pointer must be moved into it.
struct CircleMenuPlace {
  int x, y;
  bool warp;
};
CircleMenuPlace circlering_menu_place(int segment, int sx, int sy, int side, double c, int mw, int mh,
                                      ScreenRect display);

// The anchor point of a segment's menu: the ring's outer edge at the middle
// of the segment, in screen pixels.
void circlering_anchor(int segment, int sx, int sy, int side, int &px, int &py);

}  // namespace qor_view
