// A parameter's value in its three domains (real, linear, normalized), the
// clip-and-step rule and the text of a value by unit style.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "parameter/param_object.h"

QOR_BEGIN_C

// The effective range: 0..enum_count - 1 for Enum, else mmin..mmax.
QOR_API void param_object_range(t_param_object *x, double *lo, double *hi);
// Half away from zero.
QOR_API double param_round(double v);

QOR_API double param_object_linear2real(t_param_object *x, double v);
QOR_API double param_object_real2linear(t_param_object *x, double v);
QOR_API double param_object_distance2real(t_param_object *x, double n);
QOR_API double param_object_real2distance(t_param_object *x, double v);
// (v - lo) / (hi - lo); 0 for equal range ends.
QOR_API double param_object_linear2distance(t_param_object *x, double v);
QOR_API double param_object_clip_and_step(t_param_object *x, double v);
// Clips, steps and (Int, Enum) rounds the value into lval and answers it;
// other types answer the value and store nothing.
QOR_API double param_object_parameter_do_lval_set(t_param_object *x, double v);

// Writes the text of a linear value; -1 for a unit style above 10.
QOR_API t_qor_err param_object_parameter_valuetostring(t_param_object *x, double v, char *buf, t_qor_int size);
// The text of a linear value: into a new block of PARAM_TEXT_CHARS bytes at
// *result when given (freed by the caller with sysmem_freeptr), else into the
// record's own buffer. The owner's "valuetostring" method writes it when
// its class has one.
QOR_API const char *param_object_parameter_string_get(t_param_object *x, double v, char **result);
// "-" below 0, "+" from 128, else the note name (an octave up with the flag).
QOR_API void param_object_parameter_cnote2str(t_qor_int n, char *buf, t_qor_int size, t_qor_int octave);
// Note name and octave: 0 "C-2", 24 "C0", 60 "C3", 127 "G8".
QOR_API void param_object_parameter_note2num(t_qor_int n, char *buf, t_qor_int size);

QOR_END_C
