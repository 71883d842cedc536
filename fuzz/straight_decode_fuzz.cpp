// Fuzz target of the straight-colour decoders behind the still-image import:
// bytes become an image or none, never a crash; an image holds exactly four
// bytes a pixel within the size limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "graphics/jgraphics_private.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  if (obex_kernel_startup() != QOR_ERR_NONE) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qor_graphics::StraightImage image;
  if (!qor_graphics::decode_straight(data, size, image)) return 0;
  if (image.width < 1 || image.height < 1 || image.width > JGRAPHICS_IMAGE_MAX_SIDE ||
      image.height > JGRAPHICS_IMAGE_MAX_SIDE)
    std::abort();
  if (image.argb.size() != (size_t)image.width * (size_t)image.height * 4) std::abort();
  if (image.depth != 8 && image.depth != 24 && image.depth != 32) std::abort();
  return 0;
}
