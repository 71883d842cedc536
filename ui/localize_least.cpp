// No element label file is read yet: every key names itself.
#include "ui/localize.h"

#include "core/objects/symbol.h"

t_qor_err localize_lookupstring(t_symbol *, t_symbol *key, const char **text) {
  if (text) *text = key ? key->s_name : nullptr;
  return QOR_ERR_GENERIC;
}
