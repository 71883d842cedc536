// Opening project archives. The archive class "qorzlib" is not built yet:
// without it unpacking does nothing, as the loader expects.
#include "core/files/path.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "projects/project_open.h"

t_object *project_unpack(const char *name, short path) {
  (void)path;
  if (!object_new(gensym("nobox"), gensym("qorzlib"))) {
    error("%s: can't open project archive: no archive class", name ? name : "");
    return nullptr;
  }
  return nullptr;
}
