// The "jpopupholder" object: its settings, showing (under the toolbar item
// the first time, kept on the monitor every time) and hiding (the bounds
// stored in the patcher's "defrect").
#include "patcherview/jpopupholder.h"

#include <cstddef>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcherview/jpopupholder_component.h"

using qor_view::JPopupHolderComponent;

namespace {

// Exposes a popover window as an object whose messages and attributes are mostly thin calls on the
// JPopupHolderComponent it owns. Creation binds the holder to a view, sizes the window from the
// view's rectangle and then applies the settings dictionary. Border and mouse settings live in the
// window, while the owner view, toolbar command and behaviour flags live in the struct and are
// read when the popover is shown. Hiding saves the bounds first. jpopupholder_initclass has to run
// before jpopupholder_new, which allocates from s_class.
t_class *s_class = nullptr;

t_symbol *sym(const char *s) { return gensym(s); }

JPopupHolderComponent *popover(t_jpopupholder *x) { return (JPopupHolderComponent *)x->p_popover; }

// ---- Attributes kept in the popover -----------------------------------------------

t_qor_err answer(t_qor_int *ac, t_atom **av, t_qor_int n) {
  // The flag is local and dropped; callers take the array through ac and av and give up when this
  // returns an error.
  char alloc = 0;
  return atom_alloc_array(n, ac, av, &alloc);
}

// One setter serves both mouse attributes and tells them apart by the attribute's name, so another
// one registered with it needs its own line here and in get_long. An empty argument list is
// refused; a holder without a popover accepts the value and keeps nothing.
t_qor_err set_long(t_jpopupholder *x, t_object *attr, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_GENERIC;
  JPopupHolderComponent *p = popover(x);
  const bool on = atom_getlong(av) != 0;
  t_symbol *name = (t_symbol *)object_method(attr, sym("getname"));
  if (p && name == sym("candragbackground")) p->setCanDragBackground(on);
  if (p && name == sym("clickscreenshouldblockmouse")) p->setClickScreenBlocksMouse(on);
  return QOR_ERR_NONE;
}

// Answers 0 when there is no popover, because the value starts as false and is replaced only on a
// name match.
t_qor_err get_long(t_jpopupholder *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  if (answer(ac, av, 1) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  JPopupHolderComponent *p = popover(x);
  t_symbol *name = (t_symbol *)object_method(attr, sym("getname"));
  bool on = false;
  if (p && name == sym("candragbackground")) on = p->getCanDragBackground();
  if (p && name == sym("clickscreenshouldblockmouse")) on = p->getClickScreenBlocksMouse();
  atom_setlong(*av, on);
  return QOR_ERR_NONE;
}

// Dispatches by name as set_long does, narrowing the value to float, the type the popover stores.
t_qor_err set_float(t_jpopupholder *x, t_object *attr, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_GENERIC;
  JPopupHolderComponent *p = popover(x);
  t_symbol *name = (t_symbol *)object_method(attr, sym("getname"));
  if (p && name == sym("borderthickness")) p->setBorderThickness((float)atom_getfloat(av));
  if (p && name == sym("bordercornersize")) p->setCornerSize((float)atom_getfloat(av));
  return QOR_ERR_NONE;
}

t_qor_err get_float(t_jpopupholder *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  if (answer(ac, av, 1) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  JPopupHolderComponent *p = popover(x);
  t_symbol *name = (t_symbol *)object_method(attr, sym("getname"));
  double v = 0;
  if (p && name == sym("borderthickness")) v = p->getBorderThickness();
  if (p && name == sym("bordercornersize")) v = p->getCornerSize();
  atom_setfloat(*av, v);
  return QOR_ERR_NONE;
}

// Takes red, green, blue and alpha as fractions of 1; fewer than four atoms are refused and leave
// the old colour in place.
t_qor_err set_bordercolor(t_jpopupholder *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 4 || !av) return QOR_ERR_GENERIC;
  if (JPopupHolderComponent *p = popover(x))
    p->setBorderColour(juce::Colour::fromFloatRGBA((float)atom_getfloat(av), (float)atom_getfloat(av + 1),
                                                   (float)atom_getfloat(av + 2), (float)atom_getfloat(av + 3)));
  return QOR_ERR_NONE;
}

// Answers in the order set_bordercolor reads, so a saved value can be fed back. The dark grey used
// without a popover equals the component's initial border colour.
t_qor_err get_bordercolor(t_jpopupholder *x, t_object *, t_qor_int *ac, t_atom **av) {
  if (answer(ac, av, 4) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  const juce::Colour c = popover(x) ? popover(x)->getBorderColour() : juce::Colours::darkgrey;
  const float v[4] = {c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha()};
  for (int i = 0; i < 4; i++) atom_setfloat(*av + i, v[i]);
  return QOR_ERR_NONE;
}

// Stores nonzero as 1.
t_qor_err set_flag(t_jpopupholder *x, t_object *attr, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_GENERIC;
  t_symbol *name = (t_symbol *)object_method(attr, sym("getname"));
  const t_qor_int on = atom_getlong(av) != 0;
  // These flags sit in the struct and act when popup_vis reads them; followownerview and
  // cliptopath count only up to the first show.
  if (name == sym("autodismiss")) x->p_autodismiss = on;
  if (name == sym("followownerview")) x->p_followownerview = on;
  if (name == sym("cliptopath")) x->p_cliptopath = on;
  return QOR_ERR_NONE;
}

// ---- Messages ----------------------------------------------------------------------


void popup_free(t_jpopupholder *x) {
  JPopupHolderComponent *p = popover(x);
  // Cleared before the delete, so that a message reaching the holder during teardown finds no
  // popover and returns.
  x->p_popover = nullptr;
  if (!p) return;
  p->setPatcherComponent(nullptr);
  delete p;
}

// An empty rectangle stands for no usable toolbar item: no owner view, no command, or an answer
// without positive width and height. popup_vis then skips the placement, and popoverKeptOnScreen
// skips its overlap test. Fractions are cut off.
juce::Rectangle<int> toolbar_rect(t_jpopupholder *x) {
  if (!x->p_ownerview || !x->p_toolbarcmd) return {};
  t_rect r{0, 0, 0, 0};
  object_method(x->p_ownerview, sym("gettoolbaritemscreenbounds"), x->p_toolbarcmd, &r);
  if (!(r.width > 0 && r.height > 0)) return {};
  return {(int)r.x, (int)r.y, (int)r.width, (int)r.height};
}

// Placement, following and clipping are set up on the first show only, so later shows keep a
// position the user dragged the window to. The check against the monitor runs each time, since
// displays may have changed in between.
void popup_vis(t_jpopupholder *x) {
  JPopupHolderComponent *p = popover(x);
  if (!p) return;
  const juce::Rectangle<int> toolbar = toolbar_rect(x);
  if (!x->p_shownbefore) {
    // Centres the popover under the item: an item at x 100, 30 wide, and a popover 200 wide give
    // 100 + 15 - 100 = 15, with its top at the item's bottom edge.
    if (!toolbar.isEmpty())
      p->setTopLeftPosition(toolbar.getX() + toolbar.getWidth() / 2 - p->getWidth() / 2, toolbar.getBottom());
    // Has to come before p->vis, which ties the native window to the followed one only if a
    // follower already exists.
    if (x->p_followownerview && x->p_ownerview) {
      juce::Component *c = nullptr;
      object_method(x->p_ownerview, sym("getcomponent"), &c);
      if (c) p->followComponent(c->getTopLevelComponent());
    }
    if (x->p_cliptopath && !p->getClipMode()) {
      // The mode goes first because setPatcherComponent reads it to decide whether to wrap the
      // surface; setting the surface again is what builds the wrapper.
      p->setClipMode(true);
      juce::Component *surface = nullptr;
      object_method(x->p_view, sym("patchercomponent"), &surface);
      p->setPatcherComponent(surface);
    }
  }
  // With no display known the popover stays where it was placed.
  if (const juce::Displays::Display *d = juce::Desktop::getInstance().getDisplays().getDisplayForRect(p->getBounds()))
    p->setBounds(qor_view::popoverKeptOnScreen(p->getBounds(), d->userArea, toolbar));
  // Passed at each show, so a changed autodismiss counts from the next one.
  p->vis(x->p_autodismiss != 0);
  x->p_shownbefore = 1;
}

void popup_invis(t_jpopupholder *x) {
  JPopupHolderComponent *p = popover(x);
  if (!p) return;
  if (t_object *patcher = patcherview_get_patcher(x->p_view)) {
    // Taken before p->invis removes the window from the desktop. These are the outer bounds,
    // border included, unlike the content rectangle popup_getrect answers.
    const juce::Rectangle<int> b = p->getBounds();
    const t_rect r{(double)b.getX(), (double)b.getY(), (double)b.getWidth(), (double)b.getHeight()};
    jpatcher_set_defrect(patcher, &r);
  }
  p->invis();
}

// Without a popover the caller's rectangle is left untouched, so callers should initialise it.
void popup_getrect(t_jpopupholder *x, t_rect *r) {
  if (JPopupHolderComponent *p = popover(x); p && r) *r = p->getrect();
}

void popup_setrect(t_jpopupholder *x, t_rect *r) {
  if (JPopupHolderComponent *p = popover(x); p && r) p->setrect(*r);
}

void popup_getdefaultfocuscomponent(t_jpopupholder *, void **c) {
  if (c) *c = nullptr;
}

t_qor_int popup_paintsbackground(t_jpopupholder *) { return 1; }

void popup_helpok(t_jpopupholder *, t_qor_int *ok) {
  if (ok) *ok = 0;
}

t_qor_err popup_notify(t_jpopupholder *, t_symbol *, t_symbol *, void *, void *) { return QOR_ERR_NONE; }

// The offset matters where an accessor is null and the struct field is used directly; attributes
// kept in the popover pass both accessors and offset 0.
void add_attr(t_class *c, const char *name, const char *type, method get, method set, long offset) {
  class_addattr(c, attr_offset_new(name, sym(type), 0, get, set, (t_qor_int)offset));
}

}  // namespace

// Returns null unless the first atom holds a non-null object. The view is only borrowed, while the
// popover made here is freed in popup_free.
void *jpopupholder_new(t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || !argv || atom_gettype(argv) != A_OBJ || !atom_getobj(argv)) return nullptr;
  auto *x = (t_jpopupholder *)object_alloc(s_class);
  if (!x) return nullptr;
  x->p_view = (t_object *)atom_getobj(argv);
  auto *p = new JPopupHolderComponent(x->p_view);
  x->p_popover = p;
  t_rect r{0, 0, 0, 0};
  patcherview_get_rect(x->p_view, &r);
  p->setrect(r);
  // Applied last, because several setters write into the popover and would lose their values
  // before p_popover is set.
  if (argc > 1 && atom_gettype(argv + 1) == A_OBJ && atom_getobj(argv + 1))
    attr_dictionary_process(x, (t_dictionary *)atom_getobj(argv + 1));
  return x;
}

void jpopupholder_initclass(void) {
  if (s_class) return;
  t_class *c = class_new("jpopupholder", QOR_METHOD(jpopupholder_new), QOR_METHOD(popup_free), sizeof(t_jpopupholder),
                         nullptr, A_GIMME, 0);
  const struct {
    method fn;
    const char *name;
  } rows[] = {{QOR_METHOD(popup_vis), "vis"},
              {QOR_METHOD(popup_invis), "invis"},
              {QOR_METHOD(popup_getrect), "getrect"},
              {QOR_METHOD(popup_setrect), "setrect"},
              {QOR_METHOD(popup_getdefaultfocuscomponent), "getdefaultfocuscomponent"},
              {QOR_METHOD(popup_paintsbackground), "paintsbackground"},
              {QOR_METHOD(popup_helpok), "helpok"},
              {QOR_METHOD(popup_notify), "notify"}};
  for (const auto &row : rows) class_addmethod(c, row.fn, row.name, A_CANT, 0);
  add_attr(c, "ownerview", "object", nullptr, nullptr, offsetof(t_jpopupholder, p_ownerview));
  add_attr(c, "toolbarcmd", "symbol", nullptr, nullptr, offsetof(t_jpopupholder, p_toolbarcmd));
  // The first letter picks the struct field, so a name added here must start with a different
  // letter and get its own case; otherwise it shares another flag's storage.
  for (const char *name : {"autodismiss", "followownerview", "cliptopath"})
    add_attr(c, name, "long", nullptr, QOR_METHOD(set_flag),
             name[0] == 'a'   ? offsetof(t_jpopupholder, p_autodismiss)
             : name[0] == 'f' ? offsetof(t_jpopupholder, p_followownerview)
                              : offsetof(t_jpopupholder, p_cliptopath));
  for (const char *name : {"candragbackground", "clickscreenshouldblockmouse"})
    add_attr(c, name, "long", QOR_METHOD(get_long), QOR_METHOD(set_long), 0);
  for (const char *name : {"borderthickness", "bordercornersize"})
    add_attr(c, name, "float32", QOR_METHOD(get_float), QOR_METHOD(set_float), 0);
  class_addattr(c, attr_offset_array_new("bordercolor", sym("float32"), 4, 0, QOR_METHOD(get_bordercolor),
                                         QOR_METHOD(set_bordercolor), 0, 0));
  class_register(sym("nobox"), c);
  // Set after registration; a non-null value also makes repeated calls return at the top.
  s_class = c;
}
