// The preset box's slot grid: geometry, slot states, painting through the
// drawing API, the hovered slot's label, and the mouse.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/strutil.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_context.h"
#include "graphics/jgraphics_path.h"
#include "graphics/jgraphics_text.h"
#include "internals/preset.h"
#include "patcher/accessors.h"
#include "graphics/patcherview_services.h"

namespace {

// Lays the preset slots out as a grid of circles, paints them, and turns mouse events into stores,
// recalls and clears. Painting and hit testing both take their columns and rows from
// jpreset_gridsize, so a slot is clicked where it is drawn. Slot numbers count from 1, row by row.
// The mouse handlers set p_clicked, p_storepending and p_hovered, and painting reads them back,
// partly through jpreset_getstate. A shift press without option only marks a slot; the store
// itself follows in jpreset_mouseup.
constexpr t_qor_int k_shift = 2, k_option = 8;

double step_of(t_jpreset *x) { return (double)(x->p_bubblesize + x->p_spacing); }

// The three gradients of one row, made on first use.
struct row_gradients {
  // Indexed by slot state, so the states other than JPRESET_EMPTY have to lie in 0 to 2. The
  // struct owns the patterns, and discard nulls each pointer so that the destructor cannot destroy
  // one twice.
  t_jpattern *p[3] = {nullptr, nullptr, nullptr};
  void discard() {
    for (t_jpattern *&q : p) {
      if (q) jgraphics_pattern_destroy(q);
      q = nullptr;
    }
  }
  ~row_gradients() { discard(); }
};

void state_colors(t_jpreset *x, t_qor_int state, const t_jrgba **a, const t_jrgba **b) {
  switch (state) {
    case JPRESET_CLICKED:
      *a = &x->p_clicked1, *b = &x->p_clicked2;
      break;
    case JPRESET_CURRENT:
      *a = &x->p_active1, *b = &x->p_active2;
      break;
    default:
      *a = &x->p_stored1, *b = &x->p_stored2;
      break;
  }
}

void draw_label(t_jpreset *x, t_jgraphics *g, t_qor_int n, double sx, double sy, double w, double h) {
  char text[256];
  snprintf(text, sizeof text, "%ld", (long)n);
  if (x->p_pattrobject) {
    t_symbol *name = (t_symbol *)object_method(x->p_pattrobject, gensym("slotname_get"), (void *)(intptr_t)n);
    if (name && name->s_name && name->s_name[0]) {
      const size_t used = strlen(text);
      // The name is cut to the room left after the number, giving text such as "7: verse".
      snprintf(text + used, sizeof text - used, ": %s", name->s_name);
    }
  }
  t_object *box = &x->p_box.b_ob;
  t_symbol *fontname = jbox_get_fontname(box);
  t_jfont *font = jfont_create(fontname ? fontname->s_name : "Arial", jbox_get_font_slant(box),
                               jbox_get_font_weight(box), jbox_get_fontsize(box));
  if (!font) return;
  double tw = 0, th = 0;
  jfont_text_measure(font, text, &tw, &th);
  t_jpreset_label place;
  jpreset_labelrect(x, sx, sy, w, h, tw, th, &place);
  if (t_jtextlayout *layout = jtextlayout_withbgcolor(g, &x->p_bgcolor)) {
    jtextlayout_settextcolor(layout, &x->p_textcolor);
    jtextlayout_set(layout, text, font, place.x, place.y, place.width, place.height,
                    JTEXTLAYOUT_HCENTRED | JTEXTLAYOUT_VCENTRED, place.flags);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
  }
  jfont_destroy(font);
}

t_qor_int slot_at(t_jpreset *x, t_object *view, t_pt pt) {
  t_rect r = {0, 0, 0, 0};
  jbox_get_rect_for_view(&x->p_box.b_ob, view, &r);
  return jpreset_pt2index(x, &r, pt.x, pt.y);
}

}  // namespace

// A box smaller than its margin gives a negative quotient, which is raised to 0, and a step of
// zero or less gives no slots instead of a division by zero. With bubble size 10, spacing 4,
// margin 4 and width 60, (60 - 4) / 14 gives 4 columns.
void jpreset_gridsize(t_jpreset *x, double width, double height, t_qor_int *columns, t_qor_int *rows) {
  const double step = step_of(x);
  *columns = step > 0 ? std::max<t_qor_int>(0, (t_qor_int)trunc((width - x->p_margin) / step)) : 0;
  *rows = step > 0 ? std::max<t_qor_int>(0, (t_qor_int)trunc((height - x->p_margin) / step)) : 0;
}

