// File kinds: named groups of suffix and type pairs with an icon file.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

// Registers the suffix and type under the kind, made on first use; nothing
// when the pair already belongs to a kind.
QOR_API void filekind_add(t_symbol *kind, t_symbol *suffix, t_symbol *type, t_symbol *description);
// Sets the icon file of a registered kind; nothing for an unknown kind.
QOR_API void filekind_iconfileforname(t_symbol *kind, const char *iconfile);
// The kind a suffix and type belong to, or null.
QOR_API t_symbol *filekind_forsuffixtype(t_symbol *suffix, t_symbol *type);
// The icon file of a kind, or null.
QOR_API t_symbol *filekind_iconfile(t_symbol *kind);
// Message form: kind, suffix, type [, description], all symbols.
QOR_API t_qor_err filekind_define(t_object *x, t_symbol *s, t_atom_long argc, t_atom *argv);
// Posts "current kind mappings:" and one line per suffix and type.
QOR_API void filekind_dump(void);

QOR_END_C
