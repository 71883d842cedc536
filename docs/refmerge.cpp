// Merging a writer's edits document into a generated reference document.
#include "docs/refmerge.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/objects/classfinder.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/refpage.h"
#include "docs/refpage_nodes.h"
#include "patcher/refpage.h"

using refpage::attribute_text;
using refpage::first_child;
using refpage::is_element;
using refpage::is_element_named;

namespace {

// An element's step in its path is its id if filled, else its name, else its tag: a method named
// bang gives "bang", an unnamed digest gives "digest". The id goes first, so elements that share
// an id match even when their names differ.
std::string key_of(t_xmltree_element *e) {
  std::string id = attribute_text(e, gensym("id"));
  if (!id.empty()) return id;
  std::string name = attribute_text(e, gensym("name"));
  if (!name.empty()) {
    // The root's name goes through the help-name mapping, so a generated page and edits that use
    // another name for the same object still share the first step of their paths.
    if (e->e_node.n_name == gensym("k93object")) return object_refpage_objname2objname(gensym(name.c_str()))->s_name;
    return name;
  }
  return e->e_node.n_name->s_name;
}

t_refpage_pathrecord *record_at(t_linklist *list, t_qor_int i) {
  return (t_refpage_pathrecord *)linklist_getindex(list, i);
}

bool starts_with(const char *s, const std::string &prefix) { return !std::strncmp(s, prefix.c_str(), prefix.size()); }

// Passes over nodes ahead of the root that are not elements, such as comments. Null for a null
// document or one without a top element.
t_xmltree_element *root_of(t_xmltree_document *doc) {
  for (t_xmltree_node *n = doc ? doc->d_node.n_firstchild : nullptr; n; n = n->n_nextsibling)
    if (is_element(n)) return (t_xmltree_element *)n;
  return nullptr;
}

t_xmltree_element *first_in(t_xmltree_document *doc, t_symbol *tag) {
  return refpage::first_below(&doc->d_node, tag);
}

// The copy belongs to the receiving document and leaves the edits untouched. It has no place in
// the tree yet, so the caller must insert it or free it.
t_xmltree_node *clone_into(t_xmltree_document *doc, t_xmltree_element *e) {
  return object_refpage_xmltree_clone(doc, &e->e_node);
}

// The clone takes old's place, which is freed.
void put_in_place_of(t_xmltree_node *clone, t_xmltree_element *old) {
  t_xmltree_node *parent = old->e_node.n_parent;
  // On failure the clone is freed and old stays where it was, so the clone is used up either way
  // and callers must not touch it again.
  if (!parent || xmltree_node_replacechild(parent, clone, &old->e_node)) object_free(clone);
}

// Puts the clone right after the anchor element.
void put_after(t_xmltree_node *clone, t_xmltree_node *anchor) {
  t_xmltree_node *parent = anchor->n_parent;
  // Inserting before the next sibling puts the clone right behind the anchor; an anchor that is
  // the last child has no such sibling and needs an append instead.
  t_qor_err err = anchor->n_nextsibling ? xmltree_node_insertbefore(parent, clone, anchor->n_nextsibling)
                                        : xmltree_node_appendchild(parent, clone);
  if (err) object_free(clone);
}

// Null stands for empty text as well as for the placeholder, so both count as absent. A real text
// comes back as a new block that has to be freed here.
bool text_absent(t_xmltree_element *e) {
  long length = 0;
  char *t = object_refpage_xmltree_text_fromelement(e, &length, QOR_REFPAGE_TEXT_PLAIN);
  if (!t) return true;
  sysmem_freeptr(t);
  return false;
}

}  // namespace

void object_refpage_xmltree_to_nodelist(t_xmltree_node *node, t_linklist *list, t_symbol *parentpath) {
  if (!node || !list) return;
  const char *base = parentpath ? parentpath->s_name : "";
  for (t_xmltree_node *n = node->n_firstchild; n; n = n->n_nextsibling) {
    if (!is_element(n)) continue;
    auto *r = (t_refpage_pathrecord *)sysmem_newptrclear(sizeof(t_refpage_pathrecord));
    if (!r) return;
    r->element = (t_xmltree_element *)n;
    r->path = gensym((std::string(base) + "/" + key_of(r->element)).c_str());
    // The record goes in before the recursion, so an element's descendants follow it as one
    // unbroken run. The merge relies on this when it skips the records below a replaced element.
    linklist_append(list, r);
    object_refpage_xmltree_to_nodelist(n, list, r->path);
  }
}

