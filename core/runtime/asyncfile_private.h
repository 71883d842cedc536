// Inside the asynchronous file requests, for tests.
#pragma once

#include "core/runtime/asyncfile.h"

// After asyncfile_terminate: an empty ring, and the next file starts the
// system again.
void asyncfile_restart(void);
