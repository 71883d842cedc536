// The colour picker and its parts.
#include "toolwindows/jcolourselector.h"

#include <math.h>
#include <stdio.h>

#include "core/files/filedialogs.h"
#include "core/files/filetype.h"
#include "core/runtime/translate_string.h"
#include "graphics/jdesktop.h"
#include "graphics/jgraphics_juce.h"
#include "patcher/jdrag.h"
#include "toolwindows/swatches.h"

namespace qor_tool {

namespace {

// While this is null, workAreaAt asks the display system.
WorkAreaFunction s_workArea = nullptr;

int proportion(double p, int length) { return juce::roundToInt(p * length); }

// A checkerboard of the colour over white and a light grey.
void paintChecked(juce::Graphics &g, juce::Rectangle<int> area, juce::Colour c, int square) {
  // Laying the colour over both squares makes its transparency visible: an opaque colour turns
  // them the same, a fully clear one leaves plain white and grey.
  g.fillCheckerBoard(area.toFloat(), (float)square, (float)square, juce::Colours::white.overlaidWith(c),
                     juce::Colour(0xffdddddd).overlaidWith(c));
}

}  // namespace

void setWorkAreaFunction(WorkAreaFunction f) { s_workArea = f; }

// An installed function answers alone. Otherwise the rectangle of the display at p is cut down to
// whole pixels.
juce::Rectangle<int> workAreaAt(juce::Point<int> p) {
  if (s_workArea) return s_workArea(p);
  t_rect r = {0, 0, 0, 0};
  jmonitor_getdisplayrect_forpoint(1, p.x, p.y, &r);
  return {(int)r.x, (int)r.y, (int)r.width, (int)r.height};
}

// The field of saturation (left to right) and brightness (bottom to top) at the owner's hue. It
// holds no colour: a drag calls the owner's setSV, whose update() comes back through
// updateIfNeeded to move the marker.
class JColourSpaceView : public juce::Component {
 public:
  struct Marker : juce::Component {
    // The ring lets clicks through, so a press on it reaches the field beneath.
    Marker() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics &g) override {
      g.setColour(juce::Colour::greyLevel(0.1f));
      // A dark ring with a light one just inside it, so that one of them stands out on any
      // background.
      g.drawEllipse(getLocalBounds().toFloat().reduced(1), 1);
      g.setColour(juce::Colour::greyLevel(0.9f));
      g.drawEllipse(getLocalBounds().toFloat().reduced(2), 1);
    }
  };
  JColourSpaceView(JColourSelector &owner, int edge) : owner(owner), edge(edge) {
    addAndMakeVisible(marker);
    setMouseCursor(juce::MouseCursor::CrosshairCursor);
  }
  void paint(juce::Graphics &g) override {
    const int w = getWidth(), h = getHeight();
    const auto clip = g.getClipBounds();
    const float hue = owner.getHue();
    // Painted in 2 by 2 blocks to compute a quarter of the colours. Starts are rounded down to
    // even numbers so that blocks of a partial repaint line up with those already drawn. With edge
    // 7 the first row is 6, just outside the range, which is why v and s are clamped.
    for (int y = juce::jmax(edge, clip.getY()) & ~1; y < (juce::jmin(h - edge, clip.getBottom()) | 1); y += 2) {
      const float v = juce::jlimit(0.0f, 1.0f, 1.0f - (float)(y - edge) / (float)(h - 2 * edge));
      for (int x = juce::jmax(edge, clip.getX()) & ~1; x < (juce::jmin(w - edge, clip.getRight()) | 1); x += 2) {
        const float s = juce::jlimit(0.0f, 1.0f, (float)(x - edge) / (float)(w - 2 * edge));
        g.setColour(juce::Colour(hue, s, v, 1.0f));
        g.fillRect(x, y, 2, 2);
      }
    }
    // The hue last painted is kept so that updateIfNeeded can skip the costly repaint when only
    // saturation or brightness changed.
    lastHue = hue;
  }
  void mouseDown(const juce::MouseEvent &e) override { mouseDrag(e); }
  void mouseDrag(const juce::MouseEvent &e) override {
    // The inverse of the mapping in paint: at height 220 and edge 10, y 60 gives 1 - 50/200 =
    // 0.75. Drags beyond the field give values outside 0 to 1, which setSV clamps.
    owner.setSV((float)(e.x - edge) / (float)(getWidth() - 2 * edge),
                1.0f - (float)(e.y - edge) / (float)(getHeight() - 2 * edge));
  }
  void updateIfNeeded() {
    if (lastHue != owner.getHue()) repaint();
    placeMarker();
  }
  void placeMarker() {
    // The marker is 2 * edge wide, so leaving the edge out of its corner puts its centre on the
    // colour: at width 220, edge 10 and saturation 0.5 the corner is at 100 and the centre at 110.
    marker.setBounds(juce::roundToInt((getWidth() - 2 * edge) * owner.getSaturation()),
                     juce::roundToInt((getHeight() - 2 * edge) * (1.0f - owner.getBrightness())), 2 * edge, 2 * edge);
  }
  void resized() override { placeMarker(); }

