// Interned names: the symbol table, unique names and small symbol utilities.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The symbol for a text, made when it does not exist yet; null only when
// memory runs out. Texts of 32,768 bytes or more are cut to 32,767 characters.
// Safe from any thread; the table sets itself up on first use.
QOR_API t_symbol *gensym(const char *s);

// Start-up step: makes sure the symbol table is ready, sets the ps_ globals
// and g_qor_ports and builds the common-symbols table. Calling it again does
// nothing.
QOR_API void mess_init(void);
// Frees every symbol made at run time (records and texts) and empties the
// dynamic table; the static records stay. For the very end of a run: no
// symbol made at run time, the common symbols among them, may be used after.
QOR_API void mess_free(void);
// Sets the ps_ globals to their static records.
QOR_API void symbols_init(void);

// Context substitution: a text "---name" becomes the three context digits
// followed by "name" while substitution is on.
QOR_API void utils_setcontext(t_qor_int n);
QOR_API t_qor_int utils_usecontext(t_qor_int flag);  // previous state

// Posts "%ld static symbols" and returns the total number of symbols.
QOR_API t_qor_int symtab_total(void);
// Prints chain statistics of the dynamic table to standard output.
QOR_API void sym_hash_stats(t_qor_int small_bound, t_qor_int large_bound, t_qor_int verbose);

// Unique names "u%03d%06d"; released ones wait in a reuse pool and are handed
// out again once more than 10,000 wait.
QOR_API t_symbol *symbol_unique(void);
QOR_API t_qor_int symbol_is_unique(t_symbol *s);
// Puts a unique name that is no longer used into the reuse pool.
QOR_API void symbol_unique_release(t_symbol *s);

// Sorts symbols in place by name (byte order). 0, or -1 on failure.
QOR_API t_qor_err symbolarray_sort(t_qor_int ac, t_symbol **av);
// Linked-list comparison: nonzero when a's name is not greater than b's.
QOR_API t_qor_int symbol_compare(void *a, void *b);
QOR_API t_qor_int quickref_symcompare(void *a, void *b);

// Post the symbol's name to the console as a normal or an error line
// attributed to the object. Any thread.
QOR_API void *post_sym(void *x, t_symbol *s);
QOR_API void *error_sym(void *x, t_symbol *s);

// Global symbols of common names, each pointing at its static record.
QOR_API extern t_symbol *ps_int;
QOR_API extern t_symbol *ps_bang;
QOR_API extern t_symbol *ps_float;
QOR_API extern t_symbol *ps_list;
QOR_API extern t_symbol *ps_set;
QOR_API extern t_symbol *ps_in1;
QOR_API extern t_symbol *ps_in2;
QOR_API extern t_symbol *ps_ft1;
QOR_API extern t_symbol *ps_ft2;
QOR_API extern t_symbol *ps_assist;
QOR_API extern t_symbol *ps_anything;
QOR_API extern t_symbol *ps_dblclick;
QOR_API extern t_symbol *ps_click;
QOR_API extern t_symbol *ps_enable;
QOR_API extern t_symbol *ps_update;
QOR_API extern t_symbol *ps_;  // the empty symbol
QOR_API extern t_symbol *ps_symbol;
QOR_API extern t_symbol *ps_monitor;
// The MIDI port letters "a" to "f".
QOR_API extern t_symbol *g_qor_ports[6];

QOR_END_C
