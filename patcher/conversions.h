// Colours, points and rectangles as atoms and dictionary entries, 16-bit
// colours and short rectangles of older code, and the box palette's index
// look-up.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/objects/legacy_box.h"
#include "core/runtime/legacy_points.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

struct dictionary;

// Bit 0 of the flags of the 16-bit colour conversions: float atoms in 0 to 1
// (with alpha) instead of long atoms in 0 to 255.
#define QOR_RGB_FLOATS 1

QOR_API void jrgbatoatoms(const t_jrgba *c, t_atom *atoms);
// Missing red, green or blue are 0; a missing alpha is 1.
QOR_API void atomstojrgba(long argc, const t_atom *argv, t_jrgba *c);
QOR_API t_qor_err jrgba_attr_get(const t_jrgba *c, long *argc, t_atom **argv);
// At least four atoms, else -1.
QOR_API t_qor_err jrgba_attr_set(t_jrgba *c, long argc, const t_atom *argv);
QOR_API void rgbtoatoms(const t_legacy_rgb *rgb, t_atom *atoms, t_qor_int flags);
QOR_API void atomstorgb(long argc, const t_atom *argv, t_legacy_rgb *rgb, t_qor_int flags);

// The box-palette index (1 to 16) whose colour set_jrgba_from_boxcolor_index
// gives back, or -1.
QOR_API t_qor_int get_boxcolor_index_from_jrgba(const t_jrgba *c);

QOR_API t_qor_err dictionary_appendtrect(struct dictionary *d, t_symbol *key, const t_rect *r);
QOR_API t_qor_err dictionary_appendtpt(struct dictionary *d, t_symbol *key, const t_pt *p);
QOR_API t_qor_err dictionary_appendjrgba(struct dictionary *d, t_symbol *key, const t_jrgba *c);
QOR_API t_qor_err dictionary_appendrgbcolor(struct dictionary *d, t_symbol *key, const t_legacy_rgb *rgb,
                                            t_qor_int flags);
// Four long atoms left, top, right, bottom.
QOR_API t_qor_err dictionary_appendqdrect(struct dictionary *d, t_symbol *key, const t_legacy_rect *r);
// The dictionary's error when the key is absent, -1 with too few atoms, else
// 0; nothing is written on an error.
QOR_API t_qor_err dictionary_gettrect(struct dictionary *d, t_symbol *key, t_rect *r);
QOR_API t_qor_err dictionary_gettpt(struct dictionary *d, t_symbol *key, t_pt *p);
QOR_API t_qor_err dictionary_getqdrect(struct dictionary *d, t_symbol *key, t_legacy_rect *r);
// The colour of the entry, or a copy of the default when the key is absent.
QOR_API t_qor_err dictionary_getdefjrgba(struct dictionary *d, t_symbol *key, t_jrgba *c, const t_jrgba *def);
QOR_API t_qor_err dictionary_getdefrgbcolor(struct dictionary *d, t_symbol *key, t_legacy_rgb *rgb,
                                            const t_legacy_rgb *def, t_qor_int flags);

QOR_END_C
