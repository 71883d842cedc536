// Which attributes several objects share, and writing attributes to every
// entry of an object list.
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "toolwindows/objectlist.h"

namespace {

// Finds shared attributes by elimination and writes attributes to all entries. The two
// common-attribute functions take the first entry's names, mark the unwanted ones in a parallel
// array of flags, and let copy_names pack the rest: four names with flags 0, 1, 0, 0 give names 0,
// 2 and 3 in a new array, and no survivors give null. Writes go directly to the entries or through
// a patcher controller, which objectlist_apply also uses to wrap its changes in a transaction.
t_symbol **copy_names(t_qor_int n, t_symbol **names, const char *dropped, t_qor_int *count) {
  t_qor_int kept = 0;
  for (t_qor_int i = 0; i < n; i++) kept += !dropped[i];
  *count = kept;
  if (kept == 0) return nullptr;
  auto **out = (t_symbol **)sysmem_newptr((t_qor_size)kept * sizeof(t_symbol *));
  for (t_qor_int i = 0, j = 0; i < n; i++)
    if (!dropped[i]) out[j++] = names[i];
  return out;
}

// Null when the box is null or in no patcher; objectlist_apply then works without a transaction.
t_jpatchercontroller *controller_of(t_object *box) {
  t_object *patcher = box ? jbox_get_patcher(box) : nullptr;
  return patcher ? (t_jpatchercontroller *)jpatcher_get_controller(patcher) : nullptr;
}

}  // namespace

t_qor_err objectlist_getcommonboxattributes(t_objectlist *x, t_qor_int *count, t_symbol ***names) {
  if (!count || !names) return -1;
  *count = 0;
  *names = nullptr;
  t_object *first = objectlist_getfirst(x);
  t_qor_int n = 0;
  t_symbol **all = nullptr;
  // A nonzero result from object_attr_getnames is a failure. Names that came back anyway are
  // freed, and the caller sees success with an empty result.
  if (!first || object_attr_getnames(first, &n, &all) || n <= 0) {
    if (all) sysmem_freeptr(all);
    return 0;
  }
  // One flag per name, all starting at 0, so each name is kept until an entry rules it out.
  char *dropped = (char *)sysmem_newptrclear((t_qor_size)n);
  // Every entry is tested, the first too: an attribute it hides is not offered.
  bool several = x->count > 1;
  for (t_qor_int e = 0; e < x->count; e++) {
    t_object *o = x->objects[e];
    for (t_qor_int i = 0; i < n; i++) {
      if (dropped[i]) continue;
      // A name survives if each entry has it and lets it be inspected. "Unique" attributes are
      // dropped just when there are several entries, since one value should not go to all of them.
      if (!o || !object_attr_get(o, all[i]) || !object_attr_inspectable(o, all[i]) ||
          (several && object_attr_unique(o, all[i])))
        dropped[i] = 1;
    }
  }
  *names = copy_names(n, all, dropped, count);
  sysmem_freeptr(dropped);
  sysmem_freeptr(all);
  return 0;
}

t_qor_err objectlist_getcommonobjattributes(t_objectlist *x, t_qor_int *count, t_symbol ***names) {
  if (!count || !names) return -1;
  *count = 0;
  *names = nullptr;
  t_object *first = objectlist_getfirst(x);
  // With one class throughout, the first entry can speak for the rest, so the others are not
  // examined below. Patchers offer no object attributes here.
  if (!first || !objectlist_sameclass(x) || object_classname(first) == gensym("jpatcher")) return 0;
  t_qor_int n = 0;
  t_symbol **all = nullptr;
  if (object_attr_getnames(first, &n, &all) || n <= 0) {
    if (all) sysmem_freeptr(all);
    return 0;
  }
  char *dropped = (char *)sysmem_newptrclear((t_qor_size)n);
  for (t_qor_int i = 0; i < n; i++) dropped[i] = !object_attr_inspectable(first, all[i]);
  *names = copy_names(n, all, dropped, count);
  sysmem_freeptr(dropped);
  sysmem_freeptr(all);
  return 0;
}

