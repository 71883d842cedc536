// The project window on the virtual screen: a loaded project shows its window
// "Project (NAME)" at 300 by 500 on 0.91 grey, its tree paints the item states
// (bold top-level, italic global, red missing, green moved, " (implicit)"),
// "showitemdetails" shrinks the tree by 120 for the details pane, and the
// sample model's tree shows its four headers (QOR_WRITE_WINDOW_IMAGES=1
// writes the pictures anew).
#include <gtest/gtest.h>

#include <stdint.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sched.h"
#include "core/temp_folder.h"
#include "gui_fixture.h"
#include "interface_files.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/toolwindow_patcher.h"
#include "projects/dependencies_window.h"
#include "projects/project_open.h"
#include "projects/project_private.h"
#include "projects/projectview_component.h"
#include "projects/resolveconflicts.h"
#include "ui/jmenu.h"
#include "ui/patchertoolbar.h"
#include "window_picture.h"
#include "toolbar_in.h"

namespace {

using projectview_ui::ProjectItem;
using projectview_ui::ProjectViewComponent;

// Waits as run_until does, but also serves the program's own queues at each poll, because windows,
// layout and tree changes may arrive through them. With a condition that is never true it serves
// as a plain delay of the given timeout.
bool pump_until(const std::function<bool()> &done, int timeout = 3000) {
  return gui_test::run_until(
      [&] {
        // Both queues are served before done is asked, and the qelems come second, so one set by
        // scheduled work runs in the same pass.
        sched_dequeue();
        sysqelem_dequeue();
        return done();
      },
      timeout);
}

using gui_test::window_named;

void write(const std::string &path, const std::string &text) {
  // The parent folders are made first, because replaceWithText needs an existing folder to write
  // into.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  juce::File(juce::String::fromUTF8(path.c_str())).replaceWithText(juce::String::fromUTF8(text.c_str()));
}

// Gives the path id of a native folder name, or 0 when it can't be resolved. The file part that
// the call also fills in is dropped.
short folder_of(const std::string &native) {
  short id = 0;
  char file[QOR_FILENAME_CHARS];
  return path_frompathname(native.c_str(), &id, file, sizeof file) ? 0 : id;
}

using gui_test::load_interface_files;

using gui_test::toolbar_in;

// The names of a toolbar's items, in order.
std::vector<std::string> item_names(PatcherToolbarComponent *bar) {
  std::vector<std::string> names;
  // A null bar gives an empty list, and toolbar components of other types are skipped, so only
  // named items are compared.
  for (int i = 0; bar && i < bar->getNumItems(); i++)
    if (auto *c = dynamic_cast<PatcherToolbarItemComponent *>(bar->getItemComponent(i)))
      names.push_back(c->getItem()->name->s_name);
  return names;
}

// Each test gets project "Eta" in a fresh temporary folder, next to a "global" folder on the
// search path. Its files are chosen so that the tree has a top-level, a global, a missing and an
// implicit item. A test may free the project itself, but must then set x to null or load it again,
// since TearDown frees whatever x holds.
class ProjectWindowOnScreen : public ::testing::Test {
 protected:
  gui_test::SamePictureLook look;
  std::string root;
  t_project *x = nullptr;
  void SetUp() override {
    jpatcher_api_init();
    // The canonical form resolves symbolic links, so the project, the search path and the files
    // all start from one spelling of the folder.
    root = std::filesystem::canonical(make_temp_folder("qor-projwin-gui-")).string();
    const std::string proj = root + "/Eta", global = root + "/global";
    // "gone.aiff" is listed here but never written, so it is the missing item, and "g.txt" exists
    // only in the global folder.
    write(proj + "/Eta.qorproj",
          R"({"name":"Eta","autoorganize":0,"contents":{"patchers":{"main.qorpat":{"kind":"patcher","local":1,)"
          R"("toplevel":1}},"media":{"gone.aiff":{"kind":"audiofile"}},"data":{"g.txt":{"kind":"textfile"}}}})");
    // "dep.txt" is named only in this patcher's dependency cache and not in the project's
    // contents, which is what makes it implicit.
    write(proj + "/main.qorpat",
          R"({"patcher":{"boxes":[],"dependency_cache":[{"name":"dep.txt","type":"TEXT"}]}})");
    write(proj + "/dep.txt", "d");
    write(global + "/g.txt", "g");
    // The separator's box class comes from the interface box bundles.
    path_build(pathlist_search(), folder_of(QOR_EXTERNALS_DIR), 0);
    // The class is looked up while the externals folder has just been put on the search path,
    // before the path is built again for the global folder.
    class_findbyname(gensym("box"), gensym("panel"));
    path_build(pathlist_search(), folder_of(global), 0);
    // The cache is built after the files are written and the search path is set, and before the
    // project is loaded, so that the load can find "g.txt".
    path_buildcache();
    x = (t_project *)project_load("Eta.qorproj", folder_of(proj));
  }
  void TearDown() override {
    if (x) object_free(x);
    // The window may close later than the project is freed, so the wait comes before the search
    // path and the files go away.
    pump_until([] { return window_named("Project (Eta)") == nullptr; });
    path_build(pathlist_search(), 0, 0);
    std::filesystem::remove_all(root);
  }
  // Gives null until the project, its view box and the box's component all exist, so callers poll
  // it. Call it again after the window is remade instead of keeping the pointer.
  ProjectViewComponent *tree() {
    auto *box = x && x->projectview ? (t_projectview *)x->projectview : nullptr;
    return box ? static_cast<ProjectViewComponent *>(box->component) : nullptr;
  }
};

TEST_F(ProjectWindowOnScreen, ALoadedProjectShowsItsWindowAndItemStates) {
  ASSERT_NE(x, nullptr);
  juce::Component *w = nullptr;
  ASSERT_TRUE(pump_until([&] { return (w = window_named("Project (Eta)")) != nullptr; }));
  // The component can exist before it is laid out, so a height above zero is awaited too.
  ASSERT_TRUE(pump_until([&] { return tree() != nullptr && tree()->getHeight() > 0; }));
  t_object *view = jpatcher_getfirstview((t_jpatcher *)x->window);
  ASSERT_NE(view, nullptr);
  t_rect r{};
  ASSERT_EQ(patcherview_get_rect(view, &r), 0);
  EXPECT_EQ(r.width, 300);
  EXPECT_EQ(r.height, 500);
  double bg[4] = {0, 0, 0, 0};
  ASSERT_EQ(object_attr_getdouble_array(x->window, gensym("bgcolor"), 4, bg), 4);
  EXPECT_NEAR(bg[0], 0.91, 1e-6);
  EXPECT_EQ(object_attr_getobj(view, gensym("owner")), &x->ob);
  EXPECT_EQ(tree()->getHeight(), 500);
  // dep.txt was found where it was not expected: green.
  t_project_dataspec *dep = nullptr;
  // Only the entry handed back through the last argument matters here; the answer itself is not
  // used.
  project_itemname_is_unique(x, gensym("dep.txt"), &dep);
  ASSERT_NE(dep, nullptr);
  // The flag is set by hand because nothing in the set-up moves the file. The tree takes it up at
  // the refresh, so the rows are fetched after that.
  dep->moved = 1;
  object_method(x->projectview, gensym("refresh"));
  juce::TreeViewItem *patchers = tree()->getRoot()->getSubItem(0);
  ASSERT_NE(patchers, nullptr);
  EXPECT_EQ(tree()->getRoot()->getNumSubItems(), PROJECT_NUM_CATEGORIES);
  EXPECT_EQ(patchers->getNumSubItems(), 1);
  t_qor_int flags = 0;
  // Subitem 3 is the data category. It holds two rows whose order is not fixed by this test, so
  // either text is accepted below.
  auto *data_row = dynamic_cast<ProjectItem *>(tree()->getRoot()->getSubItem(3)->getSubItem(0));
  ASSERT_NE(data_row, nullptr);
  const juce::String text = data_row->displayText(&flags);
  EXPECT_TRUE(text == "dep.txt (implicit)" || text == "g.txt") << text;
  // The condition is never true, so this pumps for the full 300 ms and lets pending paints finish
  // before the picture is taken.
  pump_until([] { return false; }, 300);
  gui_test::expect_window_picture(tree(), "project_view_states");
  // Delete on a selected header does nothing; on an item it deselects the row
  // and the project removes the item.
  juce::TreeViewItem *data = tree()->getRoot()->getSubItem(3);
  const int before = data->getNumSubItems();
  data->setSelected(true, true);
  tree()->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
  // The category is fetched from the root again, so the count doesn't depend on a row pointer
  // taken before the key press.
  EXPECT_EQ(tree()->getRoot()->getSubItem(3)->getNumSubItems(), before);
  juce::TreeViewItem *g = nullptr;
  for (int i = 0; i < data->getNumSubItems(); i++)
    if (dynamic_cast<ProjectItem *>(data->getSubItem(i))->displayText(&flags) == "g.txt") g = data->getSubItem(i);
  ASSERT_NE(g, nullptr);
  // The second argument deselects the other rows first, so the header selected above is not part
  // of this deletion.
  g->setSelected(true, true);
  tree()->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
  EXPECT_EQ(tree()->getRoot()->getSubItem(3)->getNumSubItems(), before - 1);
  EXPECT_EQ(tree()->getTree()->getNumSelectedItems(), 0);
}

TEST_F(ProjectWindowOnScreen, AProjectSavedWithItsDetailsPaneShownOpensWithIt) {
  ASSERT_NE(x, nullptr);
  ASSERT_TRUE(pump_until([&] { return tree() != nullptr && tree()->getHeight() == 500; }));
  t_atom rv;
  object_handlecommand(&x->ob, gensym("showitemdetails"), 0, nullptr, &rv);
  // The test makes no save call of its own: the pane's state has to be in the project file by the
  // time it is loaded again. x is cleared at once so that TearDown doesn't free the project twice
  // if a later assertion fails.
  object_free(x);
  x = nullptr;
  // The reloaded project has the same window title, so the old window must be gone before a new
  // one is looked for.
  ASSERT_TRUE(pump_until([] { return window_named("Project (Eta)") == nullptr; }));
  x = (t_project *)project_load("Eta.qorproj", folder_of(root + "/Eta"));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->detailsvisible, 1);
  // The open pane takes 120 pixels: 500 - 120 = 380.
  EXPECT_TRUE(pump_until([&] { return tree() != nullptr && tree()->getHeight() == 380; }))
      << (tree() ? tree()->getHeight() : -1);
  ASSERT_NE(x->detailsbox, nullptr);
  EXPECT_EQ(object_attr_getlong(x->detailsbox, gensym("hidden")), 0);
}

