// The project window headless: the project's answers to its project view
// (items, menus, details, drops), its window and commands; the sample model
// of a project view made without one.
#include <gtest/gtest.h>
#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/command_table.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "drag_items.h"
#include "patcher/accessors.h"
#include "patcher/toolwindow_patcher.h"
#include "projects/filekind.h"
#include "projects/project_open.h"
#include "projects/project_private.h"
#include "projects/projectview.h"
#include "settings_fixture.h"

using namespace settings_test;
namespace fs = std::filesystem;

namespace {

// Sends the project the messages its project view would send, and checks the answers without a
// screen. The free helpers turn out-parameters into values a test can compare, and because they
// take the model as an argument they serve both the loaded project and the sample model.
// ProjectWindowTest writes a small project to disk, sets up the search path and file cache, and
// only then loads the project. SampleModelTest makes a projectview box and reads back the model
// the box holds. A row is addressed by category reference and index, so tests look the index up by
// name where the order isn't known.
t_symbol *sym(const char *s) { return gensym(s); }

// One row as the model reports it. Flags of -1 mean the model wrote nothing, which stays distinct
// from a real row whose flags are 0.
struct Item {
  std::string name, kind;
  t_qor_int flags = -1;
};

// The out-parameters start as null and -1, so a model that leaves them alone yields an empty name,
// the kind "<null>" and flags -1. "<null>" keeps an unset kind apart from an empty one.
Item item_of(t_object *model, void *cat, t_qor_int index) {
  const char *name = nullptr, *kind = nullptr;
  t_qor_int flags = -1;
  object_method(model, sym("getitemincategory"), cat, index, &name, &kind, &flags);
  return {name ? name : "", kind ? kind : "<null>", flags};
}

void *category(t_object *model, t_qor_int i) { return object_method(model, sym("getcategoryreference"), i); }

// The count comes back in the pointer-sized return value, so it passes through intptr_t before it
// becomes an integer.
t_qor_int count_in(t_object *model, void *cat) {
  return (t_qor_int)(intptr_t)object_method(model, sym("getnumitemsforcategory"), cat);
}

// The menu texts, the array freed as the view frees it.
std::vector<std::string> menu_of(t_object *model, void *cat, t_qor_int index, const char *msg = "getcontextualmenu") {
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  // The header message takes no row index. Sending one would shift the two out-parameters by a
  // place, so index is ignored for it.
  if (std::string(msg) == "getheadercontextualmenu") object_method(model, sym(msg), cat, &n, &names);
  else object_method(model, sym(msg), cat, index, &n, &names);
  std::vector<std::string> out;
  for (t_qor_int i = 0; i < n; i++) out.push_back(names[i]->s_name);
  // names stays null when the model writes no array, and the result is then an empty vector.
  if (names) sysmem_freeptr(names);
  return out;
}

// Returns the first row with exactly this name, or -1. Callers assert on -1 before using the index
// where a missing row would make later checks meaningless.
t_qor_int index_named(t_object *model, void *cat, const std::string &name) {
  for (t_qor_int i = 0; i < count_in(model, cat); i++)
    if (item_of(model, cat, i).name == name) return i;
  return -1;
}

// The details pane's text (the markup box answers a string object).
std::string details_of(t_object *box) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  std::string out;
  // Only a zero return with at least one atom holding an object counts as text. Any other answer
  // leaves the result empty.
  if (!object_attr_getvalueof(box, sym("text"), &ac, &av) && ac > 0 && atom_gettype(av) == A_OBJ) {
    auto *s = (t_object *)atom_getobj(av);
    const char *t = s ? (const char *)object_method(s, sym("getptr")) : nullptr;
    out = t ? t : "";
    // The characters are copied into out before this, since t points at text obtained from the
    // string object.
    if (s) object_free(s);
  }
  if (av) sysmem_freeptr(av);
  return out;
}

