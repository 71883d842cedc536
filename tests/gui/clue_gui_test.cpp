// The clue window on the virtual screen: "showclue" opens the floating
// "Clue" window with the remembered texts on the clue or annotation
// background, clients hear both texts change, its rectangle preference keeps
// sides of at least 50, and closing it decides whether it opens at the next
// start.
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "app/receiver/qor_receiver_app.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/qelem.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/qor_startup.h"
#include "core/runtime/sched.h"
#include "core/runtime/sysmem.h"
#include "docs/clue.h"
#include "docs/docs_fixture.h"
#include "gui_fixture.h"
#include "kernel_fixture.h"
#include "settings/preferences.h"

// After the test headers: Xlib's macros would clash with them.
#include "screen_pixel.h"

namespace {

using gui_test::screen_pixel;
bool near(juce::Colour a, juce::Colour b) { return gui_test::near_colour(a, b); }

juce::Component *clue_window() {
  auto &desktop = juce::Desktop::getInstance();
  for (int i = 0; i < desktop.getNumComponents(); ++i) {
    juce::Component *c = desktop.getComponent(i);
    if (c->isShowing() && c->getName() == "Clue") return c;
  }
  return nullptr;
}

// Runs the toolkit's messages and the kernel's queue, which carries the
// boxes' redraws, until done().
bool pump_until(const std::function<bool()> &done) {
  return gui_test::run_until([&] {
    sched_dequeue();
    sysqelem_dequeue();
    return done();
  });
}

t_jclue *instance() { return (t_jclue *)jclue_getinstance(); }

std::string text_of(const char *attr) {
  t_symbol *s = object_attr_getsym(jclue_getinstance(), gensym(attr));
  return s ? s->s_name : "(none)";
}

std::vector<double> rect_preference() {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  std::vector<double> r;
  if (preferences_getatoms("cluewindow_rect", &ac, &av) == 0)
    for (t_qor_int i = 0; i < ac; i++) r.push_back(atom_getfloat(&av[i]));
  if (av) sysmem_freeptr(av);
  return r;
}

void set_rect_preference(double x, double y, double w, double h) {
  t_atom av[4];
  atom_setfloat(&av[0], x);
  atom_setfloat(&av[1], y);
  atom_setfloat(&av[2], w);
  atom_setfloat(&av[3], h);
  preferences_setatoms("cluewindow_rect", 4, av);
}

// A client of the clue window logging "<attribute> <text>" for each change.
struct TextClient {
  t_object ob;
  t_object *clue;
  std::vector<std::string> heard;
};

t_qor_err text_client_notify(TextClient *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  if (sender == x->clue && msg == gensym("attr_modified")) {
    t_symbol *name = attr_getname((t_object *)data);
    x->heard.push_back(std::string(name->s_name) + " " + object_attr_getsym(x->clue, name)->s_name);
  }
  return QOR_ERR_NONE;
}

TextClient *new_text_client(t_object *clue) {
  static t_class *c = [] {
    t_class *k = class_new("clue_gui_client", nullptr, nullptr, sizeof(TextClient), nullptr, 0);
    class_addmethod(k, QOR_METHOD(text_client_notify), "notify", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *x = (TextClient *)object_alloc(c);
  new (&x->heard) std::vector<std::string>();
  x->clue = clue;
  object_attach_byptr(x, clue);
  return x;
}

void free_text_client(TextClient *x) {
  object_detach_byptr(x, x->clue);
  x->heard.~vector();
  object_free(x);
}

void set_colour_preference(const char *name, juce::Colour c) {
  t_atom av[4];
  atom_setfloat(&av[0], c.getFloatRed());
  atom_setfloat(&av[1], c.getFloatGreen());
  atom_setfloat(&av[2], c.getFloatBlue());
  atom_setfloat(&av[3], 1);
  preferences_setatoms(name, 4, av);
}

class ClueWindowOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!qor_receiver()) m_obj_init();
    jpatcher_api_init();
    jclue_initclass();
  }
  void SetUp() override { jclue_shutdown(); }
  void TearDown() override {
    jclue_shutdown();
    qor_receiver()->quitting = 0;
  }
  // "showclue" to the qor receiver, as the menu and start-up send it; answers
  // once the window shows and its view is listened to.
  juce::Component *show() {
    typedmess((t_object *)qor_receiver(), gensym("showclue"), 0, nullptr);
    juce::Component *w = nullptr;
    pump_until([&] {
      w = clue_window();
      return w && instance() && instance()->listening;
    });
    return w;
  }

  docs_test::ExternalsOnThePath path_;
};

