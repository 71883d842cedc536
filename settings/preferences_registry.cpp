// Defining preferences on the `qor` class, the option accessors, typed access
// by name, the clients and the built-in defaults.
#include <string.h>

#include <algorithm>
#include <vector>

#include "core/objects/method_cast_private.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/qor_receiver.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "graphics/jgraphics_text.h"
#include "graphics/jfont_installed.h"
#include "settings/preferences.h"
#include "settings/preferences_private.h"

using qor_method::as_method;

namespace {

// Null until set_class runs; until then preferences_define and preferences_defineoption return
// null and create nothing.
t_class *s_class = nullptr;
// Borrowed: hold_restored replaces this and s_restored_sub together and frees neither, so its
// caller has to pass nulls before the dictionaries go away.
t_dictionary *s_restored = nullptr;
t_dictionary *s_restored_sub = nullptr;
bool s_applying_defaults = false;
// Called in the order they were added. A function added twice is held twice and called twice for
// each event.
std::vector<t_preferences_client> s_clients;

// The symbol is looked up on first use and then kept, so nothing calls gensym while static objects
// are still being constructed.
t_symbol *ps_optionpointer() {
  static t_symbol *const s = gensym("optionpointer");
  return s;
}

t_symbol *ps_notifier() {
  static t_symbol *const s = gensym("notifier");
  return s;
}

// Wraps any pointer, a char variable or a notifier function alike, as the single object atom of an
// attribute. The option accessors get it back with object_attr_getobj and cast it to the type they
// expect, so the attribute name alone tells what the pointer is.
t_object *make_pointer_attr(const char *attrattrname, void *ptr) {
  t_atom a;
  atom_setobj(&a, ptr);
  return attribute_new_atoms(attrattrname, gensym("pointer"), 0, 1, &a);
}

t_object *new_option(t_class *c, const char *name, const char *label, const char *category, char *ptr,
                     t_preferences_notifier notify, t_qor_int flags) {
  if (!c || !name) return nullptr;
  // Without a variable to point at, both accessors are null, and the optionpointer is left out
  // further down as well.
  t_object *attr = attribute_new(name, gensym("char"), 0, ptr ? as_method(preferences_attr_getoption) : nullptr,
                                 ptr ? as_method(preferences_attr_setoption) : nullptr);
  if (!attr) return nullptr;
  // The attribute has to be in the class before anything is attached to it:
  // class_attr_addattr_pointer looks it up by name and fails when it is not there.
  class_addattr(c, attr);
  qor_prefs::add_definition_attrs(c, name, label, nullptr, category, 0);
  class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "onoff");
  if (ptr) class_attr_addattr_pointer(c, name, "optionpointer", ptr);
  if (notify) class_attr_addattr_pointer(c, name, "notifier", (void *)notify);
  qor_prefs::add_definition_attrs(c, name, nullptr, nullptr, nullptr, flags);
  return attr;
}

}  // namespace

namespace qor_prefs {

void set_class(t_class *c) { s_class = c; }

t_object *receiver() { return (t_object *)qor_receiver(); }

void hold_restored(t_dictionary *d, t_dictionary *sub) {
  s_restored = d;
  s_restored_sub = sub;
}

t_dictionary *restored() { return s_restored; }
t_dictionary *restored_sub() { return s_restored_sub; }
bool applying_defaults() { return s_applying_defaults; }

// Saving is the default and hiding is the exception: with flags 0 only "save" is added, with
// PREFERENCES_INVISIBLE both "invisible" and "save". Category and label are translated here, so
// callers pass the untranslated text; style is a keyword and goes through unchanged.
void add_definition_attrs(t_class *c, const char *name, const char *label, const char *style, const char *category,
                          t_qor_int flags) {
  t_symbol *sym = gensym("symbol");
  if (category) class_attr_addattr_parse(c, name, "category", sym, 0, mayquote(str_tr(category)));
  if (label) class_attr_addattr_parse(c, name, "label", sym, 0, mayquote(str_tr(label)));
  if (style) class_attr_addattr_parse(c, name, "style", sym, 0, style);
  if (flags & PREFERENCES_INVISIBLE) class_attr_addattr_parse(c, name, "invisible", gensym("long"), 0, "1");
  if (!(flags & PREFERENCES_NOSAVE)) class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
}

}  // namespace qor_prefs

// ---- Definition ----------------------------------------------------------------------

t_class *preferences_class(void) { return s_class; }

