// The dictionary form of a reference page.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/refpage.h"
#include "docs/refpage_nodes.h"
#include "patcher/refpage.h"

using refpage::attribute_text;
using refpage::first_below;
using refpage::first_child;
using refpage::is_element_named;

namespace {

// Buffer size for page file names and group attribute spellings, terminator included.
constexpr size_t kMaxPageName = 2048;

bool contains(const std::string &s, const char *part) { return s.find(part) != std::string::npos; }

// An empty or placeholder text adds no key, so readers of the dictionary can take a missing key as
// text not written yet. The text block belongs to this function and is freed after the append.
void add_text(t_dictionary *d, const char *key, t_xmltree_element *e, t_qor_int mode) {
  long length = 0;
  if (char *text = object_refpage_xmltree_text_fromelement(e, &length, mode)) {
    dictionary_appendstring(d, gensym(key), text);
    sysmem_freeptr(text);
  }
}

// "digest", "description" and "description_xml" of the given elements.
void add_texts(t_dictionary *d, t_xmltree_element *digest, t_xmltree_element *description) {
  add_text(d, "digest", digest, QOR_REFPAGE_TEXT_PLAIN);
  add_text(d, "description", description, QOR_REFPAGE_TEXT_PLAIN);
  add_text(d, "description_xml", description, QOR_REFPAGE_TEXT_MARKUP);
}

// Looks at direct children, so an attribute without a digest does not pick up the digest of an
// attribute nested in its own attributelist.
void add_own_texts(t_dictionary *d, t_xmltree_element *e) {
  add_texts(d, first_child(&e->e_node, gensym("digest")), first_child(&e->e_node, gensym("description")));
}

// The direct child elements of list named tag.
std::vector<t_xmltree_element *> children_named(t_xmltree_element *list, const char *tag) {
  std::vector<t_xmltree_element *> out;
  // A null list gives an empty result, which lets callers pass a failed search straight in.
  for (t_xmltree_node *n = list ? list->e_node.n_firstchild : nullptr; n; n = n->n_nextsibling)
    if (is_element_named(n, gensym(tag))) out.push_back((t_xmltree_element *)n);
  return out;
}

// A missing attribute comes out as the empty symbol, so callers that need a value test the first
// character of s_name.
t_symbol *attribute_sym(t_xmltree_element *e, const char *name) { return gensym(attribute_text(e, gensym(name)).c_str()); }

// Keeps the value as atoms, so a list or a number does not turn into one symbol. The atom array is
// freed here even when nothing was added.
void add_attribute_atoms(t_dictionary *d, t_symbol *key, t_xmltree_element *e, const char *name) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (xmltree_element_getattribute(e, gensym(name), &ac, &av) == 0 && ac > 0) dictionary_appendatoms(d, key, ac, av);
  if (av) sysmem_freeptr(av);
}

// Takes over d: it goes into the parent or is freed when empty, so the caller must not use it
// afterwards. Empty sections therefore leave no key on the page.
void add_if_filled(t_dictionary *parent, const char *key, t_dictionary *d) {
  if (dictionary_getentrycount(d) > 0) dictionary_appenddictionary(parent, gensym(key), (t_object *)d);
  else object_free(d);
}

// The group steps need a section to write into even when the page had no entries of its own and
// add_if_filled left the key out.
t_dictionary *get_or_make(t_dictionary *parent, const char *key) {
  t_object *d = nullptr;
  if (dictionary_getdictionary(parent, gensym(key), &d) == 0 && d) return (t_dictionary *)d;
  t_dictionary *made = dictionary_new();
  dictionary_appenddictionary(parent, gensym(key), (t_object *)made);
  return made;
}

void add_module(t_dictionary *d, const std::string &module) {
  if (module.empty()) return;
  std::vector<t_atom> atoms;
  size_t start = 0;
  // Splits at commas and drops blanks after them: "a, b" gives the symbols a and b. Because start
  // may equal the size, a closing comma adds one empty symbol: "a," gives a and "". Blanks before
  // a comma stay in the part.
  while (start <= module.size()) {
    size_t comma = module.find(',', start);
    std::string part = module.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    t_atom a;
    atom_setsym(&a, gensym(part.c_str()));
    atoms.push_back(a);
    if (comma == std::string::npos) break;
    start = comma + 1;
    while (start < module.size() && module[start] == ' ') start++;
  }
  dictionary_appendatoms(d, gensym("module"), (t_qor_int)atoms.size(), atoms.data());
}

