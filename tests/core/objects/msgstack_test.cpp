// The message stack and the message debugger: nodes of the sends in
// progress, watchpoints that stop on a patch cord, stepping, continuing,
// aborting, passing over, pausing, auto-stepping from the tick, viewers,
// threads under pre-emption and the send statistics.
#include "core/objects/msgstack.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/defer.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/runtime/sched.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "core/dispatch_fixture.h"
#include "timing/systime.h"
#include "app/receiver/qor_receiver_app.h"

namespace {

using dispatch_test::console_lines;
using dispatch_test::Line;
using dispatch_test::M;

// The function-local static is built on first use. The relays and the application, receiver and
// cord stubs below append to this one list, so it also records the order in which they ran.
std::vector<std::string> &log_lines() {
  static std::vector<std::string> l;
  return l;
}

// ---- Relays: int in, int + 1 out ---------------------------------------------

struct relay {
  // The header has to stay first, because a relay pointer is cast to and from t_object pointers.
  t_object ob;
  const char *name;
  void *out;
  // Points to a function owned by the test body, so the relay neither constructs nor destroys it.
  // It must outlive the sends that reach this relay.
  std::function<void()> *hook;  // runs on arrival, before relaying
};

// The order matters: the arrival is logged first, then the hook runs, then the value goes on. A
// hook therefore runs while its own delivery is still in progress and before anything further down
// the chain has been reached. In a chain s, a, b a 1 sent by s arrives at a as 1 and at b as 2.
void relay_int(relay *x, t_qor_int n) {
  log_lines().push_back(std::string(x->name) + " int " + std::to_string(n));
  if (x->hook) (*x->hook)();
  if (x->out) outlet_int(x->out, n + 1);
}

// Logs the number of atoms received and relays nothing, so a list ends here.
void relay_list(relay *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  log_lines().push_back(std::string(x->name) + " list " + std::to_string(ac));
  if (x->hook) (*x->hook)();
}

t_class *relay_class() {
  // The lambda runs once per process, so relays made by different tests share one class.
  static t_class *c = [] {
    t_class *k = class_new("msgdebug_relay", nullptr, nullptr, sizeof(relay), nullptr, 0);
    class_addmethod(k, M(relay_int), "int", A_INT, 0);
    class_addmethod(k, M(relay_list), "list", A_GIMME, 0);
    return k;
  }();
  return c;
}

// ---- The application's nested loop ------------------------------------------

// "run" runs the script (the user, while the loop spins) until "quit" ends
// the loop; a script that never ends it gives up after 100 turns.
struct app {
  // The header comes first so that &app_->ob can be bound to a symbol and still be used as an app.
  t_object ob;
  t_qor_int counter;
  int stops;
  bool stuck;
  std::function<void(int stop, int turn)> script;
};

void *app_run(app *x) {
  // The new counter value is this loop's own level. From 0 it becomes 1, and the loop spins while
  // the counter is still 1; a quit lowers it to 0 and the condition fails on the next check. A
  // nested run would claim 2 and give it back in the same way.
  t_qor_int mine = ++x->counter;
  // Counts the stops of the whole test from 1, so a script can tell its first stop from its
  // second.
  int stop = ++x->stops;
  for (int turn = 0; turn < 100 && x->counter == mine; turn++)
    if (x->script) x->script(stop, turn);
  // The counter still at this level means that 100 turns passed without a quit. The level is given
  // back here so that an outer loop would see its own value again, and stuck makes TearDown report
  // the failure.
  if (x->counter == mine) {
    x->stuck = true;
    x->counter--;
  }
  return nullptr;
}

// Ends the innermost running loop by lowering the counter. With no loop running, a nonzero flag is
// logged as a request to quit the application, and a zero flag does nothing.
void *app_quit(app *x, t_qor_int flag) {
  if (x->counter > 0)
    x->counter--;
  else if (flag)
    log_lines().push_back("application quits");
  return nullptr;
}

t_class *app_class() {
  static t_class *c = [] {
    t_class *k = class_new("msgdebug_app", nullptr, nullptr, sizeof(app), nullptr, 0);
    class_addmethod(k, M(app_run), "run", A_CANT, 0);
    class_addmethod(k, M(app_quit), "quit", A_CANT, 0);
    return k;
  }();
  return c;
}

// ---- The global receiver, a patcher and its cord -------------------------------

void qor_showdebugger(t_object *, t_symbol *s, t_qor_int ac, t_atom *av) {
  // The arguments are joined with spaces, so atoms 0 and 1 give the line "showdebugger 0 1" that
  // the tests expect for each stop.
  std::string line = "showdebugger";
  for (t_qor_int i = 0; i < ac; i++) line += " " + std::to_string(atom_getlong(av + i));
  log_lines().push_back(line);
}
void *qor_unlockoverdrive(t_object *, t_qor_int flag) {
  // Logged with its flag, because ending the tracing is expected to produce "unlockoverdrive 0".
  log_lines().push_back("unlockoverdrive " + std::to_string(flag));
  return nullptr;
}

t_class *qor_class() {
  static t_class *c = [] {
    t_class *k = class_new("msgdebug_qor", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, M(qor_showdebugger), "showdebugger", A_GIMME, 0);
    class_addmethod(k, M(qor_unlockoverdrive), "unlockoverdrive", A_CANT, 0);
    return k;
  }();
  return c;
}

// Carries no data of its own; what matters is that its class answers "pulsate".
struct cord {
  t_object ob;
};
void *cord_pulsate(cord *, t_qor_int on) {
  // The argument is 1 when a stop begins on this cord and 0 when that stop ends.
  log_lines().push_back("pulsate " + std::to_string(on));
  return nullptr;
}
t_class *cord_class() {
  static t_class *c = [] {
    t_class *k = class_new("msgdebug_cord", nullptr, nullptr, sizeof(cord), nullptr, 0);
    class_addmethod(k, M(cord_pulsate), "pulsate", A_CANT, 0);
    return k;
  }();
  return c;
}

// A patcher with one cord, from `from` outlet 0 to `to`.
struct patcher {
  t_object ob;
  t_symbol *name;
  t_object *from;
  t_object *to;
  cord *line;
};
void *patcher_linefromobjects(patcher *x, t_object *src, t_object *dst, t_qor_int outlet, t_qor_int inlet) {
  // Answers the cord for the one stored pair of objects and outlet 0, and null for any other
  // combination. The inlet is not compared.
  return src == x->from && dst == x->to && outlet == 0 ? x->line : nullptr;
}
t_class *patcher_class() {
  static t_class *c = [] {
    t_class *k = class_new("msgdebug_patcher", nullptr, nullptr, sizeof(patcher), nullptr, 0);
    class_addmethod(k, M(patcher_linefromobjects), "linefromobjects", A_CANT, 0);
    // Reads the name straight from the struct at its offset. This is where the "main" shown by a
    // node's patchersym attribute comes from.
    class_addattr(k, attr_offset_new("name", gensym("symbol"), 0, nullptr, nullptr, offsetof(patcher, name)));
    return k;
  }();
  return c;
}

// ---- Fixture -------------------------------------------------------------------

void *watchpoint_monitor(t_object *, t_symbol *, t_qor_int, t_atom *) { return nullptr; }

// The debugger's flags are plain chars that other threads may read, so both helpers go through
// atomic builtins. Relaxed order is enough for single flags that guard no other data here.
void set_flag(char &f, char v) { __atomic_store_n(&f, v, __ATOMIC_RELAXED); }
char flag(const char &f) { return __atomic_load_n(&f, __ATOMIC_RELAXED); }

// Puts a fake application and a fake global receiver behind the symbols "qorapplication" and
// "qor", turns tracing on, and undoes both afterwards. A stop then enters app_run, where the
// test's script plays the user.
class MsgStack : public dispatch_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    msg_stack_init();
    log_lines().clear();
    // Symbols are shared by the whole process, so their earlier bindings are kept here and put
    // back in TearDown.
    saved_app_ = gensym("qorapplication")->s_thing;
    saved_qor_ = gensym("qor")->s_thing;
    app_ = (app *)object_alloc(app_class());
    // object_alloc hands out raw instance memory and runs no C++ constructor, so the function
    // object has to be constructed in place before a test assigns a script to it.
    new (&app_->script) std::function<void(int, int)>();
    gensym("qorapplication")->s_thing = &app_->ob;
    qor_ = (t_object *)object_alloc(qor_class());
    gensym("qor")->s_thing = qor_;
    set_flag(g_qor_trace, 1);
  }
  void TearDown() override {
    // These flags are globals. Clearing them keeps a test that fails halfway from leaving the
    // debugger stepping or aborting in the next one.
    for (char *f : {&g_qor_trace, &g_msg_debug_stepping, &g_msg_debug_wantabort, &g_msg_debug_intraceloop,
                    &g_msg_debug_ignorebreaks, &g_msg_debug_autostep})
      set_flag(*f, 0);
    EXPECT_FALSE(app_->stuck) << "a stop was never ended";
    // Each run raises the counter and each quit lowers it, so anything but 0 means that the two
    // did not balance.
    EXPECT_EQ(app_->counter, 0);
    // The symbols are rebound before the objects are freed, so that neither symbol points to a
    // dead object.
    gensym("qorapplication")->s_thing = saved_app_;
    gensym("qor")->s_thing = saved_qor_;
    // Counterpart of the placement new in SetUp; it has to run while the instance memory still
    // exists.
    app_->script.~function();
    object_free(app_);
    object_free(qor_);
    // Outlets go before their owner. The inner loop ends because freeing an outlet takes it off
    // the owner's o_outlet list.
    for (t_object *o : made_) {
      while (o->o_outlet) object_free(o->o_outlet);
      object_free(o);
    }
    made_.clear();
    // Freed after the relays' outlets, whose links hold a pointer to it.
    if (watchpoint_) object_free(watchpoint_);
  }

  // Without an outlet, out is never assigned, and hook never is either. The null tests in
  // relay_int and relay_list thus rely on object_alloc returning cleared memory. TearDown frees
  // what is made here.
  relay *make(const char *name, bool with_outlet = true) {
    relay *x = (relay *)object_alloc(relay_class());
    x->name = name;
    if (with_outlet) x->out = intout(x);
    made_.push_back(&x->ob);
    return x;
  }
  // A chain of relays, each one's outlet connected to the next.
  std::vector<relay *> chain(std::vector<const char *> names) {
    std::vector<relay *> r;
    for (const char *n : names) r.push_back(make(n));
    // Four names give three connections, and the last relay's outlet leads nowhere. Writing the
    // bound as i + 1 keeps an empty list from wrapping the unsigned size.
    for (size_t i = 0; i + 1 < r.size(); i++) EXPECT_EQ(outlet_add(r[i]->out, r[i + 1]), 0);
    return r;
  }
  // Puts a monitor link on the connection between the two relays. The ASSERT leaves only this
  // helper on failure, not the calling test.
  void watch(relay *from, relay *to, t_qor_int flags) {
    static t_class *wc = [] {
      t_class *k = class_new("msgdebug_watchpoint", nullptr, nullptr, sizeof(t_object), nullptr, 0);
      class_addmethod(k, M(watchpoint_monitor), "monitor", A_CANT, 0);
      return k;
    }();
    // Created on the first call and reused, so several watched connections in one test share a
    // single object.
    if (!watchpoint_) watchpoint_ = (t_object *)object_alloc(wc);
    ASSERT_EQ(outlet_addmonitor(from->out, watchpoint_, to, gensym("monitor"), flags), QOR_ERR_NONE);
  }
  // Swapping empties the shared log, so each call returns what was logged since the previous one.
  std::vector<std::string> take() {
    std::vector<std::string> l;
    l.swap(log_lines());
    return l;
  }
  // Answers the stack of the calling thread, so the result differs when this is called from
  // another thread.
  t_msg_stack *stack() { return (t_msg_stack *)msg_stack_current(); }

  app *app_ = nullptr;
  t_object *qor_ = nullptr;
  // A stand-in watchpoint; the links only hold it.
  t_object *watchpoint_ = nullptr;

 private:
  t_object *saved_app_ = nullptr, *saved_qor_ = nullptr;
  std::vector<t_object *> made_;
};

