// The window object "jwind": attributes over its toolkit window, messages,
// the window script of patchers and the class-level window functions.
#include "ui/jwind.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/qelem.h"
#include "graphics/jgraphics_types.h"
#include "patcher/accessors.h"
#include "ui/jmenu.h"
#include "ui/jwind_private.h"
#include "ui/qor_toplevelwindow.h"
#include "patcher/ui_services.h"

using qor_ui::QorTopLevelWindow;

namespace {

// Ties a "jwind" object to a JUCE window and its owner, and exposes it through attributes and
// messages. Attribute values come from struct fields, from the owner's attribute of the same name,
// or from the live state of the toolkit window. Messages act on that window through win(), and
// window changes that concern the owner's title or dirty flag arrive by notification. The
// class-level functions use two orders: JUCE's top-level list for counting and iterating, and the
// desktop stacking order, front first, for next, previous, top and bottom.
t_class *s_class = nullptr;
t_symbol *sym(const char *s) { return gensym(s); }
// Null for a null object and also while w_window is unset, which is the case during construction
// and after jwind_free has deleted the window. Callers test the result before using it.
QorTopLevelWindow *win(t_jwind *x) { return x ? (QorTopLevelWindow *)x->w_window : nullptr; }
// Without a toolkit window the flags read as 0, as if no style bit were set.
int style(t_jwind *x) { return win(x) ? win(x)->getDesktopWindowStyleFlags() : 0; }

template <typename F>
method M(F f) {
  return QOR_METHOD(f);
}

t_qor_err set_long_result(t_qor_int *ac, t_atom **av, t_qor_int v) {
  char alloc = 0;
  // A nonzero result from atom_alloc is a failure; *av is not written then and the getter reports
  // an error.
  if (atom_alloc(ac, av, &alloc)) return QOR_ERR_GENERIC;
  atom_setlong(*av, v);
  return QOR_ERR_NONE;
}

// Attributes whose value is the owner's attribute of the same name.
t_qor_err get_fromowner(t_jwind *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  // The attribute's own name is passed on, so this one getter serves "title", "dirty", "visible"
  // and the others registered with it. A missing owner is an error, not a default value.
  if (!x->w_owner) return QOR_ERR_GENERIC;
  return object_attr_getvalueof(x->w_owner, attr_getname(attr), ac, av);
}
t_qor_err set_fromowner(t_jwind *x, t_object *attr, t_qor_int ac, t_atom *av) {
  // Only the owner's value is written here. For "title" and "dirty" the window catches up when the
  // owner's change notification reaches jwind_notify.
  if (!x->w_owner) return QOR_ERR_GENERIC;
  return object_attr_setvalueof(x->w_owner, attr_getname(attr), ac, av);
}

// The decoration flags, read from and written to the toolkit window.
enum class Deco { grow, titlebar, zoom, minimize, close, floating, fullscreen, zoomed, minimized, hud };

struct deco_row {
  const char *name;
  Deco which;
};
// Links attribute names to the cases in get_deco and set_deco. A name registered with those
// accessors needs a row here, because deco_of answers Deco::grow for a name it doesn't find.
const deco_row kDecorations[] = {{"hasgrow", Deco::grow},       {"hastitlebar", Deco::titlebar},
                                 {"haszoom", Deco::zoom},       {"hasminimize", Deco::minimize},
                                 {"hasclose", Deco::close},     {"floating", Deco::floating},
                                 {"fullscreen", Deco::fullscreen}, {"zoomed", Deco::zoomed},
                                 {"minimized", Deco::minimized}, {"ishud", Deco::hud}};

Deco deco_of(t_object *attr) {
  // Symbols are unique per text, so comparing pointers is enough to compare names.
  t_symbol *name = attr_getname(attr);
  for (const deco_row &r : kDecorations)
    if (name == sym(r.name)) return r.which;
  return Deco::grow;
}

// The values are read afresh from style flags, members of the toolkit window or its state calls.
// Nothing is cached in t_jwind, so there is no copy to keep in step.
t_qor_err get_deco(t_jwind *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  QorTopLevelWindow *w = win(x);
  if (!w) return QOR_ERR_GENERIC;
  long v = 0;
  switch (deco_of(attr)) {
    case Deco::grow: v = (style(x) & 0x10) != 0; break;
    // The style bit says that there is no title bar while the attribute says that there is one,
    // hence the comparison with 0.
    case Deco::titlebar: v = (style(x) & qor_ui::kStyleNoTitle) == 0; break;
    case Deco::zoom: v = w->hasZoom; break;
    case Deco::minimize: v = w->hasMinimise; break;
    case Deco::close: v = w->hasClose; break;
    case Deco::floating: v = (style(x) & qor_ui::kStyleFloating) != 0; break;
    case Deco::fullscreen: v = w->isFullScreen(); break;
    // reallyFullScreen separates the two modes. When isFullScreen is true and reallyFullScreen is
    // false, both "fullscreen" and "zoomed" read 1; when both are true, "zoomed" reads 0.
    case Deco::zoomed: v = w->isFullScreen() && !w->reallyFullScreen; break;
    case Deco::minimized: v = w->isMinimised(); break;
    case Deco::hud: v = (style(x) & qor_ui::kStyleHud) != 0; break;
  }
  return set_long_result(ac, av, v);
}

// Looks up the active window through the object bound to the symbol "qor" and raises it. Nothing
// happens if that object is absent, no window is active, or x is itself the active one.
void bring_previous_active_to_front(t_jwind *x) {
  t_object *q = gensym("qor")->s_thing;
  t_object *active = q ? (t_object *)object_attr_getobj(q, sym("activewindow")) : nullptr;
  if (active && active != (t_object *)x) object_method(active, sym("bringtofront"));
}

t_qor_err set_deco(t_jwind *x, t_object *attr, t_qor_int ac, t_atom *av) {
  QorTopLevelWindow *w = win(x);
  if (!w || ac < 1 || !av) return QOR_ERR_GENERIC;
  // Reduces the number to 0 or 1 so that it can be compared with the window's flags: 5 turns a
  // decoration on just as 1 does, and no needless change is seen.
  const char v = atom_getlong(av) != 0;
  switch (deco_of(attr)) {
    case Deco::grow: w->setResizable(v, false); break;
    case Deco::titlebar:
      // noTitle is the opposite of the attribute. Setting "hastitlebar" to 0 gives v = 0 and !v =
      // 1, so noTitle becomes 1; repeating the call finds them equal and skips the costly rebuild
      // of the native window.
      if (w->noTitle != !v) {
        w->noTitle = !v;
        w->recreateDesktopWindow();
      }
      // Runs even when the flag was already right, so setting "hastitlebar" can change the
      // stacking order without changing the decoration.
      bring_previous_active_to_front(x);
      break;
    // Style flags are handed to the native window when it is created, so the new flag must be
    // stored before the window is recreated. The cases below follow the same order.
    case Deco::zoom: w->hasZoom = v, w->recreateDesktopWindow(); break;
    case Deco::minimize: w->hasMinimise = v, w->recreateDesktopWindow(); break;
    case Deco::close: w->hasClose = v, w->recreateDesktopWindow(); break;
    case Deco::floating:
      // The comma keeps both steps under the if; with a semicolon the window would be recreated on
      // each call.
      if (w->floating != v) w->floating = v, w->recreateDesktopWindow();
      break;
    case Deco::fullscreen: w->setReallyFullScreen(v); break;
    // Goes through JUCE's own full-screen call, whereas "fullscreen" uses setReallyFullScreen.
    case Deco::zoomed: w->setFullScreen(v); break;
    case Deco::minimized: w->setMinimised(v); break;
    case Deco::hud: w->hud = v, w->recreateDesktopWindow(); break;
  }
  return QOR_ERR_NONE;
}

t_qor_err get_bounds(t_jwind *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  QorTopLevelWindow *w = win(x);
  if (!w) return QOR_ERR_GENERIC;
  // One getter serves both attributes: "size" yields width and height, "rect" yields x, y, width
  // and height. The atom count has to match the array lengths declared in add_attributes.
  const bool size = attr_getname(attr) == sym("size");
  char alloc = 0;
  if (atom_alloc_array(size ? 2 : 4, ac, av, &alloc)) return QOR_ERR_GENERIC;
  // These are the content bounds, the same measure that set_bounds takes, so a value read here can
  // be written back as it is.
  juce::Rectangle<int> b = w->getContentBounds();
  t_atom *a = *av;
  if (size) {
    atom_setfloat(&a[0], b.getWidth()), atom_setfloat(&a[1], b.getHeight());
  } else {
    atom_setfloat(&a[0], b.getX()), atom_setfloat(&a[1], b.getY());
    atom_setfloat(&a[2], b.getWidth()), atom_setfloat(&a[3], b.getHeight());
  }
  return QOR_ERR_NONE;
}

t_qor_err set_bounds(t_jwind *x, t_object *attr, t_qor_int ac, t_atom *av) {
  QorTopLevelWindow *w = win(x);
  if (!w || !av) return QOR_ERR_GENERIC;
  if (attr_getname(attr) == sym("size")) {
    // Too few atoms is an error and leaves the window alone; extra ones are ignored.
    if (ac < 2) return QOR_ERR_GENERIC;
    w->setContentSize((int)atom_getfloat(&av[0]), (int)atom_getfloat(&av[1]));
  } else {
    if (ac < 4) return QOR_ERR_GENERIC;
    // The casts cut toward zero, so a width of 400.9 becomes 400 and an x of -3.5 becomes -3.
    w->setContentBounds({(int)atom_getfloat(&av[0]), (int)atom_getfloat(&av[1]), (int)atom_getfloat(&av[2]),
                         (int)atom_getfloat(&av[3])});
  }
  return QOR_ERR_NONE;
}

t_qor_err get_next(t_jwind *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc(ac, av, &alloc)) return QOR_ERR_GENERIC;
  // At the end of the order the object is null but the read still succeeds, so a caller walking
  // the chain stops on null, not on an error.
  atom_setobj(*av, attr_getname(attr) == sym("next") ? jwind_getnext((t_object *)x) : jwind_getprev((t_object *)x));
  return QOR_ERR_NONE;
}

