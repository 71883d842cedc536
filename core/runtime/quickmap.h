// The quick map: a two-way map between two sets of symbol keys.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct hashtab;

typedef struct quickmap {
  t_object ob;
  struct hashtab *m_p1key;  // key 1 -> key 2
  struct hashtab *m_p2key;  // key 2 -> key 1
} t_quickmap;

QOR_API void quickmap_initclass(void);
QOR_API t_quickmap *quickmap_new(void);
QOR_API void quickmap_free(t_quickmap *x);
QOR_API void quickmap_add(t_quickmap *x, t_symbol *key1, t_symbol *key2);
QOR_API void quickmap_drop(t_quickmap *x, t_symbol *key1, t_symbol *key2);
// 0 and the other key when found, -1 when absent.
QOR_API t_qor_err quickmap_lookup_key1(t_quickmap *x, t_symbol *key1, t_symbol **key2);
QOR_API t_qor_err quickmap_lookup_key2(t_quickmap *x, t_symbol *key2, t_symbol **key1);
// Switches the locking of both tables off (1) or on (0).
QOR_API void quickmap_readonly(t_quickmap *x, t_qor_int onoff);

QOR_END_C
