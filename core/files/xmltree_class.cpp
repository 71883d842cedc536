// The six node classes: registration, attributes, messages, construction and
// freeing.
#include <stddef.h>
#include <string.h>

#include <mutex>
#include <vector>

#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/runtime/critical.h"
#include "core/files/xmltree_private.h"
#include "core/objects/linklist.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

using qor_method::as_method;

namespace qor_xmltree {

// Built on the first call and shared from then on. Symbols are unique per name, so node types are
// compared as pointers throughout. The initialisers must stay in the order of the fields of
// type_symbols.
const type_symbols &types() {
  static const type_symbols s = {gensym("document"), gensym("element"), gensym("attribute"),
                                 gensym("text"),     gensym("comment"), gensym("cdata"),
                                 gensym(""),         gensym("utf-8")};
  return s;
}

bool is_charnode(const t_xmltree_node *x) {
  const type_symbols &t = types();
  return x && (x->n_type == t.text || x->n_type == t.comment || x->n_type == t.cdata);
}

bool is_document(const t_xmltree_node *x) { return x && x->n_type == types().document; }

namespace {

struct node_classes {
  // These stay null until make_classes has run, and a class that could not be made or registered
  // stays null after it.
  t_class *document = nullptr, *element = nullptr, *attribute = nullptr;
  t_class *text = nullptr, *comment = nullptr, *cdata = nullptr;
};
node_classes s_classes;

}  // namespace

// Gives null for a type that is none of the six and for a class that failed to register; make_node
// turns both into a failed creation.
t_class *node_class(t_symbol *type) {
  const type_symbols &t = types();
  if (type == t.document) return s_classes.document;
  if (type == t.element) return s_classes.element;
  if (type == t.attribute) return s_classes.attribute;
  if (type == t.text) return s_classes.text;
  if (type == t.comment) return s_classes.comment;
  if (type == t.cdata) return s_classes.cdata;
  return nullptr;
}

// The common way to a new node. It makes sure the classes exist, allocates an object of the right
// class and fills the base fields; the fields of the derived struct are left to the constructors.
t_xmltree_node *make_node(t_symbol *type) {
  xmltree_init();
  t_class *c = node_class(type);
  if (!c) return nullptr;
  auto *x = static_cast<t_xmltree_node *>(object_alloc(c));
  if (!x) return nullptr;
  xmltree_node_new(x);
  // Must follow xmltree_node_new, which sets n_type to null.
  x->n_type = type;
  return x;
}

// Replaces the whole text with a copy. On failure the node is unchanged, and a null text is
// accepted when length is 0, which is how a new node gets its empty string.
bool charnode_settext(t_xmltree_charnode *x, const char *text, size_t length) {
  // The length is kept in a t_qor_int, and this limit leaves room for the closing zero: length + 1
  // is at most INT32_MAX.
  if (length > (size_t)INT32_MAX - 1) return false;
  char *block = (char *)sysmem_newptr(length + 1);
  if (!block) return false;
  if (length) memcpy(block, text, length);
  block[length] = 0;
  // The old block goes after the copy, so text may point into it. A new node arrives here with
  // c_text null.
  sysmem_freeptr(x->c_text);
  x->c_text = block;
  x->c_length = (t_qor_int)length;
  return true;
}

// Adds to the end in place where the block has room. Doubling the block keeps many small appends
// from copying the whole text each time, so c_length, not the block size, tells how long the text
// is.
bool charnode_append(t_xmltree_charnode *x, const char *text, size_t length) {
  if (!length) return true;
  size_t have = x->c_text ? (size_t)x->c_length : 0;
  // Subtracting on the right keeps the test itself from overflowing, as have + length could.
  if (length > (size_t)INT32_MAX - 1 - have) return false;
  size_t need = have + length + 1;
  size_t room = x->c_text ? (size_t)sysmem_ptrsize(x->c_text) : 0;
  if (need > room) {
    // With 10 bytes stored in a block of 11, adding 5 needs 16 and takes 22. Adding 30 needs 41,
    // more than 22, and takes 41.
    size_t grow = room * 2 > need ? room * 2 : need;
    // Near the limit the doubled size is given up for the exact one, which the test above has
    // already bounded.
    if (grow > (size_t)INT32_MAX) grow = need;
    char *block = (char *)sysmem_resizeptr(x->c_text, grow);
    if (!block) return false;
    x->c_text = block;
  }
  memcpy(x->c_text + have, text, length);
  x->c_length = (t_qor_int)(have + length);
  x->c_text[x->c_length] = 0;
  return true;
}

// Takes x out of both records of its place, the parent's list and the sibling chain, which must
// change together. The node itself is not freed. Tree edits call this while already holding the
// global region, so the region has to allow nested entry.
void detach_from_parent(t_xmltree_node *x) {
  t_xmltree_node *parent = x->n_parent;
  if (!parent) return;
  critical_enter(CRITICAL_GLOBAL);
  if (parent->n_children) linklist_chuckobject(parent->n_children, x);
  if (x->n_previoussibling) x->n_previoussibling->n_nextsibling = x->n_nextsibling;
  if (x->n_nextsibling) x->n_nextsibling->n_previoussibling = x->n_previoussibling;
  // x still holds its own sibling links here, so the parent's ends can move to its neighbours; for
  // a single child both ends become null.
  if (parent->n_firstchild == x) parent->n_firstchild = x->n_nextsibling;
  if (parent->n_lastchild == x) parent->n_lastchild = x->n_previoussibling;
  // With no parent left, a second call, such as the one made when x is freed, returns at once.
  x->n_parent = x->n_previoussibling = x->n_nextsibling = nullptr;
  critical_exit(CRITICAL_GLOBAL);
}

namespace {

// The descendants of x in document order, through the sibling links: one
// pass over nodes laid out mostly in that order.
void collect_descendants(t_xmltree_node *x, std::vector<t_xmltree_node *> &out) {
  // Goes down to the first child where there is one, else climbs to the nearest ancestor with a
  // next sibling. For x with children a and b, where a holds c, the result is a, c, b. Climbing
  // stops at x, so the siblings of x are not visited.
  t_xmltree_node *n = x->n_firstchild;
  while (n) {
    out.push_back(n);
    if (n->n_firstchild) {
      n = n->n_firstchild;
      continue;
    }
    while (n != x && !n->n_nextsibling) n = n->n_parent;
    if (n == x) break;
    n = n->n_nextsibling;
  }
}

// Drops a node's children list without touching the children.
void drop_children_list(t_xmltree_node *x) {
  t_linklist *list = x->n_children;
  x->n_children = nullptr;
  x->n_firstchild = x->n_lastchild = nullptr;
  if (list) linklist_chuck(list);
}

}  // namespace

// Frees the whole subtree below x from a flat list instead of by recursion, so a deeply nested
// tree does not use up the stack. x itself and its attributes stay.
void free_descendants(t_xmltree_node *x) {
  t_linklist *top = x->n_children;
  if (!top) return;
  std::vector<t_xmltree_node *> all;
  critical_enter(CRITICAL_GLOBAL);
  collect_descendants(x, all);
  // From here x looks empty to others, while top keeps the list of its direct children for the
  // loop.
  x->n_children = nullptr;
  x->n_firstchild = x->n_lastchild = nullptr;
  critical_exit(CRITICAL_GLOBAL);
  // Last first: a node's descendants are gone before it, so it is the last
  // in its parent's list, and no node is visited again. The blocks go back to
  // the heap about in the reverse of the order they were taken, to be handed
  // out again in address order.
  for (size_t i = all.size(); i-- > 0;) {
    t_xmltree_node *n = all[i];
    // The direct children are in top, since x no longer points to it. Deeper nodes use their
    // parent's list; the parent is still alive because it stands earlier in the vector.
    t_linklist *siblings = n->n_parent == x ? top : n->n_parent->n_children;
    // Taking the tail needs no search. The search is the fallback for a list whose order differs
    // from the sibling links.
    if (siblings && siblings->tail && siblings->tail->thing == n) linklist_chuckptr(siblings, siblings->tail);
    else if (siblings) linklist_chuckobject(siblings, n);
    // The children of n are already freed. With n_children null, the free method of n finds no
    // descendants and does not recurse.
    drop_children_list(n);
    // Cleared before object_free, so that the free method's detach_from_parent has nothing to
    // unlink.
    n->n_parent = n->n_previoussibling = n->n_nextsibling = nullptr;
    object_free(n);
  }
  // Each direct child has been taken out by now, so just the list itself is left to release.
  linklist_chuck(top);
}

}  // namespace qor_xmltree

