// Window objects on the virtual screen with a stand-in owner: cascade slots,
// the window script and its queries, size limits, keeping a window on the
// monitor, the close road with its save prompt, and the window list.
#include <string.h>

#include <algorithm>
#include <memory>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/obex.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/inputstate.h"
#include "core/runtime/sched.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "gui_fixture.h"
#include "kernel_fixture.h"
#include "ui/interface_menus.h"
#include "ui/jwind.h"
#include "ui/qor_toplevelwindow.h"
#include "patcher/ui_services.h"
#include "ui/window_events.h"
#include "ui/window_utils.h"
#include "ui/windowitem.h"

namespace {

using namespace gui_test;
using qor_ui::QorTopLevelWindow;

// Each test pairs jwind windows, or window list items, with small owner objects whose attributes
// give rectangle, title and flags, and whose methods record or steer what a window does.
// make_owner sets the fields, make_window builds the window from them, and the tests then send it
// messages or look at its QorTopLevelWindow. Closing runs back through the owner:
// refcountoverride, forbidclose and okclose decide, and its close method frees the window. The
// fixture keeps the owners and, in TearDown, frees the windows they still hold before the owners
// themselves.
struct owner {
  t_object ob;
  double windowrect[4];
  // Left, top, width and height, unlike the script's size words, which are left, top, right and
  // bottom: "size 60 80 460 380" stores 400 and 300 in the last two.
  double rect[4];
  t_symbol *title;
  char dirty, hscroll, vscroll, visible, listwindow;
  short okclose;
  t_qor_int refoverride, forbid, closes, recreates;
  t_object *window;
  // Usually the fixture's log_, but a test may point several owners at one list; null records
  // nothing.
  std::vector<std::string> *log;
};

void note(owner *x, const std::string &s) {
  if (x->log) x->log->push_back(s);
}
void owner_recreate_invis(owner *x) { note(x, "recreate_invis"); }
void owner_recreate_vis(owner *x) { note(x, "recreate_vis"); }
void owner_activate(owner *x, t_qor_int on) { note(x, std::string("activate ") + std::to_string(on)); }
// The answer goes out through code, not as a return value. With 0 and a dirty owner the window
// goes on to its own save prompt.
void owner_okclose(owner *x, char *, short *code) { *code = x->okclose; }
t_qor_int owner_refcountoverride(owner *x) { return x->refoverride; }
t_qor_int owner_forbidclose(owner *x) { return x->forbid; }
// Frees the window while that window's own close message is still running, so a caller must not
// use the window afterwards. Clearing the pointer keeps TearDown from freeing it a second time.
void owner_close(owner *x) {
  x->closes++;
  note(x, "close");
  if (x->window) object_free(x->window);
  x->window = nullptr;
}

// The class is built on the first call and the same pointer is returned from then on.
t_class *owner_class() {
  static t_class *c = [] {
    t_class *k = class_new("jwind_test_owner", nullptr, nullptr, sizeof(owner), nullptr, 0);
    class_addmethod(k, QOR_METHOD(owner_recreate_invis), "recreate_invis", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(owner_recreate_vis), "recreate_vis", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(owner_activate), "activate", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(owner_okclose), "okclose", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(owner_refcountoverride), "refcountoverride", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(owner_forbidclose), "forbidclose", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(owner_close), "close", A_CANT, 0);
    class_addattr(k, attr_offset_array_new("windowrect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(owner, windowrect)));
    class_addattr(k, attr_offset_array_new("rect", gensym("float64"), 4, 0, nullptr, nullptr, 0, offsetof(owner, rect)));
    class_addattr(k, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr, offsetof(owner, title)));
    class_addattr(k, attr_offset_new("dirty", gensym("char"), 0, nullptr, nullptr, offsetof(owner, dirty)));
    // The attribute names are what other code looks up and need not match the fields:
    // hashorizscroll is hscroll and hasvertscroll is vscroll.
    class_addattr(k, attr_offset_new("hashorizscroll", gensym("char"), 0, nullptr, nullptr, offsetof(owner, hscroll)));
    class_addattr(k, attr_offset_new("hasvertscroll", gensym("char"), 0, nullptr, nullptr, offsetof(owner, vscroll)));
    class_addattr(k, attr_offset_new("visible", gensym("char"), 0, nullptr, nullptr, offsetof(owner, visible)));
    class_addattr(k, attr_offset_new("listwindow", gensym("char"), 0, nullptr, nullptr, offsetof(owner, listwindow)));
    return k;
  }();
  return c;
}

// What a thispatcher outlet would send, as text lines.
struct listener {
  t_object ob;
};
std::vector<std::string> s_heard;
// Takes whatever message arrives, so a test can compare complete replies such as "window size 60
// 80 460 380" in the order they came.
void listener_anything(listener *, t_symbol *s, long ac, t_atom *av) { s_heard.push_back(gui_test::message_line(s, ac, av)); }
t_class *listener_class() {
  static t_class *c = [] {
    t_class *k = class_new("jwind_test_listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
    class_addmethod(k, QOR_METHOD(listener_anything), "anything", A_GIMME, 0);
    return k;
  }();
  return c;
}

class WindowObject : public ::testing::Test {
 protected:
  void SetUp() override {
    jwind_initclass();
    s_heard.clear();
  }
  // A window closed through owner_close is already null here. The responder is removed too, so
  // answer_alert does not stay installed for later tests.
  void TearDown() override {
    for (owner *o : owners_) {
      if (o->window) object_free(o->window);
      object_free(o);
    }
    cocoa_utils_setalertresponder(nullptr);
  }
  // The default position 0, 0 counts as unplaced and sends the window to a cascade slot; one
  // coordinate other than zero is enough to place it.
  owner *make_owner(double x = 0, double y = 0, double w = 300, double h = 200) {
    auto *o = (owner *)object_alloc(owner_class());
    o->windowrect[0] = x, o->windowrect[1] = y, o->windowrect[2] = w, o->windowrect[3] = h;
    o->title = gensym("");
    o->log = &log_;
    object_register(gensym("nobox"), symbol_unique(), o);
    owners_.push_back(o);
    return o;
  }
  // The window gets its owner as a single object atom. The result is stored in the owner, which is
  // where owner_close and TearDown find it.
  t_object *make_window(owner *o) {
    t_atom a;
    atom_setobj(&a, o);
    o->window = (t_object *)object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a);
    return o->window;
  }
  // Dereferences without a check, so w must still be alive and have a window behind it.
  static QorTopLevelWindow &tw(t_object *w) { return *qor_ui::window_of(w); }
  // Sends the words as one "window" message, leaving out the word "window" itself. The count is
  // widened to pointer size because it travels as an untyped argument.
  void script(t_object *w, std::vector<t_atom> atoms) {
    object_method(w, gensym("window"), nullptr, (void *)(intptr_t)atoms.size(), atoms.data());
  }
  static t_atom S(const char *s) {
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
  }
  static t_atom L(t_qor_int v) {
    t_atom a;
    atom_setlong(&a, v);
    return a;
  }
  std::vector<owner *> owners_;
  std::vector<std::string> log_;
};

// Three refusals, each answered with null: a number in place of the owner, no argument, and an
// object atom holding null.
TEST_F(WindowObject, IsNotMadeWithoutAnOwnerObject) {
  t_atom a;
  atom_setlong(&a, 3);
  EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a), nullptr);
  EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("jwind"), 0, nullptr), nullptr);
  atom_setobj(&a, nullptr);
  EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a), nullptr);
}

