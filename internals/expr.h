// The expression language of expr and if: infix text compiled once into a
// prefix-ordered token array, evaluated on every trigger over up to nine
// typed inlet slots, constants, built-in functions and named tables.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define EX_MAX_SLOTS 9
// Longest expression text made from atoms, the terminating zero included.
#define EX_TEXT_MAX 256

// Token kinds.
enum e_ex_token_kind {
  ET_END = 0,    // end of the expression
  ET_INT = 1,    // integer constant
  ET_FLT = 2,    // float constant
  ET_OP = 3,     // operator: value is its code
  ET_NAME = 4,   // a name, between lexing and matching
  ET_TBL = 5,    // table reference: the table's name symbol
  ET_FUNC = 6,   // function call: its entry in g_ex_funcs
  ET_SYM = 7,    // symbol constant
  ET_STR = 8,    // quoted $s reference: slot index
  ET_LP = 9,     // parenthesised group: points at its closer
  ET_LB = 16,    // bracketed group: points at its closer
  ET_II = 17,    // $i reference: slot index
  ET_FI = 18,    // $f reference
  ET_SI = 19,    // $s reference
  ET_VI = 20     // $~ reference
};

// Operator codes: precedence in the upper half, a serial number below.
enum e_ex_op {
  OP_SEMI = 0x10001,
  OP_COMMA = 0x20002,
  OP_LOR = 0x30003,
  OP_LAND = 0x40004,
  OP_OR = 0x50005,
  OP_XOR = 0x60006,
  OP_AND = 0x70007,
  OP_NE = 0x80008,
  OP_EQ = 0x80009,
  OP_GE = 0x9000a,
  OP_GT = 0x9000b,
  OP_LE = 0x9000c,
  OP_LT = 0x9000d,
  OP_SR = 0xa000e,
  OP_SL = 0xa000f,
  OP_SUB = 0xb0010,
  OP_ADD = 0xb0011,
  OP_MOD = 0xc0012,
  OP_DIV = 0xc0013,
  OP_MUL = 0xc0014,
  OP_UMINUS = 0xd0015,
  OP_NOT = 0xd0016,   // ~
  OP_LNOT = 0xd0017,  // !
  OP_RB = 0xe0018,
  OP_LB = 0xe0019,
  OP_RP = 0xe001a,
  OP_LP = 0xe001b
};
#define EX_PRECEDENCE(op) ((op) >> 16)

// Value kinds: ET_INT, ET_FLT or ET_SYM.
typedef struct ex_value {
  t_qor_int ex_type;
  union {
    t_qor_int i;
    t_qor_float f;
    t_symbol *s;
  } ex_v;
} t_ex_value;

struct expr;
struct ex_func;

// A token: a value (pointer-sized where it points) and its kind.
typedef struct ex_token {
  union {
    t_qor_int i;
    t_qor_float f;
    t_symbol *s;
    t_qor_int op;
    t_qor_int slot;
    const struct ex_func *func;
    struct ex_token *closer;
    char *name;
  } v;
  t_qor_int kind;
} t_ex_token;

typedef void (*t_ex_funcfn)(long argc, t_ex_value *argv, t_ex_value *result, struct expr *x);

typedef struct ex_func {
  const char *name;
  t_ex_funcfn fn;
  t_qor_int argc;
} t_ex_func;

// Slot types fixed at compile time.
enum { EX_SLOT_NONE = 0, EX_SLOT_INT = ET_II, EX_SLOT_FLT = ET_FI, EX_SLOT_SYM = ET_SI, EX_SLOT_SIG = ET_VI };

typedef struct expr {
  t_object ex_ob;
  void *ex_outlet;
  t_ex_token *ex_tokens;  // owned; ends with ET_END
  t_qor_int ex_slottype[EX_MAX_SLOTS];
  t_ex_value ex_slot[EX_MAX_SLOTS];
  t_ex_value ex_result;
  char ex_evaluated;  // a result has been computed
} t_expr;

QOR_API extern const t_ex_func g_ex_funcs[];

// Compiles the text into the object: 0, or 1 after the error was reported.
QOR_API t_qor_int ex_new(t_expr *x, const char *text);
// Evaluates the subexpression at the token into the result: the token after
// it, or null after a reported error.
QOR_API t_ex_token *ex_eval(t_expr *x, t_ex_token *token, t_ex_value *result);
// Posts the tokens from the given one to the end of the expression.
QOR_API void ex_print(t_ex_token *token);
// A run-time error of the object, formatted into 256 bytes.
QOR_API void run_err(t_expr *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The text of atoms, bounded by size bytes.
QOR_API void argstostr(long argc, t_atom *argv, char *buffer, long size);

// For other code: an expression object from atoms; types receives the nine
// slot types (0 none, 1 int, 2 float, 3 symbol, 4 signal) as atom types.
QOR_API void *expr_new(long argc, t_atom *argv, t_atom *types);
// Stores the atoms into the slots and evaluates: 1 with the result, 0 on
// failure.
QOR_API t_qor_int expr_eval(void *x, long argc, t_atom *argv, t_atom *result);

QOR_END_C
