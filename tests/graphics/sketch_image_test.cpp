// The sketch_image object and the still-image import under it: sizes,
// edits, channel keys, loads from sketches and files, and the cached surface.
#include <png.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/files/path.h"
#include "core/objects/attr_typed.h"
#include "core/temp_folder.h"
#include "graphics/graphics_services.h"
#include "graphics/jgraphics_surface.h"
#include "graphics/qtimage.h"
#include "graphics/sketch_image.h"
#include "kernel_fixture.h"
#include "sketch_fixture.h"

namespace {

using sketch_test::Args;
using sketch_test::ask;
using sketch_test::make;
using sketch_test::send;

// Owns one sketch_image for the length of a test.
struct Img {
  t_object *o;
  explicit Img(Args args = {}) : o(make("sketch_image", args)) {}
  ~Img() { object_free(o); }
  t_sketch_image *x() const { return (t_sketch_image *)o; }
  // Reads the native image afresh on each call, because resizing can replace it. The caller must
  // make sure that a picture exists and that the coordinates are inside it. The four bytes are
  // blue, green, red, alpha.
  const unsigned char *at(int px, int py) const {
    t_sketch_native_image *n = x()->native;
    return n->data + py * n->rowstride + px * 4;
  }
};

TEST(SketchImage, NewImagesAreOpaqueBlackOfTheirSize) {
  Img plain;
  EXPECT_EQ(plain.x()->size[0], 32);
  EXPECT_EQ(plain.x()->size[1], 32);
  EXPECT_EQ(plain.at(31, 31)[3], 255);
  EXPECT_EQ(plain.at(31, 31)[2], 0);
  // At creation a width of 0 is raised to 1, and a single number sets both sides. Setting the size
  // attribute to 0 later is not raised in that way and leaves no native image at all.
  Img thin({0, 5});
  EXPECT_EQ(thin.x()->native->width, 1);
  EXPECT_EQ(thin.x()->native->height, 5);
  Img square({3});
  EXPECT_EQ(square.x()->native->height, 3);
  // A size the layer refuses leaves no picture: getpixel answers -1, no colour.
  object_attr_setlong(square.o, gensym("size"), 0);
  EXPECT_EQ(square.x()->native, nullptr);
  t_qor_err err = 0;
  EXPECT_TRUE(ask(square.o, "getpixel", {0, 0}, &err).empty());
  EXPECT_EQ(err, -1);
}

TEST(SketchImage, ScaleFlipAndSwap) {
  bitwrap_init();  // a start-up call of the application
  Img im({4, 2});
  // The one red pixel marks a corner that is followed through each step: (0, 0) goes to (3, 1)
  // when both axes flip, to (0, 1) after the horizontal flip, and to (1, 0) once the axes are
  // swapped and the size is 2 by 4.
  send(im.o, "setpixel", {0, 0, 1, 0, 0, 1});
  send(im.o, "flip");
  EXPECT_EQ(im.at(3, 1)[2], 255);
  send(im.o, "flip", {1, 0});
  EXPECT_EQ(im.at(0, 1)[2], 255);
  send(im.o, "swapxy");
  EXPECT_EQ(im.x()->size[0], 2);
  EXPECT_EQ(im.x()->size[1], 4);
  EXPECT_EQ(im.at(1, 0)[2], 255);
  // The arguments are pixels, not factors. A width of 2 comes out as 4, while the height of 100 is
  // taken as given.
  send(im.o, "scale", {2, 100});
  EXPECT_EQ(im.x()->native->width, 4);
  EXPECT_EQ(im.x()->native->height, 100);
  // Without arguments the picture keeps its size.
  send(im.o, "scale");
  EXPECT_EQ(im.x()->native->height, 100);
}

TEST(SketchImage, ScaleResamplesAndKeepsThePictureWhenResamplingFails) {
  bitwrap_init();
  Img im({5, 3});
  // A single flat colour makes the expected result independent of how the resampler weighs its
  // samples; only rounding can move a byte by 1.
  send(im.o, "clear", {0.5, 0.25, 1, 1});
  send(im.o, "scale", {4, 5});
  ASSERT_EQ(im.x()->native->width, 4);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_NEAR(im.at(x, y)[2], 127, 1);
      EXPECT_NEAR(im.at(x, y)[1], 63, 1);
      EXPECT_NEAR(im.at(x, y)[3], 255, 1);
    }
  bitwrap_quit();  // without its tables the resampler refuses
  send(im.o, "scale", {8, 8});
  // The tables are restored before the checks, so later tests can scale again. The failed call
  // must leave both the recorded size and the pixels at 4 by 5.
  bitwrap_init();
  EXPECT_EQ(im.x()->size[0], 4);
  EXPECT_EQ(im.x()->native->height, 5);
  EXPECT_NEAR(im.at(3, 4)[2], 127, 1);
  EXPECT_NEAR(im.at(3, 4)[3], 255, 1);
}

