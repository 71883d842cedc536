// The content component painted as the toolkit paints it, with each layer's
// children taken from its bounds list.
#include "patcherview/layer_painter.h"

#include <algorithm>

#include "patcherview/patchercomponent.h"

namespace qor_view {

void LayerChildBounds::childMoved(juce::Component &child) {
  changes++;
  if (stale) return;
  auto it = where.find(&child);
  if (it == where.end()) {
    stale = true;
    return;
  }
  entries[it->second].bounds = child.getBounds();
  entries[it->second].transformed = child.isTransformed();
}

void LayerChildBounds::meeting(juce::Component &layer, juce::Rectangle<int> area, int first,
                               std::vector<Found> &out) {
  // The toolkit tells a parent of a child removed only while the child shows:
  // one removed unseen leaves fewer children than entries (every addition and
  // reordering is told).
  if (stale || (size_t)layer.getNumChildComponents() != entries.size()) {
    entries.clear();
    where.clear();
    for (juce::Component *child : layer.getChildren()) {
      where[child] = entries.size();
      entries.push_back({child->getBounds(), child->isTransformed(), child});
    }
    stale = false;
  }
  out.clear();
  for (size_t i = (size_t)std::max(first, 0); i < entries.size(); i++)
    if (entries[i].transformed || entries[i].bounds.intersects(area)) out.push_back({(int)i, entries[i].child});
}

namespace {

// Painted here only without an effect or transparency of its own; otherwise
// the toolkit paints it its own way.
bool plain(juce::Component &c) { return !c.getComponentEffect() && c.getAlpha() == 1.0f; }

void paintTree(juce::Component &c, juce::Graphics &g);

// A child in its parent's context, as the toolkit paints it.
void paintWithin(juce::Component &child, juce::Graphics &g) {
  g.setOrigin(child.getPosition());
  if (auto *cached = child.getCachedComponentImage()) cached->paint(g);
  else if ((dynamic_cast<PatcherWorldComponent *>(&child) || dynamic_cast<PatcherLayerComponent *>(&child)) &&
           plain(child))
    paintTree(child, g);
  else child.paintEntireComponent(g, false);
}

// One child, clipped to its bounds less the opaque siblings in front of it
// (those that laterSiblings visits).
template <class Later>
void paintChild(juce::Component &child, juce::Graphics &g, juce::Rectangle<int> clip, Later &&laterSiblings) {
  if (!child.isVisible()) return;
  juce::Graphics::ScopedSaveState saved(g);
  if (child.isTransformed()) {
    g.addTransform(child.getTransform());
    if ((child.isPaintingUnclipped() && !g.isClipEmpty()) || g.reduceClipRegion(child.getBounds()))
      paintWithin(child, g);
    return;
  }
  if (!clip.intersects(child.getBounds())) return;
  if (child.isPaintingUnclipped()) {
    paintWithin(child, g);
    return;
  }
  if (!g.reduceClipRegion(child.getBounds())) return;
  bool nothingClipped = true;
  laterSiblings([&](juce::Component &sibling) {
    if (sibling.isOpaque() && sibling.isVisible() && !sibling.isTransformed()) {
      nothingClipped = false;
      g.excludeClipRegion(sibling.getBounds());
    }
  });
  if (nothingClipped || !g.isClipEmpty()) paintWithin(child, g);
}

// The component, its children in order and what it paints over them. A
// layer's children are those of its bounds list that meet the clip (a
// sibling outside the clip cannot change what a child may paint). The opaque
// descendants are not cut out of the component's own paint first: they
// cover it anyway.
void paintTree(juce::Component &c, juce::Graphics &g) {
  const juce::Rectangle<int> clip = g.getClipBounds();
  {
    juce::Graphics::ScopedSaveState saved(g);
    c.paint(g);
  }
  if (auto *layer = dynamic_cast<PatcherLayerComponent *>(&c)) {
    LayerChildBounds &bounds = layer->childBounds;
    std::vector<LayerChildBounds::Found> found;
    bounds.meeting(c, clip, 0, found);
    size_t i = 0;
    while (i < found.size()) {
      const uint64_t changes = bounds.getChanges();
      const int children = c.getNumChildComponents();
      paintChild(*found[i].child, g, clip, [&](auto &&visit) {
        for (size_t j = i + 1; j < found.size(); j++) visit(*found[j].child);
      });
      if (bounds.getChanges() == changes && c.getNumChildComponents() == children) {
        i++;
        continue;
      }
      // The child's paint added, removed, reordered or moved children: the
      // walk goes on from the next child index of the layer as it is now.
      bounds.meeting(c, clip, found[i].index + 1, found);
      i = 0;
    }
  } else {
    for (int i = 0; i < c.getNumChildComponents(); i++)
      paintChild(*c.getChildComponent(i), g, clip, [&](auto &&visit) {
        for (int j = i + 1; j < c.getNumChildComponents(); j++) visit(*c.getChildComponent(j));
      });
  }
  juce::Graphics::ScopedSaveState saved(g);
  c.paintOverChildren(g);
}

}  // namespace

void ContentPainter::paint(juce::Graphics &g) {
  if (plain(content)) paintTree(content, g);
  else content.paintEntireComponent(g, false);
}

}  // namespace qor_view
