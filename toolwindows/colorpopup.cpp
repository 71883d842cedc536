// The colour popup: the panel edits the colour attribute of a view's
// selected boxes or cords, one undoable step "colorchange" per gesture, and
// ends when the selection or the active window changes.
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/defer.h"
#include "graphics/jgraphics_color.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "toolwindows/colorpanel.h"
#include "toolwindows/colorpopup.h"

namespace {

struct t_colorpopup {
  t_object ob;
  t_symbol *attrname;
  t_atomarray *objects;
  // Null when no patcher is found; colours are then set directly on the objects, without a
  // transaction.
  t_jpatchercontroller *controller;
  t_object *proxy;
  char freeing;
  // Set while the popup writes colours itself, so that colorpopup_notify ignores the changes this
  // causes.
  char applying;
  t_object *view;
  t_object *app;
};

t_class *s_class;
t_colorpopup *s_latest;

t_symbol *sym(const char *s) { return gensym(s); }

// Returns a copy of the pointers, so callers loop over a list of their own. A popup without an
// object array gives an empty list.
std::vector<t_object *> objects_of(t_colorpopup *x) {
  std::vector<t_object *> out;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (x->objects && atomarray_getatoms(x->objects, &ac, &av) == QOR_ERR_NONE)
    for (t_qor_int i = 0; i < ac; i++) out.push_back((t_object *)atom_getobj(av + i));
  return out;
}

void set_editactive(t_colorpopup *x, char on) {
  for (t_object *o : objects_of(x)) object_attr_setchar(o, sym("editactive"), on);
}

// The proxy's callback, with the popup as userdata. A begin opens the transaction and then goes on
// to apply its colour, so the first colour is part of the undo step. An end carries no colour and
// stops at the null test.
void colorpopup_colorchanged(void *userdata, t_qor_int type, const t_jrgba *colour) {
  auto *x = (t_colorpopup *)userdata;
  if (type == QOR_COLORPROXY_BEGIN) {
    set_editactive(x, 1);
    if (x->controller) jpatchercontroller_begintransaction_localized(x->controller, sym("colorchange"));
  } else if (type == QOR_COLORPROXY_END) {
    set_editactive(x, 0);
    if (x->controller) jpatchercontroller_endtransaction(x->controller);
  } else if (type == QOR_COLORPROXY_DETACHED) {
    // The popup's life ends with its hold on the panel. The flag prevents a second free when
    // colorpopup_free itself gave the panel up; after this line x must not be used.
    if (!x->freeing) object_free(x);
    return;
  }
  if (!colour) return;
  x->applying = 1;
  t_atom values[4];
  jrgba_to_atoms(colour, values);
  for (t_object *o : objects_of(x)) {
    t_atom one;
    atom_setobj(&one, o);
    if (x->controller)
      jpatchercontroller_setattr(x->controller, 1, &one, x->attrname, 4, values);
    else
      object_attr_setvalueof(o, x->attrname, 4, values);
  }
  x->applying = 0;
}

bool edits(t_colorpopup *x, t_object *o) {
  for (t_object *edited : objects_of(x))
    if (edited == o) return true;
  return false;
}

// Ends the popup when something it watches is freed, the view's selection changes or another
// view's window becomes active. Each branch that frees x does nothing more with it.
void colorpopup_notify(t_colorpopup *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  if (x->freeing) return;
  if (msg == sym("free")) {
    object_free(x);
    return;
  }
  if (msg != sym("attr_modified")) return;
  t_symbol *attr = data ? (t_symbol *)object_method(data, sym("getname")) : nullptr;
  if (sender == x->view && attr == sym("selectedboxes")) {
    object_free(x);
  } else if (sender == x->app && attr == sym("activewindow")) {
    t_object *window = (t_object *)object_attr_getobj(x->app, sym("activewindow"));
    t_object *assoc = window ? (t_object *)object_method(window, sym("getassoc")) : nullptr;
    // Activating a window that belongs to the popup's own view keeps the popup open.
    if (assoc != x->view) object_free(x);
  } else if (attr == x->attrname && !x->applying && edits(x, (t_object *)sender)) {
    t_jrgba c;
    if (object_attr_getjrgba(sender, x->attrname, &c) == QOR_ERR_NONE) colorproxy_setcolor(x->proxy, &c);
  }
}

// A proxy may still be inside the panel's notice that ended the popup, so
// it is freed once that notice has returned.
void free_proxy_later(t_object *proxy, t_symbol *, t_qor_int, t_atom *) { object_free(proxy); }

void colorpopup_free(t_colorpopup *x) {
  // Must come first: giving up the panel below calls back with the detached type, which would
  // otherwise free the popup again.
  x->freeing = 1;
  if (s_latest == x) s_latest = nullptr;
  if (x->proxy) {
    // Done while the controller and object list are still in place, because an edit in progress
    // gets its end call here and has to close its transaction and clear "editactive".
    colorproxy_enable(x->proxy, nullptr);
    defer_low(x->proxy, QOR_METHOD(free_proxy_later), nullptr, 0, nullptr);
  }
  for (t_object *o : objects_of(x)) object_detach_byptr(x, o);
  if (x->view) object_detach_byptr(x, x->view);
  if (x->app) object_detach_byptr(x, x->app);
  if (x->objects) object_free(x->objects);
}

// By class name: the view, the count and the object atoms.
void *colorpopup_new_fromatoms(t_symbol *, t_qor_int ac, t_atom *av) {
  if (ac < 2 || atom_gettype(av) != A_OBJ) return nullptr;
  t_qor_int count = atom_getlong(av + 1);
  // A negative or too large count is cut to the atoms present: with 5 atoms and a count of 9, 3
  // objects are read. Atoms that are not objects are then skipped, and if none remain
  // colorpopup_new returns null.
  if (count < 0 || count > ac - 2) count = ac - 2;
  std::vector<t_object *> objects;
  for (t_qor_int i = 0; i < count; i++)
    if (atom_gettype(av + 2 + i) == A_OBJ) objects.push_back((t_object *)atom_getobj(av + 2 + i));
  return colorpopup_new((t_object *)atom_getobj(av), (t_qor_int)objects.size(), objects.data());
}

}  // namespace

