// The view's messages: the whole message list, accessors and owner answers,
// geometry, mouse listeners, commands and their enable rules, tinges, find
// stepping, images, overlays and the box component's contained component.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/files/path.h"
#include "core/objects/attr.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/outlet.h"
#include "patcher/clue.h"
#include "graphics/jgraphics.h"
#include "graphics/jgraphics_path.h"
#include "graphics/jkeyboard.h"
#include "graphics/jgraphics_surface.h"
#include "patcher/patcher_hierarchy.h"
#include "graphics/patcherview_services.h"
#include "patcher/boxids.h"
#include "patcher/clipboard.h"
#include "patcher/controller.h"
#include "fake_clipboard.h"
#include "patcherview/mouselistener.h"
#include "patcherview/overlays.h"
#include "patcherview/patcherview_messages.h"
#include "patcherview/tooltipwindow.h"
#include "ui/drawercontroller.h"
#include "ui/jmenu.h"
#include "ui/jtoolbar.h"
#include "ui/patcherframe.h"
#include "ui/patchertoolbar.h"
#include "view_fixture.h"

namespace view_test {
namespace {

// ---- Test objects ----------------------------------------------------------------

// Listens to a view's mouse; keeps the last message.
struct listener {
  // The object header comes first because instances are passed around as t_object pointers; the
  // same holds for the other test structs below.
  t_object ob;
  t_symbol *last;
  // x and y are the position the view sends and wx and wy the wheel movement; each message
  // overwrites the previous values, while count goes on adding up.
  double x, y, wx, wy;
  t_qor_int mods, count;
};

// One body serves several messages: the message name is a template argument, so each instantiation
// is a separate function that records its own name. The coordinates arrive as pointers and are
// copied out during the call.
template <const char *Name>
void listener_heard(listener *l, t_object *, double *x, double *y, t_qor_int mods, double *wx, double *wy) {
  l->last = gensym(Name);
  l->x = *x, l->y = *y, l->wx = *wx, l->wy = *wy, l->mods = mods;
  l->count++;
}
// These are named arrays because a string literal cannot be a template argument; an array with
// static storage can.
constexpr char kDown[] = "mousedown", kWheel[] = "mousewheel", kMove[] = "mousemove";

// The function-local static makes the class on the first call and hands out the same pointer
// afterwards. It is not registered under a name, so instances come from object_alloc() with this
// pointer.
t_class *listener_class() {
  static t_class *c = [] {
    t_class *k = class_new("viewmsg_listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
    class_addmethod(k, QOR_METHOD(listener_heard<kDown>), "mousedown", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(listener_heard<kWheel>), "mousewheel", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(listener_heard<kMove>), "mousemove", A_CANT, 0);
    return k;
  }();
  return c;
}

// An owner that answers "getcomponent" and takes "clr" when told to.
struct owner {
  t_object ob;
  juce::Component *component;
  t_qor_int takeclear, clears;
};
void owner_getcomponent(owner *o, juce::Component **out) { *out = o->component; }
// The decision travels back in rv and not in the return value, which reports success in both
// cases. A view that reads a nonzero rv leaves its own selection alone.
t_qor_err owner_clr(owner *o, t_symbol *, long, t_atom *, t_atom *rv) {
  o->clears++;
  atom_setlong(rv, o->takeclear);
  return QOR_ERR_NONE;
}
t_class *owner_class() {
  static t_class *c = [] {
    t_class *k = class_new("viewmsg_owner", nullptr, nullptr, sizeof(owner), nullptr, 0);
    class_addmethod(k, QOR_METHOD(owner_getcomponent), "getcomponent", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(owner_clr), "clr", A_GIMMERET, 0);
    return k;
  }();
  return c;
}

// A box that hears its screen moves, paints over its children far outside
// itself and takes the locked clipboard messages.
struct watchbox {
  // The whole t_jbox is embedded at the start, so a watchbox pointer can also be used as a t_jbox
  // or t_object pointer, as the casts in the tests do.
  t_jbox b;
  t_qor_int moves, bcopies;
};
void watchbox_free(watchbox *x) { jbox_free(&x->b); }
void watchbox_moved(watchbox *x, t_object *) { x->moves++; }
void watchbox_bcopy(watchbox *x, t_object *) { x->bcopies++; }
// Fills 600 by 600 units from -200, -200 in solid red. That is far larger than the 60 by 30 box of
// the clipping test, so a red pixel in the margin would mean the drawing had escaped the box.
void watchbox_paintover(watchbox *x, t_object *view) {
  t_jgraphics *g = patcherview_get_jgraphics(view);
  jgraphics_set_source_rgba(g, 1, 0, 0, 1);
  jgraphics_rectangle(g, -200, -200, 600, 600);
  jgraphics_fill(g);
}
// The class is looked up by name in the "box" name space, so watchbox_class() must have registered
// it first. The box part is set up by jbox_new() before b_firstin is filled in, and jbox_ready()
// comes last, once the fields are in place. A failed allocation gives null.
watchbox *watchbox_new(t_symbol *s, long argc, t_atom *argv) {
  auto *x = (watchbox *)object_alloc(class_findbyname(gensym("box"), s));
  if (!x) return nullptr;
  jbox_new(&x->b, 0, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  jbox_ready(&x->b);
  return x;
}
// Safe to call before each creation: the static initializer runs once, so the class is built and
// registered a single time however many boxes are made.
void watchbox_class() {
  static t_class *c = [] {
    t_class *k = class_new("viewmsg_watchbox", QOR_METHOD(watchbox_new), QOR_METHOD(watchbox_free), sizeof(watchbox), nullptr,
                           A_GIMME, 0);
    // The box set-up of the class goes before its own methods and before class_register(), which
    // makes it findable by the name that watch() uses.
    jbox_initclass(k, 0);
    class_addmethod(k, QOR_METHOD(watchbox_moved), "boxscreenrectchanged", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(watchbox_bcopy), "bcopy", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(watchbox_paintover), "paintoverchildren", A_CANT, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  (void)c;
}

// Views of an unlocked patcher unless a test locks it.
// A watchpoint that keeps the last message text.
struct tap {
  t_object ob;
  // Set directly by the test; it stands for the text of the last message that went through the
  // cord.
  t_symbol *lastmessage;
};
t_class *tap_class() {
  static t_class *c = [] {
    t_class *k = class_new("viewmsg_tap", nullptr, nullptr, sizeof(tap), nullptr, 0);
    // The field is published as an attribute by its offset in the struct, so it can be read by the
    // name "lastmessage" without knowledge of this type. Renaming the attribute would break that
    // lookup even if the field stayed the same.
    class_addattr(k, attr_offset_new("lastmessage", gensym("symbol"), 0, nullptr, nullptr,
                                     (t_qor_int)offsetof(tap, lastmessage)));
    return k;
  }();
  return c;
}

// Tests here usually call connected() to get two boxes, src_ and dst_, with one cord between them,
// and then deliver() before they look at the view's components.
class MessagesTest : public ViewTest {
 protected:
  // The base set-up must run first, since p_ is used right after it. A test that wants a locked
  // view sets p_locked back to 1 before it calls make_view().
  void SetUp() override {
    ViewTest::SetUp();
    p_->p_locked = 0;
  }
  // Makes a watchbox in p_ from attribute text such as "@id w @patching_rect 20 20 100 40". The
  // text becomes a dictionary that is passed as the second atom after the patcher; it still
  // belongs to this function, which frees it once the box is made.
  watchbox *watch(const char *attrs) {
    watchbox_class();
    t_dictionary *d = dictionary_fromtext(attrs);
    t_atom a[2];
    atom_setobj(&a[0], p_);
    atom_setobj(&a[1], d);
    auto *b = (watchbox *)object_new_typed(gensym("box"), gensym("viewmsg_watchbox"), 2, a);
    object_free(d);
    return b;
  }
  // The owner is attached after the view has been made, through the attribute. The caller keeps
  // ownership of both objects, and the tests free the view before the owner.
  t_object *make_view_with_owner(t_object *o) {
    t_object *v = make_view();
    object_attr_setobj(v, gensym("owner"), o);
    return v;
  }
  static juce::MouseEvent event_at(juce::Component *c, juce::Point<float> at, juce::ModifierKeys mods = {}) {
    return mouse_event(c, at, mods);
  }
};

// ---- The message list ---------------------------------------------------------------

TEST_F(MessagesTest, EveryMessageOfTheViewIsAnswered) {
  const char *names[] = {
      "vis", "invis", "makevisible", "makefrontmost", "activate", "processactive", "addtempwindow",
      "removetempwindow", "close", "hidewindow", "wclose", "okclose", "forbidclose", "refcountoverride",
      "moveifoffdisplay", "window", "savewindow", "fullscreen", "topmost", "extension", "getwind", "getsyswind",
      "nativewindow", "ownerdrawsresizer", "updatelookandfeel", "screentocanvas", "canvastoscreen",
      "getvisiblecanvasrect", "boxnotify", "linenotify", "patchernotify", "notify", "resizenotify",
      "visiblecanvasrectnotify", "recreate_vis", "recreate_invis", "opendrawerwithpatcherview",
      "deactivatedrawerview", "docwindowindrawer", "setdocwindowview", "qorwindow", "currenttabpatcherview",
      "rootpatcherview", "tabmenu", "gettoolbaritemcanvasbounds", "gettoolbaritemscreenbounds", "invalidatetoolbar",
      "getfindtext", "setfindtext", "getfindflags", "setfindflags", "setfindresult1text", "setfindresult2text",
      "setfindenablement", "addmouselistener", "removemouselistener", "patchercomponent", "patchercontentcomponent",
      "getholder", "getcomponent", "getframecomponent", "boxcomponent", "setcontainedcomponent",
      "getcontainedcomponent", "invalidateboxlayer", "removeboxlayer", "getboxlayer", "invalidateallboxlayers",
      "getassoc", "subpatcher", "seteditboxhighlightedregion", "seteditboxcaretposition", "scrollto",
      "scrollviewtoshow", "scrollselectedobjectsintoview", "dragactive", "disableui", "select", "getboximage",
      "gettypelist", "getdefext", "getdeftype", "rawsave", "isinterestedinfiledrag", "dragenter", "dragmove",
      "dragexit", "dropfiles", "cut", "copy", "copycompressed", "paste", "clr", "dup", "command", "anything",
      "updatecommand", "popupmenu", "toolbarclick", "atbclick", "triggerreference", "saveto", "listparents", "tinge",
      "fadetinge", "showtarget", "updatefind", "executefind", "findnextclicked", "findprevclicked",
      "findselectallclicked", "findtextchanged", "findreturnkeypressed", "findresults1clicked",
      "findresults2clicked", "finddoneclicked", "find_enableselectall", "insertboxtext", "begineditbox",
      "endeditbox", "saveboxprototype", "listprototypes", "listboxprototype", "applyboxprototype",
      "listboxcontextitems", "boxcontextitems", "getimage", "getzoomedimage"};
  // Pins the length of the list, so adding or dropping a name above means changing this number as
  // well.
  EXPECT_EQ(sizeof names / sizeof names[0], 128u);
  t_object *v = make_view();
  // zgetfn() looks up the method without calling it, so messages with very different arguments,
  // and destructive ones such as "close", can share one loop.
  for (const char *n : names) EXPECT_NE(zgetfn(v, gensym(n)), nullptr) << n;
  EXPECT_EQ(zgetfn(v, gensym("no_such_message_anywhere")), nullptr);  // looked up by name, not "anything"
  object_free(v);
}

// ---- Accessors and owner answers ----------------------------------------------------

TEST_F(MessagesTest, ComponentAccessorsAndTheOwnersAnswerFirst) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  juce::Component *c = nullptr;
  object_method(v, gensym("getcomponent"), &c);
  EXPECT_EQ(c, &s);  // no frame: the surface
  object_method(v, gensym("patchercontentcomponent"), &c);
  EXPECT_EQ(c, s.getContent());
  // Cleared first, so a pointer left over from the earlier calls cannot satisfy the next check.
  c = nullptr;
  object_method(v, gensym("patchercomponent"), &c);
  EXPECT_EQ(c, &s) << "the editing surface comes through the out place";
  // Here the start value is a non-null pointer, because the expected answer is null: the message
  // has to write null when there is no frame, not just leave the place as it was.
  c = &s;
  object_method(v, gensym("getframecomponent"), &c);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(object_method(v, gensym("getassoc")), (void *)v);
  // The first argument is an index: 0 gives the patcher of the view and 1 gives null, as there is
  // no second one.
  EXPECT_EQ(object_method(v, gensym("subpatcher"), (void *)0, nullptr), (void *)p_);
  EXPECT_EQ(object_method(v, gensym("subpatcher"), (void *)1, nullptr), nullptr);
  // A view that stands alone, with no parent patcher and no tabs, is its own root and its own
  // current tab.
  t_object *root = nullptr;
  object_method(v, gensym("rootpatcherview"), &root);
  EXPECT_EQ(root, v);
  object_method(v, gensym("currenttabpatcherview"), &root);
  EXPECT_EQ(root, v);
  object_free(v);

  auto *o = (owner *)object_alloc(owner_class());
  // This component lives on the stack, so nothing may delete it; the view only passes on the
  // pointer that the owner gives. It replaces the surface, which was the answer without an owner.
  juce::Component mine;
  o->component = &mine;
  v = make_view_with_owner(&o->ob);
  object_method(v, gensym("getcomponent"), &c);
  EXPECT_EQ(c, &mine);
  object_free(v);
  object_free(o);
}

TEST_F(MessagesTest, TitleOfSubpatchersOverridesAndLockedViews) {
  // Used only as something for p_box to point at, which makes the patcher look like a subpatcher.
  t_jbox *holder = box("@id sub @patching_rect 0 0 40 20");
  auto title = [](t_object *v) { return std::string(object_attr_getsym(v, gensym("title"))->s_name); };
  const struct {
    const char *what;
    const char *name;
    bool inbox, allowmod, locked;
    const char *expected;
  } cases[] = {
      {"in a box, named", "filter", true, false, false, "[filter]"},
      {"in a box, locked", "filter", true, false, true, "[filter]"},
      {"in a box, no name", "", true, false, false, "[sub patch]"},
      {"in a box, editable", "filter", true, true, false, "filter"},
      {"top level, locked, no name", "", false, false, true, ""},
      {"top level, unlocked, no name", "", false, false, false, "sub patch"},
  };
  for (const auto &k : cases) {
    // The patcher's fields are set before the view is made, and each case gets a fresh view, so a
    // title set by hand in one case cannot reach the next.
    p_->p_name = gensym(k.name);
    p_->p_box = k.inbox ? (t_object *)holder : nullptr;
    p_->p_allowmod = k.allowmod;
    p_->p_locked = k.locked;
    t_object *v = make_view();
    EXPECT_EQ(title(v), k.expected) << k.what;
    // A title set explicitly wins over the computed one in each case, with no brackets added.
    object_attr_setsym(v, gensym("title"), gensym("Mixer"));
    EXPECT_EQ(title(v), "Mixer") << k.what;
    object_free(v);
  }
  // The patcher goes back to being top level before the fixture tears it down.
  p_->p_box = nullptr;
}

TEST_F(MessagesTest, DrawingContextAccessorsRefuseANullView) {
  // A null view is reported as -1 by the setter and as null by the getter. Null as the drawing
  // context is different: for a real view it is a legal value and the setter answers 0.
  EXPECT_EQ(patcherview_set_jgraphics(nullptr, nullptr), -1);
  EXPECT_EQ(patcherview_get_jgraphics(nullptr), nullptr);
  t_object *v = make_view();
  EXPECT_EQ(patcherview_set_jgraphics(v, nullptr), 0);
  object_free(v);
}

TEST_F(MessagesTest, DefaultExtensionAndTypeList) {
  t_object *v = make_view();
  char ext[64] = "";
  object_method(v, gensym("getdefext"), ext);
  EXPECT_STREQ(ext, ".qorpat");
  short count = 0;
  // The message allocates the list and the caller frees it with sysmem_freeptr(). It holds one
  // entry, the file type that jpatcher_filetype() gives for this patcher.
  t_qor_uint *list = nullptr;
  EXPECT_EQ((intptr_t)object_method(v, gensym("gettypelist"), &count, &list), 0);
  ASSERT_EQ(count, 1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0], jpatcher_filetype(p_));
  sysmem_freeptr(list);
  // Without places for the count and the list there is nowhere to put an answer, so the message
  // reports -1 and does not write.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(v, gensym("gettypelist"), nullptr, nullptr), -1);
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(v, gensym("rawsave"), nullptr), -1);  // no owner
  object_free(v);
}

// ---- Geometry -------------------------------------------------------------------------

TEST_F(MessagesTest, ScreenAndCanvasConversionsRoundTripAtZoomTwo) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.setSize(400, 300);
  s.ZoomTo(2);
  // The point goes out to the screen and comes back 20 pixels further right. At zoom 2 those
  // pixels are 10 canvas units, so x returns as 40 + 10 = 50 and y is unchanged at 30.
  double cx = 40, cy = 30;
  int32_t sx = 0, sy = 0;  // the message writes 32-bit integers
  object_method(v, gensym("canvastoscreen"), &cx, &cy, &sx, &sy);
  double bx = 0, by = 0;
  object_method(v, gensym("screentocanvas"), (void *)(intptr_t)(sx + 20), (void *)(intptr_t)sy, &bx, &by);
  EXPECT_DOUBLE_EQ(bx, 50);  // 20 pixels at zoom 2
  EXPECT_DOUBLE_EQ(by, 30);
  object_method(v, gensym("screentocanvas"), (void *)0, (void *)0, nullptr, nullptr);  // out places optional
  t_rect r{1, 1, 1, 1};
  object_method(v, gensym("getvisiblecanvasrect"), &r);
  // The visible rectangle is in canvas units: the viewport's pixel size divided by the zoom. The
  // half unit of tolerance leaves room for rounding to whole pixels.
  EXPECT_NEAR(r.width, s.getViewport()->getViewWidth() / 2.0, 0.5);
  EXPECT_NEAR(r.height, s.getViewport()->getViewHeight() / 2.0, 0.5);
  object_free(v);
}

TEST_F(MessagesTest, CentreOfTheVisibleCanvas) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.setSize(400, 300);
  s.ZoomTo(2);
  t_rect r;
  // The centre is checked against the rectangle the view itself reports, so the test does not
  // depend on the scroll position or on how much room the viewport leaves.
  object_method(v, gensym("getvisiblecanvasrect"), &r);
  double cx = 0, cy = 0;
  patcherview_getcenter((t_patcherview *)v, &cx, &cy);
  EXPECT_DOUBLE_EQ(cx, r.x + r.width / 2);
  EXPECT_DOUBLE_EQ(cy, r.y + r.height / 2);
  object_free(v);
}

TEST_F(MessagesTest, ToolbarBoundsAreZeroWithoutAFrame) {
  t_object *v = make_view();
  for (const char *m : {"gettoolbaritemcanvasbounds", "gettoolbaritemscreenbounds"}) {
    // The rectangle starts with nonzero values, so a zero sum shows that the message cleared it;
    // leaving it untouched would give 10.
    t_rect r{1, 2, 3, 4};
    object_method(v, gensym(m), gensym("lock"), &r);
    EXPECT_EQ(r.x + r.y + r.width + r.height, 0) << m;
  }
  object_free(v);
}

// ---- Mouse listeners --------------------------------------------------------------------

TEST_F(MessagesTest, MouseListenerHearsCanvasPositionsAtZoomAndScroll) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.setSize(400, 300);
  s.ZoomTo(2);
  auto *l = (listener *)object_alloc(listener_class());
  // A null listener is refused with -1, so the list checked below holds just the one real
  // listener.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(v, gensym("addmouselistener"), nullptr), -1);
  ASSERT_EQ((t_qor_int)(intptr_t)object_method(v, gensym("addmouselistener"), l), 0);
  auto *list = (t_linklist *)((t_patcherview *)v)->v_mouselisteners;
  ASSERT_EQ(linklist_getsize(list), 1);
  // The list holds the mouse listener component that wraps l, not l itself. The test calls its
  // mouse methods directly, so no real mouse events are needed.
  auto *ml = (PatcherviewMouseListener *)linklist_getindex(list, 0);
  // ox and oy are where canvas point 0, 0 lies on the surface, which takes scrolling into account.
  // An event 100 and 40 pixels further on is then canvas 50, 20 at zoom 2.
  int ox = 0, oy = 0;
  s.canvasToComponentPosition(&s, 0, 0, ox, oy);
  // An event on the content component: made relative to the surface first.
  juce::Point<int> inContent = s.getContent()->getLocalPoint(&s, juce::Point<int>(ox + 100, oy + 40));
  ml->mouseDown(event_at(s.getContent(), inContent.toFloat(), juce::ModifierKeys::shiftModifier));
  EXPECT_EQ(l->last, gensym("mousedown"));
  EXPECT_DOUBLE_EQ(l->x, 50);
  EXPECT_DOUBLE_EQ(l->y, 20);
  EXPECT_NE(l->mods & QOR_MOD_SHIFT, 0);
  // A press has no wheel movement, so both values are sent as 0.
  EXPECT_EQ(l->wx + l->wy, 0);
  // The first two values are the horizontal and vertical movement; they reach the listener as they
  // are, not scaled by the zoom.
  juce::MouseWheelDetails w{0.25f, -0.5f, false, false, false};
  ml->mouseWheelMove(event_at(&s, {0, 0}), w);
  EXPECT_EQ(l->last, gensym("mousewheel"));
  EXPECT_DOUBLE_EQ(l->wx, 0.25);
  EXPECT_DOUBLE_EQ(l->wy, -0.5);
  // The first removal empties the list and answers 0; the second finds nothing to remove and
  // answers -1.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(v, gensym("removemouselistener"), l), 0);
  EXPECT_EQ(linklist_getsize(list), 0);
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(v, gensym("removemouselistener"), l), -1);
  object_free(v);
  object_free(l);
}