// With 4 columns, margin 4 and step 14, slot 7 has c = 6 % 4 = 2 and r = 6 / 4 = 1, so it starts
// at x = 32 and y = 18.
void jpreset_slotorigin(t_jpreset *x, t_qor_int n, t_qor_int columns, double *sx, double *sy) {
  const double step = step_of(x);
  const t_qor_int c = columns > 0 ? (n - 1) % columns : 0, r = columns > 0 ? (n - 1) / columns : 0;
  *sx = (double)x->p_margin + (double)c * step;
  *sy = (double)x->p_margin + (double)r * step;
}

t_qor_int jpreset_getstate(t_jpreset *x, t_qor_int n) {
  t_preobj *slot = jpreset_getslot(x, n);
  const bool stored = slot && slot->p_stored;
  // A pending store shows its slot as clicked even when nothing is stored there yet, and clicked
  // wins over current.
  if ((stored && x->p_clicked == n) || (x->p_storepending && x->p_clicked == n)) return JPRESET_CLICKED;
  if (stored && x->p_current == n) return JPRESET_CURRENT;
  if (stored) return JPRESET_STORED;
  return JPRESET_EMPTY;
}

t_qor_int jpreset_pt2index(t_jpreset *x, const t_rect *r, double px, double py) {
  t_qor_int columns = 0, rows = 0;
  jpreset_gridsize(x, r ? r->width : 0, r ? r->height : 0, &columns, &rows);
  const double step = step_of(x);
  const double fx = step > 0 ? (px - x->p_margin) / step : 0, fy = step > 0 ? (py - x->p_margin) / step : 0;
  // Points beyond the grid are clamped to its last column and row, and the gap after a slot counts
  // as part of it. With 4 columns, margin 4 and step 14, the point (33, 20) gives column 2 and row
  // 1, so slot 1 * 4 + 2 + 1 = 7.
  const t_qor_int column = fx > 0 ? (t_qor_int)trunc(std::min((double)(columns - 1), fx)) : 0;
  const t_qor_int row = fy > 0 ? (t_qor_int)trunc(std::min((double)(rows - 1), fy)) : 0;
  // With no columns or no rows the clamp above can yield -1; the floor of 1 means callers never
  // get 0.
  return std::max<t_qor_int>(1, row * columns + column + 1);
}

void jpreset_labelrect(t_jpreset *x, double X, double Y, double W, double H, double tw, double th,
                       t_jpreset_label *out) {
  const double S = (double)x->p_bubblesize, sp = (double)x->p_spacing;
  const bool near_right = X + S + tw + 5 > W - 2;
  const double y = Y + th > H ? H - th : Y;
  // Text well inside the circle is drawn on it, text that barely fits goes into a square of the
  // same size beside it, and larger text gets a box of its own width.
  if (tw + 1 < S && th + 2 < S) {
    *out = {X, Y, S, S, 0};
  } else if (tw < S && th < S) {
    *out = {near_right ? X - S - sp : X + S + sp, y, S, S, 0};
  } else {
    double lx = near_right ? X - tw - sp : X + S + sp, width = tw;
    if (lx < 5) {
      // The text does not fit on the left either, so the roomier side is taken and the width cut
      // to it. With W = 100, S = 20, sp = 4 and tw = 80, a slot at X = 70 gets lx = 2 and width
      // 64, and one at X = 10 gets lx = 34 and width 64.
      if (X >= W - (X + S)) {
        lx = 2;
        width = X - sp - 2;
      } else {
        lx = X + S + sp;
        width = W - (X + S + sp) - 2;
      }
    }
    *out = {lx, y, width, std::max(th, S), JTEXTLAYOUT_ONELINE | JTEXTLAYOUT_ELLIPSIS};
  }
}

void jpreset_getdrawparams(t_jpreset *x, t_object *, t_jboxdrawparams *params) {
  if (!params) return;
  params->d_cornersize = 8;
  params->d_borderthickness = 2;
  params->d_bordercolor = x->p_bordercolor;
  params->d_boxfillcolor = x->p_bgcolor;
}

