// Internals shared by the XML tree files.
#pragma once

#include <string>

#include "core/files/xmltree.h"

namespace qor_xmltree {

// The node type symbols, also the names of the non-element nodes.
struct type_symbols {
  t_symbol *document, *element, *attribute, *text, *comment, *cdata, *empty, *utf8;
};
const type_symbols &types();

bool is_charnode(const t_xmltree_node *x);
bool is_document(const t_xmltree_node *x);

// The class of each kind, made by xmltree_init (null before it).
struct mclass *node_class(t_symbol *type);

// A node of one of the six kinds, with its common fields set.
t_xmltree_node *make_node(t_symbol *type);

// Replaces a character node's text with length bytes of text (null: empty).
bool charnode_settext(t_xmltree_charnode *x, const char *text, size_t length);
// Appends length bytes, growing the block geometrically.
bool charnode_append(t_xmltree_charnode *x, const char *text, size_t length);

// The entity that stands for a double quote, ampersand, less-than or
// greater-than sign ("&quot;" ...); null for any other character.
const char *entity_of(char c);

// Clears a node's value, freeing object atoms.
void value_clear(t_xmltree_node *x);
// The value as text (atoms formatted, at most XMLTREE_MAX_VALUETEXT bytes).
std::string value_text(t_xmltree_node *x);

// Unlinks a child from its parent's list and links without freeing it.
void detach_from_parent(t_xmltree_node *x);
// Frees every descendant of a node, without recursion whatever the depth.
void free_descendants(t_xmltree_node *x);

// Appends a node that sits in no list and cannot hold x (the parser's nodes);
// false when memory runs out (the child stays the caller's).
bool append_fresh(t_xmltree_node *x, t_xmltree_node *child);

// The owner document a new child takes from its new parent.
inline t_xmltree_node *owner_for_children(t_xmltree_node *parent) {
  return parent->n_ownerdocument ? parent->n_ownerdocument : parent;
}

}  // namespace qor_xmltree
