// The modal text editor, the text prompt, a colour dragged from the picker's
// display and the progress dialog on the display, driven by real keys and
// pointer moves.
#include <string>

#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "kernel_fixture.h"
#include "patcher/jdrag.h"
#include "patcher/toolwindows_services.h"
#include "patcherview/dragrecipient.h"
#include "toolwindows/colorpanel.h"
#include "toolwindows/jcolourselector.h"
#include "toolwindows/modaleditor.h"
#include "toolwindows/progressdialog.h"

namespace {

using gui_test::run_until;
using gui_test::Stepper;
using gui_test::xdotool;

// A small work area for the placement checks: 1000 by 700 from (0, 0).
juce::Rectangle<int> test_area(juce::Point<int>) { return {0, 0, 1000, 700}; }

// A reference window at a place on the screen.
struct Reference : juce::Component {
  explicit Reference(juce::Point<int> at) {
    setOpaque(true);
    addToDesktop(0);
    setBounds(at.x, at.y, 60, 20);
    setVisible(true);
  }
  void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::lightgrey); }
};

// Types the keys into the editor's field once it shows, and gives up after
// a while.
int run_editor(qor_tool::ModalEditorWindow &w, const char *keys) {
  int step = 0;
  Stepper stepper([&] {
    if (++step == 10) {
      w.getEditor().getField().grabKeyboardFocus();
    } else if (step == 25) {
      xdotool(keys);
    } else if (step > 250) {
      w.exitModalState(-1);
      return false;
    }
    return true;
  });
  return w.runModalLoop();
}

TEST(ModalEditorOnTheDisplay, StaysInTheWorkAreaAndAnswersTheKeys) {
  qor_tool::setWorkAreaFunction(test_area);
  gui_test::FocusWindow focus;
  struct {
    juce::Point<int> at;
    bool returnConfirms;
    const char *keys;
    int result;
    const char *text;
    juce::Rectangle<int> bounds;
  } cases[] = {
      {{900, 650}, true, "key a b Escape", 0, "startab", {582, 440, 418, 260}},
      {{100, 100}, true, "key Escape", 0, "start", {125, 125, 418, 260}},
      {{100, 100}, true, "key Return", 1, "start", {125, 125, 418, 260}},
      {{100, 100}, false, "key Return key Escape", 0, "start\n", {125, 125, 418, 260}},
      {{100, 100}, false, "key Escape", 0, "start", {125, 125, 418, 260}},
  };
  for (const auto &c : cases) {
    Reference ref(c.at);
    qor_tool::ModalEditorWindow w(&ref, "start", "Text", c.returnConfirms);
    EXPECT_EQ(w.getBounds(), c.bounds) << c.keys;
    EXPECT_EQ(w.getEditor().getField().getBorder(), juce::BorderSize<int>(1)) << "the text field's border is 1 pixel";
    w.getEditor().getField().moveCaretToEnd();
    EXPECT_EQ(run_editor(w, c.keys), c.result) << c.keys;
    juce::String text;
    w.getEditorText(text);
    EXPECT_EQ(text, c.text) << c.keys;
  }
  qor_tool::setWorkAreaFunction(nullptr);
}

TEST(ModalEditorOnTheDisplay, FollowsItsReferenceWindow) {
  Reference ref({200, 200});
  qor_tool::ModalEditorWindow w(&ref, "", "Text", true);
  ref.setTopLeftPosition(300, 260);
  EXPECT_TRUE(run_until([&] { return w.getPosition() == juce::Point<int>(325, 285); }));
}

// Presses keys into the text prompt once its field has the focus.
std::unique_ptr<Stepper> answer_prompt(const char *keys) {
  auto step = std::make_shared<int>(0);
  return std::make_unique<Stepper>([keys, step] {
    auto *alert = dynamic_cast<juce::AlertWindow *>(juce::Component::getCurrentlyModalComponent());
    if (!alert) return true;
    if (++*step == 5)
      if (auto *field = alert->getTextEditor("dialtext")) field->grabKeyboardFocus();
    if (*step == 20) {
      xdotool(keys);
      return false;
    }
    return true;
  });
}

TEST(TextPromptOnTheDisplay, EscapeCancelsAndReturnGivesTheText) {
  gui_test::FocusWindow focus;
  struct {
    const char *keys;
    t_qor_int result;
    const char *text;
  } cases[] = {{"key Escape", 0, nullptr}, {"key Return", 1, "untitled"}};
  for (const auto &c : cases) {
    auto stepper = answer_prompt(c.keys);
    char *text = (char *)"unset";
    EXPECT_EQ(jdialog_showtext("Name", "untitled", 0, &text), c.result) << c.keys;
    if (c.text) {
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, c.text);
    } else {
      EXPECT_EQ(text, nullptr);
    }
  }
  // The text lasts until the next prompt.
  auto first = answer_prompt("key Return");
  char *kept = nullptr;
  ASSERT_EQ(jdialog_showtext("Name", "one", 0, &kept), 1);
  auto second = answer_prompt("key Return");
  char *next = nullptr;
  ASSERT_EQ(jdialog_showtext("Name", "two", 0, &next), 1);
  EXPECT_STREQ(kept, "two");
}

