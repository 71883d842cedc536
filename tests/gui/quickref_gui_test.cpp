// The quick-reference menu, the object list and a drop's menu of actions
// shown over a patcher view on the virtual screen: an item picked with the
// pointer, and the patcher's boxes, cords and editor compared afterwards.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "drag_items.h"
#include "internals/builtin_table.h"
#include "core/objects/classfinder.h"
#include "core/objects/dictionary.h"
#include "core/objects/inlet.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/sysmem.h"
#include "patcher/clue.h"
#include "gui_fixture.h"
#include "window_view_fixture.h"
#include "kernel_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jbox_quickref.h"
#include "patcher/jbox_quickref_private.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatcher_drag.h"
#include "patcher/patcher_read.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/textfieldcomponent.h"
#include "patcherview/patcherview.h"
#include "patcher/jdrag.h"
#include "patcher/ui_services.h"
#include "patcher_entry_json.h"

namespace {

using namespace gui_test;

template <typename F>
method M(F f) {
  return QOR_METHOD(f);
}

// The object the menu is about: one labelled attribute and two messages.
struct target {
  // The object header comes first because pointers to this struct are handed to calls such as
  // inlet_new as plain objects.
  t_object ob;
  void *obex;
  // Storage behind the "level" attribute. Nothing here sets it, and the first test looks up an
  // entry reading "(val = 0)", so another starting value would make item_index return -1 there.
  t_qor_int level;
};

// Does nothing when called. The messages bound to it need only exist on the class so that the menu
// has entries for them.
void target_nothing(target *) {}

void *target_new(t_symbol *, long, t_atom *) {
  auto *x = (target *)object_alloc(class_findbyname(gensym("box"), gensym("guiqr")));
  inlet_new(x, nullptr);
  outlet_new(x, nullptr);
  return x;
}

// Boxes the items make, with an outlet to connect.
struct itembox {
  t_jbox b;
  t_symbol *text;
};

// Takes the box's text from the dictionary in the second atom. With fewer than two atoms, no
// object there, or no "text" key, the field stays as it was.
void itembox_text(itembox *x, long argc, t_atom *argv) {
  t_dictionary *d = (argc >= 2 && argv[1].a_type == A_OBJ) ? (t_dictionary *)argv[1].a_w.w_obj : nullptr;
  const char *text = nullptr;
  if (d && !dictionary_getstring(d, gensym("text"), &text) && text) x->text = gensym(text);
}

// One constructor serves both "button" and "message": the class is looked up by the name it was
// called with. The text is read after jbox_new has set up the box and before jbox_ready ends the
// construction.
void *itembox_new(t_symbol *s, long argc, t_atom *argv) {
  auto *x = (itembox *)object_alloc(class_findbyname(gensym("box"), s));
  jbox_new(&x->b, 0, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  outlet_new(x, nullptr);
  itembox_text(x, argc, argv);
  jbox_ready(&x->b);
  return x;
}

void itembox_free(itembox *x) { jbox_free(&x->b); }

void register_classes() {
  // The fixture calls this before every test, while registered classes stay for the whole program,
  // so later calls stop here instead of registering twice.
  if (class_findbyname(gensym("box"), gensym("guiqr"))) return;
  t_class *c = class_new("guiqr", M(target_new), nullptr, sizeof(target), nullptr, A_GIMME, 0);
  class_obexoffset_set(c, offsetof(target, obex));
  class_addmethod(c, M(target_nothing), "bang", 0);
  class_addmethod(c, M(target_nothing), "stop", 0);
  class_addattr(c, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, offsetof(target, level)));
  // The value goes through a parser, so the inner quotes keep the two words together as one
  // symbol.
  class_attr_addattr_parse(c, "level", "label", gensym("symbol"), 0, "\"Level Amount\"");
  class_register(gensym("box"), c);
  for (const char *name : {"button", "message"}) {
    // A name that already has a class keeps it.
    if (class_findbyname(gensym("box"), gensym(name))) continue;
    t_class *k = class_new(name, M(itembox_new), M(itembox_free), sizeof(itembox), nullptr, A_GIMME, 0);
    jbox_initclass(k, 0);
    class_addattr(k, attr_offset_new("text", gensym("symbol"), 0, nullptr, nullptr, offsetof(itembox, text)));
    class_register(gensym("box"), k);
  }
}

// The fixed rectangle puts the target's top left corner at 60,200; the first test measures the
// positions of the boxes it makes against these numbers.
t_object *objectbox(t_jpatcher *p, const char *text) { return test_json::objectbox(p, text, "60,200,80,22"); }

// The menu windows shown now, oldest first: every showing desktop window but
// the patcher's and the focus window.
std::vector<juce::Component *> menu_windows(juce::Component *patcherwindow) {
  std::vector<juce::Component *> out;
  auto &desktop = juce::Desktop::getInstance();
  for (int i = 0; i < desktop.getNumComponents(); ++i) {
    juce::Component *c = desktop.getComponent(i);
    // Without the FocusWindow check the fixture's own window would count as a menu, shifting the
    // window indexes in Pick and making a closed menu look open.
    if (c != patcherwindow && c->isShowing() && !dynamic_cast<FocusWindow *>(c)) out.push_back(c);
  }
  return out;
}

// Picks items in a shown menu: for each step the pointer goes to the item
// (window 0 the menu, 1 its submenu; item by index), after which the step's
// condition must hold before the next; the last item is clicked (again when
// a loaded machine lost the click).
struct Pick {
  size_t window;
  int item;
  // May be left empty, in which case the step counts as done on the next pass after the pointer
  // has moved.
  std::function<bool()> then;
};

// Must be built before the call that shows the menu: the tests look at the results as soon as that
// call returns, so the steps have to run while it is still in progress.
class Picker {
 public:
  Picker(juce::Component *patcherwindow, std::vector<Pick> picks)
      : window_(patcherwindow), picks_(std::move(picks)), stepper_([this] { return step(); }) {}
  // Stays empty unless the time limit passes, so tests compare it with an empty string.
  std::string failure;
  int children = -1;  // of the first menu window

