// The application's interface file and element labels, read once per test
// program: its commands, menus and toolbars.
#pragma once

#include "core/files/path.h"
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

}  // namespace gui_test
