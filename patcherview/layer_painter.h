// Painting the content component and its layers as the toolkit does, with a
// layer's children that meet the clip found in a list of their bounds rather
// than by visiting every child component: with thousands of boxes and cords
// those visits were most of the cost of a small repaint.
#pragma once

#include <stdint.h>

#include <unordered_map>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor_view {

// The bounds of a layer's children in child order: rebuilt after the
// children change, kept up to date as a child moves or is transformed.
class LayerChildBounds {
 public:
  struct Found {
    int index;  // in the layer's children
    juce::Component *child;
  };
  void childrenChanged() {
    stale = true;
    changes++;
  }
  void childMoved(juce::Component &child);
  // Counts the changes of the children and of their bounds that the toolkit
  // tells the layer of.
  uint64_t getChanges() const { return changes; }
  // The children from child index first on, in child order, whose bounds meet
  // area or that are transformed.
  void meeting(juce::Component &layer, juce::Rectangle<int> area, int first, std::vector<Found> &out);

 private:
  struct Entry {
    juce::Rectangle<int> bounds;
    bool transformed;
    juce::Component *child;
  };
  std::vector<Entry> entries;
  std::unordered_map<juce::Component *, size_t> where;
  bool stale = true;
  uint64_t changes = 0;
};

// The content component's cached image: it caches nothing and paints the
// content whenever its parent paints it.
class ContentPainter : public juce::CachedComponentImage {
 public:
  explicit ContentPainter(juce::Component &c) : content(c) {}
  void paint(juce::Graphics &g) override;
  bool invalidateAll() override { return true; }
  bool invalidate(const juce::Rectangle<int> &) override { return true; }
  void releaseResources() override {}

 private:
  juce::Component &content;
};

}  // namespace qor_view
