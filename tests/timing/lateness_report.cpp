// Prints the lateness of a 1 ms repeating clock in normal mode and in
// overdrive. Only prints: timing on a shared machine never fails it.
#include <stdio.h>
#include <stdlib.h>

#include "tests/timing/lateness_harness.h"

int main(int argc, char **argv) {
  double seconds = argc > 1 ? atof(argv[1]) : 2.0;
  if (seconds <= 0) seconds = 2.0;
  for (bool overdrive : {false, true}) {
    lateness::Result r = lateness::run(seconds, overdrive);
    printf("lateness of a 1 ms clock, %s, %.1f s, main thread busy: p50 %.3f ms, p99 %.3f ms, max %.3f ms (%zu runs)\n",
           overdrive ? "overdrive" : "normal", seconds, r.p50, r.p99, r.max, r.samples);
  }
  return 0;
}
