// The cell components' common base, the check box and the slider.
#include "toolwindows/datatablecomponents.h"

#include "toolwindows/dataviewcomponent.h"
#include "toolwindows/jdataview.h"

// Passes the mouse entering and leaving the component's children on to the
// component, so that a child counts as the cell.
class DataTableMouseListener : public juce::MouseListener {
 public:
  explicit DataTableMouseListener(DataTableComponent &owner) : owner(owner) {}
  void mouseEnter(const juce::MouseEvent &e) override {
    // The nested registration also reports the owner's own events, which JUCE already hands to it
    // directly; skipping them keeps one entry from reaching the view twice.
    if (e.eventComponent != &owner) owner.mouseEnter(e.getEventRelativeTo(&owner));
  }
  void mouseExit(const juce::MouseEvent &e) override {
    if (e.eventComponent != &owner) owner.mouseExit(e.getEventRelativeTo(&owner));
  }

 private:
  DataTableComponent &owner;
};

DataTableComponent::DataTableComponent(DataViewComponent *v, t_qor_int opts)
    : view(v), options(opts), mouseListener(std::make_unique<DataTableMouseListener>(*this)) {
  addMouseListener(mouseListener.get(), true);
  if (has(QOR_CELLOPT_DISABLED)) setEnabled(false);
}

// The registration holds a raw pointer, so it has to go before the unique_ptr member frees the
// listener after this body.
DataTableComponent::~DataTableComponent() { removeMouseListener(mouseListener.get()); }

DataTableComponent *DataTableComponent::make(DataViewComponent *view, t_qor_int kind, t_qor_int options) {
  DataTableComponent *c = nullptr;
  switch (kind) {
    case QOR_CELL_CHECKBOX: c = new CheckBoxCustomComponent(view, options); break;
    case QOR_CELL_TEXT: c = new LabelCustomComponent(view, options); break;
    case QOR_CELL_SLIDER: c = new SliderCustomComponent(view, options); break;
    case QOR_CELL_COLOR: c = new ColorCustomComponent(view, options); break;
    case QOR_CELL_MENU: c = new MenuCustomComponent(view, options); break;
    default: return nullptr;
  }
  // Runs once the object is complete, because a virtual call from the base constructor would not
  // reach a derived initialize. The caller takes over the bare pointer.
  c->initialize();
  return c;
}

// The position is stored before setState runs, since the overrides look their value up by section,
// row and column. Calling this again moves the same component to another cell and reloads it.
void DataTableComponent::setSectionRowAndColumn(void *s, int r, int c) {
  section = s;
  row = r;
  column = c;
  setState();
}

void DataTableComponent::notifyClicked() {
  if (DataViewComponent *v = getView()) v->notifySectionCellClicked(section, row, column);
}

void DataTableComponent::notifyContextualClicked() {
  if (DataViewComponent *v = getView()) v->notifySectionCellContextualClicked(section, row, column);
}

void DataTableComponent::labelWentAway() { labelWentAwayTime = juce::Time::getMillisecondCounter(); }

bool DataTableComponent::labelJustWentAway() const {
  // Unsigned subtraction stays right when the counter wraps: a label that left at 4294967290 and
  // is asked about at 10 gives 16 ms, so true. Exactly 50 ms gives false.
  return juce::Time::getMillisecondCounter() - labelWentAwayTime < 50;
}

// The colour and menu cells call this after their own drawing, so that their fill does not cover
// the separator lines.
void DataTableComponent::paint(juce::Graphics &g) {
  const juce::Colour line = juce::Colours::black.withAlpha(0.2f);
  g.setColour(line);
  g.fillRect(getWidth() - 1, 0, 1, getHeight());
  DataViewComponent *v = getView();
  if (v && v->getDataView() && jdataview_getpaintcellseparator(v->getDataView()))
    g.fillRect(0, getHeight() - 1, getWidth(), 1);
}

