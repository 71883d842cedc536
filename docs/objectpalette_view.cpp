// The palette patcher: the tab box naming the categories, a grid of icon
// boxes for the shown one, and the messages of the holder that shows it
// (pointer, clicks, keys, resizing, closing).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/prototype.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/clock.h"
#include "docs/objectpalette.h"
#include "docs/objectpalette_private.h"
#include "graphics/jkeyboard.h"
#include "patcher/accessors.h"
#include "patcher/clue.h"
#include "patcher/refpage.h"

namespace {

// Turns the palette's categories into boxes in a patcher and answers the holder that displays it.
// Building a category makes one icon box per item and stores action, caption and prototype data on
// it as hidden attributes; the message handlers later read these attributes back instead of the
// item. The shared state is currentcategory, currentitems and prototypemode, which change together
// when another category is shown. Tab changes arrive through notify, clicks and keys through the
// holder's messages, and a chosen icon ends in a creation message to the target view.
constexpr t_qor_int kKeyEscape = -3, kKeyReturn = -4, kKeyTab = -5;
constexpr t_qor_int kHiddenFlags = QOR_ATTR_NOUSERGET | QOR_ATTR_NOUSERSET;

t_symbol *sym(const char *s) { return gensym(s); }

// Accepts a null box and gives null when the attribute is absent, so handlers can pass an argument
// straight in and test only the result.
t_symbol *attr_sym(t_object *box, const char *name) {
  return box && object_attr_get(box, sym(name)) ? object_attr_getsym(box, sym(name)) : nullptr;
}

t_qor_int attr_long(t_object *box, const char *name) {
  return box && object_attr_get(box, sym(name)) ? object_attr_getlong(box, sym(name)) : 0;
}

// Adds the attribute on first use and changes its value afterwards, so a count can be refreshed on
// a box that already has one. Any value that is not a symbol is declared as a long.
void add_hidden(t_object *box, const char *name, t_atom *value) {
  if (object_attr_get(box, sym(name))) object_attr_setvalueof(box, sym(name), 1, value);
  else object_addattr_atoms(box, name, atom_gettype(value) == A_SYM ? sym("symbol") : sym("long"), kHiddenFlags, 1,
                            value);
}

void tab_rect(t_objectpalette *x, t_rect *r) {
  double v[4];
  objectpalette_calctabrect(x, v);
  *r = {v[0], v[1], v[2], v[3]};
}

// Null outside the range serves as the loop end in objectpalette_appendcatstring and covers tab
// numbers that have no category.
t_palettecategory *category_at(t_objectpalette *x, t_qor_int i) {
  return i >= 0 && i < linklist_getsize(x->categories) ? (t_palettecategory *)linklist_getindex(x->categories, i)
                                                       : nullptr;
}

t_object *icon_at(t_objectpalette *x, t_qor_int i) {
  return x->currentitems && i >= 0 && i < linklist_getsize(x->currentitems)
             ? (t_object *)linklist_getindex(x->currentitems, i)
             : nullptr;
}

t_qor_int icon_count(t_objectpalette *x) { return x->currentitems ? linklist_getsize(x->currentitems) : 0; }

// Gives -1 for a box that is not an icon of the shown category, such as the tab box or null.
t_qor_int icon_index(t_objectpalette *x, t_object *box) {
  for (t_qor_int i = 0, n = icon_count(x); i < n; i++)
    if (icon_at(x, i) == box) return i;
  return -1;
}

// The tabs text: the names of the categories that are not prototype lists.
std::string objectpalette_appendcatstring(t_objectpalette *x) {
  std::string tabs;
  for (t_qor_int i = 0; t_palettecategory *c = category_at(x, i); i++) {
    if (c->prototypes) continue;
    if (!tabs.empty()) tabs += " ";
    // The quotes keep a name with spaces together as one tab: names All and My Tools give "All"
    // "My Tools".
    tabs += std::string("\"") + c->name->s_name + "\"";
  }
  return tabs;
}

t_object *objectpalette_patcher_constructor(t_objectpalette *x) {
  char text[512];
  const double *r = x->paletterect, *c = x->palettecolor;
  snprintf(text, sizeof text,
           "@defrect %.6f %.6f %.6f %.6f @title object-palette @enablehscroll 0 @enablevscroll 0 "
           "@bgcolor %.6f %.6f %.6f %.6f @presentation 0 @boxfadetime 0 @toolbarid \"\"",
           r[0], r[1], r[2], r[3], c[0], c[1], c[2], c[3]);
  t_dictionary *args = dictionary_fromtext(text);
  if (!args) return nullptr;
  t_atom a;
  atom_setobj(&a, args);
  auto *p = (t_object *)object_new_typed(sym("nobox"), sym("jpatcher"), 1, &a);
  // The arguments are freed whether or not the patcher could be made.
  object_free(args);
  return p;
}

t_object *objectpalette_tab_constructor(t_objectpalette *x, t_object *patcher) {
  t_rect r;
  tab_rect(x, &r);
  return newobject_sprintf(patcher,
                           "@qorclass tab @patching_rect %.6f %.6f %.6f %.6f @fontsize 11.6 @fontname Arial "
                           "@fontface bold @tabs %s @mode 1 @round 18 @textcolor 1 1 1 1 "
                           "@tabcolor .28 .28 .28 .49 @htextcolor 1 .71 .26 1 @htabcolor .28 .28 .28 .86 "
                           "@clicktextcolor 1 1 1 1 @clicktabcolor .28 .28 .28 .6 @hovertextcolor .78 .78 .78 1 "
                           "@hovertabcolor .28 .28 .28 .4 @spacing_x 8",
                           r.x, r.y, r.width, r.height, objectpalette_appendcatstring(x).c_str());
}

// An icon box for the item at grid place i.
t_object *objectpalette_constructor_fpic(t_objectpalette *x, t_dictionary *item, t_qor_int i, t_object *patcher) {
  t_dictionary *box = dictionary_new();
  if (!box) return nullptr;
  double rect[4];
  objectpalette_calcobjrect(x, i, rect);
  dictionary_appendsym(box, sym("qorclass"), sym("fpic"));
  t_atom place[4];
  for (int k = 0; k < 4; k++) atom_setfloat(&place[k], rect[k]);
  dictionary_appendatoms(box, sym("patching_rect"), 4, place);
  t_symbol *pic = nullptr;
  t_qor_int n = 0;
  t_atom *data = nullptr;
  // A picture name wins over embedded image data. Prototype items carry just one of the two, and
  // an item with neither still gets a box.
  if (!dictionary_getsym(item, sym("pic"), &pic) && pic) dictionary_appendsym(box, sym("pic"), pic);
  else if (!dictionary_getatoms(item, sym("previewimagedata"), &n, &data)) dictionary_appendatoms(box, sym("data"), n, data);
  dictionary_appendlong(box, sym("autofit"), 1);
  // The description is nested under "box", the form a box has in a patcher's list of boxes. From
  // then on box belongs to the wrapper, so only the wrapper is freed.
  t_dictionary *wrapper = dictionary_new();
  dictionary_appenddictionary(wrapper, sym("box"), (t_object *)box);
  t_object *made = newobject_fromdictionary(patcher, wrapper);
  object_free(wrapper);
  return made;
}

// Copies what the handlers need from the item onto the box. Missing entries are simply not added,
// and the readers treat them as null or 0.
t_object *objectpalette_objfromdictionary(t_objectpalette *x, t_dictionary *item, t_qor_int i, t_object *patcher) {
  t_object *box = objectpalette_constructor_fpic(x, item, i, patcher);
  if (!box) return nullptr;
  t_symbol *s = nullptr;
  t_atom a;
  if (!dictionary_getsym(item, sym("palette_action"), &s) && s) {
    atom_setsym(&a, s);
    add_hidden(box, "palette_action", &a);
  }
  if (!dictionary_getsym(item, sym("palette_caption"), &s) && s) {
    atom_setsym(&a, s);
    add_hidden(box, "palette_caption", &a);
  }
  t_qor_int proto = 0;
  dictionary_getlong(item, sym("isproto"), &proto);
  if (proto) {
    atom_setlong(&a, 1);
    // A prototype gets the mark and no count. Any other icon gets a count only if its class has
    // prototypes, so a missing palette_protocount reads as 0.
    add_hidden(box, "isproto", &a);
  } else if (t_symbol *action = attr_sym(box, "palette_action")) {
    if (t_qor_int count = prototype_count(action)) objectpalette_setprotocount(box, count);
  }
  return box;
}

}  // namespace

