// The view of a data view in one patcher view: a sectioned table over the
// data view's columns and sections that paints cells from the client's
// answers, places cell components where a column asks for them and turns
// clicks, keys, sorting and drags into the client's messages.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolwindows/dataview_interface.h"
#include "ui/hierarchicaltablelistbox.h"

// Declares the component that stands between a data view and the table on screen. The data view
// talks to it through DataViewInterface, the table asks it for sections, rows and cells through
// the list box model, and the header and the patcher's surface report changes to it as listeners.
// Cell components call back into its cell services, naming a cell by section, row and column id.
// All of these share the dataview and listBox pointers, either of which can be null during the
// component's life. CharacterHeightFont supplies the alternative way of sizing the text.
class DataTableComponent;

// A font whose characters, rather than its whole line, are about a given
// height: the height is multiplied by the typeface's height-to-character
// ratio. (The toolkit's font cannot be derived from; this one holds it.)
class CharacterHeightFont {
 public:
  // With a character height of 14 and a ratio of 1.5, for example, the font held is 21 high.
  CharacterHeightFont(const juce::String &name, int style, float characterHeight);
  void setCharacterHeight(float characterHeight);
  const juce::Font &getFont() const { return font; }

 private:
  juce::Font font;
};

// The font height over the height of a capital letter (0 when it has none).
float getHeightToCharHeightRatio(const juce::Font &font);

