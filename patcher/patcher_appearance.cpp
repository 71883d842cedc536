// Colours, grid, rectangles, zoom and window options of a patcher: setters
// store the value and raise a notice; with a view, the rectangle, zoom and
// presentation belong to the view.
#include "patcher/patcher_appearance.h"

#include <stdio.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_color.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_attrs_private.h"
#include "settings/defaults.h"
#include "patcher/patcher_hooks.h"
#include "patcher/ui_services.h"

namespace {

// One colour shared by all patchers, not a field of a patcher. These numbers hold until a default
// is read or a setter replaces them.
t_jrgba s_boguscolor = {0.73, 0.62, 0.52, 0.35};
// Set before the lookup is tried, so a missing or unreadable default is not looked up again on the
// next call.
bool s_boguscolor_read = false;

bool has_values(t_qor_int ac, t_atom *av) { return ac > 0 && av; }

// Converts the atoms into the field; false when they are no colour.
bool convert(t_jrgba *field, t_qor_int ac, t_atom *av) { return atoms_to_jrgba(ac, av, field) == QOR_ERR_NONE; }

// Atoms that are no colour cause no notice but still count as success, so a caller can't tell from
// the result whether the colour was taken.
t_qor_err set_colour(t_jpatcher *x, t_jrgba *field, t_qor_int ac, t_atom *av, t_symbol *notice) {
  if (convert(field, ac, av)) jpatcher_patchernotify(x, notice);
  return QOR_ERR_NONE;
}

// A cord colour default: the views repaint the cords drawn in it.
t_qor_err set_cordcolour(t_jpatcher *x, t_jrgba *field, t_qor_int ac, t_atom *av) {
  if (!convert(field, ac, av)) return QOR_ERR_NONE;
  // The patcher itself gets no notice here; each line is announced separately with ps_linechanged.
  for (t_object *line : jpatcher_snapshot(x->p_lines)) jpatcher_linenotify(x, line, ps_linechanged);
  return QOR_ERR_NONE;
}

// The value is narrowed to a char, so only small numbers survive: 256 would be stored as 0. A null
// notice stores the value silently, as the toolbar and status bar switches do.
t_qor_err set_char(t_jpatcher *x, char *field, t_qor_int ac, t_atom *av, t_symbol *notice) {
  if (!has_values(ac, av)) return QOR_ERR_GENERIC;
  *field = (char)atom_getlong(av);
  if (notice) jpatcher_patchernotify(x, notice);
  return QOR_ERR_NONE;
}

// A toolbar id names no toolbar, or one whose flags have bit 0 clear.
bool toolbar_hides_statusbar(t_symbol *id) {
  if (!id || !id->s_name[0]) return true;
  t_qor_int flags = 0;
  // Flags of 2 have bit 0 clear and give true, flags of 3 give false. If the hook doesn't know the
  // id, the answer is false and the status bar is left as it is.
  return patcherhook_toolbar_getflags(id, &flags) == QOR_ERR_NONE && !(flags & 1);
}

void setbglock_msg(t_jpatcher *x, t_qor_int flag) { jpatcher_setbglocked(x, flag); }

void inspector_rect_msg(t_jpatcher *, t_rect *r) {
  // The order is left, top, width, height, so the right edge lies at 100 + 560 = 660 and the
  // bottom at 100 + 500 = 600.
  if (r) *r = {100, 100, 560, 500};
}

void inspector_color_msg(t_jpatcher *, t_jrgba *c) {
  // The decimal point in 255. matters: with integers each quotient would be 0. As written, 243 /
  // 255. gives about 0.953.
  if (c) *c = {243 / 255., 237 / 255., 235 / 255., 1};
}

void inspector_title_msg(t_jpatcher *x, t_symbol **title) {
  if (!title) return;
  char text[1024];
  // A patcher named "foo" gets "foo inspector". A longer name is cut to fit the buffer, and
  // snprintf still ends the text with a zero.
  snprintf(text, sizeof text, "%s inspector", x->p_name ? x->p_name->s_name : "");
  *title = gensym(text);
}

void inspector_customize_msg(t_jpatcher *, t_object *inspector) {
  if (inspector) object_attr_setlong(inspector, gensym("name_width"), 260);
}

void inspector_fontattr_msg(t_jpatcher *, t_symbol **name, t_symbol **size, t_symbol **face) {
  // The answers are names of attributes, not the font values themselves. Each output is optional.
  if (name) *name = gensym("default_fontname");
  if (size) *size = gensym("default_fontsize");
  if (face) *face = gensym("default_fontface");
}

void inspector_toolbarid_msg(t_jpatcher *, t_symbol **id) {
  if (id) *id = gensym("patcherinspector");
}

}  // namespace

