// The main of the benchmark programs that have none of their own.
#include "bench_check.h"

int main(int argc, char **argv) { return bench_check::run(argc, argv); }