 private:
  JColourSelector &owner;
  int edge;
  // Outside the range of hues, so the first updateIfNeeded before any painting asks for a repaint.
  float lastHue = -1;
  Marker marker;
};

// The hue strip, 0 at the top and 1 at the bottom. Its picture does not depend on the current
// colour, so a change only moves the marker and never needs the strip's colours worked out anew.
class JHueSelectorComp : public juce::Component {
 public:
  struct Marker : juce::Component {
    Marker() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics &g) override {
      const float w = (float)getWidth(), h = (float)getHeight();
      juce::Path p;
      // Two triangles point inwards from the sides and leave the middle of the strip, from 0.3 to
      // 0.7 of the width, uncovered at the chosen hue.
      p.addTriangle(1, 1, w * 0.3f, h * 0.5f, 1, h - 1);
      p.addTriangle(w - 1, 1, w * 0.7f, h * 0.5f, w - 1, h - 1);
      g.setColour(juce::Colours::white.withAlpha(0.75f));
      g.fillPath(p);
      g.setColour(juce::Colours::black.withAlpha(0.75f));
      g.strokePath(p, juce::PathStrokeType(1.2f));
    }
  };
  JHueSelectorComp(JColourSelector &owner, int edge) : owner(owner), edge(edge) { addAndMakeVisible(marker); }
  void paint(juce::Graphics &g) override {
    const int h = getHeight();
    const auto clip = g.getClipBounds();
    // Only the rows inside both the clip and the edges are drawn, one pixel high each, from the
    // bottom up.
    for (int y = juce::jmin(clip.getBottom(), h - edge) - 1; y >= juce::jmax(edge, clip.getY()); y--) {
      g.setColour(juce::Colour((float)(y - edge) / (float)(h - 2 * edge), 1.0f, 1.0f, 1.0f));
      g.fillRect(edge, y, getWidth() - 2 * edge, 1);
    }
  }
  void mouseDown(const juce::MouseEvent &e) override { mouseDrag(e); }
  void mouseDrag(const juce::MouseEvent &e) override {
    owner.setHue((float)(e.y - edge) / (float)(getHeight() - 2 * edge));
  }
  void placeMarker() {
    // The height of 2 * edge centres the marker on its row: at height 220, edge 10 and hue 0.25
    // the top is 50 and the centre 60.
    marker.setBounds(0, juce::roundToInt((getHeight() - 2 * edge) * owner.getHue()), getWidth(), 2 * edge);
  }
  void resized() override { placeMarker(); }

 private:
  JColourSelector &owner;
  int edge;
  Marker marker;
};

// The value runs from 0 to 255 in whole steps in every display mode. Only the conversions to and
// from text look at the mode, so switching it does not alter the colour.
class JColourComponentSlider : public juce::Slider {
 public:
  JColourComponentSlider(JColourSelector &owner, const juce::String &name) : juce::Slider(name), owner(owner) {
    setRange(0.0, 255.0, 1.0);
  }
  juce::String getTextFromValue(double value) override {
    return JColourSelector::channelText(owner.getDisplayMode(), value);
  }
  double getValueFromText(const juce::String &text) override {
    return JColourSelector::channelValue(owner.getDisplayMode(), text);
  }

 private:
  JColourSelector &owner;
};

