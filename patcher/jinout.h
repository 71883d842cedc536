// Inlet and outlet boxes of a subpatcher: each gives the patcher object one
// inlet (outlet), shown by the box holding the patcher in left-to-right order
// of the boxes' x positions.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jbox.h"

QOR_BEGIN_C

struct dictionary;

typedef struct _jinout {
  t_jbox j_box;
  t_object *j_io;          // the patcher's inlet (inlet box) or outlet (outlet box); null once freed
  t_object *j_comment;     // string object
  t_object *j_owner;       // the patcher the inlet or outlet belongs to
  t_qor_int j_lastindex; // number shown at the last paint
} t_jinout;

// Register "inlet" and "outlet" in the "box" namespace.
QOR_API void jinlet_initclass(void);
QOR_API void joutlet_initclass(void);

QOR_API t_jinout *jinlet_new(t_symbol *s, long argc, t_atom *argv);
QOR_API t_jinout *joutlet_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void jinlet_free(t_jinout *x);
QOR_API void joutlet_free(t_jinout *x);

// 1-based position of the box's inlet (outlet) among those of the box that
// holds its patcher; 0 when the patcher is in no box.
QOR_API t_qor_int jinlet_getindex(t_jinout *x);
QOR_API t_qor_int joutlet_getindex(t_jinout *x);

// Assistance text: the comment in double quotes, else the box's own text.
QOR_API void jinout_assist(t_jinout *x, void *b, t_qor_int m, t_qor_int a, char *s);
// The old text form: "x y size" into "patching_rect", with the pending
// comment (jinout_setpendingcomment) taken once.
QOR_API t_qor_err jinout_stdargs(struct dictionary *d, t_symbol *s, long argc, t_atom *argv);
QOR_API void jinout_setpendingcomment(long argc, t_atom *argv);

QOR_END_C
