/*
 * Holds one table of functions and passes requests for markup components and elements on to it.
 * Each entry is tested by itself, so a table may be filled in part. Without its entry, a component
 * request yields a plain label and an element request yields null, which callers must expect.
 */
#include "patcherview/markup_hooks.h"

namespace {
t_qor_markuphooks s_hooks{};
}

void qor_setmarkuphooks(const t_qor_markuphooks *hooks) { s_hooks = hooks ? *hooks : t_qor_markuphooks{}; }

juce::Component *qor_markup_newcomponent(t_object *owner, int justification, int border, juce::Colour background) {
  if (s_hooks.newcomponent) return s_hooks.newcomponent(owner, justification, border, background);
  auto *label = new juce::Label;
  label->setJustificationType(juce::Justification(justification));
  label->setBorderSize(juce::BorderSize<int>(border));
  label->setColour(juce::Label::backgroundColourId, background);
  label->setColour(juce::Label::textColourId, juce::Colours::black);
  label->setFont(juce::Font("Arial", 11.0f, juce::Font::plain));
  return label;
}

t_object *qor_markup_element_new(const char *tag, const char *action, t_qor_int link, t_qor_int bold,
                                 t_qor_int italic, t_qor_int underline, const t_jrgba *colour) {
  return s_hooks.element_new ? s_hooks.element_new(tag, action, link, bold, italic, underline, colour) : nullptr;
}
