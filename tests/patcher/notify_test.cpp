// Notices to views: on the main thread at once, from other threads after
// the main-thread tick and in view-list order; boxes freed off the main
// thread; the named-box table; the batched redraw and the bulk update.
#include <thread>

#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/runtime/qelem.h"
#include "internals/builtin_bus.h"
#include "internals/pvar.h"
#include "jpatcher_fixture.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher_private.h"

namespace patcher_test {
namespace {

class Notify : public PatcherTest {
 protected:
  void TearDown() override {
    for (recview *v : views_) free_view(v);
    views_.clear();
    PatcherTest::TearDown();
  }
  recview *view(t_jpatcher *p, const char *tag) {
    views_.push_back(make_view(p, tag));
    return views_.back();
  }
  std::vector<recview *> views_;
};

TEST_F(Notify, NoticesReachTheViewsInViewListOrderOnTheMainThread) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p);
  const std::string id = name_of(&b->b_ob);
  view(p, "v1");
  view(p, "v2");
  log().clear();

  // On the main thread: before the call returns.
  jpatcher_boxnotify(p, &b->b_ob, ps_hidden);
  EXPECT_EQ(log(), (std::vector<std::string>{"v1 boxnotify hidden " + id, "v2 boxnotify hidden " + id}));
  log().clear();

  // From another thread: nothing until the tick, then in order.
  std::thread([&] {
    jpatcher_boxnotify(p, &b->b_ob, ps_opaque);
    jpatcher_patchernotify(p, ps_title);
    jpatcher_linenotify(p, &b->b_ob, ps_linechanged);
  }).join();
  EXPECT_TRUE(log().empty());
  tick();
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "v1 boxnotify opaque " + id, "v2 boxnotify opaque " + id, "v1 patchernotify title patcher",
                       "v2 patchernotify title patcher", "v1 linenotify linechanged " + id,
                       "v2 linenotify linechanged " + id}));
}

TEST_F(Notify, ABoxFreedOffTheMainThreadNeverReachesAViewAsAPointer) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p), *b = make_box(p);
  testcord *cord = make_cord(p, a, b, "a-b");
  (void)cord;
  b->b_varname = gensym("named_b");
  jpatcher_boxnotify(p, &b->b_ob, ps_varname_set);
  ASSERT_EQ(jpatcher_getnamedbox(&p->p_ob, gensym("named_b")), &b->b_ob);
  const std::string bid = name_of(&b->b_ob);
  view(p, "v");
  log().clear();

  std::thread([&] {
    jpatcher_boxnotify(p, &b->b_ob, ps_patching_rect);  // waits for the main thread...
    object_free(b);                                     // ...when the box goes
  }).join();
  // The patcher's side is settled at once: no name, no cord of the box.
  EXPECT_EQ(jpatcher_getnamedbox(&p->p_ob, gensym("named_b")), nullptr);
  EXPECT_EQ(jpatcher_getfirstline(p), nullptr);
  EXPECT_EQ(jpatcher_getcount(p), 1);
  log().clear();
  tick();
  // The earlier notice is dropped; "free" names the box by id only.
  EXPECT_EQ(log(), (std::vector<std::string>{"v boxnotify free null " + bid}));
}

TEST_F(Notify, FreeingANamedBoxForgetsItsNameTellsTheClientsAndFreesItsCords) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p), *b = make_box(p), *c = make_box(p);
  make_cord(p, a, b, "a-b");
  make_cord(p, b, c, "b-c");
  make_cord(p, c, a, "c-a");
  b->b_varname = gensym("bee");
  jpatcher_boxnotify(p, &b->b_ob, ps_varname_set);
  EXPECT_EQ(jpatcher_getnamedbox(&p->p_ob, gensym("bee")), &b->b_ob);
  view(p, "v");
  log().clear();

  object_free(b);
  EXPECT_EQ(jpatcher_getnamedbox(&p->p_ob, gensym("bee")), nullptr);
  // The views hear of the box while it exists; its two cords go, the third stays.
  ASSERT_GE(log().size(), 1u);
  EXPECT_EQ(log()[0].rfind("v boxnotify free ", 0), 0u);
  std::vector<std::string> freed;
  for (auto &l : log())
    if (l.rfind("free ", 0) == 0 && l.find("obj-") == std::string::npos) freed.push_back(l);
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(freed, (std::vector<std::string>{"free a-b", "free b-c"}));
  EXPECT_EQ(((testcord *)jpatcher_getfirstline(p))->tag, std::string("c-a"));
}

TEST_F(Notify, NamedValuesConnectAfterTheNameIsSetAndLetGoBeforeTheBoxIsFreed) {
  t_jpatcher *p = patcher();
  t_atom name;
  atom_setsym(&name, gensym("watched"));
  gensym("#P")->s_thing = &p->p_ob;
  t_pvar *pv = (t_pvar *)pvar_new(gensym("pvar"), 1, &name);
  gensym("#P")->s_thing = nullptr;
  ASSERT_NE(pv, nullptr);
  EXPECT_EQ(linklist_getsize(p->p_pvars), 1);

  t_jbox *b = make_box(p);
  b->b_varname = gensym("watched");
  jpatcher_boxnotify(p, &b->b_ob, ps_varname_set);
  EXPECT_EQ(pv->p_target, nullptr);  // connected later, by id
  tick();
  EXPECT_EQ(pv->p_target, &b->b_ob);

  object_free(b);  // disconnected while the box is still there
  EXPECT_EQ(pv->p_target, nullptr);
  tick();
  EXPECT_EQ(pv->p_target, nullptr);
  object_free(pv);
  EXPECT_EQ(linklist_getsize(p->p_pvars), 0);
}