void colorpopup_initclass(void) {
  if (s_class) return;
  s_class = class_new("colorpopup", QOR_METHOD(colorpopup_new_fromatoms), QOR_METHOD(colorpopup_free),
                      sizeof(t_colorpopup), nullptr, A_GIMME, 0);
  class_addmethod(s_class, QOR_METHOD(colorpopup_notify), "notify", A_CANT, 0);
  class_register(sym("nobox"), s_class);
}

t_object *colorpopup_new(t_object *view, t_qor_int count, t_object **objects) {
  // The first object must exist, since it alone decides the attribute name and the starting colour
  // for the whole set.
  if (count < 1 || !objects || !objects[0]) return nullptr;
  colorpanel_initclass();
  auto *x = (t_colorpopup *)object_alloc(s_class);
  if (!x) return nullptr;
  t_symbol *name = object_attr_getsym(objects[0], sym("colorattrname"));
  // An object that names no colour attribute, or an empty one, is edited through "color".
  x->attrname = name && *name->s_name ? name : sym("color");
  t_jrgba first = {0, 0, 0, 1};
  object_attr_getjrgba(objects[0], x->attrname, &first);
  std::vector<t_atom> atoms((size_t)count);
  for (t_qor_int i = 0; i < count; i++) atom_setobj(&atoms[(size_t)i], objects[i]);
  x->objects = atomarray_new(count, atoms.data());
  t_object *patcher = view ? patcherview_get_patcher(view) : jbox_get_patcher(objects[0]);
  x->controller = patcher ? (t_jpatchercontroller *)jpatcher_get_controller(patcher) : nullptr;
  x->proxy = colorproxy_new(colorpopup_colorchanged, x);
  x->view = view;
  x->app = sym("qor")->s_thing;
  for (t_qor_int i = 0; i < count; i++) {
    // Cords and boxes are registered under different namespaces, so a mixed set needs the choice
    // made object by object.
    const bool cord = object_classname(objects[i]) == sym("jpatchline");
    object_attach_byptr_register(x, objects[i], sym(cord ? "nobox" : "box"));
  }
  if (view) object_attach_byptr_register(x, view, sym("nobox"));
  if (x->app) object_attach_byptr_register(x, x->app, sym("nobox"));
  // Comes after the fields and attachments are set, because notices can arrive from here on. If an
  // older popup's proxy holds the panel, this call detaches it and so frees that popup.
  colorproxy_enable(x->proxy, &first);
  s_latest = x;
  return &x->ob;
}

t_object *colorpopup_latest(void) { return s_latest ? &s_latest->ob : nullptr; }

t_object *colorpopup_getview(t_object *popup) { return popup ? ((t_colorpopup *)popup)->view : nullptr; }

// Returns the full number of objects even when room is smaller: with 5 objects and room for 3, it
// fills 3 and returns 5. A call with room 0 writes nothing and gives the size needed.
t_qor_int colorpopup_getobjects(t_object *popup, t_object **objects, t_qor_int room) {
  if (!popup) return 0;
  std::vector<t_object *> all = objects_of((t_colorpopup *)popup);
  for (t_qor_int i = 0; i < room && i < (t_qor_int)all.size(); i++) objects[i] = all[(size_t)i];
  return (t_qor_int)all.size();
}
