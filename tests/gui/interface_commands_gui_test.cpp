// Every command of the interface file and every toolbar a window names, with
// each kind of window in front: an enabled item's command reaches a receiver
// that answers it by the road the menu layer takes, and choosing it posts no
// "doesn't understand". The documentation, explorer and project toolbars and
// the Qor Window's Edit menu are checked by their own effects.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/receiver/qor_receiver_app.h"
#include "app/startup/patcher_api_init.h"
#include "core/console_capture.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/symbol.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "core/runtime/translate.h"
#include "core/temp_folder.h"
#include "docs/catalogue_fixture.h"
#include "docs/docwindow.h"
#include "docs/explorer.h"
#include "docs/zuve.h"
#include "gui_fixture.h"
#include "interface_files.h"
#include "internals/builtin_table.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/ui_services.h"
#include "patcher_entry_json.h"
#include "patcherview/patcherview.h"
#include "projects/filepreferences.h"
#include "projects/project_open.h"
#include "projects/project_private.h"
#include "settings/preferences.h"
#include "toolwindows/jed.h"
#include "toolwindows/texteditor.h"
#include "toolwindows/jqorwindow.h"
#include "toolwindows/jqorwindow_private.h"
#include "ui/drawercontroller.h"
#include "ui/interface_menus.h"
#include "ui/patcherframe.h"
#include "ui/jmenu.h"
#include "ui/jtoolbar.h"
#include "ui/jwind.h"
#include "ui/patchertoolbar.h"
#include "window_view_fixture.h"
#include "toolbar_in.h"

namespace fs = std::filesystem;

