// Colours, colour attributes, the colour transform, sources and patterns;
// gradient, image and group pictures compared with the toolkit's own.
#include <math.h>
#include <stddef.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics_private.h"
#include "graphics_fixture.h"
#include "kernel_fixture.h"

namespace {

using graphics_test::draw_api;
using graphics_test::draw_internal;
using graphics_test::draw_juce;
using graphics_test::pixels_apart;

// Channels are limited to 0..1, multiplied by 255 and rounded, ties going to the even number. The
// third case shows this with 0.5, 1.5 and 2.5, which give 0, 2 and 2; its NaN alpha becomes 0.
TEST(Colour, ToolkitChannelsClampAndRoundTiesToEven) {
  struct Case {
    double r, g, b, a;
    juce::uint8 R, G, B, A;
  } cases[] = {
      {-0.5, 0.5, -0.2, 2, 0, 128, 0, 255},  // 127.5 goes to the even 128
      {1, 0, 0.50196, 1, 255, 0, 128, 255},
      {0.5 / 255, 1.5 / 255, 2.5 / 255, NAN, 0, 2, 2, 0},
  };
  for (const Case &k : cases) {
    juce::Colour c = juce_color_from_doubles(k.r, k.g, k.b, k.a);
    EXPECT_EQ(c.getRed(), k.R);
    EXPECT_EQ(c.getGreen(), k.G);
    EXPECT_EQ(c.getBlue(), k.B);
    EXPECT_EQ(c.getAlpha(), k.A);
  }
  t_jrgba back = jrgba_from_juce_color(juce::Colour((juce::uint8)255, (juce::uint8)0, (juce::uint8)51, (juce::uint8)255));
  EXPECT_EQ(back.red, 1);
  // The factor is 1/255, so 51 comes back as 0.2.
  EXPECT_DOUBLE_EQ(back.blue, 51 * 0.00392156862745098);
}

TEST(Colour, RecordsAndAtoms) {
  t_jrgba c = {9, 9, 9, 9}, d;
  t_atom three[3];
  atom_setfloat(three, 1);
  atom_setlong(three + 1, 0);
  atom_setfloat(three + 2, 0.5);
  // Two atoms are too few for a colour: the call returns -1 and leaves the record alone, which the
  // 9 checked next shows. Three atoms are enough and give an alpha of 1, and integer atoms are
  // taken as well as floats.
  EXPECT_EQ(atoms_to_jrgba(2, three, &c), -1);
  EXPECT_EQ(c.red, 9);  // unchanged
  EXPECT_EQ(atoms_to_jrgba(3, three, &c), 0);
  EXPECT_EQ(c.alpha, 1);
  EXPECT_EQ(c.blue, 0.5);
  t_atom four[4];
  jrgba_to_atoms(&c, four);
  EXPECT_EQ(four[3].a_type, A_FLOAT);
  EXPECT_EQ(jrgba_copy(&d, &c), &d);
  // The result is 1 for equal colours and 0 otherwise, the reverse of strcmp. A null colour equals
  // nothing here and is not read.
  EXPECT_EQ(jrgba_compare(&c, &d), 1);
  EXPECT_EQ(jrgba_compare(&c, nullptr), 0);
  jrgba_set(&d, 2, -1, 0.5, 1);
  jgraphics_clip_rgba(&d);
  EXPECT_EQ(d.red, 1);
  EXPECT_EQ(d.green, 0);
}

// The object behind the attribute tests. "rgba" and "legacy" are filled by their setters, which
// write four doubles even when fewer atoms come, so each field needs room for four. "three" is a
// plain array attribute whose current length is kept in count.
struct ColourProbe {
  t_object ob;
  double rgba[4];
  double legacy[4];
  long count;
  double three[4];
};

// The static is initialised once, so the class is made and registered a single time however often
// a test asks for it.
t_class *probe_class() {
  static t_class *k = [] {
    t_class *c = class_new("jgraphics_colour_probe", nullptr, nullptr, sizeof(ColourProbe), nullptr, 0);
    // The offset names the first of the four doubles; the custom setter fills in the rest.
    class_addattr(c, attr_offset_new("rgba", gensym("float64"), 0, nullptr, QOR_METHOD(jgraphics_attr_setrgba),
                                     offsetof(ColourProbe, rgba)));
    class_addattr(c, attr_offset_new("legacy", gensym("float64"), 0, nullptr, QOR_METHOD(jgraphics_attr_setrgb_alias),
                                     offsetof(ColourProbe, legacy)));
    // With no setter of its own, this attribute stores as many values as it is given, up to 4, and
    // records their number in count.
    class_addattr(c, attr_offset_array_new("three", gensym("float64"), 4, 0, nullptr, nullptr,
                                           offsetof(ColourProbe, count), offsetof(ColourProbe, three)));
    class_register(gensym("nobox"), c);
    return c;
  }();
  return k;
}

TEST(Colour, AttributeSetters) {
  ColourProbe *x = (ColourProbe *)object_alloc(probe_class());
  ASSERT_NE(x, nullptr);
  t_atom av[3];
  atom_setfloat(av, 0.25);
  atom_setfloat(av + 1, 0.5);
  // Two values set red and green; the missing blue becomes 0 and the missing alpha 1, so a short
  // list still gives an opaque colour.
  EXPECT_EQ(object_attr_setvalueof(x, gensym("rgba"), 2, av), QOR_ERR_NONE);
  EXPECT_EQ(x->rgba[0], 0.25);
  EXPECT_EQ(x->rgba[2], 0);  // missing
  EXPECT_EQ(x->rgba[3], 1);
  // The legacy setter takes whole numbers on a scale of 0 to 255: 300 is limited to 1, -5 to 0,
  // and 128 becomes 128 / 255, about 0.502.
  atom_setlong(av, 300);
  atom_setlong(av + 1, -5);
  atom_setlong(av + 2, 128);
  EXPECT_EQ(object_attr_setvalueof(x, gensym("legacy"), 3, av), QOR_ERR_NONE);
  EXPECT_EQ(x->legacy[0], 1);
  EXPECT_EQ(x->legacy[1], 0);
  EXPECT_NEAR(x->legacy[2], 128 / 255.0, 1e-6);
  EXPECT_EQ(x->legacy[3], 1);

  double v[3] = {0.1, 0.2, 0.3};
  // Three values are stored, so the colour read back has no alpha of its own and gets 1. The zeros
  // put into c beforehand make sure that this 1 comes from the call.
  object_attr_setdouble_array(x, gensym("three"), 3, v);
  t_jrgba c = {0, 0, 0, 0};
  EXPECT_EQ(object_attr_getjrgba(x, gensym("three"), &c), 0);
  EXPECT_FLOAT_EQ(c.green, 0.2);
  EXPECT_EQ(c.alpha, 1);
  t_jrgba put = {0.5, 0.25, 0.125, 0.75};
  EXPECT_EQ(object_attr_setjrgba(x, gensym("three"), &put), QOR_ERR_NONE);
  // Writing a whole colour stores four values, so the array's length grows from 3 to 4.
  EXPECT_EQ(x->count, 4);
  EXPECT_EQ(x->three[3], 0.75);
  EXPECT_EQ(object_attr_getjrgba(x, gensym("nosuch"), &c), 1);
  object_free(x);
}

TEST(Source, ColourTransformAppliesToRgbaSourcesOnly) {
  t_jgraphics *g = jgraphics_create(nullptr);
  // The transform has to be in place before the source is set: alpha 1 * 0.5 = 0.5 is worked out
  // when the colour arrives. As a channel that is 127.5, which rounds to the even 128.
  jgraphics_scale_source_rgba(g, 1, 1, 1, 0.5);
  jgraphics_set_source_rgba(g, 1, 0, 0, 1);
  EXPECT_EQ(g->state->colour.getAlpha(), 128);
  EXPECT_EQ(static_cast<t_jpattern_solid *>(g->state->pattern)->alpha, 0.5);
  // An offset is added to what later colours bring, so black comes out with green 0.25.
  jgraphics_translate_source_rgba(g, 0, 0.25, 0, 0);
  jgraphics_set_source_rgb(g, 0, 0, 0);
  EXPECT_EQ(static_cast<t_jpattern_solid *>(g->state->pattern)->green, 0.25);
  t_jpattern *p = jgraphics_pattern_create_rgba(0, 0, 1, 1);
  jgraphics_set_source(g, p);
  EXPECT_EQ(static_cast<t_jpattern_solid *>(g->state->pattern)->alpha, 1);  // patterns are not transformed
  // One reference belongs to this test and one to the drawing state. Setting a null source gives
  // up the state's reference, so the count returns to 1 and the pattern can still be destroyed
  // here.
  EXPECT_EQ(p->refcount, 2);
  jgraphics_set_source(g, nullptr);
  EXPECT_EQ(p->refcount, 1);
  EXPECT_EQ(g->state->pattern, nullptr);
  jgraphics_pattern_destroy(p);
  jgraphics_destroy(g);
}

// A source takes the drawing matrix of the moment it is first set. The first call records a shift
// of 5; by the second the drawing has moved to 10, but the pattern is already the source, so 5
// stays.
TEST(Source, SettingTheSameSourceAgainKeepsTheFirstSourceMatrix) {
  t_jgraphics *g = jgraphics_create(nullptr);
  t_jpattern *p = jgraphics_pattern_create_linear(0, 0, 10, 0);
  jgraphics_translate(g, 5, 0);
  jgraphics_set_source(g, p);
  jgraphics_translate(g, 5, 0);
  jgraphics_set_source(g, p);
  EXPECT_EQ(g->state->source.getTranslationX(), 5);
  jgraphics_pattern_destroy(p);
  jgraphics_destroy(g);
}

TEST(Patterns, KindsExtendsStopsAndMatrices) {
  t_jpattern *solid = jgraphics_pattern_create_rgba(2, -1, 0, 1);
  t_jpattern *linear = jgraphics_pattern_create_linear(0, 0, 1, 1);
  t_jpattern *radial = jgraphics_pattern_create_radial(0.45, 0.4, 0.1, 0.4, 0.4, 0.5);
  t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, 2, 2);
  t_jpattern *image = jgraphics_pattern_create_for_surface(s);
  EXPECT_EQ(static_cast<t_jpattern_solid *>(solid)->red, 2);  // stored unclamped
  struct Case {
    t_jpattern *p;
    // The expected numbers: type 0 is a solid colour, 1 a surface, 2 a linear and 3 a radial
    // gradient. A new gradient has extend 3 and a surface pattern 0.
    t_qor_int type, extend;
  } cases[] = {{linear, 2, 3}, {radial, 3, 3}, {image, 1, 0}, {solid, 0, jgraphics_pattern_get_extend(solid)}};
  for (const Case &k : cases) {
    EXPECT_EQ(jgraphics_pattern_get_type(k.p), k.type);
    EXPECT_EQ(jgraphics_pattern_get_extend(k.p), k.extend);
  }
  EXPECT_EQ(jgraphics_pattern_get_surface(image), s);
  EXPECT_EQ(jgraphics_pattern_get_surface(linear), nullptr);
  // The radius passes through single precision, and 0.1f widened to double differs from 0.1, so
  // the comparison needs the same conversion.
  EXPECT_EQ(static_cast<t_jpattern_gradient *>(radial)->r0, (double)0.1f);

