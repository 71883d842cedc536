// Colour, grid, rectangle, zoom and window-option setters and the inspector
// answers of a patcher.
#include "jpatcher_fixture.h"

#include "graphics/jgraphics_color.h"
#include "patcher/patcher_appearance.h"
#include "patcher/patcher_snap.h"

using namespace patcher_test;

namespace {

// Sets patcher attributes and sends messages by name, then reads the patcher's fields or the
// answers of the getters. Tests about notices link a view that adds the name of each notice it
// receives to a local vector; they act on the patcher, call tick and count one name in the vector.
// The view is unlinked at the end of the test, while the vector still exists. Rectangle and zoom
// are tested twice, since a linked view that has those attributes takes them over from the
// patcher.
class AppearanceTest : public PatcherTest {
 protected:
  static std::vector<t_atom> atoms(std::initializer_list<double> v) {
    std::vector<t_atom> a(v.size());
    size_t i = 0;
    for (double d : v) atom_setfloat(&a[i++], d);
    return a;
  }
  static size_t count(const std::vector<std::string> &seen, const char *word) {
    return (size_t)std::count(seen.begin(), seen.end(), word);
  }
};

TEST_F(AppearanceTest, GridSizeTruncatesAndKeepsValuesOfOneOrLess) {
  t_jpatcher *p = patcher();
  std::vector<std::string> seen;
  make_notice_view(p, "patchernotify", &seen);
  const double oldy = p->p_gridsize[1];
  // 10.7 is cut to 10, while 0.5 is not above 1 and leaves the old vertical spacing; both values
  // together send one notice.
  std::vector<t_atom> a = atoms({10.7, 0.5});
  EXPECT_EQ(object_attr_setvalueof(p, gensym("gridsize"), 2, a.data()), QOR_ERR_NONE);
  tick();
  EXPECT_EQ(p->p_gridsize[0], 10);
  EXPECT_EQ(p->p_gridsize[1], oldy);
  EXPECT_EQ(count(seen, "snaptogrid"), 1u);
  // A single value sets both axes, so 20 gives 20 by 20.
  a = atoms({20});
  object_attr_setvalueof(p, gensym("gridsize"), 1, a.data());
  EXPECT_EQ(p->p_gridsize[0], 20);
  EXPECT_EQ(p->p_gridsize[1], 20);
  seen.clear();
  jpatcher_setgridsize(p, 20, 20);  // unchanged: no notice
  tick();
  EXPECT_EQ(count(seen, "snaptogrid"), 0u);
  jpatcher_unlinkview(p, jpatcher_getfirstview(p));
}

TEST_F(AppearanceTest, TheGlobalSnapSwitchReachesEveryPatcher) {
  t_jpatcher *a = patcher(), *b = patcher();
  std::vector<std::string> seen_a, seen_b;
  make_notice_view(a, "patchernotify", &seen_a);
  make_notice_view(b, "patchernotify", &seen_b);
  // No patcher is passed, so both views must hear the notice from this one call.
  jpatcher_snaptogrid_notifyall();
  tick();
  EXPECT_EQ(count(seen_a, "snaptogrid"), 1u);
  EXPECT_EQ(count(seen_b, "snaptogrid"), 1u);
  for (t_jpatcher *p : {a, b}) jpatcher_unlinkview(p, jpatcher_getfirstview(p));
}

TEST_F(AppearanceTest, OldFormatBackgroundColours) {
  t_jpatcher *p = patcher();
  t_atom a[2];
  // Whole numbers are read on a 0 to 255 scale: 255 becomes 1.0 and 128 becomes 128 / 255, about
  // 0.50196. Blue is not sent and becomes 0, and alpha is 1.
  atom_setlong(&a[0], 255);
  atom_setlong(&a[1], 128);
  typedmess(&p->p_ob, gensym("brgb"), 2, a);
  EXPECT_DOUBLE_EQ(p->p_bgcolor.red, 1.0);
  EXPECT_NEAR(p->p_bgcolor.green, 0.50196, 1e-5);
  EXPECT_DOUBLE_EQ(p->p_bgcolor.blue, 0.0);
  EXPECT_DOUBLE_EQ(p->p_bgcolor.alpha, 1.0);
  std::vector<t_atom> c = atoms({0.1, 0.2, 0.3, 0.4});
  typedmess(&p->p_ob, gensym("brgba"), 4, c.data());
  EXPECT_NEAR(p->p_bgcolor.alpha, 0.4, 1e-6);
}

TEST_F(AppearanceTest, ColourSettersAndTheirNotices) {
  t_jpatcher *p = patcher();
  std::vector<std::string> seen;
  make_notice_view(p, "patchernotify", &seen);
  struct row {
    const char *attr, *notice;
    const t_jrgba *field;
  };
  std::vector<t_atom> c = atoms({0.25, 0.5, 0.75});
  for (const row &r : {row{"editing_bgcolor", "bgcolor", &p->p_editing_bgcolor},
                       row{"edit_framecolor", "redraw", &p->p_edit_framecolor},
                       row{"locked_iocolor", "redraw", &p->p_locked_iocolor},
                       row{"unlocked_iocolor", "redraw", &p->p_unlocked_iocolor}}) {
    // Emptied for each row, because three rows share the redraw notice and earlier ones would add
    // to the count.
    seen.clear();
    object_attr_setvalueof(p, gensym(r.attr), 3, c.data());
    tick();
    EXPECT_NEAR(r.field->blue, 0.75, 1e-6) << r.attr;
    EXPECT_EQ(r.field->alpha, 1.0) << r.attr;
    EXPECT_EQ(count(seen, r.notice), 1u) << r.attr;
  }
  // Missing components of bgcolor: 0, alpha 1.
  std::vector<t_atom> one = atoms({0.5});
  object_attr_setvalueof(p, gensym("bgcolor"), 1, one.data());
  EXPECT_EQ(p->p_bgcolor.red, 0.5);
  EXPECT_EQ(p->p_bgcolor.green, 0);
  EXPECT_EQ(p->p_bgcolor.alpha, 1);
  jpatcher_unlinkview(p, jpatcher_getfirstview(p));
}

TEST_F(AppearanceTest, CordColourDefaultsRepaintEveryCord) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p), *b = make_box(p);
  // Two cords, one in each direction, so a repaint that stopped after the first would give a count
  // of 1 instead of 2.
  make_cord(p, a, b, "c1");
  make_cord(p, b, a, "c2");
  std::vector<std::string> lines, patchers;
  make_notice_view(p, "linenotify", &lines);
  std::vector<t_atom> c = atoms({0.1, 0.2, 0.3, 1});
  object_attr_setvalueof(p, gensym("default_sigplcolor"), 4, c.data());
  tick();
  EXPECT_NEAR(p->p_default_sigplcolor.green, 0.2, 1e-6);
  EXPECT_EQ(count(lines, "linechanged"), 2u);
  jpatcher_unlinkview(p, jpatcher_getfirstview(p));
}

