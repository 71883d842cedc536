// The File Preferences window over a project's search-path slots: rows, cells,
// components, commands and refreshing when the slot count changes.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>

#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/command_table.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "projects/filepreferences.h"
#include "projects/project_open.h"
#include "projects/project_private.h"
#include "settings/preferences.h"
#include "selection_view.h"
#include "settings_fixture.h"
#include "toolwindows/jdataview.h"

using namespace settings_test;

namespace {

// A row's identifier is its slot number, counted from 1, in the shape of a pointer. It points to
// no memory and must never be dereferenced.
void *row(t_qor_int slot) { return (void *)(intptr_t)slot; }

using projects_test::SelectionView;

// Opens the search path window of a new project and speaks to its viewer by message, as the data
// view would. The helpers work through editor, viewer and dv, so a test can turn them to another
// window by setting these three.
class FilePreferencesTest : public ::testing::Test {
 protected:
  std::string root;
  t_project *project = nullptr;
  t_object *editor = nullptr, *viewer = nullptr;
  t_jdataview *dv = nullptr;
  // Stands in for the view on screen. Tests set its selection directly, and the selection commands
  // are then judged by it.
  SelectionView view;

  void SetUp() override {
    filepreferences_initclass();
    root = make_temp_folder("qor-fileprefs-");
    ASSERT_FALSE(root.empty());
    // From here on, whatever is looked up through HOME falls inside the temporary folder.
    setenv("HOME", root.c_str(), 1);
    char name[QOR_PATH_CHARS] = "Alpha";
    project = project_newatpath(name, folder_id(root), 1, 0);
    ASSERT_NE(project, nullptr);
    t_atom rv;
    atom_setlong(&rv, 0);
    // The command creates the editor and the project holds it, which is why TearDown frees the
    // project and not the editor.
    object_handlecommand((t_object *)project, gensym("projectsearchpaths"), 0, nullptr, &rv);
    editor = project->searchpatheditor;
    ASSERT_NE(editor, nullptr);
    viewer = filepreferences_viewer(editor);
    ASSERT_NE(viewer, nullptr);
    dv = (t_jdataview *)object_attr_getobj(viewer, gensym("dv"));
    ASSERT_NE(dv, nullptr);
    projects_test::show_in(dv, viewer, &view);
  }
  // GoogleTest runs this even when SetUp stopped at a failed check, so project may still be null.
  void TearDown() override {
    if (project) object_free(project);
    remove_folder(root);
  }
  std::string text(const char *col, t_qor_int slot, t_qor_int size = 256) {
    // The starting text tells a cell that was answered with an empty string from one where the
    // method wrote nothing. The size passed on must not exceed the 256 bytes here.
    char buf[256] = "untouched";
    object_method(viewer, gensym("getcelltext"), gensym(col), row(slot), buf, (void *)(intptr_t)size);
    return buf;
  }
  std::pair<t_qor_int, t_qor_int> component(const char *col, t_qor_int slot) {
    // Both start at -1, which no test expects, so a message that is not answered cannot pass for a
    // component of kind 0.
    t_qor_int kind = -1, options = -1;
    std::string msg = std::string(col) + "_rowcomponent";
    object_method(viewer, gensym(msg.c_str()), gensym(col), row(slot), &kind, &options);
    return {kind, options};
  }
  // Gives 1 or 0 for the tick box of a slot, and -1 if the viewer reports no value for it.
  t_qor_int ticked(t_qor_int slot) {
    t_qor_int has = 0;
    t_atom a;
    atom_setlong(&a, -1);
    object_method(viewer, gensym("getcellvalue"), gensym("recursive"), row(slot), &has, &a);
    return has ? atom_getlong(&a) : -1;
  }
  void command(const char *name) {
    t_atom rv;
    atom_setlong(&rv, 0);
    object_handlecommand(editor, gensym(name), 0, nullptr, &rv);
  }
  bool enabled(const char *name) { return object_commandenabled(editor, gensym(name)) != 0; }
};

TEST_F(FilePreferencesTest, NewProjectShowsOneReadOnlySlot) {
  EXPECT_EQ(object_attr_getsym(editor, gensym("title")), gensym("Project Search Paths"));
  EXPECT_EQ(jdataview_getnumrows(dv), 1);
  EXPECT_EQ(text("slot", 1), "1");
  EXPECT_EQ(text("name", 1), "project default");
  // A size of 4 leaves room for three letters and the closing zero, so the text is cut and not run
  // over.
  EXPECT_EQ(text("name", 1, 4), "pro");
  EXPECT_EQ(text("other", 1), "");
  EXPECT_EQ(component("name", 1), std::make_pair((t_qor_int)0, (t_qor_int)0));
  EXPECT_EQ(component("path", 1), std::make_pair((t_qor_int)0, (t_qor_int)0));
  EXPECT_EQ(component("recursive", 1).first, 1);
  // Edits of a read-only slot change nothing.
  t_atom a;
  // The viewer would offer no editor for this cell, but the message can still be sent, so the
  // refusal has to sit in the setter too.
  atom_setsym(&a, gensym("renamed"));
  object_method(viewer, gensym("name_setvalue"), gensym("name"), row(1), (void *)1, &a);
  EXPECT_EQ(text("name", 1), "project default");
  // Without a selection the selection commands are off; with slot 1 removing stays off.
  EXPECT_FALSE(enabled("removepath"));
  EXPECT_FALSE(enabled("revealinfinder"));
  EXPECT_TRUE(enabled("addpath"));
  // With slot 1 selected only revealing is switched on. The project's default slot can be shown
  // but not removed.
  view.selection = {row(1)};
  EXPECT_FALSE(enabled("removepath"));
  EXPECT_TRUE(enabled("revealinfinder"));
  // Sent although the command is disabled: the handler has to refuse by itself and keep the row.
  command("removepath");
  EXPECT_EQ(jdataview_getnumrows(dv), 1);
}

TEST_F(FilePreferencesTest, AddPathShowsAnEditableTickedSlot) {
  command("addpath");
  ASSERT_EQ(jdataview_getnumrows(dv), 2);
  const std::string path = text("path", 2);
  EXPECT_TRUE(path == "<none>" || path.empty()) << path;
  EXPECT_EQ(ticked(2), 1);
  // Compare the zeros of slot 1: an added slot gets an editable component for both its name and
  // its path.
  EXPECT_EQ(component("name", 2), std::make_pair((t_qor_int)2, (t_qor_int)1));
  EXPECT_EQ(component("path", 2), std::make_pair((t_qor_int)2, (t_qor_int)25));
  t_atom a;
  atom_setlong(&a, 0);
  object_method(viewer, gensym("recursive_setvalue"), gensym("recursive"), row(2), (void *)1, &a);
  EXPECT_EQ(ticked(2), 0);
  atom_setsym(&a, gensym("extras"));
  object_method(viewer, gensym("name_setvalue"), gensym("name"), row(2), (void *)1, &a);
  EXPECT_EQ(text("name", 2), "extras");
  view.selection = {row(2)};
  EXPECT_TRUE(enabled("removepath"));
  command("removepath");
  EXPECT_EQ(jdataview_getnumrows(dv), 1);
}

TEST_F(FilePreferencesTest, RowsFollowASlotCountThatDrops) {
  for (int i = 0; i < 4; i++) command("addpath");
  ASSERT_EQ(jdataview_getnumrows(dv), 5);
  // The one default slot and four added ones make 5. Slots 5 and 4 are taken from the project
  // directly, the highest first so that no remaining number shifts, and doshow then has to bring
  // the window down to 3 rows.
  object_method(project, gensym("pathslot_removeslot"), (t_qor_int)5);
  object_method(project, gensym("pathslot_removeslot"), (t_qor_int)4);
  filepreferences_doshow(editor);
  EXPECT_EQ(jdataview_getnumrows(dv), 3);
}

TEST_F(FilePreferencesTest, TitleWithABlankStaysWholeInTheWindow) {
  // The title is read from the patcher around the viewer and not from the editor, to show that it
  // got there as one symbol and was not split at its blanks.
  t_object *patcher = jbox_get_patcher(viewer);
  ASSERT_NE(patcher, nullptr);
  EXPECT_EQ(object_attr_getsym(patcher, gensym("title")), gensym("Project Search Paths"));
}

}  // namespace

