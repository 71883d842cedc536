// The one-object inspector window.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The preferences inspector: one instance, made on first use.
QOR_API t_object *singleinspector_show(void);

QOR_END_C
