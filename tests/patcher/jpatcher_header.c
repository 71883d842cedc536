/* The patcher's public header read by a C compiler: it must compile without
   a warning. */
#include "patcher/jpatcher.h"
