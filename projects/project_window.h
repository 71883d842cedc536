// The project window and the project's answers to its project view.
#pragma once

#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct _project;
struct _project_dataspec;

// Makes the window patcher with its project view, details and separator boxes.
void project_make_projectview(struct _project *x);
// Lays the boxes out from the first view's rectangle and the details switch.
void project_resized(struct _project *x);
// The details pane shows an item's text, or a header's text when item is null.
void project_setdetails(struct _project *x, struct _project_dataspec *item, const char *text);
void project_vis(struct _project *x);
void project_unvis(struct _project *x);
void project_update_projectview(struct _project *x);
void project_reveal(struct _project *x);
t_qor_int project_buildtohandle(struct _project *x);
// Notifications from the window's first view.
void project_viewnotify(struct _project *x, t_symbol *msg, void *sender, void *data);
void project_window_class(t_class *c);

QOR_END_C
