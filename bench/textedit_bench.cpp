// One typed key on a display (xvfb-run): into an object box being edited in
// its view's window, the box following its text, against a plain toolkit
// text editor of the same size in a window of its own. Each key is the key
// press, the notices it leaves and the window's repaint; the key is taken out
// again untimed. Skipped without a display.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "bench_display.h"
#undef KeyPress  // X11's event name, the toolkit's class
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "internals/builtin_table.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"
#include "patcherview/textfieldcomponent.h"
#include "tests/patcher_entry_json.h"
#include "ui/jwind.h"
#include "ui/qor_toplevelwindow.h"
#include "patcher/ui_services.h"
#include "ui/window_events.h"

#include "bench_check.h"

namespace {

const juce::KeyPress kTyped('x', 0, 'x'), kBackspace(juce::KeyPress::backspaceKey);

void deliver() {
  t_qor_int old = 0;
  sched_setqueuethrottle(1000000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
}

void settle() {
  deliver();
  qor_ui::dispatchPendingWindowEvents();
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// The notices delivered and the window repainted.
void flush(juce::Component &window) {
  deliver();
  if (juce::ComponentPeer *peer = window.getPeer()) peer->performAnyPendingRepaintsNow();
}

void key(juce::TextEditor &e, const juce::KeyPress &k, juce::Component &window) {
  e.keyPressed(k);
  flush(window);
}

// The editor of an object box being edited in an unlocked view's window, and
// that window; null without a display.
struct BoxEdit {
  juce::TextEditor *editor = nullptr;
  juce::Component *window = nullptr;
  t_object *box = nullptr;
  t_rect rect{0, 0, 0, 0};  // as made: its text fills it
};

BoxEdit box_edit() {
  static BoxEdit made = []() -> BoxEdit {
    if (!bench_display::prepare()) return {};
    obex_kernel_startup();
    juce::initialiseJuce_GUI();
    jpatcher_api_init();
    jwind_initclass();
    builtin_table_bind();
    t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    p->p_locked = 0;
    t_object *box = test_json::objectbox(p, "pack 0 0 0 0 0", "40,40,80,22");
    t_atom av[2];
    atom_setobj(&av[0], p);
    atom_setsym(&av[1], gensym("jwind"));
    auto *v = (t_patcherview *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
    if (!box || !v || !v->v_holder) return {};
    object_method(v, gensym("vis"));
    settle();
    t_atom a;
    atom_setobj(&a, box);
    typedmess((t_object *)v, gensym("begineditbox"), 1, &a);
    qor_view::BoxComponent *c = patcherview_getsurface((t_object *)v)->boxComponentFromBox(box);
    if (!c || !c->getTextComponent() || !c->getTextComponent()->getEditor()) return {};
    BoxEdit out{c->getTextComponent()->getEditor(), qor_ui::window_of(v->v_holder), box};
    jbox_get_patching_rect(box, &out.rect);
    out.editor->moveCaretToEnd();
    key(*out.editor, kTyped, *out.window);
    if (!out.editor->getText().endsWithChar('x')) return {};
    key(*out.editor, kBackspace, *out.window);
    settle();
    return out;
  }();
  return made;
}

void BM_KeyInEditedObjectBox(benchmark::State &state) {
  const BoxEdit e = box_edit();
  if (!e.editor || !e.window) return state.SkipWithError("no display or no editor");
  int64_t grew = 0, typed = 0;
  for (auto _ : state) {
    key(*e.editor, kTyped, *e.window);
    state.PauseTiming();
    typed += e.editor->getText().endsWithChar('x');
    t_rect now;
    jbox_get_patching_rect(e.box, &now);
    grew += now.width > e.rect.width || now.height > e.rect.height;
    key(*e.editor, kBackspace, *e.window);
    jbox_set_patching_rect(e.box, &e.rect);
    flush(*e.window);
    state.ResumeTiming();
  }
  // The box need not grow for one more letter, so "grew" is shown, not checked.
  state.counters["grew"] = benchmark::Counter((double)grew, benchmark::Counter::kAvgIterations);
  bench_check::done(state, "typed", (double)typed);
}
BENCHMARK(BM_KeyInEditedObjectBox)->Unit(benchmark::kMicrosecond);

// A plain text editor with the box editor's size and font in a window.
class PlainWindow : public juce::Component {
 public:
  explicit PlainWindow(const juce::TextEditor &like) {
    editor.setBounds(like.getBounds());
    editor.setFont(like.getFont());
    editor.setMultiLine(true, false);
    editor.setText(like.getText(), false);
    addAndMakeVisible(editor);
    setBounds(100, 100, 200, 100);
    addToDesktop(0);
    setVisible(true);
    editor.grabKeyboardFocus();
    editor.moveCaretToEnd();
  }
  juce::TextEditor editor;
};

void BM_KeyInPlainTextEditor(benchmark::State &state) {
  const BoxEdit e = box_edit();
  if (!e.editor) return state.SkipWithError("no display or no editor");
  PlainWindow w(*e.editor);
  settle();
  const int length = w.editor.getTotalNumChars();
  double typed = 0;
  for (auto _ : state) {
    key(w.editor, kTyped, w);
    state.PauseTiming();
    typed += w.editor.getTotalNumChars() > length;
    key(w.editor, kBackspace, w);
    state.ResumeTiming();
  }
  bench_check::done(state, "typed", typed);
}
BENCHMARK(BM_KeyInPlainTextEditor)->Unit(benchmark::kMicrosecond);

}  // namespace
