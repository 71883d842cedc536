// The toolkit side of the data tree: its TreeView and its items.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolwindows/jdatatree.h"

class DataTreeComponent : public juce::TreeView {
 public:
  explicit DataTreeComponent(t_jdatatree *tree);
  ~DataTreeComponent() override;

  void patchervis(t_object *patcherview) { this->patcherview = patcherview; }
  void patcherinvis(t_object *) {}
  // The first item, depth first from the root, holding that data pointer.
  t_jdatatreeitem *getitemownerforassoc(void *data);

  t_jdatatree *tree;
  t_object *patcherview = nullptr;
  t_jdatatree_callbacks callbacks{};
};

class DataTreeItemComponent : public juce::TreeViewItem {
 public:
  DataTreeItemComponent(t_jdatatreeitem *owner, t_symbol *name, void *data);
  ~DataTreeItemComponent() override;

  bool mightContainSubItems() override;
  void itemOpennessChanged(bool isNowOpen) override;
  void paintItem(juce::Graphics &g, int width, int height) override;
  void itemClicked(const juce::MouseEvent &e) override;
  void itemDoubleClicked(const juce::MouseEvent &e) override;
  void itemSelectionChanged(bool isNowSelected) override;

  t_jdatatreeitem *owner;
  t_symbol *name;
  void *data;

 private:
  DataTreeComponent *view() const;
};
