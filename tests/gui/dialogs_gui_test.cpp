// The modal text editor, the text prompt, a colour dragged from the picker's
// display and the progress dialog on the display, driven by real keys and
// pointer moves.
#include <algorithm>
#include <string>
#include <vector>

#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "drag_items.h"
#include "graphics/jpopupmenu_juce.h"
#include "gui_fixture.h"
#include "window_view_fixture.h"
#include "app/startup/patcher_api_init.h"
#include "internals/builtin_table.h"
#include "core/runtime/sysmem.h"
#include "patcher_entry_json.h"
#include "patcher/ui_services.h"
#include "kernel_fixture.h"
#include "patcher/jdrag.h"
#include "patcher/toolwindows_services.h"
#include "patcherview/dragrecipient.h"
#include "toolwindows/colorpanel.h"
#include "toolwindows/jcolourselector.h"
#include "toolwindows/jdialog.h"
#include "toolwindows/menubar.h"
#include "core/objects/linklist.h"
#include "core/objects/object_registry.h"
#include "core/runtime/tick.h"
#include "patcher/patcher_boxcommands.h"
#include "patcher/accessors.h"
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
    // Set before addToDesktop, because the toolkit picks the kind of native window from the opaque
    // flag.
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
  // Counts calls of the stepper, not time. The focus is taken at call 10 and the keys follow at
  // 25, which leaves the focus time to arrive. Past 250 the editor is closed with -1, a result
  // that no case expects, so a hang turns into a failed check.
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
  // The modal loop blocks here and drives the stepper meanwhile, so the stepper has to exist
  // before the loop starts.
  return w.runModalLoop();
}

TEST(ModalEditorOnTheDisplay, StaysInTheWorkAreaAndAnswersTheKeys) {
  qor_tool::setWorkAreaFunction(test_area);
  gui_test::FocusWindow focus;
  // The editor stands 25 pixels right of and below its reference: (100, 100) gives (125, 125). At
  // (900, 650) it would leave the work area and is pushed back, so that 582 + 418 = 1000 and 440 +
  // 260 = 700 meet the edges. With returnConfirms off, Return types a line break and Escape has to
  // end the dialog.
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
    // Typed letters are appended because of this, which is why the first case reads "startab".
    // Escape gives 0, yet the text typed before it can still be read.
    w.getEditor().getField().moveCaretToEnd();
    EXPECT_EQ(run_editor(w, c.keys), c.result) << c.keys;
    juce::String text;
    w.getEditorText(text);
    EXPECT_EQ(text, c.text) << c.keys;
  }
  // The work area function outlives the test, so it is reset for whatever runs later.
  qor_tool::setWorkAreaFunction(nullptr);
}

TEST(ModalEditorOnTheDisplay, FollowsItsReferenceWindow) {
  Reference ref({200, 200});
  qor_tool::ModalEditorWindow w(&ref, "", "Text", true);
  ref.setTopLeftPosition(300, 260);
  // The editor keeps its offset of 25: the reference at (300, 260) puts it at (325, 285). The move
  // comes with the messages, so it is waited for.
  EXPECT_TRUE(run_until([&] { return w.getPosition() == juce::Point<int>(325, 285); }));
}

