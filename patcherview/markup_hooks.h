// What the patcher view asks of the documentation floor for rich text: a
// component that shows laid-out markup whose links call their owner's
// "action", and markup element definitions. The laying out itself goes by
// message to a "layout" object ("nobox"). The application fills the table
// at start-up; unfilled, descriptions show as plain text in a label.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

typedef struct _qor_markuphooks {
  // A new markup component (the caller owns it) with that justification
  // (toolkit flags), border and background.
  juce::Component *(*newcomponent)(t_object *owner, int justification, int border, juce::Colour background);
  // A markup element for a tag; a link runs the action template (one "%s":
  // the element's content). Freed with object_free.
  t_object *(*element_new)(const char *tag, const char *action, t_qor_int link, t_qor_int bold,
                           t_qor_int italic, t_qor_int underline, const t_jrgba *colour);
} t_qor_markuphooks;

// Copies the table (null: unfilled again).
void qor_setmarkuphooks(const t_qor_markuphooks *hooks);

// The calls through the table: a plain juce::Label, and no element, when unfilled.
juce::Component *qor_markup_newcomponent(t_object *owner, int justification, int border, juce::Colour background);
t_object *qor_markup_element_new(const char *tag, const char *action, t_qor_int link, t_qor_int bold,
                                 t_qor_int italic, t_qor_int underline, const t_jrgba *colour);
