// Open, save and folder dialogs on the toolkit's file chooser.
#include "ui/filedialog_chooser.h"

#include <stdlib.h>
#include <string.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/files/filedialogs.h"
#include "core/files/path.h"

namespace {

juce::File native_folder(short path) {
  char full[QOR_PATH_CHARS], native[QOR_PATH_CHARS];
  if (!path || path_topathname(path, "", full) ||
      path_nameconform(full, native, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_BOOT))
    return {};
  return juce::File(juce::String::fromUTF8(native));
}

short folder_id(const juce::File &folder, short *path) {
  char file[QOR_FILENAME_CHARS];
  short id = 0;
  if (path_frompathname(folder.getFullPathName().toRawUTF8(), &id, file, sizeof file) || file[0]) return -1;
  *path = id;
  return 0;
}

bool has_display() {
  const char *display = getenv("DISPLAY");
  return display && *display && juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

short choose(e_qor_filedialog_kind kind, short start, const char *prompt, char *name, short *path, t_atom_ulong *,
             const t_atom_ulong *, short) {
  if (!has_display()) return 1;
  juce::File initial = native_folder(start);
  if (kind == QOR_FILEDIALOG_SAVE && name && *name)
    initial = (initial == juce::File() ? juce::File::getCurrentWorkingDirectory() : initial).getChildFile(name);
  const char *title = prompt && *prompt ? prompt
                      : kind == QOR_FILEDIALOG_FOLDER ? "Choose a Folder"
                      : kind == QOR_FILEDIALOG_SAVE   ? "Save As"
                                                      : "Open";
  juce::FileChooser chooser(title, initial, "*", false);
  const bool ok = kind == QOR_FILEDIALOG_OPEN   ? chooser.browseForFileToOpen()
                  : kind == QOR_FILEDIALOG_SAVE ? chooser.browseForFileToSave(true)
                                                : chooser.browseForDirectory();
  if (!ok) return 1;
  const juce::File result = chooser.getResult();
  if (kind == QOR_FILEDIALOG_FOLDER) return folder_id(result, path) ? 1 : 0;
  const juce::String file = result.getFileName();
  if (file.getNumBytesAsUTF8() >= QOR_FILENAME_CHARS || folder_id(result.getParentDirectory(), path)) return 1;
  if (name) strcpy(name, file.toRawUTF8());
  return 0;
}

}  // namespace

void filedialog_installchooser(void) { filedialog_sethandler(choose); }