void add_objargs(t_dictionary *page, t_xmltree_element *root) {
  t_dictionary *objargs = dictionary_new();
  for (t_xmltree_element *arg : children_named(first_below(&root->e_node, gensym("objarglist")), "objarg")) {
    std::string name = attribute_text(arg, gensym("name"));
    // A name still holding the template word marks an argument nobody has filled in, so it is left
    // out. A type in that state keeps its argument and reads as "unknown".
    if (name.empty() || contains(name, "OBJARG_NAME")) continue;
    std::string type = attribute_text(arg, gensym("type"));
    if (type.empty() || contains(type, "OBJARG_TYPE")) type = "unknown";
    t_dictionary *entry = dictionary_new();
    dictionary_appendsym(entry, gensym("fullname"), gensym(name.c_str()));
    dictionary_appendsym(entry, gensym("type"), gensym(type.c_str()));
    dictionary_appendlong(entry, gensym("optional"), xmltree_element_getattribute_long(arg, gensym("optional")));
    add_own_texts(entry, arg);
    // The entry is complete before it is handed to objargs, which holds it from here on.
    dictionary_appenddictionary(objargs, xmltree_element_getattribute_sym(arg, gensym("name")), (t_object *)entry);
  }
  add_if_filled(page, "objargs", objargs);
}

void add_method(t_dictionary *methods, t_xmltree_element *m, t_symbol *name) {
  t_dictionary *entry = dictionary_new();
  add_own_texts(entry, m);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The inlet may be a list of several numbers, so it is copied as atoms; a method without one is
  // filed under inlet 0.
  if (xmltree_element_getattribute(m, gensym("inlet"), &ac, &av) == 0 && ac > 0)
    dictionary_appendatoms(entry, gensym("inlet"), ac, av);
  else
    dictionary_appendlong(entry, gensym("inlet"), 0);
  if (av) sysmem_freeptr(av);
  t_xmltree_element *arglist = first_child(&m->e_node, gensym("arglist"));
  if (arglist && arglist->e_node.n_children) {
    // Stays null until a first arg turns up, so an arglist holding nothing but other nodes adds no
    // "args" key.
    t_dictionary *args = nullptr;
    object_refpage_getdictionary_args(arglist->e_node.n_children, &args);
    if (args) dictionary_appenddictionary(entry, gensym("args"), (t_object *)args);
  }
  dictionary_appenddictionary(methods, name, (t_object *)entry);
}

void add_methods(t_dictionary *page, t_xmltree_element *root) {
  t_dictionary *methods = dictionary_new();
  for (t_xmltree_element *m : children_named(first_below(&root->e_node, gensym("methodlist")), "method")) {
    t_symbol *name = attribute_sym(m, "name");
    // The name becomes the entry's key, so a method without one is skipped.
    if (name->s_name[0]) add_method(methods, m, name);
  }
  add_if_filled(page, "methods", methods);
}

// An attribute-of-attribute element of the attribute's own list named name.
t_xmltree_element *own_attribute(t_xmltree_element *attr, const char *name) {
  // Searches the attribute's direct attributelist; the first element of that name wins, and null
  // means the attribute has no such property.
  for (t_xmltree_element *a : children_named(first_child(&attr->e_node, gensym("attributelist")), "attribute"))
    if (object_refpage_find_bynameattr(a, gensym(name))) return a;
  return nullptr;
}

// Shared by a page's own attributes and those taken from a group document, so both have the same
// keys. These are written even when the element lacks the attribute; a missing type becomes the
// empty symbol.
void add_attribute_basics(t_dictionary *entry, t_xmltree_element *attr) {
  add_own_texts(entry, attr);
  dictionary_appendsym(entry, gensym("type"), attribute_sym(attr, "type"));
  dictionary_appendlong(entry, gensym("size"), xmltree_element_getattribute_long(attr, gensym("size")));
  dictionary_appendlong(entry, gensym("get"), xmltree_element_getattribute_long(attr, gensym("get")));
  dictionary_appendlong(entry, gensym("set"), xmltree_element_getattribute_long(attr, gensym("set")));
}

