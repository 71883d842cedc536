// Collective references, the signal-chain climb, the parameter hub, the
// mixer-owner step without an engine, and the project link.
#include "jpatcher_fixture.h"

#include "patcher/patcher_links.h"

using namespace patcher_test;

namespace {

// Records what it is sent: "fopen"/"fclose" as a collective, "refpatcher"
// and "derefpatcher" as a chain, "vis" as a project.
struct recorder {
  // The header must stay the first member: the tests hand out the address of this field as a plain
  // object, and the methods below take that same address back as a recorder.
  t_object ob;
  struct hashtab *obex;
  // Room for seven characters and the terminator.
  char tag[8];
};

// Every method logs through here, so one entry reads as tag, space, word, for example "c1 fopen".
// The shared log thus keeps the order of messages across several recorders.
void rec_word(recorder *x, const char *w) { log().push_back(std::string(x->tag) + " " + w); }
void rec_fopen(recorder *x) { rec_word(x, "fopen"); }
void rec_fclose(recorder *x) { rec_word(x, "fclose"); }
void rec_ref(recorder *x, t_jpatcher *) { rec_word(x, "refpatcher"); }
void rec_deref(recorder *x, t_jpatcher *) { rec_word(x, "derefpatcher"); }
void rec_vis(recorder *x) { rec_word(x, "vis"); }

recorder *make_recorder(const char *tag) {
  // The class is built and registered on the first call only; later recorders reuse it.
  static t_class *c = [] {
    t_class *k = class_new("linkstest_recorder", nullptr, nullptr, sizeof(recorder), nullptr, 0);
    class_obexoffset_set(k, (t_qor_int)offsetof(recorder, obex));
    class_addmethod(k, M(rec_fopen), "fopen", A_CANT, 0);
    class_addmethod(k, M(rec_fclose), "fclose", A_CANT, 0);
    class_addmethod(k, M(rec_ref), "refpatcher", A_CANT, 0);
    class_addmethod(k, M(rec_deref), "derefpatcher", A_CANT, 0);
    class_addmethod(k, M(rec_vis), "vis", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  recorder *r = (recorder *)object_alloc(c);
  // A longer tag would be cut to fit, and the expected log entries would then no longer match it.
  snprintf(r->tag, sizeof r->tag, "%s", tag);
  return r;
}

class LinksTest : public PatcherTest {};

TEST_F(LinksTest, CollectiveReferencesFollowSetcollAndFree) {
  recorder *c1 = make_recorder("c1"), *c2 = make_recorder("c2");
  t_jpatcher *p = patcher();
  object_method(p, gensym("setcoll"), &c1->ob);
  object_method(p, gensym("setcoll"), &c2->ob);
  t_atom none;
  // A null object is not accepted as a collective: the setter has to return an error and leave c2
  // in place.
  atom_setobj(&none, nullptr);
  EXPECT_NE(object_attr_setvalueof(p, gensym("collective"), 1, &none), QOR_ERR_NONE);
  EXPECT_EQ(p->p_collective, &c2->ob);
  // Freeing the patcher sends the last "fclose" to c2, so the recorders must outlive it. The log
  // also shows that c1 is closed before c2 is opened.
  free_patcher(p);
  EXPECT_EQ(log(), (std::vector<std::string>{"c1 fopen", "c1 fclose", "c2 fopen", "c2 fclose"}));
  object_free(c1);
  object_free(c2);
}

TEST_F(LinksTest, SignalChainClimbAndRepeatedSetting) {
  recorder *chain = make_recorder("dsp");
  t_jpatcher *top = patcher();
  t_jpatcher *inner = make_subpatcher(make_subpatcher(top));
  // Starts as a non-null marker, so the null below proves that the climb wrote its answer even
  // when it found no chain.
  t_object *found = (t_object *)1;
  jpatcher_getdspchain(inner, &found);
  EXPECT_EQ(found, nullptr);
  object_method(top, gensym("setdspchain"), &chain->ob);
  object_method(top, gensym("setdspchain"), &chain->ob);  // the same chain: nothing sent
  EXPECT_EQ(log(), (std::vector<std::string>{"dsp refpatcher"}));
  jpatcher_getdspchain(inner, &found);
  EXPECT_EQ(found, &chain->ob);

  // A top level loaded while a polyphonic host loads answers no chain.
  t_jpatcher *hosted = patcher();
  // The parent is set by hand to give the climb a way up to the chain. It is cleared again before
  // top is freed, so that hosted is never left pointing at a freed patcher.
  hosted->p_parentpatcher = &top->p_ob;
  jpatcher_getdspchain(hosted, &found);
  EXPECT_EQ(found, &chain->ob);
  t_object host;
  gensym("__poly~__")->s_thing = &host;
  jpatcher_getdspchain(hosted, &found);
  EXPECT_EQ(found, nullptr);
  // The symbol is global and host lives on the stack, so the binding has to go before the test
  // returns.
  gensym("__poly~__")->s_thing = nullptr;
  hosted->p_parentpatcher = nullptr;

  log().clear();
  free_patcher(top);
  EXPECT_EQ(log(), (std::vector<std::string>{"dsp derefpatcher"}));
  object_free(chain);
}

TEST_F(LinksTest, MixerOwnerStepWithoutAnEngineMakesNothing) {
  t_jpatcher *p = patcher();
  // Three requests before one tick: neither the repeats nor the deferred work may leave an owner
  // behind.
  for (int i = 0; i < 3; i++) object_method(p, gensym("makemixerpatcherowner"));
  tick();
  t_object *owner = nullptr;
  object_obex_lookup(&p->p_ob, gensym("##mixerpatcherowner##"), &owner);
  EXPECT_EQ(owner, nullptr);
}

TEST_F(LinksTest, ProjectAttachAndShow) {
  recorder *project = make_recorder("proj");
  t_jpatcher *p = patcher();
  t_atom a;
  // A number is not an object, so setting it must leave the project null.
  atom_setlong(&a, 4);
  object_attr_setvalueof(p, gensym("project"), 1, &a);
  EXPECT_EQ(p->p_project, nullptr);
  atom_setobj(&a, &project->ob);
  object_attr_setvalueof(p, gensym("project"), 1, &a);
  EXPECT_EQ(p->p_project, &project->ob);
  object_method(p, gensym("showproject"));
  EXPECT_EQ(log(), (std::vector<std::string>{"proj vis"}));
  // The project's "free" makes the patcher forget it.
  object_notify(project, gensym("free"), nullptr);
  EXPECT_EQ(p->p_project, nullptr);
  object_free(project);
}

}  // namespace
