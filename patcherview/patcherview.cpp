// The patcherview object: record, attributes, creation and freeing, the
// relay of the patcher's notices, class set-up and the toolkit's start.
#include "patcherview/patcherview.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "patcher/jpatchline.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/qelem.h"
#include "core/runtime/qordebug.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/clue.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/textfield.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/palette_holder.h"
#include "patcherview/cpuusage.h"
#include "patcherview/print_popup_view.h"
#include "ui/patcherframe.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview_hooks.h"
#include "patcherview/patcherview_insert.h"
#include "patcherview/patcherview_messages.h"
#include "patcherview/patcherview_commands.h"
#include "graphics/patcherview_services.h"
#include "patcherview/patcherview_windows.h"
#include "graphics/jgraphics_text.h"
#include "patcherview/tooltipwindow.h"
#include "settings/preferences.h"
#include "core/runtime/console_ring.h"
#include "ui/drawercontroller.h"
#include "ui/patcherframe.h"
#include "graphics/qor_lookandfeel.h"
#include "ui/qor_menumodel.h"
#include "patcher/ui_services.h"

using qor_view::BoxComponent;
using qor_view::PatcherComponent;
using qor_view::PatcherCPUUsageController;

namespace {

// Set as the last step of registration and tested by patcherview_initclass, so a second call does
// nothing.
t_class *s_class = nullptr;
// Counts the living views: raised at the end of patcherview_new, lowered in patcherview_free, and
// published after both.
t_qor_int s_count = 0;
// The default skin, made once by patcherview_initjuce and owned here.
QorLookAndFeel *s_lookandfeel = nullptr;
// Remembers whether the toolkit was started by this code or was already running, which decides who
// shuts it down.
bool s_started_gui = false;

t_symbol *sym(const char *s) { return gensym(s); }
// Gives null for a null view, for one still being built and for one whose surface has been
// deleted. Callers test the result and do not assume a surface.
PatcherComponent *surface(t_patcherview *x) { return x ? (PatcherComponent *)x->v_patchercomponent : nullptr; }
t_object *patcher_of(t_patcherview *x) { return (t_object *)x->v_patcher; }

void publish_count() { qordebug_setformat("patcherview_instances", "l", (long)s_count); }

bool has_display() {
  // An empty DISPLAY counts the same as one that is not set.
  const char *d = std::getenv("DISPLAY");
  return d && *d;
}

// Tells the view's clients to read the attribute again. The notice carries the attribute object,
// so nothing is sent if the view has no attribute of that name.
void notify_attr(t_patcherview *x, const char *name) {
  if (t_object *a = object_attr_get(x, sym(name))) object_notify(x, sym("attr_modified"), a);
}

// "rect", "windowrect", "viewspan" and "visiblecanvasrect", answered by the
// window code in patcherview_windows.cpp.
t_qor_err get_rect(t_patcherview *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc_array(4, ac, av, &alloc)) return QOR_ERR_GENERIC;
  // One getter answers four attributes and tells them apart by name. Symbols are unique per
  // string, so comparing pointers is enough. The last branch takes whatever is not matched above,
  // which is "rect".
  t_symbol *name = attr_getname(attr);
  t_rect r{0, 0, 0, 0};
  if (name == sym("visiblecanvasrect")) {
    r = patcherview_getvisiblecanvasrect(x);
  } else if (name == sym("viewspan")) {
    jpatcher_boxspan(patcher_of(x), (t_object *)x, 0, nullptr, &r);
  } else if (name == sym("windowrect")) {
    patcherview_getwindowrect(x, &r);
  } else {
    patcherview_getrect(x, &r);
  }
  const double v[4] = {r.x, r.y, r.width, r.height};
  for (int i = 0; i < 4; i++) atom_setfloat(&(*av)[i], v[i]);
  return QOR_ERR_NONE;
}

t_qor_err set_rect(t_patcherview *x, t_object *attr, t_qor_int ac, t_atom *av) {
  // All four numbers are required and surplus atoms are ignored. "viewspan" does not come here, as
  // it is registered without a setter.
  if (ac < 4 || !av) return QOR_ERR_GENERIC;
  const t_rect r{atom_getfloat(&av[0]), atom_getfloat(&av[1]), atom_getfloat(&av[2]), atom_getfloat(&av[3])};
  t_symbol *name = attr_getname(attr);
  if (name == sym("visiblecanvasrect")) return patcherview_setvisiblecanvasrect(x, &r);
  if (name == sym("windowrect")) return patcherview_setwindowrect(x, &r);
  return patcherview_setrect(x, &r);
}

t_qor_err get_zoom(t_patcherview *x, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc_array(1, ac, av, &alloc)) return QOR_ERR_GENERIC;
  // Without a surface there is no zoom to ask for, so the neutral factor is reported.
  atom_setfloat(*av, surface(x) ? surface(x)->getZoomFactor() : 1.0);
  return QOR_ERR_NONE;
}

t_qor_err set_zoom(t_patcherview *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_GENERIC;
  // The factor is held by the surface and not by the view, so a value set while there is no
  // surface is accepted and dropped.
  if (PatcherComponent *s = surface(x)) s->ZoomTo(atom_getfloat(av));
  return QOR_ERR_NONE;
}

// Shared by the getters that answer with a single object. A null object is a valid answer and
// still fills one atom.
t_qor_err get_obj(t_qor_int *ac, t_atom **av, t_object *o) {
  char alloc = 0;
  if (atom_alloc_array(1, ac, av, &alloc)) return QOR_ERR_GENERIC;
  atom_setobj(*av, o);
  return QOR_ERR_NONE;
}

t_qor_err get_nextview(t_patcherview *x, t_object *, t_qor_int *ac, t_atom **av) {
  t_jpatcher *p = x->v_patcher;
  t_object *next = nullptr;
  // Stops one short of the end because it looks at the following entry. The last view of a patcher
  // therefore answers null: of three views, the second answers the third and the third answers
  // nothing.
  for (t_qor_int i = 0, n = jpatcher_getnumviews(p); i + 1 < n; i++)
    if (jpatcher_getnthview(p, i) == (t_object *)x) next = jpatcher_getnthview(p, i + 1);
  return get_obj(ac, av, next);
}

