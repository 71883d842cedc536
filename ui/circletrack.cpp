// The circle track box and the caption window it shares with the circular
// menu over boxes.
#include "ui/circletrack.h"

#include <math.h>
#include <string.h>

#include <mutex>
#include <string>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics.h"
#include "graphics/patcherview_services.h"
#include "patcher/accessors.h"

namespace {

template <typename F>
method M(F f) {
  return QOR_METHOD(f);
}

constexpr int kSegments = 6;
constexpr t_qor_int kLeftButton = 16;
const double kPi = 3.14159265358979323846;

struct segment_look {
  const char *title;
  t_jrgba colour;
  const char *items[3];
};

// Indexed by segment number. The first three have null items, and act neither captions them nor
// opens a menu for them.
const segment_look kLooks[kSegments] = {
    {"foo", {0.9, 0.9, 0.9, 1}, {}},
    {"bar", {0.9, 0.9, 0.9, 1}, {}},
    {"bas", {0.9, 0.9, 0.9, 1}, {}},
    {"Options", {213 / 255.0, 230 / 255.0, 78 / 255.0, 1}, {"View Source", "Fix Width", "Collapse"}},
    {"Modify", {106 / 255.0, 209 / 255.0, 255 / 255.0, 1}, {"Use", "Inspect", "Edit"}},
    {"Messages", {255 / 255.0, 146 / 255.0, 46 / 255.0, 1}, {"bang", "int", "list"}},
};

t_class *s_track_class = nullptr;
t_class *s_owner_class = nullptr;

}  // namespace

// ---- The caption window ---------------------------------------------------------

struct _circlecaption {
  // The object header has to stay the first member, because the struct is allocated and passed
  // around as a t_object.
  t_object ob;
  t_qor_int mode;  // 0: the caption
  void (*track)(void *arg);
  void *arg;
  t_jdesktopui *window;
  t_jdesktopui_timer *timer;
  // Held by pointer because object_alloc runs no C++ constructors. circlecaption_new creates it
  // and owner_free deletes it.
  std::string *title;  // empty: nothing painted
  t_jrgba colour;
  double radius, grey;
  char visible;
};

namespace {

void owner_paint(t_circlecaption *c, t_jdesktopui *w) {
  t_jgraphics *g = jdesktopui_get_jgraphics(w);
  // An empty title leaves the window unpainted, without even the rounded background.
  if (!g || c->mode != 0 || c->title->empty()) return;
  t_rect r{};
  jdesktopui_getrect(w, &r);
  jgraphics_rectangle_rounded(g, 0, 0, r.width, r.height, c->radius, c->radius);
  jgraphics_set_source_rgba(g, c->grey, c->grey, c->grey, 1);
  jgraphics_fill(g);
  t_jfont *font = jfont_create("Arial", 0, 1, 12.5);
  t_jtextlayout *layout = jtextlayout_create();
  // The text starts 4 pixels in and stays on one line; a title too long for the window ends in an
  // ellipsis.
  jtextlayout_set(layout, c->title->c_str(), font, 4, 0, r.width - 4, r.height,
                  JTEXTLAYOUT_LEFT | JTEXTLAYOUT_VCENTRED, JTEXTLAYOUT_ONELINE | JTEXTLAYOUT_ELLIPSIS);
  jtextlayout_settextcolor(layout, &c->colour);
  jtextlayout_draw(layout, g);
  jtextlayout_destroy(layout);
  jfont_destroy(font);
}

void owner_track(t_circlecaption *c, t_jdesktopui_timer *, t_qor_int) {
  if (c->track) c->track(c->arg);
}

// The timer was made from the window, so it goes first. Either may be null when the window could
// not be made.
void owner_free(t_circlecaption *c) {
  if (c->timer) jdesktopui_destroytimer(c->timer);
  if (c->window) jdesktopui_destroy(c->window);
  delete c->title;
}

void make_owner_class() {
  static std::once_flag once;
  // Registration happens once per process, however many captions are created and from whichever
  // thread.
  std::call_once(once, [] {
    t_class *c = class_new("circletrack_dui_owner", nullptr, M(owner_free), sizeof(t_circlecaption), nullptr, 0);
    class_addmethod(c, M(owner_paint), "paint", A_CANT, 0);
    class_addmethod(c, M(owner_track), "track", A_CANT, 0);
    class_register(gensym("nobox"), c);
    s_owner_class = c;
  });
}

}  // namespace

