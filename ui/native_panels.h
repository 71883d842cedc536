// Open and save panels with the program's file-type filters. Every panel
// goes through one responder: the toolkit's file browser on a display;
// without one, or in tests, a replaceable function that answers at once.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef enum { QOR_PANEL_OPEN = 0, QOR_PANEL_FOLDER = 1, QOR_PANEL_SAVE = 2 } e_qor_panel_kind;

typedef struct _qor_panel {
  e_qor_panel_kind kind;
  const char *title;                // "" when none
  const char *folder;               // native start folder; "" anywhere
  const char *name;                 // proposed file name (save); ""
  const char *const *patterns;      // open: the wildcard patterns shown; none: every file
  long npatterns;
  const char *const *formats;       // save: the document-type names offered, in order
  long nformats;
} t_qor_panel;

// Answers a panel: 0 chosen, with the native path of the choice in path and,
// for save, the index of the chosen format in *format (-1: none); nonzero
// cancelled, with the folder the panel was showing in path ("" when none).
typedef short (*t_qor_panelresponder)(const t_qor_panel *panel, char *path, long pathsize, long *format);
// Null restores the default: the toolkit's browser, or cancel without a display.
QOR_API void cocoa_utils_setpanelresponder(t_qor_panelresponder fn);

// 0 when a file or folder was chosen (out name, path id and type), 1 when
// cancelled (the out path id then holds the panel's folder when it has one).
QOR_API short cocoa_utils_openfiledialog(const char *title, short startpath, char *outname, short *outpath,
                                         t_qor_uint *outtype, const t_qor_uint *types, short ntypes,
                                         short choosefolders);
// 0 when a location was chosen, -1 when cancelled (nothing written then).
QOR_API short cocoa_utils_savedialog(void *view, char *outname, short *outpath, t_qor_uint *outtype,
                                     const t_qor_uint *types, short ntypes, short startpath,
                                     const char *proposed);
// The wildcard text of a type list ("*.a,*.b"), cut to the buffer's size;
// answers the length the whole text needs.
QOR_API long cocoa_utils_typestopatterns(const t_qor_uint *types, short count, char *out, long size);
// 1 while an open or save panel runs, else 0.
QOR_API char cocoa_utils_getmenumode(void);
// The user's data folder ($XDG_DATA_HOME, else ~/.local/share) as a path id;
// answers path_frompathname's result.
QOR_API short cocoa_utils_appsupportfolderpath(short *path);

QOR_END_C

#ifdef __cplusplus
#include <string>
#include <vector>

namespace qor_ui {
// Whether the open panel lists this file or folder under those patterns:
// matching names, folders that are not bundles, links to folders and links
// whose resolved path matches.
bool panelShowsFile(const std::vector<std::string> &patterns, const std::string &nativePath);
// The patterns of a type list, split at ",", ";" and ":", trimmed.
std::vector<std::string> panelPatterns(const t_qor_uint *types, short count);
}  // namespace qor_ui
#endif
