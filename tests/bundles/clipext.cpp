// A bundle that makes a new document from the clipboard, as an outside
// object's menu item would: a clipboard object sent "newfrom", then freed.
#include "QorAPI.h"

#define EXPORT QOR_EXTERN_C __attribute__((visibility("default")))

EXPORT void clipext_newfrom(void) {
  t_object *clip = (t_object *)object_new(gensym("nobox"), gensym("clipboard"));
  if (!clip) return;
  object_method(clip, gensym("newfrom"));
  object_free(clip);
}
