/*
 * Places objects in graphs of nodes and edges, one graph per patcher and domain symbol, so that
 * cords of a domain can be checked and ordered. The first node of a domain creates and registers
 * its graph, and removing the last one frees it. When a cord is proposed, both objects are asked
 * by message for their nodes and a loop is refused; the update call then adds or removes the edge
 * and sorts the outlet's edges by cord position. The remaining functions prepare a domain's
 * classes and manage null-terminated arrays of inlet proxies and outlets.
 */
#include "patcher/patcherdomain.h"

#include <stdio.h>

#include <vector>

#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/proxy.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/patcher_classfactory.h"

namespace {

// The patcher that enclosed the object when it was made.
t_object *patcher_of(t_object *x) {
  t_object *p = nullptr;
  if (x) object_obex_lookup(x, gensym("#P"), &p);
  return p;
}

// Each patcher's graphs are registered in a namespace named after the patcher.
t_symbol *graph_namespace(t_object *patcher) {
  // The patcher's address makes the name distinct among living patchers, so the same domain can
  // have a separate graph in each.
  char name[64];
  snprintf(name, sizeof name, "patcherdomain_%p", (void *)patcher);
  return gensym(name);
}

// Asks the object itself through a message. Direction is 1 for an outlet and 0 for an inlet, and
// the index counts within that side.
t_symbol *domain_of(t_object *x, t_qor_int direction, t_qor_int index) {
  return (t_symbol *)object_method(x, gensym("patcherdomain_getdomain"), (void *)(intptr_t)direction,
                                  (void *)(intptr_t)index);
}

t_multinode *node_of(t_object *x, t_symbol *domain, t_qor_int direction, t_qor_int index) {
  return (t_multinode *)object_method(x, gensym("patcherdomain_getmultinode"), domain, (void *)(intptr_t)direction,
                                      (void *)(intptr_t)index);
}

void sort_outlet(t_multinode *node, t_qor_int outlet) {
  // Outlets out of range or without an edge array are ignored, and fewer than two edges need no
  // sorting.
  if (!node || outlet < 0 || outlet >= node->numoutlets || !node->outlets) return;
  t_linklist *edges = node->outlets[outlet];
  if (edges && linklist_getsize(edges) >= 2) linklist_sort(edges, patcherdomain_patchline_cmpfn);
}

// The entries start as null, so an unfilled slot also reads as the end of the array.
void **new_array(t_qor_int entries) { return (void **)sysmem_newptrclear(entries * (t_qor_int)sizeof(void *)); }

}  // namespace

void *patcherdomain_namespace_init(t_symbol *domain, void *factoryargument) {
  if (!domain) return nullptr;
  static t_symbol *const ps_registry = gensym("jpatcher_classfactory");
  // The factory is registered at most once per domain; a later call with a different creator
  // leaves the first in place.
  if (factoryargument && !object_findregistered(ps_registry, domain)) {
    if (t_jpatcher_classfactory *f = jpatcher_classfactory_new(domain, (t_jpatcher_creator)factoryargument))
      object_register(ps_registry, domain, f);
  }
  // An existing "newobj" class is the sign that the domain is already prepared, so the copies are
  // made only once. The result is that class on a repeated call, but the new "comment" class on
  // the first.
  if (t_class *found = class_findbyname(domain, gensym("newobj"))) return found;
  class_copy(gensym("box"), gensym("newobj"), domain, gensym("newobj"));
  return (void *)(intptr_t)class_copy(gensym("box"), gensym("comment"), domain, gensym("comment"));
}

t_qor_err patcherdomain_class_register(t_symbol *domain, t_class *c) {
  if (!domain || !c) return QOR_ERR_GENERIC;
  // The box flag is off only while class_register runs. It is set afterwards without regard to its
  // earlier state, so each class passed here ends up with it.
  c->c_flags &= ~(t_qor_uint)QOR_CLASS_BOX;
  class_register(domain, c);
  c->c_flags |= QOR_CLASS_BOX;
  return QOR_ERR_NONE;
}

t_multigraph *patcherdomain_graph(t_object *x, t_symbol *domain) {
  t_object *p = patcher_of(x);
  return p && domain ? (t_multigraph *)object_findregistered(graph_namespace(p), domain) : nullptr;
}

t_multinode *patcherdomain_node_new(t_object *x, t_symbol *domain, t_qor_int inlets, t_qor_int outlets,
                                    t_multigraph **graph) {
  if (graph) *graph = nullptr;
  t_object *p = patcher_of(x);
  if (!x || !domain) return nullptr;
  // An object without a patcher still gets a node, just one that is in no graph; *graph is then
  // null. If a graph can't be allocated, the node is returned in the same way.
  t_multinode *node = multinode_new(inlets, outlets, x, 1);
  if (!node) return nullptr;
  t_multigraph *g = patcherdomain_graph(x, domain);
  if (!g && p) {
    g = multigraph_new(p, 1);
    if (g) object_register(graph_namespace(p), domain, g);
  }
  if (g) multigraph_add(g, node);
  if (graph) *graph = g;
  return node;
}