 private:
  // One pass of a small state machine that never waits itself. A pass either moves the pointer,
  // checks the condition for the step in hand, or clicks. It returns false only after giving up;
  // with no menu shown it does nothing and asks to be called again.
  bool step() {
    std::vector<juce::Component *> shown = menu_windows(window_);
    if (shown.empty()) return true;
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    // Both clocks start at the first pass that sees a menu, so the time taken to open it does not
    // count towards the limit. Zero means not started.
    if (!since_) since_ = started_ = now;
    if (now - started_ > 15000) {
      failure = "timed out at step " + std::to_string(at_);
      // Closing the menus lets the call that showed them return, so the test reports the failure
      // instead of hanging.
      juce::PopupMenu::dismissAllActiveMenus();
      return false;
    }
    if (children < 0) children = shown[0]->getNumChildComponents();
    if (at_ >= picks_.size()) {
      // Each click resets the clock, so while the menu stays open the click is repeated about
      // every 2000 ms until the limit ends the run.
      if (now - since_ > 2000) click(shown);  // the click was lost
      return true;
    }
    const Pick &p = picks_[at_];
    // The condition is tested on a pass after the one that moved the pointer, which gives the menu
    // time to react to it.
    if (moved_ && (!p.then || p.then())) {
      moved_ = false;
      at_++;
      since_ = now;
      // Setting the clock back 1500 ms leaves about 500 of the 2000 ms wait, so the first click
      // comes half a second after the last step, not two seconds.
      if (at_ == picks_.size()) since_ = now - 1500;  // click once the item is highlighted
      return true;
    }
    // A submenu may not be open yet. Until the window and item exist, nothing is marked as moved
    // and the next pass tries again.
    if (!moved_ && p.window < shown.size() && p.item < shown[p.window]->getNumChildComponents()) {
      move_to(shown[p.window]->getChildComponent(p.item)->getScreenBounds().getCentre());
      moved_ = true;
    }
    return true;
  }
  // Goes to the item again before pressing, in case the pointer or the menu has moved since the
  // last step.
  void click(const std::vector<juce::Component *> &shown) {
    const Pick &last = picks_.back();
    if (last.window < shown.size() && last.item < shown[last.window]->getNumChildComponents())
      move_to(shown[last.window]->getChildComponent(last.item)->getScreenBounds().getCentre());
    xdotool("mousedown 1 sleep 0.15 mouseup 1");
    since_ = juce::Time::getMillisecondCounter();
  }
  juce::Component *window_;
  // Needs at least one entry, since click() reads the last one.
  std::vector<Pick> picks_;
  size_t at_ = 0;
  bool moved_ = false;
  juce::uint32 since_ = 0, started_ = 0;
  // Declared last so that it is built after the members step() uses and destroyed before them.
  Stepper stepper_;
};

class QuickrefOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    jpatcher_api_init();
    jwind_initclass();
    builtin_table_bind();
    register_classes();
    p_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_TRUE(p_);
    p_->p_locked = 0;
    box_ = objectbox(p_, "guiqr");
    // The inner object is checked too, as the box text resolves to one only if the class was
    // registered beforehand.
    ASSERT_TRUE(box_ && jbox_get_object(box_));
    v_ = gui_test::new_view(p_, "jwind");
    ASSERT_TRUE(v_ && v_->v_holder);
    object_method(v_, gensym("vis"));
    s_ = patcherview_getsurface((t_object *)v_);
    // The window is looked up and tests begin only once the surface shows and the target has a
    // component, since menus and editors work through both.
    ASSERT_TRUE(run_until([&] { return s_->isShowing() && s_->boxComponentFromBox(box_) != nullptr; }));
    window_ = s_->getTopLevelComponent();
    move_to({1000, 900});
    focus_.toFront(true);
    focus_.grabKeyboardFocus();
    // The result is ignored: a focus that does not arrive within a second does not fail the test.
    run_until([&] { return focus_.hasKeyboardFocus(false); }, 1000);
  }
  // Runs even when an assertion in SetUp stopped it early, hence the null checks. The view goes
  // before the patcher it shows.
  void TearDown() override {
    if (v_) object_free(v_);
    if (p_) object_free(p_);
  }
  // The boxes made since the last call.
  std::vector<t_object *> made() {
    std::vector<t_object *> out;
    for (t_object *b = jpatcher_get_firstobject(&p_->p_ob); b; b = jbox_get_nextobject(b))
      if (b != box_ && std::find(known_.begin(), known_.end(), b) == known_.end()) out.push_back(b);
    known_.insert(known_.end(), out.begin(), out.end());
    return out;
  }
  std::vector<t_object *> known_;
  // The text in the box's editor, or "(not editing)".
  std::string editor_text(t_object *box) {
    qor_view::BoxComponent *c = s_->boxComponentFromBox(box);
    qor_view::TextfieldComponent *t = c ? c->getTextComponent() : nullptr;
    return t && t->getEditor() ? t->getEditor()->getText().toStdString() : "(not editing)";
  }
  // Compares the two boxes and the inlet, counted from 0; the outlet the cord leaves from is not
  // looked at.
  bool connected(t_object *from, t_object *to, t_qor_int inlet) {
    for (t_object *l = jpatcher_get_firstline(&p_->p_ob); l; l = jpatchline_get_nextline(l))
      if (jpatchline_get_box1(l) == from && jpatchline_get_box2(l) == to && jpatchline_get_inletnum(l) == inlet)
        return true;
    return false;
  }
  t_jpatcher *p_ = nullptr;
  t_object *box_ = nullptr;
  t_patcherview *v_ = nullptr;
  qor_view::PatcherComponent *s_ = nullptr;
  juce::Component *window_ = nullptr;
  FocusWindow focus_;
};

