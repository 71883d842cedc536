// Resampling: refused inputs, filter supports and tables, edge rounding.
#include <vector>

#include "core/runtime/sysmem.h"
#include "graphics/bitwrap.h"
#include "graphics/graphics_services.h"
#include "kernel_fixture.h"

namespace {

// Five equal taps over a support of 2.
double half_width(double x) { return x > -2.5 && x < 2.5 ? 0.2 : 0; }

// A picture and the record that describes it. The buffer has 4 bytes for each pixel whatever
// planes and depth are declared, so records that are meant to be refused still point at real
// memory. The record is given the buffer's address, so data must not be resized afterwards.
struct Pixels {
  int w, h;
  std::vector<unsigned char> data;
  t_bitwrap wrap;
  Pixels(int w_, int h_, int planes = 4, int depth = 8, unsigned char fill = 0)
      : w(w_), h(h_), data((size_t)w_ * h_ * 4, fill) {
    bitwrap_set(&wrap, data.data(), w, h, w * planes, planes, depth);
  }
  // Gives the first of a pixel's 4 bytes; the caller indexes the channel. In a picture 2 wide,
  // at(1, 1) is byte (1 * 2 + 1) * 4 = 12. It does not fit a 3-plane record.
  unsigned char *at(int x, int y) { return data.data() + (y * w + x) * 4; }
};

TEST(Bitwrap, RefusesMismatchedOrUnsupportedRecords) {
  bitwrap_init();
  Pixels src(2, 2, 4, 8, 9), three(2, 2, 3), deep(2, 2, 4, 16), dst(3, 3, 4, 8, 77);
  EXPECT_EQ(bitwrap_interp(&three.wrap, &three.wrap, bitwrap_triangle_filter, 0), -1);
  EXPECT_EQ(bitwrap_interp(&src.wrap, &deep.wrap, bitwrap_triangle_filter, 0), -1);
  EXPECT_EQ(bitwrap_interp(&src.wrap, &dst.wrap, nullptr, 0), -1);
  // The fill of 77 is still there, so a refused call has written nothing at the start of the
  // target.
  EXPECT_EQ(dst.data[0], 77);
  EXPECT_EQ(bitwrap_set(nullptr, nullptr, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(bitwrap_width_get(nullptr), 0);
  EXPECT_EQ(bitwrap_width_get(&src.wrap), 2);
  EXPECT_EQ(bitwrap_planecount_set(&src.wrap, 4), 0);
}

TEST(Bitwrap, FiltersAndTheirSupports) {
  bitwrap_init();
  // The box includes its upper end and leaves out its lower one, so a sample exactly between two
  // pixels counts once.
  EXPECT_EQ(bitwrap_box_filter(0.5), 1);
  EXPECT_EQ(bitwrap_box_filter(-0.5), 0);
  EXPECT_DOUBLE_EQ(bitwrap_mitchell_filter(0), 16.0 / 18.0);
  EXPECT_EQ(bitwrap_filter_default(), bitwrap_mitchell_filter);
  EXPECT_DOUBLE_EQ(bitwrap_lanczos3_filter(0), 1);
  // Lanczos is zero at whole numbers other than 0, but the sine of a rounded pi is not exactly
  // zero, hence the small margin.
  EXPECT_NEAR(bitwrap_lanczos3_filter(1), 0, 1e-15);
  double support = 0;
  t_qor_int generated = 1;
  EXPECT_TRUE(bitwrap_filter_support(bitwrap_mitchell_filter, &support, &generated));
  EXPECT_EQ(support, 2);
  EXPECT_EQ(generated, 0);
  // For a built-in filter the call replaced the support and generated nothing. An outside filter
  // keeps the support passed in and gets a newly made table, which the caller frees.
  support = 1.5;
  double *table = bitwrap_filter_support(half_width, &support, &generated);
  ASSERT_TRUE(table);
  EXPECT_EQ(support, 1.5);
  EXPECT_EQ(generated, 1);
  sysmem_freeptr(table);
  t_qor_int length = 0;
  EXPECT_TRUE(bitwrap_table(BITWRAP_LANCZOS3, &length));
  // Both lengths fit 8192 steps per unit and one end point: Lanczos spans 6 units, 6 * 8192 + 1 =
  // 49153, and the box spans 1, giving 8193.
  EXPECT_EQ(length, 49153);
  bitwrap_table(BITWRAP_BOX, &length);
  EXPECT_EQ(length, 8193);
}

TEST(Bitwrap, EnlargingAveragesNeighboursAndOvershootIsClamped) {
  bitwrap_init();
  Pixels src(2, 2), dst(3, 2);
  // The middle of the three target pixels lies halfway between the two source pixels, so it gets
  // (10 + 21) / 2 = 15.5.
  for (int y = 0; y < 2; ++y) src.at(0, y)[0] = 10, src.at(1, y)[0] = 21;
  ASSERT_EQ(bitwrap_interp(&src.wrap, &dst.wrap, bitwrap_triangle_filter, 0), 0);
  EXPECT_EQ(dst.at(0, 0)[0], 10);
  EXPECT_EQ(dst.at(1, 1)[0], 16);  // 15.5 rounded half up
  EXPECT_EQ(dst.at(2, 0)[0], 21);
  // A hard edge rings with Lanczos: the sums pass 255 and 0 and are clamped.
  Pixels edge(8, 1), wide(29, 1);
  for (int x = 4; x < 8; ++x) edge.at(x, 0)[1] = 255;
  ASSERT_EQ(bitwrap_interp(&edge.wrap, &wide.wrap, bitwrap_lanczos3_filter, 0), 0);
  int high = 0;
  for (int x = 0; x < 29; ++x) high += wide.at(x, 0)[1] == 255;
  EXPECT_GT(high, 0);
  // An outside filter is used with the support given.
  Pixels flat(4, 4, 4, 8, 100), out(4, 4);
  // Five taps of 0.2 add up to 1, so a flat picture of 100 must stay at 100.
  ASSERT_EQ(bitwrap_interp(&flat.wrap, &out.wrap, half_width, 2), 0);
  EXPECT_EQ(out.at(2, 2)[3], 100);
}

}  // namespace
