// Alerts and file panels on the display: the toolkit's alert window and file
// browser, answered by pressing their buttons.
#include <unistd.h>

#include <string>

#include "core/files/path.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/runtime/ouch.h"
#include "gui_fixture.h"
#include "kernel_fixture.h"
#include "ui/native_panels.h"
#include "patcher/ui_services.h"

namespace {

// Gives null both when nothing is modal and when the modal component is of another type, so a
// stepper can read null as "not shown yet".
template <typename T>
T *find_modal() {
  return dynamic_cast<T *>(juce::Component::getCurrentlyModalComponent());
}

// Searches depth first, testing a child before its own descendants. A null parent gives null, so
// the result of find_modal can be passed in unchecked.
template <typename T>
T *find_child(juce::Component *in, const std::function<bool(T &)> &which) {
  if (!in) return nullptr;
  for (juce::Component *c : in->getChildren()) {
    if (auto *t = dynamic_cast<T *>(c))
      if (which(*t)) return t;
    if (T *deeper = find_child<T>(c, which)) return deeper;
  }
  return nullptr;
}

// Presses the button of that text on the modal alert once it shows.
std::unique_ptr<gui_test::Stepper> press_when_shown(const std::string &label, std::string *title) {
  // The stepper has to exist before the call that shows the alert, since that call does not return
  // until the alert is answered. Its function returns true to be called again and false once it is
  // done. The label is captured by value because the stepper outlives this call; the title is
  // written through the pointer, so that string must live as long as the stepper.
  return std::make_unique<gui_test::Stepper>([label, title] {
    auto *alert = find_modal<juce::AlertWindow>();
    if (!alert) return true;
    *title = alert->getName().toStdString();
    if (auto *b = find_child<juce::Button>(alert, [&](juce::Button &b) { return b.getButtonText() == label.c_str(); }))
      b->triggerClick();
    return false;
  });
}

// A minimal object for wind_advise to ask for its window. The object header comes first because
// the struct is cast to and from t_object.
struct holder {
  t_object ob;
  void *handle;
};
// Built on the first call and kept for later ones. The getsyswind method answers whatever handle
// the test last stored, null included, so one object serves the prompts with and without a window.
t_class *holder_class() {
  static t_class *c = [] {
    t_class *k = class_new("panels_gui_holder", nullptr, nullptr, sizeof(holder), nullptr, 0);
    class_addmethod(k, QOR_METHOD(+[](holder *x) { return x->handle; }), "getsyswind", A_CANT, 0);
    return k;
  }();
  return c;
}

TEST(AlertsOnTheDisplay, NumberingWithAndWithoutAWindowAndTheSavePrompt) {
  juce::DocumentWindow window("doc", juce::Colours::white, 0, true);
  window.setBounds(100, 100, 300, 200);
  window.setVisible(true);
  void *handle = window.getPeer()->getNativeHandle();
  struct Case {
    const char *press;
    t_qor_int without, with;
  };
  // The same button gives different numbers in the two forms: "Second" is 2 without a window but 3
  // with one, and "Third" is 3 and then 2. "First" is 1 in both.
  const Case cases[] = {{"First", 1, 1}, {"Second", 2, 3}, {"Third", 3, 2}};
  for (const Case &c : cases) {
    std::string title;
    auto stepper = press_when_shown(c.press, &title);
    EXPECT_EQ(cocoa_utils_advise(nullptr, "Pick one", "", "First", "Second", "Third"), c.without) << c.press;
    EXPECT_EQ(title, "Pick one");
    // The first stepper finished with the first alert, so a new one is needed for the second.
    stepper = press_when_shown(c.press, &title);
    EXPECT_EQ(cocoa_utils_advise(handle, "Pick one", "", "First", "Second", "Third"), c.with) << c.press;
  }
  auto *h = (holder *)object_alloc(holder_class());
  struct Prompt {
    const char *press;
    t_qor_int answer;
  };
  // Unlike the numbers above, these answers stay the same whether or not the object has a window,
  // which is why the loop runs the three prompts for both handles.
  const Prompt prompts[] = {{"Save", 1}, {"Don't Save", 2}, {"Cancel", 3}};
  for (void *with : {(void *)nullptr, handle})
    for (const Prompt &p : prompts) {
      h->handle = with;
      std::string title;
      auto stepper = press_when_shown(p.press, &title);
      EXPECT_EQ(wind_advise((t_object *)h, "Save changes to %s before closing?", "doc"), p.answer) << p.press;
      EXPECT_EQ(title, "Save changes to doc before closing?");
    }
  object_free(h);
}

// Escape, or closing the alert, answers its Cancel button; without one the first.
TEST(AlertsOnTheDisplay, EscapeAnswersTheCancelButton) {
  auto *h = (holder *)object_alloc(holder_class());
  h->handle = nullptr;
  auto escape_when_shown = [] {
    return std::make_unique<gui_test::Stepper>([] {
      auto *alert = find_modal<juce::AlertWindow>();
      if (!alert) return true;
      // The key is given to the alert directly, so the result does not depend on which window has
      // the keyboard focus.
      static_cast<juce::Component *>(alert)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
      return false;
    });
  };
  auto stepper = escape_when_shown();
  EXPECT_EQ(wind_advise((t_object *)h, "Save changes to %s before closing?", "doc"), 3);
  stepper = escape_when_shown();
  // Cancel is the second button here, so the answer is 2, where the save prompt above gave 3 for
  // its third.
  EXPECT_EQ(cocoa_utils_advise(nullptr, "Go on?", "", "Go", "Cancel", nullptr), 2);
  stepper = escape_when_shown();
  EXPECT_EQ(cocoa_utils_advise(nullptr, "Noted", "", "OK", nullptr, nullptr), 1);
  object_free(h);
}

TEST(PanelsOnTheDisplay, TheOpenBrowserFiltersByTypeAndAnswersTheFileOpened) {
  juce::File dir = juce::File::createTempFile("gui-panels");
  ASSERT_TRUE(dir.createDirectory());
  dir.getChildFile("a.txt").replaceWithText("x");
  dir.getChildFile("b.wav").replaceWithText("x");
  // The link's name has no extension, yet the filter is expected to accept it like the a.txt it
  // points to.
  ASSERT_EQ(symlink(dir.getChildFile("a.txt").getFullPathName().toRawUTF8(),
                    dir.getChildFile("link").getFullPathName().toRawUTF8()),
            0);
  char name[QOR_FILENAME_CHARS] = "";
  short start = 0, path = 0;
  ASSERT_EQ(path_frompathname(dir.getFullPathName().toRawUTF8(), &start, name, sizeof name), 0);
  // The expectations inside the stepper would be skipped without a sound if the browser never
  // appeared; this flag makes that a failure.
  bool checked = false;
  gui_test::Stepper stepper([&] {
    auto *box = find_modal<juce::FileChooserDialogBox>();
    auto *browser = find_child<juce::FileBrowserComponent>(box, [](juce::FileBrowserComponent &) { return true; });
    if (!browser) return true;
    EXPECT_EQ(browser->getRoot(), dir);
    EXPECT_TRUE(browser->isFileSuitable(dir.getChildFile("a.txt")));
    EXPECT_FALSE(browser->isFileSuitable(dir.getChildFile("b.wav")));
    EXPECT_TRUE(browser->isFileSuitable(dir.getChildFile("link")));
    checked = true;
    browser->setFileName("a.txt");
    if (auto *open = find_child<juce::Button>(box, [](juce::Button &b) { return b.getButtonText() == "Open"; }))
      open->triggerClick();
    return false;
  });
  const t_qor_uint text = 0x54455854;
  t_qor_uint type = 0;
  // A result of 0 means a file was chosen. The name, its folder and its type come back through the
  // pointers, and the type must be the one entry of the list passed in.
  EXPECT_EQ(cocoa_utils_openfiledialog("Open a text", start, name, &path, &type, &text, 1, 0), 0);
  EXPECT_TRUE(checked);
  EXPECT_STREQ(name, "a.txt");
  EXPECT_EQ(path, start);
  EXPECT_EQ(type, text);
  dir.deleteRecursively();
}

}  // namespace