// Each test gets its own folder tree. proj holds the project file, main.qorpat and dep.txt;
// global, on the search path, holds g.txt; outside holds files the project doesn't name. Together
// they cover an item in the project folder, one found globally, a listed one with no file
// (gone.aiff), and two that only the patcher names, dep.txt with a file and lost.txt without.
class ProjectWindowTest : public ::testing::Test {
 protected:
  std::string root, global, proj;
  t_project *x = nullptr;
  void SetUp() override {
    root = make_temp_folder("qor-projwin-");
    ASSERT_FALSE(root.empty());
    // Anything that looks up HOME during a test then lands in the temporary tree, which TearDown
    // removes.
    setenv("HOME", root.c_str(), 1);
    global = root + "/global";
    proj = root + "/work/Eta";
    fs::create_directories(global);
    // folder_id expects the folder to resolve to a path id, so the folder is created first.
    path_build(pathlist_search(), folder_id(global), 0);
    // main.qorpat needs dep.txt (found) and lost.txt (missing anywhere).
    write_file(proj + "/Eta.qorproj",
               R"({"name":"Eta","autoorganize":0,"contents":{"patchers":{"main.qorpat":{"kind":"patcher","local":1,)"
               R"("toplevel":1}},"media":{"gone.aiff":{"kind":"audiofile"}},"data":{"g.txt":{"kind":"textfile"}}}})");
    write_file(proj + "/main.qorpat",
               R"({"patcher":{"boxes":[],"dependency_cache":[{"name":"dep.txt","type":"TEXT"},)"
               R"({"name":"lost.txt","type":"TEXT"}]}})");
    write_file(proj + "/dep.txt", "d");
    write_file(global + "/g.txt", "g");
    write_file(root + "/outside/drop.txt", "drop");
    write_file(root + "/outside/drop.qorpat", R"({"patcher":{"boxes":[]}})");
    // Built after the last file is written and before the load, so that g.txt can be found by name
    // when the project looks for its contents.
    path_buildcache();
    x = (t_project *)project_load("Eta.qorproj", folder_id(proj));
    ASSERT_NE(x, nullptr);
  }
  void TearDown() override {
    if (x) object_free(x);
    // Whatever the free puts off to a later tick gets its turn here, while the folders still
    // exist.
    for (int i = 0; i < 5; i++) qor_tick();
    // The search path is shared by the whole test program, so it is rebuilt without this test's
    // folder before that folder is deleted.
    path_build(pathlist_search(), 0, 0);
    remove_folder(root);
  }
  t_object *model() { return &x->ob; }
  // Takes the category name as the project file writes it ("patchers"), not the header text
  // ("Patchers"). Returns null if the lookup writes no reference.
  void *cat(const char *name) {
    t_project_catref *c = nullptr;
    project_resolve_catname(x, sym(name), &c);
    return c;
  }
};

}  // namespace

TEST_F(ProjectWindowTest, WindowHoldsAViewWhoseModelIsTheProjectObject) {
  // The window is already there when the load returns; nothing in the test asks for it to be
  // shown.
  ASSERT_NE(x->window, nullptr);
  EXPECT_EQ(object_attr_getsym(x->window, sym("title")), sym("Project (Eta)"));
  EXPECT_EQ(object_attr_getsym(x->window, sym("toolbarid")), sym("projectwindow"));
  EXPECT_EQ(object_attr_getlong(x->window, sym("noedit")), 1);
  t_rect r{};
  ASSERT_EQ(object_attr_get_rect(x->window, sym("defrect"), &r), 0);
  EXPECT_DOUBLE_EQ(r.width, 300);
  EXPECT_DOUBLE_EQ(r.height, 500);
  ASSERT_NE(x->projectview, nullptr);
  // The model travels as an object, not through a number in the box text.
  EXPECT_EQ(object_attr_getobj(x->projectview, sym("model")), &x->ob);
  ASSERT_NE(x->detailsbox, nullptr);
  EXPECT_EQ(object_classname(x->detailsbox), sym("markup"));
}