// Moves the existing boxes without rebuilding them. Spacing is worked out from the icon count
// before any rectangle is asked for, the same order buildcategory keeps.
void objectpalette_resize(t_objectpalette *x) {
  if (!x) return;
  objectpalette_calcspacing(x, icon_count(x));
  for (t_qor_int i = 0, n = icon_count(x); i < n; i++) {
    double rect[4];
    objectpalette_calcobjrect(x, i, rect);
    t_rect r{rect[0], rect[1], rect[2], rect[3]};
    object_attr_set_rect(icon_at(x, i), sym("patching_rect"), &r);
  }
  // There is no tab box until objectpalette_make has finished its icons, or if creating it failed.
  if (x->tabbox) {
    t_rect r;
    tab_rect(x, &r);
    object_attr_set_rect(x->tabbox, sym("patching_rect"), &r);
  }
}

namespace {

void show_category(t_objectpalette *x, t_symbol *name, char prototypemode) {
  if (!x->palettepatcher) return;
  // The old boxes must go before the new ones are made: clearcategory removes every icon in the
  // patcher and would take the new ones with it.
  objectpalette_clearcategory(x, x->palettepatcher);
  objectpalette_buildcategory(x, name, x->palettepatcher);
  x->prototypemode = prototypemode;
}

// An item without a caption is known by its action, both in the caption message and in the search
// while typing.
t_symbol *caption_of(t_object *box) {
  t_symbol *caption = attr_sym(box, "palette_caption");
  return caption ? caption : attr_sym(box, "palette_action");
}

void icon_clue(t_objectpalette *x, t_object *box) {
  if (t_symbol *action = attr_sym(box, "palette_action"))
    objectpalette_clue(x, action, attr_sym(box, "palette_caption"), attr_long(box, "isproto"));
}

// Recent, creation in the target view, the clue cleared.
void choose(t_objectpalette *x, t_object *box, t_object *targetview) {
  // Read once for both uses: the recent list and the creation get the same action, and the isproto
  // mark decides how it is created.
  t_symbol *action = attr_sym(box, "palette_action");
  objectpalette_addrecent(x, action);
  objectpalette_constructor_default(x, action, targetview, attr_long(box, "isproto"));
  jclue_clear();
}

// Gives null for a short list or an atom that is no object. In these messages slot 0 holds the
// target view, slot 2 the box under the pointer and slot 3 the key.
t_object *arg_object(t_qor_int ac, t_atom *av, t_qor_int i) {
  return i < ac && atom_gettype(&av[i]) == A_OBJ ? (t_object *)atom_getobj(&av[i]) : nullptr;
}

// ---- The holder's messages: (count, atoms, result atom) ----------------------------

t_qor_err objectpalette_caption(t_objectpalette *x, t_qor_int ac, t_atom *av, t_atom *result) {
  t_object *box = arg_object(ac, av, 2);
  t_symbol *caption = caption_of(box);
  if (!caption) return QOR_ERR_GENERIC;
  if (result) atom_setsym(result, caption);
  // Asking for the caption also shows the clue, so the message has a visible effect beyond its
  // result.
  icon_clue(x, box);
  return QOR_ERR_NONE;
}

t_qor_err objectpalette_trackaction(t_objectpalette *x, t_qor_int ac, t_atom *av, t_atom *result) {
  t_object *box = arg_object(ac, av, 2);
  // The tab box has no palette action, so without this branch it would fall through to the caption
  // handler and return an error.
  if (box && box == x->tabbox) {
    jclue_writemessage(sym("objectpalette"), sym("tab"));
    if (result) atom_setsym(result, sym("__track__"));
    return QOR_ERR_NONE;
  }
  return objectpalette_caption(x, ac, av, result);
}

// Answers -1 for the tab box, 1 when an icon was chosen and 0 for everything else, including a
// category switch. The return code is no error in any case; the result atom carries the outcome.
t_qor_err objectpalette_clickaction(t_objectpalette *x, t_qor_int ac, t_atom *av, t_atom *result) {
  t_object *box = arg_object(ac, av, 2);
  t_qor_int answer = 0;
  if (box && box == x->tabbox) {
    answer = -1;
  } else if (attr_sym(box, "palette_action")) {
    choose(x, box, arg_object(ac, av, 0));
    answer = 1;
  } else if (t_symbol *tab = attr_sym(box, "palette_tab_action")) {
    // Clicking the category already shown does nothing. Otherwise show_category may free boxes,
    // but tab is a symbol and stays valid.
    if (tab != x->currentcategory) show_category(x, tab, 0);
  }
  if (result) atom_setlong(result, answer);
  return QOR_ERR_NONE;
}

// The result is an object when another icon should be tracked, otherwise a number: 1 after Return
// or Escape, 0 for Tab and for keys not used here. An error means the key found no icon to act on.
t_qor_err objectpalette_keyaction(t_objectpalette *x, t_qor_int ac, t_atom *av, t_atom *result) {
  const t_qor_int key = ac > 3 ? atom_getlong(&av[3]) : 0;
  t_object *tracked = arg_object(ac, av, 2);
  // Called for every key, arrows included, and before any branch returns, so the typeahead state
  // sees the whole sequence with its times.
  const t_qor_int printable = objectpalette_typeahead_key(x, key, gettime());
  if (key == QOR_PALETTE_KEY_LEFT || key == QOR_PALETTE_KEY_RIGHT || key == QOR_PALETTE_KEY_UP ||
      key == QOR_PALETTE_KEY_DOWN) {
    // If nothing is tracked the index passed is -1. A neighbor outside the list becomes null
    // through icon_at and is reported as an error, leaving result untouched.
    t_object *next = icon_at(x, objectpalette_getadjacent(x, icon_index(x, tracked), icon_count(x), key));
    if (next && result) atom_setobj(result, next);
    return next ? QOR_ERR_NONE : QOR_ERR_GENERIC;
  }
  if (key == kKeyTab) {
    if (x->tabbox) object_method(x->tabbox, sym(jkeyboard_getcurrentmodifiers() & QOR_MOD_SHIFT ? "prev" : "next"));
    if (result) atom_setlong(result, 0);
  } else if (key == kKeyReturn) {
    if (!attr_sym(tracked, "palette_action")) return QOR_ERR_GENERIC;
    choose(x, tracked, arg_object(ac, av, 0));
    if (result) atom_setlong(result, 1);
  } else if (key == kKeyEscape) {
    if (result) atom_setlong(result, 1);
  } else if (printable) {
    std::vector<const char *> texts;
    for (t_qor_int i = 0, n = icon_count(x); i < n; i++) {
      t_symbol *c = caption_of(icon_at(x, i));
      // An icon without a caption still adds a null entry, because the search returns a position
      // that is used directly as the icon index. Leaving it out would shift all later matches by
      // one.
      texts.push_back(c ? c->s_name : nullptr);
    }
    t_object *found = icon_at(x, objectpalette_stringsearch(x, (t_qor_int)texts.size(), texts.data()));
    if (!found) return QOR_ERR_GENERIC;
    if (result) atom_setobj(result, found);
  } else if (result) {
    atom_setlong(result, 0);
  }
  return QOR_ERR_NONE;
}

t_qor_err objectpalette_specialcount(t_objectpalette *x, t_qor_int ac, t_atom *av, t_atom *result) {
  // In prototype mode the class's own icon heads the list and still carries its count. Answering 0
  // there keeps it from offering the list that is already open.
  if (result) atom_setlong(result, x->prototypemode ? 0 : attr_long(arg_object(ac, av, 2), "palette_protocount"));
  return QOR_ERR_NONE;
}

t_qor_err objectpalette_specialclick(t_objectpalette *x, t_qor_int ac, t_atom *av, t_atom *result) {
  t_symbol *action = attr_sym(arg_object(ac, av, 2), "palette_action");
  t_qor_int answer = 0;
  if (action && action != x->currentcategory) {
    // This frees the clicked box along with the other icons. The action was read beforehand and,
    // being a symbol, outlives it.
    show_category(x, action, 1);
    // A prototype list has no tab, so the selection is taken off. notify ignores -1, which keeps
    // it from switching the category back.
    if (x->tabbox) object_method(x->tabbox, sym("int"), (void *)(intptr_t)-1);
    answer = 1;
  }
  if (result) atom_setlong(result, answer);
  return QOR_ERR_NONE;
}

// Takes exactly a width and a height; any other count is ignored. The position in paletterect
// stays as it was.
void objectpalette_resizeaction(t_objectpalette *x, t_symbol *, t_qor_int ac, t_atom *av) {
  if (ac != 2 || !av) return;
  x->paletterect[2] = atom_getfloat(&av[0]);
  x->paletterect[3] = atom_getfloat(&av[1]);
  objectpalette_resize(x);
}

void objectpalette_showrecent(t_objectpalette *x) {
  // Leaving early also protects savedcategory: a second call while the recent items are shown
  // would otherwise save the recent category itself and lose the one to return to.
  if (x->currentcategory == x->recentcategory->name) return;
  // Saved before the switch, since show_category overwrites currentcategory.
  x->savedcategory = x->currentcategory;
  if (x->tabbox) {
    t_atom a;
    atom_setlong(&a, 1);
    typedmess(x->tabbox, sym("set"), 1, &a);
  }
  show_category(x, x->recentcategory->name, 0);
}

void objectpalette_invisaction(t_objectpalette *x) {
  // Goes back only if the recent items are still showing. If the user moved from All to recent and
  // then picked another tab, that choice stays; the saved name is dropped either way.
  if (x->currentcategory == x->recentcategory->name && x->savedcategory) show_category(x, x->savedcategory, 0);
  x->savedcategory = nullptr;
}

void objectpalette_holderoptions(t_objectpalette *, t_qor_int *options) {
  if (options) *options = 3;
}

void objectpalette_getrect(t_objectpalette *x, double *rect) {
  // The caller must provide room for the whole rectangle of four doubles.
  if (rect) std::memcpy(rect, x->paletterect, sizeof x->paletterect);
}

void objectpalette_getcategories(t_objectpalette *x, t_linklist **list) {
  // Hands out the palette's own list, not a copy, so the caller must not free it.
  if (list) *list = x->categories;
}

void objectpalette_updateprototypes_message(t_objectpalette *x, t_symbol *classname) {
  objectpalette_updateprototypes(x, classname);
}

t_qor_err objectpalette_notify(t_objectpalette *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  // The order of the tests matters: data is read as an attribute only once the message is known to
  // be "attr_modified" from the tab box.
  if (sender != x->tabbox || msg != sym("attr_modified") || attr_getname((t_object *)data) != sym("activetab"))
    return QOR_ERR_NONE;
  const t_qor_int active = object_attr_getlong(x->tabbox, sym("activetab"));
  if (active == -1) return QOR_ERR_NONE;
  // The tab number is used directly as a category index, yet the tabs text leaves out prototype
  // lists. The two agree only while those lists stand behind the tabbed categories.
  t_palettecategory *c = category_at(x, active);
  // Skipping the category already shown avoids a needless rebuild when the tab merely catches up
  // with it.
  if (c && c->name != x->currentcategory) show_category(x, c->name, 0);
  return QOR_ERR_NONE;
}

}  // namespace

