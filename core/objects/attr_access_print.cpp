// The attribute listings of an object and of a class on standard output.
#include <string>

#include "core/objects/atom_text.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_access_private.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"

namespace {

// Prints the attributes of an object or a class as indented console lines, with attributes of
// attributes nested under their owner. print_table and print_attr call each other: a table prints
// its entries, and each entry prints its own instance table one level deeper. The object to read
// values from is handed down along the way; the class listing hands down null, so its top-level
// lines show no value, while nested ones do.
void print_table(t_hashtab *table, t_object *x, int level);

// One attribute line, then the attribute's own attributes one level deeper
// (their values read from the attribute).
void print_attr(t_object *attr, t_object *x, int level) {
  std::string line;
  // The loop runs level + 1 times: level 0 is indented by 5 spaces and level 1 by 10.
  for (int i = 0; i <= level; i++) line += "     ";
  t_symbol *name = attr_access_name(attr);
  t_symbol *type = (t_symbol *)object_method(attr, attr_access_sym().gettype);
  line += "attribute: name=";
  line += name ? name->s_name : "";
  line += " type=";
  line += type && type->s_name[0] ? type->s_name : "undefined";
  if (x) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    char *text = nullptr;
    t_qor_int size = 0;
    // With av null the getter allocates the atoms, which are freed below together with the text.
    // When the read fails, text stays null and the value prints as blank.
    if (object_attr_getvalueof(x, name, &ac, &av) == QOR_ERR_NONE) atom_gettext(ac, av, &size, &text, 0);
    line += " value=";
    line += text ? text : "";
    sysmem_freeptr(text);
    sysmem_freeptr(av);
  }
  cpost("%s\n", line.c_str());
  print_table(attr_access_instance_table(attr), attr, level + 1);
}

void print_table(t_hashtab *table, t_object *x, int level) {
  if (!table) return;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  hashtab_getkeys(table, &n, &keys);
  for (t_qor_int i = 0; i < n; i++) {
    t_object *a = nullptr;
    hashtab_lookup(table, keys[i], &a);
    if (a) print_attr(a, x, level);
  }
  sysmem_freeptr(keys);
}

}  // namespace

void object_print_attrs(t_object *x) {
  // A null or class-less object still gets the header line, with "undefined" as its class, and
  // nothing more.
  t_class *c = x && x->o_messlist ? object_class(x) : nullptr;
  cpost("OBJECT: ptr=%lx class=%s\n", (unsigned long)(uintptr_t)x, c && c->c_sym ? c->c_sym->s_name : "undefined");
  if (!c) return;
  cpost("     OBJECT LOCAL ATTRIBUTES:\n");
  print_table(attr_access_instance_table(x), x, 0);
  cpost("     CLASS ATTRIBUTES:\n");
  print_table(c->c_attributes, x, 0);
}

void class_print_attrs(t_class *c) {
  cpost("CLASS: %s\n", c && c->c_sym ? c->c_sym->s_name : "undefined");
  if (c) print_table(c->c_attributes, nullptr, 0);
}
