// Inserting boxes into a view's patcher, the explorer's replace request, the
// parent list, port items, file choices and help-patcher reference names.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/objects/dictionary.h"
#include "docs/objectpalette.h"
#include "patcher/jbox_assist.h"
#include "patcherview/patcherview_enumerate.h"
#include "patcherview/patcherview_hooks.h"
#include "patcherview/patcherview_insert.h"
#include "patcherview/patcherview_messages.h"
#include "ui/jmenu.h"
#include "view_fixture.h"

namespace {

using view_test::ViewTest;

// An interface class whose inlets answer assistance, and whose drag target
// (the box) takes "openfile".
void assisting_assist(cord_test::cordbox *, void *, t_qor_int kind, t_qor_int n, char *text) {
  // Kind 1 is an inlet. The first inlet's text holds a colon of its own and the second has none,
  // so a test can tell whether just the description's colon is cut or one too many.
  std::snprintf(text, QOR_ASSIST_CLASS_TEXT_SIZE, "%s", kind == 1 ? (n == 0 ? "left: bang" : "no colon here") : "out");
}
// The list lives in a function static and outlasts a test, so a test that reads it has to clear it
// first.
std::vector<std::string> &opened() {
  static std::vector<std::string> v;
  return v;
}
void assisting_openfile(cord_test::cordbox *, t_symbol *s, long ac, t_atom *av) {
  // Records the selector and the file name as one string, such as "openfile song.aif". A call with
  // no argument or several is recorded with "?" and so fails the comparison.
  opened().push_back(std::string(s->s_name) + " " + (ac == 1 ? atom_getsym(av)->s_name : "?"));
}
void ui_class() {
  // SetUp calls this before every test, but the static's initialiser runs once per process, so the
  // class is registered a single time.
  static t_class *c = [] {
    t_class *k = class_new("inserttest_ui", M(cord_test::cordbox_new), M(cord_test::cordbox_free),
                           sizeof(cord_test::cordbox), nullptr, A_GIMME, 0);
    jbox_initclass(k, 0);
    class_addmethod(k, M(assisting_assist), "assist", A_CANT, 0);
    class_addmethod(k, M(assisting_openfile), "openfile", A_GIMME, 0);
    class_set_ui(k);
    class_register(gensym("box"), k);
    return k;
  }();
  (void)c;
}

class InsertTest : public ViewTest {
 protected:
  // The base fixture comes first because the view is made on the patcher it provides.
  void SetUp() override {
    ViewTest::SetUp();
    ui_class();
    v_ = make_unlocked_view();
  }
  void TearDown() override {
    // Some tests set this global to 1. Without the reset the setting would carry over into
    // whatever test runs next.
    g_explorer_createobjectbox = 0;
    // The view goes before the base fixture's teardown, while the patcher it shows is still there.
    object_free(v_);
    ViewTest::TearDown();
  }
  t_patcherview *view() { return (t_patcherview *)v_; }
  // Collects the boxes in the patcher's own list order. The pointers are a snapshot: committing an
  // edited text can replace a box, so tests call this again after such a step.
  std::vector<t_object *> boxes() {
    std::vector<t_object *> out;
    for (t_object *b = jpatcher_get_firstobject(&p_->p_ob); b; b = jbox_get_nextobject(b)) out.push_back(b);
    return out;
  }
  t_rect rect(t_object *b) {
    t_rect r{0, 0, 0, 0};
    jbox_get_rect_for_view(b, v_, &r);
    return r;
  }
  t_rect visible() {
    t_rect r;
    patcherview_getvisiblecanvasrect(view(), &r);
    return r;
  }
  // Sends the atoms as the message would arrive: a class name, then optionally 1 for a replace
  // request or 0, then optionally x and y. Queued work is delivered before returning, so the
  // result can be checked at once.
  void insertincenter(std::vector<t_atom> atoms) {
    patcherview_insertincenter(view(), (long)atoms.size(), atoms.data());
    deliver();
  }
  static t_atom symbol(const char *s) {
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
  }
  static t_atom number(long n) {
    t_atom a;
    atom_setlong(&a, n);
    return a;
  }
  t_object *v_ = nullptr;
};

// Three insertions at the same middle must not cover one another. With the middle at (cx, cy) the
// boxes land at offsets 0, 20 and 40 in both directions, since a corner already taken pushes the
// next box on by 20.
TEST_F(InsertTest, TheMiddleTwiceLandsTwentyRightAndDownAndFourAtomsAtZeroTakeTheMiddle) {
  double cx = 0, cy = 0;
  patcherview_getcenter(view(), &cx, &cy);
  insertincenter({symbol("nosuchclass")});
  insertincenter({symbol("nosuchclass")});
  insertincenter({symbol("nosuchclass"), number(0), number(0), number(0)});
  // The last inserted object box is still being edited. Its text is committed before the boxes are
  // collected, because the commit may put a new box in its place.
  surface(v_).endEditBox();
  deliver();
  std::vector<t_object *> made = boxes();
  ASSERT_EQ(made.size(), 3u);
  std::vector<std::pair<double, double>> at;
  for (t_object *b : made) at.push_back({rect(b).x, rect(b).y});
  // List order need not be insertion order. Sorting the pairs by x puts the diagonal in sequence,
  // nearest the middle first.
  std::sort(at.begin(), at.end());
  EXPECT_NEAR(at[0].first, cx, 0.01);
  EXPECT_NEAR(at[0].second, cy, 0.01);
  EXPECT_NEAR(at[1].first - at[0].first, 20, 0.01);
  EXPECT_NEAR(at[1].second - at[0].second, 20, 0.01);
  EXPECT_NEAR(at[2].first - at[0].first, 40, 0.01);  // the four atoms' 0 0 is the middle too
  // A name that matches no class still gives an object box, so the tests need no real object
  // behind it.
  for (t_object *b : made) EXPECT_EQ(jbox_get_qorclass(b), gensym("newobj"));
}

TEST_F(InsertTest, APointInsideTheViewIsKeptAndAHeldPointIsMovedOffABox) {
  insertincenter({symbol("nosuchclass"), number(0), number(30), number(40)});
  surface(v_).endEditBox();
  deliver();
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(rect(boxes()[0]).x, 30);
  // The match is on the box's top left corner, not on its area: (30, 40) is found, while (30, 41),
  // one pixel lower, is not.
  EXPECT_EQ(patcherview_hasboxat(view(), 30, 40), 1);
  EXPECT_EQ(patcherview_hasboxat(view(), 30, 41), 0);
  double x = 30, y = 40;
  // The point is changed in place: 30, 40 is held, so it moves by 20 both ways to 50, 60, where no
  // box has its corner.
  EXPECT_EQ(patcherview_adjustinsertpoint(view(), &x, &y), 0);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 60);
}

