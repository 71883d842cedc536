// The colour and font panels on the display: where they open, and that
// quitting once they were shown stops the toolkit cleanly (the program's exit
// status, checked by the test that runs this case alone).
#include "gui_fixture.h"
#include "patcher/ui_services.h"
#include "ui/colour_font_panels.h"

namespace {

juce::TopLevelWindow *window_named(const juce::String &name) {
  for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
    if (auto *w = juce::TopLevelWindow::getTopLevelWindow(i); w->getName() == name && w->isVisible()) return w;
  return nullptr;
}

TEST(PanelsAtQuit, ShownPanelsOpenClearOfTheCornerAndLeaveWithTheToolkit) {
  cocoa_utils_fontpanel_show(1);
  const t_jrgba red{1, 0, 0, 1};
  cocoa_utils_colorpanel_init(nullptr);
  cocoa_utils_colorpanel_show(&red, 1);
  for (const char *name : {"Fonts", "Colors"}) {
    juce::TopLevelWindow *w = window_named(name);
    ASSERT_NE(w, nullptr) << name;
    EXPECT_FALSE(w->getX() == 0 && w->getY() == 0) << name << " opened at the screen's corner";
  }
  EXPECT_EQ(cocoa_utils_fontpanel_isvisible(), 1);
  // Put away, as a user closes them, so that the later cases' menus and
  // clicks meet no panel; the panels still exist when the program ends.
  cocoa_utils_fontpanel_show(0);
  if (juce::TopLevelWindow *w = window_named("Colors")) w->setVisible(false);
  EXPECT_EQ(cocoa_utils_fontpanel_isvisible(), 0);
}

}  // namespace
