// The colour panel's reports to its receiver and the font panel's selection.
#include <gtest/gtest.h>

#include <vector>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "ui/colour_font_panels.h"
#include "patcher/ui_services.h"

namespace {

// Checks what the colour panel tells the object registered with cocoa_utils_colorpanel_init, and
// which font name the font panel keeps after a selection or a change. The receiver logs each
// colour and counts closings through pointers into the test's locals, because object_alloc runs no
// C++ constructor that could build a vector inside it. Both panels keep their state outside the
// tests, so a receiver has to be detached before it is freed, and one font test needs to run
// before any selection is made.
struct receiver {
  t_object ob;
  std::vector<juce::Colour> *colours;
  int *closings;
};

// The class is built on the first call and kept in a static, so its name is registered once. The
// unary plus turns each lambda without captures into the plain function pointer that QOR_METHOD
// needs.
t_class *receiver_class() {
  static t_class *c = [] {
    t_class *k = class_new("colourpanel_test_receiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
    class_addmethod(
        k, QOR_METHOD(+[](receiver *x, t_jrgba *c) {
          x->colours->push_back(juce::Colour::fromFloatRGBA((float)c->red, (float)c->green, (float)c->blue,
                                                            (float)c->alpha));
        }),
        "colorchanged", A_CANT, 0);
    class_addmethod(
        k, QOR_METHOD(+[](receiver *x, void *) { ++*x->closings; }), "panelclosing", A_CANT, 0);
    return k;
  }();
  return c;
}

TEST(ColourPanel, ReportsTheUsersColoursButNotItsOwnAndNothingBeforeInit) {
  juce::ScopedJuceInitialiser_GUI toolkit;  // change messages need the message manager
  const t_jrgba blue{0, 0, 1, 1}, red{1, 0, 0, 1};
  // Before any init the colour is refused with 0 and show makes no selector; after init the same
  // setcolor call answers 1.
  EXPECT_EQ(cocoa_utils_colorpanel_setcolor(&blue), 0);
  cocoa_utils_colorpanel_show(&blue, 1);
  EXPECT_EQ(qor_ui::colourPanelSelector(), nullptr);

  std::vector<juce::Colour> colours;
  int closings = 0;
  auto *r = (receiver *)object_alloc(receiver_class());
  // Must be filled in before the object is handed to the panel, since both methods write through
  // these pointers unchecked.
  r->colours = &colours, r->closings = &closings;
  cocoa_utils_colorpanel_init((t_object *)r);
  cocoa_utils_colorpanel_show(&blue, 1);
  juce::ColourSelector *selector = qor_ui::colourPanelSelector();
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->getCurrentColour(), juce::Colours::blue);
  EXPECT_EQ(cocoa_utils_colorpanel_setcolor(&red), 1);
  EXPECT_EQ(selector->getCurrentColour(), juce::Colours::red);
  EXPECT_TRUE(colours.empty());  // setting the panel does not echo

  selector->setCurrentColour(juce::Colours::green, juce::sendNotificationAsync);  // the user picks green
  // The change was sent asynchronously, so it waits in the selector; this delivers it at once
  // without running a message loop.
  selector->dispatchPendingMessages();
  ASSERT_EQ(colours.size(), 1u);
  EXPECT_EQ(colours[0].getARGB(), juce::Colours::green.getARGB());
  // Closing is reported exactly once. The test goes on using selector afterwards, so it counts on
  // the close leaving the selector alive.
  qor_ui::closeColourPanel();
  EXPECT_EQ(closings, 1);
  // Detaches the receiver, so the next change reaches nobody and r can be freed while the panel
  // still exists.
  cocoa_utils_colorpanel_init(nullptr);
  selector->setCurrentColour(juce::Colours::white, juce::sendNotificationAsync);
  selector->dispatchPendingMessages();
  EXPECT_EQ(colours.size(), 1u);  // no receiver: no report
  object_free(r);
}

// The visible sliders of the selector: red, green, blue, and alpha when shown.
int sliders_of(juce::Component *c) {
  // Walks the whole tree below c. isVisible reads a component's own flag, not whether it is on
  // screen, so the count works without a window.
  int n = dynamic_cast<juce::Slider *>(c) && c->isVisible() ? 1 : 0;
  for (juce::Component *child : c->getChildren()) n += sliders_of(child);
  return n;
}

TEST(ColourPanel, ShowsOrHidesTheAlphaControlAndKeepsTheColour) {
  juce::ScopedJuceInitialiser_GUI toolkit;
  // A null receiver still counts as init: the selector is made, it only has nobody to report to.
  cocoa_utils_colorpanel_init(nullptr);
  const t_jrgba half{0, 0, 1, 0.5};
  cocoa_utils_colorpanel_show(&half, 0);
  ASSERT_NE(qor_ui::colourPanelSelector(), nullptr);
  EXPECT_EQ(sliders_of(qor_ui::colourPanelSelector()), 3);
  EXPECT_EQ(qor_ui::colourPanelSelector()->getCurrentColour().getFloatBlue(), 1.0f);
  cocoa_utils_colorpanel_show(&half, 1);
  EXPECT_EQ(sliders_of(qor_ui::colourPanelSelector()), 4);
  // A colour channel is stored in 8 bits, so 0.5 comes back as 127/255 or 128/255, about 0.498 or
  // 0.502; hence the tolerance.
  EXPECT_NEAR(qor_ui::colourPanelSelector()->getCurrentColour().getFloatAlpha(), 0.5f, 0.01f);
}

TEST(FontPanel, FixedWidthOnlyKeepsTheFontAndUnknownNamesFallBack) {
  // The test needs both faces installed, one of each kind, and stops here if the machine lacks
  // them.
  ASSERT_EQ(cocoa_utils_font_isfixedwidth("DejaVu Sans Mono"), 1);
  ASSERT_EQ(cocoa_utils_font_isfixedwidth("DejaVu Sans"), 0);
  // Holds only while nothing in this process has set a selection, so it has to come before the
  // other font test.
  cocoa_utils_fontpanel_handle_change("DejaVu Sans", 12, nullptr);  // no selection yet: nothing
  EXPECT_EQ(cocoa_utils_fontpanel_selectedname(), nullptr);

  // The fourth argument asks for fixed-width faces only: with 1 the change to the proportional
  // face is ignored, with 0 the same change is taken.
  cocoa_utils_fontpanel_setselection("DejaVu Sans Mono", 12, nullptr, 1, 0);
  cocoa_utils_fontpanel_handle_change("DejaVu Sans", 14, nullptr);
  EXPECT_EQ(cocoa_utils_fontpanel_selectedname(), gensym("DejaVu Sans Mono"));
  cocoa_utils_fontpanel_setselection("DejaVu Sans Mono", 12, nullptr, 0, 0);
  cocoa_utils_fontpanel_handle_change("DejaVu Sans", 14, nullptr);
  EXPECT_EQ(cocoa_utils_fontpanel_selectedname(), gensym("DejaVu Sans"));

  cocoa_utils_fontpanel_setselection("No Such Font Here", 12, nullptr, 0, 0);
  // The name of the replacement depends on the machine, so the test asks only that it differs from
  // the unknown name and is an installed typeface.
  t_symbol *fallback = cocoa_utils_fontpanel_selectedname();
  ASSERT_NE(fallback, nullptr);
  EXPECT_NE(fallback, gensym("No Such Font Here"));
  EXPECT_TRUE(juce::Font::findAllTypefaceNames().contains(fallback->s_name)) << fallback->s_name;
  EXPECT_EQ(cocoa_utils_fontpanel_isvisible(), 0);
}

// A fixed-width target whose face is missing gets a fixed-width stand-in, so
// that the panel's next change (a new size in that face) is taken.
TEST(FontPanel, AFixedWidthTargetsMissingFaceStandsInAsAFixedWidthFace) {
  cocoa_utils_fontpanel_setselection("No Such Mono Here", 12, nullptr, 1, 0);
  t_symbol *standin = cocoa_utils_fontpanel_selectedname();
  ASSERT_NE(standin, nullptr);
  EXPECT_EQ(cocoa_utils_font_isfixedwidth(standin->s_name), 1) << standin->s_name;
  cocoa_utils_fontpanel_handle_change(standin->s_name, 18, nullptr);
  EXPECT_EQ(cocoa_utils_fontpanel_selectedname(), standin);
}

}  // namespace
