// Tree edits and searches of XML nodes.
#include "core/runtime/critical.h"
#include "core/files/xmltree_private.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"

using namespace qor_xmltree;

namespace {

// True when child may be put under x: not x itself nor one of its ancestors
// (a node without children can be the ancestor of none).
bool may_adopt(t_xmltree_node *x, t_xmltree_node *child) {
  if (child == x) return false;
  // Lets the common case, a new or childless node, skip the climb, whose cost grows with the depth
  // of x.
  if (!child->n_firstchild) return true;
  // In r > a > b, putting a under b meets a on the way up and is refused. Allowed, it would close
  // a loop in the parent links, and walks that climb them would not end.
  for (t_xmltree_node *n = x; n; n = n->n_parent)
    if (n == child) return false;
  return true;
}

// The list is made with the first child, so a node that has had none carries no list. False means
// that it could not be allocated.
bool has_list(t_xmltree_node *x) {
  if (!x->n_children) x->n_children = linklist_new();
  return x->n_children != nullptr;
}

void adopt(t_xmltree_node *x, t_xmltree_node *child) {
  child->n_parent = x;
  child->n_ownerdocument = owner_for_children(x);
}

// A fresh child (out of any list) linked at the front or before ref.
void link_before(t_xmltree_node *x, t_xmltree_node *child, t_xmltree_node *ref) {
  // ref is null just when x has no children; the child then becomes both first and last.
  t_xmltree_node *prev = ref ? ref->n_previoussibling : nullptr;
  child->n_previoussibling = prev;
  child->n_nextsibling = ref;
  if (prev) prev->n_nextsibling = child;
  else x->n_firstchild = child;
  if (ref) ref->n_previoussibling = child;
  else x->n_lastchild = child;
}

// Leaves the region on every return, the early failures included. detach_from_parent enters it
// again inside.
struct global_region {
  global_region() { critical_enter(CRITICAL_GLOBAL); }
  ~global_region() { critical_exit(CRITICAL_GLOBAL); }
};

}  // namespace

namespace {

// The caller holds the global region and passes a child without a parent. The list comes first
// because it can fail; the sibling links are untouched until it has succeeded.
bool append_locked(t_xmltree_node *x, t_xmltree_node *child) {
  if (!has_list(x) || linklist_append(x->n_children, child) < 0) return false;
  t_xmltree_node *last = x->n_lastchild;
  child->n_previoussibling = last;
  child->n_nextsibling = nullptr;
  if (last) last->n_nextsibling = child;
  else x->n_firstchild = child;
  x->n_lastchild = child;
  adopt(x, child);
  return true;
}

}  // namespace

// Skips the ancestor check and the detaching, so the child must be new and in no tree. The parser
// adds its nodes this way.
bool qor_xmltree::append_fresh(t_xmltree_node *x, t_xmltree_node *child) {
  global_region region;
  return append_locked(x, child);
}

