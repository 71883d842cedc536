// Image surfaces, image files and their cache, PNG writing, bundle
// resources and SVG drawings.
#pragma once

#include <stddef.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

struct qor_bundle;

// Pixel formats: premultiplied 32-bit ARGB, 24-bit RGB, any other value 8-bit alpha.
enum e_jgraphics_pixels { JGRAPHICS_PIXELS_ARGB32 = 0, JGRAPHICS_PIXELS_RGB24 = 1, JGRAPHICS_PIXELS_A8 = 2 };
// Encodings of jgraphics_write_image_surface_to_filedata.
enum e_jgraphics_filedata { JGRAPHICS_FILEDATA_JPEG = 0, JGRAPHICS_FILEDATA_PNG = 1 };
// Decoders refuse images larger than this on either side.
#define JGRAPHICS_IMAGE_MAX_SIDE 16384

typedef void (*t_jsurface_release)(void *arg);

// ---- Making surfaces (1 reference at creation, or none) ---------------------------------
QOR_API t_jsurface *jgraphics_image_surface_create(t_qor_int format, t_qor_int width, t_qor_int height);
QOR_API t_jsurface *jgraphics_image_surface_create_for_data(unsigned char *data, t_qor_int format,
                                                            t_qor_int width, t_qor_int height,
                                                            t_qor_int linestride, t_jsurface_release release,
                                                            void *releasearg);
QOR_API t_jsurface *jgraphics_image_surface_create_for_data_premult(unsigned char *data, t_qor_int format,
                                                                    t_qor_int width, t_qor_int height,
                                                                    t_qor_int linestride,
                                                                    t_jsurface_release release, void *releasearg);
QOR_API t_jsurface *jgraphics_image_surface_create_from_file(const char *name, short path);
// One shared surface per file name and path id.
QOR_API t_jsurface *jgraphics_image_surface_create_referenced(const char *name, short path);
QOR_API t_jsurface *jgraphics_image_surface_create_from_filedata(const void *data, size_t size);
QOR_API t_jsurface *jgraphics_image_surface_create_from_resource(struct qor_bundle *bundle, const char *name);

// ---- References and queries ---------------------------------------------------------------
QOR_API t_jsurface *jgraphics_surface_reference(t_jsurface *s);
QOR_API void jgraphics_surface_destroy(t_jsurface *s);
QOR_API t_qor_int jgraphics_image_surface_get_width(t_jsurface *s);
QOR_API t_qor_int jgraphics_image_surface_get_height(t_jsurface *s);
QOR_API void jgraphics_surface_get_device_offset(t_jsurface *s, double *x, double *y);
QOR_API void jgraphics_surface_set_device_offset(t_jsurface *s, double x, double y);

// ---- Pixels --------------------------------------------------------------------------------
QOR_API unsigned char *jgraphics_image_surface_lockpixels(t_jsurface *s, t_qor_int x, t_qor_int y,
                                                          t_qor_int width, t_qor_int height,
                                                          t_qor_int *linestride, t_qor_int *pixelstride);
QOR_API const unsigned char *jgraphics_image_surface_lockpixels_readonly(t_jsurface *s, t_qor_int x,
                                                                         t_qor_int y, t_qor_int width,
                                                                         t_qor_int height,
                                                                         t_qor_int *linestride,
                                                                         t_qor_int *pixelstride);
QOR_API void jgraphics_image_surface_unlockpixels(t_jsurface *s, unsigned char *data);
QOR_API void jgraphics_image_surface_unlockpixels_readonly(t_jsurface *s, const unsigned char *data);
QOR_API void jgraphics_image_surface_get_pixel(t_jsurface *s, t_qor_int x, t_qor_int y, t_jrgba *c);
QOR_API void jgraphics_image_surface_set_pixel(t_jsurface *s, t_qor_int x, t_qor_int y, double red,
                                               double green, double blue, double alpha);
QOR_API void jgraphics_image_surface_clear(t_jsurface *s, t_qor_int x, t_qor_int y, t_qor_int width,
                                           t_qor_int height);
// With a path address, first answers there the part of the rectangle that
// the moved pixels leave uncovered (caller's path).
QOR_API void jgraphics_image_surface_scroll(t_jsurface *s, t_qor_int x, t_qor_int y, t_qor_int width,
                                            t_qor_int height, t_qor_int dx, t_qor_int dy, t_jpath **path);

// ---- Drawing surfaces --------------------------------------------------------------------
QOR_API void jgraphics_image_surface_draw(t_jgraphics *g, t_jsurface *s, t_rect srcrect, t_rect destrect);
QOR_API void jgraphics_image_surface_draw_fast(t_jgraphics *g, t_jsurface *s);

// ---- Writing -------------------------------------------------------------------------------
// 0, or -1 (an existing file is then left as it was).
QOR_API t_qor_err jgraphics_image_surface_writepng(t_jsurface *s, const char *name, short path, t_qor_int dpi);
QOR_API t_qor_err jgraphics_write_image_surface_to_filedata(t_jsurface *s, t_qor_int type, void **data,
                                                            t_qor_int *size);

// ---- Resources and file types -----------------------------------------------------------------
// Reads Contents/Resources/NAME.EXT of the bundle (each extension symbol in
// turn, then none) into a new block (sysmem_freeptr). Names with separators
// are refused.
QOR_API t_qor_err jgraphics_get_resource_data(struct qor_bundle *bundle, const char *name, t_qor_int count,
                                              t_atom *extensions, void **data, size_t *size);
QOR_API void jgraphics_getfiletypes(void *unused, t_qor_int *count, t_qor_uint **types, char *allocated);

// ---- SVG drawings ---------------------------------------------------------------------------
QOR_API t_jsvg *jsvg_create_from_xmlstring(const char *xml);
QOR_API t_jsvg *jsvg_create_from_file(const char *name, short path);
QOR_API t_jsvg *jsvg_create_from_resource(struct qor_bundle *bundle, const char *name);
QOR_API void jsvg_get_size(t_jsvg *svg, double *width, double *height);
QOR_API t_qor_err jsvg_render(t_jsvg *svg, t_jgraphics *g);
QOR_API t_qor_err jsvg_destroy(t_jsvg *svg);

QOR_END_C