// Defines a preference, or takes over an attribute of that name already on the class. In the
// second case type and attrflags are ignored, the existing attribute is returned, and only the
// accessors given are replaced. Null or empty names give null.
t_object *preferences_define(const char *name, const char *type, const char *label, const char *style,
                             const char *category, t_qor_int attrflags, method get, method set,
                             t_qor_int flags) {
  t_class *c = s_class;
  if (!c || !name || !*name) return nullptr;
  t_symbol *s = gensym(name);
  t_object *attr = class_attr_get(c, s);
  const bool existed = attr != nullptr;
  if (!attr) {
    attr = attribute_new(name, type ? gensym(type) : nullptr, attrflags, get, set);
    if (!attr) return nullptr;
    class_addattr(c, attr);
  }
  qor_prefs::add_definition_attrs(c, name, label, style, category, flags);
  if (existed) {
    // A value restored before its module defined it goes to the module now.
    if (set) {
      // The value is read while the attribute still has its earlier getter. Installing the
      // module's getter first would read the module's own variable, not the restored value.
      t_object *qor = qor_prefs::receiver();
      t_qor_int ac = 0;
      t_atom *av = nullptr;
      if (qor && object_attr_getvalueof(qor, s, &ac, &av) == QOR_ERR_NONE && ac >= 1 && av)
        reinterpret_cast<attr_set_method>(reinterpret_cast<void (*)(void)>(set))(qor, attr, ac, av);
      // The atoms are released as soon as the module's setter returns, so a setter must copy
      // whatever it wants to keep from them.
      sysmem_freeptr(av);
      attr_setmethod(attr, gensym("set"), set);
    }
    // Replaced independently of the setter: a definition with only a getter leaves the earlier
    // setter in place and hands over no value.
    if (get) attr_setmethod(attr, gensym("get"), get);
  }
  return attr;
}

// Works on the class passed in and makes a new attribute on each call. Unlike preferences_define
// it does not look for an existing one and passes no restored value to the setter.
t_object *preferences_class_define(t_class *c, const char *name, const char *type, const char *label,
                                   const char *style, const char *category, t_qor_int attrflags, method get,
                                   method set, t_qor_int flags) {
  if (!c || !name || !*name) return nullptr;
  t_object *attr = attribute_new(name, type ? gensym(type) : nullptr, attrflags, get, set);
  if (!attr) return nullptr;
  class_addattr(c, attr);
  qor_prefs::add_definition_attrs(c, name, label, style, category, flags);
  return attr;
}

t_object *preferences_defineoption(const char *name, const char *label, const char *category, char *ptr,
                                   t_preferences_notifier notify, t_qor_int flags) {
  return new_option(s_class, name, label, category, ptr, notify, flags);
}

t_object *preferences_class_defineoption(t_class *c, const char *name, const char *label, const char *category,
                                         char *ptr, t_preferences_notifier notify, t_qor_int flags) {
  return new_option(c, name, label, category, ptr, notify, flags);
}

t_qor_err class_attr_addattr_pointer(t_class *c, const char *attrname, const char *attrattrname, void *ptr) {
  // The attribute must already be on the class; otherwise the call fails before the pointer
  // attribute is made, so nothing is left to free.
  if (!c || !attrname || !attrattrname || !class_attr_get(c, gensym(attrname))) return QOR_ERR_GENERIC;
  t_object *a = make_pointer_attr(attrattrname, ptr);
  return a ? class_attr_addattr(c, gensym(attrname), a) : QOR_ERR_GENERIC;
}

t_qor_err object_attr_addattr_pointer(t_object *x, const char *attrname, const char *attrattrname, void *ptr) {
  if (!x || !attrname || !attrattrname || !object_attr_get(x, gensym(attrname))) return QOR_ERR_GENERIC;
  t_object *a = make_pointer_attr(attrattrname, ptr);
  return a ? object_attr_addattr(x, gensym(attrname), a) : QOR_ERR_GENERIC;
}

// ---- Option accessors --------------------------------------------------------------

t_qor_err preferences_attr_getoption(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  if (!ac || !av) return QOR_ERR_INVALID_PTR;
  // An array is reused only when both the count and the pointer are set. If either is zero, one
  // cleared atom is allocated, and the caller has to free it.
  if (!*ac || !*av) {
    *av = (t_atom *)sysmem_newptrclear(sizeof(t_atom));
    if (!*av) return QOR_ERR_OUT_OF_MEM;
  }
  *ac = 1;
  if (char *flag = (char *)object_attr_getobj(attr, ps_optionpointer())) atom_setlong(*av, *flag);
  return QOR_ERR_NONE;
}

