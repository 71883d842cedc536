// The interface font of the window widgets: the "system_fontname" preference,
// else the toolkit's sans-serif.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor_ui {

juce::String systemFontName();
juce::Font systemFont(float height, int styleFlags = juce::Font::plain);

}  // namespace qor_ui
