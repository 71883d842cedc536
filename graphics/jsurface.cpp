// Image surfaces: making them, references, sizes and the device offset.
#include "graphics/jgraphics_private.h"

// Makes and frees reference-counted surfaces of two sorts: some hold an image and get a drawing
// context of their own from attach_graphics, others wrap a context that belongs to the caller and
// have no image. ownsgraphics tells the two apart when the last reference goes. A format that is
// neither ARGB32 nor RGB24 becomes single-channel.
juce::Image::PixelFormat jgraphics_format_to_juce_pixelformat(t_qor_int format) {
  return format == JGRAPHICS_PIXELS_ARGB32  ? juce::Image::ARGB
         : format == JGRAPHICS_PIXELS_RGB24 ? juce::Image::RGB
                                            : juce::Image::SingleChannel;
}

namespace qor_graphics {

t_jsurface *surface_new(const juce::Image &image) {
  t_jsurface *s = new (std::nothrow) _jsurface();
  if (s) s->image = image;
  return s;
}

void attach_graphics(t_jsurface *s) {
  if (!s || s->graphics || !s->image.isValid()) return;
  s->graphics = new juce::Graphics(s->image);
  s->ownsgraphics = 1;
}

t_jsurface *surface_for_graphics(juce::Graphics &graphics, double width, double height) {
  t_jsurface *s = surface_new({});
  if (!s) return nullptr;
  // ownsgraphics is not set here, so destroying the surface leaves the caller's context alone.
  s->graphics = &graphics;
  s->width = width;
  s->height = height;
  return s;
}

}  // namespace qor_graphics

t_jsurface *jgraphics_image_surface_create(t_qor_int format, t_qor_int width, t_qor_int height) {
  if (width < 0 || height < 0) return nullptr;
  // A side of 0 becomes 1, since a juce::Image needs at least one pixel; the pixels start cleared.
  juce::Image image(jgraphics_format_to_juce_pixelformat(format), std::max<int>(1, width), std::max<int>(1, height),
                    true);
  return qor_graphics::surface_new(image);
}

t_jsurface *jgraphics_image_surface_create_from_juce_image(const juce::Image &image) {
  return qor_graphics::surface_new(image);
}

juce::Image jgraphics_image_from_surface(t_jsurface *s) { return s ? s->image : juce::Image(); }

t_jsurface *jgraphics_surface_reference(t_jsurface *s) {
  if (s) s->refcount++;
  return s;
}

void jgraphics_surface_destroy(t_jsurface *s) {
  if (!s || --s->refcount > 0) return;
  if (s->cachekey) qor_graphics::cache_forget(s);
  s->locked.reset();
  // The context goes before the surface, whose image it draws into.
  if (s->ownsgraphics) delete s->graphics;
  delete s;
}

t_qor_int jgraphics_image_surface_get_width(t_jsurface *s) { return s ? s->image.getWidth() : 0; }

t_qor_int jgraphics_image_surface_get_height(t_jsurface *s) { return s ? s->image.getHeight() : 0; }

void jgraphics_surface_get_device_offset(t_jsurface *s, double *x, double *y) {
  if (!s) return;
  if (x) *x = s->offsetx;
  if (y) *y = s->offsety;
}

void jgraphics_surface_set_device_offset(t_jsurface *s, double x, double y) {
  if (!s) return;
  // setOrigin is relative to the current origin, so only the difference is passed: from 10 to 25
  // it moves by 15.
  if (s->graphics) s->graphics->setOrigin({(int)(x - s->offsetx), (int)(y - s->offsety)});
  s->offsetx = x;
  s->offsety = y;
}
