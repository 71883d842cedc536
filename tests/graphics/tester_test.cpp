// The graphics test box: its thirty snippets painted headless through a fake
// view and compared with the committed pictures (QOR_WRITE_TESTER_IMAGES=1
// writes them instead), and its messages.
#include <stdlib.h>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/atom_build.h"
#include "core/console_capture.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/jgraphics_tester.h"
#include "graphics_fixture.h"
#include "kernel_fixture.h"
#include "patcher/jpatcher.h"
#include "graphics/patcherview_services.h"

#ifndef QOR_TESTER_FIXTURES
#error QOR_TESTER_FIXTURES names the folder of the committed pictures
#endif

namespace {

using atom_build::F;
using atom_build::S;

// Each test gets its own patcher, tester box and fake view, so a chosen snippet, pattern or scale
// setting does not carry over to the next test.
class Tester : public ::testing::Test {
 protected:
  void SetUp() override {
    // Text is drawn in the fallback face when "Arial" is missing, and other
    // tests change it: the pictures are made with this one.
    jfont_set_juce_fallback_fontname("DejaVu Sans");
    jpatcher_api_init();
    p_ = jpatcher_new(gensym("jpatcher"), 0, nullptr);
    // The box rectangle has the size of the image made in paint(), so it fills the picture and box
    // coordinates equal pixel coordinates.
    t_dictionary *d = dictionary_fromtext("@patching_rect 0 0 128 128");
    t_atom a[2];
    atom_setobj(&a[0], p_);
    atom_setobj(&a[1], d);
    x_ = (t_jgraphics_tester *)object_new_typed(gensym("box"), gensym("jgraphics_tester"), 2, a);
    object_free(d);
    // The class is static so that it is made once per process and not again for every test. Its
    // objects hold just a t_object header: the drawing context reaches them through
    // patcherview_set_jgraphics.
    static t_class *viewclass = class_new("tester_fakeview", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    view_ = (t_object *)object_alloc(viewclass);
    console_capture::console_lines();
  }
  void TearDown() override {
    object_free(view_);
    object_free(p_);
    console_capture::console_lines();
  }

  // The image starts fully transparent, so a pixel that no drawing touched keeps alpha 0. The
  // context is attached to the view for the one paint call and detached before it is destroyed,
  // which leaves the view no pointer to a dead context.
  juce::Image paint() {
    juce::Image image(juce::Image::ARGB, 128, 128, true);
    t_jsurface *s = jgraphics_image_surface_create_from_juce_image(image);
    t_jgraphics *g = jgraphics_create(s);
    patcherview_set_jgraphics(view_, g);
    object_method(x_, gensym("paint"), view_);
    patcherview_set_jgraphics(view_, nullptr);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
    return image;
  }
  void msg(const char *sel, std::vector<t_atom> av) {
    object_method_typed(x_, gensym(sel), (t_qor_int)av.size(), av.data(), nullptr);
  }

  t_jpatcher *p_ = nullptr;
  t_jgraphics_tester *x_ = nullptr;
  t_object *view_ = nullptr;
};

TEST_F(Tester, ThirtySnippetsMatchTheirPictures) {
  ASSERT_TRUE(x_);
  const bool write = getenv("QOR_WRITE_TESTER_IMAGES") != nullptr;
  for (int n = 0; n < JGRAPHICS_TESTER_SNIPPETS; ++n) {
    SCOPED_TRACE(n);
    // The index travels as a pointer-sized untyped argument, hence the cast through intptr_t.
    object_method(x_, gensym("int"), (void *)(intptr_t)n);
    EXPECT_EQ(x_->j_paint, jgraphics_tester_snippet(n));
    const juce::Image im = paint();
    char name[64];
    snprintf(name, sizeof name, "snippet_%02d.png", n);
    juce::File file = juce::File(QOR_TESTER_FIXTURES).getChildFile(name);
    if (write) {
      // A JUCE file stream opened on an existing file starts at its end, so without the delete the
      // new PNG would be appended to the old one.
      file.deleteFile();
      juce::FileOutputStream out(file);
      ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(im, out));
      continue;
    }
    ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
    // Both images must be ARGB before pixels are compared, whatever format the PNG loads as. The
    // limit below is 16384 / 50, so 327 differing pixels still pass.
    const juce::Image want = juce::ImageFileFormat::loadFrom(file).convertedToFormat(juce::Image::ARGB);
    // Text and antialiased edges may move with font and library versions.
    EXPECT_LE(graphics_test::pixels_apart(im, want, 24), 128 * 128 / 50) << name;
  }
}

TEST_F(Tester, SnippetChoiceAndPaintMethod) {
  object_method(x_, gensym("int"), (void *)7);
  // Valid indexes run from 0 to 29; 30 and -1 lie just outside each end and must leave snippet 7
  // chosen.
  for (t_qor_int n : {30, -1}) {
    object_method(x_, gensym("int"), (void *)(intptr_t)n);
    EXPECT_EQ(x_->j_paint, jgraphics_tester_snippet(7));
  }
  object_method(x_, gensym("paintmeth"), gensym("rectangle"));
  EXPECT_EQ(x_->j_paint, jgraphics_tester_snippet(0));
  // Unlike an index out of range, an unknown name clears the choice.
  object_method(x_, gensym("paintmeth"), gensym("circle"));
  EXPECT_EQ(x_->j_paint, nullptr);
  EXPECT_EQ(graphics_test::painted_pixels(paint()), 0);  // only the background, and there is none
}

TEST_F(Tester, SolidAndGradientBackgrounds) {
  msg("setpattern", {F(1)});
  juce::Image red = paint();
  EXPECT_EQ(red.getPixelAt(5, 5), juce::Colour(0xffff0000));
  EXPECT_EQ(red.getPixelAt(120, 120), juce::Colour(0xffff0000));
  // Choosing a gradient drops the solid pattern at once, and j_pattern stays null until there are
  // two stops.
  msg("setpattern", {S("linear"), F(0), F(0), F(128), F(0)});
  EXPECT_EQ(x_->j_pattern, nullptr);
  msg("addcolorstop", {F(0), F(0), F(0), F(1)});
  EXPECT_EQ(x_->j_pattern, nullptr);  // one stop: no gradient
  // A stop is an offset followed by red, green and blue: here blue at 0 and yellow at 1. At x = 4
  // blue is still about 247 of 255, and at x = 124 red has risen to about 247.
  msg("addcolorstop", {F(1), F(1), F(1), F(0)});
  ASSERT_TRUE(x_->j_pattern);
  juce::Image gradient = paint();
  EXPECT_GT(gradient.getPixelAt(4, 64).getBlue(), 200);
  EXPECT_GT(gradient.getPixelAt(124, 64).getRed(), 200);
  object_method(x_, gensym("clearcolorstops"));
  EXPECT_EQ(x_->j_pattern, nullptr);
  msg("setpattern", {S("image")});
  EXPECT_EQ(x_->j_pattern, nullptr);
}

TEST_F(Tester, AutoscaleHandsSnippetsOneByOne) {
  // A lambda converts to the plain function pointer in j_paint only if it captures nothing, so the
  // sizes go to static storage.
  static double seen[2];
  x_->j_paint = [](t_jgraphics *, double w, double h) {
    seen[0] = w;
    seen[1] = h;
  };
  paint();
  EXPECT_EQ(seen[0], 128);
  object_method(x_, gensym("autoscale"), (void *)1);
  paint();
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[1], 1);
}

}  // namespace