t_qor_err get_topview(t_patcherview *x, t_object *, t_qor_int *ac, t_atom **av) {
  t_object *top = (t_object *)x;
  // Climbs from the surface to the desktop and lets each surface on the way replace the last, so
  // the outermost wins. A view with no other surface around it answers itself.
  for (juce::Component *c = surface(x); c; c = c->getParentComponent())
    if (auto *s = dynamic_cast<PatcherComponent *>(c)) top = s->getView();
  return get_obj(ac, av, top);
}

t_qor_err get_viewownswindow(t_patcherview *x, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc_array(1, ac, av, &alloc)) return QOR_ERR_GENERIC;
  // Needs both a window class holder and ownership of it: a view placed in an existing window
  // answers 0, since v_ownsholder is set just for a holder made in patcherview_new.
  atom_setlong(*av, x->v_ownsholder && x->v_holder && object_classname(x->v_holder) == sym("jwind"));
  return QOR_ERR_NONE;
}

t_qor_err get_selection(t_patcherview *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  t_symbol *name = attr_getname(attr);
  // An owner that has this attribute answers in place of the surface. The other two names go
  // straight to the surface.
  if (name == sym("selectedboxes") && x->v_owner && object_attr_get(x->v_owner, name))
    return object_attr_getvalueof(x->v_owner, name, ac, av);
  PatcherComponent *s = surface(x);
  long n = 0;
  t_atom *atoms = nullptr;
  if (!s) return get_obj(ac, av, nullptr);
  long err = name == sym("selectedlines") ? s->getSelectedLines(&n, &atoms) : s->getSelectedBoxes(&n, &atoms, 0, 0);
  if (err) return QOR_ERR_GENERIC;
  // With nothing selected, the target for font changes is the patcher itself.
  if (name == sym("fonttarget") && n == 0) {
    sysmem_freeptr(atoms);
    return get_obj(ac, av, patcher_of(x));
  }
  // An array brought by the caller is filled up to its size: 5 selected boxes and room for 3 give
  // 3 atoms and a count of 3, and the surface's array is freed. Otherwise that array is handed
  // over, and the caller has to free it.
  if (*ac && *av) {  // the caller's array
    long m = std::min<long>(n, (long)*ac);
    std::memcpy(*av, atoms, (size_t)m * sizeof(t_atom));
    *ac = m;
    sysmem_freeptr(atoms);
  } else {
    *ac = n;
    *av = atoms;
  }
  return QOR_ERR_NONE;
}

t_qor_err set_selection(t_patcherview *x, t_object *attr, t_qor_int ac, t_atom *av) {
  // No atoms with a count of 0 is a valid request and reaches the surface as an empty selection. A
  // count without atoms is an error.
  if (!av && ac) return QOR_ERR_GENERIC;
  PatcherComponent *s = surface(x);
  if (!s) return QOR_ERR_NONE;
  if (attr_getname(attr) == sym("selectedlines")) s->setSelectedLines((long)ac, av);
  else s->setSelectedBoxes((long)ac, av);
  return QOR_ERR_NONE;
}

t_qor_err get_editbox(t_patcherview *x, t_object *, t_qor_int *ac, t_atom **av) {
  qor_view::BoxComponent *c = surface(x) ? surface(x)->getCurrentEditBox() : nullptr;
  // No box being edited is reported as success with a count of 0, not as a null object, so callers
  // must look at the count before the atom.
  if (!c) {
    *ac = 0;
    return QOR_ERR_NONE;
  }
  // Uses the caller's atom if there is room for one, else allocates one that the caller has to
  // free.
  if (!*av || *ac < 1) {
    *av = (t_atom *)sysmem_newptr(sizeof(t_atom));
    if (!*av) return QOR_ERR_OUT_OF_MEM;
  }
  *ac = 1;
  atom_setobj(*av, c->getObject());
  return QOR_ERR_NONE;
}

// Values the owner answers first, else the patcher.
t_qor_err get_delegated(t_patcherview *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  t_symbol *name = attr_getname(attr);
  // An owner whose getter fails does not end the search: the patcher is asked next.
  if (x->v_owner && object_attr_get(x->v_owner, name) && !object_attr_getvalueof(x->v_owner, name, ac, av))
    return QOR_ERR_NONE;
  return object_attr_getvalueof(patcher_of(x), name, ac, av);
}

t_qor_err set_delegated(t_patcherview *x, t_object *attr, t_qor_int ac, t_atom *av) {
  if (!ac || !av) return QOR_ERR_GENERIC;
  t_symbol *name = attr_getname(attr);
  // In contrast to the getter, an owner that has the attribute decides alone: its error is
  // returned and the patcher is not tried.
  if (x->v_owner && object_attr_get(x->v_owner, name)) return object_attr_setvalueof(x->v_owner, name, ac, av);
  return object_attr_setvalueof(patcher_of(x), name, ac, av);
}

// The owner's title, else the override, else the patcher's window title: a
// subpatcher in a box without a title of its own reads "[name]".
t_symbol *view_title(t_patcherview *x) {
  if (x->v_owner && object_attr_get(x->v_owner, sym("title"))) {
    t_symbol *own = object_attr_getsym(x->v_owner, sym("title"));
    // An owner may have the attribute but no symbol in it, in which case the search goes on.
    if (own) return own;
  }
  if (x->v_title) return x->v_title;
  t_qor_int explicit_title = 0;
  t_symbol *t = jpatcher_get_windowtitle(x->v_patcher, &explicit_title);
  const bool empty = !t || !*t->s_name;
  const char *subpatch = str_tr("sub patch");
  t_object *p = patcher_of(x);
  // Brackets need three things: no title given explicitly, a box that holds the patcher, and
  // p_allowmod clear. A patcher called "drums" then reads "[drums]", and one without a name gets
  // the translated "sub patch" in brackets.
  if (!explicit_title && jpatcher_get_box(p) && !x->v_patcher->p_allowmod) {
    std::string bracketed = std::string("[") + (empty ? subpatch : t->s_name) + "]";
    return gensym(bracketed.c_str());
  }
  // A locked view outside presentation shows its title as it is, even an empty one. Other views
  // replace an empty title with the "sub patch" text.
  if (x->v_locked && !x->v_presentation) return t ? t : gensym("");
  return empty ? gensym(subpatch) : t;
}

