// Attributes of XML elements and their typed readers and writers.
#include <vector>

#include "core/objects/atom.h"
#include "core/files/xmltree_private.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"

using namespace qor_xmltree;

namespace {

// Walks the element's attribute list from the head and answers the first entry whose name is the
// given symbol. Every lookup by name here ends in this walk, so its cost grows with the number of
// attributes. The result still belongs to the element. A null element, a null name or a list not
// yet made counts as not found.
t_xmltree_attribute *find_attribute(t_xmltree_element *x, t_symbol *name) {
  if (!x || !name || !x->e_node.n_attributes) return nullptr;
  for (t_llelem *e = x->e_node.n_attributes->head; e; e = e->next) {
    if (xmltree_attr_symcompare(e->thing, name)) return static_cast<t_xmltree_attribute *>(e->thing);
  }
  return nullptr;
}

// Gives the node part of the attribute, which is what the value functions work on. Null covers a
// missing element, name or attribute alike, so each getter needs only one test before falling back
// to its default.
t_xmltree_node *attribute_value(t_xmltree_element *x, t_symbol *name) {
  t_xmltree_attribute *a = find_attribute(x, name);
  return a ? &a->a_node : nullptr;
}

// Shared body of the array setters: converts the values into temporary atoms and hands them to
// xmltree_element_setattribute, whose result it passes on. The count is clamped without an error:
// 3000 values store the first 2048, and -5 stores none, which leaves the value empty. The vector
// may die on return because the node copies the atoms.
template <typename T, typename Set>
t_qor_err set_array(t_xmltree_element *x, t_symbol *name, t_qor_int count, const T *vals, Set set) {
  if (!x || !name || !vals) return QOR_ERR_GENERIC;
  if (count > XMLTREE_MAX_ATOMS) count = XMLTREE_MAX_ATOMS;
  if (count < 0) count = 0;
  std::vector<t_atom> atoms((size_t)count);
  for (t_qor_int i = 0; i < count; i++) set(&atoms[(size_t)i], vals[i]);
  return xmltree_element_setattribute(x, name, count, atoms.data());
}

}  // namespace

t_xmltree_attribute *xmltree_element_getattributenode(t_xmltree_element *x, t_symbol *name) {
  return find_attribute(x, name);
}

t_qor_err xmltree_element_setattributenode(t_xmltree_element *x, t_xmltree_attribute *attr) {
  if (!x || !attr) return QOR_ERR_GENERIC;
  if (!x->e_node.n_attributes) {
    x->e_node.n_attributes = linklist_new();
    if (!x->e_node.n_attributes) return QOR_ERR_OUT_OF_MEM;
  }
  t_xmltree_attribute *same = find_attribute(x, attr->a_node.n_name);
  // Setting an attribute the element already holds must stop here; otherwise the next line would
  // free it and the append would store a dangling pointer.
  if (same == attr) return QOR_ERR_NONE;
  // A replacement does not keep the old position: with a, b, c in the list, setting a new a leaves
  // b, c, a.
  if (same) linklist_deleteobject(x->e_node.n_attributes, same);
  linklist_append(x->e_node.n_attributes, attr);
  return QOR_ERR_NONE;
}

t_qor_err xmltree_element_removeattributenode(t_xmltree_element *x, t_xmltree_attribute *attr) {
  if (!x || !attr) return QOR_ERR_GENERIC;
  t_xmltree_attribute *same = find_attribute(x, attr->a_node.n_name);
  if (same) linklist_deleteobject(x->e_node.n_attributes, same);
  // A name that is not found still counts as success here, while xmltree_element_removeattribute
  // answers QOR_ERR_GENERIC for it.
  return QOR_ERR_NONE;
}

t_qor_err xmltree_element_removeattribute(t_xmltree_element *x, t_symbol *name) {
  t_xmltree_attribute *same = find_attribute(x, name);
  if (!same) return QOR_ERR_GENERIC;
  linklist_deleteobject(x->e_node.n_attributes, same);
  return QOR_ERR_NONE;
}

t_qor_err xmltree_element_getattribute(t_xmltree_element *x, t_symbol *name, t_qor_int *ac, t_atom **av) {
  t_xmltree_node *a = attribute_value(x, name);
  if (!a || !ac || !av) return QOR_ERR_GENERIC;
  *ac = 0;
  *av = nullptr;
  // The count and pointer were cleared above so that the node allocates a new array; values left
  // in them by the caller would select the copy into a caller's buffer.
  return xmltree_node_getnodevalue(a, ac, av);
}

