// Entries of the Window menu's list: one window owner each, sorted by title.
#pragma once

#include <stddef.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _windowitem {
  t_object w_ob;
  t_object *w_object;  // the window's owner
  int32_t w_data;
} t_windowitem;

QOR_API void windowitem_initclass(void);
QOR_API t_windowitem *windowitem_new(t_object *object, t_qor_int data);
QOR_API void windowitem_setdata(t_windowitem *x, t_qor_int value);
QOR_API t_qor_int windowitem_matchdata(t_windowitem *x, t_qor_int value);
// The owner's "title", else "<untitled>", cut to fit the buffer.
QOR_API void windowitem_makemenutitle(t_windowitem *x, char *buffer, size_t size);
// Byte order of the two menu titles: negative, 0 or positive.
QOR_API t_qor_int windowitem_comparetitles(t_windowitem *a, t_windowitem *b);
// Calls fn(owner, data) for every window with an owner, last window first,
// until it answers nonzero.
QOR_API void windowlist_traverse(t_qor_int (*fn)(t_object *owner, void *data), void *data);
// Hides the windows of subpatchers (patchers with a parent patcher).
QOR_API void windowlist_hidesubwindows(void);

QOR_END_C
