// Carrying a writer's edits document into a generated reference document.
#pragma once

#include "core/files/xmltree.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct linklist;

// One element of a document with its path of keys ("/" joined from the root).
typedef struct _refpage_pathrecord {
  t_symbol *path;
  t_xmltree_element *element;  // not owned
} t_refpage_pathrecord;

// Section contexts of a merge.
enum {
  QOR_REFCONTEXT_NONE = 0,
  QOR_REFCONTEXT_METADATA = 1,
  QOR_REFCONTEXT_INLETS = 2,
  QOR_REFCONTEXT_OUTLETS = 3,
  QOR_REFCONTEXT_OBJARGS = 4,
  QOR_REFCONTEXT_METHODS = 5,
  QOR_REFCONTEXT_ATTRIBUTES = 6,
  QOR_REFCONTEXT_EXAMPLES = 7,
  QOR_REFCONTEXT_SEEALSO = 8,
};

// Merges the edits into the generated document in place. 0, or -1 when a
// node list cannot be made (nothing changed).
QOR_API t_qor_err object_refpage_merge(t_xmltree_document *generated, t_xmltree_document *edits);
// Appends the records of node's descendant elements, in document order.
QOR_API void object_refpage_xmltree_to_nodelist(t_xmltree_node *node, struct linklist *list, t_symbol *parentpath);
QOR_API void object_refpage_nodelist_free(struct linklist *list);
QOR_API t_qor_int object_refpage_refnode_find(t_refpage_pathrecord *record, t_symbol *path);
QOR_API t_qor_int object_refpage_whatcontext(t_symbol *tag, t_qor_int previous);
// Copies the first tag element of the edits over the generated one (or, with
// insert, puts it in after the generated inlets, outlets, metadata or
// description when the generated document has none).
QOR_API void object_refpage_replace_node(t_xmltree_document *edits, t_xmltree_document *generated, t_symbol *tag,
                                         t_qor_int insert);
// Copies each tag element of the edits over the generated one under a parent
// of the same name; unmatched ones go under the root, unmatched arglists
// are dropped.
QOR_API void object_refpage_replace_node_multiple(t_xmltree_document *edits, t_xmltree_document *generated,
                                                  t_symbol *tag);
QOR_API t_qor_int object_refpage_matchparent_find(t_xmltree_element *element, t_symbol *name);
// Adds one "tag" metadata element per finder category of the class name to
// the document's metadata list (each once); the number of categories.
QOR_API t_qor_int object_refpage_insert_finderdata(t_xmltree_document *doc, t_xmltree_element *metadatalist,
                                                   t_symbol *classname);

QOR_END_C
