// Image surfaces: making them, caller memory, pixels, scrolling, drawing,
// image files and their cache, PNG writing, bundle resources and SVG.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "core/objects/atom.h"
#include "core/runtime/bundle.h"
#include "core/console_capture.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/temp_folder.h"
#include "graphics/jgraphics_private.h"
#include "graphics_fixture.h"
#include "kernel_fixture.h"

namespace {

using graphics_test::draw_api;
using graphics_test::pixels_apart;

// The stream sits in a scope of its own because the block is trimmed to the bytes written only
// when the stream is destroyed; returned earlier, it could carry extra bytes.
juce::MemoryBlock png_of(const juce::Image &image) {
  juce::MemoryBlock out;
  {
    juce::MemoryOutputStream s(out, false);
    juce::PNGImageFormat().writeImageToStream(image, s);
  }
  return out;
}

// The size of the drawing a document makes; (-1, -1) when it makes none.
std::pair<double, double> svg_size(const char *doc) {
  t_jsvg *svg = jsvg_create_from_xmlstring(doc);
  // A negative size keeps "no drawing object" apart from an empty drawing, whose size is (0, 0).
  if (!svg) return {-1, -1};
  double w = 0, h = 0;
  jsvg_get_size(svg, &w, &h);
  jsvg_destroy(svg);
  return {w, h};
}

// A black picture with red in the first corner and blue in the last, so that flips and shifts
// show. It has no alpha channel, which the format checks rely on.
juce::Image rgb_picture(int w, int h) {
  juce::Image image(juce::Image::RGB, w, h, true);
  image.setPixelAt(0, 0, juce::Colours::red);
  image.setPixelAt(w - 1, h - 1, juce::Colours::blue);
  return image;
}

// Gives each test a new folder on disk, its path and the id the file functions take, and removes
// it afterwards. Tests put files in by relative path and read them back by name and id.
class SurfaceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp_folder("qor-surface-");
    ASSERT_FALSE(root_.empty());
    // Resolves symbolic links, so that the root is the real path of the folder.
    root_ = std::filesystem::canonical(root_).string();
    id_ = id_of(root_);
    // Empties the console, so that a test reading it sees only its own lines.
    console_capture::console_lines();
  }
  void TearDown() override { remove_folder(root_); }
  // Turns a full folder path into its id. A failed lookup is reported without stopping the test,
  // and the id then remains whatever the call left in it.
  static short id_of(const std::string &folder) {
    short id = 0;
    char file[QOR_FILENAME_CHARS];
    EXPECT_EQ(path_frompathname(folder.c_str(), &id, file, sizeof file), 0);
    return id;
  }
  // Makes the missing parent folders and replaces an older file of that name. The stream is a
  // temporary, so the file is closed and complete when this returns.
  void put(const std::string &rel, const void *data, size_t size) {
    std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary).write((const char *)data, (std::streamsize)size);
  }
  void put(const std::string &rel, const juce::MemoryBlock &m) { put(rel, m.getData(), m.getSize()); }
  std::string at(const std::string &rel) const { return root_ + "/" + rel; }
  std::string root_;
  short id_ = 0;
};

TEST(Surfaces, MakingAndSizes) {
  // A size of zero is raised to one pixel, while a negative one below is refused.
  t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, 0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(jgraphics_image_surface_get_width(s), 1);
  EXPECT_EQ(jgraphics_image_surface_get_height(s), 1);
  EXPECT_EQ(jgraphics_image_surface_create(0, -1, 5), nullptr);
  struct Case {
    t_qor_int format;
    juce::Image::PixelFormat want;
  } cases[] = {{0, juce::Image::ARGB}, {1, juce::Image::RGB}, {2, juce::Image::SingleChannel},
               {7, juce::Image::SingleChannel}};
  for (const Case &k : cases) {
    t_jsurface *f = jgraphics_image_surface_create(k.format, 3, 2);
    EXPECT_EQ(jgraphics_image_from_surface(f).getFormat(), k.want) << k.format;
    jgraphics_surface_destroy(f);
  }
  // Null surfaces are accepted by the query, reference and destroy calls, so cleanup code need not
  // test for them.
  EXPECT_EQ(jgraphics_image_surface_get_width(nullptr), 0);
  EXPECT_EQ(jgraphics_surface_reference(nullptr), nullptr);
  jgraphics_surface_destroy(nullptr);
  // Starts at 7 so that the 0 read back must have been written by the call.
  double x = 7, y = 7;
  jgraphics_surface_get_device_offset(s, &x, &y);
  EXPECT_EQ(x, 0);
  jgraphics_surface_destroy(s);
}

