// The dictionary viewer on the display: the screen's pixels of its window
// against its rows' colours and a branch's triangle, within a tolerance;
// dvwindow's window following its view.
#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "internals/dictview.h"
#include "internals/dictview_component.h"
#include "kernel_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"

// After the test headers: Xlib's macros would clash with them.
#include "screen_pixel.h"

namespace {

using gui_test::screen_pixel;
bool near(juce::Colour a, juce::Colour b) { return gui_test::near_colour(a, b); }

TEST(DictViewOnTheDisplay, RowsAndTriangleOnScreen) {
  jpatcher_api_init();
  t_object *patcher = (t_object *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_dictionary *bd = dictionary_fromtext("@patching_rect 0 0 200 200");
  // The patcher has to outlive bd: bd is freed as soon as the box is made, while the patcher stays
  // in use and is freed at the end of the test.
  dictionary_appendobject_flags(bd, gensym("#P"), patcher, 1);
  t_atom a;
  atom_setobj(&a, bd);
  auto *box = (t_dictview *)object_new_typed(gensym("box"), gensym("dict.view"), 1, &a);
  object_free(bd);
  ASSERT_TRUE(box);
  object_method(box, gensym("newpatcherview"), nullptr);
  // The unique_ptr takes over the component that the newpatcherview call left in v_component, so
  // the test decides when it goes.
  std::unique_ptr<dictviewer::DictionaryViewComponent> comp(
      static_cast<dictviewer::DictionaryViewComponent *>(box->v_component));
  ASSERT_TRUE(comp);

  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, gensym("first"), 1);
  dictionary_appendlong(d, gensym("second"), 2);
  t_dictionary *sub = dictionary_new();
  dictionary_appendlong(sub, gensym("inner"), 3);
  // From here sub belongs to d, which is why only d is freed at the end.
  dictionary_appenddictionary(d, gensym("third"), (t_object *)sub);
  object_method(box, gensym("setdictionary"), d);

  // Opaque is set before the desktop window exists, so the window is made without transparency and
  // the pixels read are the component's own. Style flags of 0 give no title bar or border, so the
  // component's (0, 0) is screen point (100, 100).
  comp->setOpaque(true);
  comp->addToDesktop(0);
  comp->setBounds(100, 100, 300, 200);
  comp->setVisible(true);
  const juce::Point<int> o(100, 100);
  const juce::Colour odd(243, 246, 250), even = juce::Colours::white, button(60, 60, 60);
  // Painting reaches the screen some time after setVisible, so the first two rows are polled for;
  // the later checks read once, relying on that finished paint. x 280 is near the right edge of
  // the 300 wide component, so the row's background is sampled: (280, 30) is screen point (380,
  // 130).
  EXPECT_TRUE(gui_test::run_until([&] {
    return near(screen_pixel(o + juce::Point<int>(280, 30)), odd) &&
           near(screen_pixel(o + juce::Point<int>(280, 10)), even);
  })) << screen_pixel(o + juce::Point<int>(280, 30)).toString();
  EXPECT_TRUE(near(screen_pixel(o + juce::Point<int>(280, 70)), odd));
  EXPECT_TRUE(near(screen_pixel(o + juce::Point<int>(13, 48)), button));

  // The component goes first, then the box it was made for, and only then the dictionary the box
  // was showing.
  comp.reset();
  object_free(box);
  object_free(d);
  object_free(patcher);
}

}  // namespace

namespace {

t_rect box_rect(t_object *box) {
  // Zeroed, so a rectangle that could not be read shows up as a zero size.
  t_rect r{};
  object_attr_get_rect(box, gensym("patching_rect"), &r);
  return r;
}

TEST(DictViewOnTheDisplay, DvwindowFollowsItsViewAndPlacesTheNextWindowThere) {
  jpatcher_api_init();
  auto *w = (t_dvwindow *)object_new_typed(gensym("box"), gensym("dvwindow"), 0, nullptr);
  ASSERT_TRUE(w);
  // The double click makes the patcher, view and box that the following lines use, so each is
  // asserted first.
  object_method(w, gensym("dblclick"));
  ASSERT_TRUE(w->w_patcher);
  ASSERT_TRUE(w->w_view);
  ASSERT_TRUE(w->w_box);
  t_rect moved{150, 160, 420, 310};
  object_attr_set_rect(w->w_view, gensym("rect"), &moved);
  t_rect vr{};
  // The rectangle is read back, and the checks compare with vr instead of moved, so they hold even
  // if the window was placed a little differently.
  object_attr_get_rect(w->w_view, gensym("rect"), &vr);
  const t_rect fitted = box_rect(w->w_box);
  EXPECT_EQ(fitted.x, 0);
  EXPECT_EQ(fitted.y, 0);
  EXPECT_EQ(fitted.width, vr.width);
  EXPECT_EQ(fitted.height, vr.height);

  // The next window is made with the rectangle the last view was left at.
  auto *next = (t_dvwindow *)object_new_typed(gensym("box"), gensym("dvwindow"), 0, nullptr);
  ASSERT_TRUE(next);
  // The first window is still open here, so its rectangle must carry over without it being closed.
  object_method(next, gensym("dblclick"));
  ASSERT_TRUE(next->w_patcher);
  t_rect opened{};
  object_attr_get_rect(next->w_patcher, gensym("defrect"), &opened);
  EXPECT_EQ(opened.x, vr.x);
  EXPECT_EQ(opened.y, vr.y);
  EXPECT_EQ(opened.width, vr.width);
  EXPECT_EQ(opened.height, vr.height);
  object_free(next);
  object_free(w);
}

}  // namespace
