// Box ids, unique scripting names, look-ups by id and name, monikers, name
// paths and box paths, and the new-object and name-change logs of a patcher.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct dictionary;

// ---- Ids and names -----------------------------------------------------------
QOR_API t_symbol *jpatcher_newobjid(t_object *x);                         // "obj-%ld"
QOR_API t_symbol *jpatcher_uniqueboxname(t_object *x, t_symbol *name);    // name or "%s[%d]"
QOR_API void jpatcher_forceboxname(t_object *x, t_object *box, t_symbol *name);
QOR_API t_object *jpatcher_getnamedbox(t_object *x, t_symbol *name);
QOR_API t_qor_err jpatcher_getboxnames(t_object *x, t_qor_int *count, t_symbol ***names);
QOR_API t_object *jpatcher_getboxfromid(t_object *x, t_symbol *id);
QOR_API t_object *jpatcher_getjboxfromobj(t_object *x, t_object *obj);
QOR_API t_qor_err jpatcher_getboxes(t_object *x, t_qor_int *count, t_atom **atoms);
QOR_API t_object *jpatcher_getnamedbox_ex(t_object *x, t_symbol *name, t_object **sub);
QOR_API t_object *jpatcher_getboxfromid_ex(t_object *x, t_symbol *id, t_object **sub);
QOR_API t_object *jpatcher_subpatcherfrombox(t_object *box);

// ---- Monikers ----------------------------------------------------------------
QOR_API struct dictionary *jpatcher_monikerforobject(t_object *x, t_object *obj);
QOR_API t_object *jpatcher_objectformoniker(t_object *x, struct dictionary *m);
QOR_API t_object *jpatcher_boxfromatom(t_object *x, t_atom *a);

// ---- Name paths ---------------------------------------------------------------
// The first character of the separator splits name paths ("::" at start).
QOR_API void jpatcher_setnameseparator(const char *separator);
// Splits a name path into a new null-terminated array (sysmem_freeptr);
// answers the number of elements.
QOR_API t_qor_int jpatcher_namepath_symarray_new(t_symbol *name, t_symbol ***array);
QOR_API t_object *jpatcher_resolvebox_symarray_ex(t_object *x, t_symbol **elements, t_symbol **attr,
                                                  t_object **patcher);
QOR_API t_object *jpatcher_resolvebox(t_object *x, t_symbol *name, t_symbol **attr);
QOR_API t_object *jpatcher_resolvebox_ex(t_object *x, t_symbol *name, t_symbol **attr, t_object **patcher);
QOR_API t_object *jpatcher_resolveobj(t_object *x, t_symbol *name, t_symbol **attr);
QOR_API t_object *jpatcher_resolvepatcher(t_object *x, t_symbol *name);
QOR_API t_object *jpatcher_resolvebox_boxpath_symarray(t_object *x, t_symbol **elements);
QOR_API t_object *jpatcher_resolvebox_boxpath(t_object *x, t_symbol *path);
QOR_API t_object *jpatcher_resolveobj_boxpath(t_object *x, t_symbol *path);
// The box path of a box: ids from the outermost patcher in, joined by "::".
QOR_API t_symbol *jbox_get_boxpath(t_object *box);

// ---- Logs ------------------------------------------------------------------------
QOR_API void jpatcher_beginlognewobjects(t_object *x);
QOR_API void jpatcher_appendnewobject(t_object *x, t_object *box);
QOR_API t_qor_err jpatcher_getnewobjects(t_object *x, t_qor_int *count, t_atom **atoms);
QOR_API t_qor_int jpatcher_getnewobjectssize(t_object *x);
QOR_API void jpatcher_endlognewobjects(t_object *x);
QOR_API void jpatcher_beginlognamechanges(t_object *x);
QOR_API void jpatcher_endlognamechanges(t_object *x);
QOR_API void jpatcher_appendnamechange(t_object *x, t_symbol *oldname, t_symbol *newname);
QOR_API t_symbol *jpatcher_getnamechange(t_object *x, t_symbol *name);

QOR_END_C
