// File dialogs and the folders remembered under dialog keys, saved across
// runs in "qordialogpaths.txt". The dialogs themselves are drawn by a handler
// that the interface installs; without one every dialog answers cancelled.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef enum {
  QOR_FILEDIALOG_OPEN = 0,
  QOR_FILEDIALOG_SAVE = 1,
  QOR_FILEDIALOG_FOLDER = 2,
} e_qor_filedialog_kind;

// Shows one dialog starting in the start folder (0: anywhere). For open and
// save: name in/out (QOR_FILENAME_CHARS), type in/out, the type list (count
// -1: all types); for a folder only the path. 0 when confirmed.
typedef short (*qor_filedialog_handler)(e_qor_filedialog_kind kind, short start, const char *prompt, char *name,
                                        short *path, t_qor_uint *type, const t_qor_uint *types, short count);
// Installs the handler (null: every dialog cancels); answers the previous one.
QOR_API qor_filedialog_handler filedialog_sethandler(qor_filedialog_handler handler);

// The four-character key under which the next open or save dialog remembers
// its folder (cleared by that dialog); answers the key. Start-up binds the
// symbol "dialog_setkey" to it.
QOR_API t_qor_uint dialog_setkey(t_qor_uint key);
QOR_API t_qor_uint dialog_getkey(void);

// One-shot presets of the next dialog of their kind, and standing ones.
QOR_API void saveasdialog_pathset(short path, short force);
QOR_API void opendialog_pathset(short path);
QOR_API short saveas_autoextension(char flag);
QOR_API t_qor_uint saveas_setselectedtype(t_qor_uint type);
QOR_API void saveas_messageset(const char *text);
QOR_API void open_messageset(const char *text);
QOR_API void open_promptset(const char *text);
QOR_API void saveas_promptset(const char *text);

// The dialogs: 0 when confirmed, nonzero when cancelled (out values kept).
QOR_API short open_dialog(char *name, short *path, t_qor_uint *type, t_qor_uint *types, short count);
QOR_API short saveasdialog_extended(char *name, short *path, t_qor_uint *type, t_qor_uint *types, short count);
// A save dialog for a text file; with a binary flag the types are "qorb"
// and "TEXT", and the flag becomes 2 or 0 by the type chosen.
QOR_API short saveas_dialog(char *name, short *path, short *binary);
// The choose-folder dialog, remembering its folder under "fold".
QOR_API short getfolder(short *path);

// The remembered folder of a key: 0, or -1 when none.
QOR_API short fileutils_getdialogpath(t_qor_uint key, short *path);
// Creates or updates a key's record; a nonzero result marks it failed (not saved).
QOR_API void fileutils_savedialogpath(t_qor_uint key, short path, short result);
// "setdialogpath key-text path-name": the key is the first four characters,
// padded with spaces; an invalid path name changes nothing.
QOR_API void fileutils_setdialogpath(t_symbol *keytext, t_symbol *pathname);
// Start-up: reads "qordialogpaths.txt"; shutdown: writes it.
QOR_API void fileutils_init(void);
QOR_API void fileutils_saveprefs(void);
// Forgets every record and preset.
QOR_API void fileutils_reset(void);

QOR_END_C
