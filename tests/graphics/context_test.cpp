// Drawing contexts: the user matrix and its inverse, matrix records, the
// state stack, groups and the rectangle helpers.
#include <math.h>

#include "graphics/jgraphics_private.h"
#include "graphics_fixture.h"

namespace {

// Gives a test a context with no surface behind it. The destructor frees it when the test leaves
// its scope, also when an ASSERT returns early.
struct Context {
  t_jgraphics *g = jgraphics_create(nullptr);
  ~Context() { jgraphics_destroy(g); }
};

// The later call acts on the point first: (1, 1) is scaled to (2, 2), then moved by 10 to (12, 2).
// The other order would give x = 22.
TEST(ContextMatrix, TranslateThenScaleActsInUserSpace) {
  Context c;
  jgraphics_translate(c.g, 10, 0);
  jgraphics_scale(c.g, 2, 2);
  double x = 1, y = 1;
  jgraphics_user_to_device(c.g, &x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 2);
  // Path points go in and come out in user units, so the current point reads (1, 1) although it
  // lies at (12, 2) on the device.
  jgraphics_move_to(c.g, 1, 1);
  jgraphics_get_current_point(c.g, &x, &y);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
  x = 12, y = 2;
  jgraphics_device_to_user(c.g, &x, &y);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
}

// The same two calls give different offsets. The record applies the translation after the scale,
// so x0 stays 10; the context applies it before, so the user origin lands at 10 * 2 = 20.
TEST(ContextMatrix, MatrixRecordAppendsWhileContextPrepends) {
  t_jmatrix m;
  jgraphics_matrix_init_scale(&m, 2, 2);
  jgraphics_matrix_translate(&m, 10, 0);
  EXPECT_EQ(m.x0, 10);
  Context c;
  jgraphics_scale(c.g, 2, 2);
  jgraphics_translate(c.g, 10, 0);
  double x = 0, y = 0;
  jgraphics_user_to_device(c.g, &x, &y);
  EXPECT_EQ(x, 20);
}

TEST(ContextMatrix, ValuesComeBackInSinglePrecision) {
  Context c;
  t_jmatrix m, got;
  jgraphics_matrix_init(&m, 0.1, 0, 0, 1, 0, 0);
  jgraphics_set_matrix(c.g, &m);
  jgraphics_get_matrix(c.g, &got);
  // This is the float nearest to 0.1 widened back to double, so the comparison can be exact;
  // comparing with 0.1 itself would fail.
  EXPECT_EQ(got.xx, 0.10000000149011612);
  jgraphics_matrix_init_rotate(&m, 0.1);
  EXPECT_EQ(m.xx, cos(0.1));  // made in double precision
}

TEST(ContextMatrix, RecordOperationsTable) {
  struct Case {
    const char *what;
    // Each operation receives an uninitialised record, so it has to fill all six elements before
    // it reads any of them.
    std::function<void(t_jmatrix *)> op;
    t_jmatrix want;
  } cases[] = {
      {"identity", [](t_jmatrix *m) { jgraphics_matrix_init_identity(m); }, {1, 0, 0, 1, 0, 0}},
      {"translate", [](t_jmatrix *m) { jgraphics_matrix_init_translate(m, 3, 4); }, {1, 0, 0, 1, 3, 4}},
      {"scale", [](t_jmatrix *m) { jgraphics_matrix_init_scale(m, 3, 4); }, {3, 0, 0, 4, 0, 0}},
      {"invert scale",
       [](t_jmatrix *m) {
         jgraphics_matrix_init_scale(m, 2, 4);
         jgraphics_matrix_invert(m);
       },
       {0.5, 0, 0, 0.25, 0, 0}},
      {"singular stays",
       [](t_jmatrix *m) {
         // The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse and the record must keep
         // its old values.
         jgraphics_matrix_init(m, 1, 2, 2, 4, 5, 6);
         jgraphics_matrix_invert(m);
       },
       {1, 2, 2, 4, 5, 6}},
      {"multiply a then b",
       [](t_jmatrix *m) {
         // A point goes through a first: the origin moves to x = 1, then b doubles it, which gives
         // x0 = 2. With b first, x0 would be 1.
         t_jmatrix a, b;
         jgraphics_matrix_init_translate(&a, 1, 0);
         jgraphics_matrix_init_scale(&b, 2, 2);
         jgraphics_matrix_multiply(m, &a, &b);
       },
       {2, 0, 0, 2, 2, 0}},
      {"scale after",
       [](t_jmatrix *m) {
         jgraphics_matrix_init_translate(m, 1, 1);
         jgraphics_matrix_scale(m, 3, 3);
       },
       {3, 0, 0, 3, 3, 3}},
  };
  for (const Case &k : cases) {
    t_jmatrix m;
    k.op(&m);
    // Walks the record as six doubles in a row starting at xx. This relies on the member order
    // matching the initialisers in the table, with the offsets last.
    const double *got = &m.xx, *want = &k.want.xx;
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << k.what << " element " << i;
  }
  t_jmatrix m;
  // A quarter turn takes (1, 0) to (0, 1). The cosine of M_PI / 2 is tiny but not zero, hence the
  // tolerance.
  jgraphics_matrix_init_rotate(&m, M_PI / 2);
  double x = 1, y = 0;
  jgraphics_matrix_transform_point(&m, &x, &y);
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, 1, 1e-6);
}

