// Window cleaning, pointer moves and cursor kinds.
#include "core/runtime/windhelpers.h"

#include <stdint.h>

#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dispatch.h"
#include "core/runtime/console.h"
#include "core/objects/symbol.h"
#include "core/runtime/uihooks.h"

namespace {

// Cleans windows, moves the pointer and reports unsupported cursor kinds. Cleaning one window
// means writing 0 to its patcher's "dirty" attribute; cleaning all of them passes clean_one to the
// window class's own iterator, so both forms end in wind_clean.
const char *const kCursorNames[] = {"arrowcursor", "waitcursor",  "editcursor",     "handcursor",
                                    "crosscursor", "pencilcursor", "blankcursor",   "fourgrowcursor",
                                    "twogrowcursor", "diaggrowcursor"};

t_qor_int clean_one(t_object *window, void *) {
  wind_clean(window);
  return 0;
}

}  // namespace

void wind_clean(t_object *window) {
  if (!window) return;
  if (t_object *patcher = (t_object *)object_attr_getobj(window, gensym("patcher")))
    object_attr_setlong(patcher, gensym("dirty"), 0);
}

void wind_allclean(void) {
  t_class *windows = class_findbyname(gensym("nobox"), gensym("jwind"));
  method iterate = windows ? class_method(windows, gensym("iterate")) : nullptr;
  // A class method: a null receiver word first.
  if (iterate)
    dispatch_call<void *, void *, void *, void *, void *>(iterate, nullptr, nullptr, (void *)clean_one, nullptr);
}

void movecursor(t_qor_int position) {
  t_qor_uint packed = (t_qor_uint)position;
  // The int16_t casts keep each half's sign: 0x0064FFF6 gives x 100 and y -10.
  qor_ui_setmouseposition((double)(int16_t)(packed >> 16), (double)(int16_t)(packed & 0xffff));
}

void wind_setcursor(t_qor_int kind) {
  // Kinds count from 1, the table from 0: kind 1 names "arrowcursor", kind 10 "diaggrowcursor".
  if (kind >= 1 && kind <= 10) bug("%s: not supported", kCursorNames[kind - 1]);
}
