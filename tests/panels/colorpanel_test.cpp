// The colour panel's clients: proxy states over a gesture, handing the panel
// to another client, the popup's one step per gesture and its endings, and
// the colour selector box.
#include <stddef.h>
#include <string.h>

#include <cmath>
#include <string>
#include <vector>

#include <memory>

#include "core/objects/attr_typed.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/runtime/defer.h"
#include "core/runtime/tick.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "core/objects/dictionary_box.h"
#include "patcher/objectbox_fixture.h"
#include "toolwindows/colorpanel.h"
#include "toolwindows/colorpopup.h"
#include "toolwindows/jcolourselector.h"
#include "ui/colour_font_panels.h"

namespace {

// Holds the notices one proxy received, in order of arrival. A test passes its address to
// colorproxy_new, and record writes through that raw pointer, so the log has to outlive the proxy,
// including the "detached" that freeing the proxy can send.
struct calls {
  std::vector<std::string> seen;
};

// The type indexes names directly, with no range check, so it must lie between 0 and 4. A colour
// is logged as its red in hundredths: 0.1 gives "begin 10". The cast cuts and does not round, so
// 0.29 would log 28; pick test values whose product is not just under a whole number. A null
// colour leaves the bare name, as for "end".
void record(void *userdata, t_qor_int type, const t_jrgba *colour) {
  static const char *names[] = {"", "begin", "change", "end", "detached"};
  std::string s = names[type];
  if (colour) s += " " + std::to_string((int)(colour->red * 100));
  static_cast<calls *>(userdata)->seen.push_back(s);
}

// Plays the part of a user picking a colour. The message goes to the shared panel and names no
// client, so whichever proxy owns the panel at that moment hears it. The first call after an
// enable or an "end" is logged as "begin", later ones as "change"; colorpanel_mousetrack_tick
// closes the gesture.
void changed(double r) {
  double rgba[4] = {r, 0, 0, 1};
  object_method(colorpanel_get(), gensym("colorchanged"), rgba);
}

// The panel behind colorpanel_get is shared by the tests, so each one has to leave it without a
// client, by closing it or freeing the proxy.
class ColorPanel : public ::testing::Test {
 protected:
  void SetUp() override { colorpanel_initclass(); }
};

TEST_F(ColorPanel, AGestureIsBeginChangesEndAndASecondClientEndsTheFirst) {
  calls a, b;
  t_object *first = colorproxy_new(record, &a), *second = colorproxy_new(record, &b);
  const t_jrgba grey = {0.5, 0.5, 0.5, 1};
  colorproxy_enable(first, &grey);
  EXPECT_EQ(colorpanel_getclient(), first);
  // State 1 is an enabled client with no gesture under way; the first change below moves it to 2.
  EXPECT_EQ(colorproxy_getstate(first), 1);
  changed(0.1);
  EXPECT_EQ(colorproxy_getstate(first), 2);
  changed(0.2);
  colorpanel_mousetrack_tick(colorpanel_get());  // the button is up
  EXPECT_EQ(a.seen, (std::vector<std::string>{"begin 10", "change 20", "end"}));
  // A new gesture on the same client, ended by a second client mid-way.
  a.seen.clear();
  // The first proxy is still the client after its "end", so this opens a new gesture without
  // another colorproxy_enable.
  changed(0.3);
  colorproxy_enable(second, &grey);
  // The order matters to a client: the open gesture is closed first, and only then is the proxy
  // told that it lost the panel.
  EXPECT_EQ(a.seen, (std::vector<std::string>{"begin 30", "end", "detached"}));
  EXPECT_EQ(colorpanel_getclient(), second);
  // Taking the panel over sends the new client nothing; it hears only later changes.
  EXPECT_TRUE(b.seen.empty());
  // A colour set by the client shows in the panel only while it owns it.
  colorproxy_setcolor(first, &grey);
  // The three entries are those already checked above, so setting a colour through a proxy that
  // lost the panel adds no notice.
  EXPECT_TRUE(a.seen.size() == 3);
  // Closing the panel detaches the second client without an end (no gesture).
  object_method(colorpanel_get(), gensym("panelclosing"));
  EXPECT_EQ(b.seen, (std::vector<std::string>{"detached"}));
  EXPECT_EQ(colorpanel_getclient(), nullptr);
  object_free(first);
  object_free(second);
}

// The proxy is freed while it owns the panel but has no gesture open, so its log gets a "detached"
// and no "end". The change sent afterwards must leave that log as it is.
TEST_F(ColorPanel, FreeingTheClientProxyTakesThePanelBack) {
  calls a;
  t_object *proxy = colorproxy_new(record, &a);
  const t_jrgba red = {1, 0, 0, 1};
  colorproxy_enable(proxy, &red);
  object_free(proxy);
  EXPECT_EQ(colorpanel_getclient(), nullptr);
  changed(0.4);  // no client: nobody hears it
  EXPECT_EQ(a.seen, (std::vector<std::string>{"detached"}));
}

// Loads a patcher with three boxes for the popup to colour. A popup made by colorpopup_new becomes
// the panel's client, so changed() reaches the boxes' "color" attributes, and the patcher's
// controller holds the undo step.
class ColorPopup : public objectbox_test::ObjectBoxTest {
 protected:
  void SetUp() override {
    ObjectBoxTest::SetUp();
    colorpanel_initclass();
    // A fatal assertion in SetUp keeps the test body from running, so the tests can use box("a")
    // to box("c") without checking the load again.
    ASSERT_NE(load(objectbox_test::patcher_json({objectbox_test::newobj("a", "t", 10, 10),
                                                 objectbox_test::newobj("b", "t", 10, 60),
                                                 objectbox_test::newobj("c", "t", 10, 110)})),
              nullptr);
  }
  // Can be null, so tests assert on it before they undo or read the step's name.
  t_jpatchercontroller *controller() { return (t_jpatchercontroller *)jpatcher_get_controller(&p_->p_ob); }
  // Rounds to six decimals so that vectors can be compared exactly: 0.4 stored as a float reads
  // back as about 0.400000006, which becomes 0.4 again.
  std::vector<double> colour(const char *id) {
    double c[4] = {};
    object_attr_getdouble_array(box(id), gensym("color"), 4, c);
    std::vector<double> out;
    for (double v : c) out.push_back(std::round(v * 1e6) / 1e6);  // colours are kept as floats
    return out;
  }
};

TEST_F(ColorPopup, OneDragOverThreeBoxesIsOneUndoableStep) {
  t_object *boxes[] = {&box("a")->b_ob, &box("b")->b_ob, &box("c")->b_ob};
  // Only the first box is read, and all three are compared with it after the undo, so the test
  // relies on the boxes starting with the same colour.
  const std::vector<double> before = colour("a");
  t_object *popup = colorpopup_new(nullptr, 3, boxes);
  ASSERT_NE(popup, nullptr);
  // Four changes with no tick between them form one gesture; the last one, 0.4, is what the boxes
  // must keep.
  for (double r : {0.1, 0.2, 0.3, 0.4}) changed(r);
  colorpanel_mousetrack_tick(colorpanel_get());
  for (const char *id : {"a", "b", "c"}) EXPECT_EQ(colour(id), (std::vector<double>{0.4, 0, 0, 1})) << id;
  ASSERT_NE(controller(), nullptr);
  // One undo has to take back all four changes on all three boxes. A step for each change would
  // leave red at 0.3 here, and a step for each box would leave two boxes coloured.
  jpatchercontroller_undo(controller());
  for (const char *id : {"a", "b", "c"}) EXPECT_EQ(colour(id), before) << id;
  object_free(popup);
  EXPECT_EQ(colorpanel_getclient(), nullptr);
}

// Stands for a view, the application object or a window: a patcher, the
// attributes whose changes end a popup, and the object a window belongs to.
struct peer {
  t_object ob;
  t_object *patcher;
  long selectedboxes;
  t_object *activewindow;
  t_object *assoc;
};

// Lets a peer that stands for a window name the view it belongs to, which is how the popup can
// tell its own window from another.
void *peer_getassoc(peer *x) { return x->assoc; }

// The class is built once, on the first call, and shared by later peers. Views, windows and the
// application object use the same class and differ only in the fields a test fills in.
peer *new_peer(t_object *patcher) {
  static t_class *c = [] {
    t_class *k = class_new("colorpopup_testpeer", nullptr, nullptr, sizeof(peer), nullptr, 0);
    class_addmethod(k, QOR_METHOD(peer_getassoc), "getassoc", A_CANT, 0);
    class_addattr(k, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr, offsetof(peer, patcher)));
    class_addattr(k, attr_offset_new("selectedboxes", gensym("long"), 0, nullptr, nullptr, offsetof(peer, selectedboxes)));
    class_addattr(k, attr_offset_new("activewindow", gensym("object"), 0, nullptr, nullptr, offsetof(peer, activewindow)));
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *x = (peer *)object_alloc(c);
  x->patcher = patcher;
  return x;
}

TEST_F(ColorPopup, TheSelectionOrAnotherActiveWindowEndsThePopup) {
  t_symbol *qor = gensym("qor");
  t_object *outer = qor->s_thing;
  peer *app = new_peer(nullptr), *view = new_peer(&p_->p_ob), *here = new_peer(nullptr), *elsewhere = new_peer(nullptr);
  // The application object is found through the symbol "qor", so the peer has to be in place
  // before a popup is made. The old object is put back at the end, before the peers are freed.
  qor->s_thing = &app->ob;
  // This makes "here" the view's own window; "elsewhere" is given no such link.
  here->assoc = &view->ob;
  // Each "activewindow" case sets a value other than the one the case before it left: here, then
  // elsewhere, then null. Keep that order, or a case may set the value already there and change
  // nothing.
  struct {
    const char *what;
    t_object *changed;
    const char *attribute;
    t_object *window;  // the new active window
    bool ends;
  } cases[] = {{"the selection", &view->ob, "selectedboxes", nullptr, true},
               {"the view's window made active", &app->ob, "activewindow", &here->ob, false},
               {"another window made active", &app->ob, "activewindow", &elsewhere->ob, true},
               {"no window active", &app->ob, "activewindow", nullptr, true}};
  for (const auto &c : cases) {
    t_object *boxes[] = {&box("a")->b_ob};
    t_object *popup = colorpopup_new(&view->ob, 1, boxes);
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(colorpanel_getclient(), nullptr);
    // The attribute's type decides the setter. For the selection, adding 1 to the current number
    // makes sure that the value really changes.
    if (!strcmp(c.attribute, "activewindow")) object_attr_setobj(c.changed, gensym(c.attribute), c.window);
    else object_attr_setlong(c.changed, gensym(c.attribute), view->selectedboxes + 1);
    EXPECT_EQ(colorpopup_latest() == nullptr, c.ends) << c.what;
    // A popup that ended has already been freed, so only the one that survived is freed by hand.
    if (!c.ends) object_free(popup);
    // Runs the deferred work of this round before the next popup is made.
    qor_tick();
  }
  qor->s_thing = outer;
  for (peer *x : {app, view, here, elsewhere}) object_free(x);
}

TEST_F(ColorPopup, AGestureIsOneStepNamedColorchange) {
  t_object *boxes[] = {&box("a")->b_ob};
  t_object *popup = colorpopup_new(nullptr, 1, boxes);
  ASSERT_NE(popup, nullptr);
  changed(0.3);
  colorpanel_mousetrack_tick(colorpanel_get());
  ASSERT_NE(controller(), nullptr);
  EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "colorchange");
  object_free(popup);
  qor_tick();
}

