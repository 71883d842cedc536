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
// By class name: the help name from the name table (and the file a loaded
// class came from), or the reference page name of the class, and ask for
// that page.
QOR_API void classname_openhelp(const char *classname);
QOR_API void classname_openrefpage(const char *classname);
// Opens the file browser on a query for boxes whose text contains the text:
// the receiver "qor" gets "newfilebrowser" with @default_query and the query
// "ezquery text contains TEXT" as one symbol (at most 1,023 characters).
QOR_API void classname_openquery(const char *text);

QOR_END_C
