// The surface's further pastes: a patcher file at the last press, the
// clipboard's box over the selected boxes, and where a picture lands.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "patcher/controller.h"
#include "fake_clipboard.h"
#include "view_fixture.h"

namespace view_test {
namespace {

// Drives a surface's paste commands and reads the result back from the patcher's own boxes. The
// two menu tests make an unlocked view, set the state a command depends on (the last press, the
// selection or the clipboard), call it, and run deliver() before looking at boxes or components.
// The picture test needs no view, because it calls a static function on plain rectangles.
class Paste : public ViewTest {
 protected:
  t_object *unlocked_view() { return make_unlocked_view(); }
  // The boxes' patching x in the patcher's order.
  std::vector<double> xs() {
    std::vector<double> out;
    for (t_object *b = jpatcher_get_firstobject(&p_->p_ob); b; b = jbox_get_nextobject(b)) {
      t_rect r;
      jbox_get_patching_rect(b, &r);
      out.push_back(r.x);
    }
    // Sorting lets a test compare positions without depending on where a pasted box lands in the
    // patcher's list.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Paste, PasteFromPutsTheFileAtTheLastPress) {
  const std::string path = testing::TempDir() + "paste_from_view.qorpat";
  std::ofstream(path) << R"({"patcher":{"boxes":[{"box":{"qorclass":"cordtest_box","id":"obj-1",)"
                      << R"("patching_rect":[50,60,40,20]}}],"lines":[]}})";
  t_object *v = unlocked_view();
  PatcherComponent &s = surface(v);
  int wx = 0, wy = 0;
  // downPoint holds world coordinates, so the canvas point 200, 300 is converted first. The file's
  // box was saved at 50, 60 and must come out at 200, 300.
  s.canvasToWorld(200, 300, wx, wy);
  s.downPoint = {wx, wy};
  s.menu_pastefrom(path.c_str());
  deliver();
  EXPECT_EQ(xs(), (std::vector<double>{200}));
  t_rect r;
  jbox_get_patching_rect(jpatcher_get_firstobject(&p_->p_ob), &r);
  EXPECT_EQ(r.y, 300);
  object_free(v);
  std::remove(path.c_str());
}

TEST_F(Paste, PasteReplaceSwapsOnlyTheSelectedBoxesForTheClipboardsBox) {
  t_jbox *a = box("@patching_rect 10 10 50 20");
  t_jbox *b = box("@patching_rect 200 100 50 20");
  t_jbox *keep = box("@patching_rect 300 100 50 20");
  t_object *v = unlocked_view();
  PatcherComponent &s = surface(v);
  s.boxSelection.selectOnly(s.boxComponentFromBox(&a->b_ob));
  s.menu_copy(false);
  s.boxSelection.deselectAll();
  s.menu_pastereplace();
  deliver();
  EXPECT_EQ(xs(), (std::vector<double>{10, 200, 300})) << "nothing selected: nothing replaced";
  s.boxSelection.selectOnly(s.boxComponentFromBox(&b->b_ob));
  s.menu_pastereplace();
  deliver();
  EXPECT_EQ(s.boxComponentFromBox(&b->b_ob), nullptr) << "the selected box went";
  ASSERT_NE(s.boxComponentFromBox(&keep->b_ob), nullptr);
  // The clipboard's box was copied from x 10, yet the list still holds 200 and only one 10, so the
  // new box took its place from b.
  EXPECT_EQ(xs(), (std::vector<double>{10, 200, 300})) << "a new box in the replaced box's place";
  object_free(v);
}

TEST_F(Paste, APictureIsCentredWhereItFitsElseAtTheVisibleTopLeft) {
  struct Case {
    double w, h, x, y;
  };
  const t_rect visible{10, 20, 400, 300};
  const Case cases[] = {
      {100, 50, 160, 145},  // fits: centred
      {500, 400, 10, 20},   // larger: top left
      {400, 300, 10, 20},   // exactly the visible size: top left
      {500, 100, 10, 120},  // wider only: left edge, centred in height
  };
  for (const Case &c : cases) {
    // A picture of 100 by 50 fits, giving x = 10 + (400 - 100) / 2 = 160 and y = 20 + (300 - 50) /
    // 2 = 145.
    const t_rect r = PatcherComponent::pastePictureRect(visible, c.w, c.h);
    EXPECT_EQ(r.x, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.width, c.w);
    EXPECT_EQ(r.height, c.h);
  }
}

}  // namespace
}  // namespace view_test