void object_refpage_nodelist_free(t_linklist *list) {
  if (!list) return;
  // The records are plain memory blocks rather than objects, so they are freed one by one before
  // the list itself is dropped. The elements stay with their documents.
  for (t_qor_int i = 0, n = linklist_getsize(list); i < n; i++) sysmem_freeptr(record_at(list, i));
  linklist_chuck(list);
}

t_qor_int object_refpage_refnode_find(t_refpage_pathrecord *record, t_symbol *path) {
  // Paths are interned symbols, so comparing pointers is enough.
  return record && record->path == path;
}

t_qor_int object_refpage_whatcontext(t_symbol *tag, t_qor_int previous) {
  static const char *const kLists[] = {"metadatalist", "inletlist", "outletlist", "objarglist",
                                       "methodlist",   "attributelist", "examplelist", "seealsolist"};
  // The table order must match the QOR_REFCONTEXT values: "methodlist" at index 4 gives 5. Other
  // tags keep the previous context, so a method and its digest still count as 5 after their list
  // was passed.
  for (int i = 0; i < 8; i++)
    if (tag == gensym(kLists[i])) return i + 1;
  return previous;
}

t_qor_int object_refpage_matchparent_find(t_xmltree_element *element, t_symbol *name) {
  t_xmltree_node *parent = element ? element->e_node.n_parent : nullptr;
  return is_element(parent) && name && attribute_text((t_xmltree_element *)parent, gensym("name")) == name->s_name;
}

void object_refpage_replace_node(t_xmltree_document *edits, t_xmltree_document *generated, t_symbol *tag,
                                 t_qor_int insert) {
  if (!edits || !generated) return;
  t_xmltree_element *e = first_in(edits, tag);
  t_xmltree_element *g = first_in(generated, tag);
  // Without insert, a section missing from the generated document stays missing; without one in
  // the edits, the generated section is kept.
  if (!e || (!insert && !g)) return;
  t_xmltree_node *clone = clone_into(generated, e);
  if (!clone) return;
  if (g) return put_in_place_of(clone, g);
  // The first anchor found wins, so with both an inletlist and an outletlist the clone lands after
  // the outletlist. With none of the four it goes to the end of the root.
  for (const char *anchor : {"outletlist", "inletlist", "metadatalist", "description"})
    if (t_xmltree_element *a = first_in(generated, gensym(anchor))) return put_after(clone, &a->e_node);
  t_xmltree_element *root = root_of(generated);
  if (!root || xmltree_node_appendchild(&root->e_node, clone)) object_free(clone);
}

void object_refpage_replace_node_multiple(t_xmltree_document *edits, t_xmltree_document *generated, t_symbol *tag) {
  if (!edits || !generated) return;
  t_linklist *found = xmltree_document_getelementsbytagname(edits, tag);
  for (t_qor_int i = 0, n = found ? linklist_getsize(found) : 0; i < n; i++) {
    auto *e = (t_xmltree_element *)linklist_getindex(found, i);
    t_xmltree_node *parent = e->e_node.n_parent;
    std::string parentname = is_element(parent) ? attribute_text((t_xmltree_element *)parent, gensym("name")) : "";
    // An empty name would also match parents that have no name, so such elements are left out.
    if (parentname.empty()) continue;
    t_xmltree_element *match = nullptr;
    // The candidates are gathered anew for each edits element, because a replacement frees the
    // matched element and a list kept from an earlier round would still point to it.
    t_linklist *candidates = xmltree_document_getelementsbytagname(generated, tag);
    for (t_qor_int j = 0, m = candidates ? linklist_getsize(candidates) : 0; j < m && !match; j++) {
      auto *g = (t_xmltree_element *)linklist_getindex(candidates, j);
      // The parent's name decides, not its tag, and the first match wins: an arglist under "bang"
      // replaces the first generated arglist whose parent is named "bang".
      if (object_refpage_matchparent_find(g, gensym(parentname.c_str()))) match = g;
    }
    if (candidates) linklist_chuck(candidates);
    if (!match && tag == gensym("arglist")) continue;
    t_xmltree_node *clone = clone_into(generated, e);
    if (!clone) continue;
    if (match) {
      put_in_place_of(clone, match);
    } else {
      t_xmltree_element *root = root_of(generated);
      if (!root || xmltree_node_appendchild(&root->e_node, clone)) object_free(clone);
    }
  }
  if (found) linklist_chuck(found);
}

