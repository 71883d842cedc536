// The least of the circular menu: its round button where the box's
// inspector button would be.
#include "patcherview/circlemenu.h"

#include "patcherview/boxcomponent.h"
#include "patcherview/overlays.h"
#include "patcherview/patchercomponent.h"

CircleMenuComponent::CircleMenuComponent(qor_view::BoxComponent &b, qor_view::PatcherComponent &s, t_symbol *name)
    : ZoomableComponent(s.getZoomController()), box(b), surface(s), barname(name) {}

// The button is square: canvasRect gives its side in w, and h copies it.
void CircleMenuComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  qor_view::InspectorButtonComponent::canvasRect(box, surface.getZoomFactor(), x, y, w);
  h = w;
}

void CircleMenuComponent::paint(juce::Graphics &g, const juce::AffineTransform &) {
  paintLogoCircle(g, 13, isMouseOver(), isMouseButtonDown());
}

// Pressed is tested before hover, so a button that is both takes the darkest grey. The ring is
// concentric with the disc: at size 13 it starts at 3.9 and is 5.2 wide, leaving 3.9 on the far
// side.
void CircleMenuComponent::paintLogoCircle(juce::Graphics &g, float size, bool hover, bool pressed) {
  const juce::Colour body = pressed ? juce::Colour(60, 60, 60) : hover ? juce::Colour(120, 120, 120)
                                                                       : juce::Colour(90, 90, 90);
  g.setColour(body);
  g.fillEllipse(0, 0, size, size);
  g.setColour(juce::Colours::white.withAlpha(0.8f));
  g.drawEllipse(size * 0.3f, size * 0.3f, size * 0.4f, size * 0.4f, 1.0f);
}

// Tests the whole square, corners outside the drawn disc included. The right and bottom edges are
// exclusive. Only the box passed in is read, none of this component's state.
bool CircleMenuComponent::isPointOverButton(qor_view::BoxComponent &b, double cx, double cy) {
  double x, y, s;
  qor_view::InspectorButtonComponent::canvasRect(b, b.getSurface().getZoomFactor(), x, y, s);
  return cx >= x && cx < x + s && cy >= y && cy < y + s;
}
