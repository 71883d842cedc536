// Minimal standard random generator (multiplier 16807, modulus 2^31 - 1)
// with a 32-entry shuffle table. Outputs lie in 1 to 2147483646.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define RAND_TABLE_SIZE 32

// Sets the seeds of both global generators; 0 takes the system tick count.
QOR_API void rand_setseed(t_qor_int seed);
// Next value of the global generator; a call arriving while another thread
// is inside it is served by the second global generator. Any thread.
QOR_API t_qor_int rerand(void);
// One step with the given seed and the first / second global generator's own
// table and shuffle value.
QOR_API t_qor_int ran1(t_qor_int *seed);
QOR_API t_qor_int ran2(t_qor_int *seed);
// One step on caller-owned state: seed, a table of RAND_TABLE_SIZE entries
// and the shuffle value (0: table not filled yet), which keeps the output.
// A seed below 1 or a shuffle value of 0 refills the table from the seed's
// magnitude (0 counts as 1).
QOR_API t_qor_int ran1s(t_qor_int *seed, t_qor_int *table, t_qor_int *shuffle);

QOR_END_C