// Most entries are registered as A_CANT, which means their arguments are passed as raw C values
// without type checking; each handler's signature must match what the sender passes. Click and
// double click share one handler.
void objectpalette_addmessages(t_class *c) {
  const struct {
    method fn;
    const char *name;
  } direct[] = {{QOR_METHOD(objectpalette_trackaction), "trackaction"},
                {QOR_METHOD(objectpalette_caption), "caption"},
                {QOR_METHOD(objectpalette_clickaction), "clickaction"},
                {QOR_METHOD(objectpalette_clickaction), "doubleclickaction"},
                {QOR_METHOD(objectpalette_keyaction), "keyaction"},
                {QOR_METHOD(objectpalette_specialcount), "specialcount"},
                {QOR_METHOD(objectpalette_specialclick), "specialclick"},
                {QOR_METHOD(objectpalette_invisaction), "invisaction"},
                {QOR_METHOD(objectpalette_holderoptions), "holderoptions"},
                {QOR_METHOD(objectpalette_getrect), "getrect"},
                {QOR_METHOD(objectpalette_getcategories), "getcategories"},
                {QOR_METHOD(objectpalette_notify), "notify"}};
  for (const auto &m : direct) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  class_addmethod(c, QOR_METHOD(objectpalette_resizeaction), "resizeaction", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(objectpalette_showrecent), "showrecent", 0);
  class_addmethod(c, QOR_METHOD(objectpalette_updateprototypes_message), "updateprototypes", A_SYM, 0);
}