TEST_F(InsertTest, RecentItemsAreKeptInsideTheVisibleArea) {
  g_explorer_createobjectbox = 1;
  struct Case {
    const char *what;
    double dx, dy, wantdx, wantdy;  // from the visible area's top left; 9999 past its end, -50 its end less 50
  };
  const Case cases[] = {{"left of the view", -100, 30, 0, 30},
                        {"right of the view", 9999, 30, -50, 30},
                        {"above", 60, -5, 60, 0},
                        {"below", 70, 9999, 70, -50}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Read anew for each case, so the expected position is worked out from the area as it stands
    // just before that insertion.
    const t_rect r = visible();
    // Turns a table entry into a coordinate. With a start of 0 and a span of 300, the entry 9999
    // gives 309, just past the end, and -100 gives -100, before the start.
    auto at = [](double start, double span, double d) { return d == 9999 ? start + span + 9 : start + d; };
    // Entries below -1 count back from the far end: with a start of 0 and a span of 300, -50 gives
    // 250. Entries from 0 up count from the start.
    auto want = [](double start, double span, double d) { return d < -1 ? start + span + d : start + d; };
    patcherview_insertrecent(view(), 0, nullptr, at(r.x, r.width, c.dx), at(r.y, r.height, c.dy));
    deliver();
    t_object *target = view()->v_explorertarget;
    ASSERT_NE(target, nullptr);
    EXPECT_NEAR(rect(target).x, want(r.x, r.width, c.wantdx), 0.01);
    EXPECT_NEAR(rect(target).y, want(r.y, r.height, c.wantdy), 0.01);
  }
}