t_qor_err get_one(t_jwind *, t_object *, t_qor_int *ac, t_atom **av) { return set_long_result(ac, av, 1); }

constexpr t_qor_int kReadOnly = QOR_ATTR_NOSET | QOR_ATTR_NOUSERSET;

// Without accessors the attribute reads and writes the struct field at the given offset directly.
// With accessors the offset stays 0 and the functions do the work.
void add(t_class *c, const char *name, const char *type, method get, method set, size_t offset = 0,
         t_qor_int flags = 0) {
  class_addattr(c, attr_offset_new(name, sym(type), flags, get, set, (t_qor_int)offset));
}

#define OFF(f) offsetof(t_jwind, f)

void add_attributes(t_class *c) {
  // These two live in t_jwind itself. The type string has to fit the field at that offset, as no
  // function stands between them.
  add(c, "refcount", "long", nullptr, nullptr, OFF(w_refcount));
  add(c, "active", "char", nullptr, nullptr, OFF(w_active));
  add(c, "hashorizscroll", "char", M(get_fromowner), M(set_fromowner));
  add(c, "hasvertscroll", "char", M(get_fromowner), M(set_fromowner));
  // The names in this loop must also be listed in kDecorations, which is where the shared
  // accessors find out which flag is meant.
  for (const char *n : {"hasgrow", "hastitlebar", "haszoom", "hasminimize", "hasclose", "floating", "fullscreen",
                        "zoomed", "minimized"})
    add(c, n, "char", M(get_deco), M(set_deco));
  class_addattr(c, attr_offset_array_new("size", sym("float64"), 2, 0, M(get_bounds), M(set_bounds), 0, 0));
  class_addattr(c, attr_offset_array_new("rect", sym("float64"), 4, 0, M(get_bounds), M(set_bounds), 0, 0));
  add(c, "visible", "char", M(get_fromowner), M(set_fromowner));
  add(c, "title", "symbol", M(get_fromowner), M(set_fromowner));
  // "assoc" is the owner and cannot be set, while "commandtarget" on the next line starts as the
  // owner but can be redirected.
  add(c, "assoc", "object", nullptr, nullptr, OFF(w_owner), kReadOnly);
  add(c, "commandtarget", "object", nullptr, nullptr, OFF(w_commandtarget));
  add(c, "dirty", "char", M(get_fromowner), M(set_fromowner));
  add(c, "next", "object", M(get_next), nullptr, 0, kReadOnly);
  add(c, "prev", "object", M(get_next), nullptr, 0, kReadOnly);
  add(c, "listwindow", "char", M(get_fromowner), M(set_fromowner));
  add(c, "filepath", "symbol", M(get_fromowner), nullptr, 0, kReadOnly);
  add(c, "hasmenu", "char", nullptr, nullptr, OFF(w_hasmenu));
  add(c, "reallyhasmenu", "char", M(get_one), nullptr, 0, kReadOnly);
  add(c, "ishud", "char", M(get_deco), M(set_deco));
}