// ---- The stack -------------------------------------------------------------------

TEST_F(MsgStack, InitBindsTheCurrentStackFunctionAndRegistersTheClasses) {
  // The symbol's s_thing holds the address of the function itself rather than an object, hence the
  // casts on both sides.
  EXPECT_EQ((void *)gensym("__MSG_STACK_CURRENT__")->s_thing, (void *)msg_stack_current);
  for (const char *name : {"msg_stack", "msg_stack_node", "msg_stack_stats"})
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym(name)), nullptr) << name;
  // Asking twice must give the same stack: it belongs to the thread and is not made anew for each
  // call.
  t_msg_stack *x = stack();
  EXPECT_EQ(x, msg_stack_current());
  EXPECT_EQ(x->thread, systhread_self());
  t_symbol *ns = nullptr, *name = nullptr;
  ASSERT_EQ(object_findregisteredbyptr(&ns, &name, x), QOR_ERR_NONE);
  EXPECT_EQ(ns, gensym("stack"));
}

// One node exists per send in progress. The hook on c runs inside the sends s to a, a to b and b
// to c, which makes three, and c has not sent anything itself yet.
TEST_F(MsgStack, ThreeSendsInProgressShowThreeNodes) {
  std::vector<relay *> r = chain({"s", "a", "b", "c"});
  t_object *stranger = &make("stranger")->ob;
  std::function<void()> inspect = [&] {
    EXPECT_EQ(msg_stack_objectcount(), 3);
    EXPECT_EQ(msg_debug_canpause(), 1);
    EXPECT_EQ(msg_stack_contains_object(&r[0]->ob), 1);  // the sender of the bottom node
    EXPECT_EQ(msg_stack_contains_object(&r[3]->ob), 1);  // a target
    EXPECT_EQ(msg_stack_contains_object(stranger), 0);
    t_msg_stack *x = stack();
    t_msg_stack_node *bottom = (t_msg_stack_node *)object_method(x, gensym("getstackbase"));
    t_msg_stack_node *top = (t_msg_stack_node *)object_method(x, gensym("getstacktop"));
    ASSERT_NE(bottom, nullptr);
    ASSERT_EQ(top, msg_stack_top(x));
    // The size counts from the node up to the top of the stack: 3 from the bottom node, 1 from the
    // top one.
    EXPECT_EQ((intptr_t)object_method(bottom, gensym("getsize")), 3);
    EXPECT_EQ((intptr_t)object_method(top, gensym("getsize")), 1);
    t_qor_int made = -1;
    // Index 5 is past the end, so the walk stops at the top node and reports through made the
    // index it really reached, 2.
    EXPECT_EQ(object_method(bottom, gensym("getindex"), (void *)5, &made), top);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(object_method(top, gensym("getsrc")), r[2]);
    EXPECT_EQ(object_method(top, gensym("getdst")), r[3]);
    EXPECT_EQ(bottom->src, &r[0]->ob);
    EXPECT_EQ(bottom->dst, &r[1]->ob);
    EXPECT_EQ(top->messagesym, gensym("int"));
    ASSERT_EQ(top->argc, 1);
    // The value grows by one at each relay: s sends 1, a sends 2 and b sends 3, which is the
    // argument of the top node.
    EXPECT_EQ(atom_getlong(top->argv), 3);
    EXPECT_EQ(top->outlet, 0);
    EXPECT_EQ(top->inlet, 0);
    EXPECT_EQ(object_attr_getsym(top, gensym("classsym")), gensym("msgdebug_relay"));
    EXPECT_EQ(object_attr_getsym(top, gensym("senderclasssym")), gensym("msgdebug_relay"));
    EXPECT_EQ(object_attr_getsym(top, gensym("messagesym")), gensym("int"));
    // None of these relays has a patcher stored under "#P", so there is no name to show.
    EXPECT_EQ(object_attr_getsym(top, gensym("patchersym")), gensym("<none>"));
    EXPECT_EQ(object_attr_getsym(top, gensym("breakpoint")), gensym("?"));
    EXPECT_EQ(object_attr_usercanset(top, gensym("classsym")), 0);
  };
  r[3]->hook = &inspect;
  outlet_int(r[0]->out, 1);
  EXPECT_EQ(take(), (std::vector<std::string>{"a int 1", "b int 2", "c int 3"}));
  // Once the outermost send has returned, its node and those nested in it have been popped.
  EXPECT_EQ(msg_stack_objectcount(), 0);
  EXPECT_EQ(msg_stack_contains_object(&r[0]->ob), 0);
  EXPECT_EQ(msg_stack_top(stack()), nullptr);
  EXPECT_EQ(msg_debug_canpause(), 0);
  EXPECT_EQ(app_->stops, 0);
}

