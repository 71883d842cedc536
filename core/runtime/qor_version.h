/*
 * Declares the version text getter for C and C++ callers.
 */
#pragma once
#include "core/objects/qor_types.h"

QOR_BEGIN_C
const char *qor_version_string(void);
QOR_END_C
