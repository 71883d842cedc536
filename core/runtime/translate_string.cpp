// Translated texts for toolkit components.
#include "core/runtime/translate_string.h"

#include "core/runtime/translate.h"

juce::String String_tr(const char *text) { return juce::String::fromUTF8(str_tr(text ? text : "")); }
