// Number objects: int (i), float (f), accum, abs, change, random, swap and
// fswap, bangbang (b). Each class is built on first use.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Most outlets of a bangbang.
#define BANGBANG_MAXOUTLETS 40

typedef struct integer {
  t_object i_ob;
  t_qor_int i_value;
} t_integer;

typedef struct real {
  t_object r_ob;
  double r_value;
} t_real;

typedef struct accumulate {
  t_object a_ob;
  double a_value;
} t_accumulate;

typedef struct absval {
  t_object a_ob;
  char a_float;  // float mode
} t_absval;

typedef struct change {
  t_object c_ob;
  char c_mode;     // CHANGE_PLAIN, CHANGE_UP, CHANGE_DOWN
  char c_nonzero;  // the last value was nonzero
  char c_float;    // the box works on floats
  t_atom c_last;   // long or float
  void *c_on;      // 1 on a change from 0 to nonzero
  void *c_off;     // 1 on a change from nonzero to 0
} t_change;

enum { CHANGE_PLAIN = 0, CHANGE_UP = 1, CHANGE_DOWN = 2 };

typedef struct random {
  t_object r_ob;
  t_qor_int r_range;
  t_qor_int r_state;
  t_qor_int r_table[32];
  t_qor_int r_last;  // 0: the table is not filled yet
} t_random;

typedef struct swap {
  t_object s_ob;
  t_atom s_left;   // from the left inlet, long or float
  t_atom s_right;  // from the right inlet, long or float
  void *s_rightout;
} t_swap;

typedef struct bangbang {
  t_object b_ob;
  t_qor_int b_count;
  void **b_outlets;  // left to right
} t_bangbang;

QOR_END_C
