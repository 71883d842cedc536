// The if box: a condition in the expression language and a then-message and
// an optional else-message whose dollar arguments are the inlet values.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "internals/expr.h"

QOR_BEGIN_C

struct binbuf;

// Slot types as atom-type codes.
enum { IF_SLOT_NONE = 0, IF_SLOT_INT = 1, IF_SLOT_FLT = 2, IF_SLOT_SYM = 3, IF_SLOT_SIG = 4 };

typedef struct ifthen {
  t_object i_ob;
  void *i_cond;             // the condition, an expr object (owned)
  struct binbuf *i_then;    // owned
  void *i_thenout;          // null for a message sent by name
  struct binbuf *i_else;    // owned; null without "else"
  void *i_elseout;
  t_atom i_result;          // of the last evaluation
  short i_inlets;
  char i_types[EX_MAX_SLOTS];
  t_atom i_slots[EX_MAX_SLOTS];  // the condition's input and the messages' arguments
} t_ifthen;

QOR_END_C