t_object *objectpalette_make(t_objectpalette *x) {
  if (!x) return nullptr;
  t_object *patcher = objectpalette_patcher_constructor(x);
  if (!patcher) return nullptr;
  // Set before the tab box exists, and clear of any later failure: without a tab box the patcher
  // is still returned and the other handlers check for null.
  x->palettepatcher = patcher;
  objectpalette_buildcategory(x, gensym("All"), patcher);
  x->tabbox = objectpalette_tab_constructor(x, patcher);
  if (x->tabbox) {
    object_method(x->tabbox, sym("int"), (void *)(intptr_t)0);
    // Attached after the first tab is selected, so notify hears of later changes only and not of
    // this initial one.
    object_attach_byptr(x, x->tabbox);
  }
  return patcher;
}

// Removes just the icons, known by their palette_action, and comment boxes. The tab box and any
// other box in the patcher stay.
void objectpalette_clearobject(t_objectpalette *x, t_object *box) {
  if (!x || !box || box == x->tabbox) return;
  if (object_attr_get(box, sym("palette_action")) || jbox_get_qorclass(box) == sym("comment")) object_free(box);
}

void objectpalette_clearcategory(t_objectpalette *x, t_object *patcher) {
  if (!x || !patcher) return;
  t_object *box = jpatcher_get_firstobject(patcher);
  while (box) {
    // The next box is fetched first, because the current one may be freed and could not be asked
    // afterwards.
    t_object *next = jbox_get_nextobject(box);
    objectpalette_clearobject(x, box);
    box = next;
  }
  // linklist_chuck drops the list without freeing its entries. They point to boxes the loop has
  // just freed, so freeing them again here would be a double free.
  if (x->currentitems) linklist_chuck(x->currentitems);
  x->currentitems = nullptr;
}