// Presses keys into the text prompt once its field has the focus.
std::unique_ptr<Stepper> answer_prompt(const char *keys) {
  // Shared, because the stepper goes on counting after this function has returned. The keys are
  // kept only as a pointer, so the caller's string must last as long as the stepper; the literals
  // passed here do.
  auto step = std::make_shared<int>(0);
  return std::make_unique<Stepper>([keys, step] {
    auto *alert = dynamic_cast<juce::AlertWindow *>(juce::Component::getCurrentlyModalComponent());
    // Calls before the prompt appears are not counted, so the steps below are measured from its
    // opening.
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
    // A marker that is neither null nor the expected text, so the check after Escape proves that
    // the prompt itself wrote null.
    char *text = (char *)"unset";
    EXPECT_EQ(jdialog_showtext("Name", "untitled", 0, &text), c.result) << c.keys;
    if (c.text) {
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, c.text);
    } else {
      EXPECT_EQ(text, nullptr);
    }
  }
  // The first pointer shows the next text, a longer one too; one longer
  // than the buffer leaves the earlier pointers readable.
  auto first = answer_prompt("key Return");
  char *kept = nullptr;
  ASSERT_EQ(jdialog_showtext("Name", "one", 0, &kept), 1);
  const std::string longer = "a second text longer than the first";
  auto second = answer_prompt("key Return");
  char *next = nullptr;
  ASSERT_EQ(jdialog_showtext("Name", longer.c_str(), 0, &next), 1);
  // Both calls hand out the same buffer, so the earlier pointer now shows the later text. A caller
  // who needs to keep a text must copy it before the next prompt. The test frees none of these
  // pointers.
  EXPECT_EQ(next, kept);
  EXPECT_STREQ(kept, longer.c_str());
  const std::string huge(5000, 'w');
  auto third = answer_prompt("key Return");
  char *last = nullptr;
  ASSERT_EQ(jdialog_showtext("Name", huge.c_str(), 0, &last), 1);
  EXPECT_STREQ(last, huge.c_str());
  // The 5000 characters did not fit the shared buffer and went elsewhere, so the earlier pointer
  // still holds the second text at its full length.
  EXPECT_EQ(strlen(kept), longer.size());
}

// A drop target that records the drag messages of its listener.
struct recorder {
  t_object ob;
  // A pointer, because object_alloc hands out raw memory for the struct and runs no C++
  // constructor; a vector held by value would never be set up.
  std::vector<std::string> *log;
  t_object *item;
};
t_qor_int recorder_accepts(recorder *x, t_object *drag, t_object *) {
  x->log->push_back("acceptsdrag");
  // Keeps the first dragged object so the test can look at its role after the drop.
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

// The toolkit looks for a drag container among the parents of the component where a drag starts,
// so source and target are both placed inside this window.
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
    // Multiplying before dividing makes the last step land exactly on the target. For a distance
    // of 105, step 3 moves 31 and step 10 the full 105, whereas dividing first would stop at 100.
    gui_test::move_to(from + (to - from) * i / 10);
    // Messages run between the moves, so the toolkit sees a drag passing through points and not
    // one jump.
    run_until([] { return false; }, 30);
  }
  xdotool("mouseup 1");
  // The result is not checked here; if the drop does not come, the checks on the log below fail.
  run_until([&] { return std::find(log.begin(), log.end(), "dragdrop") != log.end(); });
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "acceptsdrag");
  EXPECT_NE(std::find(log.begin(), log.end(), "dragenter"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "dragdrop"), log.end());
  ASSERT_NE(r->item, nullptr);
  EXPECT_EQ(object_attr_getsym(r->item, gensym("dragrole")), gensym("color"));
  object_free(r);
}

// Starts the drag from its first mouse drag.
struct DragSource : juce::Component {
  t_object *drag = nullptr;
  bool started = false;
  // Arrives again with every move while the button is down, so the flag keeps the drag from being
  // started twice.
  void mouseDrag(const juce::MouseEvent &) override {
    if (drag && !started) jdrag_start(drag, nullptr);
    started = true;
  }
  void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::orange); }
};

struct DescriptionTarget : juce::Component, juce::DragAndDropTarget {
  juce::String dropped;
  bool isInterestedInDragSource(const SourceDetails &) override { return true; }
  void itemDropped(const SourceDetails &d) override { dropped = d.description.toString(); }
  void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::darkgrey); }
};

// The lookup function receives just the dragged object and has no room for context, so the
// component it returns is passed through this global.
DragSource *s_found_source = nullptr;
void *find_source(t_object *) { return s_found_source; }

