// The documentation list views for benchmarks: the patcher library started,
// a catalogue file written for the program and loaded once, and boxes made
// from attribute texts with the component a view would show.
#pragma once

#include <functional>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "catalogue_file.h"
#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/objdata.h"
#include "patcher/jpatcher.h"
#include "system/macho/machoglue.h"

namespace listview_bench {

namespace fs = bench_catalogue::fs;

// Starts the patcher library, then writes and loads the catalogue.
inline void load(int entries, const std::function<std::string(int)> &entry,
                 const std::function<void(const fs::path &)> &fill = {}) {
  startup_fillhooks();
  machoglue_init();
  obex_kernel_startup();
  jpatcher_api_init();
  bench_catalogue::load(entries, entry, fill);
}

// Holds what a view holds: the box's component.
struct View {
  t_object ob;
  juce::Component *contained;
};

inline void view_setcontained(View *v, t_object *, juce::Component *c) { v->contained = c; }

inline View *new_view() {
  static t_class *c = [] {
    t_class *k = class_new("listview_bench_view", nullptr, nullptr, sizeof(View), nullptr, 0);
    class_addmethod(k, QOR_METHOD(view_setcontained), "setcontainedcomponent", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return (View *)object_alloc(c);
}

inline t_object *make_box(t_object *patcher, const char *classname, const char *attributes) {
  t_dictionary *d = dictionary_fromtext(attributes);
  dictionary_appendobject_flags(d, gensym("#P"), patcher, 1);
  t_atom a;
  atom_setobj(&a, d);
  auto *box = (t_object *)object_new_typed(gensym("box"), gensym(classname), 1, &a);
  object_free(d);
  return box;
}

// The component the box makes for a new view (the caller's).
inline juce::Component *component_of(t_object *box) {
  View *v = new_view();
  object_method(box, gensym("newpatcherview"), v);
  juce::Component *c = v->contained;
  object_free(v);
  return c;
}

using NameTest = std::function<bool(const char *)>;

inline t_qor_int keep_by_name(void *context, t_symbol *name, t_symbol *, t_qor_int, t_symbol *) {
  return (*(NameTest *)context)(name->s_name);
}

inline void refilter(t_object *box, NameTest keep) {
  object_method(box, gensym("performfilter"), (void *)keep_by_name, &keep, (void *)0, (void *)0, (void *)0);
}

}  // namespace listview_bench
