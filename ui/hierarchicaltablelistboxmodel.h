// What a sectioned table asks of its owner: sections (opaque pointers), their
// rows and flags, and the painting, components and reactions of each cell.
// Every operation has a default, so a model overrides only what it needs.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HierarchicalTableListBoxModel {
 public:
  virtual ~HierarchicalTableListBoxModel() = default;

  // Moving the selection past an end wraps round.
  bool selectionIsCircular;
  // Moving up from the first row (or down from the last when wrapping)
  // clears the selection and calls topWasSelected instead.
  bool topIsSelectable;

  virtual int getNumSections() { return 0; }
  virtual void *getSectionAtIndex(int) { return nullptr; }
  virtual bool sectionHeaderIsSelectable(void *) { return false; }
  virtual bool isSectionOpen(void *) { return false; }
  virtual void sectionSetOpen(void *, bool) {}
  virtual bool sectionShowsAll(void *) { return false; }
  virtual void sectionSetShowsAll(void *, bool) {}
  virtual bool isSectionHeaderVisible(void *) { return false; }
  virtual void topWasSelected() {}
  virtual int getNumRowsForSection(void *) { return 0; }
  virtual bool sectionShowsMoreOrLess(void *section) { return getNumExtraRowsForSection(section) > 0; }
  virtual juce::String getSectionHeaderName(void *) { return {}; }
  // Rows shown while the section does not show all; 0: no limit.
  virtual int getSectionDefaultShowingItemCount(void *) { return 20; }
  virtual juce::String getSectionHeaderShowMoreText(void *section);
  virtual juce::Image getSectionHeaderIcon(void *) { return {}; }
  virtual juce::Font getSectionHeaderFont(void *) { return juce::Font("Arial", 13.0f, juce::Font::bold); }
  virtual void paintSectionCell(juce::Graphics &, void *, int, int, int, int, bool) {}
  virtual void paintSectionRowBackground(juce::Graphics &, void *, int, int, int, bool) {}
  // The model decides whether to reuse, replace or delete the existing one.
  virtual juce::Component *refreshComponentForSectionCell(void *, int, int, bool, juce::Component *) {
    return nullptr;
  }
  virtual void sectionOpeningChanged(void *) {}
  virtual void sectionShowsAllChanged(void *) {}
  virtual void sectionHeaderSelected(void *) {}
  virtual bool sectionHeaderClicked(void *, const juce::MouseEvent &) { return false; }
  virtual bool sectionHeaderDoubleClicked(void *, const juce::MouseEvent &) { return false; }
  virtual void sectionCellClicked(void *, int, int, const juce::MouseEvent &) {}
  virtual void sectionCellDoubleClicked(void *, int, int, const juce::MouseEvent &) {}
  virtual void backgroundClicked() {}
  virtual void sortOrderChanged(int, bool) {}
  virtual juce::String getSectionCellTooltip(void *, int, int) { return {}; }
  virtual juce::String getSectionDragSourceDescription(void *, const juce::SparseSet<int> &) { return {}; }
  virtual void mouseEnteredSectionCell(void *, int, int, const juce::MouseEvent &) {}
  virtual void mouseExitedSectionCell(void *, int, int, const juce::MouseEvent &) {}
  virtual void mouseMovedInSectionCell(void *, int, int, const juce::MouseEvent &) {}
  // The area below the last row, in the viewport's view position and size.
  virtual void paintBackground(juce::Graphics &, int, int, int, int) {}
  virtual void returnKeyPressedInSection(void *, int) {}
  virtual void deleteKeyPressedInSection(void *, int) {}
  virtual bool otherKeyPressedInSection(const juce::KeyPress &, void *, int) { return false; }
  virtual bool keyPressedWhenNothingSelected(const juce::KeyPress &) { return false; }
  virtual bool ignoreAllKeyPresses() { return false; }
  virtual juce::Colour getSectionHeaderBackgroundColour(void *, bool) { return juce::Colour::fromRGB(224, 224, 224); }
  virtual juce::Colour getSectionHeaderTextColour(void *, bool) { return juce::Colour::fromRGB(68, 68, 68); }
  virtual juce::Colour getSectionItemTextColour(void *, int, bool) { return juce::Colours::black; }
  virtual juce::Colour getSectionItemBackgroundColour(void *, int row, bool selected) {
    if (selected) return juce::Colours::lightblue;
    return (row % 2) ? juce::Colours::white : juce::Colours::whitesmoke;
  }
  virtual void getSectionHeaderOutline(bool &top, bool &bottom) { top = bottom = true; }
  virtual int getRowHeight() { return 20; }
  virtual void selectedRowsChangedInSection(void *, int) {}
  virtual int getColumnAutoSizeWidthForSection(void *, int) { return 0; }

  // Rows beyond the default showing count; 0 without a limit.
  int getNumExtraRowsForSection(void *section);
};
