// The Dependencies and Conflicts windows headless: rows, filters, cells,
// undoable declarations, the frame left with the patcher; conflict rows per
// merge state, version texts and the action column.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/files/pathlist.h"
#include "core/files/xpcoll.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/command_table.h"
#include "core/objects/loader.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/dependencylist.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_dependencies.h"
#include "patcher/toolwindow_patcher.h"
#include "projects/dependencies_window.h"
#include "projects/resolveconflicts.h"
#include "selection_view.h"
#include "settings_fixture.h"
#include "toolwindows/jdataview.h"

using namespace settings_test;

namespace {

t_symbol *sym(const char *s) { return gensym(s); }
// Row ids are plain numbers carried in a pointer argument; they start at 1, which leaves 0 free to
// mean no row.
void *row(t_qor_int id) { return (void *)(intptr_t)id; }

using projects_test::SelectionView;

t_jdataview *attach(t_object *viewer, SelectionView *view) {
  auto *dv = (t_jdataview *)object_attr_getobj(viewer, sym("dv"));
  if (!dv) return nullptr;
  projects_test::show_in(dv, viewer, view);
  return dv;
}

// The buffer starts as "untouched", so a cell the viewer does not answer can be told from one it
// answers with empty text.
std::string cell(t_object *viewer, const char *col, t_qor_int id) {
  char buf[256] = "untouched";
  object_method(viewer, sym("getcelltext"), sym(col), row(id), buf, (void *)(intptr_t)sizeof buf);
  return buf;
}

// Sends a command without arguments through the same entry that menus use. The result is
// discarded; tests look at the rows or the patcher instead.
void command(t_object *x, const char *name) {
  t_atom rv;
  atom_setlong(&rv, 0);
  object_handlecommand(x, sym(name), 0, nullptr, &rv);
}

// ---- Dependencies ------------------------------------------------------------------------

class DependenciesWindowTest : public ::testing::Test {
 protected:
  std::string root;
  t_object *top = nullptr, *editor = nullptr, *viewer = nullptr;
  t_jdataview *dv = nullptr;
  SelectionView view;
  // The order matters: files first, then the search path and its cache, then the patcher, whose
  // dependencies are looked up through them, and the window last, when the list is complete.
  void SetUp() override {
    root = make_temp_folder("qor-depwin-");
    ASSERT_FALSE(root.empty());
    // The "no" here is what makes the type column read "object (third-party)".
    write_file(root + "/depwinext.qvo/Contents/Info.json", R"({"K93ObjectProperties":{"k93factoryexternal":"no"}})");
    write_file(root + "/depwinext.qvo/Contents/Linux/depwinext.so", "");
    write_file(root + "/depwinfolder/inside.txt", "a");
    // Two declarations: a folder that exists and a file that does not. The second gives the
    // "missing" row.
    write_file(root + "/depwintop.qorpat",
               R"({"patcher":{"fileversion":1,"boxes":[],"dependencies":[{"name":"depwinfolder","type":"fold"},)"
               R"({"name":"gone.txt","type":"TEXT"}]}})");
    const short folder = folder_id(root);
    // Puts the temporary folder on the search path; the cache is built afterwards so that it
    // includes the files just written.
    path_build(pathlist_search(), folder, 0);
    path_buildcache();
    top = (t_object *)primload("depwintop.qorpat", folder);
    ASSERT_NE(top, nullptr);
    // An external used by a box and a file known only from a declared folder.
    auto *list = (t_dependencylist *)jpatcher_getdependencylist((t_jpatcher *)top);
    ASSERT_NE(list, nullptr);
    // These entries are found, not declared, so the window may hide them. The external is added by
    // its bare name and is listed as "depwinext.qvo".
    dependencylist_addfile(list, 0, sym("depwinext"), 0);
    dependencylist_addfile(list, 0, sym("inside.txt"), 0);
    for (t_qor_int i = 0; i < dependencylist_getsize(list); i++) {
      t_dependency *d = dependencylist_getindex(list, i);
      // This flag keeps inside.txt hidden until folder contents are switched on.
      if (d->name == sym("inside.txt")) d->flags |= DEPENDENCY_FLAG_FROMONLYFOLDER;
      if (d->name == sym("depwinext.qvo")) d->type = 0x694C6158;  // iLaX: the bundle is a folder here
    }
    open();
  }
  // Separate from SetUp because one test closes the window and opens it again. The update command
  // comes after the view is attached, so the rows are built for the table being watched.
  void open() {
    editor = dependencies_show(top);
    ASSERT_NE(editor, nullptr);
    viewer = dependencies_viewer(editor);
    ASSERT_NE(viewer, nullptr);
    dv = attach(viewer, &view);
    ASSERT_NE(dv, nullptr);
    command(editor, "updatedependencies");
  }
  // The patcher closes while its files still exist. The search path is then rebuilt without the
  // temporary folder, and only after that is the folder removed.
  void TearDown() override {
    if (top) object_free(top);
    path_build(pathlist_search(), 0, 0);
    remove_folder(root);
  }
  // Reads the table as the user sees it: rows 1 to the row count, in display order.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (t_qor_int i = 1; i <= jdataview_getnumrows(dv); i++) out.push_back(cell(viewer, "name", i));
    return out;
  }
  // Searches afresh on each call, because commands add, remove and reorder rows and an id kept
  // from before could name another row. Returns 0 when the name is not shown.
  t_qor_int id_of(const std::string &name) {
    const std::vector<std::string> n = names();
    for (size_t i = 0; i < n.size(); i++)
      if (n[i] == name) return (t_qor_int)i + 1;
    return 0;
  }
};

