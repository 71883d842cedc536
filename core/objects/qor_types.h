// Basic value types shared by every part of the kernel: the 32-bit long,
// symbols, atoms, the object header and the message-list entry.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QOR_EXTERN_C extern "C"
#define QOR_BEGIN_C extern "C" {
#define QOR_END_C }
#else
#define QOR_EXTERN_C
#define QOR_BEGIN_C
#define QOR_END_C
#endif

QOR_BEGIN_C

// The system's "long" is 32 bits wherever it reaches a value.
typedef int32_t t_qor_int;
typedef uint32_t t_qor_uint;
typedef float t_qor_float;
typedef t_qor_int t_qor_err;
typedef void *(*method)(void *, ...);
// A function of any signature as a method word, for method tables and hooks.
// The detour through void (*)(void) says the cast between function types is
// meant. Variadic, so that a lambda's commas stay inside the argument.
#define QOR_METHOD(...) ((method)(void (*)(void))(__VA_ARGS__))

// The null words that the direct-call macros append, so that a function
// reading sixteen words after its fixed arguments never reads past the call.
#define QOR_PAD_WORDS                                                                        \
  (void *)0, (void *)0, (void *)0, (void *)0, (void *)0, (void *)0, (void *)0, (void *)0, \
      (void *)0, (void *)0, (void *)0, (void *)0, (void *)0, (void *)0, (void *)0, (void *)0

// Result codes.
enum e_qor_errorcodes {
  QOR_ERR_NONE = 0,
  QOR_ERR_GENERIC = -1,
  QOR_ERR_INVALID_PTR = -2,
  QOR_ERR_DUPLICATE = -3,
  QOR_ERR_OUT_OF_MEM = -4
};

// An interned name. Static records have only name and thing; dynamic ones
// carry a chain link after them, which only the symbol table reads.
typedef struct symbol {
  const char *s_name;
  struct object *s_thing;
} t_symbol;

// Atom type codes; 5-9, 14 and 65-68 occur only in argument-type lists.
enum e_qor_atomtypes {
  A_NOTHING = 0,
  A_INT = 1,
  A_FLOAT = 2,
  A_SYM = 3,
  A_OBJ = 4,
  A_DEFINT = 5,
  A_DEFFLOAT = 6,
  A_DEFSYM = 7,
  A_GIMME = 8,
  A_CANT = 9,
  A_SEMI = 10,
  A_COMMA = 11,
  A_DOLLAR = 12,
  A_DOLLSYM = 13,
  A_GIMMERET = 14,
  A_ONMAIN = 65,
  A_ONMAIN_LATEST = 66,
  A_ONMAIN_QUEUED = 67,
  A_ONMAIN_LATEST_QUEUED = 68
};

// The value word is pointer-sized so that symbol and object pointers fit on
// 64 bits; longs stay 32 bits and floats single precision.
union word {
  t_qor_int w_long;
  t_qor_float w_float;
  t_symbol *w_sym;
  struct object *w_obj;
};

typedef struct atom {
  int16_t a_type;
  union word a_w;
} t_atom;

// Validity word of a live object.
#define QOR_OBJECT_MAGIC 0x68cebd9bu

struct messlist;

// The header at the start of every instance. Classes with the small-header
// flag have only the first two fields.
typedef struct object {
  struct messlist *o_messlist;  // entry 1 of the class's message list
  t_qor_uint o_magic;         // QOR_OBJECT_MAGIC while in use
  struct inlet *o_inlet;        // first inlet, or the extension container
  struct outlet *o_outlet;      // first outlet
} t_object;

typedef struct object t_small_object_header;

// One message-list entry: selector, function, up to seven argument types
// ended by 0 (eight type bytes).
typedef struct messlist {
  t_symbol *m_sym;
  method m_fun;
  char m_type[8];
} t_messlist;

QOR_END_C
