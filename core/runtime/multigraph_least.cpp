// The least of the multigraph: its start-up step registers no classes yet.
#include "core/runtime/multigraph.h"

void multigraph_init(void) {}