TEST(DragStartOnTheDisplay, ADragStartsFromItsItemsComponentAndCarriesItsText) {
  jdrag_initclass();
  DragWindow window;
  DragSource source;
  window.addAndMakeVisible(source);
  source.setBounds(40, 40, 80, 40);
  DescriptionTarget target;
  window.addAndMakeVisible(target);
  target.setBounds(400, 200, 150, 150);
  ASSERT_TRUE(run_until([&] { return window.isShowing(); }));
  t_object *drag = jdrag_new();
  t_object *item = jdrag_new();  // any object stands for the dragged one
  s_found_source = &source;
  jdrag_addsource(drag, item, find_source);
  source.drag = drag;
  // Empty until the drag starts: adding the source only stores the lookup function, and the check
  // after the drop shows that the start has filled in the component.
  EXPECT_EQ(jdrag_getsourcecomponent(drag), nullptr);
  const juce::Point<int> from = source.getScreenBounds().getCentre(), to = target.getScreenBounds().getCentre();
  gui_test::move_to(from);
  xdotool("mousedown 1");
  for (int i = 1; i <= 10; i++) {
    gui_test::move_to(from + (to - from) * i / 10);
    run_until([] { return false; }, 30);
  }
  // The button is still down, so the toolkit's own drag has to be running at this point.
  EXPECT_TRUE(window.isDragAndDropActive());
  xdotool("mouseup 1");
  EXPECT_TRUE(run_until([&] { return target.dropped.isNotEmpty(); }));
  EXPECT_EQ(jdrag_getsourcecomponent(drag), &source) << "the item's component became the source";
  // The text that the toolkit carries to the target leads back to the very same drag object.
  EXPECT_EQ(jdrag_fromstring(target.dropped.toRawUTF8()), drag) << target.dropped;
  // The global pointed at a local component, so it is cleared before that goes away.
  s_found_source = nullptr;
  object_free(drag);
  object_free(item);
}

TEST(ProgressDialogOnTheDisplay, TheBarShowsTheProgressAndCancelCallsBack) {
  // Static, because the callback is a plain function pointer and cannot capture a local.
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
    // The blue value tells the filled part from the plain one: anything from 131 to 209 counts as
    // filled.
    EXPECT_LT(std::abs(filled.getBlue() - 170), 40) << c.progress;
    // Near its right end the bar must look filled exactly when the progress is complete, so at 0.5
    // this pixel has to differ from the fill colour.
    EXPECT_EQ(std::abs(last.getBlue() - 170) < 40, c.progress >= 1.0) << c.progress;
    if (auto *button = content.getCancelButton()) {
      button->triggerClick();  // no callback yet: nothing
      run_until([] { return false; }, 50);
      dialog.setCancelCallback(+[] { cancelled++; });
      button->triggerClick();
      run_until([] { return cancelled > 0; });
      // Exactly one: the click made before the callback was set is not delivered afterwards.
      EXPECT_EQ(cancelled, 1);
    }
  }
}

// A receiver whose three actions log the item index they ran for.
struct chooser {
  t_object ob;
  std::vector<std::string> *ran;
};
// One body serves all three methods, and the letter tells them apart in the log: method b run for
// item 0 logs "b0".
template <char Which>
void chooser_ran(chooser *x, t_object *, t_qor_int index, t_object *, void *) {
  x->ran->push_back(std::string(1, Which) + std::to_string(index));
}

std::vector<std::string> s_menu_texts;
void on_menu_item(void *, const char *text, t_qor_int, t_qor_int, t_qor_int, t_qor_int, void *) {
  // Skips empty texts and a repeat of the latest one, so resting on an item adds a single entry,
  // while coming back to it from another item adds a new one.
  if (text && *text && (s_menu_texts.empty() || s_menu_texts.back() != text)) s_menu_texts.push_back(text);
}

