/*
 * Carries requests for a tool view from a window's tabs or messages to the view that owns the
 * drawer. A clicked title goes through dc_clicked to the same functions that serve the direct
 * messages; explorer, console and reference views are kept in the controller and shown by sending
 * "opendrawerwithpatcherview" to the owner view. Console, inspector and reference views come from
 * the hook table, so qor_setdrawerhooks has to be called before they can appear. The class, hooks,
 * titles and drawer width are static and shared by all controllers.
 */
#include "ui/drawercontroller.h"

#include <string>
#include <vector>

#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "patcher/refpage.h"
#include "settings/preferences.h"

namespace {

t_class *s_class = nullptr;
t_qor_drawerhooks s_hooks{};
t_qor_int s_drawerwidth = 400;  // one width for every window's drawer
char s_newpatchershowsdrawer = 1, s_helppatchershowsdrawer = 1;
// Interned symbols compared by pointer in dc_clicked, so a click must carry the same translated
// symbol that get_tabs hands out.
struct Titles {
  t_symbol *explorer, *qor, *inspector, *reference;
} s_titles{};

t_symbol *sym(const char *s) { return gensym(s); }

void send_view(t_drawercontroller *x, const char *message, t_object *view) {
  if (x->d_ownerview) object_method(x->d_ownerview, sym(message), view);
}

// Takes the field by reference and leaves it null, so closing twice sends only one "close".
void close_view(t_object *&view) {
  if (view) object_method(view, sym("close"));
  view = nullptr;
}

t_object *current_tab_view(t_drawercontroller *x) {
  t_object *view = nullptr;
  if (x->d_ownerview) object_method(x->d_ownerview, sym("currenttabpatcherview"), &view);
  // The owner view stands in when it reports no current tab; the result is null only without an
  // owner.
  return view ? view : x->d_ownerview;
}

// Keeps one attachment at a time: the old view is let go before the new one is attached, and an
// empty value just clears the field. The attachment is what lets dc_notify hear that the view is
// freed.
t_qor_err set_activeview(t_drawercontroller *x, t_object *, t_qor_int ac, t_atom *av) {
  if (x->d_activeview) object_detach_byptr(x, x->d_activeview);
  x->d_activeview = ac && av ? (t_object *)atom_getobj(av) : nullptr;
  if (x->d_activeview) object_attach_byptr(x, x->d_activeview);
  return QOR_ERR_NONE;
}

// Ignores the object it is called for, so the class attribute and the preference can share it;
// set_width does the same, and a width set through one controller holds for all.
t_qor_err get_width(t_drawercontroller *, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc(ac, av, &alloc)) return QOR_ERR_OUT_OF_MEM;
  atom_setlong(*av, s_drawerwidth);
  return QOR_ERR_NONE;
}

t_qor_err set_width(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  if (!ac || !av) return QOR_ERR_GENERIC;
  s_drawerwidth = atom_getlong(av);
  return QOR_ERR_NONE;
}

t_qor_err get_tabs(t_drawercontroller *, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc_array(4, ac, av, &alloc)) return QOR_ERR_OUT_OF_MEM;
  // The tab order, which differs from the order of the fields in Titles.
  t_symbol *order[] = {s_titles.explorer, s_titles.inspector, s_titles.reference, s_titles.qor};
  for (int i = 0; i < 4; i++) atom_setsym(*av + i, order[i]);
  return QOR_ERR_NONE;
}

t_qor_err refuse_set(t_object *, t_object *, t_qor_int, t_atom *) { return QOR_ERR_GENERIC; }

// The explorer window is shared through the symbol's s_thing, so any later call finds the same
// one. A failed creation binds nothing and the next call tries again.
t_object *shared_explorer() {
  t_symbol *name = sym("##explorer##");
  if (name->s_thing) return name->s_thing;
  auto *e = (t_object *)object_new_typed(sym("box"), sym("explorer"), 0, nullptr);
  if (e) name->s_thing = e;
  return e;
}

void target_explorer(t_drawercontroller *x, t_object *explorer, double px, double py) {
  t_atom a[3];
  atom_setobj(a, x->d_ownerview);
  atom_setfloat(a + 1, (float)px);
  atom_setfloat(a + 2, (float)py);
  object_method_typed(explorer, sym("settarget"), 3, a, nullptr);
}

// The point comes by pointer (direct calls pass words); null is 0.
void dc_objectexplorer(t_drawercontroller *x, t_qor_int indrawer, const double *pxp, const double *pyp) {
  const double px = pxp ? *pxp : 0, py = pyp ? *pyp : 0;
  // The window form uses the shared explorer and leaves this controller's views and active name
  // alone.
  if (!indrawer) {
    if (t_object *e = shared_explorer()) {
      target_explorer(x, e, px, py);
      object_method(e, sym("show"), (void *)0);
    }
    return;
  }
  x->d_activeviewname = s_titles.explorer;
  t_object *explorer = nullptr;
  if (!x->d_explorerview) {
    explorer = (t_object *)object_new_typed(sym("box"), sym("explorer"), 0, nullptr);
    if (!explorer) return;
    // Shown with 1, the explorer answers its view, and that is what the controller keeps; later
    // calls get back to the explorer through the view's "owner" attribute.
    x->d_explorerview = (t_object *)object_method(explorer, sym("show"), (void *)1);
    object_attr_setobj(explorer, sym("ownerpatcherview"), x->d_ownerview);
  } else {
    explorer = (t_object *)object_attr_getobj(x->d_explorerview, sym("owner"));
  }
  if (explorer) target_explorer(x, explorer, px, py);
  if (x->d_explorerview) send_view(x, "opendrawerwithpatcherview", x->d_explorerview);
}