using namespace qor_xmltree;

// Puts the base fields into a state that xmltree_node_free can handle: no links, no lists and no
// value. It frees nothing, so it is for new memory, not for resetting a node in use. n_name gets a
// symbol so that it is not null.
void xmltree_node_new(t_xmltree_node *x) {
  if (!x) return;
  x->n_name = types().empty;
  x->n_valuecount = 0;
  x->n_valuekind = XMLTREE_VALUE_NONE;
  x->n_value.atoms = nullptr;
  x->n_type = nullptr;
  x->n_parent = x->n_firstchild = x->n_lastchild = nullptr;
  x->n_previoussibling = x->n_nextsibling = x->n_ownerdocument = nullptr;
  x->n_children = x->n_attributes = nullptr;
}

t_qor_err xmltree_charnode_new(t_xmltree_charnode *x) {
  if (!x) return QOR_ERR_INVALID_PTR;
  // Must be null before charnode_settext, which frees the block it finds here.
  x->c_text = nullptr;
  x->c_length = 0;
  return charnode_settext(x, nullptr, 0) ? QOR_ERR_NONE : QOR_ERR_OUT_OF_MEM;
}

// A document whose open element goes with x goes on filling the document.
static void forget_current(t_xmltree_node *x) {
  auto *doc = (t_xmltree_document *)x->n_ownerdocument;
  if (!doc) return;
  // Climbs from the open element, so x is found whether it is that element or one of its
  // ancestors.
  for (t_xmltree_node *n = doc->d_current; n; n = n->n_parent)
    if (n == x) {
      doc->d_current = &doc->d_node;
      // The document itself is depth 0, so the depth has to go back together with the current
      // node.
      doc->d_depth = 0;
      return;
    }
}

