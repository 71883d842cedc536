// The window widgets beside the frame: the animation sequence, message and
// status bars, the drawer controller, the tab bar over a fake tab list and
// the bubbles' geometry and timing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/receiver/qor_receiver_app.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/qor_lookandfeel.h"
#include "kernel_fixture.h"
#include "patcher/clue.h"
#include "settings/preferences.h"
#include "ui/bubble.h"
#include "ui/componentanimationsequence.h"
#include "ui/drawercontroller.h"
#include "ui/messagebar.h"
#include "ui/patcherframe.h"
#include "ui/patchertabs.h"
#include "ui/statusbar.h"
#include "ui/widget_fonts.h"

namespace {

// Declare this before any component in a test: locals are destroyed in reverse order, so the
// toolkit then shuts down after the components are gone.
struct Gui {
  juce::ScopedJuceInitialiser_GUI gui;
};

// Counts change messages. Tests that read the count straight after a call, with no message loop in
// between, also require the message to be delivered synchronously.
struct Counter : juce::ChangeListener {
  int changes = 0;
  void changeListenerCallback(juce::ChangeBroadcaster *) override { changes++; }
};

// ---- Animation sequence ----------------------------------------------------------

TEST(ComponentAnimationSequence, StartsAndClearsSilentlyWhenIdleAndSignalsOneEndPerRun) {
  Gui g;
  // The animator reads this variable through the lambda's reference, so setting it moves time, and
  // nothing happens until advance() is called.
  double now = 0;
  ClockedSequenceAnimator animator([&] { return now; });
  ComponentAnimationSequence seq(&animator);
  Counter heard;
  seq.addChangeListener(&heard);
  seq.startAnimating();
  EXPECT_FALSE(seq.isAnimating());
  EXPECT_EQ(heard.changes, 0) << "an empty start is silent";

  juce::Component a, b;
  a.setBounds(0, 0, 10, 10);
  // The step widens the component from 10 to 110 over 100 ms at constant speed, so at 50 ms the
  // width must be 10 + 100 / 2 = 60.
  seq.addAnimationStep(&a, {0, 0, 110, 10}, 1.0f, 100, false, 1.0, 1.0);
  seq.startAnimating();
  EXPECT_TRUE(seq.isAnimating());
  now = 50;
  animator.advance();
  EXPECT_EQ(a.getWidth(), 60);
  EXPECT_EQ(heard.changes, 0);
  now = 100;
  animator.advance();
  EXPECT_EQ(a.getWidth(), 110);
  EXPECT_FALSE(seq.isAnimating());
  EXPECT_EQ(heard.changes, 1) << "one step, one change message";

  // The destination can still be asked for after the run has ended; it is clear() that forgets the
  // steps.
  EXPECT_EQ(seq.getComponentDestination(&a), juce::Rectangle<int>(0, 0, 110, 10));
  EXPECT_EQ(seq.getComponentDestination(&b), juce::Rectangle<int>()) << "asked for a component without steps";
  seq.clear();
  EXPECT_EQ(heard.changes, 1) << "an idle clear is silent";
  EXPECT_EQ(seq.getComponentDestination(&a), juce::Rectangle<int>());
  // The listener is declared after the sequence and so dies first; it has to be taken off before
  // that, or the sequence would keep a dangling pointer.
  seq.removeChangeListener(&heard);
}

TEST(ComponentAnimationSequence, RunsItsStepsInTurnOnTheDesktopsAnimator) {
  Gui g;
  // Without an animator argument the sequence runs on real time, so this test needs the message
  // loop to turn.
  ComponentAnimationSequence seq;
  Counter heard;
  seq.addChangeListener(&heard);
  juce::Component a, b;
  seq.addAnimationStep(&a, {0, 0, 40, 40}, 1.0f, 30, false, 1.0, 1.0);
  seq.addAnimationStep(&b, {5, 5, 20, 20}, 1.0f, 30, false, 1.0, 1.0);
  seq.startAnimating();
  // The loop gives up after 100 rounds of 20 ms, about two seconds, so a sequence that never ends
  // fails the next check instead of hanging the run.
  for (int i = 0; i < 100 && seq.isAnimating(); i++) juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  EXPECT_FALSE(seq.isAnimating());
  EXPECT_EQ(a.getBounds(), juce::Rectangle<int>(0, 0, 40, 40));
  EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(5, 5, 20, 20));
  // Two steps ran, yet one message is expected: the change marks the end of the whole sequence,
  // not of a step.
  EXPECT_EQ(heard.changes, 1);
  seq.removeChangeListener(&heard);
}

// ---- Message bar -----------------------------------------------------------------

struct Heard : MessageBarComponentListener {
  // Several listeners write to one shared log, so the order of calls between them can be checked.
  // The letter 'c' stands for a click on the bar and 'x' for its clear button.
  std::vector<std::pair<int, char>> *log;
  int id;
  Heard(std::vector<std::pair<int, char>> *l, int i) : log(l), id(i) {}
  void messageBarClicked(MessageBarComponent *) override { log->push_back({id, 'c'}); }
  void messageBarClearButtonClicked(MessageBarComponent *) override { log->push_back({id, 'x'}); }
};

// Builds an event for handlers that are called directly, with no window or real mouse. The same
// point serves as the current and the mouse-down position, with one click and no drag flagged, so
// the handlers must track a drag from the sequence of calls.
juce::MouseEvent mouse_at(juce::Component &c, juce::Point<float> p) {
  return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                          &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
}

TEST(MessageBar, CollapsesWithoutAMessageAndCallsListenersLastAddedFirst) {
  Gui g;
  MessageBarComponent bar;
  // The height starts at 0 because setMessage is expected to set it: 26 with a message, 0 without.
  bar.setSize(400, 0);
  bar.setMessage("metro", "");
  EXPECT_EQ(bar.getHeight(), 0);
  bar.setMessage("metro", "bad argument");
  EXPECT_EQ(bar.getHeight(), 26);
  EXPECT_EQ(bar.getTooltip(), "bad argument");
  bar.setMessage("metro", "");
  EXPECT_EQ(bar.getHeight(), 0) << "an empty message collapses it whatever the title";
  bar.setMessage("", "just text");
  EXPECT_EQ(bar.getMessageX(), 16) << "an empty title's text starts at x 16";

  std::vector<std::pair<int, char>> log;
  Heard first(&log, 1), second(&log, 2);
  bar.addListener(&first);
  bar.addListener(&second);
  // The point (20, 10) is far from the clear button at the right end, so this counts as a click on
  // the bar itself.
  bar.mouseDown(mouse_at(bar, {20, 10}));
  EXPECT_EQ(log, (std::vector<std::pair<int, char>>{{2, 'c'}, {1, 'c'}}));

  log.clear();
  // The button's centre lies 13 pixels in from the right edge, half the bar's height of 26, which
  // is x = 387 here.
  const float button = 400 - 13;
  bar.mouseDown(mouse_at(bar, {button, 13}));
  bar.mouseDrag(mouse_at(bar, {100, 13}));
  bar.mouseUp(mouse_at(bar, {100, 13}));
  EXPECT_TRUE(log.empty()) << "press, drag off and release calls nothing";
  // Leaving the button and coming back before the release still counts as a click on it. The log
  // holds no 'c' either, so a press on the button is not also reported as a click on the bar.
  bar.mouseDown(mouse_at(bar, {button, 13}));
  bar.mouseDrag(mouse_at(bar, {100, 13}));
  bar.mouseDrag(mouse_at(bar, {button, 12}));
  bar.mouseUp(mouse_at(bar, {button, 12}));
  EXPECT_EQ(log, (std::vector<std::pair<int, char>>{{2, 'x'}, {1, 'x'}}));
}

