// What the palette's model, start-up and view files share.
#pragma once

#include "docs/objectpalette.h"

// The item of the category that creates the action (its index to *index).
struct dictionary *objectpalette_category_matchaction(t_palettecategory *c, t_symbol *action, t_qor_int *index);
// The shown icon box whose "palette_action" is the action, or null.
t_object *objectpalette_objectlist_matchaction(t_objectpalette *x, t_symbol *action);
// The icon box's hidden "palette_protocount", added when missing.
void objectpalette_setprotocount(t_object *box, t_qor_int count);
// Frees the category's prototype items and empties its list.
void palettecategory_clearprototypes(t_palettecategory *c);
// The messages the holder sends, on the palette's class.
void objectpalette_addmessages(struct mclass *c);
// Copies the atom array under fromkey to the other dictionary under tokey;
// true when there was one.
t_qor_int objectpalette_copyimage(struct dictionary *from, t_symbol *fromkey, struct dictionary *to, t_symbol *tokey);
