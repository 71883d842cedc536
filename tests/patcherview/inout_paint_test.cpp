// Inlet and outlet boxes drawn in a view of a subpatcher: the grey square, the
// coloured inner square with its bar, and the white label.
#include <cstdlib>

#include "view_fixture.h"

namespace view_test {
namespace {

bool near(juce::Colour c, int r, int g, int b) {
  return std::abs(c.getRed() - r) <= 12 && std::abs(c.getGreen() - g) <= 12 && std::abs(c.getBlue() - b) <= 12;
}

// Pixels of the area within the tolerance of that colour.
int count_near(const juce::Image &image, juce::Rectangle<int> area, int r, int g, int b) {
  int n = 0;
  for (int y = area.getY(); y < area.getBottom(); y++)
    for (int x = area.getX(); x < area.getRight(); x++) n += near(image.getPixelAt(x, y), r, g, b);
  return n;
}

class InOutPaintTest : public ViewTest {};

TEST_F(InOutPaintTest, SubpatcherInletsAndOutletsShowTheirSquaresBarsAndLabels) {
  t_object *holder = newobject_sprintf(&p_->p_ob, "@qorclass newobj @text \"p sub\" @patching_rect 20 20 60 22");
  ASSERT_NE(holder, nullptr);
  auto *inner = (t_jpatcher *)jbox_get_object(holder);
  ASSERT_TRUE(inner && jpatcher_is_patcher(&inner->p_ob));
  const struct {
    const char *attrs;
    bool outlet;
    bool label;
  } cases[] = {{"@qorclass inlet @patching_rect 20 20 25 25", false, true},
               {"@qorclass inlet @patching_rect 80 20 25 25", false, true},
               {"@qorclass outlet @patching_rect 20 100 25 25", true, true},
               {"@qorclass outlet @patching_rect 80 100 12 12", true, false}};  // too narrow for a label
  for (const auto &k : cases) ASSERT_NE(newobject_sprintf(&inner->p_ob, k.attrs), nullptr) << k.attrs;
  t_atom av[2];
  atom_setobj(&av[0], inner);
  atom_setsym(&av[1], gensym(""));
  t_object *v = (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
  ASSERT_NE(v, nullptr);
  ((t_patcherview *)v)->v_locked = 1;
  surface(v).updateVisibilityOfContent(false, true);
  surface(v).setSize(300, 200);
  deliver();
  const t_rect whole{0, 0, 300, 200};
  const juce::Image image = surface(v).createPatcherSnapshot(&whole);
  ASSERT_TRUE(image.isValid());
  for (const auto &k : cases) {
    t_rect r{0, 0, 0, 0};
    sscanf(k.attrs, "%*s %*s %*s %lf %lf %lf %lf", &r.x, &r.y, &r.width, &r.height);
    const int x = (int)r.x, y = (int)r.y, w = (int)r.width;
    const int ir = k.outlet ? 0 : 108, ig = k.outlet ? 116 : 95, ib = k.outlet ? 127 : 70;
    // The outer grey beside the inner square, the inner colour at a corner of the
    // inner square, the bar on the inlet's top or the outlet's bottom edge.
    EXPECT_TRUE(near(image.getPixelAt(x + w / 10, y + w / 2), 164, 164, 164)) << k.attrs;
    EXPECT_TRUE(near(image.getPixelAt(x + w * 3 / 10, y + w * 3 / 10), ir, ig, ib)) << k.attrs;
    EXPECT_TRUE(near(image.getPixelAt(x + w / 2, k.outlet ? y + w - 2 : y + 1), ir, ig, ib)) << k.attrs;
    EXPECT_FALSE(near(image.getPixelAt(x + w / 2, k.outlet ? y + 1 : y + w - 2), ir, ig, ib)) << k.attrs;
    const int white = count_near(image, {x + w / 5, y + w / 5, w * 3 / 5, w * 3 / 5}, 255, 255, 255);
    if (k.label)
      EXPECT_GT(white, 4) << k.attrs;
    else
      EXPECT_EQ(white, 0) << k.attrs;
  }
  object_free(v);
}

}  // namespace
}  // namespace view_test
