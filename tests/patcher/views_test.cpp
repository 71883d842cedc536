// Views and windows of a patcher: "window" messages stored without a view
// and replayed on the first view, "getsize" without a view, "view", showing
// the patcher, and tabs of subpatchers.
#include "core/objects/outlet.h"
#include "jpatcher_fixture.h"

namespace patcher_test {
namespace {

class Views : public PatcherTest {};

std::vector<t_atom> syms(std::initializer_list<const char *> words) {
  std::vector<t_atom> v;
  for (const char *w : words) {
    t_atom a;
    atom_setsym(&a, gensym(w));
    v.push_back(a);
  }
  return v;
}

void send_window(t_jpatcher *p, std::vector<t_atom> av) {
  typedmess(&p->p_ob, gensym("window"), (long)av.size(), av.data());
}

TEST_F(Views, WindowMessagesWithoutAViewAreReplayedInOrderOnTheFirstView) {
  t_jpatcher *p = patcher();
  send_window(p, syms({"flags", "noclose"}));
  send_window(p, syms({"exec"}));
  EXPECT_TRUE(log().empty());
  recview *v = make_view(p, "v");
  EXPECT_EQ(jpatcher_vis_imp(p, 0), &v->ob);
  EXPECT_EQ(log(), (std::vector<std::string>{"v window flags noclose", "v window exec", "v patchernotify vis patcher"}));
  log().clear();
  jpatcher_vis_imp(p, 1);  // replayed once only; moved on screen now
  EXPECT_EQ(log(), (std::vector<std::string>{"v moveifoffdisplay", "v patchernotify vis patcher"}));
  log().clear();
  send_window(p, syms({"size"}));  // with a view: passed on at once
  EXPECT_EQ(log(), (std::vector<std::string>{"v window size"}));
  free_view(v);
}

TEST_F(Views, WindowWordsHandledByThePatcherItself) {
  t_jpatcher *p = patcher();
  t_atom lc[2];
  atom_setsym(&lc[0], gensym("linecount"));
  atom_setlong(&lc[1], 7);
  typedmess(&p->p_ob, gensym("window"), 2, lc);
  EXPECT_EQ(p->p_linecount, 7);
  typedmess(&p->p_ob, gensym("window"), 1, lc);  // no long: ignored
  EXPECT_EQ(p->p_linecount, 7);

  t_atom sf[3];
  atom_setsym(&sf[0], gensym("setfont"));
  atom_setsym(&sf[1], gensym("Sans Serif"));
  atom_setlong(&sf[2], 10);
  typedmess(&p->p_ob, gensym("window"), 3, sf);
  EXPECT_EQ(p->p_oldfont->name, p->p_default_fontname);
  EXPECT_EQ(p->p_oldfont->size, 10);
  atom_setlong(&sf[1], 3);  // font name not a symbol: ignored
  atom_setlong(&sf[2], 14);
  typedmess(&p->p_ob, gensym("window"), 3, sf);
  EXPECT_EQ(p->p_oldfont->size, 10);

  t_atom bad;
  atom_setlong(&bad, 1);
  typedmess(&p->p_ob, gensym("window"), 1, &bad);  // first atom not a symbol
  typedmess(&p->p_ob, gensym("window"), 0, nullptr);
  recview *v = make_view(p, "v");
  jpatcher_vis_imp(p, 0);
  EXPECT_EQ(log(), (std::vector<std::string>{"v patchernotify vis patcher"}));  // nothing was stored
  free_view(v);
}

// Receives what a patcher-control outlet sends.
struct sink {
  t_object ob;
};

void sink_anything(sink *, t_symbol *s, long argc, t_atom *argv) {
  log().push_back(std::string("sink ") + s->s_name + " " + atoms_text(argc, argv));
}

TEST_F(Views, GetsizeWithoutAViewAnswersTheDefaultRectangleAtOnce) {
  static t_class *k = [] {
    t_class *c = class_new("windowsink", nullptr, nullptr, sizeof(sink), nullptr, 0);
    class_addmethod(c, M(sink_anything), "anything", A_GIMME, 0);
    return c;
  }();
  sink *control = (sink *)object_alloc(k), *receiver = (sink *)object_alloc(k);
  void *out = outlet_new(control, nullptr);
  outlet_add(out, receiver);
  t_jpatcher *p = patcher();
  void *old = jpatcher_setcontroloutlet(out);
  send_window(p, syms({"getsize"}));
  jpatcher_setcontroloutlet(old);
  EXPECT_EQ(log(), (std::vector<std::string>{"sink window size 0 0 640 480"}));
  recview *v = make_view(p, "v");
  log().clear();
  jpatcher_vis_imp(p, 0);
  EXPECT_EQ(log(), (std::vector<std::string>{"v patchernotify vis patcher"}));  // not stored
  free_view(v);
  outlet_rm(out, receiver);
  object_free(control);
  object_free(receiver);
}

TEST_F(Views, ViewMessageGoesToOneViewByIndexOrToEvery) {
  t_jpatcher *p = patcher();
  recview *v = make_view(p, "v");
  t_atom av[3];
  atom_setlong(&av[0], 1);
  atom_setsym(&av[1], gensym("zoomfactor"));
  atom_setfloat(&av[2], 2.0);
  typedmess(&p->p_ob, gensym("view"), 3, av);  // index beyond the list
  EXPECT_TRUE(log().empty());
  atom_setlong(&av[0], 0);
  typedmess(&p->p_ob, gensym("view"), 3, av);
  typedmess(&p->p_ob, gensym("view"), 2, av + 1);
  EXPECT_EQ(log(), (std::vector<std::string>{"v zoomfactor 2.000000", "v zoomfactor 2.000000"}));
  free_view(v);
}

TEST_F(Views, GetviewFiltersAndNumwindowviewsCountsWindowOwners) {
  t_jpatcher *p = patcher();
  EXPECT_EQ(jpatcher_getview(p, 0), nullptr);
  recview *a = make_view(p, "a"), *b = make_view(p, "b");
  a->ownswindow = 0;
  EXPECT_EQ(jpatcher_getnumwindowviews(p), 1);
  EXPECT_EQ(jpatcher_getview(p, 0), &a->ob);
  EXPECT_EQ(jpatcher_getview(p, 2), nullptr);  // no view inside a window frame
  free_view(a);
  free_view(b);
}

TEST_F(Views, DisposeAndFrontWaitForTheQueue) {
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  recview *v = make_view(p, "v");
  object_method(p, gensym("front"));
  EXPECT_TRUE(log().empty());
  tick();
  EXPECT_EQ(log(), (std::vector<std::string>{"v moveifoffdisplay", "v patchernotify vis patcher"}));
  free_view(v);
  const t_qor_int before = jpatcher_instancecount();
  object_method(p, gensym("dispose"));
  EXPECT_EQ(jpatcher_instancecount(), before);
  tick();
  EXPECT_EQ(jpatcher_instancecount(), before - 1);
}

// A subpatcher: a patcher held by a box of the host.
struct sub {
  t_jpatcher *patcher;
  t_jbox *box;
};

TEST_F(Views, TabsSortByBoxPositionAndTheRootTabGoesWithTheLast) {
  t_jpatcher *host = patcher();
  recview *v = make_view(host, "v");
  sub subs[2];
  for (int i = 0; i < 2; i++) {
    subs[i].box = make_box(host);
    subs[i].patcher = patcher();
    subs[i].patcher->p_box = &subs[i].box->b_ob;
  }
  subs[0].box->b_patching_rect = {200, 10, 50, 20};
  subs[1].box->b_patching_rect = {100, 10, 50, 20};
  object_attr_setlong(subs[0].patcher, gensym("showontab"), 1);
  object_attr_setlong(subs[1].patcher, gensym("showontab"), 1);
  ASSERT_NE(host->p_tabs, nullptr);
  auto order = [&] {
    std::vector<t_object *> tp;
    for (long i = 0; i < linklist_getsize(host->p_tabs); i++)
      tp.push_back((t_object *)object_attr_getobj(linklist_getindex(host->p_tabs, i), gensym("tabpatcher")));
    return tp;
  };
  EXPECT_EQ(order(), (std::vector<t_object *>{&host->p_ob, &subs[1].patcher->p_ob, &subs[0].patcher->p_ob}));
  EXPECT_EQ(object_attr_getsym(linklist_getindex(host->p_tabs, 0), gensym("tabname")), gensym("unnamed (root)"));
  EXPECT_EQ(object_attr_getlong(subs[1].patcher, gensym("showontab")), 1);

  jpatcher_resorttabs(host);
  subs[1].box->b_patching_rect.x = 300;
  log().clear();
  EXPECT_EQ(jpatcher_resorttabs(host), 1);
  EXPECT_EQ(order(), (std::vector<t_object *>{&host->p_ob, &subs[0].patcher->p_ob, &subs[1].patcher->p_ob}));

  object_attr_setlong(subs[0].patcher, gensym("showontab"), 0);
  EXPECT_NE(host->p_tabs, nullptr);
  object_attr_setlong(subs[1].patcher, gensym("showontab"), 0);
  EXPECT_EQ(host->p_tabs, nullptr);  // the root tab went with the last
  EXPECT_NE(std::find(log().begin(), log().end(), "v patchernotify tabschanged patcher"), log().end());
  free_view(v);
  // The host goes first, with the boxes the tabs watched.
  for (auto &s : subs) s.patcher->p_box = nullptr;
  free_patcher(host);
}

}  // namespace
}  // namespace patcher_test

