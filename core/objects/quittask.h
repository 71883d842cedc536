// Inside the quit-task list: setting the whole list aside and back, so that a
// test can run tasks of its own without running the program's.
#pragma once

#include "core/runtime/sysmem.h"

QOR_BEGIN_C

typedef struct quittask t_quittask;

// Takes every installed task out of the list and answers them, newest first.
t_quittask *quittask_detach_all(void);
// Puts detached tasks back in front of those installed since.
void quittask_restore_all(t_quittask *tasks);

QOR_END_C
