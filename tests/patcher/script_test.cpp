// The "script" message: argument forms, making, naming, connecting, moving,
// layering, replacing and deleting boxes by scripting name.
#include "patcher_read_fixture.h"
#include "core/objects/atom_text.h"
#include "core/runtime/sched.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/patcher_script.h"

using namespace doc_test;

namespace {

t_jpatcher *named_nodes() {
  return patcher_from_json(document(
      {box("doc_node", "o1", 10, "\"varname\":\"a\",\"test_outlets\":2,\"test_inlets\":1"),
       box("doc_node", "o2", 100, "\"varname\":\"b\",\"test_outlets\":1,\"test_inlets\":2"),
       box("doc_node", "o3", 200, "\"varname\":\"c\"")},
      {}));
}

// Sends "script" with the words of text (numbers with a point are floats).
void script(t_jpatcher *p, const std::string &text) {
  t_qor_int n = 0;
  t_atom *av = nullptr;
  atom_setparse(&n, &av, text.c_str());
  typedmess(&p->p_ob, gensym("script"), n, av);
  sysmem_freeptr(av);
}

t_object *named(t_jpatcher *p, const char *name) { return jpatcher_getnamedbox(&p->p_ob, gensym(name)); }

t_rect rect(t_object *box) {
  t_rect r{};
  jbox_get_patching_rect(box, &r);
  return r;
}

void flush() {
  t_qor_int old = 0;
  sched_setqueuethrottle(30000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
}

}  // namespace

TEST_F(DocTest, ScriptValidateArgsWantsExactTypes) {
  t_atom a[3];
  atom_setsym(&a[0], gensym("n")), atom_setfloat(&a[1], 10), atom_setlong(&a[2], 20);
  EXPECT_EQ(jpatcher_script_validate_args(3, a, 2, A_SYM, A_FLOAT), 1);
  EXPECT_EQ(jpatcher_script_validate_args(3, a, 3, A_SYM, A_FLOAT, A_FLOAT), 0);  // a long is no float
  EXPECT_EQ(jpatcher_script_validate_args(3, a, 2, A_SYM, A_INT), 0);
  EXPECT_EQ(jpatcher_script_validate_args(1, a, 2, A_SYM, A_FLOAT), 0);
}

TEST_F(DocTest, ScriptConnectAndDisconnectReportAsSpecified) {
  t_jpatcher *p = named_nodes();
  console_capture::console_lines();
  struct row {
    const char *message;
    long cords;
    std::vector<std::string> console;
  };
  const row rows[] = {
      {"connect a 0 b 0", 1, {}},
      {"connect a 0 b 0", 1, {}},  // already there: silent
      {"connect a 9 b 0", 1, {"script connect: can't make connection (a 9 -> b 0)"}},
      {"connect a -1 b 0", 1, {"script connect: can't make connection (a -1 -> b 0)"}},
      {"connect nobody 0 b 0", 1, {"script connect: can't make connection (nobody 0 -> b 0)"}},
      {"disconnect a 0 b 1", 1, {"script disconnect: connection not found"}},
      {"disconnect a 0 b 0", 0, {}},
      {"connectcolor a 1 b 1 3", 1, {}},
      {"connect a 1.0 b 1", 1, {}},  // a float is not the form: nothing at all
  };
  for (const row &r : rows) {
    script(p, r.message);
    EXPECT_EQ(cords(p), r.cords) << r.message;
    EXPECT_EQ(console_capture::console_texts(), r.console) << r.message;
  }
  object_free(p);
}

TEST_F(DocTest, ScriptHiddenConnectMakesAHiddenCord) {
  t_jpatcher *p = named_nodes();
  script(p, "hidden connect a 0 b 0");
  ASSERT_EQ(cords(p), 1);
  EXPECT_EQ(((t_jpatchline *)p->p_lastnewline)->l_hidden, 1);
  object_free(p);
}

TEST_F(DocTest, ScriptMovesSizesHidesAndLayersNamedBoxes) {
  t_jpatcher *p = named_nodes();
  t_object *a = named(p, "a"), *b = named(p, "b");
  struct row {
    const char *message;
    double x, y, w, h;
  };
  const row rows[] = {
      {"move a 30 40", 30, 40, 50, 20},        {"offset a 5 -5", 35, 35, 50, 20},
      {"size a 70 25", 35, 35, 70, 25},        {"size nobody 1 1", 35, 35, 70, 25},
      {"offsetfrom a b 1 5 5", 155, 35, 70, 25}, {"offsetfrom a b 0 5 5", 105, 15, 70, 25},
      {"move a 1.5 2", 105, 15, 70, 25},
  };
  for (const row &r : rows) {
    script(p, r.message);
    const t_rect got = rect(a);
    EXPECT_EQ(got.x, r.x) << r.message;
    EXPECT_EQ(got.y, r.y) << r.message;
    EXPECT_EQ(got.width, r.w) << r.message;
    EXPECT_EQ(got.height, r.h) << r.message;
  }
  script(p, "hide a");
  EXPECT_EQ(((t_jbox *)a)->b_hidden, 1);
  script(p, "show a");
  EXPECT_EQ(((t_jbox *)a)->b_hidden, 0);
  script(p, "ignoreclick a");
  EXPECT_EQ(((t_jbox *)a)->b_ignoreclick, 1);
  script(p, "respondtoclick a");
  EXPECT_EQ(((t_jbox *)a)->b_ignoreclick, 0);
  script(p, "sendtoback b");
  EXPECT_EQ(jpatcher_getfirstobject(p), b);
  script(p, "bringtofront b");
  EXPECT_EQ(jpatcher_getlastobject(p), b);
  script(p, "background a 257");
  EXPECT_EQ(jbox_get_background(a), 1);
  EXPECT_EQ(jpatcher_getfirstobject(p), a);
  object_free(p);
}

TEST_F(DocTest, ScriptSendReachesTheHeldObject) {
  t_jpatcher *p = named_nodes();
  received().clear();
  script(p, "send a 4");
  script(p, "send a");  // no message: nothing
  EXPECT_EQ(received(), std::vector<std::string>{"o1"});
  object_free(p);
}

TEST_F(DocTest, ScriptDeleteFreesTheBoxAfterTheMessageAndForgetsItsName) {
  t_jpatcher *p = named_nodes();
  script(p, "connect a 0 b 0");
  console_capture::console_lines();
  script(p, "delete a");
  EXPECT_EQ(named(p, "a"), nullptr);
  EXPECT_EQ(cords(p), 0);
  script(p, "connect a 0 b 0");
  EXPECT_EQ(console_capture::console_texts(),
            std::vector<std::string>{"script connect: can't make connection (a 0 -> b 0)"});
  EXPECT_EQ(jpatcher_getcount(p), 2);  // off the list at once, freed after the message has returned
  const t_qor_int boxes = jbox_instancecount();
  flush();
  EXPECT_EQ(jpatcher_getcount(p), 2);
  EXPECT_EQ(jbox_instancecount(), boxes - 1);
  object_free(p);
}

TEST_F(DocTest, ScriptNewdefaultBuildsTheBoxFromItsOwnParts) {
  struct row {
    const char *message;
    const char *name;  // null: nothing is made
    double x, y;
  };
  const row rows[] = {
      {"newdefault n 10 20 doc_node", "n", 10, 20},
      {"newdefault n 10. 20. doc_node", "n", 10, 20},
      {"newdefault n 10. 20 doc_node", nullptr, 0, 0},  // a float, then a long
      {"newdefault n doc_node", "n", -1, -1},
  };
  for (const row &r : rows) {
    t_jpatcher *p = named_nodes();
    script(p, r.message);
    if (!r.name) {
      EXPECT_EQ(jpatcher_getcount(p), 3) << r.message;
    } else {
      ASSERT_EQ(jpatcher_getcount(p), 4) << r.message;
      t_object *made = named(p, r.name);
      ASSERT_NE(made, nullptr) << r.message;
      if (r.x >= 0) {
        EXPECT_EQ(rect(made).x, r.x) << r.message;
        EXPECT_EQ(rect(made).y, r.y) << r.message;
      }
    }
    object_free(p);
  }
}

TEST_F(DocTest, ScriptNewdefaultTakesAnAttributeLikeNameAsAName) {
  t_jpatcher *p = named_nodes();
  t_atom a[2];
  atom_setsym(&a[0], gensym("newdefault"));
  atom_setsym(&a[1], gensym("x @qorclass doc_node"));
  t_atom m[3] = {a[0], a[1]};
  atom_setsym(&m[2], gensym("doc_node"));
  typedmess(&p->p_ob, gensym("script"), 3, m);
  ASSERT_EQ(jpatcher_getcount(p), 4);
  t_object *made = named(p, "x @qorclass doc_node");
  ASSERT_NE(made, nullptr);
  script(p, "newdefault plain doc_node");  // ordinary input makes a box of the same class
  ASSERT_NE(named(p, "plain"), nullptr);
  EXPECT_EQ(object_classname(made), object_classname(named(p, "plain")));
  object_free(p);
}

TEST_F(DocTest, ScriptHiddenNewMakesAHiddenNamedBox) {
  t_jpatcher *p = named_nodes();
  script(p, "hidden new t newex 10 10 40 doc_node");
  t_object *t = named(p, "t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(((t_jbox *)t)->b_hidden, 1);
  EXPECT_EQ(p->p_hidenextbox, 0);
  object_free(p);
}

TEST_F(DocTest, ScriptClassAndNthNameExistingBoxes) {
  t_jpatcher *p = named_nodes();
  script(p, "nth second doc_core 2");  // the class of the held object
  t_object *second = named(p, "second");
  ASSERT_NE(second, nullptr);
  script(p, "nth none doc_core 9");
  EXPECT_EQ(named(p, "none"), nullptr);
  EXPECT_EQ(jbox_get_nextobject(jpatcher_getfirstobject(p)), second);
  object_free(p);
}

TEST_F(DocTest, ScriptDeleteOfABoxWhosePatcherGoesFirstLeavesNothingQueued) {
  t_jpatcher *p = named_nodes();
  const t_qor_int all = jpatcher_getcount(p), boxes = jbox_instancecount();
  script(p, "delete b");
  console_capture::console_lines();
  object_free(p);  // frees b with the patcher; the queued free is dropped with it
  EXPECT_EQ(jbox_instancecount(), boxes - all);
  flush();
  EXPECT_EQ(jbox_instancecount(), boxes - all);
  EXPECT_EQ(console_capture::console_texts(), std::vector<std::string>{});
}

TEST_F(DocTest, ScriptReplaceKeepsTheNameAndTheId) {
  t_jpatcher *p = named_nodes();
  script(p, "connect a 0 b 0");
  script(p, "replace b newex 100 10 40 doc_node");
  t_object *b = named(p, "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(jpatcher_getcount(p), 3);
  EXPECT_EQ(cords(p), 0);  // reconnected only where the new box has the inlet: it has none
  EXPECT_EQ(((t_jbox *)b)->b_id, gensym("o2"));
  EXPECT_EQ(p->p_newobjectlog, nullptr);
  object_free(p);
}

namespace {

// A box that deletes or replaces itself from its own method, then still reads
// its own record.
struct selfdeleting {
  t_jbox b;
  t_qor_int touched;
  t_qor_int boxes_gained;  // box records made less those freed during the message
};

enum class self_removal { script_delete, script_replace, swapme };
self_removal g_removal = self_removal::script_delete;

void selfdeleting_int(selfdeleting *x, t_qor_int) {
  const t_qor_int boxes = jbox_instancecount();
  t_atom m[7];
  switch (g_removal) {
    case self_removal::script_delete:
      atom_setsym(&m[0], gensym("delete"));
      atom_setsym(&m[1], x->b.b_varname);
      typedmess(x->b.b_patcher, gensym("script"), 2, m);
      break;
    case self_removal::script_replace:
      atom_setsym(&m[0], gensym("replace")), atom_setsym(&m[1], x->b.b_varname);
      atom_setsym(&m[2], gensym("newex")), atom_setlong(&m[3], 100), atom_setlong(&m[4], 10);
      atom_setlong(&m[5], 40), atom_setsym(&m[6], gensym("doc_node"));
      typedmess(x->b.b_patcher, gensym("script"), 7, m);
      break;
    case self_removal::swapme: {
      t_dictionary *d = from_json("{\"boxes\":[{\"box\":{\"qorclass\":\"doc_node\",\"varname\":\"me\"}}]}");
      jbox_swapme(&x->b, &d->ob);
      object_free(d);
      break;
    }
  }
  x->boxes_gained = jbox_instancecount() - boxes;
  x->touched = x->b.b_hidden + 1;  // the box is still there while its message runs
}

selfdeleting *selfdeleting_new(t_symbol *s, long argc, t_atom *argv) {
  selfdeleting *x = (selfdeleting *)object_alloc(class_findbyname(gensym("box"), s));
  jbox_new(&x->b, 0, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  x->touched = 0;
  jbox_ready(&x->b);
  return x;
}

void selfdeleting_free(selfdeleting *x) { jbox_free(&x->b); }

}  // namespace

TEST_F(DocTest, BoxRemovedByItsOwnMessageIsFreedAfterTheMessage) {
  static t_class *c = [] {
    t_class *k = class_new("script_selfdel", M(selfdeleting_new), M(selfdeleting_free), sizeof(selfdeleting),
                           nullptr, A_GIMME, 0);
    jbox_initclass(k, 0);
    class_addmethod(k, M(selfdeleting_int), "int", A_INT, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  ASSERT_NE(c, nullptr);
  struct row {
    self_removal how;
    const char *name;
    bool replaced;
  };
  const row rows[] = {{self_removal::script_delete, "script delete", false},
                      {self_removal::script_replace, "script replace", true},
                      {self_removal::swapme, "jbox_swapme", true}};
  for (const row &r : rows)
    for (bool patcher_goes_first : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (patcher_goes_first ? ", patcher freed first" : ""));
      g_removal = r.how;
      t_jpatcher *p = patcher_from_json(document({box("script_selfdel", "s", 10, "\"varname\":\"me\"")}, {}));
      selfdeleting *x = (selfdeleting *)named(p, "me");
      ASSERT_NE(x, nullptr);
      t_atom one;
      atom_setlong(&one, 1);
      typedmess(&x->b.b_ob, gensym("int"), 1, &one);
      EXPECT_EQ(x->touched, 1);
      EXPECT_EQ(x->boxes_gained, r.replaced ? 1 : 0);  // the old box not freed yet
      // Off the box list at once; a replacement takes the old id.
      EXPECT_EQ(jpatcher_getcount(p), r.replaced ? 1 : 0);
      t_object *now = named(p, "me");
      EXPECT_NE(now, &x->b.b_ob);
      EXPECT_EQ(now != nullptr, r.replaced);
      if (r.replaced) EXPECT_EQ(jpatcher_getboxfromid(&p->p_ob, gensym("s")), now);
      if (patcher_goes_first) {
        object_free(p);  // frees the waiting box too, and its queued free goes with it
        flush();
        continue;
      }
      flush();
      EXPECT_EQ(jpatcher_getcount(p), r.replaced ? 1 : 0);
      object_free(p);
    }
}

// A box deleted by script whose patcher is freed before the next pass: the
// queued free must not reach a later box that took the freed box's memory.
TEST_F(DocTest, QueuedFreeOfADeletedBoxDiesWithTheBox) {
  // A class of its own: no earlier queue use has marked it for purging.
  static t_class *c = [] {
    t_class *k = class_new("script_fresh", M(selfdeleting_new), M(selfdeleting_free), sizeof(selfdeleting),
                           nullptr, A_GIMME, 0);
    jbox_initclass(k, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  ASSERT_NE(c, nullptr);
  t_jpatcher *p = patcher_from_json(document({box("script_fresh", "s", 10, "\"varname\":\"me\"")}, {}));
  script(p, "delete me");
  object_free(p);
  // Later boxes of the same class, likely at the freed box's address.
  std::vector<t_jpatcher *> later;
  for (int i = 0; i < 4; i++)
    later.push_back(patcher_from_json(document({box("script_fresh", "s", 10), box("script_fresh", "t", 50)}, {})));
  flush();
  for (t_jpatcher *q : later) {
    EXPECT_EQ(jpatcher_getcount(q), 2);
    object_free(q);
  }
}

// "new" whose message answers something that is not an object: the error,
// and no read through the answer.
TEST_F(DocTest, ScriptNewOfAMessageThatMakesNoObjectReportsIt) {
  t_jpatcher *p = named_nodes();
  console_capture::console_lines();
  script(p, "new x moveboxes");  // answers -1
  EXPECT_EQ(console_capture::console_texts(), std::vector<std::string>{"instantiating object via scripting: name=x"});
  EXPECT_EQ(named(p, "x"), nullptr);
  EXPECT_EQ(jpatcher_getcount(p), 3);
  object_free(p);
}

// The patcher's last new object goes with its box: "noclick" afterwards
// finds none instead of a freed box.
TEST_F(DocTest, LastNewObjectIsForgottenWhenItsBoxIsFreed) {
  t_jpatcher *p = named_nodes();
  script(p, "new k newex 10 10 40 doc_node");
  ASSERT_NE(named(p, "k"), nullptr);
  EXPECT_EQ(p->p_lastnewobject, named(p, "k"));
  script(p, "delete k");
  flush();
  EXPECT_EQ(p->p_lastnewobject, nullptr);
  typedmess(&p->p_ob, gensym("noclick"), 0, nullptr);
  EXPECT_EQ(jpatcher_getcount(p), 3);
  object_free(p);
}

// Likewise the last new cord: "lcolor" after its cord is gone changes nothing.
TEST_F(DocTest, LastNewCordIsForgottenWhenItsCordIsFreed) {
  t_jpatcher *p = named_nodes();
  script(p, "connect a 0 b 0");
  ASSERT_NE(p->p_lastnewline, nullptr);
  script(p, "disconnect a 0 b 0");
  EXPECT_EQ(p->p_lastnewline, nullptr);
  t_atom one;
  atom_setlong(&one, 1);
  typedmess(&p->p_ob, gensym("lcolor"), 1, &one);
  EXPECT_EQ(cords(p), 0);
  object_free(p);
}