t_qor_err get_title(t_patcherview *x, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc_array(1, ac, av, &alloc)) return QOR_ERR_GENERIC;
  atom_setsym(*av, view_title(x));
  return QOR_ERR_NONE;
}

t_qor_err set_title(t_patcherview *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!ac || !av) return QOR_ERR_GENERIC;
  // The override belongs to this view. The patcher's own title is left alone, so its other views
  // keep theirs.
  x->v_title = atom_getsym(av);
  return QOR_ERR_NONE;
}

t_qor_err get_titleoverride(t_patcherview *x, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc_array(1, ac, av, &alloc)) return QOR_ERR_GENERIC;
  t_symbol *own = object_attr_getsym(patcher_of(x), sym("title"));
  // True as soon as one source of a title exists: an owner with a title attribute, an override set
  // on the view, or a title in the patcher.
  bool v = (x->v_owner && object_attr_get(x->v_owner, sym("title"))) || x->v_title || (own && *own->s_name);
  atom_setlong(*av, v);
  return QOR_ERR_NONE;
}

t_qor_err get_bgcolor(t_patcherview *x, t_object *, t_qor_int *ac, t_atom **av) {
  // The colour is held by the patcher and not by the view. A change comes back as the patcher's
  // "bgcolor" notice, on which patcherview_patchernotify tells the surface.
  return object_attr_getvalueof(patcher_of(x), sym("bgcolor"), ac, av);
}

t_qor_err set_bgcolor(t_patcherview *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!ac || !av) return QOR_ERR_GENERIC;
  return object_attr_setvalueof(patcher_of(x), sym("bgcolor"), ac, av);
}

t_qor_err set_visible(t_patcherview *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!ac || !av) return QOR_ERR_GENERIC;
  // The setter does not write the field itself but leaves showing and hiding to the window code.
  // The patcher's "vis" and "invis" notices arrive here as well, through the attribute.
  if (atom_getlong(av)) patcherview_dovisible(x, 1);
  else patcherview_invis(x);
  return QOR_ERR_NONE;
}

t_qor_err set_locked(t_patcherview *, t_object *, t_qor_int ac, t_atom *av) {
  return ac && av ? QOR_ERR_NONE : QOR_ERR_GENERIC;  // fixed for the view's lifetime
}

t_qor_err set_presentation(t_patcherview *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!ac || !av) return QOR_ERR_GENERIC;
  patcherview_setpresentation(x, atom_getlong(av) != 0);
  return QOR_ERR_NONE;
}

t_qor_err set_scroll(t_patcherview *x, t_object *attr, t_qor_int ac, t_atom *av) {
  // Stricter than the other setters: a float or a symbol is refused, not converted.
  if (!ac || !av || av->a_type != A_INT) return QOR_ERR_GENERIC;
  t_symbol *name = attr_getname(attr);
  char v = (char)atom_getlong(av);
  // Each direction has two attribute names over one field. The names not matched here are the two
  // vertical ones.
  if (name == sym("enablehscroll") || name == sym("hashorizscroll")) x->v_enablehscroll = v;
  else x->v_enablevscroll = v;
  // JUCE takes the vertical bar first, so the order of the arguments is not that of the
  // attributes.
  if (PatcherComponent *s = surface(x)) s->getViewport()->setScrollBarsShown(x->v_enablevscroll, x->v_enablehscroll);
  return QOR_ERR_NONE;
}

t_qor_err set_grid(t_patcherview *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!ac || !av) return QOR_ERR_GENERIC;
  // Reduced to 0 or 1 before narrowing, so that 256 counts as on and the comparison below holds.
  // An unchanged value costs no repaint.
  char v = atom_getlong(av) != 0;
  if (v == x->v_grid) return QOR_ERR_NONE;
  x->v_grid = v;
  if (PatcherComponent *s = surface(x)) s->repaint();
  return QOR_ERR_NONE;
}

// On: the view owns a usage controller for its surface and counts itself in
// its top patcher's views showing usage; off: both undone.
void set_cpuusage_on(t_patcherview *x, bool on) {
  auto *top = x->v_patcher ? jpatcher_gettoppatcher(x->v_patcher) : nullptr;
  // The controller pointer is the real state: switching on twice makes one controller and raises
  // the count once. patcherview_free relies on the same test when it switches usage off for a view
  // that may not have had it on.
  if (on && !x->v_cpuusage) {
    x->v_cpuusage = new PatcherCPUUsageController(surface(x));
    if (top) top->p_showcpuusage++;
  } else if (!on && x->v_cpuusage) {
    // Cast back to its own type so that the right destructor runs.
    delete (PatcherCPUUsageController *)x->v_cpuusage;
    x->v_cpuusage = nullptr;
    if (top && top->p_showcpuusage > 0) top->p_showcpuusage--;
  }
  x->v_showcpuusage = on;
}

t_qor_err set_showcpuusage(t_patcherview *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!ac || !av) return QOR_ERR_GENERIC;
  set_cpuusage_on(x, atom_getlong(av) != 0);
  return QOR_ERR_NONE;
}

