// The least of the legacy font table: it holds no numbered fonts yet, so
// every number answers "Arial", and the import font scale is 1.
#include "core/runtime/fontinfo.h"

#include "core/symbol.h"

t_symbol *fontinfo_getname(short) { return gensym("Arial"); }
double fontinfo_getsize(double code) { return code; }