  auto *lg = static_cast<t_jpattern_gradient *>(linear);
  // The offset 1.5 is limited to 1. Stops are kept sorted by offset whatever order they arrive in:
  // this blue one is added first and ends last, behind red and lime, which are both at 0.5.
  jgraphics_pattern_add_color_stop_rgba(linear, 1.5, 0, 0, 1, 1);
  jgraphics_pattern_add_color_stop_rgba(linear, 0.5, 1, 0, 0, 1);
  jgraphics_pattern_add_color_stop_rgba(linear, 0.5, 0, 1, 0, 1);  // after the stop of the same offset
  ASSERT_EQ(lg->gradient.getNumColours(), 3);
  EXPECT_EQ(lg->gradient.getColourPosition(2), 1.0);
  EXPECT_EQ(lg->gradient.getColour(0), juce::Colours::red);
  EXPECT_EQ(lg->gradient.getColour(1), juce::Colours::lime);
  jgraphics_pattern_add_color_stop_rgba(solid, 0.5, 1, 1, 1, 1);  // ignored

  // Stops at offset 0 (given or limited to it) are inserted like any other:
  // after the stops of the same offset, never over the first stop.
  t_jpattern *late = jgraphics_pattern_create_linear(0, 0, 1, 0);
  auto *lt = static_cast<t_jpattern_gradient *>(late);
  jgraphics_pattern_add_color_stop_rgba(late, 1, 0, 0, 1, 1);
  jgraphics_pattern_add_color_stop_rgba(late, 0, 1, 0, 0, 1);
  jgraphics_pattern_add_color_stop_rgba(late, -2, 0, 1, 0, 1);
  ASSERT_EQ(lt->gradient.getNumColours(), 3);
  EXPECT_EQ(lt->gradient.getColour(0), juce::Colours::red);
  EXPECT_EQ(lt->gradient.getColour(1), juce::Colours::lime);
  EXPECT_EQ(lt->gradient.getColour(2), juce::Colours::blue);
  EXPECT_EQ(lt->gradient.getColourPosition(2), 1.0);
  jgraphics_pattern_destroy(late);