// The previous target is redrawn while it lives: the view is attached to its
// target and forgets it on the target's "free" notice.
t_qor_err set_explorertarget(t_patcherview *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!ac || !av) return QOR_ERR_GENERIC;
  t_object *prev = x->v_explorertarget, *next = (t_object *)atom_getobj(av);
  // Returning early keeps the view from being attached twice to one target.
  if (prev == next) return QOR_ERR_NONE;
  // The old target is detached before the field changes, so a later notice from it no longer
  // reaches the view.
  if (prev) object_detach_byptr(x, prev);
  x->v_explorertarget = next;
  if (next) object_attach_byptr_register(x, next, sym("box"));
  // Redrawn last, when the view already names the new target, so the old box is painted as one
  // that is no longer the target.
  if (prev) jbox_redraw((t_jbox *)prev);
  return QOR_ERR_NONE;
}

template <typename F>
method M(F f) {
  return QOR_METHOD(f);
}

// Registers one attribute. Offset 0 goes with those whose value is worked out by a getter; the
// others name the field of the record that holds the value.
void add(t_class *c, const char *name, const char *type, method get, method set, size_t offset,
         t_qor_int flags = 0) {
  class_addattr(c, attr_offset_new(name, sym(type), flags, get, set, (t_qor_int)offset));
}

void add4(t_class *c, const char *name, method get, method set, size_t offset, t_qor_int flags = 0) {
  class_addattr(c, attr_offset_array_new(name, sym("float64"), 4, flags, get, set, 0, (t_qor_int)offset));
}

// Goes with attributes that have no setter and must not be written. Others without a setter, such
// as "owner", leave it out so that their field can still be set.
constexpr t_qor_int kReadOnly = QOR_ATTR_NOSET | QOR_ATTR_NOUSERSET;

#define OFF(f) offsetof(t_patcherview, f)

void add_attributes(t_class *c) {
  add(c, "visible", "char", nullptr, M(set_visible), OFF(v_visible));
  add(c, "locked", "char", nullptr, M(set_locked), OFF(v_locked));
  add(c, "unlockedinteraction", "char", nullptr, nullptr, OFF(v_unlockedinteraction));
  add(c, "presentation", "char", nullptr, M(set_presentation), OFF(v_presentation));
  add(c, "zoomfactor", "float64", M(get_zoom), M(set_zoom), 0);
  add(c, "nextview", "object", M(get_nextview), nullptr, 0, kReadOnly);
  add4(c, "rect", M(get_rect), M(set_rect), 0);
  add4(c, "windowrect", M(get_rect), M(set_rect), 0);
  add4(c, "viewspan", M(get_rect), nullptr, 0, kReadOnly);
  add4(c, "minimumviewspan", nullptr, nullptr, OFF(v_minimumviewspan));
  add4(c, "visiblecanvasrect", M(get_rect), M(set_rect), 0);
  add(c, "patcher", "object", nullptr, nullptr, OFF(v_patcher), kReadOnly);
  add(c, "topview", "object", M(get_topview), nullptr, 0, kReadOnly);
  add(c, "viewownswindow", "object", M(get_viewownswindow), nullptr, 0, kReadOnly);
  add(c, "owner", "object", nullptr, nullptr, OFF(v_owner));
  add(c, "listwindow", "char", nullptr, nullptr, OFF(v_listwindow));
  add(c, "enablehscroll", "char", nullptr, M(set_scroll), OFF(v_enablehscroll));
  add(c, "enablevscroll", "char", nullptr, M(set_scroll), OFF(v_enablevscroll));
  // The second pair of names shares fields and setter with the pair above, so either name reads
  // what the other has set.
  add(c, "hashorizscroll", "char", nullptr, M(set_scroll), OFF(v_enablehscroll));
  add(c, "hasvertscroll", "char", nullptr, M(set_scroll), OFF(v_enablevscroll));
  add(c, "selectedboxes", "object", M(get_selection), M(set_selection), 0);
  add(c, "fonttarget", "object", M(get_selection), nullptr, 0, kReadOnly);
  add(c, "selectedlines", "object", M(get_selection), M(set_selection), 0);
  add(c, "editbox", "object", M(get_editbox), nullptr, 0, kReadOnly);
  add(c, "dirty", "char", M(get_delegated), M(set_delegated), 0);
  add(c, "title", "symbol", M(get_title), M(set_title), 0);
  add(c, "titleoverride", "char", M(get_titleoverride), nullptr, 0, kReadOnly);
  for (const char *n : {"name", "filepath", "savefilepath", "filename"})
    add(c, n, "symbol", M(get_delegated), nullptr, 0, kReadOnly);
  add4(c, "bgcolor", M(get_bgcolor), M(set_bgcolor), 0);
  add(c, "active", "char", nullptr, nullptr, OFF(v_active));
  add(c, "showcpuusage", "char", nullptr, M(set_showcpuusage), OFF(v_showcpuusage));
  add(c, "grid", "char", nullptr, M(set_grid), OFF(v_grid));
  // snapBoxes reads this and the next attribute afresh on each call, so a change made during a
  // drag counts from the next step.
  add(c, "gridsnap", "char", nullptr, nullptr, OFF(v_gridsnap));
  add(c, "snaptoobjects", "char", nullptr, nullptr, OFF(v_snaptoobjects));
  // The bars and the toolbar are stored until the window frame exists.
  add(c, "toolbarid", "symbol", nullptr, QOR_METHOD(patcherview_settoolbarid), OFF(v_toolbarid));
  add(c, "bookmarksbarvisible", "char", nullptr, QOR_METHOD(patcherview_setbookmarksbarvisible),
      OFF(v_bookmarksbarvisible));
  add(c, "statusbarvisible", "char", nullptr, QOR_METHOD(patcherview_setstatusbarvisible), OFF(v_statusbarvisible));
  add(c, "toolbarvisible", "char", nullptr, QOR_METHOD(patcherview_settoolbarvisible), OFF(v_toolbarvisible));
  add(c, "keydelegate", "object", nullptr, nullptr, OFF(v_keydelegate));
  add(c, "explorertarget", "object", nullptr, M(set_explorertarget), OFF(v_explorertarget));
}

// ---- Relay -----------------------------------------------------------------