// The popup is ended by the handover and not by the test, so there is no object_free for it. The
// old proxy is still inside its own notice at that point and can only be freed on a later tick.
TEST_F(ColorPopup, EndingInsideThePanelsNoticeFreesTheProxyLater) {
  t_object *boxes[] = {&box("a")->b_ob};
  t_object *popup = colorpopup_new(nullptr, 1, boxes);
  ASSERT_NE(popup, nullptr);
  changed(0.5);
  // Handing the panel to another client detaches the popup's proxy, which
  // frees the popup from inside that proxy's notice.
  calls other;
  t_object *next = colorproxy_new(record, &other);
  const t_jrgba grey = {0.5, 0.5, 0.5, 1};
  colorproxy_enable(next, &grey);
  EXPECT_EQ(colorpanel_getclient(), next);
  qor_tick();  // the deferred free of the old proxy runs
  changed(0.6);
  // The change to 0.5 came before this proxy owned the panel, so its log starts with 0.6, and the
  // late free of the old proxy has not taken the panel from it.
  EXPECT_EQ(other.seen, (std::vector<std::string>{"begin 60"}));
  object_free(next);
}

TEST_F(ColorPopup, AFreedBoxEndsThePopup) {
  t_object *boxes[] = {&box("a")->b_ob};
  t_object *popup = colorpopup_new(nullptr, 1, boxes);
  ASSERT_NE(popup, nullptr);
  EXPECT_NE(colorpanel_getclient(), nullptr);
  object_free(box("a"));
  // The panel is released as soon as the box is freed, before the tick runs any deferred work. The
  // popup went with the box, so the test must not free it.
  EXPECT_EQ(colorpanel_getclient(), nullptr);
  qor_tick();
}