t_qor_err xmltree_node_appendchild(t_xmltree_node *x, t_xmltree_node *child) {
  if (!x || !child || !may_adopt(x, child)) return QOR_ERR_GENERIC;
  global_region region;
  // Detaching and appending share one region, so others holding it do not see the child between
  // places. A child already under x moves to the end.
  detach_from_parent(child);
  return append_locked(x, child) ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

t_qor_err xmltree_node_insertbefore(t_xmltree_node *x, t_xmltree_node *child, t_xmltree_node *ref) {
  if (!x || !child || !may_adopt(x, child)) return QOR_ERR_GENERIC;
  if (child == ref) return QOR_ERR_NONE;
  global_region region;
  detach_from_parent(child);
  if (!has_list(x)) return QOR_ERR_GENERIC;
  // A ref that is null or sits under another parent puts the child at the front: a into [b, c]
  // gives [a, b, c].
  if (ref && ref->n_parent == x) {
    if (!linklist_insertbeforeobjptr(x->n_children, child, ref)) return QOR_ERR_GENERIC;
    link_before(x, child, ref);
  } else {
    if (linklist_insertindex(x->n_children, child, 0) < 0) return QOR_ERR_GENERIC;
    link_before(x, child, x->n_firstchild);
  }
  adopt(x, child);
  return QOR_ERR_NONE;
}

// Puts newchild in the place of oldchild and frees oldchild with its subtree, so the caller must
// not use that pointer after success.
t_qor_err xmltree_node_replacechild(t_xmltree_node *x, t_xmltree_node *newchild, t_xmltree_node *oldchild) {
  if (!x || !x->n_children || !oldchild || !newchild || oldchild->n_parent != x) return QOR_ERR_GENERIC;
  if (newchild == oldchild) return QOR_ERR_NONE;
  if (!may_adopt(x, newchild)) return QOR_ERR_GENERIC;
  {
    global_region region;
    // Has to come before the links of oldchild are read, since newchild may be its neighbour.
    // Replacing a by c in [a, b, c] first leaves [a, b], then gives [c, b].
    detach_from_parent(newchild);
    linklist_substitute(x->n_children, oldchild, newchild);
    newchild->n_previoussibling = oldchild->n_previoussibling;
    newchild->n_nextsibling = oldchild->n_nextsibling;
    if (newchild->n_previoussibling) newchild->n_previoussibling->n_nextsibling = newchild;
    else x->n_firstchild = newchild;
    if (newchild->n_nextsibling) newchild->n_nextsibling->n_previoussibling = newchild;
    else x->n_lastchild = newchild;
    adopt(x, newchild);
    // Without this, freeing oldchild would detach it from x again and disturb the links newchild
    // has taken over.
    oldchild->n_parent = oldchild->n_previoussibling = oldchild->n_nextsibling = nullptr;
  }
  object_free(oldchild);
  return QOR_ERR_NONE;
}

// The child is freed with its whole subtree, not handed back. To move a node, append or insert it
// elsewhere, which detaches it by itself.
t_qor_err xmltree_node_removechild(t_xmltree_node *x, t_xmltree_node *child) {
  if (!x || !x->n_children || !child || child->n_parent != x) return QOR_ERR_GENERIC;
  detach_from_parent(child);
  object_free(child);
  return QOR_ERR_NONE;
}

void xmltree_node_removeallchildren(t_xmltree_node *x) {
  if (x) free_descendants(x);
}

t_qor_int xmltree_node_haschildnodes(t_xmltree_node *x) { return x && x->n_firstchild ? 1 : 0; }

t_qor_err xmltree_node_clonenode(t_xmltree_node *, t_qor_int) { return QOR_ERR_NONE; }
t_qor_err xmltree_text_splittext(t_xmltree_text *, t_qor_int) { return QOR_ERR_NONE; }
t_qor_err xmltree_cdata_splittext(t_xmltree_cdata *, t_qor_int) { return QOR_ERR_NONE; }

namespace {

// The list is made at the first match, so a search without matches returns null, not an empty
// list. The nodes remain part of the tree.
void add_match(t_linklist **list, t_xmltree_node *n) {
  if (!*list) {
    *list = linklist_new();
    if (!*list) return;
    linklist_flags(*list, QOR_HOLD_REF);
  }
  linklist_append(*list, n);
}

// The node and its descendants in document order, without recursion.
t_linklist *find_in_subtree(t_xmltree_node *x, t_symbol *name) {
  // x itself is tested too, and names are compared as symbols. Climbing ends at x, so the search
  // stays inside its subtree.
  if (!x || !name) return nullptr;
  t_linklist *found = nullptr;
  t_xmltree_node *n = x;
  while (n) {
    // The walk waits on memory: start fetching both ways on.
    __builtin_prefetch(n->n_nextsibling);
    // Either pointer may be null; a prefetch is a hint and does not fault on such an address.
    __builtin_prefetch(n->n_firstchild);
    if (n->n_name == name) add_match(&found, n);
    if (n->n_firstchild) {
      n = n->n_firstchild;
      continue;
    }
    while (n != x && !n->n_nextsibling) n = n->n_parent;
    if (n == x) break;
    n = n->n_nextsibling;
  }
  return found;
}

}  // namespace

// Looks at the direct children alone, in sibling order, unlike the searches below, which take in
// the whole subtree.
t_linklist *xmltree_element_getchildrenbytagname(t_xmltree_element *x, t_symbol *name) {
  if (!x || !name) return nullptr;
  t_linklist *found = nullptr;
  for (t_xmltree_node *n = x->e_node.n_firstchild; n; n = n->n_nextsibling)
    if (xmltree_element_symcompare(n, name)) add_match(&found, n);
  return found;
}

t_linklist *xmltree_element_getelementsbytagname(t_xmltree_element *x, t_symbol *name) {
  return find_in_subtree(x ? &x->e_node : nullptr, name);
}

t_linklist *xmltree_document_getelementsbytagname(t_xmltree_document *x, t_symbol *name) {
  return find_in_subtree(x ? &x->d_node : nullptr, name);
}
