// The component that shows a markup text: a HypertextComponent, inside a
// viewport when it scrolls, over a background; a clicked link sends "action"
// with the link's action text to the owner. The "markup" box class holds one
// per view; the patcher view's completion pop-up uses one on its own.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "docs/hypertext.h"
#include "graphics/jgraphics_types.h"

class MarkupComponent : public juce::Component, public HypertextComponent::Listener {
 public:
  MarkupComponent(t_object *owner, bool scrolling);
  ~MarkupComponent() override;

  HypertextComponent *getLayout() { return hypertext.get(); }
  juce::Viewport *getViewport() { return viewport.get(); }
  void setBackgroundColor(juce::Colour colour) { background = colour; }
  void setBorderSize(int border);
  void resetViewPosition();

  void paint(juce::Graphics &g) override;
  void resized() override;
  void linkClicked(HypertextComponent *source, juce::String &actionText) override;

 private:
  t_object *owner;
  std::unique_ptr<HypertextComponent> hypertext;
  std::unique_ptr<juce::Viewport> viewport;
  juce::Colour background = juce::Colours::transparentBlack;
};

// Registers "markup" ("box") and, last, "layout" ("nobox"); once.
void markup_initclass(void);
// The fillers of the patcher view's markup hooks: a component without
// scrolling, and an element definition (freed with object_free).
juce::Component *markupcomponent_new(t_object *owner, int justification, int border, juce::Colour background);
t_object *markupelement_new(const char *tag, const char *action, t_qor_int link, t_qor_int bold, t_qor_int italic,
                            t_qor_int underline, const t_jrgba *colour);
