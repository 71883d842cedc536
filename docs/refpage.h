// Reference documents: their module state, the find-or-create steps that
// build them, the text taken out of them and their dictionary form.
#pragma once

#include "core/files/xmltree.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct dictionary;
struct linklist;

// The class-information cache (made empty) and the group documents (none
// loaded): object-system start-up.
QOR_API void object_refpage_init(void);
// Frees the cache, the group documents and their element lists, and sends
// "killjargon" to the "qor" receiver (first step of the shutdown).
QOR_API void object_refpage_free(void);
// The class-information cache, or null outside start-up and shutdown.
QOR_API struct hashtab *object_refpage_cache(void);

// Placeholder of text not written yet: a text holding it reads as absent.
#define QOR_REFPAGE_PLACEHOLDER "TEXT_HERE"

// ---- Find or create (null for a missing document or parent) ---------------------

// The direct child named tag; made and appended when nothing of that name
// lies anywhere below parent; null when such elements lie only deeper down.
QOR_API t_xmltree_element *object_refpage_addelement(t_xmltree_document *doc, t_xmltree_element *parent,
                                                     t_symbol *tag);
// The direct child named tag whose name (id) attribute is the symbol (an
// integer attribute matches the number the symbol reads as), else a new one.
QOR_API t_xmltree_element *object_refpage_addelement_nameattr(t_xmltree_document *doc, t_xmltree_element *parent,
                                                              t_symbol *tag, t_symbol *name);
QOR_API t_xmltree_element *object_refpage_addelement_idattr(t_xmltree_document *doc, t_xmltree_element *parent,
                                                            t_symbol *tag, t_symbol *id);
// The child as object_refpage_addelement finds it, given the text (entities
// converted; the placeholder for null) unless it already holds a text node.
QOR_API t_xmltree_element *object_refpage_addtext(t_xmltree_document *doc, t_xmltree_element *parent, t_symbol *tag,
                                                  const char *text);
// Among the children named tag with that name attribute: one whose text is
// the placeholder takes a real text; one whose text equals it ignoring case
// is returned; else a new element is appended.
QOR_API t_xmltree_element *object_refpage_addtext_nameattr(t_xmltree_document *doc, t_xmltree_element *parent,
                                                           t_symbol *tag, t_symbol *name, const char *text);
// The comment child holding exactly text, else a new one.
QOR_API t_xmltree_comment *object_refpage_addcomment(t_xmltree_document *doc, t_xmltree_element *parent,
                                                     const char *text);
// Removes (frees) the first direct child named tag.
QOR_API void object_refpage_removeelement(t_xmltree_document *doc, t_xmltree_element *parent, t_symbol *tag);
// A deep copy of node made in doc; null for a node of another kind.
QOR_API t_xmltree_node *object_refpage_xmltree_clone(t_xmltree_document *doc, t_xmltree_node *node);

// ---- Text ------------------------------------------------------------------------

enum { QOR_REFPAGE_TEXT_PLAIN = 0, QOR_REFPAGE_TEXT_MARKUP = 1 };

// Upper bounds of the plain text of a node's children and the markup text of
// a node, and the steps that write them at buffer + position (no terminator
// is counted; the new position is returned).
QOR_API long object_refpage_xmltree_text_length(t_xmltree_node *node);
QOR_API long object_refpage_xmltree_rawtext_length(t_xmltree_node *node);
QOR_API long object_refpage_xmltree_text_fromnode(t_xmltree_node *node, char *buffer, long position);
QOR_API long object_refpage_xmltree_rawtext_fromnode(t_xmltree_node *node, char *buffer, long position);
// Mode 0: the plain text of the element's children; mode 1: the markup text
// of the element. A new block (sysmem_freeptr) whose size with terminator
// goes to *length; null when empty or holding the placeholder.
QOR_API char *object_refpage_xmltree_text_fromelement(t_xmltree_element *element, long *length, t_qor_int mode);

// Appends text to the word buffer *buffer (a sysmem block made with 1,024
// bytes, grown as needed) at *position, a blank between words.
QOR_API void object_refpage_text_from_node_append(char **buffer, long *position, const char *text);
// The words of a whole document (names and texts, lists of inlets, outlets,
// metadata and examples skipped) into *buffer; with capture set, the title
// of the root as a new block in *title. The new position.
QOR_API long object_refpage_text_from_node(t_xmltree_node *node, char **buffer, long position, char **title,
                                           t_qor_int capture);

// ---- Dictionary form ----------------------------------------------------------------

// The dictionary form of the reference page of name (after help-name
// mapping), read by bare file name from the search path: a new dictionary,
// or null without a readable page with a k93object root.
QOR_API struct dictionary *object_refpage_getdictionary(t_symbol *name);
// Numbers the arg elements of children (descending into arggroups) into
// *args, made on first need, from *counter.
QOR_API void object_refpage_getdictionary_doargs(struct linklist *children, struct dictionary **args,
                                                 t_qor_int *counter);
QOR_API void object_refpage_getdictionary_args(struct linklist *children, struct dictionary **args);
// True for a valid element whose name attribute is name.
QOR_API t_qor_int object_refpage_find_bynameattr(t_xmltree_element *element, t_symbol *name);
// Orders a dictionary's entries by ascending key (byte order).
QOR_API void object_refpage_sort_bykey(struct dictionary *d);

QOR_END_C
