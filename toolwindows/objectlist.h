// The objects an inspector shows, and the attribute questions it asks of
// them. Reads come from the first entry, writes go to every entry in order;
// an "all" predicate is false for an empty list, an "any" predicate true
// when one entry answers yes.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

// Offers C callers one handle on a group of objects: build a list from pointers, atoms or boxes,
// compare or search it, then read, test or write attributes through it. Most questions exist
// twice, as object_attr_ functions for one object and as objectlist_ functions that apply them to
// entries. The functions that make a list set up the classes themselves. Since entries are
// borrowed, an object that goes away must be taken out of the list before the list is used again.
QOR_BEGIN_C

struct mclass;
// Named by tag alone, so users of this header need not include the headers that define these
// types.
struct dictionary;
struct hashtab;

// The object header comes first because instances come from object_alloc and are passed around as
// objects.
typedef struct objectlist {
  t_object ob;
  // Length of objects, never negative: objectlist_new clamps it and objectlist_remove lowers it
  // after finding an entry.
  int32_t count;
  t_object **objects;  // owned array of count entries (null when 0); the entries are not owned
} t_objectlist;

// A symbol where an object is needed (extension and class extra tables).
typedef struct symobj {
  // Its class is what tells a stored symbol from other objects when a table is read back.
  t_object ob;
  // The symbol pointer as given; nothing is copied.
  t_symbol *value;
} t_symobj;

// Makes the classes "objectlist" and "symobj" and the class tab table (once).
QOR_API void objectlist_initclass(void);
// Null until objectlist_initclass has run, as is the table below.
QOR_API struct mclass *objectlist_class(void);
// Class name to tab name, written by objectlist_savetabpreference.
QOR_API struct hashtab *objectlist_classtabs(void);

// ---- Creation and membership ------------------------------------------------
QOR_API t_objectlist *objectlist_new(t_qor_int count, t_object **objects);
// Each atom is read as an object whatever as_long says.
QOR_API t_objectlist *objectlist_new_fromatoms(t_qor_int count, t_atom *atoms, t_qor_int as_long);
// Makes a second list of the objects inside the boxes; the list of boxes is left unchanged and
// both need freeing.
QOR_API t_objectlist *objectlist_fromboxobjectlist(t_objectlist *boxes);
QOR_API void objectlist_free(t_objectlist *x);
QOR_API t_qor_int objectlist_count(t_objectlist *x);
// Null for a null or empty list, which the first-entry functions below use as their test.
QOR_API t_object *objectlist_getfirst(t_objectlist *x);
// Same entries in the same order; objectlist_matchlist is the form that ignores order.
QOR_API t_qor_int objectlist_same(t_objectlist *a, t_objectlist *b);
QOR_API t_qor_int objectlist_matchlist(t_objectlist *x, t_qor_int count, t_object **objects);
// Order counts here too, with the objects taken from atoms.
QOR_API t_qor_int objectlist_atom_sameobjects(t_objectlist *x, t_qor_int count, t_atom *atoms);
QOR_API t_qor_int objectlist_sameobjects(t_objectlist *x, t_qor_int count, t_object **objects);
QOR_API t_qor_int objectlist_contains(t_objectlist *x, t_object *o);
// Takes out one occurrence and does not free the object; an object not in the list changes
// nothing.
QOR_API void objectlist_remove(t_objectlist *x, t_object *o);
// Returns -1 if any argument is null, before writing the outputs.
QOR_API t_qor_err objectlist_toatoms(t_objectlist *x, t_qor_int *count, t_atom **atoms);
QOR_API t_qor_int objectlist_sameclass(t_objectlist *x);
// Null when the list is empty or its classes differ.
QOR_API t_symbol *objectlist_classname(t_objectlist *x);
QOR_API t_symbol *objectlist_objectname(t_objectlist *x);
// Names the object inside the box, or the box itself when it holds none or is marked not to be
// looked into.
QOR_API t_symbol *jinspector_objectname(t_object *box);
QOR_API t_symbol *jinspector_classname(t_object *o);

// ---- Notification and display -------------------------------------------------
QOR_API void objectlist_attach(t_objectlist *x, t_object *client);
// Pass the same client as to objectlist_attach.
QOR_API void objectlist_detach(t_objectlist *x, t_object *client);
QOR_API void objectlist_notify(t_objectlist *x, t_symbol *msg, void *data);
QOR_API void objectlist_redraw(t_objectlist *x);
QOR_API void objectlist_show(t_objectlist *x);