TEST_F(ProjectWindowTest, ItemsAnswerNamesKindsAndFlags) {
  // The number of categories is a fixed constant, although the project file fills only "patchers",
  // "media" and "data". The index just past the last one answers null.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(model(), sym("getnumcategories")), PROJECT_NUM_CATEGORIES);
  EXPECT_EQ(category(model(), PROJECT_NUM_CATEGORIES), nullptr);
  const char *header = nullptr;
  object_method(model(), sym("getcategoryheadername"), category(model(), 0), &header);
  EXPECT_STREQ(header, "Patchers");
  // The flags follow from the project file and the disk. main.qorpat has "toplevel":1 and
  // "local":1 there. gone.aiff is listed but lies in no folder, so it is explicit and missing.
  // g.txt is found in the global folder, so it is explicit without being local.
  struct {
    const char *cat, *name;
    t_qor_int flags;
  } const rows[] = {
      {"patchers", "main.qorpat", PROJECT_ITEM_TOPLEVEL | PROJECT_ITEM_EXPLICIT | PROJECT_ITEM_LOCAL},
      {"media", "gone.aiff", PROJECT_ITEM_EXPLICIT | PROJECT_ITEM_MISSING},
      {"data", "g.txt", PROJECT_ITEM_EXPLICIT},
  };
  for (const auto &r : rows) {
    const t_qor_int i = index_named(model(), cat(r.cat), r.name);
    ASSERT_GE(i, 0) << r.name;
    EXPECT_EQ(item_of(model(), cat(r.cat), i).flags, r.flags) << r.name;
  }
  // Implicit items: a found and a missing dependency of main.qorpat.
  void *other = nullptr;
  // The test leaves open whether dep.txt is filed under "data" or "other" and takes whichever
  // category holds it.
  for (const char *c : {"data", "other"})
    if (index_named(model(), cat(c), "dep.txt") >= 0) other = cat(c);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(item_of(model(), other, index_named(model(), other, "dep.txt")).flags & PROJECT_ITEM_EXPLICIT, 0);
  // A category not in the table answers nothing.
  int bogus = 0;
  // The address of a local variable is non-null but matches no category, so this exercises the
  // table lookup and not merely a null check.
  EXPECT_EQ(count_in(model(), &bogus), 0);
  // -1 is the value item_of starts with, which shows that the model wrote nothing.
  EXPECT_EQ(item_of(model(), &bogus, 0).flags, -1);
}

TEST_F(ProjectWindowTest, PathNamesAndDetails) {
  const char *path = nullptr;
  object_method(model(), sym("getitempathname"), cat("media"), index_named(model(), cat("media"), "gone.aiff"), &path);
  // With no file to name, the answer is a message in place of a path. The pointer is only read
  // here, not freed.
  EXPECT_STREQ(path, "unable to locate gone.aiff");
  object_method(model(), sym("getitempathname"), cat("data"), index_named(model(), cat("data"), "g.txt"), &path);
  EXPECT_EQ(std::string(path), global + "/g.txt");
  // Selecting an item has no answer to check; its effect is the new text in the details box.
  object_method(model(), sym("categoryitemselected"), cat("data"), index_named(model(), cat("data"), "g.txt"));
  const std::string details = details_of(x->detailsbox);
  char full[QOR_PATH_CHARS];
  // The expected path comes from path_topathname, not from the plain string compared above, so the
  // check follows whatever form that call writes.
  ASSERT_EQ(path_topathname(folder_id(global), "g.txt", full), 0);
  EXPECT_EQ(details, std::string("<b>g.txt</b><br />Kind: <i>textfile</i><br />Path: <i>") + full +
                         "</i> (global)<br />");
  // Row 0 is main.qorpat, whose top-level flag gives the line about opening on project load.
  object_method(model(), sym("categoryitemselected"), cat("patchers"), 0);
  EXPECT_NE(details_of(x->detailsbox).find("Is opened on project load<br />"), std::string::npos);
  object_method(model(), sym("headeritemselected"), cat("media"));
  // A selected header shows the plain category name, "media", and no file details.
  EXPECT_EQ(details_of(x->detailsbox), "media");
  EXPECT_EQ(object_attr_getobj(x->detailsbox, sym("listener")), &x->ob);
}

