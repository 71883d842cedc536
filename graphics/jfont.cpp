// Fonts: a toolkit font whose size is its character (em) height times the
// global font scale.
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/runtime/fontinfo.h"
#include "graphics/jgraphics_juce.h"
#include "graphics/jgraphics_private.h"

namespace {

// Makes, shares, changes and measures the drawing API's reference-counted fonts. jfont_create
// takes a toolkit font from shared_font, which looks it up under a lock by name, style and size
// and calls make_font on a miss. Each jfont holds its own copy, so a later underline or size
// change does not reach the table. Sizes come in as character heights, while the measuring
// functions report the toolkit's line height.
const double kFontScale = 1.0;

juce::Font make_font(const char *name, t_qor_int slant, t_qor_int weight, double size) {
  juce::String face = name && *name ? qor_graphics::text(name) : juce::Font::getDefaultSansSerifFontName();
  int style = (slant ? juce::Font::italic : 0) | (weight ? juce::Font::bold : 0);
  // The 12 is only a starting height. set_character_height replaces it with size times the face's
  // line height over em: size 20 with a ratio of 1.2 gives 24.
  juce::Font font(face, 12.0f, style);
  qor_graphics::set_character_height(font, size * kFontScale);
  return font;
}

// The fonts made so far by family, style and size: a toolkit font shares its
// typeface and metrics with its copies, which copy on change.
struct font_key {
  std::string name;
  int style;
  double size;
  bool operator==(const font_key &o) const { return style == o.style && size == o.size && name == o.name; }
};
struct font_key_hash {
  size_t operator()(const font_key &k) const {
    return std::hash<std::string>()(k.name) ^ (std::hash<double>()(k.size) * 31u) ^ (size_t)k.style;
  }
};
constexpr size_t kSharedFontsMax = 256;
// Kept for the life of the program (never destroyed after the toolkit).
struct shared_fonts {
  std::mutex lock;
  std::unordered_map<font_key, juce::Font, font_key_hash> fonts;
};
shared_fonts &shared() {
  static shared_fonts *s = new shared_fonts;
  return *s;
}

juce::Font shared_font(const char *name, t_qor_int slant, t_qor_int weight, double size) {
  // Any nonzero slant or weight becomes a single bit, so weights 1 and 700 share an entry, and
  // bold italic is 3. Null and empty names share one too, as make_font gives both the default sans
  // serif.
  font_key key{name ? name : "", (slant ? 1 : 0) | (weight ? 2 : 0), size};
  shared_fonts &s = shared();
  // Held while the font is made, so two threads asking for the same new font do not both build it.
  std::lock_guard<std::mutex> hold(s.lock);
  auto found = s.fonts.find(key);
  if (found != s.fonts.end()) return found->second;
  juce::Font font = make_font(name, slant, weight, size);
  // A full table is emptied whole: the 257th distinct font is stored alone. Fonts handed out
  // before are copies and stay usable.
  if (s.fonts.size() >= kSharedFontsMax) s.fonts.clear();
  s.fonts.emplace(std::move(key), font);
  return font;
}

}  // namespace

void qor_graphics::forget_shared_fonts() {
  shared_fonts &s = shared();
  std::lock_guard<std::mutex> hold(s.lock);
  s.fonts.clear();
}

double jgraphics_getfontscale(void) { return kFontScale; }

juce::Font juce_font_from_jfont(const t_jfont *f) { return f ? f->font : juce::Font(); }

t_jfont *jfont_create(const char *name, t_qor_int slant, t_qor_int weight, double size) {
  t_jfont *f = new (std::nothrow) _jfont();
  if (f) f->font = shared_font(name, slant, weight, size);
  return f;
}

t_jfont *jfont_create_from_qorfont(short number, short size) {
  t_symbol *name = fontinfo_getname(number);
  return jfont_create(name && *name->s_name ? name->s_name : "Courier", 0, 0, size);
}

t_jfont *jfont_reference(t_jfont *f) {
  f->refcount++;
  return f;
}

t_jfont *jfont_destroy(t_jfont *f) {
  // The result is f while other references remain and null once it is deleted, so a caller can
  // store it back in its pointer.
  if (--f->refcount > 0) return f;
  delete f;
  return nullptr;
}

// Compares the fonts held, not the pointers; two nulls count as unequal.
t_qor_int jfont_isequalto(t_jfont *a, t_jfont *b) { return a && b && a->font == b->font ? 1 : 0; }

void jfont_set_underline(t_jfont *f, char flag) {
  if (f) f->font.setUnderline(flag != 0);
}

void jfont_set_font_size(t_jfont *f, double size) {
  if (f) qor_graphics::set_character_height(f->font, size * kFontScale);
}

void jfont_extents(t_jfont *f, t_jfont_extents *e) {
  if (!f || !e) return;
  *e = {f->font.getAscent(), f->font.getDescent(), f->font.getHeight(), 0, 0};
}

void jfont_get_em_dimensions(t_jfont *f, double *width, double *height) {
  if (!f) return;
  juce::Typeface::Ptr typeface = f->font.getTypefacePtr();
  if (!typeface) return;
  double h = f->font.getHeight();
  if (height) *height = h;
  // Typeface widths are for a font of height 1, hence the scaling by h.
  if (width) *width = h * typeface->getStringWidth("M");
}

void jfont_text_measure(t_jfont *f, const char *utf8, double *width, double *height) {
  if (!f) return;
  if (height) *height = f->font.getHeight();
  if (width && utf8) *width = (float)f->font.getStringWidthFloat(qor_graphics::text(utf8));
}

void jfont_text_measuretext_wrapped(t_jfont *f, const char *utf8, double wrapwidth, t_qor_int includewhitespace,
                                    double *width, double *height, t_qor_int *numlines) {
  t_jtextmeasure *m = jtextmeasure_create(f, utf8);
  jtextmeasure_wrapped(m, wrapwidth, includewhitespace, width, height, numlines);
  jtextmeasure_destroy(m);
}

double jfont_get_heighttocharheightratio(t_jfont *f) {
  return f ? qor_graphics::typeface_height_to_em(f->font) : 1.0;
}

t_qor_int jfont_isfixedwidth(const char *name) {
  return name && qor_graphics::typeface_is_fixed_width(qor_graphics::text(name)) ? 1 : 0;
}
