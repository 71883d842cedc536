// The least of the tool windows the kernel calls: no panels, dialogs or
// patcher windows exist yet.
#include "patcher/toolwindows_services.h"

#include <stdio.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/objects/symbol.h"

void swatches_shutdown(void) {}   // no swatches to write yet
void fontpanel_shutdown(void) {}  // no font lists to write yet
void fontpanel_refresh(void) {}   // no font panel to refresh yet

namespace {
std::mutex s_favorite_lock;
std::vector<t_symbol *> s_favorites;  // not written to the font lists yet
}  // namespace

void fontpanel_addfavorite(t_symbol *name) {
  if (!name || !*name->s_name) return;
  std::lock_guard<std::mutex> hold(s_favorite_lock);
  if (std::find(s_favorites.begin(), s_favorites.end(), name) == s_favorites.end()) s_favorites.push_back(name);
}

t_qor_int fontpanel_favoritecount(void) {
  std::lock_guard<std::mutex> hold(s_favorite_lock);
  return (t_qor_int)s_favorites.size();
}

t_symbol *fontpanel_getfavorite(t_qor_int index) {
  std::lock_guard<std::mutex> hold(s_favorite_lock);
  return index >= 0 && (size_t)index < s_favorites.size() ? s_favorites[(size_t)index] : nullptr;
}

const char *jdrag_color_tostring(double red, double green, double blue, double alpha) {
  char text[128];
  snprintf(text, sizeof text, "%g %g %g %g", red, green, blue, alpha);
  return gensym(text)->s_name;
}

t_qor_int jdialog_showtext(const char *, const char *, t_qor_int, char **text) {
  if (text) *text = nullptr;  // no dialog yet: cancelled
  return 0;
}

void object_show(t_qor_int, t_object **, t_object *) {}            // no windows to show yet
void object_show_ifvisible(t_qor_int, t_object **, t_object *) {}  // no windows to show yet