TEST_F(MessagesTest, ListenersLeftOnAViewAreDeletedWithIt) {
  t_object *v = make_view();
  // The same object is added twice and never removed. Freeing the view must drop both entries but
  // not the object, which the test still reads and then frees itself.
  auto *l = (listener *)object_alloc(listener_class());
  object_method(v, gensym("addmouselistener"), l);
  object_method(v, gensym("addmouselistener"), l);
  object_free(v);  // no leak, no event after (checked by the sanitizer builds)
  EXPECT_EQ(l->count, 0);
  object_free(l);
}

// ---- Commands ----------------------------------------------------------------------------

TEST_F(MessagesTest, EnableRulesOfTheRegisteredCommands) {
  // An empty clipboard is the reason "paste" stays disabled in each case below; text left by
  // another test could enable it.
  clipboard_settext("");
  connected();
  deliver();
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  // The answer comes back as a pointer-sized value, so it is narrowed through intptr_t and only
  // its being nonzero counts.
  auto enabled = [&](const char *cmd) {
    return (t_qor_int)(intptr_t)object_method(v, gensym("updatecommand"), gensym(cmd)) != 0;
  };
  // Cords alone can be cleared but not cut, copied or duplicated, because those commands need at
  // least one box. A selected box enables all five.
  const struct {
    const char *what;
    bool boxes, cords;
    bool cut, copy, copycompressed, clr, dup;
  } cases[] = {
      {"nothing selected", false, false, false, false, false, false, false},
      {"only cords", false, true, false, false, false, true, false},
      {"a box", true, false, true, true, true, true, true},
  };
  for (const auto &k : cases) {
    // Both selections are emptied first, since boxes and cords are selected separately and a
    // leftover from the previous case would change the answers.
    s.boxSelection.deselectAll();
    s.lineSelection.deselectAll();
    if (k.boxes) s.boxSelection.addToSelection(s.boxComponentFromBox((t_object *)src_));
    if (k.cords) s.lineSelection.addToSelection(s.getLineComponents()[0]);
    EXPECT_EQ(enabled("cut"), k.cut) << k.what;
    EXPECT_EQ(enabled("copy"), k.copy) << k.what;
    EXPECT_EQ(enabled("copycompressed"), k.copycompressed) << k.what;
    EXPECT_EQ(enabled("clr"), k.clr) << k.what;
    EXPECT_EQ(enabled("dup"), k.dup) << k.what;
    EXPECT_FALSE(enabled("paste")) << k.what;  // no patcher text on the clipboard
  }
  EXPECT_FALSE(enabled("nosuchcommand"));

  object_free(v);
}