TEST(Surfaces, CallerMemoryIsReleasedOnceWhenTheLastReferenceGoes) {
  static int releases = 0;
  // Reset here because a static keeps its value when the test is run again in the same process.
  releases = 0;
  // Two rows of 8 bytes for a picture 2 pixels wide: the stride is larger than the pixels, so an
  // offset worked out from the width would miss.
  uint8_t alpha[2 * 8] = {};
  alpha[1] = 200;
  t_jsurface *s = jgraphics_image_surface_create_for_data(alpha, JGRAPHICS_PIXELS_A8, 2, 2, 8,
                                                          [](void *arg) { ++*(int *)arg; }, &releases);
  ASSERT_NE(s, nullptr);
  t_qor_int line = 0, step = 0;
  // The lock answers the caller's own memory, not a copy.
  const unsigned char *p = jgraphics_image_surface_lockpixels_readonly(s, 0, 0, 2, 2, &line, &step);
  EXPECT_EQ(p, alpha);
  EXPECT_EQ(step, 1);  // one byte per pixel
  EXPECT_EQ(line, 8);
  jgraphics_image_surface_unlockpixels_readonly(s, p);
  t_jrgba c;
  jgraphics_image_surface_get_pixel(s, 1, 0, &c);
  EXPECT_NEAR(c.alpha, 200 / 255.0, 1e-9);
  // The context holds a reference of its own, so destroying the surface next does not yet release
  // the memory and drawing can go on.
  t_jgraphics *g = jgraphics_create(s);
  jgraphics_surface_destroy(s);
  // Row 1 starts at byte 8, which is the byte checked after the fill.
  jgraphics_rectangle(g, 0, 1, 2, 1);
  jgraphics_fill(g);
  EXPECT_EQ(alpha[8], 255);  // drawn into the caller's memory
  EXPECT_EQ(releases, 0);
  // The last reference goes with the context, and only now is the release function called, once.
  jgraphics_destroy(g);
  EXPECT_EQ(releases, 1);
}

TEST(Surfaces, PremultiplyingCallerMemoryTable) {
  // Colours are scaled by alpha and rounded down a little: 255 under alpha 128 gives 127, and 200
  // under 64 gives 50. Alpha 0 clears the colour, and alpha 255 leaves it untouched.
  struct Case {
    uint8_t in[4], out[4];
  } cases[] = {
      {{255, 255, 255, 128}, {127, 127, 127, 128}},
      {{10, 20, 30, 0}, {0, 0, 0, 0}},
      {{10, 20, 30, 255}, {10, 20, 30, 255}},
      {{200, 100, 0, 64}, {50, 25, 0, 64}},
  };
  for (const Case &k : cases) {
    // The surface rewrites the memory it is given, so each case works on a copy and the table
    // keeps its input for the comparison.
    uint8_t px[4];
    memcpy(px, k.in, 4);
    t_jsurface *s = jgraphics_image_surface_create_for_data_premult(px, 0, 1, 1, 4, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(0, memcmp(px, k.out, 4)) << (int)px[0] << " " << (int)px[3];
    jgraphics_surface_destroy(s);
  }
}

TEST(Surfaces, PixelsLocksClearAndScroll) {
  t_jsurface *s = jgraphics_image_surface_create(0, 100, 100);
  // The colours come as red, green, blue, alpha and are stored premultiplied in 8 bits. Reading
  // divides by alpha again, so colours are compared within 0.01, while alpha 0.5 is exactly 128 /
  // 255.
  jgraphics_image_surface_set_pixel(s, 3, 4, 1, 0.5, 0, 0.5);
  jgraphics_image_surface_set_pixel(s, 500, 4, 1, 1, 1, 1);  // ignored
  t_jrgba c;
  jgraphics_image_surface_get_pixel(s, 3, 4, &c);
  EXPECT_NEAR(c.red, 1, 0.01);
  EXPECT_NEAR(c.green, 0.5, 0.01);
  EXPECT_NEAR(c.alpha, 128 / 255.0, 1e-9);
  // Reading outside answers a transparent pixel, not what was in the variable before.
  jgraphics_image_surface_get_pixel(s, -1, 0, &c);
  EXPECT_EQ(c.alpha, 0);
  t_qor_int line, step;
  // The pointer answered is that of the locked corner (10, 10), not of the surface's first pixel,
  // so byte 3 is the alpha there.
  unsigned char *p = jgraphics_image_surface_lockpixels(s, 10, 10, 5, 5, &line, &step);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(step, 4);
  p[3] = 255;  // pixel (10, 10) opaque black
  unsigned char *q = jgraphics_image_surface_lockpixels(s, 0, 0, 1, 1, nullptr, nullptr);  // releases the first
  jgraphics_image_surface_unlockpixels(s, q);
  jgraphics_image_surface_get_pixel(s, 10, 10, &c);
  EXPECT_EQ(c.alpha, 1);
  // Moves the contents 10 to the right, so the opaque pixel goes from (10, 10) to (20, 10). Null
  // means that the uncovered area is not wanted.
  jgraphics_image_surface_scroll(s, 0, 0, 100, 100, 10, 0, nullptr);
  jgraphics_image_surface_get_pixel(s, 20, 10, &c);
  EXPECT_EQ(c.alpha, 1);
  t_jpath *uncovered = nullptr;
  // The second scroll takes the pixel on to (30, 10), where the clear is checked below. The strip
  // of 10 columns left open at the left comes back as a path that the caller destroys.
  jgraphics_image_surface_scroll(s, 0, 0, 100, 100, 10, 0, &uncovered);
  ASSERT_NE(uncovered, nullptr);
  EXPECT_EQ(jgraphics_juce_path_from_path(uncovered)->getBounds(), juce::Rectangle<float>(0, 0, 10, 100));
  jgraphics_path_destroy(uncovered);
  jgraphics_image_surface_clear(s, 0, 0, 100, 100);
  jgraphics_image_surface_get_pixel(s, 30, 10, &c);
  EXPECT_EQ(c.alpha, 0);
  jgraphics_surface_destroy(s);
}

TEST(Surfaces, DrawingASurfaceMatchesTheToolkit) {
  juce::Image src = rgb_picture(8, 8);
  t_jsurface *s = jgraphics_image_surface_create_from_juce_image(src);
  // The context has a zoom of 2, so the target (2, 3, 16, 16) becomes (4, 6, 32, 32) in pixels.
  // The translation to (20, 1) becomes (40, 2), where the fast variant draws the image at its own
  // size, without scaling.
  auto api = draw_api(60, 60, 2, [&](t_jgraphics *g) {
    jgraphics_set_source_rgba(g, 0, 0, 0, 0.5);
    jgraphics_image_surface_draw(g, s, {0, 0, 8, 8}, {2, 3, 16, 16});
    jgraphics_translate(g, 20, 1);
    jgraphics_image_surface_draw_fast(g, s);
  });
  auto direct = graphics_test::draw_juce(60, 60, [&](juce::Graphics &g) {
    // Alpha 0.5 becomes 128 in 8 bits. The same value is needed here, since the pictures must
    // agree exactly.
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)128));
    g.drawImage(src, 4, 6, 32, 32, 0, 0, 8, 8, false);
    g.drawImageAt(src, 40, 2);
  });
  EXPECT_EQ(pixels_apart(api, direct, 0), 0);
  jgraphics_surface_destroy(s);
}

