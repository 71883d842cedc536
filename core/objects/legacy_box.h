// Legacy helpers for patchers and boxes made from old patcher text, named
// tables for the expression objects, assistance strings and a
// most-recently-used symbol list.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct binbuf;

// A patcher prepared under "#PO" (taken, the binding cleared), else a new
// patcher at the rectangle.
QOR_API void *vpatcher_new(t_qor_int left, t_qor_int top, t_qor_int right, t_qor_int bottom);

typedef void *(*t_patbox_fn)(t_object *patcher, t_qor_int x, t_qor_int y, t_qor_int value,
                             t_qor_int argc, t_atom *argv);
QOR_API void *getpatbox(t_patbox_fn fn, t_qor_int argc, t_atom *argv, t_qor_int def);

typedef void *(*t_patchbox_fn)(t_object *patcher, short x, short y, short value, short a, short b, short c,
                               short d, short e);
typedef void *(*t_lpatchbox_fn)(t_object *patcher, t_qor_int x, t_qor_int y, t_qor_int value,
                                t_qor_int a, t_qor_int b, t_qor_int c, t_qor_int d, t_qor_int e);
QOR_API void *patchbox(t_object *patcher, t_patchbox_fn fn, t_qor_int argc, t_atom *argv, t_qor_int def);
QOR_API void *lpatchbox(t_object *patcher, t_lpatchbox_fn fn, t_qor_int argc, t_atom *argv,
                        t_qor_int def);

// The legacy rectangle: top, left, bottom, right.
typedef struct legacy_rect {
  short top, left, bottom, right;
} t_legacy_rect;
// Appends "#P" [hidden] classname left top width extra.
QOR_API void general_save(t_symbol *classname, const t_legacy_rect *r, struct binbuf *b, t_qor_int hidden,
                          t_qor_int ignored, t_qor_int extra);
QOR_API void helpstring(void *x, ...);

// Named tables of class "tabledata".
QOR_API t_qor_int table_get(t_symbol *name, char ***handle, t_qor_int *size);
QOR_API t_qor_int table_dirty(t_symbol *name);
QOR_API void *tabfromhandle(void *h);

// Assistance.
QOR_API void stdinletinfo(t_object *x, void *box, t_qor_int index, char *out);
// Formats string index + first (an inlet string when msg is 1, else an
// outlet string) of the resource into buffer, at most size bytes.
QOR_API void assist_string(t_qor_int resid, t_qor_int msg, t_qor_int index, t_qor_int firstin,
                           t_qor_int firstout, char *buffer, size_t size, ...);
QOR_API void stdassist(void *x, ...);
QOR_API void assist_text(void *x, ...);
QOR_API void assist_sprintf(void *x, ...);

// Most-recently-used symbol list.
typedef struct symlist {
  t_symbol *s;
  struct symlist *next;
} t_symlist;
QOR_API void symlist_insert(t_symlist **head, t_symbol *s, t_qor_int limit);
// The symbol at position n (from 0), or null with *walked the number of
// entries walked.
QOR_API t_symbol *symlist_get(t_symlist *list, t_qor_int n, t_qor_int *walked);

QOR_END_C
