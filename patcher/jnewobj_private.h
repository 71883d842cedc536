// Shared pieces of the object box's files.
#pragma once

#include "core/objects/qor_types.h"
#include "patcher/jnewobj.h"

struct dictionary;

struct jnewobj_symbols {
  t_symbol *box, *nobox, *jpatcher, *jbogus, *patcher, *p, *poundB, *poundD, *poundN, *poundP, *save, *save2,
      *donewobj, *noeval, *arguments, *imbed, *saved_object_attributes, *frozen_object_attributes,
      *saved_attribute_attributes, *editwhenunlocked, *dblclick, *mousedoubleclick, *text, *qorclass, *id,
      *patching_rect, *presentation_rect, *patching_position, *presentation_position, *boxtext, *gettextptr,
      *appendtodictionary, *attr_attr_save, *frozen_text, *vol;
};
const jnewobj_symbols &jnewobj_sym();

// Return ends the edit of an object box instead of breaking the line.
extern char g_qor_newobj_return_enters;

// The first text atom when it is a symbol, else null.
t_symbol *jnewobj_firstword(t_jbox *b);
bool jnewobj_issubpatcherword(t_symbol *s);
// When the first word names an interface class (case ignored, in the
// patcher's class namespace, which *ns receives), frees x and answers the
// box of that class made in its place; else null.
t_object *jnewobj_interfacesubstitute(t_jnewobj *x, struct dictionary *d, t_symbol **ns);
