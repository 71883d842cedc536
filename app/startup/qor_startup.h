// The start-up and shutdown sequences: every subsystem's initialisation and
// shutdown in their fixed orders.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Runs the start-up sequence, announcing each step on standard output as
// "startup call: %s\n". Answers 0. Later calls answer 0 at once.
QOR_API t_qor_int qor_startup(void);
QOR_API void qor_shutdown(void);
// Nonzero once qor_startup has finished.
QOR_API t_qor_int qor_startup_done(void);

QOR_END_C
