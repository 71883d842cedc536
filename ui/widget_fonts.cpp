/*
 * Looks the name up on each call, so a changed preference applies to fonts made afterwards;
 * existing fonts keep theirs.
 */
#include "ui/widget_fonts.h"

#include "settings/preferences.h"

juce::String qor_ui::systemFontName() {
  t_symbol *name = preferences_getsym("system_fontname");
  return name && name->s_name[0] ? juce::String::fromUTF8(name->s_name) : juce::Font::getDefaultSansSerifFontName();
}

juce::Font qor_ui::systemFont(float height, int styleFlags) { return juce::Font(systemFontName(), height, styleFlags); }
