// The menu labels of the parameters window: type, mod mode, visibility and
// unit style, translated once, and their codes.
#pragma once

#include "core/objects/qor_types.h"

namespace param_winlabels {

struct Labels {
  t_symbol **items;
  int count;
  int fallback;  // code of an unmatched or missing label
};

enum Kind { TYPE, MODMODE, VISIBILITY, UNITSTYLE, KINDS };

// Translates the labels; once.
void init();
const Labels &of(Kind kind);
// The label of a code, null for a code outside the list.
t_symbol *label(Kind kind, t_qor_int code);
// The code of a label, the fallback for null or an unmatched one.
t_qor_int code(Kind kind, t_symbol *label);

}  // namespace param_winlabels
