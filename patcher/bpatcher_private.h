// Shared between the bpatcher's files.
#pragma once

#include "patcher/bpatcher.h"

struct mclass;

struct mclass *jbpatcher_class(void);
void *jbpatcher_new(t_symbol *s, long argc, t_atom *argv);
void jbpatcher_free(t_jbpatcher *x);
void jbpatcher_pupdate(t_jbpatcher *x, t_object *a, t_object *b);
// The view components are not built yet: attach and detach do nothing.
void jbpatcher_updatecomponentpatcher(t_object *component, t_object *p);
t_object *jbpatcher_getcomponentforparentpatcherview(t_jbpatcher *x, t_object *view);
