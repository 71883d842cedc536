// The records behind the drawing API's handles, shared by its sources.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "graphics/jgraphics_juce.h"

struct _jfont {
  int32_t refcount = 1;
  juce::Font font;
};

struct _jpath {
  juce::Path path;
};

struct _jsurface {
  juce::Image image;                 // empty for the surface of a foreign toolkit context
  juce::Graphics *graphics = nullptr;  // drawing into this surface, or the foreign one
  int32_t ownsgraphics = 0;
  double width = 0, height = 0;      // recorded by jgraphics_create_internal only
  double offsetx = 0, offsety = 0;
  int32_t refcount = 1;
  t_symbol *cachekey = nullptr;
  std::unique_ptr<juce::Image::BitmapData> locked;
};

struct _jpattern {
  int32_t refcount = 1;
  juce::AffineTransform matrix;  // user to pattern space
  int32_t extend = JGRAPHICS_EXTEND_NONE;

  virtual ~_jpattern() = default;
  virtual int getType() const = 0;
  // The fill for transform T (pattern user space to screen) at alpha; reused
  // while the pattern, T and alpha stay the same.
  juce::FillType getFillType(const juce::AffineTransform &t, double alpha);
  void changed() { cached.reset(); }

 protected:
  virtual juce::FillType makeFill(const juce::AffineTransform &t, double alpha) const = 0;

 private:
  struct Cached {
    juce::AffineTransform t;
    double alpha;
    juce::FillType fill;
  };
  std::optional<Cached> cached;
};

struct t_jpattern_solid : _jpattern {
  double red, green, blue, alpha;
  int getType() const override { return JGRAPHICS_PATTERN_SOLID; }
  juce::FillType makeFill(const juce::AffineTransform &t, double alpha) const override;
};

struct t_jpattern_gradient : _jpattern {
  juce::ColourGradient gradient;
  double r0 = 0, r1 = 0;
  // Adds a stop after the stops of the same offset (0..1).
  void add_stop(double offset, juce::Colour colour);
  int getType() const override { return gradient.isRadial ? JGRAPHICS_PATTERN_RADIAL : JGRAPHICS_PATTERN_LINEAR; }
  juce::FillType makeFill(const juce::AffineTransform &t, double alpha) const override;
};

struct t_jpattern_image : _jpattern {
  t_jsurface *surface = nullptr;  // counted
  juce::Image image;
  ~t_jpattern_image() override;
  int getType() const override { return JGRAPHICS_PATTERN_SURFACE; }
  juce::FillType makeFill(const juce::AffineTransform &t, double alpha) const override;
};

// One drawing state; copies take their own references and dash array.
struct t_jgraphics_state {
  t_jsurface *surface = nullptr;
  juce::AffineTransform base, user, inverse, source;
  double colortransform[8] = {1, 0, 1, 0, 1, 0, 1, 0};  // (scale, offset) for r, g, b, a
  int32_t fillrule = JGRAPHICS_FILLRULE_WINDING;
  int32_t linecap = JGRAPHICS_LINECAP_BUTT;
  int32_t linejoin = JGRAPHICS_LINEJOIN_MITER;
  double linewidth = 1;
  int32_t dashcount = 0;
  std::vector<float> dashes;
  double dashoffset = 0;
  _jfont font;
  t_jpattern *pattern = nullptr;  // counted
  juce::Colour colour = juce::Colours::black;

  t_jgraphics_state() = default;
  t_jgraphics_state(const t_jgraphics_state &other);
  t_jgraphics_state &operator=(const t_jgraphics_state &) = delete;
  ~t_jgraphics_state();
  void set_surface(t_jsurface *s);  // takes a reference, releases the old one
  void set_pattern(t_jpattern *p);  // takes a reference, releases the old one
};

struct _jgraphics {
  t_jgraphics_state *state = nullptr;
  juce::Path path;  // device coordinates
  std::vector<t_jgraphics_state *> saved;
  t_jsurface *target = nullptr;
  int32_t refcount = 1;
};

