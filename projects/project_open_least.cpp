// Projects cannot be opened yet: both report it and open nothing.
#include "projects/project_open.h"

#include "core/runtime/console.h"

t_qor_err project_load(const char *name, short) {
  error("%s: can't open project: projects are not supported yet", name ? name : "");
  return QOR_ERR_GENERIC;
}

t_qor_err project_unpack(const char *name, short) {
  error("%s: can't open project archive: projects are not supported yet", name ? name : "");
  return QOR_ERR_GENERIC;
}