void dc_qorwindow(t_drawercontroller *x, t_qor_int indrawer) {
  if (!indrawer) {
    if (s_hooks.qorwindow_show) s_hooks.qorwindow_show();
    return;
  }
  x->d_activeviewname = s_titles.qor;
  // Made on the first request and reused after that; without the hook the name changes but nothing
  // opens.
  if (!x->d_consoleview && s_hooks.qorwindow_makeview) x->d_consoleview = s_hooks.qorwindow_makeview(sym(""));
  if (x->d_consoleview) send_view(x, "opendrawerwithpatcherview", x->d_consoleview);
}

// Points the inspector at the boxes selected in the current tab. Unlike the other tools, it sends
// the owner view no message itself: indrawer is passed on to inspector_setup.
void dc_inspector(t_drawercontroller *x, t_qor_int indrawer, t_qor_int edit) {
  t_object *view = current_tab_view(x);
  if (indrawer) x->d_activeviewname = s_titles.inspector;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (view) object_attr_getvalueof(view, sym("selectedboxes"), &ac, &av);
  std::vector<t_object *> boxes;
  for (t_qor_int i = 0; i < ac; i++) boxes.push_back((t_object *)atom_getobj(av + i));
  // The atom array belongs to this function once fetched; the box pointers were copied out before
  // it is freed.
  if (av) sysmem_freeptr(av);
  if (!s_hooks.inspector_setup || !s_hooks.inspector_vis) return;
  t_object *inspector = s_hooks.inspector_setup(view, (t_qor_int)boxes.size(), boxes.data(), indrawer);
  x->d_inspectorview = s_hooks.inspector_vis(inspector, edit);
}

// The help name of the first selected box's object, else the patcher's file
// name without its patcher suffix; empty when neither gives one.
std::string reference_name(t_drawercontroller *x) {
  t_object *view = current_tab_view(x);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (view) object_attr_getvalueof(view, sym("selectedboxes"), &ac, &av);
  std::string name;
  // A selection decides on its own: when its first box has no object the name stays empty, and the
  // patcher's file is not tried.
  if (ac > 0) {
    if (t_object *o = jbox_get_object((t_object *)atom_getobj(av))) {
      char help[QOR_PATH_CHARS] = "";
      short path = 0;
      object_gethelpfilename(o, help, &path);
      name = help;
    }
  } else if (t_object *patcher = x->d_ownerview ? patcherview_get_patcher(x->d_ownerview) : nullptr) {
    t_symbol *file = jpatcher_get_filename(patcher);
    if (file && file->s_name[0]) {
      // Works on a copy, as the suffix is stripped in place and the symbol's own text is shared.
      // Reading it back through c_str ends the name at the first zero byte.
      std::string buffer(file->s_name);
      buffer.resize(buffer.size() + 1);
      t_qor_uint types[16];
      short count = 0;
      typelist_make(types, 1, &count);
      fileformat_stripsuffixnosub(buffer.data(), types, count, 0);
      name = buffer.c_str();
    }
  }
  if (av) sysmem_freeptr(av);
  return name;
}

void dc_reference(t_drawercontroller *x, t_qor_int indrawer) {
  if (indrawer) x->d_activeviewname = s_titles.reference;
  const std::string name = reference_name(x);
  // A name always brings a fresh view in place of the old one. Without a name an existing view is
  // kept, and one is made for the empty name only when there is none.
  if (!name.empty() || !x->d_referenceview) {
    close_view(x->d_referenceview);
    t_atom a[3];
    atom_setsym(a, sym(name.c_str()));
    atom_setlong(a + 1, 0);
    atom_setobj(a + 2, x->d_ownerview);
    auto *window = (t_object *)object_new_typed(sym("nobox"), sym("refbarwindow"), 3, a);
    if (window && s_hooks.refbarwindow_makepatcherview)
      x->d_referenceview = s_hooks.refbarwindow_makepatcherview(window, 1);
  }
  // Set again whatever indrawer says, since the reference is shown in the drawer in both cases. If
  // no view could be made, the owner view is told to deactivate its drawer view instead.
  x->d_activeviewname = s_titles.reference;
  if (x->d_referenceview) send_view(x, "opendrawerwithpatcherview", x->d_referenceview);
  else send_view(x, "deactivatedrawerview", x->d_ownerview);
}

