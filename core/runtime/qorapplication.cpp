// The qorapplication object, its event timer and the nested run loop.
#include "core/runtime/qorapplication.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>

#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/runtime/qor_receiver.h"
#include "core/objects/symbol.h"
#include "core/runtime/tick.h"

namespace {

t_class *s_class = nullptr;
t_qorapplication *s_the_app = nullptr;
t_symbol *ps_qor = nullptr;
t_symbol *ps_eventinterval = nullptr;
std::atomic<t_qor_int (*)(void)> s_tickhook{nullptr};

// Longer than any wait for a clock: the timer stops until qor_tick_wake.
constexpr double kNoWorkMs = 1e9;

// Ticks every event interval while the tick has work; when it has none, it
// sleeps until the next clock is due, or stops until qor_tick_wake brings it
// back.
class QorApplicationTimer : public juce::Timer {
 public:
  void timerCallback() override {
    qor_tick_setsleeping(0);
    auto hook = s_tickhook.load();
    const bool hookwants = hook && hook() != 0;
    qor_tick();
    // Asleep first, then the look at the work: a wake-up in between is not lost.
    asleep.store(true);
    const double wait = hookwants ? 0 : qor_tick_waittime(kNoWorkMs);
    if (wait <= interval) {
      asleep.store(false);
      if (getTimerInterval() != interval) startTimer(interval);
      return;
    }
    qor_tick_setsleeping(1);
    if (wait >= kNoWorkMs) stopTimer();
    else if (getTimerInterval() != (int)wait) startTimer((int)wait);
    // A wake-up that came while the sleep was being set wins over it.
    if (!asleep.load()) startTimer(interval);
  }

  void wake() {
    if (asleep.exchange(false)) startTimer(interval);
  }

  int eventInterval() const { return interval; }

  void start(int milliseconds) {
    interval = milliseconds;
    asleep.store(false);
    qor_tick_setsleeping(0);
    startTimer(milliseconds);
  }

 private:
  std::atomic<bool> asleep{false};
  std::atomic<int> interval{2};
};

// The timer that qor_tick_wake wakes; the lock keeps it from going while a
// thread wakes it.
std::mutex s_wakelock;
QorApplicationTimer *s_waking = nullptr;

void wake_timer() {
  std::lock_guard<std::mutex> hold(s_wakelock);
  if (s_waking) s_waking->wake();
}

void set_waking(QorApplicationTimer *timer) {
  std::lock_guard<std::mutex> hold(s_wakelock);
  s_waking = timer;
}

// One pipe, registered with the toolkit's Linux event loop, wakes the loop
// and the event timer from any thread or a signal handler; its callback
// empties it. From a quit on it is left full: the loop may sleep on in its
// poll after it handled its quit message (when a menu command's dialogs ran
// nested loops, the pass that handled it can answer that nothing was
// dispatched), and a pipe that stays readable wakes it until it sees the quit.
// The pipe stays open for the process's life: a signal may come at any time.
int s_wakeread = -1;
std::atomic<int> s_wakewrite{-1};
std::atomic<bool> s_quitting{false};

void on_wake(int fd) {
  char bytes[16];
  if (!s_quitting.load())
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
  qor_tick_wake();
}

void register_wake() {
  if (s_wakeread < 0) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    s_wakeread = fds[0];
    s_wakewrite.store(fds[1]);
  }
  s_quitting.store(false);
  juce::LinuxEventLoop::registerFdCallback(s_wakeread, on_wake);
}

void unregister_wake() {
  if (s_wakeread >= 0) juce::LinuxEventLoop::unregisterFdCallback(s_wakeread);
}

QorApplicationTimer *timer_of(t_qorapplication *x) { return static_cast<QorApplicationTimer *>(x->a_timer); }

}  // namespace