TEST_F(MsgStack, TheNodeKeepsTheFirst256Atoms) {
  relay *s = make("s"), *rx = make("rx", false);
  // This outlet comes after the one made by make(), and the newest takes index 0.
  void *out = outlet_new(s, nullptr);
  ASSERT_EQ(outlet_add(out, rx), 0);
  // 300 atoms exceed the 256 that a node keeps. The receiver still gets the full list, as the "rx
  // list 300" line shows.
  std::vector<t_atom> atoms(300);
  for (int i = 0; i < 300; i++) atom_setlong(&atoms[i], i);
  std::function<void()> inspect = [&] {
    t_msg_stack_node *top = msg_stack_top(stack());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->argc, MSG_STACK_MAXATOMS);
    EXPECT_EQ(atom_getlong(top->argv + 255), 255);
    EXPECT_EQ(top->outlet, 0);  // the newest outlet is the first
    // With a zero count and a null pointer the getter allocates the array, and the caller frees
    // it. Given a buffer of 10, as further down, it fills that buffer and stops at 10 of the 256.
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(top, gensym("arguments"), &ac, &av), QOR_ERR_NONE);
    EXPECT_EQ(ac, 256);
    EXPECT_EQ(atom_getlong(av + 100), 100);
    sysmem_freeptr(av);
    t_atom few[10];
    ac = 10;
    av = few;
    ASSERT_EQ(object_attr_getvalueof(top, gensym("arguments"), &ac, &av), QOR_ERR_NONE);
    EXPECT_EQ(ac, 10);
    EXPECT_EQ(atom_getlong(few + 9), 9);
  };
  rx->hook = &inspect;
  outlet_list(out, gensym("list"), 300, atoms.data());
  EXPECT_EQ(take(), (std::vector<std::string>{"rx list 300"}));
}