TEST(Surfaces, DeviceOffsetMovesTheToolkitOrigin) {
  t_jsurface *s = jgraphics_image_surface_create(0, 20, 20);
  t_jgraphics *g = jgraphics_create(s);
  // The context already exists when the offset is set, so the change must reach it: the square
  // drawn at (0, 0) has to appear at (5, 6).
  jgraphics_surface_set_device_offset(s, 5, 6);
  jgraphics_rectangle_fill_fast(g, 0, 0, 1, 1);
  t_jrgba c;
  jgraphics_image_surface_get_pixel(s, 5, 6, &c);
  EXPECT_EQ(c.alpha, 1);
  double x, y;
  jgraphics_surface_get_device_offset(s, &x, &y);
  EXPECT_EQ(y, 6);
  jgraphics_destroy(g);
  jgraphics_surface_destroy(s);
}

TEST(SurfaceData, FormatsSizesAndBadBytes) {
  juce::MemoryBlock png = png_of(rgb_picture(5, 3));
  t_jsurface *s = jgraphics_image_surface_create_from_filedata(png.getData(), png.getSize());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(jgraphics_image_from_surface(s).getFormat(), juce::Image::RGB);  // data keeps RGB
  EXPECT_EQ(jgraphics_image_surface_get_width(s), 5);
  jgraphics_surface_destroy(s);
  EXPECT_EQ(jgraphics_image_surface_create_from_filedata(nullptr, 10), nullptr);
  EXPECT_EQ(jgraphics_image_surface_create_from_filedata(png.getData(), 0), nullptr);
  EXPECT_EQ(jgraphics_image_surface_create_from_filedata("not an image", 12), nullptr);
  // The signature is still right in these 30 bytes, so the cut is noticed only while reading.
  EXPECT_EQ(jgraphics_image_surface_create_from_filedata(png.getData(), 30), nullptr);  // cut short

  // Sides up to the limit are read; one pixel more is refused before decoding.
  for (int w : {JGRAPHICS_IMAGE_MAX_SIDE, JGRAPHICS_IMAGE_MAX_SIDE + 1}) {
    juce::MemoryBlock wide = png_of(juce::Image(juce::Image::ARGB, w, 1, true));
    t_jsurface *ws = jgraphics_image_surface_create_from_filedata(wide.getData(), wide.getSize());
    EXPECT_EQ(ws != nullptr, w <= JGRAPHICS_IMAGE_MAX_SIDE) << w;
    // For the refused width this destroys null, which is allowed.
    jgraphics_surface_destroy(ws);
  }
  // A header claiming a huge image.
  uint8_t header[33] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                        0x7f, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 8, 6, 0, 0, 0};
  EXPECT_EQ(jgraphics_image_surface_create_from_filedata(header, sizeof header), nullptr);

  juce::Image jpeg_source(juce::Image::RGB, 16, 8, true);
  jpeg_source.clear(jpeg_source.getBounds(), juce::Colours::orange);
  t_jsurface *j = jgraphics_image_surface_create_from_juce_image(jpeg_source);
  void *data = nullptr;
  // A size of -1 would show a call that reports success without setting it.
  t_qor_int size = -1;
  ASSERT_EQ(jgraphics_write_image_surface_to_filedata(j, JGRAPHICS_FILEDATA_JPEG, &data, &size), 0);
  EXPECT_GT(size, 0);
  t_jsurface *back = jgraphics_image_surface_create_from_filedata(data, (size_t)size);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(jgraphics_image_surface_get_width(back), 16);
  t_jrgba c;
  jgraphics_image_surface_get_pixel(back, 8, 4, &c);
  // JPEG is lossy, so the orange comes back only roughly.
  EXPECT_NEAR(c.red, 1, 0.05);
  // The encoded bytes belong to the caller and come from sysmem.
  sysmem_freeptr(data);
  jgraphics_surface_destroy(back);
  // An unknown format fails and also sets the size to 0, so the size of the earlier data does not
  // linger.
  EXPECT_EQ(jgraphics_write_image_surface_to_filedata(j, 5, &data, &size), -1);
  EXPECT_EQ(size, 0);
  jgraphics_surface_destroy(j);
}

