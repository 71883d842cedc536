// What the catalogue list views share on the toolkit side: the file-kind
// icon of a row, the drag of one entry, and symbol texts.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"

// The icon of the file kind (none for null or a kind without one).
juce::Image listview_kindicon(t_symbol *kind);
// A new drag of the entry (kind 0); the previous drag in *last is freed and
// the new one kept there. The drag's text form, or the empty text.
juce::String listview_drag(t_object **last, t_object *entry);
juce::String listview_text(t_symbol *s);