namespace {

t_symbol *sym(const char *s) { return gensym(s); }

// The toolkit's messages and the main-thread queues for a while, or until done.
bool pump_until(const std::function<bool()> &done, int timeout = 3000) {
  return gui_test::run_until(
      [&] {
        qor_tick();
        return done();
      },
      timeout);
}
void pump(int ms) { pump_until([] { return false; }, ms); }

// The messages of the interface file's commands and the ids of its menus, in file order.
std::vector<t_symbol *> names_under(const char *key, const char *field) {
  std::vector<t_symbol *> names;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (dictionary_getatoms(jmenu_interface_getdictionary(), sym(key), &ac, &av)) return names;
  for (t_qor_int i = 0; i < ac; ++i) {
    t_symbol *name = nullptr;
    auto *d = (t_dictionary *)atom_getobj(av + i);
    if (d && !dictionary_getsym(d, sym(field), &name) && name) names.push_back(name);
  }
  return names;
}

// The menus a user can open: those of the menu bar and the submenus they hold.
std::vector<t_symbol *> reachable_menus() {
  t_dictionary *interface = jmenu_interface_getdictionary();
  std::map<t_symbol *, t_dictionary *> menus;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (!dictionary_getatoms(interface, sym("menus"), &ac, &av))
    for (t_qor_int i = 0; i < ac; ++i) {
      t_symbol *id = nullptr;
      auto *d = (t_dictionary *)atom_getobj(av + i);
      if (d && !dictionary_getsym(d, sym("id"), &id) && id) menus[id] = d;
    }
  std::vector<t_symbol *> out;
  t_dictionary *bar = nullptr;
  if (dictionary_getdictionary(interface, sym("menubar"), (t_object **)&bar) || !bar) return out;
  if (dictionary_getatoms(bar, sym("menus_runtime"), &ac, &av)) return out;
  for (t_qor_int i = 0; i < ac; ++i) out.push_back(atom_getsym(av + i));
  for (size_t k = 0; k < out.size(); ++k) {
    auto found = menus.find(out[k]);
    if (found == menus.end() || dictionary_getatoms(found->second, sym("commands"), &ac, &av)) continue;
    for (t_qor_int i = 0; i < ac; ++i) {
      t_symbol *entry = atom_getsym(av + i);
      if (menus.count(entry) && std::find(out.begin(), out.end(), entry) == out.end()) out.push_back(entry);
    }
  }
  return out;
}

bool is_view(t_object *o) { return o && object_classname(o) == sym("patcherview"); }

// Whether the receiver answers the command: a view answers through its owner
// or its own command table, anything else by a method of that name.
bool answers(t_object *receiver, t_symbol *command) {
  if (!object_islive(receiver)) return false;
  if (!is_view(receiver)) return zgetfn(receiver, command) != nullptr;
  auto *owner = (t_object *)object_attr_getobj(receiver, sym("owner"));
  method handler = nullptr;
  return (owner && zgetfn(owner, command)) ||
         (object_getcommand(receiver, command, &handler) == QOR_ERR_NONE && handler);
}

// The receiver the menu layer sends the command to for the window.
t_object *receiver_of(t_jcommand *c, t_object *window) {
  if (c->target == sym("window")) return jcommand_windowreceiver(c, window, nullptr);
  if (c->target == sym("owner")) return (t_object *)object_method(window, sym("getassoc"));
  return c->target->s_thing;
}

// Commands not chosen here: they end the program, or close or hide the
// window in front that the later commands are chosen for.
const std::set<std::string> kNotChosen = {"quit", "close", "closeall", "minimize", "minimizeall", "hidesubs"};

using gui_test::toolbar_in;

// The window on the desktop whose title holds the text, or null.
juce::Component *window_titled(const std::string &part) {
  auto &desktop = juce::Desktop::getInstance();
  for (int i = 0; i < desktop.getNumComponents(); ++i)
    if (desktop.getComponent(i)->getName().contains(part)) return desktop.getComponent(i);
  return nullptr;
}

PatcherToolbarItemComponent *item_of(PatcherToolbarComponent *bar, const char *name) {
  return bar ? bar->getToolbarItemComponent(sym(name)) : nullptr;
}

// A click of the pointer on the toolbar item.
void click(PatcherToolbarItemComponent *item) {
  ASSERT_TRUE(item->isShowing()) << "on the bar, not in its overflow";
  gui_test::move_to(item->getScreenBounds().getCentre());
  pump_until([&] { return item->isEnabled(); }, 1000);
  gui_test::xdotool("click 1");
}

void write(const fs::path &p, const std::string &text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// The window objects on the desktop.
std::set<t_object *> window_objects() {
  std::set<t_object *> out;
  for (t_qor_int i = 0; i < jwind_getcount(); ++i)
    if (t_object *w = jwind_getat(i)) out.insert(w);
  return out;
}

std::set<juce::Component *> desktop_windows() {
  std::set<juce::Component *> out;
  auto &desktop = juce::Desktop::getInstance();
  for (int i = 0; i < desktop.getNumComponents(); ++i) out.insert(desktop.getComponent(i));
  return out;
}

// What the desktop held at one moment.
struct desktop_state {
  std::set<t_object *> windows = window_objects();
  std::set<juce::Component *> shown = desktop_windows();
  t_qor_int docwindows = docwindow_count();
};

// Closes the window objects made since, as their close buttons do, and hides
// the tool windows that only hide when closed, so later tests find the
// desktop as it was.
void restore_desktop(const desktop_state &before) {
  for (t_object *w : window_objects())
    if (!before.windows.count(w)) {
      t_atom rv;
      object_method_typed(w, sym("close"), 0, nullptr, &rv);
    }
  // Documentation windows go with their patchers (and their pages' host windows).
  for (int n = 0; n < 8 && docwindow_count() > before.docwindows && docwindow_front(); ++n)
    object_free(docwindow_patcher(docwindow_front()));
  pump(50);
  for (juce::Component *c : desktop_windows())
    if (!before.shown.count(c)) c->setVisible(false);
}

class InterfaceCommandsOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!qor_receiver()) m_obj_init();
    jpatcher_api_init();
    jwind_initclass();
    builtin_table_bind();
    filepreferences_initclass();
  }
  void SetUp() override {
    ASSERT_TRUE(gui_test::load_interface_files()) << QOR_TEST_INTERFACES;
    oldbar_ = jm_getbar();
    jm_setbar(jmenu_interface_getbar());
    slow_ = locatefile_getslowsearch();
    locatefile_setslowsearch(1);  // the list as built, not a cache of it
    gui_test::icons_on_path();
    before_ = desktop_state();
    had_console_ = jqorwindow_current() != nullptr;
    console_capture::console_texts();
  }
  void TearDown() override {
    restore_desktop(before_);
    if (!had_console_) jqorwindow_shutdown();  // later tests start without a console
    locatefile_setslowsearch(slow_);
    object_attr_setobj(qor_receiver(), sym("activewindow"), nullptr);
    jm_setbar(oldbar_);
    gui_test::move_to({1200, 1000});
  }

  // The front window's menus brought up to date as before a menu opens.
  void update_menus(t_object *window) {
    object_attr_setobj(qor_receiver(), sym("activewindow"), window);
    for (t_symbol *id : names_under("menus", "id"))
      if (t_jm *m = jmenu_lookup(id)) interface_setmenus_forwindow(window, m);
  }

  // The item of the command in the first menu a user can open that shows it,
  // or null.
  t_jm_item *menu_item(t_jcommand *c) {
    for (t_symbol *id : reachable_menus())
      if (t_jm *m = jmenu_lookup(id))
        if (t_jm_item *i = jmenu_getitemforcommand(m, c)) return i;
    return nullptr;
  }

  bool enabled_in_menu(t_object *window, const char *command) {
    update_menus(window);
    t_jm_item *i = menu_item(jcommand_lookup(sym(command)));
    return i && (i->flags & JM_ITEM_ENABLED);
  }

  // Every enabled menu item and every enabled item of the view's toolbar
  // reaches a receiver that answers it, and choosing it is heard by no one
  // saying it does not understand.
  void choose_everything(t_object *window, t_object *view, const char *what) {
    ASSERT_TRUE(window && view) << what;
    std::vector<std::string> unanswered;
    const desktop_state before;
    for (t_symbol *name : names_under("commands", "message")) {
      t_jcommand *c = jcommand_lookup(name);
      ASSERT_NE(c, nullptr) << name->s_name;
      update_menus(window);
      t_jm_item *i = menu_item(c);
      if (!i || !(i->flags & JM_ITEM_ENABLED)) continue;
      if (c->target != sym("qor") && !answers(receiver_of(c, window), c->name)) unanswered.push_back(name->s_name);
      if (!kNotChosen.count(name->s_name)) jmenu_process(i->cmdid, window);
    }
    t_symbol *toolbarid = object_attr_getsym(view, sym("toolbarid"));
    if (toolbarid && toolbarid != sym("")) {
      t_jtoolbar *bar = jtoolbar_lookup(toolbarid);
      EXPECT_NE(bar, nullptr) << what << ": the interface file defines the toolbar " << toolbarid->s_name;
      std::vector<t_jtoolbaritem *> items;
      jtoolbar_funall(bar, (t_llfn)+[](t_jtoolbaritem *item, std::vector<t_jtoolbaritem *> *out) { out->push_back(item); },
                      &items);
      for (t_jtoolbaritem *item : items) {
        if (!item->command) continue;
        object_attr_setobj(qor_receiver(), sym("activewindow"), window);
        t_qor_int checked = 0, enabled = 1;
        jtoolbaritem_getstatus(item, view, &checked, &enabled);
        if (!enabled) continue;
        if (!answers(receiver_of(item->command, window), item->command->name))
          unanswered.push_back(std::string("toolbar ") + item->name->s_name);
        jtoolbaritem_processclick(item, window, 1, 0, 0);
      }
    }
    pump(100);
    restore_desktop(before);
    EXPECT_TRUE(window_objects().count(window)) << what << ": still there";
    EXPECT_EQ(unanswered, std::vector<std::string>{}) << what << ": enabled, yet not answered";
    for (const std::string &line : console_capture::console_texts())
      EXPECT_EQ(line.find("doesn't understand"), std::string::npos) << what << ": " << line;
  }

  t_jmenubar *oldbar_ = nullptr;
  short slow_ = 0;
  desktop_state before_;  // the desktop before the test
  bool had_console_ = false;
};