// The id is one more than the button's index in the selector's array; buttonClicked chooses its
// action by it.
class ColourTextButton : public juce::TextButton {
 public:
  ColourTextButton(int id, const juce::String &text) : juce::TextButton(text), id(id) {}
  juce::Font getFont() const { return font; }
  const int id;

 private:
  juce::Font font{"Arial", 11.0f, juce::Font::bold};
};

// Shows one swatch and keeps no colour of its own: each paint asks the owner by index, so a
// repaint is enough after the swatches change.
class SwatchComponent : public juce::Component {
 public:
  SwatchComponent(JColourSelector &owner, int index) : owner(owner), index(index) {}
  void paint(juce::Graphics &g) override {
    const juce::Colour c = owner.getSwatchColour(index);
    auto area = getLocalBounds();
    // In storing mode the swatch under the pointer shrinks inside a black frame, marking the one a
    // press would overwrite.
    if (hover && owner.getStoringMode()) {
      g.setColour(juce::Colours::black);
      g.drawRect(area, 1);
      area = area.reduced(2);
    }
    paintChecked(g, area, c, 6);
    if (hover) {
      g.setColour(c.contrasting());
      g.setFont(juce::Font(10.0f, juce::Font::bold));
      g.drawSingleLineText(juce::String(index + 1), 3, 9);
    }
  }
  void mouseEnter(const juce::MouseEvent &) override {
    hover = true;
    repaint();
  }
  void mouseExit(const juce::MouseEvent &) override {
    hover = false;
    repaint();
  }
  void mouseDown(const juce::MouseEvent &) override {
    if (owner.getStoringMode()) {
      // Storing mode ends with the first press, so one click on the store button fills one swatch.
      owner.turnOffStoringMode();
      owner.setSwatchColour(index, owner.getCurrentColour());
      repaint();
    } else {
      owner.setCurrentColour(owner.getSwatchColour(index));
    }
  }

 private:
  JColourSelector &owner;
  const int index;
  bool hover = false;
};

class ColourDisplayComp : public juce::Component {
 public:
  explicit ColourDisplayComp(JColourSelector &owner) : owner(owner) {}
  void paint(juce::Graphics &g) override { paintChecked(g, getLocalBounds(), owner.getCurrentColour(), 10); }
  void mouseDrag(const juce::MouseEvent &e) override {
    auto *container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // Drag events keep arriving after the drag has begun; the second test stops them from starting
    // another.
    if (!container || container->isDragAndDropActive()) return;
    const juce::Colour c = owner.getCurrentColour();
    const char *description = jdrag_color_tostring(c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha());
    if (!description) return;
    juce::Image image(juce::Image::ARGB, 16, 16, true);
    {
      // The inner block ends this drawing context before the image's alphas are changed.
      juce::Graphics g(image);
      g.fillAll(c);
      g.setColour(juce::Colours::black);
      g.drawRect(0, 0, 16, 16, 1);
    }
    image.multiplyAllAlphas(0.9f);
    // The offset is the press position negated: a press at (5, 4) gives (-5, -4), which keeps that
    // point of the image under the pointer.
    const juce::Point<int> offset(-e.getMouseDownX(), -e.getMouseDownY());
    container->startDragging(juce::String::fromUTF8(description), this, juce::ScaledImage(image), true, &offset);
  }

 private:
  JColourSelector &owner;
};