// Creation and freeing.

void jwind_repaint_now(t_jwind *x);

void *jwind_new(t_symbol *, long argc, t_atom *argv) {
  // The first argument must be an atom holding a non-null owner object; with anything else no
  // window object is made.
  if (argc < 1 || !argv || argv[0].a_type != A_OBJ || !argv[0].a_w.w_obj) return nullptr;
  auto *x = (t_jwind *)object_alloc(s_class);
  if (!x) return nullptr;
  t_object *owner = argv[0].a_w.w_obj;
  object_register(sym("nobox"), symbol_unique(), x);
  // Both fields are set before the toolkit window is constructed, since its constructor receives x
  // and may look at them.
  x->w_owner = x->w_commandtarget = owner;
  x->w_hasmenu = 1;
  x->w_repaintqelem = qelem_new(x, QOR_METHOD(jwind_repaint_now));
  // From here the owner's notifications can arrive although w_window is still null. jwind_notify
  // checks for that and ignores them.
  object_attach_byptr(x, owner);
  t_rect r{0, 0, 0, 0};
  double d[4] = {0, 0, 0, 0};
  // All four values are needed; with a missing or shorter "windowrect" the rectangle stays zero
  // and the window keeps the bounds it was constructed with.
  if (object_attr_getdouble_array(owner, sym("windowrect"), 4, d) == 4) r = {d[0], d[1], d[2], d[3]};
  auto *w = new QorTopLevelWindow(x, owner);
  x->w_window = w;
  // A position of 0, 0 counts as none given. {50, 0, 400, 300} sets full bounds, {0, 0, 400, 300}
  // sets only the size, and {0.5, 0, 400, 300} does so too because the test is on whole numbers.
  if ((int)r.x || (int)r.y) w->setContentBounds({(int)r.x, (int)r.y, (int)r.width, (int)r.height});
  else if ((int)r.width > 0 && (int)r.height > 0) w->setContentSize((int)r.width, (int)r.height);
  return x;
}