TEST_F(ColorPopup, TheSelectorBoxTakesListsOfFourAndTellsItsPanel) {
  t_dictionary *d = dictionary_fromtext("@patching_rect 0 0 300 420");
  dictionary_appendobject_flags(d, gensym("#P"), &p_->p_ob, 1);
  t_atom arg;
  atom_setobj(&arg, d);
  t_object *sel = (t_object *)object_new_typed(gensym("box"), gensym("colorselector"), 1, &arg);
  object_free(d);
  ASSERT_NE(sel, nullptr);
  // The cases build on each other through the one box. Three values are ignored, so the second
  // case still reads the colour set by the first; five values set the colour from the first four
  // and drop 0.9.
  struct {
    std::vector<double> list, colour;
  } cases[] = {{{0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}}, {{1, 1, 1}, {0.1, 0.2, 0.3, 0.4}},
               {{0.5, 0.6, 0.7, 0.8, 0.9}, {0.5, 0.6, 0.7, 0.8}}};
  for (const auto &c : cases) {
    std::vector<t_atom> av(c.list.size());
    for (size_t i = 0; i < av.size(); i++) atom_setfloat(&av[i], c.list[i]);
    typedmess(sel, gensym("list"), (t_qor_int)av.size(), av.data());
    double got[4] = {};
    object_attr_getdouble_array(sel, gensym("color"), 4, got);
    // Compared with a tolerance because the colour comes back from floats and 0.1 is not exact in
    // one.
    for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], c.colour[(size_t)i], 1e-6);
  }
  object_free(sel);
}