bool leading_symbol(long argc, t_atom *argv, long least) {
  return argc >= least && argv && argv[0].a_type == A_SYM;
}

void findqelem_set(t_patcherview *x) {
  // Queues the search update and does not run it here. The element is null before patcherview_new
  // makes it and after patcherview_free drops it, so late notices are harmless to this call.
  if (x->v_findqelem) qelem_set((t_qelem *)x->v_findqelem);
}

void patcherview_boxnotify(t_patcherview *x, t_symbol *, long argc, t_atom *argv) {
  if (!leading_symbol(argc, argv, 2)) return;
  t_symbol *n = argv[0].a_w.w_sym;
  t_object *box = (t_object *)atom_getobj(&argv[1]);
  PatcherComponent *s = surface(x);
  // Changes of a box's name do not concern the surface and are dropped.
  if (!box || !s || n == sym("varname_set") || n == sym("varname_unset")) return;
  s->boxnotify(n, box);
  // Boxes coming and going can change what a search finds. The surface is told first, then the
  // search is queued.
  if (n == sym("newobject") || n == sym("free")) findqelem_set(x);
}

void patcherview_linenotify(t_patcherview *x, t_symbol *, long argc, t_atom *argv) {
  if (!leading_symbol(argc, argv, 2)) return;
  if (PatcherComponent *s = surface(x)) s->linenotify(argv[0].a_w.w_sym, (t_object *)atom_getobj(&argv[1]));
}

void copy_char_attr(t_patcherview *x, t_symbol *name) {
  // Goes through the view's attribute and not its field, so that the setter runs and, for
  // instance, the scroll bars follow.
  object_attr_setchar(x, name, object_attr_getchar(patcher_of(x), name));
}

void patcherview_patchernotify(t_patcherview *x, t_symbol *, long argc, t_atom *argv) {
  if (!leading_symbol(argc, argv, 1)) return;
  t_symbol *n = argv[0].a_w.w_sym;
  PatcherComponent *s = surface(x);
  if (n == sym("redraw") || n == sym("snaptogrid")) {
    if (s) s->repaint();
  } else if (n == sym("title")) {
    // The title is derived by view_title and not stored from the patcher, so there is nothing to
    // copy, just clients to tell.
    notify_attr(x, "title");
  } else if (n == sym("bgcolor")) {
    if (s) s->patchernotify_bgcolor();
  } else if (n == sym("free")) {
    // The view goes with its patcher. x is gone after this call, and the chain of branches makes
    // sure that nothing below touches it.
    object_free(x);
  } else if (n == sym("vis") || n == sym("invis")) {
    object_attr_setchar(x, sym("visible"), n == sym("vis"));
  } else if (n == sym("bglocked")) {
    if (s) s->patchernotify_bglocked();
  } else if (n == sym("imbed")) {
    // The holder is told first, then clients reread the title, which may depend on the patcher
    // being inside a box.
    if (x->v_holder) object_method(x->v_holder, sym("imbed"));
    notify_attr(x, "title");
  } else if (n == sym("toolbarvisible") || n == sym("enablehscroll") || n == sym("enablevscroll")) {
    copy_char_attr(x, n);
  } else if (n == sym("toolbarid")) {
    object_attr_setsym(x, n, object_attr_getsym(patcher_of(x), n));
  } else if (n == sym("obtrusiveerror")) {
    patcherview_frame_obtrusiveerrors(x);
  } else if (n == sym("tabschanged")) {
    // Views in an existing window, or without one, have no frame of their own.
    if (auto *frame = (PatcherFrameComponent *)x->v_framecomponent) frame->updateTabs();
  }
}

t_qor_err patcherview_notify(t_patcherview *x, t_symbol *, t_symbol *msg, void *sender, void *) {
  if (msg == sym("free")) {
    // The view is also attached to its patcher and to itself, so the sender is compared. Clearing
    // the field keeps set_explorertarget and patcherview_free from detaching from an object that
    // no longer exists.
    if (sender && sender == x->v_explorertarget) x->v_explorertarget = nullptr;
  } else if (msg == sym("begintransaction") || msg == sym("endtransaction")) {
    patcherview_frame_toolbartimer(x);
  }
  return QOR_ERR_NONE;
}

void patcherview_resizenotify(t_patcherview *x) { notify_attr(x, "rect"); }
void patcherview_visiblecanvasrectnotify(t_patcherview *x) { notify_attr(x, "visiblecanvasrect"); }

// Sends the message, with the view as argument, to the objects in the patcher's boxes. Boxes
// without an object and objects that do not implement the message are passed over.
void recreate(t_patcherview *x, t_symbol *message) {
  for (t_object *b = jpatcher_get_firstobject(patcher_of(x)); b; b = jbox_get_nextobject(b))
    if (t_object *o = jbox_get_object(b))
      if (zgetfn(o, message)) object_method(o, message, x);
}
void patcherview_recreate_vis(t_patcherview *x) { recreate(x, sym("recreate_vis")); }
void patcherview_recreate_invis(t_patcherview *x) { recreate(x, sym("recreate_invis")); }

// ---- Components and box layers ----------------------------------------------

BoxComponent *box_component(t_patcherview *x, t_object *box) {
  PatcherComponent *s = surface(x);
  return s ? s->boxComponentFromBox(box) : nullptr;
}

t_object *patcherview_getboxlayer(t_patcherview *x, t_object *box, t_symbol *name) {
  BoxComponent *c = box_component(x, box);
  return c ? c->getLayer(name, true) : nullptr;
}

intptr_t patcherview_removeboxlayer(t_patcherview *x, t_object *box, t_symbol *name) {
  BoxComponent *c = box_component(x, box);
  return c ? c->removeLayer(name) : -1;
}

intptr_t patcherview_invalidateboxlayer(t_patcherview *x, t_object *box, t_symbol *name) {
  BoxComponent *c = box_component(x, box);
  return c ? c->invalidateLayer(name) : -1;
}

void patcherview_invalidateallboxlayers(t_patcherview *x, t_object *box) {
  if (BoxComponent *c = box_component(x, box)) c->invalidateAllLayers();
}

