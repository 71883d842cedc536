// Helpers shared by the operator, expression and number objects.
#pragma once

#include "core/runtime/console.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Size of the text buffer an "assist" method writes into.
#define BUILTIN_ASSIST_MAX 512

// Reports an error at creation against the box being made (the thing of
// "#B"), or without an object when none is being made.
void builtin_newerror(const char *fmt, ...) QOR_PRINTF(1, 2);

// The standard "inletinfo" answer: every inlet but the first is cold.
void builtin_inletinfo(t_object *x, void *box, long index, char *t);

// Bounded assist text: formats into the caller's buffer of BUILTIN_ASSIST_MAX.
void builtin_assist(char *dst, const char *fmt, ...) QOR_PRINTF(2, 3);

QOR_END_C