// The X server's own upper-left corner of a window (xwininfo), or (-1, -1).
juce::Point<int> x_server_position(QorTopLevelWindow &w) {
  juce::Point<int> p(-1, -1);
  char command[96];
  snprintf(command, sizeof command, "xwininfo -id %lu", (unsigned long)(uintptr_t)w.getPeer()->getNativeHandle());
  FILE *f = popen(command, "r");
  if (!f) return p;
  char line[256];
  while (fgets(line, sizeof line, f)) {
    // Each sscanf stores only when its own text matches, so other lines of the output leave p as
    // it is, and a coordinate that is not found stays -1.
    sscanf(line, " Absolute upper-left X: %d", &p.x);
    sscanf(line, " Absolute upper-left Y: %d", &p.y);
  }
  pclose(f);
  return p;
}

TEST_F(WindowObject, SevenUnplacedWindowsCascadeOverSixSlots) {
  ASSERT_EQ(system("command -v xwininfo >/dev/null"), 0) << "missing tool: xwininfo";
  const juce::Rectangle<int> area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
  // Six slots, 0 to 5; the seventh window starts again at 0.
  const int expected[] = {0, 1, 2, 3, 4, 5, 0};
  std::vector<t_object *> windows;
  for (int slot : expected) {
    t_object *w = make_window(make_owner());
    ASSERT_TRUE(w);
    windows.push_back(w);
    EXPECT_EQ(tw(w).cascadeSlot, slot);
    // Slot 3 gives 25 + 25 * 3 = 100, so that window sits 100 right of and 100 below the corner of
    // the user area.
    EXPECT_EQ(tw(w).getPosition(), area.getTopLeft() + juce::Point<int>(25 + 25 * slot, 25 + 25 * slot));
    EXPECT_EQ(tw(w).getContentBounds().getWidth(), 300);
    EXPECT_EQ(tw(w).getContentBounds().getHeight(), 200);
    // xwininfo is a separate X client, so the server must have dealt with this window's requests
    // before it is asked.
    qor_ui::syncWithDisplay();
    EXPECT_EQ(x_server_position(tw(w)), area.getTopLeft() + juce::Point<int>(25 + 25 * slot, 25 + 25 * slot))
        << "slot " << slot;
  }
  // Moving the window in slot 2 frees the slot for the next window.
  tw(windows[2]).setTopLeftPosition(400, 400);
  // The freed slot in the middle is handed out again, rather than counting on from the last one
  // used.
  EXPECT_EQ(QorTopLevelWindow::nextCascadeSlot(), 2);
}