// Straight GIF pixels are the drawing ones unpremultiplied, with or without a
// transparent colour, interlaced or not; where the data ends early the rest
// is clear (transparent, else opaque black).
TEST(SurfaceData, GifStraightPixelsAreTheDrawingOnes) {
  const std::vector<uint8_t> head_interlaced = {
      'G', 'I', 'F', '8', '9', 'a', 2, 0, 5, 0, 0x81, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255,
      0x21, 0xf9, 4, 1, 0, 0, 3, 0, ',', 0, 0, 0, 0, 2, 0, 5, 0, 0x40, 2};
  const std::vector<uint8_t> head_opaque = {'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0x81, 0, 0, 255, 0, 0, 0, 255, 0,
                                            0, 0, 255, 255, 255, 255, ',', 0, 0, 0, 0, 3, 0, 2, 0, 0, 2};
  // Packs the data as a single block: its length, the bytes, a zero to end the blocks, and the
  // trailer. A case cut short is therefore still a well-formed file whose pixel data ends too
  // early.
  auto gif = [](std::vector<uint8_t> head, std::vector<uint8_t> data) {
    head.push_back((uint8_t)data.size());
    head.insert(head.end(), data.begin(), data.end());
    head.insert(head.end(), {0, ';'});
    return head;
  };
  const struct {
    const char *what;
    std::vector<uint8_t> file;
    uint32_t last;  // alpha, red, green, blue of the last pixel
  } cases[] = {
      {"interlaced with a transparent colour", gif(head_interlaced, {0x44, 0x08, 0x51, 0x63, 0xc4, 0xa1}), 0xff0000ff},
      {"interlaced, cut after two codes", gif(head_interlaced, {0x44, 0x08}), 0},
      {"opaque", gif(head_opaque, {0x44, 0xa8, 0x51, 0x29}), 0xff00ff00},
      {"opaque, cut after one code", gif(head_opaque, {0x44}), 0xff000000},
  };
  for (const auto &c : cases) {
    // The same bytes go through both decoders. Size and every pixel must agree, and the last pixel
    // is also held against a fixed value, so that both being wrong alike would show.
    qor_graphics::StraightImage straight;
    ASSERT_TRUE(qor_graphics::decode_straight(c.file.data(), c.file.size(), straight)) << c.what;
    juce::Image drawn = qor_graphics::decode_image(c.file.data(), c.file.size());
    ASSERT_TRUE(drawn.isValid()) << c.what;
    ASSERT_EQ(std::make_pair(straight.width, straight.height), std::make_pair(drawn.getWidth(), drawn.getHeight()));
    EXPECT_EQ(straight.depth, 8) << c.what;
    for (int y = 0; y < straight.height; y++)
      for (int x = 0; x < straight.width; x++) {
        const uint8_t *p = &straight.argb[((size_t)y * straight.width + x) * 4];
        // The straight pixels lie alpha first in memory. Packed with alpha in the top byte they
        // match getARGB, which answers the colour unpremultiplied.
        const uint32_t got = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        EXPECT_EQ(got, drawn.getPixelAt(x, y).getARGB()) << c.what << " at " << x << "," << y;
      }
    // The last pixel is the one that cut data cannot reach: it must be 0 with a transparent colour
    // and opaque black, 0xff000000, without.
    const uint8_t *end = &straight.argb[straight.argb.size() - 4];
    EXPECT_EQ((uint32_t)end[0] << 24 | (uint32_t)end[1] << 16 | (uint32_t)end[2] << 8 | end[3], c.last) << c.what;
  }
}

TEST(SurfaceData, DamagedFilesAnswerNone) {
  juce::MemoryBlock png = png_of(rgb_picture(5, 3));
  // A copy, so the intact picture is still there for the case that cuts it.
  juce::MemoryBlock badcrc(png);
  ((uint8_t *)badcrc.getData())[20] ^= 0xff;
  juce::Image rgb(juce::Image::RGB, 8, 8, true);
  t_jsurface *js = jgraphics_image_surface_create_from_juce_image(rgb);
  void *jpeg = nullptr;
  t_qor_int jsize = 0;
  ASSERT_EQ(jgraphics_write_image_surface_to_filedata(js, JGRAPHICS_FILEDATA_JPEG, &jpeg, &jsize), 0);
  jgraphics_surface_destroy(js);
  const uint8_t gif_code_size[] = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x81, 0, 0, 255, 0, 0, 0, 255, 0,
                                   0, 0, 255, 1, 1, 1, ',', 0, 0, 0, 0, 2, 0, 2, 0, 0, 0xb5, 3, 0x44, 0xa8, 0};
  struct Case {
    const char *what;
    const void *data;
    size_t size;
  } cases[] = {
      {"png with a bad header checksum", badcrc.getData(), badcrc.getSize()},
      {"png cut in its data", png.getData(), png.getSize() - 20},
      {"jpeg cut after its frame header", jpeg, (size_t)jsize / 2},
      {"gif with a code size of 181", gif_code_size, sizeof gif_code_size},
  };
  // No partial picture may come out of any of them. Taking 20 bytes off the PNG removes its 12
  // byte end chunk and reaches into the image data before it.
  for (const Case &k : cases) EXPECT_EQ(jgraphics_image_surface_create_from_filedata(k.data, k.size), nullptr) << k.what;
  // Freed only after the loop, because the table points into this memory.
  sysmem_freeptr(jpeg);
}

