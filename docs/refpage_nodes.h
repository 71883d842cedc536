// Small reads of reference-document nodes shared by the reference-page files.
#pragma once

#include <string>

#include "core/files/xmltree.h"

namespace refpage {

// The node kinds, interned once.
struct NodeKinds {
  t_symbol *element = gensym("element");
  t_symbol *text = gensym("text");
  t_symbol *comment = gensym("comment");
  t_symbol *cdata = gensym("cdata");
};
inline const NodeKinds &kinds() {
  static const NodeKinds k;
  return k;
}

inline bool is_element(const t_xmltree_node *n) { return n && n->n_type == kinds().element; }
inline bool is_text(const t_xmltree_node *n) { return n && n->n_type == kinds().text; }
inline bool is_kind(const t_xmltree_node *n, const char *kind) { return n && n->n_type == gensym(kind); }
inline bool is_element_named(const t_xmltree_node *n, t_symbol *tag) { return is_element(n) && n->n_name == tag; }

// The text of a text, comment or CDATA node ("" for others).
inline const char *char_text(const t_xmltree_node *n) {
  if (!n || !(n->n_type == kinds().text || n->n_type == kinds().comment || n->n_type == kinds().cdata)) return "";
  const char *t = ((const t_xmltree_charnode *)n)->c_text;
  return t ? t : "";
}

// An attribute's value as text (at most 2,048 bytes), "" when missing.
std::string attribute_text(t_xmltree_element *e, t_symbol *name);
// The first direct child element named tag, or null.
t_xmltree_element *first_child(t_xmltree_node *parent, t_symbol *tag);
// The first element named tag at any depth below (and including) node.
t_xmltree_element *first_below(t_xmltree_node *node, t_symbol *tag);

}  // namespace refpage

namespace refpage {

// The group pages, loaded on first need and kept until shutdown.
enum GroupPage { kMatrixOperatorGroup = 0, k3DGroup = 1 };
// Loads the group page once; the document, or null when it is missing.
t_xmltree_document *group_document(GroupPage which);
// Whether either group page has been loaded.
bool group_loaded();
// The "method" ("attribute") element of that name in a loaded group page.
t_xmltree_element *group_method(GroupPage which, t_symbol *name);
t_xmltree_element *group_attribute(GroupPage which, t_symbol *name);

}  // namespace refpage
