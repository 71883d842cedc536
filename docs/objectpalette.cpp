// The object palette's model: categories, sort order and Recent.
#include "docs/objectpalette.h"
#include "docs/objectpalette_private.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"

namespace {

t_class *s_category_class = nullptr;
t_class *s_palette_class = nullptr;

// Clearing the prototypes leaves a new empty list in items, which the next line then releases; in
// other categories the items themselves are left alone.
void palettecategory_free(t_palettecategory *c) {
  palettecategory_clearprototypes(c);
  if (c->items) linklist_chuck(c->items);
}

void objectpalette_free(t_objectpalette *x) {
  // The palette detaches from the tab box while that box still exists, before the patcher is
  // freed.
  if (x->tabbox) object_detach_byptr(x, x->tabbox);
  if (x->currentitems) linklist_chuck(x->currentitems);
  if (x->palettepatcher) object_free(x->palettepatcher);
  if (!x->categories) return;
  // "All" and "Recent" are in this list too, so allcategory and recentcategory need no freeing of
  // their own.
  for (t_qor_int i = 0, n = linklist_getsize(x->categories); i < n; i++)
    object_free(linklist_getindex(x->categories, i));
  linklist_chuck(x->categories);
}

void make_classes() {
  if (s_palette_class) return;
  s_category_class = class_new("palettecategory", nullptr, QOR_METHOD(palettecategory_free),
                               sizeof(t_palettecategory), nullptr, 0);
  s_palette_class =
      class_new("objectpalette", nullptr, QOR_METHOD(objectpalette_free), sizeof(t_objectpalette), nullptr, 0);
  objectpalette_addmessages(s_palette_class);
}

t_palettecategory *palettecategory_new(t_symbol *name, t_qor_int prototypes) {
  make_classes();
  auto *c = (t_palettecategory *)object_alloc(s_category_class);
  if (!c) return nullptr;
  c->name = name;
  c->items = linklist_new();
  c->prototypes = prototypes;
  return c;
}

t_symbol *entry_sym(t_dictionary *d, const char *key) {
  t_symbol *s = nullptr;
  return d && dictionary_getsym(d, gensym(key), &s) == 0 ? s : nullptr;
}

t_qor_int entry_long(t_dictionary *d, const char *key) {
  t_qor_int v = 0;
  if (d) dictionary_getlong(d, gensym(key), &v);
  return v;
}

// The category names an item lists, as symbols.
void for_each_category(t_dictionary *item, void (*fn)(t_symbol *, void *), void *arg) {
  // Names may come as symbols or as string objects. Strings are turned into symbols so that
  // callbacks can compare names by pointer.
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (dictionary_getatoms(item, gensym("palette_category"), &ac, &av)) return;
  for (t_qor_int i = 0; i < ac; i++) {
    if (atom_gettype(&av[i]) == A_SYM) {
      fn(atom_getsym(&av[i]), arg);
    } else if (atom_gettype(&av[i]) == A_OBJ && object_classname(atom_getobj(&av[i])) == gensym("string")) {
      if (const char *text = string_getptr((t_string *)atom_getobj(&av[i]))) fn(gensym(text), arg);
    }
  }
}

bool has_order(t_dictionary *d, const char *order) { return entry_sym(d, "palette_order") == gensym(order); }

struct Filing {
  t_objectpalette *palette;
  t_dictionary *item;
};

void file_in(t_symbol *name, void *arg) {
  auto *f = (Filing *)arg;
  // objectpalette_append puts the item into "All" itself; filing it here as well would list it
  // twice.
  if (name == gensym("All")) return;
  if (t_palettecategory *c = objectpalette_findcategory(f->palette, name, 0, 1)) palettecategory_append(c, f->item);
}

struct Match {
  t_symbol *name;
  bool found;
};

void match_name(t_symbol *name, void *arg) {
  auto *m = (Match *)arg;
  if (name == m->name) m->found = true;
}

}  // namespace

