// The `string` object: a text held in an object, for texts that are not to
// become symbols (long texts, texts that change). Class "string" in "nobox";
// every function below is also a direct-call message of the same role.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

struct mclass;

typedef struct qor_string {
  t_object ob;
  char *text;            // NUL-terminated block of the kernel allocator, or null
  t_qor_int capacity;  // bytes of that block, the terminating zero included
} t_string;

// Makes and registers the class; also done on first use of string_new.
QOR_API void string_initclass(void);
QOR_API struct mclass *string_class(void);

// A copy of text (capacity length + 1); null text gives a string without text.
// Also the constructor: object_new("nobox", "string", text).
QOR_API t_string *string_new(const char *text);
QOR_API void string_free(t_string *s);  // class destructor: frees the text

// The text itself (owned by the string; null for a string without text).
QOR_API const char *string_getptr(t_string *s);
// Frees the old text and takes over block, a block of sysmem_newptr; the
// capacity becomes the block's size.
QOR_API void string_setptr(t_string *s, char *block);
// Grows the block to n bytes (contents kept) when the capacity is below n.
QOR_API void string_reserve(t_string *s, t_qor_int n);
// Appends text; when it does not fit, the capacity grows by its length + 512.
QOR_API void string_append(t_string *s, const char *text);
// Cuts the last n characters (all of them when n is at least the length);
// answers the length minus n.
QOR_API t_qor_int string_chop(t_string *s, t_qor_int n);

// The text into the caller's buffer of *size bytes, or, with *size 0 or
// *text null, into a new block of length + 1 bytes (caller frees). 0.
QOR_API t_qor_err string_getvaluetext(t_string *s, t_qor_int *size, char **text);
// Replaces the text with a copy (capacity length + 1). 0.
QOR_API t_qor_err string_setvaluetext(t_string *s, const char *text);
// The text parsed into atoms (caller-or-callee array convention).
QOR_API t_qor_err string_getvalueof(t_string *s, t_qor_int *argc, t_atom **argv);
// The atoms' display text becomes the new text.
QOR_API t_qor_err string_setvalueof(t_string *s, t_qor_int argc, t_atom *argv);
// A copy with its own text (capacity length + 1).
QOR_API t_string *string_clone(t_string *s);

// A new handle holding the text and its terminating zero; -1 for null
// arguments or when memory runs out.
QOR_API t_qor_err string_serializeblob(t_string *s, t_handle *h);
// A new block of size bytes holding at most size - 1 characters of text and
// a zero; the capacity becomes size. -1 when memory runs out.
QOR_API t_qor_err string_deserializeblob(t_string *s, t_qor_int size, const char *text);

// When a holds a string object, it becomes the symbol of the string's text;
// the string is freed when freeit is nonzero. Answers 1 when a was changed.
QOR_API t_qor_int string_toatom(t_atom *a, t_qor_int freeit);

QOR_END_C