void jwind_free(t_jwind *x) {
  // The deferred repaint goes first, so that jwind_repaint_now can't be called on an object that
  // is being taken apart.
  if (x->w_repaintqelem) qelem_free((t_qelem *)x->w_repaintqelem);
  x->w_repaintqelem = nullptr;
  // Detaching comes before the window is deleted, so title and dirty changes of the owner no
  // longer reach it.
  if (x->w_owner) object_detach_byptr(x, x->w_owner);
  jmenu_cleartargetwind((t_object *)x);
  // A window gone is no longer the active one.
  if (t_object *q = gensym("qor")->s_thing)
    for (const char *name : {"activewindow", "activenonfloatingwindow"})
      if (object_attr_getobj(q, sym(name)) == (t_object *)x) object_attr_setobj(q, sym(name), nullptr);
  // Done after the global references are cleared, so nobody finds this object as the active window
  // once its toolkit window is gone. Deleting null is harmless if the window was never made.
  delete win(x);
  x->w_window = nullptr;
  object_unregister(x);
}

void jwind_repaint_now(t_jwind *x) {
  // Counts runs of this function, even without a toolkit window; jwind_repaintcount reports the
  // total.
  x->w_repaints++;
  if (QorTopLevelWindow *w = win(x)) w->repaint();
}

void jwind_notify(t_jwind *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  // Messages from objects other than the owner are ignored, as are those that arrive before the
  // window exists. Data is needed because the next line asks it for the attribute's name.
  if (msg != sym("attr_modified") || sender != x->w_owner || !win(x) || !data) return;
  t_symbol *name = (t_symbol *)object_method(data, sym("getname"));
  if (name == sym("dirty")) win(x)->updateDirty();
  else if (name == sym("title")) win(x)->updateTitle();
}

// Menu-item entries report the id that ran to the menu bar.
void report_menu_item(long argc, t_atom *argv) {
  // Plain calls pass no arguments and report nothing, which lets menu items and code share the
  // same functions.
  if (argc > 0 && argv && argv[0].a_type == A_INT) interface_menubar_process(argv[0].a_w.w_long);
}