TEST_F(MessagesTest, LockedViewWithoutAFocusedBoxDisablesTheClipboard) {
  connected();
  deliver();
  // The lock is set before the view is made, and the assertion below confirms that the view took
  // it over. A box is then selected, so an empty selection cannot be the reason for the disabled
  // commands.
  p_->p_locked = 1;
  t_object *v = make_view();
  ASSERT_TRUE(((t_patcherview *)v)->v_locked);
  surface(v).boxSelection.addToSelection(surface(v).boxComponentFromBox((t_object *)src_));
  for (const char *cmd : {"cut", "copy", "copycompressed", "paste", "clr", "dup"})
    EXPECT_EQ((t_qor_int)(intptr_t)object_method(v, gensym("updatecommand"), gensym(cmd)), 0) << cmd;
  object_free(v);
}

TEST_F(MessagesTest, ClearDeletesTheSelectionUnlessTheOwnerTakesIt) {
  connected();
  deliver();
  auto *o = (owner *)object_alloc(owner_class());
  // Nonzero makes the owner claim the command. The view has to ask the owner before it touches the
  // selection, so the selected box survives the first "clr" and is still selected for the second.
  o->takeclear = 1;
  t_object *v = make_view_with_owner(&o->ob);
  PatcherComponent &s = surface(v);
  s.boxSelection.addToSelection(s.boxComponentFromBox((t_object *)dst_));
  t_atom rv;
  object_method_typed(v, gensym("clr"), 0, nullptr, &rv);  // as the menu layer sends commands
  deliver();
  EXPECT_EQ(o->clears, 1);
  EXPECT_EQ(s.getBoxComponents().size(), 2u);  // taken by the owner
  o->takeclear = 0;
  object_method_typed(v, gensym("clr"), 0, nullptr, &rv);
  deliver();
  EXPECT_EQ(o->clears, 2);
  ASSERT_EQ(s.getBoxComponents().size(), 1u);  // the owner declined: deleted
  EXPECT_EQ(s.getBoxComponents()[0]->getObject(), (t_object *)src_);
  // The cord ended at the deleted box, so it goes as well, although it was not selected.
  EXPECT_EQ(s.getLineComponents().size(), 0u);
  typedmess(v, gensym("no_such_message_anywhere"), 0, nullptr);  // does nothing
  object_free(v);
  object_free(o);
}

