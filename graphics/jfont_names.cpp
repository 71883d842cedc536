// Font names: the installed families, the default, platform, fallback and
// fixed-width names, and the stored text rendering switches.
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <string>

#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_private.h"
#include "settings/preferences.h"
#include "graphics/jfont_installed.h"
#include "graphics/graphics_hooks.h"

namespace {

// Answers font name queries and stores the text rendering switches. Names come from two sources
// that need not agree: the toolkit's list of typefaces and fontconfig's matching, which
// installed_family_of combines by accepting a match only if the toolkit lists it too. The default
// name stays empty until it is set, and until then the toolkit's own default is looked up. The
// platform name is a snapshot of the default, taken by calling its copy function with a null
// buffer before reading it with a real one.
char s_platform_name[128];
juce::String s_default_name;  // set through jfont_set_juce_default_fontname
t_qor_int s_native = 0, s_native_transparent = 0;
float s_subpixel_height = 0;

// The size is in bytes and includes the terminator, so a longer name is cut to fit. A null buffer
// or a size of 0 writes nothing.
void copy_out(const juce::String &name, char *buffer, size_t size) {
  if (buffer && size > 0) name.copyToUTF8(buffer, size);
}

juce::String typeface_name(const juce::String &placeholder) {
  // The toolkit's default names are placeholders, not families; making a font and asking its
  // typeface gives the real name, or an empty one when there is no typeface.
  juce::Font font(placeholder, 12.0f, juce::Font::plain);
  juce::Typeface::Ptr t = font.getTypefacePtr();
  return t ? t->getName() : juce::String();
}

// The family fontconfig matches for the name; its rules pick one of the same
// kind (sans, serif, fixed-width) for a family that is not installed.
juce::String fontconfig_family(const juce::String &name) {
  juce::String pattern_name = name;
  // Fontconfig does not know the toolkit's placeholders, so they are turned into its own generic
  // family names.
  if (name == juce::Font::getDefaultSansSerifFontName()) pattern_name = "sans-serif";
  if (name == juce::Font::getDefaultSerifFontName()) pattern_name = "serif";
  if (name == juce::Font::getDefaultMonospacedFontName()) pattern_name = "monospace";
  FcPattern *pattern = FcPatternCreate();
  if (!pattern) return {};
  FcPatternAddString(pattern, FC_FAMILY, (const FcChar8 *)pattern_name.toRawUTF8());
  // Both substitutions have to run before FcFontMatch, which expects a pattern already completed
  // by the configuration and the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern *match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  juce::String family;
  FcChar8 *found = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch && found)
    family = juce::String::fromUTF8((const char *)found);
  // found points into match, so the family is copied out before the pattern is destroyed.
  if (match) FcPatternDestroy(match);
  return family;
}

juce::String installed_family_of(const juce::String &name) {
  const juce::StringArray installed = juce::Font::findAllTypefaceNames();
  if (installed.contains(name)) return name;
  const juce::String family = fontconfig_family(name);
  if (installed.contains(family)) return family;
  // The last resort is the first listed family; with nothing listed the name comes back unchanged.
  return installed.isEmpty() ? name : installed[0];
}

}  // namespace

namespace qor_graphics {

juce::StringArray prune_styled_names(const juce::StringArray &names) {
  static const char *const suffixes[] = {" bold",   " italic",       " bold italic", " bolditalic",
                                         " oblique", " bold oblique", " boldoblique"};
  juce::StringArray list(names);
  // Runs from the end so that a removal does not shift entries still to be visited.
  for (int i = list.size() - 1; i >= 0; --i) {
    const juce::String name = list[i];
    for (const char *suffix : suffixes) {
      if (!name.endsWithIgnoreCase(suffix)) continue;
      juce::String base = name.dropLastCharacters((int)strlen(suffix)).trimEnd();
      // "Foo Bold" goes only if "Foo" or "Foo Plain" is also listed; a family present only in its
      // bold form stays.
      if (list.contains(base) || list.contains(base + " plain", true)) {
        list.remove(i);
        // After the removal index i means another entry, so trying more suffixes could remove that
        // one as well.
        break;
      }
    }
  }
  return list;
}

}  // namespace qor_graphics

