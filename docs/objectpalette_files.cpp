// The palette's start-up: items from the palette files of "object-palettes",
// the layout model "palette-model.json" of "models", and the prototype
// categories filled from the prototype registry.
#include <cstring>
#include <initializer_list>

#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/files/prototype.h"
#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/objectpalette.h"
#include "docs/objectpalette_private.h"
#include "patcher/conversions.h"
#include "patcher/dictionary_file.h"

namespace {

// Builds the palette's data once and hands back the patcher that shows it. Startup creates the
// single palette, fills its categories from the palette files, takes sizes, fonts and colors from
// the model, adds a category of prototypes for the actions found, and only then has the patcher
// made. Items are dictionaries that pass from the query to the palette, while the arrays around
// them are freed here. The palette and its patcher live in function statics, so later calls return
// what the first successful one made.
constexpr t_qor_uint kJsonType = 0x4A534F4E;  // 'JSON'

// Each key table ends with a null entry.
t_symbol *s_file_required[3], *s_file_optional[5], *s_model_required[2], *s_model_optional[15];

// There is no bounds check: the table needs one slot more than there are names, for the closing
// null. Adding a key here means enlarging the array too; the 14 optional model keys fill 15 slots.
void fill_keys(t_symbol **table, std::initializer_list<const char *> names) {
  size_t i = 0;
  for (const char *n : names) table[i++] = gensym(n);
  table[i] = nullptr;
}

void objectpalette_initkeys() {
  fill_keys(s_file_required, {"palette_action", "pic"});
  fill_keys(s_file_optional, {"palette_category", "palette_caption", "palette_order", "palette_numerical_order"});
  fill_keys(s_model_required, {"qorclass"});
  fill_keys(s_model_optional,
            {"palette_size", "palette_label_font", "fontname", "palette_label_fontsize", "fontsize",
             "palette_icon_dimensions", "patching_rect", "palette_icon_spacing", "color", "textcolor",
             "palette_icon_labelmargin", "palette_label_color", "palette_label_textcolor", "palette_color"});
}

// The first model box carrying the marker key.
t_dictionary *model_box(t_qor_int ac, t_atom *av, const char *marker) {
  for (t_qor_int i = 0; i < ac; i++) {
    // Atoms that are not objects are passed over. With ac at 0 the loop never runs, so a null av
    // is fine and the getters below fall back to their defaults.
    auto *d = atom_gettype(&av[i]) == A_OBJ ? (t_dictionary *)atom_getobj(&av[i]) : nullptr;
    if (d && dictionary_hasentry(d, gensym(marker))) return d;
  }
  return nullptr;
}

// The default is written first and replaced only when the marked box has the key with at least
// four atoms. A list of three therefore leaves all four default values, never a mixture. Further
// atoms are ignored.
void objectpalette_dictarray_getdefrect(t_qor_int ac, t_atom *av, const char *marker, const char *key,
                                        double *field, const double *def) {
  std::memcpy(field, def, 4 * sizeof(double));
  t_dictionary *d = model_box(ac, av, marker);
  t_qor_int n = 0;
  t_atom *v = nullptr;
  if (!d || dictionary_getatoms(d, gensym(key), &n, &v) || n < 4) return;
  for (int i = 0; i < 4; i++) field[i] = atom_getfloat(&v[i]);
}

t_symbol *objectpalette_dictarray_getdefsym(t_qor_int ac, t_atom *av, const char *marker, const char *key,
                                            t_symbol *def) {
  t_dictionary *d = model_box(ac, av, marker);
  t_symbol *s = nullptr;
  // A value found but null counts as missing, so a non-null default guarantees a non-null result.
  return d && !dictionary_getsym(d, gensym(key), &s) && s ? s : def;
}

double objectpalette_dictarray_getdeffloat(t_qor_int ac, t_atom *av, const char *marker, const char *key,
                                           double def) {
  t_dictionary *d = model_box(ac, av, marker);
  double f = def;
  // A failed read puts the default back, so the result does not depend on what the getter left in
  // f.
  if (d && dictionary_getfloat(d, gensym(key), &f)) f = def;
  return f;
}

void objectpalette_dictarray_getdefcolor(t_qor_int ac, t_atom *av, const char *marker, const char *key,
                                         double *field, t_jrgba def) {
  t_jrgba c = def;
  if (t_dictionary *d = model_box(ac, av, marker)) dictionary_getdefjrgba(d, gensym(key), &c, &def);
  field[0] = c.red, field[1] = c.green, field[2] = c.blue, field[3] = c.alpha;
}

// For query results nobody keeps: this frees the dictionaries as well as the array.
// read_palette_files must not use it, because there the palette goes on holding the dictionaries.
void free_query(t_qor_int count, t_atom *items) {
  for (t_qor_int i = 0; i < count; i++)
    if (atom_gettype(&items[i]) == A_OBJ) object_free(atom_getobj(&items[i]));
  if (items) sysmem_freeptr(items);
}

void read_palette_files(t_objectpalette *x) {
  short folder = 0;
  if (path_sysnameinpath("object-palettes", &folder)) return;
  t_pathfolder *f = path_openfolder(folder);
  if (!f) return;
  char name[QOR_FILENAME_CHARS];
  t_qor_uint type = 0;
  while (path_foldernextfile(f, &type, name, 0)) {
    t_fileinfo info;
    t_dictionary *d = nullptr;
    // One unreadable or non-JSON file is skipped and the rest of the folder is still read.
    if (path_fileinfo(name, folder, &info) || info.type != kJsonType || dictionary_read(name, folder, &d) || !d)
      continue;
    t_qor_int count = 0;
    t_atom *items = nullptr;
    if (!objectpalette_query(d, &count, &items)) {
      objectpalette_append(x, count, items);  // the palette keeps the items
      // Only the array goes. It is freed even when count is 0, since the query may have dropped
      // every box and left the array allocated.
      if (items) sysmem_freeptr(items);
    }
    object_free(d);
  }
  path_closefolder(f);
}

}  // namespace