TEST_F(Notify, BatchedRedrawRaisesOneNoticePerBoxOfItsKind) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p), *b = make_box(p), *c = make_box(p);
  (void)c;
  view(p, "v");
  log().clear();
  a->b_spooled = 1;
  b->b_spooled = 2;
  jpatcher_redrawboxes_set(p);
  jpatcher_redrawboxes_set(p);
  EXPECT_TRUE(log().empty());
  double rate = g_qor_flushrate;  // no wait between system-queue flushes
  g_qor_flushrate = 0;
  tick();
  tick();
  g_qor_flushrate = rate;
  std::vector<std::string> want = {"v boxnotify redraw " + name_of(&b->b_ob),
                                   "v boxnotify redrawcontents " + name_of(&a->b_ob)};
  EXPECT_EQ(log(), want);
  EXPECT_EQ(a->b_spooled, 0);
}

TEST_F(Notify, NestedBulkUpdatesUpdateEachCordAtTheFinishOfItsOwnUpdate) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p), *b = make_box(p), *c = make_box(p), *d = make_box(p);
  testcord *ab = make_cord(p, a, b, "a-b"), *cd = make_cord(p, c, d, "c-d");

  jpatcher_beginbulkupdate(p);
  EXPECT_EQ(p->p_tempmarkbit, 1);
  jpatcher_boxnotify(p, &a->b_ob, ps_patching_rect);  // outer move
  jpatcher_beginbulkupdate(p);
  EXPECT_EQ(p->p_tempmarkbit, 2);
  jpatcher_boxnotify(p, &c->b_ob, ps_patching_rect);  // inner move
  jpatcher_boxnotify(p, &d->b_ob, ps_patching_rect);  // both ends: one update
  EXPECT_EQ(ab->straightened + cd->straightened, 0);
  jpatcher_finishbulkupdate(p);
  EXPECT_EQ(cd->straightened, 1);
  EXPECT_EQ(ab->straightened, 0);
  EXPECT_EQ(p->p_tempmarkbit, 1);
  jpatcher_finishbulkupdate(p);
  EXPECT_EQ(ab->straightened, 1);
  EXPECT_EQ(cd->straightened, 1);
  EXPECT_EQ(p->p_tempmarkbit, 0);
  EXPECT_EQ(p->p_inbulkupdate, 0);

  // Outside an update a move updates the box's cords at once.
  jpatcher_boxnotify(p, &b->b_ob, ps_patching_rect);
  EXPECT_EQ(ab->straightened, 2);
}

TEST_F(Notify, AMovedBoxUpdatesEachOfItsCordsOnceAndOnlyThose) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p), *b = make_box(p), *c = make_box(p);
  testcord *ab = make_cord(p, a, b, "a-b"), *ca = make_cord(p, c, a, "c-a"), *aa = make_cord(p, a, a, "a-a"),
           *bc = make_cord(p, b, c, "b-c"), *late = make_cord(p, b, nullptr, "b-?");
  late->l.l_box2 = &a->b_ob;  // the open end is joined after the cord was linked
  jpatcher_cordindex_rekey(p, &late->l.l_ob);

  for (t_jbox *box : {a, b, c})
    EXPECT_EQ(jpatcher_cordsofbox(p, &box->b_ob), cords_by_walk(p, box)) << name_of(&box->b_ob);
  jpatcher_boxnotify(p, &a->b_ob, ps_patching_rect);
  EXPECT_EQ(ab->straightened, 1);
  EXPECT_EQ(ca->straightened, 1);
  EXPECT_EQ(aa->straightened, 1);  // both ends at the box: one update
  EXPECT_EQ(late->straightened, 1);
  EXPECT_EQ(bc->straightened, 0);

  object_free(ab);  // an unlinked cord is no longer the box's
  EXPECT_EQ(jpatcher_cordsofbox(p, &a->b_ob), cords_by_walk(p, a));
  log().clear();
  object_free(a);
  std::vector<std::string> freed;
  for (auto &l : log())
    if (l.rfind("free ", 0) == 0 && l.find("obj-") == std::string::npos) freed.push_back(l);
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(freed, (std::vector<std::string>{"free a-a", "free b-?", "free c-a"}));
  EXPECT_EQ(((testcord *)jpatcher_getfirstline(p))->tag, std::string("b-c"));
}

TEST_F(Notify, TransactionsAreNotifiedFromOneViewOrFromEvery) {
  t_jpatcher *p = patcher();
  recview *v1 = view(p, "v1");
  view(p, "v2");
  std::vector<std::string> seen;
  struct rec {
    t_object ob;
  };
  static std::vector<std::string> *out = nullptr;
  out = &seen;
  static t_class *k = [] {
    t_class *c = class_new("transactionclient", nullptr, nullptr, sizeof(rec), nullptr, 0);
    class_addmethod(
        c, M(+[](rec *, t_symbol *, t_symbol *msg, void *sender, void *) -> t_qor_err {
          out->push_back(std::string(msg->s_name) + " " + ((recview *)sender)->tag);
          return QOR_ERR_NONE;
        }),
        "notify", A_CANT, 0);
    return c;
  }();
  t_object *client = (t_object *)object_alloc(k);
  for (recview *v : views_) object_attach_byptr_register(client, v, gensym("nobox"));
  jpatcher_notifybegintransaction(p, &v1->ob);
  jpatcher_notifyendtransaction(p, nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"begintransaction v1", "endtransaction v1", "endtransaction v2"}));
  for (recview *v : views_) object_detach_byptr(client, v);
  object_free(client);
}

}  // namespace
}  // namespace patcher_test