void jfont_copy_juce_default_fontname(char *buffer, size_t size) {
  copy_out(s_default_name.isNotEmpty() ? s_default_name : typeface_name(juce::Font::getDefaultSansSerifFontName()),
           buffer, size);
}

void jfont_copy_juce_platform_fontname(char *buffer, size_t size) {
  if (!buffer) {
    char current[sizeof s_platform_name];
    jfont_copy_juce_default_fontname(current, sizeof current);
    memcpy(s_platform_name, current, sizeof current);
    return;
  }
  copy_out(qor_graphics::text(s_platform_name), buffer, size);
}

void jfont_set_juce_fallback_fontname(const char *name) {
  if (name) juce::Font::setFallbackFontName(qor_graphics::text(name));
}

void jfont_set_juce_default_fontname(const char *name) {
  if (!name) return;
  // An empty name clears the stored one, and jfont_copy_juce_default_fontname then looks up the
  // typeface again.
  s_default_name = qor_graphics::text(name);
  juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName(s_default_name);
}

t_symbol *jfont_installed_family(const char *name) {
  static std::mutex lock;
  static std::map<std::string, t_symbol *> known;
  const std::string key = name ? name : "";
  // Covers the lookup as well as the table. Answers are kept for the life of the program, so a
  // font installed later does not change the result for a name already asked.
  std::lock_guard<std::mutex> hold(lock);
  auto it = known.find(key);
  if (it == known.end())
    it = known.emplace(key, gensym(installed_family_of(qor_graphics::text(key.c_str())).toRawUTF8())).first;
  return it->second;
}

const char *jfont_get_default_fixedwidth_name(void) {
  // Static so that the returned pointer stays valid after the call; the name is looked up on the
  // first call only.
  static const std::string name = typeface_name(juce::Font::getDefaultMonospacedFontName()).toStdString();
  return name.c_str();
}

t_qor_err jfont_getfontlist(t_qor_int *count, t_symbol ***names) {
  juce::StringArray found;
  for (const juce::String &n : juce::Font::findAllTypefaceNames())
    if (n.isNotEmpty()) found.add(n);
  juce::StringArray list = qor_graphics::prune_styled_names(found);
  // At least one slot is requested, so an empty list still yields a real block. The caller that
  // passes names owns the block and releases it with sysmem_freeptr; the symbols in it are not the
  // caller's to free.
  t_symbol **out = (t_symbol **)sysmem_newptr((t_qor_size)(sizeof(t_symbol *) * std::max(1, list.size())));
  if (!out) {
    if (count) *count = 0;
    return QOR_ERR_OUT_OF_MEM;
  }
  for (int i = 0; i < list.size(); ++i) out[i] = gensym(list[i].toRawUTF8());
  if (count) *count = list.size();
  if (names)
    *names = out;
  else
    sysmem_freeptr(out);
  return QOR_ERR_NONE;
}

t_qor_int jgraphics_fontname_hasglyph(const char *name) {
  t_qor_int native = preferences_getlong("nativetextrendering");
  // A nonzero preference is returned as it is, not reduced to 1. Otherwise only the exact spelling
  // "Arial" gives 1.
  if (native) return native;
  return name && strcmp(name, "Arial") == 0 ? 1 : 0;
}

void jgraphics_setnativetextrendering(t_qor_int flag) {
  s_native = flag ? 1 : 0;
  if (qor_graphicshooks()->setrenderingengine) qor_graphicshooks()->setrenderingengine(s_native);
}

t_qor_int jgraphics_getnativetextrendering(void) { return s_native; }

void jgraphics_setnativetextrenderingtotransparentimages(t_qor_int flag) { s_native_transparent = flag ? 1 : 0; }

t_qor_int jgraphics_getnativetextrenderingtotransparentimages(void) { return s_native_transparent; }

void jgraphics_setmaxcharheightforsubpixelantialiasing(float height) { s_subpixel_height = height; }

float jgraphics_getmaxcharheightforsubpixelantialiasing(void) { return s_subpixel_height; }

t_qor_int jgraphics_system_canantialiastexttotransparentbg(void) { return 1; }