t_qor_err patcherdomain_node_free(t_object *x, t_symbol *domain, t_multinode *node) {
  if (!node) return QOR_ERR_NONE;
  // The node's own graph is preferred; the lookup by patcher and domain is the fallback.
  t_multigraph *g = node->graph ? node->graph : patcherdomain_graph(x, domain);
  if (g) {
    multigraph_remove(g, node);
    // With two nodes, freeing the first leaves the graph in place and freeing the second empties
    // it. It must then be unregistered before it is freed, or a lookup could return a dead graph.
    if (linklist_getsize(g->nodes) == 0) {
      object_unregister(g);  // the registration ends with the graph
      multigraph_free(g);
    }
  }
  multinode_free(node);
  return QOR_ERR_NONE;
}

t_qor_err patcherdomain_makeinlets(t_object *x, t_qor_int count, void ***array, t_qor_int *location) {
  if (!array) return QOR_ERR_GENERIC;
  *array = nullptr;
  // Inlet 0 has no proxy, so a count below 2 succeeds with a null array.
  if (count < 2) return QOR_ERR_NONE;
  void **a = new_array(count);
  if (!a) return QOR_ERR_OUT_OF_MEM;
  // Proxies are made from the highest inlet down, and inlet i is stored at i - 1. For a count of
  // 3, inlet 2 goes to a[1], inlet 1 to a[0], and a[2] holds the closing null.
  for (t_qor_int i = count - 1; i >= 1; i--) a[i - 1] = proxy_new(x, i, location);
  a[count - 1] = nullptr;
  *array = a;
  return QOR_ERR_NONE;
}

t_qor_err patcherdomain_makeoutlets(t_object *x, t_qor_int count, void ***array, const char *type) {
  if (!array) return QOR_ERR_GENERIC;
  *array = nullptr;
  if (count < 1) return QOR_ERR_NONE;
  // Each outlet has a slot here, so the closing null needs one more: a count of 2 takes three
  // entries.
  void **a = new_array(count + 1);
  if (!a) return QOR_ERR_OUT_OF_MEM;
  for (t_qor_int i = count - 1; i >= 0; i--) a[i] = outlet_new(x, type);
  a[count] = nullptr;
  *array = a;
  return QOR_ERR_NONE;
}

t_qor_err patcherdomain_inlets_resize(t_object *x, t_qor_int newcount, void ***array, t_qor_int oldcount) {
  if (!array) return QOR_ERR_GENERIC;
  if (newcount < 1) newcount = 1;
  if (oldcount < 1) oldcount = 1;
  void **old = *array;
  // Allocated before any proxy is deleted, so running out of memory leaves the old array and its
  // inlets unchanged.
  void **a = new_array(newcount);
  if (!a) return QOR_ERR_OUT_OF_MEM;
  const t_qor_int kept = newcount < oldcount ? newcount : oldcount;
  // Going from 4 inlets to 2 keeps inlet 1 and deletes 3, then 2; going from 2 to 4 keeps inlet 1
  // and appends 2 and 3. oldcount must match the array, since it is used to index it.
  for (t_qor_int i = 1; i < kept; i++) a[i - 1] = old ? old[i - 1] : nullptr;
  for (t_qor_int i = oldcount - 1; i >= newcount; i--)
    if (old && old[i - 1]) proxy_delete(old[i - 1]);
  for (t_qor_int i = oldcount; i < newcount; i++) a[i - 1] = proxy_append(x, i, nullptr);
  a[newcount - 1] = nullptr;
  if (old) sysmem_freeptr(old);
  *array = a;
  return QOR_ERR_NONE;
}

t_qor_err patcherdomain_outlets_resize(t_object *x, t_qor_int newcount, void ***array, t_qor_int oldcount,
                                       const char *type) {
  if (!array) return QOR_ERR_GENERIC;
  void **old = *array;
  // Zero outlets means no array at all, so *array becomes null instead of pointing to an empty
  // one.
  if (newcount <= 0) {
    for (t_qor_int i = oldcount - 1; i >= 0; i--)
      if (void *o = outlet_nth(x, i)) outlet_delete(o);
    if (old) sysmem_freeptr(old);
    *array = nullptr;
    return QOR_ERR_NONE;
  }
  void **a = new_array(newcount + 1);
  if (!a) return QOR_ERR_OUT_OF_MEM;
  const t_qor_int kept = newcount < oldcount ? newcount : oldcount;
  for (t_qor_int i = 0; i < kept; i++) a[i] = old ? old[i] : nullptr;
  // Surplus outlets are found by position on the object, not through the old array. Deleting from
  // the highest index down keeps the lower positions valid.
  for (t_qor_int i = oldcount - 1; i >= newcount; i--)
    if (void *o = outlet_nth(x, i)) outlet_delete(o);
  for (t_qor_int i = oldcount; i < newcount; i++) a[i] = outlet_append(x, nullptr, gensym(type ? type : ""));
  a[newcount] = nullptr;
  if (old) sysmem_freeptr(old);
  *array = a;
  return QOR_ERR_NONE;
}