TEST_F(ProjectWindowOnScreen, ShowItemDetailsShrinksTheTreeForTheDetailsPane) {
  ASSERT_NE(x, nullptr);
  ASSERT_TRUE(pump_until([&] { return tree() != nullptr && tree()->getHeight() == 500; }));
  t_atom rv;
  // The command is a toggle: this call opens the pane and the same call further down closes it.
  object_handlecommand(&x->ob, gensym("showitemdetails"), 0, nullptr, &rv);
  EXPECT_TRUE(pump_until([&] { return tree()->getHeight() == 380; })) << tree()->getHeight();
  EXPECT_EQ(object_attr_getlong(x->detailsbox, gensym("hidden")), 0);
  // A 1-pixel line of the separator shows above the 119-high details pane.
  ASSERT_NE(x->separatorbox, nullptr);
  EXPECT_EQ(object_attr_getlong(x->separatorbox, gensym("hidden")), 0);
  t_object *view = jpatcher_getfirstview((t_jpatcher *)x->window);
  t_rect line{}, details{};
  jbox_get_rect_for_view(x->separatorbox, view, &line);
  jbox_get_rect_for_view(x->detailsbox, view, &details);
  EXPECT_EQ(line.y, 382);
  EXPECT_EQ(details.y - line.y, 1);
  // The 1-pixel line and the 119 pixels of details make up the 120 that the tree gave away. The
  // line is at 382, the details start at 383, and 383 + 119 = 502.
  EXPECT_EQ(details.height, 119);
  EXPECT_EQ(details.y + details.height, 502);
  // Selects the first item of the first category while the pane is open, so the closing below is
  // tested after an item has been selected.
  object_method(&x->ob, gensym("categoryitemselected"), project_category_at(0), (t_qor_int)0);
  object_handlecommand(&x->ob, gensym("showitemdetails"), 0, nullptr, &rv);
  EXPECT_TRUE(pump_until([&] { return tree()->getHeight() == 500; })) << tree()->getHeight();
  EXPECT_EQ(object_attr_getlong(x->detailsbox, gensym("hidden")), 1);
  EXPECT_EQ(object_attr_getlong(x->separatorbox, gensym("hidden")), 1);
}

