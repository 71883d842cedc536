// What the patcher model and the floors above use of the reference pages,
// which docs/ defines.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Creates the reference cache (object-system start-up).
QOR_API void object_refpage_init(void);
// Frees the reference cache and lists (first step of the shutdown).
QOR_API void object_refpage_free(void);

// The name of a class's reference page: its help name from the name table
// when it has one, "patcher" for "jpatcher", else the name itself.
QOR_API t_symbol *object_refpage_objname2objname(t_symbol *name);

struct dictionary;

// The reference information of a class in a namespace (arguments,
// attributes, digest, description), or null. No reference pages are read in
// this edition: always null.
QOR_API struct dictionary *object_refpage_get_class_info_fromclassname_ex(t_symbol *name_space, t_symbol *classname);

struct linklist;
struct messlist;
struct mclass;

// Bits of object_refpage_messlist's flags.
enum {
  QOR_REFPAGE_INTERFACE = 0x1,  // interface object: filter its machinery messages
  QOR_REFPAGE_MATRIX = 0x2,     // matrix-family object: its library's tests and state messages
  QOR_REFPAGE_DIRECTCALL = 0x4, // also the direct-call methods users may send
  QOR_REFPAGE_STATE = 0x8,      // keep the state messages
};

// Appends to *list (made when null) the documented entries of a message list
// of count entries (the first describes the class), each selector once. The
// list holds the entries themselves: release it with linklist_chuck.
// -1 when the message list, count or list pointer is missing.
QOR_API t_qor_err object_refpage_messlist(struct mclass *c, t_object *x, struct messlist *mess, t_qor_int count,
                                          struct linklist **list, t_qor_int flags);

QOR_END_C