  // A new pattern matrix operation is applied after those already there: x = 0 is moved to 10 and
  // then doubled to 20. In the other order x0 would be 10.
  jgraphics_pattern_translate(image, 10, 0);
  jgraphics_pattern_scale(image, 2, 2);
  t_jmatrix m;
  jgraphics_pattern_get_matrix(image, &m);
  EXPECT_EQ(m.x0, 20);  // the scale comes after the translation
  jgraphics_pattern_identity_matrix(image);
  jgraphics_pattern_get_matrix(image, &m);
  EXPECT_EQ(m.x0, 0);
  // The surface pattern holds its own reference to the surface beside this test's. Destroying the
  // pattern releases it, and the surface itself stays until its own destroy call.
  EXPECT_EQ(s->refcount, 2);
  for (t_jpattern *p : {solid, linear, radial, image}) jgraphics_pattern_destroy(p);
  EXPECT_EQ(s->refcount, 1);
  jgraphics_surface_destroy(s);
}

TEST(PatternPictures, GradientsMatchTheToolkitAtHalfAndFullAlpha) {
  // Draws four pictures, linear and radial at both alphas, once through the API and once with the
  // toolkit directly.
  for (bool radial : {false, true}) {
    for (double alpha : {0.5, 1.0}) {
      auto api = draw_api(80, 60, 1, [&](t_jgraphics *g) {
        t_jpattern *p = radial ? jgraphics_pattern_create_radial(40, 30, 0, 70, 30, 30)
                               : jgraphics_pattern_create_linear(10, 0, 70, 0);
        jgraphics_pattern_add_color_stop_rgba(p, 0, 1, 0, 0, 1);
        jgraphics_pattern_add_color_stop_rgba(p, 1, 0, 0, 1, 1);
        jgraphics_set_source(g, p);
        // The drawing state took its own reference when the source was set, so the pattern can be
        // given up before the fill that uses it.
        jgraphics_pattern_destroy(p);
        jgraphics_rectangle(g, 0, 0, 80, 60);
        jgraphics_fill_with_alpha(g, alpha);
      });
      auto direct = draw_juce(80, 60, [&](juce::Graphics &g) {
        // The radial gradient runs from its centre at (40, 30) to the point (70, 30), a distance
        // of 30, which matches the pattern's outer radius.
        juce::ColourGradient grad(juce::Colours::red, radial ? 40.0f : 10.0f, radial ? 30.0f : 0.0f,
                                  juce::Colours::blue, 70, radial ? 30.0f : 0.0f, radial);
        juce::FillType f(grad);
        f.setOpacity((float)alpha);
        g.setFillType(f);
        g.fillRect(0, 0, 80, 60);
      });
      EXPECT_EQ(pixels_apart(api, direct, 2), 0) << "radial " << radial << " alpha " << alpha;
      // Both stops are opaque, so the alpha of the picture comes from the fill alone: 127.5 or
      // 255, within 1 for rounding.
      EXPECT_NEAR(api.getPixelAt(40, 30).getAlpha(), alpha * 255, 1);
    }
  }
}

