// The device view window's holder without a host: its device rectangles,
// its rectangle messages, point conversions and the iteration over holders.
// Showing it inside a native window is a GUI test.
#include <vector>

#include "core/objects/attr_typed.h"
#include "ui/pirlwind.h"
#include "view_fixture.h"

namespace view_test {
namespace {

// Tests a holder made on an unlocked view, reached through attributes and messages as other
// objects would reach it. Set-up registers the class, makes the view and then makes the holder
// from an atom pointing at that view. The tests set the device component's rectangle by
// devicerects or setrect, and the rectangle and point messages answer from it.
class Pirlwind : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    pirlwind_initclass();
    view_ = make_unlocked_view();
    t_atom a;
    atom_setobj(&a, view_);
    w_ = (t_pirlwind *)object_new_typed(gensym("nobox"), gensym("pirlwind"), 1, &a);
    ASSERT_NE(w_, nullptr);
  }
  // This also runs after a failed assertion in SetUp, when w_ can still be null. The holder goes
  // before the view it was made on.
  void TearDown() override {
    if (w_) object_free(w_);
    object_free(view_);
    ViewTest::TearDown();
  }
  // The count comes from the vector, so a test can also send a list of the wrong length.
  void devicerects(std::vector<t_qor_int> v) {
    object_attr_setlong_array(w_, gensym("devicerects"), (t_qor_int)v.size(), v.data());
  }
  t_object *view_ = nullptr;
  t_pirlwind *w_ = nullptr;
};

TEST(PirlwindMaking, NeedsAnObjectFirst) {
  pirlwind_initclass();
  t_atom a;
  atom_setsym(&a, gensym("view"));
  EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("pirlwind"), 1, &a), nullptr);
  // An atom of the object type is not enough: its pointer must not be null either.
  atom_setobj(&a, nullptr);
  EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("pirlwind"), 1, &a), nullptr);
  EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("pirlwind"), 0, nullptr), nullptr);
}

TEST_F(Pirlwind, DeviceRectsPlaceTheWindowOntoTheShownPartOfTheDevice) {
  EXPECT_EQ(object_method(w_, gensym("getassoc")), view_);
  devicerects({100, 50, 400, 300, 0, 120, 400, 180});
  // The first four values are the device window, the last four the shown part within it: x = 100 +
  // 0, y = 50 + 120 = 170, with the part's size of 400 by 180.
  EXPECT_EQ(w_->devicecomponent->getBounds(), juce::Rectangle<int>(100, 170, 400, 180));
  devicerects({1, 2, 3});  // not eight values: ignored
  EXPECT_EQ(w_->devicecomponent->getBounds(), juce::Rectangle<int>(100, 170, 400, 180));
}

TEST_F(Pirlwind, RectangleMessagesAnswerMinusOneWhenDone) {
  devicerects({100, 50, 400, 300, 0, 120, 400, 180});
  t_rect r{};
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(w_, gensym("getrect"), &r), -1);
  EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}), (std::vector<double>{100, 170, 400, 180}));
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(w_, gensym("getrect"), nullptr), 0);
  t_rect to{10.7, 20.2, 30.9, 40};
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(w_, gensym("setrect"), &to), -1);
  // Fractions are cut off, not rounded: 10.7 becomes 10 and 30.9 becomes 30.
  EXPECT_EQ(w_->devicecomponent->getBounds(), juce::Rectangle<int>(10, 20, 30, 40));
  EXPECT_EQ(object_method_answer(w_, gensym("getwind")), (t_object *)w_);
  EXPECT_EQ(object_method(w_, gensym("getsyswind")), nullptr);  // not on the desktop
}

TEST_F(Pirlwind, PointsGoBetweenTheScreenAndTheComponent) {
  t_rect at{200, 100, 50, 50};
  object_method(w_, gensym("setrect"), &at);
  t_qor_int sx = 0, sy = 0;
  double cx = 5.9, cy = 7.2;
  object_method(w_, gensym("canvastoscreen"), &cx, &cy, &sx, &sy);
  // The component's corner is added and the fraction dropped: 200 + 5.9 gives 205 and 100 + 7.2
  // gives 107.
  EXPECT_EQ(sx, 205);
  EXPECT_EQ(sy, 107);
  double outx = 0, outy = 0;
  // The screen point travels by value in pointer-sized arguments, and only the results go through
  // pointers. The corner is subtracted: 210 - 200 = 10 and 120 - 100 = 20.
  object_method(w_, gensym("screentocanvas"), (void *)(intptr_t)210, (void *)(intptr_t)120, &outx, &outy);
  EXPECT_EQ(outx, 10);
  EXPECT_EQ(outy, 20);
}

// Records each view it is called with and answers 7 on the second call, a value the test can
// recognise as the result of iterate.
t_qor_int count_until_second(t_object *view, void *data, t_pirlwind *) {
  auto *seen = (std::vector<t_object *> *)data;
  seen->push_back(view);
  return seen->size() == 2 ? 7 : 0;
}

TEST_F(Pirlwind, IterateStopsAtTheFirstNonzeroAnswer) {
  t_object *second_view = make_unlocked_view();
  t_atom a;
  atom_setobj(&a, second_view);
  auto *second = (t_pirlwind *)object_new_typed(gensym("nobox"), gensym("pirlwind"), 1, &a);
  t_object *third_view = make_unlocked_view();
  atom_setobj(&a, third_view);
  auto *third = (t_pirlwind *)object_new_typed(gensym("nobox"), gensym("pirlwind"), 1, &a);
  std::vector<t_object *> seen;
  // The message goes to one holder but walks over the others too. A third holder exists so that
  // stopping early differs from reaching the end.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(w_, gensym("iterate"), (void *)count_until_second, &seen), 7);
  EXPECT_EQ(seen, (std::vector<t_object *>{view_, second_view}));
  // Holders are freed before their views, as in TearDown.
  object_free(third);
  object_free(second);
  object_free(third_view);
  object_free(second_view);
}

}  // namespace
}  // namespace view_test
