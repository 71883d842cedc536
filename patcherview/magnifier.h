// The magnifier: a round, always-on-top lens window that shows the patcher
// under the pointer (or under the lens) at twice its size, through a second,
// working view of the same patcher kept in step with the magnified one.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "core/objects/qor_types.h"
#include "ui/clippedtopath.h"

namespace qor_view {
class PatcherComponent;
}

class PatcherMagnifierComponent;

typedef struct _magnifier {
  t_object m_ob;
  PatcherMagnifierComponent *m_component;
  t_object *m_patcherview;          // "patcherview": the magnified view
  t_object *m_floatingpatcherview;  // "floatingpatcherview": the view in the lens
  void *m_obex;
} t_magnifier;

// Registers "magnifier" in the "nobox" namespace (once).
void magnifier_initclass(void);
// Shows or hides the one magnifier, making it on first use.
void magnifier_toggle(void);
// The one magnifier, or null before the first toggle.
t_magnifier *magnifier_get(void);
// Copies one attribute's value from one object to another (not re-entered).
void magnifier_synchronizeattr(t_magnifier *x, t_object *from, t_object *to, t_symbol *attr);

class SettingsButtonComponentListener {
 public:
  virtual ~SettingsButtonComponentListener() = default;
  virtual void settingsButtonClicked() = 0;
};

// The small menu button in the lens's lower right corner.
class SettingsButtonComponent : public juce::Component {
 public:
  explicit SettingsButtonComponent(SettingsButtonComponentListener *l) : listener(l) {}
  void mouseDown(const juce::MouseEvent &) override { listener->settingsButtonClicked(); }
  void paint(juce::Graphics &g) override;

 private:
  SettingsButtonComponentListener *listener;
};

class PatcherMagnifierComponent : public juce::Component,
                                  public SettingsButtonComponentListener,
                                  private juce::Timer {
 public:
  enum Mode { UnderCursor = 1, UnderCursorWithAlt = 2, UnderMagnifier = 3 };

  explicit PatcherMagnifierComponent(t_magnifier *owner);
  ~PatcherMagnifierComponent() override;

  void toggle();
  bool isShown() const { return isOnDesktop(); }
  int getMode() const { return mode; }
  void setMode(int m);
  qor_view::PatcherComponent *getTarget() const;
  t_object *getFloatingView() const { return floatingView; }
  ClippedToPathComponent &getLens() { return *lens; }

  void positionMagnifier();
  juce::Component *findComponentAt(juce::Point<int> screen);
  void updateWithScreenPosition(juce::Point<int> screen);
  void updateWithCurrentPosition();
  void centerMagnifierOnPosition(juce::Point<int> screen);
  void synchronizeAttr(t_symbol *attr, bool fromSource);
  void synchronizeAttributes();
  void createPatcherview();
  void freePatcherview();
  // The lens empties and the next update looks for its patcher afresh.
  void forgetTarget();
  // The magnified or the floating view went (closing: nothing to free).
  void viewGone(t_object *view);

  void settingsButtonClicked() override;
  void resized() override;
  void paint(juce::Graphics &g) override;
  bool hitTest(int, int) override { return true; }

 private:
  class GlobalMouse;
  void globalDown(const juce::MouseEvent &e);
  void globalDrag(const juce::MouseEvent &e);
  void globalMove(const juce::MouseEvent &e);
  bool followsPointer(const juce::MouseEvent &e) const;
  // The window hides while the application is not the active one.
  void timerCallback() override;

  juce::Array<t_symbol *> synchronizedAttributes;
  t_magnifier *owner;
  int mode = UnderCursor;
  std::unique_ptr<SettingsButtonComponent> settingsButton;
  std::unique_ptr<ClippedToPathComponent> lens;
  float ringThickness = 5.0f;
  juce::Path handlePath, lensPath;
  juce::Path ringPath;  // the lens path's stroke, made on each layout
  juce::Point<int> dragStart;
  juce::Component::SafePointer<qor_view::PatcherComponent> target;
  t_object *sourceView = nullptr;
  t_object *floatingView = nullptr;
  bool ignoringDrag = false;
  std::unique_ptr<GlobalMouse> globalMouse;
};