t_qor_err patcherdomain_freeinlets(t_object *, void **array) {
  if (!array) return QOR_ERR_NONE;
  // The loop stops only at the closing null, which the make and resize functions above must
  // therefore always store.
  for (void **p = array; *p; p++) proxy_delete(*p);
  sysmem_freeptr(array);
  return QOR_ERR_NONE;
}

t_qor_err patcherdomain_freeoutlets(t_object *, void **array) {
  // Only the array is released; the outlets themselves are not deleted here.
  if (array) sysmem_freeptr(array);
  return QOR_ERR_NONE;
}

t_qor_int patcherdomain_simple_connectionaccept(t_object *source, t_object *destination, t_qor_int outlet,
                                                  t_qor_int inlet) {
  if (!source || !destination) return 0;
  // The source outlet decides the domain, and the destination is asked for a node in that same
  // domain. If either has none, the cord is refused.
  t_symbol *domain = domain_of(source, 1, outlet);
  t_multinode *from = node_of(source, domain, 1, outlet);
  t_multinode *to = from ? node_of(destination, domain, 0, inlet) : nullptr;
  if (!from || !to) return 0;
  // If the source can already be reached from the destination, the new cord would close a loop.
  // With A feeding B, a cord from B to A is refused because B descends from A.
  return multinode_hasdescendant(to, from) ? 0 : 1;
}

t_qor_err patcherdomain_simple_patchlineupdate(t_object *x, t_object *cord, t_qor_int updatetype, t_object *source,
                                               t_qor_int outlet, t_object *destination, t_qor_int inlet) {
  // Only the source's call acts; a call made for the destination returns at once, so one cord
  // changes the graph once.
  if (!x || x != source || !destination) return QOR_ERR_NONE;
  t_symbol *domain = domain_of(source, 1, outlet);
  t_multigraph *graph = (t_multigraph *)object_method(source, gensym("patcherdomain_getmultigraph"), domain);
  t_multinode *from = node_of(source, domain, 1, outlet);
  t_multinode *to = node_of(destination, domain, 0, inlet);
  if (!graph || !from || !to) return QOR_ERR_NONE;
  switch (updatetype) {
    case 0:
      multigraph_disconnect(graph, from, outlet, to, inlet);
      return QOR_ERR_NONE;
    case 1: {
      // A node without inlets has nothing to connect to, so this is reported and refused before
      // the graph is touched.
      if (inlet == 0 && to->numinlets == 0) {
        object_error(source, "%s inlet 0 ignored", object_classname(destination)->s_name);
        return QOR_ERR_GENERIC;
      }
      const t_qor_err err = multigraph_connect(graph, from, outlet, to, inlet, cord, 1);
      if (err) {
        object_error(source, "infinite loop connecting outlet %ld to (%s) inlet %ld", (long)outlet,
                     object_classname(destination)->s_name, (long)inlet);
        return err;
      }
      // The new edge is sorted in at once, so the outlet's edges keep the order of the cord
      // positions.
      sort_outlet(from, outlet);
      return QOR_ERR_NONE;
    }
    // No edge changes in this case; only the order of the outlet's edges is worked out again.
    case 2:
      sort_outlet(from, outlet);
      return QOR_ERR_NONE;
    default:
      return QOR_ERR_NONE;
  }
}

t_qor_int patcherdomain_patchline_cmpfn(void *a, void *b) {
  auto *ea = (t_multiedge *)a, *eb = (t_multiedge *)b;
  // An edge without an owning cord has no position, so it compares as not greater.
  if (!ea || !eb || !ea->owner || !eb->owner) return 0;
  double ax = 0, ay = 0, bx = 0, by = 0;
  jpatchline_get_endpoint((t_object *)ea->owner, &ax, &ay);
  jpatchline_get_endpoint((t_object *)eb->owner, &bx, &by);
  // Answers 1 when the first cord's endpoint lies farther right, or has the same x and a larger y.
  // For (120, 40) against (80, 90) it gives 1, and for equal points 0.
  return ax > bx || (ax == bx && ay > by);
}
