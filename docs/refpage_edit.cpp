// Find-or-create steps that build reference documents, and their deep copy.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/objects/atom.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/refpage.h"
#include "docs/refpage_nodes.h"

namespace refpage {

// A null element, a missing attribute and a failed conversion all give the empty string, so a
// caller cannot tell them from an attribute that is set but empty.
std::string attribute_text(t_xmltree_element *e, t_symbol *name) {
  t_xmltree_attribute *a = e ? xmltree_element_getattributenode(e, name) : nullptr;
  if (!a) return "";
  char buf[2049];
  char *p = buf;
  long size = sizeof buf;
  if (xmltree_node_getnodevalasstring(&a->a_node, &size, &p)) return "";
  return buf;
}

// Looks at direct children only and takes the first in sibling order; a null parent gives null.
t_xmltree_element *first_child(t_xmltree_node *parent, t_symbol *tag) {
  for (t_xmltree_node *n = parent ? parent->n_firstchild : nullptr; n; n = n->n_nextsibling)
    if (is_element_named(n, tag)) return (t_xmltree_element *)n;
  return nullptr;
}

// Searches depth first, testing a node before its children, so the match returned is the first in
// document order. The start node itself can be the answer, and the recursion goes as deep as the
// tree.
t_xmltree_element *first_below(t_xmltree_node *node, t_symbol *tag) {
  if (!node) return nullptr;
  if (is_element_named(node, tag)) return (t_xmltree_element *)node;
  for (t_xmltree_node *n = node->n_firstchild; n; n = n->n_nextsibling)
    if (t_xmltree_element *e = first_below(n, tag)) return e;
  return nullptr;
}

}  // namespace refpage

using refpage::first_below;
using refpage::first_child;

namespace {

// Whether the attribute equals the symbol: as a symbol, or as the number the
// symbol's text reads as when the attribute holds an integer.
bool attribute_matches(t_xmltree_element *e, t_symbol *name, t_symbol *value) {
  t_xmltree_attribute *a = xmltree_element_getattributenode(e, name);
  if (!a || !value) return false;
  t_atom atoms[1];
  t_atom *av = atoms;
  t_qor_int ac = 1;
  // An attribute whose value cannot be read, or that holds no atoms, equals only the empty symbol.
  if (xmltree_node_getnodevalue(&a->a_node, &ac, &av) || ac < 1) return value->s_name[0] == 0;
  // Integers compare by number, not by spelling: an attribute holding 7 matches the symbol "7" and
  // also "007", because both read as 7 in base 10.
  if (atom_gettype(&atoms[0]) == A_INT) return atom_getlong(&atoms[0]) == (t_qor_int)std::strtol(value->s_name, nullptr, 10);
  return refpage::attribute_text(e, name) == value->s_name;
}

// Tests direct children only; when several carry the same value, the first sibling wins.
t_xmltree_element *find_with_attribute(t_xmltree_element *parent, t_symbol *tag, t_symbol *attr, t_symbol *value) {
  for (t_xmltree_node *n = parent->e_node.n_firstchild; n; n = n->n_nextsibling)
    if (refpage::is_element_named(n, tag) && attribute_matches((t_xmltree_element *)n, attr, value))
      return (t_xmltree_element *)n;
  return nullptr;
}

t_xmltree_element *append_element(t_xmltree_document *doc, t_xmltree_element *parent, t_symbol *tag) {
  t_xmltree_element *e = xmltree_document_createelement(doc, tag);
  if (!e) return nullptr;
  // A nonzero return means the append failed. The element then has no parent to own it, so it is
  // freed here and the caller gets null with the tree unchanged.
  if (xmltree_node_appendchild(&parent->e_node, &e->e_node)) {
    object_free(e);
    return nullptr;
  }
  return e;
}

// A text node of the text with entities written, or the placeholder.
t_xmltree_text *new_text(t_xmltree_document *doc, const char *text) {
  // The placeholder marks text still to be written. object_refpage_addtext_nameattr later swaps it
  // for real text, and object_refpage_xmltree_text_fromelement gives null for any text that
  // contains it.
  if (!text) return xmltree_document_createtextnode(doc, QOR_REFPAGE_PLACEHOLDER);
  long length = (long)std::strlen(text);
  char *converted = xmltree_convert_entities(text, &length);
  // When the conversion yields nothing, the text goes in as given. A converted block belongs to
  // this function and is freed once the node has been made.
  t_xmltree_text *t = xmltree_document_createtextnode(doc, converted ? converted : text);
  if (converted) sysmem_freeptr(converted);
  return t;
}

// On false the element has gained no child: a text node that could not be appended is freed here.
bool append_text(t_xmltree_document *doc, t_xmltree_element *e, const char *text) {
  t_xmltree_text *t = new_text(doc, text);
  if (!t) return false;
  if (xmltree_node_appendchild(&e->e_node, &t->c_node)) {
    object_free(t);
    return false;
  }
  return true;
}

// Only direct text nodes count; comments, CDATA sections and text inside child elements are passed
// over.
t_xmltree_node *first_text(t_xmltree_element *e) {
  for (t_xmltree_node *n = e->e_node.n_firstchild; n; n = n->n_nextsibling)
    if (refpage::is_kind(n, "text")) return n;
  return nullptr;
}

t_xmltree_element *addelement_attr(t_xmltree_document *doc, t_xmltree_element *parent, t_symbol *tag,
                                   t_symbol *attr, t_symbol *value) {
  // A null value is refused because attribute_matches never matches null, so repeated calls would
  // find nothing and add a new element each time.
  if (!doc || !parent || !tag || !value) return nullptr;
  if (t_xmltree_element *e = find_with_attribute(parent, tag, attr, value)) return e;
  t_xmltree_element *e = append_element(doc, parent, tag);
  if (e) xmltree_element_setattribute_sym(e, attr, value);
  return e;
}

}  // namespace