// Only the parts asked for in sectionsToShow are created; the pointers of the others stay null,
// and the methods below test for that. The display mode starts from the one kept with the
// swatches.
JColourSelector::JColourSelector(int sectionsToShow, int edge, int colourSpaceGap)
    : sections(sectionsToShow), edgeGap(edge), displayMode(swatches_getdisplaymode()) {
  if (sections & sliders) {
    const char *names[] = {"red", "green", "blue", "alpha"};
    // All four sliders are made even without the alpha section, because update() and
    // sliderValueChanged use all four once the first exists. The flag only decides whether the
    // fourth is visible.
    for (int i = 0; i < 4; i++) {
      channel[i] = std::make_unique<JColourComponentSlider>(*this, String_tr(names[i]));
      channel[i]->setSliderStyle(juce::Slider::LinearBar);
      addChildComponent(channel[i].get());
      channel[i]->setVisible(i < 3 || (sections & alphaSlider));
      channel[i]->addListener(this);
    }
  }
  if (sections & colourSpace) {
    colourSpaceView = std::make_unique<JColourSpaceView>(*this, colourSpaceGap);
    hueSelector = std::make_unique<JHueSelectorComp>(*this, colourSpaceGap);
    addAndMakeVisible(colourSpaceView.get());
    addAndMakeVisible(hueSelector.get());
  }
  if (sections & buttonRow) {
    const char *texts[] = {"0-255", "0-1", "hex", "store", "load", "save"};
    for (int i = 0; i < 6; i++) {
      buttons[i] = std::make_unique<ColourTextButton>(i + 1, i >= 3 ? String_tr(texts[i]) : juce::String(texts[i]));
      // The three mode buttons and "store" stay pressed as toggles; "load" and "save" just act.
      buttons[i]->setClickingTogglesState(i < 4);
      buttons[i]->addListener(this);
      addAndMakeVisible(buttons[i].get());
    }
    // The notification runs buttonClicked, which applies the mode as a press would. That clears
    // the other mode buttons, so all of them must exist by now.
    buttons[displayMode - 1]->setToggleState(true, juce::sendNotification);
  }
  if (sections & colourDisplay) {
    display = std::make_unique<ColourDisplayComp>(*this);
    addAndMakeVisible(display.get());
  }
  // The hue, saturation and brightness must be derived first, since update() places the markers
  // from them.
  updateHSV();
  update();
}

JColourSelector::~JColourSelector() {
  // Change messages are sent later by the message loop; a waiting one is delivered now, before the
  // parts are taken down.
  dispatchPendingMessages();
  for (auto &s : channel)
    if (s) s->removeListener(this);
  for (auto &b : buttons)
    if (b) b->removeListener(this);
  swatches.clear();
}

juce::Colour JColourSelector::getCurrentColour() const {
  return (sections & alphaSlider) ? colour : colour.withAlpha((juce::uint8)255);
}

// Setting the colour already held does nothing and notifies nobody, so a listener that writes the
// same colour back does not start a loop. With quiet set, this one update() sends no change
// message.
void JColourSelector::setCurrentColour(juce::Colour c, bool quiet) {
  if (c == colour) return;
  colour = (sections & alphaSlider) ? c : c.withAlpha((juce::uint8)255);
  updateHSV();
  noNotify = quiet;
  update();
}

void JColourSelector::updateHSV() { colour.getHSB(h, s, v); }

// The colour is rebuilt from the kept components and not the other way round. A grey has no hue of
// its own, so deriving it back from the colour would make the marker jump; here it stays where it
// was dragged. Alpha is carried over.
void JColourSelector::setHue(float newHue) {
  newHue = juce::jlimit(0.0f, 1.0f, newHue);
  if (newHue == h) return;
  h = newHue;
  colour = juce::Colour(h, s, v, colour.getFloatAlpha());
  update();
}

// As in setHue, the components are kept as given: dragging down to black leaves hue and saturation
// in place for the way back up.
void JColourSelector::setSV(float newS, float newV) {
  newS = juce::jlimit(0.0f, 1.0f, newS);
  newV = juce::jlimit(0.0f, 1.0f, newV);
  if (newS == s && newV == v) return;
  s = newS;
  v = newV;
  colour = juce::Colour(h, s, v, colour.getFloatAlpha());
  update();
}

// Every colour change ends here, which brings the parts into line and then tells the listeners.
// The sliders are set without notification, or they would call sliderValueChanged and rebuild the
// colour from rounded channels.
void JColourSelector::update() {
  if (channel[0]) {
    channel[0]->setValue(colour.getRed(), juce::dontSendNotification);
    channel[1]->setValue(colour.getGreen(), juce::dontSendNotification);
    channel[2]->setValue(colour.getBlue(), juce::dontSendNotification);
    channel[3]->setValue(colour.getAlpha(), juce::dontSendNotification);
  }
  if (colourSpaceView) {
    colourSpaceView->updateIfNeeded();
    hueSelector->placeMarker();
  }
  // Repainting this strip of the selector also redraws the colour display lying in it. Its height
  // comes from the last resized().
  if (display) repaint(0, edgeGap, getWidth(), topSpace - edgeGap);
  if (!noNotify) sendChangeMessage();
  // Quiet holds for a single update and is cleared even when no message was sent.
  noNotify = false;
}