TEST(PatternPictures, RadialGradientCentredOnItsFirstPoint) {
  auto api = draw_api(100, 100, 1, [](t_jgraphics *g) {
    jgraphics_scale(g, 100, 100);
    // Scaled by 100, the two points lie at (45, 40) and (40, 40). Their distance of 5 pixels sets
    // the reach of the gradient, not the radii of 10 and 50, so a pixel 6 to the right of the
    // centre is already dark.
    t_jpattern *p = jgraphics_pattern_create_radial(0.45, 0.4, 0.1, 0.4, 0.4, 0.5);
    jgraphics_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 1);
    jgraphics_set_source(g, p);
    jgraphics_pattern_destroy(p);
    jgraphics_paint(g);
  });
  EXPECT_GT(api.getPixelAt(45, 40).getRed(), 200);  // the centre
  EXPECT_LT(api.getPixelAt(51, 40).getRed(), 30);   // past the last stop, 5 pixels away
  EXPECT_LT(api.getPixelAt(80, 80).getRed(), 5);
}

TEST(PatternPictures, SurfaceSourceLandsAtItsUserPointAndRepeats) {
  t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, 4, 4);
  // One red pixel in the corner of an otherwise clear 4 by 4 surface marks where each tile begins.
  // With the source placed at (10, 20), the next tile along the diagonal starts at (14, 24).
  jgraphics_image_surface_set_pixel(s, 0, 0, 1, 0, 0, 1);
  auto api = draw_api(40, 40, 1, [&](t_jgraphics *g) {
    jgraphics_set_source_surface(g, s, 10, 20);
    jgraphics_paint(g);
  });
  EXPECT_EQ(api.getPixelAt(10, 20), juce::Colours::red);
  EXPECT_EQ(api.getPixelAt(14, 24), juce::Colours::red);  // tiled
  EXPECT_EQ(api.getPixelAt(11, 20).getAlpha(), 0);
  auto direct = draw_juce(40, 40, [&](juce::Graphics &g) {
    g.setFillType(juce::FillType(s->image, juce::AffineTransform::translation(10, 20)));
    g.fillAll();
  });
  EXPECT_EQ(pixels_apart(api, direct, 0), 0);
  // At scale 2 a surface pixel covers 2 by 2 picture pixels. The toolkit's picture gets the same
  // enlargement through the fill's own transform.
  auto half = draw_api(40, 40, 2, [&](t_jgraphics *g) {
    jgraphics_set_source_surface(g, s, 0, 0);
    jgraphics_paint_with_alpha(g, 0.5);
  });
  auto half_direct = draw_juce(40, 40, [&](juce::Graphics &g) {
    juce::FillType f(s->image, juce::AffineTransform::scale(2));
    f.setOpacity(0.5f);
    g.setFillType(f);
    g.fillAll();
  });
  // Two empty pictures would also match, so something must have been painted before the comparison
  // counts.
  EXPECT_GT(graphics_test::painted_pixels(half), 0);
  EXPECT_EQ(pixels_apart(half, half_direct, 0), 0);
  jgraphics_surface_destroy(s);
}

