// Whether an object's class answers a message (object_getmethod never gives
// null: a message nobody answers gives method_false).
#pragma once

#include "core/objects/class.h"
#include "core/objects/object.h"

inline bool object_answers(void *o, t_symbol *msg) {
  method m = o ? object_getmethod(o, msg) : nullptr;
  return m && m != QOR_METHOD(method_false);
}
