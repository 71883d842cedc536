// Patcher domains: graph nodes of domain objects, cycles refused, the order
// of an outlet's edges, and the graph's lifetime.
#include "controller_fixture.h"

#include <stddef.h>

#include "../core/console_capture.h"
#include "patcher/patcherdomain.h"

namespace jbox_test {
namespace {

// Exercises the patcher-domain calls with a small class whose instances each own one node of a
// graph shared by objects in the same patcher and domain. node_in ties a new object to its
// patcher, then obtains its node and graph; the class's three methods hand the domain, graph and
// node back on request. The tests report cords through patcherdomain_simple_patchlineupdate and
// read the outcome from connectionaccept, the graph's lists or a new lookup. free_node clears the
// node pointer, which is how TearDown knows what is still to be freed.
t_symbol *domain() { return gensym("testdomain"); }

// A domain object: one node of one inlet and one outlet in its patcher's graph.
struct domain_obj {
  // Stays first, so that the object and its header share one address.
  t_object ob;
  void *obex;
  t_multinode *node;
  // Filled in by patcherdomain_node_new and left as it was by free_node, so it must not be
  // followed once the graph's last node is gone.
  t_multigraph *graph;
};

t_symbol *getdomain(domain_obj *, t_qor_int, t_qor_int) { return domain(); }
t_multigraph *getgraph(domain_obj *x, t_symbol *d) { return patcherdomain_graph(&x->ob, d); }
t_multinode *getnode(domain_obj *x, t_symbol *, t_qor_int, t_qor_int) { return x->node; }

// The static builds and registers the class on the first call; later calls return the same
// pointer.
t_class *domain_class() {
  static t_class *c = [] {
    t_class *k = class_new("domtest_node", nullptr, nullptr, sizeof(domain_obj), nullptr, 0);
    class_obexoffset_set(k, offsetof(domain_obj, obex));
    class_addmethod(k, QOR_METHOD(getdomain), "patcherdomain_getdomain", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(getgraph), "patcherdomain_getmultigraph", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(getnode), "patcherdomain_getmultinode", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

class DomainTest : public ControllerTest {
 protected:
  std::vector<domain_obj *> made;
  domain_obj *node_in(t_jpatcher *patcher) {
    auto *o = (domain_obj *)object_alloc(domain_class());
    // The patcher is stored before the node is requested, because the node goes into the graph of
    // the object's patcher.
    object_obex_store(o, gensym("#P"), &patcher->p_ob);
    o->node = patcherdomain_node_new(&o->ob, domain(), 1, 1, &o->graph);
    made.push_back(o);
    return o;
  }
  void free_node(domain_obj *o) {
    patcherdomain_node_free(&o->ob, domain(), o->node);
    o->node = nullptr;
  }
  void TearDown() override {
    for (domain_obj *o : made) {
      if (o->node) free_node(o);
      object_free(o);
    }
    ControllerTest::TearDown();
  }
};

TEST_F(DomainTest, ACordClosingACycleIsRefused) {
  domain_obj *a = node_in(p), *b = node_in(p);
  ASSERT_NE(a->graph, nullptr);
  EXPECT_EQ(a->graph, b->graph);
  // One real cord serves every call in this test. Its boxes are unrelated to a and b; the
  // direction of an edge comes from the arguments alone.
  t_object *cord1 = connect(io_box(0, 0), io_box(0, 100));
  EXPECT_EQ(patcherdomain_simple_connectionaccept(&a->ob, &b->ob, 0, 0), 1);
  ASSERT_EQ(patcherdomain_simple_patchlineupdate(&a->ob, cord1, 1, &a->ob, 0, &b->ob, 0), QOR_ERR_NONE);
  EXPECT_EQ(patcherdomain_simple_connectionaccept(&b->ob, &a->ob, 0, 0), 0);
  // Reaching the graph anyway: refused with the error.
  console_capture::console_texts();
  EXPECT_NE(patcherdomain_simple_patchlineupdate(&b->ob, cord1, 1, &b->ob, 0, &a->ob, 0), QOR_ERR_NONE);
  EXPECT_EQ(console_capture::console_texts(),
            (std::vector<std::string>{"infinite loop connecting outlet 0 to (domtest_node) inlet 0"}));
  // Only the call on the source acts; a disconnection lets the reverse cord in.
  EXPECT_EQ(patcherdomain_simple_patchlineupdate(&b->ob, cord1, 0, &a->ob, 0, &b->ob, 0), QOR_ERR_NONE);
  EXPECT_EQ(patcherdomain_simple_connectionaccept(&b->ob, &a->ob, 0, 0), 0);
  patcherdomain_simple_patchlineupdate(&a->ob, cord1, 0, &a->ob, 0, &b->ob, 0);
  EXPECT_EQ(patcherdomain_simple_connectionaccept(&b->ob, &a->ob, 0, 0), 1);
}

TEST_F(DomainTest, AnOutletsEdgesRunFromRightToLeft) {
  domain_obj *src = node_in(p);
  t_jbox *from = io_box(0, 0);
  std::vector<domain_obj *> dsts;
  // Added as 50, 200, 120, so neither the order of adding nor its reverse gives the expected 200,
  // 120, 50.
  for (double x : {50.0, 200.0, 120.0}) {
    domain_obj *d = node_in(p);
    t_object *cord = connect(from, io_box(x, 100));
    ASSERT_EQ(patcherdomain_simple_patchlineupdate(&src->ob, cord, 1, &src->ob, 0, &d->ob, 0), QOR_ERR_NONE);
  }
  std::vector<double> ends;
  for (t_qor_int i = 0; i < linklist_getsize(src->node->outlets[0]); i++) {
    auto *e = (t_multiedge *)linklist_getindex(src->node->outlets[0], i);
    double x = 0, y = 0;
    // The edge's owner is the cord passed to the update, so its end point tells which destination
    // the edge leads to.
    jpatchline_get_endpoint((t_object *)e->owner, &x, &y);
    ends.push_back(x);
  }
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_GT(ends[0], ends[1]);
  EXPECT_GT(ends[1], ends[2]);
}

TEST_F(DomainTest, AFreedGraphIsNeverFoundAgain) {
  domain_obj *a = node_in(p);
  t_multigraph *first = a->graph;
  ASSERT_EQ(patcherdomain_graph(&a->ob, domain()), first);
  free_node(a);
  EXPECT_EQ(patcherdomain_graph(&a->ob, domain()), nullptr);
  domain_obj *b = node_in(p);
  ASSERT_NE(b->graph, nullptr);
  // The new graph is not compared with the first by address, since freed memory may be handed out
  // again; its node count of 1 shows that nothing was carried over.
  EXPECT_EQ(patcherdomain_graph(&b->ob, domain()), b->graph);
  EXPECT_EQ(linklist_getsize(b->graph->nodes), 1);
}

TEST_F(DomainTest, InletAndOutletArrays) {
  domain_obj *o = node_in(p);
  void **inlets = nullptr;
  // The array holds one entry fewer than the inlets asked for, then a null: 3 inlets give two
  // entries and a null at index 2.
  ASSERT_EQ(patcherdomain_makeinlets(&o->ob, 3, &inlets, nullptr), QOR_ERR_NONE);
  ASSERT_NE(inlets, nullptr);
  EXPECT_NE(inlets[0], nullptr);
  EXPECT_NE(inlets[1], nullptr);
  EXPECT_EQ(inlets[2], nullptr);
  void *kept = inlets[0];
  patcherdomain_inlets_resize(&o->ob, 2, &inlets, 3);
  EXPECT_EQ(inlets[0], kept);
  EXPECT_EQ(inlets[1], nullptr);
  patcherdomain_freeinlets(&o->ob, inlets);
  // Starts as a non-null value, so the null found afterwards must have been written by the call.
  void **none = (void **)1;
  patcherdomain_makeinlets(&o->ob, 1, &none, nullptr);
  EXPECT_EQ(none, nullptr);

  void **outlets = nullptr;
  // Unlike the inlets, every outlet has an entry: 2 outlets fill indexes 0 and 1, and the null
  // follows at 2.
  ASSERT_EQ(patcherdomain_makeoutlets(&o->ob, 2, &outlets, nullptr), QOR_ERR_NONE);
  EXPECT_EQ(outlets[0], outlet_nth(&o->ob, 0));
  EXPECT_EQ(outlets[1], outlet_nth(&o->ob, 1));
  EXPECT_EQ(outlets[2], nullptr);
  patcherdomain_outlets_resize(&o->ob, 3, &outlets, 2, "");
  EXPECT_EQ(outlets[2], outlet_nth(&o->ob, 2));
  // Resizing to 0 clears the caller's pointer and also removes the outlets from the object itself.
  patcherdomain_outlets_resize(&o->ob, 0, &outlets, 3, "");
  EXPECT_EQ(outlets, nullptr);
  EXPECT_EQ(outlet_nth(&o->ob, 0), nullptr);
}

TEST_F(DomainTest, NamespaceSetUpCopiesTheTextBoxesOnce) {
  t_symbol *d = gensym("testdomain_ns");
  patcherdomain_namespace_init(d, nullptr);
  t_class *newobj = class_findbyname(d, gensym("newobj"));
  ASSERT_NE(newobj, nullptr);
  EXPECT_EQ(patcherdomain_namespace_init(d, nullptr), newobj);  // already set up

  t_class *k = class_new("domtest_plain", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  // Set before registering, and checked again at the end to show that registration keeps it.
  k->c_flags |= QOR_CLASS_BOX;
  ASSERT_EQ(patcherdomain_class_register(d, k), QOR_ERR_NONE);
  EXPECT_EQ(class_findbyname(d, gensym("domtest_plain")), k);
  EXPECT_TRUE(k->c_flags & QOR_CLASS_BOX);
}

}  // namespace
}  // namespace jbox_test
