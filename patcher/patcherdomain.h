// Patcher domains: patchers whose boxes describe a dataflow graph. The
// objects of a domain come from a class namespace of their own and each keeps
// a node in a multigraph (one per patcher and domain) that mirrors the patch
// cords; cords that would close a cycle are refused. External object bundles
// call these from their constructors, destructors and cord handlers.
//
// Every object of a domain answers, called directly:
//   "patcherdomain_getdomain" (direction: 1 outlet, 0 inlet; index) -> t_symbol *
//   "patcherdomain_getmultigraph" (domain) -> t_multigraph *
//   "patcherdomain_getmultinode" (domain, direction, index) -> t_multinode *
#pragma once

#include "core/objects/class.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/multigraph.h"

QOR_BEGIN_C

// Makes and registers the domain's class factory (when an argument is given
// and none exists) and copies "newobj" and "comment" from "box" into the
// domain once. The class found when already set up, else the last copy's result.
QOR_API void *patcherdomain_namespace_init(t_symbol *domain, void *factoryargument);
// Registers the class in the domain; it ends flagged as a box class.
QOR_API t_qor_err patcherdomain_class_register(t_symbol *domain, t_class *c);

// The object's node in its patcher's graph for the domain, the graph made
// with the first node and freed (and unregistered) with the last.
QOR_API t_multinode *patcherdomain_node_new(t_object *x, t_symbol *domain, t_qor_int inlets, t_qor_int outlets,
                                            t_multigraph **graph);
QOR_API t_multigraph *patcherdomain_graph(t_object *x, t_symbol *domain);
QOR_API t_qor_err patcherdomain_node_free(t_object *x, t_symbol *domain, t_multinode *node);

// Inlet arrays hold the proxies of inlets 1 and up (proxy i at i - 1);
// outlet arrays the outlets (outlet i at i). Both end with a null.
QOR_API t_qor_err patcherdomain_makeinlets(t_object *x, t_qor_int count, void ***array, t_qor_int *location);
QOR_API t_qor_err patcherdomain_makeoutlets(t_object *x, t_qor_int count, void ***array, const char *type);
QOR_API t_qor_err patcherdomain_inlets_resize(t_object *x, t_qor_int newcount, void ***array, t_qor_int oldcount);
QOR_API t_qor_err patcherdomain_outlets_resize(t_object *x, t_qor_int newcount, void ***array, t_qor_int oldcount,
                                               const char *type);
QOR_API t_qor_err patcherdomain_freeinlets(t_object *x, void **array);
QOR_API t_qor_err patcherdomain_freeoutlets(t_object *x, void **array);

// 1 when connecting would not close a cycle, else 0.
QOR_API t_qor_int patcherdomain_simple_connectionaccept(t_object *source, t_object *destination,
                                                          t_qor_int outlet, t_qor_int inlet);
// Keeps the graph in step with a cord: updatetype 1 connect, 0 disconnect,
// 2 order changed. Only the call on the source object acts.
QOR_API t_qor_err patcherdomain_simple_patchlineupdate(t_object *x, t_object *cord, t_qor_int updatetype,
                                                       t_object *source, t_qor_int outlet, t_object *destination,
                                                       t_qor_int inlet);
// Nonzero when edge a goes before edge b: its cord ends further right, or at
// the same x further down.
QOR_API t_qor_int patcherdomain_patchline_cmpfn(void *a, void *b);

QOR_END_C