TEST_F(InterfaceCommandsOnScreen, EveryEnabledItemOfAPatcherWindowIsAnsweredAndNothingIsMisunderstood) {
  t_jpatcher *p = jpatcher_new(sym("jpatcher"), 0, nullptr);
  t_object *box = test_json::objectbox(p, "+ 1", "60,60,60,22", "a");
  t_patcherview *v = gui_test::shown_window_view(p, box);
  ASSERT_NE(v, nullptr);
  v->v_locked = 0;
  const t_qor_int windows = jwind_getcount();
  update_menus(v->v_holder);
  t_jm_item *newpatcher = menu_item(jcommand_lookup(sym("newpatcher")));
  ASSERT_NE(newpatcher, nullptr);
  EXPECT_TRUE(newpatcher->flags & JM_ITEM_ENABLED) << "a command without effect keeps its item enabled";
  jmenu_process(newpatcher->cmdid, v->v_holder);
  EXPECT_EQ(jwind_getcount(), windows) << "and opens nothing";
  EXPECT_FALSE(enabled_in_menu(v->v_holder, "viewbyname")) << "the explorer's command is greyed for a patcher";
  EXPECT_TRUE(enabled_in_menu(v->v_holder, "selectall")) << "an unlocked patcher with a box";
  choose_everything(v->v_holder, (t_object *)v, "patcher window");
  object_free(v);
  object_free(p);
}