TEST_F(AppearanceTest, BogusColourIsClassWide) {
  t_jpatcher *p = patcher(), *q = patcher();
  t_jrgba saved;
  // The colour is shared by all patchers, so it is saved here and restored at the end; otherwise
  // the test value would stay for later tests.
  jpatcher_get_boguscolor(&saved);
  std::vector<t_atom> c = atoms({0.5, 0.4, 0.3, 0.2});
  object_attr_setvalueof(p, gensym("boguscolor"), 4, c.data());
  t_jrgba got;
  // Set through p but read through q, which shows that the value does not belong to one patcher.
  object_attr_getjrgba(q, gensym("boguscolor"), &got);
  EXPECT_NEAR(got.green, 0.4, 1e-6);
  std::vector<t_atom> back = {};
  back.resize(4);
  jrgba_to_atoms(&saved, back.data());
  object_attr_setvalueof(p, gensym("boguscolor"), 4, back.data());
}

TEST_F(AppearanceTest, RectZoomAndToolbarWithoutAView) {
  t_jpatcher *p = patcher();
  std::vector<t_atom> r = atoms({5, 6, 300, 200});
  EXPECT_EQ(object_attr_setvalueof(p, gensym("rect"), 4, r.data()), QOR_ERR_NONE);
  EXPECT_EQ(p->p_defrect.width, 300);
  // Two numbers are not enough for a rectangle; the call fails and the height read below is still
  // 200.
  EXPECT_NE(object_attr_setvalueof(p, gensym("rect"), 2, r.data()), QOR_ERR_NONE);
  t_rect got;
  EXPECT_EQ(jpatcher_getrect(p, &got), QOR_ERR_NONE);
  EXPECT_EQ(got.height, 200);
  EXPECT_NE(jpatcher_getrect(nullptr, &got), QOR_ERR_NONE);
  jpatcher_setzoomfactor(p, 1.5);
  EXPECT_EQ(jpatcher_getzoomfactor(p), 1.5);
  EXPECT_EQ(object_attr_getfloat(p, gensym("zoomfactor")), 1.5);

  // Starts non-zero so that the 0 checked below must come from setting toolbarid.
  p->p_statusbarvisible = 2;
  object_attr_setsym(p, gensym("toolbarid"), gensym(""));
  EXPECT_EQ(p->p_statusbarvisible, 0);
  EXPECT_NE(object_attr_setvalueof(p, gensym("toolbarvisible"), 0, nullptr), QOR_ERR_NONE);
  typedmess(&p->p_ob, gensym("setbglock"), 0, nullptr);
  t_atom one;
  atom_setlong(&one, 1);
  typedmess(&p->p_ob, gensym("setbglock"), 1, &one);
  EXPECT_EQ(p->p_bglocked, 1);
}