TEST(SurfaceData, IllFormedUtf8IsNeverHandedToTheToolkit) {
  // Markup with stray bytes is refused outright, whereas the font name and the text below are
  // repaired and used.
  EXPECT_EQ(jsvg_create_from_xmlstring("<svg>\x80\x1f</svg>"), nullptr);
  t_jfont *f = jfont_create("Dej\xffVu", 0, 0, 12);
  ASSERT_NE(f, nullptr);
  t_jtextlayout *l = jtextlayout_create();
  // The eight characters are o, k, a space, two replacements for the unfinished sequence, a space,
  // the accented letter and one replacement. That puts the first replacement at 3 and the letter
  // at 6.
  jtextlayout_set(l, "ok \xe2\x82 \xc3\xa9\x80", f, 0, 0, 100, 20, 0, 0);
  t_qor_int c = 0;
  ASSERT_EQ(jtextlayout_getnumchars(l), 8);  // each stray byte is one U+FFFD
  jtextlayout_getchar(l, 3, &c);
  EXPECT_EQ(c, 0xFFFD);
  jtextlayout_getchar(l, 6, &c);
  EXPECT_EQ(c, 0xE9);  // the well-formed character is kept
  jtextlayout_destroy(l);
  jfont_destroy(f);
}

TEST_F(SurfaceFiles, FileReadsGiveArgbAndTheCacheSharesOnePerFileAndPath) {
  // Both files have the same name but different widths, 4 and 6, so the width tells which folder
  // an answer came from.
  put("a/pic.png", png_of(rgb_picture(4, 4)));
  put("b/pic.png", png_of(rgb_picture(6, 6)));
  short a = id_of(at("a")), b = id_of(at("b"));
  // The PNG has no alpha, yet reading it from a file gives ARGB, unlike reading the same kind of
  // data from memory, which keeps RGB.
  t_jsurface *s = jgraphics_image_surface_create_from_file("pic.png", a);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(jgraphics_image_from_surface(s).getFormat(), juce::Image::ARGB);
  jgraphics_surface_destroy(s);

  // Two requests for one file share a surface and count two references, so each needs its own
  // destroy.
  t_jsurface *one = jgraphics_image_surface_create_referenced("pic.png", a);
  t_jsurface *two = jgraphics_image_surface_create_referenced("pic.png", a);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one, two);
  EXPECT_EQ(one->refcount, 2);
  // The folder is part of the cache key: the same name elsewhere is another surface.
  t_jsurface *other = jgraphics_image_surface_create_referenced("pic.png", b);
  EXPECT_NE(other, one);
  EXPECT_EQ(jgraphics_image_surface_get_width(other), 6);
  jgraphics_surface_destroy(one);
  jgraphics_surface_destroy(two);
  put("a/pic.png", png_of(rgb_picture(9, 9)));  // read again once the last reference went
  t_jsurface *third = jgraphics_image_surface_create_referenced("pic.png", a);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(jgraphics_image_surface_get_width(third), 9);
  EXPECT_EQ(third->refcount, 1);
  jgraphics_surface_destroy(third);
  jgraphics_surface_destroy(other);
  EXPECT_EQ(jgraphics_image_surface_create_referenced("missing.png", a), nullptr);
  EXPECT_EQ(jgraphics_image_surface_create_referenced("missing.png", a), nullptr);  // nothing cached
}

TEST_F(SurfaceFiles, LongNamesAndCollectiveEntriesAreRefused) {
  // Longer than the path functions can hold, so the name has to be refused, not cut to fit.
  std::string longname(3000, 'x');
  EXPECT_EQ(jgraphics_image_surface_create_from_file(longname.c_str(), id_), nullptr);
  EXPECT_EQ(jgraphics_image_surface_create_referenced(longname.c_str(), id_), nullptr);
  EXPECT_EQ(jsvg_create_from_file(longname.c_str(), id_), nullptr);
  EXPECT_EQ(jgraphics_image_surface_create_from_file("pic.png", 5), nullptr);
  EXPECT_EQ(jsvg_create_from_file("pic.svg", 5), nullptr);
  EXPECT_EQ(jsvg_create_from_file("missing.svg", -32000), nullptr);
  // Six calls are refused above but only three lines may appear, in this order; the other refusals
  // are silent.
  std::vector<std::string> want = {"jgraphics_image_surface_create_from_file: unable to write temp file",
                                   "jsvg_create_from_file: unable to write temp file",
                                   "jsvg_create_from_file: can't get pathname"};
  EXPECT_EQ(console_capture::console_texts(), want);
}