TEST_F(MessagesTest, UpdateCommandInsideATransactionAnswersDisabled) {
  connected();
  deliver();
  t_object *v = make_view();
  // With a box selected "copy" would be enabled, so the open transaction is the only reason for
  // the 0 below.
  surface(v).boxSelection.addToSelection(surface(v).boxComponentFromBox((t_object *)src_));
  auto *c = (t_jpatchercontroller *)jpatcher_get_controller((t_object *)p_);
  ASSERT_NE(c, nullptr);
  jpatchercontroller_begintransaction(c, "move");
  // The refusal also prints a line. The capture wraps just the one call, so the text must match
  // exactly and nothing else can mix into it.
  testing::internal::CaptureStdout();
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(v, gensym("updatecommand"), gensym("copy")), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "patcherview_updatecommand: called while inside a transaction\n");
  jpatchercontroller_endtransaction(c);
  // Once the transaction is closed the same question gets a nonzero answer, so the refusal leaves
  // nothing behind.
  EXPECT_NE((t_qor_int)(intptr_t)object_method(v, gensym("updatecommand"), gensym("copy")), 0);
  object_free(v);
}

// The toolbar of a framed view refreshes its items when a transaction ends,
// not while one is open.
TEST_F(MessagesTest, AFramedViewsToolbarRefreshesOnlyOutsideTransactions) {
  // The interface is loaded once per process by a static initializer, which defines the test
  // command and a toolbar holding it. The outcome is kept in loaded, so a failure shows as a
  // failed assertion and not as a missing toolbar later.
  static const bool loaded = [] {
    // The process id is part of the name, so test processes running at the same time do not write
    // to or delete each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qor_pvbar_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "qorinterface.json") << R"({"interface": {
      "commands": [{"message": "pvtest_cmd", "target": "window"}],
      "toolbars": [{"id": "pvtest_bar", "commands": ["pvtest_cmd"]}]}})";
    short folder = 0;
    char file[QOR_PATH_CHARS];
    // The folder is turned into the path number that the loader takes along with a bare file name.
    // The files are needed only during the load and are deleted straight after it.
    path_frompathname(dir.c_str(), &folder, file, sizeof file);
    const bool ok = jmenu_interface_fromfile("qorinterface.json", folder) == 0;
    std::filesystem::remove_all(dir);
    return ok;
  }();
  ASSERT_TRUE(loaded);
  // The patcher's toolbar id and visibility are set before the view is made, since the frame is
  // expected to have its toolbar as soon as it exists.
  object_attr_setsym(p_, gensym("toolbarid"), gensym("pvtest_bar"));
  object_attr_setchar(p_, gensym("toolbarvisible"), 1);
  // DISPLAY names a display that does not exist while the framed view is made, so no window opens
  // on a real screen. The old value is copied into a string because setenv() may invalidate the
  // pointer from getenv(). It is put back right after creation, or unset if it was not set before.
  const char *d = getenv("DISPLAY");
  std::string saved = d ? d : "";
  setenv("DISPLAY", ":qor-no-such-display", 1);
  t_atom av[2];
  atom_setobj(&av[0], p_);
  atom_setsym(&av[1], gensym("pirlwind"));
  auto *framed = (t_patcherview *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
  if (d) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
  ASSERT_NE(framed, nullptr);
  auto *frame = (PatcherFrameComponent *)framed->v_framecomponent;
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->getToolbar(), nullptr);
  PatcherToolbarItemComponent *item = frame->getToolbar()->getToolbarItemComponent(gensym("pvtest_cmd"));
  ASSERT_NE(item, nullptr);
  t_jcommand *command = jcommand_lookup(gensym("pvtest_cmd"));
  ASSERT_NE(command, nullptr);
  auto *c = (t_jpatchercontroller *)jpatcher_get_controller((t_object *)p_);
  ASSERT_NE(c, nullptr);
  // The button is off while the command's state is on, and no refresh is requested. The button can
  // then only turn on through a refresh, which makes its toggle state tell whether one has
  // happened.
  item->setState(0);
  command->state = 1;
  jpatchercontroller_begintransaction(c, "move");
  EXPECT_FALSE(item->getToggleState()) << "no refresh while the transaction is open";
  jpatchercontroller_endtransaction(c);
  EXPECT_TRUE(item->getToggleState()) << "the end of the transaction refreshes the items";
  object_free(framed);
}

// ---- Clipboard commands ------------------------------------------------------------------

class ClipboardCommands : public MessagesTest {
 protected:
  // The clipboard is emptied before and after each test, so text copied in one cannot enable
  // "paste" in another. In TearDown() this is done before the base class takes its fixture apart.
  void SetUp() override {
    MessagesTest::SetUp();
    clipboard_settext("");
  }
  void TearDown() override {
    clipboard_settext("");
    MessagesTest::TearDown();
  }
  bool enabled(t_object *v, const char *cmd) {
    return (t_qor_int)(intptr_t)object_method(v, gensym("updatecommand"), gensym(cmd)) != 0;
  }
  // Sends the command as a typed message and then calls deliver(), so the view's component lists
  // are up to date when the caller looks at them.
  void command(t_object *v, const char *cmd) {
    t_atom rv;
    object_method_typed(v, gensym(cmd), 0, nullptr, &rv);
    deliver();
  }
  static t_rect rect_of(t_object *box) {
    t_rect r{};
    jbox_get_patching_rect(box, &r);
    return r;
  }
  // The one selected box, or null.
  static t_object *selected_box(PatcherComponent &s) {
    // A count of 0 with a null pointer asks the surface to allocate the list, and this function
    // frees it. With no box selected, or more than one, the answer is null, so tests that expect a
    // single pasted box fail clearly.
    long n = 0;
    t_atom *atoms = nullptr;
    s.getSelectedBoxes(&n, &atoms, 0, 0);
    t_object *b = n == 1 ? (t_object *)atom_getobj(&atoms[0]) : nullptr;
    sysmem_freeptr(atoms);
    return b;
  }
};

TEST_F(ClipboardCommands, CopyEnablesPasteAndEachPasteCascadesBy15) {
  connected();
  deliver();
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.boxSelection.addToSelection(s.boxComponentFromBox((t_object *)src_));
  EXPECT_FALSE(enabled(v, "paste"));
  command(v, "copy");
  EXPECT_TRUE(jclipboard_datatypes() & JCLIPBOARD_PATCHER_DICTIONARY);
  EXPECT_TRUE(enabled(v, "paste"));
  EXPECT_EQ(s.getBoxComponents().size(), 2u);  // copying changes nothing
  // The source box is at 100, 100. The first paste lands at 115 and the second at 130, each step
  // counted from the one before. Each paste also selects its new box and only that one, which is
  // how selected_box() finds it.
  for (double at : {115.0, 130.0}) {
    command(v, "paste");
    t_object *pasted = selected_box(s);
    ASSERT_NE(pasted, nullptr) << at;
    EXPECT_NE(pasted, (t_object *)src_);
    EXPECT_EQ(rect_of(pasted).x, at);
    EXPECT_EQ(rect_of(pasted).y, at);
  }
  EXPECT_EQ(s.getBoxComponents().size(), 4u);
  EXPECT_EQ(s.getLineComponents().size(), 1u);  // a lone box carries no cord

  clipboard_settext("");
  command(v, "copycompressed");
  EXPECT_TRUE(jclipboard_datatypes() & JCLIPBOARD_PATCHER_DICTIONARY);
  // Plain patcher text would contain the "boxes" key in readable form. The compressed text does
  // not, yet it is still recognised as patcher data and can be pasted.
  EXPECT_EQ(clipboard_gettext().find("\"boxes\""), std::string::npos) << "compressed text";
  EXPECT_TRUE(enabled(v, "paste"));
  object_free(v);
}