void patcherview_getholder(t_patcherview *x, t_object **holder) {
  if (holder) *holder = x ? x->v_holder : nullptr;
}

// The editing surface through the out place, left as it is when there is none.
void *patcherview_patchercomponent(t_patcherview *x, void **out) {
  if (x && out && x->v_patchercomponent) *out = x->v_patchercomponent;
  return x ? x->v_patchercomponent : nullptr;
}


}  // namespace

PatcherComponent *patcherview_getsurface(t_object *view) {
  // Accepts objects of other classes and answers null for them, so callers can pass one whose
  // class they do not know. It does the same until the class is registered.
  if (!view || !s_class || object_classname(view) != sym("patcherview")) return nullptr;
  return surface((t_patcherview *)view);
}

t_qor_int patcherview_count(void) { return s_count; }

t_object *patcherview_findpatcherview(t_qor_int x, t_qor_int y) {
  // Starts at the topmost component under the screen point and climbs to the first surface. That
  // is the innermost patcher at this place, where get_topview looks for the outermost.
  for (juce::Component *c = juce::Desktop::getInstance().findComponentAt({(int)x, (int)y}); c;
       c = c->getParentComponent())
    if (auto *s = dynamic_cast<PatcherComponent *>(c)) return s->getView();
  return nullptr;
}

// A view that needs a window is not made without a display.
void *patcherview_new(t_symbol *, long argc, t_atom *argv) {
  // The first atom must be the patcher. The second is optional: an object is the view's owner, a
  // symbol names the class of the holder. Without it, the holder is a "jwind".
  if (argc < 1 || !argv || argv[0].a_type != A_OBJ || !argv[0].a_w.w_obj) return nullptr;
  t_symbol *holderclass = sym("jwind");
  long holderargc = 1;
  t_object *owner = nullptr;
  if (argc >= 2) {
    if (argv[1].a_type == A_OBJ) owner = argv[1].a_w.w_obj;
    else if (argv[1].a_type == A_SYM) {
      holderclass = argv[1].a_w.w_sym;
      // Counts the holder's own arguments: the patcher and the class name fall away and the view
      // takes the first place. Four atoms (patcher, class, a, b) make three: view, a, b.
      holderargc = argc - 1;
    }
  }
  if (holderclass != gensym("") && !has_display()) return nullptr;
  auto *x = (t_patcherview *)object_alloc(s_class);
  if (!x) return nullptr;
  t_object *p = argv[0].a_w.w_obj;
  // Registered before it is attached, since notices travel between registered objects.
  // patcherview_free undoes the three attachments first and this one at the very end.
  object_register(sym("nobox"), symbol_unique(), x);
  object_attach_byptr(x, p);
  object_attach_byptr(p, x);  // the patcher hears its views' selection and drag notices
  object_attach_byptr(x, x);
  x->v_patcher = (t_jpatcher *)p;
  x->v_owner = owner;
  // Taken from the patcher once. The lock does not change afterwards, as its setter stores
  // nothing; presentation can still be switched.
  x->v_locked = jpatcher_get_locked(p);
  x->v_presentation = jpatcher_get_presentation(p);
  x->v_enablehscroll = object_attr_getchar(p, sym("enablehscroll"));
  x->v_enablevscroll = object_attr_getchar(p, sym("enablevscroll"));
  x->v_listwindow = 1;
  auto on_open = [&](const char *attr, const char *pref) -> char {
    long v = object_attr_getlong(p, sym(attr));
    // The patcher's setting has three states: 0 follows the application's preference, 1 means off,
    // and other values mean on. A "gridonopen" of 2 thus shows the grid whatever the preference
    // says.
    if (v == 0) return object_attr_getlong(gensym("qor")->s_thing, sym(pref)) != 0;
    return v != 1;
  };
  x->v_grid = on_open("gridonopen", "gridshowdefault");
  x->v_gridsnap = on_open("gridsnaponopen", "gridsnapdefault");
  // This one has no setting in the patcher. Without the application object it starts off.
  x->v_snaptoobjects = gensym("qor")->s_thing ? object_attr_getchar(gensym("qor")->s_thing, sym("snaptoobjectsdefault")) : 0;
  x->v_toolbarvisible = object_attr_getchar(p, sym("toolbarvisible"));
  x->v_bookmarksbarvisible = object_attr_getchar(p, sym("bookmarksbarvisible"));
  x->v_toolbarid = object_attr_getsym(p, sym("toolbarid"));
  char status = object_attr_getchar(p, sym("statusbarvisible"));
  // The value 2 lets the status bar follow the toolbar: hidden if there is no toolbar name, else
  // shown just when the toolbar is.
  if (status == 2) status = (!x->v_toolbarid || x->v_toolbarid == gensym("")) ? 0 : x->v_toolbarvisible;
  x->v_statusbarvisible = status;
  auto *s = new PatcherComponent(p, (t_object *)x);
  x->v_patchercomponent = s;
  s->getViewport()->setScrollBarsShown(x->v_enablevscroll, x->v_enablehscroll);
  x->v_findqelem = qelem_new(x, QOR_METHOD(patcherview_findqfn));
  x->v_findindex = -1;
  // Sizing, populating and laying out each ask for a bounds update: one
  // runs, at the end.
  s->holdBoundsUpdates(true);
  t_rect r{0, 0, 0, 0};
  jpatcher_get_defrect(p, &r);
  // Help files open at a fixed corner and keep just the size of their stored rectangle.
  if (object_attr_getlong(p, sym("ishelpfile"))) r.x = r.y = 100;
  s->setBounds((int)r.x, (int)r.y, (int)r.width, (int)r.height);
  // The drawer controller and the window frame are made for the views that
  // get a window of their own.
  const bool existingwindow = holderclass == sym("jwind") && holderargc >= 2;
  if ((holderclass == sym("jwind") && !existingwindow) || holderclass == sym("pirlwind")) {
    t_atom self;
    atom_setobj(&self, x);
    // The controller gets the view as its argument. It is made before the frame, and
    // patcherview_free gives it up before the frame too.
    x->v_drawercontroller = (t_object *)object_new_typed(sym("nobox"), sym("drawercontroller"), 1, &self);
    patcherview_makeframe(x);
    // The frame stands around the canvas's rectangle: a window made for it opens there.
    if (auto *frame = (PatcherFrameComponent *)x->v_framecomponent)
      frame->setBounds(frame->getBoundsForPatcherComponentBounds({(int)r.x, (int)r.y, (int)r.width, (int)r.height}));
  }
  if (existingwindow) {
    // A borrowed holder: v_ownsholder is not set for it, so patcherview_free leaves it alone.
    x->v_holder = argc >= 3 && argv[2].a_type == A_OBJ ? argv[2].a_w.w_obj : nullptr;
  } else if (holderclass != gensym("")) {
    t_atom *hav = (t_atom *)sysmem_newptr((t_qor_size)(holderargc * (long)sizeof(t_atom)));
    if (hav) {
      // The view stands first among the holder's arguments, followed by the caller's own from the
      // third atom on.
      atom_setobj(&hav[0], x);
      for (long i = 1; i < holderargc; i++) hav[i] = argv[i + 1];
      if (class_findbyname(sym("nobox"), holderclass))
        x->v_holder = (t_object *)object_new_typed(sym("nobox"), holderclass, holderargc, hav);
      sysmem_freeptr(hav);
    }
    if (x->v_holder) {
      // Marks the holder as made here, which obliges patcherview_free to free it.
      x->v_ownsholder = 1;
      if (jpatcher_get_parentpatcher(p)) object_method(x->v_holder, sym("retain"));
    }
  }
  jpatcher_linkview(x->v_patcher, (t_object *)x);
  patcherview_init(x);
  s->initBoundsAndVisibility();
  s->holdBoundsUpdates(false);
  // Tab views are made in the view's window, so only once it has its holder.
  if (auto *frame = (PatcherFrameComponent *)x->v_framecomponent) frame->updateTabs();
  // Counted once nothing can fail any more. The early returns above therefore need no correction.
  s_count++;
  publish_count();
  return x;
}