// ---- Watchpoints and stepping ----------------------------------------------------

TEST_F(MsgStack, AWatchpointStopsAtTheCordAndStepsToTheNextTarget) {
  std::vector<relay *> r = chain({"s", "a", "b"});
  patcher *p = (patcher *)object_alloc(patcher_class());
  p->name = gensym("main");
  p->from = &r[0]->ob;
  p->to = &r[1]->ob;
  p->line = (cord *)object_alloc(cord_class());
  // The patcher is stored on the target relay alone, which is enough to find both the patcher's
  // name and the cord.
  object_obex_store(r[1], gensym("#P"), &p->ob);
  watch(r[0], r[1], DLL_FLAG_MONITOR | DLL_FLAG_BREAK);

  // Each call of the script ends its stop, so one call is made per stop: the first by stepping on
  // to b, the second by continuing.
  app_->script = [&](int stop, int) {
    t_msg_stack_node *top = msg_stack_top(stack());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(msg_debug_canstep(), 1);
    EXPECT_EQ(flag(g_msg_debug_intraceloop), 1);
    if (stop == 1) {
      // Stopped before the delivery, on the cord that carries it.
      EXPECT_EQ(take(), (std::vector<std::string>{"showdebugger 0 1", "pulsate 1"}));
      EXPECT_EQ(top->dst, &r[1]->ob);
      EXPECT_EQ(object_attr_getsym(top, gensym("patchersym")), gensym("main"));
      // Sends made while stopped return at once.
      EXPECT_EQ(outlet_int(r[1]->out, 99), nullptr);
      msg_debug_step();
    } else {
      // The cord goes quiet before a receives its value. No "b int 99" appears, so the send made
      // during the stop reached nobody. This second stop lights no cord, because b has no patcher.
      EXPECT_EQ(take(), (std::vector<std::string>{"pulsate 0", "a int 1", "showdebugger 0 1"}));
      EXPECT_EQ(top->dst, &r[2]->ob);
      EXPECT_EQ(msg_stack_objectcount(), 2);
      msg_debug_continue();
    }
  };
  // Returns only after both stops have been ended, since the nested loops run inside this call.
  outlet_int(r[0]->out, 1);
  EXPECT_EQ(app_->stops, 2);
  EXPECT_EQ(take(), (std::vector<std::string>{"b int 2"}));
  EXPECT_EQ(msg_debug_canstep(), 0);
  EXPECT_EQ(flag(g_msg_debug_stepping), 0);
  EXPECT_EQ(flag(g_msg_debug_intraceloop), 0);
  // Continuing ends the stepping but leaves tracing on, unlike autocontinue.
  EXPECT_EQ(flag(g_qor_trace), 1);
  // Neither the cord nor the patcher is in made_, so TearDown would not free them.
  object_free(p->line);
  object_free(p);
}

