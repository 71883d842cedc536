// The kernel's open, save and folder dialogs drawn by the panels.
#include "ui/filedialog_chooser.h"

#include "core/files/filedialogs.h"
#include "ui/native_panels.h"

namespace {

short choose(e_qor_filedialog_kind kind, short start, const char *prompt, char *name, short *path, t_qor_uint *type,
             const t_qor_uint *types, short count) {
  // Keeps a negative count from reaching the dialogs: -1 becomes 0, 3 stays 3.
  const short n = count < 0 ? 0 : count;  // -1: every type
  switch (kind) {
    case QOR_FILEDIALOG_OPEN: return cocoa_utils_openfiledialog(prompt, start, name, path, type, types, n, 0);
    // No type pointer is handed on, so the caller's type is left unwritten for a folder.
    case QOR_FILEDIALOG_FOLDER: return cocoa_utils_openfiledialog(prompt, start, name, path, nullptr, nullptr, 0, 1);
    case QOR_FILEDIALOG_SAVE:
      return cocoa_utils_savedialog(nullptr, name, path, type, types, n, start, name) ? 1 : 0;
  }
  // A kind outside the three opens no dialog and leaves the outputs untouched.
  return 1;
}

}  // namespace

void filedialog_installchooser(void) { filedialog_sethandler(choose); }