TEST_F(ProjectWindowTest, MenusFollowTheItemAndTheirActionsRun) {
  const t_qor_int gone = index_named(model(), cat("media"), "gone.aiff");
  // With no file behind the item, Open and Reveal carry a leading parenthesis and the menu ends
  // after four entries. A row whose file is found, such as g.txt below, gets eight.
  EXPECT_EQ(menu_of(model(), cat("media"), gone),
            (std::vector<std::string>{"(Open", "(Reveal in File Manager", "-", "Remove From Project"}));
  const std::vector<std::string> g = menu_of(model(), cat("data"), index_named(model(), cat("data"), "g.txt"));
  // The size is asserted first because the indexes below would run past the end of a shorter
  // vector.
  ASSERT_EQ(g.size(), 8u);
  EXPECT_EQ(g[1], "Reveal in File Manager");
  EXPECT_EQ(g[3], "Remove From Project");
  // For a text file the open-on-load and update entries carry the parenthesis; the patcher's menu
  // below has both without it. They keep their positions either way, so a position means the same
  // command in both menus.
  EXPECT_EQ(g[4], "(Open on Project Load");
  EXPECT_EQ(g[5], "Create Project-Local Version");
  EXPECT_EQ(g[7], "(Update Dependencies");
  const std::vector<std::string> m = menu_of(model(), cat("patchers"), 0);
  EXPECT_EQ(m[4], "Don't Open on Project Load");
  EXPECT_EQ(m[7], "Update Dependencies");
  // A menu result is the zero-based position in the array, separators included: 2 is "-", 3 is
  // "Remove From Project" and 4 is the open-on-load entry. Choosing 4 clears the top-level flag of
  // main.qorpat, and the entry's text changes to offer the opposite.
  object_method(model(), sym("contextualmenuresult"), cat("patchers"), 0, 4);
  EXPECT_EQ(item_of(model(), cat("patchers"), 0).flags & PROJECT_ITEM_TOPLEVEL, 0);
  EXPECT_EQ(menu_of(model(), cat("patchers"), 0)[4], "Open on Project Load");
  EXPECT_EQ(menu_of(model(), cat("media"), 0, "getheadercontextualmenu"),
            (std::vector<std::string>{"Add Existing File...", "Add New File..."}));
  int bogus = 0;
  EXPECT_TRUE(menu_of(model(), &bogus, 0).empty());
  // A row index past the end gets no menu, just like an unknown category.
  EXPECT_TRUE(menu_of(model(), cat("media"), 99).empty());
}

// "Update Dependencies" backs the patcher file up, reads it again and gathers
// what it names now: items it no longer names go, new ones come. The save
// under the patcher's own name writes nothing here, so the item keeps its name.
TEST_F(ProjectWindowTest, UpdateDependenciesBacksTheFileUpAndGathersAgain) {
  // Searches both categories a text file may be filed under, so the test doesn't depend on which
  // one is used.
  auto named_anywhere = [&](const char *name) {
    for (const char *c : {"data", "other"})
      if (index_named(model(), cat(c), name) >= 0) return true;
    return false;
  };
  // Without this, the later check that dep.txt is gone would also pass if it had never been there.
  ASSERT_TRUE(named_anywhere("dep.txt"));
  const std::string now = R"({"patcher":{"boxes":[],"dependency_cache":[{"name":"new.txt","type":"TEXT"}]}})";
  write_file(proj + "/main.qorpat", now);
  write_file(proj + "/new.txt", "n");
  // new.txt was written after the cache was last built, so the cache is built again before the
  // command has to find the file by name.
  path_buildcache();
  // Position 7 is "Update Dependencies" in a patcher's menu.
  object_method(model(), sym("contextualmenuresult"), cat("patchers"), 0, 7);
  // The backup holds the rewritten text, not the one from SetUp, because the copy is taken when
  // the command runs.
  EXPECT_EQ(read_file(proj + "/main.bak.qorpat"), now);
  EXPECT_EQ(read_file(proj + "/main.qorpat"), now);
  EXPECT_EQ(item_of(model(), cat("patchers"), 0).name, "main.qorpat");
  EXPECT_FALSE(named_anywhere("dep.txt"));
  EXPECT_TRUE(named_anywhere("new.txt"));
}

