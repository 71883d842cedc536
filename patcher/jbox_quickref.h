// The box quick reference: the list of what a box and its object understand,
// its pop-up menu, the view's attribute and message submenus, the boxes made
// from an item, and the object list.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

// Room the callers give a list (entries over every call for one pair of arrays).
#define QOR_QUICKREF_MAX 512

// Bits of the list builder's flags.
enum {
  QOR_QUICKREF_UNSETTABLE = 0x1, // also attributes users cannot set
  QOR_QUICKREF_SPACERS = 0x2,    // a spacer before each header
  QOR_QUICKREF_TEXTFLAG = 0x4,   // passed on to the attributes' text
  QOR_QUICKREF_BOXATTRS = 0x8,   // also box attributes
  QOR_QUICKREF_HEADERS = 0x10,   // section headers and indented items
  QOR_QUICKREF_MESSAGES = 0x20,
  QOR_QUICKREF_ATTRS = 0x40,
  QOR_QUICKREF_ICONS = 0x80,     // switches and colours as icons
  QOR_QUICKREF_TYPED = 0x100,    // type, array size and "val = " in the text
};

// Appends entries to names and icons from index *count; *count is the new total.
QOR_API void object_obex_quickref_extended(t_object *obj, t_qor_int flags, t_qor_int *count, t_symbol **names,
                                           t_jsurface **icons);
QOR_API t_symbol *attr2qortype(t_symbol *type);
QOR_API t_jsurface *jbox_quickref_makecoloricon(t_jrgba colour);

// Builds, shows and acts on the menu over inlet (0: leftmost); flags bit 0:
// the box's own items too, bit 1: spacers.
QOR_API void jbox_quickref_show(t_object *x, t_object *view, t_qor_int flags, t_qor_int inlet);
// Hover in the view's submenus; kind "attributes" or "methods".
QOR_API void jbox_quickref_trackitem(t_object *x, t_symbol *text, t_symbol *kind, void *item);
QOR_API void jbox_objectlist_show(t_object *x, t_object *view);
// New arrays (sysmem_freeptr) of the held object's attributes or messages;
// colour swatches among the icons are the caller's, checkbox images are shared.
QOR_API void jbox_quickref_enumerate_attributes(t_object *x, t_qor_int *count, t_symbol ***names,
                                                t_jsurface ***icons);
QOR_API void jbox_quickref_enumerate_messages(t_object *x, t_qor_int *count, t_symbol ***names);
QOR_API void jbox_quickref_action(t_object *x, t_object *view, t_symbol *text);
// Makes the box that sends selector to inlet of x, 30 above x; the box or null.
QOR_API t_object *jbox_quickref_makeobject(t_object *x, t_object *view, t_qor_int inlet, t_symbol *selector);

QOR_END_C
