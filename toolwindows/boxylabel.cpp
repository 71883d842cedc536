// The text cell: its label with the increment drag, its button and its
// value menu.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "core/files/filedialogs.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "graphics/jgraphics.h"
#include "graphics/jgraphics_context.h"
#include "graphics/jgraphics_juce.h"
#include "toolwindows/datatablecomponents.h"
#include "toolwindows/dataviewcomponent.h"
#include "toolwindows/jdataview.h"
#include "toolwindows/modaleditor.h"

namespace {

constexpr t_qor_uint kFolderType = 0x666f6c64;  // 'fold'

// The values of a text cell, in room for 128 atoms. (The data view bounds
// every answer by the room handed, so the count starts at the room.)
t_qor_int text_cell_values(DataViewComponent *v, DataTableComponent *c, t_atom *values) {
  t_qor_int count = 128;
  if (v->getSectionCellValues(c->getSection(), c->getRow(), c->getColumn(), &count, values) != 0) return 0;
  // Callers index the last atom as count - 1, so the count must stay within the 128 atoms they
  // provide.
  return juce::jlimit<t_qor_int>(0, 128, count);
}

juce::String atoms_text(const t_atom *atoms, t_qor_int count) {
  juce::StringArray parts;
  for (t_qor_int i = 0; i < count; i++) parts.add(juce::String::fromUTF8(atom_string(atoms + i)));
  return parts.joinIntoString(" ");
}

}  // namespace

// BoxyTextButton.

juce::Font BoxyTextButton::getFont() const {
  // Six tenths of the height, at most 15: a button 20 high gets 12, one 30 high gets 15 rather
  // than 18.
  return juce::Font("Arial", juce::jmin(0.6f * (float)getHeight(), 15.0f), juce::Font::bold);
}