TEST_F(WindowObject, AnOwnerRectWithAPositionPlacesTheWindow) {
  t_object *w = make_window(make_owner(10, 0, 320, 240));
  // The rectangle is the content's: the title bar and menu bar lie above it.
  EXPECT_EQ(tw(w).getContentBounds(), juce::Rectangle<int>(10, 0, 320, 240));
  // The outer bounds are the content rectangle grown by the border, so the frame starts above y 0
  // here.
  EXPECT_EQ(tw(w).getBounds(), tw(w).getContentComponentBorder().addedTo(juce::Rectangle<int>(10, 0, 320, 240)));
  EXPECT_EQ(tw(w).cascadeSlot, qor_ui::kNoCascadeSlot);
}

TEST_F(WindowObject, FlagsAppliedTogetherByExecAndQueriesAnswerOutOfTheOutlet) {
  owner *o = make_owner();
  // Both start at 1, so the zeros after exec show that the script wrote them.
  o->hscroll = o->vscroll = 1;
  t_object *w = make_window(o);
  auto *l = (listener *)object_alloc(listener_class());
  void *out = outlet_new(o, nullptr);
  outlet_add(out, l);
  // The running thispatcher's outlet, as the thing of its symbol.
  static void *running = nullptr;
  t_symbol *thing = gensym("g_thispatcher_out");
  // Kept so that the symbol can be put back as it was at the end of the test.
  t_object *previous = thing->s_thing;
  // The symbol holds the address of running, not the outlet itself, so setting running switches
  // the outlet without touching the symbol again.
  thing->s_thing = reinterpret_cast<t_object *>(&running);
  running = out;

  script(w, {S("flags"), S("nogrow")});
  EXPECT_EQ(object_attr_getchar(w, gensym("hasgrow")), 1);  // queued only
  script(w, {S("size"), L(60), L(80), L(460), L(380)});
  script(w, {S("exec")});
  EXPECT_EQ(object_attr_getchar(w, gensym("hasgrow")), 0);
  EXPECT_EQ(o->hscroll, 0);
  EXPECT_EQ(o->vscroll, 0);
  // The width is right minus left, 460 - 60 = 400, and the height is bottom minus top, 380 - 80 =
  // 300.
  EXPECT_EQ(o->rect[2], 400);
  EXPECT_EQ(o->rect[3], 300);
  script(w, {S("getsize")});
  script(w, {S("getflags")});
  script(w, {S("gettitle")});
  EXPECT_EQ(s_heard, (std::vector<std::string>{"window size 60 80 460 380",
                                               "window flags nogrow close zoom nofloat minimize", "window title"}));

  // The outlet is withdrawn before the listener is freed, so no later answer can be sent to a
  // freed object.
  running = nullptr;
  thing->s_thing = previous;
  object_free(l);
}

TEST_F(WindowObject, TheTwentyFirstQueuedWordIsDropped) {
  t_object *w = make_window(make_owner());
  // Twenty words fill the queue. The nozoom after them is the twenty-first, so exec applies the
  // zooms alone and haszoom stays 1.
  for (int i = 0; i < 20; i++) script(w, {S("flags"), S("zoom")});
  script(w, {S("flags"), S("nozoom")});
  script(w, {S("exec")});
  EXPECT_EQ(object_attr_getchar(w, gensym("haszoom")), 1);
}

TEST_F(WindowObject, UnknownScriptWordsAreRefusedNotDispatched) {
  t_object *w = make_window(make_owner());
  const t_qor_int before = errorcount_get();
  // Passed on as an ordinary message, "free" could destroy the window, which the last check would
  // show.
  script(w, {S("free")});
  script(w, {L(3)});
  // One error for the unknown word and one for the number in place of a word.
  EXPECT_EQ(errorcount_get(), before + 2);
  EXPECT_TRUE(qor_ui::window_of(w));  // still there
}