// Cleans up the node part but does not release the object's memory. Every class's free method
// comes through here, whether the node still hangs in a tree or was detached before.
void xmltree_node_free(t_xmltree_node *x) {
  if (!x) return;
  // Has to run before free_descendants, which clears the parent links that the climb from
  // d_current follows.
  forget_current(x);
  detach_from_parent(x);
  free_descendants(x);
  if (x->n_attributes) {
    // Children lists are let go with linklist_chuck because their nodes are freed one by one; the
    // attribute list is freed as an object instead.
    object_free(x->n_attributes);
    x->n_attributes = nullptr;
  }
  value_clear(x);
}

// Releases the text alone and leaves the node part to xmltree_node_free. The fields are reset so
// that no pointer to the freed block stays behind.
void xmltree_charnode_free(t_xmltree_charnode *x) {
  if (!x) return;
  sysmem_freeptr(x->c_text);
  x->c_text = nullptr;
  x->c_length = 0;
}

// Frees what belongs to the document alone, then the node part, which takes the whole tree with
// it.
void xmltree_document_free(t_xmltree_document *x) {
  if (!x) return;
  if (x->d_converter) object_free(x->d_converter);
  x->d_converter = nullptr;
  xmltree_node_free(&x->d_node);
}

void xmltree_element_free(t_xmltree_element *x) { xmltree_node_free(x ? &x->e_node : nullptr); }

void xmltree_attribute_free(t_xmltree_attribute *x) { xmltree_node_free(x ? &x->a_node : nullptr); }

namespace {

// The node leaves the tree first, and its text goes after that. The three character data classes
// share this, as they share one struct.
void charnode_destroy(t_xmltree_charnode *x) {
  if (!x) return;
  xmltree_node_free(&x->c_node);
  xmltree_charnode_free(x);
}

}  // namespace

void xmltree_text_free(t_xmltree_text *x) { charnode_destroy(x); }
void xmltree_comment_free(t_xmltree_comment *x) { charnode_destroy(x); }
void xmltree_cdata_free(t_xmltree_cdata *x) { charnode_destroy(x); }

