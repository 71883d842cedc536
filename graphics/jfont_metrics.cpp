// What the toolkit's typefaces do not tell: a typeface's line height over its
// em size, and whether its glyphs are fixed-width. Both are read from the
// installed font file that fontconfig names for the typeface's family and
// style, the same file the toolkit's FreeType typeface reads.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>
#include <string>

#include "graphics/jgraphics_private.h"

namespace {

struct Metrics {
  float height_to_em = 1.0f;
  bool fixed = false;
};

// The file fontconfig lists for the family and style, else its best match.
bool font_file(const std::string &family, const std::string &style, std::string &file, int &index) {
  FcPattern *pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, (const FcChar8 *)family.c_str());
  if (!style.empty()) FcPatternAddString(pattern, FC_STYLE, (const FcChar8 *)style.c_str());
  FcObjectSet *objects = FcObjectSetBuild(FC_FILE, FC_INDEX, (char *)nullptr);
  FcFontSet *set = FcFontList(nullptr, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPattern *chosen = set && set->nfont > 0 ? FcPatternDuplicate(set->fonts[0]) : nullptr;
  if (set) FcFontSetDestroy(set);
  if (!chosen) {
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    chosen = FcFontMatch(nullptr, pattern, &result);
  }
  FcPatternDestroy(pattern);
  if (!chosen) return false;
  FcChar8 *path = nullptr;
  bool found = FcPatternGetString(chosen, FC_FILE, 0, &path) == FcResultMatch && path;
  if (found) {
    file = (const char *)path;
    if (FcPatternGetInteger(chosen, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  }
  FcPatternDestroy(chosen);
  return found;
}

Metrics read_metrics(const std::string &family, const std::string &style) {
  Metrics m;
  std::string file;
  int index = 0;
  if (!font_file(family, style, file, index)) return m;
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return m;
  FT_Face face;
  if (!FT_New_Face(lib, file.c_str(), index, &face)) {
    // The toolkit's font height is ascender - descender of the face.
    if (face->units_per_EM > 0 && face->ascender - face->descender > 0)
      m.height_to_em = (float)(face->ascender - face->descender) / (float)face->units_per_EM;
    m.fixed = FT_IS_FIXED_WIDTH(face);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return m;
}

Metrics metrics_of(const juce::Typeface *typeface) {
  if (!typeface) return {};
  static std::mutex lock;
  static std::map<std::string, Metrics> known;
  std::string family = typeface->getName().toStdString(), style = typeface->getStyle().toStdString();
  std::string key = family + '\n' + style;
  std::lock_guard<std::mutex> hold(lock);
  auto it = known.find(key);
  if (it == known.end()) it = known.emplace(key, read_metrics(family, style)).first;
  return it->second;
}

}  // namespace

namespace qor_graphics {

float typeface_height_to_em(const juce::Font &font) { return metrics_of(font.getTypefacePtr().get()).height_to_em; }

bool typeface_is_fixed_width(const juce::String &name) {
  juce::Font font(name, 12.0f, juce::Font::plain);
  return metrics_of(font.getTypefacePtr().get()).fixed;
}

void set_character_height(juce::Font &font, double size) {
  float h = (float)size * typeface_height_to_em(font);
  font.setHeight(std::isfinite(h) && h > 0 ? h : 0.0f);
}

}  // namespace qor_graphics
