// The Inspector window and the sidebar inspectors: pointing a controller at
// a selection, showing its window, following the active window, the
// notices of its boxes and views, and the window's preferences.
#include <stdio.h>

#include <map>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/attr_access.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/clue.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "settings/preferences.h"
#include "toolwindows/answers.h"
#include "toolwindows/inspectorcontroller_private.h"
#include "toolwindows/inspectorwindow.h"
#include "toolwindows/rect_preference.h"

namespace {

// Points a controller at a list of objects and keeps its window in step with what the user
// selects. The central step drops the old boxes, follows the given view, and builds a new object
// list with an inspector, tab box and search field on it. Notices come in at one function that
// sorts them by sender; changes of selection, visibility or active window lead back to that step.
// One main controller serves the Inspector window, and sidebars have one controller per holder,
// found through a shared map. The window rectangle, last tab and attribute name flag are shared by
// the controllers and stored as preferences. Setup has to come before showing, which needs the
// window patcher.
t_symbol *sym(const char *s) { return gensym(s); }

// A width of 0 means that no rectangle has been saved, and make_patcher then uses its default.
t_rect s_rect{0, 0, 0, 0};  // the saved Inspector window rectangle
// -1 means that no tab is remembered yet.
t_qor_int s_lasttab = -1;
t_qor_int s_showattrs = 0;
// The map holds plain pointers. An entry has to be erased before its controller goes, which
// inspectorcontroller_forget does for a sidebar on the way through the class's free method.
std::map<t_object *, t_inspectorcontroller *> s_sidebars;  // by holder

t_object *holder_of(t_object *view) {
  t_object *holder = nullptr;
  if (view && object_answers(view, sym("getholder"))) object_method(view, sym("getholder"), &holder);
  return holder;
}

// Following the same view again returns at once, so the controller is not attached to it twice. A
// view that cannot be attached to by pointer is registered and attached in one step.
void follow(t_inspectorcontroller *x, t_object *view) {
  if (x->followed == view) return;
  if (x->followed) object_detach_byptr(x, x->followed);
  x->followed = view;
  if (view && object_attach_byptr(x, view) != QOR_ERR_NONE) object_attach_byptr_register(x, view, sym("nobox"));
}

void free_boxes(t_inspectorcontroller *x) {
  t_object *inspector = (t_object *)x->inspector;
  // The field is cleared before the box is freed, so a notice sent meanwhile no longer finds the
  // dying inspector there. The local copy also supplies the t_object pointer that the helper
  // takes.
  x->inspector = nullptr;
  inspectorwindow_freebox(&x->ob, &inspector);
  inspectorwindow_freebox(&x->ob, &x->tabbox);
  inspectorwindow_freebox(&x->ob, &x->searchbox);
}

void make_patcher(t_inspectorcontroller *x) {
  if (x->patcher) return;
  t_rect r = s_rect.width != 0 ? s_rect : t_rect{200, 200, 500, 400};
  x->patcher = inspectorwindow_makepatcher(&x->ob, &r, "inspectorwindow");
}

// The tab box chooses it and tells the controller; without one the view is
// chosen here.
void choose_first_tab(t_inspectorcontroller *x) {
  // Needs an inspector. The order of choice is the single object's own "inspector_tab", then the
  // tab kept for the class when the objects share one, then the last view used, then 1 for an
  // inspector with contents and 0 without. Three objects of one class, for example, skip the first
  // step.
  t_jinspector *insp = x->inspector;
  t_symbol *tab = nullptr;
  if (insp->savelasttab) {
    t_object *first = objectlist_getfirst(x->inspected);
    if (objectlist_count(x->inspected) == 1) object_obex_lookup_symbol(first, sym("inspector_tab"), &tab);
    if (!tab && objectlist_sameclass(x->inspected)) {
      t_object *found = nullptr;
      // hashtab_lookup returns 0 when it finds the class; the stored object pointer is really a
      // symbol.
      if (!hashtab_lookup(objectlist_classtabs(), objectlist_classname(x->inspected), &found)) tab = (t_symbol *)found;
    }
  }
  t_qor_int view = insp->savelasttab && s_lasttab != -1 ? s_lasttab : (insp->contents ? 1 : 0);
  if (tab && *tab->s_name) {
    if (x->tabbox) {
      t_atom a;
      atom_setsym(&a, tab);
      typedmess(x->tabbox, sym("symbol"), 1, &a);
      return;
    }
    jinspector_selectcategory(insp, tab);
    return;
  }
  if (x->tabbox) {
    t_atom a;
    atom_setlong(&a, view);
    typedmess(x->tabbox, sym("int"), 1, &a);
    // The tab box's activetab notice may already have switched the view during the message. If
    // currentview still differs, the view is changed directly below.
    if (x->currentview == view) return;
  }
  inspectorcontroller_change_view(x, view);
}

void set_title(t_inspectorcontroller *x, t_symbol *title) {
  if (x->patcher) jpatcher_set_title(x->patcher, title);
}

t_inspectorcontroller *setup(t_inspectorcontroller *x, t_object *view, t_object *holder, t_qor_int count,
                             t_atom *atoms) {
  // The same objects in an existing window leave everything as it is, including the row the user
  // is editing. For an empty request this holds only when no list is being inspected.
  if (x->patcher && objectlist_atom_sameobjects(x->inspected, count, atoms) &&
      (count > 0 || !x->inspected))
    return x;
  // The boxes go before the object list they were built on, which is freed a few lines down.
  free_boxes(x);
  x->holder = holder;
  follow(x, view);
  make_patcher(x);
  if (x->inspected) object_free(x->inspected);
  x->inspected = nullptr;
  // An empty request keeps the window with a plain title and no boxes, so the inspector, tabbox
  // and searchbox fields stay null.
  if (count <= 0 || !atoms) {
    set_title(x, gensym_tr("inspector"));
    jclue_clear();
    return x;
  }
  // The controller owns this list and frees it on the next change, when its window goes while a
  // view is followed, or with itself.
  x->inspected = objectlist_new_fromatoms(count, atoms, 0);
  if (!x->patcher) return x;
  x->inspector = inspectorwindow_makeinspector(&x->ob, x->patcher, x->headerheight, x->inspected, 1, s_showattrs);
  if (t_jinspector *insp = x->inspector) {
    t_object *o = (t_object *)insp;
    object_attr_setlong(o, sym("objtype"), 1);
    object_attr_setlong(o, sym("showsaveable"), 1);
    object_attr_setlong(o, sym("top_inset"), 0);
    object_attr_setlong(o, sym("bottom_inset"), 0);
    object_attr_setparse(o, sym("brgba"), "1 1 1 1.");
    // This has to be set before choose_first_tab, which looks at remembered tabs only when
    // savelasttab is on.
    object_attr_setlong(o, sym("savelasttab"), 1);
  }
  x->tabbox = inspectorwindow_maketabbox(&x->ob, x->patcher, x->headerheight, x->inspector, "");
  x->searchbox = inspectorwindow_makesearchbox(&x->ob, x->patcher, x->headerheight);
  if (x->inspector) choose_first_tab(x);
  char title[512];
  snprintf(title, sizeof title, str_tr("%s inspector"), objectlist_objectname(x->inspected)->s_name);
  set_title(x, gensym(title));
  // Widths kept from an earlier inspector are put onto the new data view, which otherwise starts
  // with its own.
  if (x->inspector && x->savedwidths) jdataview_restorecolumnwidths(x->inspector->dv, x->savedwidths);
  return x;
}

void follow_active(t_inspectorcontroller *x) {
  t_object *q = sym("qor")->s_thing;
  t_object *window = q ? (t_object *)object_attr_getobj(q, sym("activewindow")) : nullptr;
  t_object *owner = window && object_answers(window, sym("getassoc"))
                        ? (t_object *)object_method(window, sym("getassoc"))
                        : nullptr;
  // A sidebar reacts only to windows whose owner has the same holder as the sidebar.
  if (x->sidebar && holder_of(owner) != x->holder) return;
  if (!x->patcher || !window) return;
  // An edit in progress is finished, and the controller stays on its objects for this change of
  // window.
  if (x->inspector && x->inspector->editing) {
    jinspector_value_endchange(x->inspector, sym("value"), nullptr);
    return;
  }
  // Activating the inspector's own window or the view it already follows must not disturb the
  // selection shown.
  if (owner && (owner == x->view || owner == x->followed)) return;
  const bool modal = x->inspector && x->inspector->modal;
  if (owner && object_classname(owner) == sym("patcherview")) {
    // A patcher view with an owner is not followed; inspectorcontroller_vis sets one on the
    // sidebar's view, so the inspector does not end up inspecting itself. A modal inspector keeps
    // its objects too.
    if (object_attr_getobj(owner, sym("owner")) || modal) return;
    t_object *patcher = patcherview_get_patcher(owner);
    if (patcher && jpatcher_getnamedbox(patcher, sym("colorpanel"))) return;
    follow(x, owner);
    inspectorcontroller_checkselection(x, 0);
    return;
  }
  if (modal) return;
  follow(x, nullptr);
  setup(inspectorcontroller_main(), nullptr, nullptr, 0, nullptr);
}

void forget_patcher(t_inspectorcontroller *x) {
  t_rect r{0, 0, 0, 0};
  // The rectangle is read before the view pointer is lost, so that the next window opens in the
  // same place. An empty one does not replace the saved one.
  inspectorwindow_rect(nullptr, x->view, &r);
  if (r.width > 0) s_rect = r;
  object_detach_byptr(x, x->patcher);
  x->patcher = nullptr;
  // The boxes are only detached and their pointers dropped here, not freed, because the patcher
  // that holds them is itself being freed.
  for (t_object **b : {&x->tabbox, &x->searchbox}) {
    if (*b) object_detach_byptr(x, *b);
    *b = nullptr;
  }
  if (x->inspector) object_detach_byptr(x, x->inspector);
  x->inspector = nullptr;
  if (x->followed) {
    follow(x, nullptr);
    if (x->sidebar) s_sidebars.erase(x->holder);
    if (x->inspected) object_free(x->inspected);
    x->inspected = nullptr;
  }
}

t_qor_err get_rect(t_object *, t_object *, t_qor_int *ac, t_atom **av) { return rect_preference_get(s_rect, ac, av); }

t_qor_err set_rect(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  return rect_preference_read(ac, av, &s_rect) ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

// The address of the variable is the template argument, so each preference gets its own accessor
// without any lookup.
template <t_qor_int *value>
t_qor_err get_long(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  char allocated = 0;
  if (atom_alloc_array(1, ac, av, &allocated)) return QOR_ERR_OUT_OF_MEM;
  atom_setlong(*av, *value);
  *ac = 1;
  return QOR_ERR_NONE;
}

template <t_qor_int *value>
t_qor_err set_long(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  // An empty list is refused and leaves the old value in place.
  if (ac < 1 || !av) return QOR_ERR_GENERIC;
  *value = atom_getlong(av);
  return QOR_ERR_NONE;
}

}  // namespace

t_inspectorcontroller *inspectorcontroller_setup(t_object *view, t_qor_int count, t_atom *atoms, t_qor_int sidebar) {
  inspectorcontroller_initclass();
  t_object *holder = holder_of(view);
  t_inspectorcontroller *x = inspectorcontroller_main();
  if (sidebar) {
    auto found = s_sidebars.find(holder);
    if (found != s_sidebars.end()) {
      x = found->second;
    } else {
      x = inspectorcontroller_new();
      // Nothing has been put into the map at this point, so a failed creation leaves no null entry
      // behind.
      if (!x) return nullptr;
      x->sidebar = 1;
      s_sidebars[holder] = x;
    }
  }
  if (!x) return nullptr;
  inspectorcontroller_attachapp(x);  // the application receiver may have come after the controller
  return setup(x, view, holder, count, atoms);
}

t_object *inspectorcontroller_vis(t_inspectorcontroller *x, t_qor_int edit) {
  if (!x || !x->patcher) return nullptr;
  if (!x->sidebar) {
    object_attr_setlong(x->patcher, sym("statusbarvisible"), 1);
    object_method(x->patcher, sym("ownervis"), &x->ob);
    t_object *view = jpatcher_getfirstview((t_jpatcher *)x->patcher);
    // The view is attached to only when it differs from the known one, so showing the window again
    // does not attach twice.
    if (view && view != x->view) {
      x->view = view;
      if (object_attach_byptr(x, view) != QOR_ERR_NONE) object_attach_byptr_register(x, view, sym("nobox"));
    }
    t_atom a[5];
    atom_setsym(a, sym("constraincontent"));
    const t_qor_int limits[4] = {310, 280, 3000, 3000};
    for (int i = 0; i < 4; i++) atom_setlong(a + 1 + i, limits[i]);
    typedmess(x->patcher, sym("window"), 5, a);
  } else {
    if (!x->view) {
      t_atom args[2];
      atom_setobj(args, x->patcher);
      atom_setsym(args + 1, sym(""));
      x->view = (t_object *)object_new_typed(sym("nobox"), sym("patcherview"), 2, args);
      if (x->view) {
        // The owner marks this view as the inspector's own, which makes follow_active pass over
        // it.
        object_attr_setobj(x->view, sym("owner"), &x->ob);
        object_attr_setlong(x->view, sym("statusbarvisible"), 1);
        object_attach_byptr(x, x->view);
      }
    }
    // The sidebar opens as a drawer of the followed view's root view. Without a followed view or a
    // root the drawer is not opened, but x->view is still returned.
    t_object *root = nullptr;
    if (x->followed) object_method(x->followed, sym("rootpatcherview"), &root);
    if (root && x->view) object_method(root, sym("opendrawerwithpatcherview"), x->view);
  }
  // The layout reads the view's rectangle, so it comes after both branches have settled x->view.
  inspectorcontroller_relayout(x);
  if (x->inspector) {
    jbox_grabfocus(&x->inspector->box);
    // The view is switched before the "varname" row is opened for editing. With a tab box the
    // switch goes through it, so that the tab shown matches.
    if (edit) {
      if (x->tabbox) {
        t_atom a;
        atom_setlong(&a, 3);
        typedmess(x->tabbox, sym("int"), 1, &a);
      } else {
        inspectorcontroller_change_view(x, 3);
      }
      jinspector_editattr(x->inspector, sym("varname"));
    }
  }
  return x->view;
}

void inspectorcontroller_relayout(t_inspectorcontroller *x) {
  t_rect r{0, 0, 0, 0};
  inspectorwindow_rect(x->patcher, x->view, &r);
  inspectorwindow_layout(&r, x->headerheight, x->tabbox, x->searchbox, x->inspector);
}

void inspectorcontroller_checkselection(t_inspectorcontroller *x, t_qor_int force) {
  if (!x->followed) return;
  // A hidden sidebar skips the work; when its view becomes visible, windownotice runs this check
  // again.
  if (x->sidebar && (!x->view || !object_attr_getlong(x->view, sym("visible")))) return;
  t_qor_int n = 0;
  t_atom *boxes = nullptr;
  object_attr_getvalueof(x->followed, sym("selectedboxes"), &n, &boxes);
  if (n <= 0) {
    setup(x, x->followed, x->holder, 0, nullptr);
  } else if (force || !objectlist_atom_sameobjects(x->inspected, n, boxes)) {
    // Clearing first empties the inspected list. Without it, a forced check on the same two boxes
    // would stop at setup's same-objects test and rebuild nothing.
    if (x->inspected) setup(x, x->followed, x->holder, 0, nullptr);
    setup(x, x->followed, x->holder, n, boxes);
    inspectorcontroller_relayout(x);
  }
  // The atom array from object_attr_getvalueof belongs to this function and is freed whichever
  // branch ran.
  if (boxes) sysmem_freeptr(boxes);
}

void inspectorcontroller_forcecheckselection(t_inspectorcontroller *x) { inspectorcontroller_checkselection(x, 1); }

t_qor_err inspectorcontroller_windownotice(t_inspectorcontroller *x, t_symbol *msg, void *sender, void *data) {
  t_object *q = sym("qor")->s_thing;
  // Called only once the message is known to be attr_modified, because data means something else
  // in other messages: searchtext passes a symbol.
  auto attrname = [data]() {
    return data ? (t_symbol *)object_method(data, sym("getname")) : nullptr;
  };
  const bool freed = msg == sym("free");
  const bool modified = msg == sym("attr_modified");
  if (sender == x->inspector) {
    if (freed) x->inspector = nullptr;
    if (msg == sym("redraw") && x->inspector) jinspector_selectview(x->inspector, x->currentview);
  } else if (sender && sender == x->patcher) {
    if (freed) forget_patcher(x);
  } else if (sender && sender == x->view && freed) {
    x->view = nullptr;
  } else if (sender && sender == x->followed && freed) {
    if (x->sidebar) {
      s_sidebars.erase(x->holder);
      // The controller frees itself when its followed view goes. x must not be touched afterwards,
      // hence the immediate return.
      object_free(x);
      return 0;
    }
    follow(x, nullptr);
    setup(x, nullptr, nullptr, 0, nullptr);
  } else if (sender && sender == x->followed) {
    inspectorcontroller_viewnotice(x, msg, data);
  } else if (sender && sender == x->tabbox) {
    if (freed) x->tabbox = nullptr;
    if (modified && attrname() == sym("activetab")) {
      t_qor_int view = object_attr_getlong(x->tabbox, sym("activetab"));
      inspectorcontroller_change_view(x, view);
      // The view chosen by the user becomes the starting view for later selections and is stored
      // as the "inspector_tab" preference.
      if (x->inspector && x->inspector->savelasttab) s_lasttab = view;
    }
  } else if (sender && sender == x->searchbox) {
    if (freed) x->searchbox = nullptr;
    if (msg == sym("searchtext") && x->inspector) {
      // A null text counts as an empty search. Selecting the current view again applies the new
      // text to the rows.
      x->inspector->searchtext = data ? (t_symbol *)data : sym("");
      jinspector_selectview(x->inspector, x->currentview);
    }
  } else if (sender && sender == x->view && modified) {
    t_symbol *name = attrname();
    // This makes up for the selection checks skipped while the sidebar was hidden.
    if (name == sym("visible") && object_attr_getlong(x->view, sym("visible"))) inspectorcontroller_checkselection(x, 0);
    if (name == sym("visible") || name == sym("rect")) inspectorcontroller_relayout(x);
  } else if (sender && sender == q && modified && attrname() == sym("activewindow")) {
    follow_active(x);
  }
  return 0;
}

void inspectorcontroller_attachapp(t_inspectorcontroller *x) {
  t_object *q = sym("qor")->s_thing;
  // Makes the call repeatable: it does nothing while the application object is missing and
  // attaches only once to the same one.
  if (!q || x->app == q) return;
  x->app = q;
  object_attach_byptr(x, q);
}

void inspectorcontroller_forget(t_inspectorcontroller *x) {
  if (x->sidebar) s_sidebars.erase(x->holder);
  free_boxes(x);
  if (x->patcher) {
    t_object *p = x->patcher;
    // The pointer is cleared and the controller detached before the patcher is freed, so its free
    // notice does not run forget_patcher in the middle of this teardown.
    x->patcher = nullptr;
    object_detach_byptr(x, p);
    object_free(p);
  }
  if (x->app) object_detach_byptr(x, x->app);
  if (x->savedwidths) object_free(x->savedwidths);
  x->savedwidths = nullptr;
}

void inspectorcontroller_savewidths(t_inspectorcontroller *x) {
  if (!x->inspector || !x->inspector->dv) return;
  t_dictionary *widths = nullptr;
  jdataview_savecolumnwidths(x->inspector->dv, &widths);
  // The old widths are replaced only when the data view delivered new ones. The controller owns
  // the dictionary and frees it in inspectorcontroller_forget.
  if (!widths) return;
  if (x->savedwidths) object_free(x->savedwidths);
  x->savedwidths = widths;
}

t_qor_int inspectorcontroller_showattrs(void) { return s_showattrs; }
void inspectorcontroller_setshowattrs(t_qor_int on) { s_showattrs = on ? 1 : 0; }

// The accessors work straight on the file's variables, so a value that is set takes effect when
// the next window or inspector is made, not on one already open.
void inspectorcontroller_definepreferences(void) {
  using qor_method::as_method;
  preferences_define("inspectorwindow_rect", "atom", "Inspector Location", "rect", "Inspector", 0, as_method(get_rect),
                     as_method(set_rect), PREFERENCES_INVISIBLE);
  preferences_define("inspector_tab", "long", "Inspector Tab", nullptr, "Inspector", 0,
                     as_method(get_long<&s_lasttab>), as_method(set_long<&s_lasttab>), PREFERENCES_INVISIBLE);
  preferences_define("inspector_showattrs", "long", "Inspector Show Attribute Names", nullptr, "Inspector", 0,
                     as_method(get_long<&s_showattrs>), as_method(set_long<&s_showattrs>), PREFERENCES_INVISIBLE);
}
