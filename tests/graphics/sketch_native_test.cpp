// Native images: layout, pixel conversions, channel and block operations, and
// offscreen contexts made current over them.
#include <GL/gl.h>

#include "graphics/sketch_native.h"
#include "kernel_fixture.h"
#include "sketch_fixture.h"

namespace {

// Owns a native image. Rows are rowstride bytes apart, which can exceed width * 4, so pixels must
// be reached through the stride.
struct Image {
  t_sketch_native_image *p;
  Image(int w, int h) : p(sketch_native_image_new(w, h)) {}
  ~Image() { sketch_native_image_free(p); }
  unsigned char *at(int x, int y) { return p->data + y * p->rowstride + x * 4; }
};

TEST(SketchNativeImage, RowStrideIsPaddedToSixteenBytes) {
  const struct {
    int w, h, stride;
  } cases[] = {{10, 3, 48}, {1, 1, 16}, {4, 2, 16}, {5, 1, 32}};
  for (const auto &c : cases) {
    Image im(c.w, c.h);
    ASSERT_TRUE(im.p);
    EXPECT_EQ(sketch_native_image_getrowstride(im.p), c.stride) << c.w;
    EXPECT_EQ(sketch_native_image_getwidth(im.p), c.w);
    EXPECT_EQ(sketch_native_image_getheight(im.p), c.h);
  }
  // A null image is answered with -1 or a null pointer.
  EXPECT_EQ(sketch_native_image_getwidth(nullptr), -1);
  EXPECT_EQ(sketch_native_image_getdata(nullptr), nullptr);
}

TEST(SketchNativeImage, HugeAndEmptySizesAreRefused) {
  EXPECT_EQ(sketch_native_image_new(0, 5), nullptr);
  EXPECT_EQ(sketch_native_image_new(5, -1), nullptr);
  EXPECT_EQ(sketch_native_image_new(0x7fffffff, 0x7fffffff), nullptr);
  // At 4 bytes a pixel, one row would take 2^31 bytes, one more than a signed 32-bit integer
  // holds.
  EXPECT_EQ(sketch_native_image_new(1 << 29, 2), nullptr);
  EXPECT_EQ(sketch_native_image_new(SKETCH_IMAGE_MAX_SIDE + 1, 1), nullptr);
  // The side limit applies to height as well as width.
  EXPECT_EQ(sketch_native_image_new(SKETCH_IMAGE_MAX_SIDE, SKETCH_IMAGE_MAX_SIDE + 1), nullptr);
}

TEST(SketchNativeImage, PixelsAreStoredBlueGreenRedAlpha) {
  Image im(3, 2);
  ASSERT_EQ(sketch_native_image_setpixelfloat(im.p, 0, 0, 1, 0.5f, 0.25f, 1), 0);
  // Floats are scaled by 255 and truncated: 0.25 gives 63.75, stored as 63, and 0.5 gives 127.
  // Reading back therefore returns 63 / 255 = 0.247, not 0.25.
  EXPECT_EQ(im.at(0, 0)[0], 63);
  EXPECT_EQ(im.at(0, 0)[1], 127);
  EXPECT_EQ(im.at(0, 0)[2], 255);
  EXPECT_EQ(im.at(0, 0)[3], 255);
  float r, g, b, a;
  ASSERT_EQ(sketch_native_image_getpixelfloat(im.p, 0, 0, &r, &g, &b, &a), 0);
  EXPECT_NEAR(r, 1, 1e-6);
  EXPECT_NEAR(g, 0.498, 1e-3);
  EXPECT_NEAR(b, 0.247, 1e-3);
  EXPECT_NEAR(a, 1, 1e-6);
  // Values outside 0 to 1 are clamped, so 1.5 is stored as 255 and -0.2 as 0.
  sketch_native_image_setpixelfloat(im.p, 1, 1, 1.5f, -0.2f, 0, 0);
  EXPECT_EQ(im.at(1, 1)[2], 255);
  EXPECT_EQ(im.at(1, 1)[1], 0);
  // A marker value: a read outside the image must fail without touching its outputs. Column 3 is
  // the first one past a width of 3.
  r = 7;
  EXPECT_EQ(sketch_native_image_getpixelfloat(im.p, 3, 0, &r, &g, &b, &a), -1);
  EXPECT_EQ(r, 7);
  EXPECT_EQ(sketch_native_image_setpixelfloat(im.p, -1, 0, 0, 0, 0, 0), -1);
}

TEST(SketchNativeImage, ChannelNamesAndClears) {
  // The number returned is the channel's byte offset within a pixel. Names are case-sensitive, so
  // "Red" is unknown.
  EXPECT_EQ(sketch_native_image_channel_sym2int(gensym("red")), 2);
  EXPECT_EQ(sketch_native_image_channel_sym2int(gensym("green")), 1);
  EXPECT_EQ(sketch_native_image_channel_sym2int(gensym("blue")), 0);
  EXPECT_EQ(sketch_native_image_channel_sym2int(gensym("alpha")), 3);
  EXPECT_EQ(sketch_native_image_channel_sym2int(gensym("Red")), -1);
  Image im(2, 2);
  sketch_native_image_clearchar(im.p, 1, 2, 3, 4);
  // The arguments come as red, green, blue, alpha but are stored with blue first, so byte 0 holds
  // the 3.
  EXPECT_EQ(im.at(1, 1)[0], 3);
  EXPECT_EQ(im.at(1, 1)[3], 4);
  EXPECT_EQ(sketch_native_image_clearchannelchar(im.p, 4, 9), -1);
  EXPECT_EQ(sketch_native_image_clearchannelfloat(im.p, 2, 1.0f), 0);
  EXPECT_EQ(im.at(0, 1)[2], 255);
  EXPECT_EQ(im.at(0, 1)[1], 2);
}

TEST(SketchNativeImage, FlipMirrorsRowsAndColumns) {
  Image narrow(1, 3), wide(3, 3);
  for (int y = 0; y < 3; ++y) {
    narrow.at(0, y)[0] = (unsigned char)y;
    // Each value names its origin, with the row in the tens and the column in the units, so 21 is
    // row 2, column 1.
    for (int x = 0; x < 3; ++x) wide.at(x, y)[0] = (unsigned char)(10 * y + x);
  }
  // The second argument mirrors columns and the third mirrors rows. A single column is its own
  // mirror image, so nothing changes.
  sketch_native_image_flip(narrow.p, 1, 0);
  EXPECT_EQ(narrow.at(0, 0)[0], 0);
  sketch_native_image_flip(wide.p, 0, 1);
  EXPECT_EQ(wide.at(1, 0)[0], 21);
  EXPECT_EQ(wide.at(1, 1)[0], 11);
  EXPECT_EQ(wide.at(1, 2)[0], 1);
  sketch_native_image_flip(wide.p, 1, 0);
  // Both flips have now been applied, so the corner holds 22 from the opposite corner.
  EXPECT_EQ(wide.at(0, 0)[0], 22);
  EXPECT_EQ(sketch_native_image_flip(nullptr, 1, 1), -1);
}

TEST(SketchNativeImage, SwapXYTransposes) {
  // The destination must have the source's sides exchanged: 3 by 2 goes into 2 by 3.
  Image src(3, 2), dst(2, 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) src.at(x, y)[1] = (unsigned char)(10 * y + x);
  ASSERT_EQ(sketch_native_image_swapxy(dst.p, src.p), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(dst.at(x, y)[1], 10 * x + y);
}

TEST(SketchNativeImage, AdjustChannelScalesAndOffsets) {
  Image im(2, 1);
  im.at(0, 0)[2] = 200;
  im.at(1, 0)[2] = 255;
  ASSERT_EQ(sketch_native_image_adjustchannel(im.p, 2, 0.5, 0.1), 0);
  // The scale 0.5 turns 200 into 100 and the offset 0.1 adds 25. For 255 the product is cut to
  // 127, which gives 152.
  EXPECT_EQ(im.at(0, 0)[2], 125);
  EXPECT_EQ(im.at(1, 0)[2], 152);
  // 125 * 4 + 127 = 627 is clamped to 255.
  sketch_native_image_adjustchannel(im.p, 2, 4, 0.5);
  EXPECT_EQ(im.at(0, 0)[2], 255);
  EXPECT_EQ(sketch_native_image_adjustchannel(im.p, -1, 1, 0), -1);
}

TEST(SketchNativeImage, CopyChannelCopiesInvertsAndBlends) {
  Image src(2, 2), dst(3, 1);
  sketch_native_image_clearchar(src.p, 200, 0, 0, 0);
  sketch_native_image_clearchar(dst.p, 0, 0, 100, 0);
  // The destination channel comes before the source channel: red 200 is written to blue. Only the
  // 2 by 1 block common to both images is touched.
  ASSERT_EQ(sketch_native_image_copychannel(dst.p, src.p, 0, 0, 2, 1), 0);
  EXPECT_EQ(dst.at(0, 0)[0], 200);
  EXPECT_EQ(dst.at(2, 0)[0], 100);  // outside the common block
  sketch_native_image_copychannel(dst.p, src.p, SKETCH_CHANNEL_INVERT, 1, 2, 1);
  // Inverting gives 255 - 200 = 55.
  EXPECT_EQ(dst.at(1, 0)[1], 55);
  sketch_native_image_copychannel(dst.p, src.p, SKETCH_COPY_BLEND, 3, 2, 0.5);
  // Half of 200 blended over 0 is 100.
  EXPECT_EQ(dst.at(0, 0)[3], 100);
  EXPECT_EQ(sketch_native_image_copychannel(dst.p, nullptr, 0, 0, 0, 1), -1);
  EXPECT_EQ(sketch_native_image_copychannel(dst.p, src.p, 0, 5, 0, 1), -1);
}

TEST(SketchNativeImage, CopyPixelsClipsANegativeDestination) {
  Image src(10, 1), dst(10, 1);
  for (int x = 0; x < 10; ++x) src.at(x, 0)[0] = (unsigned char)x;
  sketch_native_image_clearchar(dst.p, 0, 0, 99, 0);
  // A destination of -5 drops the first five source columns, so column x receives source column 5
  // + x. Columns 5 to 9 get nothing and keep 99.
  ASSERT_EQ(sketch_native_image_copypixels(dst.p, src.p, 0, -5, 0, 0, 0, 0, 0, 0, 0, 1), 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(dst.at(x, 0)[0], 5 + x);
  EXPECT_EQ(dst.at(5, 0)[0], 99);
  // A block wholly past the right edge copies nothing and still counts as success.
  EXPECT_EQ(sketch_native_image_copypixels(dst.p, src.p, 0, 11, 0, 0, 0, 0, 0, 0, 0, 1), 0);
  EXPECT_EQ(sketch_native_image_copypixels(nullptr, src.p, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), -1);
}

TEST(SketchNativeImage, CopyPixelsScalesBetweenSingleAndDoubleSize) {
  Image small(2, 2), big(4, 4);
  sketch_native_image_clearchar(big.p, 0, 0, 0, 10);
  sketch_native_image_clearchar(small.p, 0, 0, 0, 255);
  sketch_native_image_setpixelfloat(small.p, 1, 0, 1, 0, 0, 1);
  // A blend at full opacity and full source alpha replaces the colour and
  // keeps the destination alpha.
  ASSERT_EQ(sketch_native_image_copypixels(big.p, small.p, SKETCH_COPY_DEST_DOUBLE | SKETCH_COPY_BLEND, 0, 0, 0, 0, 0, 0,
                                           0, 0, 1),
            0);
  // In double size each small pixel covers a 2 by 2 block, so pixel (1, 0) lands on columns 2 to 3
  // of rows 0 to 1.
  for (int y = 0; y < 2; ++y)
    for (int x = 2; x < 4; ++x) {
      EXPECT_EQ(big.at(x, y)[2], 255);
      EXPECT_EQ(big.at(x, y)[3], 10);
    }
  EXPECT_EQ(big.at(1, 1)[2], 0);
  Image back(2, 2);
  // Going back, each 2 by 2 block yields one pixel. The blocks are uniform, so the result does not
  // depend on how their four pixels are combined.
  sketch_native_image_copypixels(back.p, big.p, SKETCH_COPY_SOURCE_DOUBLE, 0, 0, 0, 0, 0, 0, 0, 0, 1);
  EXPECT_EQ(back.at(1, 0)[2], 255);
  EXPECT_EQ(back.at(0, 1)[2], 0);
  // Ignoring the source alpha, a copy writes the opacity as alpha.
  sketch_native_image_copypixels(back.p, small.p, SKETCH_COPY_IGNORE_ALPHA, 0, 0, 0, 0, 0, 0, 0, 0, 0.5);
  // 0.5 * 255 is cut to 127, although the source alpha is 255.
  EXPECT_EQ(back.at(0, 0)[3], 127);
}

TEST(SketchContext, RendersIntoTheImageTopRowFirst) {
  // Clears older lines so that the message for the null target is the last one.
  sketch_test::console_lines();
  EXPECT_EQ(sketch_create_context(nullptr, nullptr), nullptr);
  auto lines = sketch_test::console_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "sketch_create_context: NULL target");

  Image im(8, 4);
  t_sketch_context_options options = {SKETCH_CONTEXT_DEPTH, 0, -1};
  t_sketch_context *ctx = sketch_create_context(im.p, &options);
  ASSERT_TRUE(ctx);
  // Creating a context also makes it current, so the GL calls below need no further set-up.
  EXPECT_EQ(sketch_getcontext_sys(), ctx);
  GLint depthbits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthbits);
  EXPECT_GE(depthbits, 16);
  // The bottom window row is the last memory row.
  glViewport(0, 0, 8, 4);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 8, 1);
  glClearColor(1, 0, 0, 1);
  // The scissor limits this clear to window row 0, the bottom one, which is memory row 3 of 4.
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  // Rendering must be finished before the image bytes are read directly.
  glFinish();
  EXPECT_EQ(im.at(0, 3)[2], 255);
  EXPECT_EQ(im.at(0, 0)[0], 255);
  // Pixels written from outside survive the next drawing once handed back.
  sketch_native_image_setpixelfloat(im.p, 0, 0, 0, 1, 0, 1);
  // Tells the context that the image memory was changed from outside. The next clear then touches
  // only window pixel (7, 0), so the green written at memory (0, 0) has to survive it.
  sketch_context_sync(ctx);
  glEnable(GL_SCISSOR_TEST);
  glScissor(7, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glFinish();
  EXPECT_EQ(im.at(0, 0)[1], 255);
  EXPECT_EQ(im.at(7, 3)[2], 255);
  // The context renders into im's memory, so it is destroyed while im still exists. Destroying the
  // current context leaves none current.
  EXPECT_EQ(sketch_destroy_context(ctx), 1);
  EXPECT_EQ(sketch_getcontext_sys(), nullptr);
  // Destroying or selecting null counts as success.
  EXPECT_EQ(sketch_destroy_context(nullptr), 1);
  EXPECT_EQ(sketch_setcontext_sys(nullptr), 1);
}

}  // namespace