// Compares symbol pointers, not characters. It reads the base node alone, so callers may pass any
// kind of node; xmltree_element_getchildrenbytagname does so with each child.
t_qor_int xmltree_element_symcompare(void *element, void *name) {
  auto *e = static_cast<t_xmltree_element *>(element);
  return e && name && e->e_node.n_name == static_cast<t_symbol *>(name);
}

t_qor_int xmltree_attr_symcompare(void *attribute, void *name) {
  auto *a = static_cast<t_xmltree_attribute *>(attribute);
  return a && name && a->a_node.n_name == static_cast<t_symbol *>(name);
}

namespace {

// ---- Attribute accessors ----------------------------------------------------

t_qor_err nodevalue_get(t_xmltree_node *x, void *, t_qor_int *ac, t_atom **av) {
  return xmltree_node_getnodevalue(x, ac, av);
}

t_qor_err nodevalue_set(t_xmltree_node *x, void *, t_qor_int ac, t_atom *av) {
  return xmltree_node_nodevalue(x, ac, av);
}

// Symbol setters that keep the empty symbol for anything but a symbol.
t_qor_err name_set(t_xmltree_node *x, void *, t_qor_int ac, t_atom *av) {
  x->n_name = ac > 0 && av && av->a_type == A_SYM ? av->a_w.w_sym : types().empty;
  return QOR_ERR_NONE;
}

// Setter of the attributes that only the tree edits change.
t_qor_err refuse_set(t_xmltree_node *, void *, t_qor_int, t_atom *) { return QOR_ERR_GENERIC; }

// An attribute that could not be created is left out, and the class is still made.
void add_attr(t_class *c, t_object *attr) {
  if (attr) class_addattr(c, attr);
}

// Links of the tree are changed by the tree edits only.
const t_qor_int k_readonly = QOR_ATTR_NOSET | QOR_ATTR_NOUSERSET;

// The offset is counted from the start of the object. That works for all node structs because each
// begins with its t_xmltree_node; keep that member first.
void add_object_attr(t_class *c, const char *name, size_t offset) {
  add_attr(c, attr_offset_new(name, gensym("object"), k_readonly, nullptr, as_method(refuse_set), (t_qor_int)offset));
}

// ---- Messages ------------------------------------------------------------------

t_qor_err msg_setnodevalueasstring(t_xmltree_node *x, const char *text) {
  return xmltree_node_setnodevalasstring(x, text);
}
t_qor_err msg_getnodevalueasstring(t_xmltree_node *x, long *size, char **text) {
  return xmltree_node_getnodevalasstring(x, size, text);
}
t_qor_err msg_setnodevalueasatoms(t_xmltree_node *x, t_qor_int ac, t_atom *av) {
  return xmltree_node_nodevalue(x, ac, av);
}
t_qor_err msg_getnodevalueasatoms(t_xmltree_node *x, t_qor_int *ac, t_atom **av) {
  return xmltree_node_getnodevalue(x, ac, av);
}

// These take typed C arguments in the order of each function's parameters, not a list of atoms, so
// a changed signature has to be changed at the senders too.
void add_node_messages(t_class *c) {
  class_addmethod(c, as_method(xmltree_node_insertbefore), "insertbefore", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_node_replacechild), "replacechild", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_node_removechild), "removechild", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_node_appendchild), "appendchild", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_node_haschildnodes), "haschildnodes", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_node_clonenode), "clonenode", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_node_removeallchildren), "removeallchildren", A_CANT, 0);
  class_addmethod(c, as_method(msg_setnodevalueasstring), "setnodevalueasstring", A_CANT, 0);
  class_addmethod(c, as_method(msg_getnodevalueasstring), "getnodevalueasstring", A_CANT, 0);
  class_addmethod(c, as_method(msg_setnodevalueasatoms), "setnodevalueasatoms", A_CANT, 0);
  class_addmethod(c, as_method(msg_getnodevalueasatoms), "getnodevalueasatoms", A_CANT, 0);
}

