// Sketch scenes rendered offscreen and compared with their committed
// pictures within a tolerance (QOR_WRITE_SKETCH_IMAGES=1 writes them anew).
#include <functional>

#include "core/objects/attr_typed.h"
#include "graphics/sketch.h"
#include "graphics_fixture.h"
#include "kernel_fixture.h"
#include "sketch_fixture.h"

#ifndef QOR_SKETCH_FIXTURES
#error QOR_SKETCH_FIXTURES names the folder of the committed pictures
#endif

namespace {

using sketch_test::Args;
using sketch_test::send;

// Copies the sketch's offscreen into an image of its own, so the result outlives the sketch: the
// test frees the sketch before it compares. The image is made without clearing, because the two
// loops write every pixel.
juce::Image picture_of(t_object *sketch) {
  auto *n = (t_sketch_native_image *)object_method(sketch, gensym("getoffscreen"));
  juce::Image im(juce::Image::ARGB, n->width, n->height, false);
  juce::Image::BitmapData out(im, juce::Image::BitmapData::writeOnly);
  for (int y = 0; y < n->height; ++y)
    for (int x = 0; x < n->width; ++x) {
      // Rows are found by rowstride, not by width x 4. The bytes lie blue, green, red, alpha while
      // the colour takes red first, hence the order 2, 1, 0, 3.
      const unsigned char *p = n->data + y * n->rowstride + x * 4;
      out.setPixelColour(x, y, juce::Colour(p[2], p[1], p[0], p[3]));
    }
  return im;
}

// The name is both the trace label and the picture's file name without its extension, so renaming
// a scene orphans its picture.
struct Scene {
  const char *name;
  std::function<void(t_object *)> draw;
};

const Scene kScenes[] = {
    {"shapes_2d",
     [](t_object *s) {
       send(s, "glcolor", {0.9, 0.2, 0.1});
       send(s, "moveto", {-0.5, 0.4, 0});
       send(s, "circle", {0.4});
       send(s, "glcolor", {0.1, 0.3, 0.9, 0.7});
       send(s, "moveto", {0.5, 0.3, 0});
       send(s, "roundedplane", {0.15, 0.4, 0.3});
       send(s, "glcolor", {0, 0.6, 0});
       send(s, "frametri", {-0.9, -0.9, 0, -0.1, -0.9, 0, -0.5, -0.2, 0});
       send(s, "moveto", {0.5, -0.5, 0});
       // Set after the other shapes, so that only the ellipse is turned.
       send(s, "shapeorient", {0, 0, 30});
       send(s, "frameellipse", {0.4, 0.2});
     }},
    {"shapes_3d",
     [](t_object *s) {
       send(s, "default3d");
       send(s, "glcolor", {0.8, 0.5, 0.2});
       send(s, "moveto", {-0.5, 0, 0});
       send(s, "sphere", {0.4});
       send(s, "moveto", {0.5, 0, 0});
       send(s, "shapeorient", {60, 20, 0});
       send(s, "torus", {0.3, 0.1});
     }},
    {"strokes",
     [](t_object *s) {
       send(s, "beginstroke", Args().sym("basic2d"));
       send(s, "strokeparam", Args().sym("scale").add(0.08));
       send(s, "strokeparam", Args().sym("color").add(0.2).add(0.2).add(0.8));
       const double pts[][2] = {{-0.9, -0.6}, {-0.4, 0.7}, {0.1, -0.5}, {0.6, 0.6}, {0.9, 0}};
       for (int i = 0; i < 5; ++i) {
         // The scale goes from 0.08 to 0.25 before the fourth point, so the picture covers a width
         // that changes within one stroke.
         if (i == 3) send(s, "strokeparam", Args().sym("scale").add(0.25));
         send(s, "strokepoint", {pts[i][0], pts[i][1]});
       }
       send(s, "endstroke");
       send(s, "beginstroke", Args().sym("line"));
       send(s, "strokeparam", Args().sym("color").add(0.9).add(0).add(0));
       for (int i = 0; i < 5; ++i) send(s, "strokepoint", {pts[i][0], -pts[i][1], 0});
       send(s, "endstroke");
     }},
};

TEST(SketchPictures, ScenesMatchTheirPictures) {
  const bool write = getenv("QOR_WRITE_SKETCH_IMAGES") != nullptr;
  for (const Scene &scene : kScenes) {
    SCOPED_TRACE(scene.name);
    // Antialiasing is on by default and doubles each side: the picture is 192 x 128, and the limit
    // of a fiftieth lets 491 of its 24576 pixels differ.
    t_object *s = sketch_test::make("sketch", {96, 64});
    ASSERT_TRUE(s);
    scene.draw(s);
    const juce::Image im = picture_of(s);
    object_free(s);
    juce::File file = juce::File(QOR_SKETCH_FIXTURES).getChildFile(juce::String(scene.name) + ".png");
    if (write) {
      // FileOutputStream appends to a file that exists, so the old picture has to go first.
      file.deleteFile();
      juce::FileOutputStream out(file);
      ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(im, out));
      continue;
    }
    ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
    // A PNG may load without an alpha channel; converting gives both images the same format.
    const juce::Image want = juce::ImageFileFormat::loadFrom(file).convertedToFormat(juce::Image::ARGB);
    // Rasterisation rules may move edges by a pixel between renderer versions.
    EXPECT_LE(graphics_test::pixels_apart(im, want, 24), im.getWidth() * im.getHeight() / 50);
  }
}

}  // namespace
