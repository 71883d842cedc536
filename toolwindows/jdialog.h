// Modal dialogs that block until the user answers (jdialog_showtext is
// declared with the services the lower floors use).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The save panel with the proposed name; 0 when a file was chosen.
QOR_API short jdialog_savefile(char *name, short *path, t_qor_uint *type, t_qor_uint *types, short count,
                               short folder);
// The folder panel; 0 and *path the folder's path id when one was chosen.
QOR_API short jdialog_choosefolder(short *path, short folder);
// The open panel; 0 when a file was chosen. The message is not used.
QOR_API short jdialog_getfile(char *name, short *path, t_qor_uint *type, t_qor_uint *types, short count,
                              short folder, t_symbol *message, const char *prompt);
// Edits a text at the box's component in a modal editor window (in the
// box's first view without one). 0 when confirmed, with *text a copy the
// caller frees (when text is given); -1 when cancelled or when the box has
// no component to open at. returncommits bit 0: Return confirms.
QOR_API t_qor_int jdialog_boxeditorwindow(t_object *box, t_object *view, const char *label, const char *initial,
                                          t_qor_int returncommits, char **text);

QOR_END_C