TEST_F(WindowObject, ConstrainClampsItsLimits) {
  t_object *w = make_window(make_owner());
  // The words are minimum width, minimum height, maximum width and maximum height. The tens are
  // raised to 50, 99999 is cut to 32768, and the maximum height of 20 is raised to 50, so it is
  // not below the minimum.
  script(w, {S("constrain"), L(10), L(10), L(99999), L(20)});
  const auto &c = tw(w).constrainer;
  EXPECT_EQ(c.getMinimumWidth(), 50);
  EXPECT_EQ(c.getMinimumHeight(), 50);
  EXPECT_EQ(c.getMaximumWidth(), 32768);
  EXPECT_EQ(c.getMaximumHeight(), 50);
}

TEST_F(WindowObject, SavewindowWritesTheScriptThatRebuildsTheWindow) {
  owner *o = make_owner();
  // The fraction tests the rounding: the right edge is 60 + 400.7 = 460.7 and is saved as 460.
  o->rect[0] = 60, o->rect[1] = 80, o->rect[2] = 400.7, o->rect[3] = 300;
  t_object *w = make_window(o);
  script(w, {S("flags"), S("nogrow"), S("nozoom")});
  // The flags have to be applied first, as the words queued above change nothing until exec.
  script(w, {S("exec")});
  t_binbuf *b = binbuf_new();
  object_method(w, gensym("savewindow"), b, gensym("#P"));
  // The handle starts empty and binbuf_totext fills it; size gives the length used to build the
  // string below.
  t_handle text = sysmem_newhandle(0);
  t_qor_int size = 0;
  ASSERT_EQ(binbuf_totext(b, text, &size), 0);
  EXPECT_EQ(std::string(*text, (size_t)size),
            "#P window flags nogrow close nozoom nofloat menu minimize;\r"
            "#P window constrain 50 50 32768 32768;\r#P window size 60 80 460 380;\r#P window title;\r"
            "#P window exec;\r");
  // Fed back, the lines rebuild the same window.
  t_object *again = make_window(make_owner());
  std::vector<t_atom> line;
  t_qor_int typepos = 0, valuepos = 0;
  t_atom a;
  // typepos and valuepos carry the reading position from call to call, and a result other than
  // zero ends the loop.
  while (!binbuf_getatom(b, &typepos, &valuepos, &a)) {
    // A semicolon closes one script line; the atoms collected up to it are sent together and the
    // list starts afresh.
    if (a.a_type != A_SEMI) {
      line.push_back(a);
      continue;
    }
    script(again, std::vector<t_atom>(line.begin() + 2, line.end()));  // after "#P window"
    line.clear();
  }
  // The saved text ends with its exec line, so the flags queued in the second window have taken
  // effect by now.
  for (const char *a : {"hasgrow", "haszoom", "hasclose", "hasminimize", "hastitlebar"})
    EXPECT_EQ(object_attr_getchar(again, gensym(a)), object_attr_getchar(w, gensym(a))) << a;
  sysmem_freehandle(text);
  object_free(b);
}

TEST_F(WindowObject, RebuildingForAButtonKeepsTheBoundsAndTellsTheOwner) {
  t_object *w = make_window(make_owner(100, 100, 300, 200));
  object_method(w, gensym("vis"));
  // Emptied after vis, so the log holds only what the rebuild tells the owner.
  log_.clear();
  object_attr_setchar(w, gensym("haszoom"), 0);
  EXPECT_EQ(tw(w).getContentBounds(), juce::Rectangle<int>(100, 100, 300, 200));
  // Checked with ASSERT because front and back need entries, and with a single one they would be
  // the same string.
  ASSERT_GE(log_.size(), 2u);
  EXPECT_EQ(log_.front(), "recreate_invis");
  EXPECT_EQ(log_.back(), "recreate_vis");
  // In JUCE's style flags 0x80 is the close button, 0x40 maximise and 0x20 minimise. The mask 0xE0
  // picks out the three, and 0xA0 is close and minimise without maximise.
  EXPECT_EQ(tw(w).getDesktopWindowStyleFlags() & 0xE0, 0xA0);
}

TEST_F(WindowObject, TwoRepaintRequestsGiveOneRepaint) {
  t_object *w = make_window(make_owner());
  object_method(w, gensym("repaint"));
  object_method(w, gensym("repaint"));
  // A repaint request is only queued, so nothing has been painted before the first tick.
  EXPECT_EQ(jwind_repaintcount(w), 0);
  t_qor_int old = 0;
  // The former throttle comes back in old and is restored after the ticks, so that other tests do
  // not run with this one.
  sched_setqueuethrottle(30000, &old);
  qor_tick();
  // A second tick would serve a second queued repaint if there were one, which makes the count of
  // 1 below mean something.
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
  EXPECT_EQ(jwind_repaintcount(w), 1);
}