t_dictionary *objectpalette_category_matchaction(t_palettecategory *c, t_symbol *action, t_qor_int *index) {
  for (t_qor_int i = 0, n = c ? linklist_getsize(c->items) : 0; i < n; i++) {
    auto *item = (t_dictionary *)linklist_getindex(c->items, i);
    if (entry_sym(item, "palette_action") == action) {
      // Written on a match alone, so a caller that needs to tell must preset it.
      if (index) *index = i;
      return item;
    }
  }
  return nullptr;
}

void palettecategory_clearprototypes(t_palettecategory *c) {
  if (!c || !c->prototypes || !c->items) return;
  for (t_qor_int i = 0, n = linklist_getsize(c->items); i < n; i++) {
    auto *item = (t_dictionary *)linklist_getindex(c->items, i);
    // Items without "isproto", such as the class's own item, are held by reference and must
    // survive; the prototypes belong to this category.
    if (entry_long(item, "isproto")) object_free(item);
  }
  linklist_chuck(c->items);
  c->items = linklist_new();
}

// Items marked "first" lead and those marked "last" trail. Between equals in that respect, a
// numbered item precedes an unnumbered one and lower numbers come first; without numbers the
// action names decide, byte by byte. 0 counts as no number.
t_qor_int palettecategory_checkinsert(t_dictionary *a, t_dictionary *b) {
  const bool afirst = has_order(a, "first"), alast = has_order(a, "last");
  const bool bfirst = has_order(b, "first"), blast = has_order(b, "last");
  if ((afirst && !bfirst) || (blast && !alast)) return 1;
  if ((alast && !blast) || (bfirst && !afirst)) return 0;
  const t_qor_int an = entry_long(a, "palette_numerical_order"), bn = entry_long(b, "palette_numerical_order");
  // Equal numbers answer true, so a new item lands before an existing one with its number: adding
  // 4 to 1, 4 puts it at index 1. Equal action names answer false and keep arrival order.
  if (an) return !bn || an <= bn;
  if (bn) return 0;
  t_symbol *aa = entry_sym(a, "palette_action"), *ba = entry_sym(b, "palette_action");
  return std::strcmp(aa ? aa->s_name : "", ba ? ba->s_name : "") < 0;
}

void palettecategory_append(t_palettecategory *c, t_dictionary *item) {
  if (!c || !item) return;
  for (t_qor_int i = 0, n = linklist_getsize(c->items); i < n; i++)
    if (palettecategory_checkinsert(item, (t_dictionary *)linklist_getindex(c->items, i))) {
      linklist_insertindex(c->items, item, i);
      return;
    }
  linklist_append(c->items, item);
}

t_qor_int g_explorer_createobjectbox = 0;

t_objectpalette *objectpalette_new(void) {
  make_classes();
  auto *x = (t_objectpalette *)object_alloc(s_palette_class);
  if (!x) return nullptr;
  // The list must exist before the two categories are added, since objectpalette_addcategory
  // appends to it.
  x->categories = linklist_new();
  x->allcategory = objectpalette_addcategory(x, gensym("All"), 0);
  x->recentcategory = objectpalette_addcategory(x, gensym("Recent"), 0);
  x->currentcategory = gensym("All");
  const double rect[4] = {78, 289, 554, 256}, spacing[4] = {12, 40, 60, 80};
  std::memcpy(x->paletterect, rect, sizeof rect);
  std::memcpy(x->iconspacing, spacing, sizeof spacing);
  x->typeaheadrestart = 1;
  return x;
}

// Makes no check for an existing category of that name; objectpalette_findcategory searches first
// and comes here when nothing is found.
t_palettecategory *objectpalette_addcategory(t_objectpalette *x, t_symbol *name, t_qor_int prototypes) {
  t_palettecategory *c = x ? palettecategory_new(name, prototypes) : nullptr;
  if (c) linklist_append(x->categories, c);
  return c;
}

// The prototypes argument plays no part in the search; it is passed on when a category has to be
// made.
t_palettecategory *objectpalette_findcategory(t_objectpalette *x, t_symbol *name, t_qor_int prototypes,
                                              t_qor_int create) {
  if (!x || !name) return nullptr;
  if (name == gensym("All")) return x->allcategory;
  for (t_qor_int i = 0, n = linklist_getsize(x->categories); i < n; i++) {
    auto *c = (t_palettecategory *)linklist_getindex(x->categories, i);
    if (c->name == name) return c;
  }
  return create ? objectpalette_addcategory(x, name, prototypes) : nullptr;
}

