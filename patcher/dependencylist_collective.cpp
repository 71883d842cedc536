// Building a collective from a dependency list: the patcher's saved form as
// the main entry, then every file of the list in order.
#include <stdio.h>

#include "core/files/xpcoll.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/bundle_properties.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/dependencylist.h"
#include "timing/systime.h"

namespace {

constexpr t_qor_uint k_folder = 0x666F6C64u;     // 'fold'
constexpr t_qor_uint k_filler_type = 0x624A414Du;  // 'bJAM'
constexpr const char *k_filler_name = "fff888aaakkkeee";

t_symbol *patcher_entry_name(t_object *patcher) {
  t_symbol *empty = gensym("");
  t_symbol *name = jpatcher_get_filename(patcher);
  if (!name || name == empty) name = jpatcher_get_name(patcher);
  if (!name || name == empty) name = jpatcher_get_title(patcher);
  return name ? name : empty;
}

// The patcher's saved form, when the patcher model gives one.
void add_patcher(t_xpcoll *coll, t_object *patcher) {
  if (!patcher) return;
  char **data = nullptr;
  object_method(patcher, gensym("savetohandle"), &data);
  if (!data) return;
  xpcoll_addhandle(coll, data, patcher_entry_name(patcher)->s_name, XPCOLL_TYPE_JSON, 0, 0,
                   XPCENTRY_MAIN | XPCENTRY_LOAD, systime_seconds());
  sysmem_freehandle(data);
}

void add_entry(t_xpcoll *coll, t_dependency *d, t_qor_int options) {
  if ((options & 1) && dependency_ismakersexternal(d)) return;
  if (d->path && (t_qor_uint)d->type == k_folder) return;
  const char *name = d->name->s_name;
  if (d->path) {
    post("Adding file %s\n", name);
    const t_qor_int flags = (options & 2) ? XPCENTRY_LOWPRIORITY : 0;
    if (!xpcoll_addfile(coll, name, name, (short)d->path, (t_qor_uint)d->type, (t_qor_uint)d->diskfilemodtime,
                        flags))
      return;
  }
  post("Unable to add %s!\n", name);
}

// Gives a collective of no low-priority entry one, so that it is merged as such.
void add_filler(t_xpcoll *coll) {
  static char **zeros = nullptr;  // made once, kept
  if (!zeros) zeros = sysmem_newhandleclear(16);
  if (!zeros) return;
  printf("adding the fake data thingie\n");
  xpcoll_addhandle(coll, zeros, k_filler_name, k_filler_type, 0, 0, XPCENTRY_LOWPRIORITY, systime_seconds());
}

}  // namespace

t_qor_int dependency_ismakersexternal(t_dependency *d) {
  const auto type = d ? (t_qor_uint)d->type : 0;
  if (type != XPCOLL_TYPE_EXTERNAL && type != XPCOLL_TYPE_FRAGMENT) return 0;
  return classfilename_getproperty(d->name, gensym("k93factoryexternal")) == gensym("yes");
}

t_qor_err dependencylist_buildcollective(t_dependencylist *x, t_object *collective, t_qor_int options) {
  auto *coll = (t_xpcoll *)collective;
  if (!x || !coll) return QOR_ERR_NONE;
  add_patcher(coll, x->patcher);
  for (t_llelem *e = x->entries ? x->entries->head : nullptr; e; e = e->next)
    add_entry(coll, (t_dependency *)e->thing, options);
  if ((options & 2) && !xpcoll_haslowpriority(coll)) add_filler(coll);
  return QOR_ERR_NONE;
}