TEST_F(ProjectWindowTest, AMissingImplicitItemOffersWhatChoosingItDoes) {
  void *c = nullptr;
  t_qor_int i = -1;
  // The loop stops with both c and i set for the category that holds lost.txt. If neither does, c
  // stays null and the assertion below ends the test.
  for (const char *name : {"data", "other"})
    if ((i = index_named(model(), cat(name), "lost.txt")) >= 0) {
      c = cat(name);
      break;
    }
  ASSERT_NE(c, nullptr);
  // Only main.qorpat names lost.txt, so the explicit flag is absent. Unlike the explicit
  // gone.aiff, this missing item is also marked local.
  ASSERT_EQ(item_of(model(), c, i).flags, PROJECT_ITEM_MISSING | PROJECT_ITEM_LOCAL);
  EXPECT_EQ(menu_of(model(), c, i)[3], "Include in Project");
  // Position 3 includes an implicit item and removes an explicit one. After this choice the same
  // row must therefore offer "Remove From Project".
  object_method(model(), sym("contextualmenuresult"), c, i, 3);
  // Looked up again, since including the item may move it within the list.
  i = index_named(model(), c, "lost.txt");
  ASSERT_GE(i, 0);
  EXPECT_NE(item_of(model(), c, i).flags & PROJECT_ITEM_EXPLICIT, 0);
  EXPECT_EQ(menu_of(model(), c, i)[3], "Remove From Project");
}

TEST_F(ProjectWindowTest, FileDropsAreTakenOnlyWhereTheirKindBelongs) {
  t_atom text, patcher;
  atom_setsym(&text, gensym((root + "/outside/drop.txt").c_str()));
  atom_setsym(&patcher, gensym((root + "/outside/drop.qorpat").c_str()));
  // Asks about a drop of one file, given as a symbol atom holding its full native path.
  auto can = [&](void *c, t_qor_int flag, t_atom *a) {
    return (t_qor_int)(intptr_t)object_method(model(), sym("candropfiles"), c, flag, (t_qor_int)1, a);
  };
  EXPECT_EQ(can(cat("data"), 0, &text), 1);
  EXPECT_EQ(can(cat("patchers"), 0, &text), 0);
  EXPECT_EQ(can(cat("patchers"), 0, &patcher), 1);
  // With no category under the pointer, the flag decides: the same text file is accepted with 1
  // and refused with 0.
  EXPECT_EQ(can(nullptr, 1, &text), 1);
  EXPECT_EQ(can(nullptr, 0, &text), 0);
  // Counted after the candropfiles questions, so the increase of one below comes from dropfiles
  // alone.
  const t_qor_int before = count_in(model(), cat("data"));
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(model(), sym("dropfiles"), cat("data"), (t_qor_int)0, (t_qor_int)1,
                                                &text),
            1);
  EXPECT_EQ(count_in(model(), cat("data")), before + 1);
  EXPECT_EQ(item_of(model(), cat("data"), 1).name, "drop.txt");
}

TEST_F(ProjectWindowTest, DraggedItemsMoveWithinTheViewAndReplaceFromElsewhere) {
  drag_items::Items items;
  t_object *foreign = items.drag("textfile", "g.txt");
  // A "textfile" drag belongs under "data" and not under "patchers". The role "nothing-here" is
  // refused even with no category given.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(model(), sym("acceptsdrag"), cat("data"), 0, foreign), 1);
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(model(), sym("acceptsdrag"), cat("patchers"), 0, foreign), 0);
  t_object *roleless = items.drag("nothing-here", "x.txt");
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(model(), sym("acceptsdrag"), nullptr, -1, roleless), 0);
  void *data = cat("data");
  const t_qor_int g = index_named(model(), data, "g.txt");
  t_linklist *list = project_list_for_category(x, (t_project_catref *)data);
  // Keeps the record's address. A move within the view must leave this same pointer in the list,
  // while a drop from elsewhere must add another record.
  auto *old = (t_project_dataspec *)linklist_getindex(list, g);
  // From this project's own view: the same record moves.
  object_attr_setsym(x->projectview, sym("dragrole"), sym("textfile"));
  t_object *own = jdrag_new();
  jdrag_addsource(own, x->projectview, nullptr);
  object_method(x->projectview, sym("setname"), sym("g.txt"));
  // count - 1 is the last valid row. Dropped there, the record becomes the last one, as the list
  // keeps its length.
  const t_qor_int last = count_in(model(), data) - 1;
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(model(), sym("dragdrop"), data, last, own), 1);
  EXPECT_EQ(linklist_getindex(list, last), old);
  // From elsewhere: a new record of the name, after the drop row.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(model(), sym("dragdrop"), data, (t_qor_int)0, foreign), 1);
  auto *fresh = (t_project_dataspec *)linklist_getindex(list, 1);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->name, sym("g.txt"));
  // A dropped item counts as explicit, as if the project file had listed it.
  EXPECT_EQ(fresh->explicit_, 1);
  EXPECT_EQ(index_named(model(), data, "g.txt"), 1);
  // Only this drag was made by the test directly; those made through items are not freed here.
  object_free(own);
}