t_qor_int objectpalette_copyimage(t_dictionary *from, t_symbol *fromkey, t_dictionary *to, t_symbol *tokey) {
  t_qor_int n = 0;
  t_atom *image = nullptr;
  if (!from || !to || dictionary_getatoms(from, fromkey, &n, &image)) return 0;
  return dictionary_appendatoms(to, tokey, n, image) == QOR_ERR_NONE;
}

namespace {

t_dictionary *prototype_item(t_symbol *classname, t_symbol *name) {
  t_dictionary *item = dictionary_new();
  if (!item) return nullptr;
  dictionary_appendsym(item, gensym("qorclass"), gensym("fpic"));
  // For a prototype the action is the prototype's own name, not its class. The isproto mark below
  // tells the view to look the class up elsewhere, in the category being shown.
  dictionary_appendsym(item, gensym("palette_action"), name);
  dictionary_appendlong(item, gensym("isproto"), 1);
  dictionary_appendsym(item, gensym("palette_caption"), name);
  dictionary_appendsym(item, gensym("palette_order"), gensym("last"));
  t_dictionary *proto = nullptr;
  // The item ends up with either previewimagedata or pic, not both. The view prefers pic, so
  // setting the generic picture as well would hide the preview.
  if (!prototype_getdictionary(classname, name, &proto) && proto &&
      objectpalette_copyimage(proto, gensym("preview_image"), item, gensym("previewimagedata"))) {
    dictionary_deleteentry(proto, gensym("preview_image"));
  } else {
    dictionary_appendsym(item, gensym("pic"), gensym("generic.svg"));
  }
  if (proto) object_free(proto);
  return item;
}

}  // namespace

// Creates the palette on the first call and returns the same one afterwards. If creation fails the
// static stays null, so the next call tries again.
t_objectpalette *objectpalette_init(void) {
  static t_objectpalette *s_palette = nullptr;
  if (s_palette) return s_palette;
  objectpalette_initkeys();
  s_palette = objectpalette_new();
  // The binding lets code without a palette pointer find it through the symbol, as the background
  // color accessors of the view do.
  if (s_palette) gensym("__objectpalette__")->s_thing = &s_palette->p_ob;
  return s_palette;
}

// Once the patcher exists, later calls return it and ignore prefrect. The palette pointer is
// handed out before that check, so callers get it on each call.
t_object *objectpalette_startup(t_objectpalette **palette, const double *prefrect) {
  static t_object *s_patcher = nullptr;
  t_objectpalette *x = objectpalette_init();
  if (palette) *palette = x;
  if (s_patcher || !x) return s_patcher;
  // The order matters: prototypes are looked up for the items the files supplied, and the patcher
  // takes its rectangle and color from the values the model call has set.
  read_palette_files(x);
  objectpalette_getmodel(x, prefrect);
  objectpalette_addprototypes(x);
  s_patcher = x->palettepatcher = objectpalette_make(x);
  return s_patcher;
}

// Both out pointers must be valid. The caller owns the returned dictionaries and the array, and
// has to free the array even if no item was kept.
t_qor_err objectpalette_query(t_dictionary *d, t_qor_int *count, t_atom **items) {
  if (!s_file_required[0]) objectpalette_initkeys();
  *count = 0;
  *items = nullptr;
  const t_qor_err err = jpatcher_dictionary_query(d, nullptr, s_file_required, s_file_optional, count, items);
  // The query keeps a box without instance attributes that lacks a key; a
  // palette item needs both.
  t_qor_int kept = 0;
  // Compacts in place; kept never passes i, so no unread entry is overwritten. With three boxes of
  // which the second lacks "pic", the second is freed, the third moves to slot 1 and the count
  // becomes 2.
  for (t_qor_int i = 0; i < *count; i++) {
    auto *item = (t_dictionary *)atom_getobj(&(*items)[i]);
    if (dictionary_hasentry(item, s_file_required[0]) && dictionary_hasentry(item, s_file_required[1]))
      (*items)[kept++] = (*items)[i];
    else
      object_free(item);
  }
  *count = kept;
  return err;
}