TEST_F(ClipboardCommands, CutRemovesTheBoxesAndTheirCordsAndPasteBringsThemBack) {
  connected();
  deliver();
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  // Both ends of the cord are selected, which is why the cord is part of the copied text and
  // returns with the paste; the cord itself need not be selected.
  s.boxSelection.addToSelection(s.boxComponentFromBox((t_object *)src_));
  s.boxSelection.addToSelection(s.boxComponentFromBox((t_object *)dst_));
  command(v, "cut");
  EXPECT_EQ(s.getBoxComponents().size(), 0u);
  EXPECT_EQ(s.getLineComponents().size(), 0u);
  EXPECT_TRUE(enabled(v, "paste"));
  command(v, "paste");
  EXPECT_EQ(s.getBoxComponents().size(), 2u);
  EXPECT_EQ(s.getLineComponents().size(), 1u);  // the cord between the two came along
  EXPECT_EQ(s.boxselectcount(), 2);
  object_free(v);
}

TEST_F(ClipboardCommands, NothingSelectedOrALockedViewLeavesTheClipboardAlone) {
  connected();
  deliver();
  t_object *v = make_view();
  // With nothing selected the commands must do nothing at all: an empty copy may not replace what
  // is on the clipboard, and "dup" adds no box.
  command(v, "copy");
  command(v, "cut");
  EXPECT_EQ(clipboard_gettext(), "");
  EXPECT_EQ(surface(v).getBoxComponents().size(), 2u);
  command(v, "dup");
  EXPECT_EQ(surface(v).getBoxComponents().size(), 2u);
  object_free(v);

  p_->p_locked = 1;
  v = make_view();
  // A box is selected so that the lock, and not an empty selection, is what stops the copy.
  surface(v).boxSelection.addToSelection(surface(v).boxComponentFromBox((t_object *)src_));
  command(v, "copy");
  EXPECT_EQ(clipboard_gettext(), "");
  clipboard_settext("");
  // These calls go straight to the surface and not through the command messages, so the surface
  // has to respect the lock by itself.
  surface(v).menu_dup();
  surface(v).menu_paste(false);
  deliver();
  EXPECT_EQ(surface(v).getBoxComponents().size(), 2u);
  object_free(v);
}

TEST_F(ClipboardCommands, ContextualPastePutsTheBoxesAtTheLastPress) {
  connected();
  deliver();
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.boxSelection.addToSelection(s.boxComponentFromBox((t_object *)src_));
  command(v, "copy");
  int wx = 0, wy = 0;
  // The canvas point is converted to world pixels and then to the content component, where the
  // press is sent. The content turns it back into world pixels for downPoint, so both ends of the
  // path can be compared.
  s.canvasToWorld(400, 300, wx, wy);
  const juce::Point<int> inContent = s.getContent()->getLocalPoint(s.getWorld(), juce::Point<int>(wx, wy));
  s.getContent()->mouseDown(event_at(s.getContent(), inContent.toFloat()));
  EXPECT_EQ(s.downPoint, juce::Point<int>(wx, wy));
  // True asks for the contextual paste, which uses downPoint and not the cascade of 15. Converting
  // through whole pixels can shift the result slightly, so the checks allow one unit.
  s.menu_paste(true);
  deliver();
  t_object *pasted = selected_box(s);
  ASSERT_NE(pasted, nullptr);
  EXPECT_NEAR(rect_of(pasted).x, 400, 1);
  EXPECT_NEAR(rect_of(pasted).y, 300, 1);
  object_free(v);
}

TEST_F(ClipboardCommands, DuplicatingAMovedDuplicateRepeatsTheMove) {
  connected();
  deliver();
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.boxSelection.addToSelection(s.boxComponentFromBox((t_object *)src_));
  command(v, "dup");
  t_object *second = selected_box(s);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(rect_of(second).x, 115);
  EXPECT_EQ(rect_of(second).y, 115);
  t_rect moved = rect_of(second);
  // The duplicate is moved from x 115 to 145. The next one repeats the full distance from the
  // original, 15 + 30 = 45, and lands at 190; y was not moved, so it gets the plain 15 and goes
  // from 115 to 130.
  moved.x += 30;
  jbox_set_patching_rect(second, &moved);
  deliver();
  command(v, "dup");
  t_object *third = selected_box(s);
  ASSERT_NE(third, nullptr);
  EXPECT_NE(third, second);
  EXPECT_EQ(rect_of(third).x, moved.x + 45);  // 15 of the first step and the 30 moved
  EXPECT_EQ(rect_of(third).y, moved.y + 15);
  EXPECT_EQ(s.getBoxComponents().size(), 4u);

  s.boxSelection.deselectAll();  // a new selection starts the plain step again
  s.boxSelection.addToSelection(s.boxComponentFromBox((t_object *)dst_));
  command(v, "dup");
  t_object *fourth = selected_box(s);
  ASSERT_NE(fourth, nullptr);
  // dst_ is at 280, 200, so this is the plain step of 15 both ways; the remembered 45 is dropped
  // with the old selection.
  EXPECT_EQ(rect_of(fourth).x, 295);
  EXPECT_EQ(rect_of(fourth).y, 215);
  object_free(v);
}

// ---- Tinges, find and overlays ----------------------------------------------------------------

// An object atom of "tinge" stands for the box recorded under "#B" in the
// object; an object that no box holds tinges nothing.
TEST_F(MessagesTest, TingeOfAnObjectTakesItsBoxAndOfAPlainObjectNothing) {
  connected();
  deliver();
  t_object *v = make_view();
  // Linked lists serve here as ordinary objects that are not boxes. The only difference between
  // the two is the "#B" entry stored in the first.
  auto *held = (t_object *)linklist_new();
  auto *plain = (t_object *)linklist_new();
  object_obex_store(held, gensym("#B"), (t_object *)src_);
  t_atom a;
  atom_setobj(&a, held);
  // The last argument of 1 asks for a tinge that is handed to the caller, who then has to delete
  // it or fade it out; with 0 the view keeps it as its temporary one and the answer is null.
  auto *t = (TingeComponent *)object_method(v, gensym("tinge"), (void *)1, &a, nullptr, (void *)0, (void *)0, (void *)1);
  ASSERT_NE(t, nullptr);
  double x, y, w, h;
  t->getBoundsCanvasRelative(x, y, w, h);
  // The box spans x 100 to 160. Grown by 4 on each side it starts at 96 and is 60 + 8 = 68 wide.
  EXPECT_EQ(x, 96);
  EXPECT_EQ(w, 68);
  atom_setobj(&a, plain);
  EXPECT_EQ(object_method(v, gensym("tinge"), (void *)1, &a, nullptr, (void *)0, (void *)0, (void *)1), nullptr);
  EXPECT_EQ(jpatcher_boxfromatom(&p_->p_ob, &a), nullptr);
  atom_setobj(&a, held);
  EXPECT_EQ(jpatcher_boxfromatom(&p_->p_ob, &a), nullptr);  // a held object is no box itself
  // The test holds this tinge, so it deletes it, and does so before the view that contains it is
  // freed.
  delete t;
  object_free(held);
  object_free(plain);
  object_free(v);
}

