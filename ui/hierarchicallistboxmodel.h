// What a sectioned list asks of its owner: sections (opaque pointers the
// model hands out), their rows, texts, fonts, colours and painting; and what
// it tells the owner of clicks, selection and keys. Every operation has a
// default, so a model overrides only what it needs.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HierarchicalListBoxModel {
 public:
  virtual ~HierarchicalListBoxModel() = default;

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
  virtual juce::String getSectionHeaderShowMoreText(void *section) {
    return sectionShowsAll(section) ? "Show Less" : "Show More";
  }
  virtual bool getSectionHeaderShowItemCount(void *) { return true; }
  virtual juce::Image getSectionHeaderIcon(void *) { return {}; }
  virtual juce::Font getSectionHeaderFont(void *) { return juce::Font("Arial", 13.0f, juce::Font::bold); }
  virtual void getSectionItem(void *, int, juce::Image &icon, juce::String &text, juce::String &description) {
    icon = {};
    text.clear();
    description.clear();
  }
  virtual juce::Font getSectionItemFont(void *, int) { return juce::Font("Arial", 13.0f, juce::Font::plain); }
  virtual void sectionOpeningChanged(void *) {}
  virtual void sectionShowingAllChanged(void *) {}
  virtual void sectionItemSelected(void *, int) {}
  virtual void sectionItemClicked(void *, int, const juce::MouseEvent &) {}
  virtual void sectionItemDoubleClicked(void *, int, const juce::MouseEvent &) {}
  virtual void sectionHeaderSelected(void *) {}
  // True: handled, the list does nothing more.
  virtual bool sectionHeaderClicked(void *, const juce::MouseEvent &) { return false; }
  virtual bool sectionHeaderDoubleClicked(void *, const juce::MouseEvent &) { return false; }
  virtual void selectedRowsChangedInSection(void *, int) {}
  // True: painted here, the list paints nothing of its own.
  virtual bool paintSectionRowItem(void *, int, juce::Graphics &, int, int, bool) { return false; }
  virtual bool paintSectionHeader(void *, juce::Graphics &, int, int, bool) { return false; }
  virtual void drawDisclosureTriangle(void *section, juce::Graphics &g, int width, int height, bool open,
                                      bool highlighted, bool keepColour);
  virtual void drawMoreOrLess(void *section, juce::Graphics &g, int width, int height);
  virtual juce::Component *refreshComponentForSectionRow(void *, int, bool, juce::Component *) { return nullptr; }
  virtual juce::Colour getSectionHeaderBackgroundColour(void *, bool) { return juce::Colours::lightgrey; }
  virtual juce::Colour getSectionHeaderTextColour(void *, bool) { return juce::Colours::darkgrey; }
  virtual juce::Colour getSectionItemTextColour(void *, int, bool) { return juce::Colours::black; }
  virtual juce::Colour getSectionItemBackgroundColour(void *, int row, bool selected) {
    if (selected) return juce::Colours::lightblue;
    return (row % 2) ? juce::Colours::white : juce::Colours::whitesmoke;
  }
  virtual int getRowHeight() { return 20; }
  virtual bool otherKeyPressed(const juce::KeyPress &, int) { return false; }
  virtual bool getSelectionIsCircular() { return true; }
  virtual bool getTopIsSelectable() { return false; }
  virtual juce::String getSectionDragSourceDescription(void *, const juce::SparseSet<int> &) { return {}; }

  // Rows beyond the default showing count; 0 without a limit.
  int getNumExtraRowsForSection(void *section);
};