// A drop target that records the drag messages of its listener.
struct recorder {
  t_object ob;
  std::vector<std::string> *log;
  t_object *item;
};
t_qor_int recorder_accepts(recorder *x, t_object *drag, t_object *) {
  x->log->push_back("acceptsdrag");
  x->item = jdrag_getobject(drag, 0);
  return 1;
}
void recorder_enter(recorder *x) { x->log->push_back("dragenter"); }
void recorder_drop(recorder *x) { x->log->push_back("dragdrop"); }

struct Target : juce::Component, qor_tool::DragRecipient {
  t_object *receiver = nullptr;
  t_object *getDragReceiver() override { return receiver; }
  void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::darkgrey); }
};

struct DragWindow : juce::Component, juce::DragAndDropContainer {
  DragWindow() {
    setOpaque(true);
    addToDesktop(0);
    setBounds(50, 50, 700, 500);
    setVisible(true);
  }
  void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
};

TEST(ColourDragOnTheDisplay, ThePickersDisplayDragsAColourOntoARecipient) {
  static t_class *c = [] {
    t_class *k = class_new("gui_drag_recorder", nullptr, nullptr, sizeof(recorder), nullptr, 0);
    class_addmethod(k, QOR_METHOD(recorder_accepts), "acceptsdrag", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(recorder_enter), "dragenter", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(recorder_drop), "dragdrop", A_CANT, 0);
    return k;
  }();
  std::vector<std::string> log;
  auto *r = (recorder *)object_alloc(c);
  r->log = &log;
  DragWindow window;
  qor_tool::ColourSelectorWithSwatches picker(31, 4, 7);
  picker.setCurrentColour(juce::Colours::orange);
  window.addAndMakeVisible(picker);
  picker.setTopLeftPosition(0, 0);
  Target target;
  target.receiver = &r->ob;
  window.addAndMakeVisible(target);
  target.setBounds(450, 100, 200, 200);
  ASSERT_TRUE(run_until([&] { return window.isShowing(); }));
  const juce::Point<int> from = picker.getColourDisplay()->getScreenBounds().getCentre();
  const juce::Point<int> to = target.getScreenBounds().getCentre();
  gui_test::move_to(from);
  xdotool("mousedown 1");
  for (int i = 1; i <= 10; i++) {
    gui_test::move_to(from + (to - from) * i / 10);
    run_until([] { return false; }, 30);
  }
  xdotool("mouseup 1");
  run_until([&] { return std::find(log.begin(), log.end(), "dragdrop") != log.end(); });
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "acceptsdrag");
  EXPECT_NE(std::find(log.begin(), log.end(), "dragenter"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "dragdrop"), log.end());
  ASSERT_NE(r->item, nullptr);
  EXPECT_EQ(object_attr_getsym(r->item, gensym("dragrole")), gensym("color"));
  object_free(r);
}

TEST(ProgressDialogOnTheDisplay, TheBarShowsTheProgressAndCancelCallsBack) {
  static int cancelled = 0;
  struct {
    bool cancel;
    double progress;
  } cases[] = {{true, 0.5}, {false, 1.0}};
  for (const auto &c : cases) {
    qor_tool::ModelessProgressDialog dialog("Working", c.cancel);
    dialog.setMessage("Reading files");
    dialog.setProgress(c.progress);
    auto &content = dialog.getContent();
    EXPECT_EQ(content.getCancelButton() != nullptr, c.cancel);
    ASSERT_TRUE(run_until([&] { return dialog.isShowing(); }));
    run_until([] { return false; }, 300);  // the bar follows its value on a timer
    const juce::Image shot = content.createComponentSnapshot(content.getLocalBounds(), true, 1.0f);
    const auto bar = content.getBar().getBounds();
    // The bar is filled with its colour up to the progress, plain after it.
    const juce::Colour filled = shot.getPixelAt(bar.getX() + 4, bar.getCentreY());
    const juce::Colour last = shot.getPixelAt(bar.getRight() - 4, bar.getCentreY());
    EXPECT_LT(std::abs(filled.getBlue() - 170), 40) << c.progress;
    EXPECT_EQ(std::abs(last.getBlue() - 170) < 40, c.progress >= 1.0) << c.progress;
    if (auto *button = content.getCancelButton()) {
      button->triggerClick();  // no callback yet: nothing
      run_until([] { return false; }, 50);
      dialog.setCancelCallback(+[] { cancelled++; });
      button->triggerClick();
      run_until([] { return cancelled > 0; });
      EXPECT_EQ(cancelled, 1);
    }
  }
}

}  // namespace