TEST(SketchImage, PixelsAndChannels) {
  Img im({2, 2});
  // A position outside the 2 by 2 picture still answers four values, with an alpha of 1, instead
  // of nothing.
  std::vector<double> c = ask(im.o, "getpixel", {5, 5});
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[3], 1);
  send(im.o, "clear", {0, 0.5, 0, 1});
  send(im.o, "clearchannel", Args().sym("blue").add(1));
  send(im.o, "adjustchannel", Args().sym("green").add(0.5).add(0.1));
  EXPECT_EQ(im.at(1, 1)[0], 255);
  // Clearing with 0.5 stored 127. The scale 0.5 is 128 / 256, which gives (128 * 127) >> 8 = 63,
  // and the offset 0.1 adds 25, for 88 in total.
  EXPECT_EQ(im.at(1, 1)[1], 25 + ((128 * 127) >> 8));
  // An unknown channel name changes nothing.
  send(im.o, "adjustchannel", Args().sym("purple").add(0));
  EXPECT_EQ(im.at(1, 1)[0], 255);
  Img other({2, 2});
  send(other.o, "clear", {1, 0, 0, 1});
  t_atom rv;
  // Red is read from the other image and written to this one's alpha. The final 1 inverts it, so a
  // full red of 255 arrives as 0.
  Args copy = Args().obj(other.o).sym("red").sym("alpha").add(1);
  EXPECT_EQ(object_method_typed(im.o, gensym("copychannel"), copy.count(), copy.data(), &rv), QOR_ERR_NONE);
  EXPECT_EQ(im.at(0, 0)[3], 0);
  t_object *sk = make("sketch");
  // An object that is not a sketch_image is refused with an error.
  EXPECT_EQ(object_method_typed(im.o, gensym("copychannel"), 1, Args().obj(sk).data(), &rv), QOR_ERR_GENERIC);
  object_free(sk);
}

TEST(SketchImage, AlphaChromaKeysByColourDistance) {
  Img im({3, 1});
  send(im.o, "setpixel", {0, 0, 0, 1, 0, 1});
  send(im.o, "setpixel", {1, 0, 0, 0, 0, 1});
  send(im.o, "setpixel", {2, 0, 0, 0.86, 0, 1});  // d = 255 - 219 = 36
  // The key is green, with a tolerance and a fade of 0.1 each, or 25 in bytes. Distances up to 25
  // become transparent, those beyond 50 stay opaque, and alpha rises between the two.
  send(im.o, "alphachroma", {0, 1, 0, 0.1, 0.1, 0, 1});
  EXPECT_EQ(im.at(0, 0)[3], 0);
  EXPECT_EQ(im.at(1, 0)[3], 255);
  const int d = 255 - im.at(2, 0)[1];
  ASSERT_GT(d, 25);
  ASSERT_LT(d, 50);
  // For d = 36 this is (11 * 256) / 25 = 112, then (112 * 255) >> 8 = 111. The two asserts above
  // keep the pixel inside the ramp, where this formula holds.
  EXPECT_EQ(im.at(2, 0)[3], ((((d - 25) * 256) / 25) * 255) >> 8);
}

TEST(SketchImage, LoadsFromAnAntialiasedSketchByAveraging) {
  t_object *sk = make("sketch");
  send(sk, "setpixel", {3, 4, 1, 0, 0, 0.2});
  Img im(Args().obj(sk));
  EXPECT_EQ(im.x()->size[0], 32);
  EXPECT_EQ(im.x()->size[1], 32);
  // The pixel was set with an alpha of 0.2, yet it arrives as full red and opaque: the sketch's
  // alpha does not weaken the loaded colour.
  EXPECT_EQ(im.at(3, 4)[2], 255);
  EXPECT_EQ(im.at(3, 4)[1], 0);
  EXPECT_EQ(im.at(3, 4)[3], 255);
  EXPECT_EQ(im.at(5, 5)[1], 255);
  // Blends from a sketch go by the opacity alone.
  Img copy({8, 8});
  send(copy.o, "blendpixels", Args().obj(sk).add(0.5));
  // An opacity of 0.5 becomes 127, and over black the red is (127 * 255) >> 8 = 126. The 0.2 alpha
  // plays no part.
  EXPECT_EQ(copy.at(3, 4)[2], (127 * 255) >> 8);
  object_free(sk);
}

