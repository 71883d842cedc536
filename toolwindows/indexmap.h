// The ordered rows of one data view section: rows (opaque pointers) map to
// their positions and back in constant time, under the map's own mutex for
// every change (the row array grows by 100 slots, by half its size once
// that is more). Reads take no lock: they belong to the thread that changes
// the map.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/objects/linklist.h"

QOR_BEGIN_C

typedef struct _indexmap t_indexmap;

QOR_API void indexmap_initclass(void);
QOR_API t_indexmap *indexmap_new(void);
QOR_API void indexmap_free(t_indexmap *x);
QOR_API void indexmap_clear(t_indexmap *x);
QOR_API void indexmap_append(t_indexmap *x, void *row);
// 0, or -1 when the row (or position) is not in the map.
QOR_API t_qor_err indexmap_delete(t_indexmap *x, void *row);
QOR_API t_qor_err indexmap_delete_index(t_indexmap *x, t_qor_int position);
// Removes those of the rows (positions) the map holds in one sweep; 0.
QOR_API t_qor_err indexmap_delete_multi(t_indexmap *x, t_qor_int n, void **rows);
QOR_API t_qor_err indexmap_delete_index_multi(t_indexmap *x, t_qor_int n, t_qor_int *positions);
// Moves the row to the position, later rows moving up; -1 when absent.
QOR_API t_qor_err indexmap_move(t_indexmap *x, void *row, t_qor_int position);
// A stable merge sort: cmp(earlier, later) nonzero keeps earlier first. The
// comparison runs under the map's lock and must not change the map.
QOR_API void indexmap_sort(t_indexmap *x, t_cmpfn cmp);
// Puts the map's rows in the order of the array (a permutation of them);
// nothing when a row of the array is not in the map.
QOR_API void indexmap_reorder(t_indexmap *x, void **rows);
QOR_API t_qor_int indexmap_getsize(t_indexmap *x);
QOR_API t_qor_int indexmap_getcapacity(t_indexmap *x);
// Null for a position outside the map.
QOR_API void *indexmap_datafromindex(t_indexmap *x, t_qor_int position);
// 0 and the position, or -1 leaving *position alone.
QOR_API t_qor_err indexmap_indexfromdata(t_indexmap *x, void *row, t_qor_int *position);

QOR_END_C
