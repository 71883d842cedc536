// picture: words set from old patcher text, the bound on its size, the one
// change of byte order, and the alpha rule on synthetic renders.
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"
#include "internals/picture.h"
#include "lists_fixture.h"

namespace {

using namespace lists_test;

class Picture : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    x_ = (t_picture *)object_new(gensym("nobox"), gensym("picture"));
    ASSERT_TRUE(x_);
  }
  void TearDown() override { object_free(x_); }
  void set(std::vector<t_atom> av) { object_method_typed(x_, gensym("set"), (t_qor_int)av.size(), av.data(), nullptr); }
  std::vector<uint32_t> words() {
    t_handle h = nullptr;
    t_qor_int n = 0;
    object_method(x_, gensym("getpictdata"), &h, &n);
    if (!h) return {};
    const uint32_t *w = (const uint32_t *)*h;
    return std::vector<uint32_t>(w, w + n);
  }
  t_picture *x_ = nullptr;
};

TEST_F(Picture, BecomesTheThingOfHashK) {
  EXPECT_EQ(gensym("#K")->s_thing, &x_->p_ob);
  EXPECT_EQ(object_method(x_, gensym("getpictsurface")), nullptr);  // no renderer of legacy pictures here
}

TEST_F(Picture, SetWritesInsideTheLengthAndSwapsOnceTheLastWordIsIn) {
  object_method(x_, gensym("replace"), (void *)3);
  EXPECT_EQ(words(), (std::vector<uint32_t>{0, 0, 0}));
  set({L(0), L(0x01020304), L(0x0a0b0c0d)});
  EXPECT_EQ(words(), (std::vector<uint32_t>{0x01020304, 0x0a0b0c0d, 0}));  // still big-endian
  set({L(2), L(0x11223344), L(0x55667788), L(0x7fffffff)});  // past the end: dropped
  EXPECT_EQ(words(), (std::vector<uint32_t>{0x04030201, 0x0d0c0b0a, 0x44332211}));
  set({L(2), L(0x11223344)});  // the order changes once only
  EXPECT_EQ(words()[2], 0x11223344u);
  EXPECT_EQ(words()[0], 0x04030201u);
  set({L(-1), L(9)});
  EXPECT_EQ(words().size(), 3u);
}

TEST_F(Picture, ReplaceIsBoundedAndReportsLargerSizes) {
  object_method(x_, gensym("replace"), (void *)2);
  console_texts();
  for (t_qor_int n : {(t_qor_int)PICTURE_MAXWORDS + 1, (t_qor_int)0x7fffffff, (t_qor_int)-4}) {
    object_method(x_, gensym("replace"), (void *)(intptr_t)n);
    const std::vector<std::string> lines = console_texts();
    ASSERT_EQ(lines.size(), 1u) << n;
    EXPECT_NE(lines[0].find("out of range"), std::string::npos) << lines[0];
    EXPECT_EQ(words().size(), 2u);  // the old data stays
  }
}

TEST(PictureAlpha, WhiteAndBlackRendersGiveAlphaAndColour) {
  // Pixels as bytes blue, green, red, alpha: white render, black render,
  // expected result.
  const struct {
    unsigned char w[4], b[4], out[4];
  } cases[] = {
      {{10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}},      // the same: opaque, kept
      {{255, 255, 255, 255}, {0, 0, 0, 255}, {127, 127, 127, 0}},      // all transparent
      {{200, 200, 200, 255}, {100, 100, 100, 255}, {165, 165, 165, 155}},
      {{255, 255, 255, 255}, {254, 254, 254, 255}, {255, 255, 255, 254}},  // capped, not wrapped to 0
  };
  for (const auto &c : cases) {
    unsigned char white[8], black[8];
    memcpy(white, c.w, 4);
    memcpy(black, c.b, 4);
    memcpy(white + 4, c.w, 4);
    memcpy(black + 4, c.b, 4);
    picture_alpha_from_renders(white, black, 2, 1, 8);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(white[k], c.out[k]) << k;
      EXPECT_EQ(white[4 + k], c.out[k]) << k;
    }
  }
}

}  // namespace
