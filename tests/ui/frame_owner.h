// A stand-in owner for window frames and toolbars: the attributes and
// answers a patcher view gives them, with its canvas made by the test.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace frame_test {

// Answers the messages and attribute reads that a frame or toolbar directs at its owner, out of
// plain fields that the test sets and inspects. owner_class registers the messages and attributes
// once, and new_owner makes an instance and fills in the fields a toolbar needs. The object owns
// nothing: canvas, frame and drawercontroller are borrowed, and the class has no free method, so
// the test must keep them alive and release them itself.
struct owner {
  t_object ob;
  juce::Component *canvas;
  juce::Component *frame;
  t_object *drawercontroller;
  t_symbol *toolbarid;
  char toolbarvisible, statusbarvisible, bookmarksbarvisible, active;
  t_qor_int clicks, activations;
};

inline void *owner_canvas(owner *x) { return x->canvas; }
// Unlike the canvas, which is the return value, the frame is handed back through out, and a null
// out is tolerated.
inline void owner_frame(owner *x, juce::Component **out) {
  if (out) *out = x->frame;
}
// Always reports that there is no window.
inline void owner_wind(owner *, t_object **out) {
  if (out) *out = nullptr;
}
inline void owner_toolbarclick(owner *x, void *) { x->clicks++; }
// Counts each call, also one that repeats the present state, so a test can tell one activation
// from two; any value but 0 is stored as 1.
inline void owner_activate(owner *x, t_qor_int on) {
  x->activations++;
  x->active = (char)(on != 0);
}

// A static inside an inline function is shared by all the files that include it, so the class is
// made once per program.
inline t_class *owner_class() {
  static t_class *c = [] {
    t_class *k = class_new("frametest_owner", nullptr, nullptr, sizeof(owner), nullptr, 0);
    class_addmethod(k, QOR_METHOD(owner_canvas), "patchercomponent", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(owner_frame), "getframecomponent", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(owner_wind), "getwind", A_CANT, A_OBJ, 0);
    class_addmethod(k, QOR_METHOD(owner_toolbarclick), "toolbarclick", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(owner_activate), "activate", A_CANT, 0);
    // Null accessors leave these attributes bound straight to the fields at the given offsets, so
    // the type named must match the field's real type.
    auto add = [k](const char *name, const char *type, long offset) {
      class_addattr(k, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, offset));
    };
    add("toolbarid", "symbol", offsetof(owner, toolbarid));
    add("toolbarvisible", "char", offsetof(owner, toolbarvisible));
    add("statusbarvisible", "char", offsetof(owner, statusbarvisible));
    add("bookmarksbarvisible", "char", offsetof(owner, bookmarksbarvisible));
    add("active", "char", offsetof(owner, active));
    add("drawercontroller", "object", offsetof(owner, drawercontroller));
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// Only three fields are set here; a test that needs a frame or a drawer controller assigns it
// afterwards, and frees the object itself.
inline owner *new_owner(juce::Component *canvas, const char *toolbarid, bool toolbar) {
  auto *x = (owner *)object_alloc(owner_class());
  x->canvas = canvas;
  x->toolbarid = gensym(toolbarid);
  x->toolbarvisible = toolbar;
  return x;
}

}  // namespace frame_test