// ---- Symbols stored as objects ------------------------------------------------
QOR_API t_qor_err object_obex_store_symbol(t_object *o, t_symbol *key, t_symbol *s);
// On failure the result is -1 and *s is null; a null s is refused.
QOR_API t_qor_err object_obex_lookup_symbol(t_object *o, t_symbol *key, t_symbol **s);
QOR_API t_qor_err class_extra_store_symbol(struct mclass *c, t_symbol *key, t_symbol *s);
QOR_API t_qor_err class_extra_lookup_symbol(struct mclass *c, t_symbol *key, t_symbol **s);
// Does nothing unless all entries share a class.
QOR_API void objectlist_savetabpreference(t_objectlist *x, t_symbol *tab);

// ---- One object -----------------------------------------------------------------
// object_attr_hasdefault is the one of settings/defaults.h.
QOR_API t_qor_int object_attr_saveable(t_object *o, t_symbol *name);
// Gives the property's own value, so test for nonzero rather than for 1; a missing attribute gives
// 0.
QOR_API t_qor_int object_attr_frozen(t_object *o, t_symbol *name);
QOR_API t_qor_int object_attr_disabled(t_object *o, t_symbol *name);
QOR_API t_qor_int object_attr_jboxattr(t_object *o, t_symbol *name);
QOR_API t_qor_int object_attr_instanceattr(t_object *o, t_symbol *name);
QOR_API t_qor_int object_attr_basic(t_object *o, t_symbol *name);
// Marks an attribute that objectlist_getcommonboxattributes leaves out once several objects are
// shown.
QOR_API t_qor_int object_attr_unique(t_object *o, t_symbol *name);
// Needs a "parameter_enable" attribute on the object, whatever its value; the purgeable test below
// needs that value to be 0.
QOR_API t_qor_int object_attr_isparam(t_object *o, t_symbol *name);
QOR_API t_qor_int object_attr_params_purgeable(t_object *o, t_symbol *name);
QOR_API t_qor_int object_attr_inspectable(t_object *o, t_symbol *name);
QOR_API t_symbol *object_attr_getlabel(t_object *o, t_symbol *name);
// The editor kind: the attribute's "style" if it has one, otherwise a choice from its size and
// type.
QOR_API t_symbol *object_attr_geteditortype(t_object *o, t_symbol *name);
// 0 for not numeric or for several values, 1 for integers, 2 for floats.
QOR_API t_qor_int object_attr_numeric(t_object *o, t_symbol *name);
// The value's text: a new text the caller frees, or with no value a shared
// empty text (not to be freed), length 0 and result 0.
QOR_API t_qor_err object_attr_gettext_frozen(t_object *o, t_symbol *name, t_qor_int frozen, t_qor_int *length,
                                             char **text);
QOR_API t_qor_err object_attr_gettext(t_object *o, t_symbol *name, t_qor_int *length, char **text);
// Ask this before freeing a text from the functions above.
QOR_API t_qor_int object_attr_text_is_shared(const char *text);
QOR_API t_qor_err object_attr_getenumvals(t_object *o, t_symbol *name, t_qor_int *count, t_atom **atoms);
QOR_API t_qor_err object_attr_getenumenabled(t_object *o, t_symbol *name, t_qor_int *count, t_atom **atoms);
QOR_API t_qor_err object_attr_getunits(t_object *o, t_symbol *name, void *a, void *b);
// Sends "getunitsyms" to the object, while objectlist_attr_getunitsyms reads the "units" property
// of the attribute.
QOR_API t_qor_err object_attr_getunitsyms(t_object *o, t_symbol *name, t_qor_int *count, t_atom **atoms);
QOR_API t_qor_err object_attr_setunits(t_object *o, t_symbol *name, t_symbol *unit);
// 1 when the frozen and present values are equal, 0 when they differ or there is no frozen value.
QOR_API t_qor_int frozen_comparevalue(t_object *o, t_symbol *name);

