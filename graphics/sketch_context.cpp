// Offscreen OpenGL contexts over native images, on OSMesa. OSMesa renders
// into a colour buffer of its own and copies it into the image memory at each
// finish; pixels written into the memory from outside OpenGL are handed back
// to that buffer (sketch_context_sync) before OpenGL draws again.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/glext.h>

#include <initializer_list>

#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "graphics/sketch_native.h"

namespace {

t_sketch_context *s_current;
bool s_initialised;

bool bind(t_sketch_context *ctx) {
  t_sketch_native_image *t = ctx->target;
  if (!OSMesaMakeCurrent((OSMesaContext)ctx->gl, t->data, GL_UNSIGNED_BYTE, t->width, t->height)) return false;
  OSMesaPixelStore(OSMESA_ROW_LENGTH, t->rowstride / 4);
  OSMesaPixelStore(OSMESA_Y_UP, 0);
  return true;
}

}  // namespace

void sketch_sys_init(void) { s_initialised = true; }

t_sketch_context *sketch_create_context(t_sketch_native_image *target, t_sketch_context_options *options) {
  if (!target) {
    post("sketch_create_context: NULL target");
    return nullptr;
  }
  if (!target->data) return nullptr;
  const t_qor_int flags = options ? options->flags : 0;
  // One software renderer: "quality" is only recorded.
  OSMesaContext gl = OSMesaCreateContextExt(OSMESA_BGRA, (flags & SKETCH_CONTEXT_DEPTH) ? 16 : 0, 0, 0, nullptr);
  if (!gl) {
    post("sketch_create_context: aglCreateContext failed - %s", "no offscreen renderer");
    return nullptr;
  }
  auto *ctx = (t_sketch_context *)sysmem_newptrclear(sizeof(t_sketch_context));
  if (!ctx) {
    OSMesaDestroyContext(gl);
    return nullptr;
  }
  ctx->gl = gl;
  ctx->target = ctx->drawable = target;
  ctx->option = options ? options->option : 0;
  if (!bind(ctx)) {
    post("sketch_create_context: aglSetCurrentContext failed - %s", "the image cannot be bound");
    OSMesaDestroyContext(gl);
    sysmem_freeptr(ctx);
    return nullptr;
  }
  s_current = ctx;
  target->outside_writes = 1;
  if (options) options->renderer = (flags & SKETCH_CONTEXT_QUALITY) ? 0x20400 : 0;
  return ctx;
}

t_qor_int sketch_destroy_context(t_sketch_context *ctx) {
  if (!ctx) return 1;
  if (s_current == ctx) s_current = nullptr;
  if (OSMesaGetCurrentContext() == (OSMesaContext)ctx->gl) OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
  OSMesaDestroyContext((OSMesaContext)ctx->gl);
  ctx->gl = nullptr;
  ctx->target = ctx->drawable = nullptr;
  sysmem_freeptr(ctx);
  return 1;
}

t_qor_int sketch_setcontext_sys(t_sketch_context *ctx) {
  s_current = ctx;
  if (!ctx || !ctx->gl) return 1;
  return bind(ctx) ? 1 : 0;
}

t_sketch_context *sketch_getcontext_sys(void) { return s_current; }

void sketch_context_sync(t_sketch_context *ctx) {
  if (!ctx || !ctx->gl || !ctx->target || !ctx->target->outside_writes) return;
  t_sketch_native_image *t = ctx->target;
  t->outside_writes = 0;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_FOG,
                     GL_TEXTURE_2D, GL_COLOR_LOGIC_OP, GL_DITHER, GL_LIGHTING})
    glDisable(cap);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, t->rowstride / 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Memory row 0 is the top: draw downwards from the top edge.
  glPixelZoom(1.0f, -1.0f);
  glWindowPos2i(0, t->height);
  glDrawPixels(t->width, t->height, GL_BGRA, GL_UNSIGNED_BYTE, t->data);
  glPopClientAttrib();
  glPopAttrib();
}
