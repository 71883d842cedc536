// The application's interface file and element labels, read once per test
// program: its commands, menus and toolbars; the images its toolbars show.
#pragma once

#include <filesystem>
#include <string>

#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "ui/jmenu.h"
#include "ui/localize.h"

namespace gui_test {

inline bool load_interface_files() {
  static const bool loaded = [] {
    jmenu_init();
    char file[QOR_PATH_CHARS];
    short folder = 0;
    if (path_frompathname(QOR_TEST_INTERFACES, &folder, file, sizeof file)) return false;
    return jmenu_interface_fromfile("qorinterface.json", folder) == 0 &&
           localize_interface_fromjsonfile("qorelements.json", folder) == 0;
  }();
  return loaded;
}

// The application's images, the toolbar icons among them, on the search path.
inline void icons_on_path() {
  short folder = 0;
  char file[QOR_FILENAME_CHARS];
  const std::string images = (std::filesystem::path(QOR_TEST_INTERFACES).parent_path() / "images").string();
  if (!path_frompathname(images.c_str(), &folder, file, sizeof file)) path_build(pathlist_search(), folder, 0);
}

}  // namespace gui_test