// Writes a PNG over path with a file-size limit in a child process: the
// writer's result, or 2 when the child failed otherwise.
int write_limited(t_jsurface *s, const char *name, short path, rlim_t limit) {
  // The limit applies to a whole process, so it is set in a child and the test itself can go on
  // writing.
  pid_t pid = fork();
  if (pid == 0) {
    // Going over the limit raises a signal that ends the process by default. Ignored, it lets the
    // write fail with an error, which is the path under test.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit r = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    // _exit leaves without running the exit handlers and destructors the child has inherited from
    // the test program.
    _exit(jgraphics_image_surface_writepng(s, name, path, 72) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and counts as 2, so a crash is not taken for a
  // failed write.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

TEST_F(SurfaceFiles, WritingPngReplacesTheOldFileOnlyWhenWhole) {
  juce::Image noisy(juce::Image::ARGB, 64, 64, true);
  // Random colours hardly compress: some 12000 bytes of colour cannot fit into the 200 allowed, so
  // the write is sure to be cut off. The fixed seed makes each run the same, and full alpha keeps
  // premultiplying from changing the colours.
  juce::Random random(7);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) noisy.setPixelAt(x, y, juce::Colour(random.nextInt()).withAlpha(1.0f));
  t_jsurface *s = jgraphics_image_surface_create_from_juce_image(noisy);
  put("out.png", "old contents", 12);
  EXPECT_EQ(write_limited(s, "out.png", id_, 200), 1);  // the write fails part way
  std::ifstream in(at("out.png"), std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "old contents");
  // The old file must be the only entry, after the failure as after the success below.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), {}), 1) << "a temporary file was left";

  ASSERT_EQ(jgraphics_image_surface_writepng(s, "out.png", id_, 0), 0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), {}), 1);
  t_jsurface *back = jgraphics_image_surface_create_from_file("out.png", id_);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(pixels_apart(jgraphics_image_from_surface(back), noisy, 1), 0);
  jgraphics_surface_destroy(back);
  // The parent folder does not exist and is not created.
  EXPECT_EQ(jgraphics_image_surface_writepng(s, "no/such/folder.png", id_, 0), -1);
  EXPECT_EQ(jgraphics_image_surface_writepng(nullptr, "x.png", id_, 0), -1);
  jgraphics_surface_destroy(s);
}

TEST_F(SurfaceFiles, BundleResourcesStayInTheResourceFolder) {
  // These bytes are no picture, so taking the jpg in place of the png would fail to decode.
  put("Thing.qvo/Contents/Resources/icon.jpg", "jpg bytes", 9);
  put("Thing.qvo/Contents/Resources/icon.png", png_of(rgb_picture(3, 2)));
  put("Thing.qvo/Contents/Resources/logo.svg",
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\"><rect width=\"20\" height=\"10\"/></svg>",
      95);
  put("Thing.qvo/secret.png", png_of(rgb_picture(3, 2)));
  t_qor_bundle *b = bundle_create(at("Thing.qvo").c_str());
  ASSERT_NE(b, nullptr);
  t_jsurface *s = jgraphics_image_surface_create_from_resource(b, "icon");
  ASSERT_NE(s, nullptr);  // the png comes before the jpg
  EXPECT_EQ(jgraphics_image_surface_get_width(s), 3);
  jgraphics_surface_destroy(s);
  // The file this name leads to exists, so the null comes from refusing the way out of the folder,
  // not from a missing file.
  EXPECT_EQ(jgraphics_image_surface_create_from_resource(b, "../../secret"), nullptr);
  EXPECT_EQ(jgraphics_image_surface_create_from_resource(nullptr, "icon"), nullptr);
  void *data = nullptr;
  size_t size = 0;
  t_atom ext;
  atom_setsym(&ext, gensym("jpg"));
  // The list of extensions replaces the default search, so the jpg bytes come back although a png
  // of that name exists. They are raw file contents, not decoded, and the caller frees them.
  EXPECT_EQ(jgraphics_get_resource_data(b, "icon", 1, &ext, &data, &size), 0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string((char *)data, size), "jpg bytes");
  sysmem_freeptr(data);
  t_jsvg *svg = jsvg_create_from_resource(b, "logo");
  ASSERT_NE(svg, nullptr);
  double w, h;
  jsvg_get_size(svg, &w, &h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 10);
  jsvg_destroy(svg);
  bundle_release(b);
}

TEST(SurfaceTypes, ImageFileTypeTable) {
  t_qor_int count = 0;
  t_qor_uint *types = nullptr;
  // Starts at 9 so that the 0 must have been written. It says that the table was not allocated for
  // the caller, and the test accordingly does not free it.
  char allocated = 9;
  jgraphics_getfiletypes(nullptr, &count, &types, &allocated);
  ASSERT_EQ(count, 34);
  EXPECT_EQ(allocated, 0);
  EXPECT_EQ(types[0], 0x4D6F6F56u);   // 'MooV'
  EXPECT_EQ(types[23], 0x504E4766u);  // 'PNGf'
  EXPECT_EQ(types[33], 0x73766720u);  // 'svg '
  EXPECT_EQ(types[7], types[30]);     // 'FLI ' twice
}