void jwind_minimize(t_jwind *x, t_symbol *, long argc, t_atom *argv) {
  if (QorTopLevelWindow *w = win(x))
    if (w->isVisible() && !w->floating) w->setMinimised(true);
  report_menu_item(argc, argv);
}
void jwind_restore(t_jwind *x, t_symbol *, long argc, t_atom *argv) {
  if (QorTopLevelWindow *w = win(x)) w->setMinimised(false);
  report_menu_item(argc, argv);
}
void jwind_zoomwindow(t_jwind *x, t_symbol *, long argc, t_atom *argv) {
  // Toggles on isFullScreen, so sending the message twice brings the window back.
  if (QorTopLevelWindow *w = win(x)) w->setFullScreen(!w->isFullScreen());
  report_menu_item(argc, argv);
}
t_qor_int jwind_refresh(t_jwind *x, t_symbol *, long, t_atom *) {
  // JUCE passes this on to the child components too, so the whole content picks up the new look.
  if (QorTopLevelWindow *w = win(x)) w->sendLookAndFeelChange();
  return 0;
}
void bring_to_front(t_jwind *x) {
  // The argument true also gives the window keyboard focus.
  if (QorTopLevelWindow *w = win(x)) w->toFront(true);
}
t_qor_int jwind_selectwindow(t_jwind *x, t_symbol *, long, t_atom *) {
  bring_to_front(x);
  return 0;
}
void jwind_vis(t_jwind *x) {
  if (QorTopLevelWindow *w = win(x)) w->makeVisible();
}
void jwind_updatecomponent(t_jwind *x) {
  if (QorTopLevelWindow *w = win(x)) w->updateComponent();
}
void jwind_invis(t_jwind *x, t_qor_int keepvisible) {
  if (QorTopLevelWindow *w = win(x)) w->makeInvisible(keepvisible != 0);
}
t_qor_int jwind_getrect(t_jwind *x, t_rect *r) {
  QorTopLevelWindow *w = win(x);
  // Returns 0 and leaves *r untouched on failure, -1 on success. jwind_setrect answers the same
  // way.
  if (!w || !r) return 0;
  juce::Rectangle<int> b = w->getContentBounds();
  *r = {(double)b.getX(), (double)b.getY(), (double)b.getWidth(), (double)b.getHeight()};
  return -1;
}
t_qor_int jwind_setrect(t_jwind *x, t_rect *r) {
  QorTopLevelWindow *w = win(x);
  if (!w || !r) return 0;
  w->setContentBounds({(int)r->x, (int)r->y, (int)r->width, (int)r->height});
  return -1;
}
void *jwind_retain(t_jwind *x) {
  x->w_refcount++;
  return x;
}
void *jwind_release(t_jwind *x) {
  // Only the count changes; reaching 0 does not free the object here.
  x->w_refcount--;
  return x;
}
void jwind_fullscreen(t_jwind *x, t_qor_int on) {
  if (QorTopLevelWindow *w = win(x)) w->setReallyFullScreen(on != 0);
}
// Returns the command target, unlike the "assoc" attribute, which gives the owner. The two differ
// as soon as "commandtarget" has been set.
void *jwind_getassoc(t_jwind *x) { return x->w_commandtarget; }
void *jwind_getowner(t_jwind *x) { return x->w_owner; }
void *jwind_getwind(t_jwind *x) { return x; }
void *jwind_getsyswind(t_jwind *x) {
  QorTopLevelWindow *w = win(x);
  // A window has a peer only while it is on the desktop, so the handle is null before it is shown
  // there or after it is removed.
  juce::ComponentPeer *peer = w ? w->getPeer() : nullptr;
  return peer ? peer->getNativeHandle() : nullptr;
}
void jwind_repaint(t_jwind *x) {
  // Does not paint at once: the qelem later calls jwind_repaint_now. The null test covers a call
  // made while the object is being freed.
  if (x->w_repaintqelem) qelem_set((t_qelem *)x->w_repaintqelem);
}
void jwind_screentocanvas(t_jwind *x, t_qor_int sx, t_qor_int sy, double *cx, double *cy) {
  QorTopLevelWindow *w = win(x);
  if (!w) return;
  // A null source component means screen coordinates. The result is relative to the top-level
  // window, and the outputs are left untouched if there is no window.
  juce::Point<int> p = w->getLocalPoint(nullptr, juce::Point<int>((int)sx, (int)sy));
  if (cx) *cx = p.x;
  if (cy) *cy = p.y;
}
void jwind_canvastoscreen(t_jwind *x, double cx, double cy, t_qor_int *sx, t_qor_int *sy) {
  QorTopLevelWindow *w = win(x);
  if (!w) return;
  // The fraction is dropped before converting, so 10.7 is treated as 10.
  juce::Point<int> p = w->localPointToGlobal(juce::Point<int>((int)cx, (int)cy));
  if (sx) *sx = p.x;
  if (sy) *sy = p.y;
}
void jwind_moveifoffdisplay(t_jwind *x) {
  if (QorTopLevelWindow *w = win(x)) w->moveIfOffDisplay();
}
t_qor_int jwind_one(t_jwind *) { return 1; }
void jwind_topmost(t_jwind *x, t_qor_int on) {
  if (QorTopLevelWindow *w = win(x)) w->setTopmost(on != 0);
}
void jwind_movetomainscreen(t_jwind *x) {
  QorTopLevelWindow *w = win(x);
  const juce::Displays::Display *m = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
  if (!w || !m) return;
  // Keeps the size and puts the content 100 pixels in from the corner of the usable area. If that
  // area starts at 0, 24, the content lands at 100, 124.
  w->setContentBounds(w->getContentBounds().withPosition(m->userArea.getX() + 100, m->userArea.getY() + 100));
}
void jwind_bringtofront(t_jwind *x) { bring_to_front(x); }
// The Window menu's item sends it typed, with the item's id.
void jwind_bringtofront_typed(t_jwind *x, t_symbol *, long argc, t_atom *argv) {
  bring_to_front(x);
  report_menu_item(argc, argv);
}

// The File menu sends them typed, with the item's id.
void jwind_save_typed(t_jwind *x, t_symbol *, long, t_atom *) { jwind_save(x); }
// The typed forms exist because these messages bring arguments; the arguments are dropped and the
// plain function does the work.
void jwind_saveas_typed(t_jwind *x, t_symbol *, long, t_atom *) { jwind_saveas(x); }

