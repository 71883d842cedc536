/*
 * Keeps a one-line bar whose height follows its text, paints it, and turns mouse input into
 * listener calls. setMessage stores the texts and changes the height, so whoever lays out the bar
 * sees a resize. A press in the square at the right end arms the clear button, dragging tracks
 * whether the pointer is still over it, and the release there reports the clear. A press elsewhere
 * reports a click at once.
 */
#include "ui/messagebar.h"

#include "settings/preferences.h"
#include "ui/widget_fonts.h"

MessageBarComponent::MessageBarComponent() : font(qor_ui::systemFont(14.0f)) { setBounds(0, 0, 0, 0); }

void MessageBarComponent::setMessage(const juce::String &t, const juce::String &m) {
  title = t;
  message = m;
  if (message.isNotEmpty() && getHeight() != barHeight) setSize(getWidth(), barHeight);
  else if (message.isEmpty() && getHeight() > 0) setSize(getWidth(), 0);
  repaint();
}

template <typename Call>
void MessageBarComponent::tellListeners(Call call) {
  // Counts down and checks the index again before the call, so a listener may remove itself or
  // others while being told.
  for (int i = listeners.size(); --i >= 0;)
    if (i < listeners.size()) call(listeners.getUnchecked(i));
}

bool MessageBarComponent::onClearButton(juce::Point<int> p) const {
  // The hit area is a square as wide as the bar is high: at 300 by 26, x runs from 274 to 299.
  const int w = getWidth(), h = getHeight();
  return p.y >= 0 && p.y < h && p.x >= w - h && p.x < w;
}

void MessageBarComponent::mouseDown(const juce::MouseEvent &e) {
  if (e.x >= getWidth() - getHeight()) {
    clearPressed = overClear = true;
    repaint();
    return;
  }
  tellListeners([this](MessageBarComponentListener *l) { l->messageBarClicked(this); });
}

void MessageBarComponent::mouseDrag(const juce::MouseEvent &e) {
  if (!clearPressed) return;
  const bool over = onClearButton(e.getPosition());
  if (over == overClear) return;
  overClear = over;
  repaint();
}

void MessageBarComponent::mouseUp(const juce::MouseEvent &) {
  if (!clearPressed) return;
  if (overClear) tellListeners([this](MessageBarComponentListener *l) { l->messageBarClearButtonClicked(this); });
  clearPressed = overClear = false;
  repaint();
}

// Must agree with paint, which draws the title at 10 and the colon right after it: a title 40 wide
// and a colon 4 wide end at 54, and the message starts at 60.
int MessageBarComponent::getMessageX() const {
  if (title.isEmpty()) return 16;
  juce::Font underlined = font;
  underlined.setUnderline(true);
  return underlined.getStringWidth(title) + font.getStringWidth(":") + 16;
}

void MessageBarComponent::paint(juce::Graphics &g) {
  const int w = getWidth(), h = getHeight();
  g.setGradientFill(juce::ColourGradient(juce::Colour(255, 242, 182), 0, 0, juce::Colour(250, 231, 147), 0, (float)h,
                                         false));
  g.fillAll();
  g.setColour(juce::Colours::black);
  if (title.isNotEmpty()) {
    juce::Font underlined = font;
    underlined.setUnderline(true);
    const int tw = underlined.getStringWidth(title);
    g.setFont(underlined);
    g.drawText(title, 10, 0, w - h, h, juce::Justification::centredLeft, true);
    g.setFont(font);
    g.drawText(":", tw + 10, 0, 100, h, juce::Justification::centredLeft, true);
  }
  const int x = getMessageX();
  g.setFont(font);
  g.drawText(message, x, 0, w - x - 22, h, juce::Justification::centredLeft, true);

  const int o = isClearButtonDown() ? 1 : 0;
  const int left = w - h / 2 - 6 + o, top = h / 2 - 6 + o;
  g.setColour(juce::Colours::grey);
  g.fillEllipse((float)left, (float)top, 12.0f, 12.0f);
  g.setColour(juce::Colours::white.withAlpha(0.8f));
  g.drawLine((float)left + 3, (float)top + 3, (float)left + 9, (float)top + 9, 1.5f);
  g.drawLine((float)left + 3, (float)top + 9, (float)left + 9, (float)top + 3, 1.5f);

  g.setColour(juce::Colour(182, 186, 192));
  g.drawHorizontalLine(h - 1, 0.0f, (float)w);
}
