// The circular menu over a box, opened from its round button: a ring of six
// segments, each opening one menu of the box's menu bar.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "patcherview/circlemenu_geometry.h"
#include "patcherview/circlemenu_items.h"
#include "patcherview/zoom.h"

struct _jmenubar;
struct _jm;
struct _circlecaption;

namespace qor_view {
class BoxComponent;
class PatcherComponent;
}  // namespace qor_view

class CircleMenuComponent : public qor_view::ZoomableComponent, private juce::Timer {
 public:
  CircleMenuComponent(qor_view::BoxComponent &box, qor_view::PatcherComponent &surface, t_symbol *barname);
  ~CircleMenuComponent() override;
  qor_view::BoxComponent &getBoxComponent() const { return box; }
  t_symbol *getBarName() const { return barname; }
  // Whether the menu may go now (not while one of its menus is open).
  bool canDelete() const { return popupDepth == 0; }
  int getSegment() const { return segment; }
  bool isRingShown() const { return hover || popupDepth > 0; }
  bool isMenuOpen() const { return popupDepth > 0; }
  // The caption's title while it is shown under the ring, else null.
  const char *getCaptionTitle() const;
  // Where the caption window is, on the screen.
  juce::Rectangle<int> getCaptionBounds() const;
  void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
  void paint(juce::Graphics &g, const juce::AffineTransform &) override;
  void mouseMove(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;

  // The items a segment's menu offers now (none without a menu bar or menu).
  qor_view::CircleMenuItems itemsForSegment(int segment) const;
  // Where segment's menu of mw by mh opens, in screen pixels.
  qor_view::CircleMenuPlace menuPlace(int segment, int mw, int mh) const;

  // The round button, diameter pixels across, at the top left of g, darker
  // while pressed; the flag has no effect.
  static void paintLogoCircle(juce::Graphics &g, float diameter, bool flag, bool darker);
  // Whether the canvas point lies on the box's button area: a strip along its
  // left edge.
  static bool isPointOverButton(qor_view::BoxComponent &box, double cx, double cy);

 private:
  qor_view::CircleRingSize ringSize() const;
  void track(juce::Point<float> at, bool leftButton);
  void light(int s);
  struct _jm *menuOf(int s) const;  // null without one or for "emptymenu"
  void showCaption(int s);
  void openSegment(int s);
  void chosen(int s, int id, const qor_view::CircleMenuItems &items);
  // While a menu is open its loop takes the mouse: every 50 ms the pointer
  // over another segment closes the menu and that segment's opens next.
  void timerCallback() override;

  qor_view::BoxComponent &box;
  qor_view::PatcherComponent &surface;
  t_symbol *barname;
  struct _jmenubar *menubar = nullptr;
  int segment = -1;
  bool hover = false;
  int popupDepth = 0;
  bool reopen = false;
  struct _circlecaption *caption;
};