TEST_F(MessagesTest, TingeSpansTheBoxesGrownByFourAndReplacesTheTemporaryOne) {
  connected();
  deliver();
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_atom a;
  atom_setobj(&a, src_);
  auto *held = (TingeComponent *)object_method(v, gensym("tinge"), (void *)1, &a, nullptr, (void *)0, (void *)0,
                                               (void *)1);
  ASSERT_NE(held, nullptr);
  double x, y, w, h;
  held->getBoundsCanvasRelative(x, y, w, h);
  EXPECT_EQ(x, 96);
  EXPECT_EQ(y, 96);
  // The box is 60 by 22, and 4 on each side makes it 68 by 30.
  EXPECT_EQ(w, 68);
  EXPECT_EQ(h, 30);
  EXPECT_EQ(held->getParentComponent(), s.editingOverlayLayer);
  EXPECT_EQ(object_method(v, gensym("tinge"), (void *)1, &a, nullptr, (void *)0, (void *)0, (void *)0), nullptr);
  // A SafePointer turns null when its component is deleted, so it can show that the second
  // temporary tinge removed the first without touching freed memory.
  juce::Component::SafePointer<TingeComponent> first = s.getCurrentTinge();
  ASSERT_TRUE(first);
  object_method(v, gensym("tinge"), (void *)1, &a, nullptr, (void *)0, (void *)0, (void *)0);
  EXPECT_FALSE(first);  // the first temporary tinge is gone at once
  EXPECT_NE(s.getCurrentTinge(), nullptr);
  t_atom none;
  atom_setsym(&none, gensym("no-such-box"));
  // A name that matches no box gives null even when a held tinge is asked for, so a caller has to
  // check the answer before using it.
  EXPECT_EQ(object_method(v, gensym("tinge"), (void *)1, &none, nullptr, (void *)0, (void *)0, (void *)1), nullptr);
  object_method(v, gensym("fadetinge"), held);
  EXPECT_TRUE(held->isFading());
  juce::Component::SafePointer<TingeComponent> fading = held;
  int ticks = 0;
  // The timer is driven by hand, without waiting. The tinge deletes itself inside a tick, which
  // ends the loop through the SafePointer; the limit of 30 keeps a tinge that never goes away from
  // hanging the test.
  while (fading && ticks < 30) {
    fading->timerCallback();
    ticks++;
  }
  EXPECT_FALSE(fading);  // 0.5 down by 0.05 a tick, then gone
  // Going from 0.5 to 0 in steps of 0.05 takes 10 ticks, and the deletion follows on a later one.
  // Rounding of the steps decides between 11 and 12, so both are accepted.
  EXPECT_GE(ticks, 11);
  EXPECT_LE(ticks, 12);
  object_free(v);
}

TEST_F(MessagesTest, FindStepsWrapAndSelectAllTakesEveryMatch) {
  connected();
  deliver();
  t_object *v = make_view();
  auto *x = (t_patcherview *)v;
  PatcherComponent &s = surface(v);
  object_method(v, gensym("findnextclicked"));  // no results: nothing selected
  EXPECT_EQ(s.boxselectcount(), 0);
  // Allocated with sysmem_newptr() because the view takes the array over and frees it when it is
  // freed itself; an array on the stack would break that.
  auto *m = (t_atom *)sysmem_newptr(2 * sizeof(t_atom));
  // Results are kept as box ids, not as pointers, and the boxes are looked up when a result is
  // shown.
  atom_setsym(&m[0], jbox_get_id((t_object *)src_));
  atom_setsym(&m[1], jbox_get_id((t_object *)dst_));
  x->v_findresults1 = m;
  x->v_findcount1 = 2;
  // -1 means that no result has been shown yet, so the first step forward goes to index 0.
  x->v_findindex = -1;
  auto selected = [&] { return s.boxSelection.getSelectedItem(0)->getObject(); };
  object_method(v, gensym("findnextclicked"));
  EXPECT_EQ(x->v_findindex, 0);
  EXPECT_EQ(selected(), (t_object *)src_);
  object_method(v, gensym("findnextclicked"));
  object_method(v, gensym("findnextclicked"));  // past the last: the first
  EXPECT_EQ(x->v_findindex, 0);
  // The index is 0 here after the sequence 0, 1, 0, so a step back wraps to the last result, index
  // 1.
  object_method(v, gensym("findprevclicked"));  // before the first: the last
  EXPECT_EQ(x->v_findindex, 1);
  EXPECT_EQ(selected(), (t_object *)dst_);
  object_method(v, gensym("findselectallclicked"));
  EXPECT_EQ(s.boxselectcount(), 2);
  // Selecting all matches changes the selection but not the position, so later steps go on from
  // the same result.
  EXPECT_EQ(x->v_findindex, 1);
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(v, gensym("find_enableselectall")), 1);
  object_free(v);  // frees the results
}

TEST_F(MessagesTest, DisableScreenCoversTheSurfaceAndFollowsItsSize) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.setSize(300, 200);
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(v, gensym("disableui"), (void *)1), 0);
  juce::Component *screen = s.getDisableScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->getBounds(), juce::Rectangle<int>(0, 0, 300, 200));
  // The pointer is used again after the resize without being fetched anew, so the same screen has
  // to be stretched rather than replaced by another.
  s.setSize(500, 250);
  EXPECT_EQ(screen->getBounds(), juce::Rectangle<int>(0, 0, 500, 250));
  EXPECT_TRUE(screen->isAlwaysOnTop());
  // JUCE draws later children over earlier ones, so the last child is the topmost. Taking the
  // mouse clicks as well is what keeps the interface below from reacting.
  EXPECT_EQ(s.getChildComponent(s.getNumChildComponents() - 1), screen);  // over the viewport
  bool self = false, children = false;
  screen->getInterceptsMouseClicks(self, children);
  EXPECT_TRUE(self && children);
  object_method(v, gensym("disableui"), (void *)0);
  EXPECT_EQ(s.getDisableScreen(), nullptr);
  object_free(v);
}

TEST_F(MessagesTest, PaletteTargetPulsesBetweenItsBounds) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  object_method(v, gensym("showtarget"), (void *)1, (void *)(intptr_t)40, (void *)(intptr_t)50);
  PaletteTargetComponent *t = s.getTarget();
  ASSERT_NE(t, nullptr);
  // Each bound starts at the far end of the range, so the first tick sets both. Twenty ticks are
  // enough for the pulse to reach 0.2 and 0.8, and it must not go beyond either.
  double lo = 1, hi = 0;
  for (int i = 0; i < 20; i++) {
    t->timerCallback();
    lo = std::min(lo, t->getAlpha());
    hi = std::max(hi, t->getAlpha());
  }
  EXPECT_NEAR(lo, 0.2, 1e-9);
  EXPECT_NEAR(hi, 0.8, 1e-9);
  object_method(v, gensym("showtarget"), (void *)0, (void *)0, (void *)0);
  EXPECT_EQ(s.getTarget(), nullptr);
  object_free(v);
}

TEST_F(MessagesTest, DropHighlightOutlinesTheVisibleArea) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.setSize(200, 150);
  object_method(v, gensym("dragactive"), (void *)1);
  EXPECT_TRUE(s.getDropTargetActive());
  // The same view is drawn with and without the highlight. Comparing the two images avoids
  // depending on the exact background colour.
  juce::Image on = s.createPatcherSnapshot(nullptr);
  object_method(v, gensym("dragactive"), (void *)0);
  juce::Image off = s.createPatcherSnapshot(nullptr);
  // A point 2 pixels in from the left edge of the visible area and 40 down, so it lies on the
  // outline but away from the corner. The highlight has to differ from the plain image there and
  // be more blue than red.
  const juce::Point<int> edge = s.getViewport()->getViewArea().getTopLeft() + juce::Point<int>(2, 40);
  EXPECT_NE(on.getPixelAt(edge.x, edge.y), off.getPixelAt(edge.x, edge.y));
  EXPECT_GT(on.getPixelAt(edge.x, edge.y).getBlue(), on.getPixelAt(edge.x, edge.y).getRed());
  object_free(v);
}

// ---- Images --------------------------------------------------------------------------------

TEST_F(MessagesTest, ImagesAtZoomAndTheBoxImage) {
  connected();
  deliver();
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_rect r{100, 100, 60, 22};
  auto *one = (t_jsurface *)object_method(v, gensym("getimage"), &r);
  // The zoom is passed by pointer. The image of a rectangle 60 wide is 60 pixels at zoom 1 and 120
  // at zoom 2, and the view's own zoom has to be the same afterwards.
  double two = 2;
  auto *zoomed = (t_jsurface *)object_method(v, gensym("getzoomedimage"), &r, &two);
  ASSERT_TRUE(one && zoomed);
  EXPECT_EQ(jgraphics_image_surface_get_width(one), 60);
  EXPECT_EQ(jgraphics_image_surface_get_width(zoomed), 120);
  EXPECT_EQ(s.getZoomFactor(), 1.0);  // put back
  // Image surfaces returned by these messages belong to the caller, who has to destroy them.
  jgraphics_surface_destroy(one);
  jgraphics_surface_destroy(zoomed);
  t_rect b{0, 0, 60, 22};
  auto *boximage = (t_jsurface *)object_method(v, gensym("getboximage"), src_, &b);
  ASSERT_NE(boximage, nullptr);
  // A box image is drawn at four times the size: 60 * 4 = 240.
  EXPECT_EQ(jgraphics_image_surface_get_width(boximage), 240);
  jgraphics_surface_destroy(boximage);
  // A zoom other than 1 shows that the failing call below leaves the view's zoom as it was.
  s.ZoomTo(1.5);
  EXPECT_EQ(object_method(v, gensym("getboximage"), (t_object *)p_, &b), nullptr);  // not a box of the view
  EXPECT_EQ(s.getZoomFactor(), 1.5);
  object_free(v);
}

