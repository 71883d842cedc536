// The web component of one patcher view of a web view box: a host process
// whose window is embedded with XEmbed. Its page stays loaded while hidden.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

#include "docs/qorweb.h"
#include "docs/zuve.h"

class MyWebComponent : public juce::Component, public juce::ComponentMovementWatcher, private juce::Timer {
 public:
  MyWebComponent(t_zuve *box, t_object *view, juce::Component *parent);
  ~MyWebComponent() override;

  void componentVisibilityChanged() override {}
  void componentMovedOrResized(juce::Component &, bool, bool) override {}
  void componentMovedOrResized(bool, bool) override {}
  void componentPeerChanged() override {}
  void resized() override;
  void paint(juce::Graphics &) override {}

  void goToURL(const char *url) { LoadURL(web, url); }
  void refresh() { Reload(web); }
  // The find bar's text: restarts when it differs from the last search.
  void find(const char *text, bool forward);

  t_zuve *box;
  t_object *view;
  std::string lastSearch;
  QorWeb *web;

 private:
  void timerCallback() override;
  static constexpr int kEmbeddingGraceMs = 2000;  // how long a closed embedding outlives its component
  std::unique_ptr<juce::XEmbedComponent> embedded;
};

// The box's component in the view, or null.
MyWebComponent *zuve_component(t_zuve *x, t_object *view);
