// Box layers: sizes by zoom, the scale cap, invalidation by name, by box and
// across views, painting, and removal.
#include "geometry_fixture.h"
#include "graphics/jgraphics.h"
#include "graphics/patcherview_services.h"

using namespace geo_test;

namespace {

// Tests the cached drawing layers a view keeps for its boxes, keyed by box and name. The helpers
// look a layer up straight in the view's layers map, measure its surface, and run one start, fill
// and end cycle, so a test can tell a fresh drawing from a reused one. The tests change the zoom
// or invalidate layers between cycles, then check the surface size, the l_invalid flag or the
// painted pixels. Painting needs both a drawn layer and a graphics context set on the view.
t_boxlayer *layer(view *v, t_object *b, const char *name) {
  auto it = v->layers->find({b, gensym(name)});
  return it == v->layers->end() ? nullptr : (t_boxlayer *)it->second;
}

// A missing layer and one without a surface both give 0 by 0, so a failed lookup shows up as a
// size mismatch and not as a crash.
std::pair<long, long> pixels(t_boxlayer *l) {
  if (!l || !l->l_surface) return {0, 0};
  return {(long)jgraphics_image_surface_get_width(l->l_surface), (long)jgraphics_image_surface_get_height(l->l_surface)};
}

// Starts and ends a layer; whether it had to be drawn.
bool draw(t_object *b, view *v, const char *name, double w, double h) {
  // Null means the stored drawing still fits or the layer could not be started; either way there
  // is nothing to end.
  t_jgraphics *g = jbox_start_layer(b, &v->ob, gensym(name), w, h);
  if (!g) return false;
  jgraphics_set_source_rgba(g, 1, 0, 0, 1);
  // A size of 0 asks for the box's own size, which is not known here, so 1000 stands in to cover
  // the whole surface.
  jgraphics_rectangle(g, 0, 0, w ? w : 1000, h ? h : 1000);
  jgraphics_fill(g);
  jbox_end_layer(b, &v->ob, gensym(name));
  return true;
}

}  // namespace

TEST_F(GeoTest, LayerSizesFollowTheZoomUpToFour) {
  t_jpatcher *p = doc({nbox("b", 0, 0, 50, 25)});
  t_object *b = box(p, "b");
  view *v = viewof(p);
  struct row {
    const char *what;
    double zoom, w, h;
    bool drawn;
    long pw, ph;
  } rows[] = {
      {"zoom 1.5", 1.5, 40, 20, true, 60, 30},
      {"again at the same size", 1.5, 40, 20, false, 60, 30},
      {"zoom 2", 2, 40, 20, true, 80, 40},
      {"zoom 6 is drawn at 4", 6, 40, 20, true, 160, 80},
      {"zoom 5 has the same pixels", 5, 40, 20, false, 160, 80},
      {"the box's own size", 1, 0, 0, true, 50, 25},
  };
  // The rows share one layer and must run in this order: whether a row draws depends on the pixel
  // size the row before it left. Zoom 1.5 turns 40 by 20 into 60 by 30.
  for (const row &r : rows) {
    v->zoomfactor = r.zoom;
    EXPECT_EQ(draw(b, v, "body", r.w, r.h), r.drawn) << r.what;
    EXPECT_EQ(pixels(layer(v, b, "body")), std::make_pair(r.pw, r.ph)) << r.what;
  }
  EXPECT_EQ(layer(v, b, "body")->l_scale, 1);
  // A size of 0 pixels draws nothing and stays invalid.
  v->zoomfactor = 1;
  EXPECT_EQ(jbox_start_layer(b, &v->ob, gensym("thin"), 0.5, 10), nullptr);
  // The entry exists although no drawing began.
  EXPECT_EQ(layer(v, b, "thin")->l_invalid, 1);
  EXPECT_EQ(jbox_end_layer(b, &v->ob, gensym("thin")), QOR_ERR_GENERIC);
  EXPECT_EQ(jbox_start_layer(nullptr, &v->ob, gensym("x"), 1, 1), nullptr);
  EXPECT_EQ(jbox_get_layer(b, nullptr, gensym("x")), nullptr);
}

