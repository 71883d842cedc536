// The About window: one patcher with the version text and the About picture,
// kept by the single instance of class "sysabout".
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Makes the class, the instance and its patcher as needed, and shows it.
QOR_API void sysabout_show(void);
// The translated word "Version" and the application's short version,
// joined by a blank; an empty text when the application has none. text
// holds at least 64 bytes.
QOR_API void sysabout_getversion(char *text);
// The About object and its patcher, or null.
QOR_API t_object *sysabout_instance(void);
QOR_API t_object *sysabout_patcher(void);

QOR_END_C