// Sets each layout field whether or not the model can be read: without it ac stays 0 and the
// defaults below apply.
void objectpalette_getmodel(t_objectpalette *x, const double *prefrect) {
  if (!x) return;
  if (!s_model_required[0]) objectpalette_initkeys();
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  short folder = 0;
  t_dictionary *model = nullptr;
  if (!path_sysnameinpath("models", &folder) && !dictionary_read("palette-model.json", folder, &model) && model)
    jpatcher_dictionary_query(model, nullptr, s_model_required, s_model_optional, &ac, &av);
  static const double size[4] = {78, 289, 554, 256}, icon[4] = {0, 0, 48, 48}, spacing[4] = {12, 40, 60, 80},
                      margin[4] = {0, 0, 0, 4};
  // A preferred rectangle counts once its width or height is nonzero. {10, 20, 0, 0} is treated as
  // unset, position included, and the model's rectangle is used.
  if (prefrect && (prefrect[2] != 0 || prefrect[3] != 0))
    std::memcpy(x->paletterect, prefrect, sizeof x->paletterect);
  else
    objectpalette_dictarray_getdefrect(ac, av, "palette_size", "patching_rect", x->paletterect, size);
  x->labelfontname = objectpalette_dictarray_getdefsym(ac, av, "palette_label_font", "fontname", gensym("Arial"));
  x->labelfontsize = objectpalette_dictarray_getdeffloat(ac, av, "palette_label_fontsize", "fontsize", 12);
  objectpalette_dictarray_getdefrect(ac, av, "palette_icon_dimensions", "patching_rect", x->icondimensions, icon);
  objectpalette_dictarray_getdefrect(ac, av, "palette_icon_spacing", "patching_rect", x->iconspacing, spacing);
  objectpalette_dictarray_getdefrect(ac, av, "palette_icon_labelmargin", "patching_rect", x->labelmargin, margin);
  objectpalette_dictarray_getdefcolor(ac, av, "palette_label_color", "color", x->labelcolor, {1, 1, 1, 1});
  objectpalette_dictarray_getdefcolor(ac, av, "palette_label_textcolor", "textcolor", x->labeltextcolor,
                                      {1, 1, 1, 1});
  objectpalette_dictarray_getdefcolor(ac, av, "palette_color", "color", x->palettecolor, {0, 0, 0, 0.6});
  // Numbers have been copied into the palette and the font name is a symbol, so nothing in x
  // points into the query result any more.
  free_query(ac, av);
  if (model) object_free(model);
}

void objectpalette_appendprototypes(t_objectpalette *x, t_symbol *classname) {
  if (!x || !classname) return;
  t_palettecategory *c = objectpalette_findcategory(x, classname, 1, 1);
  short path = 0;
  t_qor_int count = 0;
  t_atom *names = nullptr;
  if (!c || prototype_getlist(classname, &path, &count, &names) || count <= 0) {
    if (names) sysmem_freeptr(names);
    return;
  }
  // The class's own item goes in front of its prototypes. It is the dictionary found in
  // allcategory, not a new one, and it carries no isproto mark.
  if (t_dictionary *own = objectpalette_category_matchaction(x->allcategory, classname, nullptr))
    palettecategory_append(c, own);
  for (t_qor_int i = 0; i < count; i++)
    if (atom_gettype(&names[i]) == A_SYM)
      if (t_dictionary *item = prototype_item(classname, atom_getsym(&names[i]))) palettecategory_append(c, item);
  sysmem_freeptr(names);
}

void objectpalette_addprototypes(t_objectpalette *x) {
  if (!x) return;
  t_linklist *all = x->allcategory->items;
  // The pointer is reset for each item, so one without an action is skipped instead of repeating
  // the previous item's class.
  for (t_qor_int i = 0, n = linklist_getsize(all); i < n; i++) {
    t_symbol *action = nullptr;
    dictionary_getsym((t_dictionary *)linklist_getindex(all, i), gensym("palette_action"), &action);
    if (action) objectpalette_appendprototypes(x, action);
  }
}

// Refreshes one class after its prototypes changed. Clearing comes first, because appendprototypes
// adds the class's own item and all prototypes again and would otherwise double the list.
void objectpalette_updateprototypes(t_objectpalette *x, t_symbol *classname) {
  t_palettecategory *c = x ? objectpalette_findcategory(x, classname, 1, 0) : nullptr;
  if (!c) return;
  palettecategory_clearprototypes(c);
  objectpalette_appendprototypes(x, classname);
  if (t_object *box = objectpalette_objectlist_matchaction(x, classname))
    objectpalette_setprotocount(box, prototype_count(classname));
  // Icon boxes are built from the items once and do not follow the list, so the view is rebuilt if
  // this class's prototypes are on screen. Prototype mode stays on, since buildcategory does not
  // touch it.
  if (x->prototypemode && x->currentcategory == classname && x->palettepatcher) {
    objectpalette_clearcategory(x, x->palettepatcher);
    objectpalette_buildcategory(x, classname, x->palettepatcher);
  }
}