TEST(SketchImage, TheCachedSurfaceFollowsChanges) {
  Img im({2, 2});
  auto surface = [&] { return (t_jsurface *)object_method(im.o, gensym("get_image_surface")); };
  t_jsurface *s = surface();
  ASSERT_TRUE(s);
  EXPECT_EQ(surface(), s);
  send(im.o, "setpixel", {1, 0, 1, 1, 1, 1});
  t_jrgba c;
  // Read through the pointer fetched before the edit, so the change has to reach the existing
  // surface and not just a new one.
  jgraphics_image_surface_get_pixel(s, 1, 0, &c);
  EXPECT_NEAR(c.red, 1, 0.01);
  EXPECT_EQ(surface(), s);
  object_attr_setlong_array(im.o, gensym("size"), 2, std::vector<t_qor_int>{3, 3}.data());
  // After a size change the surface is asked for again; s is not used past this point.
  EXPECT_NE(surface(), nullptr);
  EXPECT_EQ(jgraphics_image_surface_get_width(surface()), 3);
}

// PNG bytes of straight RGBA pixels.
std::vector<unsigned char> png_bytes(int w, int h, const std::vector<unsigned char> &rgba) {
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = (png_uint_32)w;
  png.height = (png_uint_32)h;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // A null buffer makes libpng report only the size needed. The second call writes the bytes, and
  // the vector is then cut to the size it reports.
  EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr));
  std::vector<unsigned char> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// Gives each test its own folder, known to the path layer by id_, and the tables that scaling
// needs.
class Import : public ::testing::Test {
 protected:
  void SetUp() override {
    bitwrap_init();
    root_ = std::filesystem::canonical(make_temp_folder("qor-import-test-")).string();
    char file[QOR_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(root_.c_str(), &id_, file, sizeof file), 0);
  }
  void TearDown() override { remove_folder(root_); }
  std::string put(const std::string &name, const std::vector<unsigned char> &bytes) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(root_ + "/" + name, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
    return root_ + "/" + name;
  }
  std::string root_;
  short id_ = 0;
};

TEST_F(Import, AnAllTransparentPngKeepsItsColoursAndTurnsOpaque) {
  put("clear.png", png_bytes(2, 1, {200, 100, 50, 0, 10, 20, 30, 0}));
  put("some.png", png_bytes(2, 1, {200, 100, 50, 0, 10, 20, 30, 128}));
  t_qti_world *w = nullptr;
  ASSERT_EQ(qtimage_open("clear.png", id_, &w, nullptr), 0);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->rect[3], 2);
  // The default layout is alpha, red, green, blue. Both alphas in this file are 0, so they become
  // 255 while the colours stay.
  const unsigned char want[8] = {255, 200, 100, 50, 255, 10, 20, 30};
  EXPECT_EQ(memcmp(w->data, want, 8), 0);
  qtimage_world_free(w);
  w = nullptr;
  t_qti_extra *e = qti_extra_new();
  qti_extra_pixelformat_set(e, QTI_PIXELFORMAT_BGRA);
  ASSERT_EQ(qtimage_open("some.png", id_, &w, e), 0);
  // One nonzero alpha is enough to keep the transparency as stored, so the first pixel's 0
  // remains. The bytes follow the requested blue, green, red, alpha order.
  const unsigned char kept[8] = {50, 100, 200, 0, 30, 20, 10, 128};
  EXPECT_EQ(memcmp(w->data, kept, 8), 0);
  qtimage_world_free(w);
  // An invalid format is refused and the earlier setting stays in force.
  EXPECT_EQ(qti_extra_pixelformat_set(e, 0), QOR_ERR_GENERIC);
  t_qor_int f = 0;
  qti_extra_pixelformat_get(e, &f);
  EXPECT_EQ(f, QTI_PIXELFORMAT_BGRA);
  qti_extra_free(e);
}