// "patcherdrawer", which a new patcher sends its view, opens and closes the
// drawer, whose Qor tab shows a console view.
TEST_F(InterfaceCommandsOnScreen, PatcherdrawerOpensTheDrawerAndItsQorTabShowsTheConsole) {
  t_jpatcher *p = jpatcher_new(sym("jpatcher"), 0, nullptr);
  t_object *box = test_json::objectbox(p, "+ 1", "60,60,60,22", "a");
  t_patcherview *v = gui_test::shown_window_view(p, box);
  ASSERT_NE(v, nullptr);
  auto *frame = (PatcherFrameComponent *)v->v_framecomponent;
  ASSERT_NE(frame, nullptr);
  ASSERT_FALSE(frame->isDrawerOpen());
  t_atom rv;
  object_method_typed((t_object *)v, sym("patcherdrawer"), 0, nullptr, &rv);
  EXPECT_TRUE(pump_until([&] { return frame->isDrawerOpen(); })) << "the drawer opens";
  auto *controller = (t_drawercontroller *)v->v_drawercontroller;
  ASSERT_NE(controller, nullptr);
  object_method(controller, sym("clicked"), gensym_tr("Qor"));
  ASSERT_NE(controller->d_consoleview, nullptr) << "the Qor tab is not blank";
  EXPECT_EQ(controller->d_activeview, controller->d_consoleview);
  object_method_typed((t_object *)v, sym("patcherdrawer"), 0, nullptr, &rv);
  EXPECT_TRUE(pump_until([&] { return !frame->isDrawerOpen(); })) << "and closes again";
  object_free(v);
  object_free(p);
}

TEST_F(InterfaceCommandsOnScreen, SelectAllIsEnabledInTheQorWindowAndEveryItemIsAnswered) {
  jqorwindow_show();
  t_object *view = jqorwindow_windowview();
  ASSERT_NE(view, nullptr);
  t_object *window = ((t_patcherview *)view)->v_holder;
  ASSERT_TRUE(pump_until([&] { return patcherview_get_visible(view) != 0; }));
  EXPECT_TRUE(enabled_in_menu(window, "selectall"));
  EXPECT_EQ(object_attr_getsym(view, sym("toolbarid")), sym("qorwindow"));
  choose_everything(window, view, "Qor Window");
}

// A scratch text editor and its window, shown; the editor is null when none is made.
std::pair<t_object *, t_object *> shown_scratch_editor() {
  jed_initclass();
  t_object *ed = jed_new(nullptr, 0);
  t_object *window = ed ? (t_object *)object_attr_getobj(ed, sym("wind")) : nullptr;
  if (!window) return {ed, nullptr};
  object_attr_setlong(ed, sym("scratch"), 1);
  pump(100);
  return {ed, window};
}

TEST_F(InterfaceCommandsOnScreen, EveryEnabledItemOfATextEditorWindowIsAnswered) {
  auto [ed, window] = shown_scratch_editor();
  ASSERT_NE(ed, nullptr);
  ASSERT_NE(window, nullptr);
  choose_everything(window, ed, "text editor");
  object_free(ed);
}

