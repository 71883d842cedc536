// The object palette: categories of palette items (dictionaries copied from
// the boxes of palette files), their sort order, Recent and the prototype
// categories; the layout model; the palette patcher with its tab and icon
// boxes, answering the messages of the holder that shows it.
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
  struct linklist *currentitems;  // the icon boxes shown, in display order
  t_symbol *currentcategory;
  t_object *palettepatcher;
  double paletterect[4];   // x, y, width, height
  double icondimensions[4];
  double iconspacing[4];   // left and top margin first
  double labelmargin[4];
  t_symbol *labelfontname;
  double labelfontsize;
  double labelcolor[4], labeltextcolor[4], palettecolor[4];
  t_object *tabbox;
  double iconsize, columnstep, rowstep;
  t_qor_int columns;
  char typeaheadrestart;
  t_qor_int lastkeytime;   // milliseconds
  short typeaheadlength;
  char typeahead[129];
  char prototypemode;      // 1 while a prototype category is shown
  t_symbol *savedcategory; // shown again when the holder closes after Recent
} t_objectpalette;

// Key codes the palette acts on.
enum {
  QOR_PALETTE_KEY_UP = -9,
  QOR_PALETTE_KEY_DOWN = -10,
  QOR_PALETTE_KEY_LEFT = -11,
  QOR_PALETTE_KEY_RIGHT = -12,
};

// The object explorer's option to always make a new object box (off).
QOR_API extern t_qor_int g_explorer_createobjectbox;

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

// The grid for n icons in the palette rectangle: columns, steps, icon size.
QOR_API void objectpalette_calcspacing(t_objectpalette *x, t_qor_int n);
// The place of icon i in the grid (x, y, width, height).
QOR_API void objectpalette_calcobjrect(t_objectpalette *x, t_qor_int i, double *rect);
// The icon an arrow key moves to among count icons from current (-1: none);
// a move out of the grid keeps current.
QOR_API t_qor_int objectpalette_getadjacent(t_objectpalette *x, t_qor_int current, t_qor_int count, t_qor_int key);
// A key's type-ahead step at the time now (milliseconds): the text typed so
// far, started anew after a pause of more than a second. Answers whether the
// key was a printable character added to the text.
QOR_API t_qor_int objectpalette_typeahead_key(t_objectpalette *x, t_qor_int key, t_qor_int now);
// True when the candidate caption matches the typed text better than best.
QOR_API t_qor_int objectpalette_captionmatch(const char *typed, const char *best, const char *candidate);
// The index of the caption that matches the typed text best (null captions
// are passed over), or -1 when none does or the best one does not start
// with the typed text's first character.
QOR_API t_qor_int objectpalette_stringsearch(t_objectpalette *x, t_qor_int count, const char *const *captions);

// ---- Start-up: palette files, the layout model, prototypes ----------------
// Once: the classes, the key tables and the palette bound to
// "__objectpalette__" (the same palette on later calls).
QOR_API t_objectpalette *objectpalette_init(void);
// Files the items of every JSON file of the "object-palettes" folder, reads
// the layout model, adds the prototype categories and makes the palette
// patcher, which it answers (the palette goes to *palette). Later calls
// answer the same patcher.
QOR_API t_object *objectpalette_startup(t_objectpalette **palette, const double *prefrect);
// Reads "palette-model.json" of the "models" folder; the preference
// rectangle is used unless it is 0 wide and 0 high.
QOR_API void objectpalette_getmodel(t_objectpalette *x, const double *prefrect);
// The items of a patcher document's boxes carrying the palette file keys
// (new dictionaries in a new array, the caller's).
QOR_API t_qor_err objectpalette_query(struct dictionary *d, t_qor_int *count, t_atom **items);
// The prototype category of the class: its own item, then its prototypes.
QOR_API void objectpalette_appendprototypes(t_objectpalette *x, t_symbol *classname);
QOR_API void objectpalette_addprototypes(t_objectpalette *x);
// "updateprototypes": the class's prototype items made again.
QOR_API void objectpalette_updateprototypes(t_objectpalette *x, t_symbol *classname);

// ---- The view --------------------------------------------------------------
// The palette patcher with the "All" icons and the tab box.
QOR_API t_object *objectpalette_make(t_objectpalette *x);
QOR_API void objectpalette_buildcategory(t_objectpalette *x, t_symbol *name, t_object *patcher);
QOR_API void objectpalette_clearcategory(t_objectpalette *x, t_object *patcher);
// Frees the box when it is an icon or a comment (never the tab).
QOR_API void objectpalette_clearobject(t_objectpalette *x, t_object *box);
// The grid made again for the shown icons in the palette rectangle, the
// icons and the tab moved to their places.
QOR_API void objectpalette_resize(t_objectpalette *x);
// Layout helpers beside the grid (x, y, width, height); the view uses only
// the tab's: the tab strip, a category tab by index, an icon's label.
QOR_API void objectpalette_calctabrect(t_objectpalette *x, double *rect);
QOR_API void objectpalette_calccattabrect(t_qor_int i, double *rect);
QOR_API void objectpalette_calclabelrect(t_objectpalette *x, t_object *box, double *rect);
// Accessors of the palette patcher's "bgcolor"; before there is a palette
// patcher the getter answers the default palette colour and the setter
// refuses.
QOR_API t_qor_err objectpalette_attr_getbgcolor(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av);
QOR_API t_qor_err objectpalette_attr_setbgcolor(t_object *x, t_object *attr, t_qor_int ac, t_atom *av);
// The icon's clue: its title and the click sentence with the description.
QOR_API void objectpalette_clue(t_objectpalette *x, t_symbol *action, t_symbol *caption, t_qor_int prototype);
// Places an object of the class, or the shown class's prototype, in the view.
QOR_API void objectpalette_constructor_default(t_objectpalette *x, t_symbol *name, t_object *targetview,
                                               t_qor_int prototype);

QOR_END_C
