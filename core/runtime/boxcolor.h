// The 16 box colours that older patchers name by number, kept in the text
// preference file "qorboxcolors.txt", and the legacy colour entry points.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/legacy_points.h"

QOR_BEGIN_C

#define BOXCOLOR_COUNT 16

// Reads the box colours from "qorboxcolors.txt" in the preferences folder:
// only its "qor boxcolor" lines are taken, as colours; any other line is
// ignored with one warning.
QOR_API void boxcolor_init(void);
// Sets entry 1 to 15 (other indexes are ignored); save writes the file.
QOR_API void boxcolor_setcolor(t_qor_int index, const t_legacy_rgb *colour, t_qor_int save);
// Writes the 16 lines of the file; nothing without a preferences folder.
QOR_API void boxcolor_saveprefs(void);
// The first entry equal to the colour in all three components, or -1.
QOR_API t_qor_int boxcolor_rgb2index(const t_legacy_rgb *colour);
// Back to the default colours (tests and a fresh start).
QOR_API void boxcolor_reset(void);
// Copies entry index; an index outside 0 to 15 leaves colour as it was.
// Posts "box_getcolor: we need a simple way to do this." first.
QOR_API void box_getcolor(void *x, t_qor_int index, t_legacy_rgb *colour);
// The stored value of an 8-bit component: clamped to 0..255, shifted by 8.
QOR_API uint16_t boxcolor_component(t_qor_int value);

QOR_API t_qor_int usecolor(void);
QOR_API void colorinfo(void *info);
QOR_API void backcolor(t_qor_int colour);
QOR_API void forecolor(t_qor_int colour);
QOR_API void box_color(void *box);

QOR_END_C