TEST(PatternPictures, SharedCheckerboard) {
  jgraphics_init();
  auto api = draw_api(16, 16, 1, [](t_jgraphics *g) {
    jgraphics_set_source_shared(g, 0);
    jgraphics_paint(g);
  });
  // Pixels whose x + y is odd are white: 1 + 0 = 1 and 9 + 8 = 17. The last one shows the pattern
  // going on further into the picture.
  EXPECT_EQ(api.getPixelAt(0, 0), juce::Colours::black);
  EXPECT_EQ(api.getPixelAt(1, 0), juce::Colours::white);
  EXPECT_EQ(api.getPixelAt(9, 8), juce::Colours::white);
}

TEST(PatternPictures, GroupsPaintBackThroughTheBaseTransform) {
  auto scene = [](t_jgraphics *g) {
    // The shift set before the group applies to what is drawn inside it. Painting the finished
    // group back must not apply it, or the scale of 2, a second time.
    jgraphics_translate(g, 5, 5);
    jgraphics_push_group(g);
    jgraphics_set_source_rgba(g, 0, 0.5, 1, 1);
    jgraphics_rectangle(g, 0, 0, 20, 10);
    jgraphics_fill(g);
    jgraphics_set_source_rgba(g, 1, 0, 0, 1);
    jgraphics_rectangle(g, 10, 5, 20, 10);
    jgraphics_fill(g);
    // The group becomes the source as one finished picture, so half alpha applies once to the
    // whole. Where the rectangles overlap, red covers the blue completely and no blue shows
    // through.
    jgraphics_pop_group_to_source(g);
    jgraphics_paint_with_alpha(g, 0.5);
  };
  auto api = draw_internal(100, 80, juce::AffineTransform::scale(2), 50, 40, scene);
  auto direct = draw_juce(100, 80, [](juce::Graphics &g) {
    juce::Image layer = graphics_test::blank(100, 80);
    {
      juce::Graphics lg(layer);
      // The shift comes first and is then doubled, so the layer's origin lands at pixel (10, 10),
      // as in the scene with its base scale of 2.
      lg.addTransform(juce::AffineTransform::translation(5, 5).scaled(2));
      lg.setColour(juce_color_from_doubles(0, 0.5, 1, 1));
      lg.fillRect(0, 0, 20, 10);
      lg.setColour(juce::Colours::red);
      lg.fillRect(10, 5, 20, 10);
    }
    g.setOpacity(0.5f);
    g.drawImageAt(layer, 0, 0);
  });
  // The rectangles cover 200 units each and share 50, which leaves 350, or 1400 pixels at scale 2.
  // A bound of 1000 therefore rules out a missing rectangle.
  EXPECT_GT(graphics_test::painted_pixels(api), 1000);
  EXPECT_EQ(pixels_apart(api, direct, 2), 0);
}

}  // namespace

