// Rich text of descriptions: MarkupComponent shows laid-out text whose links
// call the owner object's "action" with the link's action text; the "layout"
// class ("nobox") lays a marked-up text out into one; markup elements define
// what a tag does.
#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

class MarkupComponent : public juce::Component {
 public:
  struct Link {
    juce::Range<int> characters;
    juce::String action;
  };
  MarkupComponent(t_object *owner, int flag);

  void setBorderSize(int border);
  void setBackgroundColor(juce::Colour colour);
  void setJustification(juce::Justification j);
  // What a "layout" object's "parse" gives it.
  void setContent(const juce::AttributedString &text, std::vector<Link> links);
  const juce::AttributedString &getContent() const { return content; }
  const std::vector<Link> &getLinks() const { return links; }
  // The action text of the link at a point, empty when none.
  juce::String getLinkAt(juce::Point<float> p) const;

  void paint(juce::Graphics &g) override;
  void mouseUp(const juce::MouseEvent &e) override;

 private:
  juce::TextLayout layoutFor(float width) const;
  t_object *owner;
  int border = 0;
  juce::Colour background = juce::Colours::white;
  juce::Justification justification = juce::Justification::topLeft;
  juce::AttributedString content;
  std::vector<Link> links;
};

// Registers "layout" and "markupelement" in "nobox" (once).
void markup_initclasses(void);
// The fillers of the patcher view's markup hooks.
juce::Component *markupcomponent_new(t_object *owner, int justification, int border, juce::Colour background);
t_object *markupelement_new(const char *tag, const char *action, t_qor_int link, t_qor_int bold, t_qor_int italic,
                            t_qor_int underline, const t_jrgba *colour);
