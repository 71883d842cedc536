// A ring of single atoms: once every slot is used each new atom replaces the
// oldest. A watchpoint keeps the atoms of the messages it saw in one.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _history {
  t_object h_ob;
  t_qor_int h_size;   // atom slots
  t_qor_int h_start;  // slot of the oldest atom
  t_qor_int h_count;  // atoms held
  t_atom *h_storage;
  char h_flag;
} t_history;

#define QOR_HISTORY_DEFAULT_SIZE 2048

// A ring of size slots (the default size for 0 or less); null without memory.
QOR_API t_history *history_new(t_qor_int size);
QOR_API void history_clear(t_history *h);
QOR_API void history_appendatom(t_history *h, const t_atom *a);
QOR_API void history_append(t_history *h, t_qor_int ac, const t_atom *av);
QOR_API t_qor_int history_getcount(t_history *h);
// Index 0 is the oldest atom; -1 when out of range.
QOR_API t_qor_err history_getatom(t_history *h, t_qor_int index, t_atom *a);
QOR_API t_qor_int history_wrapping(t_history *h, t_qor_int n);
// The atoms before the newest one, newest first (n: 0 for 3, at most 16),
// into the caller's buffer of size bytes; empty with fewer than two atoms.
QOR_API void history_textrecent(t_history *h, t_qor_int n, t_qor_int size, char *text);
// All atoms, oldest first, separated by blanks. With *length 0 the text is
// allocated (sysmem_freeptr); *length gets its size.
QOR_API t_qor_err history_totext(t_history *h, t_qor_int count, t_qor_int flags, t_qor_int *length, char **text);

QOR_END_C
