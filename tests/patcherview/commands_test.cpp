// The view's commands beyond the clipboard: undo text, the selection
// summary, duplicate while editing, select all, arranging, z-order, colours,
// the font panel, watchpoints, help-like items and an object's own context
// items.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/runtime/translate.h"
#include "docs/helpover.h"
#include "graphics/jgraphics_color.h"
#include "internals/builtin_table.h"
#include "patcher/conversions.h"
#include "patcher/controller.h"
#include "patcherview/boxscaling.h"
#include "patcherview/patcherview_commands.h"
#include "toolwindows/colorpopup.h"
#include "toolwindows/fontpanel.h"
#include "patcher/toolwindows_services.h"
#include "ui/jmenu.h"
#include "ui/menu_enumerate.h"
#include "view_fixture.h"
#include "patcher_entry_json.h"

namespace view_test {
namespace {

// A box class that records what the commands send it; its colour has no default.
struct cmdbox {
  // The box has to come first: the tests and the object system pass the same pointer as t_object,
  // t_jbox and cmdbox.
  t_jbox b;
  // The constructor sets none of these, so tests that expect 0 rely on object_alloc handing out
  // cleared memory. contextanswer is the one a test writes; the others are written by the methods
  // below.
  t_qor_int references, queries, fontsize, fontface, contextanswer;
};

// The symbol is the name of the class being made, so this one constructor serves both cmdtest_box
// and cmdtest_tinted. It returns null when the lookup or the allocation fails, and calls
// jbox_ready last, once the box is filled in.
void *cmdbox_new(t_symbol *s, long argc, t_atom *argv) {
  auto *x = (cmdbox *)object_alloc(class_findbyname(gensym("box"), s));
  if (!x) return nullptr;
  jbox_new(&x->b, 0, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  jbox_ready(&x->b);
  return x;
}
void cmdbox_free(cmdbox *x) { jbox_free(&x->b); }
void cmdbox_reference(cmdbox *x, t_symbol *, long, t_atom *) { x->references++; }
void cmdbox_openquery(cmdbox *x, t_symbol *, long, t_atom *) { x->queries++; }
// Keeps the last size and face instead of counting calls, so a test can tell which values arrived
// and, by a 0, that none did.
void cmdbox_bfont(cmdbox *x, long size, long face) {
  x->fontsize = (t_qor_int)size;
  x->fontface = (t_qor_int)face;
}
// Fills as many entries as it is told it may, and claims contextanswer.
void cmdbox_contextmenu(cmdbox *x, t_qor_int *count, t_symbol **items, long capacity) {
  // The symbol table keeps its own copy of the text, so the temporary string may die here. With an
  // answer of 300 and room for 256 the loop stops at 256 while the count still says 300; with -4
  // it never runs.
  for (long i = 0; i < capacity && i < x->contextanswer; i++) items[i] = gensym(("item" + std::to_string(i)).c_str());
  *count = x->contextanswer;
}
// Answers yes whatever the box's place in the order, so a refusal to move forward has to come from
// the view's own rule.
t_qor_int cmdbox_yes(cmdbox *) { return 1; }

// The static is filled on the first call, so the class is built and registered once and later
// calls return the same pointer. It is registered under "box" because the constructor looks it up
// in that namespace.
t_class *cmdbox_class() {
  static t_class *c = [] {
    t_class *k = class_new("cmdtest_box", M(cmdbox_new), M(cmdbox_free), sizeof(cmdbox), nullptr, A_GIMME, 0);
    jbox_initclass(k, QOR_BOX_COLORATTR);
    class_addmethod(k, M(cmdbox_reference), "reference", A_GIMME, 0);
    class_addmethod(k, M(cmdbox_openquery), "openquery", A_GIMME, 0);
    // A_CANT marks methods that are called with plain C arguments instead of atoms, so the
    // caller's argument types must match the function's.
    class_addmethod(k, M(cmdbox_bfont), "bfont", A_CANT, 0);
    class_addmethod(k, M(cmdbox_contextmenu), "contextmenu", A_CANT, 0);
    class_addmethod(k, M(cmdbox_yes), "canmoveforward", A_CANT, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  return c;
}

// A box class whose colour has a default of its own.
t_class *tinted_class() {
  // Shares the constructor and struct of cmdtest_box but adds none of the recording methods, so
  // its counters stay at 0. It serves the colour tests.
  static t_class *c = [] {
    t_class *k = class_new("cmdtest_tinted", M(cmdbox_new), M(cmdbox_free), sizeof(cmdbox), nullptr, A_GIMME, 0);
    jbox_initclass(k, QOR_BOX_COLORATTR);
    // The default is given as text and parsed into four doubles; the palette test expects these
    // same numbers back as its tint.
    class_attr_addattr_parse(k, "color", "default", gensym("float64"), 0, "0.25 0.5 0.75 1.");
    class_register(gensym("box"), k);
    return k;
  }();
  return c;
}

// The application's receiver, keeping the atoms of the last "newfilebrowser".
struct browserapp {
  t_object ob;
  // A pointer to a vector that the test owns: object_alloc hands out raw memory and runs no C++
  // constructor, so a vector held by value would never be built.
  std::vector<std::string> *query;
};
// Clears first, so the list holds one message and not a history. The atoms are read as symbols,
// which suits a query made up of words.
void browserapp_newfilebrowser(browserapp *x, t_symbol *, long argc, t_atom *argv) {
  x->query->clear();
  for (long i = 0; i < argc; i++) x->query->push_back(atom_getsym(&argv[i])->s_name);
}
// The class is not registered under a name; tests allocate from the returned pointer. The
// recorder, owner and holder classes below work the same way.
t_class *browserapp_class() {
  static t_class *c = [] {
    t_class *k = class_new("cmdtest_browserapp", nullptr, nullptr, sizeof(browserapp), nullptr, 0);
    class_addmethod(k, M(browserapp_newfilebrowser), "newfilebrowser", A_GIMME, 0);
    return k;
  }();
  return c;
}

// A client of the view that records its notices and the selection size at each.
struct recorder {
  t_object ob;
  std::vector<std::string> *seen;
  // The surface is asked for its selection count during each notice, so it has to outlive the
  // attachment.
  PatcherComponent *surface;
};
// Joins the message name and the selection count at that moment, such as "startdrag 0", so one
// string shows whether a notice came before or after the change.
void recorder_notify(recorder *x, t_symbol *, t_symbol *msg, t_object *, void *) {
  x->seen->push_back(std::string(msg->s_name) + " " + std::to_string(x->surface->boxselectcount()));
}
t_class *recorder_class() {
  static t_class *c = [] {
    t_class *k = class_new("cmdtest_recorder", nullptr, nullptr, sizeof(recorder), nullptr, 0);
    class_addmethod(k, M(recorder_notify), "notify", A_CANT, 0);
    return k;
  }();
  return c;
}

// A view's owner that takes "explorer" and keeps its point.
struct explorerowner {
  t_object ob;
  double x, y;
  t_qor_int calls;
  // Set by the inspector test alone; the palette test leaves it unset, so an owner used there must
  // not be sent an inspector message.
  std::vector<std::string> *inspected;  // the message and its boxes' ids
};
// Serves both inspector messages, and the selector in the first slot tells which one came. assign
// drops the earlier call's entries, so the list reads as message, then box ids in the order given.
// The 1 in rv answers that the owner handled it.
t_qor_err explorerowner_inspect(explorerowner *o, t_symbol *s, long argc, t_atom *argv, t_atom *rv) {
  o->inspected->assign(1, s->s_name);
  for (long i = 0; i < argc; i++) o->inspected->push_back(jbox_get_id((t_object *)atom_getobj(&argv[i]))->s_name);
  atom_setlong(rv, 1);
  return QOR_ERR_NONE;
}
t_qor_err explorerowner_explorer(explorerowner *o, t_symbol *, long argc, t_atom *argv, t_atom *rv) {
  o->calls++;
  // A missing coordinate is stored as -1, so it can't pass for a point at 0.
  o->x = argc > 0 ? atom_getfloat(&argv[0]) : -1;
  o->y = argc > 1 ? atom_getfloat(&argv[1]) : -1;
  atom_setlong(rv, 1);
  return QOR_ERR_NONE;
}
t_class *explorerowner_class() {
  static t_class *c = [] {
    t_class *k = class_new("cmdtest_explorerowner", nullptr, nullptr, sizeof(explorerowner), nullptr, 0);
    class_addmethod(k, QOR_METHOD(explorerowner_explorer), "explorer", A_GIMMERET, 0);
    class_addmethod(k, QOR_METHOD(explorerowner_inspect), "inspector", A_GIMMERET, 0);
    class_addmethod(k, QOR_METHOD(explorerowner_inspect), "nameinspector", A_GIMMERET, 0);
    return k;
  }();
  return c;
}

class Commands : public ViewTest {
 protected:
  // This hides the base class's static function of the same name, so it has to call that one
  // itself. The box classes are registered here, once for the suite, before a test makes a box of
  // them by name.
  static void SetUpTestSuite() {
    ViewTest::SetUpTestSuite();
    builtin_table_bind();
    cmdbox_class();
    tinted_class();
  }
  void TearDown() override {
    // The view is freed before the base fixture is torn down. A test that frees its view early has
    // to set v_ to null, or it would be freed twice.
    if (v_) object_free(v_);
    ViewTest::TearDown();
  }
  // Needs v_, so a test has to make its view before using this or the helpers built on it, such as
  // select and info.
  PatcherComponent &s() { return surface(v_); }
  // Makes a box from attribute text: the text becomes a dictionary, which goes to the constructor
  // together with the patcher. The dictionary belongs to this helper and is freed once the box
  // exists; the box is the caller's to use.
  cmdbox *cmd(const char *attrs, const char *cls = "cmdtest_box") {
    t_dictionary *d = dictionary_fromtext(attrs);
    t_atom a[2];
    atom_setobj(&a[0], p_);
    atom_setobj(&a[1], d);
    auto *b = (cmdbox *)object_new_typed(gensym("box"), gensym(cls), 2, a);
    object_free(d);
    return b;
  }
  // Replaces the selection. Both kinds are cleared first, because boxes and cords are selected
  // separately and a leftover cord would change the counts. The pointers are untyped so that plain
  // boxes, test boxes and object boxes can share one list; each has to point at something that
  // starts with a t_object.
  void select(std::vector<void *> boxes, std::vector<void *> cords = {}) {
    s().boxSelection.deselectAll();
    s().lineSelection.deselectAll();
    for (void *b : boxes) s().boxSelection.addToSelection(s().boxComponentFromBox((t_object *)b));
    for (void *l : cords) s().lineSelection.addToSelection(s().PatchlineComponentFromPatchline((t_object *)l));
  }
  t_pvselinfo info() {
    t_pvselinfo i;
    patcherview_selectioninfo((t_patcherview *)v_, &i);
    return i;
  }
  static t_rect rect_of(void *box) {
    t_rect r{};
    jbox_get_patching_rect((t_object *)box, &r);
    return r;
  }
  // Returns a cord's watchpoint as id and mode. The values start at -1, which neither a cleared
  // watchpoint (0, 0) nor a set one gives, so a read that fails shows up.
  static std::vector<t_qor_int> tap(t_jpatchline *l) {
    t_qor_int v[2] = {-1, -1};
    object_attr_getlong_array(l, gensym("wiretap_info"), 2, v);
    return {v[0], v[1]};
  }
  // Returns the bends as a flat list x, y, x, y, so two midpoints make four numbers and a straight
  // cord an empty list. The getter allocates the atoms because it is handed a null pointer, and
  // this helper has to free them.
  static std::vector<double> midpoints(t_jpatchline *l) {
    t_qor_int n = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(l, gensym("midpoints"), &n, &av);
    std::vector<double> v;
    for (t_qor_int i = 0; i < n; i++) v.push_back(atom_getfloat(&av[i]));
    sysmem_freeptr(av);
    return v;
  }
  // Gives an empty string when there is nothing to undo or the step has no name, so a test can
  // compare names without a null check.
  std::string undoname() {
    const char *n = jpatchercontroller_topundoname(controller());
    return jpatchercontroller_canundo(controller()) && n ? n : "";
  }
  t_object *v_ = nullptr;
};

// ---- Undo and redo ---------------------------------------------------------------------

TEST_F(Commands, TheUndoItemNamesTheStepAndShowsTheBareLabelWithNothingToUndo) {
  t_jcommand *undo = jcommand_lookup(gensym("undo"));
  // The command may already exist in this process. Remembering who made it lets the end of the
  // test free just its own.
  const bool made = !undo;
  if (made) undo = jcommand_new(gensym("undo"), gensym("Undo"), gensym("window"));
  t_jm *menu = jm_new("Edit");
  jmenu_add(menu, undo);
  const std::string label = undo->label->s_name;
  t_jbox *a = box("@id a @patching_rect 10 10 50 20");
  v_ = make_unlocked_view();
  // The call also rewrites the menu item's text as a side effect, so each check of the text below
  // has to come after a call to this.
  auto enabled = [&] { return patcherview_updatecommand((t_patcherview *)v_, gensym("undo")); };
  EXPECT_EQ(enabled(), 0);
  EXPECT_EQ(jm_gettext(menu, 1), label);
  select({a});
  // The outer transaction takes in the duplicate's own step, so the name to undo becomes "Hide"
  // and not that of duplicating.
  jpatchercontroller_begintransaction(controller(), "Hide");  // a step with a name of its own
  s().menu_dup();
  jpatchercontroller_endtransaction(controller());
  deliver();
  ASSERT_EQ(s().getBoxComponents().size(), 2u);
  EXPECT_NE(enabled(), 0);
  EXPECT_EQ(jm_gettext(menu, 1), label + " Hide") << "\"%s %s\" of the label and the step";
  // The item is checked again after the undo because its text must fall back to the plain label
  // instead of keeping the name of a step that is gone.
  s().menu_undo();
  deliver();
  EXPECT_EQ(enabled(), 0);
  EXPECT_EQ(jm_gettext(menu, 1), label) << "nothing left to undo: the bare label";
  EXPECT_EQ(s().getBoxComponents().size(), 1u);
  s().menu_redo();
  deliver();
  EXPECT_EQ(s().getBoxComponents().size(), 2u) << "redo brings the copy back";
  // The menu goes before the command that its item shows.
  object_free(menu);
  if (made) object_free(undo);
}

TEST_F(Commands, UndoWhileDrawingACordDropsTheCordFirst) {
  t_jbox *a = box("@patching_rect 10 10 50 20"), *b = box("@patching_rect 10 100 50 20");
  v_ = make_unlocked_view();
  // Hiding b gives the undo something to take back, so the test can tell dropping the cord from
  // undoing a step.
  select({b});
  s().menu_hide();
  ASSERT_TRUE(jbox_get_hidden(&b->b_ob));
  s().startConnecting(&a->b_ob, 0, true);
  deliver();
  ASSERT_NE(s().pendingCord, nullptr);
  s().menu_undo();
  deliver();
  EXPECT_EQ(s().pendingCord, nullptr) << "the cord being drawn is dropped";
  // The cord being drawn lives in the view alone until it is finished, so the patcher must not
  // have gained a line.
  EXPECT_EQ(jpatcher_get_firstline(&p_->p_ob), nullptr);
  EXPECT_FALSE(jbox_get_hidden(&b->b_ob)) << "and the last step undone";
}

TEST_F(Commands, ClearingBoxesAndCordsIsOneDeleteStep) {
  t_jbox *a = box("@patching_rect 10 10 50 20"), *b = box("@patching_rect 10 100 50 20");
  t_jbox *c = box("@patching_rect 200 100 50 20");
  // Two cords, two ways to go: a to c is selected itself, while a to b is not selected and has to
  // go because its box b does.
  t_jpatchline *ac = cord(a, 0, c, 0);
  cord(a, 0, b, 0);
  v_ = make_unlocked_view();
  deliver();
  // Walks the patcher's own list of cords, so the count doesn't depend on what the view has drawn.
  auto lines = [&] {
    int n = 0;
    for (t_object *l = jpatcher_get_firstline(&p_->p_ob); l; l = jpatchline_get_nextline(l)) n++;
    return n;
  };
  select({b}, {ac});
  s().menu_clear();
  deliver();
  EXPECT_EQ(s().getBoxComponents().size(), 2u);
  EXPECT_EQ(lines(), 0) << "the selected cord and the removed box's cord";
  // Compared through str_tr because the step's name is a translated text.
  EXPECT_EQ(undoname(), str_tr("delete"));
  jpatchercontroller_undo(controller());
  deliver();
  EXPECT_EQ(s().getBoxComponents().size(), 3u) << "one undo brings the box and both cords back";
  EXPECT_EQ(lines(), 2);
  // Nothing is left after one undo, which proves that removing the box, the selected cord and the
  // dependent cord made a single step.
  EXPECT_FALSE(jpatchercontroller_canundo(controller()));
}

// ---- The selection summary -------------------------------------------------------------

TEST_F(Commands, TheSummaryCountsEachKindOfSelectedBoxAndCord) {
  // Apart from the plain one, each of these boxes carries a single flag, so a wrong count points
  // at the flag that was misread.
  t_jbox *plain = box("@id plain @patching_rect 10 10 50 20");
  t_jbox *hidden = box("@id hidden @patching_rect 10 60 50 20 @hidden 1");
  t_jbox *bg = box("@id bg @patching_rect 10 110 50 20 @background 1");
  t_jbox *pres = box("@id pres @patching_rect 10 160 50 20 @presentation 1");
  t_jbox *deaf = box("@id deaf @patching_rect 10 210 50 20 @ignoreclick 1");
  cmdbox *other = cmd("@id other @patching_rect 200 10 50 20");
  t_object *plus = test_json::objectbox(p_, "+ 1", "200,60,50,22");
  t_jpatchline *l1 = cord(plain, 0, hidden, 0), *l2 = cord(bg, 0, pres, 0);
  v_ = make_unlocked_view();
  t_atom v[2];
  // The pair is id 0 and mode 3. Mode 3 has both the watch and the break bit, so this one cord
  // counts in the monitor, break and active fields alike.
  atom_setlong(&v[0], 0);
  atom_setlong(&v[1], 3);
  object_attr_setvalueof(l1, gensym("wiretap_info"), 2, v);
  t_atom on;
  atom_setlong(&on, 1);
  object_attr_setvalueof(l2, gensym("disabled"), 1, &on);
  deliver();
  struct Case {
    const char *what;
    // The numbers of a row follow the order of these fields. Clickable and settable split the
    // boxes: of the pair deaf and plain, one responds to clicks and one could be set to, which
    // makes 1 and 1. An empty selection has no class in common, so oneclass is 0 there, while two
    // cords give 1.
    std::vector<void *> boxes, cords;
    t_qor_int boxcount, cordcount, hiddenboxes, clickable, settable, background, presentation, wiretaps, monitor,
        brk, active, oneclass, disabled;
  } cases[] = {
      {"nothing", {}, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"hidden and plain", {plain, hidden}, {}, 2, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0},
      {"background and presentation", {bg, pres}, {}, 2, 0, 0, 2, 0, 1, 1, 0, 0, 0, 0, 1, 0},
      {"ignoring clicks", {deaf, plain}, {}, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0},
      {"two classes", {plain, other}, {}, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"an object box and a box", {plain, plus}, {}, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"only cords", {}, {l1, l2}, 0, 2, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1},
  };
  for (const Case &k : cases) {
    select(k.boxes, k.cords);
    const t_pvselinfo i = info();
    EXPECT_EQ(i.boxes, k.boxcount) << k.what;
    EXPECT_EQ(i.cords, k.cordcount) << k.what;
    EXPECT_EQ(i.hiddenboxes, k.hiddenboxes) << k.what;
    EXPECT_EQ(i.clickableboxes, k.clickable) << k.what;
    EXPECT_EQ(i.settableignoreclickboxes, k.settable) << k.what;
    EXPECT_EQ(i.backgroundboxes, k.background) << k.what;
    EXPECT_EQ(i.presentationboxes, k.presentation) << k.what;
    EXPECT_EQ(i.wiretapcords, k.wiretaps) << k.what;
    EXPECT_EQ(i.monitorwiretaps, k.monitor) << k.what;
    EXPECT_EQ(i.breakwiretaps, k.brk) << k.what;
    EXPECT_EQ(i.activewiretaps, k.active) << k.what;
    EXPECT_EQ(i.oneclass, k.oneclass) << k.what;
    EXPECT_EQ(i.disabledcords, k.disabled) << k.what;
    // Not in the table because no row edits a box or selects a subpatcher.
    EXPECT_EQ(i.editing, 0) << k.what;
    EXPECT_EQ(i.subpatcherboxes, 0) << k.what;
  }
}

TEST_F(Commands, TheColourIndexIsSharedDifferingOrNone) {
  cmdbox *a = cmd("@id a @patching_rect 10 10 50 20"), *b = cmd("@id b @patching_rect 10 60 50 20");
  v_ = make_unlocked_view();
  select({a});
  // Counted before a colour has been set: the field counts selected boxes that can take a colour,
  // not boxes that were given one.
  EXPECT_EQ(info().coloredboxes, 1);
  // The command's index is two above the palette entry, so 5 sets entry 3 and the 7 below sets
  // entry 5.
  s().menu_wcolor(5);
  select({b});
  s().menu_wcolor(5);
  select({a, b});
  EXPECT_EQ(info().colorindex, 3) << "both took palette entry 3";
  select({b});
  s().menu_wcolor(7);
  select({a, b});
  // -2 says that the selected colours differ; an empty selection gives -1 instead.
  EXPECT_EQ(info().colorindex, -2);
  select({});
  EXPECT_EQ(info().colorindex, -1);

  // Cords and boxes share one index.
  t_jpatchline *l = cord(box("@patching_rect 200 10 50 20"), 0, box("@patching_rect 200 100 50 20"), 0);
  deliver();
  select({}, {l});
  s().menu_wcolor(5);
  select({a}, {l});
  EXPECT_EQ(info().colorindex, 3) << "a cord and a box of entry 3";
  // The cord takes part in the shared index but not in this count, which covers boxes.
  EXPECT_EQ(info().coloredboxes, 1);
  select({b}, {l});
  EXPECT_EQ(info().colorindex, -2) << "a cord of entry 3, a box of entry 5";
}

TEST_F(Commands, TheSummaryCountsHiddenCordsCordsWithMidpointsAndSubpatchers) {
  t_jbox *a = box("@id a @patching_rect 10 10 50 20"), *b = box("@id b @patching_rect 10 100 50 20");
  t_object *sub = test_json::objectbox(p_, "p inner", "200,10,50,22");
  ASSERT_NE(sub, nullptr);
  t_jbox *c = box("@id c @patching_rect 100 10 50 20"), *d = box("@id d @patching_rect 100 100 50 20");
  t_jpatchline *plain = cord(a, 0, b, 0), *bent = cord(c, 0, d, 0);
  // One cord is hidden and the other bent, so selecting them one at a time shows that the two
  // counts don't run into each other.
  jpatchline_set_hidden((t_object *)plain, 1);
  t_atom mid[4];
  // Fills 50, 51, 52, 53, which reads as the two points (50, 51) and (52, 53).
  for (int i = 0; i < 4; i++) atom_setfloat(&mid[i], 50. + i);
  object_attr_setvalueof(bent, gensym("midpoints"), 4, mid);
  v_ = make_unlocked_view();
  deliver();
  ASSERT_EQ(jpatchline_get_nummidpoints((t_object *)bent), 2);
  struct Case {
    const char *what;
    std::vector<void *> boxes, cords;
    t_qor_int hiddencords, midpointcords, subpatchers, oneclass;
  } cases[] = {
      {"the hidden cord", {}, {plain}, 1, 0, 0, 1},
      {"the bent cord", {}, {bent}, 0, 1, 0, 1},
      {"both cords", {}, {plain, bent}, 1, 1, 0, 1},
      {"the subpatcher", {sub}, {}, 0, 0, 1, 1},
      {"the subpatcher and a box", {sub, a}, {}, 0, 0, 1, 0},
  };
  for (const Case &k : cases) {
    select(k.boxes, k.cords);
    const t_pvselinfo i = info();
    EXPECT_EQ(i.hiddencords, k.hiddencords) << k.what;
    EXPECT_EQ(i.midpointcords, k.midpointcords) << k.what;
    EXPECT_EQ(i.subpatcherboxes, k.subpatchers) << k.what;
    EXPECT_EQ(i.oneclass, k.oneclass) << k.what;
  }
}

// A colour off the palette answers -1 but is still a colour: against a
// palette colour the index differs, whichever comes first.
TEST_F(Commands, AColourOffThePaletteDiffersFromAPaletteColour) {
  cmdbox *off = cmd("@id off @patching_rect 10 10 50 20"), *on = cmd("@id on @patching_rect 10 60 50 20");
  cmdbox *off2 = cmd("@id off2 @patching_rect 10 110 50 20");
  v_ = make_unlocked_view();
  // Two boxes get this same colour, so they must count as alike although the palette has no entry
  // for it.
  const t_jrgba grey{0.123, 0.456, 0.789, 1.};
  jbox_set_color(&off->b.b_ob, &grey);
  jbox_set_color(&off2->b.b_ob, &grey);
  // The rest rests on this: the index for this colour is -1, the same number that an empty
  // selection gives.
  ASSERT_EQ(get_boxcolor_index_from_jrgba(&grey), -1);
  select({on});
  s().menu_wcolor(5);
  struct Case {
    const char *what;
    // The order of the boxes matters. If -1 were taken for "no colour seen yet", the first row
    // would end as 3 instead of -2, while the second would still look right.
    std::vector<void *> boxes;
    t_qor_int index;
  } cases[] = {
      {"off the palette, then entry 3", {off, on}, -2},
      {"entry 3, then off the palette", {on, off}, -2},
      {"two off the palette", {off, off2}, -1},
      {"entry 3 alone", {on}, 3},
  };
  for (const Case &k : cases) {
    select(k.boxes);
    EXPECT_EQ(info().colorindex, k.index) << k.what;
    // This count tells the two off-palette boxes from an empty selection, since both answer -1.
    EXPECT_EQ(info().coloredboxes, (t_qor_int)k.boxes.size()) << k.what;
  }
}

TEST_F(Commands, WithoutASurfaceEveryFieldIsZero) {
  t_pvselinfo i;
  // Filling the struct with a nonzero pattern first makes a field that is left unwritten show up
  // as something other than 0.
  std::memset(&i, 0x55, sizeof i);
  patcherview_selectioninfo(nullptr, &i);
  // Walks the struct as an array, so it has to consist of t_qor_int fields alone, with boxes as
  // the first of them.
  const t_qor_int *f = &i.boxes;
  for (size_t n = 0; n < sizeof i / sizeof(t_qor_int); ++n) EXPECT_EQ(f[n], 0) << "field " << n;
}

// ---- Duplicate and select all ----------------------------------------------------------

TEST_F(Commands, DuplicateWhileEditingEndsTheEditAndTakesTheEditedBoxAlong) {
  t_object *edited = test_json::objectbox(p_, "+ 1", "10,10,50,22");
  t_object *other = test_json::objectbox(p_, "+ 2", "200,10,50,22");
  v_ = make_unlocked_view();
  // One box is selected and another is being edited, so the copy count shows whether the edited
  // one was taken along: two originals and two copies make 4.
  select({other});
  s().beginEditBox(edited, nullptr);
  ASSERT_NE(s().getCurrentEditBox(), nullptr);
  EXPECT_EQ(info().editing, 1);
  s().menu_dup();
  deliver();
  EXPECT_EQ(s().getCurrentEditBox(), nullptr);
  EXPECT_EQ(s().getBoxComponents().size(), 4u) << "the edited box and the selected one were copied";
  // The selection after the command has two boxes again, although one of the originals had been
  // edited and not selected.
  EXPECT_EQ(s().boxselectcount(), 2);
}

TEST_F(Commands, SelectAllTellsTheViewsClientsAroundTheChange) {
  box("@patching_rect 10 10 50 20");
  box("@patching_rect 10 60 50 20");
  box("@patching_rect 10 110 50 20");
  v_ = make_unlocked_view();
  std::vector<std::string> seen;
  auto *r = (recorder *)object_alloc(recorder_class());
  r->seen = &seen;
  r->surface = &s();
  // Attaching makes the recorder a client of the view, so the view's notices reach its notify
  // method.
  object_attach_byptr(r, v_);
  s().menu_selectall();
  // Detached before it is freed, so the view has no dead client left to notify.
  object_detach_byptr(r, v_);
  object_free(r);
  std::vector<std::string> drags;
  // Other notices may come between these two, so the list is reduced to the names that start with
  // startdrag or enddrag. The counts 0 and 3 show that one was sent before the change and the
  // other after it.
  for (const std::string &n : seen)
    if (n.rfind("startdrag", 0) == 0 || n.rfind("enddrag", 0) == 0) drags.push_back(n);
  EXPECT_EQ(drags, (std::vector<std::string>{"startdrag 0", "enddrag 3"}));
  EXPECT_EQ(s().boxselectcount(), 3);
}

TEST_F(Commands, SelectConnectedFollowsTheCordsFromTheSelectedBoxes) {
  t_jbox *a = box("@patching_rect 10 10 50 20"), *b = box("@patching_rect 10 60 50 20");
  t_jbox *c = box("@patching_rect 10 110 50 20");
  box("@patching_rect 200 200 50 20");
  // The cords form a chain, so c can be reached from a only by way of b. The fourth box has no
  // cord and must stay out, which leaves 3.
  cord(a, 0, b, 0);
  cord(b, 0, c, 0);
  v_ = make_unlocked_view();
  select({a});
  s().menu_selectconnected();
  EXPECT_EQ(s().boxselectcount(), 3);
  select({});
  s().menu_selectconnected();
  EXPECT_EQ(s().boxselectcount(), 0);
}

// ---- Arranging ---------------------------------------------------------------------------

TEST_F(Commands, LineUpWithOneBoxLinesUpTheSelectedCordsOutsidePresentation) {
  // The two rectangles differ, so a move of the wrong one would show in the checks at the end.
  t_jbox *a = box("@patching_rect 10 10 50 20 @presentation 1 @presentation_rect 30 40 50 20");
  t_jbox *b = box("@patching_rect 200 100 50 20"), *c = box("@patching_rect 10 200 50 20");
  t_jpatchline *l1 = cord(a, 0, b, 0), *l2 = cord(b, 0, c, 0), *l3 = cord(a, 0, c, 0);
  v_ = make_unlocked_view();
  deliver();
  // A cord going down is lined up through the height halfway between its ends.
  auto lined_up = [](t_jpatchline *l) {
    double sx, sy, ex, ey;
    jpatchline_get_startpoint(&l->l_ob, &sx, &sy);
    jpatchline_get_endpoint(&l->l_ob, &ex, &ey);
    // Taken through float because the midpoints are compared exactly and the stored height has
    // that precision. Ends at heights 30 and 100, for instance, give 65.
    const double m = (float)((sy + ey) / 2);
    // Two bends at the same height: down from the start, across, then down to the end.
    return std::vector<double>{sx, m, ex, m};
  };
  // With one box there is nothing to line it up with, so the command turns to the selected cords.
  // The third cord is left out to show that it stays as it was.
  select({a}, {l1, l2});
  s().menu_lineup();
  deliver();
  EXPECT_EQ(midpoints(l1), lined_up(l1));
  EXPECT_EQ(midpoints(l2), lined_up(l2));
  EXPECT_EQ(midpoints(l3), std::vector<double>{}) << "an unselected cord stays";
  EXPECT_EQ(rect_of(a).x, 10) << "the one box stays";
  EXPECT_EQ(rect_of(a).y, 10);
  EXPECT_TRUE(jpatchercontroller_canundo(controller())) << "one step";
  jpatchercontroller_undo(controller());
  deliver();
  EXPECT_EQ(midpoints(l1), std::vector<double>{}) << "undo takes the points back";
  EXPECT_EQ(midpoints(l2), std::vector<double>{});

  s().setPresentation(true);
  // The same selection again, so that the mode is the one thing that differs from the run above.
  select({a}, {l1, l2});
  s().menu_lineup();
  deliver();
  EXPECT_EQ(midpoints(l1), std::vector<double>{}) << "presentation: nothing happens";
  EXPECT_EQ(midpoints(l2), std::vector<double>{});
  EXPECT_EQ(jpatchercontroller_canundo(controller()), 0);
  t_rect shown{};
  jbox_get_presentation_rect(&a->b_ob, &shown);
  EXPECT_EQ(shown.x, 30);
  EXPECT_EQ(shown.y, 40);
}

TEST_F(Commands, DistributeLeavesTheSpaceScalingToolOpen) {
  t_jbox *a = box("@patching_rect 10 10 50 20"), *b = box("@patching_rect 100 10 50 20");
  t_jbox *c = box("@patching_rect 400 10 50 20");
  v_ = make_unlocked_view();
  select({a, b, c});
  // With the outer boxes fixed, the space between a's right edge at 60 and c's left edge at 400 is
  // 340. Taking b's width of 50 away leaves 290, or 145 on each side, and 60 + 145 = 205.
  s().menu_distribute(gensym("distribute_horizontally"));
  deliver();
  EXPECT_EQ(rect_of(b).x, 205) << "evenly spread";
  EXPECT_TRUE(s().isScaleSpaceActive());
  // Both scaling commands are toggles and one tool replaces the other, so the order of these calls
  // matters: open scaling, close it, then open and close space scaling.
  s().menu_scale();
  EXPECT_TRUE(s().isScaleActive()) << "the scaling tool replaces it";
  s().menu_scale();
  EXPECT_FALSE(s().isScaleActive());
  s().menu_scalespace();
  s().menu_scalespace();
  EXPECT_FALSE(s().isScaleSpaceActive()) << "a second call closes it";
}

TEST_F(Commands, AlignAndZOrderAreOneStepOnTheSelection) {
  t_jbox *a = box("@patching_rect 40 10 50 20"), *b = box("@patching_rect 100 60 50 20");
  v_ = make_unlocked_view();
  select({a, b});
  // Boxes line up on the leftmost edge, here a's at 40, and their heights stay as they are.
  s().menu_align_specific(gensym("align_left"));
  deliver();
  EXPECT_EQ(rect_of(b).x, 40);
  EXPECT_EQ(rect_of(b).y, 60);
  jpatchercontroller_undo(controller());
  EXPECT_EQ(rect_of(b).x, 100);
  select({a});
  s().menu_bringtofront();
  deliver();
  // The patcher's list runs from back to front, so moving a to the front leaves b as the first
  // object.
  EXPECT_EQ(jpatcher_get_firstobject(&p_->p_ob), &b->b_ob) << "a went to the front";
}

// Each command hands its targets to the controller: one step, which undo takes back.
TEST_F(Commands, EachArrangingAndFlagCommandIsOneStepThatUndoTakesBack) {
  // b stands 13 to the right of a, so the cord between them is slanted and lining up connections
  // has something to straighten.
  t_jbox *a = box("@patching_rect 10 10 50 20"), *b = box("@patching_rect 23 100 50 20");
  t_jbox *c = box("@patching_rect 300 300 50 20");
  t_jbox *shown = box("@patching_rect 400 10 50 20 @presentation 1 @presentation_rect 10 10 50 20");
  t_jbox *deaf = box("@patching_rect 400 60 50 20 @ignoreclick 1");
  t_jbox *behind = box("@patching_rect 400 110 50 20 @background 1");
  t_object *wide = test_json::objectbox(p_, "+ 1", "400,160,200,22");
  t_jpatchline *ab = cord(a, 0, b, 0), *bc = cord(b, 0, c, 0), *ac = cord(a, 0, c, 0);
  v_ = make_unlocked_view();
  deliver();
  // The points (30, 150) and (320, 150) give the cord from b to c two bends for the remove
  // segments row.
  t_atom corners[4];
  atom_setfloat(&corners[0], 30);
  atom_setfloat(&corners[1], 150);
  atom_setfloat(&corners[2], 320);
  atom_setfloat(&corners[3], 150);
  object_attr_setvalueof(bc, gensym("midpoints"), 4, corners);
  auto depth = [&](t_jbox *box) {  // the box's place in the drawing order, from the back
    int k = 0;
    for (t_object *o = jpatcher_get_firstobject(&p_->p_ob); o && o != &box->b_ob; o = jbox_get_nextobject(o)) k++;
    return k;
  };
  // Taken once before the loop. They stay valid for later rows because each row is undone before
  // the next begins.
  const int cdepth = depth(c), bdepth = depth(b);
  // Straight means that both ends have the same x; midpoints are not looked at.
  auto straight = [](t_jpatchline *l) {
    double sx, sy, ex, ey;
    jpatchline_get_startpoint(&l->l_ob, &sx, &sy);
    jpatchline_get_endpoint(&l->l_ob, &ex, &ey);
    return sx == ex;
  };
  auto width = [](t_object *box) {
    t_rect r{};
    jbox_get_patching_rect(box, &r);
    return r.width;
  };
  PatcherComponent &v = s();
  struct Case {
    const char *what;
    std::vector<void *> boxes, cords;
    // done reads the objects' state afresh at each call, so the loop can ask the same question
    // before the command, after it and after the undo. Sending to the back has to lower the depth
    // by more than one place, which tells it from sending backward by one.
    std::function<void()> command;
    std::function<bool()> done;
  } cases[] = {
      {"send to back", {c}, {}, [&] { v.menu_sendtoback(); }, [&] { return depth(c) < cdepth - 1; }},
      {"bring forward", {b}, {}, [&] { v.menu_bringforward(); }, [&] { return depth(b) == bdepth + 1; }},
      {"send backward", {c}, {}, [&] { v.menu_sendbackward(); }, [&] { return depth(c) == cdepth - 1; }},
      {"include in the background", {a}, {}, [&] { v.menu_includebg(); }, [&] { return jbox_get_background(&a->b_ob) != 0; }},
      {"exclude from the background", {behind}, {}, [&] { v.menu_excludebg(); },
       [&] { return !jbox_get_background(&behind->b_ob); }},
      {"remove from presentation", {shown}, {}, [&] { v.menu_removefrompresentation(); },
       [&] { return !jbox_get_presentation(&shown->b_ob); }},
      {"respond to clicks", {deaf}, {}, [&] { v.menu_respondtoclick(); }, [&] { return !jbox_get_ignoreclick(&deaf->b_ob); }},
      {"line up connections", {a, b}, {}, [&] { v.menu_lineupconnections(); }, [&] { return straight(ab); }},
      {"route", {}, {ac}, [&] { v.menu_route(); }, [&] { return jpatchline_get_nummidpoints(&ac->l_ob) > 0; }},
      {"remove segments", {}, {bc}, [&] { v.menu_removesegments(); },
       [&] { return jpatchline_get_nummidpoints(&bc->l_ob) == 0; }},
      {"fix width", {wide}, {}, [&] { v.menu_fixwidth(); }, [&] { return width(wide) < 200; }},
  };
  for (const Case &k : cases) {
    select(k.boxes, k.cords);
    // If the state held already, a command that does nothing would pass. ASSERT ends the test
    // here, because the rows that follow assume that the earlier ones were undone.
    ASSERT_FALSE(k.done()) << k.what << ": already so before the command";
    k.command();
    deliver();
    EXPECT_TRUE(k.done()) << k.what;
    EXPECT_TRUE(jpatchercontroller_canundo(controller())) << k.what;
    jpatchercontroller_undo(controller());
    deliver();
    EXPECT_FALSE(k.done()) << k.what << ": undo takes it back";
    // One undo has to empty the history. This also needs the setup above to have left no step
    // behind.
    EXPECT_FALSE(jpatchercontroller_canundo(controller())) << k.what << ": one step";
  }
  select({});
  // Runs the whole table again without a selection; not one of the commands may open a step.
  for (const Case &k : cases) k.command();
  EXPECT_FALSE(jpatchercontroller_canundo(controller())) << "nothing selected: no step";
}

TEST_F(Commands, BringForwardIsOffWhenEveryBoxIsSelectedWhateverTheBoxesAnswer) {
  cmdbox *a = cmd("@patching_rect 10 10 50 20"), *b = cmd("@patching_rect 10 60 50 20");
  v_ = make_unlocked_view();
  // With a box left unselected, the class's own yes counts. With both selected there is nothing to
  // pass, so the view refuses without regard to that answer, and an empty selection has nothing to
  // move.
  select({a});
  EXPECT_TRUE(s().canAnySelectedMoveForward());
  select({a, b});
  EXPECT_FALSE(s().canAnySelectedMoveForward());
  select({});
  EXPECT_FALSE(s().canAnySelectedMoveForward());
}

TEST_F(Commands, HideShowAndPresentationGoToBoxesAndCords) {
  t_jbox *a = box("@patching_rect 10 10 50 20"), *b = box("@patching_rect 10 60 50 20");
  t_jpatchline *l = cord(a, 0, b, 0);
  v_ = make_unlocked_view();
  deliver();
  // A box and a cord are selected together, so hiding and showing have to reach both kinds in one
  // call.
  select({a}, {l});
  s().menu_hide();
  EXPECT_TRUE(jbox_get_hidden(&a->b_ob));
  EXPECT_TRUE(jpatchline_get_hidden(&l->l_ob));
  s().menu_show();
  EXPECT_FALSE(jbox_get_hidden(&a->b_ob));
  EXPECT_FALSE(jpatchline_get_hidden(&l->l_ob));
  s().menu_addtopresentation();
  EXPECT_TRUE(jbox_get_presentation(&a->b_ob));
  s().menu_ignoreclick();
  EXPECT_TRUE(jbox_get_ignoreclick(&a->b_ob));
  // b was never selected, so its flag shows that the command kept to the selection.
  EXPECT_FALSE(jbox_get_ignoreclick(&b->b_ob));
}

// ---- Appearance --------------------------------------------------------------------------

TEST_F(Commands, PaletteColourGoesStraightToTheObjectsAndIndexOneRestoresTheDefault) {
  // One box class without a default colour, one with, and a cord: the three ways in which the
  // default can be found are all in one selection.
  cmdbox *a = cmd("@patching_rect 10 10 50 20");
  cmdbox *tinted = cmd("@patching_rect 100 10 50 20", "cmdtest_tinted");
  t_jbox *src = box("@patching_rect 10 100 50 20"), *dst = box("@patching_rect 10 200 50 20");
  t_jpatchline *l = cord(src, 0, dst, 0);
  v_ = make_unlocked_view();
  deliver();
  select({a, tinted}, {l});
  s().menu_wcolor(4);
  t_jrgba got{};
  jbox_get_color(&a->b.b_ob, &got);
  EXPECT_EQ(get_boxcolor_index_from_jrgba(&got), 2) << "palette entry index - 2";
  jbox_get_color(&tinted->b.b_ob, &got);
  EXPECT_EQ(get_boxcolor_index_from_jrgba(&got), 2);
  jpatchline_get_color(&l->l_ob, &got);
  EXPECT_EQ(get_boxcolor_index_from_jrgba(&got), 2);
  // The colour is set on the objects directly and not through the controller, so there is no step
  // to take back.
  EXPECT_EQ(jpatchercontroller_canundo(controller()), 0) << "not an undoable step";

  const t_jrgba black{0, 0, 0, 1}, tint{0.25, 0.5, 0.75, 1};
  struct Item {
    const char *what;
    t_object *o;
    bool cord;
    t_jrgba expected;
  } items[] = {{"a box whose class has no default colour: opaque black", &a->b.b_ob, false, black},
               {"a box whose class has a default colour: that colour", &tinted->b.b_ob, false, tint},
               {"a cord (its class has no default colour): opaque black", &l->l_ob, true, black}};
  // An index of 2 or less restores the default, not just 1: palette entries start above that, as
  // entry = index - 2 shows.
  for (long index : {1L, 2L, 0L, -5L}) {
    // Gives the objects a palette colour before each index, so a restoring call that did nothing
    // would be seen and not hidden by the round before.
    s().menu_wcolor(7);
    s().menu_wcolor(index);
    for (const Item &k : items) {
      // Cleared for each item, so a getter that fails can't pass with the colour of the item
      // before.
      got = t_jrgba{};
      if (k.cord) jpatchline_get_color(k.o, &got);
      else jbox_get_color(k.o, &got);
      EXPECT_TRUE(jrgba_compare(&got, &k.expected))
          << "index " << index << ", " << k.what << ": " << got.red << " " << got.green << " " << got.blue << " "
          << got.alpha;
    }
  }
  EXPECT_EQ(jpatchercontroller_canundo(controller()), 0);
}

TEST_F(Commands, TheFontPanelTargetsTheSelectionElseThePatcher) {
  t_jbox *a = box("@patching_rect 10 10 50 20");
  v_ = make_unlocked_view();
  ASSERT_NE(fontpanel_getinstance(), nullptr);
  t_object **targets = nullptr;
  // Called before anything is selected, so the target has to fall back to the patcher.
  s().menu_showfontpanel();
  ASSERT_EQ(fontpanel_gettargets(&targets), 1);
  EXPECT_EQ(targets[0], (t_object *)p_) << "nothing selected: the patcher";
  EXPECT_EQ(fontpanel_getwindow(), v_);
  select({a});
  // The panel takes its targets when it is shown, so the command is sent again after the selection
  // changes.
  s().menu_showfontpanel();
  ASSERT_EQ(fontpanel_gettargets(&targets), 1);
  EXPECT_EQ(targets[0], (t_object *)a);
  // The system panel itself shows only on a display; hidden it stays hidden.
  s().menu_hidefontpanel();
  EXPECT_FALSE(fontpanel_isvisible());
}

TEST_F(Commands, FontGoesToEachSelectedBoxAndThePopUpGetsCordsFirst) {
  cmdbox *a = cmd("@patching_rect 10 10 50 20"), *b = cmd("@patching_rect 10 100 50 20");
  t_jpatchline *l = cord(box("@patching_rect 200 10 50 20"), 0, box("@patching_rect 200 100 50 20"), 0);
  v_ = make_unlocked_view();
  deliver();
  select({a});
  // Size comes first, then face, as the bfont method takes them. b isn't selected and must keep
  // its 0.
  s().menu_font(14, 2);
  EXPECT_EQ(a->fontsize, 14);
  EXPECT_EQ(a->fontface, 2);
  EXPECT_EQ(b->fontsize, 0);
  select({a, b}, {l});
  s().menu_colorpopup();
  t_object *pop = colorpopup_latest();
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(colorpopup_getview(pop), v_);
  t_object *objects[3] = {};
  // Two boxes and one cord make three objects, which just fill the array.
  ASSERT_EQ(colorpopup_getobjects(pop, objects, 3), 3);
  EXPECT_EQ(objects[0], &l->l_ob) << "cords first";
  // Changing the selection already closes the first pop-up, so a null here also shows that the
  // command made no new one.
  select({});
  s().menu_colorpopup();
  EXPECT_EQ(colorpopup_latest(), nullptr) << "the selection change ends the pop-up; nothing selected makes none";
}

TEST_F(Commands, LayerAndConnectionTogglesFollowTheirWish) {
  v_ = make_unlocked_view();
  // A view starts with its background shown, so the first call of this toggle hides it and the
  // second brings it back.
  s().menu_showbg();
  EXPECT_FALSE(s().getBackgroundVisible());
  s().menu_showbg();
  EXPECT_TRUE(s().getBackgroundVisible());
  s().menu_hideforeground();
  EXPECT_FALSE(s().getForegroundVisible());
  s().menu_hideobjectconnections();
  EXPECT_FALSE(s().getConnectionsVisible());
  // The wish and the layer are checked apart: the flag says what was asked for, the layer what is
  // drawn.
  EXPECT_FALSE(s().cordLayer->isVisible());
  s().menu_showobjectconnections();
  EXPECT_TRUE(s().cordLayer->isVisible());
  // The old value is kept because the command flips the lock, whichever way it stood.
  const char locked = jpatcher_get_bglocked(&p_->p_ob);
  s().menu_lockbg();
  EXPECT_NE(jpatcher_get_bglocked(&p_->p_ob), locked);
}

// ---- Cords and watchpoints -------------------------------------------------------------------

TEST_F(Commands, AWatchpointOnTwoCordsIsOneStepAndDisablingKeepsTheIds) {
  t_jbox *a = box("@patching_rect 10 10 50 20"), *b = box("@patching_rect 10 100 50 20");
  t_jbox *c = box("@patching_rect 200 100 50 20");
  t_jpatchline *l1 = cord(a, 0, b, 0), *l2 = cord(a, 0, c, 0);
  v_ = make_unlocked_view();
  deliver();
  select({}, {l1, l2});
  // Mode 3 joins watch (1) and break (2). Both cords get the same mode but ids of their own.
  s().menu_addwiretap(3);
  EXPECT_EQ(undoname(), "Add Watchpoint/Breakpoint");
  const std::vector<t_qor_int> t1 = tap(l1), t2 = tap(l2);
  EXPECT_GT(t1[0], 0);
  EXPECT_GT(t2[0], 0);
  EXPECT_NE(t1[0], t2[0]);
  EXPECT_EQ(t1[1], 3);
  EXPECT_EQ(t2[1], 3);
  EXPECT_EQ(s().wiretapcount(), 2);
  // Disabling sets the mode to 0 and leaves the id, so the cords still count as having watchpoints
  // while none of them is active.
  s().menu_disablewiretap();
  EXPECT_EQ(tap(l1), (std::vector<t_qor_int>{t1[0], 0})) << "the id stays";
  EXPECT_EQ(tap(l2), (std::vector<t_qor_int>{t2[0], 0}));
  const t_pvselinfo i = info();
  EXPECT_EQ(i.wiretapcords, 2);
  EXPECT_EQ(i.activewiretaps, 0);
  // The first undo takes back the disabling and the second the adding, so two steps cover both
  // cords.
  jpatchercontroller_undo(controller());
  jpatchercontroller_undo(controller());
  EXPECT_EQ(tap(l1), (std::vector<t_qor_int>{0, 0})) << "one step took both watchpoints back";
  EXPECT_EQ(tap(l2), (std::vector<t_qor_int>{0, 0}));
}

TEST_F(Commands, EachWatchpointModeIsAStepNamedForItAndRemovingIsModeZero) {
  t_jbox *a = box("@patching_rect 10 10 50 20"), *b = box("@patching_rect 10 100 50 20");
  t_jpatchline *l = cord(a, 0, b, 0);
  v_ = make_unlocked_view();
  deliver();
  select({}, {l});
  // The mode is a pair of bits, 1 for watching and 2 for breaking, and the step's name follows
  // from it.
  const struct {
    long mode;
    const char *step;
  } cases[] = {{1, "Add Watchpoint"}, {2, "Add Breakpoint"}, {3, "Add Watchpoint/Breakpoint"}};
  for (const auto &k : cases) {
    s().menu_addwiretap(k.mode);
    EXPECT_EQ(undoname(), k.step);
    EXPECT_EQ(tap(l)[1], k.mode) << k.step;
    const t_pvselinfo i = info();
    EXPECT_EQ(i.monitorwiretaps, k.mode & 1) << k.step;
    // Masking with 2 gives 0 or 2, so it is turned into a count of one cord; masking with 1 above
    // already gives 0 or 1.
    EXPECT_EQ(i.breakwiretaps, (k.mode & 2) ? 1 : 0) << k.step;
    EXPECT_EQ(i.activewiretaps, 1) << k.step;
    // Removing clears the id as well as the mode, unlike disabling, so each round starts from a
    // bare cord.
    s().menu_removewiretap();
    EXPECT_EQ(undoname(), "Remove Watchpoint");
    EXPECT_EQ(tap(l), (std::vector<t_qor_int>{0, 0})) << k.step;
  }
  select({});
  s().menu_addwiretap(1);
  // The last step of the loop is still on top, so an "Add Watchpoint" step for an empty selection
  // would show here.
  EXPECT_EQ(undoname(), "Remove Watchpoint") << "no cord selected: no step";
}

TEST_F(Commands, RemoveAllWatchpointsClearsEveryCordAndWithoutCordsIsNoStep) {
  box("@patching_rect 10 10 50 20");
  v_ = make_unlocked_view();
  s().menu_removeallwiretaps();
  EXPECT_EQ(jpatchercontroller_canundo(controller()), 0) << "an empty step is dropped";
  object_free(v_);
  // Set to null at once, so that TearDown doesn't free the view again if something fails before
  // the next one is made.
  v_ = nullptr;

  t_jbox *a = box("@patching_rect 10 100 50 20"), *b = box("@patching_rect 10 200 50 20");
  t_jpatchline *l = cord(a, 0, b, 0);
  v_ = make_unlocked_view();
  deliver();
  select({}, {l});
  s().menu_addwiretap(1);
  // Emptied on purpose: this command goes over the patcher's cords and must not depend on the
  // selection.
  select({});
  s().menu_removeallwiretaps();
  EXPECT_EQ(tap(l), (std::vector<t_qor_int>{0, 0}));
  EXPECT_EQ(undoname(), "Remove All Watchpoints");
  EXPECT_EQ(s().wiretapcount(), 0);
}

TEST_F(Commands, DisablingCordsIsOneStepNamedForIt) {
  t_jbox *a = box("@patching_rect 10 10 50 20"), *b = box("@patching_rect 10 100 50 20");
  t_jpatchline *l = cord(a, 0, b, 0);
  v_ = make_unlocked_view();
  deliver();
  select({}, {l});
  // The command takes whether the cord is enabled, while the attribute holds the opposite, so
  // false has to give 1.
  s().menu_lineenable(false);
  EXPECT_EQ(object_attr_getlong(l, gensym("disabled")), 1);
  EXPECT_TRUE(jpatchercontroller_canundo(controller()));
  s().menu_lineenable(true);
  EXPECT_EQ(object_attr_getlong(l, gensym("disabled")), 0);
}

// ---- Help, reference, query and objects --------------------------------------------------------

TEST_F(Commands, AQueryWhileEditingSearchesForTheClassNameAlone) {
  // The name is followed by arguments, so the test can see that the search stops at the first
  // space.
  t_object *b = test_json::objectbox(p_, "metro 1 2", "10,10,80,22");
  v_ = make_unlocked_view();
  EXPECT_EQ(s().editBoxClassName(1024), "");
  std::vector<std::string> query;
  auto *app = (browserapp *)object_alloc(browserapp_class());
  app->query = &query;
  t_object *saved = gensym("qor")->s_thing;
  gensym("qor")->s_thing = &app->ob;
  s().menu_queryselected();
  EXPECT_TRUE(query.empty()) << "nothing selected, nothing edited: no search";
  s().beginEditBox(b, nullptr);
  EXPECT_EQ(s().editBoxClassName(1024), "metro");
  // Room for 4 holds three characters and the closing zero.
  EXPECT_EQ(s().editBoxClassName(4), "met") << "copied into the room given";
  s().menu_queryselected();
  gensym("qor")->s_thing = saved;
  object_free(app);
  EXPECT_EQ(query, (std::vector<std::string>{"@default_query", "ezquery text contains metro"}))
      << "the text before the first space is searched";
  s().endEditBox();
}

TEST_F(Commands, AQueryWithASelectionGoesToEachSelectedBox) {
  cmdbox *a = cmd("@patching_rect 10 10 50 20"), *b = cmd("@patching_rect 10 100 50 20");
  v_ = make_unlocked_view();
  select({a});
  s().menu_queryselected();
  EXPECT_EQ(a->queries, 1);
  // The question goes to the selected box's own openquery method, and the other box must not hear
  // of it.
  EXPECT_EQ(b->queries, 0);
}

TEST_F(Commands, TheInspectorCommandsHandTheSelectedBoxesToTheView) {
  box("@id a @patching_rect 10 10 50 20");
  box("@id b @patching_rect 10 100 50 20");
  box("@id c @patching_rect 10 200 50 20");
  std::vector<std::string> inspected;
  // The view passes inspector requests to its owner, so the test sets an owner that writes them
  // down.
  auto *o = (explorerowner *)object_alloc(explorerowner_class());
  o->inspected = &inspected;
  v_ = make_unlocked_view();
  object_attr_setobj(v_, gensym("owner"), &o->ob);
  auto *p = &p_->p_ob;
  // Boxes a and c leave b out between them, so the ids show both the choice and the order.
  select({jpatcher_getboxfromid(p, gensym("a")), jpatcher_getboxfromid(p, gensym("c"))});
  s().menu_dialog(false);
  EXPECT_EQ(inspected, (std::vector<std::string>{"inspector", "a", "c"}));
  s().menu_dialog(true);
  EXPECT_EQ(inspected, (std::vector<std::string>{"nameinspector", "a", "c"}));
  // Without this the list from the call before would still be there and hide that no message was
  // sent.
  inspected.clear();
  select({});
  s().menu_dialog(false);
  EXPECT_TRUE(inspected.empty()) << "nothing selected: no inspector";
  // The view must let go of the owner before the owner is freed, as the view lives on until
  // TearDown.
  object_attr_setobj(v_, gensym("owner"), nullptr);
  object_free(o);
}

TEST_F(Commands, TriggerReferenceSendsReferenceToEachSelectedBox) {
  cmdbox *a = cmd("@patching_rect 10 10 50 20"), *b = cmd("@patching_rect 10 100 50 20");
  v_ = make_unlocked_view();
  select({a});
  // Sent as a message to the view instead of a call on its surface, so this covers the view's own
  // method as well.
  object_method(v_, gensym("triggerreference"));
  EXPECT_EQ(a->references, 1);
  EXPECT_EQ(b->references, 0);
}

TEST_F(Commands, HelpItemsNameTheSelectedObjectOrTheEditedClass) {
  // Looked up first, so a second run in the same process uses the command that is already there.
  t_jcommand *help = jcommand_lookup(gensym("cmdtest_reference"));
  if (!help) help = jcommand_new(gensym("cmdtest_reference"), gensym("Reference"), gensym("window"));
  t_jm *menu = jm_new("Help");
  jmenu_add(menu, help);
  t_object *metro = test_json::objectbox(p_, "metro 10", "10,10,80,22");
  t_object *plus = test_json::objectbox(p_, "+ 1", "10,100,80,22");
  v_ = make_unlocked_view();
  auto *x = (t_patcherview *)v_;
  // Like updating the undo item, this returns whether the item is enabled and rewrites its text,
  // so the text is read after each call.
  EXPECT_EQ(patcherview_helpitem_enable(x, help->name, "Reference"), 0);
  EXPECT_STREQ(jm_gettext(menu, 1), "Reference");
  select({metro});
  EXPECT_EQ(patcherview_helpitem_enable(x, help->name, "Reference"), 1);
  EXPECT_STREQ(jm_gettext(menu, 1), "Open metro Reference");
  // Two boxes leave no single object to name, so the item is off.
  select({metro, plus});
  EXPECT_EQ(patcherview_helpitem_enable(x, help->name, "Reference"), 0);
  select({});
  // With nothing selected, the class name comes from the box being edited.
  s().beginEditBox(plus, nullptr);
  EXPECT_EQ(patcherview_helpitem_enable(x, help->name, "Reference"), 1);
  EXPECT_STREQ(jm_gettext(menu, 1), "Open + Reference");
  s().endEditBox();
  object_free(menu);
}

TEST_F(Commands, TheHelpPopOverNamesTheBoxOrTheGivenNameAndNeedsOne) {
  t_jbox *b = box("@patching_rect 10 10 50 20");
  v_ = make_unlocked_view();
  char own[512] = "";
  // Asks the box for its own help name, which a null name below must lead to.
  jbox_get_helpname_for_namespace(b, gensym("box"), own, sizeof own);
  ASSERT_NE(own[0], 0);
  const struct {
    const char *given, *helpname;
  } cases[] = {{nullptr, own}, {"cmdtest_given", "cmdtest_given"}};
  for (const auto &k : cases) {
    s().openHelpPopover(&b->b_ob, k.given, gensym("box"));
    t_helpover *over = helpover_latest();
    ASSERT_NE(over, nullptr) << k.helpname;
    EXPECT_EQ(over->ownerview, v_);
    EXPECT_EQ(over->name_space, gensym("box"));
    EXPECT_EQ(over->box, &b->b_ob);
    EXPECT_STREQ(over->name->s_name, k.helpname);
    EXPECT_STREQ(over->description, "no ref available") << "no reference page for it";
    object_free(over);
  }
  // Compared with what was there before and not with null, as a pop-over from elsewhere may be the
  // latest.
  t_helpover *before = helpover_latest();
  s().openHelpPopover(&b->b_ob, "", gensym("box"));
  EXPECT_EQ(helpover_latest(), before) << "an empty help name: no pop-over";
}

TEST_F(Commands, AContextAnswerBeyondTheArrayIsCutToIt) {
  cmdbox *a = cmd("@patching_rect 10 10 50 20"), *b = cmd("@patching_rect 10 100 50 20");
  v_ = make_unlocked_view();
  t_jcommand *items = jcommand_new(gensym("cmdtest_contextitems"), gensym("Items"), gensym("window"));
  t_jm *menu = jm_new("Items");
  struct Case {
    t_qor_int answer;
    int items;
  } cases[] = {{3, 3}, {0, 0}, {-4, 0}, {300, 256}};
  // The answer is the box's claim, which the view must not take at its word: 300 is cut to the 256
  // entries of its array, because the box filled no more, and -4 counts as none.
  for (const Case &k : cases) {
    // Emptied for each row, so the count is of this row's items alone.
    jmenu_clearitems(menu);
    a->contextanswer = k.answer;
    select({a});
    s().listboxcontext((t_object *)menu, (t_object *)items);
    EXPECT_EQ(jm_itemcount(menu), k.items) << k.answer;
  }
  jmenu_clearitems(menu);
  // a still claims 300 items from the last row, so the 0 comes from there being two boxes and not
  // from an empty answer.
  select({a, b});
  s().listboxcontext((t_object *)menu, (t_object *)items);
  EXPECT_EQ(jm_itemcount(menu), 0) << "two boxes: nothing";
  object_free(menu);
  object_free(items);
}

TEST_F(Commands, TheObjectPaletteAsksTheViewForTheExplorerAtTheCanvasPoint) {
  auto *o = (explorerowner *)object_alloc(explorerowner_class());
  v_ = make_unlocked_view();
  object_attr_setobj(v_, gensym("owner"), &o->ob);
  const struct {
    bool snap;
    double x, y;
  } cases[] = {{false, 52, 37}, {true, 45, 30}};
  for (const auto &k : cases) {
    // With the grid on, (52, 37) moves to (45, 30), both multiples of 15; with it off the point
    // arrives as it was.
    object_attr_setchar(v_, gensym("gridsnap"), k.snap ? 1 : 0);
    s().showObjectPalette(canvas_event(s(), s().getWorld(), 52, 37));
    EXPECT_NEAR(o->x, k.x, 0.5) << k.snap;
    EXPECT_NEAR(o->y, k.y, 0.5) << k.snap;
  }
  EXPECT_EQ(o->calls, 2);
  object_attr_setobj(v_, gensym("owner"), nullptr);
  object_free(o);
}

TEST_F(Commands, CanEditNeedsAWindowAndAnEditablePatcher) {
  v_ = make_unlocked_view();
  // The fixture's view stands on its own, so the command is refused although the view is unlocked.
  EXPECT_EQ(patcherview_canedit((t_patcherview *)v_), 0) << "no window holds this view";
  EXPECT_EQ(patcherview_canedit(nullptr), 0);
}

// ---- Registration ----------------------------------------------------------------------------

t_qor_err cmdtest_on(t_patcherview *, t_symbol *, long, t_atom *, t_atom *rv) {
  atom_setlong(rv, 1);
  return QOR_ERR_NONE;
}
// Answers 2 where its counterpart answers 1, so the returned atom tells which of the pair ran.
t_qor_err cmdtest_off(t_patcherview *, t_symbol *, long, t_atom *, t_atom *rv) {
  atom_setlong(rv, 2);
  return QOR_ERR_NONE;
}
// Always says yes, so a 0 for the other name of the pair has to mean that no enabler was asked.
t_qor_int cmdtest_enabled(t_patcherview *, t_symbol *) { return 1; }

// A window stand-in whose "assoc" names its main view.
struct holder {
  t_object ob;
  // The holder doesn't own this object, and the test points it at different things without freeing
  // any.
  t_object *assoc;
};
t_class *holder_class() {
  static t_class *c = [] {
    t_class *k = class_new("cmdtest_holder", nullptr, nullptr, sizeof(holder), nullptr, 0);
    // Exposed as an attribute because the view reads the holder's main view by that name and knows
    // nothing of this struct.
    class_addattr(k, attr_offset_new("assoc", gensym("object"), 0, nullptr, nullptr, offsetof(holder, assoc)));
    return k;
  }();
  return c;
}
// Command handlers have a set signature with no room for test data, so the view that ran one is
// noted here. It has to be cleared before each run.
t_patcherview *s_ranon = nullptr;
t_qor_err cmdtest_record(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  s_ranon = x;
  return QOR_ERR_NONE;
}

TEST_F(Commands, AFlaggedCommandActsOnTheWindowsMainView) {
  t_class *c = class_findbyname(gensym("nobox"), gensym("patcherview"));
  ASSERT_NE(c, nullptr);
  // The two commands share a handler and differ in the flag alone, so any difference in the target
  // comes from the flag.
  patcherview_addcommand(c, QOR_METHOD(cmdtest_record), nullptr, "cmdtest_onmain", QOR_COMMAND_ONMAINVIEW);
  patcherview_addcommand(c, QOR_METHOD(cmdtest_record), nullptr, "cmdtest_onthis", 0);
  v_ = make_unlocked_view();
  t_object *main = make_view();
  auto *h = (holder *)object_alloc(holder_class());
  auto *x = (t_patcherview *)v_;
  const struct {
    const char *what;
    t_object *assoc;
    const char *command;
    t_patcherview *target;
  } cases[] = {
      {"flagged, with a main view", main, "cmdtest_onmain", (t_patcherview *)main},
      {"not flagged", main, "cmdtest_onthis", x},
      {"flagged, the holder names no view", nullptr, "cmdtest_onmain", x},
      {"flagged, the holder names a patcher", &p_->p_ob, "cmdtest_onmain", x},
  };
  // The field is set directly, which spares the test a real window.
  x->v_holder = &h->ob;
  for (const auto &k : cases) {
    h->assoc = k.assoc;
    // The lookup and the real run are checked separately: the first says where the command should
    // go, the second that the handler was given that view.
    EXPECT_EQ(patcherview_targetforcommand(x, gensym(k.command)), k.target) << k.what;
    s_ranon = nullptr;
    patcherview_command(x, gensym(k.command), 0, nullptr);
    EXPECT_EQ(s_ranon, k.target) << k.what << ": the handler ran there";
  }
  // Cleared before the holder is freed, which also gives the last case: a flagged command with no
  // holder stays on this view.
  x->v_holder = nullptr;
  EXPECT_EQ(patcherview_targetforcommand(x, gensym("cmdtest_onmain")), x) << "no holder: this view";
  object_free(h);
  object_free(main);
}

TEST_F(Commands, AnInvertablePairRegistersBothNamesAndOnlyTheFirstHasAnEnabler) {
  t_class *c = class_findbyname(gensym("nobox"), gensym("patcherview"));
  ASSERT_NE(c, nullptr);
  // The enabler is tied to the first name. The second therefore answers 0 below, though its
  // command still runs.
  patcherview_addinvertablecommand(c, QOR_METHOD(cmdtest_on), QOR_METHOD(cmdtest_off), QOR_METHOD(cmdtest_enabled),
                                   "cmdtest_showthing", "cmdtest_hidething", 0);
  v_ = make_unlocked_view();
  t_atom rv;
  // Set to 0 first, so the 1 that follows can only have come from the handler.
  atom_setlong(&rv, 0);
  EXPECT_EQ(object_handlecommand(v_, gensym("cmdtest_showthing"), 0, nullptr, &rv), QOR_ERR_NONE);
  EXPECT_EQ(atom_getlong(&rv), 1);
  object_handlecommand(v_, gensym("cmdtest_hidething"), 0, nullptr, &rv);
  EXPECT_EQ(atom_getlong(&rv), 2);
  EXPECT_EQ(patcherview_updatecommand((t_patcherview *)v_, gensym("cmdtest_showthing")), 1);
  EXPECT_EQ(patcherview_updatecommand((t_patcherview *)v_, gensym("cmdtest_hidething")), 0);
}

}  // namespace
}  // namespace view_test