namespace {

// A stop at 0 added after others keeps them (the toolkit would replace its
// first stop by it).
TEST(GradientStops, AnyOrderOfOffsets) {
  for (bool reversed : {false, true}) {
    juce::Image im = graphics_test::draw_api(16, 128, 1, [&](t_jgraphics *g) {
      // Makes the unit square fill the picture, so a gradient from y = 0 to y = 1 runs over all
      // 128 rows.
      jgraphics_scale(g, 16, 128);
      t_jpattern *p = jgraphics_pattern_create_linear(0, 0, 0, 1);
      // The reversed pass adds the black end first and then the white stop at 0. Both passes must
      // give the same picture, white at the top and black at the bottom.
      if (reversed) {
        jgraphics_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 1);
        jgraphics_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
      } else {
        jgraphics_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
        jgraphics_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 1);
      }
      jgraphics_rectangle(g, 0, 0, 1, 1);
      jgraphics_set_source(g, p);
      jgraphics_fill(g);
      jgraphics_pattern_destroy(p);
    });
    // The centre of row 2 is at 2.5 / 128, about 0.02, so red is near 250; row 125 is at about
    // 0.98 and near 5. The bounds of 240 and 15 leave some room for the toolkit's own steps.
    EXPECT_GT(im.getPixelAt(8, 2).getRed(), 240) << reversed;
    EXPECT_LT(im.getPixelAt(8, 125).getRed(), 15) << reversed;
  }
}

}  // namespace
