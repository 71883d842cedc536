// Where the documentation window shows: the drawer of a front window whose
// view shows documentation there, one window per such front window; else
// the shared window. The styles of the kinds are "docstyle" objects.
#include <vector>

#include "app/receiver/qor_receiver_app.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/runtime/qor_receiver.h"
#include "docs/docwindow.h"
#include "docs_fixture.h"
#include "patcher/accessors.h"

namespace {

// A front window and its patcher view, as the placement asks them.
struct front_view {
  t_object ob;
  t_qor_int indrawer;
  std::vector<t_object *> *shown;  // the views handed to "setdocwindowview"
};

struct front_window {
  t_object ob;
  t_object *assoc;
};

void *view_indrawer(front_view *x) { return (void *)(intptr_t)x->indrawer; }
void view_setdocwindowview(front_view *x, t_object *view) { x->shown->push_back(view); }

t_class *view_class() {
  static t_class *c = [] {
    t_class *k = class_new("placement_test_view", nullptr, nullptr, sizeof(front_view), nullptr, 0);
    class_addmethod(k, QOR_METHOD(view_indrawer), "docwindowindrawer", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(view_setdocwindowview), "setdocwindowview", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

t_class *window_class() {
  static t_class *c = [] {
    t_class *k = class_new("placement_test_window", nullptr, nullptr, sizeof(front_window), nullptr, 0);
    class_addattr(k, attr_offset_new("assoc", gensym("object"), 0, nullptr, nullptr,
                                     (t_qor_int)offsetof(front_window, assoc)));
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

class DocwindowPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qor_receiver()) m_obj_init();
    jpatcher_api_init();
    qor_ = (t_object *)qor_receiver();
    while (docwindow_front()) object_free(docwindow_front());
    view_ = (front_view *)object_alloc(view_class());
    view_->shown = &shown_;
    window_ = (front_window *)object_alloc(window_class());
    window_->assoc = (t_object *)view_;
    object_attr_setobj(qor_, gensym("activewindow"), (t_object *)window_);
  }
  void TearDown() override {
    while (docwindow_front()) object_free(docwindow_front());
    // Freed windows saved their rectangles into their kinds: the defaults again.
    const struct {
      const char *key;
      double rect[4];
    } defaults[] = {{"docwindow_docrect", {100, 100, 800, 600}},   {"docwindow_tocrect", {100, 100, 800, 600}},
                    {"docwindow_tutrect", {600, 100, 800, 600}},   {"docwindow_refrect", {500, 100, 800, 600}},
                    {"docwindow_searchrect", {100, 100, 800, 600}}};
    for (const auto &d : defaults) {
      t_atom av[4];
      for (int i = 0; i < 4; i++) atom_setfloat(av + i, d.rect[i]);
      object_attr_setvalueof(qor_, gensym(d.key), 4, av);
    }
    object_attr_setobj(qor_, gensym("activewindow"), nullptr);
    object_free(window_);
    object_free(view_);
  }
  // A request while the test's window is in front: on a display a shown
  // documentation window comes to the front itself.
  t_object *open_in_front(const char *url, t_symbol *kind, t_qor_int separate) {
    object_attr_setobj(qor_, gensym("activewindow"), (t_object *)window_);
    return docwindow_open(gensym(url), kind, separate);
  }
  t_object *qor_ = nullptr;
  front_view *view_ = nullptr;
  front_window *window_ = nullptr;
  std::vector<t_object *> shown_;
};

}  // namespace

TEST_F(DocwindowPlacement, AFrontWindowShowingDocumentationInItsDrawerKeepsItsOwnWindow) {
  view_->indrawer = 1;
  t_object *drawer = open_in_front("file:///docs/a.html", nullptr, 0);
  ASSERT_NE(drawer, nullptr);
  // The drawer's view has no window of its own and is handed to the front view.
  ASSERT_EQ(shown_.size(), 1u);
  ASSERT_NE(shown_[0], nullptr);
  EXPECT_EQ(object_attr_getobj(shown_[0], gensym("owner")), drawer);
  EXPECT_EQ(object_attr_getlong(shown_[0], gensym("viewownswindow")), 0);
  // The next request for that front window reuses its drawer's window.
  EXPECT_EQ(open_in_front("file:///docs/b.html", gensym("reference"), 0), drawer);
  EXPECT_EQ(docwindow_geturl(drawer), gensym("file:///docs/b.html"));
  EXPECT_EQ(docwindow_getstyle(drawer), gensym("reference"));
  EXPECT_EQ(shown_.size(), 2u);
  // A front view that shows no drawer, or a separate request, goes to the
  // shared window, which the drawer's window is not.
  view_->indrawer = 0;
  t_object *shared = open_in_front("file:///docs/c.html", nullptr, 0);
  EXPECT_NE(shared, drawer);
  view_->indrawer = 1;
  EXPECT_EQ(open_in_front("file:///docs/d.html", nullptr, 1), shared);
  EXPECT_EQ(docwindow_count(), 2);
  EXPECT_EQ(shown_.size(), 2u);
  // Once freed, the drawer's window is forgotten: the next request makes one.
  object_free(drawer);
  view_->indrawer = 1;
  t_object *again = open_in_front("file:///docs/e.html", nullptr, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, shared);
  EXPECT_EQ(docwindow_count(), 2);
}

TEST_F(DocwindowPlacement, StylesAreDocstyleObjectsAndUnknownKindsTakeTheDefault) {
  view_->indrawer = 1;
  t_atom rect[4];
  const double set[4] = {30, 40, 500, 350};
  for (int i = 0; i < 4; i++) atom_setfloat(rect + i, set[i]);
  ASSERT_EQ(object_attr_setvalueof(qor_, gensym("docwindow_docrect"), 4, rect), QOR_ERR_NONE);
  // A kind with no style of its own is laid out with the default style.
  t_object *w = docwindow_open(gensym("file:///docs/a.html"), gensym("glossary"), 0);
  EXPECT_NE(class_findbyname(gensym("nobox"), gensym("docstyle")), nullptr) << "made with the first window";
  ASSERT_NE(w, nullptr);
  t_rect r = {};
  jbox_get_patching_rect(docwindow_webbox(w), &r);
  EXPECT_EQ(r.width, 500);
  EXPECT_EQ(r.y + r.height, 350);
}

// A name found nowhere on the search path says so and opens no window: it
// never goes to the network as a web address.
TEST_F(DocwindowPlacement, ANameFoundNowhereSaysSoAndOpensNothing) {
  console_capture::console_texts();
  t_atom a;
  atom_setsym(&a, gensym("no_such_page_here.qorvig.xml"));
  typedmess(qor_, gensym("showdoc"), 1, &a);
  EXPECT_EQ(docwindow_front(), nullptr);
  EXPECT_EQ(console_capture::console_texts(),
            std::vector<std::string>{"showdoc: can't find document no_such_page_here.qorvig.xml"});
  EXPECT_TRUE(shown_.empty());
}