// The font panel is reached from a menu: "Show Fonts" shows it for the front
// window, "Hide Fonts" puts it away.
TEST_F(InterfaceCommandsOnScreen, ShowAndHideFontsOpenAndCloseTheFontPanelForATextEditor) {
  auto [ed, window] = shown_scratch_editor();
  ASSERT_NE(ed, nullptr);
  ASSERT_NE(window, nullptr);
  for (const char *command : {"showfontpanel", "hidefontpanel"}) {
    ASSERT_TRUE(enabled_in_menu(window, command)) << command;
    jmenu_process(menu_item(jcommand_lookup(sym(command)))->cmdid, window);
    pump(50);
    EXPECT_EQ(cocoa_utils_fontpanel_isvisible(), command[0] == 's' ? 1 : 0) << command;
  }
  object_free(ed);
}

TEST_F(InterfaceCommandsOnScreen, TheDocumentationToolbarGoesBackAndItsItemsAreAnswered) {
  const fs::path pages = fs::temp_directory_path() / ("qor_commands_gui_" + std::to_string(getpid()));
  write(pages / "first.html", "<html><head><title>First Page</title></head><body>one</body></html>");
  write(pages / "second.html", "<html><head><title>Second Page</title></head><body>two</body></html>");
  const std::string first = "file://" + (pages / "first.html").string();
  const std::string second = "file://" + (pages / "second.html").string();
  t_object *doc = docwindow_open(sym(first.c_str()), nullptr, 1);
  ASSERT_NE(doc, nullptr);
  auto *web = (t_zuve *)docwindow_webbox(doc);
  ASSERT_NE(web, nullptr);
  ASSERT_TRUE(pump_until([&] { return web->title == sym("First Page"); }, 20000));
  t_atom url;
  atom_setsym(&url, sym(second.c_str()));
  object_method_typed((t_object *)web, sym("read"), 1, &url, nullptr);
  ASSERT_TRUE(pump_until([&] { return web->title == sym("Second Page"); }, 20000));
  t_object *view = jpatcher_getfirstview((t_jpatcher *)docwindow_patcher(doc));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(object_attr_getsym(view, sym("toolbarid")), sym("docwindow"));
  PatcherToolbarComponent *bar = toolbar_in(window_titled("Documentation"));
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(pump_until([&] { return bar->isShowing(); }));
  PatcherToolbarItemComponent *back = item_of(bar, "browser_back");
  ASSERT_NE(back, nullptr);
  click(back);
  EXPECT_TRUE(pump_until([&] { return web->title == sym("First Page"); }, 20000)) << "Back shows the page before";
  t_object *window = ((t_patcherview *)view)->v_holder;
  choose_everything(window, view, "documentation window");
  object_free(docwindow_patcher(doc));
  fs::remove_all(pages);
}

