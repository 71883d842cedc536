// A colour attribute of a box class: four doubles (red, green, blue, alpha)
// set through the drawing API's colour setter and flagged to repaint, with its
// default when given.
#pragma once

#include <stddef.h>

#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics_color.h"

inline void class_addcolourattr(t_class *c, const char *name, size_t offset, const char *fallback = nullptr) {
  class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, QOR_METHOD(jgraphics_attr_setrgba), 0,
                                         (t_qor_int)offset));
  class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
  if (fallback) class_attr_addattr_parse(c, name, "default", gensym("float64"), 0, fallback);
}