// An unknown name returns before anything changes, leaving list, spacing and currentcategory as
// they were. It does not remove old boxes; callers that switch categories run clearcategory first.
void objectpalette_buildcategory(t_objectpalette *x, t_symbol *name, t_object *patcher) {
  t_palettecategory *c = x && patcher ? objectpalette_findcategory(x, name, 0, 0) : nullptr;
  if (!c) return;
  const t_qor_int n = linklist_getsize(c->items);
  objectpalette_calcspacing(x, n);
  if (x->currentitems) linklist_chuck(x->currentitems);
  x->currentitems = linklist_new();
  for (t_qor_int i = 0; i < n; i++)
    if (t_object *box = objectpalette_objfromdictionary(x, (t_dictionary *)linklist_getindex(c->items, i), i, patcher))
      linklist_append(x->currentitems, box);
  x->currentcategory = name;
}

t_object *objectpalette_objectlist_matchaction(t_objectpalette *x, t_symbol *action) {
  for (t_qor_int i = 0, n = x ? icon_count(x) : 0; i < n; i++)
    if (attr_sym(icon_at(x, i), "palette_action") == action) return icon_at(x, i);
  return nullptr;
}

void objectpalette_calctabrect(t_objectpalette *x, double *rect) {
  if (!x || !rect) return;
  // The tabs keep 12 units free on both sides: the default palette width of 554 gives a tab box
  // 530 wide.
  const double r[4] = {12, 8, x->paletterect[2] - 24, 22};
  std::memcpy(rect, r, sizeof r);
}