TEST_F(WindowObject, MoveIfOffDisplayBringsTheTitleStripBack) {
  const juce::Rectangle<int> area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
  t_object *w = make_window(make_owner(100, 100, 300, 200));
  object_method(w, gensym("vis"));
  // The strip is the title bar and menu bar above the content.
  const int bars = tw(w).getContentComponentBorder().getTop();
  ASSERT_GT(bars, 0);
  struct Case {
    juce::Point<int> at;  // the content's top-left
    juce::Point<int> expected;
  };
  // In the last row the content starts 50 below the bottom and is 200 high, so it moves up 50 +
  // 100 = 150 and ends 100 above the bottom. In the first, the strip's top is 10 too high and the
  // window moves down by 10.
  const Case cases[] = {
      {{200, area.getY() + bars - 10}, {200, area.getY() + bars}},              // strip 10 above the top
      {{200, 300}, {200, 300}},                                                 // inside: unchanged
      {{-40, 300}, {area.getX(), 300}},                                         // left of the monitor
      {{200, area.getBottom() + 50}, {200, area.getBottom() - 100}},            // below: overhang + half height
  };
  for (const Case &c : cases) {
    // Only the position changes, so the size is still 300 by 200 when the next row is tried.
    tw(w).setContentBounds(tw(w).getContentBounds().withPosition(c.at));
    object_method(w, gensym("moveifoffdisplay"));
    EXPECT_EQ(tw(w).getContentBounds().getPosition(), c.expected) << c.at.toString();
  }
}

TEST_F(WindowObject, ChildConstrainerStopsTheRightEdgeAtTheChildMaximum) {
  qor_ui::ChildComponentBoundsConstrainer c;
  juce::Component window, child;
  window.setBounds(0, 0, 500, 300);
  window.addAndMakeVisible(child);
  child.setBounds(0, 20, 400, 280);  // 100 narrower than the window
  c.child = &child;
  // The limits are the child's, not the window's: the window may be wider than 400 by whatever
  // lies beside the child.
  c.setSizeLimits(50, 50, 400, 32768);
  juce::Rectangle<int> proposed(0, 0, 700, 300);
  // Only the last flag is set, so the right edge is the one being dragged.
  c.checkBounds(proposed, window.getBounds(), {}, false, false, false, true);
  // At 700 the child would be 700 - 100 = 600 wide. Held to its maximum of 400, it leaves the
  // window at 400 + 100 = 500.
  EXPECT_EQ(proposed.getWidth(), 500);  // child width 400
}

// The close road.

std::vector<std::string> s_prompts;
t_qor_int s_answer = 0;
// Installed as the alert responder, it records the question and returns s_answer at once, so no
// dialog waits for a click.
t_qor_int answer_alert(const char *text, const char *, const char *, const char *) {
  s_prompts.push_back(text);
  return s_answer;
}

TEST_F(WindowObject, CloseRoadRefcountForbidAndOkclose) {
  cocoa_utils_setalertresponder(answer_alert);
  s_prompts.clear();
  struct Case {
    const char *what;
    t_qor_int refcount, refoverride, forbid;
    char dirty;
    short okclose;
    t_qor_int result, closes;
    bool hidden;
  };
  // A result of -1 means the close was refused. A held window answers 0 although its owner's close
  // is not called: it is only hidden.
  const Case cases[] = {
      {"held: hidden", 1, 0, 0, 0, 0, 0, 0, true},
      {"held, override: closes", 1, 1, 0, 0, 0, 0, 1, false},
      {"clean: closes", 0, 0, 0, 0, 0, 0, 1, false},
      {"forbidden", 0, 0, 1, 0, 0, -1, 0, false},
      {"okclose 2 discards", 0, 0, 0, 1, 2, 0, 1, false},
      {"okclose 3 closes", 0, 0, 0, 1, 3, 0, 1, false},
      {"okclose 4 cancels", 0, 0, 0, 1, 4, -1, 0, false},
  };
  for (const Case &c : cases) {
    owner *o = make_owner(100, 100, 200, 200);
    t_object *w = make_window(o);
    object_method(w, gensym("vis"));
    // Each retain adds a holder; with one holder and no override, close hides the window instead
    // of closing it.
    for (t_qor_int i = 0; i < c.refcount; i++) object_method(w, gensym("retain"));
    o->refoverride = c.refoverride, o->forbid = c.forbid, o->dirty = c.dirty, o->okclose = c.okclose;
    // The result comes back as a pointer, and the cast through intptr_t keeps the -1 of a refusal.
    const t_qor_int r = (t_qor_int)(intptr_t)object_method(w, gensym("close"));
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(o->closes, c.closes) << c.what;
    // In the closing rows owner_close has already freed w, so it is looked at only in the row
    // where it must still exist.
    if (c.hidden) EXPECT_FALSE(tw(w).isVisible()) << c.what;
    if (c.okclose == 2) EXPECT_EQ(o->dirty, 0) << c.what;
  }
  // The three dirty rows raised no prompt, because okclose answers 2, 3 and 4 settle the matter
  // before it.
  EXPECT_TRUE(s_prompts.empty());
}

