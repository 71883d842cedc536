// The components a data view places in the cells of columns that ask for
// one: check box, text, slider, colour swatch and pop-up menu. Each reads
// its value through the view's cell services and sends changes back framed
// by begin-change and end-change.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

class DataViewComponent;

// Option bits of a cell component.
enum {
  QOR_CELLOPT_1 = 1,              // text: as symbol; slider: no text box; menu: value is the index
  QOR_CELLOPT_2 = 2,              // slider: range 0 to 1; menu: font menu
  QOR_CELLOPT_ICON = 4,           // text: an icon at the left; menu: painted by the view
  QOR_CELLOPT_BUTTON = 8,         // text: a button at the left; menu: opening selects the row
  QOR_CELLOPT_CHOOSE = 16,        // text: "choose" button; font menu: "Show Fonts" disabled
  QOR_CELLOPT_VIEW = 32,          // text: "view" button; font menu: "Clear"
  QOR_CELLOPT_EDITWINDOW = 64,    // text: "edit" opens the text editor window
  QOR_CELLOPT_UNITS = 128,        // text: values with a unit chosen from a menu
  QOR_CELLOPT_FLOATDRAG = 256,    // text: dragging changes a float, 0.01 a pixel
  QOR_CELLOPT_INTDRAG = 512,      // text: dragging changes an integer, 1 a pixel
  QOR_CELLOPT_NODOUBLECLICK = 1024,
  QOR_CELLOPT_VALUELIST = 2048,   // text: a menu of values with "Other..."
  QOR_CELLOPT_DISABLED = 4096,
  QOR_CELLOPT_FILTER = 8192,      // text: the editor takes only the cell's filter characters
  QOR_CELLOPT_STRING = 16384      // text: sent as one string object
};

// The most atoms a units cell sends: the typed values and the unit.
constexpr int kCellUnitsMaxAtoms = 16;

class DataTableMouseListener;

class DataTableComponent : public juce::Component {
 public:
  DataTableComponent(DataViewComponent *view, t_qor_int options);
  ~DataTableComponent() override;

  // A new component of a kind (null for an unknown kind).
  static DataTableComponent *make(DataViewComponent *view, t_qor_int kind, t_qor_int options);

  virtual void initialize() {}
  virtual void setState() = 0;
  virtual void notifyClicked();
  virtual void notifyDrag() {}
  virtual void notifyContextualClicked();
  virtual bool returnKeyPressed() { return false; }
  virtual void setRowRef(void *row) { rowRef = row; }
  virtual void *getRowRef() { return rowRef; }
  virtual void edit() {}
  virtual bool isEditing() { return false; }
  virtual bool shouldNotPaint() { return false; }

  void setSectionRowAndColumn(void *s, int row, int column);
  void labelWentAway();
  bool labelJustWentAway() const;
  void drawArrows(juce::Graphics &g, int x);
  // Places a menu so that item `index` lies over the cell.
  juce::Rectangle<int> calculateScreenRect(juce::Rectangle<int> r, int index, int xOffset);

  void paint(juce::Graphics &g) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;

  DataViewComponent *getView() const { return view.getComponent(); }
  t_qor_int getOptions() const { return options; }
  int getRow() const { return row; }
  int getColumn() const { return column; }
  void *getSection() const { return section; }

 protected:
  bool has(t_qor_int bit) const { return (options & bit) != 0; }

  juce::Component::SafePointer<DataViewComponent> view;
  void *section = nullptr;
  int row = -1;
  int column = -1;
  void *rowRef = nullptr;
  t_qor_int options;
  std::unique_ptr<DataTableMouseListener> mouseListener;
  juce::uint32 labelWentAwayTime = 0;
};

class CheckBoxCustomComponent : public DataTableComponent, public juce::Button::Listener {
 public:
  CheckBoxCustomComponent(DataViewComponent *view, t_qor_int options);
  void setState() override;
  bool returnKeyPressed() override;
  void resized() override;
  void buttonClicked(juce::Button *) override;
  void buttonStateChanged(juce::Button *) override;
  juce::ToggleButton &getToggle() { return toggle; }

 private:
  juce::ToggleButton toggle;
  t_qor_int value = 0;
  bool clicked = false;
};

class LabelCustomComponent;

