// The message interpreter: walks a sequence of items (longs, floats,
// symbols, semicolons, commas, dollar arguments) and sends each message to
// its receiver. A semicolon ends a message and makes the next item name the
// receiver (the object bound to that symbol); a comma separates messages to
// the same receiver; "$1" to "$9" take the evaluation's arguments.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

// Atoms of the message stack of eval, of aeval's local stack, and of the
// local stack of binbuf_eval_dynamic.
#define EVAL_STACK_ATOMS 4096
#define AEVAL_STACK_ATOMS 257
#define EVAL_DYNAMIC_LOCAL_ATOMS 256

// Arguments: n, and args holding n + 1 atoms, atom 0 standing for $0. A
// dollar item k takes atom k for 1 <= k <= n.
//
// Evaluates the compiled form of a message buffer held in h: type bytes
// ended by 0, the values from byte valueoffset on (see core/binbuf.h). The
// storage must not change while it is evaluated (binbuf_eval works on a copy
// of it). receiver null: the sequence starts with a receiver name. Answers
// the result of the last message sent, or null.
QOR_API void *eval(t_handle h, t_qor_int valueoffset, t_qor_int n, t_atom *args, void *receiver);
// The same with the caller's message stack of stacksize atoms.
QOR_API void *eval_internal(t_handle h, t_qor_int valueoffset, t_qor_int n, t_atom *args, void *receiver,
                            t_atom *stack, t_qor_int stacksize);
// The same over size bytes of compiled form at storage.
QOR_API void *eval_storage(const char *storage, t_qor_int size, t_qor_int valueoffset, t_qor_int n,
                           t_atom *args, void *receiver, t_atom *stack, t_qor_int stacksize);

// Evaluates count plain atoms. In messages, a symbol "#i<1-9>..." becomes the
// long 0 and "#f<1-9>..." the float 0.0.
QOR_API void *aeval(t_qor_int count, t_atom *atoms, t_qor_int n, t_atom *args, void *receiver);

// A dollar symbol's value: null when n is 0 or the first character of s is
// not a digit from 0 to n; otherwise the symbol of the text of that argument
// followed by the rest of s (at most 1,023 characters).
QOR_API t_symbol *getdollsym(t_symbol *s, t_qor_int n, const t_atom *args);
// 1 when the atom is a symbol "#" and a digit ("#0" to "#9").
QOR_API t_qor_int ispound(const t_atom *a);

// Builds atoms from format letters ('l' long, 'f' float from a double, 's'
// symbol, 'o' object; others skipped; at most 32) and calls
// fn(obj, x, count, atoms).
QOR_API void vfun(void *obj, method fn, void *x, const char *fmt, ...);

QOR_END_C
