// The least navigator: an object and an empty patcher titled "navigator".
#include "toolwindows/navigatepalette.h"

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"

namespace {

// Provides the same two entry points with a fixed size and no picture. Startup makes a bare object
// and a locked patcher and ignores the view it is given; update only sets the holder view back to
// 200 by 150.
constexpr double kWidth = 200, kHeight = 150;

t_class *navigatepalette_class() {
  static t_class *c = class_new("navigatepalette", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  return c;
}

}  // namespace

t_object *navigatepalette_startup(t_object **palette, t_object *) {
  t_class *c = navigatepalette_class();
  if (!c) return nullptr;
  // An object already in the out place is kept, so a repeated call makes only a new patcher.
  if (palette && !*palette) *palette = (t_object *)object_alloc(c);
  t_dictionary *d = dictionary_sprintf("@title navigator @defrect 0. 0. %.1f %.1f @locked 1", kWidth, kHeight);
  if (!d) return nullptr;
  t_atom a;
  atom_setobj(&a, d);
  auto *patcher = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
  object_free(d);
  return patcher;
}

void navigatepalette_update(t_object *palette, t_object *holderview, t_object *view) {
  if (!palette || !holderview || !view) return;
  t_rect r{0, 0, kWidth, kHeight};
  // Fetches the current position, which is kept while the size is overwritten.
  object_attr_get_rect(holderview, gensym("rect"), &r);
  r.width = kWidth, r.height = kHeight;
  object_attr_set_rect(holderview, gensym("rect"), &r);
}
