// Attribute getters and setters of the patcher class that live beside the
// operations they serve; the class's attribute table names them.
#pragma once

#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

#define JPATCHER_ATTR_GET(name) t_qor_err jpatcher_attrget_##name(t_jpatcher *x, t_object *attr, t_qor_int *ac, t_atom **av)
#define JPATCHER_ATTR_SET(name) t_qor_err jpatcher_attrset_##name(t_jpatcher *x, t_object *attr, t_qor_int ac, t_atom *av)

// Hierarchy, names and files.
JPATCHER_ATTR_GET(parentpatcher);
JPATCHER_ATTR_GET(toppatcher);
JPATCHER_ATTR_GET(parentclass);
JPATCHER_ATTR_GET(fulltitle);
JPATCHER_ATTR_GET(filename);
JPATCHER_ATTR_GET(filepath);
JPATCHER_ATTR_GET(savefilepath);
JPATCHER_ATTR_GET(pathname);
JPATCHER_ATTR_GET(filetype);
JPATCHER_ATTR_GET(dirty);
JPATCHER_ATTR_SET(globalpatchername);

// Edit lock, presentation and locking.
JPATCHER_ATTR_GET(noedit);
JPATCHER_ATTR_SET(noedit);
JPATCHER_ATTR_GET(presentation);
JPATCHER_ATTR_SET(presentation);
JPATCHER_ATTR_SET(locked);

// Colours, grid, rectangles, zoom and window options.
JPATCHER_ATTR_SET(bgcolor);
JPATCHER_ATTR_SET(editing_bgcolor);
JPATCHER_ATTR_SET(edit_framecolor);
JPATCHER_ATTR_SET(locked_iocolor);
JPATCHER_ATTR_SET(unlocked_iocolor);
JPATCHER_ATTR_SET(default_plcolor);
JPATCHER_ATTR_SET(default_sigplcolor);
JPATCHER_ATTR_SET(default_matrixplcolor);
JPATCHER_ATTR_GET(boguscolor);
JPATCHER_ATTR_SET(boguscolor);
JPATCHER_ATTR_SET(gridsize);
JPATCHER_ATTR_GET(rect);
JPATCHER_ATTR_SET(rect);
JPATCHER_ATTR_SET(openrect);
JPATCHER_ATTR_SET(devicewidth);
JPATCHER_ATTR_GET(zoomfactor);
JPATCHER_ATTR_SET(zoomfactor);
JPATCHER_ATTR_SET(enablehscroll);
JPATCHER_ATTR_SET(enablevscroll);
JPATCHER_ATTR_SET(openinpresentation);
JPATCHER_ATTR_SET(toolbarvisible);
JPATCHER_ATTR_SET(statusbarvisible);
JPATCHER_ATTR_SET(toolbarid);
JPATCHER_ATTR_SET(bglocked);

// Collective and project.
JPATCHER_ATTR_SET(collective);
JPATCHER_ATTR_SET(project);

// Answers for attribute getters: one value, or several doubles.
t_qor_err jpatcher_answer_long(t_qor_int *ac, t_atom **av, t_qor_int v);
t_qor_err jpatcher_answer_sym(t_qor_int *ac, t_atom **av, t_symbol *s);
t_qor_err jpatcher_answer_obj(t_qor_int *ac, t_atom **av, void *o);
t_qor_err jpatcher_answer_doubles(t_qor_int *ac, t_atom **av, const double *v, int n);