// ---- Colours ----------------------------------------------------------------

void jpatcher_setbgcolor(t_jpatcher *x, double r, double g, double b, double a) {
  if (!x) return;
  // The components are stored as they come, with no clamping to the range 0 to 1.
  x->p_bgcolor = {r, g, b, a};
  jpatcher_patchernotify(x, ps_bgcolor);
}

// The first call looks for a default and later calls return the stored colour. Passing null is
// allowed and just makes sure that the default has been read.
void jpatcher_get_boguscolor(t_jrgba *colour) {
  if (!s_boguscolor_read) {
    s_boguscolor_read = true;
    t_object *defaults = defaults_getinstance();
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    // The call returns 0 on success and allocates the atoms, since av goes in as null; they are
    // freed below.
    if (defaults && !object_attr_getvalueof(defaults, gensym("jpatcher_boguscolor"), &ac, &av) && av) {
      t_qor_int n = ac;
      t_atom *values = av;
      // The default may arrive as one object that wraps the components. Then values points to that
      // object's atoms, while av still points to the outer atom, which is why only av is freed.
      if (ac == 1 && av[0].a_type == A_OBJ && av[0].a_w.w_obj)
        object_method(av[0].a_w.w_obj, gensym("getatoms"), &n, &values);
      atoms_to_jrgba(n, values, &s_boguscolor);
      sysmem_freeptr(av);
    }
  }
  if (colour) *colour = s_boguscolor;
}

// Leaves *colour untouched whenever no usable default is found, so the caller has to put its
// fallback there first.
void jpatcher_getdefaultcolor(t_jpatcher *x, t_symbol *attrname, t_jrgba *colour) {
  t_atom value;
  if (!x || !attrname || !colour || defaults_getatom(defaults_getinstance(), ps_jpatcher, attrname, &value)) return;
  // A plain value counts as one atom and fails the test for four below, so in effect only an atom
  // array with at least four entries sets the colour. Further entries are ignored.
  t_qor_int n = 1;
  t_atom *av = &value;
  if (atomisatomarray(&value)) atomarray_getatoms((t_atomarray *)atom_getobj(&value), &n, &av);
  if (n >= 4 && av) *colour = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
}

JPATCHER_ATTR_SET(bgcolor) {
  if (!has_values(ac, av)) return QOR_ERR_NONE;
  // Missing components keep these values, so a single 0.5 gives (0.5, 0, 0, 1): dark red and
  // opaque. The other colour attributes leave the conversion to atoms_to_jrgba instead.
  double v[4] = {0, 0, 0, 1};
  for (t_qor_int i = 0; i < 4 && i < ac; i++) v[i] = atom_getfloat(&av[i]);
  jpatcher_setbgcolor(x, v[0], v[1], v[2], v[3]);
  return QOR_ERR_NONE;
}

JPATCHER_ATTR_SET(editing_bgcolor) { return set_colour(x, &x->p_editing_bgcolor, ac, av, ps_bgcolor); }
JPATCHER_ATTR_SET(edit_framecolor) { return set_colour(x, &x->p_edit_framecolor, ac, av, ps_redraw); }
JPATCHER_ATTR_SET(locked_iocolor) { return set_colour(x, &x->p_locked_iocolor, ac, av, ps_redraw); }
JPATCHER_ATTR_SET(unlocked_iocolor) { return set_colour(x, &x->p_unlocked_iocolor, ac, av, ps_redraw); }
JPATCHER_ATTR_SET(default_plcolor) { return set_cordcolour(x, &x->p_default_plcolor, ac, av); }
JPATCHER_ATTR_SET(default_sigplcolor) { return set_cordcolour(x, &x->p_default_sigplcolor, ac, av); }
JPATCHER_ATTR_SET(default_matrixplcolor) { return set_cordcolour(x, &x->p_default_matrixplcolor, ac, av); }

JPATCHER_ATTR_GET(boguscolor) {
  t_jrgba c;
  jpatcher_get_boguscolor(&c);
  // Passing the address of red as an array of four relies on the members of t_jrgba being doubles
  // that lie next to each other in the order red, green, blue, alpha.
  return jpatcher_answer_doubles(ac, av, &c.red, 4);
}

JPATCHER_ATTR_SET(boguscolor) {
  jpatcher_get_boguscolor(nullptr);  // the Object Defaults' value is read before it is replaced
  return set_colour(x, &s_boguscolor, ac, av, ps_redraw);
}

void jpatcher_brgba(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (x && convert(&x->p_bgcolor, argc, argv)) jpatcher_patchernotify(x, ps_redraw);
}

