// The All tab's category menu and the icons of ".svg" categories.
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/defer.h"
#include "core/runtime/strutil.h"
#include "core/runtime/sysmem.h"
#include "graphics/jdesktop_juce.h"
#include "graphics/jgraphics_context.h"
#include "graphics/jgraphics_surface.h"
#include "graphics/jpopupmenu.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "timing/systime.h"
#include "toolwindows/inspectorwindow.h"

namespace {

// Builds a popup menu from the sorted category names, with an icon for names containing ".svg",
// and hands the pick to a deferred step that opens one section and closes the rest. The callback
// decides whether to open the menu by means of a time stamp kept in the inspector. Icons are
// rendered once and kept in this table, keyed by symbol pointer and shared by all inspectors, so
// whoever receives a surface must not destroy it.
std::map<t_symbol *, t_jsurface *> &icons() {
  static auto *table = new std::map<t_symbol *, t_jsurface *>;  // kept until the program quits
  return *table;
}

// Gives an empty list when there is no category table, which also keeps callers from reaching
// category() with a null table. The key array is freed here but the symbols in it are not.
// Ordering is by byte value, so "Zoom" comes before "alpha".
std::vector<t_symbol *> sorted_categories(t_jinspector *x) {
  std::vector<t_symbol *> names;
  if (!x->categories) return names;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  hashtab_getkeys(x->categories, &n, &keys);
  for (t_qor_int i = 0; i < n; i++) names.push_back(keys[i]);
  if (keys) sysmem_freeptr(keys);
  std::sort(names.begin(), names.end(), [](t_symbol *a, t_symbol *b) { return strcmp(a->s_name, b->s_name) < 0; });
  return names;
}

t_jinspector_category *category(t_jinspector *x, t_symbol *name) {
  t_object *c = nullptr;
  hashtab_lookup(x->categories, name, &c);
  return (t_jinspector_category *)c;
}

// Drops the last four characters of an icon category, so "drums.svg" is listed as "drums".
std::string shown_name(t_symbol *name) {
  std::string s = name->s_name;
  if (s.find(".svg") != std::string::npos && s.size() >= 4) s.resize(s.size() - 4);
  return s;
}

// Deferred: opens the chosen category's section, closes the others and
// scrolls to it.
void open_category(t_jinspector *x, t_symbol *, t_qor_int, t_atom *argv) {
  // The section list is read afresh because this runs after the menu has closed. If the chosen
  // category has gone by then, no name matches and every section found is closed.
  if (!x->dv || !argv) return;
  t_symbol *chosen = atom_getsym(argv);
  for (t_symbol *name : sorted_categories(x)) {
    t_jinspector_category *c = category(x, name);
    if (!c || !c->section) continue;
    jdataview_section_setopen(x->dv, c->section, name == chosen);
    if (name == chosen) jdataview_scrolltosection(x->dv, c->section);
  }
}

void popup(t_jinspector *x, double xoffset) {
  std::vector<t_symbol *> names = sorted_categories(x);
  t_jpopupmenu *menu = jpopupmenu_create();
  jpopupmenu_setstandardstyle(menu, JPOPUPMENU_STYLE_DARK, 0, 0);
  for (size_t i = 0; i < names.size(); i++) {
    // Item numbers start at 1, so that a result of 0 can mean that nothing was picked. The number
    // is also stored in the category.
    if (t_jinspector_category *c = category(x, names[i])) c->item = (int32_t)(i + 1);
    void *icon = strstr(names[i]->s_name, ".svg") ? jinspector_svgicon_getcached(names[i]) : nullptr;
    jpopupmenu_additem(menu, (t_qor_int)(i + 1), shown_name(names[i]).c_str(), nullptr, 0, 0, icon);
  }
  // Just below the tab row, from the pointer to the tab box's right edge.
  t_rect below{0, 0, 0, 0};
  jbox_get_patching_rect((t_object *)x, &below);
  t_object *patcher = jbox_get_patcher((t_object *)x);
  t_object *view = patcher ? jpatcher_getfirstview((t_jpatcher *)patcher) : nullptr;
  // Both edges are in the box's own coordinates. With a width of 400 and an xoffset of 50 the menu
  // spans 51 to 261, which is 210 wide. With a width of 300 and an xoffset of 320 the left edge
  // passes the right one, and the width falls back to 1.
  const double left = 1 + xoffset, right = below.width > 324 ? 261 : below.width;
  int sx = (int)left, sy = (int)below.y;
  if (view) jdesktop_canvastoscreen(view, left, below.y, &sx, &sy);
  t_qor_int chosen = jpopupmenu_popup_belowrect(menu, sx, sy - 1, right > left ? right - left : 1, 1, 0);
  jpopupmenu_destroy(menu);
  // The names vector is the one the menu was filled from, so item 3 maps back to names[2].
  if (chosen > 0 && (size_t)chosen <= names.size()) {
    t_atom a;
    atom_setsym(&a, names[(size_t)chosen - 1]);
    defer_low(x, QOR_METHOD(open_category), nullptr, 1, &a);
  }
}

}  // namespace

// A stamp of 0 means the menu may open at once and 1 means it is open now. Other values are the
// time it last closed: with a stamp of 5000, a call at 6000 is refused and one at 6001 is
// accepted.
t_qor_int jinspector_categorymenu_due(t_qor_uint stamp, t_qor_uint now) {
  if (stamp == 0) return 1;
  if (stamp == 1) return 0;
  return now - stamp >= 1001;
}

void jinspector_categorymenu_callback(void *inspector, t_symbol *tab, double xoffset) {
  auto *x = (t_jinspector *)inspector;
  if (!x) return;
  // A null tab clears the stamp, so the next call for the All tab opens the menu without the wait.
  if (!tab) {
    x->lastcategorypopup = 0;
    return;
  }
  if (tab != jinspector_alltabname() || !jinspector_categorymenu_due(x->lastcategorypopup, systime_ms())) return;
  // Set before popup(), which does not return until the menu is finished, so that a callback
  // arriving meanwhile does not open a second menu. The real time is stored afterwards, which
  // starts the wait at closing and not at opening.
  x->lastcategorypopup = 1;
  popup(x, xoffset);
  x->lastcategorypopup = systime_ms();
}

void *jinspector_svgicon_getcached(t_symbol *category) {
  if (!category || !*category->s_name) return nullptr;
  short full = 0;
  if (path_namehasseparators(category->s_name, &full)) return nullptr;  // only a name on the search path
  auto found = icons().find(category);
  if (found != icons().end()) return found->second;
  char name[QOR_PATH_CHARS];
  strncpy_zero(name, category->s_name, sizeof name);
  short path = 0;
  t_qor_uint type = 0;
  // A nonzero result means the file was not found. Failures are not stored in the table, so the
  // search is repeated the next time this category is shown.
  if (locatefile_extended(name, &path, &type, nullptr, 0)) return nullptr;
  t_jsvg *svg = jsvg_create_from_file(name, path);
  if (!svg) return nullptr;
  double w = 0, h = 0;
  jsvg_get_size(svg, &w, &h);
  // Sizes are cut to whole pixels, so 24.7 by 16.2 becomes 24 by 16. A drawing smaller than one
  // pixel either way gets no surface and therefore no icon.
  t_jsurface *surface = w >= 1 && h >= 1 ? jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, (t_qor_int)w,
                                                                          (t_qor_int)h)
                                        : nullptr;
  if (surface) {
    t_jgraphics *g = jgraphics_create(surface);
    jsvg_render(svg, g);
    jgraphics_destroy(g);
    icons()[category] = surface;
  }
  jsvg_destroy(svg);
  return surface;
}
