// Drags inside the program: the dragged items, the drop actions that
// receivers offer, the choice and run of one action on the drop, colour
// drags, and the helpers that make boxes at the drop point. Defined in
// toolwindows/ (the toolkit side of starting a drag in patcherview/).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct linklist;
struct dictionary;

// Finds the toolkit component that shows a dragged object, or null.
typedef void *(*t_jdrag_finder)(t_object *object);

// A drag without items or actions.
QOR_API t_object *jdrag_new(void);
QOR_API void jdrag_initclass(void);
// Appends an item: the dragged object (its "dragrole" attribute says what it
// is, "getname" names it) and the finder of its component (may be null).
QOR_API void jdrag_addsource(t_object *drag, t_object *object, t_jdrag_finder finder);
QOR_API t_qor_int jdrag_itemcount(t_object *drag);
// The component the item's finder answers, or null without a finder.
QOR_API void *jdrag_finditemcomponent(t_object *drag, t_qor_int index);
// The component the drag started from, or null until it starts.
QOR_API void *jdrag_getsourcecomponent(t_object *drag);
QOR_API void jdrag_setsourcecomponent(t_object *drag, void *component);

// The description a toolkit drag carries: the drag's identity in lower-case
// hexadecimal, in a buffer shared by the drag texts (valid until the next
// call); null for anything that is not a drag.
QOR_API const char *jdrag_tostring(t_object *drag);
// The existing drag a description names, or null for any other text.
QOR_API t_object *jdrag_fromstring(const char *text);
// The description of the shared drag of a colour (components 0 to 1).
QOR_API const char *jdrag_color_tostring(double red, double green, double blue, double alpha);
// Starts a toolkit drag of the items from the view's window.
QOR_API void jdrag_start(t_object *drag, t_object *view);

// Offers a drop action: on the drop, message goes to the receiver with
// (drag, item index, view, argument). The description may hold one "%s",
// the first item's name in the drop menu.
QOR_API void jdrag_add(t_object *drag, t_object *object, t_symbol *message, const char *description, void *argument);
// The standard offers for a file dropped on an interface box, or on an
// object that is not one: read it with message, or connect a message box.
QOR_API void jdrag_box_add(t_object *drag, t_object *box, t_symbol *message);
QOR_API void jdrag_object_add(t_object *drag, t_object *object, t_symbol *message);
// Drops the offers made so far.
QOR_API void jdrag_clearactions(t_object *drag);
QOR_API t_qor_int jdrag_getoffercount(t_object *drag);
// The description of offer i, or null.
QOR_API const char *jdrag_getofferlabel(t_object *drag, t_qor_int i);

// 1 when the items carry the role (flags bit 0 clear: all of them; set: one
// is enough); 0 without items.
QOR_API t_qor_int jdrag_matchdragrole(t_object *drag, t_symbol *role, t_qor_int flags);
// The same for any attribute of the items' objects and one atom value.
QOR_API t_qor_int jdrag_matchproperty(t_object *drag, t_symbol *attribute, t_atom *value, t_qor_int flags);
// The items' names as a new array of symbols; the caller frees it.
QOR_API t_qor_err jdrag_attribute_getnames(t_object *drag, t_qor_int *count, t_symbol ***names);
QOR_API t_object *jdrag_getobject(t_object *drag, t_qor_int index);
// The name of an item in a shared buffer (the empty text when none); with
// quote, a name holding a blank in double quotes (escaped quotes with escaped).
QOR_API const char *jdrag_getitemstring(t_object *drag, t_qor_int index, t_qor_int quote, t_qor_int escaped);
// The item's name without its folder and its patcher-file suffix, or null.
QOR_API t_symbol *jdrag_getitemsymbol(t_object *drag, t_qor_int index);
QOR_API void jdrag_setboxlocation(t_object *drag, t_object *box);
QOR_API void jdrag_getlocation(t_object *drag, t_object *view, double *x, double *y);
// The drop point on the screen ("setglobalcoords").
QOR_API void jdrag_getglobalcoords(t_object *drag, t_qor_int *x, t_qor_int *y);

// Boxes made at the drop point (40 pixels above a target box instead), or
// null. The dictionary passes to jdrag_createobject.
QOR_API t_object *jdrag_createobject(t_object *drag, t_object *view, struct dictionary *description,
                                     t_qor_int index);
QOR_API t_object *jdrag_createmessage(t_object *drag, t_object *view, t_symbol *selector, t_qor_int count,
                                      t_atom *atoms);
QOR_API t_object *jdrag_createnewobj(t_object *drag, t_object *view, const char *classtext, const char *argtext);

// Runs the chosen action for every item: the only one; of two the first, or
// the second with Option held; of three or more the one picked from a menu
// at the drop's screen point (dismissed: none). 0, or -1 without actions.
QOR_API t_qor_err jdrag_process_drop(t_object *drag, t_object *receiver, t_object *view, t_symbol *message,
                                     double x, double y);

// One entry of an inquiry list: a role an object tested and the message of
// the action it then offered (the empty symbol when none).
typedef struct _jdrag_queryitem {
  t_symbol *name;
  t_symbol *action;
} t_jdrag_queryitem;

// The entries an object's "getfilesquery" (t_linklist **out) fills in, else
// the roles its "acceptsdrag_unlocked" tests; null when none.
QOR_API struct linklist *jdrag_inquire(t_object *object);
QOR_API void jdrag_freeinquirylist(struct linklist *list);

QOR_END_C