// If any of the three calls changed the matrix without its inverse, the point would not come back.
// The tolerance allows for the context's single-precision elements.
TEST(ContextMatrix, RotationInverseIsKeptInStep) {
  Context c;
  jgraphics_rotate(c.g, 0.7);
  jgraphics_translate(c.g, 5, -3);
  jgraphics_scale(c.g, 3, 0.5);
  double x = 2, y = 7;
  jgraphics_user_to_device(c.g, &x, &y);
  jgraphics_device_to_user(c.g, &x, &y);
  EXPECT_NEAR(x, 2, 1e-4);
  EXPECT_NEAR(y, 7, 1e-4);
}

TEST(ContextStack, TwoSavesThreeRestores) {
  Context c;
  jgraphics_set_line_width(c.g, 2);
  jgraphics_save(c.g);
  jgraphics_set_line_width(c.g, 3);
  // Made after the first save and before the second, so the first restore keeps this translation
  // and the second one removes it.
  jgraphics_translate(c.g, 4, 0);
  jgraphics_save(c.g);
  jgraphics_set_line_width(c.g, 5);
  jgraphics_restore(c.g);
  EXPECT_EQ(jgraphics_get_line_width(c.g), 3);
  jgraphics_restore(c.g);
  EXPECT_EQ(jgraphics_get_line_width(c.g), 2);
  double x = 0, y = 0;
  jgraphics_user_to_device(c.g, &x, &y);
  EXPECT_EQ(x, 0);
  jgraphics_restore(c.g);  // nothing saved: nothing changes
  EXPECT_EQ(jgraphics_get_line_width(c.g), 2);
}

// Clearing the dashes and changing the colour after the save must not reach the saved state, so
// the state needs its own copy of both. The fields are read straight from the private structure.
TEST(ContextStack, SavedStatesHoldTheirOwnSourceAndDashes) {
  Context c;
  double dashes[2] = {4, 2};
  jgraphics_set_dash(c.g, dashes, 2, 1.5);
  jgraphics_set_source_rgba(c.g, 1, 0, 0, 1);
  jgraphics_save(c.g);
  jgraphics_set_dash(c.g, nullptr, 0, 0);
  jgraphics_set_source_rgba(c.g, 0, 1, 0, 1);
  jgraphics_restore(c.g);
  EXPECT_EQ(c.g->state->dashcount, 2);
  EXPECT_EQ(c.g->state->dashes[0], 4.0f);
  EXPECT_EQ(c.g->state->dashoffset, 1.5);
  EXPECT_EQ(c.g->state->colour, juce::Colours::red);
}

TEST(ContextStack, LineSettingsAreStoredUnchanged) {
  Context c;
  EXPECT_EQ(jgraphics_get_line_width(c.g), 1);
  EXPECT_EQ(jgraphics_get_line_cap(c.g), 0);
  // The setter neither clamps nor maps its argument: 7 comes back as 7.
  jgraphics_set_line_cap(c.g, 7);
  jgraphics_set_line_join(c.g, 2);
  jgraphics_set_fill_rule(c.g, 1);
  EXPECT_EQ(jgraphics_get_line_cap(c.g), 7);
  EXPECT_EQ(jgraphics_get_line_join(c.g), 2);
  EXPECT_EQ(jgraphics_get_fill_rule(c.g), 1);
}

TEST(ContextGroups, GroupSizeFollowsTheBaseTransform) {
  juce::Image image = graphics_test::blank(10, 10);
  juce::Graphics graphics(image);
  // The group is sized in device pixels: 100 x 50 user units under a scale of 2 make 200 x 100.
  t_jgraphics *g = jgraphics_create_internal(graphics, juce::AffineTransform::scale(2), 100, 50);
  jgraphics_push_group(g);
  t_jsurface *group = jgraphics_get_group_target(g);
  EXPECT_NE(group, jgraphics_get_target(g));
  EXPECT_EQ(jgraphics_image_surface_get_width(group), 200);
  EXPECT_EQ(jgraphics_image_surface_get_height(group), 100);
  // Popping hands the surface to the caller, who must destroy it, and drawing goes back to the
  // context's own target.
  t_jsurface *popped = jgraphics_pop_group_surface(g);
  EXPECT_EQ(popped, group);
  EXPECT_EQ(jgraphics_get_group_target(g), jgraphics_get_target(g));
  jgraphics_surface_destroy(popped);
  jgraphics_destroy(g);

  Context c;
  // Without a target there is no size to follow, so the group falls back to one pixel by one.
  jgraphics_push_group(c.g);
  EXPECT_EQ(jgraphics_image_surface_get_width(jgraphics_get_group_target(c.g)), 1);
  EXPECT_EQ(jgraphics_image_surface_get_height(jgraphics_get_group_target(c.g)), 1);
  t_jpattern *p = jgraphics_pop_group(c.g);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(jgraphics_pattern_get_type(p), JGRAPHICS_PATTERN_SURFACE);
  jgraphics_pattern_destroy(p);
}

