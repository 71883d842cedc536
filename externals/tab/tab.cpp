// The "tab" box: a row of segments named by "tabs", one of them active.
// "int" chooses a segment by index (-1 none), "symbol" by name, "next" and
// "prev" the neighbours; each sets "activetab" and "activetabname", which
// attached clients hear as attribute changes ("set" shows one silently). A press on a segment chooses it and calls the drag callback
// ("setdragcallback") with the segment's name and the pointer's horizontal
// offset in the box; the end of the press calls it with no name.
#include <string>
#include <vector>

#include "../uibox.h"

using uibox::M;

namespace {

// The name is null at the end of a press, so a callback has to test it before use.
typedef void (*t_tab_dragcallback)(void *arg, t_symbol *name, double x);

struct t_tab {
  t_jbox box;
  // Held by pointer because object_alloc runs no C++ constructors; tab_new creates the vector and
  // tab_free deletes it.
  std::vector<t_symbol *> *tabs;
  t_qor_int activetab;
  t_symbol *activetabname;
  t_qor_int mode, rounded, valign, segmented, border;
  t_jrgba textcolor, tabcolor, htextcolor, htabcolor, clicktextcolor, clicktabcolor, hovertextcolor, hovertabcolor,
      borderoncolor;
  t_tab_dragcallback drag;
  void *dragarg;
  // Set only by a press that landed on a segment; without it, drags and releases are ignored.
  char pressed;
};

t_class *s_tab = nullptr;

t_qor_int count_of(t_tab *x) { return (t_qor_int)x->tabs->size(); }

// Scales the offset to an index and cuts off the fraction: with 4 segments over 200, an offset of
// 120 gives 2.4 and so segment 2. Offsets outside the box count as the nearest end, so 200 gives 3
// and -10 gives 0. The result is -1 only without segments or width.
t_qor_int segment_at(t_tab *x, double px, double width) {
  const t_qor_int n = count_of(x);
  if (n <= 0 || width <= 0) return -1;
  t_qor_int i = (t_qor_int)(px * n / width);
  return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

t_qor_err tab_settabs(t_tab *x, t_object *, t_qor_int ac, t_atom *av) {
  // The new list replaces the old one, and an empty list leaves no segments.
  x->tabs->clear();
  for (t_qor_int i = 0; i < ac; i++) {
    if (atom_gettype(av + i) == A_SYM) {
      x->tabs->push_back(atom_getsym(av + i));
    } else {
      // Names that aren't symbols are turned into text, so the number 3 names a segment "3". The
      // text is a new block and is freed once the symbol is made.
      char *text = uibox::atoms_text(1, av + i);
      x->tabs->push_back(gensym(text ? text : ""));
      if (text) sysmem_freeptr(text);
    }
  }
  jbox_redraw(&x->box);
  return QOR_ERR_NONE;
}

t_qor_err tab_gettabs(t_tab *x, t_object *, t_qor_int *ac, t_atom **av) {
  char allocated = 0;
  const t_qor_int n = count_of(x);
  // At least one atom is asked for even when there are no segments; the count is then set to the
  // true number, 0.
  if (atom_alloc_array(n ? n : 1, ac, av, &allocated)) return QOR_ERR_OUT_OF_MEM;
  for (t_qor_int i = 0; i < n; i++) atom_setsym(*av + i, (*x->tabs)[(size_t)i]);
  *ac = n;
  return QOR_ERR_NONE;
}

// The box's width in the view, else its patching width.
double width_of(t_tab *x, t_object *view) {
  t_rect r = uibox::local_rect(&x->box.b_ob, view);
  // Keeps presses working where the view gives no width, since segment_at finds no segment in a
  // width of 0.
  if (r.width <= 0) jbox_get_patching_rect(&x->box.b_ob, &r);
  return r.width;
}

// Chooses the segment; the attribute setters tell the attached clients.
void choose(t_tab *x, t_qor_int index) {
  if (index < 0 || index >= count_of(x)) return;
  // The name is set before the index, so that by the time activetab changes, activetabname already
  // matches it.
  object_attr_setsym(x, gensym("activetabname"), (*x->tabs)[(size_t)index]);
  object_attr_setlong(x, gensym("activetab"), index);
  jbox_redraw(&x->box);
}

// -1 leaves no segment chosen.
void tab_int(t_tab *x, long n) {
  // -1 needs its own path because choose ignores every index outside the list.
  if (n == -1) {
    object_attr_setsym(x, gensym("activetabname"), gensym(""));
    object_attr_setlong(x, gensym("activetab"), -1);
    jbox_redraw(&x->box);
    return;
  }
  choose(x, (t_qor_int)n);
}

// Shows the segment as chosen without telling the clients.
void tab_set(t_tab *x, long n) {
  if (n < -1 || n >= count_of(x)) return;
  // The fields are written directly, since object_attr_setlong and object_attr_setsym would tell
  // the clients. As no setter runs, both fields have to be kept in step here.
  x->activetab = (t_qor_int)n;
  x->activetabname = n >= 0 ? (*x->tabs)[(size_t)n] : gensym("");
  jbox_redraw(&x->box);
}

// The following or preceding segment, round the ends.
void step(t_tab *x, t_qor_int by) {
  const t_qor_int n = count_of(x);
  // Adding n keeps the sum from going below 0 when stepping back. With 3 segments, next from 2
  // gives 6 % 3 = 0 and prev from 0 gives 2 % 3 = 2. With none chosen, next starts from -1 and
  // reaches the first, while prev starts from 0 and reaches the last.
  if (n > 0) choose(x, ((x->activetab < 0 ? (by > 0 ? -1 : 0) : x->activetab) + by + n) % n);
}
void tab_next(t_tab *x) { step(x, 1); }
void tab_prev(t_tab *x) { step(x, -1); }

void tab_symbol(t_tab *x, t_symbol *s) {
  // Symbols are compared by pointer. Of two segments with the same name the first is chosen, and
  // an unknown name changes nothing.
  for (t_qor_int i = 0; i < count_of(x); i++)
    if ((*x->tabs)[(size_t)i] == s) return choose(x, i);
}

void tab_setdragcallback(t_tab *x, t_tab_dragcallback fn, void *arg) {
  x->drag = fn;
  x->dragarg = arg;
}

void tab_mousedown(t_tab *x, t_object *view, t_pt pt, t_qor_int) {
  t_qor_int i = segment_at(x, pt.x, width_of(x, view));
  if (i < 0) return;
  x->pressed = 1;
  // A press on the active segment doesn't set the attributes again, but the callback below still
  // hears of it.
  if (i != x->activetab) choose(x, i);
  if (x->drag) x->drag(x->dragarg, (*x->tabs)[(size_t)i], pt.x);
}

// Dragging reports the segment under the pointer without choosing it. Past the ends the name stays
// that of the end segment, while the offset is passed on as it is.
void tab_mousedrag(t_tab *x, t_object *view, t_pt pt, t_qor_int) {
  if (!x->pressed || !x->drag) return;
  t_qor_int i = segment_at(x, pt.x, width_of(x, view));
  if (i >= 0) x->drag(x->dragarg, (*x->tabs)[(size_t)i], pt.x);
}

void tab_mouseup(t_tab *x, t_object *, t_pt, t_qor_int) {
  if (!x->pressed) return;
  // Cleared before the callback, so that the press is already over when the callback runs.
  x->pressed = 0;
  if (x->drag) x->drag(x->dragarg, nullptr, 0);
}

void tab_paint(t_tab *x, t_object *view) {
  t_jgraphics *g = patcherview_get_jgraphics(view);
  const t_qor_int n = count_of(x);
  if (!g || n <= 0) return;
  t_rect r = uibox::local_rect(&x->box.b_ob, view);
  // Equal shares, as in segment_at, so a press finds the segment drawn there. In a box 200 wide
  // with 4 segments, segment 1 is drawn from 51 to 99, and neighbours stand 2 apart.
  const double w = r.width / n;
  for (t_qor_int i = 0; i < n; i++) {
    const bool on = i == x->activetab;
    t_rect s{r.x + i * w + 1, r.y + 1, w - 2, r.height - 2};
    // rounded is only a switch here: any value above 0 gives a corner of 4.
    uibox::fill_rect(g, s, on ? &x->htabcolor : &x->tabcolor, x->rounded > 0 ? 4 : 0);
    uibox::draw_text(g, &x->box.b_ob, (*x->tabs)[(size_t)i]->s_name, on ? &x->htextcolor : &x->textcolor, s,
                     JTEXTLAYOUT_HCENTRED | JTEXTLAYOUT_VCENTRED, JTEXTLAYOUT_ONELINE);
  }
}

void *tab_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = uibox::box_alloc<t_tab>(s_tab, QOR_BOX_NOBORDER | QOR_BOX_GROWBOTH, argc, argv);
  if (!x) return nullptr;
  // The vector has to exist before box_ready, because "tabs" in the box dictionary runs
  // tab_settabs, which clears and fills it.
  x->tabs = new std::vector<t_symbol *>;
  x->activetabname = gensym("");
  x->textcolor = {0.45, 0.45, 0.45, 1};
  x->tabcolor = {0.8, 0.8, 0.8, 1};
  x->htextcolor = {1, 1, 1, 1};
  x->htabcolor = {0.6, 0.6, 0.6, 1};
  return uibox::box_ready(x, argc, argv);
}

void tab_free(t_tab *x) {
  jbox_free(&x->box);
  delete x->tabs;
}

}  // namespace

