// The plug-in editor window on a virtual screen: opened twice, closed by its
// close button, its rectangle, and an editor with a window of its own.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "gui_fixture.h"
#include "kernel_fixture.h"
#include "pluginhost/jpluginwrapper.h"
#include "pluginhost/plugin_window.h"

#include <X11/Xlib.h>

namespace {

// Returns an empty vector when the attribute can't be read, which the size check in the close test
// would catch. The atoms are allocated by the getter and freed here.
std::vector<double> windowrect(t_object *x) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  std::vector<double> r;
  if (object_attr_getvalueof(x, gensym("windowrect"), &ac, &av) == QOR_ERR_NONE)
    for (t_qor_int i = 0; i < ac; i++) r.push_back(atom_getfloat(av + i));
  sysmem_freeptr(av);
  return r;
}

juce::Component *component(t_object *x) {
  // Starts as a non-null marker, so a null result proves that the method wrote null and did not
  // merely leave the variable alone.
  juce::Component *c = (juce::Component *)1;
  object_method(x, gensym("getcomponent"), &c);
  return c;
}

class PluginWindowGui : public ::testing::Test {
 protected:
  void SetUp() override {
    jpluginwrapper_initclass();
    short path = 0;
    char name[512];
    ASSERT_EQ(path_frompathname("/usr/lib/lv2", &path, name, sizeof name), 0);
    // The arguments after the class name are variadic, so the short path and the final zero are
    // widened to pointer size by hand; no conversion would happen otherwise.
    x_ = (t_object *)object_new(gensym("nobox"), gensym("jpluginwrapper"), gensym("LV2"), "eg-amp.lv2",
                                (intptr_t)path, nullptr, "http://lv2plug.in/plugins/eg-amp", (intptr_t)0);
    ASSERT_NE(x_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there may be no object.
    if (x_) object_free(x_);
  }
  // Flag 1 asks for the generic editor and 0 for the plug-in's own. The casts widen the values for
  // the variadic call.
  void open(long flag, long x, long y) {
    object_method(x_, gensym("openeditor"), (intptr_t)flag, (intptr_t)x, (intptr_t)y);
  }

  t_object *x_ = nullptr;
};

TEST_F(PluginWindowGui, OpeningTwiceBringsTheSameWindowForwardAtTheNewPlace) {
  open(1, 0, 0);
  juce::Component *editor = component(x_);
  ASSERT_NE(editor, nullptr);
  EXPECT_NE(dynamic_cast<juce::GenericAudioProcessorEditor *>(editor), nullptr);
  auto *window = dynamic_cast<PluginWindow *>(editor->getTopLevelComponent());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(gui_test::run_until([&] { return window->isShowing(); }));
  EXPECT_EQ(window->getName(), "Simple Amplifier");
  // Opened at 0, 0 the window lands at 100, 100, while the nonzero place of the second opening is
  // used as given.
  EXPECT_EQ(window->getPosition(), juce::Point<int>(100, 100));

  open(1, 320, 240);
  EXPECT_EQ(component(x_), editor);
  EXPECT_EQ(editor->getTopLevelComponent(), window);
  EXPECT_EQ(window->getPosition(), juce::Point<int>(320, 240));
  // Matching pointers alone would not rule out an extra window, so those on the desktop are
  // counted too.
  int windows = 0;
  for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); i++)
    windows += dynamic_cast<PluginWindow *>(juce::Desktop::getInstance().getComponent(i)) != nullptr;
  EXPECT_EQ(windows, 1);
}

TEST_F(PluginWindowGui, TheCloseButtonForgetsTheWindowAndTheRectangleFallsBack) {
  open(1, 0, 0);
  juce::Component *editor = component(x_);
  ASSERT_NE(editor, nullptr);
  auto *window = dynamic_cast<PluginWindow *>(editor->getTopLevelComponent());
  ASSERT_NE(window, nullptr);
  const std::vector<double> shown = windowrect(x_);
  ASSERT_EQ(shown.size(), 4u);
  // The width and height reported are those of the editor, not of the window around it.
  EXPECT_EQ(shown[2], editor->getWidth());
  EXPECT_EQ(shown[3], editor->getHeight());

  // A 1 by 1 editor: its place in the window with the fallback size.
  editor->setSize(1, 1);
  ASSERT_EQ(editor->getWidth(), 1);
  EXPECT_EQ(windowrect(x_), (std::vector<double>{(double)editor->getX(), (double)editor->getY(), 500, 200}));

  // This pointer turns null when the component is deleted, so the deletion can be checked without
  // touching the freed window.
  juce::Component::SafePointer<juce::Component> alive(window);
  window->closeButtonPressed();
  // No events are handled in between: the close button must delete the window before the call
  // returns.
  EXPECT_EQ(alive.getComponent(), nullptr);
  EXPECT_EQ(component(x_), nullptr);
  // With no editor left the position is 0, 0 and the size is the same 500 by 200 fallback.
  EXPECT_EQ(windowrect(x_), (std::vector<double>{0, 0, 500, 200}));
  // A new editor opens after the close.
  open(1, 0, 0);
  EXPECT_NE(component(x_), nullptr);
  object_method(x_, gensym("closeeditor"));
  EXPECT_EQ(component(x_), nullptr);
}