// Covers both outcomes of a replace request. A name that is no interface class opens the target's
// text for editing, and an interface class takes the target's place with a new box.
TEST_F(InsertTest, AReplaceRequestTurnsTheExplorerTargetIntoABoxNamedByTheClass) {
  g_explorer_createobjectbox = 1;
  patcherview_explorer(view(), 100, 80);
  deliver();
  t_object *target = view()->v_explorertarget;
  ASSERT_NE(target, nullptr);
  insertincenter({symbol("nosuchclass"), number(1)});  // not an interface class: edits the target
  ASSERT_NE(surface(v_).getCurrentEditBox(), nullptr);
  EXPECT_EQ(surface(v_).getCurrentEditBox()->getObject(), target);
  EXPECT_EQ(boxes().size(), 1u);
  surface(v_).endEditBox();
  deliver();

  // Ending the edit may have replaced the box the view was pointing at, so the old pointer is
  // dropped and the target is read from the view again.
  target = view()->v_explorertarget;
  if (!target) {  // committing the text made a new box: target it again
    patcherview_explorer(view(), 100, 200);
    deliver();
    target = view()->v_explorertarget;
  }
  ASSERT_NE(target, nullptr);
  // An equal count before and after shows that the target was replaced and that nothing was added
  // beside it.
  const size_t before = boxes().size();
  insertincenter({symbol("inserttest_ui"), number(1)});
  std::vector<t_object *> after = boxes();
  EXPECT_EQ(after.size(), before);
  // The object box's text names an interface class, so the box made from it
  // is of that class.
  bool named = false, gone = true;
  // The old target may have been freed by now, so its pointer is compared with those in the list
  // and never followed.
  for (t_object *b : after) {
    if (b == target) gone = false;
    if (jbox_get_qorclass(b) == gensym("inserttest_ui")) named = true;
  }
  EXPECT_TRUE(gone);
  EXPECT_TRUE(named);
  // The symbol must not stay bound to an object once the insertion is over.
  EXPECT_EQ(gensym("#D")->s_thing, nullptr);
}

TEST_F(InsertTest, BoxesAtARectangleAndFromTextAreInsertedAsOneUndoableStep) {
  const t_rect r{20, 30, 70, 40};
  // The trailing text carries further attributes for the new box; the three outlets checked below
  // come from it.
  patcherview_insertobjwithrect(view(), gensym("inserttest_ui"), &r, "@test_outlets 3");
  deliver();
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(jbox_numoutlets((t_jbox *)boxes()[0]), 3);
  EXPECT_EQ(rect(boxes()[0]).width, 70);
  surface(v_).endEditBox();
  t_atom text[2] = {symbol("nosuchclass"), number(5)};
  EXPECT_EQ(patcherview_insertobj(view(), 2, text, 200, 210), 1);
  // With no atoms there is nothing to make: the call answers 0 and adds no box, which the count of
  // 2 below confirms.
  EXPECT_EQ(patcherview_insertobj(view(), 0, nullptr, 200, 210), 0);
  surface(v_).endEditBox();
  deliver();
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_EQ(rect(boxes()[1]).x, 200);
  // One undo takes back the second box, text included, and leaves the first. If the insertion and
  // its text were separate steps, the count would still be 2 here.
  jpatchercontroller_undo(controller());
  deliver();
  EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(InsertTest, AnInsertedObjectBoxStartsInTextEditing) {
  t_dictionary *attributes = dictionary_sprintf("@patching_position 60 70 @qorclass newobj @orderfront 1");
  ASSERT_NE(attributes, nullptr);
  patcherview_doinsert(view(), attributes);
  // The caller keeps ownership of the dictionary across the insertion and frees it afterwards.
  object_free(attributes);
  deliver();
  ASSERT_EQ(boxes().size(), 1u);
  ASSERT_NE(surface(v_).getCurrentEditBox(), nullptr);
  EXPECT_EQ(surface(v_).getCurrentEditBox()->getObject(), boxes()[0]);
}

TEST_F(InsertTest, TheKeyCommandMenuShowsAtAPointInsideTheViewElseNearItsCorner) {
  const t_rect r = visible();
  struct Case {
    double x, y, wantx, wanty;
  };
  // The first point lies inside and is kept. The second is one pixel left of the area, and the
  // third sits exactly at y plus height, which already counts as outside; both fall back to 15
  // right and down of the top left corner.
  const Case cases[] = {{r.x + 40, r.y + 50, r.x + 40, r.y + 50},
                        {r.x - 1, r.y + 50, r.x + 15, r.y + 15},
                        {r.x + 40, r.y + r.height, r.x + 15, r.y + 15}};
  for (const Case &c : cases) {
    double x = c.x, y = c.y;
    patcherview_keycommandpoint(view(), &x, &y);
    EXPECT_EQ(x, c.wantx);
    EXPECT_EQ(y, c.wanty);
  }
}

// ---- Menus ---------------------------------------------------------------------------------

TEST_F(InsertTest, ThreeLevelsDeepListTheTopFirstWithReferencesAndASeparatorLast) {
  // Builds the chain by hand, from the view's patcher up through parent and mid to top, so names
  // and titles can be set freely.
  t_jpatcher *top = jpatcher_new(gensym("jpatcher"), 0, nullptr), *mid = jpatcher_new(gensym("jpatcher"), 0, nullptr),
             *parent = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  // The square brackets are left out of the menu text: "[top]" is listed as "top".
  top->p_name = gensym("[top]");
  mid->p_name = gensym("");
  // With an empty name the title is listed instead, and its brackets go the same way.
  mid->p_title = gensym("[middle title]");
  parent->p_name = gensym("parent");
  mid->p_parentpatcher = &top->p_ob;
  parent->p_parentpatcher = &mid->p_ob;
  p_->p_parentpatcher = &parent->p_ob;
  t_jm *menu = jm_new("parents");
  t_jcommand *command = jcommand_new(gensym("inserttest_openparents"), gensym("Parents"), gensym("window"));
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(v_, gensym("listparents"), menu, command), 1);
  std::vector<std::string> texts;
  std::vector<intptr_t> references;
  // jm_gettext counts items from 1, while the items array counts from 0.
  for (t_qor_int i = 1; i <= menu->count; i++) {
    texts.push_back(jm_gettext(menu, i) ? jm_gettext(menu, i) : "");
    references.push_back(menu->items[i - 1].reference);
  }
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
            (std::vector<std::string>{"top", "middle title", "parent"}));
  // A reference is the number of steps above the immediate parent: parent is 0, the middle one 1
  // and top 2. The menu runs the other way, from the top down.
  EXPECT_EQ(std::vector<intptr_t>(references.begin(), references.begin() + 3), (std::vector<intptr_t>{2, 1, 0}));
  EXPECT_TRUE(menu->items[3].flags & JM_ITEM_SEPARATOR);
  // Unlinking gives the case without parents, which answers 0 and leaves the menu empty. It also
  // keeps the fixture's patcher from pointing at a parent that is freed below.
  p_->p_parentpatcher = nullptr;
  t_jm *none = jm_new("none");
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(v_, gensym("listparents"), none, command), 0);
  EXPECT_EQ(none->count, 0);
  for (t_object *o : {(t_object *)menu, (t_object *)none, &parent->p_ob, &mid->p_ob, &top->p_ob}) object_free(o);
}

