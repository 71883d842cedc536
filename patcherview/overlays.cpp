// Tinge, palette target and disable screen.
#include "patcherview/overlays.h"

#include "patcherview/patchercomponent.h"

namespace qor_view {

TingeComponent::TingeComponent(PatcherComponent &o, const t_rect &canvas)
    : ZoomableComponent(o.getZoomController()), owner(o),
      rect{canvas.x - 4, canvas.y - 4, canvas.width + 8, canvas.height + 8} {
  setInterceptsMouseClicks(false, false);
}

TingeComponent::~TingeComponent() { owner.forgetTinge(this); }

void TingeComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  x = rect.x, y = rect.y, w = rect.width, h = rect.height;
}

void TingeComponent::paint(juce::Graphics &g, const juce::AffineTransform &) {
  g.setColour(juce::Colour(183, 255, 83).withAlpha((float)alpha));
  g.fillRoundedRectangle(getLocalBounds().toFloat(), (float)(9 * owner.getZoomFactor()));
}

void TingeComponent::startFade() {
  fading = true;
  startTimer(100);
}

void TingeComponent::timerCallback() {
  if (!fading) startFade();
  repaint();
  if (alpha > 0) {
    alpha -= 0.05;
    return;
  }
  stopTimer();
  delete this;
}

PaletteTargetComponent::PaletteTargetComponent(PatcherComponent &o, int x, int y)
    : ZoomableComponent(o.getZoomController()), cx(x), cy(y) {
  setInterceptsMouseClicks(false, false);
  startTimer(200);
}

void PaletteTargetComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  x = cx, y = cy, w = kSize, h = kSize;
}

void PaletteTargetComponent::paint(juce::Graphics &g, const juce::AffineTransform &) {
  g.setColour(juce::Colours::red.withAlpha((float)alpha));
  const int w = getWidth(), h = getHeight();
  g.drawRoundedRectangle(2, 2, (float)(w - 4), (float)(h - 4), 6, 4);
  g.fillRoundedRectangle((float)(w / 2 - 3), (float)(h / 2 - 3), 6, 6, 2);
}

void PaletteTargetComponent::timerCallback() {
  alpha += step;
  if (alpha > 0.7) step = -0.1;
  else if (alpha < 0.3) step = 0.1;
  repaint();
}

PatcherComponentDisableScreen::PatcherComponentDisableScreen(juce::Component &s) : surface(s) {
  setBounds(0, 0, s.getWidth(), s.getHeight());
  setAlwaysOnTop(true);
  setInterceptsMouseClicks(true, true);
  s.addComponentListener(this);
}

PatcherComponentDisableScreen::~PatcherComponentDisableScreen() { surface.removeComponentListener(this); }

void PatcherComponentDisableScreen::paint(juce::Graphics &g) { g.fillAll(juce::Colour(245, 245, 245).withAlpha(0.7f)); }

void PatcherComponentDisableScreen::componentMovedOrResized(juce::Component &c, bool, bool resized) {
  if (resized) setSize(c.getWidth(), c.getHeight());
}

}  // namespace qor_view