void jpatcher_brgb(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv) {
  t_atom c[4];
  // The factor is 1/255, which maps 0..255 to 0..1. "brgb 255 128" becomes (1, 0.502, 0, 1): the
  // missing blue counts as 0 and alpha is fixed at 1. Components are read as integers, so a
  // fraction is lost.
  for (int i = 0; i < 3; i++) atom_setfloat(&c[i], i < argc && argv ? atom_getlong(&argv[i]) * 0.00392156862745098 : 0);
  atom_setfloat(&c[3], 1.0);
  jpatcher_brgba(x, s, 4, c);
}

// ---- Grid, rectangles and zoom ----------------------------------------------

void jpatcher_setgridsize(t_jpatcher *x, double gx, double gy) {
  // Setting the same size again sends no notice.
  if (!x || (gx == x->p_gridsize[0] && gy == x->p_gridsize[1])) return;
  // Each axis is checked on its own, and a value of 1 or less leaves that axis as it was. With a
  // grid of 15 by 15, a request for (0, 20) gives 15 by 20.
  if (gx > 1) x->p_gridsize[0] = gx;
  if (gy > 1) x->p_gridsize[1] = gy;
  jpatcher_patchernotify(x, ps_snaptogrid);
}

JPATCHER_ATTR_SET(gridsize) {
  if (!x || !has_values(ac, av)) return QOR_ERR_GENERIC;
  // Sizes are cut to whole numbers before the check in jpatcher_setgridsize, so 15.9 becomes 15,
  // and 1.5 becomes 1 and is ignored. A single value is used for both axes.
  const double gx = (double)(t_qor_int)atom_getfloat(&av[0]);
  const double gy = ac > 1 ? (double)(t_qor_int)atom_getfloat(&av[1]) : gx;
  jpatcher_setgridsize(x, gx, gy);
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_setrect(t_jpatcher *x, double left, double top, double width, double height) {
  if (!x) return QOR_ERR_GENERIC;
  const t_rect r = {left, top, width, height};
  // With a view, the rectangle goes to the first view only and p_defrect keeps its old value.
  // jpatcher_getrect makes the same choice, so a value set through one is looked up in the same
  // place by the other.
  if (t_object *view = jpatcher_getfirstview(x)) return patcherview_set_rect(view, &r);
  x->p_defrect = r;
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_getrect(t_jpatcher *x, t_rect *rect) {
  if (!x || !rect) return QOR_ERR_GENERIC;
  if (t_object *view = jpatcher_getfirstview(x)) return patcherview_get_rect(view, rect);
  *rect = x->p_defrect;
  return QOR_ERR_NONE;
}

JPATCHER_ATTR_GET(rect) {
  t_rect r;
  if (jpatcher_getrect(x, &r)) return QOR_ERR_GENERIC;
  return jpatcher_answer_doubles(ac, av, &r.x, 4);
}

JPATCHER_ATTR_SET(rect) {
  if (ac < 4 || !av) return QOR_ERR_GENERIC;
  return jpatcher_setrect(x, atom_getfloat(&av[0]), atom_getfloat(&av[1]), atom_getfloat(&av[2]),
                          atom_getfloat(&av[3]));
}

void jpatcher_setopenrect(t_jpatcher *x, double left, double top, double width, double height) {
  if (!x) return;
  // Unlike the rectangle above, this one is kept in the patcher whether or not a view exists.
  x->p_openrect = {left, top, width, height};
  jpatcher_patchernotify(x, ps_redraw);
}

JPATCHER_ATTR_SET(openrect) {
  if (ac < 4 || !av) return QOR_ERR_GENERIC;
  jpatcher_setopenrect(x, atom_getfloat(&av[0]), atom_getfloat(&av[1]), atom_getfloat(&av[2]), atom_getfloat(&av[3]));
  return QOR_ERR_NONE;
}

JPATCHER_ATTR_SET(devicewidth) {
  if (!has_values(ac, av)) return QOR_ERR_NONE;
  x->p_devicewidth = atom_getfloat(av);
  jpatcher_patchernotify(x, ps_redraw);
  return QOR_ERR_NONE;
}

void jpatcher_setzoomfactor(t_jpatcher *x, double zoom) {
  if (!x) return;
  if (jpatcher_getnumviews(x) > 0) {
    // All views get the new zoom, while jpatcher_getzoomfactor asks only the first. The stored
    // p_zoomfactor is not updated in this case; it counts only while there is no view.
    for (t_object *view : jpatcher_snapshot(x->p_views)) patcherview_set_zoomfactor(view, zoom);
    return;
  }
  x->p_zoomfactor = zoom;
}

double jpatcher_getzoomfactor(t_jpatcher *x) {
  if (!x) return 1.0;
  if (t_object *view = jpatcher_getfirstview(x)) return patcherview_get_zoomfactor(view);
  return x->p_zoomfactor;
}

JPATCHER_ATTR_GET(zoomfactor) {
  const double z = jpatcher_getzoomfactor(x);
  return jpatcher_answer_doubles(ac, av, &z, 1);
}

JPATCHER_ATTR_SET(zoomfactor) {
  if (!has_values(ac, av)) return QOR_ERR_GENERIC;
  jpatcher_setzoomfactor(x, atom_getfloat(av));
  return QOR_ERR_NONE;
}

// ---- Window options -----------------------------------------------------------

JPATCHER_ATTR_SET(enablehscroll) { return set_char(x, &x->p_enablehscroll, ac, av, gensym("enablehscroll")); }
JPATCHER_ATTR_SET(enablevscroll) { return set_char(x, &x->p_enablevscroll, ac, av, gensym("enablevscroll")); }
JPATCHER_ATTR_SET(openinpresentation) {
  // Tested here although set_char tests it too: this attribute treats missing values as success,
  // where set_char would report an error.
  if (!has_values(ac, av)) return QOR_ERR_NONE;
  return set_char(x, &x->p_openinpresentation, ac, av, ps_redraw);
}
JPATCHER_ATTR_SET(toolbarvisible) { return set_char(x, &x->p_toolbarvisible, ac, av, nullptr); }
JPATCHER_ATTR_SET(statusbarvisible) { return set_char(x, &x->p_statusbarvisible, ac, av, nullptr); }

JPATCHER_ATTR_SET(toolbarid) {
  if (!has_values(ac, av)) return QOR_ERR_GENERIC;
  t_symbol *id = atom_getsym(av);
  if (id != x->p_toolbarid) x->p_toolbarid = id;
  // Only the stored value 2 gives way to the toolbar's choice; with 1, the status bar stays on
  // whatever the toolbar says. Once it has become 0, a later toolbar id doesn't bring it back.
  if (x->p_statusbarvisible == 2 && toolbar_hides_statusbar(id)) x->p_statusbarvisible = 0;
  // Sent even when the id is the same as before.
  jpatcher_patchernotify(x, gensym("toolbarid"));
  return QOR_ERR_NONE;
}

void jpatcher_setbglocked(t_jpatcher *x, t_qor_int flag) {
  if (!x) return;
  x->p_bglocked = (char)flag;
  jpatcher_patchernotify(x, ps_bglocked);
}

JPATCHER_ATTR_SET(bglocked) {
  if (has_values(ac, av)) jpatcher_setbglocked(x, atom_getlong(av));
  return QOR_ERR_NONE;
}

void jpatcher_appearance_initclass(void) {
  t_class *c = jpatcher_class();
  // The "brgb" method serves as the mark that this setup has already run, so it must keep being
  // added below. Without a patcher class nothing is done, so that class has to be created first.
  if (!c || class_mess(c, gensym("brgb"))) return;
  const struct {
    const char *name;
    method set;
  } setters[] = {{"default_plcolor", QOR_METHOD(jpatcher_attrset_default_plcolor)},
                 {"default_sigplcolor", QOR_METHOD(jpatcher_attrset_default_sigplcolor)},
                 {"default_matrixplcolor", QOR_METHOD(jpatcher_attrset_default_matrixplcolor)},
                 {"locked_iocolor", QOR_METHOD(jpatcher_attrset_locked_iocolor)},
                 {"unlocked_iocolor", QOR_METHOD(jpatcher_attrset_unlocked_iocolor)}};
  // The attributes must already exist on the class; here they only get a new "set" method. A name
  // the class doesn't have is skipped silently.
  for (const auto &a : setters)
    if (t_object *attr = class_attr_get(c, gensym(a.name))) attr_setmethod(attr, gensym("set"), a.set);
  class_addmethod(c, QOR_METHOD(jpatcher_brgb), "brgb", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_brgba), "brgba", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(setbglock_msg), "setbglock", A_INT, 0);
  // The inspector methods fill in C pointers given by the caller and so can't be described by atom
  // types, unlike the three messages above.
  class_addmethod(c, QOR_METHOD(inspector_rect_msg), "inspector_rect", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(inspector_color_msg), "inspector_color", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(inspector_title_msg), "inspector_title", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(inspector_customize_msg), "inspector_customize", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(inspector_fontattr_msg), "inspector_fontattr", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(inspector_toolbarid_msg), "inspector_toolbarid", A_CANT, 0);
}