TEST_F(MsgStack, AbortReturnsEveryPendingSendAndTheNextMessageRunsNormally) {
  std::vector<relay *> r = chain({"s", "a", "b"});
  relay *late = make("late");
  // The newest connection is called first: a before late.
  outlet_rm(r[0]->out, r[1]);
  ASSERT_EQ(outlet_add(r[0]->out, late), 0);
  ASSERT_EQ(outlet_add(r[0]->out, r[1]), 0);
  watch(r[1], r[2], DLL_FLAG_MONITOR | DLL_FLAG_BREAK);
  app_->script = [&](int, int) {
    // The two nodes are s to a and a to b; the send to late has not started.
    EXPECT_EQ(msg_stack_objectcount(), 2);
    msg_debug_abort();
  };
  outlet_int(r[0]->out, 1);
  EXPECT_EQ(app_->stops, 1);
  // Neither b nor late is logged: the abort drops the delivery it stopped and also the remaining
  // target of the outer send.
  EXPECT_EQ(take(), (std::vector<std::string>{"a int 1", "showdebugger 0 1"}));
  EXPECT_EQ(msg_stack_objectcount(), 0);
  EXPECT_EQ(flag(g_msg_debug_wantabort), 0);

  // Takes the break off the connection so that the second send runs through. It then goes depth
  // first: a and what a sends to b come before late.
  ASSERT_EQ(outlet_removemonitor(r[1]->out, r[2], gensym("monitor"), DLL_FLAG_BREAK), QOR_ERR_NONE);
  outlet_int(r[0]->out, 1);
  EXPECT_EQ(take(), (std::vector<std::string>{"a int 1", "b int 2", "late int 1"}));
  EXPECT_EQ(app_->stops, 1);
}

