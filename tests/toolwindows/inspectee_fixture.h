// Two small classes of inspected objects ("oltest_a", "oltest_b") with
// attributes of every editor kind the inspector tells apart.
#pragma once

#include <stddef.h>

#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// The attributes read and write these fields through their byte offsets, so a field may move but
// its type must match the one given in inspectee_class.
struct Inspectee {
  t_object ob;
  // The class is told the offset of this slot below, before its attributes are added.
  void *obex;
  t_qor_int level;
  double gain;
  t_qor_int pair[2];
  double fontsize;
  t_qor_int secret;
  t_qor_int solo;
  t_qor_int colour;
  t_symbol *mode;
  t_qor_int idx;
};

// Looks the name up before creating it. The unnamed namespace gives each source file that includes
// this header its own copy of the function, so a static pointer would not stop a second
// registration of the same name.
t_class *inspectee_class(const char *name) {
  if (t_class *c = class_findbyname(gensym("nobox"), gensym(name))) return c;
  t_class *c = class_new(name, nullptr, nullptr, sizeof(Inspectee), nullptr, 0);
  class_obexoffset_set(c, offsetof(Inspectee, obex));
  class_addattr(c, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, offsetof(Inspectee, level)));
  class_addattr(c, attr_offset_new("gain", gensym("float64"), 0, nullptr, nullptr, offsetof(Inspectee, gain)));
  // A fixed array of two, stored in place from the given offset.
  class_addattr(c, attr_offset_array_new("pair", gensym("long"), 2, 0, nullptr, nullptr, 0, offsetof(Inspectee, pair)));
  class_addattr(c, attr_offset_new("fontsize", gensym("float64"), 0, nullptr, nullptr, offsetof(Inspectee, fontsize)));
  // Describes an attribute by name, so the attribute has to be added to the class first.
  class_attr_addattr_parse(c, "fontsize", "style", gensym("symbol"), 0, "enum");
  class_attr_addattr_parse(c, "fontsize", "enumvals", gensym("atom"), 0, "9 10 12");
  class_addattr(c, attr_offset_new("secret", gensym("long"), 0, nullptr, nullptr, offsetof(Inspectee, secret)));
  class_addattr(c, attr_offset_new("solo", gensym("long"), 0, nullptr, nullptr, offsetof(Inspectee, solo)));
  class_attr_addattr_parse(c, "solo", "unique", gensym("long"), 0, "1");
  class_addattr(c, attr_offset_new("colour", gensym("long"), 0, nullptr, nullptr, offsetof(Inspectee, colour)));
  class_attr_addattr_parse(c, "colour", "style", gensym("symbol"), 0, "rgba");
  class_attr_addattr_parse(c, "colour", "label", gensym("symbol"), 0, "Colour");
  class_attr_addattr_parse(c, "level", "label", gensym("symbol"), 0, "\"\"");
  class_addattr(c, attr_offset_new("mode", gensym("symbol"), 0, nullptr, nullptr, offsetof(Inspectee, mode)));
  class_attr_addattr_parse(c, "mode", "style", gensym("symbol"), 0, "enum");
  class_attr_addattr_parse(c, "mode", "enumvals", gensym("atom"), 0, "a b c");
  // Two flags for three values: a has 0, b has 1 and c has none.
  class_attr_addattr_parse(c, "mode", "enumenabled", gensym("atom"), 0, "0 1");
  class_addattr(c, attr_offset_new("idx", gensym("long"), 0, nullptr, nullptr, offsetof(Inspectee, idx)));
  class_attr_addattr_parse(c, "idx", "style", gensym("symbol"), 0, "enumindex");
  // The field is a long while the listed values are names, unlike mode, which holds a symbol.
  class_attr_addattr_parse(c, "idx", "enumvals", gensym("atom"), 0, "x y z w");
  class_register(gensym("nobox"), c);
  return c;
}

// Each call allocates a new object that the caller must free. Passing the other class name gives
// an object with the same attributes but of a different class.
t_object *make(const char *cls = "oltest_a") { return (t_object *)object_alloc(inspectee_class(cls)); }

}  // namespace