juce::Colour pixel(const juce::Image &i, int x, int y) { return i.getPixelAt(x, y); }

// Compares red, green and blue separately and ignores alpha. The tolerance absorbs small
// differences in blending and rounding between renderers. The channel values are promoted to int
// before the subtraction, so a negative difference reaches abs intact.
bool near(juce::Colour a, juce::Colour b, int tolerance = 12) {
  return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
         std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

TEST(MessageBar, PaintsItsGradientAndAClearButtonThatMovesWhenPressed) {
  Gui g;
  MessageBarComponent bar;
  bar.setSize(300, 0);
  bar.setMessage("", "x");
  const juce::Image up = bar.createComponentSnapshot(bar.getLocalBounds());
  // Rows 1 and 23 sample the gradient near its two ends; row 25 is the last of the bar's 26 rows
  // and holds the line.
  EXPECT_TRUE(near(pixel(up, 150, 1), juce::Colour(255, 242, 182)));
  EXPECT_TRUE(near(pixel(up, 150, 23), juce::Colour(250, 231, 147)));
  EXPECT_TRUE(near(pixel(up, 150, 25), juce::Colour(182, 186, 192), 4)) << "the line along the bottom";
  // The button's circle: grey at its centre, the bar's yellow just outside it.
  const int cx = 300 - 13, cy = 13;
  EXPECT_TRUE(near(pixel(up, cx - 4, cy - 1), juce::Colours::grey, 20));
  EXPECT_TRUE(near(pixel(up, cx - 9, cy - 1), juce::Colour(253, 237, 165), 14));
  bar.mouseDown(mouse_at(bar, {(float)cx, (float)cy}));
  const juce::Image down = bar.createComponentSnapshot(bar.getLocalBounds());
  // Pressed, the circle moves a pixel right and down: its top-left rim changes.
  int changed = 0;
  // Compares a square of 15 by 15 pixels around the button's centre. A pixel counts as changed
  // when some channel differs by more than 8, and more than six such pixels are needed, so slight
  // noise at an edge does not pass for movement.
  for (int y = cy - 7; y <= cy + 7; y++)
    for (int x = cx - 7; x <= cx + 7; x++) changed += !near(pixel(up, x, y), pixel(down, x, y), 8);
  EXPECT_GT(changed, 6);
  bar.mouseUp(mouse_at(bar, {(float)cx, (float)cy}));
}

// ---- Status bar ------------------------------------------------------------------

TEST(StatusBar, ItsFontIsSixPixelsBelowItsHeightAndItPaintsTwoLines) {
  Gui g;
  // Declared before the bar so that it outlives it; the bar also lets go of it at the end of the
  // test.
  QorLookAndFeel look;
  StatusBarComponent bar;
  bar.setLookAndFeel(&look);
  bar.setSize(300, 20);
  bar.resized();
  // The font height follows from the bar's height: 20 - 6 = 14.
  EXPECT_FLOAT_EQ(bar.getFont().getHeight(), 14.0f);
  const juce::Image i = bar.createComponentSnapshot(bar.getLocalBounds());
  const juce::Colour grey(232, 232, 232);  // inactive: no active window holds it
  EXPECT_TRUE(near(pixel(i, 150, 10), grey, 3));
  // The expected top line is black at 76 / 255 and half strength over the grey, about 15 percent,
  // which turns 232 into roughly 197. With a tolerance of 16 the plain grey would fail, so the
  // check proves that a line is drawn.
  EXPECT_TRUE(near(pixel(i, 150, 0), grey.interpolatedWith(juce::Colours::black, 76 / 255.0f * 0.5f), 16));
  EXPECT_LT(pixel(i, 150, 19).getRed(), grey.getRed() - 10) << "the bottom line";
  bar.setLookAndFeel(nullptr);
}

TEST(StatusBar, AClueOutsideAnActiveWindowBlanksTheBar) {
  Gui g;
  StatusBarComponent bar;
  // The text is not kept for later: getText() is empty straight after it was set.
  bar.setMessage("shown?");
  EXPECT_EQ(bar.getText(), "") << "no active window holds the bar";
  jclue_writetext(0, "head", "a clue");
  EXPECT_EQ(bar.getText(), "");
}

// ---- Drawer controller -----------------------------------------------------------

struct fakeview {
  // The kernel header has to be the first field, because these structs are cast to t_object
  // pointers and back.
  t_object ob;
  void *obex;
  t_object *patcher;
  // The tests compare these counters with exact numbers without setting them first, so they rely
  // on object_alloc handing out zeroed memory.
  t_qor_int opened, closed, deactivated;
  t_object *lastopened;
};

void fv_open(fakeview *x, t_object *v) {
  x->opened++;
  x->lastopened = v;
}
// Counts the call and does not free the object, so a test can still read the counter after the
// controller has closed the view. The tests free such views themselves.
void fv_close(fakeview *x) { x->closed++; }
void fv_deactivate(fakeview *x, t_object *) { x->deactivated++; }
// Answers that no boxes are selected: a count of zero and a null array, which leaves the caller
// nothing to release.
t_qor_err fv_selection(fakeview *, t_object *, t_qor_int *ac, t_atom **av) {
  *ac = 0;
  *av = nullptr;
  return QOR_ERR_NONE;
}

t_class *fakeview_class() {
  // The static initialiser runs once per process, so the class is registered a single time however
  // many tests use it.
  static t_class *c = [] {
    t_class *k = class_new("widgets_fakeview", nullptr, nullptr, sizeof(fakeview), nullptr, 0);
    class_addmethod(k, QOR_METHOD(fv_open), "opendrawerwithpatcherview", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(fv_close), "close", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(fv_deactivate), "deactivatedrawerview", A_CANT, 0);
    // The attribute reads the field directly through its offset, so a test aims the view at a
    // patcher by assigning view->patcher.
    class_addattr(k, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr, offsetof(fakeview, patcher)));
    // Offset 0 is a filler here: the getter answers in place of a stored field.
    class_addattr(k, attr_offset_new("selectedboxes", gensym("object"), 0, QOR_METHOD(fv_selection), nullptr, 0));
    class_obexoffset_set(k, offsetof(fakeview, obex));
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

struct fakepatcher {
  t_object ob;
  // Tests change this field to play a saved patcher, such as "synth.qorpat", or an untitled one,
  // with an empty name.
  t_symbol *filename;
};

t_class *fakepatcher_class() {
  static t_class *c = [] {
    t_class *k = class_new("widgets_fakepatcher", nullptr, nullptr, sizeof(fakepatcher), nullptr, 0);
    class_addattr(k, attr_offset_new("filename", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(fakepatcher, filename)));
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// "refbarwindow" made by the controller: counted, named after its first argument.
int s_refwindows = 0;
std::vector<t_object *> s_refviews;
std::string s_refname;
// Stands in as the constructor of the reference window. It counts the window and keeps its first
// argument, or an empty text when there is no argument or it is not a symbol. The class is looked
// up by name because the constructor is not handed it.
void *refbar_new(t_symbol *, long argc, t_atom *argv) {
  s_refwindows++;
  s_refname = argc > 0 && atom_getsym(argv) ? atom_getsym(argv)->s_name : "";
  return object_alloc(class_findbyname(gensym("nobox"), gensym("refbarwindow")));
}
// Makes a new view at each call and records it in order, so front() is the first view made and
// back() the latest.
t_object *refbar_view(t_object *, t_qor_int) {
  auto *v = (fakeview *)object_alloc(fakeview_class());
  s_refviews.push_back((t_object *)v);
  return (t_object *)v;
}
void ensure_refbar_class() {
  // Class registration outlasts a single test, so an existing class is left as it is.
  if (class_findbyname(gensym("nobox"), gensym("refbarwindow"))) return;
  t_class *k = class_new("refbarwindow", QOR_METHOD(refbar_new), nullptr, sizeof(t_object), nullptr, A_GIMME, 0);
  class_register(gensym("nobox"), k);
}

std::vector<t_object *> s_consoles, s_inspectors;
t_object *console_view(t_symbol *) {
  s_consoles.push_back((t_object *)object_alloc(fakeview_class()));
  return s_consoles.back();
}
// Does no setup and returns null; the inspector's view comes from inspector_vis.
t_object *inspector_setup(t_object *, t_qor_int, t_object **, t_qor_int) { return nullptr; }
t_object *inspector_vis(t_object *, t_qor_int) {
  s_inspectors.push_back((t_object *)object_alloc(fakeview_class()));
  return s_inspectors.back();
}

struct DrawerScene {
  fakepatcher *patcher = (fakepatcher *)object_alloc(fakepatcher_class());
  fakeview *view = (fakeview *)object_alloc(fakeview_class());
  t_drawercontroller *dc = nullptr;
  // The view's patcher and the hooks are put in place before the controller is created, so it
  // finds them whenever it first asks. Two scenes may live at once, but they share the hooks and
  // the global lists, and building the second one empties those lists again.
  DrawerScene() {
    // The receiver is a single object for the whole process, so it is set up by the first scene
    // and not again.
    static const bool receiver = [] {
      m_obj_init();  // the qor receiver, whose class holds the drawer preferences
      return true;
    }();
    (void)receiver;
    ensure_refbar_class();
    view->patcher = (t_object *)patcher;
    // The braces zero the whole struct, so hooks that are not filled in below are null.
    t_qor_drawerhooks hooks{};
    hooks.qorwindow_makeview = console_view;
    hooks.inspector_setup = inspector_setup;
    hooks.inspector_vis = inspector_vis;
    hooks.refbarwindow_makepatcherview = refbar_view;
    qor_setdrawerhooks(&hooks);
    dc = drawercontroller_new((t_object *)view);
    // The records are reset after the controller is made, so whatever its construction created
    // does not count in a test.
    s_refwindows = 0;
    s_refviews.clear();
    s_consoles.clear();
    s_inspectors.clear();
  }
  // The controller goes first because it refers to the view, and the view goes before the patcher
  // it points to. The controller pointer is null when a test has already freed it.
  ~DrawerScene() {
    if (dc) object_free(dc);
    qor_setdrawerhooks(nullptr);
    object_free(view);
    object_free(patcher);
  }
};

TEST(DrawerController, TabsReadExplorerInspectorReferenceQorAndCannotBeSet) {
  DrawerScene s;
  ASSERT_NE(s.dc, nullptr);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(object_attr_getvalueof(s.dc, gensym("tabs"), &ac, &av), QOR_ERR_NONE);
  ASSERT_EQ(ac, 4);
  const char *order[] = {"Explorer", "Inspector", "Reference", "Qor"};
  for (int i = 0; i < 4; i++) EXPECT_EQ(atom_getsym(av + i), gensym(order[i])) << i;
  // The getter was called with a null array and allocated one, which the caller has to free.
  sysmem_freeptr(av);
  t_atom one;
  atom_setsym(&one, gensym("x"));
  // The attribute can be read but not set, and the attempt must report an error.
  EXPECT_NE(object_attr_setvalueof(s.dc, gensym("tabs"), 1, &one), QOR_ERR_NONE);
  EXPECT_EQ(object_attr_getlong(s.dc, gensym("drawerwidth")) > 0, true);
  // A width without any value is refused as well, although the attribute itself can be set.
  EXPECT_NE(object_attr_setvalueof(s.dc, gensym("drawerwidth"), 0, nullptr), QOR_ERR_NONE);
}

// Clicks the Reference tab twice. With a file name the second click makes a second window and
// closes the first view; with an empty name the first window is used again. The drawer is opened
// twice in both cases, and the last view shown is the latest one made.
TEST(DrawerController, ReferenceTwiceMakesAFreshWindowForASavedPatcherAndKeepsTheFirstForAnUntitledOne) {
  struct Case {
    const char *filename;
    int windows;
  } cases[] = {{"synth.qorpat", 2}, {"", 1}};
  for (const Case &c : cases) {
    DrawerScene s;
    s.patcher->filename = gensym(c.filename);
    t_symbol *reference = gensym("Reference");
    object_method(s.dc, gensym("clicked"), reference);
    object_method(s.dc, gensym("clicked"), reference);
    EXPECT_EQ(s_refwindows, c.windows) << c.filename;
    EXPECT_EQ(s.view->opened, 2) << c.filename;
    EXPECT_EQ(s.view->lastopened, s_refviews.back()) << c.filename;
    EXPECT_EQ(s.dc->d_activeviewname, reference);
    if (c.windows == 2) EXPECT_EQ(((fakeview *)s_refviews.front())->closed, 1) << "the replaced view is closed";
  }
}

TEST(DrawerController, OneDrawerWidthForEveryWindowAndThePreference) {
  DrawerScene a, b;
  object_attr_setlong(a.dc, gensym("drawerwidth"), 321);
  // The value was set through the first window's controller and is read through the second's, so
  // the width is shared and not kept per controller.
  EXPECT_EQ(object_attr_getlong(b.dc, gensym("drawerwidth")), 321);
  EXPECT_EQ(preferences_getlong("drawerwidth"), 321);
  // The width outlives this test, so it is left at 400 and not at the odd 321.
  object_attr_setlong(a.dc, gensym("drawerwidth"), 400);
}

TEST(DrawerController, FreeingTheActiveViewClearsItAndALongPatcherNameIsKeptWhole) {
  DrawerScene s;
  auto *shown = (t_object *)object_alloc(fakeview_class());
  object_register(gensym("nobox"), symbol_unique(), shown);  // as views are
  object_attr_setobj(s.dc, gensym("activeview"), shown);
  EXPECT_EQ(s.dc->d_activeview, shown);
  object_free(shown);
  // The controller must drop its pointer when the view is freed elsewhere, or it would go on using
  // freed memory.
  EXPECT_EQ(s.dc->d_activeview, nullptr);

  // With its suffix the file name is 607 characters long, enough to show up a short fixed buffer
  // that would cut the name.
  const std::string name(600, 'n');
  s.patcher->filename = gensym((name + ".qorpat").c_str());
  // The method takes an integer argument, which is passed here as a pointer-sized value.
  object_method(s.dc, gensym("reference"), (void *)1);
  EXPECT_EQ(s_refname, name) << "the suffix goes, the name stays whole";
  for (t_object *v : s_refviews) object_free(v);
}

// "explorer" objects: how many were made, what they were aimed at and shown as.
struct fakeexplorer {
  t_object ob;
  t_object *target;
  double x, y;
  t_qor_int shows, lastshow;
};
int s_explorers = 0;
void *fe_new(t_symbol *, long, t_atom *) {
  s_explorers++;
  return object_alloc(class_findbyname(gensym("box"), gensym("explorer")));
}
// Expects three atoms, the target object and then x and y, and ignores a shorter message.
void fe_settarget(fakeexplorer *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 3) return;
  x->target = (t_object *)atom_getobj(argv);
  x->x = atom_getfloat(argv + 1);
  x->y = atom_getfloat(argv + 2);
}
// Returns a new view when shown in a drawer and null when shown in a window of its own, since the
// drawer needs something to display. The last flag is kept so that a test can tell the two apart.
void *fe_show(fakeexplorer *x, t_qor_int indrawer) {
  x->shows++;
  x->lastshow = indrawer;
  return indrawer ? object_alloc(fakeview_class()) : nullptr;
}
bool have_fake_explorer() {
  // The answer must be remembered: after the first call the fake class is itself registered, so a
  // second lookup would find it and take it for the real one.
  static const bool fake = [] {
    if (class_findbyname(gensym("box"), gensym("explorer"))) return false;
    t_class *k = class_new("explorer", QOR_METHOD(fe_new), nullptr, sizeof(fakeexplorer), nullptr, A_GIMME, 0);
    class_addmethod(k, QOR_METHOD(fe_settarget), "settarget", A_GIMME, 0);
    class_addmethod(k, QOR_METHOD(fe_show), "show", A_CANT, 0);
    class_register(gensym("box"), k);
    return true;
  }();
  return fake;
}

TEST(DrawerController, TheExplorerOutsideTheDrawerIsOneSharedObjectRetargetedByEachWindow) {
  if (!have_fake_explorer()) GTEST_SKIP() << "the real explorer class is registered in this program";
  DrawerScene a, b;
  s_explorers = 0;
  const double x = 30, y = 40;
  // The zero asks for the explorer outside the drawer, and the two coordinates are passed by
  // address.
  object_method(a.dc, gensym("objectexplorer"), (void *)0, &x, &y);
  object_method(b.dc, gensym("objectexplorer"), (void *)0, &x, &y);
  // The shared explorer is found through the object bound to this symbol, so a second controller
  // can reuse what the first one made.
  auto *shared = (fakeexplorer *)gensym("##explorer##")->s_thing;
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(s_explorers, 1) << "one explorer for every window";
  // Both windows aimed the same object, so it ends up with the target of the later call, the
  // second view.
  EXPECT_EQ(shared->target, (t_object *)b.view);
  EXPECT_EQ(shared->x, 30);
  EXPECT_EQ(shared->y, 40);
  EXPECT_EQ(shared->shows, 2);
  EXPECT_EQ(shared->lastshow, 0) << "in a window of its own";
  // Showing the explorer outside leaves the drawer alone: no tab has become active.
  EXPECT_EQ(a.dc->d_activeviewname, nullptr);

  object_method(a.dc, gensym("clicked"), gensym("Explorer"));
  EXPECT_EQ(s_explorers, 2) << "the drawer's own explorer";
  EXPECT_EQ(a.view->opened, 1);
  EXPECT_EQ(a.dc->d_activeviewname, gensym("Explorer"));
  EXPECT_EQ(a.view->lastopened, a.dc->d_explorerview);
}

TEST(DrawerController, FreeingClosesTheExplorerConsoleAndReferenceViewsButNotTheInspector) {
  DrawerScene s;
  s.patcher->filename = gensym("a.qorpat");
  object_method(s.dc, gensym("clicked"), gensym("Qor"));
  object_method(s.dc, gensym("clicked"), gensym("Reference"));
  object_method(s.dc, gensym("clicked"), gensym("Inspector"));
  ASSERT_EQ(s_consoles.size(), 1u);
  ASSERT_EQ(s_refviews.size(), 1u);
  ASSERT_EQ(s_inspectors.size(), 1u);
  // The console view is now both the active view and the controller's own console, yet it must be
  // closed exactly once.
  object_attr_setobj(s.dc, gensym("activeview"), s_consoles[0]);
  object_free(s.dc);
  // Cleared so that the scene's destructor does not free the controller a second time.
  s.dc = nullptr;
  EXPECT_EQ(((fakeview *)s_consoles[0])->closed, 1);
  EXPECT_EQ(((fakeview *)s_refviews[0])->closed, 1);
  EXPECT_EQ(((fakeview *)s_inspectors[0])->closed, 0);
  // Closing only counted, so the three kinds of view are still allocated and are freed here.
  for (t_object *v : s_consoles) object_free(v);
  for (t_object *v : s_refviews) object_free(v);
  for (t_object *v : s_inspectors) object_free(v);
}

TEST(DrawerController, TheDrawerBarHasOneButtonPerTabAndAClickRunsThatTab) {
  Gui g;
  {
    // The scene lives in an inner block so that the controller is gone before the console views
    // are freed below. Within the block the bar is declared after the scene and so is destroyed
    // before the controller it points to.
    DrawerScene s;
    DrawerBarComponent bar((t_object *)s.dc);
    bar.setSize(600, DrawerBarComponent::kHeight);
    // The buttons are collected in child order, which the checks below take to be the order of the
    // tabs.
    std::vector<juce::TextButton *> buttons;
    for (juce::Component *c : bar.getChildren())
      if (auto *b = dynamic_cast<juce::TextButton *>(c)) buttons.push_back(b);
    ASSERT_EQ(buttons.size(), 4u);
    const char *order[] = {"Explorer", "Inspector", "Reference", "Qor"};
    int total = 0;
    for (int i = 0; i < 4; i++) {
      juce::TextButton &b = *buttons[(size_t)i];
      EXPECT_EQ(b.getButtonText(), order[i]);
      // A shared radio group means that switching one button on switches the others off.
      EXPECT_EQ(b.getRadioGroupId(), 1);
      EXPECT_FALSE(b.getWantsKeyboardFocus());
      EXPECT_TRUE(b.getClickingTogglesState());
      // Neighbouring buttons are joined at their edges: the first is not joined on its left nor
      // the last on its right, so the row looks like one control.
      EXPECT_EQ(b.isConnectedOnLeft(), i > 0) << order[i];
      EXPECT_EQ(b.isConnectedOnRight(), i < 3) << order[i];
      EXPECT_EQ(b.getHeight(), DrawerBarComponent::kHeight);
      if (i > 0) EXPECT_EQ(b.getX(), buttons[(size_t)i - 1]->getRight()) << "one row, edge to edge";
      total += b.getWidth();
    }
    EXPECT_EQ(buttons[0]->getX(), (600 - total) / 2) << "the row is centred";

    // triggerClick delivers the click through the message queue, so the loop below runs messages
    // until the drawer opens, for at most ten rounds of 10 ms.
    buttons[3]->triggerClick();
    for (int i = 0; i < 10 && s.view->opened == 0; i++)
      juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(s.view->opened, 1) << "the Qor button shows the console in the drawer";
    ASSERT_EQ(s_consoles.size(), 1u);
    EXPECT_EQ(s.view->lastopened, s_consoles[0]);
    EXPECT_EQ(s.dc->d_activeviewname, gensym("Qor"));

    bar.setButtonOn(gensym("Inspector"));
    for (int i = 0; i < 4; i++) EXPECT_EQ(buttons[(size_t)i]->getToggleState(), i == 1) << order[i];
    // A null name turns every button off, as when the drawer shows no tab.
    bar.setButtonOn(nullptr);
    for (juce::TextButton *b : buttons) EXPECT_FALSE(b->getToggleState());
  }
  for (t_object *v : s_consoles) object_free(v);
  s_consoles.clear();
}

// ---- Tabs over a fake list -------------------------------------------------------

struct faketab {
  t_object ob;
  t_symbol *tabname;
  t_object *tabpatcher;
};

struct fakeowner {
  t_object ob;
  t_object *patcher;
  juce::Component *component;
};

// Hands out the component through the pointer argument and does nothing when that is null.
void fo_component(fakeowner *x, void **out) {
  if (out) *out = x->component;
}
// Reports that the view has no holder.
void fo_holder(fakeowner *, t_object **out) {
  if (out) *out = nullptr;
}
void fo_nothing(fakeowner *) {}

// What the owner saw when asked for its tab menu.
struct TabMenuSeen {
  std::string text;
  t_qor_int x = -1, y = -1;
  // Starts at -2 because -1 is the toolkit's index for "no tab"; this way a menu that was never
  // asked for can be told from one asked for with nothing selected.
  int selected = -2;
  bool inProgress = false;
  PatcherTabbedComponent *tabs = nullptr;
} s_tabmenu;
// Runs while the tabbed component is waiting for its menu, so it can record the selection and the
// progress flag as they are in the middle of the call. Both have changed back by the time
// popupMenuClickOnTab returns.
void fo_tabmenu(fakeowner *, const char *text, t_qor_int x, t_qor_int y) {
  s_tabmenu.text = text ? text : "";
  s_tabmenu.x = x;
  s_tabmenu.y = y;
  if (s_tabmenu.tabs) {
    s_tabmenu.selected = s_tabmenu.tabs->getCurrentTabIndex();
    s_tabmenu.inProgress = s_tabmenu.tabs->isMenuInProgress();
  }
}

t_class *owner_class(const char *name) {
  t_class *k = class_new(name, nullptr, nullptr, sizeof(fakeowner), nullptr, 0);
  // These are the messages a view can be sent by the tabbed component. The "tabmenu" method is
  // found on this owner class and not on the fake tab views.
  class_addmethod(k, QOR_METHOD(fo_component), "patchercomponent", A_CANT, 0);
  class_addmethod(k, QOR_METHOD(fo_holder), "getholder", A_CANT, 0);
  class_addmethod(k, QOR_METHOD(fo_nothing), "vis", A_CANT, 0);
  class_addmethod(k, QOR_METHOD(fo_nothing), "activate", A_CANT, 0);
  class_addmethod(k, QOR_METHOD(fo_tabmenu), "tabmenu", A_CANT, 0);
  class_addattr(k, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr, offsetof(fakeowner, patcher)));
  return k;
}

// Views made for tabs: "patcherview" in "nobox" unless the real class is there.
int s_tabviews = 0;
// Takes the patcher from the first argument and gives the view a component of its own, which
// tabview_free deletes. Counting up here and down there makes s_tabviews the number of views
// alive.
void *tabview_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (fakeowner *)object_alloc(class_findbyname(gensym("nobox"), gensym("patcherview")));
  x->patcher = argc > 0 ? (t_object *)atom_getobj(argv) : nullptr;
  x->component = new juce::Component;
  s_tabviews++;
  return x;
}
void tabview_free(fakeowner *x) {
  delete x->component;
  s_tabviews--;
}

bool have_fake_patcherview() {
  // Remembered for the same reason as with the explorer: once the fake is registered, a new lookup
  // would mistake it for the real class.
  static const bool fake = [] {
    if (class_findbyname(gensym("nobox"), gensym("patcherview"))) return false;
    t_class *k = class_new("patcherview", QOR_METHOD(tabview_new), QOR_METHOD(tabview_free), sizeof(fakeowner),
                           nullptr, A_GIMME, 0);
    class_addmethod(k, QOR_METHOD(fo_component), "patchercomponent", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(fo_holder), "getholder", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(fo_nothing), "vis", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(fo_nothing), "activate", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return true;
  }();
  return fake;
}

t_class *tab_class() {
  static t_class *c = [] {
    t_class *k = class_new("widgets_faketab", nullptr, nullptr, sizeof(faketab), nullptr, 0);
    class_addattr(k, attr_offset_new("tabname", gensym("symbol"), 0, nullptr, nullptr, offsetof(faketab, tabname)));
    class_addattr(k, attr_offset_new("tabpatcher", gensym("object"), 0, nullptr, nullptr,
                                     offsetof(faketab, tabpatcher)));
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

faketab *new_tab(const char *name, t_object *patcher) {
  auto *t = (faketab *)object_alloc(tab_class());
  t->tabname = gensym(name);
  t->tabpatcher = patcher;
  return t;
}

// A main view of a root patcher, with a tab item for it and one for each
// named subpatcher, over a fake tab list.
struct TabScene {
  // First member on purpose: members are built in order and destroyed in reverse, so the toolkit
  // is running before the canvas exists and until after it is gone.
  Gui g;
  fakeowner *mainView;
  fakepatcher *root = (fakepatcher *)object_alloc(fakepatcher_class());
  std::vector<fakepatcher *> subs;
  std::vector<faketab *> items;
  // What the tabbed component is given as its list of tabs. A test changes it and then calls
  // updateTabs() to have the change noticed.
  std::vector<t_object *> list;
  juce::Component canvas;
  std::unique_ptr<PatcherTabbedComponent> tabs;

  explicit TabScene(std::vector<const char *> subTabs) {
    static t_class *oc = owner_class("widgets_tabowner");
    mainView = (fakeowner *)object_alloc(oc);
    mainView->patcher = (t_object *)root;
    mainView->component = &canvas;
    // This item carries the same patcher as the main view, which is how the tab is matched to the
    // existing view and needs no new one.
    items.push_back(new_tab("root", (t_object *)root));
    for (const char *name : subTabs) {
      subs.push_back((fakepatcher *)object_alloc(fakepatcher_class()));
      items.push_back(new_tab(name, (t_object *)subs.back()));
    }
    for (faketab *t : items) list.push_back((t_object *)t);
    // The lambda holds this scene's address and returns a copy of the list as it is at the time of
    // the call, so edits made later are seen. The scene must therefore stay where it was built.
    tabs = std::make_unique<PatcherTabbedComponent>((t_object *)mainView, [this](t_object *) { return list; });
    tabs->setSize(400, 300);
  }
  ~TabScene() {
    // The tabbed component goes first, because its records refer to the items, patchers and main
    // view freed below.
    tabs.reset();
    for (faketab *t : items) object_free(t);
    for (fakepatcher *p : subs) object_free(p);
    object_free(root);
    object_free(mainView);
  }
};

TEST(PatcherTabs, RebuildsKeepRecordsFreeRemovedViewsAndFallBackToTabZero) {
  if (!have_fake_patcherview()) GTEST_SKIP() << "the real view class is registered in this program";
  // The count before the scene is the base for the checks, so views left by other tests would not
  // disturb them.
  const int before = s_tabviews;
  {
    // The scene has a block of its own so that its destruction, and the freeing of the remaining
    // view, happens before the last check.
    TabScene s({"one", "two"});
    PatcherTabbedComponent &tabs = *s.tabs;
    tabs.updateTabs();
    ASSERT_EQ(tabs.getNumTabs(), 3);
    EXPECT_EQ(s_tabviews, before + 2) << "a view for each tab but the root's";
    EXPECT_EQ(tabs.getPatcherviewForTab(0), (t_object *)s.mainView);
    t_object *view2 = tabs.getPatcherviewForTab(2);
    tabs.setCurrentTabIndex(2);
    EXPECT_EQ(tabs.getCurrentTabPatcherview(), view2);
    EXPECT_TRUE(tabs.getTabContentComponent(2)->isVisible());

    tabs.updateTabs();  // same items: records and views kept, selection kept
    EXPECT_EQ(s_tabviews, before + 2);
    EXPECT_EQ(tabs.getNumTabRecords(), 3);
    EXPECT_EQ(tabs.getCurrentTabPatcherview(), view2);

    // Leaves the root and "one". The view of "two" was selected, so the selection has to fall back
    // to tab 0 as the view is freed.
    s.list = {s.list[0], s.list[1]};  // the selected tab's item leaves
    tabs.updateTabs();
    EXPECT_EQ(s_tabviews, before + 1) << "the removed item's view is freed";
    EXPECT_EQ(tabs.getNumTabs(), 2);
    EXPECT_EQ(tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ(tabs.getIndexForPatcherview(view2), -1);

    s.list = {s.list[1]};  // the root tab leaves: the main view lives on
    tabs.updateTabs();
    EXPECT_EQ(tabs.getNumTabs(), 1);
    EXPECT_EQ(tabs.getIndexForPatcherview((t_object *)s.mainView), -1);
    // Reading the class name from the object shows that the main view was not freed along with its
    // tab: the tabbed component did not make it and does not own it.
    EXPECT_EQ(object_classname(s.mainView), gensym("widgets_tabowner"));
  }
  EXPECT_EQ(s_tabviews, before) << "the tabbed component frees the views it made";
}

TEST(PatcherTabs, TheQuestionMarkTabAsksForTheTabMenuAndLeavesTheSelectedTabShown) {
  if (!have_fake_patcherview()) GTEST_SKIP() << "the real view class is registered in this program";
  // A tab named "?" is the one that acts as a menu; it comes after the root tab, at index 1.
  TabScene s({"?"});
  PatcherTabbedComponent &tabs = *s.tabs;
  tabs.updateTabs();
  ASSERT_EQ(tabs.getNumTabs(), 2);
  auto *button = dynamic_cast<PatcherTabBarButton *>(tabs.getTabbedButtonBar().getTabButton(1));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isMenuTab());
  // The record is reset before the tabs are attached, so the first check below would catch a call
  // made for tab 0.
  s_tabmenu = {};
  s_tabmenu.tabs = &tabs;
  tabs.popupMenuClickOnTab(0, "root");
  EXPECT_EQ(s_tabmenu.text, "") << "only the \"?\" tab has a menu";
  tabs.popupMenuClickOnTab(1, "?");
  EXPECT_EQ(s_tabmenu.text, "?");
  EXPECT_EQ(s_tabmenu.selected, 1) << "the \"?\" tab shows as selected while the menu is up";
  EXPECT_TRUE(s_tabmenu.inProgress);
  // The menu is asked for at the lower left corner of the button, in screen coordinates, so that
  // it hangs below the tab.
  const juce::Rectangle<int> b = button->getScreenBounds();
  EXPECT_EQ(s_tabmenu.x, b.getX());
  EXPECT_EQ(s_tabmenu.y, b.getBottom());
  // After the menu the selection is back on the root tab, which was selected before the click.
  EXPECT_EQ(tabs.getCurrentTabIndex(), 0);
  EXPECT_FALSE(tabs.isMenuInProgress());
  EXPECT_TRUE(s.canvas.isVisible() && s.canvas.getParentComponent() == &tabs) << "the root tab's content stays shown";
}

TEST(PatcherTabs, EachTabRemembersTheComponentThatLastHadFocusInIt) {
  if (!have_fake_patcherview()) GTEST_SKIP() << "the real view class is registered in this program";
  TabScene s({"one"});
  PatcherTabbedComponent &tabs = *s.tabs;
  tabs.updateTabs();
  juce::Component field, outside;
  // The field is a child of the root tab's content and needs no real focus: the test calls the
  // focus callback itself.
  s.canvas.addChildComponent(field);
  tabs.globalFocusChanged(&field);
  tabs.globalFocusChanged(&outside);  // not inside the selected tab: ignored
  EXPECT_EQ(tabs.getLastFocusedComponentForCurrentTab(), &field);
  tabs.setCurrentTabIndex(1);
  // Tab 1 has a memory of its own, which is still empty.
  EXPECT_EQ(tabs.getLastFocusedComponentForCurrentTab(), nullptr);
  tabs.globalFocusChanged(&field);  // in tab 0's content, not the selected one's
  EXPECT_EQ(tabs.getLastFocusedComponentForCurrentTab(), nullptr);
  tabs.setCurrentTabIndex(0);
  EXPECT_EQ(tabs.getLastFocusedComponentForCurrentTab(), &field);
  // The field is taken out of the canvas here, while both still exist.
  s.canvas.removeChildComponent(&field);
}

// ---- Bubbles ---------------------------------------------------------------------

struct FixedBubble : qor_ui::MyBubbleComponent {
  // A fixed content of 40 by 10 lets the tests work out the body: 8 pixels of margin on each side
  // make it 56 by 26.
  int w = 40, h = 10;
  void getContentSize(int &width, int &height) override { width = w, height = h; }
  void paintContent(juce::Graphics &, int, int) override {}
};

struct WorkArea {
  explicit WorkArea(juce::Rectangle<int> r) {
    // The rectangle is captured by value and returned for any point, so the tests do not depend on
    // the real screen.
    qor_ui::MyBubbleComponent::setWorkAreaForTesting([r](juce::Point<int>) { return r; });
  }
  // An empty function removes the override, so it does not reach into later tests.
  ~WorkArea() { qor_ui::MyBubbleComponent::setWorkAreaForTesting({}); }
};

TEST(Bubble, BodySizeMarginsMinimumWidthAndPlacement) {
  Gui g;
  FixedBubble b;
  {
    WorkArea tall({0, 0, 600, 1000});
    // The target spans 280 to 320 across and 480 to 520 down. That leaves 480 pixels above and
    // below but just 280 on either side, so the choice is between above and below.
    b.setPosition(juce::Rectangle<int>(280, 480, 40, 40));  // equal room above and below, less aside
    EXPECT_EQ(b.getContentBounds().getWidth(), 56);
    EXPECT_EQ(b.getContentBounds().getHeight(), 26);
    // The content bounds are relative to the bubble, so its own position is added to get screen
    // coordinates. The body starts 6 pixels below the target's bottom edge at 520.
    EXPECT_EQ(b.getContentBounds().getY() + b.getY(), 520 + 6) << "below on a tie";
    // The minimum applies to the whole body: the 56 computed from content and margins becomes 80,
    // not 80 plus margins.
    b.setMinimumWidth(80);
    b.setPosition(juce::Rectangle<int>(280, 480, 40, 40));
    EXPECT_EQ(b.getContentBounds().getWidth(), 80);
    b.setMinimumWidth(0);
  }
  WorkArea area({0, 0, 1000, 800});

  // The room is 900 on the left, 60 on the right and 380 both above and below.
  b.setPosition(juce::Rectangle<int>(900, 380, 40, 40));  // most room on the left
  const juce::Rectangle<int> body = b.getContentBounds() + b.getPosition();
  EXPECT_EQ(body.getRight(), 900 - 6);
  EXPECT_EQ(body.getCentreY(), 400);
  // The body ends at 894 and the target starts at 900, so a point at 899 can lie in the outline
  // only if the arrow bridges the gap.
  EXPECT_TRUE(b.getOutlinePath().contains(b.getLocalPoint(nullptr, juce::Point<float>(899.0f, 400.0f))))
      << "the arrow reaches the target's left edge";

  b.setPosition(990, 100, juce::Rectangle<int>(980, 90, 20, 20));  // near the right edge
  // The point is 10 pixels from the edge of the work area, and the body's right edge is expected
  // 75 pixels to the left of it, at 915.
  EXPECT_EQ((b.getContentBounds() + b.getPosition()).getRight(), 990 - 75);
}

TEST(Bubble, ACircleWidensTheBoundsByItsThickness) {
  Gui g;
  WorkArea area({0, 0, 1000, 800});
  FixedBubble b;
  // The circle has radius 5 and thickness 3, so around x = 500 the bounds must reach at least to
  // 500 - 5 - 3 = 492.
  b.setUseCircle(true, 5, 3, 0, false);
  b.setPosition(500, 400, juce::Rectangle<int>(490, 390, 20, 20));
  const juce::Rectangle<int> bounds = b.getBounds();
  EXPECT_LE(bounds.getX(), 500 - 5 - 3);
  EXPECT_TRUE(bounds.contains(juce::Rectangle<int>(495, 395, 10, 10)));

  QorLookAndFeel look;
  b.setLookAndFeel(&look);
  // A point five pixels above the centre lies on the ring. It is converted from screen to bubble
  // coordinates because the snapshot is taken in the bubble's own space.
  const juce::Point<int> ring = b.getLocalPoint(nullptr, juce::Point<int>(500, 395));
  const juce::Image with = b.createComponentSnapshot(b.getLocalBounds());
  // Requires a ring that is clearly more red than blue, without fixing its exact colour.
  EXPECT_GT(with.getPixelAt(ring.x, ring.y).getRed(), with.getPixelAt(ring.x, ring.y).getBlue() + 20);
  b.setShowBubble(false);
  const juce::Image circleOnly = b.createComponentSnapshot(b.getLocalBounds());
  const juce::Point<int> body = (b.getContentBounds().getCentre());
  EXPECT_EQ(circleOnly.getPixelAt(body.x, body.y).getAlpha(), 0) << "with the bubble off only the circle is drawn";
  EXPECT_GT(with.getPixelAt(body.x, body.y).getAlpha(), 200);
  b.setLookAndFeel(nullptr);
}

TEST(Bubble, FadeOutOnAFakeClockAndTheIndicatorLightsForNewText) {
  Gui g;
  WorkArea area({0, 0, 1000, 800});
  juce::uint32 now = 1000;
  // The clock is shared by all message bubbles and reads a local variable by reference, so the
  // test has to remove it again before it ends.
  qor_ui::MyBubbleMessageComponent::setClockForTesting([&] { return now; });
  // Created with a plain new because the bubble deletes itself when its fade ends. The safe
  // pointer beside it turns null at that moment, which is how the test sees the deletion.
  auto *b = new qor_ui::PopupComponent(nullptr);
  juce::Component::SafePointer<qor_ui::PopupComponent> alive(b);
  b->showAt(juce::Rectangle<int>(100, 100, 40, 20), "hello");
  EXPECT_TRUE(b->isVisible());
  EXPECT_EQ(b->getOpacity(), 1.0) << "no fade-in";
  ASSERT_NE(b->getActivityIndicator(), nullptr);
  EXPECT_TRUE(b->getActivityIndicator()->isOn());
  EXPECT_EQ(b->getActivityIndicator()->getTimerInterval(), qor_ui::ActivityIndicator::kLitMs);
  // Timer callbacks are called by hand throughout this test, so nothing has to wait for real time.
  b->getActivityIndicator()->timerCallback();
  EXPECT_FALSE(b->getActivityIndicator()->isOn());

  // The end of the hold does not hide the bubble at once. It sets the target opacity to 0 and
  // starts a fade timer of 33 ms, about 30 steps a second.
  b->timerCallback(qor_ui::MyBubbleMessageComponent::kDurationTimer);  // the 1.5 s hold is over
  EXPECT_EQ(b->getTargetOpacity(), 0.0);
  EXPECT_EQ(b->getTimerInterval(qor_ui::MyBubbleMessageComponent::kFadeTimer), 33);
  // Half of the 250 ms fade, so the opacity must lie strictly between its two ends.
  now += 125;
  b->timerCallback(qor_ui::MyBubbleMessageComponent::kFadeTimer);
  EXPECT_LT(b->getOpacity(), 1.0);
  EXPECT_GT(b->getOpacity(), 0.0);
  b->setText("again");
  EXPECT_TRUE(b->getActivityIndicator()->isOn()) << "new text relights the indicator";
  b->showAt(juce::Rectangle<int>(100, 100, 40, 20), "again");
  EXPECT_EQ(b->getOpacity(), 1.0) << "a new text during the fade-out is back at full opacity";
  // Asks for the deletion but leaves the bubble alive until the fade has run, so the next timer
  // callback may still be sent to it.
  b->deleteMe();
  now += qor_ui::PopupComponent::kFadeOutMs;
  b->timerCallback(qor_ui::MyBubbleMessageComponent::kFadeTimer);
  EXPECT_EQ(alive.getComponent(), nullptr) << "deleted when the 250 ms fade ends";
  qor_ui::MyBubbleMessageComponent::setClockForTesting({});
}

TEST(Bubble, AFollowedComponentHiddenOrDeletedTakesTheBubbleAtOnce) {
  Gui g;
  WorkArea area({0, 0, 1000, 800});
  // The two cases share one body because hiding and deleting the target must have the same effect
  // on the bubble.
  struct Case {
    bool hide;  // else deleted
  } cases[] = {{true}, {false}};
  for (const Case &c : cases) {
    auto target = std::make_unique<juce::Component>();
    target->setBounds(100, 100, 50, 20);
    target->setVisible(true);
    auto *b = new qor_ui::PopupComponent(target.get());
    juce::Component::SafePointer<qor_ui::PopupComponent> alive(b);
    // Shown for a component and not for a rectangle, the bubble keeps watching the component's
    // position and visibility.
    b->showAt(target.get(), "followed");
    ASSERT_TRUE(alive);
    target->setBounds(300, 100, 50, 20);
    // The target moved 200 pixels to the right, from 100 to 300, and the bubble must have moved
    // along without another showAt.
    EXPECT_GT(b->getX(), 300 - 100) << "it follows the component";
    if (c.hide) target->setVisible(false);
    else target.reset();
    // No clock is moved and no messages are run before this check, so the bubble has to go without
    // any fade.
    EXPECT_EQ(alive.getComponent(), nullptr) << (c.hide ? "hidden" : "deleted");
  }
}

TEST(Bubble, ALongTextWrapsIntoLinesOfBalancedLength) {
  Gui g;
  qor_ui::MyBubbleMessageComponent b;
  b.setText("short");
  int w1 = 0, h1 = 0;
  b.getContentSize(w1, h1);
  juce::String text;
  for (int i = 0; i < 9; i++) text << "word" << i << " ";
  b.setText(text.trim());
  int w = 0, h = 0;
  b.getContentSize(w, h);
  ASSERT_GT(h, h1) << "more than one line";
  EXPECT_LE(w, qor_ui::MyBubbleMessageComponent::kWrapWidth);
  // Nine words just over one wrap width: balanced, the lines share them
  // instead of a full first line and a short second one.
  const int whole = qor_ui::systemFont(13.0f, juce::Font::bold).getStringWidth(text.trim());
  // These two checks guard the premise of the test, since text width depends on the fonts of the
  // machine: the text must need more than one line and less than two full ones.
  ASSERT_GT(whole, qor_ui::MyBubbleMessageComponent::kWrapWidth);
  ASSERT_LT(whole, 2 * qor_ui::MyBubbleMessageComponent::kWrapWidth);
  // Shared evenly, each line takes little more than half of the text's width. A line filled as far
  // as it goes would come close to the wrap width and fail the limit of 85 percent.
  EXPECT_LT(w, qor_ui::MyBubbleMessageComponent::kWrapWidth * 0.85);
}

TEST(Bubble, RestingTheMouseOnItHoldsItAndLeavingStartsTheWholeDurationAgain) {
  Gui g;
  qor_ui::PopupComponent b(nullptr);
  // The timer is started with 700 ms, so the last check can tell a restart with the full hold time
  // from one that goes on with the old interval.
  b.startTimer(qor_ui::MyBubbleMessageComponent::kDurationTimer, 700);
  b.mouseEnter(mouse_at(b, {1, 1}));
  EXPECT_TRUE(b.isMouseOverBubble());
  EXPECT_FALSE(b.isTimerRunning(qor_ui::MyBubbleMessageComponent::kDurationTimer));
  b.mouseExit(mouse_at(b, {1, 1}));
  EXPECT_FALSE(b.isMouseOverBubble());
  EXPECT_TRUE(b.isTimerRunning(qor_ui::MyBubbleMessageComponent::kDurationTimer));
  EXPECT_EQ(b.getTimerInterval(qor_ui::MyBubbleMessageComponent::kDurationTimer), qor_ui::PopupComponent::kHoldMs);
}

}  // namespace
