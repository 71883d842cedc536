// The least of the drawing API's fonts: making one, its proportions and
// releasing it. Measuring, text layouts and font lists are not built yet.
#include <juce_graphics/juce_graphics.h>

#include "graphics/graphics_services.h"

struct _jfont {
  int refcount;
  juce::Font font;
};

namespace {

// The height a font of character height 1 takes.
double ratio_of(const juce::Font &font) {
  const double height = font.withPointHeight(1.0f).getHeight();
  return height > 0 ? height : 1.0;
}

}  // namespace

t_jfont *jfont_create(const char *name, t_atom_long slant, t_atom_long weight, double size) {
  int style = juce::Font::plain;
  if (slant) style |= juce::Font::italic;
  if (weight) style |= juce::Font::bold;
  juce::Font font(juce::String::fromUTF8(name ? name : ""), 1.0f, style);
  font.setHeight((float)(size * ratio_of(font)));
  return new (std::nothrow) _jfont{1, font};
}

t_jfont *jfont_destroy(t_jfont *f) {
  if (!f) return nullptr;
  if (--f->refcount > 0) return f;
  delete f;
  return nullptr;
}

double jfont_get_heighttocharheightratio(t_jfont *f) { return f ? ratio_of(f->font) : 1.0; }