void DataTableComponent::drawArrows(juce::Graphics &g, int x) {
  // At height 20, m is 10: the upper triangle spans y 6 to 9 and the lower one 11 to 14.
  const float m = (float)(getHeight() / 2);
  const float fx = (float)x;
  g.setColour(juce::Colour::fromRGB(100, 100, 100).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
  juce::Path up, down;
  up.addTriangle(fx, m - 1, fx + 6, m - 1, fx + 3, m - 4);
  down.addTriangle(fx, m + 1, fx + 6, m + 1, fx + 3, m + 4);
  g.fillPath(up);
  g.fillPath(down);
}

juce::Rectangle<int> DataTableComponent::calculateScreenRect(juce::Rectangle<int> r, int index, int xOffset) {
  if (index == -1) return r;
  int w = 0, h = 0;
  getLookAndFeel().getIdealPopupMenuItemSize("Foo", false, -1, w, h);
  // Each item above the wanted one counts as one standard item height, so with h 22 and index 3
  // the rectangle moves up 68 pixels.
  return r.translated(xOffset, -(index * h + 2)).withHeight(1);
}

void DataTableComponent::mouseEnter(const juce::MouseEvent &e) {
  if (DataViewComponent *v = getView()) v->mouseEnteredSectionCell(section, row, column, e);
}

void DataTableComponent::mouseExit(const juce::MouseEvent &e) {
  if (DataViewComponent *v = getView()) v->mouseExitedSectionCell(section, row, column, e);
}

// Check box.

CheckBoxCustomComponent::CheckBoxCustomComponent(DataViewComponent *view, t_qor_int options)
    : DataTableComponent(view, options) {
  toggle.setWantsKeyboardFocus(false);
  // Drawn on the rows' light colours.
  toggle.setColour(juce::ToggleButton::tickColourId, juce::Colours::black);
  toggle.setColour(juce::ToggleButton::tickDisabledColourId, juce::Colours::grey);
  toggle.setClickingTogglesState(true);
  // The press itself fires the click. buttonStateChanged sees the button down first, so `clicked`
  // is already set when buttonClicked runs.
  toggle.setTriggeredOnMouseDown(true);
  toggle.addListener(this);
  addAndMakeVisible(toggle);
}

void CheckBoxCustomComponent::resized() { toggle.setBounds(getLocalBounds().reduced(2)); }

void CheckBoxCustomComponent::setState() {
  if (DataViewComponent *v = getView()) value = v->getSectionCellIntegerValue(section, row, column);
  // Loaded silently, so that a refresh does not run buttonClicked.
  toggle.setToggleState(value != 0, juce::dontSendNotification);
}

void CheckBoxCustomComponent::buttonStateChanged(juce::Button *) {
  if (toggle.isDown()) clicked = true;
}

void CheckBoxCustomComponent::buttonClicked(juce::Button *) {
  const t_qor_int state = toggle.getToggleState() ? 1 : 0;
  // Compares truth, not numbers: a stored 5 with the box ticked is no change, and the 5 is not
  // overwritten by 1.
  if (state == (value != 0 ? 1 : 0)) return;
  value = state;
  juce::Component::SafePointer<CheckBoxCustomComponent> self(this);
  juce::Component::SafePointer<DataViewComponent> v(getView());
  // The position is copied because the members cannot be read once the cell is deleted, while
  // end-change must still reach a surviving view.
  void *s = section;
  const int r = row, c = column;
  const bool wasClicked = clicked;
  if (!v) return;
  // The change may make the client rebuild the table and delete this cell.
  v->notifyBeginChange(s, r, c);
  if (v) v->setSectionCellIntegerValue(s, r, c, state);
  if (v) v->notifyEndChange(s, r, c);
  if (!self) return;
  if (wasClicked) notifyClicked();
  if (self) clicked = false;
}

bool CheckBoxCustomComponent::returnKeyPressed() {
  // The toggle is not held down here, so the flag is set by hand; the synchronous notification
  // then runs buttonClicked, which reports the click as well as the change.
  clicked = true;
  toggle.setToggleState(!toggle.getToggleState(), juce::sendNotificationSync);
  return true;
}

// Slider.

SliderCustomComponent::SliderCustomComponent(DataViewComponent *view, t_qor_int options)
    : DataTableComponent(view, options), slider(juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft) {
  slider.setWantsKeyboardFocus(false);
  if (has(QOR_CELLOPT_1)) slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
  if (has(QOR_CELLOPT_2)) slider.setRange(0, 1, 0);
  slider.addListener(this);
  addAndMakeVisible(slider);
}

void SliderCustomComponent::resized() { slider.setBounds(getLocalBounds().reduced(2)); }

void SliderCustomComponent::setState() {
  // Silent, so that loading a cell does not write the value straight back through
  // sliderValueChanged.
  if (DataViewComponent *v = getView())
    slider.setValue(v->getSectionCellDoubleValue(section, row, column), juce::dontSendNotification);
}

void SliderCustomComponent::sliderValueChanged(juce::Slider *) {
  if (DataViewComponent *v = getView()) v->setSectionCellDoubleValue(section, row, column, slider.getValue());
}
