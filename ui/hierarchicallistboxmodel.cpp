// The drawing defaults of the sectioned list model.
#include "ui/hierarchicallistboxmodel.h"

int HierarchicalListBoxModel::getNumExtraRowsForSection(void *section) {
  const int rows = getNumRowsForSection(section), shown = getSectionDefaultShowingItemCount(section);
  return (shown == 0 || rows <= shown) ? 0 : rows - shown;
}

void HierarchicalListBoxModel::drawDisclosureTriangle(void *section, juce::Graphics &g, int, int height, bool open,
                                                      bool highlighted, bool keepColour) {
  const float c = height / 2.0f;
  juce::Path p;
  if (open)
    p.addTriangle(9.0f, c - 4.0f, 13.5f, c + 4.0f, 18.0f, c - 4.0f);
  else
    p.addTriangle(10.0f, c - 4.5f, 17.0f, c, 10.0f, c + 4.5f);
  if (!keepColour) g.setColour(getSectionHeaderTextColour(section, highlighted));
  g.fillPath(p);
}

void HierarchicalListBoxModel::drawMoreOrLess(void *section, juce::Graphics &g, int width, int height) {
  const juce::String text = getSectionHeaderShowMoreText(section);
  const int x = width - 5 - g.getCurrentFont().getStringWidth(text);
  g.drawText(text, x, 0, width - x, height, juce::Justification::centredLeft, true);
}
