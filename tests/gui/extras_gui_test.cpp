// The Extras menu on screen: choosing an item whose patcher is open in a
// window brings that patcher up instead of loading a second copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/files/filetype.h"
#include "ui/foldermenus.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/object.h"
#include "core/runtime/qor_receiver.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/temp_folder.h"
#include "gui_fixture.h"
#include "patcher/jpatcher.h"
#include "patcher/ui_services.h"

namespace {

using namespace gui_test;

// Builds a search path holding one temporary folder with a single extra, asks for menu item 1
// twice and expects the same object both times.
TEST(ExtrasOnScreen, AnOpenExtraIsBroughtUpNotLoadedTwice) {
  m_obj_init();
  fileformat_init();
  jpatcher_api_init();
  jwind_initclass();
  const std::string root = std::filesystem::canonical(make_temp_folder("qor-extras-gui-")).string();
  std::filesystem::create_directories(root + "/extras");
  std::ofstream(root + "/extras/Tool.qorpat") << "{\"patcher\":{\"boxes\":[],\"lines\":[]}}";
  short id = 0;
  char file[QOR_FILENAME_CHARS];
  ASSERT_EQ(path_frompathname(root.c_str(), &id, file, sizeof file), 0);
  // The process-wide search path is set aside and put back at the end, so the menu lists only this
  // folder and later tests find their own path again.
  t_pathlink *saved = *pathlist_search();
  *pathlist_search() = nullptr;
  path_build(pathlist_search(), id, 1);
  // The menus are reset after the path changes, so item 1 is looked up in the new list.
  foldermenus_reset();
  auto *first = (t_object *)extras_fromcmd(1);
  ASSERT_NE(first, nullptr);
  run_until([] { return false; }, 200);
  auto *second = (t_object *)extras_fromcmd(1);
  EXPECT_EQ(second, first);
  // Frees a second copy only if one was made; freeing the same object twice would be an error.
  if (second && second != first) object_free(second);
  object_free(first);
  foldermenus_reset();
  path_freelist(pathlist_search());
  *pathlist_search() = saved;
  remove_folder(root);
}

}  // namespace