TEST_F(InsertTest, PortItemsNumberTheAssistanceText) {
  t_dictionary *d = dictionary_fromtext("@id a @patching_rect 10 10 60 22 @test_inlets 2");
  t_atom a[2];
  atom_setobj(&a[0], p_);
  atom_setobj(&a[1], d);
  auto *ui = (t_object *)object_new_typed(gensym("box"), gensym("inserttest_ui"), 2, a);
  object_free(d);
  ASSERT_NE(ui, nullptr);
  t_qor_int count = 0;
  t_symbol **names = nullptr;
  // The enumeration hands back an array that the caller releases with sysmem_freeptr; the names in
  // it are symbols and are not freed.
  patcherview_connectinlet_enumerate(view(), nullptr, ui, &count, &names, nullptr);
  ASSERT_EQ(count, 2);
  // The assistance text starts with the box's description and a colon: the
  // number takes the description's place.
  char text[QOR_ASSIST_TEXT_SIZE] = "", info[QOR_ASSIST_TEXT_SIZE] = "";
  assist_getstring(ui, 1, 1, text, info);
  EXPECT_STREQ(text, "inserttest_ui: no colon here");
  // The full text is "inserttest_ui: left: bang". Just the part before the first colon gives way
  // to the number, so the second colon survives.
  EXPECT_STREQ(names[0]->s_name, "1: left: bang");
  EXPECT_STREQ(names[1]->s_name, "2: no colon here");
  sysmem_freeptr(names);
  patcherview_enumerateio(view(), ui, &count, &names, nullptr, 2, 0);
  EXPECT_EQ(count, 0);
  object_free(ui);

  // A class without assistance gets texts without a colon: number, colon, blank, text.
  t_jbox *plain = box("@id p @patching_rect 10 60 60 22 @test_outlets 2");
  patcherview_connectoutlet_enumerate(view(), nullptr, &plain->b_ob, &count, &names, nullptr);
  ASSERT_EQ(count, 2);
  for (t_qor_int i = 0; i < 2; i++) {
    assist_getstring(&plain->b_ob, 2, i, text, info);
    ASSERT_EQ(std::strchr(text, ':'), nullptr) << text;
    EXPECT_EQ(std::string(names[i]->s_name), std::to_string(i + 1) + ": " + text);
  }
  sysmem_freeptr(names);
}