UIBOX_MAIN(tab_main);

void tab_main(void *) {
  t_class *c = uibox::box_class("tab", M(tab_new), M(tab_free), sizeof(t_tab), QOR_BOX_FONTATTRS);
  class_addmethod(c, M(tab_paint), "paint", A_CANT, 0);
  class_addmethod(c, M(tab_mousedown), "mousedown", A_CANT, 0);
  class_addmethod(c, M(tab_mousedrag), "mousedrag", A_CANT, 0);
  class_addmethod(c, M(tab_mouseup), "mouseup", A_CANT, 0);
  class_addmethod(c, M(tab_int), "int", A_INT, 0);
  class_addmethod(c, M(tab_symbol), "symbol", A_SYM, 0);
  class_addmethod(c, M(tab_set), "set", A_INT, 0);
  class_addmethod(c, M(tab_next), "next", 0);
  class_addmethod(c, M(tab_prev), "prev", 0);
  // A_CANT because a function pointer and its argument can come only from code, not from a typed
  // message.
  class_addmethod(c, M(tab_setdragcallback), "setdragcallback", A_CANT, 0);
  // The names live in a vector and not at a fixed offset in the struct, so this attribute works
  // through its own getter and setter and not through uibox::attr.
  class_addattr(c, attribute_new("tabs", gensym("atom"), 0, M(tab_gettabs), M(tab_settabs)));
  uibox::attr(c, "activetab", "long", offsetof(t_tab, activetab));
  uibox::attr(c, "activetabname", "symbol", offsetof(t_tab, activetabname));
  // Only the first entry spells out std::pair; the list takes its element type from it.
  for (auto [name, offset] : {std::pair{"mode", offsetof(t_tab, mode)}, {"rounded", offsetof(t_tab, rounded)},
                              {"valign", offsetof(t_tab, valign)}, {"segmented", offsetof(t_tab, segmented)},
                              {"border", offsetof(t_tab, border)}})
    uibox::attr(c, name, "long", (long)offset);
  for (auto [name, offset] :
       {std::pair{"textcolor", offsetof(t_tab, textcolor)}, {"tabcolor", offsetof(t_tab, tabcolor)},
        {"htextcolor", offsetof(t_tab, htextcolor)}, {"htabcolor", offsetof(t_tab, htabcolor)},
        {"clicktextcolor", offsetof(t_tab, clicktextcolor)}, {"clicktabcolor", offsetof(t_tab, clicktabcolor)},
        {"hovertextcolor", offsetof(t_tab, hovertextcolor)}, {"hovertabcolor", offsetof(t_tab, hovertabcolor)},
        {"borderoncolor", offsetof(t_tab, borderoncolor)}})
    uibox::attr(c, name, "float64", (long)offset, 4, M(jgraphics_attr_setrgba));
  uibox::default_size(c, 200, 22);
  class_register(gensym("box"), c);
  s_tab = c;
}
