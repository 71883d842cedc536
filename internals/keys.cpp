// The key and keyup objects. Each object's four outlets are fed by the
// class's shared sources, so every object reports every key.
#include "internals/keys.h"

#include <mutex>

#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "internals/lists_util.h"
#include "internals/operators_support.h"

void *g_key_outlets[4];
void *g_keyup_outlets[4];

namespace {

typedef struct _keyobject {
  t_object k_ob;
  void *k_outlets[4];  // character, key code, modifiers, platform-independent code
} t_keyobject;

// One row per class, so that key and keyup share all the code below; c stays null until make_class
// fills it, and make needs it to allocate.
struct keyclass {
  const char *name;
  void **sources;
  const char *assist[4];
  t_class *c;
};

keyclass s_key = {"key",
                  g_key_outlets,
                  {"ASCII Code of Key Pressed", "Platform-Specific Keyboard Code of Key Pressed",
                   "Modifier Keys of Key Pressed", "Platform-Independent Keyboard Code of Key Pressed"},
                  nullptr};
keyclass s_keyup = {"keyup",
                    g_keyup_outlets,
                    {"ASCII Code of Key Released", "Platform-Specific Keyboard Code of Key Released",
                     "Modifier Keys of Key Released", "Platform-Independent Keyboard Code of Key Released"},
                    nullptr};

// Chosen by class name: whatever is not named keyup is served from the key row.
keyclass &kind_of(t_keyobject *x) { return object_classname(x) == gensym("keyup") ? s_keyup : s_key; }

template <typename F>
method M(F f) {
  return QOR_METHOD(f);
}

t_qor_int key_keyboard(t_keyobject *) { return 1; }

void key_assist(t_keyobject *x, void *, t_qor_int m, t_qor_int a, char *s) {
  if (m == LISTS_ASSIST_OUTLET && a >= 0 && a < 4) builtin_assist(s, "%s", kind_of(x).assist[a]);
}

// Unhooks each outlet from its shared source, which outlives the object and would otherwise go on
// feeding a dead outlet. The null tests cover a source or outlet that was never made.
void key_free(t_keyobject *x) {
  void **sources = kind_of(x).sources;
  for (int i = 0; i < 4; ++i)
    if (sources[i] && x->k_outlets[i]) outlet_rm(sources[i], x->k_outlets[i]);
}

t_keyobject *make(keyclass &k) {
  t_keyobject *x = (t_keyobject *)object_alloc(k.c);
  if (!x) return nullptr;
  // Sources belong to no object and are made once; later objects of the class find them set and
  // only attach to them.
  for (int i = 0; i < 4; ++i)
    if (!k.sources[i]) k.sources[i] = intout(nullptr);
  // Made from the highest index down, so that index 0, the character, is the leftmost outlet,
  // matching the order of the assist texts.
  for (int i = 3; i >= 0; --i) x->k_outlets[i] = intout(x);
  for (int i = 0; i < 4; ++i)
    if (k.sources[i] && x->k_outlets[i]) outlet_add(k.sources[i], x->k_outlets[i]);
  return x;
}

void make_class(keyclass &k, method mnew) {
  t_class *c = class_new(k.name, mnew, M(key_free), sizeof(t_keyobject), nullptr, 0);
  c->c_noinlet = 1;
  class_addmethod(c, M(key_keyboard), "(keyboard)", A_CANT, 0);
  class_addmethod(c, M(key_assist), "assist", A_CANT, 0);
  class_register(gensym("box"), c);
  if (t_object *mo = class_getmethod_object(c, gensym("(keyboard)")))
    object_addattr_format(mo, "documentable", gensym("long"), 0, "l", (t_qor_int)1);
  k.c = c;
}

}  // namespace

// The constructor calls this too, so the class exists before the first object whether or not
// start-up registered it; call_once keeps a second call from registering it again.
void key_initclass(void) {
  static std::once_flag once;
  std::call_once(once, [] { make_class(s_key, M(key_new)); });
}

void keyup_initclass(void) {
  static std::once_flag once;
  std::call_once(once, [] { make_class(s_keyup, M(keyup_new)); });
}

void *key_new(void) {
  key_initclass();
  return make(s_key);
}

void *keyup_new(void) {
  keyup_initclass();
  return make(s_keyup);
}