TEST_F(GeoTest, InvalidatingByNameByBoxAndAcrossViews) {
  t_jpatcher *p = doc({nbox("b", 0, 0, 50, 25), nbox("o", 100, 0, 50, 25)});
  t_object *b = box(p, "b"), *o = box(p, "o");
  view *v1 = viewof(p), *v2 = viewof(p);
  // Links the second view by hand, so that the calls below with a null view reach it too.
  v1->next = &v2->ob;
  for (view *v : {v1, v2})
    for (const char *n : {"one", "two"}) ASSERT_TRUE(draw(b, v, n, 10, 10));
  ASSERT_TRUE(draw(o, v1, "one", 10, 10));
  EXPECT_EQ(jbox_invalidate_layer(b, &v1->ob, gensym("one")), QOR_ERR_NONE);
  EXPECT_EQ(layer(v1, b, "one")->l_invalid, 1);
  EXPECT_EQ(layer(v1, b, "two")->l_invalid, 0);
  EXPECT_EQ(layer(v2, b, "one")->l_invalid, 0);
  EXPECT_EQ(jbox_invalidate_layer(b, &v2->ob, gensym("missing")), -1);
  EXPECT_EQ(layer(v2, b, "missing"), nullptr);  // not made by invalidating
  jbox_invalidate_layer(b, nullptr, nullptr);   // every layer of b in every view
  for (view *v : {v1, v2})
    for (const char *n : {"one", "two"}) EXPECT_EQ(layer(v, b, n)->l_invalid, 1) << n;
  // Same layer name and same view, but another box: the box is part of the key, so this one stays
  // valid.
  EXPECT_EQ(layer(v1, o, "one")->l_invalid, 0);
  EXPECT_TRUE(draw(b, v1, "one", 10, 10));
  EXPECT_EQ(jbox_remove_layer(b, nullptr, gensym("two")), QOR_ERR_NONE);
  EXPECT_EQ(layer(v1, b, "two"), nullptr);
  EXPECT_EQ(layer(v2, b, "two"), nullptr);
  // The null view above already took the layer out of both views, so there is nothing left to
  // remove.
  EXPECT_EQ(jbox_remove_layer(b, &v1->ob, gensym("two")), -1);
}

TEST_F(GeoTest, PaintingCopiesOrScalesTheSurface) {
  t_jpatcher *p = doc({nbox("b", 0, 0, 50, 25)});
  t_object *b = box(p, "b");
  view *v = viewof(p);
  EXPECT_EQ(jbox_paint_layer(b, &v->ob, gensym("never"), 0, 0), QOR_ERR_GENERIC);
  t_jsurface *target = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, 100, 60);
  t_jgraphics *g = jgraphics_create(target);
  // At zoom 1 the surface is 40 by 20 pixels; at zoom 6 it is 160 by 80 and has to shrink to the
  // same units. Both times red covers x 5 to 45 and y 5 to 25, so 20, 15 is inside and 50, 30
  // outside.
  for (double zoom : {1.0, 6.0}) {
    v->zoomfactor = zoom;
    ASSERT_TRUE(draw(b, v, "red", 40, 20));
    EXPECT_EQ(jbox_paint_layer(b, &v->ob, gensym("red"), 5, 5), QOR_ERR_GENERIC) << "no view context";
    patcherview_set_jgraphics(&v->ob, g);
    // Without this, red left by the first round could pass for the second round's painting.
    jgraphics_image_surface_clear(target, 0, 0, 100, 60);
    EXPECT_EQ(jbox_paint_layer(b, &v->ob, gensym("red"), 5, 5), QOR_ERR_NONE);
    // Taken off again because the next round first checks that painting fails without a context.
    patcherview_set_jgraphics(&v->ob, nullptr);
    t_jrgba in, out;
    jgraphics_image_surface_get_pixel(target, 20, 15, &in);
    jgraphics_image_surface_get_pixel(target, 50, 30, &out);
    EXPECT_NEAR(in.red, 1, 0.01) << zoom;
    EXPECT_NEAR(in.alpha, 1, 0.01) << zoom;
    EXPECT_NEAR(out.alpha, 0, 0.01) << zoom << ": painted into 40 by 20 box units";
  }
  jgraphics_destroy(g);
  jgraphics_surface_destroy(target);
}
