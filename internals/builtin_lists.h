// Constructors of the built-in list, routing, print and error objects, as the
// built-in object table calls them.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Any arguments: the name the object was made under, then the arguments.
QOR_API void *pack_new(t_symbol *s, long argc, t_atom *argv);     // "pack", "list"
QOR_API void *unpack_new(t_symbol *s, long argc, t_atom *argv);   // "unpack"
QOR_API void *trigger_new(t_symbol *s, long argc, t_atom *argv);  // "trigger", "t"
QOR_API void *route_new(t_symbol *s, long argc, t_atom *argv);    // "route", "routepass"
QOR_API void *symroute_new(t_symbol *s, long argc, t_atom *argv); // "messfilt"
QOR_API void *select_new(t_symbol *s, long argc, t_atom *argv);   // "select", "sel"
QOR_API void *print_new(t_symbol *s, long argc, t_atom *argv);    // "print"

// Optional outlet (input) count and optional open outlet (input).
QOR_API void *gate_new(t_qor_int count, t_qor_int open);    // "gate"
QOR_API void *switch_new(t_qor_int count, t_qor_int open);  // "switch"
// Optional result-outlet count and optional receiver name.
QOR_API void *grab_new(t_qor_int count, t_symbol *name);  // "grab"
// Optional symbol: any non-empty one allows duplicates.
QOR_API void *bag_new(t_symbol *dups);  // "bag"
// Optional listening switch.
QOR_API void *errorobj_new(t_qor_int listen);  // "error"

// Registers the "print" class in the "box" namespace.
QOR_API void print_initclass(void);

QOR_END_C
