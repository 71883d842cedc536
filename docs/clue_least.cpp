// The least clue table: no clue file is read yet, so no message exists.
#include "docs/clue.h"

t_qor_err jclue_getmessage(t_symbol *, t_symbol *, t_symbol **, t_symbol **) { return QOR_ERR_GENERIC; }
