// The JSON reader: a table-driven push-down automaton that turns JSON text
// into dictionaries, atom arrays, numbers and string objects. Class
// "jsonreader" in "nobox"; its stack entries are objects of class
// "jsonreader_stack_entry".
#pragma once

#include <stdint.h>

#include "core/objects/linklist.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Modes of stack entries; jsonreader_modestring gives their names.
enum e_jsonreader_mode {
  JSON_MODE_UNKNOWN = 0,
  JSON_MODE_DONE = 1,        // bottom entry: receives the top-level value
  JSON_MODE_DICTIONARY = 2,  // one object atom: the dictionary being filled
  JSON_MODE_KEY = 3,         // the key while it is read
  JSON_MODE_STRING = 4,
  JSON_MODE_DICTVALUE = 5,   // the key symbol, then the value
  JSON_MODE_VALUE = 6,
  JSON_MODE_NUMBER = 7,
  JSON_MODE_STRING2 = 8,
  JSON_MODE_ARRAY = 9        // the elements read so far
};

// Objects and arrays nest at most this deep: values deeper than that would
// be written and freed by recursion deep enough to exhaust a thread's stack.
#define JSONREADER_MAX_DEPTH 1000

// Bytes a buffer passed to jsonreader_errorstring must hold. Longer messages
// (long key names) are cut to fit.
#define JSONREADER_ERRORSTRING_SIZE 512

struct jsonreader;

typedef struct jsonreader_stack_entry {
  t_object ob;
  struct jsonreader *s_reader;  // the owning reader
  int32_t s_mode;               // e_jsonreader_mode
  t_qor_int s_argc;           // atoms held
  t_atom *s_argv;               // room for s_capacity atoms
  t_qor_int s_capacity;
  t_llelem s_node;              // the entry's own node in the parse stack
  struct jsonreader_stack_entry *s_nextfree;  // chain of the reader's spare entries
} t_jsonreader_stack_entry;

#define JSONREADER_KEYCACHE 256

typedef struct jsonreader {
  t_object ob;
  const char *r_text;       // text being parsed (not owned)
  t_qor_int r_length;
  t_qor_int r_pos;        // index of the character being examined
  t_qor_int r_state;      // 0 to 29, or the code of the failure
  t_symbol *r_key;          // key read last, or null
  t_linklist *r_stack;      // parse stack, newest at index 0; only during a parse
  t_qor_err r_error;        // result of the last parse
  t_qor_int r_line;       // from 1
  t_qor_int r_lastbreak;  // position of the last line break
  t_qor_int r_column;     // from 1
  t_qor_int r_endmode;    // mode of the top entry when the parse ended, or -1
  char *r_buf;              // characters of the current string or number
  t_qor_int r_bufpos;
  t_qor_int r_bufsize;
  t_qor_int r_escaped;    // the current string held a \u escape
  // Beyond the basic fields: the top entry, spare entries, a high surrogate
  // waiting for its low half, whether the text ended before the value, and
  // the nesting depth of objects and arrays.
  t_jsonreader_stack_entry *r_top;
  t_jsonreader_stack_entry *r_spare;
  t_qor_int r_surrogate;
  t_qor_int r_truncated;
  t_qor_int r_depth;
  // Symbols of keys read before, by length and characters (the first and
  // last eight, which are all of them up to 16): documents repeat a few key
  // names many times.
  struct {
    t_symbol *sym;
    t_qor_int length;
    uint64_t first, last;
  } r_keycache[JSONREADER_KEYCACHE];
  // Keys whose whole-number values are unsigned 32-bit numbers (null-ended,
  // not owned), or null: see jsonreader_setunsignedkeys.
  t_symbol *const *r_unsignedkeys;
} t_jsonreader;

// Registers both classes in "nobox"; later calls do nothing. Each
// constructor calls it as well.
QOR_API void jsonreader_initclass(void);
QOR_API struct mclass *jsonreader_class(void);

// A new reader (also the constructor of object_new("nobox", "jsonreader")).
QOR_API t_jsonreader *jsonreader_new(void);
QOR_API void jsonreader_free(t_jsonreader *x);

// Names the keys (a null-ended list that must outlive the parses; null for
// none) whose whole number, when it is the key's own value in an object, may
// run from -2147483648 to 4294967295: a number above 2147483647 is kept as
// its 32-bit pattern, so such a value is read as t_qor_uint. Other numbers
// past 32 bits stay an error.
QOR_API void jsonreader_setunsignedkeys(t_jsonreader *x, t_symbol *const *keys);

// Parses a NUL-terminated text; -1 when an argument is null.
QOR_API t_qor_err jsonreader_parse(t_jsonreader *x, const char *text, t_atom *result);
// Parses length bytes (a last NUL is not counted). On success (0) result
// holds an object atom: a dictionary or an atom array that the caller owns.
// On failure (-1) result is untouched and nothing built is left over.
QOR_API t_qor_err jsonreader_parse_len(t_jsonreader *x, const char *text, t_qor_int length, t_atom *result);
// Describes the last parse's error into buffer (JSONREADER_ERRORSTRING_SIZE
// bytes); text is the text that was parsed. 0.
QOR_API t_qor_err jsonreader_errorstring(t_jsonreader *x, const char *text, char *buffer);
// Name of the mode recorded when the last parse ended.
QOR_API const char *jsonreader_modestring(t_jsonreader *x);
// Mode of the top stack entry, -1 without one.
QOR_API t_qor_int jsonreader_gettopmode(t_jsonreader *x);
// Appends atoms to the top stack entry; -1 without one or out of memory.
QOR_API t_qor_err jsonreader_append_atoms(t_jsonreader *x, t_qor_int count, const t_atom *atoms);

// Stack entries.
QOR_API t_jsonreader_stack_entry *jsonreader_stack_entry_new(t_jsonreader *reader, t_qor_int mode);
// Frees the objects held in its atoms only while the reader's error is set.
QOR_API void jsonreader_stack_entry_free(t_jsonreader_stack_entry *e);
// 0, or -1 when memory runs out.
QOR_API t_qor_err jsonreader_stack_entry_appendatoms(t_jsonreader_stack_entry *e, t_qor_int count,
                                                     const t_atom *atoms);

// For a text that begins with "{" (or "["), the position just after the
// matching close; null for a null text, another first character, or a text
// that ends first. Brackets inside strings are not counted.
QOR_API const char *json_skipobject(const char *text);
QOR_API const char *json_skiparray(const char *text);
QOR_API const char *json_skipsection(const char *text, char open, char close);

QOR_END_C
