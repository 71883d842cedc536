// The built-in functions of the expression language and named table reads.
#include <math.h>
#include <string.h>

#include "core/objects/legacy_box.h"
#include "core/objects/object.h"
#include "core/runtime/random.h"
#include "core/objects/symbol.h"
#include "internals/expr_private.h"
#include "internals/operators_arith.h"

namespace qor_expr {

// Holds the built-in functions and the reads of named tables. The evaluator computes a function's
// arguments, presets the result to int 0 and calls the entry from g_ex_funcs. These functions have
// no failure return: on an error they report and leave the 0, while table_read returns false and
// so ends the evaluation. Table functions get name, data and size from table_arg, and those taking
// a range clip it with bounds.
bool table_lookup(t_symbol *name, t_qor_int **data, t_qor_int *size) {
  char **h = nullptr;
  t_qor_int n = 0;
  // An existing table without entries still succeeds, with null data and size 0, so callers have
  // to test the size before they touch the data.
  if (!name || table_get(name, &h, &n) != 0) return false;
  *data = h && n > 0 ? (t_qor_int *)*h : nullptr;
  *size = *data ? n : 0;
  return true;
}

bool table_read(t_expr *x, t_symbol *name, const t_ex_value *index, t_ex_value *r) {
  t_qor_int *data, size;
  set_int(r, 0);
  if (!table_lookup(name, &data, &size)) {
    run_err(x, "no such table \"%s\"", name->s_name);
    return false;
  }
  // An index past the end wraps: with 128 entries, 130 reads entry 2. Index -1 yields the table's
  // name as a symbol, and other negative indices leave the 0 set above.
  if (index->ex_type == ET_INT) {
    const t_qor_int i = index->ex_v.i;
    if (i == -1)
      set_sym(r, name);
    else if (size > 0 && i >= 0)
      set_int(r, data[i % size]);
    return true;
  }
  if (index->ex_type == ET_FLT) {
    const t_qor_float f = index->ex_v.f;
    // Written as a negated comparison so that NaN, which fails every comparison, leaves here too.
    if (size <= 0 || !(f >= 0.0f)) return true;  // negative indices address no entry
    const t_qor_int whole = qor_arith::trunc(f);
    const t_qor_int i = whole % size;
    double v = data[i];
    // Interpolates towards the next entry: index 1.5 between the entries 10 and 20 gives 10 + 0.5
    // * 10 = 15. The last entry has no neighbour and is taken as it is.
    if (i != size - 1) v += (double)(f - (t_qor_float)whole) * ((double)data[i + 1] - (double)data[i]);
    set_int(r, qor_arith::trunc(trunc(v)));
    return true;
  }
  run_err(x, "bad argument for table \"%s\"", name->s_name);
  return false;
}

namespace {

using qor_arith::trunc;

// ---- Numbers ---------------------------------------------------------------

bool less(const t_ex_value *a, const t_ex_value *b) {
  // Two ints are compared as ints because single precision cannot tell 16777216 from 16777217.
  if (a->ex_type == ET_INT && b->ex_type == ET_INT) return a->ex_v.i < b->ex_v.i;
  return as_float(a) < as_float(b);
}

// The winner is copied with its type, and a tie takes the second argument: min(2, 2.0) gives the
// float.
void ex_min(long, t_ex_value *av, t_ex_value *r, t_expr *) { *r = less(&av[0], &av[1]) ? av[0] : av[1]; }
void ex_max(long, t_ex_value *av, t_ex_value *r, t_expr *) { *r = less(&av[1], &av[0]) ? av[0] : av[1]; }
void ex_toint(long, t_ex_value *av, t_ex_value *r, t_expr *) { set_int(r, as_int(av)); }
void ex_tofloat(long, t_ex_value *av, t_ex_value *r, t_expr *) { set_float(r, as_float(av)); }

void ex_pow(long, t_ex_value *av, t_ex_value *r, t_expr *) {
  // Two ints give an int, so pow(2, -1) is 0.5 cut to 0, while pow(2.0, -1) stays 0.5.
  if (av[0].ex_type == ET_INT && av[1].ex_type == ET_INT)
    set_int(r, trunc(pow((double)av[0].ex_v.i, (double)av[1].ex_v.i)));
  else
    set_float(r, (t_qor_float)pow((double)as_float(&av[0]), (double)as_float(&av[1])));
}

// One-argument functions: single precision for a float, double for an int.
template <float (*F)(float), double (*D)(double)>
void ex_math(long, t_ex_value *av, t_ex_value *r, t_expr *) {
  set_float(r, av->ex_type == ET_FLT ? F(av->ex_v.f) : (t_qor_float)D((double)as_int(av)));
}

void ex_atan2(long, t_ex_value *av, t_ex_value *r, t_expr *) {
  set_float(r, (t_qor_float)atan2((double)as_float(&av[0]), (double)as_float(&av[1])));
}

void ex_fact(long, t_ex_value *av, t_ex_value *r, t_expr *) {
  const t_qor_int n = as_int(av);
  // The loop starts at 2, so this value is the whole result for n below 2; fact(4) multiplies it
  // by 2, 3 and 4 to reach 24.
  t_qor_int p = n < 0 ? 0 : 1;  // 0! is 1
  for (t_qor_int i = 2; i <= n; i++) p = qor_arith::mul(p, i);
  set_int(r, p);
}

void ex_random(long, t_ex_value *av, t_ex_value *r, t_expr *) {
  // Cutting the bounds to 16 bits keeps the product below within a signed 32-bit int: at most
  // 32767 * 65535. A bound of 70000 wraps to 4464.
  const t_qor_int lo = (int16_t)as_int(&av[0]), hi = (int16_t)as_int(&av[1]);
  // Scales a 15-bit draw to the range, upper bound excluded: for random(0, 10) a draw of 16384
  // gives 163840 >> 15 = 5, and the largest, 32767, gives 9.
  set_int(r, lo + (((rerand() & 0x7fff) * (hi - lo)) >> 15));
}

void ex_abs(long, t_ex_value *av, t_ex_value *r, t_expr *) {
  if (av->ex_type == ET_FLT)
    set_float(r, fabsf(av->ex_v.f));
  else
    set_int(r, av->ex_v.i < 0 ? qor_arith::neg(av->ex_v.i) : av->ex_v.i);
}

// Only the lowest bit counts: 3 gives 127, 4 gives 0.
void ex_bitfill(long, t_ex_value *av, t_ex_value *r, t_expr *) { set_int(r, (as_int(av) & 1) ? 127 : 0); }

// ---- Tables ----------------------------------------------------------------

// The table named by the first argument, or null (reported) when it is no
// symbol; *size 0 and no data when no such table exists.
t_symbol *table_arg(t_expr *x, const t_ex_value *a, const char *fn, t_qor_int **data, t_qor_int *size) {
  *data = nullptr;
  *size = 0;
  if (a->ex_type != ET_SYM) {
    run_err(x, "%s: need a table name", fn);
    return nullptr;
  }
  // A missing table is not reported here; it counts as one of size 0.
  if (!table_lookup(a->ex_v.s, data, size)) *size = 0;
  return a->ex_v.s;
}

t_qor_int sum_range(const t_qor_int *data, t_qor_int lo, t_qor_int hi) {
  t_qor_int s = 0;
  for (t_qor_int i = lo; i < hi; i++) s = qor_arith::add(s, data[i]);
  return s;
}

// Clips [lo, hi) to the table; -1 as hi means the size. False when a bound
// is no integer (reported).
bool bounds(t_expr *x, const t_ex_value *av, t_qor_int size, const char *fn, t_qor_int *lo, t_qor_int *hi) {
  // Float bounds are refused, not converted, so a bound of 2.0 is an error.
  if (av[1].ex_type != ET_INT || av[2].ex_type != ET_INT) {
    run_err(x, "%s: boundries have to be int values", fn);
    return false;
  }
  *lo = av[1].ex_v.i < 0 ? 0 : av[1].ex_v.i;
  *hi = av[2].ex_v.i == -1 || av[2].ex_v.i > size ? size : av[2].ex_v.i;
  // The range may still be empty or reversed, for instance with 5 and 2, or with -2 as the end.
  // Callers have to check lo against hi before they use it.
  return true;
}

void ex_size(long, t_ex_value *av, t_ex_value *r, t_expr *x) {
  t_qor_int *data, size;
  if (table_arg(x, av, "size", &data, &size)) set_int(r, size);
}

void ex_sum(long, t_ex_value *av, t_ex_value *r, t_expr *x) {
  t_qor_int *data, size;
  if (table_arg(x, av, "sum", &data, &size) && size) set_int(r, sum_range(data, 0, size));
}

void ex_Sum(long, t_ex_value *av, t_ex_value *r, t_expr *x) {
  t_qor_int *data, size, lo, hi;
  if (!table_arg(x, av, "Sum", &data, &size) || !bounds(x, av, size, "Sum", &lo, &hi)) return;
  // The end is excluded: bounds 2 and 4 add entries 2 and 3.
  if (lo < hi) set_int(r, sum_range(data, lo, hi));
}

void ex_avg(long, t_ex_value *av, t_ex_value *r, t_expr *x) {
  t_qor_int *data, size;
  // The size test also keeps an empty table from becoming a zero divisor.
  if (table_arg(x, av, "avg", &data, &size) && size) set_int(r, qor_arith::div(sum_range(data, 0, size), size));
}

// The average of the entries summed: the range after clipping.
void ex_Avg(long, t_ex_value *av, t_ex_value *r, t_expr *x) {
  t_qor_int *data, size, lo, hi;
  if (!table_arg(x, av, "Avg", &data, &size) || !bounds(x, av, size, "Avg", &lo, &hi)) return;
  // Bounds 2 and 5 divide by 3. An empty range skips the division and leaves 0.
  if (hi - lo > 0) set_int(r, qor_arith::div(sum_range(data, lo, hi), hi - lo));
}

void ex_store(long, t_ex_value *av, t_ex_value *r, t_expr *x) {
  t_qor_int *data, size;
  t_symbol *name = table_arg(x, av, "store", &data, &size);
  if (!name) return;
  if (av[1].ex_type != ET_INT || av[2].ex_type != ET_INT) {
    run_err(x, "store: arguments have to be integer");
    return;
  }
  // Negative indices write entry 0, unlike reads, where they address no entry. Past the end both
  // wrap.
  const t_qor_int i = av[1].ex_v.i < 0 ? 0 : av[1].ex_v.i;
  if (size > 0) {
    data[i % size] = av[2].ex_v.i;
    table_dirty(name);
  }
  // The value is returned even when there was no entry to store it in.
  set_int(r, av[2].ex_v.i);
}

void ex_checksum(long, t_ex_value *av, t_ex_value *r, t_expr *x) {
  static t_symbol *const ps_sxformat = gensym("__sxformat__");
  static t_symbol *const ps_checksum = gensym("checksum");
  // The object to ask is whatever is bound to this symbol at the moment of the call, so it is
  // looked up on each evaluation.
  t_object *o = ps_sxformat->s_thing;
  if (!o) {
    run_err(x, "checksum: no current object");
    return;
  }
  t_qor_int result = 0;
  // The answer comes back through the pointer, hence the 0 set beforehand; its low eight bits are
  // kept, so 0x1ff becomes 255.
  object_method(o, ps_checksum, (long)as_int(&av[0]), (long)as_int(&av[1]), (long)as_int(&av[2]), &result);
  set_int(r, result & 0xff);
}

}  // namespace

const t_ex_func *find_func(const char *name) {
  // The comparison is case-sensitive, which keeps sum and Sum apart. The empty name ends the scan.
  for (const t_ex_func *f = g_ex_funcs; f->name[0]; f++)
    if (!strcmp(f->name, name)) return f;
  return nullptr;
}

}  // namespace qor_expr

