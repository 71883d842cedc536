// Load-bang phases, once per event, queue order; close-bang; free-bang from
// the innermost subpatcher out; "setrock".
#include "internals/loadbang.h"
#include "jpatcher_fixture.h"

namespace patcher_test {
namespace {

class Bangs : public PatcherTest {};

// Inner objects of object boxes, with a class name of their own.
struct inner {
  // Has to stay the first member, since a pointer to the object and a pointer to the struct are
  // cast into each other.
  t_object ob;
  // Not copied, so the string must outlive the object; the tests pass literals.
  const char *tag;
  t_jpatcher *sub;  // answered as subpatcher 0, or null
};

void inner_loadbang(inner *x) { log().push_back(std::string("loadbang ") + x->tag); }
void inner_closebang(inner *x, t_symbol *s) { log().push_back(std::string("closebang ") + x->tag + " " + s->s_name); }
void inner_freebang(inner *x) { log().push_back(std::string("freebang ") + x->tag); }
void inner_enable(inner *x, t_qor_int v) { log().push_back(std::string("enable ") + x->tag + " " + std::to_string(v)); }
void *inner_subpatcher(inner *x, intptr_t index, void *) { return index == 0 ? x->sub : nullptr; }
// The object owns its subpatcher: once a sub is given to make_inner, freeing the outer patcher
// frees it too, and a test must not free it again.
void inner_free(inner *x) {
  if (x->sub) object_free(x->sub);
}

t_class *inner_class(const char *name) {
  t_class *c = class_new(name, nullptr, M(inner_free), sizeof(inner), nullptr, 0);
  class_addmethod(c, M(inner_loadbang), "loadbang", 0);
  class_addmethod(c, M(inner_closebang), "closebang", A_CANT, 0);
  class_addmethod(c, M(inner_freebang), "freebang", A_CANT, 0);
  class_addmethod(c, M(inner_enable), "enable", A_CANT, 0);
  class_addmethod(c, M(inner_subpatcher), "subpatcher", A_CANT, 0);
  return c;
}

// Keeps one class per class name for the whole run. The class name can decide the load-bang phase,
// as "loadbang" and "preset" show, while the tag only tells objects apart in the log.
t_object *make_inner(const char *classname, const char *tag, t_jpatcher *sub = nullptr) {
  static std::map<std::string, t_class *> classes;
  // A reference into the map, so the assignment below fills the stored slot and the next call
  // finds the class.
  t_class *&c = classes[classname];
  if (!c) c = inner_class(classname);
  inner *x = (inner *)object_alloc(c);
  x->tag = tag;
  x->sub = sub;
  return &x->ob;
}

struct client {
  t_object ob;
};

t_qor_err client_notify(client *, t_symbol *, t_symbol *msg, void *, void *) {
  // 9 is the length of "loadbang_", so other notices from the patcher are dropped.
  if (strncmp(msg->s_name, "loadbang_", 9) == 0) log().push_back(msg->s_name);
  return QOR_ERR_NONE;
}

t_object *attach_client(t_jpatcher *p) {
  static t_class *c = [] {
    t_class *k = class_new("bangclient", nullptr, nullptr, sizeof(client), nullptr, 0);
    class_addmethod(k, M(client_notify), "notify", A_CANT, 0);
    return k;
  }();
  t_object *x = (t_object *)object_alloc(c);
  // Attaching by pointer is what makes the patcher's notices arrive at client_notify. The caller
  // has to detach before freeing the object.
  object_attach_byptr_register(x, p, gensym("nobox"));
  return x;
}

TEST_F(Bangs, LoadbangRunsItsThreePhasesOncePerEvent) {
  t_jpatcher *p = patcher();
  make_holder(p, make_inner("loadbang", "lb"));
  t_jbox *number = make_box(p);  // an interface object with its own loadbang
  make_holder(p, make_inner("preset", "preset"));
  t_object *c = attach_client(p);
  tick();  // a new event
  log().clear();
  jpatcher_loadbang(p);
  jpatcher_loadbang(p);  // same event: nothing more
  // The boxes were made in the order lb, number, preset and run in the reverse order here because
  // of their phases: "preset" in the first, the interface object in the second, "loadbang" in the
  // last.
  EXPECT_EQ(log(), (std::vector<std::string>{"loadbang_start", "loadbang_parameter", "loadbang_pattr",
                                             "loadbang preset", "loadbang_internal", "loadbang " + name_of(&number->b_ob),
                                             "loadbang_loadbang", "loadbang lb", "loadbang_end"}));
  object_detach_byptr(c, p);
  object_free(c);
}

TEST_F(Bangs, TheQueueRunsSubpatchersBeforeTheirPatcherAndSkipsFreedOnes) {
  loadbang_clearqueue();
  t_jpatcher *top = patcher(), *gone = nullptr;
  // Loaded as a document: the subpatchers finish first.
  gensym("#P")->s_thing = &top->p_ob;
  // These three are made while "#P" points at top. The binding is cleared afterwards, so that
  // nothing made later picks it up.
  t_jpatcher *sub1 = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_jpatcher *sub2 = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  gone = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  gensym("#P")->s_thing = nullptr;
  // Drops whatever making the patchers has queued, so the queue holds just the four entries added
  // next.
  loadbang_clearqueue();
  loadbang_queueobject(&sub1->p_ob);
  loadbang_queueobject(&sub2->p_ob);
  loadbang_queueobject(&gone->p_ob);
  loadbang_queueobject(&top->p_ob);
  object_free(gone);  // freed while pending: taken out
  make_holder(top, make_inner("thing", "top", sub1));
  make_holder(top, make_inner("other", "top2", sub2));
  make_holder(sub1, make_inner("thing", "in-sub1"));
  make_holder(sub2, make_inner("thing", "in-sub2"));
  tick();
  log().clear();
  loadbang_dequeue();
  // Across patchers the order of queueing holds: sub1, sub2, top. Inside top the box made last,
  // top2, runs first.
  EXPECT_EQ(log(), (std::vector<std::string>{"loadbang in-sub1", "loadbang in-sub2", "loadbang top2", "loadbang top"}));
}

TEST_F(Bangs, FreebangRunsInnermostFirstAndOnce) {
  t_jpatcher *top = patcher();
  t_jpatcher *sub = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  make_holder(sub, make_inner("thing", "inner"));
  make_holder(top, make_inner("thing", "outer", sub));
  log().clear();
  jpatcher_freebang(top);
  // The second call adds nothing to the log, and neither does freeing the patcher further down,
  // though both pass the same objects.
  jpatcher_freebang(top);
  EXPECT_EQ(log(), (std::vector<std::string>{"freebang inner", "freebang outer"}));
  log().clear();
  free_patcher(top);
  // Searching backwards from position 0 can match only at the start of the line, so this is a
  // prefix test.
  for (auto &l : log()) EXPECT_EQ(l.rfind("freebang", 0), std::string::npos) << l;
}

TEST_F(Bangs, ClosebangAndSetrockReachObjectBoxesOnly) {
  t_jpatcher *top = patcher();
  t_jpatcher *sub = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  make_holder(sub, make_inner("thing", "deep"));
  make_holder(top, make_inner("thing", "held", sub));
  make_box(top);
  log().clear();
  object_method(top, gensym("closebang"));
  // The closing "bang" is the symbol handed over with the message. "deep" is missing because the
  // message stays in the patcher it was sent to.
  EXPECT_EQ(log(), (std::vector<std::string>{"closebang held bang"}));
  log().clear();
  // The second argument is the value passed on as "enable", the third decides about subpatchers:
  // with 0 only "held" hears it, with 1 "deep" follows after it.
  jpatcher_setrock(top, 1, 0);
  EXPECT_EQ(log(), (std::vector<std::string>{"enable held 1"}));
  log().clear();
  jpatcher_setrock(top, 0, 1);
  EXPECT_EQ(log(), (std::vector<std::string>{"enable held 0", "enable deep 0"}));
}

}  // namespace
}  // namespace patcher_test