void objectpalette_calccattabrect(t_qor_int i, double *rect) {
  if (!rect) return;
  // Places are 96 apart and 86 wide, leaving a gap of 10. Index 2 starts at 12 + 192 = 204.
  const double r[4] = {12 + 96.0 * (double)i, 8, 86, 16};
  std::memcpy(rect, r, sizeof r);
}

void objectpalette_calclabelrect(t_objectpalette *x, t_object *box, double *rect) {
  t_rect b{};
  if (!x || !box || !rect || jbox_get_patching_rect(box, &b)) return;
  // The label sits below the icon at a fixed 48 by 12. An icon at y 40 with height 48 and the
  // default margin of 4 puts it at y 92.
  const double r[4] = {b.x, b.y + b.height + x->labelmargin[3], 48, 12};
  std::memcpy(rect, r, sizeof r);
}

namespace {

// Null until objectpalette_init has bound the palette to the symbol, and also until its patcher
// has been made.
t_object *bound_palettepatcher() {
  auto *x = (t_objectpalette *)gensym("__objectpalette__")->s_thing;
  return x ? x->palettepatcher : nullptr;
}

}  // namespace

t_qor_err objectpalette_attr_getbgcolor(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  // Without a patcher the getter still answers, with the same color the model uses as its default.
  double rgba[4] = {0, 0, 0, 0.6};
  if (t_object *p = bound_palettepatcher()) object_attr_getdouble_array(p, sym("bgcolor"), 4, rgba);
  char alloc = 0;
  if (atom_alloc_array(4, ac, av, &alloc)) return QOR_ERR_GENERIC;
  for (int i = 0; i < 4; i++) atom_setfloat(&(*av)[i], rgba[i]);
  return QOR_ERR_NONE;
}