// What the window manager sends when the user clicks a window's close button.
void request_close(void *handle) {
  // A connection of its own makes the request come from outside the toolkit, as a window manager's
  // would.
  Display *d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = (Window)(uintptr_t)handle;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  // The message type says this is a window manager protocol message, and the first data word says
  // which one: the request to delete the window. Format 32 makes the data an array of longs.
  e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window.
  XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
}

TEST_F(PluginWindowGui, TheWindowSystemsCloseRequestClosesTheEditorOnce) {
  open(1, 0, 0);
  juce::Component *editor = component(x_);
  ASSERT_NE(editor, nullptr);
  auto *window = dynamic_cast<PluginWindow *>(editor->getTopLevelComponent());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(gui_test::run_until([&] { return window->isShowing(); }));
  juce::Component::SafePointer<juce::Component> alive(window);
  request_close(window->getWindowHandle());
  // Unlike a direct call to closeButtonPressed, the request arrives as an event, so the loop has
  // to run before the window can be gone.
  ASSERT_TRUE(gui_test::run_until([&] { return alive.getComponent() == nullptr; }));
  EXPECT_EQ(component(x_), nullptr);
  EXPECT_EQ(windowrect(x_), (std::vector<double>{0, 0, 500, 200}));
  object_method(x_, gensym("closeeditor"));  // nothing left to close
  EXPECT_EQ(component(x_), nullptr);
}

TEST(PluginWindowVst3, ThePlugInsOwnEditorUnlessTheFlagAsksForTheGenericOne) {
  jpluginwrapper_initclass();
  const std::string bundle = QOR_TEST_VST3;
  short path = 0;
  char name[512];
  // The bundle path is split at its last slash: "/a/b.vst3" gives the folder "/a" here and the
  // name "b.vst3" below.
  ASSERT_EQ(path_frompathname(bundle.substr(0, bundle.rfind('/')).c_str(), &path, name, sizeof name), 0);
  auto *x = (t_object *)object_new(gensym("nobox"), gensym("jpluginwrapper"), gensym("vst3"),
                                   bundle.substr(bundle.rfind('/') + 1).c_str(), (intptr_t)path, nullptr, "",
                                   (intptr_t)0);
  ASSERT_NE(x, nullptr);
  // The editor is closed at the end of each round, so the second flag opens a new editor and does
  // not just raise the first.
  for (long flag : {0L, 1L}) {
    object_method(x, gensym("openeditor"), (intptr_t)flag, (intptr_t)0, (intptr_t)0);
    juce::Component *editor = component(x);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(dynamic_cast<juce::GenericAudioProcessorEditor *>(editor) != nullptr, flag == 1) << flag;
    ASSERT_NE(dynamic_cast<PluginWindow *>(editor->getTopLevelComponent()), nullptr);
    EXPECT_TRUE(gui_test::run_until([&] { return editor->isShowing(); })) << flag;
    object_method(x, gensym("closeeditor"));
    EXPECT_EQ(component(x), nullptr);
  }
  object_free(x);
}

// ---- An editor in a window of its own ----------------------------------------

struct t_notified {
  // The header must come first, because the window receives this object as a plain t_object.
  t_object ob;
  long closes;
};