TEST_F(MsgStack, AutocontinuePassesLaterWatchpointsAndEndsTracing) {
  std::vector<relay *> r = chain({"s", "a", "b", "c"});
  watch(r[0], r[1], DLL_FLAG_MONITOR | DLL_FLAG_BREAK);
  watch(r[2], r[3], DLL_FLAG_MONITOR | DLL_FLAG_BREAK);
  app_->script = [&](int, int) { msg_debug_autocontinue(); };
  outlet_int(r[0]->out, 1);
  EXPECT_EQ(app_->stops, 1);
  // The stop at the first watchpoint is the only one. The watchpoint between b and c is passed,
  // and once the whole send is over tracing is switched off and the receiver is told to unlock.
  EXPECT_EQ(take(), (std::vector<std::string>{"showdebugger 0 1", "a int 1", "b int 2", "c int 3",
                                              "unlockoverdrive 0"}));
  EXPECT_EQ(flag(g_qor_trace), 0);
  EXPECT_EQ(flag(g_msg_debug_ignorebreaks), 0);
  // Outside a stop, autocontinue does nothing.
  set_flag(g_qor_trace, 1);
  msg_debug_autocontinue();
  EXPECT_EQ(flag(g_msg_debug_ignorebreaks), 0);
}

TEST_F(MsgStack, PauseStopsAtTheNextTarget) {
  std::vector<relay *> r = chain({"s", "a", "b"});
  // Runs while a is receiving and before a relays, so the next target to be reached, and the place
  // of the stop, is b.
  std::function<void()> pause = [&] {
    EXPECT_EQ(msg_debug_canpause(), 1);
    msg_debug_pause();
  };
  r[1]->hook = &pause;
  app_->script = [&](int, int) {
    EXPECT_EQ(msg_stack_top(stack())->dst, &r[2]->ob);
    msg_debug_continue();
  };
  outlet_int(r[0]->out, 1);
  EXPECT_EQ(app_->stops, 1);
  EXPECT_EQ(take(), (std::vector<std::string>{"a int 1", "showdebugger 0 1", "b int 2"}));
  // Without tracing there is nothing to pause.
  set_flag(g_qor_trace, 0);
  msg_debug_pause();
  EXPECT_EQ(flag(g_msg_debug_stepping), 0);
}

