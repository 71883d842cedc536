/*
 * Works out where the ring sits, which segment a point falls in and where a segment's menu opens.
 * The functions keep no state and deal in plain numbers. Menu placement starts from the segment's
 * anchor point and then corrects for the display's edges.
 */
#include "patcherview/circlemenu_geometry.h"

#include <cmath>

#include "ui/circletrack.h"

namespace qor_view {

CircleRingSize circlering_size(bool large) {
  if (large) return {44, 46, 10, 7, 12};
  return {34, 36, 8, 6, 10};
}

void circlering_bounds(double bx, double by, double, double bh, double m, double z, int side, double &x, double &y,
                       double &s) {
  s = side / z;
  // The ring's right edge lies at bx + 1.5 * m at any zoom, so it grows to the left.
  x = bx + 1.5 * m - s;
  y = by + bh / 2 - s / 2;
}

int circlering_segment_at(double px, double py, double w, double h, double t) {
  // The thickness cancels out, leaving the offset from the centre cut towards zero: px 20.7 in a
  // width of 36 gives 2.
  const double dx = std::trunc(px - (w - t) / 2 - t / 2);
  const double dy = std::trunc(py - (h - t) / 2 - t / 2);
  return circletrack_segment_of_offset(dx, dy);
}

bool circlering_in_dead_zone(double px, double py, double w, double h) {
  const double dx = px - (int)w / 2, dy = py - (int)h / 2;
  return std::sqrt(dx * dx + dy * dy) < 3;
}

void circlering_anchor(int segment, int sx, int sy, int side, int &px, int &py) {
  const double a = (segment + 0.5) * M_PI / 3;
  const double half = side / 2.0;
  px = sx + (int)std::trunc(half + std::sin(a) * half);
  py = sy + (int)std::trunc(half - std::cos(a) * half);
}

CircleMenuPlace circlering_menu_place(int segment, int sx, int sy, int side, double c, int mw, int mh,
                                      ScreenRect d) {
  int px, py;
  circlering_anchor(segment, sx, sy, side, px, py);
  // Shifts from the anchor as fractions of the menu's size: segment 0 opens up and to the right,
  // segment 3 down and to the left.
  static const double xs[6] = {0, 0, 0, -1, -1, -1};
  static const double ys[6] = {-1, -0.5, 0, 0, -0.5, -1};
  const int seg = segment < 0 ? 0 : segment > 5 ? 5 : segment;
  double x = px + xs[seg] * mw, y = py + (int)(ys[seg] * mh);
  bool warp = false;
  // Vertical rule after a sideways move: above or below the ring.
  auto vertical = [&](bool mayWarp) {
    if (y < sy + c / 2) {
      y = sy - mh;
      if (y < d.y) {
        y = std::fmin(d.y + d.h - mh, sy + c);
        warp = mayWarp;
      }
    } else {
      y = sy + c;
      if (y + mh > d.y + d.h) y = std::fmax(d.y + 5, sy - mh);
    }
  };
  // Horizontal rule after a vertical move: left or right of the ring.
  auto horizontal = [&] {
    if (x < sx + c / 2) {
      x = sx - mw;
      if (x < d.x) x = sx + c;
    } else {
      x = sx + c;
      if (x + mw > d.x + d.w) x = std::fmax(d.x + 5, sx - mw);
    }
  };
  // Only the first edge that is crossed is handled, left and right before bottom and top.
  if (x < d.x) {
    x = d.x + 5;
    vertical(true);
  } else if (x + mw > d.x + d.w) {
    x = d.x + d.w - (mw + 5);
    vertical(false);
  } else if (y + mh > d.y + d.h) {
    y = d.y + d.h - (mh + 5);
    horizontal();
  } else if (y < d.y) {
    y = d.y + 5;
    horizontal();
  }
  return {(int)std::trunc(x), (int)std::trunc(y), warp};
}

}  // namespace qor_view