// The match is exact, including the leading and trailing spaces of the menu's entries. The first
// of several equal entries wins, and -1 means none.
int item_index(const quickref_menu &m, const std::string &text) {
  for (size_t i = 0; i < m.items.size(); i++)
    if (m.items[i].text == text) return (int)i;
  return -1;
}

TEST_F(QuickrefOnScreen, PickedEntryMakesItsBoxAboveAndConnected) {
  // The second box is moved clear of the first.
  struct {
    const char *entry, *qorclass, *text;
    bool atx;
  } cases[] = {{"    stop ", "message", "stop", true}, {"    bang ", "button", "", false}};
  for (auto &c : cases) {
    // Built here just to find the indexes. They hold for the menu on screen only if both list the
    // same items, which the child count below checks.
    const quickref_menu m = quickref_menu_build(box_, 0, 0);
    const int level = item_index(m, "    level [int] (val = 0)"), chosen = item_index(m, c.entry);
    ASSERT_GE(level, 0);
    ASSERT_GE(chosen, 0) << c.entry;
    // Empties the clue first, so a heading left by the previous case cannot pass for the result of
    // hovering.
    jclue_writetext(-1, nullptr, nullptr);
    // Hovering the attribute shows its label in the clue window.
    Picker picker(window_, {{0, level, [] { return std::string(jclue_getheading()) == "level"; }}, {0, chosen, {}}});
    jbox_quickref_show(box_, (t_object *)v_, 0, 0);
    EXPECT_EQ(picker.failure, "") << c.entry;
    EXPECT_EQ(picker.children, (int)m.items.size()) << "one item component per menu item";
    EXPECT_STREQ(jclue_gettext(), "") << "cleared when the menu closes";
    std::vector<t_object *> boxes = made();
    ASSERT_EQ(boxes.size(), 1u) << c.entry;
    EXPECT_EQ(jbox_get_qorclass(boxes[0]), gensym(c.qorclass)) << c.entry;
    if (*c.text) EXPECT_EQ(((itembox *)boxes[0])->text, gensym(c.text));
    t_rect r{};
    jbox_get_patching_rect(boxes[0], &r);
    // The first box must share the target's x of 60 and the second must not, while both must have
    // their top at 170, which is 30 above the target's 200.
    EXPECT_EQ(r.x == 60, c.atx) << c.entry << r.x;
    EXPECT_EQ(r.y, 170) << c.entry;
    EXPECT_TRUE(connected(boxes[0], box_, 0)) << c.entry;
  }
}

