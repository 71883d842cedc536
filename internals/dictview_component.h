// The viewer's component: a tree view of one dict.view's dictionary, with
// branch rows for nested dictionaries and atom arrays holding objects, and
// leaf rows "key: value".
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "internals/dictview.h"

namespace dictviewer {

// Row look shared by both kinds of item.
juce::Colour rowColour(int row);  // RGB (243, 246, 250) on odd rows, white on even rows
juce::Font rowFont();             // "Arial" 13, plain

class BranchItem : public juce::TreeViewItem {
 public:
  explicit BranchItem(juce::String text) : text(std::move(text)) {}
  const juce::String &getText() const { return text; }
  bool mightContainSubItems() override { return true; }
  int getItemHeight() const override { return 20; }
  int getItemWidth() const override { return -1; }
  void paintItem(juce::Graphics &g, int width, int height) override;
  void paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area, juce::Colour background,
                            bool isMouseOver) override;
  void paintBackground(juce::Graphics &g, int width, int height);

 private:
  juce::String text;
};

class LeafItem : public juce::TreeViewItem {
 public:
  // An atom holding an atom array is kept as a duplicate the item owns.
  LeafItem(juce::String key, const t_atom &value);
  ~LeafItem() override;
  const juce::String &getText() const { return key; }
  juce::String getValueText() const;
  bool mightContainSubItems() override { return false; }
  int getItemHeight() const override { return 20; }
  int getItemWidth() const override { return measured; }
  juce::String getUniqueName() const override { return key; }
  void paintItem(juce::Graphics &g, int width, int height) override;
  void paintBackground(juce::Graphics &g, int width, int height);
  void itemClicked(const juce::MouseEvent &) override {}
  void itemDoubleClicked(const juce::MouseEvent &) override {}

 private:
  juce::String key;
  t_atom value;
  int measured = -1;
};

class DictionaryViewComponent : public juce::Component {
 public:
  explicit DictionaryViewComponent(t_dictview *box);
  ~DictionaryViewComponent() override;
  void paint(juce::Graphics &) override {}
  void resized() override;
  void showTreeView();
  void regenerateTree();
  void addDictionaryToItem(t_dictionary *d, juce::TreeViewItem *item);
  void addAtomArrayToItem(const juce::String &name, t_atomarray *array, juce::TreeViewItem *parent);

  BranchItem *getRootItem() { return &root; }
  juce::TreeView *getTreeView() { return tree.get(); }
  // The box is being freed: no component made for it touches it again.
  static void forgetBox(t_dictview *box);

 private:
  BranchItem root{"root"};
  std::unique_ptr<juce::TreeView> tree;
  t_dictview *box;
};

}  // namespace dictviewer
