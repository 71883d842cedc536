// Fonts that draw every character some installed face has: a typeface that
// takes each glyph from its own face when that face has the character, else
// from the face fontconfig finds for it (CJK, emoji). The toolkit's own faces
// draw their "missing" box instead.
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>

#include "graphics/jgraphics_juce.h"
#include "graphics/jgraphics_private.h"

namespace {

// Whether the face of that family and style holds the character.
bool family_has(const juce::String &family, bool bold, bool italic, juce::juce_wchar c) {
  FcPattern *p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, (const FcChar8 *)family.toRawUTF8());
  FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result = FcResultNoMatch;
  FcPattern *match = FcFontMatch(nullptr, p, &result);
  bool has = false;
  if (match) {
    FcChar8 *name = nullptr;
    FcCharSet *set = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch &&
        family.equalsIgnoreCase(juce::String::fromUTF8((const char *)name)) &&
        FcPatternGetCharSet(match, FC_CHARSET, 0, &set) == FcResultMatch)
      has = FcCharSetHasChar(set, (FcChar32)c) != 0;
    FcPatternDestroy(match);
  }
  FcPatternDestroy(p);
  return has;
}

// An installed scalable face that holds the character: its family, file and
// index in the file; an empty family when none does.
struct FaceFile {
  juce::String family, file;
  int index = 0;
};

FaceFile face_for(juce::juce_wchar c) {
  FcPattern *p = FcPatternCreate();
  FcCharSet *wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, (FcChar32)c);
  FcPatternAddCharSet(p, FC_CHARSET, wanted);
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result = FcResultNoMatch;
  FaceFile found;
  if (FcFontSet *fonts = FcFontSort(nullptr, p, FcFalse, nullptr, &result)) {
    for (int i = 0; i < fonts->nfont && found.family.isEmpty(); i++) {
      FcCharSet *set = nullptr;
      FcChar8 *name = nullptr, *file = nullptr;
      int index = 0;
      FcPattern *f = fonts->fonts[i];
      if (FcPatternGetCharSet(f, FC_CHARSET, 0, &set) == FcResultMatch && FcCharSetHasChar(set, (FcChar32)c) &&
          FcPatternGetString(f, FC_FAMILY, 0, &name) == FcResultMatch &&
          FcPatternGetString(f, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(f, FC_INDEX, 0, &index);
        found = {juce::String::fromUTF8((const char *)name), juce::String::fromUTF8((const char *)file), index};
      }
    }
    FcFontSetDestroy(fonts);
  }
  FcCharSetDestroy(wanted);
  FcPatternDestroy(p);
  return found;
}

// The toolkit's typeface of that face: by family name when the toolkit lists
// it, else read from its file (the toolkit lists no font collections, and
// reads the first face of a file only); null when neither serves.
juce::Typeface::Ptr typeface_of(const FaceFile &face, int style) {
  static std::mutex lock;
  static std::map<juce::String, juce::Typeface::Ptr> fromfiles;
  juce::Typeface::Ptr byname = juce::Font(face.family, 1.0f, style).getTypefacePtr();
  if (byname && byname->getName().equalsIgnoreCase(face.family)) return byname;
  if (face.index != 0) return nullptr;
  std::lock_guard<std::mutex> hold(lock);
  juce::Typeface::Ptr &slot = fromfiles[face.file];
  if (!slot) {
    juce::MemoryBlock data;
    if (juce::File(face.file).loadFileAsData(data) && data.getSize() > 0)
      slot = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
  }
  return slot;
}

class FallbackTypeface : public juce::CustomTypeface {
 public:
  FallbackTypeface(const juce::Font &font)
      : primary(font.withHeight(1.0f).getTypefacePtr()),
        family(font.getTypefaceName()),
        bold(font.isBold()),
        italic(font.isItalic()) {
    // Named as asked, so that the font keeps its name and style.
    setCharacteristics(family, font.getTypefaceStyle(), primary ? primary->getAscent() : 0.8f, ' ');
    if (primary && primary->getStringWidth("i") == primary->getStringWidth("W")) column = primary->getStringWidth("W");
  }

  bool loadGlyphIfPossible(juce::juce_wchar c) override {
    juce::Typeface::Ptr from = primary;
    if (c > 0x7f && !family_has(family, bold, italic, c)) {
      const FaceFile other = face_for(c);
      if (other.family.isNotEmpty() && !other.family.equalsIgnoreCase(family))
        if (juce::Typeface::Ptr t = typeface_of(other, (bold ? juce::Font::bold : 0) | (italic ? juce::Font::italic : 0)))
          from = t;
    }
    if (!from) return false;
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    from->getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
    if (glyphs.isEmpty() || offsets.size() < 2) return false;
    juce::Path outline;
    from->getOutlineForGlyph(glyphs[0], outline);
    float advance = offsets[1] - offsets[0];
    // A fixed-width face's layouts count one column a character: a wider
    // glyph from another face is narrowed to the column.
    if (from != primary && column > 0 && advance > column) {
      outline.applyTransform(juce::AffineTransform::scale(column / advance, 1.0f));
      advance = column;
    }
    addGlyph(c, outline, advance);
    return true;
  }

 private:
  juce::Typeface::Ptr primary;
  juce::String family;
  bool bold, italic;
  float column = 0;  // the advance of a fixed-width face, else 0
};

}  // namespace

juce::Font jfont_with_fallback(const juce::Font &font) {
  static std::mutex lock;
  static std::map<juce::String, juce::Typeface::Ptr> made;
  const juce::String key = font.getTypefaceName() + "/" + font.getTypefaceStyle();
  juce::Typeface::Ptr typeface;
  {
    std::lock_guard<std::mutex> hold(lock);
    juce::Typeface::Ptr &slot = made[key];
    if (!slot) slot = new FallbackTypeface(font);
    typeface = slot;
  }
  juce::Font out(typeface);
  out.setHeight(font.getHeight());
  out.setHorizontalScale(font.getHorizontalScale());
  out.setExtraKerningFactor(font.getExtraKerningFactor());
  out.setUnderline(font.isUnderlined());
  return out;
}

juce::Font qor_graphics::font_for_text(const juce::Font &font, const juce::String &text) {
  for (juce::String::CharPointerType p = text.getCharPointer(); !p.isEmpty(); ++p)
    if (*p > 0x7f) return jfont_with_fallback(font);
  return font;
}