t_qor_err xmltree_element_setattribute(t_xmltree_element *x, t_symbol *name, t_qor_int ac, t_atom *av) {
  if (!x || !name) return QOR_ERR_GENERIC;
  // An existing attribute keeps its object and its place in the list, and only its value changes,
  // so pointers to it stay valid.
  if (t_xmltree_node *a = attribute_value(x, name)) {
    xmltree_node_nodevalue(a, ac, av);
    return QOR_ERR_NONE;
  }
  auto *doc = reinterpret_cast<t_xmltree_document *>(x->e_node.n_ownerdocument);
  t_xmltree_attribute *made = xmltree_document_createattribute(doc, name);
  if (!made) return QOR_ERR_GENERIC;
  xmltree_node_nodevalue(&made->a_node, ac, av);
  // Until the element takes the new attribute nothing else owns it, so a failed attach must free
  // it here.
  if (xmltree_element_setattributenode(x, made) != QOR_ERR_NONE) object_free(made);
  // Reached both after a successful creation and after a failed attach, so a nonzero result alone
  // does not mean that the value was not stored.
  return QOR_ERR_GENERIC;
}

t_qor_int xmltree_element_getattribute_long(t_xmltree_element *x, t_symbol *name) {
  t_xmltree_node *a = attribute_value(x, name);
  return a ? xmltree_node_getnodevalue_long(a) : 0;
}

double xmltree_element_getattribute_float(t_xmltree_element *x, t_symbol *name) {
  t_xmltree_node *a = attribute_value(x, name);
  return a ? xmltree_node_getnodevalue_float(a) : 0.0;
}

t_symbol *xmltree_element_getattribute_sym(t_xmltree_element *x, t_symbol *name) {
  t_xmltree_node *a = attribute_value(x, name);
  // A missing attribute gives the shared empty symbol, not null.
  return a ? xmltree_node_getnodevalue_sym(a) : types().empty;
}

t_qor_int xmltree_element_getattribute_long_array(t_xmltree_element *x, t_symbol *name, t_qor_int max,
                                                    t_qor_int *vals) {
  t_xmltree_node *a = attribute_value(x, name);
  // The result may exceed what was stored: a value of 5 atoms with max 3 fills 3 entries and
  // answers 5, so read no more than the smaller of the two.
  return a ? xmltree_node_getnodevalue_long_array(a, max, vals) : 0;
}

t_qor_int xmltree_element_getattribute_float_array(t_xmltree_element *x, t_symbol *name, t_qor_int max,
                                                     float *vals) {
  t_xmltree_node *a = attribute_value(x, name);
  return a ? xmltree_node_getnodevalue_float_array(a, max, vals) : 0;
}

t_qor_int xmltree_element_getattribute_sym_array(t_xmltree_element *x, t_symbol *name, t_qor_int max,
                                                   t_symbol **vals) {
  t_xmltree_node *a = attribute_value(x, name);
  return a ? xmltree_node_getnodevalue_sym_array(a, max, vals) : 0;
}

t_qor_err xmltree_element_setattribute_long(t_xmltree_element *x, t_symbol *name, t_qor_int v) {
  return xmltree_element_setattribute_long_array(x, name, 1, &v);
}

t_qor_err xmltree_element_setattribute_float(t_xmltree_element *x, t_symbol *name, double v) {
  // The value is narrowed to single precision before it is stored, so 0.1 becomes about
  // 0.10000000149.
  float f = (float)v;
  return xmltree_element_setattribute_float_array(x, name, 1, &f);
}

t_qor_err xmltree_element_setattribute_sym(t_xmltree_element *x, t_symbol *name, t_symbol *v) {
  // Tested here because set_array checks only the array pointer, and the address of v is never
  // null.
  if (!v) return QOR_ERR_GENERIC;
  return xmltree_element_setattribute_sym_array(x, name, 1, &v);
}

t_qor_err xmltree_element_setattribute_long_array(t_xmltree_element *x, t_symbol *name, t_qor_int count,
                                                  const t_qor_int *vals) {
  return set_array(x, name, count, vals, atom_setlong);
}

t_qor_err xmltree_element_setattribute_float_array(t_xmltree_element *x, t_symbol *name, t_qor_int count,
                                                   const float *vals) {
  return set_array(x, name, count, vals, [](t_atom *a, float f) { atom_setfloat(a, f); });
}

t_qor_err xmltree_element_setattribute_sym_array(t_xmltree_element *x, t_symbol *name, t_qor_int count,
                                                 t_symbol *const *vals) {
  // Only the symbol pointers are put into the atoms, and single entries are not tested for null on
  // the way.
  return set_array(x, name, count, vals, atom_setsym);
}