TEST_F(QuickrefOnScreen, ObjectListPutsThePickedClassIntoTheBoxEditor) {
  finder_symaddclass(nullptr, gensym("Zz Gui Second"), gensym("zzgui_a"));
  finder_symaddclass(nullptr, gensym("Zz Gui Second"), gensym("zzgui_b"));
  finder_symaddclass(nullptr, gensym("Zz Gui Second"), gensym("zzgui_c"));
  t_qor_int ncat = 0;
  t_symbol **cats = nullptr;
  finder_getcategories(&ncat, &cats);
  int k = -1;
  // The category's place in the finder's list is used as its item index in the menu, so the two
  // orders must agree.
  for (t_qor_int i = 0; i < ncat; i++)
    if (cats[i] == gensym("Zz Gui Second")) k = (int)i;
  // Freed before the assertion, which would leave the test early on failure.
  sysmem_freeptr(cats);
  ASSERT_GE(k, 0);
  // The first step waits for a second window, the submenu, and the next picks its item 2, the
  // third class added.
  Picker picker(window_, {{0, k, [this] { return menu_windows(window_).size() >= 2; }}, {1, 2, {}}});
  jbox_objectlist_show(box_, (t_object *)v_);
  EXPECT_EQ(picker.failure, "");
  ASSERT_TRUE(run_until([&] { return object_attr_getobj(v_, gensym("editbox")) == (void *)box_; }));
  EXPECT_EQ(editor_text(box_), "zzgui_c");
}

TEST_F(QuickrefOnScreen, DropMenuRunsThePickedAction) {
  struct {
    int item;
    const char *qorclass;
  } cases[] = {{0, "jbogus"}, {3, "bpatcher"}};
  for (auto &c : cases) {
    drag_items::Items items;
    t_object *d = items.drag("patcher", "guidrop.qorpat");
    ASSERT_EQ(jpatcher_acceptsdrag(&p_->p_ob, d, (t_object *)v_), 1);
    ASSERT_EQ(jdrag_getoffercount(d), 5);
    // These screen coordinates differ from the 240,120 passed to the drop, so the position checks
    // below show which pair places the box.
    object_method(d, gensym("setglobalcoords"), (t_qor_int)800, (t_qor_int)700);
    Picker picker(window_, {{0, c.item, {}}});
    jpatcher_dragdrop(&p_->p_ob, d, (t_object *)v_, nullptr, 240, 120);
    EXPECT_EQ(picker.failure, "");
    std::vector<t_object *> boxes = made();
    ASSERT_EQ(boxes.size(), 1u) << c.item;
    EXPECT_EQ(jbox_get_qorclass(boxes[0]), gensym(c.qorclass)) << c.item;
    t_rect r{};
    jbox_get_patching_rect(boxes[0], &r);
    EXPECT_EQ(r.x, 240);
    EXPECT_EQ(r.y, 120);
    // The fixture does not know the drag object, so each case frees its own.
    object_free(d);
  }
}

TEST_F(QuickrefOnScreen, DroppedClassNameIsTypedIntoANewObjectBox) {
  drag_items::Items items;
  t_object *d = items.drag("object", "guiqr");
  ASSERT_EQ(jpatcher_acceptsdrag(&p_->p_ob, d, (t_object *)v_), 1);
  // There is no Picker here, so this drop has to finish without a menu waiting for a choice.
  jpatcher_dragdrop(&p_->p_ob, d, (t_object *)v_, nullptr, 240, 120);
  std::vector<t_object *> boxes = made();
  ASSERT_EQ(boxes.size(), 1u);
  ASSERT_TRUE(run_until([&] { return object_attr_getobj(v_, gensym("editbox")) == (void *)boxes[0]; }));
  EXPECT_EQ(editor_text(boxes[0]), "guiqr");
  object_free(d);
}

}  // namespace
