// The projectview box: one ProjectViewComponent per patcher view, its model
// given as the "model" object attribute or made as a sample model.
#include "projects/projectview.h"

#include <stddef.h>
#include <stdint.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "projects/projectview_component.h"

using projectview_ui::ProjectCategoryHeaderItem;
using projectview_ui::ProjectItem;
using projectview_ui::ProjectViewComponent;
using qor_method::as_method;

namespace {

// Keeps each box's fields in step with its component and patcher view, and passes messages on to
// the tree. pv_new settles the model before pv_newpatcherview builds a component around it;
// refresh, deselect and restoreselection then act on that component and do nothing while there is
// none. Becoming visible attaches the box to the view, whose notifications resize it.
// projectview_initclass must run before a box is made, since pv_new allocates from the class it
// stores.
t_class *s_class = nullptr;
double s_rowheight = 22;

t_symbol *sym(const char *s) { return gensym(s); }

// Null until pv_newpatcherview runs and again once the component's destructor clears the field.
// The cast from void * is valid because the exact ProjectViewComponent pointer is stored, not one
// to a base class.
ProjectViewComponent *component(t_projectview *x) { return static_cast<ProjectViewComponent *>(x->component); }

void pv_refresh(t_projectview *x) {
  if (ProjectViewComponent *c = component(x)) c->regenerate();
}

// Both numbers are positions in the tree, in the order regenerate() added the rows: 1 and 2 mean
// the third item under the second header. A position past the end yields null from getSubItem and
// is ignored.
void pv_restoreselection(t_projectview *x, t_qor_int category, t_qor_int index) {
  ProjectViewComponent *c = component(x);
  if (!c || category < 0 || index < 0) return;
  juce::TreeViewItem *header = c->getRoot()->getSubItem((int)category);
  juce::TreeViewItem *item = header ? header->getSubItem((int)index) : nullptr;
  // Without a notification, itemSelectionChanged does not report a restored selection to the model
  // as a new one.
  if (item) item->setSelected(true, true, juce::dontSendNotification);
}

void pv_deselect(t_projectview *x) {
  ProjectViewComponent *c = component(x);
  if (!c) return;
  if (juce::TreeViewItem *item = c->getTree()->getSelectedItem(0)) item->setSelected(false, true);
}

void pv_size(t_projectview *, double height) {
  if (height <= 0) return;
  s_rowheight = height;
  ProjectViewComponent::refreshAll();
}

void pv_getname(t_projectview *x, t_symbol **name) {
  if (name) *name = x->name;
}

void pv_setname(t_projectview *x, t_symbol *name) { x->name = name ? name : gensym(""); }

// Holds at most one attachment: a different view replaces the old one, and the same view again
// changes nothing.
void pv_patcherview_vis(t_projectview *x, t_object *view) {
  if (!view || x->view == view) return;
  if (x->view) object_detach_byptr(x, x->view);
  object_attach_byptr_register(x, view, sym("nobox"));
  x->view = view;
}

void pv_patcherview_invis(t_projectview *x, t_object *view) {
  if (!view || view != x->view) return;
  object_detach_byptr(x, view);
  x->view = nullptr;
}

void pv_newpatcherview(t_projectview *x, t_object *view) {
  // The constructor fills the tree from x->model, so the model must be set by now. The box keeps
  // plain pointers to the component and its root, which the component's destructor clears.
  auto *c = new ProjectViewComponent(x, view, x->model);
  c->setVisible(true);
  if (view) object_method(view, sym("setcontainedcomponent"), x, c);
  x->component = c;
  x->root = c->getRoot();
}

void pv_freepatcherview(t_projectview *, t_object *) {}

t_qor_err pv_notify(t_projectview *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  if (sender && sender == x->view && msg == sym("attr_modified") && data &&
      (t_symbol *)object_method(data, sym("getname")) == sym("visiblecanvasrect")) {
    t_rect r{};
    if (!object_attr_get_rect(x->view, sym("visiblecanvasrect"), &r)) {
      // Only the size is kept: a visible rect at 15, 40 of 300 by 500 makes the box 0, 0, 300,
      // 500, so it fills the view.
      const t_rect filled{0, 0, r.width, r.height};
      object_attr_set_rect(&x->box.b_ob, sym("patching_rect"), &filled);
    }
  }
  if (sender && sender == x->view && msg == sym("free")) {
    // Cleared here so that pv_free does not detach from a view that is gone.
    object_detach_byptr(x, x->view);
    x->view = nullptr;
    return QOR_ERR_NONE;
  }
  return jbox_notify(&x->box, s, msg, sender, data);
}

void *pv_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  auto *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  auto *x = (t_projectview *)object_alloc(s_class);
  if (!x) return nullptr;
  // Set before jbox_new because pv_free, run by object_free on failure, reads view, model and
  // ownmodel.
  x->root = x->component = nullptr;
  x->model = x->view = nullptr;
  x->dragrole = x->name = gensym("");
  x->ownmodel = 0;
  if (jbox_new(&x->box, 0x43, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  attr_dictionary_process(x, d);
  // Tested after the attributes are read, since they may supply the model. Only a sample made here
  // sets ownmodel, so pv_free leaves a supplied model to its owner.
  if (!x->model) {
    x->model = pv_fakedata_new(&x->box.b_ob);
    x->ownmodel = x->model ? 1 : 0;
  }
  jbox_ready(&x->box);
  return x;
}

void pv_free(t_projectview *x) {
  // Comes first because components can outlive the box: it clears their owner and model pointers
  // before either object is freed.
  ProjectViewComponent::forgetBox(x);
  if (x->view) object_detach_byptr(x, x->view);
  x->view = nullptr;
  jbox_free(&x->box);
  if (x->ownmodel && x->model) object_free(x->model);
  x->model = nullptr;
}

}  // namespace

double projectview_rowheight(void) { return s_rowheight; }

void projectview_initclass(void) {
  if (s_class) return;
  t_class *c = class_new("projectview", as_method(pv_new), as_method(pv_free), sizeof(t_projectview), nullptr,
                         A_GIMME, 0);
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  struct {
    method fn;
    const char *name;
  } cant[] = {{as_method(pv_restoreselection), "restoreselection"},
              {as_method(pv_getname), "getname"},
              {as_method(pv_setname), "setname"},
              {as_method(pv_patcherview_vis), "patcherview_vis"},
              {as_method(pv_patcherview_invis), "patcherview_invis"},
              {as_method(pv_newpatcherview), "newpatcherview"},
              {as_method(pv_freepatcherview), "freepatcherview"},
              {as_method(pv_notify), "notify"}};
  for (auto &m : cant) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  class_addmethod(c, as_method(pv_refresh), "refresh", 0);
  class_addmethod(c, as_method(pv_deselect), "deselect", 0);
  class_addmethod(c, as_method(pv_size), "size", A_FLOAT, 0);
  // The model is an object: set from the box description, never from text.
  class_addattr(c, attr_offset_new("model", sym("object"), QOR_ATTR_NOUSERSET, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_projectview, model)));
  t_atom one;
  atom_setlong(&one, 1);
  class_attr_addattr_atoms(c, "model", "invisible", sym("long"), 0, 1, &one);
  class_addattr(c, attr_offset_new("dragrole", sym("symbol"), 0, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_projectview, dragrole)));
  class_attr_addattr_parse(c, "patching_rect", "default", sym("float64"), 0, "0. 0. 200. 200.");
  class_register(sym("box"), c);
  s_class = c;
  pv_fakedata_initclass();
}