void objectpalette_append(t_objectpalette *x, t_qor_int ac, t_atom *av) {
  if (!x || ac <= 0 || !av) return;
  x->itemcount += ac;
  for (t_qor_int i = 0; i < ac; i++) {
    if (atom_gettype(&av[i]) != A_OBJ) continue;
    // The same dictionary goes into several lists without being copied, so it must outlive the
    // palette's use of it.
    Filing f{x, (t_dictionary *)atom_getobj(&av[i])};
    for_each_category(f.item, file_in, &f);
    palettecategory_append(x->allcategory, f.item);
  }
}

void objectpalette_addrecent(t_objectpalette *x, t_symbol *classname) {
  if (!x || !classname) return;
  t_linklist *recent = x->recentcategory->items;
  // A class already at the front needs no move.
  if (linklist_getsize(recent) > 0 &&
      entry_sym((t_dictionary *)linklist_getindex(recent, 0), "palette_action") == classname)
    return;
  t_dictionary *item = objectpalette_category_matchaction(x->allcategory, classname, nullptr);
  if (!item) return;
  t_qor_int index = -1;
  // The older place is dropped before the insertion, so the class appears once: with b, a in
  // Recent, adding a removes index 1 and gives a, b. The item itself stays alive, as "All" holds
  // it too.
  if (objectpalette_category_matchaction(x->recentcategory, classname, &index)) linklist_chuckindex(recent, index);
  linklist_insertindex(recent, item, 0);
}

t_qor_int objectpalette_numcategories(t_objectpalette *x) { return x ? linklist_getsize(x->categories) + 2 : 0; }

// Reads the names the item itself lists, not the category's contents, so "All" is answered true
// just when the item names it.
t_qor_int objectpalette_objincategory(t_objectpalette *, t_dictionary *item, t_symbol *category) {
  Match m{category, false};
  if (item) for_each_category(item, match_name, &m);
  return m.found;
}

// Finds the largest cell it can, at most 64, that fits n icons, adding rows as cells shrink. With
// the default rectangle W is 542 and H is 196; 20 icons fail with one row of 8 and two rows of 8,
// then fit in three rows, giving 8 columns, steps of 64 and icons of 52.
void objectpalette_calcspacing(t_objectpalette *x, t_qor_int n) {
  if (!x) return;
  const double s0 = x->iconspacing[0], s1 = x->iconspacing[1];
  // The floor of 10 keeps both sizes positive in a tiny rectangle, so the divisions below stay
  // valid.
  const double W = std::max(10.0, x->paletterect[2] - s0), H = std::max(10.0, x->paletterect[3] - s1 - 20);
  // r is the number of rows and k stays one above it, so H / k is the cell height at which another
  // row fits.
  double r = 1, k = 2, d = 0;
  t_qor_int c = 0;
  for (;;) {
    d = std::min(64.0, H / r);
    bool regrid = false;
    for (;;) {
      c = (t_qor_int)std::floor(W / d);
      // Also ends the search at once for n = 0, before any division by n can be reached.
      if (c * r >= n) break;
      do {
        d -= 1;
        // Reaching the next row's height restarts with one more row. As H / k is positive, d
        // cannot shrink to zero.
        if (d <= H / k) {
          r += 1;
          k += 1;
          regrid = true;
          break;
        }
      } while ((W / d) * r < n);
      if (regrid) break;
    }
    if (!regrid) break;
  }
  double step = d;
  // With two rows and more columns than icons, the icons are spread over the width in a single row
  // instead.
  if (k == 3 && c > n) {
    step = std::min(H, W / n);
    c = n;
  }
  x->columnstep = step;
  x->columns = c;
  x->rowstep = d;
  x->iconsize = step - s0;
}

