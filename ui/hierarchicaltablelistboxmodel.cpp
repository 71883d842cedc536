/*
 * Works out how many rows a capped section hides and words the header's more-or-less text to
 * match.
 */
#include "ui/hierarchicaltablelistboxmodel.h"

int HierarchicalTableListBoxModel::getNumExtraRowsForSection(void *section) {
  int shown = getSectionDefaultShowingItemCount(section), rows = getNumRowsForSection(section);
  // With a limit of 20 and 50 rows this gives 30; a limit of 0, or one the rows do not exceed,
  // gives 0.
  return shown != 0 && shown < rows ? rows - shown : 0;
}

juce::String HierarchicalTableListBoxModel::getSectionHeaderShowMoreText(void *section) {
  char text[64];
  if (sectionShowsAll(section))
    snprintf(text, sizeof text, "Show First %d Results", getSectionDefaultShowingItemCount(section));
  else
    snprintf(text, sizeof text, "Show %d More", getNumExtraRowsForSection(section));
  return text;
}