void BoxyTextButton::paintButton(juce::Graphics &g, bool highlighted, bool down) {
  getLookAndFeel().drawButtonBackground(g, *this, findColour(juce::TextButton::buttonColourId), highlighted, down);
  g.setFont(getFont());
  g.setColour(findColour(juce::TextButton::textColourOffId).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
  g.drawText(getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

// BoxyLabel.

BoxyLabel::BoxyLabel(LabelCustomComponent *o, juce::Label::Listener *l, t_qor_int options)
    : owner(o),
      listener(l),
      dragEnabled((options & (QOR_CELLOPT_FLOATDRAG | QOR_CELLOPT_INTDRAG)) != 0),
      floatDrag((options & QOR_CELLOPT_FLOATDRAG) && !(options & QOR_CELLOPT_INTDRAG)) {
  addListener(listener);
}

// Takes back the edit cell set by showEditor. The owner's destructor has already closed an open
// editor, so its text was delivered before the owner's members began to go.
BoxyLabel::~BoxyLabel() {
  if (DataViewComponent *v = owner->getView()) v->clearEditCell();
  hideEditor(false);
  removeListener(listener);
}

// The base class is told to stay silent in every case; a caller that wants a notification gets it
// as a direct call to sendText, which writes the cell. setState passes dontSendNotification, so
// refreshing a cell does not write it back.
void BoxyLabel::setText(const juce::String &text, juce::NotificationType notify) {
  juce::Label::setText(text, juce::dontSendNotification);
  if (notify != juce::dontSendNotification) owner->sendText(text);
}

void BoxyLabel::showEditor() {
  DataViewComponent *v = owner->getView();
  if (!v || !v->canEditSectionCell(owner->getSection(), owner->getRow(), owner->getColumn())) return;
  // The view learns which cell is edited before the editor opens, and only after it has agreed to
  // the edit.
  v->setEditCell(owner->getSection(), owner->getRow(), owner->getColumn());
  juce::Label::showEditor();
}

void BoxyLabel::mouseDown(const juce::MouseEvent &e) {
  mouseReleased = false;
  // The click notice may delete this label along with its cell, so nothing of it may be touched
  // afterwards without this check.
  juce::Component::SafePointer<BoxyLabel> self(this);
  owner->notifyClicked();
  if (!self) return;
  if (dragEnabled) beginDrag(e);
  if (e.mods.isPopupMenu()) owner->notifyContextualClicked();
  // After 200 ms timerCallback looks whether the button is still held, which tells a long press
  // from a click.
  if (self) startTimer(200);
}

void BoxyLabel::mouseDoubleClick(const juce::MouseEvent &) {
  if (!(owner->getOptions() & QOR_CELLOPT_NODOUBLECLICK) && !dragging) showEditor();
}

// Runs on the press, before any movement. The begin notice sent here is matched by the end notice
// in endDrag, so the steps in between belong to one change.
void BoxyLabel::beginDrag(const juce::MouseEvent &e) {
  DataViewComponent *v = owner->getView();
  if (!v) return;
  dragging = true;
  lastScreenY = e.getScreenY();
  downScreen = e.getScreenPosition().toFloat();
  v->notifyBeginChange(owner->getSection(), owner->getRow(), owner->getColumn());
  // floatDrag is false when both drag options are set, so such a cell drags in whole numbers.
  if (floatDrag)
    floatDragValue = v->getSectionCellDoubleValue(owner->getSection(), owner->getRow(), owner->getColumn());
  else
    intDragValue = (int)v->getSectionCellIntegerValue(owner->getSection(), owner->getRow(), owner->getColumn());
  savedCursor = getMouseCursor();
  setMouseCursor(juce::MouseCursor::NoCursor);
}

void BoxyLabel::mouseDrag(const juce::MouseEvent &e) {
  DataViewComponent *v = owner->getView();
  if (!dragging || !v) return;
  const int y = e.getScreenY();
  // Screen coordinates grow downwards, so moving up gives a positive step.
  const int d = lastScreenY - y;
  lastScreenY = y;
  void *s = owner->getSection();
  const int row = owner->getRow(), column = owner->getColumn();
  if (floatDrag) {
    // A hundredth per pixel: 50 pixels up from 1.0 gives 1.5.
    floatDragValue += d * 0.01;
    v->setSectionCellDoubleValue(s, row, column, floatDragValue);
    // Read back because the client may limit or change what was set; without this the drag would
    // go on adding to a value the cell does not hold.
    floatDragValue = v->getSectionCellDoubleValue(s, row, column);
  } else {
    intDragValue += d;
    v->setSectionCellIntegerValue(s, row, column, intDragValue);
    intDragValue = (int)v->getSectionCellIntegerValue(s, row, column);
  }
  // Keep the pointer away from the screen's edges so the drag never ends.
  const juce::Displays::Display *display =
      juce::Desktop::getInstance().getDisplays().getDisplayForPoint(downScreen.roundToInt());
  if (!display) return;
  juce::Rectangle<int> area = display->userArea;
  // Leaves a margin of 10 pixels on each side: an area of 1920 by 1080 becomes 1900 by 1060.
  area = area.withSizeKeepingCentre(juce::jmax(0, area.getWidth() - 20), juce::jmax(0, area.getHeight() - 20));
  if (!area.contains(e.getScreenPosition())) {
    juce::Desktop::setMousePosition(area.getCentre());
    // The jump must not count as movement: going from y 5 to 540 would otherwise take 535 steps
    // off the value at the next event.
    lastScreenY = area.getCentreY();
  }
}

// Puts the pointer back where the press was, since it was hidden and may have been moved to the
// centre of the screen, and restores the cursor saved by beginDrag.
void BoxyLabel::endDrag() {
  dragging = false;
  juce::Desktop::setMousePosition(downScreen.roundToInt());
  setMouseCursor(savedCursor);
  if (DataViewComponent *v = owner->getView()) v->notifyEndChange(owner->getSection(), owner->getRow(), owner->getColumn());
}

void BoxyLabel::mouseUp(const juce::MouseEvent &e) {
  if (dragging)
    endDrag();
  else
    juce::Label::mouseUp(e);
  // Read by timerCallback, so a timer that fires after a short click does nothing.
  mouseReleased = true;
}

void BoxyLabel::timerCallback() {
  // One firing per press; the next mouseDown starts the timer again.
  stopTimer();
  if (!isBeingEdited() && !mouseReleased) owner->notifyDrag();
}

void BoxyLabel::paint(juce::Graphics &g) {
  DataViewComponent *v = owner->getView();
  t_jcolumn *c = v && v->getDataView() ? jdataview_id2column(v->getDataView(), owner->getColumn()) : nullptr;
  // A column with custom painting is drawn whole by the owner's paint, and an open editor covers
  // the text, so in both cases the label draws nothing.
  if (c && jcolumn_getcustompaint(c)) return;
  if (isBeingEdited()) return;
  // In the cell font, whatever label font the look and feel prefers.
  g.setColour(findColour(juce::Label::textColourId).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
  g.setFont(getFont());
  g.drawText(getText(), getBorderSize().subtractedFrom(getLocalBounds()), getJustificationType(), true);
}

void BoxyLabel::inputAttemptWhenModal() {
  juce::Label::inputAttemptWhenModal();
  // A press outside the open editor ends the edit. The owner is told, because its mouseDown asks
  // labelJustWentAway before opening a menu.
  owner->labelWentAway();
}

juce::TextEditor *BoxyLabel::createEditorComponent() {
  auto *editor = new juce::TextEditor(getName());
  juce::LookAndFeel &lf = getLookAndFeel();
  editor->applyFontToAllText(getLookAndFeel().getLabelFont(*this));
  // setFont governs text inserted from now on, and the label fills the editor after this method
  // returns, so the text appears in the cell's font.
  editor->setFont(getFont());
  editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
  editor->setColour(juce::TextEditor::outlineColourId, juce::Colours::black);
  editor->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::black);
  editor->setColour(juce::TextEditor::textColourId, findColour(juce::Label::textColourId));
  editor->setColour(juce::TextEditor::highlightColourId, lf.findColour(juce::TextEditor::highlightColourId));
  editor->setColour(juce::TextEditor::highlightedTextColourId, lf.findColour(juce::TextEditor::highlightedTextColourId));
  editor->setColour(juce::CaretComponent::caretColourId, lf.findColour(juce::CaretComponent::caretColourId));
  editor->setColour(juce::TextEditor::shadowColourId, lf.findColour(juce::TextEditor::shadowColourId));
  // The 0 sets no limit on length; the filter value lists the characters that may be typed.
  if (owner->getOptions() & QOR_CELLOPT_FILTER)
    if (DataViewComponent *v = owner->getView())
      editor->setInputRestrictions(0, v->getSectionCellFilterVal(owner->getSection(), owner->getRow(), owner->getColumn()));
  return editor;
}

// The label calls this when the user's edit is committed; text set by code takes the path through
// setText instead.
void BoxyLabel::textWasEdited() { owner->sendText(getText()); }

// LabelCustomComponent.

LabelCustomComponent::LabelCustomComponent(DataViewComponent *view, t_qor_int options)
    : DataTableComponent(view, options), label(this, this, options) {
  // A single click does not edit, a double click does unless the option forbids it, and the last
  // false keeps the typed text when the editor loses focus.
  label.setEditable(false, !has(QOR_CELLOPT_NODOUBLECLICK), false);
  if (view) label.setFont(view->getGlobalFont());
  addAndMakeVisible(label);
  if (has(QOR_CELLOPT_BUTTON)) {
    const char *text = has(QOR_CELLOPT_CHOOSE) ? "choose" : has(QOR_CELLOPT_VIEW) ? "view" : "edit";
    buttonWidth = has(QOR_CELLOPT_CHOOSE) ? 60 : 35;
    button = std::make_unique<BoxyTextButton>(juce::String::fromUTF8(str_tr(text)));
    button->addListener(this);
    addAndMakeVisible(*button);
  }
}

LabelCustomComponent::~LabelCustomComponent() {
  // An open editor gives its text back while this cell is still whole.
  label.hideEditor(false);
  if (button) button->removeListener(this);
}

// Shared by resized, paint and showValueMenu so that label, arrows, unit and menu line up. Six
// tenths of the cell, at most 60: a cell 80 wide gives 48, one 200 wide gives 60.
int LabelCustomComponent::labelWidth() const { return juce::jmin(60, juce::roundToInt(0.6 * getWidth())); }

// The options are tried in order and the first match sets the layout: room for an icon, then for a
// button, then a narrow label that leaves space for the unit or the arrows.
void LabelCustomComponent::resized() {
  juce::Rectangle<int> r = getLocalBounds().reduced(2);
  if (has(QOR_CELLOPT_ICON)) {
    r.removeFromLeft(20);
  } else if (has(QOR_CELLOPT_BUTTON) && button) {
    button->setBounds(r.getX(), r.getY(), buttonWidth, r.getHeight());
    r.removeFromLeft(buttonWidth);
  } else if (has(QOR_CELLOPT_UNITS) || has(QOR_CELLOPT_VALUELIST)) {
    r.setWidth(labelWidth());
    // Makes room for the arrows that paint draws at 6.
    if (has(QOR_CELLOPT_VALUELIST)) r.translate(10, 0);
  }
  label.setBounds(r);
}

void LabelCustomComponent::lookAndFeelChanged() {
  if (DataViewComponent *v = getView()) label.setFont(v->getGlobalFont());
}

void LabelCustomComponent::setState() {
  DataViewComponent *v = getView();
  if (!v) return;
  label.setFont(v->getGlobalFont());  // the view's font may have changed since
  // In a units cell the last atom is the unit and the label shows the rest: for 10 px it holds
  // "10", and paint draws "px" beside it.
  if (has(QOR_CELLOPT_UNITS)) {
    std::vector<t_atom> values(128);
    const t_qor_int n = text_cell_values(v, this, values.data());
    label.setText(n > 0 ? atoms_text(values.data(), n - 1) : juce::String(), juce::dontSendNotification);
    return;
  }
  t_qor_int length = 0;
  juce::String text;
  // Asks for the length first, so long text fits a buffer with one more place for the terminator.
  // A client that cannot tell the length gets a fixed buffer, and a failed read leaves the text
  // empty.
  if (v->getSectionCellTextLength(section, row, column, &length) == 0) {
    if (length > 0) {
      std::vector<char> buffer((size_t)length + 1, 0);
      if (v->getSectionCellText(section, row, column, buffer.data(), length + 1) == 0)
        text = juce::String::fromUTF8(buffer.data());
    }
  } else {
    char buffer[2048];
    buffer[0] = 0;
    if (v->getSectionCellText(section, row, column, buffer, sizeof buffer) == 0) text = juce::String::fromUTF8(buffer);
  }
  label.setText(text, juce::dontSendNotification);
}

void LabelCustomComponent::paint(juce::Graphics &g) {
  DataViewComponent *v = getView();
  if (!v) return;
  t_jcolumn *c = v->getDataView() ? jdataview_id2column(v->getDataView(), column) : nullptr;
  if (c && jcolumn_getcustompaint(c)) {
    HierarchicalTableListBox *list = v->getListBox();
    v->customPaint(jcolumn_getcustompaint(c), g, section, row, column, getWidth(), getHeight(),
                   list && list->isRowSelectedInSection(section, row));
    return;
  }
  juce::Colour colour = juce::Colours::black;
  t_qor_int style = 0;
  v->getSectionCellTextColour(section, row, column, colour);
  v->getSectionCellTextStyle(section, row, column, style);
  label.setColour(juce::Label::textColourId, colour);
  // A changed label font asks for another repaint, so it is set only when the style differs.
  if (label.getFont().getStyleFlags() != (int)style) {
    juce::Font f = label.getFont();
    f.setStyleFlags((int)style);
    label.setFont(f);
  }
  if (has(QOR_CELLOPT_ICON))
    if (t_jsurface *icon = v->getSectionCellIcon(section, row, column)) {
      const juce::Image image = jgraphics_image_from_surface(icon);
      // Confines the zoom transform to the icon; the unit and arrows drawn below must not be
      // scaled by it.
      juce::Graphics::ScopedSaveState state(g);
      g.addTransform(v->getZoomTransform());
      g.drawImageAt(image, 1, 1);
    }
  if (has(QOR_CELLOPT_UNITS)) {
    std::vector<t_atom> values(128);
    const t_qor_int n = text_cell_values(v, this, values.data());
    // In a cell 200 wide the label ends at 60, and the unit is drawn from 70 in the remaining 130.
    const int x = labelWidth();
    if (n > 0)
      v->drawTextInCell(g, colour.withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f),
                        juce::String::fromUTF8(atom_string(&values[(size_t)n - 1])), x + 10, getWidth() - x - 10,
                        getHeight(), 0);
    drawArrows(g, x);
  }
  if (has(QOR_CELLOPT_VALUELIST)) drawArrows(g, 6);
  DataTableComponent::paint(g);
}

void LabelCustomComponent::mouseDown(const juce::MouseEvent &) {
  DataViewComponent *v = getView();
  // Without this test, the press that closes an editor or a menu would at once open the menu
  // again.
  if (labelJustWentAway() || (v && v->isMenuShowing())) return;
  if (has(QOR_CELLOPT_UNITS) || has(QOR_CELLOPT_VALUELIST)) showValueMenu();
}

// False while editing leaves the key to the editor. Otherwise the key counts as used, even if the
// view refuses the edit.
bool LabelCustomComponent::returnKeyPressed() {
  if (label.isBeingEdited()) return false;
  label.showEditor();
  return true;
}

void LabelCustomComponent::edit() { label.showEditor(); }

bool LabelCustomComponent::isEditing() { return label.isBeingEdited(); }

void LabelCustomComponent::notifyDrag() {
  if (has(QOR_CELLOPT_VALUELIST)) showValueMenu();
}

// Left empty because textWasEdited has already sent the text; sending it here too would write the
// cell twice.
void LabelCustomComponent::labelTextChanged(juce::Label *) {}

void LabelCustomComponent::sendText(const juce::String &text) {
  // The notices and the write run client code that may close the view, so it is held by a safe
  // pointer and tested again before later use. The copied position makes the end notice name the
  // same cell as the begin notice.
  juce::Component::SafePointer<DataViewComponent> v(getView());
  if (!v) return;
  void *s = section;
  const int r = row, c = column;
  v->notifyBeginChange(s, r, c);
  if (has(QOR_CELLOPT_UNITS)) {
    t_qor_int count = 0;
    t_atom *parsed = nullptr;
    // The typed text replaces everything but the unit, which is taken from the present value: "10
    // 20" typed into a cell holding 5 px stores 10 20 px. Text without atoms, or a cell without a
    // value, writes nothing.
    atom_setparse(&count, &parsed, text.toRawUTF8());
    std::vector<t_atom> present(128);
    const t_qor_int n = count > 0 && v ? text_cell_values(v, this, present.data()) : 0;
    if (count > 0 && n > 0) {
      // The typed values and the unit fit the cell's 16 atoms.
      const t_qor_int typed = juce::jmin<t_qor_int>(count, kCellUnitsMaxAtoms - 1);
      t_atom out[kCellUnitsMaxAtoms];
      for (t_qor_int i = 0; i < typed; i++) out[i] = parsed[i];
      out[typed] = present[(size_t)n - 1];
      v->setSectionCellValues(s, r, c, typed + 1, out);
    }
    if (parsed) sysmem_freeptr(parsed);
  } else {
    v->setSectionCellTextValue(s, r, c, text.toRawUTF8(), has(QOR_CELLOPT_1), has(QOR_CELLOPT_STRING));
  }
  if (v) v->notifyEndChange(s, r, c);
}

void LabelCustomComponent::showValueMenu() {
  juce::Component::SafePointer<LabelCustomComponent> self(this);
  notifyClicked();
  DataViewComponent *v = getView();
  if (!self || !v) return;
  std::vector<t_atom> items(128);
  t_qor_int count = 0;
  t_atom *units = nullptr;
  int current = -1, xOffset = 0;
  // Points at whichever array holds the menu's entries: the client's units, or the local items
  // filled by getSectionCellMenu.
  const t_atom *shown = items.data();
  if (has(QOR_CELLOPT_UNITS)) {
    v->getSectionCellUnitSyms(section, row, column, &count, &units);
    count = units ? juce::jlimit<t_qor_int>(0, 128, count) : 0;
    shown = units;
    // For a units cell the local array holds the present value instead, whose last atom is looked
    // up among the units to tick the current one.
    const t_qor_int n = text_cell_values(v, this, items.data());
    for (t_qor_int i = 0; i < count && n > 0 && current < 0; i++)
      if (atom_equal(units + i, &items[(size_t)n - 1])) current = (int)i;
    xOffset = labelWidth();
  } else {
    char *enabled = nullptr;
    t_qor_int cur = -1;
    count = 128;
    if (v->getSectionCellMenu(section, row, column, &count, items.data(), &enabled, &cur) != 0) count = 0;
    count = juce::jlimit<t_qor_int>(0, 128, count);
    if (enabled) sysmem_freeptr(enabled);
    current = (int)cur;
  }
  juce::PopupMenu menu;
  const bool other = has(QOR_CELLOPT_VALUELIST) && !has(QOR_CELLOPT_UNITS);
  if (count > 0) {
    // Item numbers start at 1 because the menu answers 0 when nothing is chosen. With three values
    // they are 1 to 3, and "Other..." is 4.
    for (t_qor_int i = 0; i < count; i++)
      menu.addItem((int)i + 1, juce::String::fromUTF8(atom_string(shown + i)), true, i == current);
    if (other) {
      menu.addItem((int)count + 1, juce::String::fromUTF8(str_tr("Other...")), true, current == -1);
      // A current index of -1 means the value is not in the list, so "Other..." is ticked and the
      // menu is placed on it.
      if (current == -1) current = (int)count;
    }
  }
  int item = 0;
  if (count > 0) item = v->showMenuAt(menu, calculateScreenRect(getScreenBounds(), current, xOffset));
  t_atom chosen;
  // Copied out before the units are freed, since the entries may lie in that array.
  if (item > 0 && item <= count) chosen = shown[item - 1];
  if (units) sysmem_freeptr(units);
  // The cell or its view may have gone while the menu was open.
  if (!self || item <= 0 || !getView()) return;
  if (other && item == count + 1) {
    returnKeyPressed();
    return;
  }
  t_atom values[16];
  t_qor_int n = 16;
  if (v->getSectionCellValues(section, row, column, &n, values) != 0) n = 0;
  n = juce::jlimit<t_qor_int>(0, 16, n);
  if (n == 0) return;
  v->notifyBeginChange(section, row, column);
  // Only the last atom changes: choosing "em" for 10 px gives 10 em, and a cell with a single
  // value gets the chosen one.
  values[n - 1] = chosen;
  v->setSectionCellValues(section, row, column, n, values);
  if (!self) return;
  if (getView()) v->notifyEndChange(section, row, column);
  if (!self) return;
  // Shows the value as the client kept it, which may differ from the one chosen.
  setState();
  repaint();
}

// Buttons.

void LabelCustomComponent::buttonClicked(juce::Button *b) {
  if (b != button.get()) return;
  // The choose option wins over the others, as it does for the button's text; the edit window
  // opens only for a cell without the view option.
  if (has(QOR_CELLOPT_CHOOSE))
    chooseFile();
  else if (!has(QOR_CELLOPT_VIEW) && has(QOR_CELLOPT_EDITWINDOW))
    editInWindow();
}

void LabelCustomComponent::chooseFile() {
  DataViewComponent *v = getView();
  if (!v) return;
  t_qor_int count = 0;
  t_qor_uint *types = nullptr;
  char allocated = 0;
  v->getSectionCellFileTypes(section, row, column, &count, &types, &allocated);
  // Copied so that an array allocated for this call can be freed before the dialog runs and on
  // every way out. No types gives an empty list, passed to the dialog as null.
  std::vector<t_qor_uint> list(types && count > 0 ? types : nullptr, types && count > 0 ? types + count : nullptr);
  if (allocated && types) sysmem_freeptr(types);
  juce::Component::SafePointer<LabelCustomComponent> self(this);
  char path[QOR_PATH_CHARS];
  path[0] = 0;
  // Folders are chosen only when the folder type is the sole one; in a longer list it goes to the
  // file dialog with the rest.
  if (list.size() == 1 && list[0] == kFolderType) {
    short folder = 0;
    if (getfolder(&folder) != 0 || path_topathname(folder, "", path) != 0) return;
  } else {
    char name[QOR_FILENAME_CHARS];
    name[0] = 0;
    short folder = 0;
    t_qor_uint type = 0;
    if (open_dialog(name, &folder, &type, list.empty() ? nullptr : list.data(), (short)list.size()) != 0) return;
    char located[QOR_FILENAME_CHARS];
    // The search gets its own copy, so whatever it does to its argument leaves the chosen name
    // intact. A name the search finds by itself is stored short; otherwise the full path is built
    // from the folder.
    snprintf(located, sizeof located, "%s", name);
    short found = 0;
    t_qor_uint foundType = 0;
    if (locatefile_extended(located, &found, &foundType, nullptr, 0) == 0)
      snprintf(path, sizeof path, "%s", name);
    else if (path_topathname(folder, name, path) != 0)
      return;
    path[sizeof path - 1] = 0;
  }
  // The dialog may outlast the cell. The notification makes setText write the path through
  // sendText.
  if (self) label.setText(juce::String::fromUTF8(path), juce::sendNotification);
}

void LabelCustomComponent::editInWindow() {
  DataViewComponent *v = getView();
  if (!v) return;
  char description[2048];
  description[0] = 0;  // a client without a description writes nothing
  v->getSectionCellDescription(section, row, column, description);
  // Ends the text within the buffer even if the client filled all of it.
  description[sizeof description - 1] = 0;
  auto window = std::make_unique<qor_tool::ModalEditorWindow>(v, label.getText(), juce::String::fromUTF8(description),
                                                             false);
  juce::Component::SafePointer<LabelCustomComponent> self(this);
  t_jdataview *dv = v->getDataView();
  if (dv) jdataview_entermodalstate(dv, 1);
  const int result = window->runModalLoop();
  // The view is used again only if the cell and its view outlived the modal loop.
  if (self && self->getView() && dv) jdataview_entermodalstate(dv, 0);
  juce::String text;
  // Fetched before the window is destroyed; a result of 0 then leaves the cell as it was.
  window->getEditorText(text);
  window.reset();
  if (self && result != 0) label.setText(text, juce::sendNotification);
}