// ---- Box components ------------------------------------------------------------------------------

TEST_F(MessagesTest, ContainedComponentSitsInsideTheMarginAndTellsTheBox) {
  watchbox *w = watch("@id w @patching_rect 20 20 100 40");
  t_jbox *plain = box("@id p @patching_rect 200 20 40 20");
  deliver();
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  // A box without a contained component has no movement watcher; the other box gets one below when
  // its component is set.
  EXPECT_FALSE(s.boxComponentFromBox((t_object *)plain)->hasMovementWatcher());
  s.ZoomTo(2);
  t_qor_int before = w->moves;
  auto *mine = new juce::Component;
  // Both click settings are turned on first. The box component has to remember them, switch them
  // off while the view is unlocked and bring them back when it is locked.
  mine->setInterceptsMouseClicks(true, true);
  object_method(v, gensym("setcontainedcomponent"), w, mine);
  juce::Component *got = nullptr;
  object_method(v, gensym("getcontainedcomponent"), w, &got);
  EXPECT_EQ(got, mine);
  BoxComponent *c = s.boxComponentFromBox((t_object *)w);
  EXPECT_TRUE(c->hasMovementWatcher());
  EXPECT_EQ(mine->getParentComponent(), c);
  // At zoom 2 the margin is 6 pixels on each side, so the component starts at 6, 6 and is 12
  // smaller than the box component both ways.
  EXPECT_EQ(mine->getBounds(), juce::Rectangle<int>(6, 6, c->getWidth() - 12, c->getHeight() - 12));
  bool self = true, children = true;
  mine->getInterceptsMouseClicks(self, children);
  EXPECT_FALSE(self || children);  // unlocked: the view takes the clicks
  c->notify_locked(true);
  mine->getInterceptsMouseClicks(self, children);
  EXPECT_TRUE(self && children);  // locked: its own settings
  EXPECT_GT(w->moves, before);
  juce::Component::SafePointer<juce::Component> gone = mine;
  // Passing null takes the contained component away. It was handed over with the earlier call, so
  // it is deleted here and the test must not delete it again.
  object_method(v, gensym("setcontainedcomponent"), w, nullptr);
  EXPECT_FALSE(gone);  // the box component owns it
  object_free(v);
}

TEST_F(MessagesTest, PaintOverChildrenStaysInsideTheBox) {
  watchbox *w = watch("@id w @patching_rect 40 40 60 30");
  // The box has to ask for painting over its children; the flag is set before the view is made.
  w->b.b_paintoverchildren = 1;
  deliver();
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.setSize(300, 200);
  BoxComponent *c = s.boxComponentFromBox((t_object *)w);
  ASSERT_NE(c, nullptr);
  juce::Image image = s.createPatcherSnapshot(nullptr);
  // Both points are converted to the content component, whose coordinates the snapshot uses. The
  // middle of the box has to be pure red, while 1, 1 still belongs to the component but lies
  // outside the box proper.
  const juce::Point<int> inside = s.getContent()->getLocalPoint(c, juce::Point<int>(c->getWidth() / 2, c->getHeight() / 2));
  const juce::Point<int> outside = s.getContent()->getLocalPoint(c, juce::Point<int>(1, 1));  // in the margin
  EXPECT_EQ(image.getPixelAt(inside.x, inside.y).getRed(), 255);
  EXPECT_EQ(image.getPixelAt(inside.x, inside.y).getGreen(), 0);
  EXPECT_GT(image.getPixelAt(outside.x, outside.y).getGreen(), 128);  // background, not red
  object_free(v);
}

TEST_F(MessagesTest, AnnotationGoesToTheClueWindowUnderTheClassAndScriptingName) {
  t_jbox *b = box("@id a @patching_rect 10 10 50 20 @annotation \"turns it up\" @varname vol");
  deliver();
  t_object *v = make_view();
  BoxComponent *c = surface(v).boxComponentFromBox((t_object *)b);
  c->showAnnotation();
  EXPECT_TRUE(c->isAnnotationShown());
  // The heading is the class name followed by the scripting name in brackets. Clearing the
  // annotation empties the text of the clue window again.
  EXPECT_STREQ(jclue_getheading(), "cordtest_box (vol)");
  EXPECT_STREQ(jclue_gettext(), "turns it up");
  c->clearAnnotation();
  EXPECT_FALSE(c->isAnnotationShown());
  EXPECT_STREQ(jclue_gettext(), "");
  object_free(v);
}