TEST_F(DependenciesWindowTest, FiltersHideObjectsAndFolderContentsButNeverDeclarations) {
  using list = std::vector<std::string>;
  EXPECT_STREQ(object_attr_getsym(((t_jbox *)viewer)->b_patcher, sym("title"))->s_name, "depwintop Dependencies");
  // Taken with both switches off, as the base for the row count below.
  const list plain = names();
  EXPECT_NE(id_of("depwinfolder"), 0);
  EXPECT_NE(id_of("gone.txt"), 0);
  EXPECT_EQ(id_of("depwinext.qvo"), 0);
  EXPECT_EQ(id_of("inside.txt"), 0);
  command(editor, "showobjects");
  EXPECT_NE(id_of("depwinext.qvo"), 0);
  EXPECT_EQ(id_of("inside.txt"), 0);
  command(editor, "showfoldercontents");
  EXPECT_NE(id_of("inside.txt"), 0);
  // Each switch adds one row, the external and the file in the folder, and leaves the declared
  // rows alone.
  EXPECT_EQ(jdataview_getnumrows(dv), (t_qor_int)plain.size() + 2);
  // Type texts.
  EXPECT_EQ(cell(viewer, "type", id_of("depwinfolder")), "folder");
  EXPECT_EQ(cell(viewer, "type", id_of("gone.txt")), "missing");
  EXPECT_EQ(cell(viewer, "type", id_of("depwinext.qvo")), "object (third-party)");
  // An id beyond the last row must leave the caller's buffer as it was.
  EXPECT_EQ(cell(viewer, "name", 99), "untouched");
}

// The table follows the window: a new container size becomes the box's.
TEST_F(DependenciesWindowTest, TheTableFollowsTheWindowsSize) {
  t_rect before{};
  jbox_get_patching_rect(viewer, &before);
  double width = 0, height = 0;
  auto *dv = (t_jdataview *)object_attr_getobj(viewer, sym("dv"));
  ASSERT_TRUE(dv);
  EXPECT_EQ(jdataview_containersize(dv, viewer, 700, 420, &width, &height), 1);
  t_rect after{};
  jbox_get_patching_rect(viewer, &after);
  // The box keeps its origin and takes the rest of the container: with a left edge at 10, a width
  // of 700 leaves 690. The same size is returned through the two pointers.
  EXPECT_EQ(after.width, 700 - before.x);
  EXPECT_EQ(after.height, 420 - before.y);
  EXPECT_EQ(width, after.width);
  EXPECT_EQ(height, after.height);
}

