// Global symbols: objects bound to a name within their class, with clients
// that refer to the name before or after an object binds to it and are
// told ("globalsymbol_binding", "globalsymbol_unbinding") when it does.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct globalsymbol {
  t_object ob;
  t_symbol *name;
  t_symbol *classname;  // of the objects that may bind to it
  t_qor_int refcount; // clients holding a reference
  t_qor_int reserved;
  t_object *thing;      // the bound object, or null
} t_globalsymbol;

QOR_API void globalsymbol_initclass(void);
// The bound object (possibly null); null for the empty name.
QOR_API void *globalsymbol_reference(t_object *client, const char *name, const char *classname);
QOR_API void globalsymbol_dereference(t_object *client, const char *name, const char *classname);
// Binds within the object's own class; 0, or -1 for the empty name.
QOR_API t_qor_err globalsymbol_bind(t_object *x, const char *name);
// Unbinds the object, when it is the one bound.
QOR_API void globalsymbol_unbind(t_object *x, const char *name);
QOR_API void globalsymbol_notify(t_object *x, const char *name, t_symbol *message, void *data);
QOR_API t_symbol *globalsymbol_getname(t_globalsymbol *record);
// The table key of a name within a class: different pairs give different
// keys, also when their names joined with "_" read the same.
QOR_API t_symbol *globalsymbol_hash(const char *name, const char *classname);

QOR_END_C
