// Obtrusive errors shown in the message bar of a patcher's window, and
// sending an atom list to a box as a message.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

QOR_BEGIN_C

QOR_API void jpatcher_error_obtrusive(t_object *p, t_object *x, const char *text);
// "error": the atoms as one text, raised with no object.
QOR_API void jpatcher_error(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API t_qor_int jpatcher_obtrusiveerror_count(t_jpatcher *x);
// Outputs that are asked for; object and owner only while still live. -1
// when there is no such entry.
QOR_API t_qor_err jpatcher_get_obtrusiveerror(t_jpatcher *x, t_qor_int index, t_object **object,
                                              const char **text, t_object **owner, t_qor_int *param);
// Tells the owner "errordismissed" with the param, then deletes the entry.
QOR_API t_qor_err jpatcher_clear_obtrusiveerror(t_jpatcher *x, t_qor_int index);
QOR_API void jpatcher_clearall_obtrusiveerrors(t_jpatcher *x);
QOR_API t_qor_int jpatcher_match_obstrusive_cb(t_object *entry, const char *text);

// A long or float first atom sends "int", "float" or "list"; a symbol names
// the message. Answers the send's result.
QOR_API void *jpatcher_sendmessage(t_object *target, long argc, t_atom *argv);
QOR_API void *jpatcher_sendbox(t_jpatcher *x, t_object *box, long argc, t_atom *argv);
QOR_API void *jpatcher_sendobj(t_jpatcher *x, t_object *box, long argc, t_atom *argv);

void jpatcher_errors_initclass(void);

QOR_END_C
