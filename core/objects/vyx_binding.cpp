// Entry points of the matrix family's library, taken from the object bound
// to "glimra".
#include "core/objects/vyx_binding.h"

#include "core/objects/object.h"
#include "core/objects/symbol.h"

// Binds the matrix family's library at run time and tests whether an object belongs to that
// family. obex_vyx_init looks up each name of a table on the bound object and fills the pointers
// here in one go. They are null until then and are stored as plain methods, so a caller must have
// seen a bound result and must cast to the real signature before a call, as
// obex_vyx_isfamilyobject does.
method ptr_vyx_object_method = nullptr;
method ptr_vyx_object_getmethod = nullptr;
method ptr_vyx_object_findregistered = nullptr;
method ptr_qor_vyx_obex_vyxob_get = nullptr;
method ptr_qor_vyx_method_is_attr = nullptr;
method ptr_qor_vyx_method_is_undocumented = nullptr;
method ptr_qor_vyx_method_is_groupreference = nullptr;
method ptr_qor_vyx_obex_attrlist_get = nullptr;
method ptr_vyx_mop_ioproc_tosym = nullptr;
method ptr_qor_vyx_classex_get = nullptr;
method ptr_qor_defer_method = nullptr;
method ptr_qor_vyx_usurp_method = nullptr;

namespace {

// Turns 1 after the last pointer is stored and never goes back, so later calls skip the search.
t_qor_int s_bound = 0;

struct entry {
  const char *name;
  method *ptr;
};

// The row count must match the found array and both loops in obex_vyx_init.
const entry kEntries[12] = {
    {"exp_vyx_object_method", &ptr_vyx_object_method},
    {"exp_vyx_object_getmethod", &ptr_vyx_object_getmethod},
    {"exp_vyx_object_findregistered", &ptr_vyx_object_findregistered},
    {"exp_qor_vyx_obex_vyxob_get", &ptr_qor_vyx_obex_vyxob_get},
    {"exp_qor_vyx_method_is_attr", &ptr_qor_vyx_method_is_attr},
    {"exp_qor_vyx_method_is_undocumented", &ptr_qor_vyx_method_is_undocumented},
    {"exp_qor_vyx_method_is_groupreference", &ptr_qor_vyx_method_is_groupreference},
    {"exp_qor_vyx_obex_attrlist_get", &ptr_qor_vyx_obex_attrlist_get},
    {"exp_vyx_mop_ioproc_tosym", &ptr_vyx_mop_ioproc_tosym},
    {"exp_qor_vyx_classex_get", &ptr_qor_vyx_classex_get},
    {"exp_qor_defer_method", &ptr_qor_defer_method},
    {"exp_qor_vyx_usurp_method", &ptr_qor_vyx_usurp_method},
};

}  // namespace

t_qor_int obex_vyx_init(void) {
  if (s_bound) return 1;
  t_object *lib = gensym("glimra")->s_thing;
  if (!lib || lib->o_magic != QOR_OBJECT_MAGIC) return 0;
  // Results wait here first: if the ninth name is missing, the eight already found are dropped and
  // the public pointers stay null.
  method found[12];
  for (int i = 0; i < 12; i++) {
    found[i] = zgetfn(lib, gensym(kEntries[i].name));
    if (!found[i]) return 0;  // an incomplete library binds nothing
  }
  for (int i = 0; i < 12; i++) *kEntries[i].ptr = found[i];
  s_bound = 1;
  return 1;
}

t_qor_int obex_vyx_bound(void) { return s_bound; }

t_qor_int obex_vyx_isfamilyobject(t_object *object) {
  // Binding comes first because the two calls below go through pointers that are null before it.
  if (!object || !obex_vyx_init()) return 0;
  if (((t_vyx_classex_get)ptr_qor_vyx_classex_get)(object)) return 1;
  auto *wrapped = (t_object *)((t_vyx_obex_vyxob_get)ptr_qor_vyx_obex_vyxob_get)(object);
  return wrapped && object_class(wrapped) ? 1 : 0;
}
