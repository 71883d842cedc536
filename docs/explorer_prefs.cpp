// The explorer's class-wide state and its "explorer_" preferences, saved with
// the preferences and kept out of the preferences window.
#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/symbol.h"
#include "docs/explorer_private.h"
#include "docs/objectpalette.h"
#include "settings/preferences.h"

namespace explorer {

namespace {

// One getter and one setter serve all the whole-number preferences: the attribute's name picks the
// variable. A name defined in define_preferences with long_get and long_set needs a row here too,
// or both return an error.
t_qor_int *long_of(t_object *attr) {
  t_symbol *name = attr_getname(attr);
  Statics &s = statics();
  const struct {
    const char *name;
    t_qor_int *value;
  } longs[] = {{"explorer_iconwidth", &s.iconwidth},
               {"explorer_iconheight", &s.iconheight},
               {"explorer_tab", &s.savetab},
               {"explorer_createobjectbox", &g_explorer_createobjectbox},
               {"explorer_hideaftercreate", &s.hideaftercreate},
               {"explorer_movebelowtarget", &s.movebelowtarget},
               {"explorer_listexamples", &s.listexamples}};
  for (const auto &k : longs)
    if (name == gensym(k.name)) return k.value;
  return nullptr;
}

t_qor_err long_get(t_object *, t_object *attr, t_qor_int *ac, t_atom **av) {
  t_qor_int *v = long_of(attr);
  char alloc = 0;
  // The name is checked first, so an unknown attribute allocates no atom.
  if (!v || atom_alloc(ac, av, &alloc)) return QOR_ERR_GENERIC;
  atom_setlong(*av, *v);
  return QOR_ERR_NONE;
}

t_qor_err long_set(t_object *, t_object *attr, t_qor_int ac, t_atom *av) {
  t_qor_int *v = long_of(attr);
  // Without a value the stored one stays as it was.
  if (!v || ac < 1 || !av) return QOR_ERR_GENERIC;
  *v = atom_getlong(av);
  return QOR_ERR_NONE;
}

// Written and read as four whole numbers.
t_qor_err rect_get(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (atom_alloc_array(4, ac, av, &alloc)) return QOR_ERR_GENERIC;
  for (int i = 0; i < 4; i++) atom_setlong(&(*av)[i], (t_qor_int)statics().saverect[i]);
  return QOR_ERR_NONE;
}

t_qor_err rect_set(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  // A list that is too short is refused whole, so the rectangle is never half replaced.
  if (ac < 4 || !av) return QOR_ERR_GENERIC;
  // The fraction is cut off: 450.7 is kept as 450.
  for (int i = 0; i < 4; i++) statics().saverect[i] = (double)(t_qor_int)atom_getfloat(av + i);
  return QOR_ERR_NONE;
}

}  // namespace

// Made on the first call, so it does not depend on the order in which files are initialised. The
// values follow the order of the fields: the rectangle, tab 1, icons of 56 by 56, hide after
// create and show below target on, examples not listed, no window at startup.
Statics &statics() {
  static Statics s = {{}, {}, nullptr, {100, 100, 450, 450}, 1, 56, 56, 1, 1, 0, 0};
  return s;
}

t_symbol *sym(const char *s) { return gensym(s); }

t_symbol *triangle() { return gensym("\xE2\x96\xBC"); }

void define_preferences() {
  static bool defined = false;
  // The flag is set only once the preferences class exists. A call that comes too early does
  // nothing, and a later one can still define everything.
  if (defined || !preferences_class()) return;
  defined = true;
  preferences_define("explorer_rect", "atom", "Explorer Window Location", "rect", "Explorer", 0,
                     QOR_METHOD(rect_get), QOR_METHOD(rect_set), PREFERENCES_INVISIBLE);
  // This one is stored through a direct pointer to its char, so it does not pass through long_get
  // and long_set.
  preferences_defineoption("explorer_startup", "Explorer Window at Startup", "Explorer", &statics().startupwind,
                           nullptr, PREFERENCES_INVISIBLE);
  const struct {
    const char *name, *label;
  } longs[] = {{"explorer_iconwidth", "Explorer Icon Width"},
               {"explorer_iconheight", "Explorer Icon Height"},
               {"explorer_tab", "Explorer Tab"},
               {"explorer_createobjectbox", "Explorer Create Object Box"},
               {"explorer_hideaftercreate", "Explorer Hide After Create Object"},
               {"explorer_movebelowtarget", "Explorer Show Below Target"},
               {"explorer_listexamples", "Explorer List Patchers in Examples Folder"}};
  for (const auto &k : longs)
    preferences_define(k.name, "long", k.label, nullptr, "Explorer", 0, QOR_METHOD(long_get), QOR_METHOD(long_set),
                       PREFERENCES_INVISIBLE);
}

}  // namespace explorer

void explorer_getsaverect(double rect[4]) {
  for (int i = 0; i < 4; i++) rect[i] = explorer::statics().saverect[i];
}

// Names come without the "explorer_" prefix, and name must not be null. An unknown name gives -1,
// which keeps it apart from an option that is off.
t_qor_int explorer_getoption(const char *name) {
  explorer::Statics &s = explorer::statics();
  if (!std::strcmp(name, "hideaftercreate")) return s.hideaftercreate;
  if (!std::strcmp(name, "movebelowtarget")) return s.movebelowtarget;
  if (!std::strcmp(name, "listexamples")) return s.listexamples;
  if (!std::strcmp(name, "iconwidth")) return s.iconwidth;
  if (!std::strcmp(name, "iconheight")) return s.iconheight;
  if (!std::strcmp(name, "tab")) return s.savetab;
  return -1;
}
