// The icon view of the object explorer ("iconpalette" box): the filtered
// catalogue as a tree of category headers, each over one row laying its
// objects out as a grid of SVG icons with labels.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

struct _iconpalette;

void iconpalette_initclass(void);

// The class-wide layout fractions ("params" sets them in this order).
struct IconPaletteParams {
  float iconsize = 0.61f;
  float fontsize = 0.235f;
  float horizmargin = 0.175f;
  float topmargin = 0.11f;
  float label_margin = 0.04f;
  float textselectionborder = 0.06f;
  float iconselectionborder = 0.09f;
};
IconPaletteParams &iconpalette_params();

class PaletteIcon {
 public:
  // Label, action and digest as the catalogue gives them (null: none).
  PaletteIcon(t_symbol *label, t_symbol *action, t_symbol *digest, t_symbol *pic);

  // The icon and label rectangles of a cell; the label at most 0.95 of the cell's width when clamped.
  void makeRects(float x, float y, float w, float h, bool clamp, juce::Rectangle<float> &icon,
                 juce::Rectangle<float> &label, float &textborder, float &iconborder);
  bool iconClicked(juce::Point<float> at, const juce::Rectangle<float> &cell);
  void draw(juce::Graphics &g, const juce::Rectangle<float> &icon, const juce::Rectangle<float> &label,
            juce::Colour text);
  void drawWithinBounds(juce::Graphics &g, const juce::Rectangle<float> &cell, bool selected);
  juce::Image getImage(int w, int h);

  const juce::String &getLabel();
  t_symbol *getAction() const { return action; }
  t_symbol *getDigest() const { return digest; }
  t_jsvg *getDrawing() const { return svg; }

 private:
  void loadSVG(t_symbol *pic);

  t_symbol *labelSymbol, *action, *digest;
  juce::String label;  // made from the symbol at the first layout
  bool labelMade = false;
  t_jsvg *svg = nullptr;  // the shared drawing of the file, or none
  std::unique_ptr<juce::Font> font;  // Arial bold, made at the first layout
};

struct Category {
  juce::String name;
  juce::OwnedArray<PaletteIcon> icons;
};

class ContainerItem : public juce::TreeViewItem {
 public:
  ContainerItem(const juce::String &name, struct _iconpalette *x, juce::TreeView *tree);
  ~ContainerItem() override;

  bool mightContainSubItems() override;
  juce::String getUniqueName() const override;
  void itemOpennessChanged(bool isNowOpen) override;
  int getItemWidth() const override;
  int getItemHeight() const override;
  void paintItem(juce::Graphics &g, int width, int height) override;
  void paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area, juce::Colour background,
                            bool isMouseOver) override;
  void itemSelectionChanged(bool isNowSelected) override;

  // Every icon row under this item but keep loses its selection and repaints.
  void updateSelection(class PaletteItem *keep);
  const juce::String &getName() const { return name; }

 private:
  juce::String name;
  struct _iconpalette *x;
  juce::TreeView *tree;
};

class PaletteItem : public juce::TreeViewItem {
 public:
  PaletteItem(const juce::String &name, std::unique_ptr<Category> category, struct _iconpalette *x);
  ~PaletteItem() override;

  bool mightContainSubItems() override;
  juce::String getUniqueName() const override;
  int getItemWidth() const override;
  int getItemHeight() const override;
  void paintItem(juce::Graphics &g, int width, int height) override;
  void itemClicked(const juce::MouseEvent &e) override;
  void itemDoubleClicked(const juce::MouseEvent &e) override;
  void itemSelectionChanged(bool isNowSelected) override;
  // Nothing: the tree would drag the whole row; drags of the selected icon
  // start from startIconDrag with describeDrag's text.
  juce::var getDragSourceDescription() override;

  // A new drag of the box (its "getname" is the selected icon's action),
  // as text; the empty text without a selection.
  juce::String describeDrag();
  // Starts the toolkit drag of the selected icon (with its image and offset).
  void startIconDrag(const juce::MouseEvent &e);
  juce::Image getDragImage(juce::Point<int> &offset);

  void selectionChanged();
  void notifyAltClick();
  // Columns and rows of the grid at a width (-1: the row's width in its tree).
  void getIconGrid(int &columns, int &rows, int width = -1) const;
  // The index of the icon whose cell holds the point, or -1.
  int findIcon(juce::Point<int> at) const;
  // Directions 1 up, 2 down, 3 left, 4 right; true when handled.
  bool moveSelection(int direction);

  int getSelected() const { return selected; }
  void setSelected(int index) { selected = index; }
  Category &getCategory() { return *category; }
  // The cell of an icon in row coordinates.
  juce::Rectangle<float> cellOf(int index) const;

 private:
  juce::String name;
  std::unique_ptr<Category> category;
  struct _iconpalette *x;
  int paintedWidth = 0;
  int selected = -1;
  t_object *lastDrag = nullptr;
};

class ContainedComponent : public juce::Component {
 public:
  explicit ContainedComponent(struct _iconpalette *x);
  ~ContainedComponent() override;

  void paint(juce::Graphics &g) override;
  bool keyPressed(const juce::KeyPress &key) override;
  void resized() override;
  // The tree's mouse events: a drag from an icon row drags its selected icon.
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;

  long getItemCount();
  void discloseAllSections();
  void discloseOnlySection(t_symbol *category);
  void saveCategoryDisclosureStates();
  void scrollToCategory(t_symbol *category);
  void restoreCategoryDisclosureStates();
  void regenerateTree();
  void showTreeView();
  bool paletteItemKeyPressed(PaletteItem *row, const juce::KeyPress &key, bool passOn);
  bool containerItemKeyPressed(const juce::KeyPress &key);

  juce::TreeView &getTreeView() { return *tree; }
  ContainerItem *getRoot() { return root.get(); }
  bool isFresh() const { return fresh; }
  // The header of a category, or null.
  ContainerItem *findHeader(const juce::String &name);

 private:
  struct _iconpalette *x;
  std::unique_ptr<juce::TreeView> tree;
  std::unique_ptr<ContainerItem> root;
  bool fresh = true;
  bool dragging = false;
};