TEST_F(DependenciesWindowTest, DeclarationsGoThroughTheUndoableController) {
  const t_qor_int before = jpatcher_getnumdependencies((t_jpatcher *)top);
  command(editor, "addfiledependency");
  EXPECT_EQ(jpatcher_getnumdependencies((t_jpatcher *)top), before + 1);
  // The number in a new name is the count after adding: two declarations exist, so the new file is
  // number 3 and the new folder number 4.
  EXPECT_NE(id_of("Dependency_3"), 0);
  command(editor, "addfolderdependency");
  EXPECT_NE(id_of("Folder_4"), 0);
  EXPECT_EQ(object_commandenabled(editor, sym("undo")), 1);
  command(editor, "undo");
  // Undo takes back one declaration at a time, so the folder goes and the file added before it
  // stays.
  EXPECT_EQ(id_of("Folder_4"), 0);
  EXPECT_NE(id_of("Dependency_3"), 0);
  command(editor, "redo");
  EXPECT_NE(id_of("Folder_4"), 0);
  // Removing needs an explicit row.
  command(editor, "showobjects");
  // The external is shown but not declared, so there is no declaration to remove and the command
  // is disabled.
  view.selection = {row(id_of("depwinext.qvo"))};
  EXPECT_EQ(object_commandenabled(editor, sym("removedependency")), 0);
  view.selection = {row(id_of("Dependency_3"))};
  EXPECT_EQ(object_commandenabled(editor, sym("removedependency")), 1);
  command(editor, "removedependency");
  EXPECT_EQ(id_of("Dependency_3"), 0);
  // Only a declared row has an editable name with a chooser.
  t_qor_int kind = -1, options = -1;
  // Both answers start at -1 so that the values checked must have been written by the call.
  object_method(viewer, sym("name_rowcomponent"), sym("name"), row(id_of("gone.txt")), &kind, &options);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(options, 25);
  object_method(viewer, sym("name_rowcomponent"), sym("name"), row(id_of("depwinext.qvo")), &kind, &options);
  EXPECT_EQ(kind, 0);
}

TEST_F(DependenciesWindowTest, ATypedFullPathKeepsTheFoundFileName) {
  write_file(root + "/found.txt", "f");
  // The file was written after SetUp built the cache, so the cache is built again for the lookup
  // to find it.
  path_buildcache();
  t_atom a;
  atom_setsym(&a, gensym((root + "/found.txt").c_str()));
  object_method(viewer, sym("name_setvalue"), sym("name"), row(id_of("gone.txt")), (t_qor_int)1, &a);
  t_symbol *name = nullptr;
  t_qor_int type = 0;
  // Indexes start at 0, and "gone.txt" was the last declaration, so the renamed entry is at count
  // minus one.
  jpatcher_getdependencyat((t_jpatcher *)top, jpatcher_getnumdependencies((t_jpatcher *)top) - 1, &name, &type);
  EXPECT_EQ(name, sym("found.txt"));
}

// The application receiver's stand-in: keeps the atoms of "newfilebrowser".
struct browser_app {
  t_object ob;
  // A pointer to a vector on the test's stack: the object comes from object_alloc, which
  // constructs no C++ members.
  std::vector<std::string> *lines;
};

// Joins the arguments with single spaces into one line per message, so "a" and "b" become "a b".
// Each argument is read as a symbol.
void browser_app_newfilebrowser(browser_app *x, t_symbol *, long ac, t_atom *av) {
  std::string line;
  for (long i = 0; i < ac; i++) line += std::string(i ? " " : "") + atom_getsym(av + i)->s_name;
  x->lines->push_back(line);
}

// A double-click on a file's name asks for a File Browser on its name (an
// external's without its suffix).
TEST_F(DependenciesWindowTest, ADoubleClickedNameAsksForAFileBrowser) {
  // Built once and never registered by name; object_alloc takes the class pointer directly.
  static t_class *c = [] {
    t_class *k = class_new("depwintest_app", nullptr, nullptr, sizeof(browser_app), nullptr, 0);
    class_addmethod(k, QOR_METHOD(browser_app_newfilebrowser), "newfilebrowser", A_GIMME, 0);
    return k;
  }();
  // Without this the external has no row to click on.
  command(editor, "showobjects");
  std::vector<std::string> lines;
  auto *app = (browser_app *)object_alloc(c);
  app->lines = &lines;
  t_object *saved = gensym("qor")->s_thing;
  gensym("qor")->s_thing = &app->ob;
  for (const char *name : {"gone.txt", "depwinext.qvo"}) {
    ASSERT_GT(id_of(name), 0) << name;
    object_method(viewer, sym("doubleclick"), sym("name"), row(id_of(name)));
  }
  gensym("qor")->s_thing = saved;
  object_free(app);
  EXPECT_EQ(lines, (std::vector<std::string>{"@default_query ezquery name is gone.txt",
                                             "@default_query ezquery name is depwinext"}));
}

TEST_F(DependenciesWindowTest, AClosedWindowLeavesItsSwitchesWithThePatcher) {
  command(editor, "showobjects");
  t_object *again = dependencies_show(top);
  EXPECT_EQ(again, editor);  // brought forward, not made again
  // The viewer is a box inside the window's own patcher, so freeing that patcher closes the window
  // while the examined patcher stays open.
  t_object *window = ((t_jbox *)viewer)->b_patcher;
  object_free(window);
  t_object *kept = nullptr;
  // The lookup still succeeds, but the value is null: the patcher keeps the entry and no pointer
  // to the freed editor.
  EXPECT_EQ(object_obex_lookup(top, sym("dependencies_editor"), &kept), 0);
  EXPECT_EQ(kept, nullptr);
  open();
  // No "showobjects" was sent to the new window, so the row is visible only because the patcher
  // kept the switch.
  EXPECT_NE(id_of("depwinext.qvo"), 0);
}

