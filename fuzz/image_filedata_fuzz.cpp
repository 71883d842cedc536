// Fuzz target of the image decoders: bytes become a surface or none, never
// a crash; a surface is within the size limit and its pixels can be read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "graphics/jgraphics_surface.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  if (obex_kernel_startup() != QOR_ERR_NONE) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  t_jsurface *s = jgraphics_image_surface_create_from_filedata(data, size);
  if (!s) return 0;
  t_qor_int w = jgraphics_image_surface_get_width(s), h = jgraphics_image_surface_get_height(s);
  if (w < 1 || h < 1 || w > JGRAPHICS_IMAGE_MAX_SIDE || h > JGRAPHICS_IMAGE_MAX_SIDE) std::abort();
  t_jrgba c;
  jgraphics_image_surface_get_pixel(s, w - 1, h - 1, &c);
  jgraphics_surface_destroy(s);
  return 0;
}