// Its life runs from construction through patchervis(), which makes the list, to patcherinvis()
// and destruction. The data view may go first and then announces it through dataviewFreed().
// Further patchervis() calls keep the list that exists.
class DataViewComponent : public juce::Component,
                          public HierarchicalTableListBoxModel,
                          public juce::ComponentListener,
                          public juce::TableHeaderComponent::Listener,
                          public DataViewInterface {
 public:
  // The data view is borrowed, not owned. The destructor reports back to it unless it has already
  // gone.
  explicit DataViewComponent(t_jdataview *dv);
  ~DataViewComponent() override;

  // Makes this view the one every new patcher view of a data view gets.
  static void install();

  // DataViewInterface.
  void handleNotification(t_jdataview *dv, t_symbol *msg, void *data) override;
  // Must come before requests that need the list; until then they do nothing or answer empty, zero
  // or false.
  void patchervis(t_object *patcherview) override;
  void patcherinvis(t_object *patcherview) override;
  // Keeps answering the last patcher view after patcherinvis(), which does not clear the pointer.
  t_object *getPatcherView() override { return patcherView; }
  juce::Component *getComponent() override { return this; }
  // Must be called before the data view's memory goes, as this view would otherwise go on using
  // its pointer.
  void dataviewFreed() override;
  // Comes after patchervis(), since it needs the patcher view to ask for its surface. It returns
  // without effect if there is none yet.
  void deferredInitHack() override;
  void deselect() override;
  void selectAll() override;
  // Replaces the contents of rows; an empty selection leaves it empty.
  void getSelection(std::vector<void *> &rows) override;
  int selectedRowCount() override;
  void getRowsForSection(t_jdataview_section *s, std::vector<void *> &rows) override;
  // Answers 0 without a list. JUCE does not allow 0 as a column id, so it can stand for no column.
  int getColumnIdOfIndex(int index, bool onlyVisible) override;
  void appendColumnInfo(struct dictionary *d) override;
  int getSortColumn() override;
  void scrollToSectionHeader(t_jdataview_section *s) override;
  void selectRowInSection(t_jdataview_section *s, int row, bool dontScroll, bool deselectOthers) override;
  void scrollToEnsureSectionRowIsOnscreen(t_jdataview_section *s, int row) override;
  void scrollToEnsureColumnIsOnscreen(int columnId) override;
  // Answers whether there was a list to apply it to, not whether the bars are now visible.
  bool setScrollBarsShown(bool vertical, bool horizontal) override;
  void setScrollRange(bool vertical, double start, double size) override;
  bool getScrollValues(bool vertical, double *min, double *max, double *start, double *size) override;
  void cellCut() override;
  void cellCopy() override;
  void cellPaste() override;
  void cellClear() override;
  // Nonzero when the focused cell editor can take the command: any open editor, or only one with
  // highlighted text.
  t_qor_int enableCellTextMenu(bool wantsAnyEditor) override;

  // Null before the list exists. The bars belong to the list box, so callers must not delete or
  // keep them beyond its life.
  juce::ScrollBar *getVertScrollBar();
  juce::ScrollBar *getHorizScrollBar();
  // Null until patchervis() has run.
  HierarchicalTableListBox *getListBox() const { return listBox; }
  // Null once the data view has been freed, so callers must test it.
  t_jdataview *getDataView() const { return dataview; }

  // Keyboard focus: the component itself with override focus (or without a
  // list), else the list.
  void takeKeyboardFocus();

  void resized() override;
  void lookAndFeelChanged() override;

  // HierarchicalTableListBoxModel.
  int getNumSections() override;
  void *getSectionAtIndex(int i) override;
  bool isSectionOpen(void *s) override;
  void sectionSetOpen(void *s, bool open) override;
  bool isSectionHeaderVisible(void *s) override;
  int getNumRowsForSection(void *s) override;
  juce::String getSectionHeaderName(void *s) override;
  juce::Image getSectionHeaderIcon(void *s) override;
  // The answer is the same for each section: none of them asks for a shortened list of rows.
  bool sectionShowsAll(void *) override { return true; }
  int getSectionDefaultShowingItemCount(void *) override { return 0; }
  void getSectionHeaderOutline(bool &top, bool &bottom) override;
  void paintBackground(juce::Graphics &g, int x, int y, int width, int height) override;
  void paintSectionRowBackground(juce::Graphics &g, void *s, int row, int width, int height, bool selected) override;
  void paintSectionCell(juce::Graphics &g, void *s, int row, int column, int width, int height, bool selected) override;
  int getColumnAutoSizeWidthForSection(void *s, int column) override;
  juce::Component *refreshComponentForSectionCell(void *s, int row, int column, bool selected,
                                                  juce::Component *existing) override;
  void sectionCellClicked(void *s, int row, int column, const juce::MouseEvent &e) override;
  void sectionCellDoubleClicked(void *s, int row, int column, const juce::MouseEvent &e) override;
  void selectedRowsChangedInSection(void *s, int row) override;
  void returnKeyPressedInSection(void *s, int row) override;
  void deleteKeyPressedInSection(void *s, int row) override;
  bool otherKeyPressedInSection(const juce::KeyPress &key, void *s, int row) override;
  bool keyPressedWhenNothingSelected(const juce::KeyPress &key) override;
  // Follows the data view's key focus setting through "keyfocuschanged".
  bool ignoreAllKeyPresses() override { return ignoreAllKeys; }
  // The step that really sorts, whereas tableSortOrderChanged() below only refits the right
  // column.
  void sortOrderChanged(int column, bool forwards) override;
  juce::String getSectionCellTooltip(void *s, int row, int column) override;
  juce::String getSectionDragSourceDescription(void *s, const juce::SparseSet<int> &rows) override;
  void mouseEnteredSectionCell(void *s, int row, int column, const juce::MouseEvent &e) override;
  void mouseMovedInSectionCell(void *s, int row, int column, const juce::MouseEvent &e) override;
  void mouseExitedSectionCell(void *s, int row, int column, const juce::MouseEvent &e) override;

  // Listeners.
  void componentMovedOrResized(juce::Component &c, bool wasMoved, bool wasResized) override;
  // Also writes the header's column visibility back to the data view.
  void tableColumnsChanged(juce::TableHeaderComponent *) override;
  void tableColumnsResized(juce::TableHeaderComponent *) override;
  void tableSortOrderChanged(juce::TableHeaderComponent *) override;

  // Cell services of the cell components.
  t_qor_err getSectionCellText(void *s, int row, int column, char *text, t_qor_int size);
  t_qor_err getSectionCellTextLength(void *s, int row, int column, t_qor_int *length);
  t_qor_err getSectionCellValues(void *s, int row, int column, t_qor_int *count, t_atom *values);
  t_qor_int getSectionCellIntegerValue(void *s, int row, int column);
  double getSectionCellDoubleValue(void *s, int row, int column);
  void setSectionCellValues(void *s, int row, int column, t_qor_int count, t_atom *values);
  void setSectionCellIntegerValue(void *s, int row, int column, t_qor_int value);
  void setSectionCellDoubleValue(void *s, int row, int column, double value);
  void setSectionCellTextValue(void *s, int row, int column, const char *text, bool asSymbol, bool asString);
  t_qor_err getSectionCellMenu(void *s, int row, int column, t_qor_int *count, t_atom *items, char **enabled,
                               t_qor_int *current);
  t_jsurface *getSectionCellIcon(void *s, int row, int column);
  juce::String getSectionCellFilterVal(void *s, int row, int column);
  t_qor_err getSectionCellFileTypes(void *s, int row, int column, t_qor_int *count, t_qor_uint **types,
                                    char *allocated);
  void getSectionCellDescription(void *s, int row, int column, char *text);
  t_qor_err getSectionCellUnitSyms(void *s, int row, int column, t_qor_int *count, t_atom **units);
  double getSectionCellIndent(void *s, int row, int column);
  void getSectionCellTextColour(void *s, int row, int column, juce::Colour &colour);
  void getSectionCellTextStyle(void *s, int row, int column, t_qor_int &style);
  bool canEditSectionCell(void *s, int row, int column);
  void notifyBeginChange(void *s, int row, int column);
  void notifyEndChange(void *s, int row, int column);
  void notifySectionCellClicked(void *s, int row, int column);
  void notifySectionCellContextualClicked(void *s, int row, int column);
  void customPaint(t_symbol *msg, juce::Graphics &g, void *s, int row, int column, int width, int height,
                   bool selected);
  int drawTextInCell(juce::Graphics &g, juce::Colour colour, const juce::String &text, int x, int width, int height,
                     t_qor_int style);
  // The patcher view's zoom as a transform (identity without one).
  juce::AffineTransform getZoomTransform();
  double getZoomFactor();
  // Do not keep the reference: rebuildFont() replaces the object when the font's name or size
  // changes.
  const juce::Font &getGlobalFont() const { return *font; }

  // The cell whose text editor is open (row -1 when none).
  void setEditCell(void *s, int row, int column);
  // Sets row and column to -1 and the section to null, so the cut, copy, paste and clear methods
  // find no editor.
  void clearEditCell();
  bool isMenuShowing() const { return menuShowing; }
  // Runs a pop-up menu in the standard style with the menu-showing flag set,
  // at a screen rectangle (at the mouse when empty); the chosen item or 0.
  int showMenuAt(juce::PopupMenu &menu, juce::Rectangle<int> screenRect);
  // True from the "wantfree" message on, and also once the data view has gone. It does not return
  // to false after that.
  bool willBeFreed() const { return willBeFreedFlag || !dataview; }
  bool usesNormalFontHeight() const { return useNormalFontHeight; }

  // Sorts again even if the column and direction are unchanged, so it also serves after values
  // have changed.
  void sortColumn(int columnId, bool forwards);
  void resort();
  void editSectionCell(void *s, int row, int column);

 private:
  // To be called after a change to fontName, fontSize or useNormalFontHeight.
  void rebuildFont();
  void update();
  void autoSizeRightColumn();
  void addColumnToHeader(t_jcolumn *c);
  void sizeToContainer(int width, int height);
  // Selects one row, drops the rest of the selection and lets the list scroll to it.
  void selectAlone(void *s, int row);
  void customColumnMenu(t_symbol *col, void *rowref);
  juce::TextEditor *cellTextEditor();
  void fillRow(juce::Graphics &g, void *rowref, int row, int x, int width, int top, int bottom, int height);
  // The three lookups here answer null without a data view, which callers must expect.
  t_symbol *colName(int column);
  void *rowRef(void *s, int row);
  t_jcolumn *columnOf(int column);

  // Not owned; set to null by dataviewFreed().
  t_jdataview *dataview;
  t_object *patcherView = nullptr;
  // Deleted with the child components in the destructor, not through this pointer.
  HierarchicalTableListBox *listBox = nullptr;
  // Held by pointer because it is rebuilt as a whole; filled by the constructor and never empty
  // afterwards.
  std::unique_ptr<juce::Font> font;
  bool willBeFreedFlag = false;
  void *editSection = nullptr;
  // -1 in either one means no cell is being edited.
  long editColumn = -1, editRow = -1;
  // Used for the list when it is created and replaced by "rowheightchanged". It is cut to a whole
  // number on use.
  double rowHeight = 18;
  double fontSize = 14;
  // May be null after "fontnamechanged"; rebuildFont() then uses Arial.
  t_symbol *fontName;
  // Not owned. While it is set, this view is registered as its listener, so the two must change
  // together.
  juce::Component *patcherComponent = nullptr;
  long hoverRow = -1, hoverColumn = -1;
  void *hoverSection = nullptr;
  juce::uint32 typeAheadTime = 0;
  juce::String typeAheadText;
  bool ignoreAllKeys = false;
  // True takes fontSize as the height of the whole line, false as that of the characters, through
  // CharacterHeightFont.
  bool useNormalFontHeight = true;
  bool menuShowing = false;
  // Owned: the destructor frees it if it is set.
  t_object *lastDrag = nullptr;
  JUCE_DECLARE_NON_COPYABLE(DataViewComponent)
};