// Three offers: a menu at the drop's screen point lists the descriptions with
// the item's name put in as text (never read as a format); the item picked runs.
TEST(DropMenuOnTheDisplay, ListsTheOffersWithTheItemNameAndRunsThePick) {
  static t_class *c = [] {
    t_class *k = class_new("gui_drop_chooser", nullptr, nullptr, sizeof(chooser), nullptr, 0);
    class_addmethod(k, QOR_METHOD(chooser_ran<'a'>), "a", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(chooser_ran<'b'>), "b", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(chooser_ran<'c'>), "c", A_CANT, 0);
    return k;
  }();
  gui_test::FocusWindow focus;
  std::vector<std::string> ran;
  auto *x = (chooser *)object_alloc(c);
  x->ran = &ran;
  drag_items::Items items;
  t_object *drag = items.drag("file", "my %s %d %n.txt");
  jdrag_add(drag, &x->ob, gensym("a"), "Open %s", nullptr);
  jdrag_add(drag, &x->ob, gensym("b"), "Read %s at 100%", nullptr);
  jdrag_add(drag, &x->ob, gensym("c"), "Keep", nullptr);
  // Arguments of an untyped method call travel as pointers, so the two numbers are widened and
  // cast to fit.
  object_method(drag, gensym("setglobalcoords"), (void *)(intptr_t)300, (void *)(intptr_t)200);
  s_menu_texts.clear();
  jpopupmenu_setitemcallback(on_menu_item, nullptr);
  // Moves the pointer well away from (300, 200), so that the menu does not open under it and
  // report an item too early.
  gui_test::move_to({1000, 900});
  juce::Rectangle<int> shown;
  int step = 0;
  // The drop call blocks while the menu is open. After 20 seconds the stepper closes all menus, so
  // a missed item ends in failed checks and not in a hang.
  const juce::uint32 deadline = juce::Time::getMillisecondCounter() + 20000;
  Stepper stepper([&] {
    juce::Component *w = gui_test::shown_window(&focus);
    if (juce::Time::getMillisecondCounter() > deadline) {
      jpopupmenu_closeall();
      return false;
    }
    if (!w) return true;
    auto centre = [&](int i) { return w->getChildComponent(i)->getScreenBounds().getCentre(); };
    if (step == 0) shown = w->getBounds();
    // Walks over the three items in turn. The pointer moves to item n once n texts have been
    // logged, and the step advances when text n + 1 arrives, so no item is left before the menu
    // has reported it.
    if (step < 3) {
      if ((int)s_menu_texts.size() == step) gui_test::move_to(centre(step));
      if ((int)s_menu_texts.size() == step + 1) step++;
      return true;
    }
    // Goes back to the second item and clicks only after the menu has reported it as the latest
    // one, so the click cannot hit a stale choice.
    if (step == 3) {
      gui_test::move_to(centre(1));
      step++;
    } else if (step == 4 && s_menu_texts.back() == "Read my %s %d %n.txt at 100%") {
      xdotool("mousedown 1 sleep 0.15 mouseup 1");
      step++;
    }
    return true;
  });
  jdrag_process_drop(drag, &x->ob, nullptr, gensym("dropaction"), 10, 20);
  jpopupmenu_setitemcallback(nullptr, nullptr);
  // Returning to the second item logs its text a fourth time, so only the first three entries are
  // compared. The min keeps the range valid when fewer came.
  const std::vector<std::string> texts(s_menu_texts.begin(), s_menu_texts.begin() + std::min<size_t>(3, s_menu_texts.size()));
  EXPECT_EQ(texts, (std::vector<std::string>{"Open my %s %d %n.txt", "Read my %s %d %n.txt at 100%", "Keep"}));
  EXPECT_NEAR(shown.getX(), 300, 2);
  EXPECT_NEAR(shown.getY(), 200, 2);
  EXPECT_EQ(ran, (std::vector<std::string>{"b0"}));
  object_free(drag);
  object_free(x);
}

// Answers the box editor window once it is the modal window: types the text
// at its end and clicks OK or Cancel; gives up after a while.
// With `replace` the text replaces the editor's.
std::unique_ptr<Stepper> answer_box_editor(const char *typed, bool confirm, juce::Rectangle<int> *at,
                                           bool replace = false) {
  auto step = std::make_shared<int>(0);
  return std::make_unique<Stepper>([typed, confirm, step, at, replace] {
    auto *w = dynamic_cast<qor_tool::ModalEditorWindow *>(juce::Component::getCurrentlyModalComponent());
    // Only calls made while no editor is up are counted; after 500 of them the stepper gives up.
    // Once the editor is there, everything is done in one call.
    if (!w) return ++*step < 500;
    *at = w->getBounds();
    auto &editor = w->getEditor();
    if (replace) editor.getField().setText({}, false);
    editor.getField().moveCaretToEnd();
    editor.getField().insertTextAtCaret(typed);
    (confirm ? editor.getOK() : editor.getCancel()).triggerClick();
    return false;
  });
}

