// A clipboard object for a test, freed with it; call sends it a message.
#pragma once

#include <stdint.h>

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "toolwindows/clipboard_object.h"
struct ClipboardObject {
  t_object *o;
  ClipboardObject() {
    clipboard_initclass();
    o = (t_object *)object_new(gensym("nobox"), gensym("clipboard"));
  }
  ~ClipboardObject() { object_free(o); }
  intptr_t call(const char *m, void *a = nullptr, void *b = nullptr, void *c = nullptr) {
    return (intptr_t)object_method(o, gensym(m), a, b, c);
  }
};
