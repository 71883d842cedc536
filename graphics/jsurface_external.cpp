// Surfaces over pixel memory that the caller owns and releases.
#include "graphics/jgraphics_private.h"

namespace {

// A toolkit image over caller memory; the release callback runs once, when
// the last reference to the image goes.
class ExternalDataImage : public juce::ImagePixelData {
 public:
  // The pixels are not copied: data must stay readable and writable until release runs.
  ExternalDataImage(juce::Image::PixelFormat format, int w, int h, unsigned char *data, int linestride,
                    t_jsurface_release release, void *arg)
      : ImagePixelData(format, w, h),
        data_(data),
        lineStride_(linestride),
        pixelStride_(format == juce::Image::ARGB ? 4 : format == juce::Image::RGB ? 3 : 1),
        release_(release),
        arg_(arg) {}

  // A null callback is accepted; the caller then gets no notice that the memory is out of use.
  ~ExternalDataImage() override {
    if (release_) release_(arg_);
  }

  // The change message goes out first, since drawing through the context alters the pixels without
  // further notice.
  std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override {
    sendDataChangeMessage();
    return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(this));
  }

  // Rows are copied one by one because the two line strides may differ: an ARGB row 10 pixels wide
  // moves 40 bytes even if linestride is 48. The copy has its own memory and does not depend on
  // the release callback.
  juce::ImagePixelData::Ptr clone() override {
    juce::Image copy(pixelFormat, width, height, false, juce::SoftwareImageType());
    juce::Image::BitmapData out(copy, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
      memcpy(out.getLinePointer(y), data_ + (size_t)y * (size_t)lineStride_, (size_t)(width * pixelStride_));
    return copy.getPixelData();
  }

  std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

  void initialiseBitmapData(juce::Image::BitmapData &bitmap, int x, int y,
                            juce::Image::BitmapData::ReadWriteMode mode) override {
    // For ARGB with a line stride of 48, pixel 2,3 starts at 2 * 4 + 3 * 48 = 152; bitmap.size is
    // what remains of the block from there.
    size_t offset = (size_t)x * (size_t)pixelStride_ + (size_t)y * (size_t)lineStride_;
    bitmap.data = data_ + offset;
    bitmap.size = (size_t)height * (size_t)lineStride_ - offset;
    bitmap.pixelFormat = pixelFormat;
    bitmap.lineStride = lineStride_;
    bitmap.pixelStride = pixelStride_;
    if (mode != juce::Image::BitmapData::readOnly) sendDataChangeMessage();
  }

 private:
  unsigned char *data_;
  int lineStride_, pixelStride_;
  t_jsurface_release release_;
  void *arg_;
};

int bytes_per_pixel(t_qor_int format) {
  return format == JGRAPHICS_PIXELS_ARGB32 ? 4 : format == JGRAPHICS_PIXELS_RGB24 ? 3 : 1;
}

}  // namespace

t_jsurface *jgraphics_image_surface_create_for_data(unsigned char *data, t_qor_int format, t_qor_int width,
                                                    t_qor_int height, t_qor_int linestride,
                                                    t_jsurface_release release, void *releasearg) {
  // A refusal here returns before any image exists, so release is not called and the caller still
  // has to free the memory.
  if (!data || width <= 0 || height <= 0 || linestride < width * bytes_per_pixel(format)) return nullptr;
  auto *pixels = new ExternalDataImage(jgraphics_format_to_juce_pixelformat(format), width, height, data, linestride,
                                       release, releasearg);
  return qor_graphics::surface_new(juce::Image(pixels));
}

t_jsurface *jgraphics_image_surface_create_for_data_premult(unsigned char *data, t_qor_int format,
                                                            t_qor_int width, t_qor_int height,
                                                            t_qor_int linestride, t_jsurface_release release,
                                                            void *releasearg) {
  // These checks match those of the plain create call and must come before the loop, which writes
  // into the caller's memory in place.
  if (data && format == JGRAPHICS_PIXELS_ARGB32 && width > 0 && height > 0 && linestride >= width * 4) {
    for (t_qor_int y = 0; y < height; ++y) {
      unsigned char *p = data + (size_t)y * (size_t)linestride;
      for (t_qor_int x = 0; x < width; ++x, p += 4) {
        unsigned a = p[3];
        // Opaque pixels must be skipped, as the formula would darken them: 200 gives (200 * 255 +
        // 127) >> 8 = 199.
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) p[c] = a == 0 ? 0 : (unsigned char)((p[c] * a + 127) >> 8);
      }
    }
  }
  return jgraphics_image_surface_create_for_data(data, format, width, height, linestride, release, releasearg);
}