// The desktop's order of window objects, front first.
std::vector<t_jwind *> desktop_order() {
  // JUCE lists desktop components from back to front, so counting down gives the front one first.
  // Only visible windows of our own class are taken, which is why hidden ones have no next or
  // previous.
  std::vector<t_jwind *> order;
  juce::Desktop &d = juce::Desktop::getInstance();
  for (int i = d.getNumComponents() - 1; i >= 0; i--)
    if (auto *w = dynamic_cast<QorTopLevelWindow *>(d.getComponent(i)))
      if (w->isVisible()) order.push_back(w->windowObject);
  return order;
}

void send_behind(t_jwind *x, t_jwind *other) {
  QorTopLevelWindow *w = win(x), *o = win(other);
  // Placing a window behind itself is skipped, which covers the backmost window being sent to the
  // back.
  if (!w || !o || w == o) return;
  w->toBehind(o);
}
t_qor_int jwind_sendwindowtoback(t_jwind *x, t_symbol *, long argc, t_atom *argv) {
  std::vector<t_jwind *> order = desktop_order();
  // With the order A, B, C, sending A back places it behind C and gives B, C, A.
  if (!order.empty()) send_behind(x, order.back());
  report_menu_item(argc, argv);
  return 0;
}
void jwind_sendtoback(t_jwind *x) { jwind_sendwindowtoback(x, nullptr, 0, nullptr); }
void jwind_sendbehind(t_jwind *x, t_jwind *other) { send_behind(x, other); }
t_qor_int jwind_canclose(t_jwind *x) { return (style(x) & 0x80) != 0; }

t_qor_int jwind_previouswindow(t_jwind *x, t_symbol *, long, t_atom *) {
  t_jwind *prev = (t_jwind *)jwind_getprev((t_object *)x);
  // Wraps around: with A, B, C from front to back, B goes to A, and A, having none before it, goes
  // to C.
  if (!prev) prev = (t_jwind *)jwind_getbottomwindow();
  if (prev) bring_to_front(prev);
  return 0;
}
t_qor_int jwind_nextwindow(t_jwind *x, t_symbol *, long, t_atom *) {
  // The successor must be found before anything moves, since sending x back changes the order.
  // From A in A, B, C this picks B and leaves B, C, A, so repeated use visits the windows in turn.
  t_jwind *next = (t_jwind *)jwind_getnext((t_object *)x);
  if (!next) next = (t_jwind *)jwind_gettopwindow();
  if (next) {
    jwind_sendtoback(x);
    bring_to_front(next);
  }
  return 0;
}

void *jwind_withnativehandle(void *, void *handle) {
  juce::Desktop &d = juce::Desktop::getInstance();
  for (int i = 0; i < d.getNumComponents(); i++) {
    auto *w = dynamic_cast<QorTopLevelWindow *>(d.getComponent(i));
    if (!w || !w->windowObject) continue;
    void *h = nullptr;
    t_object *owner = w->windowObject->w_owner;
    // An owner that has "getnativewind" supplies the handle through &h; otherwise the handle comes
    // from the peer. Checking with zgetfn first avoids calling a method the owner doesn't have.
    if (owner && zgetfn(owner, sym("getnativewind"))) object_method(owner, sym("getnativewind"), &h);
    else h = w->getPeer() ? w->getPeer()->getNativeHandle() : nullptr;
    if (h == handle) return w->windowObject;
  }
  return nullptr;
}

// Class methods take a receiver word first (null for a class method).
void *jwind_iterate_method(void *, void *, t_jwind_iterator fn, void *data) { return jwind_iterate(nullptr, fn, data); }
// The first parameter takes up the receiver word; without it nocancel would receive the wrong
// argument.
void *jwind_closeall_method(void *, t_qor_int nocancel) { return jwind_closeall(nocancel); }

}  // namespace

t_class *jwind_class(void) { return s_class; }