// Fills a new surface from the patcher as it stands: the boxes first, then the lines. Later
// changes arrive one by one through the notices.
void patcherview_init(t_patcherview *x) {
  PatcherComponent *s = surface(x);
  if (!s) return;
  // One pass over each list: reading them by index or neighbour costs a
  // search per element.
  auto snapshot = [](t_linklist *list) {
    // A missing list gives an empty vector. Both copies are taken before the first component is
    // made, so a change to the lists meanwhile does not disturb the loops.
    std::vector<t_object *> all(list ? (size_t)linklist_getsize(list) : 0);
    // Cut down to the number of entries actually written, so the loops do not meet unused null
    // entries.
    if (!all.empty()) all.resize((size_t)linklist_makearray(list, (void **)all.data(), (t_qor_int)all.size()));
    return all;
  };
  std::vector<t_object *> boxes = snapshot(x->v_patcher->p_boxes), lines = snapshot(x->v_patcher->p_lines);
  for (t_object *b : boxes) s->boxnotify_newobject(b);
  for (t_object *l : lines) s->linenotify_newobject(l);
  s->patcherviewnotify_viewspan();
  s->patchernotify_bglocked();
}

// The view leaves its patcher's and its own client lists first, so notices
// after freeing reach nothing.
void patcherview_free(t_patcherview *x) {
  // Raised before anything is taken down, so that code called from here on can tell that the view
  // is closing.
  x->v_closing = 1;
  patcherview_set_jgraphics(&x->v_ob, nullptr);
  patcherview_invis(x);
  // A window that outlives the view must not keep it as its command target. It is cleared just if
  // it still names this view, since another may have taken over.
  if (x->v_active && x->v_holder && object_attr_getobj(x->v_holder, sym("commandtarget")) == x)
    object_attr_setobj(x->v_holder, sym("commandtarget"), nullptr);
  object_detach_byptr(x, x->v_patcher);
  object_detach_byptr(x->v_patcher, x);
  object_detach_byptr(x, x);
  if (x->v_explorertarget) object_detach_byptr(x, x->v_explorertarget);
  if (x->v_drawercontroller) object_free(x->v_drawercontroller);
  x->v_drawercontroller = nullptr;
  // Done while the surface exists, because the controller was made for it, and while the patcher
  // is still known, because the count of its top patcher has to go down.
  set_cpuusage_on(x, false);
  if (x->v_findqelem) qelem_free((t_qelem *)x->v_findqelem);
  // Nulled so that a box notice during the rest of the teardown queues no search.
  x->v_findqelem = nullptr;
  patcherview_clearsearchresults(x);
  patcherview_freenavigateview(x);
  patcherview_freemouselisteners(x);
  if (surface(x)) surface(x)->endEditBox();  // commits while the surface is whole
  delete surface(x);
  // From here surface(x) answers null, so attribute calls and notices made by the later steps pass
  // the surface by.
  x->v_patchercomponent = nullptr;
  patcherview_freeframe(x);  // its tab views share the holder
  jpatcher_unlinkview(x->v_patcher, (t_object *)x);
  // The holder goes after the surface and the frame that stood in it. A window that was merely
  // borrowed stays open.
  if (x->v_ownsholder && x->v_holder) object_free(x->v_holder);
  x->v_holder = nullptr;
  s_count--;
  publish_count();
  if (x->v_tempwindows) {
    linklist_chuck((t_linklist *)x->v_tempwindows);
    x->v_tempwindows = nullptr;
  }
  object_unregister(x);
}