TEST_F(ProjectWindowTest, CommandsAndInspectorAnswers) {
  t_atom rv;
  EXPECT_EQ(object_commandenabled(&x->ob, sym("showitemdetails")), 1);
  EXPECT_EQ(x->detailsvisible, 0);
  object_handlecommand(&x->ob, sym("showitemdetails"), 0, nullptr, &rv);
  EXPECT_EQ(x->detailsvisible, 1);
  // The loop runs none of these commands. It checks only that each one is registered, for which
  // object_getcommand returns 0, and enabled.
  for (const char *c : {"showprojectfolder", "showprojectinspector", "projectsearchpaths", "showopenactions",
                        "consolidate", "snapshot", "deconsolidate", "savecoll", "addnewfile", "addexistingfile",
                        "reloadproject"}) {
    method m = nullptr;
    EXPECT_EQ(object_getcommand(&x->ob, sym(c), &m), 0) << c;
    EXPECT_EQ(object_commandenabled(&x->ob, sym(c)), 1) << c << " is always enabled";
  }
  t_symbol *title = nullptr;
  object_method(model(), sym("inspector_title"), &title);
  EXPECT_EQ(title, sym("Project Inspector"));
  // The model writes into this array in place. The zeros it starts with can't pass the two checks
  // below.
  double rect[4] = {0, 0, 0, 0};
  object_method(model(), sym("inspector_rect"), rect);
  EXPECT_EQ(rect[2], 400);
  EXPECT_EQ(rect[3], 280);
  // Without a "workspace" class nothing is revealed and nothing fails.
  object_handlecommand(&x->ob, sym("showprojectfolder"), 0, nullptr, &rv);
  // Clears both pointers but leaves the project alive: x is still read here, and TearDown frees
  // it.
  object_method(model(), sym("unvis"));
  EXPECT_EQ(x->window, nullptr);
  EXPECT_EQ(x->projectview, nullptr);
}

// ---- The sample model ------------------------------------------------------------------

class SampleModelTest : public ::testing::Test {
 protected:
  // The test owns only the patcher. The box is made inside it and the model is read from the box,
  // so TearDown frees neither directly.
  t_object *patcher = nullptr, *box = nullptr, *fake = nullptr;
  void SetUp() override {
    patcher = jpatcher_newtoolwindow("@defrect 0 0 200 200 @title sample");
    ASSERT_NE(patcher, nullptr);
    // No model attribute is given, which is the condition for the box to supply the sample model.
    box = newobject_sprintf(patcher, "@qorclass projectview @patching_rect 0. 0. 200. 200.");
    ASSERT_NE(box, nullptr);
    fake = (t_object *)object_attr_getobj(box, sym("model"));
    ASSERT_NE(fake, nullptr);
    console_capture::console_lines();
  }
  void TearDown() override {
    if (patcher) object_free(patcher);
  }
};

TEST_F(SampleModelTest, FourHeadersWithTheirItems) {
  EXPECT_EQ(object_classname(fake), sym("pv_fakedata"));
  ASSERT_EQ((t_qor_int)(intptr_t)object_method(fake, sym("getnumcategories")), 4);
  const char *names[] = {"PATCHERS", "MEDIA", "CODE", "SETTINGS"};
  const t_qor_int counts[] = {3, 4, 5, 3};
  for (t_qor_int c = 0; c < 4; c++) {
    const char *header = nullptr;
    object_method(fake, sym("getcategoryheadername"), category(fake, c), &header);
    EXPECT_STREQ(header, names[c]);
    EXPECT_EQ(count_in(fake, category(fake, c)), counts[c]) << names[c];
  }
  const Item sub = item_of(fake, category(fake, 0), 1);
  EXPECT_EQ(sub.name, "subpatcher1.qorpat");
  EXPECT_EQ(sub.flags, 5);  // local: bold and upright, implicit
  EXPECT_EQ(item_of(fake, category(fake, 1), 0).flags, 2);
  object_method(fake, sym("categoryitemclicked"), category(fake, 2), 3);
  object_method(fake, sym("categoryitemdoubleclicked"), category(fake, 0), 0);
  // A click's only visible effect here is a console line. The lines are searched for, so others
  // may stand around them.
  const std::vector<std::string> lines = console_capture::console_texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "click on CODE item index 3"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "double-click on PATCHERS item index 0"), lines.end());
}