void add_enums(t_dictionary *entry, t_xmltree_element *enumvals) {
  t_dictionary *enums = dictionary_new();
  for (t_xmltree_element *e : children_named(first_below(&enumvals->e_node, gensym("enumlist")), "enum")) {
    t_dictionary *one = dictionary_new();
    add_own_texts(one, e);
    dictionary_appenddictionary(enums, attribute_sym(e, "name"), (t_object *)one);
  }
  // Unlike the page sections, an empty enums dictionary is still added: the key shows that the
  // attribute has an enumvals element.
  dictionary_appenddictionary(entry, gensym("enums"), (t_object *)enums);
}

void add_attributes(t_dictionary *page, t_xmltree_element *root, bool is_jbox) {
  t_dictionary *attributes = dictionary_new();
  for (t_xmltree_element *a : children_named(first_child(&root->e_node, gensym("attributelist")), "attribute")) {
    t_symbol *name = attribute_sym(a, "name");
    // The presence of an alias or invisible element is enough to drop the attribute; its value is
    // not read.
    if (!name->s_name[0] || own_attribute(a, "alias") || own_attribute(a, "invisible")) continue;
    // Attributes marked jboxattr are shown on the page of jbox itself and left out of other pages.
    if (!is_jbox && own_attribute(a, "jboxattr")) continue;
    t_dictionary *entry = dictionary_new();
    add_attribute_basics(entry, a);
    t_xmltree_element *def = own_attribute(a, "default");
    // "default" has priority, and "defaultname" is used when it is missing. Either way the value
    // is stored under the key "default".
    if (!def) def = own_attribute(a, "defaultname");
    if (def) add_attribute_atoms(entry, gensym("default"), def, "value");
    if (t_xmltree_element *style = own_attribute(a, "style")) {
      t_symbol *s = attribute_sym(style, "value");
      // An empty style is treated like none.
      if (s->s_name[0]) dictionary_appendsym(entry, gensym("style"), s);
    }
    if (t_xmltree_element *enumvals = own_attribute(a, "enumvals")) add_enums(entry, enumvals);
    dictionary_appenddictionary(attributes, name, (t_object *)entry);
  }
  add_if_filled(page, "attributes", attributes);
}

// The page merely names its group methods; their texts come from the group document. A name that
// is not found there still gets an entry, though an empty one.
void add_group_methods(t_dictionary *page, t_xmltree_element *root, bool mop, bool ob3d) {
  std::vector<t_xmltree_element *> names =
      children_named(first_below(&root->e_node, gensym("glimramethodlist")), "glimramethod");
  if (names.empty()) return;
  t_dictionary *methods = get_or_make(page, "methods");
  for (t_xmltree_element *g : names) {
    t_symbol *name = attribute_sym(g, "name");
    t_xmltree_element *found = nullptr;
    // A matrix-operator page looks in that group alone, even when the name is not found there and
    // the page is of the 3D kind too. add_group_attributes differs: it goes on to the 3D group.
    if (mop) found = refpage::group_method(refpage::kMatrixOperatorGroup, name);
    else if (ob3d) found = refpage::group_method(refpage::k3DGroup, name);
    t_dictionary *entry = dictionary_new();
    if (found) add_own_texts(entry, found);
    // Removing the key first makes the group entry take the place of one the page itself supplied
    // under the same name.
    dictionary_deleteentry(methods, name);
    dictionary_appenddictionary(methods, name, (t_object *)entry);
  }
}

// The matrix-operator group's attribute for a name, tried as the name, then
// in its "[in/out]" spelling.
t_xmltree_element *matrix_group_attribute(t_symbol *name) {
  if (t_xmltree_element *a = refpage::group_attribute(refpage::kMatrixOperatorGroup, name)) return a;
  const char *s = name->s_name;
  char spelled[kMaxPageName];
  // A leading "in" or "out", with whatever stands before the first underscore, is swapped for the
  // group's spelling: "in2_name" becomes "[in/out]_name". Without an underscore there is nothing
  // to swap and the search ends.
  if (!std::strncmp(s, "in", 2) || !std::strncmp(s, "out", 3)) {
    const char *underscore = std::strchr(s, '_');
    if (!underscore) return nullptr;
    std::snprintf(spelled, sizeof spelled, "[in/out]%s", underscore);
  } else {
    // Other names get the prefix put in front: "name" is looked up as "[in/out]_name".
    std::snprintf(spelled, sizeof spelled, "[in/out]_%s", s);
  }
  return refpage::group_attribute(refpage::kMatrixOperatorGroup, gensym(spelled));
}