t_qor_int object_refpage_insert_finderdata(t_xmltree_document *doc, t_xmltree_element *metadatalist,
                                           t_symbol *classname) {
  if (!doc || !metadatalist || !classname) return 0;
  t_qor_int count = 0;
  t_symbol **categories = nullptr;
  if (finder_getcategories_forclassname(classname, &count, &categories) || !categories) return 0;
  for (t_qor_int i = 0; i < count; i++)
    object_refpage_addtext_nameattr(doc, metadatalist, gensym("metadata"), gensym("tag"), categories[i]->s_name);
  sysmem_freeptr(categories);
  return count;
}

t_qor_err object_refpage_merge(t_xmltree_document *generated, t_xmltree_document *edits) {
  if (!generated || !edits) return -1;
  t_linklist *glist = linklist_new();
  t_linklist *elist = linklist_new();
  if (!glist || !elist) {
    if (glist) linklist_chuck(glist);
    if (elist) linklist_chuck(elist);
    return -1;
  }
  // Both lists are taken before anything changes, so the paths below describe the documents as
  // they came in.
  object_refpage_xmltree_to_nodelist(&generated->d_node, glist, gensym(""));
  object_refpage_xmltree_to_nodelist(&edits->d_node, elist, gensym(""));
  t_xmltree_element *groot = root_of(generated);
  t_xmltree_element *eroot = root_of(edits);

  t_qor_int start = 0;
  if (groot && eroot) {
    t_symbol *gname = gensym(attribute_text(groot, gensym("name")).c_str());
    t_symbol *ename = gensym(attribute_text(eroot, gensym("name")).c_str());
    // The edits may use another name that maps to the generated one; the page then takes that
    // name. Record 0 is the root, since the list is in document order, and start = 1 keeps it out
    // of the loop below.
    if (ename != gname && object_refpage_objname2objname(ename) == gname) {
      xmltree_element_setattribute_sym(groot, gensym("name"), ename);
      start = 1;
    }
    std::string module = attribute_text(eroot, gensym("module"));
    if (!module.empty()) xmltree_element_setattribute_sym(groot, gensym("module"), gensym(module.c_str()));
    // The category is copied when the attribute exists, even if empty, so edits can clear it. An
    // empty module or title leaves the generated value alone.
    if (xmltree_element_getattributenode(eroot, gensym("category")))
      xmltree_element_setattribute_sym(groot, gensym("category"),
                                       gensym(attribute_text(eroot, gensym("category")).c_str()));
    std::string title = attribute_text(eroot, gensym("title"));
    if (!title.empty()) xmltree_element_setattribute_sym(groot, gensym("title"), gensym(title.c_str()));
    // Edits can turn private on but not off: a zero leaves the generated attribute as it is.
    if (xmltree_element_getattribute_long(eroot, gensym("private")))
      xmltree_element_setattribute_long(groot, gensym("private"), 1);
  }

  std::unordered_map<t_symbol *, t_xmltree_element *> by_path;
  // Filled from the back, so the first of several elements with one path wins: with the same path
  // at records 3 and 7, record 7 is stored first and then overwritten by 3.
  for (t_qor_int i = linklist_getsize(elist) - 1; i >= 0; i--) by_path[record_at(elist, i)->path] = record_at(elist, i)->element;

  t_qor_int context = QOR_REFCONTEXT_NONE;
  bool list_matched = false;
  for (t_qor_int i = start, n = linklist_getsize(glist); i < n; i++) {
    t_refpage_pathrecord *g = record_at(glist, i);
    auto found = by_path.find(g->path);
    if (found == by_path.end()) continue;
    t_xmltree_element *ge = g->element;
    t_xmltree_element *ee = found->second;
    t_symbol *tag = ge->e_node.n_name;
    // The context moves on matched elements and otherwise carries over from the list passed
    // before.
    context = object_refpage_whatcontext(tag, context);
    std::string name = attribute_text(ee, gensym("name"));
    if (context != QOR_REFCONTEXT_INLETS && context != QOR_REFCONTEXT_OUTLETS && !name.empty()) {
      // A matched list method needs no copy after the loop. For others the name is taken over if
      // the edits have an id, since a match by id says nothing about the names.
      if (tag == gensym("method") && name == "list") list_matched = true;
      else if (xmltree_element_getattributenode(ee, gensym("id")))
        xmltree_element_setattribute_sym(ge, gensym("name"), gensym(name.c_str()));
    }
    if (t_xmltree_element *discussion = first_child(&ee->e_node, gensym("discussion")))
      if (t_xmltree_node *clone = clone_into(generated, discussion))
        if (xmltree_node_appendchild(&ge->e_node, clone)) object_free(clone);
    bool replace = tag == gensym("digest") || tag == gensym("description");
    // Among attributes the generated texts have priority: a digest is replaced if it is empty or
    // holds the placeholder, and a description is kept.
    if (replace && context == QOR_REFCONTEXT_ATTRIBUTES) replace = tag == gensym("digest") && text_absent(ge);
    if (!replace) continue;
    t_xmltree_node *clone = clone_into(generated, ee);
    if (!clone) continue;
    // The replaced element's own records go with it.
    const std::string below = std::string(g->path->s_name) + "/";
    while (i + 1 < n && starts_with(record_at(glist, i + 1)->path->s_name, below)) i++;
    put_in_place_of(clone, ge);
  }

  // No generated list method was matched, so one written in the edits is copied whole into the
  // generated methodlist.
  if (!list_matched && groot) {
    const char *root_name = object_refpage_objname2objname(gensym(attribute_text(groot, gensym("name")).c_str()))->s_name;
    char path[4096];
    std::snprintf(path, sizeof path, "/%s/methodlist/%s", root_name, "list");
    // The lookup comes before the buffer is filled again with the methodlist's own path.
    auto e = by_path.find(gensym(path));
    std::snprintf(path, sizeof path, "/%s/methodlist", root_name);
    t_xmltree_element *methodlist = nullptr;
    for (t_qor_int i = 0, n = linklist_getsize(glist); i < n && !methodlist; i++)
      if (record_at(glist, i)->path == gensym(path)) methodlist = record_at(glist, i)->element;
    if (e != by_path.end() && methodlist)
      if (t_xmltree_node *clone = clone_into(generated, e->second))
        if (xmltree_node_appendchild(&methodlist->e_node, clone)) object_free(clone);
  }
  object_refpage_nodelist_free(glist);
  object_refpage_nodelist_free(elist);

  object_refpage_replace_node_multiple(edits, generated, gensym("arglist"));
  object_refpage_replace_node_multiple(edits, generated, gensym("misc"));
  object_refpage_replace_node(edits, generated, gensym("metadatalist"), 0);
  // This follows the metadatalist replacement, which would otherwise discard the added categories.
  // The name is read again because the root may have been renamed above.
  if (groot)
    object_refpage_insert_finderdata(generated, first_child(&groot->e_node, gensym("metadatalist")),
                                     gensym(attribute_text(groot, gensym("name")).c_str()));
  object_refpage_replace_node(edits, generated, gensym("objarglist"), 1);
  object_refpage_replace_node(edits, generated, gensym("examplelist"), 0);
  object_refpage_replace_node(edits, generated, gensym("seealsolist"), 0);
  // With neither section generated, both go after the same anchor, so the later palette ends up
  // ahead of the objarglist.
  object_refpage_replace_node(edits, generated, gensym("palette"), 1);
  return 0;
}
