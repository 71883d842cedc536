// The project's search path editor on the virtual screen: "projectsearchpaths"
// opens a window of that title whose data view lists the project's slot,
// selecting it through the view keeps "removepath" off, and "addpath" adds a
// second row the view can select and remove.
#include <gtest/gtest.h>

#include <stdint.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/command_table.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sched.h"
#include "core/temp_folder.h"
#include "gui_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "projects/filepreferences.h"
#include "projects/project_open.h"
#include "projects/project_private.h"
#include "settings/preferences.h"
#include "toolwindows/jdataview.h"

namespace {

// Opens a project's path editor by command, then works on its data view through the same commands
// and selection calls as the window. Row changes are read at once, while the window, selection and
// command states are polled, because they depend on queued work. pump_until therefore runs the
// scheduler and the queued elements before each test of its condition, along with the toolkit's
// messages.
bool pump_until(const std::function<bool()> &done) {
  return gui_test::run_until([&] {
    sched_dequeue();
    sysqelem_dequeue();
    return done();
  });
}

using gui_test::window_named;

// Sends a command with no arguments; the answer goes to a local atom and is dropped.
void command(t_object *x, const char *name) {
  t_atom rv;
  atom_setlong(&rv, 0);
  object_handlecommand(x, gensym(name), 0, nullptr, &rv);
}

TEST(FilePreferencesOnScreen, ProjectSearchPathsOpensAWindowListingTheSlots) {
  jpatcher_api_init();
  filepreferences_initclass();
  const std::string root = std::filesystem::canonical(make_temp_folder("qor-fileprefs-gui-")).string();
  short folder = 0;
  char file[QOR_FILENAME_CHARS];
  ASSERT_EQ(path_frompathname(root.c_str(), &folder, file, sizeof file), 0);
  // The name is a writable buffer of full path size, not a literal, as project_newatpath gets it
  // directly.
  char name[QOR_PATH_CHARS] = "Beta";
  t_project *project = project_newatpath(name, folder, 1, 0);
  ASSERT_NE(project, nullptr);
  command((t_object *)project, "projectsearchpaths");
  t_object *editor = project->searchpatheditor;
  ASSERT_NE(editor, nullptr);
  juce::Component *w = nullptr;
  // The window is kept in w by the condition itself, which holds as soon as one of that title
  // shows.
  EXPECT_TRUE(pump_until([&] { return (w = window_named("Project Search Paths")) != nullptr; }));
  t_object *viewer = filepreferences_viewer(editor);
  ASSERT_NE(viewer, nullptr);
  auto *dv = (t_jdataview *)object_attr_getobj(viewer, gensym("dv"));
  ASSERT_NE(dv, nullptr);
  EXPECT_EQ(jdataview_getnumrows(dv), 1);
  EXPECT_EQ(jdataview_getnumcolumns(dv), 4);
  // The window's view holds the selection.
  t_object *view = jpatcher_getfirstview((t_jpatcher *)jbox_get_patcher(viewer));
  ASSERT_NE(view, nullptr);
  // The slot number is passed as a pointer-sized value and serves as the row's id: 1 is the
  // project's own slot, 2 the added one.
  jdataview_selectcellinview(dv, view, gensym("slot"), (void *)(intptr_t)1);
  EXPECT_TRUE(pump_until([&] { return jdataview_selectedrowcount(dv) == 1; }));
  EXPECT_FALSE(object_commandenabled(editor, gensym("removepath")));
  EXPECT_TRUE(object_commandenabled(editor, gensym("revealinfinder")));
  command(editor, "addpath");
  EXPECT_EQ(jdataview_getnumrows(dv), 2);
  // An edit redraws every row of the shown view.
  t_atom off;
  atom_setlong(&off, 0);
  object_method(viewer, gensym("recursive_setvalue"), gensym("recursive"), (void *)(intptr_t)2, (void *)1, &off);
  // Starts at -1, so that reading 0 proves the flags were filled in and the recursive setting was
  // turned off.
  t_qor_int flags = -1;
  pathslot_getflags((t_object *)project, 2, &flags);
  EXPECT_EQ(flags, 0);
  gui_test::run_until([] { return false; }, 300);
  jdataview_selectcellinview(dv, view, gensym("slot"), (void *)(intptr_t)2);
  // Slot 2 is now selected, so the command that was off for slot 1 must come on before it is sent.
  EXPECT_TRUE(pump_until([&] { return object_commandenabled(editor, gensym("removepath")) != 0; }));
  command(editor, "removepath");
  EXPECT_EQ(jdataview_getnumrows(dv), 1);
  // Freeing the project must also take its editor's window down, which the next check waits for.
  object_free(project);
  EXPECT_TRUE(pump_until([] { return window_named("Project Search Paths") == nullptr; }));
  std::filesystem::remove_all(root);
}

}  // namespace