TEST_F(ClueWindowOnScreen, ShowclueOpensTheWindowWithTheRememberedTextsAndBackgrounds) {
  g_clue_startupwind = 0;
  set_rect_preference(300, 200, 240, 160);
  jclue_writetext(0, "Inlet", "Send a number here");
  juce::Component *w = show();
  ASSERT_TRUE(w) << "no window named Clue";
  EXPECT_TRUE(g_clue_startupwind);
  EXPECT_EQ(text_of("headline"), "Inlet");
  EXPECT_EQ(text_of("text"), "Send a number here");
  // A floating tool window: the headline at the top of its content, no menu bar above it.
  auto *frame = dynamic_cast<juce::DocumentWindow *>(w);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->getMenuBarComponent(), nullptr);
  // Below both texts the window shows the clue background; a user text
  // takes the annotation background, which a clear keeps.
  const juce::Colour clue(250, 255, 206), note(255, 227, 167);
  const juce::Point<int> empty = w->getScreenPosition() + juce::Point<int>(10, w->getHeight() - 10);
  EXPECT_TRUE(pump_until([&] { return near(screen_pixel(empty), clue); })) << screen_pixel(empty).toString();
  const struct {
    t_qor_int which;
    const char *heading, *text;
    juce::Colour background;
  } steps[] = {{0, "From the file", "text", clue}, {1, "A note", "text", note}, {-1, "", "", note},
               {0, "Again", "text", clue}};
  for (const auto &s : steps) {
    TextClient *client = new_text_client(jclue_getinstance());
    if (s.which == -1) jclue_clear();
    else jclue_writetext(s.which, s.heading, s.text);
    EXPECT_TRUE(pump_until([&] { return near(screen_pixel(empty), s.background); }))
        << s.heading << ": " << screen_pixel(empty).toString();
    EXPECT_EQ(instance()->isusertext, s.which == 0 ? 0 : 1) << s.heading;
    EXPECT_EQ(client->heard, (std::vector<std::string>{std::string("headline ") + s.heading,
                                                       std::string("text ") + s.text}))
        << s.heading;
    free_text_client(client);
  }
  // The texts are the window's: nobody sets them from outside.
  jclue_writetext(0, "Again", "text");
  object_attr_setsym(jclue_getinstance(), gensym("text"), gensym("forced"));
  EXPECT_EQ(text_of("text"), "text");
}

TEST_F(ClueWindowOnScreen, ColourPreferencesApplyToTheKindOfTextShown) {
  const juce::Colour clue(250, 255, 206), note(255, 227, 167), grey(200, 200, 200), green(180, 230, 180);
  jclue_writetext(1, "A note", "text");
  juce::Component *w = show();
  ASSERT_TRUE(w);
  const juce::Point<int> empty = w->getScreenPosition() + juce::Point<int>(10, w->getHeight() - 10);
  // While a user text shows, the clue colour waits and the annotation colour shows at once.
  set_colour_preference("cluewindow_bgcolor", grey);
  EXPECT_TRUE(pump_until([&] { return near(screen_pixel(empty), note); })) << screen_pixel(empty).toString();
  set_colour_preference("cluewindow_anncolor", green);
  EXPECT_TRUE(pump_until([&] { return near(screen_pixel(empty), green); })) << screen_pixel(empty).toString();
  jclue_writetext(0, "From the file", "text");
  EXPECT_TRUE(pump_until([&] { return near(screen_pixel(empty), grey); })) << screen_pixel(empty).toString();
  set_colour_preference("cluewindow_textcolor", juce::Colour(255, 0, 0));
  double rgba[4] = {0, 0, 0, 0};
  object_attr_getdouble_array(instance()->textbox, gensym("textcolor"), 4, rgba);
  EXPECT_EQ(rgba[0], 1);
  EXPECT_EQ(rgba[1], 0);
  set_colour_preference("cluewindow_bgcolor", clue);
  set_colour_preference("cluewindow_anncolor", note);
  set_colour_preference("cluewindow_textcolor", juce::Colours::black);
}

TEST_F(ClueWindowOnScreen, TheRectanglePreferenceKeepsSidesOfAtLeast50) {
  const struct {
    double width, height, stored_width, stored_height;
  } cases[] = {{10, 300, 50, 300}, {49, 49, 50, 50}, {50, 10, 50, 50}, {240, 160, 240, 160}};
  for (const auto &c : cases) {
    set_rect_preference(30, 40, c.width, c.height);
    EXPECT_EQ(rect_preference(), (std::vector<double>{30, 40, c.stored_width, c.stored_height})) << c.width;
  }
  // The window opens there, and while it shows the preference is its view's rectangle.
  set_rect_preference(320, 240, 10, 200);
  ASSERT_TRUE(show());
  double vr[4] = {0, 0, 0, 0};
  object_attr_getdouble_array(instance()->view, gensym("rect"), 4, vr);
  EXPECT_EQ(vr[2], 50);
  EXPECT_EQ(rect_preference(), (std::vector<double>{vr[0], vr[1], vr[2], vr[3]}));
}

TEST_F(ClueWindowOnScreen, ClosingTurnsTheStartupFlagOffUnlessQuitting) {
  const struct {
    t_qor_int quitting;
    char startup_after;
  } cases[] = {{0, 0}, {1, 1}};
  for (const auto &c : cases) {
    set_rect_preference(300, 220, 200, 150);
    ASSERT_TRUE(show());
    EXPECT_EQ(preferences_getchar("cluewindow_startup"), 1);
    t_object *view = instance()->view;
    const std::vector<double> shown = rect_preference();
    qor_receiver()->quitting = c.quitting;
    object_method(view, gensym("wclose"));
    EXPECT_TRUE(pump_until([] { return !clue_window(); })) << c.quitting;
    EXPECT_EQ(preferences_getchar("cluewindow_startup"), c.startup_after) << c.quitting;
    qor_receiver()->quitting = 0;
    // The next window opens where this one was closed.
    jclue_shutdown();
    EXPECT_EQ(rect_preference(), shown);
  }
}

TEST_F(ClueWindowOnScreen, ClosingKeepsTheInstanceAndItsClientsForTheNextWindow) {
  ASSERT_TRUE(show());
  t_object *before = jclue_getinstance();
  TextClient *client = new_text_client(before);
  object_method(instance()->view, gensym("wclose"));
  ASSERT_TRUE(pump_until([] { return !clue_window(); }));
  EXPECT_EQ(jclue_getinstance(), before);
  ASSERT_TRUE(show()) << "showing again makes a new window";
  client->heard.clear();  // showing writes the remembered texts
  jclue_writetext(0, "After", "closing");
  EXPECT_EQ(client->heard, (std::vector<std::string>{"headline After", "text closing"}));
  EXPECT_EQ(text_of("text"), "closing");
  free_text_client(client);
}

}  // namespace
