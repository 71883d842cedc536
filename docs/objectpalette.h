// The object palette's model: categories of palette items (dictionaries
// copied from the boxes of palette files), their sort order and Recent.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct dictionary;
struct linklist;

typedef struct _palettecategory {
  t_object c_ob;
  t_symbol *name;
  struct linklist *items;  // in display order, held
  t_qor_int prototypes;    // 1: the prototypes of the class named
} t_palettecategory;

typedef struct _objectpalette {
  t_object p_ob;
  t_qor_int itemcount;
  struct linklist *categories;  // "All", "Recent", then by first mention
  t_palettecategory *allcategory;
  t_palettecategory *recentcategory;
  t_symbol *currentcategory;
} t_objectpalette;

// A palette with its empty "All" and "Recent" categories; the caller frees
// it with object_free (the items it was given stay the caller's).
QOR_API t_objectpalette *objectpalette_new(void);
// Files each item (an A_OBJ atom of a dictionary) into "All" and into each
// category its "palette_category" names, made when missing.
QOR_API void objectpalette_append(t_objectpalette *x, t_qor_int ac, t_atom *av);
QOR_API t_palettecategory *objectpalette_addcategory(t_objectpalette *x, t_symbol *name, t_qor_int prototypes);
// "All" for "All"; else the first category of that name, made with create.
QOR_API t_palettecategory *objectpalette_findcategory(t_objectpalette *x, t_symbol *name, t_qor_int prototypes,
                                                      t_qor_int create);
// Moves the item of "All" that creates the class to the front of Recent.
QOR_API void objectpalette_addrecent(t_objectpalette *x, t_symbol *classname);
QOR_API t_qor_int objectpalette_numcategories(t_objectpalette *x);
QOR_API t_qor_int objectpalette_objincategory(t_objectpalette *x, struct dictionary *item, t_symbol *category);
// Inserts the item before the first item it sorts before.
QOR_API void palettecategory_append(t_palettecategory *c, struct dictionary *item);
// True when item a goes before item b.
QOR_API t_qor_int palettecategory_checkinsert(struct dictionary *a, struct dictionary *b);

QOR_END_C