t_qor_err objectlist_attr_setvalueof(t_objectlist *x, t_symbol *name, t_qor_int count, t_atom *atoms) {
  for (t_qor_int i = 0; x && i < x->count; i++) {
    t_object *o = x->objects[i];
    // A patcher's attributes are set through its controller, those of other objects directly.
    // Results of single writes are not collected, so the function returns 0 regardless.
    if (object_classname(o) == gensym("jpatcher"))
      jpatchercontroller_setpatcherattr((t_jpatchercontroller *)jpatcher_get_controller(o), name, count, atoms);
    else
      object_attr_setvalueof(o, name, count, atoms);
  }
  return 0;
}

t_qor_err objectlist_setattr(t_objectlist *x, t_symbol *name, t_object *controller, t_qor_int count, t_atom *atoms) {
  t_qor_int n = 0;
  t_atom *entries = nullptr;
  // An empty list or a failed conversion returns 0 without calling the controller.
  if (!x || x->count == 0 || objectlist_toatoms(x, &n, &entries)) return 0;
  t_qor_err err = jpatchercontroller_setattr((t_jpatchercontroller *)controller, n, entries, name, count, atoms);
  sysmem_freeptr(entries);
  return err;
}

t_qor_err objectlist_apply(t_objectlist *x, t_symbol *name, struct dictionary *d) {
  if (!x || x->count == 0) return 0;
  // The first entry's controller serves the whole list, so the boxes are expected to share one
  // patcher.
  t_jpatchercontroller *c = controller_of(x->objects[0]);
  if (c) {
    t_qor_int n = 0;
    t_atom *entries = nullptr;
    jpatchercontroller_begintransaction_localized(c, gensym("pasteattr"));
    if (!objectlist_toatoms(x, &n, &entries)) {
      // Must come before the loop below, while the entries still hold their old values. If the
      // conversion to atoms fails, this is skipped but the values are still applied.
      jpatchercontroller_saveattr(c, jpatchercontroller_toptransaction(c), n, entries, name);
      sysmem_freeptr(entries);
    }
  }
  for (t_qor_int i = 0; i < x->count; i++) dictionary_applyattributes(d, x->objects[i], name);
  // Closes the transaction opened above, under the same condition, so that the two calls stay
  // paired.
  if (c) jpatchercontroller_endtransaction(c);
  return 0;
}

t_object *objectlist_addattr(t_objectlist *x, t_symbol *name, t_symbol *type, t_qor_int flags, t_qor_int count,
                             t_atom *atoms) {
  t_object *made = nullptr;
  for (t_qor_int i = 0; x && name && i < x->count; i++) {
    // Each entry gets an attribute of its own, because the object it is added to takes it over.
    t_object *attr = attribute_new(name->s_name, type, flags, nullptr, nullptr);
    if (!attr) continue;
    // Nonzero means that the object did not take the attribute, so it is freed here and the next
    // entry is tried.
    if (object_addattr(x->objects[i], attr)) {
      object_free(attr);
      continue;
    }
    // Has to follow object_addattr, since the value is set by name on the object.
    object_attr_setvalueof(x->objects[i], name, count, atoms);
    // Sets the property that object_attr_instanceattr reads, marking the attribute as belonging to
    // this object rather than its class.
    object_attr_addattr_parse(x->objects[i], name->s_name, "instanceattr", gensym("long"), 0, "1");
    if (i == 0) made = attr;
  }
  return made;
}

void objectlist_deleteattr(t_objectlist *x, t_symbol *name) {
  for (t_qor_int i = 0; x && i < x->count; i++) object_deleteattr(x->objects[i], name);
}

void objectlist_freeze(t_objectlist *x, t_symbol *name, t_qor_int on) {
  for (t_qor_int i = 0; x && i < x->count; i++) object_attr_freeze(x->objects[i], name, on);
}

void objectlist_attr_settofrozenvalue(t_objectlist *x, t_symbol *name) {
  // The frozen flag is asked of each entry separately, so a mixed list is restored in part.
  for (t_qor_int i = 0; x && i < x->count; i++)
    if (object_attr_frozen(x->objects[i], name)) object_attr_copyfrozenvalue(x->objects[i], name);
}

void objectlist_attr_setunits(t_objectlist *x, t_symbol *name, t_symbol *unit) {
  for (t_qor_int i = 0; x && i < x->count; i++) object_attr_setunits(x->objects[i], name, unit);
}
