// Hooks of the file watcher for its tests.
#pragma once

#include "core/files/filewatch.h"

struct _scheduler;

namespace qor_filewatch {

// The scheduler that new watchers' update clocks use (null: the global one).
void set_scheduler(struct _scheduler *s);
// What a change notice of the watched folder does: the update runs 1,000 ms
// after the newest notice.
void notify(t_filewatcher *x);

}  // namespace qor_filewatch