// A view with just the two attributes the patcher reaches by name. rect holds x, y, width and
// height in that order, so rect[2] is the width.
struct rectview {
  t_object ob;
  double rect[4];
  double zoom;
};

TEST_F(AppearanceTest, RectAndZoomWithAViewBelongToTheView) {
  static t_class *c = [] {
    t_class *k = class_new("appearancetest_view", nullptr, nullptr, sizeof(rectview), nullptr, 0);
    class_addattr(k, attr_offset_array_new("rect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(rectview, rect)));
    class_addattr(k, attr_offset_new("zoomfactor", gensym("float64"), 0, nullptr, nullptr, offsetof(rectview, zoom)));
    return k;
  }();
  t_jpatcher *p = patcher();
  // Done before the view is linked, so 30 by 40 lands in p_defrect and differs from what the view
  // gets later.
  jpatcher_setrect(p, 1, 2, 30, 40);
  rectview *v = (rectview *)object_alloc(c);
  jpatcher_linkview(p, &v->ob);
  std::vector<t_atom> r = atoms({5, 6, 300, 200});
  EXPECT_EQ(object_attr_setvalueof(p, gensym("rect"), 4, r.data()), QOR_ERR_NONE);
  EXPECT_EQ(v->rect[2], 300);
  EXPECT_EQ(p->p_defrect.width, 30);  // the patcher's own rectangle is left alone
  t_rect got;
  EXPECT_EQ(jpatcher_getrect(p, &got), QOR_ERR_NONE);
  EXPECT_EQ(got.height, 200);
  // Kept to show that setting the zoom to 2 changes the view's attribute and not the patcher's
  // field.
  const double stored = p->p_zoomfactor;
  jpatcher_setzoomfactor(p, 2);
  EXPECT_EQ(v->zoom, 2);
  EXPECT_EQ(p->p_zoomfactor, stored);
  EXPECT_EQ(jpatcher_getzoomfactor(p), 2);
  // Unlink first, then free: the patcher must not hold a pointer to a freed view.
  jpatcher_unlinkview(p, &v->ob);
  object_free(v);
}

TEST_F(AppearanceTest, InspectorAnswers) {
  t_jpatcher *p = patcher();
  // The title asked for below is built from this name: desk gives desk inspector.
  object_method(p, gensym("setname"), gensym("desk"));
  t_rect r;
  object_method(p, gensym("inspector_rect"), &r);
  EXPECT_EQ(r.width, 560);
  t_symbol *title = nullptr, *id = nullptr, *name = nullptr, *size = nullptr, *face = nullptr;
  object_method(p, gensym("inspector_title"), &title);
  EXPECT_EQ(title, gensym("desk inspector"));
  object_method(p, gensym("inspector_toolbarid"), &id);
  EXPECT_EQ(id, gensym("patcherinspector"));
  object_method(p, gensym("inspector_fontattr"), &name, &size, &face);
  EXPECT_EQ(face, gensym("default_fontface"));
  t_jrgba c;
  object_method(p, gensym("inspector_color"), &c);
  EXPECT_DOUBLE_EQ(c.red, 243 / 255.);
}

}  // namespace
