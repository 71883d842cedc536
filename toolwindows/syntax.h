// Syntax colouring shared by the code editors: the twelve token colours and
// the function names plug-ins register per syntax (".js", ".expr", ".lua").
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Adds a function name to a syntax's lists: user functions when kind is
// nonzero, else core functions. Other syntaxes are ignored.
QOR_API void syntax_addtoken(t_symbol *syntax, const char *name, long kind);
// The ARGB colour of token type i (0..11); opaque black for any other value.
QOR_API t_qor_uint syntax_getcolor(int i);

QOR_END_C
