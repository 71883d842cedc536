/*
 * Shows a markup text by keeping a hypertext component, inside a viewport when it scrolls, at the
 * size of the outer component. A clicked link comes back through the listener registered in the
 * constructor and goes on to the owner as an "action" message.
 */
#include "docs/markup.h"

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/markup_layout.h"

MarkupComponent::MarkupComponent(t_object *o, bool scrolling)
    : owner(o), hypertext(std::make_unique<HypertextComponent>(scrolling)) {
  if (scrolling) {
    viewport = std::make_unique<juce::Viewport>(juce::String());
    viewport->setWantsKeyboardFocus(false);
    addAndMakeVisible(*viewport);
    viewport->setViewedComponent(hypertext.get(), false);
  } else {
    addAndMakeVisible(*hypertext);
  }
  hypertext->addLinkListener(this);
}

// The viewport was given the hypertext without ownership, so it must let go of it before the
// hypertext is deleted.
MarkupComponent::~MarkupComponent() {
  hypertext->removeLinkListener(this);
  if (viewport) viewport->setViewedComponent(nullptr, false);
  hypertext.reset();
  viewport.reset();
}

void MarkupComponent::setBorderSize(int border) {
  hypertext->setBorder(border, border);
  // Called by hand because a new border does not change the component's size.
  resized();
  repaint();
}

void MarkupComponent::resetViewPosition() {
  if (viewport) viewport->setViewPosition(0, 0);
}

void MarkupComponent::paint(juce::Graphics &g) { g.fillAll(background); }

void MarkupComponent::resized() {
  if (viewport) viewport->setBounds(0, 0, getWidth(), getHeight());
  hypertext->setBounds(0, 0, getWidth(), getHeight());
}

void MarkupComponent::linkClicked(HypertextComponent *, juce::String &actionText) {
  // The pointer leads into actionText, so a receiver that keeps the text must copy it.
  if (owner) object_method(owner, gensym("action"), (void *)actionText.toRawUTF8());
}

juce::Component *markupcomponent_new(t_object *owner, int justification, int border, juce::Colour background) {
  layout_initclass();
  auto *c = new MarkupComponent(owner, false);
  c->getLayout()->setJustification(juce::Justification(justification));
  c->setBorderSize(border);
  c->setBackgroundColor(background);
  return c;
}

t_object *markupelement_new(const char *tag, const char *action, t_qor_int link, t_qor_int bold, t_qor_int italic,
                            t_qor_int underline, const t_jrgba *colour) {
  return element_new(gensym(tag ? tag : ""), gensym(action ? action : ""), link, bold, italic, underline, colour);
}