void qorapplication_initclass(void) {
  ps_qor = gensym("qor");
  ps_eventinterval = gensym("eventinterval");
  if (s_class) return;
  t_class *c = class_new("qorapplication", QOR_METHOD(qorapplication_new), QOR_METHOD(qorapplication_free),
                         sizeof(t_qorapplication), nullptr, 0);
  if (!c) return;
  class_addmethod(c, QOR_METHOD(qorapplication_run), "run", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(qorapplication_quit), "quit", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(qorapplication_notify), "notify", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_class = c;
}

void *qorapplication_new(void) {
  auto *x = (t_qorapplication *)object_alloc(s_class);
  if (!x) return nullptr;
  x->a_runcount = 0;
  x->a_timer = nullptr;
  x->a_application = nullptr;
  gensym("qorapplication")->s_thing = (t_object *)x;
  if (t_object *receiver = ps_qor->s_thing) object_attach_byptr(x, receiver);
  return x;
}

void qorapplication_free(t_qorapplication *x) {}

t_qorapplication *qorapplication_init(void *application) {
  qorapplication_initclass();
  auto *x = (t_qorapplication *)object_new(gensym("nobox"), gensym("qorapplication"));
  if (!x) return nullptr;
  s_the_app = x;
  x->a_application = application;
  register_wake();
  qorapplication_setupeventtimer(x);
  return x;
}

t_qorapplication *qorapplication_instance(void) { return s_the_app; }

void qorapplication_setupeventtimer(t_qorapplication *x) {
  if (!x) return;
  t_qor_int interval = 2;
  if (t_object *receiver = ps_qor ? ps_qor->s_thing : nullptr) interval = object_attr_getlong(receiver, ps_eventinterval);
  if (interval <= 0) interval = 2;
  if (!x->a_timer) x->a_timer = new QorApplicationTimer;
  timer_of(x)->start((int)interval);
  set_waking(timer_of(x));
  qor_tick_setwakehook(wake_timer);
}

void qorapplication_destroyeventtimer(t_qorapplication *x) {}

t_qor_int qorapplication_timerinterval(t_qorapplication *x) {
  if (!x || !x->a_timer) return 0;
  return timer_of(x)->eventInterval();
}

void *qorapplication_notify(t_qorapplication *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  if (!x || msg != gensym("attr_modified") || !sender || sender != (void *)ps_qor->s_thing || !data) return nullptr;
  auto name = (t_symbol *)object_method(data, gensym("getname"));
  if (name == ps_eventinterval) qorapplication_setupeventtimer(x);
  return nullptr;
}

void *qorapplication_run(t_qorapplication *x) {
  if (!x) return nullptr;
  t_qor_int mine = ++x->a_runcount;
  qor_tick_wake();  // the loop's owner may wait for ticks (the message debugger's steps)
  auto *mm = juce::MessageManager::getInstance();
  while (x->a_runcount == mine && mm->runDispatchLoopUntil(10)) {
  }
  return nullptr;
}

void *qorapplication_quit(t_qorapplication *x, t_qor_int flag) {
  if (!x) return nullptr;
  if (x->a_runcount > 0)
    --x->a_runcount;
  else if (flag) {
    juce::JUCEApplicationBase::quit();
    s_quitting.store(true);
    qorapplication_wakeloop();
  }
  return nullptr;
}

void qorapplication_release(void) {
  if (!s_the_app) return;
  t_qorapplication *x = s_the_app;
  s_the_app = nullptr;
  unregister_wake();
  if (x->a_timer) {
    qor_tick_setwakehook(nullptr);
    set_waking(nullptr);
    timer_of(x)->stopTimer();
    qor_tick_setsleeping(0);
    delete timer_of(x);
    x->a_timer = nullptr;
  }
  if (gensym("qorapplication")->s_thing == (t_object *)x) gensym("qorapplication")->s_thing = nullptr;
  if (t_object *receiver = ps_qor ? ps_qor->s_thing : nullptr) object_detach_byptr(x, receiver);
  object_free(x);
}

void qorapplication_wakeloop(void) {
  const int fd = s_wakewrite.load();
  if (fd < 0) return;
  const int saved = errno;
  const ssize_t ignored = write(fd, "w", 1);
  (void)ignored;
  errno = saved;
}

void qorapplication_settickhook(t_qor_int (*fn)(void)) { s_tickhook.store(fn); }