t_circlecaption *circlecaption_new(void (*track)(void *arg), void *arg) {
  make_owner_class();
  auto *c = (t_circlecaption *)object_alloc(s_owner_class);
  if (!c) return nullptr;
  c->mode = 0;
  c->track = track;
  c->arg = arg;
  c->title = new std::string;
  c->colour = {1, 1, 1, 1};
  c->radius = 5;
  c->grey = 0.3;
  c->visible = 0;
  c->window = jdesktopui_new(&c->ob, 0, t_rect{100, 100, 100, 100});
  // Without a window there is no timer either. The object is still returned, and the show, hide
  // and track calls then do nothing.
  c->timer = c->window ? jdesktopui_createtimer(c->window, gensym("track"), 0) : nullptr;
  return c;
}

void circlecaption_free(t_circlecaption *c) {
  if (c) object_free(c);
}

void circlecaption_show(t_circlecaption *c, t_rect rect, const char *title, t_jrgba colour, double radius,
                        double grey) {
  if (!c || !c->window) return;
  *c->title = title ? title : "";
  c->colour = colour;
  c->radius = radius;
  c->grey = grey;
  jdesktopui_setrect(c->window, rect);
  jdesktopui_setvisible(c->window, 1);
  c->visible = 1;
  jdesktopui_redraw(c->window);
}

void circlecaption_hide(t_circlecaption *c) {
  if (!c || !c->window) return;
  jdesktopui_setvisible(c->window, 0);
  c->visible = 0;
}

// Answers from the flag that show and hide maintain; the window itself is not asked.
t_qor_int circlecaption_isvisible(const t_circlecaption *c) { return c && c->visible; }
// The pointer belongs to the caption's own string, so it holds only until the next
// circlecaption_show or the free.
const char *circlecaption_title(const t_circlecaption *c) { return c ? c->title->c_str() : ""; }
t_jdesktopui *circlecaption_window(t_circlecaption *c) { return c ? c->window : nullptr; }

void circlecaption_starttrack(t_circlecaption *c, t_qor_int interval) {
  if (c && c->timer) jdesktopui_starttimer(c->timer, interval);
}
void circlecaption_stoptrack(t_circlecaption *c) {
  if (c && c->timer) jdesktopui_stoptimer(c->timer, 0);
}

// ---- Geometry ----------------------------------------------------------------------

int circletrack_segment_of_offset(double dx, double dy) {
  // With the arguments in this order the angle is 0 straight down and grows towards the right,
  // since y points down. Straight right is pi/2 and straight up is pi.
  const double angle = atan2(dx, dy);
  // Adding pi and scaling by 3/pi turns the full circle into 0 to 6, one unit per segment, counted
  // anticlockwise from the top. Straight right gives floor(4.5) = 4.
  const int k = (int)floor((angle + kPi) * 3 / kPi);
  // Subtracting from 5 makes the count clockwise, so straight right (4) is segment 1. Straight up
  // gives 6, which wraps to 0 and becomes segment 5. The exact centre has angle 0, so k is 3 and
  // the answer is segment 2.
  return 5 - ((k % 6) + 6) % 6;
}

int circletrack_segment_at(double x, double y, double w, double h, t_qor_int t) {
  // t / 2 is an integer division, as in track_paint, so the hit test and the drawn ring share one
  // centre. A width of 100 with thickness 8 gives 46 + 4 = 50; thickness 7 gives 46.5 + 3 = 49.5.
  const double cx = (w - t) / 2 + t / 2, cy = (h - t) / 2 + t / 2;
  return circletrack_segment_of_offset(x - cx, y - cy);
}

// The result is the point that the menu opens to the left of. For a box 80 high at (200, 100) and
// a menu 60 high, segment 3 gives (205, 215), segment 4 gives (180, 145) and segment 5 gives (180,
// 70).
void circletrack_menu_position(int segment, int sx, int sy, double h, int mh, double *x, double *y) {
  double px = 0, py = 0;
  if (segment == 3) {
    px = sx + 5;
    py = sy + h + 35;
  } else if (segment == 4) {
    px = sx - 20;
    py = sy + 35 + h / 2 - mh / 2;
  } else if (segment == 5) {
    px = sx - 20;
    py = sy + 30 - mh;
  }
  // Either output may be null when the caller wants only the other.
  if (x) *x = px;
  if (y) *y = py;
}

// ---- The box -----------------------------------------------------------------------