// Makes the part that all six classes share. size must be that of the full struct, since instances
// are allocated from the class. The class is not registered yet, so the callers can go on adding
// to it.
t_class *new_class(const char *name, method mnew, method mfree, size_t size) {
  t_class *c = class_new(name, mnew, mfree, (t_qor_int)size, nullptr, 0);
  if (!c) return nullptr;
  xmltree_node_addinterface(c);
  add_node_messages(c);
  return c;
}

t_class *make_document_class() {
  t_class *c = new_class("xmltree_document", as_method(xmltree_document_new), as_method(xmltree_document_free),
                         sizeof(t_xmltree_document));
  if (!c) return nullptr;
  add_attr(c, attr_offset_new("filename", gensym("symbol"), 0, nullptr, as_method(xmltree_document_filename),
                              offsetof(t_xmltree_document, d_filename)));
  class_addmethod(c, as_method(xmltree_document_read), "read", A_GIMME, 0);
  class_addmethod(c, as_method(xmltree_document_write), "write", A_GIMME, 0);
  class_addmethod(c, as_method(xmltree_document_read_frombuffer), "readbuffer", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_document_print), "print", 0);
  class_addmethod(c, as_method(xmltree_document_createelement), "createelement", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_document_createtextnode), "createtextnode", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_document_createcomment), "createcomment", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_document_createcdatasection), "createcdatasection", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_document_createheader), "createheader", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_document_createprocessinginstruction), "createprocessinginstruction",
                  A_CANT, 0);
  class_addmethod(c, as_method(xmltree_document_createattribute), "createattribute", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_document_getelementsbytagname), "getelementsbytagname", A_CANT, 0);
  return c;
}

t_class *make_element_class() {
  t_class *c = new_class("xmltree_element", as_method(xmltree_element_new), as_method(xmltree_element_free),
                         sizeof(t_xmltree_element));
  if (!c) return nullptr;
  // Shares n_name and its setter with "nodename" from the node interface, so setting either one
  // changes both.
  add_attr(c, attr_offset_new("tagname", gensym("symbol"), 0, nullptr, as_method(name_set),
                              offsetof(t_xmltree_node, n_name)));
  class_addmethod(c, as_method(xmltree_element_getattribute), "getattribute", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_element_setattribute), "setattribute", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_element_removeattribute), "removeattribute", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_element_getattributenode), "getattributenode", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_element_setattributenode), "setattributenode", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_element_removeattributenode), "removeattributenode", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_element_getelementsbytagname), "getelementsbytagname", A_CANT, 0);
  return c;
}

t_class *make_attribute_class() {
  t_class *c = new_class("xmltree_attribute", as_method(xmltree_attribute_new), as_method(xmltree_attribute_free),
                         sizeof(t_xmltree_attribute));
  if (!c) return nullptr;
  add_attr(c, attr_offset_new("name", gensym("symbol"), 0, nullptr, as_method(name_set),
                              offsetof(t_xmltree_node, n_name)));
  add_attr(c, attr_offset_new("specified", gensym("long"), 0, nullptr, nullptr,
                              offsetof(t_xmltree_attribute, a_specified)));
  return c;
}

// Serves text, comment and CDATA, which use the same struct and differ in name and constructors. A
// null split leaves out the "splittext" message, as for comments.
t_class *make_charnode_class(const char *name, method mnew, method mfree, method split) {
  t_class *c = new_class(name, mnew, mfree, sizeof(t_xmltree_charnode));
  if (!c) return nullptr;
  xmltree_charnode_addinterface(c);
  class_addmethod(c, as_method(xmltree_charnode_substringdata), "substringdata", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_charnode_appenddata), "appenddata", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_charnode_insertdata), "insertdata", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_charnode_deletedata), "deletedata", A_CANT, 0);
  class_addmethod(c, as_method(xmltree_charnode_replacedata), "replacedata", A_CANT, 0);
  if (split) class_addmethod(c, split, "splittext", A_CANT, 0);
  return c;
}

// Passes a class on when it has been registered; a null class or a failed registration gives null,
// which later makes make_node fail for that type.
t_class *registered(t_class *c) {
  if (c && class_register(gensym("nobox"), c) == QOR_ERR_NONE) return c;
  return nullptr;
}

