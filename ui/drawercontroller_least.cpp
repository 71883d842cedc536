// The least of the drawer controller: it keeps the drawer's view and pane and
// remembers which pane was asked for; the panes themselves are not built.
#include "ui/drawercontroller.h"

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// Set at the end of drawercontroller_initclass, so a non-null value means the attributes and
// methods are in place; drawercontroller_new allocates from it.
t_class *s_class = nullptr;
t_qor_int s_drawerwidth = 250;  // shared by every drawer

// The view is taken from the first argument only when that is an object atom; with no arguments,
// or with another atom type first, d_view becomes null. Further arguments are not read.
void *drawercontroller_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (t_drawercontroller *)object_alloc(s_class);
  if (!x) return nullptr;
  x->d_view = argc >= 1 && argv[0].a_type == A_OBJ ? argv[0].a_w.w_obj : nullptr;
  return x;
}

// Records the request without opening anything. Each call overwrites the one before: "reference"
// with 1 followed by "inspector" with 0 leaves "inspector" and 0.
void ask(t_drawercontroller *x, const char *pane, t_qor_int indrawer) {
  x->d_lastrequest = gensym(pane);
  x->d_lastindrawer = indrawer;
}

void dc_objectexplorer(t_drawercontroller *x, t_qor_int indrawer) { ask(x, "objectexplorer", indrawer); }
void dc_reference(t_drawercontroller *x, t_qor_int indrawer) { ask(x, "reference", indrawer); }
void dc_qorwindow(t_drawercontroller *x, t_qor_int open) { ask(x, "qorwindow", open); }
void dc_inspector(t_drawercontroller *x, t_qor_int open) { ask(x, "inspector", open); }
// A null title keeps the name of the pane clicked before.
void dc_clicked(t_drawercontroller *x, t_symbol *title) {
  if (title) x->d_activeviewname = title;
}
t_qor_err dc_notify(t_drawercontroller *, t_symbol *, t_symbol *, void *, void *) { return QOR_ERR_NONE; }

// The array comes from atom_alloc_array; when that reports failure, *av is not touched.
t_qor_err get_width(t_drawercontroller *, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc_array(1, ac, av, &alloc)) return QOR_ERR_GENERIC;
  atom_setlong(*av, s_drawerwidth);
  return QOR_ERR_NONE;
}
// Reads the first atom only. An empty or null list is refused and the old width stays.
t_qor_err set_width(t_drawercontroller *, t_object *, t_qor_int ac, t_atom *av) {
  if (!ac || !av) return QOR_ERR_GENERIC;
  s_drawerwidth = atom_getlong(av);
  return QOR_ERR_NONE;
}

}  // namespace

void drawercontroller_initclass(void) {
  // Makes repeated calls harmless: the class is built and registered once.
  if (s_class) return;
  t_class *c = class_new("drawercontroller", QOR_METHOD(drawercontroller_new), nullptr, sizeof(t_drawercontroller),
                         nullptr, A_GIMME, 0);
  class_addattr(c, attr_offset_new("activeview", gensym("object"), 0, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_drawercontroller, d_activeview)));
  class_addattr(c, attr_offset_new("activeviewname", gensym("symbol"), 0, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_drawercontroller, d_activeviewname)));
  // The width lives outside the object, so the offset is 0 and both accessors are given; neither
  // looks at the object passed to it.
  class_addattr(c, attr_offset_new("drawerwidth", gensym("long"), 0, QOR_METHOD(get_width), QOR_METHOD(set_width), 0));
  class_addmethod(c, QOR_METHOD(dc_objectexplorer), "objectexplorer", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(dc_reference), "reference", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(dc_qorwindow), "qorwindow", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(dc_inspector), "inspector", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(dc_clicked), "clicked", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(dc_notify), "notify", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_class = c;
}