void jwind_initclass(void) {
  // A second call does nothing. If class_new fails, s_class stays null and a later call tries
  // again.
  if (s_class) return;
  t_class *c = class_new("jwind", QOR_METHOD(jwind_new), QOR_METHOD(jwind_free), sizeof(t_jwind), nullptr, A_GIMME, 0);
  if (!c) return;
  class_obexoffset_set(c, offsetof(t_jwind, w_obex));
  add_attributes(c);
  struct row {
    method fn;
    const char *name;
    short type;
  };
  const row rows[] = {
      {M(jwind_notify), "notify", A_CANT},
      {M(jwind_close), "close", A_GIMME},
      {M(jwind_minimize), "minimize", A_GIMME},
      {M(jwind_restore), "restore", A_GIMME},
      {M(jwind_zoomwindow), "zoomwindow", A_GIMME},
      {M(jwind_refresh), "refresh", A_GIMME},
      {M(jwind_selectwindow), "selectwindow", A_GIMME},
      {M(jwind_vis), "vis", A_CANT},
      {M(jwind_updatecomponent), "updatecomponent", A_CANT},
      {M(jwind_invis), "invis", A_CANT},
      {M(jwind_getrect), "getrect", A_CANT},
      {M(jwind_setrect), "setrect", A_CANT},
      {M(jwind_retain), "imbed", A_CANT},
      {M(jwind_retain), "retain", A_CANT},
      {M(jwind_release), "release", A_CANT},
      {M(jwind_save), "save", A_CANT},
      {M(jwind_saveas), "saveas", A_CANT},
      {M(jwind_savewindow), "savewindow", A_CANT},
      {M(jwind_window), "window", A_CANT},
      {M(jwind_fullscreen), "fullscreen", A_CANT},
      {M(jwind_getassoc), "getassoc", A_CANT},
      {M(jwind_getowner), "getowner", A_CANT},
      {M(jwind_getwind), "getwind", A_CANT},
      {M(jwind_getsyswind), "getsyswind", A_CANT},
      {M(jwind_repaint), "repaint", A_CANT},
      {M(jwind_screentocanvas), "screentocanvas", A_CANT},
      {M(jwind_canvastoscreen), "canvastoscreen", A_CANT},
      {M(jwind_moveifoffdisplay), "moveifoffdisplay", A_CANT},
      {M(jwind_one), "focusonvis", A_CANT},
      {M(jwind_one), "paintsbackground", A_CANT},
      {M(jwind_topmost), "topmost", A_CANT},
      {M(jwind_closeall_method), "closeall", A_CANT},
      {M(jwind_withnativehandle), "withnativehandle", A_CANT},
      {M(jwind_iterate_method), "iterate", A_CANT},
      {M(jwind_movetomainscreen), "movetomainscreen", A_CANT},
      {M(jwind_bringtofront), "bringtofront", A_CANT},
      {M(jwind_sendtoback), "sendtoback", A_CANT},
      {M(jwind_sendbehind), "sendbehind", A_CANT},
      {M(jwind_canclose), "canclose", A_CANT},
      {M(jwind_sendwindowtoback), "sendwindowtoback", A_GIMME},
      {M(jwind_previouswindow), "previouswindow", A_GIMME},
      {M(jwind_nextwindow), "nextwindow", A_GIMME},
      {M(jwind_scrollto), "scrollto", A_CANT},
  };
  // A_CANT entries are called from C with their own argument lists, while A_GIMME entries receive
  // a symbol, a count and atoms. The type in a row must agree with the function's signature, as
  // M() casts it and the compiler can't check.
  for (const row &r : rows) class_addmethod(c, r.fn, r.name, r.type, 0);
  // These three names are also in the table as A_CANT. The wrapper gives the typed message its own
  // function, so C callers and menu items can use the same name with different arguments.
  class_addtypedwrapper(c, M(jwind_bringtofront_typed), "bringtofront", A_GIMME, 0);
  class_addtypedwrapper(c, M(jwind_save_typed), "save", A_GIMME, 0);
  class_addtypedwrapper(c, M(jwind_saveas_typed), "saveas", A_GIMME, 0);
  jwind_script_addmethods(c);
  class_register(sym("nobox"), c);
  // Published last, so jwind_class returns null until methods and attributes are in place.
  s_class = c;
}

// Class-level functions over the desktop's top-level windows.

namespace {
t_jwind *object_of(juce::TopLevelWindow *w) {
  auto *q = dynamic_cast<QorTopLevelWindow *>(w);
  // The cast gives null both for a null pointer and for a window of another class.
  return q ? q->windowObject : nullptr;
}
}  // namespace

// Counts all JUCE top-level windows, not just ours.
t_qor_int jwind_getcount(void) { return juce::TopLevelWindow::getNumTopLevelWindows(); }

t_object *jwind_getat(t_qor_int index) {
  // The range is checked on every call, since the list may shrink during a loop. A valid index can
  // still give null when the window is not one of ours, so callers test the result.
  if (index < 0 || index >= jwind_getcount()) return nullptr;
  return (t_object *)object_of(juce::TopLevelWindow::getTopLevelWindow((int)index));
}

namespace {
void (*s_noneshowinghook)(void) = nullptr;
}  // namespace

t_qor_int jwind_showingcount(void) {
  t_qor_int showing = 0;
  for (t_qor_int i = 0; i < jwind_getcount(); i++)
    if (auto *w = dynamic_cast<QorTopLevelWindow *>(juce::TopLevelWindow::getTopLevelWindow((int)i)))
      if (w->windowObject && w->isVisible() && w->isOnDesktop()) showing++;
  return showing;
}

