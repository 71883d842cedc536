// Tabs: subpatchers shown on the window of an enclosing patcher through
// small "patchertabimpl" objects, kept sorted in the host's tab list.
#include <stdio.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/jpatcher_private.h"

namespace {

// One tab, standing for t_tabpatcher on the window of t_host. t_ob has to stay the first member,
// because t_object pointers are cast straight to this type.
typedef struct _patchertabimpl {
  t_object t_ob;
  t_qor_int t_show;
  // Null while the tab is on no list; patchertabimpl_removetab relies on this to do nothing then.
  t_jpatcher *t_host;
  t_jpatcher *t_tabpatcher;
  // The box of t_tabpatcher, attached to so that moving it re-sorts the tabs; null when nothing is
  // attached.
  t_object *t_watchedbox;
} t_patchertabimpl;

t_class *s_tabclass = nullptr;

t_symbol *s_box() {
  static t_symbol *const s = gensym("box");
  return s;
}

t_symbol *s_tabschanged() {
  static t_symbol *const s = gensym("tabschanged");
  return s;
}

t_patchertabimpl *tab_of(t_object *o) { return (t_patchertabimpl *)o; }

// The enclosing patcher of a patcher: the patcher of its box.
t_jpatcher *parent_of(t_jpatcher *x) {
  return x && x->p_box ? (t_jpatcher *)jpatcher_asbox(x->p_box)->b_patcher : nullptr;
}

// Root tab first, then by the left and then the top edge of the tab
// patcher's box.
bool before(t_patchertabimpl *a, t_patchertabimpl *b) {
  t_object *ba = a->t_tabpatcher ? a->t_tabpatcher->p_box : nullptr;
  t_object *bb = b->t_tabpatcher ? b->t_tabpatcher->p_box : nullptr;
  // A tab whose patcher has no box comes first; of two such tabs neither is before the other.
  if (!ba || !bb) return !ba && bb;
  const t_rect &ra = jpatcher_asbox(ba)->b_patching_rect, &rb = jpatcher_asbox(bb)->b_patching_rect;
  if (ra.x != rb.x) return ra.x < rb.x;
  return ra.y < rb.y;
}

// Nonzero when a may stand before b, which includes ties: it is 0 only when b must come first.
t_qor_int tab_sort_cmp(void *a, void *b) { return !before(tab_of((t_object *)b), tab_of((t_object *)a)); }

t_patchertabimpl *tab_new(t_symbol *, long argc, t_atom *argv) {
  t_patchertabimpl *x = (t_patchertabimpl *)object_alloc(s_tabclass);
  if (!x) return nullptr;
  x->t_tabpatcher = argc > 0 && argv[0].a_type == A_OBJ ? (t_jpatcher *)argv[0].a_w.w_obj : nullptr;
  x->t_show = argc > 1 ? atom_getlong(&argv[1]) : 1;
  return x;
}

void tab_free(t_patchertabimpl *x) {
  // Leaves the host's list first, so that the list does not keep a pointer to a freed tab.
  patchertabimpl_removetab(&x->t_ob);
  if (x->t_watchedbox) object_detach_byptr(x, x->t_watchedbox);
  x->t_watchedbox = nullptr;
}

t_qor_err tab_notify(t_patchertabimpl *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  static t_symbol *const ps_attr_modified = gensym("attr_modified");
  if (sender && sender == x->t_watchedbox && msg == ps_free) {
    x->t_watchedbox = nullptr;  // the box is going: nothing left to detach from
    return QOR_ERR_NONE;
  }
  // The listeners hear of a moved box only if the move changed the order of the tabs.
  if (sender && sender == x->t_watchedbox && msg == ps_attr_modified && data &&
      attr_getname((t_object *)data) == ps_patching_rect && x->t_host && jpatcher_resorttabs(x->t_host))
    jpatcher_patchernotify(x->t_host, s_tabschanged());
  return QOR_ERR_NONE;
}

// A new title relabels the tab.
void tab_titlechanged(t_patchertabimpl *x) {
  if (x->t_host) jpatcher_patchernotify(x->t_host, s_tabschanged());
}

t_qor_err tab_get_tabname(t_patchertabimpl *x, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc(ac, av, &alloc)) return QOR_ERR_OUT_OF_MEM;
  t_jpatcher *p = x->t_tabpatcher;
  // An empty title falls back to the patcher's name, and an empty name to "unnamed". p_title
  // itself must not be null.
  t_symbol *title = p ? (p->p_title->s_name[0] ? p->p_title : p->p_name) : nullptr;
  const char *text = title && title->s_name[0] ? title->s_name : "unnamed";
  // The host's own tab is marked: a patcher titled "Mixer" shows as "Mixer (root)". Text beyond
  // the buffer is cut off.
  if (p && p == x->t_host) {
    char buf[600];
    snprintf(buf, sizeof buf, "%s (root)", text);
    atom_setsym(*av, gensym(buf));
  } else {
    atom_setsym(*av, gensym(text));
  }
  return QOR_ERR_NONE;
}

}  // namespace

