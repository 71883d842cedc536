// error objects and the error subscribers: who receives each reported error,
// in which order and in what form.
#include "internals/builtin_lists.h"

#include <thread>

#include "core/runtime/console.h"
#include "core/runtime/error_dispatch.h"
#include "lists_fixture.h"

namespace {

using namespace lists_test;

class ErrorObj : public ListsTest {};

TEST_F(ErrorObj, ListenersReceiveEveryErrorNewestFirst) {
  Wired a(errorobj_new(1), "a");
  Wired b(errorobj_new(0), "b");
  b.num(1);
  error("something broke 3 2.5");
  EXPECT_EQ(take_log(), (Log{"b0 error something broke 3 2.5", "a0 error something broke 3 2.5"}));
  // Reported for an object: its console name and a colon come first.
  Wired p(pack_new(gensym("pack"), 0, nullptr));
  object_error(p.obj(), "bad value %d", 7);
  EXPECT_EQ(take_log(), (Log{"b0 error pack: bad value 7", "a0 error pack: bad value 7"}));
  t_atom name = S("mine");
  t_object *pr = (t_object *)print_new(gensym("print"), 1, &name);
  object_error(pr, "oops");
  object_free(pr);
  EXPECT_EQ(take_log(), (Log{"b0 error mine: oops", "a0 error mine: oops"}));
  // Posts and warnings are no errors.
  post("fine");
  warn("careful");
  EXPECT_EQ(take_log(), Log{});
}

TEST_F(ErrorObj, SwitchingListeningOnTwiceSubscribesOnce) {
  Wired e(errorobj_new(0));
  error("unheard");
  e.num(1);
  e.flt(2.5);
  error("once");
  EXPECT_EQ(take_log(), Log{"0 error once"});
  e.num(0);
  error("unheard again");
  EXPECT_EQ(take_log(), Log{});
  // The subscriber list itself keeps one entry per subscription.
  error_subscribe(e.obj());
  error_subscribe(e.obj());
  error("twice");
  error_unsubscribe(e.obj());
  error("once more");
  error_unsubscribe(e.obj());
  error_unsubscribe(e.obj());
  error("none");
  EXPECT_EQ(take_log(), (Log{"0 error twice", "0 error twice", "0 error once more"}));
}

TEST_F(ErrorObj, FreeingAListenerUnsubscribesIt) {
  Wired keep(errorobj_new(1));
  t_object *gone = (t_object *)errorobj_new(1);
  object_free(gone);
  error("after");
  EXPECT_EQ(take_log(), Log{"0 error after"});
}

TEST_F(ErrorObj, LongTextsAreCutToTheAtomBuffer) {
  Wired e(errorobj_new(1));
  std::string text;
  for (int i = 0; i < 300; i++) text += "w" + std::to_string(i) + " ";
  Wired p(pack_new(gensym("pack"), 0, nullptr));
  object_error(p.obj(), "%s", text.c_str());
  const Log log = take_log();
  ASSERT_EQ(log.size(), 1u);
  std::string expected = "0 error pack:";
  for (int i = 0; i < ERROR_DISPATCH_MAXATOMS - 1; i++) expected += " w" + std::to_string(i);
  EXPECT_EQ(log[0], expected);
}

// A listener's answer that reports an error of its own, or frees a listener
// that has not been served yet.
struct reactor {
  t_object ob;
  t_object *victim;
};
void reactor_anything(reactor *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  log_lines().push_back("reactor " + std::string(s->s_name) + atoms_text(ac, av));
  if (x->victim) {
    object_free(x->victim);
    x->victim = nullptr;
  }
  object_error(x, "reacting");
}

TEST_F(ErrorObj, ListenersMayFreeOthersAndRaiseErrorsWhileServed) {
  static t_class *c = [] {
    t_class *k = class_new("lists_reactor", nullptr, nullptr, sizeof(reactor), nullptr, 0);
    class_addmethod(k, M(reactor_anything), "anything", A_GIMME, 0);
    return k;
  }();
  t_object *older = (t_object *)errorobj_new(1);
  recorder *heard = (recorder *)object_alloc(recorder_class());
  heard->tag = "older";
  outlet_add(outlet_nth(older, 0), heard);
  t_object *newer = (t_object *)errorobj_new(1);
  reactor *r = (reactor *)object_alloc(c);
  r->victim = older;
  outlet_add(outlet_nth(newer, 0), r);
  error("first");
  // The older listener was freed before its turn: it is not served.
  EXPECT_EQ(take_log(), Log{"reactor error first"});
  EXPECT_EQ(console_texts(), (std::vector<std::string>{"first", "reacting"}));
  object_free(newer);
  object_free(r);
  object_free(heard);
}

TEST_F(ErrorObj, ErrorsOfOtherThreadsReachTheListeners) {
  Wired e(errorobj_new(1));
  std::thread worker([] { error("from a worker %d", 1); });
  worker.join();
  EXPECT_EQ(take_log(), Log{"0 error from a worker 1"});
}

TEST_F(ErrorObj, Assist) {
  Wired e(errorobj_new(0));
  EXPECT_EQ(e.assist(1, 0), " 1 Turns Error Listening On, 0 Turns It Off");
  EXPECT_EQ(e.assist(2, 0), " Error Message Output");
}

}  // namespace
