// Pixel access: one lock at a time, single pixels, clearing and scrolling.
#include "graphics/jgraphics_private.h"

namespace {

// The area is clipped to the image, and the pointer returned is that of the first pixel left, not
// of x,y. With x = -5 and w = 20 it points at column 0 and only 15 columns may be used.
unsigned char *lock(t_jsurface *s, t_qor_int x, t_qor_int y, t_qor_int w, t_qor_int h,
                    juce::Image::BitmapData::ReadWriteMode mode, t_qor_int *linestride, t_qor_int *pixelstride) {
  if (!s || !s->image.isValid()) return nullptr;
  // The earlier lock ends before the new one is made, so its pointer is dead from here on, even if
  // this call then returns null.
  s->locked.reset();
  juce::Rectangle<int> area = juce::Rectangle<int>(x, y, w, h).getIntersection(s->image.getBounds());
  // A request with no width or height is let through; one that has a size but lies wholly outside
  // the image gives null.
  if (area.isEmpty() && !(w == 0 || h == 0)) return nullptr;
  s->locked = std::make_unique<juce::Image::BitmapData>(s->image, area.getX(), area.getY(), area.getWidth(),
                                                        area.getHeight(), mode);
  if (linestride) *linestride = s->locked->lineStride;
  if (pixelstride) *pixelstride = s->locked->pixelStride;
  return s->locked->data;
}

}  // namespace

unsigned char *jgraphics_image_surface_lockpixels(t_jsurface *s, t_qor_int x, t_qor_int y, t_qor_int width,
                                                  t_qor_int height, t_qor_int *linestride,
                                                  t_qor_int *pixelstride) {
  return lock(s, x, y, width, height, juce::Image::BitmapData::readWrite, linestride, pixelstride);
}

// Read-only mode matters for images over caller memory, which announce a data change for the other
// modes.
const unsigned char *jgraphics_image_surface_lockpixels_readonly(t_jsurface *s, t_qor_int x, t_qor_int y,
                                                                 t_qor_int width, t_qor_int height,
                                                                 t_qor_int *linestride, t_qor_int *pixelstride) {
  return lock(s, x, y, width, height, juce::Image::BitmapData::readOnly, linestride, pixelstride);
}

// The pointer is ignored, since a surface has at most one lock. Unlocking twice does no harm.
void jgraphics_image_surface_unlockpixels(t_jsurface *s, unsigned char *) {
  if (s) s->locked.reset();
}

void jgraphics_image_surface_unlockpixels_readonly(t_jsurface *s, const unsigned char *) {
  if (s) s->locked.reset();
}

// The colour is zeroed first, so a point outside the image or an invalid surface reads as
// transparent black.
void jgraphics_image_surface_get_pixel(t_jsurface *s, t_qor_int x, t_qor_int y, t_jrgba *c) {
  if (!c) return;
  *c = {0, 0, 0, 0};
  if (!s || !s->image.isValid() || !s->image.getBounds().contains((int)x, (int)y)) return;
  *c = jrgba_from_juce_color(s->image.getPixelAt(x, y));
}

// The toolkit ignores points outside the image, so no bounds check is needed here.
void jgraphics_image_surface_set_pixel(t_jsurface *s, t_qor_int x, t_qor_int y, double red, double green,
                                       double blue, double alpha) {
  if (s && s->image.isValid()) s->image.setPixelAt(x, y, juce_color_from_doubles(red, green, blue, alpha));
}

void jgraphics_image_surface_clear(t_jsurface *s, t_qor_int x, t_qor_int y, t_qor_int width, t_qor_int height) {
  if (!s || !s->image.isValid()) return;
  juce::Rectangle<int> area = juce::Rectangle<int>(x, y, width, height).getIntersection(s->image.getBounds());
  if (!area.isEmpty()) s->image.clear(area);
}

// The path receives the part of the area that the moved pixels do not cover and that needs
// redrawing: a 100 x 100 area moved by dx = 10 leaves a strip 10 wide at its left edge. The caller
// owns the path, which is null if its allocation failed.
void jgraphics_image_surface_scroll(t_jsurface *s, t_qor_int x, t_qor_int y, t_qor_int width,
                                    t_qor_int height, t_qor_int dx, t_qor_int dy, t_jpath **path) {
  if (!s || !s->image.isValid()) return;
  juce::Rectangle<int> area(x, y, width, height);
  if (path) {
    juce::RectangleList<int> uncovered(area);
    uncovered.subtract(area.translated(dx, dy));
    *path = new (std::nothrow) _jpath();
    if (*path) (*path)->path = uncovered.toPath();
  }
  // The destination corner comes before the source corner in this call.
  s->image.moveImageSection(x + dx, y + dy, x, y, width, height);
}