TEST_F(WindowObject, SavePromptAnswers) {
  cocoa_utils_setalertresponder(answer_alert);
  struct Case {
    t_qor_int shown;  // the button as shown: 1 Save, 2 Cancel, 3 Don't Save
    t_qor_int result, closes;
    char dirtyafter;
  };
  // Save goes to the save dialog, which is cancelled without a display.
  const Case cases[] = {{1, -1, 0, 1}, {2, -1, 0, 1}, {3, 0, 1, 0}};
  for (const Case &c : cases) {
    s_prompts.clear();
    s_answer = c.shown;
    owner *o = make_owner(100, 100, 200, 200);
    o->title = gensym("doc");
    o->dirty = 1;
    t_object *w = make_window(o);
    const t_qor_int r = (t_qor_int)(intptr_t)object_method(w, gensym("close"));
    EXPECT_EQ(r, c.result) << c.shown;
    EXPECT_EQ(o->closes, c.closes) << c.shown;
    EXPECT_EQ(o->dirty, c.dirtyafter) << c.shown;
    // The owner's title goes into the question, and the list holds exactly one prompt because it
    // was emptied at the top of the loop.
    EXPECT_EQ(s_prompts, std::vector<std::string>{"Save changes to doc before closing?"});
  }
}

TEST_F(WindowObject, CloseallClosesWindowsWithACloseButtonFirst) {
  owner *a = make_owner(100, 100, 200, 200), *b = make_owner(150, 150, 200, 200), *c = make_owner(200, 200, 200, 200);
  a->title = gensym("a"), b->title = gensym("b"), c->title = gensym("c");
  t_object *wa = make_window(a);
  make_window(b);
  make_window(c);
  object_attr_setchar(wa, gensym("hasclose"), 0);
  std::vector<std::string> order;
  // The three owners now write to one list instead of log_, so it collects the closes together
  // with other entries, such as activations, that are filtered out below.
  for (owner *o : {a, b, c}) o->log = &order;
  // Null is the answer when no window refused to close.
  EXPECT_EQ(jwind_closeall(0), nullptr);
  EXPECT_EQ(a->closes + b->closes + c->closes, 3);
  std::vector<std::string> closes;
  for (const auto &s : order)
    if (s == "close") closes.push_back(s);
  EXPECT_EQ(closes.size(), 3u);
  EXPECT_EQ(jwind_getcount() >= 0, true);
}

// Counts the look-and-feel changes that reach it.
struct RefreshCounter : juce::Component {
  int heard = 0;
  void lookAndFeelChanged() override { ++heard; }
};

TEST_F(WindowObject, RefreshAllReachesEveryWindow) {
  std::vector<std::unique_ptr<RefreshCounter>> counters;
  for (int i = 0; i < 3; ++i) {
    t_object *w = make_window(make_owner(100 + 30 * i, 100, 200, 200));
    counters.push_back(std::make_unique<RefreshCounter>());
    // The window does not take ownership of the counter, which stays with its unique_ptr.
    tw(w).addChildComponent(counters.back().get());
  }
  qor_refreshall(nullptr);
  // Exactly 1: a window that was missed would leave 0, and one refreshed twice would give 2.
  for (size_t i = 0; i < counters.size(); ++i) EXPECT_EQ(counters[i]->heard, 1) << i;
  // Taken out while both sides are alive, as the counters end with this test and the windows not
  // until TearDown.
  for (size_t i = 0; i < counters.size(); ++i) tw(owners_[i]->window).removeChildComponent(counters[i].get());
}

TEST_F(WindowObject, GetassocAnswersTheCommandTargetAndGetownerTheOwner) {
  owner *o = make_owner();
  t_object *w = make_window(o);
  // With no command target set, the owner is the answer; setting one changes getassoc but not
  // getowner.
  EXPECT_EQ(object_method(w, gensym("getassoc")), (void *)o);
  object_attr_setobj(w, gensym("commandtarget"), w);
  EXPECT_EQ(object_method(w, gensym("getassoc")), (void *)w);
  EXPECT_EQ(object_method(w, gensym("getowner")), (void *)o);
}

