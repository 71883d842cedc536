// Reloading a patcher whose file changed: the owner (the holding box, else
// the assoc) rebuilds it, with the patcher's folder as the default path and
// the top-level patcher's project as the event's object.
#include <vector>

#include "core/runtime/eventcontext.h"
#include "core/objects/loader.h"
#include "core/objects/object.h"
#include "core/objects/obex.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/patcher_read.h"
#include "patcher/patcher_traverse.h"

namespace {

t_symbol *ps_pupdate_msg() {
  static t_symbol *const s = gensym("pupdate");
  return s;
}

// The top-level patcher forgets its cached dependency list and tells its
// clients.
void top_reloaded(t_jpatcher *top) {
  if (top->p_dependencylist) object_free(top->p_dependencylist);
  top->p_dependencylist = nullptr;
  object_notify(top, ps_pupdate_msg(), nullptr);
}

t_qor_int update_object_paths(t_object *p, void *) {
  t_jpatcher *x = (t_jpatcher *)p;
  if (x->p_path > 0) jpatcher_resolvepath(x, (short)x->p_path);
  jpatcher_iterate(x, jpatcher_obj_updatepath_iterfun, nullptr, JPATCHER_ITERATE_SKIPEMPTY, nullptr);
  jpatcher_iterate(x, jpatcher_box_updatepath_iterfun, nullptr, JPATCHER_ITERATE_BOXES, nullptr);
  return 0;
}

}  // namespace

void jpatcher_filechanged(t_jpatcher *x) {
  if (!x) return;
  t_object *owner = x->p_box ? x->p_box : x->p_assoc;
  if (!owner) return;
  // The owner frees x while it reloads: the top-level patcher is found first,
  // and when x is its own top its clients hear of it before.
  t_jpatcher *top = jpatcher_gettoppatcher(x);
  if (top == x) top_reloaded(top);
  jpatcher_pupdate(x, owner);
  if (top != x) top_reloaded(top);
}

void jpatcher_pupdate(t_jpatcher *x, t_object *owner) {
  if (!x || !owner) return;
  const short saved = path_getdefault();
  path_setdefault((short)x->p_path, 0);
  t_jpatcher *top = jpatcher_gettoppatcher(x);
  t_object *project = top ? top->p_project : nullptr;
  if (project) {
    t_eventcontext *current = eventcontext_get();
    eventcontext_begin(current ? current->ec_class : EVENTCONTEXT_CLASS_UNKNOWN, 0, 0, project);
  }
  if (jpatcher_understands(owner, ps_pupdate_msg())) object_method(owner, ps_pupdate_msg(), owner, x);
  if (project) eventcontext_end();
  path_setdefault(saved, 0);
}

void jpatcher_dopupdate(t_symbol *filename) {
  if (!filename) return;
  loader_selfcheck_reset();
  for (t_symbol *id : jpatcher_patcherids()) {
    t_jpatcher *p = jpatcher_getpatcherfromid(id);  // earlier reloads may have freed it
    if (p && !p->p_collective) jpatcher_classupdate(p, filename);
  }
}

void jpatcher_updateobjectpaths(t_jpatcher *x) {
  if (x) update_object_paths(&x->p_ob, nullptr);
}