// Runs inside the call_once of xmltree_init, so nothing here may create a node: make_node calls
// xmltree_init again, and entering the same once flag from within would deadlock.
void make_classes() {
  types();
  s_classes.document = registered(make_document_class());
  s_classes.element = registered(make_element_class());
  s_classes.attribute = registered(make_attribute_class());
  s_classes.text = registered(make_charnode_class("xmltree_text", as_method(xmltree_text_new),
                                                  as_method(xmltree_text_free), as_method(xmltree_text_splittext)));
  s_classes.comment = registered(make_charnode_class("xmltree_comment", as_method(xmltree_comment_new),
                                                     as_method(xmltree_comment_free), nullptr));
  s_classes.cdata = registered(make_charnode_class("xmltree_cdata", as_method(xmltree_cdata_new),
                                                   as_method(xmltree_cdata_free), as_method(xmltree_cdata_splittext)));
}

// The cast relies on the t_xmltree_node being the first member of T.
template <typename T>
T *node_of(t_symbol *type) {
  return reinterpret_cast<T *>(make_node(type));
}

// A new node owned by the document, named and holding a copy of the text.
template <typename T>
T *created(t_xmltree_document *x, T *node, const char *text) {
  // A null node is passed through, so callers can hand in a constructor's result unchecked.
  if (!node) return nullptr;
  // This names the owner but does not link the node into the tree; until it is appended, the
  // caller has to keep or free it.
  node->c_node.n_ownerdocument = x ? &x->d_node : nullptr;
  // Without a text the node keeps the empty string from its constructor. The parser uses that and
  // then stores a text of known length.
  if (text && !charnode_settext(node, text, strlen(text))) {
    object_free(node);
    return nullptr;
  }
  return node;
}

}  // namespace

// Threads that arrive during the first call wait until the classes are made; later calls cost
// little, so make_node calls this each time.
void xmltree_init(void) {
  static std::once_flag once;
  std::call_once(once, make_classes);
}

// Adds the attributes common to all nodes. The links are read-only from outside because the
// children list, the sibling chain and the parent pointers have to change together, which the tree
// edits take care of.
void xmltree_node_addinterface(t_class *c) {
  if (!c) return;
  t_symbol *sym = gensym("symbol");
  add_attr(c, attribute_new("nodevalue", gensym("atom"), 0, as_method(nodevalue_get), as_method(nodevalue_set)));
  add_attr(c, attr_offset_new("nodename", sym, 0, nullptr, as_method(name_set), offsetof(t_xmltree_node, n_name)));
  add_attr(c, attr_offset_new("nodetype", sym, k_readonly, nullptr, as_method(refuse_set), offsetof(t_xmltree_node, n_type)));
  add_object_attr(c, "parentnode", offsetof(t_xmltree_node, n_parent));
  add_object_attr(c, "childnodes", offsetof(t_xmltree_node, n_children));
  add_object_attr(c, "firstchild", offsetof(t_xmltree_node, n_firstchild));
  add_object_attr(c, "lastchild", offsetof(t_xmltree_node, n_lastchild));
  add_object_attr(c, "previoussibling", offsetof(t_xmltree_node, n_previoussibling));
  add_object_attr(c, "nextsibling", offsetof(t_xmltree_node, n_nextsibling));
  add_object_attr(c, "attributes", offsetof(t_xmltree_node, n_attributes));
  add_object_attr(c, "ownerdocument", offsetof(t_xmltree_node, n_ownerdocument));
}

// c_length follows c_text and is set with it in charnode_settext and charnode_append. A value
// written from outside would break reads that trust it, such as text_of, hence read-only.
void xmltree_charnode_addinterface(t_class *c) {
  if (!c) return;
  add_attr(c, attr_offset_new("length", gensym("long"), k_readonly, nullptr, as_method(refuse_set),
                              offsetof(t_xmltree_charnode, c_length)));
}

