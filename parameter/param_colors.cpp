// The parameter colour roles (class `param_global`): built-in colours, the
// colours a host sends, and class attributes bound to roles through named
// object defaults.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "parameter/param_host.h"
#include "parameter/parameter.h"
#include "settings/defaults.h"

using qor_method::as_method;

namespace {

// Resolves colour roles to RGBA and keeps bound class attributes in step with them. One lazily
// made instance holds the colours received from the host; a lookup tries those first and falls
// back to the built-in table. Registering an attribute records a binding and declares a named
// default, and each later colours message updates the table, then writes the bound defaults again.
// Freeing the instance drops both the received colours and the bindings.
struct Role {
  const char *name;
  unsigned char r, g, b;
};

// The order matters: global_new copies it into the roles list, whose positions are the indices
// exchanged by the two index methods, so an entry put in the middle shifts those after it.
// Channels run from 0 to 255.
const Role k_roles[] = {
    {"surface_bg", 170, 178, 183},        {"control_bg", 146, 157, 168},
    {"control_text_bg", 232, 232, 232},   {"control_fg", 0, 5, 20},
    {"control_fg_on", 0, 0, 0},           {"control_fg_off", 0, 0, 0},
    {"control_selection", 234, 242, 14},  {"control_zombie", 208, 216, 226},
    {"value_arc", 242, 96, 0},            {"value_bar", 242, 193, 79},
    {"active_automation", 255, 0, 97},    {"inactive_automation", 192, 200, 214},
    {"macro_assigned", 0, 218, 72},       {"contrast_frame", 70, 83, 102},
    {"key_assignment", 255, 100, 0},      {"midi_assignment", 68, 55, 255},
    {"macro_assignment", 0, 218, 72},     {"assignment_text_bg", 217, 221, 226},
    {"control_fg_zombie", 103, 116, 140}, {"value_arc_zombie", 192, 200, 214},
    {"numbox_triangle", 255, 97, 0},      {"macro_title", 217, 221, 226},
    {"selection", 249, 210, 14},          {"led_bg", 127, 134, 147},
};

// The class pointer is borrowed and used at each colour change, so the class must outlive the
// binding. The block itself is released with the list.
struct Binding {
  t_class *c;
  t_symbol *attr;
  t_symbol *role;
};

struct t_param_global {
  t_object ob;
  t_hashtab *colors;    // role to a block of four doubles
  t_linklist *bindings; // Binding blocks
  t_linklist *roles;    // role symbols in table order
  t_object *defaults;
};

t_class *s_class = nullptr;
t_param_global *s_instance = nullptr;

// Compares text, not symbol pointers; a null role gives null.
const Role *builtin(t_symbol *role) {
  for (const Role &r : k_roles)
    if (role && !strcmp(r.name, role->s_name)) return &r;
  return nullptr;
}

// Never creates the instance, and leaves rgba untouched when it returns false. The t_object
// pointer is only the table's slot type: the block is four plain doubles.
bool table_color(t_symbol *role, double *rgba) {
  if (!s_instance || !s_instance->colors || !role) return false;
  t_object *block = nullptr;
  if (hashtab_lookup(s_instance->colors, role, &block) || !block) return false;
  memcpy(rgba, block, 4 * sizeof(double));
  return true;
}

// Class "dial" with attribute "bgcolor" gives the default "dial_bgcolor". The limit counts the
// terminating zero, so 256 keeps at most 255 characters. A null rgba declares the name without
// giving it a value.
void set_named_default(t_param_global *x, t_class *c, t_symbol *attr, double *rgba, size_t limit) {
  char name[512];
  snprintf(name, limit < sizeof name ? limit : sizeof name, "%s_%s", c->c_sym->s_name, attr->s_name);
  t_symbol *s = gensym(name);
  if (!x->defaults) return;
  object_method(x->defaults, gensym("initnameddefault"), s);
  if (!rgba) return;
  t_atom av[4];
  for (int i = 0; i < 4; i++) atom_setfloat(av + i, rgba[i]);
  object_attr_setvalueof(x->defaults, s, 4, av);
}

// A colour entry: three or four numbers.
bool read_color(t_dictionary *d, t_symbol *key, double *rgba) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // Three numbers leave the alpha at 1, and atoms past the fourth are ignored. A non-number among
  // the first four fails the entry with rgba perhaps partly filled, so the caller must discard it.
  rgba[0] = rgba[1] = rgba[2] = 0;
  rgba[3] = 1;
  if (dictionary_getatoms(d, key, &ac, &av) || ac < 3 || !av) return false;
  for (t_qor_int i = 0; i < ac && i < 4; i++) {
    if (atom_gettype(av + i) != A_FLOAT && atom_gettype(av + i) != A_INT) return false;
    rgba[i] = atom_getfloat(av + i);
  }
  return true;
}

// Merges rather than replaces: roles absent from the dictionary keep their earlier colour, and
// malformed entries are skipped. All keys are stored, built-in or not, but only bindings to
// built-in roles are refreshed.
void global_colors_changed(t_param_global *x, t_dictionary *d) {
  if (!d) return;
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  if (!dictionary_getkeys(d, &n, &keys) && keys) {
    for (t_qor_int i = 0; i < n; i++) {
      double rgba[4];
      if (!read_color(d, keys[i], rgba)) continue;
      t_object *block = nullptr;
      // A known role is overwritten in its existing block; a new block is allocated only for the
      // first colour of a role. The flag makes the table release it as raw memory, not as an
      // object.
      if (hashtab_lookup(x->colors, keys[i], &block) || !block) {
        block = (t_object *)sysmem_newptrclear(4 * sizeof(double));
        if (!block) continue;
        hashtab_storeflags(x->colors, keys[i], block, QOR_HOLD_MEMORY);
      }
      memcpy(block, rgba, sizeof rgba);
    }
    dictionary_freekeys(d, n, keys);
  }
  for (t_qor_int i = 0, m = linklist_getsize(x->bindings); i < m; i++) {
    auto *b = (Binding *)linklist_getindex(x->bindings, i);
    if (!builtin(b->role)) continue;
    double rgba[4];
    // A built-in role that has not been received yet is reported and its named default left alone;
    // the built-in colour is not written in its place.
    if (table_color(b->role, rgba)) set_named_default(x, b->c, b->attr, rgba, 512);
    else printf("missing colorname in ColorsChanged(): %s\n", b->role->s_name);
  }
}

