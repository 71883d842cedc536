// Help and reference pages by name. This edition opens no help or reference
// window, so these do nothing.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void openhelp(t_symbol *name);
QOR_API void openrefpage(t_symbol *name);
QOR_API void openrefbar(t_symbol *name);
// Look up the help (reference) name of an object, its box's when it is a box
// or held by one, and ask for that page.
QOR_API void object_openhelp(t_object *x);
QOR_API void object_openrefpage(t_object *x);
// The reference page of a class by name (opens nothing in this edition).
QOR_API void classname_openrefpage(const char *name);
// The file browser opened on a search for files whose text contains text.
QOR_API void classname_openquery(const char *text);

QOR_END_C