TEST(ContextReferences, TargetLivesWhileTheContextDoes) {
  t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, 4, 4);
  t_jgraphics *g = jgraphics_create(s);
  // The context holds the surface twice, once as its target and once through its state, on top of
  // the creator's reference.
  EXPECT_EQ(s->refcount, 3);  // creator, target and state
  EXPECT_EQ(jgraphics_reference(g), g);
  // This only undoes the extra reference taken above, so g remains valid and its count can be
  // read.
  jgraphics_destroy(g);
  EXPECT_EQ(g->refcount, 1);
  // The creator lets go, but the context's two references keep s alive for the checks below. After
  // the last destroy neither pointer may be used.
  jgraphics_surface_destroy(s);
  EXPECT_EQ(jgraphics_get_target(g), s);
  EXPECT_EQ(s->refcount, 2);
  jgraphics_destroy(g);
}

TEST(ContextRect, HelpersTable) {
  // Covers x from 10 up to 40 and y from 20 up to 60. The left and top edges belong to it, the
  // right and bottom ones do not.
  t_rect r = {10, 20, 30, 40};
  struct Pt {
    double x, y;
    t_qor_int in;
  } points[] = {{10, 20, 1}, {39.999, 59.999, 1}, {40, 30, 0}, {20, 60, 0}, {9.999, 30, 0}};
  for (const Pt &p : points) EXPECT_EQ(jgraphics_ptinrect(p.x, p.y, r), p.in) << p.x << "," << p.y;

  // These two helpers answer -1 for true, unlike the point test's 1, so callers should test for
  // nonzero. Containment asks whether a holds b.
  struct Pair {
    t_rect a, b;
    t_qor_int intersects, contains;
  } pairs[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, -1, 0},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, 0, 0},      // touching edges do not overlap
      {{0, 0, 0, 10}, {-5, 0, 10, 10}, 0, 0},     // a zero-width first rectangle never intersects
      {{0, 0, 10, 10}, {0, 0, 10, 10}, -1, -1},   // edges may touch for containment
      {{0, 0, 10, 10}, {2, 2, 3, 3}, -1, -1},
  };
  for (const Pair &p : pairs) {
    EXPECT_EQ(jgraphics_rectintersectsrect(&p.a, &p.b), p.intersects);
    EXPECT_EQ(jgraphics_rectcontainsrect(&p.a, &p.b), p.contains);
  }
  // Halves go to the even neighbour, so 2.5 goes down while 3.5 goes up.
  EXPECT_EQ(jgraphics_round(2.5), 2);
  EXPECT_EQ(jgraphics_round(3.5), 4);
  EXPECT_EQ(jgraphics_round(-2.5), -2);
  juce::Rectangle<int> jr(1, 2, 3, 4), back;
  t_rect out;
  rect_from_juce_rectangle(&jr, &out);
  EXPECT_EQ(out.width, 3);
  // Each field is cut on its own, not the edges: the bottom edge 2.9 + 4.2 = 7.1 becomes 2 + 4 =
  // 6.
  t_rect neg = {-1.7, 2.9, 3.9, 4.2};
  juce_rectangle_from_rect(&neg, &back);
  EXPECT_EQ(back, juce::Rectangle<int>(-1, 2, 3, 4));  // toward zero
}

TEST(ContextFaults, SingularAndZeroScaleMatricesDrawNothingNonFinite) {
  juce::Image image = graphics_test::draw_api(20, 20, 1, [](t_jgraphics *g) {
    jgraphics_scale(g, 0, 0);  // the inverse becomes infinite
    jgraphics_arc(g, 10, 10, 5, 0, 3);
    jgraphics_rel_line_to(g, 4, 4);
    jgraphics_fill(g);
    t_jmatrix nan = {NAN, 0, 0, 1, 0, 0};
    jgraphics_set_matrix(g, &nan);
    jgraphics_rectangle(g, 0, 0, 10, 10);
    jgraphics_ellipse(g, 0, 0, 10, 10);
    jgraphics_fill(g);
    jgraphics_rectangle_fill_fast(g, 0, 0, 10, 10);
    jgraphics_line_draw_fast(g, 0, 0, 10, 10, 1);
    jgraphics_show_text(g, "x");
    // Clears the NaN matrix, so that the bad values that follow come from the coordinates alone.
    jgraphics_identity_matrix(g);
    jgraphics_move_to(g, INFINITY, 0);
    jgraphics_line_to(g, 5, NAN);
    // Checked before the stroke, because an unpainted picture alone would not show that the stored
    // path stayed finite.
    EXPECT_TRUE(g->path.getBounds().isFinite());
    jgraphics_stroke(g);
  });
  EXPECT_EQ(graphics_test::painted_pixels(image), 0);
}

}  // namespace
