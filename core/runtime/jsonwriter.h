// The JSON writer: dictionaries, atom arrays and atoms as JSON text in a
// growing handle, in the one layout of every JSON file the system writes
// (tabs for indentation, " : " after keys, "[ a, b ]" arrays). Class
// "jsonwriter" in "nobox".
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

struct dictionary;
struct dictionary_entry;

// Indentation stops at this many tabs.
#define JSONWRITER_MAX_INDENT 511

typedef struct jsonwriter {
  t_object ob;
  t_qor_int w_depth;     // nesting level: tabs of indentation
  t_handle w_output;       // NUL-terminated text
  t_qor_int w_total;     // characters written
  t_qor_int w_entry;     // the dictionary being written has had an entry
  t_qor_int w_detached;  // the output belongs to the caller
  t_qor_int w_size;      // bytes of the output handle
  t_qor_int w_failed;    // the handle could not grow: nothing more is written
  t_symbol *const *w_unsignedkeys;  // see jsonwriter_setunsignedkeys
} t_jsonwriter;

// Registers the class in "nobox"; later calls do nothing. The constructor
// calls it as well.
QOR_API void jsonwriter_initclass(void);
QOR_API struct mclass *jsonwriter_class(void);

// A new writer with an empty text (also the constructor of
// object_new("nobox", "jsonwriter")).
QOR_API t_jsonwriter *jsonwriter_new(void);
// Frees the output unless it was detached.
QOR_API void jsonwriter_free(t_jsonwriter *x);

// Names the keys (a null-ended list that must outlive the writing; null for
// none) whose single whole-number value is written as an unsigned 32-bit
// number, the form jsonreader_setunsignedkeys reads back.
QOR_API void jsonwriter_setunsignedkeys(t_jsonwriter *x, t_symbol *const *keys);

// Append a value's text. 0; -1 for an object that is neither a dictionary,
// an atom array nor a string (written as null); -4 once the output could
// not grow.
QOR_API t_qor_err jsonwriter_writedictionary(t_jsonwriter *x, struct dictionary *d);
// Any object that answers "getsize" and "getindex" can be written as an array.
QOR_API t_qor_err jsonwriter_writeatomarray(t_jsonwriter *x, t_object *array);
QOR_API t_qor_err jsonwriter_writeatom(t_jsonwriter *x, const t_atom *a);

// Shrinks the output to the text and hands it out; the writer keeps owning
// it unless detached. 0.
QOR_API t_qor_err jsonwriter_getoutput(t_jsonwriter *x, t_handle *out);
// With a nonzero flag the caller frees the output (sysmem_freehandle).
QOR_API t_qor_err jsonwriter_detachoutput(t_jsonwriter *x, t_qor_int flag);

// Pieces of the layout.
QOR_API t_qor_err jsonwriter_write(t_jsonwriter *x, const char *text);
// The text quoted, with escapes for the quote, the backslash and control
// characters; bytes that are not UTF-8 become U+FFFD.
QOR_API t_qor_err jsonwriter_writestring(t_jsonwriter *x, const char *text);
QOR_API t_qor_err jsonwriter_writeindent(t_jsonwriter *x);
QOR_API t_qor_err jsonwriter_writeline(t_jsonwriter *x, const char *text);
// One dictionary entry; the callback of the dictionary walk.
QOR_API t_qor_int jsonwriter_writeentry(struct dictionary_entry *entry, t_jsonwriter *x);

QOR_END_C