void add_group_attributes(t_dictionary *page, t_xmltree_element *root, bool mop, bool ob3d) {
  std::vector<t_xmltree_element *> names =
      children_named(first_below(&root->e_node, gensym("glimraattributelist")), "glimraattribute");
  if (names.empty()) return;
  t_dictionary *attributes = get_or_make(page, "attributes");
  for (t_xmltree_element *g : names) {
    t_symbol *name = attribute_sym(g, "name");
    t_xmltree_element *found = mop ? matrix_group_attribute(name) : nullptr;
    // The matrix-operator group goes first; the 3D group is asked when that gave nothing or does
    // not apply.
    if (!found && ob3d) found = refpage::group_attribute(refpage::k3DGroup, name);
    t_dictionary *entry = dictionary_new();
    if (found) add_attribute_basics(entry, found);
    // As with the methods, the group's entry replaces one of the same name from the page.
    dictionary_deleteentry(attributes, name);
    dictionary_appenddictionary(attributes, name, (t_object *)entry);
  }
}

void sort_entry(t_dictionary *page, const char *key) {
  t_object *d = nullptr;
  // A section that was left out for being empty is simply passed over.
  if (dictionary_getdictionary(page, gensym(key), &d) == 0 && d) object_refpage_sort_bykey((t_dictionary *)d);
}

void add_seealsos(t_dictionary *page, t_xmltree_element *root) {
  t_dictionary *seealsos = dictionary_new();
  for (t_xmltree_element *s : children_named(first_below(&root->e_node, gensym("seealsolist")), "seealso"))
    dictionary_appendlong(seealsos, attribute_sym(s, "name"), 0);
  add_if_filled(page, "seealsos", seealsos);
}

t_dictionary *page_dictionary(t_xmltree_element *root) {
  t_dictionary *page = dictionary_new();
  if (!page) return nullptr;
  t_symbol *name = attribute_sym(root, "name");
  dictionary_appendsym(page, gensym("k93object"), name);
  dictionary_appendsym(page, gensym("category"), attribute_sym(root, "category"));
  add_module(page, attribute_text(root, gensym("module")));
  add_texts(page, first_below(&root->e_node, gensym("digest")), first_below(&root->e_node, gensym("description")));
  // The page's own sections come first, because the group steps further down add to them and
  // replace entries of the same name.
  add_objargs(page, root);
  add_methods(page, root);
  add_attributes(page, root, name == gensym("jbox"));
  const bool mop = first_child(&root->e_node, gensym("mop")) != nullptr;
  const bool ob3d = first_child(&root->e_node, gensym("OB3D")) != nullptr;
  // The results are not used here: the calls come ahead of group_loaded so that the documents the
  // page needs have been asked for before the test.
  if (mop) refpage::group_document(refpage::kMatrixOperatorGroup);
  if (ob3d) refpage::group_document(refpage::k3DGroup);
  // The test looks at the group documents, not at mop and ob3d, so a page of neither kind can pass
  // as well; its group names then get empty entries.
  if (refpage::group_loaded()) {
    add_group_methods(page, root, mop, ob3d);
    // Sorting follows the additions, since replaced entries move to the end of the dictionary.
    sort_entry(page, "methods");
    add_group_attributes(page, root, mop, ob3d);
    sort_entry(page, "attributes");
  }
  add_seealsos(page, root);
  return page;
}

}  // namespace

t_qor_int object_refpage_find_bynameattr(t_xmltree_element *element, t_symbol *name) {
  // Compares the text of the attribute with the symbol's name; a null name matches nothing.
  return refpage::is_element(&element->e_node) && name && attribute_text(element, gensym("name")) == name->s_name;
}