TEST_F(SampleModelTest, MenuResultsChangeOnlyItsOwnLists) {
  void *patchers = category(fake, 0);
  EXPECT_EQ(menu_of(fake, patchers, 2),
            (std::vector<std::string>{"Open", "-", "Remove From Project", "Create Local Revision"}));
  // Position 3 is "Create Local Revision", with the separator at 1 counted. The row had flags 2
  // and gains the 5 of a local row: 2 | 5 = 7.
  object_method(fake, sym("contextualmenuresult"), patchers, 2, 3);
  EXPECT_EQ(item_of(fake, patchers, 2).flags, 7);
  EXPECT_EQ(menu_of(fake, patchers, 2)[3], "Use Global Revision");
  // A SETTINGS row gets one entry fewer than the patcher row above.
  EXPECT_EQ(menu_of(fake, category(fake, 3), 0).size(), 3u);
  // Position 2 is "Remove From Project". With row 0 gone, subpatcher1.qorpat moves up from row 1
  // to row 0.
  object_method(fake, sym("contextualmenuresult"), patchers, 0, 2);
  EXPECT_EQ(count_in(fake, patchers), 2);
  EXPECT_EQ(item_of(fake, patchers, 0).name, "subpatcher1.qorpat");
  // A second model starts again from the fixed table.
  t_object *other = pv_fakedata_new(nullptr);
  EXPECT_EQ(count_in(other, category(other, 0)), 3);
  // Row 2 was changed to 7 in the first model but still reads 2 here, so the two models share no
  // list.
  EXPECT_EQ(item_of(other, category(other, 0), 2).flags, 2);
  object_free(other);
}

TEST_F(SampleModelTest, DragsAndDrops) {
  t_symbol *name = nullptr, *role = nullptr;
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(fake, sym("getdragdescription"), category(fake, 1), 0, &name, &role), 1);
  EXPECT_EQ(name, sym("scream.aiff"));
  EXPECT_EQ(role, sym("audiofile"));
  // SETTINGS rows answer 0, which means they can't be dragged; name and role are not read after
  // that.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(fake, sym("getdragdescription"), category(fake, 3), 0, &name, &role), 0);
  drag_items::Items items;
  t_object *audio = items.drag("audiofile", "new.wav");
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(fake, sym("acceptsdrag"), category(fake, 1), 0, audio), 1);
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(fake, sym("acceptsdrag"), category(fake, 0), 0, audio), 0);
  // Dropped at row 0 from elsewhere, the item is inserted after that row: four rows become five
  // and new.wav stands at row 1.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(fake, sym("dragdrop"), category(fake, 1), (t_qor_int)0, audio), 1);
  EXPECT_EQ(count_in(fake, category(fake, 1)), 5);
  EXPECT_EQ(item_of(fake, category(fake, 1), 1).name, "new.wav");
  // Within its own box the row moves to the drop index keeping its look.
  object_attr_setsym(box, sym("dragrole"), sym("patcher"));
  object_method(box, sym("setname"), sym("toplevel.qorpat"));
  t_object *own = jdrag_new();
  jdrag_addsource(own, box, nullptr);
  object_method(fake, sym("contextualmenuresult"), category(fake, 0), 0, 3);  // make it local first
  // Row 0 is taken out and put back at index 2, so the count stays 3. The flags of 5 set just
  // before must travel with it; a row made anew would not show them.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(fake, sym("dragdrop"), category(fake, 0), (t_qor_int)2, own), 1);
  EXPECT_EQ(count_in(fake, category(fake, 0)), 3);
  EXPECT_EQ(item_of(fake, category(fake, 0), 2).name, "toplevel.qorpat");
  EXPECT_EQ(item_of(fake, category(fake, 0), 2).flags, 5);
  object_free(own);
}