// ---- Conflicts ---------------------------------------------------------------------------

class ConflictsWindowTest : public ::testing::Test {
 protected:
  std::string root;
  t_xpcoll *coll = nullptr;
  t_object *patcher = nullptr, *editor = nullptr, *viewer = nullptr;
  t_jdataview *dv = nullptr;
  SelectionView view;
  // Writes a real collective of six small files, opens it again, and then overwrites dates and
  // sizes in memory. That produces the conflict states without real files of matching dates.
  void SetUp() override {
    root = make_temp_folder("qor-conflicts-");
    ASSERT_FALSE(root.empty());
    const short folder = folder_id(root);
    t_xpcoll *w = nullptr;
    ASSERT_EQ(xpcoll_beginwrite("c.qvf", folder, &w), 0);
    for (const char *name : {"same.txt", "newer.txt", "older.txt", "sized.txt", "nodisk.txt", "ext"}) {
      char **h = sysmem_newhandle(4);
      memcpy(*h, "abcd", 4);
      xpcoll_addhandle(w, h, name, !strcmp(name, "ext") ? 0x694C6158 : 0x54455854, 0, 0, 0, 1000);
      sysmem_freehandle(h);
    }
    ASSERT_EQ(xpcoll_endwrite(w), 0);
    // The writer is released before the same file is opened for reading.
    freeobject(&w->c_ob);
    coll = xpcoll_open("c.qvf", folder, XPCOLL_TYPE_COLLECTIVE, 0, 0, nullptr);
    ASSERT_NE(coll, nullptr);
    // The test takes a reference of its own, which TearDown gives back after the patcher is gone.
    xpcoll_reference(&coll->c_ob);
    ASSERT_EQ(coll->c_count, 6);
    // Device date 1000 throughout; disk dates and sizes per entry.
    struct {
      // One row per entry, in the order the names were written. The sizes differ for "ext" as
      // well, although its dates agree, and a disk date of 0 stands for no copy on disk.
      t_qor_uint date, size, disksize;
    } const disk[] = {{1000, 4, 4}, {900, 1023, 2048}, {2000, 3145728, 4}, {1000, 4, 5}, {0, 4, 0}, {1000, 4, 9}};
    for (long i = 0; i < coll->c_count; i++) {
      t_xpcentry *e = coll->c_entries[i];
      e->e_moddate = 1000;
      e->e_diskdate = disk[i].date;
      e->e_size = disk[i].size;
      e->e_disksize = disk[i].disksize;
      e->e_diskpath = folder;
      e->e_mergeaction = 0;
    }
    coll->c_recount = 1;
    patcher = jpatcher_newtoolwindow("@defrect 0 0 100 100 @title subject");
    ASSERT_NE(patcher, nullptr);
    ((t_jpatcher *)patcher)->p_collective = &coll->c_ob;
    editor = resolveconflicts_show(patcher);
    ASSERT_NE(editor, nullptr);
    viewer = resolveconflicts_viewer(editor);
    ASSERT_NE(viewer, nullptr);
    dv = attach(viewer, &view);
    // Sent after the view is attached and the entries are changed, so the rows reflect the
    // prepared states.
    command(editor, "refreshconflicts");
  }
  // The patcher lets go of the collective before it is freed, so the test's reference is still
  // good afterwards. The folder goes last, as the collective's file lies in it.
  void TearDown() override {
    if (patcher) {
      ((t_jpatcher *)patcher)->p_collective = nullptr;
      object_free(patcher);
    }
    if (coll) xpcoll_dereference(&coll->c_ob);
    for (int i = 0; i < 5; i++) qor_tick();
    remove_folder(root);
  }
};

