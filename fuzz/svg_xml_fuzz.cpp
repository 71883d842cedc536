// Fuzz target of SVG drawings: any text becomes a drawing or none, never a
// crash; a drawing measures and draws into a small surface.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "graphics/jgraphics_context.h"
#include "graphics/jgraphics_surface.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  if (obex_kernel_startup() != QOR_ERR_NONE) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text((const char *)data, size);
  t_jsvg *svg = jsvg_create_from_xmlstring(text.c_str());
  if (!svg) return 0;
  double w = -1, h = -1;
  jsvg_get_size(svg, &w, &h);
  t_jsurface *s = jgraphics_image_surface_create(0, 32, 32);
  t_jgraphics *g = jgraphics_create(s);
  jsvg_render(svg, g);
  jgraphics_destroy(g);
  jgraphics_surface_destroy(s);
  jsvg_destroy(svg);
  return 0;
}