TEST(Svg, ParsingSizesAndRendering) {
  EXPECT_EQ(jsvg_create_from_xmlstring("no markup at all"), nullptr);
  EXPECT_EQ(jsvg_create_from_xmlstring(""), nullptr);
  EXPECT_EQ(jsvg_create_from_xmlstring(nullptr), nullptr);
  double w = 5, h = 5;
  // A null drawing sets both sizes to 0 and does not leave the 5s standing.
  jsvg_get_size(nullptr, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  t_jsvg *empty = jsvg_create_from_xmlstring("<notsvg/>");  // XML with a root: a holder, maybe empty
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(jsvg_destroy(empty), 0);
  t_jsvg *svg = jsvg_create_from_xmlstring(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
      "<rect x=\"5\" y=\"5\" width=\"20\" height=\"10\" fill=\"#ff0000\"/></svg>");
  ASSERT_NE(svg, nullptr);
  jsvg_get_size(svg, &w, &h);
  // The size is how far the content reaches from the origin, 5 + 20 = 25 and 5 + 10 = 15, not the
  // 40 x 30 the document states.
  EXPECT_EQ(w, 25);
  EXPECT_EQ(h, 15);
  auto api = draw_api(100, 100, 2, [&](t_jgraphics *g) {
    jgraphics_translate(g, 10, 0);
    EXPECT_EQ(jsvg_render(svg, g), 0);
  });
  EXPECT_EQ(api.getPixelAt(40, 12), juce::Colours::red);  // (15, 6) through translate and zoom
  // The rectangle begins at x = 5, moved by 10 and doubled by the zoom, so its left edge is at 30
  // and column 25 is outside.
  EXPECT_EQ(api.getPixelAt(25, 12).getAlpha(), 0);
  EXPECT_EQ(jsvg_render(nullptr, nullptr), 0);
  jsvg_destroy(svg);
  EXPECT_EQ(jsvg_destroy(nullptr), 0);
}

}  // namespace

// Exponents too long for the toolkit's number reader read as what they are:
// infinite or zero; short ones after leading zeros are kept.
TEST(SurfaceData, SvgNumbersWithLongExponentsReadAsTheirValues) {
  // The exponent is 1 after its zeros, so the width is 20 and the right edge 25. The path end is
  // practically 0 and adds nothing to the size.
  EXPECT_EQ(svg_size("<svg width=\"40\" height=\"30\"><rect x=\"5\" y=\"5\" width=\"2e00000000000001\" "
                     "height=\"10\"/><path d=\"M0 0L1e-12345678901 3\" stroke=\"red\"/></svg>"),
            std::make_pair(25.0, 15.0));
  // An infinite width and a zero height have no size worth comparing; it is enough that reading
  // ends and gives a drawing.
  t_jsvg *svg = jsvg_create_from_xmlstring("<svg><rect width=\"1e8888888888\" height=\"1E-0008888888888\"/></svg>");
  ASSERT_NE(svg, nullptr);
  jsvg_destroy(svg);
}

// Entity references inside a document type declaration would send the
// toolkit's reader round without end: such documents make no drawing. Plain
// entities still work.
TEST(SurfaceData, SvgEntityReferencesInTheDoctypeAreRefused) {
  // The entity contains a reference to itself, so expanding it would never end.
  EXPECT_EQ(jsvg_create_from_xmlstring("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"x&a;\">]>"
                                       "<svg><text>&a;</text></svg>"),
            nullptr);
  EXPECT_EQ(jsvg_create_from_xmlstring("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aa?><!DOCTYPE svg "
                                       "[<!ENTITY a \"aaaa\">]><svg><text>.a;&a;</taa\">]><svg><text>.a;&a;"
                                       "</text></svG>"),
            nullptr);
  // The reference stands in the drawing, not in the declaration, and must be replaced by 20 even
  // inside an attribute.
  EXPECT_EQ(svg_size("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY w \"20\">]>"
                     "<svg width=\"20\" height=\"10\"><rect width=\"&w;\" height=\"10\"/></svg>"),
            std::make_pair(20.0, 10.0));
}

// A processing instruction inside the drawing, followed by text, would keep
// the toolkit's reader going round: such documents make no drawing. One
// before the root element is fine.
// The toolkit's reader steps past the end of the text on a hexadecimal
// character reference left open there (the sanitizer build shows it).
TEST(SurfaceData, SvgOpenHexReferencesAreRefused) {
  // Besides references cut off by the end of the text, the list has one ended by a space, one
  // without digits and one with too many.
  for (const char *doc : {"<svg><path d=\"M0 0 L20&#X", "<svg><path d=\"M0 0 L20&#x4", "<svg>&#x41 </svg>",
                          "<svg>&#x;</svg>", "<svg>&#x123456789;</svg>"}) {
    SCOPED_TRACE(doc);
    EXPECT_EQ(jsvg_create_from_xmlstring(doc), nullptr);
  }
  // Closed references, with either case of x or in decimal, must still be read, so the check may
  // not refuse by the prefix alone.
  t_jsvg *svg = jsvg_create_from_xmlstring("<svg><text>&#x41;&#X42;&#65;</text></svg>");
  EXPECT_NE(svg, nullptr);
  jsvg_destroy(svg);
}

TEST(SurfaceData, SvgInstructionsInsideTheDrawingAreRefused) {
  // The instruction is complete and closed; its place inside the root is enough for the refusal.
  EXPECT_EQ(jsvg_create_from_xmlstring("<svg><text> <?pi x?>a</text></svg>"), nullptr);
  EXPECT_EQ(jsvg_create_from_xmlstring("<svg><pat<stop offset=\"\"1 stop<?\txitop offset=\"0\" stop-color=\"?>. vN"
                                       "MingLi43-TIersionpostscript-cmap>< vN#"),
            nullptr);
  // Instructions and a comment ahead of the root must not trip the check.
  EXPECT_EQ(svg_size("<?xml version=\"1.0\"?><?xml-stylesheet href=\"a.css\"?><!-- x --><svg width=\"20\" "
                     "height=\"10\"><rect width=\"20\" height=\"10\"/></svg>"),
            std::make_pair(20.0, 10.0));
}

