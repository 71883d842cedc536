// Shared between the bpatcher's files.
#pragma once

#include "patcher/bpatcher.h"

struct mclass;

struct mclass *jbpatcher_class(void);
void *jbpatcher_new(t_symbol *s, long argc, t_atom *argv);
void jbpatcher_free(t_jbpatcher *x);
void jbpatcher_pupdate(t_jbpatcher *x, t_object *a, t_object *b);
// The component leaves its inner view and shows p (null: nothing); the box
// hears the new inner view's notices.
void jbpatcher_updatecomponentpatcher(t_jbpatcher *x, void *component, t_object *p);
void *jbpatcher_getcomponentforparentpatcherview(t_jbpatcher *x, t_object *view);
void jbpatcher_notifyzoom(t_jbpatcher *x, t_object *view);