namespace {

void redraw(t_circletrack *x) { jbox_redraw(&x->t_box); }

t_rect rect_in(t_circletrack *x, t_object *view) {
  t_rect r{};
  jbox_get_rect_for_view(&x->t_box.b_ob, view, &r);
  return r;
}

void free_paths(t_circletrack *x) {
  for (t_jpath *&p : x->t_paths) {
    jgraphics_path_destroy(p);
    // Clearing the slot makes the next paint rebuild the arcs, since it tests t_paths[0], and
    // keeps a second call from destroying a path twice.
    p = nullptr;
  }
}

void track_paint(t_circletrack *x, t_object *view) {
  // The ring shows while the pointer is over the box, and also while a menu is open, when the
  // pointer may have left.
  if (!x->t_hover && !x->t_popupdepth) return;
  t_jgraphics *g = patcherview_get_jgraphics(view);
  if (!g) return;
  const t_rect r = rect_in(x, view);
  const double w = r.width, h = r.height;
  const t_qor_int t = x->t_thickness;
  const double half = (double)(t / 2);
  // The arcs are kept between paints and rebuilt when the box size differs from the cached one or
  // none exist yet.
  if (w != x->t_cachedwidth || h != x->t_cachedheight || !x->t_paths[0]) {
    free_paths(x);
    for (int i = 0; i < kSegments; ++i) {
      jgraphics_new_path(g);
      // Segment 0 runs from -90 to -30 degrees, which is 12 to 2 o'clock with y pointing down.
      // This has to agree with circletrack_segment_of_offset, or the lit arc would not be the one
      // under the pointer.
      jgraphics_ovalarc(g, (w - t) / 2 + half, (h - t) / 2 + half, (w - t) / 2, (h - t) / 2, i * kPi / 3 - kPi / 2,
                        (i + 1) * kPi / 3 - kPi / 2);
      x->t_paths[i] = jgraphics_copy_path(g);
    }
    // Drops the last arc from the context, which would otherwise be stroked in grey along with the
    // ellipse below.
    jgraphics_new_path(g);
    x->t_cachedwidth = w;
    x->t_cachedheight = h;
  }
  jgraphics_set_line_width(g, (double)t);
  // Inset by half the line width so the stroke stays within the box: at width 100 and thickness 8
  // the ellipse spans 4 to 96 and its stroke 0 to 100.
  jgraphics_ellipse(g, half, half, w - t, h - t);
  jgraphics_set_source_rgba(g, 0.5, 0.5, 0.5, 0.6);
  jgraphics_stroke(g);
  if (x->t_segment >= 0 && x->t_segment < kSegments && x->t_paths[x->t_segment]) {
    jgraphics_append_path(g, x->t_paths[x->t_segment]);
    jgraphics_set_source_jrgba(g, &kLooks[x->t_segment].colour);
    jgraphics_stroke(g);
  }
}

// The box's top left corner in the view (presentation or patching), on screen.
void screen_corner(t_circletrack *x, t_object *view, int32_t *sx, int32_t *sy) {
  const t_rect r = rect_in(x, view);
  double cx = r.x, cy = r.y;
  *sx = *sy = 0;
  // With no view the corner stays at (0, 0).
  if (view) object_method(view, gensym("canvastoscreen"), &cx, &cy, sx, sy);
}

// The caller owns the menu and destroys it. Item ids are the index plus one, so they run from 1 to
// 3.
t_jpopupmenu *make_menu(int s) {
  t_jpopupmenu *menu = jpopupmenu_create();
  jpopupmenu_setcolors(menu, t_jrgba{0.88, 0.88, 0.88, 1}, t_jrgba{0.3, 0.3, 0.3, 1}, t_jrgba{1, 1, 1, 1},
                       t_jrgba{0.4, 0.4, 0.4, 1});
  jpopupmenu_setheadercolor(menu, &kLooks[s].colour);
  t_jfont *font = jfont_create("Arial", 0, 1, 11.5);
  jpopupmenu_setfont(menu, font);
  jfont_destroy(font);
  jpopupmenu_addheader(menu, kLooks[s].title);
  for (int i = 0; i < 3; ++i)
    if (kLooks[s].items[i]) jpopupmenu_additem(menu, i + 1, kLooks[s].items[i], nullptr, 0, 0, nullptr);
  return menu;
}

// Brings caption and menu in line with t_segment, which callers set first. With closing set and a
// menu up, it only asks that menu to close; otherwise it hides the caption, shows it, or runs the
// menu until it is dismissed.
void act(t_circletrack *x, t_object *view, bool open, bool closing) {
  if (closing && x->t_menu) {
    // t_reopen doubles as a mark that closing was already asked for, so further moves during the
    // same popup do not ask again.
    if (!x->t_reopen) {
      jpopupmenu_closeall();
      x->t_reopen = 1;
    }
    return;
  }
  const int s = x->t_segment;
  if (s < 3 || s >= kSegments) {
    circlecaption_hide(x->t_caption);
    return;
  }
  const t_rect r = rect_in(x, view);
  int32_t sx = 0, sy = 0;
  screen_corner(x, view, &sx, &sy);
  if (!open) {
    // The caption is 100 wide and centred 3 pixels below the box: a box 140 wide at sx 200 puts it
    // at 200 + 70 - 50 = 220.
    circlecaption_show(x->t_caption, t_rect{sx + r.width / 2 - 50, sy + r.height + 3, 100, 18}, kLooks[s].title,
                       kLooks[s].colour, 5, 0.3);
    return;
  }
  circlecaption_hide(x->t_caption);
  x->t_view = view;
  // Keeps track_paint drawing the ring for as long as the popup call below runs.
  ++x->t_popupdepth;
  x->t_menu = make_menu(s);
  t_qor_int mw = 0, mh = 0;
  jpopupmenu_estimatesize(x->t_menu, &mw, &mh);
  circletrack_menu_position(s, sx, sy, r.height, (int)mh, &x->t_popupx, &x->t_popupy);
  // The timer must be started before the popup call, which does not return until the menu closes.
  // In the meantime track_timer is what follows the pointer.
  circlecaption_starttrack(x->t_caption, 50);
  // Cleared before the popup so that a value of 1 afterwards can only come from a segment change
  // made while this menu was up.
  x->t_reopen = 0;
  jpopupmenu_popup_leftofpt(x->t_menu, x->t_popupx, x->t_popupy, 0, 0);
  circlecaption_stoptrack(x->t_caption);
  --x->t_popupdepth;
  jpopupmenu_destroy(x->t_menu);
  // A null t_menu tells track_move and track_mouseleave that the popup is over; together with
  // t_reopen it lets the next move open the new segment's menu.
  x->t_menu = nullptr;
  // A leave during the popup clears only t_inside, so the ring is taken down here instead.
  if (!x->t_inside) {
    x->t_hover = 0;
    redraw(x);
  }
}

void track_move(t_circletrack *x, t_object *view, t_pt pt, t_qor_int modifiers) {
  const t_rect r = rect_in(x, view);
  const int s = circletrack_segment_at(pt.x, pt.y, r.width, r.height, x->t_thickness);
  // A move within the same segment is ignored, except when a menu was closed for a segment change
  // and its successor has yet to open.
  if (s == x->t_segment && !(x->t_reopen && !x->t_menu)) return;
  x->t_segment = s;
  // Say the menu of segment 3 is up and the pointer reaches 4: t_segment becomes 4, the menu is
  // told to close and t_reopen is set. The next move after the popup returns passes the test above
  // and opens the menu of 4. Dragging with the left button opens menus too.
  act(x, view, (modifiers & kLeftButton) || x->t_reopen, x->t_menu != nullptr);
  redraw(x);
}

void track_mousedown(t_circletrack *x, t_object *view, t_pt pt, t_qor_int) {
  const t_rect r = rect_in(x, view);
  const int s = circletrack_segment_at(pt.x, pt.y, r.width, r.height, x->t_thickness);
  if (s != x->t_segment) {
    x->t_segment = s;
    redraw(x);
  }
  // A press opens a menu only when none is up; otherwise act merely shows the caption again.
  act(x, view, x->t_menu == nullptr, false);
}

void track_mouseenter(t_circletrack *x, t_object *, t_pt, t_qor_int) {
  x->t_inside = x->t_hover = 1;
  redraw(x);
}

void track_mouseleave(t_circletrack *x, t_object *, t_pt, t_qor_int) {
  // While a menu is open the segment and the ring must survive, since the pointer has usually gone
  // to the menu. act tidies up once the popup returns.
  if (!x->t_menu) {
    circlecaption_hide(x->t_caption);
    x->t_hover = 0;
    x->t_segment = -1;
    x->t_reopen = 0;
    redraw(x);
  }
  x->t_inside = 0;
}

void track_mouseup(t_circletrack *x, t_object *, t_pt, t_qor_int) {
  // Covers a drag released outside the box, where no further leave need arrive to take the ring
  // down.
  if (!x->t_menu && !x->t_inside) {
    x->t_hover = 0;
    redraw(x);
  }
}

// The menu's loop holds the pointer: every 50 ms the ring follows it.
void track_timer(void *arg) {
  auto *x = (t_circletrack *)arg;
  // act stores t_view before it starts the timer, so the conversion below uses the view the menu
  // was opened in.
  if (jmouse_getobject() == &x->t_box.b_ob && x->t_view) {
    int32_t gx = 0, gy = 0;
    jmouse_getposition_global(&gx, &gy);
    double cx = 0, cy = 0;
    // The two inputs travel as pointer-sized integers because object_method passes its arguments
    // untyped.
    object_method(x->t_view, gensym("screentocanvas"), (void *)(intptr_t)gx, (void *)(intptr_t)gy, &cx, &cy);
    if (!x->t_inside) {
      x->t_inside = x->t_hover = 1;
      redraw(x);
    }
    const t_rect r = rect_in(x, x->t_view);
    // Canvas coordinates are made relative to the box, as a real mouse event's would be. No
    // modifiers are passed, so a tick cannot pose as a drag with the button held.
    track_move(x, x->t_view, t_pt{cx - r.x, cy - r.y}, 0);
  } else if (x->t_inside) {
    track_mouseleave(x, x->t_view, t_pt{0, 0}, 0);
  }
}

// Indexes outside -1..5 would reach past the segment tables: clamped.
void track_int(t_circletrack *x, t_qor_int n) {
  // Clamped before narrowing to 32 bits, so a huge value cannot wrap into range: 7 becomes 5 and
  // -4 becomes -1.
  x->t_segment = (int32_t)(n < -1 ? -1 : n > 5 ? 5 : n);
  redraw(x);
}

void track_assist(t_circletrack *, void *, long m, long a, char *s) {
  if (s) strcpy(s, m == 1 && a == 0 ? "Messages in" : "");
}

void *track_new(t_symbol *, long argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  auto *x = (t_circletrack *)object_alloc(s_track_class);
  if (!x) return nullptr;
  if (jbox_new(&x->t_box, 327759, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->t_box.b_firstin = &x->t_box.b_ob;
  x->t_segment = -1;
  x->t_hover = x->t_popupdepth = x->t_reopen = x->t_inside = 0;
  x->t_thickness = 8;
  // free_paths walks all six slots, so they must be null before the first paint.
  for (t_jpath *&p : x->t_paths) p = nullptr;
  x->t_cachedwidth = x->t_cachedheight = 0;
  x->t_popupx = x->t_popupy = 0;
  x->t_view = nullptr;
  x->t_menu = nullptr;
  // May be null on failure; the caption functions accept that, and the box then works without a
  // caption or pointer tracking.
  x->t_caption = circlecaption_new(track_timer, x);
  // Runs after the defaults are set, so a saved thickness replaces the 8 above.
  attr_dictionary_process(x, d);
  jbox_ready(&x->t_box);
  return x;
}

void track_free(t_circletrack *x) {
  free_paths(x);
  // The caption's timer calls back with this box as its argument, so it has to stop before the box
  // is torn down.
  circlecaption_free(x->t_caption);
  x->t_caption = nullptr;
  jbox_free(&x->t_box);
}

}  // namespace

void circletrack_initclass(void) {
  static std::once_flag once;
  std::call_once(once, [] {
    t_class *c = class_new("circletrack", M(track_new), M(track_free), sizeof(t_circletrack), nullptr, A_GIMME, 0);
    c->c_flags |= QOR_CLASS_TAKESDICT;
    jbox_initclass(c, 0);
    class_addmethod(c, M(track_paint), "paint", A_CANT, 0);
    class_addmethod(c, M(track_mouseenter), "mouseenter", A_CANT, 0);
    class_addmethod(c, M(track_mouseleave), "mouseleave", A_CANT, 0);
    class_addmethod(c, M(track_move), "mousemove", A_CANT, 0);
    class_addmethod(c, M(track_move), "mousedrag", A_CANT, 0);
    class_addmethod(c, M(track_mousedown), "mousedown", A_CANT, 0);
    class_addmethod(c, M(track_mouseup), "mouseup", A_CANT, 0);
    class_addmethod(c, M(track_int), "int", A_INT, 0);
    class_addmethod(c, M(track_assist), "assist", A_CANT, 0);
    class_addattr(c, attr_offset_new("thickness", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(t_circletrack, t_thickness)));
    t_atom rect[4];
    // Gives new boxes a default rectangle at (0, 0), 100 wide and 80 high.
    for (int i = 0; i < 4; ++i) atom_setfloat(rect + i, i < 2 ? 0 : i == 2 ? 100 : 80);
    dictionary_appendatoms(dictionary_prototypefromclass(c), gensym("patching_rect"), 4, rect);
    class_register(gensym("box"), c);
    s_track_class = c;
  });
}
