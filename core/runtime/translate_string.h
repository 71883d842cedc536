// Translated interface texts as toolkit strings, for toolkit components.
#pragma once

#include <juce_core/juce_core.h>

// The toolkit string of the translated text (the text itself when there is
// no translation); UTF-8 in, UTF-8 kept.
juce::String String_tr(const char *text);