TEST_F(InterfaceCommandsOnScreen, TheExplorerToolbarSwitchesToTheByNameViewAndItsItemsAreAnswered) {
  ASSERT_TRUE(docs_test::load_catalogue());
  docs_test::ExternalsOnThePath externals;
  gui_test::icons_on_path();
  auto *x = (t_explorer *)object_new_typed(sym("box"), sym("explorer"), 0, nullptr);
  ASSERT_NE(x, nullptr);
  t_object *view = (t_object *)object_method(x, sym("show"), (void *)0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(pump_until([&] { return patcherview_get_visible(view) != 0; }));
  object_handlecommand(&x->ob, sym("viewbyicon"), 0, nullptr, nullptr);
  ASSERT_EQ(x->viewmode, EXPLORER_VIEW_ICON);
  PatcherToolbarComponent *bar = toolbar_in(window_titled("Object Explorer"));
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(pump_until([&] { return bar->isShowing(); }));
  PatcherToolbarItemComponent *byname = item_of(bar, "viewbyname");
  ASSERT_NE(byname, nullptr);
  for (int i = 0; i < bar->getNumItems(); i++)
    if (auto *c = dynamic_cast<PatcherToolbarItemComponent *>(bar->getItemComponent(i)))
      EXPECT_TRUE(c->hasIcon()) << c->getItem()->name->s_name << " is drawn from its icon file";
  click(byname);
  EXPECT_TRUE(pump_until([&] { return x->viewmode == EXPLORER_VIEW_NAME; })) << "the by-name view";
  for (const std::string &line : console_capture::console_texts())
    EXPECT_EQ(line.find("doesn't understand"), std::string::npos) << line;
  t_object *window = ((t_patcherview *)view)->v_holder;
  choose_everything(window, view, "Object Explorer");
  if (x->patcher) object_free(x->patcher);
  object_free(x);
}

TEST_F(InterfaceCommandsOnScreen, TheProjectSearchPathsItemIsEnabledAndOpensItsEditor) {
  const std::string root = fs::canonical(make_temp_folder("qor-commands-gui-")).string();
  write(root + "/Zeta/Zeta.qorproj", R"({"name":"Zeta","autoorganize":0,"contents":{}})");
  short folder = 0;
  char file[QOR_FILENAME_CHARS];
  ASSERT_EQ(path_frompathname((root + "/Zeta").c_str(), &folder, file, sizeof file), 0);
  auto *x = (t_project *)project_load("Zeta.qorproj", folder);
  ASSERT_NE(x, nullptr);
  object_method(&x->ob, sym("vis"));
  juce::Component *shown = nullptr;
  ASSERT_TRUE(pump_until([&] { return (shown = window_titled("Project (Zeta)")) != nullptr; }));
  PatcherToolbarComponent *bar = toolbar_in(shown);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(pump_until([&] { return bar->isShowing(); }));
  PatcherToolbarItemComponent *paths = item_of(bar, "projectsearchpaths");
  ASSERT_NE(paths, nullptr);
  ASSERT_TRUE(paths->isShowing()) << "on the bar, not in its overflow";
  gui_test::move_to(paths->getScreenBounds().getCentre());
  EXPECT_TRUE(pump_until([&] { return paths->isEnabled(); })) << "enabled under the pointer";
  gui_test::xdotool("click 1");
  EXPECT_TRUE(pump_until([] { return window_titled("Project Search Paths") != nullptr; })) << "its editor opens";

  t_object *viewer = filepreferences_viewer(x->searchpatheditor);
  ASSERT_NE(viewer, nullptr);
  t_object *editor = jpatcher_getfirstview((t_jpatcher *)jbox_get_patcher(viewer));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(object_attr_getsym(editor, sym("toolbarid")), sym("filepreferenceswindow"));
  choose_everything(((t_patcherview *)editor)->v_holder, editor, "File Preferences window");
  t_object *view = jpatcher_getfirstview((t_jpatcher *)x->window);
  ASSERT_NE(view, nullptr);
  choose_everything(((t_patcherview *)view)->v_holder, view, "project window");
  object_free(x);
  pump_until([] { return window_titled("Project (Zeta)") == nullptr; });
  fs::remove_all(root);
}

// The File Preferences window and the other tool windows name toolbars the
// interface file defines, with a caption for each item.
TEST_F(InterfaceCommandsOnScreen, EveryToolbarAWindowNamesIsDefinedWithCaptions) {
  for (const char *id : {"docwindow", "filepreferenceswindow", "qorwindow", "explorerwindow", "refbarwindow",
                         "projectwindow", "projectpatcher", "dependencieswindow", "resolveconflictswindow",
                         "preferenceswindow", "defaultswindow", "patcherinspector", "inspectorwindow",
                         "readonlypatcher"}) {
    t_jtoolbar *bar = jtoolbar_lookup(sym(id));
    ASSERT_NE(bar, nullptr) << id;
    std::vector<t_jtoolbaritem *> items;
    jtoolbar_funall(bar, (t_llfn)+[](t_jtoolbaritem *item, std::vector<t_jtoolbaritem *> *out) { out->push_back(item); },
                    &items);
    EXPECT_FALSE(items.empty()) << id;
    for (t_jtoolbaritem *item : items) {
      ASSERT_NE(item->command, nullptr) << id << ": " << item->name->s_name;
      EXPECT_TRUE(item->command->caption && item->command->caption->s_name[0]) << id << ": " << item->name->s_name;
    }
  }
}

}  // namespace
