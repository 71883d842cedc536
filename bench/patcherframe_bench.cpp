// The window frame and its toolbar: refreshing the states of 30 toolbar items
// (one 333 ms tick) against 30 direct state changes of toolkit toolbar
// buttons, one layout pass of a frame with all bars and the drawer, and the
// 200 ms bar animation drawn frame by frame on the software renderer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/files/path.h"
#include "core/objects/obex_init.h"
#include "tests/ui/frame_owner.h"
#include "ui/jmenu.h"
#include "ui/patcherframe.h"
#include "ui/patchertoolbar.h"

#include "bench_check.h"

namespace {

namespace fs = std::filesystem;

struct receiver {
  t_object ob;
};
void heard(receiver *, t_qor_int) {}
void *updatecommand(receiver *, t_symbol *) { return (void *)1; }

// 30 commands on one receiver, in the toolbar "fbench_bar".
void load_interface() {
  static const bool loaded = [] {
    obex_kernel_startup();
    t_class *k = class_new("framebench_receiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
    std::string commands, names;
    for (int i = 0; i < 30; ++i) {
      const std::string name = "fbench_cmd" + std::to_string(i);
      class_addmethod(k, QOR_METHOD(heard), name.c_str(), A_INT, 0);
      commands += std::string(i ? "," : "") + R"({"message": ")" + name + R"(", "target": "fbench_target"})";
      names += std::string(i ? "," : "") + "\"" + name + "\"";
    }
    class_addmethod(k, QOR_METHOD(updatecommand), "updatecommand", A_CANT, 0);
    gensym("fbench_target")->s_thing = (t_object *)object_alloc(k);
    const fs::path dir = fs::temp_directory_path() / ("qor_framebench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "qorinterface.json") << R"({"interface": {"commands": [)" << commands
                                             << R"(], "toolbars": [{"id": "fbench_bar", "commands": [)" << names
                                             << "]}]}}";
    short folder = 0;
    char file[QOR_PATH_CHARS];
    path_frompathname(dir.c_str(), &folder, file, sizeof file);
    const bool ok = jmenu_interface_fromfile("qorinterface.json", folder) == 0;
    fs::remove_all(dir);
    return ok;
  }();
  if (!loaded) abort();
}

// A frame of a real owner object (answering "getframecomponent") over a
// 600 x 400 canvas, with every bar and the drawer open.
struct Scene {
  juce::ScopedJuceInitialiser_GUI gui;
  juce::Component canvas, sidebar, window;
  frame_test::owner *o;
  std::unique_ptr<PatcherFrameComponent> frame;
  double now = 0;
  Scene() {
    load_interface();
    canvas.setSize(600, 400);
    o = frame_test::new_owner(&canvas, "fbench_bar", true);
    o->statusbarvisible = o->bookmarksbarvisible = 1;
    PatcherFrameEnvironment env = PatcherFrameEnvironment::desktop();
    env.clock = [this] { return now; };
    frame = std::make_unique<PatcherFrameComponent>((t_object *)o, env);
    o->frame = frame.get();
    window.addAndMakeVisible(*frame);
    window.setBounds(frame->getBoundsForPatcherComponentBounds({0, 0, 600, 400}));
    frame->setBounds(window.getLocalBounds());
  }
  ~Scene() {
    window.removeChildComponent(frame.get());
    frame.reset();
    object_free(o);
  }
};

void BM_ToolbarRefresh30Items(benchmark::State &state) {
  Scene s;
  PatcherToolbarComponent *bar = s.frame->getToolbar();
  if (!bar || bar->getNumItems() != 30) {
    state.SkipWithError("no 30-item toolbar");
    return;
  }
  for (auto _ : state) bar->updateToolbar();
  bench_check::each(state, "items", bar->getNumItems());
}
BENCHMARK(BM_ToolbarRefresh30Items)->Unit(benchmark::kMicrosecond);

// The toolkit alone: 30 toolbar buttons given a toggle and enabled state.
void BM_ToolkitToolbarButtons30StateChanges(benchmark::State &state) {
  juce::ScopedJuceInitialiser_GUI gui;
  juce::OwnedArray<juce::ToolbarButton> buttons;
  for (int i = 0; i < 30; ++i)
    buttons.add(new juce::ToolbarButton(i + 1, "b", std::make_unique<juce::DrawableText>(), nullptr));
  bool on = false;
  for (auto _ : state) {
    on = !on;
    for (juce::ToolbarButton *b : buttons) {
      b->setEnabled(on);
      b->setToggleState(on, juce::dontSendNotification);
    }
  }
  double toggled = 0;
  for (juce::ToolbarButton *b : buttons) toggled += b->getToggleState() == on;
  bench_check::each(state, "buttons_set", toggled);
}
BENCHMARK(BM_ToolkitToolbarButtons30StateChanges)->Unit(benchmark::kMicrosecond);

void BM_FrameLayoutPass(benchmark::State &state) {
  Scene s;
  s.frame->openDrawer(&s.sidebar);
  s.now = 1000;
  s.frame->getAnimation().advance();
  // Each pass places every bar, the canvas and the drawer anew.
  const int width = s.frame->getWidth();
  int pass = 0;
  for (auto _ : state) s.frame->setSize(width + (++pass & 1), s.frame->getHeight());
  bench_check::each(state, "canvas_width", s.canvas.getWidth());
}
BENCHMARK(BM_FrameLayoutPass)->Unit(benchmark::kMicrosecond);

// Frames of the 200 ms toolbar animation per second, each frame the
// window's new bounds and its painting into an image.
void BM_BarAnimationFramesPerSecond(benchmark::State &state) {
  Scene s;
  int64_t frames = 0;
  for (auto _ : state) {
    const bool hide = s.frame->isToolbarVisible();
    s.now = 0;
    s.frame->setToolbarVisible(!hide);
    for (int step = 1; step <= 20; ++step) {
      s.now = step * 10.0;
      s.frame->getAnimation().advance();
      juce::Image image = s.window.createComponentSnapshot(s.window.getLocalBounds(), false);
      benchmark::DoNotOptimize(image);
      ++frames;
    }
  }
  state.counters["frames_per_second"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
  bench_check::each(state, "frames", (double)frames);
}
BENCHMARK(BM_BarAnimationFramesPerSecond)->Unit(benchmark::kMillisecond);

}  // namespace