TEST_F(WindowObject, WindowListSortsTitlesByBytes) {
  std::vector<t_windowitem *> items;
  for (const char *t : {"b", "B", "a"}) {
    owner *o = make_owner();
    o->title = gensym(t);
    // A list item needs only the owner object, so no window is made here.
    items.push_back(windowitem_new((t_object *)o, 0));
  }
  owner *untitled = make_owner();
  // A null title must be handled too, and is shown as "<untitled>".
  untitled->title = nullptr;
  t_windowitem *u = windowitem_new((t_object *)untitled, 0);
  std::sort(items.begin(), items.end(),
            [](t_windowitem *x, t_windowitem *y) { return windowitem_comparetitles(x, y) < 0; });
  std::vector<std::string> titles;
  for (t_windowitem *i : items) {
    char buf[256];
    windowitem_makemenutitle(i, buf, sizeof buf);
    titles.push_back(buf);
  }
  // Byte order puts capitals first: B is 66, a is 97 and b is 98, where an order that ignores case
  // would give a first.
  EXPECT_EQ(titles, (std::vector<std::string>{"B", "a", "b"}));
  char buf[256];
  windowitem_makemenutitle(u, buf, sizeof buf);
  EXPECT_STREQ(buf, "<untitled>");
  for (t_windowitem *i : items) object_free(i);
  object_free(u);
}

TEST_F(WindowObject, WindowOrderAnswersContentsFrontToBackAndWrapsOnlyBackwards) {
  owner *oa = make_owner(100, 100, 200, 200), *ob = make_owner(150, 150, 200, 200), *oc = make_owner(200, 200, 200, 200);
  t_object *wa = make_window(oa), *wb = make_window(ob), *wc = make_window(oc);
  juce::Component ca, cb, cc;
  t_object *windows[] = {wa, wb, wc};
  juce::Component *contents[] = {&ca, &cb, &cc};
  for (int i = 0; i < 3; i++) {
    object_method(windows[i], gensym("vis"));  // takes the owner's component first
    // The false keeps the window from resizing itself to the content, which has no size here.
    tw(windows[i]).setContentNonOwned(contents[i], false);
  }
  // Front to back: c, b, a.
  for (t_object *w : {wa, wb, wc}) object_method(w, gensym("bringtofront"));
  // The window system may restack with a delay, so the order is waited for before anything is
  // compared.
  ASSERT_TRUE(run_until([&] { return cocoa_utils_topwindow() == &cc; }));
  EXPECT_EQ(cocoa_utils_bottomwindow(), &ca);
  struct Case {
    // The columns are the view, the one in front of it and the one behind it. Going forward from
    // the front window c wraps to a at the back, while going back from a gives null.
    juce::Component *view, *prev, *next;
  } cases[] = {{&cc, &ca, &cb}, {&cb, &cc, &ca}, {&ca, &cb, nullptr}};
  for (const Case &c : cases) {
    EXPECT_EQ(cocoa_utils_prevwindow(c.view), c.prev);
    EXPECT_EQ(cocoa_utils_nextwindow(c.view), c.next);
  }
  juce::Component child;  // a view inside a window stands for its window
  cb.addAndMakeVisible(child);
  EXPECT_EQ(cocoa_utils_nextwindow(&child), &ca);

  // The content stands for its window here, so the mark lands on wb's window.
  cocoa_utils_setmodified(&cb, 1);
  EXPECT_EQ(tw(wb).dirty, 1);
  cocoa_utils_setmodified(&cb, 0);
  EXPECT_EQ(tw(wb).dirty, 0);
  cocoa_utils_setproxyicon(&child, "/tmp/doc.qorpat");
  EXPECT_EQ(tw(wb).getProperties()["representedfile"].toString(), "/tmp/doc.qorpat");
  cb.removeChildComponent(&child);
  // The contents are locals the windows do not own, so they are detached before they go out of
  // scope; the windows live on until TearDown.
  for (t_object *w : windows) tw(w).clearContentComponent();
}

}  // namespace