void dc_clicked(t_drawercontroller *x, t_symbol *title) {
  if (!title) return;
  if (title == s_titles.explorer) dc_objectexplorer(x, 1, nullptr, nullptr);
  else if (title == s_titles.inspector) dc_inspector(x, 1, 0);
  else if (title == s_titles.reference) dc_reference(x, 1);
  else if (title == s_titles.qor) dc_qorwindow(x, 1);
}

t_qor_err dc_notify(t_drawercontroller *x, t_symbol *, t_symbol *msg, void *sender, void *) {
  // Forgets a view that is being freed, so that neither dc_free nor set_activeview detaches from
  // it later.
  if (msg == sym("free") && sender && sender == x->d_activeview) x->d_activeview = nullptr;
  return QOR_ERR_NONE;
}

void *dc_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (t_drawercontroller *)object_alloc(s_class);
  if (!x) return nullptr;
  // Without an object as first argument the owner stays null, and send_view then sends nothing.
  x->d_ownerview = argc >= 1 && argv[0].a_type == A_OBJ ? argv[0].a_w.w_obj : nullptr;
  return x;
}

void dc_free(t_drawercontroller *x) {
  // Detached before the closing below, because the active view may be one of the views closed.
  if (x->d_activeview) object_detach_byptr(x, x->d_activeview);
  x->d_activeview = nullptr;
  close_view(x->d_explorerview);
  close_view(x->d_consoleview);
  close_view(x->d_referenceview);
}

void define_preferences() {
  t_class *qor = preferences_class();
  if (!qor) return;
  // The two options are skipped when the class already has an attribute of that name, so they are
  // not defined twice.
  if (!class_attr_get(qor, sym("newpatchershowsdrawer")))
    preferences_defineoption("newpatchershowsdrawer", "New Patcher Shows Sidebar", "Interface",
                             &s_newpatchershowsdrawer, nullptr, 1);
  if (!class_attr_get(qor, sym("helppatchershowsdrawer")))
    preferences_defineoption("helppatchershowsdrawer", "Help Patcher Shows Sidebar", "Interface",
                             &s_helppatchershowsdrawer, nullptr, 1);
  preferences_define("drawerwidth", "long", "Patcher Drawer Width", nullptr, "Drawer", 0, QOR_METHOD(get_width),
                     QOR_METHOD(set_width), PREFERENCES_INVISIBLE);
}

}  // namespace

void qor_setdrawerhooks(const t_qor_drawerhooks *hooks) { s_hooks = hooks ? *hooks : t_qor_drawerhooks{}; }

void drawercontroller_initclass(void) {
  if (s_class) return;
  t_class *c = class_new("drawercontroller", QOR_METHOD(dc_new), QOR_METHOD(dc_free), sizeof(t_drawercontroller),
                         nullptr, A_GIMME, 0);
  class_addattr(c, attr_offset_new("activeview", sym("object"), 0, nullptr, QOR_METHOD(set_activeview),
                                   (t_qor_int)offsetof(t_drawercontroller, d_activeview)));
  class_addattr(c, attr_offset_new("activeviewname", sym("symbol"), 0, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_drawercontroller, d_activeviewname)));
  class_addattr(c, attr_offset_new("tabs", sym("symbol"), QOR_ATTR_NOSET | QOR_ATTR_NOUSERSET,
                                   QOR_METHOD(get_tabs), QOR_METHOD(refuse_set), 0));
  class_addattr(c, attr_offset_new("drawerwidth", sym("long"), 0, QOR_METHOD(get_width), QOR_METHOD(set_width), 0));
  // A_CANT methods are called directly with C arguments instead of checked atoms, so a caller must
  // match each signature exactly.
  class_addmethod(c, QOR_METHOD(dc_objectexplorer), "objectexplorer", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(dc_qorwindow), "qorwindow", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(dc_inspector), "inspector", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(dc_reference), "reference", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(dc_clicked), "clicked", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(dc_notify), "notify", A_CANT, 0);
  class_register(sym("nobox"), c);
  s_titles = {gensym_tr("Explorer"), gensym_tr("Qor"), gensym_tr("Inspector"), gensym_tr("Reference")};
  // Also the mark that the class exists: later calls return at the top. The preferences class must
  // therefore be there by the first call, as define_preferences is not run again.
  s_class = c;
  define_preferences();
}

// Registers the class if needed, so callers need no set-up call of their own.
t_drawercontroller *drawercontroller_new(t_object *ownerview) {
  drawercontroller_initclass();
  t_atom a;
  atom_setobj(&a, ownerview);
  return (t_drawercontroller *)object_new_typed(sym("nobox"), sym("drawercontroller"), 1, &a);
}

void drawercontroller_openview(t_drawercontroller *x, t_object *view) {
  if (x) send_view(x, "opendrawerwithpatcherview", view);
}

// Any nonzero flag counts, so 5 and -1 both answer 1.
t_qor_int drawercontroller_shouldopenindrawer(t_qor_int flag) { return flag != 0; }