// The text of a text cell: editing by double click, and the increment drag.
class BoxyLabel : public juce::Label, public juce::Timer {
 public:
  BoxyLabel(LabelCustomComponent *owner, juce::Label::Listener *listener, t_qor_int options);
  ~BoxyLabel() override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;
  void paint(juce::Graphics &g) override;
  void inputAttemptWhenModal() override;
  juce::TextEditor *createEditorComponent() override;
  void textWasEdited() override;
  void timerCallback() override;
  void setText(const juce::String &text, juce::NotificationType notify);
  void showEditor();
  void beginDrag(const juce::MouseEvent &e);
  void endDrag();
  bool isDragging() const { return dragging; }

 private:
  LabelCustomComponent *owner;
  juce::Label::Listener *listener;
  bool dragEnabled, floatDrag;
  bool dragging = false;
  bool mouseReleased = true;
  juce::MouseCursor savedCursor;
  int lastScreenY = 0;
  juce::Point<float> downScreen;
  int intDragValue = 0;
  double floatDragValue = 0;
};

class BoxyTextButton : public juce::TextButton {
 public:
  explicit BoxyTextButton(const juce::String &text) : juce::TextButton(text) {}
  juce::Font getFont() const;
  void paintButton(juce::Graphics &g, bool highlighted, bool down) override;
};

class LabelCustomComponent : public DataTableComponent,
                             public juce::Label::Listener,
                             public juce::Button::Listener {
 public:
  LabelCustomComponent(DataViewComponent *view, t_qor_int options);
  ~LabelCustomComponent() override;
  void setState() override;
  bool returnKeyPressed() override;
  void edit() override;
  bool isEditing() override;
  void notifyDrag() override;
  void resized() override;
  void paint(juce::Graphics &g) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &) override {}
  void mouseExit(const juce::MouseEvent &) override {}
  void lookAndFeelChanged() override;
  void labelTextChanged(juce::Label *) override;
  void buttonClicked(juce::Button *b) override;
  // The user's text, sent to the client.
  void sendText(const juce::String &text);
  BoxyLabel &getLabel() { return label; }
  juce::Button *getButton() { return button.get(); }
  // The value menu of a units or value-list cell.
  void showValueMenu();

 private:
  int labelWidth() const;
  void chooseFile();
  void editInWindow();

  BoxyLabel label;
  std::unique_ptr<BoxyTextButton> button;
  int buttonWidth = 0;
};

class SliderCustomComponent : public DataTableComponent, public juce::Slider::Listener {
 public:
  SliderCustomComponent(DataViewComponent *view, t_qor_int options);
  void setState() override;
  void resized() override;
  void sliderValueChanged(juce::Slider *) override;
  juce::Slider &getSlider() { return slider; }

 private:
  juce::Slider slider;
};

class ColorCustomComponent : public DataTableComponent, public juce::DragAndDropTarget {
 public:
  ColorCustomComponent(DataViewComponent *view, t_qor_int options);
  ~ColorCustomComponent() override;
  void setState() override;
  bool returnKeyPressed() override;
  void paint(juce::Graphics &g) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  bool isInterestedInDragSource(const SourceDetails &d) override;
  void itemDragEnter(const SourceDetails &) override;
  void itemDragExit(const SourceDetails &) override;
  void itemDropped(const SourceDetails &d) override;
  // The colour panel's notices: 1 begin, 2 change, 3 end, 4 detached.
  void proxyChanged(t_qor_int type, const t_jrgba *colour);
  juce::Colour getColour() const { return colour; }

 private:
  void openPanel();
  void beginChange();
  void endChange();
  void applyColour(const t_jrgba &c);

  juce::Colour colour = juce::Colours::transparentBlack;
  bool panelOpen = false, changing = false, dragOver = false;
  t_object *proxy = nullptr;
};

class MenuCustomComponent : public DataTableComponent {
 public:
  MenuCustomComponent(DataViewComponent *view, t_qor_int options);
  ~MenuCustomComponent() override;
  void setState() override;
  bool returnKeyPressed() override;
  void paint(juce::Graphics &g) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void openMenu();

 private:
  int buildFontMenu(juce::PopupMenu &menu, t_symbol *font);
  void freeFontNames();

  t_qor_int current = 0;
  t_symbol **recentFonts = nullptr;
  t_qor_int recentCount = 0;
  t_symbol **favoriteFonts = nullptr;
  t_qor_int favoriteCount = 0;
};