void deferred(t_object *, t_symbol *, t_qor_int, t_atom *) { log_lines().push_back("deferred"); }

TEST_F(MsgStack, TheTickAutostepsInsteadOfRunningTheQueue) {
  std::vector<relay *> r = chain({"s", "a", "b"});
  relay *owner = make("owner", false);
  watch(r[0], r[1], DLL_FLAG_MONITOR | DLL_FLAG_BREAK);
  msg_debug_setautostep(1);
  EXPECT_EQ(g_msg_debug_autostepinterval, 2000);
  // Queued work that would be logged if a tick ran the queue. It must not show up until
  // sched_dequeue is called at the end.
  defer_low(owner, M(deferred), nullptr, 0, nullptr);
  int ticks = 0;
  app_->script = [&](int stop, int turn) {
    if (turn == 0) {
      // Not due yet: the tick neither steps nor runs the queue.
      qor_tick();
      ticks++;
      EXPECT_EQ(app_->counter, 1);
      // Moves the due time to the present, so the tick on the next turn steps at once instead of
      // waiting out the 2000 interval.
      __atomic_store_n(&g_msg_debug_nextsteptime, systime_ms(), __ATOMIC_RELAXED);
      return;
    }
    qor_tick();
    ticks++;
    if (stop == 2) msg_debug_setautostep(0);
  };
  outlet_int(r[0]->out, 1);
  EXPECT_EQ(app_->stops, 2);
  // Two turns for each of the two stops: one tick that is too early and one that steps.
  EXPECT_EQ(ticks, 4);
  EXPECT_EQ(take(), (std::vector<std::string>{"showdebugger 0 1", "a int 1", "showdebugger 0 1", "b int 2"}));
  sched_dequeue();
  EXPECT_EQ(take(), (std::vector<std::string>{"deferred"}));
}

// ---- Viewers and threads ---------------------------------------------------------

struct viewer {
  t_object ob;
  int modified;
};
void *viewer_notify(viewer *x, t_symbol *, t_symbol *msg, void *, void *) {
  // Other notices are ignored, so the count covers changes of the stack alone.
  if (msg == gensym("modified")) x->modified++;
  return nullptr;
}