// The box editor opens at the box in its patcher's first view and gives a
// copy of the text only when confirmed and asked for.
TEST(BoxEditorOnTheDisplay, ConfirmsCancelsAndNeedsAView) {
  jpatcher_api_init();
  jwind_initclass();
  builtin_table_bind();
  gui_test::FocusWindow focus;
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_TRUE(p);
  t_object *box = test_json::objectbox(p, "+ 1", "60,60,60,22", "a");
  ASSERT_TRUE(box);
  // A marker that shows whether the out pointer was written. With no view the call must fail and
  // leave it alone, and no stepper is needed as no editor opens.
  char *none = (char *)"untouched";
  EXPECT_EQ(jdialog_boxeditorwindow(box, nullptr, "Label", "x", 1, &none), -1) << "no view yet";
  EXPECT_STREQ(none, "untouched");
  t_patcherview *v = gui_test::shown_window_view(p, box);
  ASSERT_TRUE(v);
  const juce::Rectangle<int> boxAt =
      patcherview_getsurface((t_object *)v)->boxComponentFromBox(box)->getScreenBounds();
  // Confirming gives 0 whether or not the text is asked for, cancelling gives -1 and leaves the
  // caller's pointer as it was. In the second case a null pointer is passed for the text.
  struct {
    const char *typed;
    bool confirm, wantText;
    t_qor_int result;
    const char *text;
  } cases[] = {{"yz", true, true, 0, "startyz"},
               {"", true, false, 0, nullptr},
               {"q", false, true, -1, "untouched"}};
  for (const auto &c : cases) {
    juce::Rectangle<int> at;
    auto stepper = answer_box_editor(c.typed, c.confirm, &at);
    char *text = (char *)"untouched";
    EXPECT_EQ(jdialog_boxeditorwindow(box, nullptr, "Label", "start", 1, c.wantText ? &text : nullptr), c.result)
        << c.typed;
    // The same offset of 25 from the box as in the editor tests above, measured from the box's
    // place on the screen.
    EXPECT_EQ(at.getPosition(), boxAt.getPosition() + juce::Point<int>(25, 25)) << c.typed;
    if (!c.wantText) continue;
    EXPECT_STREQ(text, c.text) << c.typed;
    // On success the text is a copy that the caller has to free. After a cancel the pointer still
    // refers to the literal, which must not be freed.
    if (c.result == 0) sysmem_freeptr(text);
  }
  // A view without a surface, and a box the view does not show.
  static t_class *plain = [] {
    t_class *k = class_new("gui_plain_object", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  t_object *notAView = (t_object *)object_alloc(plain);
  t_jpatcher *other = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_object *unshown = test_json::objectbox(other, "+ 2", "10,10,60,22", "b");
  ASSERT_TRUE(unshown);
  const struct {
    const char *what;
    t_object *box, *view;
  } refused[] = {{"a view without a patcher component", box, notAView},
                 {"a box without a component in the view", unshown, (t_object *)v}};
  for (const auto &c : refused) {
    juce::Rectangle<int> at;
    // This would confirm any editor that appeared and record its bounds, so the empty rectangle
    // checked below proves that none was shown.
    auto stepper = answer_box_editor("never", true, &at);
    char *text = (char *)"untouched";
    EXPECT_EQ(jdialog_boxeditorwindow(c.box, c.view, "Label", "start", 1, &text), -1) << c.what;
    EXPECT_STREQ(text, "untouched") << c.what;
    EXPECT_TRUE(at.isEmpty()) << c.what << ": no editor was shown";
  }
  object_free(other);
  object_free(notAView);
  object_free(v);
  object_free(p);
}

// A double click on a menubar box edits its script in the box editor; the
// confirmed text becomes the menus.
TEST(MenubarOnTheDisplay, ADoubleClickEditsTheScriptInTheBoxEditor) {
  jpatcher_api_init();
  jwind_initclass();
  builtin_table_bind();
  // The class has to exist before the box is made, since the box's text names it.
  menubar_initclass();
  gui_test::FocusWindow focus;
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_TRUE(p);
  t_object *box = test_json::objectbox(p, "menubar 8", "60,60,80,22", "m");
  ASSERT_TRUE(box);
  auto *mb = (t_menubar *)jbox_get_object(box);
  ASSERT_TRUE(mb);
  t_patcherview *v = gui_test::shown_window_view(p, box);
  ASSERT_TRUE(v);
  const juce::Rectangle<int> boxAt =
      patcherview_getsurface((t_object *)v)->boxComponentFromBox(box)->getScreenBounds();
  // Copies the script into a string and frees the returned text, so that two states can be
  // compared. A null text counts as empty.
  auto script = [&] {
    char *text = menubar_scripttext(mb);
    std::string kept = text ? text : "";
    sysmem_freeptr(text);
    return kept;
  };
  const std::string before = script();
  // The cancelled case comes first, while the script still equals the one saved before; the second
  // case then changes it.
  struct {
    bool confirm;
    const char *typed;
    bool changed;
  } cases[] = {{false, "#X menutitle 6 Kept; #X item 6 1 Out; #X end;", false},
               {true, "#X about New; #X menutitle 6 Other; #X item 6 4 Four; #X end;", true}};
  for (const auto &c : cases) {
    juce::Rectangle<int> at;
    auto stepper = answer_box_editor(c.typed, c.confirm, &at, true);
    // Returns only when the editor has closed, so the place and the script read below are final.
    object_method(mb, gensym("dblclick"));
    EXPECT_EQ(at.getPosition(), boxAt.getPosition() + juce::Point<int>(25, 25)) << "the editor opened at the box";
    const std::string now = script();
    if (!c.changed) {
      EXPECT_EQ(now, before) << "cancelled";
      continue;
    }
    EXPECT_NE(now.find("Four"), std::string::npos) << now;
    EXPECT_NE(now.find("Other"), std::string::npos) << now;
    // The script numbers menus from 1 and the array from 0, so menu 6 is entry 5.
    EXPECT_EQ(mb->menus[5].active, 1) << "the sixth menu";
    ASSERT_TRUE(mb->menus[5].items);
    EXPECT_EQ(linklist_getsize(mb->menus[5].items), 1) << "with its one item";
  }
  object_free(v);
  object_free(p);
}

// Deferred work that runs in the editor's modal loop (the main-thread tick
// the application runs from a timer) may delete the menubar box: the editor
// outlives the box component it stands at and the confirmed text goes nowhere.
TEST(MenubarOnTheDisplay, ABoxDeletedWhileItsScriptIsEditedTakesNoScript) {
  jpatcher_api_init();
  jwind_initclass();
  builtin_table_bind();
  menubar_initclass();
  gui_test::FocusWindow focus;
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_TRUE(p);
  t_object *box = test_json::objectbox(p, "menubar 8", "60,60,80,22", "m");
  ASSERT_TRUE(box);
  t_object *mb = jbox_get_object(box);
  ASSERT_TRUE(mb);
  t_patcherview *v = gui_test::shown_window_view(p, box);
  ASSERT_TRUE(v);
  // Turns null when the component is deleted, which is how the end of the test can tell that it
  // went.
  juce::Component::SafePointer<juce::Component> shown =
      patcherview_getsurface((t_object *)v)->boxComponentFromBox(box);
  ASSERT_TRUE(shown);
  bool deleted = false, confirmed = false;
  int ticks = 0;
  Stepper stepper([&] {
    auto *w = dynamic_cast<qor_tool::ModalEditorWindow *>(juce::Component::getCurrentlyModalComponent());
    // The same counter limits the wait for the editor and, further down, the wait for the box to
    // go, so both together stay within about 500 calls.
    if (!w) return ++ticks < 500;
    if (!deleted) {
      jpatcher_deleteobj(p, box);  // freed later, by the loop
      deleted = true;
      return true;
    }
    // Runs the deferred work, the deletion included, from inside the modal loop, which is where
    // the application's timer would run it.
    qor_tick();
    // Waits for the box's object to go. If it never does, the editor is confirmed all the same, so
    // the modal loop ends and the checks below report the failure.
    if (object_islive(mb) && ++ticks < 500) return true;
    auto &editor = w->getEditor();
    editor.getField().setText("#X menutitle 6 Late; #X item 6 1 Gone; #X end;", false);
    editor.getOK().triggerClick();
    confirmed = true;
    return false;
  });
  object_method(mb, gensym("dblclick"));
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(confirmed);
  // The pointer may refer to freed memory by now, so it is only handed to the live check and not
  // used as an object again.
  EXPECT_FALSE(object_islive(mb)) << "the box went while the editor was up";
  EXPECT_FALSE(shown) << "and with it the component the editor stood at";
  // The box is not freed here, because the patcher has already deleted it.
  object_free(v);
  object_free(p);
}

}  // namespace