// A stand-in view: a frame component (none when `bare`) that owns what it is
// handed to place in a box, as a patcher view's box component does.
struct holder_view {
  // Memory for the view comes from object_alloc, which runs no C++ constructors. The fields are
  // therefore plain pointers, and even the unique_ptr is made with new.
  t_object ob;
  juce::Component *frame;
  std::unique_ptr<juce::Component> *contained;
};

void holder_getcomponent(holder_view *x, juce::Component **out) { *out = x->frame; }
// Takes ownership: reset deletes the component held before, and a null argument just empties the
// holder.
void holder_setcontained(holder_view *x, t_object *, juce::Component *c) { x->contained->reset(c); }
void holder_getcontained(holder_view *x, t_object *, juce::Component **out) { *out = x->contained->get(); }

t_object *new_holder_view(bool bare) {
  static t_class *c = [] {
    t_class *k = class_new("colorselector_holderview", nullptr, nullptr, sizeof(holder_view), nullptr, 0);
    class_addmethod(k, QOR_METHOD(holder_getcomponent), "getcomponent", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(holder_setcontained), "setcontainedcomponent", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(holder_getcontained), "getcontainedcomponent", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *x = (holder_view *)object_alloc(c);
  x->frame = bare ? nullptr : new juce::Component;
  x->contained = new std::unique_ptr<juce::Component>;
  return &x->ob;
}

// The holder goes first, along with any picker still in it, then the frame. Both pointers live in
// the object's memory, so object_free comes last. A bare view has a null frame, which delete
// accepts.
void free_holder_view(t_object *o) {
  auto *x = (holder_view *)o;
  delete x->contained;
  delete x->frame;
  object_free(o);
}

juce::Component *contained_of(t_object *view) { return ((holder_view *)view)->contained->get(); }

TEST_F(ColorPopup, EachViewKeepsThePickerItShowsAndABareViewGetsNone) {
  t_dictionary *d = dictionary_fromtext("@patching_rect 0 0 300 420 @color 0.4 0.2 0 1");
  dictionary_appendobject_flags(d, gensym("#P"), &p_->p_ob, 1);
  t_atom arg;
  atom_setobj(&arg, d);
  t_object *sel = (t_object *)object_new_typed(gensym("box"), gensym("colorselector"), 1, &arg);
  object_free(d);
  ASSERT_NE(sel, nullptr);
  t_object *first = new_holder_view(false), *second = new_holder_view(false), *bare = new_holder_view(true);
  object_method(sel, gensym("newpatcherview"), first);
  // A SafePointer turns null when its component is deleted, so the later check can tell whether
  // giving the second view a picker destroyed the first one.
  juce::Component::SafePointer<juce::Component> firstPicker(contained_of(first));
  ASSERT_NE(firstPicker.getComponent(), nullptr);
  object_method(sel, gensym("newpatcherview"), second);
  EXPECT_NE(firstPicker.getComponent(), nullptr) << "the first view still shows its picker";
  auto *secondPicker = dynamic_cast<qor_tool::JColourSelector *>(contained_of(second));
  ASSERT_NE(secondPicker, nullptr);
  EXPECT_NE((juce::Component *)secondPicker, firstPicker.getComponent());
  // The new picker opens on the box's own colour, set by "@color" in the dictionary above.
  EXPECT_EQ(secondPicker->getCurrentColour(), juce::Colour::fromFloatRGBA(0.4f, 0.2f, 0, 1));
  object_method(sel, gensym("newpatcherview"), bare);
  EXPECT_EQ(contained_of(bare), nullptr) << "a view without a component is handed nothing";
  // The box is told that both views are going while it and they still exist. The bare view was
  // handed no picker and is not announced.
  object_method(sel, gensym("freepatcherview"), second);
  object_method(sel, gensym("freepatcherview"), first);
  object_free(sel);
  for (t_object *v : {first, second, bare}) free_holder_view(v);
}

}  // namespace