// Without an owner the rows are the search-path preference slots and follow
// them through filepreferences_update; a folder typed into a slot goes onto
// the search path, its name and recursion are written back to the slot, and
// removing it empties the slot and takes the folder off the search path.
TEST_F(FilePreferencesTest, WithoutAnOwnerTheSlotsAreTheSearchPathPreferences) {
  t_object *app = (t_object *)object_new(gensym("nobox"), gensym("filepreferences"));
  ASSERT_NE(app, nullptr);
  filepreferences_doshow(app);
  // From here the helpers act on the window without an owner. The project's own window stays open
  // until TearDown frees the project.
  editor = app;
  viewer = filepreferences_viewer(app);
  ASSERT_NE(viewer, nullptr);
  dv = (t_jdataview *)object_attr_getobj(viewer, gensym("dv"));
  projects_test::show_in(dv, viewer, &view);
  // Slots may already be in use, so all counts below are relative to this one and the test works
  // in the first slot after them.
  const t_qor_int before = path_getprefsize(PATH_PREF_SEARCH);
  EXPECT_EQ(jdataview_getnumrows(dv), before);
  // A labelled slot without a folder counts as a slot in use.
  const t_qor_int slot = before + 1;
  path_setprefstring(PATH_PREF_SEARCH, slot, gensym("<none>"), 1, gensym("probe"));
  filepreferences_doshow(app);
  ASSERT_EQ(jdataview_getnumrows(dv), slot);
  EXPECT_EQ(text("name", slot), "probe");
  EXPECT_EQ(component("path", slot).first, 2);
  const std::string folder = root + "/appwide";
  write_file(folder + "/appwide_probe.txt", "p");
  t_atom a;
  atom_setsym(&a, gensym(folder.c_str()));
  object_method(viewer, gensym("path_setvalue"), gensym("path"), row(slot), (void *)1, &a);
  atom_setsym(&a, gensym("probe folder"));
  object_method(viewer, gensym("name_setvalue"), gensym("name"), row(slot), (void *)1, &a);
  atom_setlong(&a, 0);
  object_method(viewer, gensym("recursive_setvalue"), gensym("recursive"), row(slot), (void *)1, &a);
  t_symbol *s = nullptr;
  // Read from the preferences and not from the window, so the edits are shown to have reached the
  // stored slot.
  path_getprefstring(PATH_PREF_SEARCH, slot, &s);
  EXPECT_EQ(s, gensym(folder.c_str()));
  EXPECT_EQ(text("name", slot), "probe folder");
  // Unticking recursion has to store 0; the start value of -1 shows if nothing was read.
  t_qor_int flags = -1;
  path_getprefflags(PATH_PREF_SEARCH, slot, &flags);
  EXPECT_EQ(flags, 0);
  char name[QOR_PATH_CHARS] = "appwide_probe.txt";
  short found = 0;
  t_qor_uint type = 0;
  // The lookup goes through the cache, so it is rebuilt after each change of the search path: here
  // to find the file, and below to miss it.
  path_buildcache();
  EXPECT_EQ(locatefile_extended(name, &found, &type, nullptr, 0), 0);
  view.selection = {row(slot)};
  command("removepath");
  EXPECT_EQ(path_getprefsize(PATH_PREF_SEARCH), before);
  EXPECT_EQ(jdataview_getnumrows(dv), before);
  path_buildcache();
  // The first lookup was given this buffer to write to, so the name is set again before the
  // second.
  strcpy(name, "appwide_probe.txt");
  EXPECT_NE(locatefile_extended(name, &found, &type, nullptr, 0), 0);
  // No project holds this editor, so the test frees it itself.
  object_free(app);
}
