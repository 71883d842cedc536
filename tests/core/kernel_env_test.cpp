// Every test of this program runs with the object system started.
#include "kernel_fixture.h"