t_qor_err objectpalette_attr_setbgcolor(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  t_object *p = bound_palettepatcher();
  // Setting, unlike getting, needs an existing patcher and four values. Only the patcher changes;
  // palettecolor in the palette keeps its value.
  if (!p || ac < 4 || !av) return QOR_ERR_GENERIC;
  double rgba[4];
  for (int i = 0; i < 4; i++) rgba[i] = atom_getfloat(&av[i]);
  return object_attr_setdouble_array(p, sym("bgcolor"), 4, rgba);
}

void objectpalette_setprotocount(t_object *box, t_qor_int count) {
  t_atom a;
  atom_setlong(&a, count);
  if (box) add_hidden(box, "palette_protocount", &a);
}

void objectpalette_clue(t_objectpalette *x, t_symbol *action, t_symbol *caption, t_qor_int prototype) {
  if (!x || !action) return;
  std::string title = caption ? caption->s_name : action->s_name;
  t_symbol *classname = action;
  if (prototype) {
    title = action->s_name;
    // Removes the file ending from a prototype's title: "soft.json" has 9 characters and becomes
    // "soft". A name that is only ".json" stays, so the title is not emptied.
    if (title.size() > 5 && title.compare(title.size() - 5, 5, ".json") == 0) title.resize(title.size() - 5);
    // A prototype's action is its own name, so the class to describe comes from the category on
    // screen.
    classname = x->currentcategory;
  }
  t_dictionary *info = object_refpage_get_class_info_fromclassname(classname);
  const char *digest = nullptr;
  if (!info || dictionary_getstring(info, sym("digest"), &digest) || !digest) digest = "No description available";
  char text[1024];
  // Both formats take the same two strings, so they must be changed together. A long description
  // is cut to fit the buffer.
  snprintf(text, sizeof text,
           prototype ? "%s. Click to create a prototype instance of the %s object"
                     : "%s. Click to create an instance of the %s object",
           digest, classname ? classname->s_name : "");
  jclue_writetext(0, title.c_str(), text);
}

void objectpalette_constructor_default(t_objectpalette *x, t_symbol *name, t_object *targetview,
                                       t_qor_int prototype) {
  if (!x || !name || !targetview) return;
  // An ordinary object needs only its class name, wrapped under "box" like the icons. The wrapper
  // is freed here after the view has handled the message.
  if (!prototype) {
    t_dictionary *box = dictionary_sprintf("@qorclass %s @patching_position 0. 0. @orderfront 1", name->s_name);
    if (!box) return;
    t_dictionary *wrapper = dictionary_new();
    dictionary_appenddictionary(wrapper, sym("box"), (t_object *)box);
    object_method(targetview, sym("newobjects"), wrapper);
    object_free(wrapper);
    return;
  }
  // The category shown names the prototype's class, so this has to run while that category is
  // still current.
  t_symbol *classname = x->currentcategory;
  t_dictionary *proto = nullptr;
  t_binbuf *buffer = nullptr;
  // The dictionary form is tried first and the binbuf form only if no dictionary could be read. A
  // dictionary without boxes creates nothing and does not lead to the second form.
  if (!prototype_getdictionary(classname, name, &proto) && proto) {
    t_qor_int n = 0;
    t_atom *boxes = nullptr;
    if (!dictionary_getatoms(proto, sym("boxes"), &n, &boxes) && n > 0 && atom_gettype(&boxes[0]) == A_OBJ) {
      auto *first = (t_dictionary *)atom_getobj(&boxes[0]);
      t_dictionary *box = nullptr;
      if (!dictionary_getdictionary(first, sym("box"), (t_object **)&box) && box)
        dictionary_appendsym(box, sym("prototypename"), name);
      // Only the first box is sent, after it was marked with the prototype's name. It belongs to
      // proto, which therefore must not be freed until the message has returned.
      object_method(targetview, sym("newobjects"), first);
    }
    object_free(proto);
  } else if (!prototype_getbinbuf(classname, name, &buffer) && buffer) {
    object_method(targetview, sym("prototype_binbuf"), buffer, name);
    object_free(buffer);
  }
}