t_qor_err preferences_attr_setoption(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  char *flag = (char *)object_attr_getobj(attr, ps_optionpointer());
  auto notify = (t_preferences_notifier)object_attr_getobj(attr, ps_notifier());
  // An option without a variable, or a call without atoms, counts as success: nothing is stored
  // and the notifier is not called.
  if (!flag || ac < 1 || !av) return QOR_ERR_NONE;
  *flag = (char)atom_getlong(av);
  // Runs after the store, so a notifier that reads the variable sees the new value. It gets the
  // value as narrowed to char (256 arrives as 0) and is called even when nothing changed.
  if (notify) notify(attr, *flag);
  return QOR_ERR_NONE;
}

// ---- Typed access by name ---------------------------------------------------------

t_qor_int preferences_getlong(const char *name) {
  // Like the other typed accessors, this goes to the attribute of that name on the `qor` object; a
  // null name gives zero without a lookup.
  return name ? object_attr_getlong(qor_prefs::receiver(), gensym(name)) : 0;
}

void preferences_setlong(const char *name, t_qor_int value) {
  if (name) object_attr_setlong(qor_prefs::receiver(), gensym(name), value);
}

float preferences_getfloat(const char *name) {
  return name ? (float)object_attr_getfloat(qor_prefs::receiver(), gensym(name)) : 0.f;
}

void preferences_setfloat(const char *name, float value) {
  if (name) object_attr_setfloat(qor_prefs::receiver(), gensym(name), value);
}

t_symbol *preferences_getsym(const char *name) {
  return name ? object_attr_getsym(qor_prefs::receiver(), gensym(name)) : nullptr;
}

void preferences_setsym(const char *name, t_symbol *value) {
  if (name) object_attr_setsym(qor_prefs::receiver(), gensym(name), value);
}

char preferences_getchar(const char *name) {
  return name ? object_attr_getchar(qor_prefs::receiver(), gensym(name)) : 0;
}

t_qor_err preferences_setchar(const char *name, char value) {
  // Reports a null name as an error, where the other typed setters ignore it silently.
  return name ? object_attr_setchar(qor_prefs::receiver(), gensym(name), value) : QOR_ERR_GENERIC;
}

t_qor_err preferences_getatoms(const char *name, t_qor_int *ac, t_atom **av) {
  if (!name) return QOR_ERR_GENERIC;
  return object_attr_getvalueof(qor_prefs::receiver(), gensym(name), ac, av);
}

void preferences_setatoms(const char *name, t_qor_int ac, t_atom *av) {
  if (name) object_attr_setvalueof(qor_prefs::receiver(), gensym(name), ac, av);
}

t_qor_err preferences_getatomforkey(const char *name, t_atom *value) {
  // Reads what the preference file held, not the current attribute, so it can answer for a name
  // that has not been defined yet. It fails whenever no restored dictionary is held.
  if (!s_restored_sub || !name || !value) return QOR_ERR_GENERIC;
  return dictionary_getatom(s_restored_sub, gensym(name), value);
}

// ---- Clients ---------------------------------------------------------------------------

void preferences_addclient(t_preferences_client fn) {
  if (fn) s_clients.push_back(fn);
}

void preferences_removeclient(t_preferences_client fn) {
  // Takes out the first match only, so a function added twice stays registered once. An unknown
  // function is ignored.
  auto it = std::find(s_clients.begin(), s_clients.end(), fn);
  if (it != s_clients.end()) s_clients.erase(it);
}

void preferences_callclients(t_qor_int event, short path) {
  // A client may remove itself while it is called.
  const std::vector<t_preferences_client> clients = s_clients;
  // Walking the copy also means that a client removed during the round may still be called in it,
  // and one added during the round waits for the next event.
  for (t_preferences_client fn : clients) fn(event, path);
}

// ---- Defaults -----------------------------------------------------------------------------

void preferences_defaults(void) {
  // Raised before the first setter and lowered after the last, so code reached from those setters
  // can tell built-in values from a user's change through applying_defaults.
  s_applying_defaults = true;
  // The default font names stand for installed families, so that no name
  // the machine lacks is saved.
  preferences_setsym("default_fontname", jfont_installed_family("Arial"));
  preferences_setfloat("default_fontsize", 12.f);
  preferences_setsym("system_fontname", gensym("Arial"));
  preferences_setlong("export_dpi", 72);
  preferences_setsym("twobytesourcemode", gensym("Autodetect"));
  s_applying_defaults = false;
}

// Gives 1 for a retired name and 0 for others, null included. The match is exact and
// case-sensitive.
t_qor_int preferences_obsolete(t_symbol *name) {
  if (!name) return 0;
  for (const char *retired : {"fallback_fontname", "objectpalette_bgcolor", "setmixerasyncmode"})
    if (!strcmp(name->s_name, retired)) return 1;
  return 0;
}
