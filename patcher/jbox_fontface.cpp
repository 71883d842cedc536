// A box's font from its font attributes.
#include "core/objects/attr_typed.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics_private.h"
#include "patcher/accessors.h"
#include "patcher/jbox_private.h"

namespace {
// Splits a box's fontface attribute into weight and slant: 1 sets the weight, 2 the slant and 3
// both, while other values or a null box give 0 for each. jbox_createfont makes a font from the
// same split with the box's font name and size.
char face_of(t_object *box) { return box ? object_attr_getchar(box, gensym("fontface")) : 0; }
}  // namespace

t_qor_int jbox_get_font_weight(t_object *box) {
  char face = face_of(box);
  return face == 1 || face == 3 ? 1 : 0;
}

t_qor_int jbox_get_font_slant(t_object *box) {
  char face = face_of(box);
  return face == 2 || face == 3 ? 1 : 0;
}

t_qor_int jbox_fontface_to_weight_slant(t_object *box, t_qor_int *weight, t_qor_int *slant) {
  t_qor_int w = jbox_get_font_weight(box);
  if (weight) *weight = w;
  if (slant) *slant = jbox_get_font_slant(box);
  return w;
}

t_jfont *jbox_font_of(t_symbol *name, char face, double size) {
  // Slant goes before weight here, the reverse of the order in jbox_fontface_to_weight_slant.
  return jfont_create(name ? name->s_name : nullptr, face == 2 || face == 3 ? 1 : 0, face == 1 || face == 3 ? 1 : 0,
                      size);
}

t_jfont *jbox_createfont(t_object *box) {
  if (!box) return nullptr;
  return jbox_font_of(jbox_get_fontname(box), face_of(box), jbox_get_fontsize(box));
}