// The project window shows its "projectwindow" toolbar below the tree; a
// click on its "showitemdetails" item switches the details pane.
TEST_F(ProjectWindowOnScreen, ItsToolbarSwitchesTheDetailsPane) {
  ASSERT_TRUE(load_interface_files());
  gui_test::icons_on_path();  // text items would not all fit the 300-pixel window
  ASSERT_NE(x, nullptr);
  // The window was made before the interface was read: make it again.
  object_method(&x->ob, gensym("unvis"));
  // Without this wait, the lookup by title below could still find the old window, which has no
  // toolbar.
  pump_until([] { return window_named("Project (Eta)") == nullptr; });
  object_method(&x->ob, gensym("vis"));
  ASSERT_TRUE(pump_until([&] { return tree() != nullptr && tree()->getHeight() == 500; }));
  PatcherToolbarComponent *bar = toolbar_in(window_named("Project (Eta)"));
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(pump_until([&] { return bar->isShowing(); }));
  // The comparison covers the order of the items as well as their names.
  EXPECT_EQ(item_names(bar), (std::vector<std::string>{"addexistingfile", "addnewfile", "showitemdetails",
                                                       "projectsearchpaths", "showprojectinspector",
                                                       "showprojectfolder"}));
  // The bar lies below the tree, across the window.
  const juce::Rectangle<int> tree_area = tree()->getScreenBounds(), bar_area = bar->getScreenBounds();
  EXPECT_GE(bar_area.getY(), tree_area.getBottom());
  EXPECT_EQ(bar_area.getWidth(), tree_area.getWidth());
  juce::Component *item = nullptr;
  // Names are compared as symbol pointers, which works because gensym gives the same symbol for
  // the same text.
  for (int i = 0; i < bar->getNumItems(); i++)
    if (auto *c = dynamic_cast<PatcherToolbarItemComponent *>(bar->getItemComponent(i)))
      if (c->getItem()->name == gensym("showitemdetails")) item = c;
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isShowing()) << "on the bar, not in its overflow";
  // The pointer is moved first and the click waits until the item is enabled, since a greyed item
  // would not act on it.
  gui_test::move_to(item->getScreenBounds().getCentre());
  ASSERT_TRUE(pump_until([&] { return item->isEnabled(); })) << "the item stays greyed under the pointer";
  gui_test::xdotool("click 1");
  EXPECT_TRUE(pump_until([&] { return tree()->getHeight() == 380; })) << tree()->getHeight();
  EXPECT_EQ(x->detailsvisible, 1);
  // The pointer has not moved, so this also needs the item to stay in place while the tree above
  // it changes height.
  gui_test::xdotool("click 1");
  EXPECT_TRUE(pump_until([&] { return tree()->getHeight() == 500; })) << tree()->getHeight();
  EXPECT_EQ(x->detailsvisible, 0);
  // The pointer keeps its position after the test, so it is moved away from where the windows
  // open.
  gui_test::move_to({1200, 1000});
}