// Finds or creates a direct child. If the tag is absent among the children but present deeper
// down, the result is null and nothing is added. With a parent holding an "a" that holds a "b",
// asking for "a" returns the existing one, while asking for "b" returns null.
t_xmltree_element *object_refpage_addelement(t_xmltree_document *doc, t_xmltree_element *parent, t_symbol *tag) {
  if (!doc || !parent || !tag) return nullptr;
  // This test has to come before the deep search: first_below also tests the node it starts from,
  // so an existing direct child would otherwise lead to null instead of being returned.
  if (t_xmltree_element *e = first_child(&parent->e_node, tag)) return e;
  for (t_xmltree_node *n = parent->e_node.n_firstchild; n; n = n->n_nextsibling)
    if (first_below(n, tag)) return nullptr;
  return append_element(doc, parent, tag);
}

t_xmltree_element *object_refpage_addelement_nameattr(t_xmltree_document *doc, t_xmltree_element *parent,
                                                      t_symbol *tag, t_symbol *name) {
  return addelement_attr(doc, parent, tag, gensym("name"), name);
}

t_xmltree_element *object_refpage_addelement_idattr(t_xmltree_document *doc, t_xmltree_element *parent,
                                                    t_symbol *tag, t_symbol *id) {
  return addelement_attr(doc, parent, tag, gensym("id"), id);
}

t_xmltree_element *object_refpage_addtext(t_xmltree_document *doc, t_xmltree_element *parent, t_symbol *tag,
                                          const char *text) {
  t_xmltree_element *e = object_refpage_addelement(doc, parent, tag);
  // Text already in the element is kept, even when it is the placeholder, and the new text is
  // ignored. Only an element without a text node gets one.
  if (!e || first_text(e)) return e;
  return append_text(doc, e, text) ? e : nullptr;
}

// Elements may share a name and differ by text. For each sibling with this tag and name, a
// placeholder is replaced and equal text returns that element; other text moves the search on.
// With siblings "One" and the placeholder, adding "Two" fills the second, and adding "Three" after
// that appends a third.
t_xmltree_element *object_refpage_addtext_nameattr(t_xmltree_document *doc, t_xmltree_element *parent,
                                                   t_symbol *tag, t_symbol *name, const char *text) {
  if (!doc || !parent || !tag || !name) return nullptr;
  // The test of text in the loop condition means that null text skips the search altogether, so
  // each such call appends a fresh element holding the placeholder.
  for (t_xmltree_node *n = parent->e_node.n_firstchild; text && n; n = n->n_nextsibling) {
    if (!refpage::is_element_named(n, tag) || !attribute_matches((t_xmltree_element *)n, gensym("name"), name))
      continue;
    auto *e = (t_xmltree_element *)n;
    t_xmltree_node *old = first_text(e);
    const char *existing = old ? refpage::char_text(old) : "";
    if (old && !std::strcmp(existing, QOR_REFPAGE_PLACEHOLDER)) {
      t_xmltree_text *t = new_text(doc, text);
      // The new node is freed only when the replacement failed; after a success it belongs to the
      // tree.
      if (!t || xmltree_node_replacechild(&e->e_node, &t->c_node, old)) {
        if (t) object_free(t);
        return nullptr;
      }
      return e;
    }
    // Case is ignored here, so "Gain" and "gain" count as the same entry and the spelling already
    // stored stays.
    if (old && !strcasecmp(existing, text)) return e;
  }
  t_xmltree_element *e = append_element(doc, parent, tag);
  if (!e) return nullptr;
  xmltree_element_setattribute_sym(e, gensym("name"), name);
  return append_text(doc, e, text) ? e : nullptr;
}

