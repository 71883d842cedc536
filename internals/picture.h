// The picture object: legacy picture data (32-bit words arriving big-endian
// from old patcher text addressed to "#K") for the objects that draw it.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

// Most words a picture holds (16 M).
#define PICTURE_MAXWORDS (16 * 1024 * 1024)

typedef struct _picture {
  t_object p_ob;
  t_handle p_data;      // the words, or null
  t_qor_int p_length;  // in words
  char p_converted;      // the words are in machine order
} t_picture;

QOR_API void picture_initclass(void);
// Made by class name ("picture" in "nobox"); becomes the thing of "#K".
QOR_API void *picture_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void picture_replace(t_picture *x, t_qor_int n);
QOR_API void picture_set(t_picture *x, t_symbol *s, long argc, t_atom *argv);
QOR_API void picture_getpictdata(t_picture *x, t_handle *data, t_qor_int *length);
// No renderer of legacy picture data exists here: always null.
QOR_API struct _jsurface *picture_getpictsurface(t_picture *x);
// Alpha and colour from a render of the picture over white and one over
// black (32-bit ARGB pixels, rows of stride bytes): written into the white
// render.
QOR_API void picture_alpha_from_renders(unsigned char *white, const unsigned char *black, t_qor_int width,
                                        t_qor_int height, t_qor_int stride);

QOR_END_C
