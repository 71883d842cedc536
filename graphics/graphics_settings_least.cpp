// The least of the drawing layer's text settings and referenced image
// surfaces: the settings are kept but not yet applied to any drawing, the
// font name is not yet handed to the toolkit, and surfaces live until quit.
#include "graphics/graphics_settings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "core/path.h"

struct _jsurface {
  juce::Image image;
};

namespace {

std::atomic<t_atom_long> s_native{1};
std::atomic<double> s_maxcharheight{24.0};
std::mutex s_lock;
std::string s_fontname;                     // guarded by s_lock
std::map<std::string, t_jsurface *> s_surfaces;  // guarded by s_lock

}  // namespace

void jgraphics_setnativetextrendering(t_atom_long on) { s_native.store(on ? 1 : 0); }
t_atom_long jgraphics_getnativetextrendering(void) { return s_native.load(); }
void jgraphics_setmaxcharheightforsubpixelantialiasing(double height) { s_maxcharheight.store((double)(long)height); }
double jgraphics_getmaxcharheightforsubpixelantialiasing(void) { return s_maxcharheight.load(); }

void jfont_set_juce_default_fontname(const char *name) {
  std::lock_guard<std::mutex> hold(s_lock);
  s_fontname = name ? name : "";
}

const char *jfont_get_juce_default_fontname(void) {
  std::lock_guard<std::mutex> hold(s_lock);
  static thread_local std::string copy;
  copy = s_fontname;
  return copy.c_str();
}

t_jsurface *jgraphics_image_surface_create_referenced(const char *name, short path) {
  char full[MAX_PATH_CHARS];
  if (!name || !*name || path_topathname(path, name, full) ||
      path_nameconform(full, full, PATH_STYLE_NATIVE, PATH_TYPE_PATH))
    return nullptr;
  std::lock_guard<std::mutex> hold(s_lock);
  auto it = s_surfaces.find(full);
  if (it != s_surfaces.end()) return it->second;
  juce::Image image = juce::ImageFileFormat::loadFrom(juce::File(juce::String::fromUTF8(full)));
  if (!image.isValid()) return nullptr;
  t_jsurface *s = new t_jsurface{image};
  s_surfaces[full] = s;
  return s;
}
