// The application's preferences on class qor, each tied to the subsystem it
// sets.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

struct mclass;

QOR_BEGIN_C

// Defines the application's 49 preferences on class qor, in table order, and
// adds the Preferences window methods (called once while the class is built).
QOR_API void preferences_qorclass(struct mclass *c);

QOR_END_C
