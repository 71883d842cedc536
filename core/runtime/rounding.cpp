/*
 * Forwards to the C library: -2.5 truncates to -2 and rounds to -3.
 */
#include "core/runtime/rounding.h"

#include <math.h>

extern "C" {

double qor_trunc(double x) { return trunc(x); }
double qor_round(double x) { return round(x); }

}  // extern "C"