void jpreset_paint(t_jpreset *x, t_object *view) {
  t_jgraphics *g = patcherview_get_jgraphics(view);
  if (!g) return;
  t_rect r = {0, 0, 0, 0};
  jbox_get_rect_for_view(&x->p_box.b_ob, view, &r);
  t_qor_int columns = 0, rows = 0;
  jpreset_gridsize(x, r.width, r.height, &columns, &rows);
  const double S = (double)x->p_bubblesize;
  row_gradients cache;
  t_qor_int lastrow = -1, label = 0;
  double lx = 0, ly = 0;
  for (t_qor_int n = 1; n <= columns * rows; n++) {
    // A gradient spans sy to sy + S, so it suits one row only and has to go when the row changes.
    if ((n - 1) / columns != lastrow) {
      cache.discard();
      lastrow = (n - 1) / columns;
    }
    double sx = 0, sy = 0;
    jpreset_slotorigin(x, n, columns, &sx, &sy);
    const t_qor_int state = jpreset_getstate(x, n);
    if (state == JPRESET_EMPTY) {
      jgraphics_set_source_jrgba(g, &x->p_emptycolor);
    } else {
      t_jpattern *&p = cache.p[state];
      if (!p) {
        const t_jrgba *a = nullptr, *b = nullptr;
        state_colors(x, state, &a, &b);
        p = jgraphics_pattern_create_linear(0, sy, 0, sy + S);
        jgraphics_pattern_add_color_stop_rgba(p, 0, a->red, a->green, a->blue, a->alpha);
        jgraphics_pattern_add_color_stop_rgba(p, 1, b->red, b->green, b->blue, b->alpha);
      }
      jgraphics_set_source(g, p);
    }
    jgraphics_ellipse(g, sx, sy, S, S);
    jgraphics_fill(g);
    if (n == x->p_hovered) {
      jgraphics_set_source_jrgba(g, &x->p_circlecolor);
      jgraphics_ellipse(g, sx - 1, sy - 1, S + 2, S + 2);
      jgraphics_set_line_width(g, (double)x->p_spacing);
      jgraphics_stroke(g);
      label = n;
      lx = sx;
      ly = sy;
    }
  }
  cache.discard();
  // Drawn after the loop so that later slots do not cover the label.
  if (label && x->p_showtrack) draw_label(x, g, label, lx, ly, r.width, r.height);
}

void jpreset_mousedown(t_jpreset *x, t_object *view, t_pt pt, t_qor_int modifiers) {
  const t_qor_int n = slot_at(x, view, pt);
  x->p_storepending = 0;
  x->p_clicked = 0;
  if ((modifiers & k_shift) && (modifiers & k_option)) {
    jpreset_clear(x, n);
  } else if (modifiers & k_shift) {
    x->p_clicked = n;
    x->p_storepending = 1;
    jbox_redraw(&x->p_box);
  } else if (jpreset_getstate(x, n) != JPRESET_EMPTY) {
    outlet_int(x->p_recalledout, n);
    jpreset_execute(x, n);
    // p_storepending is still 0 here, so the release only ends the clicked state and stores
    // nothing.
    x->p_clicked = n;
  }
}

void jpreset_mouseup(t_jpreset *x, t_object *, t_pt, t_qor_int) {
  // Stores the slot marked at the press, wherever the pointer is by now. Its number goes out
  // before the store is made.
  if (x->p_storepending && x->p_clicked) {
    outlet_int(x->p_storedout, x->p_clicked);
    jpreset_store(x, x->p_clicked);
    x->p_storepending = 0;
  }
  if (x->p_clicked) {
    x->p_clicked = 0;
    jbox_redraw(&x->p_box);
  }
}

void jpreset_mousemove(t_jpreset *x, t_object *view, t_pt pt, t_qor_int) {
  const t_qor_int n = slot_at(x, view, pt);
  if (n != x->p_hovered) {
    // slot_at returns at least 1, which leaves 0 free to mean that no slot is hovered.
    x->p_hovered = n;
    jbox_redraw(&x->p_box);
  }
}

void jpreset_mouseleave(t_jpreset *x, t_object *, t_pt, t_qor_int) {
  if (x->p_hovered) {
    x->p_hovered = 0;
    jbox_redraw(&x->p_box);
  }
}
