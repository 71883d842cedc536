// The object box ("newobj", alias "newex"): a box whose text names a class
// and its arguments; the object made from the text is its held object.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jbox.h"

QOR_BEGIN_C

struct dictionary;

typedef struct _jnewobj {
  t_jbox j_box;
  t_jrgba j_bgcolor;
} t_jnewobj;

// Registers "newobj" (and "newex") in the "box" namespace.
QOR_API void jnewobj_initclass(void);
QOR_API struct mclass *jnewobj_class(void);  // null before jnewobj_initclass

// Constructor: argv carries the box dictionary. The object box, the box of
// an interface class typed into it, or null without a dictionary.
QOR_API t_jnewobj *jnewobj_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void jnewobj_free(t_jnewobj *x);

// End of a text edit: the held object takes the new arguments when it can
// (same class with the in-place flag, or a renamed subpatcher); otherwise the
// box is built again from the text, keeping its id and the cords that fit.
QOR_API void jnewobj_enter(t_jnewobj *x);
// Adds the held object's saved state to the box dictionary d.
QOR_API void jnewobj_jsave(t_jnewobj *x, struct dictionary *d);
// The name under which the console lists the box's messages.
QOR_API t_symbol *jnewobj_postname(t_jnewobj *x, t_symbol **name);
QOR_API void jnewobj_getdrawparams(t_jnewobj *x, t_object *view, t_jboxdrawparams *params);
// Box colour from the box palette (outside 0..15: entry 0).
QOR_API void jnewobj_color(t_jnewobj *x, t_qor_int index);
// Fills a box dictionary from the old text form "x y width font text...".
QOR_API t_qor_err jnewobj_stdargs(struct dictionary *d, t_symbol *classname, long argc, t_atom *argv);

// Class flag of a held object that takes a retyped text with the same class
// name itself.
#define JNEWOBJ_CLASS_EDITINPLACE 0x80000

QOR_END_C