// Flattens groups: the shared counter runs on through the recursion, so arg, arggroup(arg, arg),
// arg get the keys 0, 1, 2 and 3. Which args stood together in a group is not recorded.
void object_refpage_getdictionary_doargs(t_linklist *children, t_dictionary **args, t_qor_int *counter) {
  if (!children || !args || !counter) return;
  for (t_qor_int i = 0, n = linklist_getsize(children); i < n; i++) {
    auto *node = (t_xmltree_node *)linklist_getindex(children, i);
    if (is_element_named(node, gensym("arggroup"))) {
      object_refpage_getdictionary_doargs(node->n_children, args, counter);
      continue;
    }
    if (!is_element_named(node, gensym("arg"))) continue;
    auto *arg = (t_xmltree_element *)node;
    // Made at the first arg, so the caller's pointer stays null when there are none. A dictionary
    // already there is added to.
    if (!*args) *args = dictionary_new();
    t_dictionary *entry = dictionary_new();
    dictionary_appendsym(entry, gensym("name"), attribute_sym(arg, "name"));
    dictionary_appendsym(entry, gensym("type"), attribute_sym(arg, "type"));
    // Reduced to 0 or 1, while add_objargs passes the number on as written.
    dictionary_appendlong(entry, gensym("optional"),
                          xmltree_element_getattribute_long(arg, gensym("optional")) ? 1 : 0);
    char key[32];
    std::snprintf(key, sizeof key, "%ld", (long)(*counter)++);
    dictionary_appenddictionary(*args, gensym(key), (t_object *)entry);
  }
}

void object_refpage_getdictionary_args(t_linklist *children, t_dictionary **args) {
  // Numbering starts again at 0 for each method's arglist.
  t_qor_int counter = 0;
  object_refpage_getdictionary_doargs(children, args, &counter);
}

void object_refpage_sort_bykey(t_dictionary *d) {
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  if (!d || dictionary_getkeys_ordered(d, &n, &keys) || !keys) return;
  // The keys are copied so that the array can be given back before the entries are moved about.
  std::vector<t_symbol *> sorted(keys, keys + n);
  dictionary_freekeys(d, n, keys);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
  // Taking each entry out and appending it again leaves them in key order.
  for (t_symbol *key : sorted) {
    t_object *value = nullptr;
    if (dictionary_entryisdictionary(d, key) && dictionary_getdictionary(d, key, &value) == 0) {
      // Chucking takes the entry out without freeing the dictionary in it, which is then appended
      // again. Deleting it here would leave value pointing to freed memory.
      dictionary_chuckentry(d, key);
      dictionary_appenddictionary(d, key, value);
      continue;
    }
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    // The atoms are copied before the entry is deleted. If the copy fails, the entry stays put and
    // ends up ahead of those appended again.
    if (dictionary_copyatoms(d, key, &ac, &av)) continue;
    dictionary_deleteentry(d, key);
    dictionary_appendatoms(d, key, ac, av);
    if (av) sysmem_freeptr(av);
  }
}

t_dictionary *object_refpage_getdictionary(t_symbol *name) {
  if (!name) return nullptr;
  t_symbol *mapped = object_refpage_objname2objname(name);
  // The sizeof counts the terminator: the suffix takes 12 bytes, so mapped names up to 2036
  // characters fit and the file name below is not cut short.
  if (std::strlen(mapped->s_name) + sizeof ".qorref.xml" > kMaxPageName) return nullptr;
  char file[kMaxPageName];
  std::snprintf(file, sizeof file, "%s.qorref.xml", mapped->s_name);
  t_xmltree_document *doc = xmltree_document_new();
  if (!doc) return nullptr;
  t_atom a;
  atom_setsym(&a, gensym(file));
  t_dictionary *page = nullptr;
  // A page that cannot be read, or one without a k93object, leaves the result null.
  if (xmltree_document_read(doc, nullptr, 1, &a) == 0)
    if (t_xmltree_element *root = first_below(&doc->d_node, gensym("k93object"))) page = page_dictionary(root);
  // The document is freed whether or not a page came out of it, so nothing put into the page may
  // point into its elements. The dictionary passes to the caller, who must free it.
  object_free(doc);
  return page;
}
