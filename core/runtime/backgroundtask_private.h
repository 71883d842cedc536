// Inside the background tasks, for tests.
#pragma once

#include "core/runtime/backgroundtask.h"

// After backgroundtask_terminate: lets the next request start the system again.
void backgroundtask_restart(void);
// Requests queued and running now.
t_qor_int backgroundtask_pending(void);