// The Dependencies and Conflicts windows show their toolbars.
TEST(ToolWindowsOnScreen, DependenciesAndConflictsShowTheirToolbars) {
  jpatcher_api_init();
  ASSERT_TRUE(load_interface_files());
  t_object *subject = jpatcher_newtoolwindow("@defrect 0 0 100 100 @title subject");
  ASSERT_NE(subject, nullptr);
  // The window titles looked for below start with this name, "subj", and not with the patcher's
  // title, "subject".
  object_attr_setsym(subject, gensym("name"), gensym("subj"));
  // Each case pairs a window title with the function that opens it and the toolbar items expected
  // in order. Both windows are opened for the same subject and stay open until the loop is done.
  struct {
    const char *title;
    t_object *(*show)(t_object *);
    std::vector<std::string> items;
  } cases[] = {
      {"subj Dependencies", dependencies_show,
       {"addfiledependency", "addfolderdependency", "removedependency", "updatedependencies", "revealinfinder",
        "showobjects", "showfoldercontents", "undo", "redo"}},
      {"subj Conflicts", resolveconflicts_show, {"revealinfinder", "listconflicts", "refreshconflicts"}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_NE(c.show(subject), nullptr);
    juce::Component *w = nullptr;
    ASSERT_TRUE(pump_until([&] { return (w = window_named(c.title)) != nullptr; }));
    PatcherToolbarComponent *bar = toolbar_in(w);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(pump_until([&] { return bar->isShowing(); }));
    EXPECT_EQ(item_names(bar), c.items);
    // The toolbar must sit flush with the lower edge of its window.
    EXPECT_EQ(bar->getScreenBounds().getBottom(), w->getScreenBounds().getBottom());
  }
  // Neither window is closed directly: freeing the subject is what should take both away, and the
  // wait gives them time to go.
  object_free(subject);
  pump_until([] { return window_named("subj Dependencies") == nullptr && window_named("subj Conflicts") == nullptr; });
}

TEST(ProjectViewOnScreen, TheSampleModelShowsFourHeaders) {
  jpatcher_api_init();
  gui_test::SamePictureLook look;
  t_object *patcher = jpatcher_newtoolwindow("@defrect 60 60 240 420 @title \"Project View Sample\"");
  ASSERT_NE(patcher, nullptr);
  // The box is put in a plain tool window with no project behind it, and its tree then shows the
  // sample model.
  t_object *box = newobject_sprintf(patcher, "@qorclass projectview @patching_rect 0. 0. 240. 420.");
  ASSERT_NE(box, nullptr);
  object_method(patcher, gensym("vis"));
  // The component is read from the box at each call, because it may not exist until the patcher's
  // window is shown.
  auto component = [&] { return static_cast<ProjectViewComponent *>(((t_projectview *)box)->component); };
  ASSERT_TRUE(pump_until([&] { return component() != nullptr && component()->getHeight() > 0; }));
  juce::TreeViewItem *root = component()->getRoot();
  ASSERT_EQ(root->getNumSubItems(), 4);
  // The number of rows expected under each of the sample's headers, in tree order.
  const int counts[] = {3, 4, 5, 3};
  for (int i = 0; i < 4; i++) EXPECT_EQ(root->getSubItem(i)->getNumSubItems(), counts[i]);
  // "size" changes the row height of every project view.
  auto size = [&](double height) {
    t_atom a;
    atom_setfloat(&a, height);
    object_method_typed(box, gensym("size"), 1, &a, nullptr);
  };
  size(30);
  EXPECT_EQ(root->getSubItem(0)->getSubItem(0)->getItemHeight(), 30);
  // The row height is shared by the project views, so it is set to 22 again before the picture is
  // taken and before other tests run.
  size(22);
  // Selecting restores through the box; a negative index does nothing.
  object_method(box, gensym("restoreselection"), (t_qor_int)1, (t_qor_int)2);
  EXPECT_TRUE(root->getSubItem(1)->getSubItem(2)->isSelected());
  // The earlier selection must survive a negative category, not just be left without a
  // replacement.
  object_method(box, gensym("restoreselection"), (t_qor_int)-1, (t_qor_int)0);
  EXPECT_TRUE(root->getSubItem(1)->getSubItem(2)->isSelected());
  object_method(box, gensym("deselect"));
  EXPECT_FALSE(root->getSubItem(1)->getSubItem(2)->isSelected());
  pump_until([] { return false; }, 300);
  gui_test::expect_window_picture(component(), "project_view_sample");
  object_free(patcher);
}


// A right-click on an item of a project view box pops its menu up over the
// view's window and runs the item chosen ("Remove From Project").
TEST(ProjectViewOnScreen, ARightClickOnAnItemRunsItsMenu) {
  jpatcher_api_init();
  t_object *patcher = jpatcher_newtoolwindow("@defrect 60 60 240 420 @title \"Project View Menu\"");
  ASSERT_NE(patcher, nullptr);
  t_object *box = newobject_sprintf(patcher, "@qorclass projectview @patching_rect 0. 0. 240. 420.");
  ASSERT_NE(box, nullptr);
  object_method(patcher, gensym("vis"));
  auto component = [&] { return static_cast<ProjectViewComponent *>(((t_projectview *)box)->component); };
  ASSERT_TRUE(pump_until([&] { return component() != nullptr && component()->getHeight() > 0; }));
  juce::TreeViewItem *header = component()->getRoot()->getSubItem(0);
  ASSERT_EQ(header->getNumSubItems(), 3);
  // It is static because the responder below is a plain function pointer and can't capture a
  // local. It is cleared because its contents would outlast a repeated run.
  static std::vector<std::string> shown;
  shown.clear();
  // The responder answers in place of a user: it notes the text of each menu item and returns the
  // number of the one to run. Items count from 1, and one without text is noted as an empty
  // string.
  jm_setpopupresponder(+[](t_jm *menu) -> t_qor_int {
    for (t_qor_int i = 1; i <= menu->count; i++) shown.push_back(jm_gettext(menu, i) ? jm_gettext(menu, i) : "");
    return 3;  // "Remove From Project", after "Open" and the separator
  });
  // The header is opened so that its items get rows that can be clicked.
  header->setOpen(true);
  juce::TreeView *tree = component()->getTree();
  juce::Component *rows = tree->getViewport()->getViewedComponent();
  juce::TreeViewItem *item = header->getSubItem(0);
  // getComponentAt gives the container itself where no child lies, so this waits until a row
  // component really covers the item's centre.
  ASSERT_TRUE(pump_until([&] { return rows->getComponentAt(item->getItemPosition(false).getCentre()) != rows; }));
  const juce::Point<float> at = item->getItemPosition(false).getCentre().toFloat();
  const auto t = juce::Time::getCurrentTime();
  // The event is built by hand and given straight to the container, with the position in the
  // container's own coordinates, so the real pointer plays no part.
  const juce::MouseEvent right(juce::Desktop::getInstance().getMainMouseSource(), at,
                               juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), 1.0f, 0, 0, 0, 0, rows,
                               rows, t, at, t, 1, false);
  rows->mouseDown(right);
  rows->mouseUp(right.withNewPosition(at));
  // The responder is removed before the checks, since a failed ASSERT leaves the test at once and
  // it would go on answering menus in later tests.
  jm_setpopupresponder(nullptr);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[0], "Open");
  EXPECT_EQ(shown[2], "Remove From Project");
  // One of the header's three rows is removed. The change may come through a queue, so it is
  // awaited, and the tree is read afresh at each poll.
  EXPECT_TRUE(pump_until([&] { return component()->getRoot()->getSubItem(0)->getNumSubItems() == 2; }));
  object_free(patcher);
}

}  // namespace