void patcherview_initclass(void) {
  if (s_class) return;
  // The toolkit has to run before the other set-up steps, which may already need it.
  patcherview_initjuce();
  drawercontroller_initclass();
  patcherview_initpopups();
  textfield_setcontexthook(patcherview_get_jgraphics);
  t_class *c = class_new("patcherview", QOR_METHOD(patcherview_new), QOR_METHOD(patcherview_free), sizeof(t_patcherview),
                         nullptr, A_GIMME, 0);
  class_obexoffset_set(c, offsetof(t_patcherview, v_obex));
  add_attributes(c);
  // These three get a counted list of atoms, which is why their handlers check the arguments
  // themselves. The A_CANT methods below are called from code with their own C signatures and
  // cannot be sent as ordinary messages.
  class_addmethod(c, QOR_METHOD(patcherview_boxnotify), "boxnotify", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(patcherview_linenotify), "linenotify", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(patcherview_patchernotify), "patchernotify", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(patcherview_notify), "notify", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(patcherview_resizenotify), "resizenotify", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(patcherview_visiblecanvasrectnotify), "visiblecanvasrectnotify", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(patcherview_recreate_vis), "recreate_vis", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(patcherview_recreate_invis), "recreate_invis", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(patcherview_getboxlayer), "getboxlayer", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(patcherview_removeboxlayer), "removeboxlayer", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(patcherview_invalidateboxlayer), "invalidateboxlayer", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(patcherview_invalidateallboxlayers), "invalidateallboxlayers", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(patcherview_getholder), "getholder", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(patcherview_patchercomponent), "patchercomponent", A_CANT, 0);
  patcherview_addwindowmethods(c);
  patcherview_addmessages(c);
  patcherview_addcommands(c);
  patcherview_addfindmessages(c);
  class_addattr(c, attr_offset_new("findmaster", sym("object"), 0, nullptr, nullptr, OFF(v_findmaster)));
  class_addattr(c, attr_offset_new("drawercontroller", sym("object"), 0, nullptr, nullptr, OFF(v_drawercontroller)));
  class_register(sym("nobox"), c);
  // Set after registration, so patcherview_getsurface does not accept views before the class is
  // complete.
  s_class = c;
  for (const char *n : {"patcherview_instances", "obtrusiveerror", "tabschanged", "watchpoint_gotmessage",
                        "begintransaction", "endtransaction"})
    gensym(n);
  // The preference keeps no value of its own: reading and writing go to the palette's rectangle,
  // as left to the two functions given here. The unary plus turns each lambda, which captures
  // nothing, into a plain function pointer that can be passed as a method.
  preferences_define("objectpalette_rect", "atom", "Object Palette Size", "rect", "Clue", 0,
                     QOR_METHOD(+[](t_object *, t_object *, t_qor_int *ac, t_atom **av) -> t_qor_err {
                       char alloc = 0;
                       if (atom_alloc_array(4, ac, av, &alloc)) return QOR_ERR_GENERIC;
                       double rect[4];
                       patcherview_palette_getrect(rect);
                       for (int i = 0; i < 4; i++) atom_setfloat(&(*av)[i], rect[i]);
                       return QOR_ERR_NONE;
                     }),
                     QOR_METHOD(+[](t_object *, t_object *, t_qor_int ac, t_atom *av) -> t_qor_err {
                       // A partial rectangle is refused as a whole, so the palette does not get
                       // coordinates that were not supplied.
                       if (ac < 4 || !av) return QOR_ERR_GENERIC;
                       double rect[4];
                       for (int i = 0; i < 4; i++) rect[i] = atom_getfloat(&av[i]);
                       patcherview_palette_setrect(rect);
                       return QOR_ERR_NONE;
                     }),
                     PREFERENCES_INVISIBLE);
}

void patcherview_initjuce(void) {
  // A message manager that already exists means that the host has started the toolkit. Then the
  // flag stays false and the host remains in charge of shutting it down.
  if (!juce::MessageManager::getInstanceWithoutCreating()) {
    juce::initialiseJuce_GUI();
    s_started_gui = true;
  }
  jfont_copy_juce_platform_fontname(nullptr, 0);
  // Made once and installed as the default, so components without a skin of their own draw with
  // it. It has to outlive them.
  if (!s_lookandfeel) {
    s_lookandfeel = new QorLookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(s_lookandfeel);
  }
  // One tooltip window serves all surfaces. The test keeps a repeated call from making a second.
  if (!qor_view::sharedTooltipWindow()) {
    auto *tips = new qor_view::TrackingTooltipWindow(nullptr, 700);
    tips->setLookAndFeel(s_lookandfeel);
    qor_view::setSharedTooltipWindow(tips);
  }
  // Leaves the shutdown to the quit task, which keeps the order that the windows and the toolkit
  // need.
  quittask_install(QOR_METHOD(patcherview_quittask), nullptr);
}

QorLookAndFeel *patcherview_lookandfeel(void) { return s_lookandfeel; }

// The windows that outlive every view go first, while the toolkit still runs.
void patcherview_quittask(void) {
  // The console is reached through an optional hook, so a build or session without one passes over
  // it.
  if (qor_patcherviewhooks()->consolewindow_shutdown) qor_patcherviewhooks()->consolewindow_shutdown();
  jclue_shutdown();
  magnifier_shutdown();
  patcherview_uninitjuce();
}

// Shuts down only the toolkit GUI that patcherview_initjuce started itself;
// the skin stays the default until then.
void patcherview_uninitjuce(void) {
  // The tooltip window draws with the skin and is a component itself, so it goes before both the
  // skin and the toolkit. The shared pointer is cleared right after, so nothing finds the deleted
  // window.
  delete qor_view::sharedTooltipWindow();
  qor_view::setSharedTooltipWindow(nullptr);
  jm_shutdown();
  if (s_started_gui) {
    // The default is reset before the skin is deleted, or components would be left with a dangling
    // pointer. The toolkit goes after it.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    delete s_lookandfeel;
    s_lookandfeel = nullptr;
    juce::shutdownJuce_GUI();
    // Cleared so that a second call does not shut the toolkit down again, and a later
    // patcherview_initjuce can start afresh.
    s_started_gui = false;
  }
}