// Internal helpers.
namespace qor_graphics {
// The toolkit context of the current state, or none.
inline juce::Graphics *toolkit(t_jgraphics *g) {
  return g && g->state->surface ? g->state->surface->graphics : nullptr;
}
// User matrix followed by base transform.
inline juce::AffineTransform user_to_screen(const t_jgraphics *g) {
  return g->state->user.followedBy(g->state->base);
}
bool is_finite(const juce::AffineTransform &t);
inline bool is_finite(juce::Point<float> p) { return std::isfinite(p.x) && std::isfinite(p.y); }
// 1 for the identity, else the length of the mapped unit diagonal.
float scale_factor(const juce::AffineTransform &t);
// Gives the toolkit context the source's fill for the state at alpha.
void apply_source(t_jgraphics *g, double alpha);
// Adds a path given in user coordinates to the current path.
void add_user_path(t_jgraphics *g, const juce::Path &p);
// A toolkit context drawing into the surface's image, owned by the surface.
void attach_graphics(t_jsurface *s);
t_jsurface *surface_new(const juce::Image &image);
// A surface standing for a toolkit context that the caller keeps.
t_jsurface *surface_for_graphics(juce::Graphics &graphics, double width, double height);
// The image pattern over a surface; the shared checkerboard.
t_jpattern *pattern_for_surface(t_jsurface *s);
// The typeface's line height (ascent + descent) over its em size; 1 when unknown.
float typeface_height_to_em(const juce::Font &font);
// Whether the named installed typeface has fixed-width glyphs.
bool typeface_is_fixed_width(const juce::String &name);
// A toolkit font whose em size (character height) is the size given.
void set_character_height(juce::Font &font, double size);
// The installed families without the styled duplicates.
juce::StringArray prune_styled_names(const juce::StringArray &names);
// Decodes PNG, JPEG or GIF bytes; an empty image for anything else or for
// images over JGRAPHICS_IMAGE_MAX_SIDE on a side. A PNG or GIF of more than
// kAlwaysReadPixels pixels whose compressed data could not fill them is
// refused with a message before its pixels are made.
juce::Image decode_image(const void *data, size_t size);
constexpr uint64_t kAlwaysReadPixels = 1 << 20;
// A decoded image with straight (not premultiplied) colours, four bytes a
// pixel in the order alpha, red, green, blue, and the bits a pixel of the
// file held (32 when it has an alpha channel).
struct StraightImage {
  int width = 0, height = 0, depth = 0;
  std::vector<uint8_t> argb;
};
bool decode_straight(const void *data, size_t size, StraightImage &out);
// The first image of GIF bytes; empty when they are not a GIF.
juce::Image read_gif(const void *data, size_t size);
// The first image of GIF bytes as palette indices in the order of the data,
// fewer than width x height when the data ends early (the rest is clear:
// transparent with a transparent colour, else black).
struct GifFrame {
  int width = 0, height = 0, transparent = -1;
  std::vector<juce::Colour> palette;
  std::vector<uint8_t> indices;
  std::vector<int> rows;  // the image row of each row of the data
  juce::Colour colour(size_t k) const;  // of indices[k]
};
bool read_gif_frame(const void *data, size_t size, GifFrame &frame);
// The name copied into a buffer of QOR_PATH_CHARS bytes; false when too long.
bool copy_name(const char *name, char *buffer);
// The file of a name and path id; for a collective entry (path id above 0)
// a temporary copy of it, named in tempcopy.
enum e_resolved { kResolved, kNoTempCopy, kNoPathname };
e_resolved resolve_file(const char *name, short path, juce::File &file, juce::File &tempcopy);
// The whole of a small file in memory; false when it cannot be read.
bool read_file(const juce::File &file, juce::MemoryBlock &data);
// A caller's UTF-8 text; ill-formed bytes become U+FFFD.
juce::String text(const char *utf8);
// The font to draw that text in: the font itself for plain ASCII, else the
// font that takes the characters its face lacks from faces that have them.
juce::Font font_for_text(const juce::Font &font, const juce::String &text);
bool valid_utf8(const char *utf8, size_t size);
// Takes a surface with a cache key out of the file cache.
void cache_forget(t_jsurface *s);
// The inverse of a transform, or the transform itself when singular.
juce::AffineTransform inverse_or_same(const juce::AffineTransform &t);
}  // namespace qor_graphics