TEST_F(MessagesTest, CurrentBoxesFollowTheAtomListRulesAndLoseFreedBoxes) {
  connected();
  deliver();
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  s.currentBoxes = {s.boxComponentFromBox((t_object *)src_), s.boxComponentFromBox((t_object *)dst_)};
  long n = 1;
  t_atom small[1];
  t_atom *ap = small;
  // A caller's own array is accepted only if it is large enough: there is room for 1 atom and
  // there are 2 boxes, so the call fails. A count of 0 with a null pointer makes the call allocate
  // the list, which the caller then frees.
  EXPECT_EQ(s.getCurrentBoxes(&n, &ap), -1);
  n = 0;
  t_atom *all = nullptr;
  ASSERT_EQ(s.getCurrentBoxes(&n, &all), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(atom_getobj(&all[1]), (void *)dst_);
  sysmem_freeptr(all);
  // Freeing a box has to take its component out of currentBoxes too, or the list would keep a
  // pointer to a deleted component.
  object_free(dst_);
  deliver();
  ASSERT_EQ(s.currentBoxes.size(), 1u);
  EXPECT_EQ(s.currentBoxes[0]->getObject(), (t_object *)src_);
  object_free(v);
}

TEST_F(MessagesTest, BadgeHoverAndPressAndTheWatchpointBubble) {
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  t_jpatchline *l = connected();
  deliver();
  PatchlineComponent *c = s.PatchlineComponentFromPatchline(&l->l_ob);
  ASSERT_NE(c, nullptr);
  auto *t = (tap *)object_alloc(tap_class());
  t->lastmessage = gensym("440.");
  // The watchpoint is put on the cord by hand, so nothing tells the view about it; updateBadge()
  // has to be called before a badge exists.
  l->l_wiretap = &t->ob;
  l->l_wiretapflags = 3;
  c->updateBadge();
  PatchlineBadgeComponent *badge = c->getBadge();
  ASSERT_NE(badge, nullptr);
  EXPECT_NE(badge->getComponentEffect(), nullptr);  // its own shadow
  EXPECT_STREQ(badge->clueElement(), "monitor_break");
  badge->mouseEnter(event_at(badge, {2, 2}));
  EXPECT_TRUE(c->isMouseOver());
  EXPECT_NE(c->getComponentEffect(), nullptr);  // the cord's hover shadow
  badge->mouseExit(event_at(badge, {2, 2}));
  EXPECT_FALSE(c->isMouseOver());
  EXPECT_EQ(c->getComponentEffect(), nullptr);
  // Leaving the badge for the cord itself keeps the cord's shadow.
  badge->mouseEnter(event_at(badge, {2, 2}));
  // The mouse is reported near the cord before it leaves the badge, and mouseExit() then finds it
  // still on the cord. Without that report the exit switches the hover state off, as in the first
  // round.
  s.updateMouseNearParameters(5, c, 0);
  badge->mouseExit(event_at(badge, {2, 2}));
  EXPECT_TRUE(c->isMouseOver());
  s.updateMouseNearParameters(0, nullptr, 0);
  c->setMouseIsOver(false);
  // A box is selected first, so the press on the badge has to select the cord with another
  // selection already there.
  s.boxSelection.addToSelection(s.boxComponentFromBox((t_object *)src_));
  badge->mouseDown(event_at(badge, {2, 2}));
  EXPECT_EQ(s.lineselectcount(), 1);
  EXPECT_TRUE(c->isSelected());
  // The bubble shows the text that the watchpoint object holds at this moment, which is the "440."
  // set above.
  c->watchpointGotMessage();
  ASSERT_NE(c->getWatchpointBubble(), nullptr);
  EXPECT_EQ(c->getWatchpointBubble()->getShownText(), "440.");
  // The cord lets go of the watchpoint before it is freed; otherwise the cord would point to freed
  // memory while the view is taken down.
  l->l_wiretap = nullptr;
  l->l_wiretapflags = 0;
  object_free(t);
  object_free(v);
}

// A view that would have a window frame gets a drawer controller; the
// drawer requests reach it. (A device window holds it: no window of its own.)
TEST_F(MessagesTest, DrawerControllerComesWithFramedViewsAndTakesTheirRequests) {
  const char *d = getenv("DISPLAY");
  std::string saved = d ? d : "";
  // The display is made unreachable only while the view is created; the saved value is restored or
  // the variable unset before any assertion can leave the test early.
  setenv("DISPLAY", ":qor-no-such-display", 1);
  t_atom av[2];
  atom_setobj(&av[0], p_);
  atom_setsym(&av[1], gensym("pirlwind"));
  auto *framed = (t_patcherview *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
  if (d) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
  ASSERT_NE(framed, nullptr);
  ASSERT_NE(framed->v_holder, nullptr);
  EXPECT_EQ(object_classname(framed->v_holder), gensym("pirlwind"));
  auto *dc = (t_drawercontroller *)framed->v_drawercontroller;
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(object_classname(dc), gensym("drawercontroller"));
  // The lambda becomes a plain function pointer and so cannot capture anything, which is why the
  // counter is static. It is set to 0 again because a static keeps its value when the test is
  // repeated in one process.
  static int shown = 0;
  shown = 0;
  t_qor_drawerhooks hooks{};
  hooks.qorwindow_show = [] { shown++; };
  qor_setdrawerhooks(&hooks);
  object_method(framed, gensym("qorwindow"));
  // The hooks are a local variable, so they are unregistered as soon as the call is done and
  // before they go out of scope.
  qor_setdrawerhooks(nullptr);
  EXPECT_EQ(shown, 1);  // no frame, so no open drawer: the console's own window
  EXPECT_EQ(dc->d_activeviewname, nullptr);
  t_object *plain = make_view();
  EXPECT_EQ(((t_patcherview *)plain)->v_drawercontroller, nullptr);
  // The drawer's visible view is deactivated and hidden.
  object_method(plain, gensym("vis"));
  object_method(plain, gensym("activate"), (void *)1);
  // The plain view was shown and activated first, so that the request to the framed view has
  // something to switch off on the drawer's current view.
  object_attr_setobj(dc, gensym("activeview"), plain);
  object_method(framed, gensym("deactivatedrawerview"));
  EXPECT_FALSE(((t_patcherview *)plain)->v_active);
  EXPECT_FALSE(((t_patcherview *)plain)->v_visible);
  object_free(plain);
  object_free(framed);
}

// A framed view's drawer with no view to show asks the controller for the
// reference on a help patcher, else the object explorer; bar switches act on
// their truth only.
TEST_F(MessagesTest, FramedViewDrawerRequestsAndBarSwitches) {
  const char *d = getenv("DISPLAY");
  std::string saved = d ? d : "";
  setenv("DISPLAY", ":qor-no-such-display", 1);
  t_atom av[2];
  atom_setobj(&av[0], p_);
  atom_setsym(&av[1], gensym("pirlwind"));
  auto *framed = (t_patcherview *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
  if (d) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
  ASSERT_NE(framed, nullptr);
  ASSERT_NE(framed->v_framecomponent, nullptr);
  juce::Component *frame = nullptr;
  object_method(framed, gensym("getframecomponent"), &frame);
  EXPECT_EQ(frame, framed->v_framecomponent);
  auto *dc = (t_drawercontroller *)framed->v_drawercontroller;
  ASSERT_NE(dc, nullptr);
  struct Case {
    t_qor_int help;
    const char *tab;  // of the pane asked for, in the drawer
  } cases[] = {{1, "Reference"}, {0, "Explorer"}};
  for (const Case &c : cases) {
    // Both the remembered name and the active view are cleared, so the name checked below has to
    // come from this case's request.
    dc->d_activeviewname = nullptr;
    object_attr_setobj(dc, gensym("activeview"), nullptr);  // the last case's pane is not to be shown again
    object_attr_setlong(p_, gensym("ishelpfile"), c.help);
    object_method(framed, gensym("opendrawerwithpatcherview"), nullptr);
    EXPECT_EQ(dc->d_activeviewname, gensym(c.tab)) << c.help;
  }
  object_attr_setlong(p_, gensym("ishelpfile"), 0);
  framed->v_toolbarvisible = 1;
  // The switch stores whether the value is nonzero, not the value: 5 becomes 1.
  object_attr_setlong(framed, gensym("toolbarvisible"), 5);
  EXPECT_EQ(framed->v_toolbarvisible, 1);
  object_attr_setlong(framed, gensym("toolbarvisible"), 0);
  EXPECT_EQ(framed->v_toolbarvisible, 0);
  framed->v_toolbarid = nullptr;
  object_attr_setsym(framed, gensym("toolbarid"), gensym("patchertoolbar"));
  EXPECT_EQ(framed->v_toolbarid, gensym("patchertoolbar"));
  // With a frame present, an item that the toolbar does not have still gives an all-zero
  // rectangle, the same answer as without a frame.
  t_rect r{1, 1, 1, 1};
  object_method(framed, gensym("gettoolbaritemcanvasbounds"), gensym("nosuchitem"), &r);
  EXPECT_EQ(r.x + r.y + r.width + r.height, 0);
  object_free(framed);
}

// "jwind" with a further argument names an existing window: the view takes
// it (none when it is not an object), makes no holder and no drawer.
TEST_F(MessagesTest, JwindWithAWindowArgumentUsesThatWindowOrNone) {
  const char *d = getenv("DISPLAY");
  std::string saved = d ? d : "";
  setenv("DISPLAY", ":qor-no-such-display", 1);
  // Any object will do as the window here, since the test looks only at which pointer the view
  // keeps.
  t_object *window = (t_object *)object_alloc(listener_class());
  for (bool given : {true, false}) {
    t_atom av[3];
    atom_setobj(&av[0], p_);
    atom_setsym(&av[1], gensym("jwind"));
    if (given) atom_setobj(&av[2], window);
    else atom_setlong(&av[2], 0);
    auto *v = (t_patcherview *)object_new_typed(gensym("nobox"), gensym("patcherview"), 3, av);
    ASSERT_NE(v, nullptr) << given;
    // The view holds the given window without owning it, so freeing the view leaves it alive; the
    // test uses it and frees it after the loop. An integer in the third place counts as no window.
    EXPECT_EQ(v->v_holder, given ? window : nullptr) << given;
    EXPECT_EQ(v->v_ownsholder, 0) << given;
    EXPECT_EQ(v->v_drawercontroller, nullptr) << given;
    object_free(v);
  }
  if (d) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
  object_free(window);
}

TEST_F(MessagesTest, TooltipTrackingShowsALockedBoxsHintAtOnce) {
  // The window is shared by the whole process, so the test has to end with tracking switched off
  // again.
  TrackingTooltipWindow *w = sharedTooltipWindow();
  ASSERT_NE(w, nullptr);  // made at toolkit start
  EXPECT_TRUE(w->hideWhenMouseMoves() && w->hideWhenMouseIsClicked());
  patcherview_start_tooltip_tracking();
  EXPECT_EQ(patcherview_get_tooltip_tracking(), 1);
  // While tracking is on, mouse movement and clicks no longer hide the tip, as both usually happen
  // while a control is being worked.
  EXPECT_FALSE(w->hideWhenMouseMoves() || w->hideWhenMouseIsClicked());
  t_jbox *b = box("@id a @patching_rect 10 10 50 20");
  jbox_set_hintstring(&b->b_ob, "cutoff");
  deliver();
  // Locked before the view is made, because the hint is expected from a box in a locked view.
  p_->p_locked = 1;
  t_object *v = make_view();
  juce::Component plain;
  patcherview_track_tooltip_for_component(&plain);  // not a tooltip client
  EXPECT_TRUE(w->getTrackedTip().isEmpty());
  patcherview_track_tooltip_for_component(surface(v).boxComponentFromBox((t_object *)b));
  EXPECT_EQ(w->getTrackedTip(), "cutoff");
  patcherview_stop_tooltip_tracking();
  EXPECT_EQ(patcherview_get_tooltip_tracking(), 0);
  // Stopping also forgets the tracked tip, so an old hint does not appear the next time tracking
  // starts.
  EXPECT_TRUE(w->getTrackedTip().isEmpty());
  // The setter keeps only on or off: 5 is read back as 1.
  patcherview_set_tooltip_tracking(5);
  EXPECT_EQ(patcherview_get_tooltip_tracking(), 1);
  patcherview_set_tooltip_tracking(0);
  object_free(v);
}

}  // namespace
}  // namespace view_test