// The same value in each notation: 128 reads "128" in mode 1, "0.50" in mode 2 and "80" in mode 3.
// Other modes give empty text.
juce::String JColourSelector::channelText(int mode, double value) {
  char text[32];
  if (mode == 1) snprintf(text, sizeof text, "%d", (int)value);
  else if (mode == 2) snprintf(text, sizeof text, "%.2f", value / 255.0);
  else if (mode == 3) snprintf(text, sizeof text, "%X", (unsigned)(int)value);
  else text[0] = 0;
  return text;
}

// Reads what channelText writes and clamps it: "300" in mode 1 gives 255, "0.5" in mode 2 gives
// 127.5, which the slider's whole steps then round, and "80" in mode 3 gives 128.
double JColourSelector::channelValue(int mode, const juce::String &text) {
  if (mode == 1) return juce::jlimit(0, 255, text.getIntValue());
  if (mode == 2) return juce::jlimit(0.0, 1.0, text.getDoubleValue()) * 255.0;
  if (mode == 3) return juce::jlimit(0, 255, text.trim().getHexValue32());
  return 0;
}

void JColourSelector::setDisplayMode(int mode) {
  displayMode = juce::jlimit(1, 3, mode);
  // The mode is also kept with the swatches, where the next selector's constructor picks it up.
  swatches_setdisplaymode(displayMode);
  for (auto &c : channel)
    if (c) c->updateText();
}

void JColourSelector::turnOffStoringMode() {
  storingMode = false;
  // If the button was down, the notification reaches buttonClicked, which repaints the selector so
  // that the storing frame disappears.
  if (buttons[3]) buttons[3]->setToggleState(false, juce::sendNotification);
}

// Whichever slider moved, the whole colour is put together from all four. It goes through
// setCurrentColour, so hue, saturation and brightness are derived afresh.
void JColourSelector::sliderValueChanged(juce::Slider *) {
  if (!channel[0]) return;
  setCurrentColour(juce::Colour((juce::uint8)channel[0]->getValue(), (juce::uint8)channel[1]->getValue(),
                                (juce::uint8)channel[2]->getValue(), (juce::uint8)channel[3]->getValue()));
}

void JColourSelector::buttonClicked(juce::Button *b) {
  auto *button = dynamic_cast<ColourTextButton *>(b);
  if (!button) return;
  const int id = button->id;
  if (id >= 1 && id <= 3) {
    // Pressing the mode button that is already on would switch it off; it is put back on so that
    // one mode stays selected.
    if (!button->getToggleState()) {
      button->setToggleState(true, juce::dontSendNotification);
      return;
    }
    // The others are cleared without notification, since each would otherwise come back here, find
    // itself off and switch itself on again.
    for (int i = 0; i < 3; i++)
      if (i != id - 1) buttons[i]->setToggleState(false, juce::dontSendNotification);
    setDisplayMode(id);
  } else if (id == 4) {
    storingMode = button->getToggleState();
    if (!storingMode) repaint();
  } else if (id == 5) {
    loadFile();
  } else if (id == 6) {
    saveFile();
  }
}

// The position at the press is kept, and each drag event adds the whole distance from the press to
// it, so moves do not pile up. In box mode the selector stays put and draws no border.
void JColourSelector::mouseDown(const juce::MouseEvent &) {
  dragStartX = getX();
  dragStartY = getY();
}

void JColourSelector::mouseDrag(const juce::MouseEvent &e) {
  if (!boxMode) setTopLeftPosition(dragStartX + e.getDistanceFromDragStartX(), dragStartY + e.getDistanceFromDragStartY());
}

void JColourSelector::paint(juce::Graphics &g) {
  g.fillAll(juce::Colour::greyLevel(0.9f));
  if (sections & sliders) {
    g.setColour(juce::Colours::black);
    g.setFont(juce::Font("Arial", 11.0f, juce::Font::plain));
    // Each label is its slider's name, right-aligned to end 8 pixels before the slider, so the
    // sliders must have been laid out first.
    for (auto &c : channel)
      if (c && c->isVisible())
        g.drawText(c->getName() + ":", 0, c->getY(), c->getX() - 8, c->getHeight(),
                   juce::Justification::centredRight, false);
  }
  if (!boxMode) {
    g.setColour(juce::Colours::black);
    g.drawRect(getLocalBounds(), 1);
  }
}

