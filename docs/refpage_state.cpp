// The module state of the reference pages: the class-information cache and
// the two group pages with their element lists.
#include "core/objects/atom.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/refpage.h"
#include "docs/refpage_nodes.h"

namespace {

// Both lists stay null until the first look-up of their kind, which is separate from loading the
// document.
struct GroupState {
  const char *file;
  t_xmltree_document *document;
  t_linklist *methods;     // references; the document owns the elements
  t_linklist *attributes;
};

t_hashtab *s_cache = nullptr;
// Indexed by GroupPage, so the order here must follow the values of that enum.
GroupState s_groups[2] = {{"vyx.group-mop.qorref.xml", nullptr, nullptr, nullptr},
                          {"vyx.group-gl.qorref.xml", nullptr, nullptr, nullptr}};

// An empty list stands in for no result. Its non-null pointer tells the callers that the search
// has been done, so they do not repeat it.
t_linklist *elements_named(t_xmltree_document *doc, const char *tag) {
  t_linklist *found = doc ? xmltree_document_getelementsbytagname(doc, gensym(tag)) : nullptr;
  return found ? found : linklist_new();
}

t_xmltree_element *named_in(t_linklist *list, t_symbol *name) {
  for (t_qor_int i = 0, n = list ? linklist_getsize(list) : 0; i < n; i++) {
    auto *e = (t_xmltree_element *)linklist_getindex(list, i);
    if (object_refpage_find_bynameattr(e, name)) return e;
  }
  return nullptr;
}

// The lists go before the document because they refer to its elements. Clearing the pointers makes
// a second release do nothing and lets group_document load the page again.
void release(GroupState &g) {
  if (g.methods) linklist_chuck(g.methods);
  if (g.attributes) linklist_chuck(g.attributes);
  if (g.document) object_free(g.document);
  g.methods = g.attributes = nullptr;
  g.document = nullptr;
}

}  // namespace

namespace refpage {

t_xmltree_document *group_document(GroupPage which) {
  GroupState &g = s_groups[which];
  if (g.document) return g.document;
  t_xmltree_document *doc = xmltree_document_new();
  if (!doc) return nullptr;
  t_atom a;
  atom_setsym(&a, gensym(g.file));
  // Only a successful read is remembered; after a failure the next call tries again.
  if (xmltree_document_read(doc, nullptr, 1, &a)) {
    object_free(doc);
    return nullptr;
  }
  g.document = doc;
  return doc;
}

bool group_loaded() { return s_groups[0].document || s_groups[1].document; }

// Never loads the page itself, so it gives null until group_document has succeeded. The list is
// gathered once and does not pick up elements added later.
t_xmltree_element *group_method(GroupPage which, t_symbol *name) {
  GroupState &g = s_groups[which];
  if (!g.document) return nullptr;
  if (!g.methods) g.methods = elements_named(g.document, "method");
  return named_in(g.methods, name);
}

t_xmltree_element *group_attribute(GroupPage which, t_symbol *name) {
  GroupState &g = s_groups[which];
  if (!g.document) return nullptr;
  if (!g.attributes) g.attributes = elements_named(g.document, "attribute");
  return named_in(g.attributes, name);
}

}  // namespace refpage

void object_refpage_init(void) {
  // A repeated call keeps the existing cache and its entries.
  if (!s_cache) s_cache = hashtab_new(0);
}

void object_refpage_free(void) {
  if (s_cache) object_free(s_cache);
  s_cache = nullptr;
  for (GroupState &g : s_groups) release(g);
  t_object *app = gensym("qor")->s_thing;
  // The message is sent only if the object bound to the symbol has a method for it.
  if (app && zgetfn(app, gensym("killjargon"))) object_method(app, gensym("killjargon"));
}

t_hashtab *object_refpage_cache(void) { return s_cache; }
