// The drawing defaults of the sectioned list model.
#include "ui/hierarchicallistboxmodel.h"

#include "ui/hierarchicaltablelistbox.h"

// With a limit of 20, 35 rows give 15 and 12 rows give 0, so the result is not negative for a
// section within its limit.
int HierarchicalListBoxModel::getNumExtraRowsForSection(void *section) {
  const int rows = getNumRowsForSection(section), shown = getSectionDefaultShowingItemCount(section);
  return (shown == 0 || rows <= shown) ? 0 : rows - shown;
}

void HierarchicalListBoxModel::drawDisclosureTriangle(void *section, juce::Graphics &g, int, int height, bool open,
                                                      bool highlighted, bool keepColour) {
  // With keepColour the triangle takes whatever colour the caller has set.
  if (!keepColour) g.setColour(getSectionHeaderTextColour(section, highlighted));
  htlb_drawDisclosureTriangle(g, height, open);
}

void HierarchicalListBoxModel::drawMoreOrLess(void *section, juce::Graphics &g, int width, int height) {
  const juce::String text = getSectionHeaderShowMoreText(section);
  // Ends the text 5 pixels from the right edge: 60 wide in a row of 300 starts at 235.
  const int x = width - 5 - g.getCurrentFont().getStringWidth(text);
  g.drawText(text, x, 0, width - x, height, juce::Justification::centredLeft, true);
}