// Adding the same comment twice returns the first node. The match is exact, including case, and
// covers direct children only.
t_xmltree_comment *object_refpage_addcomment(t_xmltree_document *doc, t_xmltree_element *parent, const char *text) {
  if (!doc || !parent || !text) return nullptr;
  for (t_xmltree_node *n = parent->e_node.n_firstchild; n; n = n->n_nextsibling)
    if (refpage::is_kind(n, "comment") && !std::strcmp(refpage::char_text(n), text)) return (t_xmltree_comment *)n;
  t_xmltree_comment *c = xmltree_document_createcomment(doc, text);
  if (c && xmltree_node_appendchild(&parent->e_node, &c->c_node)) {
    object_free(c);
    return nullptr;
  }
  return c;
}

// Takes out only the first direct child with this tag. Later siblings with the same tag and
// matches deeper down stay.
void object_refpage_removeelement(t_xmltree_document *doc, t_xmltree_element *parent, t_symbol *tag) {
  if (!doc || !parent) return;
  if (t_xmltree_element *e = first_child(&parent->e_node, tag)) xmltree_node_removechild(&parent->e_node, &e->e_node);
}

// Builds an unattached copy whose nodes are all created through the given document, so a tree can
// be copied into another document. The caller has to attach or free the result. Node kinds other
// than element, text, comment and CDATA give null.
t_xmltree_node *object_refpage_xmltree_clone(t_xmltree_document *doc, t_xmltree_node *node) {
  if (!doc || !node) return nullptr;
  if (refpage::is_kind(node, "text")) return (t_xmltree_node *)xmltree_document_createtextnode(doc, refpage::char_text(node));
  if (refpage::is_kind(node, "comment"))
    return (t_xmltree_node *)xmltree_document_createcomment(doc, refpage::char_text(node));
  if (refpage::is_kind(node, "cdata"))
    return (t_xmltree_node *)xmltree_document_createcdatasection(doc, refpage::char_text(node));
  if (!refpage::is_element(node)) return nullptr;
  t_xmltree_element *copy = xmltree_document_createelement(doc, node->n_name);
  if (!copy) return nullptr;
  for (t_qor_int i = 0, n = node->n_attributes ? linklist_getsize(node->n_attributes) : 0; i < n; i++) {
    auto *a = (t_xmltree_attribute *)linklist_getindex(node->n_attributes, i);
    t_xmltree_attribute *b = a ? xmltree_document_createattribute(doc, a->a_node.n_name) : nullptr;
    if (!b) continue;
    // The value is passed on in the form it is held, as text or as atoms, so an integer stays an
    // integer and attribute_matches still compares it by number.
    if (a->a_node.n_valuekind == XMLTREE_VALUE_TEXT)
      xmltree_node_setnodevalasstring(&b->a_node, a->a_node.n_value.text);
    else if (a->a_node.n_valuekind == XMLTREE_VALUE_ATOMS)
      xmltree_node_nodevalue(&b->a_node, a->a_node.n_valuecount, a->a_node.n_value.atoms);
    xmltree_element_setattributenode(copy, b);
  }
  // A child that cannot be cloned is left out and the copy goes on, so a non-null result can hold
  // fewer children than the source.
  for (t_xmltree_node *c = node->n_firstchild; c; c = c->n_nextsibling)
    if (t_xmltree_node *cc = object_refpage_xmltree_clone(doc, c)) xmltree_node_appendchild(&copy->e_node, cc);
  return &copy->e_node;
}