// Needs objectpalette_calcspacing first; without columns rect is left unchanged. With 8 columns
// and the default steps of 64, icon 10 is in column 2, row 1, at x = 140, y = 104.
void objectpalette_calcobjrect(t_objectpalette *x, t_qor_int i, double *rect) {
  if (!x || !rect || x->columns <= 0) return;
  rect[0] = (double)(i % x->columns) * x->columnstep + x->iconspacing[0];
  rect[1] = (double)(i / x->columns) * x->rowstep + x->iconspacing[1];
  rect[2] = rect[3] = x->iconsize;
}

t_qor_int objectpalette_getadjacent(t_objectpalette *x, t_qor_int current, t_qor_int count, t_qor_int key) {
  if (!x || count <= 0) return -1;
  const bool forward = key == QOR_PALETTE_KEY_RIGHT || key == QOR_PALETTE_KEY_DOWN;
  // With nothing selected, right and down enter at the first icon, and other keys at the last.
  if (current < 0 || current >= count) return forward ? 0 : count - 1;
  const t_qor_int columns = x->columns > 0 ? x->columns : 1;
  t_qor_int next = current;
  if (key == QOR_PALETTE_KEY_RIGHT) next = current + 1;
  else if (key == QOR_PALETTE_KEY_LEFT) next = current - 1;
  else if (key == QOR_PALETTE_KEY_DOWN) next = current + columns;
  else if (key == QOR_PALETTE_KEY_UP) next = current - columns;
  // No wrapping and no clamping: with 20 icons in 8 columns, down from 17 would give 25, so 17
  // stays.
  return next >= 0 && next < count ? next : current;
}

t_qor_int objectpalette_typeahead_key(t_objectpalette *x, t_qor_int key, t_qor_int now) {
  if (!x) return 0;
  // Arrow keys have negative codes and end up here; zeroing the time makes a later key start a new
  // text once now exceeds 1000.
  if (key < 1 || key > 255) {
    x->typeaheadrestart = 1;
    x->lastkeytime = 0;
    return 0;
  }
  x->typeaheadrestart = now - x->lastkeytime > 1000 ? 1 : 0;
  x->lastkeytime = now;
  // Starting over at 128 characters leaves room for the terminator in the 129 bytes.
  if (x->typeaheadrestart || x->typeaheadlength > 127) x->typeaheadlength = 0;
  x->typeahead[x->typeaheadlength++] = (char)std::tolower((unsigned char)key);
  x->typeahead[x->typeaheadlength] = 0;
  return 1;
}

t_qor_int objectpalette_captionmatch(const char *typed, const char *best, const char *candidate) {
  const size_t bl = std::strlen(best), cl = std::strlen(candidate);
  for (size_t i = 0; typed[i]; i++) {
    if (bl < i + 1) return 1;
    if (cl < i + 1) return 0;
    const int t = (unsigned char)typed[i], b = (unsigned char)best[i], c = (unsigned char)candidate[i];
    // Equal characters in both captions decide nothing, even when they differ from the typed one.
    if (b - t == c - t) continue;
    if (b == t) return 0;
    // Typed "sl" with best "saw" and candidate "slider": the s is shared, then l matches the
    // candidate alone, so it wins.
    if (c == t) return 1;
    if (b > t && c > t) return 1;
    if ((c > t) != (b > t)) return 0;
    // Both sort below the typed character here, so the nearer one wins: for "m", "gain" (6 away)
    // beats "cycle" (10 away).
    return t - c < t - b;
  }
  // A tie keeps best, so the earlier caption wins in objectpalette_stringsearch.
  return 0;
}

t_qor_int objectpalette_stringsearch(t_objectpalette *x, t_qor_int count, const char *const *captions) {
  if (!x || !captions) return -1;
  t_qor_int best = -1;
  for (t_qor_int i = 0; i < count; i++) {
    if (!captions[i]) continue;
    // The first non-null caption is taken without comparison, which keeps captions[best] from
    // being read at index -1.
    if (best < 0 || objectpalette_captionmatch(x->typeahead, captions[best], captions[i])) best = i;
  }
  // Only a caption that starts with the typed text's first character is found.
  return best >= 0 && captions[best][0] == x->typeahead[0] ? best : -1;
}