t_symbol *global_index_to_colorname(t_param_global *x, t_qor_int index) {
  return x->roles ? (t_symbol *)linklist_getindex(x->roles, index) : nullptr;
}

// The search is by pointer, which works because gensym gives one symbol per name. Inverse of
// global_index_to_colorname; -1 without a list.
t_qor_int global_colorname_to_index(t_param_global *x, t_symbol *role) {
  if (!x->roles) return -1;
  return linklist_objptr2index(x->roles, role);
}

t_object *global_getdefaults(t_param_global *x) { return x->defaults; }

void *global_new() {
  auto *x = (t_param_global *)object_alloc(s_class);
  if (!x) return nullptr;
  x->colors = hashtab_new(0);
  x->bindings = linklist_new();
  linklist_flags(x->bindings, QOR_HOLD_MEMORY);
  x->roles = linklist_new();
  // The entries are shared symbols, so the list must not free them, unlike the binding blocks
  // above.
  linklist_flags(x->roles, QOR_HOLD_DATA);
  for (const Role &r : k_roles) linklist_append(x->roles, gensym(r.name));
  x->defaults = (t_object *)object_new(gensym("nobox"), gensym("defaults"));
  // Publishes the table and the list through symbols. The pointers are borrowed, so global_free
  // clears them.
  gensym("pirl_current_colors")->s_thing = (t_object *)x->colors;
  gensym("pirl_color_list")->s_thing = (t_object *)x->roles;
  return x;
}

void global_free(t_param_global *x) {
  if (x->bindings) linklist_free(x->bindings);
  if (x->colors) object_free(x->colors);
  if (x->roles) linklist_chuck(x->roles);
  if (x->defaults) object_free(x->defaults);
  gensym("pirl_current_colors")->s_thing = nullptr;
  gensym("pirl_color_list")->s_thing = nullptr;
}

// The class stays registered after param_global_free, so a later instance reuses it.
void global_initclass() {
  if (s_class) return;
  t_class *c = class_new("param_global", as_method(global_new), as_method(global_free), sizeof(t_param_global),
                         nullptr, 0);
  class_addmethod(c, as_method(global_colors_changed), "colors_changed", A_CANT, 0);
  class_addmethod(c, as_method(global_index_to_colorname), "index_to_colorname", A_CANT, 0);
  class_addmethod(c, as_method(global_colorname_to_index), "colorname_to_index", A_CANT, 0);
  class_addmethod(c, as_method(global_getdefaults), "getdefaults", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_class = c;
}

}  // namespace

// Creates the instance on first use, and again after param_global_free, then with no received
// colours or bindings.
t_object *param_global_get(void) {
  if (!s_instance) {
    global_initclass();
    // Has to come before object_new, because global_new creates a "defaults" object.
    defaults_class();
    s_instance = (t_param_global *)object_new(gensym("nobox"), gensym("param_global"));
    gensym("param_global_instance")->s_thing = (t_object *)s_instance;
  }
  return (t_object *)s_instance;
}

// The object plays no part in the result. Without a received colour, "value_arc" (242, 96, 0)
// gives about 0.949, 0.376, 0 and alpha 1. An unknown role returns an error with only the alpha
// written.
t_qor_err object_parameter_color_get(t_object *, t_symbol *role, double *rgba) {
  if (!rgba) return QOR_ERR_GENERIC;
  if (table_color(role, rgba)) return QOR_ERR_NONE;
  rgba[3] = 1;
  const Role *r = builtin(role);
  if (!r) return QOR_ERR_GENERIC;
  rgba[0] = r->r / 255.0;
  rgba[1] = r->g / 255.0;
  rgba[2] = r->b / 255.0;
  return QOR_ERR_NONE;
}

// Reports no error even for null arguments or a failed allocation. Registering an attribute twice
// adds a second binding, and the later one wins at a colour change because the list is walked in
// order.
t_qor_err class_parameter_register_default_color(struct mclass *c, t_symbol *attrname, t_symbol *role) {
  if (!c || !attrname || !role) return QOR_ERR_NONE;
  auto *x = (t_param_global *)param_global_get();
  if (!x) return QOR_ERR_NONE;
  auto *b = (Binding *)sysmem_newptr(sizeof(Binding));
  if (b) {
    *b = {c, attrname, role};
    linklist_append(x->bindings, b);
  }
  double rgba[4];
  // Before the host has sent this role, only the name is declared; the value follows in
  // global_colors_changed.
  set_named_default(x, c, attrname, table_color(role, rgba) ? rgba : nullptr, 256);
  return QOR_ERR_NONE;
}

// A second call does nothing. Class attributes must be registered again to follow a new instance.
void param_global_free(void) {
  if (!s_instance) return;
  object_free(s_instance);
  s_instance = nullptr;
  gensym("param_global_instance")->s_thing = nullptr;
}
