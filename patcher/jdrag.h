// Drags of items into a patcher: the items and their role, the drop offers
// that receivers add, and performing the chosen offer.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct linklist;
struct dictionary;

// A drag of count items of one role ("attribute", "message", "prototype",
// "color", ...): names, and objects carried (either array may be null).
QOR_API t_object *jdrag_new(t_symbol *role, t_qor_int count, t_symbol **names, t_object **objects);
// A drag that only asks what a receiver accepts: role matches are recorded and answered 1.
QOR_API t_object *jdrag_new_inquiry(void);

// Offers a drop action: on the drop, selector goes to target with
// (drag, item index, view, arg).
QOR_API void jdrag_add(t_object *drag, t_object *target, t_symbol *selector, const char *label, void *arg);
QOR_API t_qor_int jdrag_getoffercount(t_object *drag);
// The label of offer i, or null.
QOR_API const char *jdrag_getofferlabel(t_object *drag, t_qor_int i);
QOR_API t_qor_int jdrag_matchdragrole(t_object *drag, t_symbol *role, t_qor_int flags);
// The item names as a new array of symbols; the caller frees it.
QOR_API t_qor_err jdrag_attribute_getnames(t_object *drag, t_qor_int *count, t_symbol ***names);
QOR_API t_object *jdrag_getobject(t_object *drag, t_qor_int index);
// The item's name without its folder and its file-type suffix, or null.
QOR_API t_symbol *jdrag_getitemsymbol(t_object *drag, t_qor_int index);
QOR_API void jdrag_setboxlocation(t_object *drag, t_object *box);
// A message box with selector and atoms at the drop point, or null.
QOR_API t_object *jdrag_createmessage(t_object *drag, t_object *view, t_symbol *selector, t_qor_int count,
                                      t_atom *atoms);
// Boxes made at the drop point of the drop in progress (in the view's
// patcher, else the receiver's), or null. The description (the box's
// attributes) passes to jdrag_createobject; the object box's text is
// classtext, a blank and argtext.
QOR_API t_object *jdrag_createobject(t_object *drag, t_object *view, struct dictionary *description,
                                     t_qor_int index);
QOR_API t_object *jdrag_createnewobj(t_object *drag, t_object *view, const char *classtext, const char *argtext);
QOR_API void jdrag_getlocation(t_object *drag, t_object *view, double *x, double *y);
// Runs the chosen offer for every item: the first; the second with the
// option key held; with three or more, the one picked from a menu of their
// labels at the drop's screen point (dismissed: none). 0, or -1 with none.
QOR_API t_qor_err jdrag_process_drop(t_object *drag, t_object *receiver, t_object *view, t_symbol *action,
                                     double x, double y);
// One entry of an inquiry list: a query or role name and its drop action
// (the empty symbol for a role); the list owns its entries.
typedef struct _jdrag_queryitem {
  t_symbol *name;
  t_symbol *action;
} t_jdrag_queryitem;

// The query items an object's "getfilesquery" (t_linklist **out) fills in,
// else the roles its "acceptsdrag_unlocked" asks about; null when none.
QOR_API struct linklist *jdrag_inquire(t_object *object);
QOR_API void jdrag_freeinquirylist(struct linklist *list);

// The text that names a drag in a toolkit drag description, and the drag it
// names: null for any other text or a drag no longer alive.
QOR_API t_symbol *jdrag_tostring(t_object *drag);
QOR_API t_object *jdrag_fromstring(const char *text);
// The drop point on the screen that "setglobalcoords" stored.
QOR_API void jdrag_getglobalcoords(t_object *drag, t_qor_int *x, t_qor_int *y);

QOR_END_C