// There is one hook; a new one replaces the old and null switches it off.
void jwind_setnoneshowinghook(void (*fn)(void)) { s_noneshowinghook = fn; }

void jwind_tell_if_none_showing(void) {
  if (s_noneshowinghook && jwind_showingcount() == 0) s_noneshowinghook();
}

t_object *jwind_getactive(void) { return (t_object *)object_of(juce::TopLevelWindow::getActiveTopLevelWindow()); }

t_object *jwind_fromsyswind(void *handle) {
  // Windows without a peer answer "getsyswind" with null, so a null handle would match one of
  // them.
  if (!handle) return nullptr;
  for (t_qor_int i = jwind_getcount() - 1; i >= 0; i--)
    if (t_object *w = jwind_getat(i))
      if (object_method(w, sym("getsyswind")) == handle) return w;
  return nullptr;
}

void *jwind_iterate(void *, t_jwind_iterator fn, void *data) {
  if (!fn) return nullptr;
  // Counting down lets fn close the current window without the loop skipping another, because
  // removal shifts only entries already visited.
  for (t_qor_int i = jwind_getcount() - 1; i >= 0; i--) {
    t_jwind *w = (t_jwind *)jwind_getat(i);
    if (!w || !w->w_owner) continue;
    // fn gets the owner, not the jwind, and a nonzero answer ends the walk.
    if (fn(w->w_owner, data)) break;
  }
  return nullptr;
}

t_object *jwind_getprev(t_object *w) {
  std::vector<t_jwind *> order = desktop_order();
  // Starts at 1 because the front window has nothing before it; a window that isn't in the order
  // also gives null.
  for (size_t i = 1; i < order.size(); i++)
    if ((t_object *)order[i] == w) return (t_object *)order[i - 1];
  return nullptr;
}

t_object *jwind_getnext(t_object *w) {
  std::vector<t_jwind *> order = desktop_order();
  // Written as i + 1 < size because size() - 1 would wrap to a huge number on an empty list.
  for (size_t i = 0; i + 1 < order.size(); i++)
    if ((t_object *)order[i] == w) return (t_object *)order[i + 1];
  return nullptr;
}

t_object *jwind_gettopwindow(void) {
  std::vector<t_jwind *> order = desktop_order();
  return order.empty() ? nullptr : (t_object *)order.front();
}

t_object *jwind_getbottomwindow(void) {
  std::vector<t_jwind *> order = desktop_order();
  return order.empty() ? nullptr : (t_object *)order.back();
}

namespace {
bool s_lockactive = false;
}  // namespace

// Only stores the flag; whoever changes the active window has to ask for it.
void jwind_setlockactivewindow(t_qor_int lock) { s_lockactive = lock != 0; }
t_qor_int jwind_getlockactivewindow(void) { return s_lockactive; }

void jwind_close_temporaries(void) {
  juce::Desktop &d = juce::Desktop::getInstance();
  // Runs backwards because removeFromDesktop takes the component out of the list being walked. The
  // component itself is not deleted.
  for (int i = d.getNumComponents() - 1; i >= 0; i--) {
    juce::Component *c = d.getComponent(i);
    if (c && c->getPeer() && (c->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary))
      c->removeFromDesktop();
  }
}

namespace {
// data: the activation flag, as a word.
t_qor_int tell_processactive(t_object *owner, void *data) {
  object_method(owner, sym("processactive"), data);
  // Zero keeps jwind_iterate going, so every owner is told.
  return 0;
}
t_qor_int tell_activelock(t_object *owner, void *data) {
  t_jwind *w = nullptr;
  object_method(owner, sym("getholder"), &w);
  object_method(owner, sym("invalidatetoolbar"));
  (void)data;
  return 0;
}
}  // namespace

void jwind_notifyprocessactive(t_qor_int flag) {
  // The flag travels in the pointer itself, so nothing has to outlive the call; "processactive"
  // receives it as a word, not as an address.
  jwind_iterate(nullptr, tell_processactive, (void *)(intptr_t)flag);
}
void jwind_setrenderingengine(t_qor_int) {}  // the software renderer is the only engine on Linux

void jwind_setactivelock(t_qor_int lock) {
  for (t_qor_int i = jwind_getcount() - 1; i >= 0; i--)
    if (auto *w = (t_jwind *)jwind_getat(i)) {
      // While locked, a click no longer raises the window. This loop doesn't use jwind_iterate,
      // because that hands out owners only and the toolkit window is needed here.
      if (QorTopLevelWindow *tw = win(w)) tw->setBroughtToFrontOnMouseClick(lock == 0);
      if (w->w_owner) tell_activelock(w->w_owner, nullptr);
    }
}

t_qor_int jwind_repaintcount(t_object *w) { return w ? ((t_jwind *)w)->w_repaints : 0; }