bool JColourSelector::keyPressed(const juce::KeyPress &k) {
  if (k == juce::KeyPress::returnKey && isCurrentlyModal()) {
    exitModalState(0);
    return true;
  }
  return false;
}

void JColourSelector::focusLost(FocusChangeType) {
  auto *now = juce::Component::getCurrentlyFocusedComponent();
  // Focus moving to a child, such as a slider's text field, keeps the selector open; only focus
  // leaving it altogether ends the modal state.
  if (isCurrentlyModal() && (now == nullptr || !isParentOf(now))) exitModalState(0);
}

// The toolkit would end the modal state on its own; here the click outside
// ends it with 0, as Return does.
void JColourSelector::inputAttemptWhenModal() { exitModalState(0); }

// The heights of the lower bands are worked out first, and the colour space takes the rest. At 300
// by 420 with gap 4, alpha and 16 swatches, the bands are 52, 92 and 24 and the top is 38. The
// colour space gets 420 - 168 - 38 - 4 = 210, and the sliders start at 248.
void JColourSelector::resized() {
  const int w = getWidth(), ht = getHeight(), g = edgeGap, n = getNumSwatches();
  const int k = (sections & alphaSlider) ? 4 : 3;
  // Rows of eight, rounded up: 9 swatches give (9 + 7) / 8 = 2 rows of 22 pixels.
  const int swatchArea = n > 0 ? ((n + 7) / 8) * 22 + 2 * g : 0;
  const int sliderArea = (sections & sliders) ? juce::jmin(proportion(0.3, ht), 22 * k + g) : 0;
  const int buttonArea = (sections & buttonRow) ? g + 20 : 0;
  topSpace = (sections & colourDisplay) ? juce::jmin(proportion(0.2, ht), 2 * g + 30) : g;
  int y = topSpace;
  if (colourSpaceView) {
    const int bottom = swatchArea + sliderArea + buttonArea;
    const int hueWidth = juce::jmin(proportion(0.15, w), 50);
    colourSpaceView->setBounds(g, y, w - hueWidth - g - 4, ht - bottom - topSpace - g);
    // The hue strip fills what remains to the right: at width 300 and gap 4 the colour space ends
    // at 251, so the strip starts at 255 and is 41 wide.
    hueSelector->setBounds(colourSpaceView->getRight() + 4, y, w - g - (colourSpaceView->getRight() + 4),
                           colourSpaceView->getHeight());
    y = ht - bottom - g;
  }
  if (sections & sliders) {
    const int sliderHeight = juce::jmax(4, sliderArea / k);
    for (int i = 0; i < k; i++) {
      channel[i]->setBounds(proportion(0.2, w), y, proportion(0.72, w), sliderHeight - 2);
      y += sliderHeight;
    }
  }
  if (sections & buttonRow) {
    y += g;
    // The mode buttons are placed from the left edge and the other three from the right, so extra
    // width opens between the groups.
    const int xs[] = {2 * g, 2 * g + 50, 2 * g + 90, w - 150 - 2 * g, w - 100 - 2 * g, w - 50 - 2 * g};
    const int ws[] = {47, 37, 37, 47, 47, 47};
    for (int i = 0; i < 6; i++) buttons[i]->setBounds(xs[i], y, ws[i], 20);
    y += g + 20;
  }
  if (display) display->setBounds(2 * g, 2 * g, w - 4 * g, topSpace - 4 * g);
  if (n > 0) {
    y += g;
    const int swatchWidth = (w - 16) / 8;
    // The swatches are made here and not in the constructor, because their number comes from
    // getNumSwatches, which the derived class overrides. They are rebuilt only when the number
    // changes; otherwise they are just moved.
    if ((int)swatches.size() != n) {
      swatches.clear();
      for (int i = 0; i < n; i++) {
        swatches.push_back(std::make_unique<SwatchComponent>(*this, i));
        addAndMakeVisible(swatches.back().get());
      }
    }
    int x = 8;
    for (int i = 0; i < n; i++) {
      // Each cell is 22 high and leaves 2 pixels free around its swatch. At width 300 a cell is
      // 284 / 8 = 35 wide and the swatch 31.
      swatches[(size_t)i]->setBounds(x + 2, y + 2, swatchWidth - 4, 18);
      x += swatchWidth;
      if ((i + 1) % 8 == 0) {
        x = 8;
        y += 22;
      }
    }
  }
}