TEST_F(Import, ScaleModesAndTheCallersWorld) {
  std::vector<unsigned char> px(4 * 4 * 4, 255);
  put("white.png", png_bytes(4, 4, px));
  t_qti_world *given = qtimage_world_new(8, 2, QTI_PIXELFORMAT_ARGB);
  t_qti_extra *e = qti_extra_new();
  qti_extra_scalemode_set(e, QTI_SCALE_WORLD);
  ASSERT_EQ(qtimage_open("white.png", id_, &given, e), 0);
  // Pixel (7, 1) is the far corner of the 8 by 2 world. A 4 by 4 picture reaches it only if it is
  // stretched to fill the world.
  EXPECT_EQ(given->data[7 * 4 + 1 * given->rowbytes + 1], 255);
  EXPECT_NE(qtimage_open("missing.png", id_, &given, e), 0);
  EXPECT_TRUE(given);  // the caller keeps its world
  qtimage_world_free(given);
  // The order is top, left, bottom, right, so this asks for 3 rows of 5 pixels.
  const int16_t rect[4] = {0, 0, 3, 5};
  qti_extra_rect_set(e, rect);
  qti_extra_scalemode_set(e, QTI_SCALE_RECT);
  t_qti_world *w = nullptr;
  ASSERT_EQ(qtimage_open("white.png", id_, &w, e), 0);
  EXPECT_EQ(w->rect[2], 3);
  EXPECT_EQ(w->rect[3], 5);
  qtimage_world_free(w);
  int16_t bounds[4];
  ASSERT_EQ(qtimage_getrect("white.png", id_, bounds), 0);
  EXPECT_EQ(bounds[2], 4);
  EXPECT_EQ(bounds[3], 4);
  qti_extra_free(e);
  EXPECT_EQ(qti_extra_scalemode_set(nullptr, 1), QOR_ERR_GENERIC);
}

TEST_F(Import, SketchImageReadsAFileAndReportsMissingOnes) {
  const std::string file = put("pic.png", png_bytes(3, 2, std::vector<unsigned char>(24, 90)));
  Img im(Args().sym(file.c_str()));
  EXPECT_EQ(im.x()->size[0], 3);
  EXPECT_EQ(im.x()->size[1], 2);
  EXPECT_EQ(im.at(2, 1)[0], 90);
  // The alpha of 90 is kept, and the colour next to it is still 90, so it was not multiplied by
  // alpha.
  EXPECT_EQ(im.at(2, 1)[3], 90);
  // Older lines are dropped so that the last one below comes from the failed read.
  sketch_test::console_lines();
  send(im.o, "read", Args().sym("no-such-picture.png"));
  auto lines = sketch_test::console_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("sketch_image: can't find file no-such-picture.png"), std::string::npos);
  EXPECT_EQ(im.x()->size[0], 3);
}

TEST(HandleToTempFile, WritesAnUnpredictableFileInAPrivateFolder) {
  t_handle h = sysmem_newhandle(5);
  memcpy(*h, "hello", 5);
  char a[QOR_PATH_CHARS], b[QOR_PATH_CHARS];
  ASSERT_EQ(handle2tempfile(a, 0, h, "picture.tif"), 0);
  ASSERT_EQ(handle2tempfile(b, 0x50494354, h, "picture.tif"), 0);
  EXPECT_STRNE(a, b);
  const std::filesystem::path pa(a);
  EXPECT_EQ(pa.extension(), ".tif");
  EXPECT_EQ(pa.filename().string().rfind("mtf_", 0), 0u);
  EXPECT_EQ(std::filesystem::file_size(pa), 5u);
  // With a nonzero type the file is 512 bytes longer than the 5 bytes of data.
  EXPECT_EQ(std::filesystem::file_size(b), 517u);
  // The permissions checked are those of the folder: group and others get none.
  const auto perms = std::filesystem::status(pa.parent_path()).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  // The caller has to delete the files; freeing the handle does not.
  std::filesystem::remove(a);
  std::filesystem::remove(b);
  // A suffix longer than a file name fails instead of overrunning.
  const std::string long_name = "picture." + std::string(1500, 'x');
  EXPECT_NE(handle2tempfile(a, 0, h, long_name.c_str()), 0);
  sysmem_freehandle(h);
}

}  // namespace