t_xmltree_document *xmltree_document_new(void) {
  auto *x = node_of<t_xmltree_document>(types().document);
  if (!x) return nullptr;
  // Replaces the empty name from make_node. The fields below get symbols, so that readers find no
  // null there.
  x->d_node.n_name = types().document;
  x->d_filename = types().empty;
  x->d_encoding = types().utf8;
  x->d_pitarget = types().empty;
  x->d_pidata = types().empty;
  return x;
}

t_xmltree_element *xmltree_element_new(void) { return node_of<t_xmltree_element>(types().element); }

t_xmltree_attribute *xmltree_attribute_new(void) { return node_of<t_xmltree_attribute>(types().attribute); }

namespace {
// Character data nodes are named after their type and start with an allocated empty string, so
// c_text is not null once this succeeds.
t_xmltree_charnode *charnode_new(t_symbol *type) {
  auto *x = node_of<t_xmltree_charnode>(type);
  if (!x) return nullptr;
  x->c_node.n_name = type;
  if (xmltree_charnode_new(x)) {
    // The free method can run on this half-made node: make_node has filled the base fields and
    // c_text is null.
    object_free(x);
    return nullptr;
  }
  return x;
}
}  // namespace

t_xmltree_text *xmltree_text_new(void) { return charnode_new(types().text); }
t_xmltree_comment *xmltree_comment_new(void) { return charnode_new(types().comment); }
t_xmltree_cdata *xmltree_cdata_new(void) { return charnode_new(types().cdata); }

// The element belongs to the document but has no parent until a tree edit places it. A null
// document gives an element without an owner, and a null tagname the empty name.
t_xmltree_element *xmltree_document_createelement(t_xmltree_document *x, t_symbol *tagname) {
  t_xmltree_element *e = xmltree_element_new();
  if (!e) return nullptr;
  e->e_node.n_name = tagname ? tagname : types().empty;
  e->e_node.n_ownerdocument = x ? &x->d_node : nullptr;
  return e;
}

// Not attached to any element yet; the parser sets its value and adds it to the element's list
// itself.
t_xmltree_attribute *xmltree_document_createattribute(t_xmltree_document *x, t_symbol *name) {
  t_xmltree_attribute *a = xmltree_attribute_new();
  if (!a) return nullptr;
  a->a_node.n_name = name ? name : types().empty;
  a->a_node.n_ownerdocument = x ? &x->d_node : nullptr;
  return a;
}

t_xmltree_text *xmltree_document_createtextnode(t_xmltree_document *x, const char *text) {
  return created(x, xmltree_text_new(), text);
}

t_xmltree_comment *xmltree_document_createcomment(t_xmltree_document *x, const char *text) {
  return created(x, xmltree_comment_new(), text);
}

t_xmltree_cdata *xmltree_document_createcdatasection(t_xmltree_document *x, const char *text) {
  return created(x, xmltree_cdata_new(), text);
}

// Sets the flag and the encoding together: one of the four known names turns the header on, while
// another name or null turns it off and goes back to utf-8.
void xmltree_document_createheader(t_xmltree_document *x, t_symbol *encoding) {
  if (!x) return;
  static const char *const known[] = {"utf-8", "utf-16", "iso-8859-1", "us-ascii"};
  for (const char *name : known)
    if (encoding && strcmp(encoding->s_name, name) == 0) {
      x->d_header = 1;
      x->d_encoding = encoding;
      return;
    }
  x->d_header = 0;
  x->d_encoding = types().utf8;
}

// The instruction is kept in the document's own fields, not as a node in the tree, so a later call
// replaces the earlier one.
void xmltree_document_createprocessinginstruction(t_xmltree_document *x, t_symbol *target, t_symbol *data) {
  if (!x) return;
  x->d_pi = 1;
  x->d_pitarget = target ? target : types().empty;
  x->d_pidata = data ? data : types().empty;
}

// Setter of the "filename" attribute. It stores the name without opening the file, and anything
// but a symbol clears it.
t_qor_err xmltree_document_filename(t_xmltree_document *x, void *, t_qor_int ac, t_atom *av) {
  if (!x) return QOR_ERR_INVALID_PTR;
  x->d_filename = ac > 0 && av && av->a_type == A_SYM ? av->a_w.w_sym : types().empty;
  return QOR_ERR_NONE;
}
