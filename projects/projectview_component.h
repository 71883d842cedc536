// The project view's toolkit side: a component holding a tree view whose rows
// are category headers and items, every text and flag asked of the model.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "projects/projectview.h"

namespace projectview_ui {

class ProjectViewComponent;

class ProjectCategoryHeaderItem : public juce::TreeViewItem {
 public:
  ProjectCategoryHeaderItem(ProjectViewComponent *owner, t_object *model, void *category, bool root);
  bool mightContainSubItems() override { return true; }
  void itemOpennessChanged(bool) override {}
  int getItemWidth() const override { return -1; }
  int getItemHeight() const override { return 22; }
  void paintItem(juce::Graphics &g, int width, int height) override;
  void paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area, juce::Colour background,
                            bool isMouseOver) override;
  void itemClicked(const juce::MouseEvent &e) override;
  void itemSelectionChanged(bool selected) override;
  juce::var getDragSourceDescription() override { return {}; }
  bool isInterestedInFileDrag(const juce::StringArray &files) override;
  void filesDropped(const juce::StringArray &files, int index) override;
  bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &d) override;
  void itemDropped(const juce::DragAndDropTarget::SourceDetails &d, int index) override;
  void *getCategory() const { return category; }
  bool isRoot() const { return root; }

 private:
  ProjectViewComponent *owner;
  t_object *model;
  void *category;
  t_qor_int index = 0;
  bool root;
};

class ProjectItem : public juce::TreeViewItem {
 public:
  ProjectItem(ProjectViewComponent *owner, t_object *model, void *category, t_qor_int index);
  bool mightContainSubItems() override { return false; }
  int getItemWidth() const override { return -1; }
  int getItemHeight() const override;
  void paintItem(juce::Graphics &g, int width, int height) override;
  void itemClicked(const juce::MouseEvent &e) override;
  void itemDoubleClicked(const juce::MouseEvent &e) override;
  void itemSelectionChanged(bool selected) override;
  juce::String getTooltip() override;
  juce::var getDragSourceDescription() override;
  bool isInterestedInFileDrag(const juce::StringArray &files) override;
  void filesDropped(const juce::StringArray &files, int index) override;
  bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &d) override;
  void itemDropped(const juce::DragAndDropTarget::SourceDetails &d, int index) override;
  void deleteSelf();
  void *getCategory() const { return category; }
  t_qor_int getIndex() const { return index; }
  // The row's name as painted, " (implicit)" included, and its flags.
  juce::String displayText(t_qor_int *flags) const;

 private:
  ProjectViewComponent *owner;
  t_object *model;
  void *category;
  t_qor_int index;
};

class ProjectViewComponent : public juce::Component {
 public:
  ProjectViewComponent(t_projectview *box, t_object *view, t_object *model);
  ~ProjectViewComponent() override;
  void paint(juce::Graphics &) override {}
  bool keyPressed(const juce::KeyPress &key) override;
  void resized() override;
  ProjectCategoryHeaderItem *getRoot() { return &root; }
  juce::TreeView *getTree() { return tree.get(); }
  t_projectview *getOwner() { return owner; }
  t_object *getPatcherview() { return patcherview; }
  // Rebuilds the rows from the model.
  void regenerate();
  // A drop changed the model: rebuild.
  void modelChanged() { regenerate(); }
  // Pops a menu of count symbols up at a position of the row; the choice, or -1.
  t_qor_int popup(t_qor_int count, t_symbol **names, juce::Point<int> where);
  // The drag a description names lives until the next drag or the component goes.
  void keepDrag(t_object *drag);
  static void forgetBox(t_projectview *box);
  static void refreshAll();

 private:
  ProjectCategoryHeaderItem root;
  std::unique_ptr<juce::TreeView> tree;
  t_projectview *owner;
  t_object *patcherview;
  t_object *model;
  t_object *lastDrag = nullptr;
};

// File paths as an atom array of symbols (the caller frees it).
t_atom *makeFilenameList(const juce::StringArray &files, t_qor_int *count);

}  // namespace projectview_ui
