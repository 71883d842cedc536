// The sketch object: OpenGL drawing into an offscreen native image.
#pragma once

#include <stdint.h>

#include "core/objects/class.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/sketch_native.h"

QOR_BEGIN_C

struct _sketch_stroke;

typedef struct _sketch {
  t_object ob;
  void *obex;
  t_sketch_native_image *offscreen;
  t_sketch_context *context;
  t_qor_int size[2];
  t_qor_int defaultmode;  // 0 2D, 1 perspective 3D, 2 orthographic 3D
  t_qor_int depthbuffer;
  t_qor_int fsaa;
  t_qor_int nofsaa;
  t_qor_int quality;
  float color[4];
  float pos[3];
  float orient[3];
  t_qor_int slice[4];
  t_qor_int prim;
  char materialcolor;
  char autonormal;
  char inbegin;
  t_symbol *font;
  float fontsize;
  t_symbol *halign;
  t_symbol *valign;
  char texvalid;
  uint32_t texid;
  t_qor_int texwidth;
  t_qor_int texheight;
  unsigned char *texdata;
  struct _sketch_stroke *stroke;
} t_sketch;

QOR_API t_class *sketch_class(void);
// 1 while the picture is double size.
QOR_API t_qor_int sketch_fsaa_in_effect(t_sketch *x);

QOR_END_C

#ifdef __cplusplus
// Shared by the sketch source files.
namespace sketch_impl {
// Makes the object's context current and hands it outside writes.
bool enforce(t_sketch *x);
// Brings the picture's memory up to date before it is written from outside
// OpenGL.
void finish_drawing(t_sketch *x);
// Ends an open primitive and finishes OpenGL work.
void end_primitive(t_sketch *x);
void report_gl_error(const char *tag);
// World to screen in nominal pixels (y down); 0 or -1.
long world_to_screen(t_sketch *x, const double in[3], double out[3]);
long screen_to_world(t_sketch *x, const double in[3], double out[3]);
// The number at argument i, or the default.
double arg(long ac, const t_atom *av, long i, double fallback = 0.0);
t_qor_int arg_long(long ac, const t_atom *av, long i, t_qor_int fallback = 0);
t_symbol *arg_sym(long ac, const t_atom *av, long i);
void add_shape_methods(t_class *c);
void add_gl_methods(t_class *c);
void add_text_methods(t_class *c);
void add_stroke_methods(t_class *c);
void stroke_classes_init();
void free_stroke(t_sketch *x);
void free_texture(t_sketch *x);
}  // namespace sketch_impl
#endif