void JColourSelector::showAt(juce::Component *c) {
  if (!c) return;
  const auto screen = c->getScreenBounds();
  // The work area is that of the display holding the component's top left corner, and the selector
  // is placed near the component but inside that area.
  const auto area = workAreaAt(screen.getTopLeft());
  t_rect r = {0, 0, (double)getWidth(), (double)getHeight()};
  const t_rect anchor = {(double)screen.getX(), (double)screen.getY(), (double)screen.getWidth(),
                         (double)screen.getHeight()};
  const t_rect bounds = {(double)area.getX(), (double)area.getY(), (double)area.getWidth(), (double)area.getHeight()};
  jgraphics_position_one_rect_near_another_rect_but_keep_inside_a_third_rect(&r, &anchor, &bounds);
  setTopLeftPosition((int)r.x, (int)r.y);
  addToDesktop(juce::ComponentPeer::windowHasDropShadow);
  setVisible(true);
#if JUCE_MODAL_LOOPS_PERMITTED
  // Blocks the caller until Return, lost focus or a click outside ends the modal state.
  runModalLoop();
#endif
}

void JColourSelector::saveFile() {
  char name[2048] = "untitled.qorswatches";
  short path = 0;
  t_qor_uint type = 0, types[1] = {FILETYPE_JSON};
  // The dialog answers 0 when a file was chosen and has then put its name and folder into name and
  // path; anything else writes nothing.
  if (saveasdialog_extended(name, &path, &type, types, 1) == 0) swatches_write(name, path);
}

void JColourSelector::loadFile() {
  char name[2048] = "";
  short path = 0;
  t_qor_uint type = 0, types[1] = {FILETYPE_JSON};
  // A cancelled dialog leaves the swatches as they are.
  if (open_dialog(name, &path, &type, types, 1) != 0) return;
  swatches_read(name, path);
  swatches_setdirty();
  // The current colour has not changed, but update() still tells the listeners, and the repaint
  // makes the swatches fetch their new colours.
  update();
  repaint();
}

// The accessors answer null for an index out of range and for a part whose section was not asked
// for.
juce::Slider *JColourSelector::getSlider(int i) const { return i >= 0 && i < 4 ? channel[i].get() : nullptr; }
juce::Button *JColourSelector::getButton(int id) const { return id >= 1 && id <= 6 ? buttons[id - 1].get() : nullptr; }
juce::Component *JColourSelector::getColourDisplay() const { return display.get(); }
juce::Component *JColourSelector::getSwatch(int i) const {
  return i >= 0 && (size_t)i < swatches.size() ? swatches[(size_t)i].get() : nullptr;
}

ColourSelectorWithSwatches::ColourSelectorWithSwatches(int sections, int edgeGap, int colourSpaceGap)
    : JColourSelector(sections, edgeGap, colourSpaceGap) {
  setOpaque(true);
  setWantsKeyboardFocus(true);
  setBroughtToFrontOnMouseClick(true);
  setMouseClickGrabsKeyboardFocus(true);
  setName("Colour");
  // Comes last because it triggers resized(), which now sees this class's getNumSwatches and
  // creates the swatches.
  setSize(300, 420);
}

int ColourSelectorWithSwatches::getNumSwatches() const {
  // The table is initialised before its size is given out, so it is ready before any swatch made
  // from that number asks for a colour.
  swatches_init();
  return QOR_SWATCH_COUNT;
}

juce::Colour ColourSelectorWithSwatches::getSwatchColour(int index) const {
  const t_jrgba c = swatches_get(index);
  return juce_color_from_jrgba(&c);
}

// Writes to the swatch table shared through the swatches functions, not to this selector, and
// repaints nothing; the pressed swatch repaints itself afterwards.
void ColourSelectorWithSwatches::setSwatchColour(int index, const juce::Colour &c) {
  const t_jrgba rgba = jrgba_from_juce_color(c);
  swatches_set(index, &rgba);
}

}  // namespace qor_tool