// A horizontal or vertical line command without its number at the end of a
// path (before any whitespace, or after other junk) would send the toolkit's
// path reader past the text (the sanitizer build shows it); the reader stops at
// the end, and the rest of the path is drawn.
TEST(SurfaceData, SvgPathsEndingInALineCommandWithoutANumberStopAtTheirEnd) {
  // The two complete lines reach (20, 10) in every path, so that size shows that they were kept
  // and that the unfinished command added nothing. Some endings use character references, which
  // turn into control characters only once the XML is read.
  for (const char *d : {"M0 0 L20 0 L20 10 H", "M0 0 L20 0 L20 10 v ,", "M0 0 L20 0 L20 10 H V",
                        "M0 0 L20 0 L20 10 H&#11;", "M0 0 L20 0 L20 10 v&#12;, &#13;", "M0 0 L20 0 L20 10 LDFHS0 0 ;&#11;"}) {
    SCOPED_TRACE(d);
    std::string doc = std::string("<svg width=\"20\" height=\"10\"><path d=\"") + d + "\"/></svg>";
    EXPECT_EQ(svg_size(doc.c_str()), std::make_pair(20.0, 10.0));
  }
}

// Sizes and view boxes past the toolkit's integer rectangles are clamped when
// read, and content past them makes no drawing, so that drawing stays within
// them (an overflow there shows in the sanitizer build). The size is that of
// the content.
TEST(SurfaceData, HugeSvgSizesAreClampedWhenRead) {
  // Width and height are the expected reach of the content; 0, 0 stands for a document that is
  // accepted but draws nothing.
  struct Case {
    const char *doc;
    double width, height;
  };
  // A span can be too large though both edges fit: from -2e9 to 2e9 is 4e9, over the largest
  // 32-bit integer, 2147483647. In the last case the steps go out to 600000 and back to 10, so the
  // farthest point gives the width.
  const Case cases[] = {
      {"<svg width=\"1e30\" height=\"-1e30px\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\"/></svg>",
       10, 10},
      {"<svg width=\"1e30\" height=\"1e30\"><rect width=\"10\" height=\"10\"/></svg>", 10, 10},
      {"<svg viewBox=\"0,0 1e30 4e9\"><rect width=\"10\" height=\"10\"/></svg>", 10, 10},
      {"<svg width=\"20\" height=\"10\"><svg width=\"1e30\" height=\"1e30\" viewBox=\"0 0 1 1\">"
       "<rect width=\"1\" height=\"1\"/></svg></svg>",
       1, 1},
      {"<svg width=\"20\" height=\"10\" viewBox=\"0 0 20 10\"><rect width=\"20\" height=\"10\"/></svg>", 20, 10},
      // Content past the extent makes no drawing.
      {"<svg><path d=\"M0 66666666v66666666666666 40 -5Z\" fill=\"url(#g)\"/><defs><linearGradient id=\"g\">"
       "<stop offset=\"0\" stop-color=\"red\"/></linearGradient></defs></svg>",
       0, 0},
      {"<svg><rect x=\"-3e6\" width=\"10\" height=\"10\"/></svg>", 0, 0},
      // Shapes spanning more than the integer rectangles: refused before the
      // toolkit makes them.
      {"<svg><path d=\"M0 6666666666v666666666666666666666666 78792 L40 -5Z\" fill=\"url(#g)\"/></svg>", 0, 0},
      {"<svg><path d=\"m-2e9 0 h1 l4e9 1\"/></svg>", 0, 0},
      {"<svg><rect x=\"-2e9\" width=\"4e9\" height=\"10\"/></svg>", 0, 0},
      {"<svg><g transform=\"translate(-2e9 0)\"><rect width=\"4e9\" height=\"1\"/></g></svg>", 0, 0},
      {"<svg><path d=\"M0 0 L10 10\" stroke=\"red\" style=\"stroke-width:1e30\"/></svg>", 0, 0},
      // Relative steps adding up within the extent draw; colours are no numbers.
      {"<svg><rect width=\"10\" height=\"10\" style=\"fill:#1e30ff;stop-color:#9e9\"/></svg>", 10, 10},
      {"<svg><path d=\"M0 0 h600000 h-599990 v10 h-10z\"/></svg>", 600000, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.doc);
    t_jsvg *svg = jsvg_create_from_xmlstring(c.doc);
    // Content that is refused still leaves a drawing object, only an empty one.
    ASSERT_NE(svg, nullptr);
    double w = 0, h = 0;
    jsvg_get_size(svg, &w, &h);
    // The tolerance grows with the size: 600 for a width of 600000, 0.01 for 10, and next to
    // nothing where 0 is expected.
    EXPECT_NEAR(w, c.width, 1e-3 * c.width + 1e-6);
    EXPECT_NEAR(h, c.height, 1e-3 * c.height + 1e-6);
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, 32, 32);
    t_jgraphics *g = jgraphics_create(s);
    // Rendering is part of the check even for empty drawings, since clamped sizes must also
    // survive the transforms used while drawing.
    EXPECT_EQ(jsvg_render(svg, g), QOR_ERR_NONE);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
    jsvg_destroy(svg);
  }
}