namespace patcher_test {
namespace {

// Views of the real view class made by the patcher itself. A view with a
// window is made only when there is a display; the display variable is set
// for the test (the view draws offscreen in a window of its own).
class MadeViews : public PatcherTest {
 protected:
  void SetUp() override {
    PatcherTest::SetUp();
    const char *d = getenv("DISPLAY");
    saved_ = d ? d : "";
    had_ = d != nullptr;
    if (!had_ || !*d) setenv("DISPLAY", ":0", 1);
  }
  void TearDown() override {
    if (had_) setenv("DISPLAY", saved_.c_str(), 1);
    else unsetenv("DISPLAY");
    PatcherTest::TearDown();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

t_atom longatom(t_qor_int v) {
  t_atom a;
  atom_setlong(&a, v);
  return a;
}

TEST_F(MadeViews, AVisibleOldFormatPatcherMakesAViewAndReplaysWindowMessagesOnIt) {
  t_atom av[6] = {longatom(10), longatom(20), longatom(300), longatom(200), longatom(1), longatom(1)};
  t_jpatcher *p = patcher(6, av);
  ASSERT_EQ(jpatcher_getnumviews(p), 1);
  t_object *v = jpatcher_getfirstview(p);
  EXPECT_EQ(object_classname(v), gensym("patcherview"));
  EXPECT_EQ(object_attr_getobj(v, gensym("patcher")), (void *)p);
  EXPECT_EQ(object_attr_getchar(v, gensym("visible")), 1);  // the "vis" notice reached it
  EXPECT_EQ(object_attr_getlong(v, gensym("viewownswindow")), 1);  // the view lives in its own window

  t_jpatcher *q = patcher();
  send_window(q, syms({"flags", "nogrow"}));  // not old format: the bars stay
  EXPECT_EQ(q->p_toolbarvisible, 1);
  EXPECT_NE(q->p_vismessages, nullptr);  // kept until a view exists
  object_method(q, gensym("vis"));
  ASSERT_EQ(jpatcher_getnumviews(q), 1);
  EXPECT_EQ(q->p_vismessages, nullptr);  // replayed on the view
  EXPECT_EQ(object_attr_getchar(jpatcher_getfirstview(q), gensym("visible")), 1);
}

TEST_F(MadeViews, OwnervisMakesAViewWithItsOwner) {
  t_jpatcher *p = patcher();
  t_jpatcher *owner = patcher();
  jpatcher_ownervis(p, &owner->p_ob);
  ASSERT_GE(jpatcher_getnumviews(p), 1);
  t_object *v = jpatcher_getfirstview(p);
  EXPECT_EQ(object_attr_getobj(v, gensym("owner")), (void *)owner);
  t_jpatcher *other = patcher();
  jpatcher_ownervis(p, &other->p_ob);  // the existing view takes the new owner
  EXPECT_EQ(object_attr_getobj(v, gensym("owner")), (void *)other);
}

TEST_F(MadeViews, NoViewIsMadeWithoutADisplay) {
  unsetenv("DISPLAY");
  t_atom av[6] = {longatom(10), longatom(20), longatom(300), longatom(200), longatom(1), longatom(1)};
  t_jpatcher *p = patcher(6, av);
  EXPECT_EQ(jpatcher_getnumviews(p), 0);
  object_method(p, gensym("vis"));
  EXPECT_EQ(jpatcher_getnumviews(p), 0);
}

}  // namespace
}  // namespace patcher_test
