// The edit lock, the abstraction mark, modification of abstractions,
// locking, presentation and the close guard. The edit lock is a hint for the
// views only: any patcher can lift it with the fixed word, so it protects
// nothing.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

QOR_BEGIN_C

// The word that lifts the edit lock.
#define JPATCHER_ALLOWEDIT_WORD "trubix"

// Sets the edit lock on x and every subpatcher below it.
QOR_API void jpatcher_noedit(t_jpatcher *x);
// With the fixed word, clears the edit lock on x and every subpatcher below
// it; any other word changes nothing and says nothing.
QOR_API void jpatcher_allowedit(t_jpatcher *x, t_symbol *word);
// A nonzero flag sets the edit lock; 0 changes nothing.
QOR_API void jpatcher_setnoedit(t_jpatcher *x, t_qor_int flag);
// 1 when the edit lock is set, or when x belongs to an abstraction whose
// modification is not allowed.
QOR_API t_qor_int jpatcher_getnoedit(t_jpatcher *x);
// The abstraction mark on x and every subpatcher below it.
QOR_API void jpatcher_setabstraction(t_jpatcher *x, t_qor_int flag);
// Allows modification of the abstraction x belongs to (from the nearest
// patcher with a file of its own); nothing when there is none.
QOR_API void jpatcher_allowmod(t_jpatcher *x);
// Allows modification of x and its embedded subpatchers.
QOR_API void jpatcher_applyedit(t_jpatcher *x);
// First view's presentation mode, else the stored byte as a signed value.
QOR_API t_qor_int jpatcher_getpresentation(t_jpatcher *x);
QOR_API void jpatcher_setpresentation(t_jpatcher *x, t_qor_int flag);
// Nonzero (with an error shown once) while the message debugger holds one of
// x's boxes' objects.
QOR_API t_qor_int jpatcher_forbidclose(t_jpatcher *x);

// Adds "noedit", "allowedit", "allowmod", "setclass", "clearclass" and
// "getlocked" to the class.
QOR_API void jpatcher_editlock_initclass(void);

QOR_END_C