// Made and registered once, on the first call. The constructor looks its class up by name when it
// runs, since a lambda without captures cannot hold the class pointer, so registration must come
// before the first object_new.
t_class *notified_class() {
  static t_class *c = [] {
    auto m = [](auto fn) { return QOR_METHOD(fn); };
    t_class *k = class_new("plugtest_notified", m(+[]() -> void * {
                             auto *o = (t_notified *)object_alloc(
                                 class_findbyname(gensym("nobox"), gensym("plugtest_notified")));
                             o->closes = 0;
                             return o;
                           }),
                           nullptr, sizeof(t_notified), nullptr, 0);
    class_addmethod(k, m(+[](t_notified *o) { o->closes++; }), "notifyclose", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// The least a processor must implement for an editor to be attached to it. It offers no editor
// itself, because the test makes one by hand.
class QuietProcessor : public juce::AudioProcessor {
 public:
  const juce::String getName() const override { return "quiet"; }
  void prepareToPlay(double, int) override {}
  void releaseResources() override {}
  void processBlock(juce::AudioBuffer<float> &, juce::MidiBuffer &) override {}
  double getTailLengthSeconds() const override { return 0; }
  bool acceptsMidi() const override { return false; }
  bool producesMidi() const override { return false; }
  juce::AudioProcessorEditor *createEditor() override { return nullptr; }
  bool hasEditor() const override { return false; }
  int getNumPrograms() override { return 1; }
  int getCurrentProgram() override { return 0; }
  void setCurrentProgram(int) override {}
  const juce::String getProgramName(int) override { return {}; }
  void changeProgramName(int, const juce::String &) override {}
  void getStateInformation(juce::MemoryBlock &) override {}
  void setStateInformation(const void *, int) override {}
};

// Kept outside the editor so that its deletion can still be counted after it is gone.
struct SeparateLog {
  AudioEditorWindowListener *listener = nullptr;
  int fronts = 0;
  int deleted = 0;
};

// Returning a component from getSeparateNativeWindow is what marks this editor as having its own
// window. The other overrides record what PluginWindow asks of it.
class SeparateEditor : public PluginEditor {
 public:
  SeparateEditor(juce::AudioProcessor &p, SeparateLog &log) : PluginEditor(p), log_(log) {}
  ~SeparateEditor() override { log_.deleted++; }
  juce::Component *getSeparateNativeWindow() override { return &own_; }
  void setWindowListener(AudioEditorWindowListener *l) override { log_.listener = l; }
  void bringSeparateNativeWindowToFront(int, int) override { log_.fronts++; }

 private:
  SeparateLog &log_;
  juce::Component own_;
};

TEST(PluginWindowSeparate, TheEditorGetsTheListenerAndTheFrontAndItsClosingDeletesTheWindowOnce) {
  notified_class();
  auto *owner = (t_notified *)object_new(gensym("nobox"), gensym("plugtest_notified"));
  ASSERT_NE(owner, nullptr);
  QuietProcessor processor;
  SeparateLog log;
  // The window takes ownership of the editor. The processor and the log are locals declared
  // earlier, so they outlive both.
  auto *editor = new SeparateEditor(processor, log);
  auto *window = new PluginWindow(editor, &owner->ob, "separate");
  EXPECT_EQ(log.listener, static_cast<AudioEditorWindowListener *>(window));
  // The constructor already brings the editor's window to the front once, and the PluginWindow
  // itself stays hidden.
  EXPECT_EQ(log.fronts, 1);
  EXPECT_FALSE(window->isVisible());
  window->bringEditorWindowToFront(5, 6);
  EXPECT_EQ(log.fronts, 2);

  juce::Component::SafePointer<juce::Component> alive(window);
  // The close is reported through the listener, as the editor's own window would do it. That one
  // call deletes the window and the editor with it, and tells the owner once.
  log.listener->windowClosing();
  EXPECT_EQ(alive.getComponent(), nullptr);
  EXPECT_EQ(owner->closes, 1);
  EXPECT_EQ(log.deleted, 1);
  object_free(owner);
}

TEST(PluginWindowSeparate, ABaseEditorHasNoSeparateWindowAndIgnoresTheOperations) {
  QuietProcessor processor;
  PluginEditor editor(processor);
  EXPECT_EQ(editor.getSeparateNativeWindow(), nullptr);
  editor.setWindowListener(nullptr);
  editor.bringSeparateNativeWindowToFront(1, 2);
  EXPECT_EQ(plugin_editor_separatewindow(&editor), nullptr);
  juce::Component plain;
  // A component that is not a PluginEditor gets the same null answer as an editor without a
  // separate window.
  EXPECT_EQ(plugin_editor_separatewindow(&plain), nullptr);
}

}  // namespace
