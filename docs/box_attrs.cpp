/*
 * Turns a table of attribute descriptions into class attributes. For each row docs_addattrs builds
 * the attribute, adds it to the class, then attaches its properties by name through the small
 * helpers. Box classes can also store a default size in their prototype dictionary.
 */
#include "docs/box_attrs.h"

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/symbol.h"
#include "core/runtime/translate.h"

namespace {

void attrattr_sym(struct mclass *c, const char *attr, const char *key, const char *value) {
  t_atom a;
  atom_setsym(&a, gensym(value));
  class_attr_addattr_atoms(c, attr, key, gensym("symbol"), 0, 1, &a);
}

void attrattr_flag(struct mclass *c, const char *attr, const char *key) {
  class_attr_addattr_parse(c, attr, key, gensym("long"), 0, "1");
}

}  // namespace

void docs_addattrs(struct mclass *c, const t_docs_attr *attrs, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const t_docs_attr &a = attrs[i];
    // The offset picks the kind: negative means accessors only with no storage, otherwise a size
    // above 1 makes an array and any other size a single value. A colour row with size 4 takes the
    // array branch.
    t_object *attr = a.offset < 0 ? attribute_new(a.name, gensym(a.type), a.flags, a.get, a.set)
                     : a.size > 1 ? attr_offset_array_new(a.name, gensym(a.type), a.size, a.flags, a.get, a.set, 0,
                                                          a.offset)
                                  : attr_offset_new(a.name, gensym(a.type), a.flags, a.get, a.set, a.offset);
    if (!attr) continue;
    // Must come before the properties, which find the attribute through the class by its name.
    class_addattr(c, attr);
    if (a.props & QOR_DOCS_ATTR_SAVE) attrattr_flag(c, a.name, "save");
    if (a.props & QOR_DOCS_ATTR_PAINT) attrattr_flag(c, a.name, "paint");
    if (a.props & QOR_DOCS_ATTR_BASIC) attrattr_flag(c, a.name, "basic");
    if (a.props & QOR_DOCS_ATTR_INVISIBLE) attrattr_flag(c, a.name, "invisible");
    if (a.style) attrattr_sym(c, a.name, "style", a.style);
    if (a.label) attrattr_sym(c, a.name, "label", str_tr(a.label));
    if (a.category) attrattr_sym(c, a.name, "category", str_tr(a.category));
    // Parsed as a list of atoms and, unlike label and category, not translated.
    if (a.enumvals) class_attr_addattr_parse(c, a.name, "enumvals", gensym("atom"), 0, a.enumvals);
    if (a.defaultvalue) docs_attr_default(c, a.name, a.type, a.defaultvalue);
  }
}

void docs_attr_default(struct mclass *c, const char *name, const char *type, const char *value) {
  class_attr_addattr_parse(c, name, "default", gensym(type), 0, value);
}

void docs_box_defaultsize(struct mclass *c, double width, double height) {
  t_atom rect[4];
  atom_setfloat(rect, 0);
  atom_setfloat(rect + 1, 0);
  atom_setfloat(rect + 2, width);
  atom_setfloat(rect + 3, height);
  // Stored in the class prototype, so it concerns the class and not one box.
  dictionary_appendatoms(dictionary_prototypefromclass(c), gensym("patching_rect"), 4, rect);
}