void patchertabimpl_initclass() {
  if (s_tabclass) return;
  t_class *c = class_new("patchertabimpl", QOR_METHOD(tab_new), QOR_METHOD(tab_free),
                         (t_qor_int)sizeof(t_patchertabimpl), nullptr, A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(tab_notify), "notify", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(tab_titlechanged), "titlechanged", A_CANT, 0);
  if (t_object *a = attr_offset_new("tabpatcher", gensym("object"), QOR_ATTR_NOUSERSET, nullptr, nullptr,
                                    (t_qor_int)offsetof(t_patchertabimpl, t_tabpatcher)))
    class_addattr(c, a);
  if (t_object *a = attribute_new("tabname", gensym("symbol"), QOR_ATTR_NOUSERSET, QOR_METHOD(tab_get_tabname),
                                  nullptr))
    class_addattr(c, a);
  class_register(gensym("nobox"), c);
  s_tabclass = c;
}

t_object *patchertabimpl_new(t_jpatcher *tabpatcher, t_qor_int show) {
  t_atom av[2];
  atom_setobj(&av[0], tabpatcher);
  atom_setlong(&av[1], show);
  return (t_object *)object_new_typed(gensym("nobox"), gensym("patchertabimpl"), 2, av);
}

void patchertabimpl_addtab(t_object *tab, t_jpatcher *host) {
  t_patchertabimpl *x = tab_of(tab);
  if (!x || !host) return;
  // Taken off its former host first, so a tab is on one list at most. A hidden tab ends here, with
  // no host.
  patchertabimpl_removetab(tab);
  if (!x->t_show) return;
  // Attached once and kept while the tab is hidden or changes hosts; tab_free detaches.
  if (!x->t_watchedbox && x->t_tabpatcher && x->t_tabpatcher->p_box) {
    x->t_watchedbox = x->t_tabpatcher->p_box;
    object_attach_byptr_register(x, x->t_watchedbox, s_box());
  }
  // Set before the list changes, because listeners told by jpatcher_addtab may ask for the tab
  // name, which depends on the host.
  x->t_host = host;
  jpatcher_addtab(host, tab);
}

void patchertabimpl_removetab(t_object *tab) {
  t_patchertabimpl *x = tab_of(tab);
  if (!x || !x->t_host) return;
  t_jpatcher *host = x->t_host;
  // Cleared first, so that a nested call for the same tab finds nothing to do.
  x->t_host = nullptr;
  jpatcher_removetab(host, tab);
}

void patchertabimpl_setshowontab(t_object *tab, t_qor_int flag) {
  t_patchertabimpl *x = tab_of(tab);
  if (!x) return;
  flag = flag != 0;
  // Removing and adding again applies the new flag to the host's list. A tab without a host, as a
  // hidden one is, only stores the flag; its caller must then add it, as set_showontab does.
  if (flag != x->t_show && x->t_host) {
    t_jpatcher *host = x->t_host;
    patchertabimpl_removetab(tab);
    x->t_show = flag;
    patchertabimpl_addtab(tab, host);
  } else {
    x->t_show = flag;
  }
}

t_qor_int patchertabimpl_getshowontab(t_object *tab) { return tab ? tab_of(tab)->t_show : 0; }

void patchertabimpl_updatename(t_object *tab) {
  if (tab) tab_titlechanged(tab_of(tab));
}