TEST_F(MsgStack, ViewersHearEveryChangeAndSeeRegisteredNodes) {
  static t_class *vc = [] {
    t_class *k = class_new("msgdebug_viewer", nullptr, nullptr, sizeof(viewer), nullptr, 0);
    class_addmethod(k, M(viewer_notify), "notify", A_CANT, 0);
    return k;
  }();
  viewer *v = (viewer *)object_alloc(vc);
  t_msg_stack *x = stack();
  // Tells the stack that somebody is looking. Attaching alone is not enough, as the end of the
  // test shows.
  object_method(x, gensym("addclient"));
  ASSERT_EQ(object_attach_byptr(v, x), QOR_ERR_NONE);
  std::vector<relay *> r = chain({"s", "a"});
  // Keeps the second relay from sending on. The outlet itself is still on the relay's list and is
  // freed in TearDown.
  r[1]->out = nullptr;  // one send, one target
  t_symbol *ns = nullptr;
  std::function<void()> inspect = [&] {
    t_symbol *name = nullptr;
    EXPECT_EQ(object_findregisteredbyptr(&ns, &name, msg_stack_top(x)), QOR_ERR_NONE);
  };
  r[1]->hook = &inspect;
  outlet_int(r[0]->out, 1);
  EXPECT_EQ(ns, gensym("stack"));
  EXPECT_EQ(v->modified, 3);  // twice around the target, once at the pop
  // The viewer is still attached after this, so the count staying at 3 shows that the stack itself
  // stops announcing changes.
  object_method(x, gensym("removeclient"));
  r[1]->hook = nullptr;
  outlet_int(r[0]->out, 1);
  EXPECT_EQ(v->modified, 3);
  object_detach_byptr(v, x);
  object_free(v);
}

TEST_F(MsgStack, UnderPreemptionOnlyTheMainThreadTraces) {
  std::vector<relay *> r = chain({"s", "a"});
  t_qor_int seen_count = -1;
  void *seen_stack = nullptr;
  std::function<void()> inspect = [&] {
    // Written on the worker thread and read after join, which orders the two accesses.
    seen_count = msg_stack_objectcount();
    seen_stack = msg_stack_current();
  };
  r[1]->hook = &inspect;
  char saved = __atomic_load_n(&qor_preempt, __ATOMIC_RELAXED);
  // Without pre-emption the worker's send is traced and counts 1; with it the worker counts 0. The
  // send from the main thread counts 1 both times.
  for (char preempt : {0, 1}) {
    SCOPED_TRACE(preempt ? "pre-emption" : "no pre-emption");
    __atomic_store_n(&qor_preempt, preempt, __ATOMIC_RELAXED);
    std::thread t([&] { outlet_int(r[0]->out, 1); });
    t.join();
    EXPECT_EQ(seen_count, preempt ? 0 : 1);
    EXPECT_NE(seen_stack, stack());  // each thread its own stack
    outlet_int(r[0]->out, 1);        // the main thread always traces
    EXPECT_EQ(seen_count, 1);
  }
  __atomic_store_n(&qor_preempt, saved, __ATOMIC_RELAXED);
  take();
}

// ---- Send statistics -------------------------------------------------------------

TEST_F(MsgStack, StatisticsPrintTheTreeWhenBackAtTheTop) {
  relay *a = make("a", false);
  t_msg_stack *x = stack();
  t_atom atoms[6];
  for (int i = 0; i < 6; i++) atom_setlong(atoms + i, i + 1);
  msg_stack_stats_push(x, &a->ob, gensym("bang"), 0, nullptr);
  // Pushed while the bang is still open, so it becomes a child of that entry.
  msg_stack_stats_push(x, &a->ob, gensym("list"), 6, atoms);
  msg_stack_stats_pop(x);
  // The inner pop prints nothing; the report waits until the outermost entry is popped.
  EXPECT_TRUE(console_lines().empty());
  msg_stack_stats_pop(x);
  std::vector<Line> lines = console_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "think we're back at top for bang");
  // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
  // varying time out.
  EXPECT_EQ(lines[1].text.rfind("$msgdebug_relay::bang() - sender=<none>, time=", 0), 0u) << lines[1].text;
  // The child is indented by two spaces, shows four of its six arguments followed by "...", and
  // names the class of the enclosing entry as its sender.
  EXPECT_EQ(lines[2].text.rfind("  $msgdebug_relay::list(1 2 3 4, ...) - sender=msgdebug_relay, time=", 0), 0u)
      << lines[2].text;
  EXPECT_EQ(x->stats_current, nullptr);
  // Nothing is recorded while an abort is requested.
  set_flag(g_msg_debug_wantabort, 1);
  msg_stack_stats_push(x, &a->ob, gensym("bang"), 0, nullptr);
  EXPECT_EQ(x->stats_current, nullptr);
}

}  // namespace