using namespace qor_expr;

// The last number is how many subexpressions eval_func reads after the function token, so it must
// match what the function takes from av. New entries go before the empty one. Both ln and log are
// the natural logarithm.
const t_ex_func g_ex_funcs[] = {
    {"min", ex_min, 2},
    {"max", ex_max, 2},
    {"int", ex_toint, 1},
    {"float", ex_tofloat, 1},
    {"pow", ex_pow, 2},
    {"sqrt", ex_math<sqrtf, sqrt>, 1},
    {"exp", ex_math<expf, exp>, 1},
    {"log10", ex_math<log10f, log10>, 1},
    {"ln", ex_math<logf, log>, 1},
    {"log", ex_math<logf, log>, 1},
    {"sin", ex_math<sinf, sin>, 1},
    {"cos", ex_math<cosf, cos>, 1},
    {"tan", ex_math<tanf, tan>, 1},
    {"asin", ex_math<asinf, asin>, 1},
    {"acos", ex_math<acosf, acos>, 1},
    {"atan", ex_math<atanf, atan>, 1},
    {"atan2", ex_atan2, 2},
    {"sinh", ex_math<sinhf, sinh>, 1},
    {"cosh", ex_math<coshf, cosh>, 1},
    {"tanh", ex_math<tanhf, tanh>, 1},
    {"fact", ex_fact, 1},
    {"random", ex_random, 2},
    {"abs", ex_abs, 1},
    {"size", ex_size, 1},
    {"sum", ex_sum, 1},
    {"Sum", ex_Sum, 3},
    {"avg", ex_avg, 1},
    {"Avg", ex_Avg, 3},
    {"store", ex_store, 3},
    {"checksum", ex_checksum, 3},
    {"bitfill", ex_bitfill, 1},
    {"", nullptr, 0},
};
