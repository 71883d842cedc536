// Popover geometry: the content rectangle inside the border, and keeping a
// popover on a given work area beside its toolbar item.
#include <gtest/gtest.h>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/symbol.h"
#include "patcherview/jpopupholder.h"
#include "patcherview/jpopupholder_component.h"
#include "patcherview/magnifier.h"

namespace {

using juce::Rectangle;
using qor_view::popoverBoundsForContent;
using qor_view::popoverContentForBounds;
using qor_view::popoverKeptOnScreen;

// Checks the popover's rectangle arithmetic on plain values, with no window or display. One
// function grows a content rectangle by the border and its counterpart shrinks it again; another
// moves a popover that lies off a work area and then keeps it clear of its toolbar item. The last
// test covers class registration and the refusal to make a holder without a view.
TEST(PopoverGeometry, TheContentRectangleLiesInsideTheBorder) {
  struct Case {
    double t;
    t_rect content;
    Rectangle<int> bounds;
  };
  const Case cases[] = {
      {0, {100, 50, 200, 120}, {100, 50, 200, 120}},
      {3, {100, 50, 200, 120}, {97, 47, 206, 126}},
      {3, {10.7, 20.2, 50.5, 30.9}, {7, 17, 56, 36}},  // each value truncated
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(popoverBoundsForContent(c.content, c.t), c.bounds);
    const t_rect back = popoverContentForBounds(c.bounds, c.t);
    // Compared with the bounds and not with the first content, since truncation loses the
    // fractions: 10.7 - 3 gives 7, which comes back as 10.
    EXPECT_EQ(back.x, c.bounds.getX() + c.t);
    EXPECT_EQ(back.y, c.bounds.getY() + c.t);
    EXPECT_EQ(back.width, c.bounds.getWidth() - 2 * c.t);
    EXPECT_EQ(back.height, c.bounds.getHeight() - 2 * c.t);
  }
  const t_rect none = popoverContentForBounds({5, 6, 70, 80}, 0);
  EXPECT_EQ(none.x, 5);
  EXPECT_EQ(none.width, 70);
}

TEST(PopoverGeometry, OnlyAPopoverOffTheWorkAreaIsPushedBackAndBesideItsItem) {
  // The area ends at x 1280 and y 1024, so a popover of 200 by 100 is pushed back no further than
  // x 1080 and y 924.
  const Rectangle<int> area(0, 25, 1280, 999);
  struct Case {
    const char *what;
    Rectangle<int> bounds, toolbar, kept;
  };
  const Case cases[] = {
      {"inside", {100, 100, 200, 100}, {}, {100, 100, 200, 100}},
      {"centred on the monitor, reaching past its edge", {1200, 900, 200, 200}, {}, {1200, 900, 200, 200}},
      {"past the right edge", {1270, 300, 200, 100}, {}, {1080, 300, 200, 100}},
      {"above the top", {100, -200, 200, 100}, {}, {100, 25, 200, 100}},
      {"past the bottom left", {-300, 1100, 200, 100}, {}, {0, 924, 200, 100}},
      {"pushed onto its item: to its right", {-300, 40, 200, 100}, {50, 25, 40, 30}, {95, 40, 200, 100}},
      {"no room on the right: to its left", {1270, 40, 200, 100}, {1100, 25, 40, 30}, {895, 40, 200, 100}},
      {"an item it does not cover", {1270, 300, 200, 100}, {1000, 25, 40, 30}, {1080, 300, 200, 100}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Overhang alone moves nothing: the second case reaches x 1400 and stays. Beside an item there
    // is a gap of 5: 50 + 40 + 5 = 95 on the right. For the item at 1100 the right side would end
    // at 1345, past 1280, so the popover goes left to 1100 - 5 - 200 = 895. An empty toolbar
    // rectangle means there is no item to avoid.
    EXPECT_EQ(popoverKeptOnScreen(c.bounds, area, c.toolbar), c.kept);
  }
}

}  // namespace

namespace {

// The popover holder's and the magnifier's class set-ups answer to their own
// names; a holder needs a view.
TEST(PopoverHolderClass, MadeByItsOwnNameOnlyWithAView) {
  jpopupholder_initclass();
  magnifier_initclass();
  EXPECT_NE(class_findbyname(gensym("nobox"), gensym("jpopupholder")), nullptr);
  EXPECT_NE(class_findbyname(gensym("nobox"), gensym("magnifier")), nullptr);
  t_atom none;
  // An integer atom where the view belongs is refused just like an empty argument list.
  atom_setlong(&none, 1);
  EXPECT_EQ(jpopupholder_new(gensym("jpopupholder"), 0, nullptr), nullptr);
  EXPECT_EQ(jpopupholder_new(gensym("jpopupholder"), 1, &none), nullptr);
}

}  // namespace
