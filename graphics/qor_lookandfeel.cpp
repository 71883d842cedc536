// The skin's set-up and its fonts.
#include "graphics/qor_lookandfeel.h"

#include "core/objects/symbol.h"
#include "graphics/jfont_installed.h"

// Sets the skin's colours, finds a typeface for a font, and tells whether a component's window is
// active. The typeface lookup tries the font as asked, with the placeholder name swapped, and only
// falls back to an installed family when the result has no name.
QorLookAndFeel::QorLookAndFeel() {
  setColour(juce::PopupMenu::headerTextColourId, juce::Colours::grey);
  setColour(juce::PopupMenu::backgroundColourId, juce::Colour(198, 198, 198).withAlpha(0.95f));
  setColour(kBubbleOutlineColourId, juce::Colours::white);
}
QorLookAndFeel::~QorLookAndFeel() = default;

juce::Typeface::Ptr QorLookAndFeel::getTypefaceForFont(const juce::Font &font) {
  juce::Font resolved(font);
  if (font.getTypefaceName() == "Sans Serif") resolved.setTypefaceName(juce::Font::getDefaultSansSerifFontName());
  // A typeface without a face file has no name and draws nothing.
  juce::Typeface::Ptr typeface = LookAndFeel_V1::getTypefaceForFont(resolved);
  if (typeface && typeface->getName().isNotEmpty()) return typeface;
  resolved.setTypefaceName(
      juce::String::fromUTF8(jfont_installed_family(resolved.getTypefaceName().toRawUTF8())->s_name));
  return LookAndFeel_V1::getTypefaceForFont(resolved);
}

bool qor_lookandfeel_windowactive(const juce::Component *c) {
  auto *top = c ? c->findParentComponentOfClass<juce::TopLevelWindow>() : nullptr;
  // A null component and one outside a top-level window both end here as false.
  return top && top->isActiveWindow();
}
