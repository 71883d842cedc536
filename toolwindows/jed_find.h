// Case-insensitive search in a text, in character positions.
#pragma once

#include <juce_core/juce_core.h>

// The first occurrence of needle at or after character from; -1 for none.
int jed_findforward(const juce::String &text, const juce::String &needle, int from);
// The last occurrence lying wholly in the first end characters; -1 for none.
int jed_findbackward(const juce::String &text, const juce::String &needle, int end);
