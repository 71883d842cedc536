// What the patcher model, the floors above and external objects use of the
// reference pages: documented messages, the undocumented tests, help names
// and class information.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The name of a class's reference page: its help name from the name table
// when it has one, "patcher" for "jpatcher", else the name itself.
QOR_API t_symbol *object_refpage_objname2objname(t_symbol *name);

struct dictionary;

// The class information of a class (arguments, attributes, digest,
// description): no class information is kept, so these answer null unless a
// source is set, and callers show their own text for a missing description.
QOR_API struct dictionary *object_refpage_get_class_info_fromclassname_ex(t_symbol *name_space, t_symbol *classname);
// A source that answers the two look-ups above in place of the empty default
// (null: none); the dictionaries stay the source's.
typedef struct dictionary *(*t_refpage_classinfo_source)(t_symbol *name_space, t_symbol *classname);
QOR_API void object_refpage_set_class_info_source(t_refpage_classinfo_source source);
QOR_API struct dictionary *object_refpage_get_class_info_fromclassname(t_symbol *classname);
QOR_API struct dictionary *object_refpage_get_class_info(t_object *x);
QOR_API struct dictionary *object_refpage_get_fallback_dictionary_item(t_object *x);
// Finds no help file: fills nothing.
QOR_API void object_gethelpfilename(t_object *x, char *filename, short *path);

// 1 when a method or attribute description has a nonzero "undocumented" or
// "obsolete" attribute, or its "undocumentedfor" list (at most 32 symbols)
// holds the help name the object gives through "helpname"; else 0.
QOR_API t_qor_int object_refpage_method_is_undocumented(t_object *x, t_object *description);
// 1 when the description's "groupreference" attribute is nonzero.
QOR_API t_qor_int object_refpage_method_is_groupreference(t_object *x, t_object *description);

struct linklist;
struct messlist;
struct mclass;

// Bits of object_refpage_messlist's flags.
enum {
  QOR_REFPAGE_INTERFACE = 0x1,    // interface object: filter its machinery messages
  QOR_REFPAGE_MATRIX = 0x2,       // matrix-family object: its library's tests and group rules
  QOR_REFPAGE_DIRECTCALL = 0x4,   // also the direct-call methods users may send
  QOR_REFPAGE_STATE = 0x8,        // keep the state messages
  QOR_REFPAGE_IS3D = 0x10,        // the wrapped class draws in 3D
  QOR_REFPAGE_ISMOP = 0x20,       // the wrapped class is a matrix operator
  QOR_REFPAGE_KEEP3D = 0x40,      // keep the 3D group messages
  QOR_REFPAGE_KEEPMOP = 0x80,     // keep the matrix-operator group messages
  QOR_REFPAGE_GROUPONLY = 0x100,  // keep only group messages
};

// True when the entry is machinery that is never documented; interface
// filters the messages every interface object has as well.
QOR_API t_qor_int object_refpage_filter_message(t_object *x, struct messlist *entry, t_qor_int interface);

// Appends to *list (made when null) the documented entries of a message list
// of count entries (the first describes the class), each selector once. The
// list holds the entries themselves: release it with linklist_chuck.
// -1 when the message list, count or list pointer is missing.
QOR_API t_qor_err object_refpage_messlist(struct mclass *c, t_object *x, struct messlist *mess, t_qor_int count,
                                          struct linklist **list, t_qor_int flags);
// The entry of the list whose selector is s, or null.
QOR_API struct messlist *object_refpage_find_by_messlistsym(struct linklist *list, t_symbol *s);

QOR_END_C