TEST_F(InsertTest, AFileChoiceIndexesItsTableOnlyWithinItsLength) {
  t_dictionary *d = dictionary_fromtext("@id a @patching_rect 10 10 60 22");
  t_atom a[2];
  atom_setobj(&a[0], p_);
  atom_setobj(&a[1], d);
  auto *ui = (t_object *)object_new_typed(gensym("box"), gensym("inserttest_ui"), 2, a);
  object_free(d);
  auto *table = (t_symbol **)sysmem_newptrclear(3 * sizeof(t_symbol *));
  // The index counts from 0. The third entry stays null from the cleared allocation and ends the
  // table, so index 1 finds "openfile" and index 2 finds the end.
  table[0] = gensym("openfile"), table[1] = gensym("openfile");
  opened().clear();
  for (long index : {1L, 2L, 7L, -1L}) {
    // The choice arrives as four atoms: the index, the file name, the box to receive the message
    // and the table of message names.
    t_atom av[4];
    atom_setlong(&av[0], index);
    atom_setsym(&av[1], gensym("song.aif"));
    atom_setobj(&av[2], ui);
    atom_setobj(&av[3], (t_object *)table);
    patcherview_objectfiles(view(), nullptr, 4, av);
  }
  EXPECT_EQ(opened(), std::vector<std::string>{"openfile song.aif"});  // 2, 7 and -1 are past the table
  sysmem_freeptr(table);
  object_free(ui);
}

// Stands in for the application's receiver: keeps what "showdoc" was sent.
std::vector<std::string> &docs_shown() {
  static std::vector<std::string> v;
  return v;
}
// Joins the arguments with single blanks, so a call with "metro.qorref.xml" and "reference"
// becomes one line that compares easily.
void docreceiver_showdoc(t_object *, t_symbol *, long ac, t_atom *av) {
  std::string line;
  for (long i = 0; i < ac; i++) line += (i ? " " : "") + std::string(atom_getsym(&av[i])->s_name);
  docs_shown().push_back(line);
}

TEST_F(InsertTest, AHelpPatcherNamesItsReferenceFromTheBaseNameOnly) {
  static t_class *receiver = [] {
    t_class *k = class_new("inserttest_docreceiver", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, M(docreceiver_showdoc), "showdoc", A_GIMME, 0);
    return k;
  }();
  t_object *stand_in = (t_object *)object_alloc(receiver);
  // The application's receiver is found through this symbol. The old binding is saved and put back
  // at the end, since the symbol is shared by the whole process.
  t_object *saved = gensym("qor")->s_thing;
  gensym("qor")->s_thing = stand_in;
  struct Case {
    const char *file;
    const char *name;  // null: refused
  };
  // Folders before the last slash are dropped, then the extension. Names are refused when a
  // backslash remains, when just a dot or nothing is left ("..qorhelp", ".qorhelp"), or when the
  // extension is a different one.
  const Case cases[] = {{"metro.qorhelp", "metro"},
                        {"/some/folder/line.qorhelp", "line"},
                        {"../../etc/passwd.qorhelp", "passwd"},
                        {"a\\..\\b.qorhelp", nullptr},
                        {"..qorhelp", nullptr},
                        {".qorhelp", nullptr},
                        {"plain.qorpat", nullptr},
                        {"", nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    p_->p_filename = gensym(c.file);
    char name[256];
    const bool ok = patcherview_helpclassname(view(), name, sizeof name);
    EXPECT_EQ(ok, c.name != nullptr);
    if (ok && c.name) EXPECT_STREQ(name, c.name);
    docs_shown().clear();
    // The tab's command must agree with the function above: a refused name sends no message at
    // all, rather than one with an empty name.
    patcherview_tab_openreference(view(), nullptr, 0, nullptr);
    const std::vector<std::string> wanted =
        c.name ? std::vector<std::string>{std::string(c.name) + ".qorref.xml reference"} : std::vector<std::string>{};
    EXPECT_EQ(docs_shown(), wanted);
  }
  p_->p_filename = gensym("");
  gensym("qor")->s_thing = saved;
  object_free(stand_in);
}

}  // namespace
