// Placeholders for objects whose class is missing: `jbogus`, the object an
// object box holds when its text makes nothing, and `juibogus`, the box that
// stands in for an interface object whose class cannot be made. Both keep
// what they were given and grow inlets and outlets as cords ask for them.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jbox.h"

QOR_BEGIN_C

struct dictionary;

typedef struct _juibogus {
  t_jbox u_box;
  t_symbol *u_realclass;  // the class that was not found, or null
} t_juibogus;

// Register "jbogus" and "juibogus" in the "box" namespace; the first also
// registers the second.
QOR_API void jbogus_initclass(void);
QOR_API void juibogus_initclass(void);

// Inlet (outlet) number n of a placeholder box: the box's held object grows
// inlets (outlets) until it has n + 1. Null, with an error line, when n is
// negative or at or above JPATCHER_MAXPLACEHOLDERIOLETS.
QOR_API void *jbogus_makeinlet(t_object *box, t_qor_int n);
QOR_API void *jbogus_makeoutlet(t_object *box, t_qor_int n);

// Every key of d that x has no attribute for (but "arguments" and "#P")
// becomes an instance attribute of x holding the key's atoms, marked "save"
// and "bogus", so that the box writer gives it back.
QOR_API void object_addattrs_fromdictionary(t_object *x, struct dictionary *d);

// The help-file name: the first word of the holding object box's text, or
// "jbogus" (jbogus); the missing class name (juibogus). buf holds size bytes;
// the "helpname" message gives a buffer alone and 256 bytes are written at most.
QOR_API void jbogus_helpname(t_object *x, char *buf, t_qor_int size);
QOR_API void juibogus_helpname(t_juibogus *x, char *buf, t_qor_int size);

QOR_END_C