// ---- Over the first entry -------------------------------------------------------
QOR_API t_object *objectlist_attr_get(t_objectlist *x, t_symbol *name);
QOR_API t_qor_err objectlist_attr_getvalueof(t_objectlist *x, t_symbol *name, t_qor_int *count, t_atom **atoms);
QOR_API char objectlist_attr_getchar(t_objectlist *x, t_symbol *name);
QOR_API t_symbol *objectlist_attr_getsym(t_objectlist *x, t_symbol *name);
QOR_API t_qor_float objectlist_attr_getfloat(t_objectlist *x, t_symbol *name);
QOR_API t_symbol *objectlist_attr_getlabel(t_objectlist *x, t_symbol *name);
QOR_API t_symbol *objectlist_attr_geteditortype(t_objectlist *x, t_symbol *name);
QOR_API t_qor_err objectlist_attr_getenumvals(t_objectlist *x, t_symbol *name, t_qor_int *count, t_atom **atoms);
QOR_API t_qor_err objectlist_attr_getenumenabled(t_objectlist *x, t_symbol *name, t_qor_int *count, t_atom **atoms);
// -1 for an empty list, otherwise 0.
QOR_API t_qor_err objectlist_attr_getunits(t_objectlist *x, t_symbol *name, void *a, void *b);
QOR_API t_qor_err objectlist_attr_getunitsyms(t_objectlist *x, t_symbol *name, t_qor_int *count, t_atom **atoms);
QOR_API t_qor_int objectlist_attr_usercanset(t_objectlist *x, t_symbol *name);
QOR_API t_qor_int objectlist_attr_canfreeze(t_objectlist *x, t_symbol *name);
QOR_API t_qor_int objectlist_attr_disabled(t_objectlist *x, t_symbol *name);
QOR_API t_qor_int objectlist_attr_instanceattr(t_objectlist *x, t_symbol *name);
QOR_API t_qor_int objectlist_attr_numeric(t_objectlist *x, t_symbol *name);
QOR_API t_qor_int objectlist_attr_isparam(t_objectlist *x, t_symbol *name);
QOR_API t_qor_int objectlist_params_purgeable(t_objectlist *x, t_symbol *name);
// Compares the first entry with its class prototype; unlike objectlist_attr_hasdefault it does not
// visit the others.
QOR_API t_qor_int objectlist_attr_hasdefault_deviating(t_objectlist *x, t_symbol *name);
QOR_API t_qor_err objectlist_attr_gettext(t_objectlist *x, t_symbol *name, t_qor_int *length, char **text);
QOR_API t_qor_err objectlist_attr_gettext_frozen(t_objectlist *x, t_symbol *name, t_qor_int *length, char **text);
// Null for an empty list; otherwise whatever the method returns.
QOR_API void *objectlist_method_cta(t_objectlist *x, t_symbol *msg, void *a, void *b, void *c);

// ---- Over all entries -------------------------------------------------------------
QOR_API t_qor_int objectlist_attr_hasdefault(t_objectlist *x, t_symbol *name);
// "Deviating" means that the value differs from the one it is compared with.
QOR_API t_qor_int objectlist_attr_hasnameddefault_deviating(t_objectlist *x, t_symbol *name);
QOR_API t_qor_int objectlist_attr_allsaveable(t_objectlist *x, t_symbol *name);
QOR_API t_qor_int objectlist_attr_allfrozen(t_objectlist *x, t_symbol *name);
QOR_API t_qor_int objectlist_attr_anyfrozen(t_objectlist *x, t_symbol *name);
QOR_API t_qor_int objectlist_attr_anyfrozen_deviating(t_objectlist *x, t_symbol *name);
QOR_API t_qor_int objectlist_attr_alljboxattr(t_objectlist *x, t_symbol *name);
QOR_API t_qor_int objectlist_attr_allbasic(t_objectlist *x, t_symbol *name);

// ---- Common attributes (new name arrays the caller frees) ---------------------------
QOR_API t_qor_err objectlist_getcommonboxattributes(t_objectlist *x, t_qor_int *count, t_symbol ***names);
// Empty unless all entries share a class; the box form above accepts mixed classes.
QOR_API t_qor_err objectlist_getcommonobjattributes(t_objectlist *x, t_qor_int *count, t_symbol ***names);

// ---- Updates ----------------------------------------------------------------------
QOR_API t_qor_err objectlist_attr_setvalueof(t_objectlist *x, t_symbol *name, t_qor_int count, t_atom *atoms);
// Hands all entries to the controller in one call, where objectlist_attr_setvalueof writes them
// one by one.
QOR_API t_qor_err objectlist_setattr(t_objectlist *x, t_symbol *name, t_object *controller, t_qor_int count,
                                     t_atom *atoms);
QOR_API t_qor_err objectlist_apply(t_objectlist *x, t_symbol *name, struct dictionary *d);
// Returns the attribute made for the first entry, or null if that one failed, even when others
// succeeded.
QOR_API t_object *objectlist_addattr(t_objectlist *x, t_symbol *name, t_symbol *type, t_qor_int flags, t_qor_int count,
                                     t_atom *atoms);
QOR_API void objectlist_deleteattr(t_objectlist *x, t_symbol *name);
QOR_API void objectlist_freeze(t_objectlist *x, t_symbol *name, t_qor_int on);
// Entries where the attribute is not frozen keep their value.
QOR_API void objectlist_attr_settofrozenvalue(t_objectlist *x, t_symbol *name);
QOR_API void objectlist_attr_setunits(t_objectlist *x, t_symbol *name, t_symbol *unit);

QOR_END_C