void jpatcher_addtab(t_jpatcher *host, t_object *tab) {
  if (!host || !tab) return;
  if (!host->p_tabs) {
    host->p_tabs = linklist_new();
    if (!host->p_tabs) return;
    linklist_flags(host->p_tabs, QOR_HOLD_REF);
    // Makes the root tab, which comes back into this function to be added. p_tabs must already be
    // set, or the call would only store the flag.
    jpatcher_set_showrootpatcherontab(host, host->p_showrootpatcherontab);
    // p_owntab is now the root tab, while set_showontab uses the same field for a tab on the
    // enclosing patcher, so that attribute is disabled.
    object_attr_setdisabled(&host->p_ob, gensym("showontab"), 1);
  }
  if (linklist_objptr2index(host->p_tabs, tab) < 0) linklist_insert_sorted(host->p_tabs, tab, tab_sort_cmp);
  jpatcher_patchernotify(host, s_tabschanged());
}

void jpatcher_removetab(t_jpatcher *host, t_object *tab) {
  if (!host || !host->p_tabs) return;
  linklist_chuckobject(host->p_tabs, tab);
  if (tab_of(tab)->t_host == host) tab_of(tab)->t_host = nullptr;
  // When only the root tab is left, it goes together with the list, and the next tab added builds
  // both again.
  if (linklist_getsize(host->p_tabs) == 1 && host->p_owntab &&
      linklist_getindex(host->p_tabs, 0) == host->p_owntab && tab_of(host->p_owntab)->t_host == host) {
    t_object *root = host->p_owntab;
    // Both pointers are cleared before object_free, as tab_free calls patchertabimpl_removetab,
    // which would otherwise come back here for the same tab.
    host->p_owntab = nullptr;
    tab_of(root)->t_host = nullptr;
    object_free(root);
    object_free(host->p_tabs);
    host->p_tabs = nullptr;
  }
  jpatcher_patchernotify(host, s_tabschanged());
}

t_qor_int jpatcher_resorttabs(t_jpatcher *host) {
  if (!host || !host->p_tabs) return 0;
  // The sort works in place, so the old order is copied to tell whether anything moved.
  std::vector<t_object *> old = jpatcher_snapshot(host->p_tabs);
  linklist_sort(host->p_tabs, tab_sort_cmp);
  return old != jpatcher_snapshot(host->p_tabs);
}

void jpatcher_set_showrootpatcherontab(t_jpatcher *x, t_qor_int flag) {
  if (!x) return;
  x->p_showrootpatcherontab = flag != 0;
  // Without tabs the flag is only remembered; jpatcher_addtab applies it when the first tab
  // arrives.
  if (!x->p_tabs) return;
  if (!x->p_owntab) {
    x->p_owntab = patchertabimpl_new(x, x->p_showrootpatcherontab);
  } else {
    patchertabimpl_setshowontab(x->p_owntab, x->p_showrootpatcherontab);
  }
  // Needed after showing a hidden root tab, which has no host and so was not added by
  // patchertabimpl_setshowontab.
  if (x->p_owntab) patchertabimpl_addtab(x->p_owntab, x);
}

void jpatcher_tabs_free(t_jpatcher *x) {
  if (x->p_owntab) {
    t_object *own = x->p_owntab;
    // Cleared before the free, so that jpatcher_removetab, reached through tab_free, does not take
    // the tab for a root tab left alone and free it again.
    x->p_owntab = nullptr;
    object_free(own);
  }
  if (x->p_tabs) {
    // The remaining tabs may outlive this patcher; without a host they will not reach back to it
    // when they are freed.
    for (t_object *t : jpatcher_snapshot(x->p_tabs)) tab_of(t)->t_host = nullptr;
    object_free(x->p_tabs);
    x->p_tabs = nullptr;
  }
}

// The attribute of a subpatcher: makes or updates its own tab and adds it to
// the enclosing patcher.
t_qor_err get_showontab(t_jpatcher *x, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc(ac, av, &alloc)) return QOR_ERR_OUT_OF_MEM;
  atom_setlong(*av, x->p_owntab ? patchertabimpl_getshowontab(x->p_owntab) : 0);
  return QOR_ERR_NONE;
}

t_qor_err set_showontab(t_jpatcher *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_NONE;
  t_qor_int v = atom_getlong(av) != 0;
  t_jpatcher *parent = parent_of(x);
  if (x->p_owntab) patchertabimpl_setshowontab(x->p_owntab, v);
  else x->p_owntab = patchertabimpl_new(x, v);
  // Also run when v is 0: patchertabimpl_addtab then just takes the tab off. Without an enclosing
  // patcher the tab is made but put on no list.
  if (parent && x->p_owntab) patchertabimpl_addtab(x->p_owntab, parent);
  return QOR_ERR_NONE;
}