TEST_F(ConflictsWindowTest, RowsAreTheEntriesInConflict) {
  // Same date and size, no disk copy and a same-dated external are no conflicts.
  ASSERT_EQ(jdataview_getnumrows(dv), 3);
  EXPECT_EQ(cell(viewer, "name", 1), "newer.txt");
  EXPECT_EQ(cell(viewer, "name", 2), "older.txt");
  EXPECT_EQ(cell(viewer, "name", 3), "sized.txt");
  EXPECT_EQ(cell(viewer, "name", 4), "untouched");
  // Compares only the end of a text, since the date in front is not what is tested. The length
  // check comes first because the subtraction is unsigned and would wrap for a short text.
  auto ends = [](const std::string &s, const std::string &tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  // Sizes below 1024 are shown in bytes; 2048 / 1024 gives 2 KB and 3145728 / 1048576 gives 3 MB.
  EXPECT_TRUE(ends(cell(viewer, "device", 1), " - 1023 bytes")) << cell(viewer, "device", 1);
  EXPECT_TRUE(ends(cell(viewer, "disk", 1), " - 2 KB")) << cell(viewer, "disk", 1);
  EXPECT_TRUE(ends(cell(viewer, "device", 2), " - 3 MB")) << cell(viewer, "device", 2);
  char text[300];
  // An external gets no size part even though 5000 is passed in, in line with its size not
  // counting as a conflict.
  resolveconflicts_versiontext(0x694C6158, 1000, 5000, text, sizeof text);
  EXPECT_EQ(std::string(text).find(" - "), std::string::npos);
}

TEST_F(ConflictsWindowTest, TheActionColumnShowsAndSetsTheChoice) {
  EXPECT_EQ(cell(viewer, "action", 1), "Choose...");
  // Starts black, so a red of 1 must come from the viewer: an open choice is marked by colour and
  // style.
  t_jrgba c{0, 0, 0, 1};
  object_method(viewer, sym("getcelltextcolor"), sym("action"), row(1), &c);
  EXPECT_EQ(c.red, 1);
  EXPECT_EQ(c.green, 0);
  t_qor_int style = 0, align = 0;
  object_method(viewer, sym("getcelltextstyle"), sym("action"), row(1), &style, &align);
  EXPECT_EQ(style, 1);
  // The device copy of newer.txt is the newer one.
  t_atom items[8];
  // Goes in as the capacity of items and comes back as the number of menu entries.
  t_qor_int count = 8, current = -1;
  char *enabled = nullptr;
  object_method(viewer, sym("getcellmenu"), sym("action"), row(1), &count, items, &enabled, &current);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(atom_getsym(items)->s_name, "No Action");
  // The device date is 1000 and the disk date 900, so the device copy is labelled newer and the
  // disk copy older.
  EXPECT_STREQ(atom_getsym(items + 1)->s_name, "\xE2\x86\x90 Use (Newer) Device Version");
  EXPECT_STREQ(atom_getsym(items + 2)->s_name, "Use (Older) Disk Version \xE2\x86\x92");
  // The array of enabled states is allocated by the viewer when it gives one, and the caller frees
  // it.
  if (enabled) sysmem_freeptr(enabled);
  t_atom choice;
  // The value is the index in the menu above, so 2 picks the third item, the disk version.
  atom_setlong(&choice, 2);
  object_method(viewer, sym("action_setvalue"), sym("action"), row(1), (t_qor_int)1, &choice);
  // Row 1 is entry 1 here because entry 0, "same.txt", is not in conflict and has no row.
  EXPECT_EQ(coll->c_entries[1]->e_mergeaction, XPCENTRY_MERGE_USEDISK);
  EXPECT_EQ(cell(viewer, "action", 1), "Use Disk Version \xE2\x86\x92");
  c = {0, 0, 0, 1};
  style = 0;
  object_method(viewer, sym("getcelltextcolor"), sym("action"), row(1), &c);
  object_method(viewer, sym("getcelltextstyle"), sym("action"), row(1), &style, &align);
  // Once a choice is made the marking is gone: the colour stays black and the style 0.
  EXPECT_EQ(c.red, 0);
  EXPECT_EQ(style, 0);
  // The menu has indexes 0 to 2, so 7 is out of range and must leave the earlier choice standing.
  atom_setlong(&choice, 7);
  object_method(viewer, sym("action_setvalue"), sym("action"), row(1), (t_qor_int)1, &choice);
  EXPECT_EQ(coll->c_entries[1]->e_mergeaction, XPCENTRY_MERGE_USEDISK);
  // Empties the captured console, so that the first line read below comes from the listing.
  console_capture::console_lines();
  command(editor, "listconflicts");
  const std::vector<std::string> lines = console_capture::console_texts();
  ASSERT_GE(lines.size(), 3u);
  // Finding the text at position 0 means the line starts with it. The entry is still listed after
  // a choice has been made, and numbering starts at 1.
  EXPECT_EQ(lines[0].rfind("conflict 1: newer.txt: device (", 0), 0u) << lines[0];
}

}  // namespace