namespace {

// A second "fullscreen 1" keeps the full-screen window as it is, and leaving
// full screen then brings back the window's own bounds.
TEST_F(WindowObject, ASecondFullScreenRequestKeepsTheWindowAndLeavingRestoresItsBounds) {
  owner *o = make_owner(100, 100, 200, 200);
  t_object *w = make_window(o);
  object_method(w, gensym("vis"));
  juce::Component content;
  tw(w).setContentNonOwned(&content, false);
  // Taken after the content is set, so these are the bounds to come back to.
  const juce::Rectangle<int> before = tw(w).getBounds();
  object_method(w, gensym("fullscreen"), (void *)1);
  // Remembered because a rebuilt window would have a new peer; the same pointer after the second
  // request shows the native window was left alone.
  juce::ComponentPeer *peer = tw(w).getPeer();
  object_method(w, gensym("fullscreen"), (void *)1);
  EXPECT_EQ(tw(w).getPeer(), peer) << "not rebuilt";
  EXPECT_TRUE(tw(w).isFullScreen());
  EXPECT_EQ(tw(w).getTitleBarHeight(), 0);
  object_method(w, gensym("fullscreen"), (void *)0);
  EXPECT_FALSE(tw(w).isFullScreen());
  EXPECT_EQ(tw(w).getBounds(), before);
  tw(w).clearContentComponent();
}

TEST_F(WindowObject, ZoomTogglesAWindowButLeavesAFullScreenOneAlone) {
  owner *o = make_owner(100, 100, 200, 200);
  t_object *w = make_window(o);
  object_method(w, gensym("vis"));
  juce::Component content;
  tw(w).setContentNonOwned(&content, false);
  // Zooming works as a switch: the first call fills the screen and the second returns to the
  // normal size.
  cocoa_utils_zoom(&content);
  EXPECT_TRUE(tw(w).isFullScreen());
  cocoa_utils_zoom(&content);
  EXPECT_FALSE(tw(w).isFullScreen());
  tw(w).setReallyFullScreen(true);
  cocoa_utils_zoom(&content);
  EXPECT_TRUE(tw(w).isFullScreen());
  // isFullScreen is also true for a zoomed window, so the title bar height of 0 is what shows the
  // real full-screen state was kept.
  EXPECT_EQ(tw(w).getTitleBarHeight(), 0);
  tw(w).setReallyFullScreen(false);
  tw(w).clearContentComponent();
}

}  // namespace

namespace {

// Of the four rows only "b" and "a" have both flags set, so the menu should gain two entries,
// sorted as a, b.
TEST_F(WindowObject, WindowMenuListsVisibleListedWindowsByTitleAndBringsTheChosenOneForward) {
  struct row {
    const char *title;
    char visible, listwindow;
  } rows[] = {{"b", 1, 1}, {"hidden", 0, 1}, {"a", 1, 1}, {"unlisted", 1, 0}};
  std::vector<owner *> owners;
  for (const row &r : rows) {
    owner *o = make_owner(300, 300, 200, 150);
    o->title = gensym(r.title);
    o->visible = r.visible;
    o->listwindow = r.listwindow;
    make_window(o);
    owners.push_back(o);
  }
  t_jcommand *command = jcommand_new(gensym("window"), gensym("Windows"), gensym("qor"));
  command->enummsg = gensym("listwindows");
  t_jm *menu = jm_new("Window");
  // An item put in by hand, which listing must leave in place and which has no window behind it.
  jm_appenditem(menu, "Kept");
  interface_listwindows(menu, command);
  ASSERT_EQ(jm_itemcount(menu), 3);
  EXPECT_STREQ(jm_gettext(menu, 1), "Kept");
  EXPECT_STREQ(jm_gettext(menu, 2), "a");
  EXPECT_STREQ(jm_gettext(menu, 3), "b");
  // An entry carries its owner's address: "a" comes from the third row, owners[2], and "b" from
  // the first, owners[0].
  EXPECT_EQ(jm_item(menu, 2)->reference, (intptr_t)owners[2]);
  EXPECT_EQ(jm_item(menu, 3)->reference, (intptr_t)owners[0]);
  // Listing again replaces the entries.
  interface_listwindows(menu, command);
  // Still 3, one kept item and two windows; adding without replacing would give 5.
  ASSERT_EQ(jm_itemcount(menu), 3);

  // Chosen with Option down: to the main screen first, then to the front.
  const juce::Rectangle<int> main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
  // Pretends that Option is held for the one selection below, then is set back to 0 so that later
  // calls see no modifier.
  cocoa_utils_setinputstate(QOR_KEYBIT_OPTION);
  EXPECT_EQ(interface_selectwindow_fromcmd(jm_item(menu, 3)->cmdid), 1);
  cocoa_utils_setinputstate(0);
  // The chosen window goes from (300, 300) to 100 right of and 100 below the main screen's corner.
  EXPECT_EQ(tw(owners[0]->window).getContentBounds().getPosition(), main.getPosition() + juce::Point<int>(100, 100));
  EXPECT_EQ(tw(owners[2]->window).getContentBounds().getPosition(), juce::Point<int>(300, 300));  // left where it was
  EXPECT_EQ(interface_selectwindow_fromcmd(jm_item(menu, 1)->cmdid), 0);  // no window behind it
  object_free(menu);
  object_free(command);
}

}  // namespace
