// Colour, point and rectangle conversions.
#include "patcher/conversions.h"

#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/runtime/boxcolor.h"
#include "patcher/jbox.h"

namespace {

// Clamps before the cast, which would otherwise wrap: 70000 gives 65535 here, not 4464. A negative
// value gives 0.
uint16_t clamp16(t_qor_int v) { return (uint16_t)(v < 0 ? 0 : v > 65535 ? 65535 : v); }
// A double outside 0 to 65535 has no 16-bit value: clamp before converting.
uint16_t clamp16(double v) { return (uint16_t)(v > 0 ? (v < 65535.0 ? v : 65535.0) : 0.0); }
// Adding 0.5 makes the later truncation round to nearest: 0.5 becomes 32767.5, then 32768. NaN
// fails the comparison in the clamp and gives 0.
uint16_t to16(double component) { return clamp16(component * 65535.0 + 0.5); }

// The atoms of an entry, at least `need` of them.
t_qor_err entry_atoms(t_dictionary *d, t_symbol *key, long need, t_atom **av) {
  t_qor_int ac = 0;
  t_qor_err err = dictionary_getatoms(d, key, &ac, av);
  if (err) return err;
  // Extra atoms are accepted; callers read only the first `need` of them.
  return ac < need ? QOR_ERR_GENERIC : QOR_ERR_NONE;
}

}  // namespace

void jrgbatoatoms(const t_jrgba *c, t_atom *atoms) {
  if (!c || !atoms) return;
  atom_setfloat(&atoms[0], c->red);
  atom_setfloat(&atoms[1], c->green);
  atom_setfloat(&atoms[2], c->blue);
  atom_setfloat(&atoms[3], c->alpha);
}

void atomstojrgba(long argc, const t_atom *argv, t_jrgba *c) {
  if (!c) return;
  // Each component checks the count for itself, so a short list fills what it can. A null argv
  // counts as an empty list and gives opaque black.
  c->red = argc > 0 && argv ? atom_getfloat(&argv[0]) : 0;
  c->green = argc > 1 && argv ? atom_getfloat(&argv[1]) : 0;
  c->blue = argc > 2 && argv ? atom_getfloat(&argv[2]) : 0;
  c->alpha = argc > 3 && argv ? atom_getfloat(&argv[3]) : 1;
}

t_qor_err jrgba_attr_get(const t_jrgba *c, long *argc, t_atom **argv) {
  if (!c || !argc || !argv) return QOR_ERR_GENERIC;
  // The count passes through a t_qor_int because *argc is a long, and the two types need not have
  // the same size.
  t_qor_int count = *argc;
  char allocated = 0;
  if (atom_alloc_array(4, &count, argv, &allocated)) return QOR_ERR_OUT_OF_MEM;
  *argc = 4;
  jrgbatoatoms(c, *argv);
  return QOR_ERR_NONE;
}

t_qor_err jrgba_attr_set(t_jrgba *c, long argc, const t_atom *argv) {
  // Stricter than atomstojrgba: a short list is refused and leaves the colour as it was, rather
  // than being filled with defaults.
  if (!c || argc < 4 || !argv) return QOR_ERR_GENERIC;
  atomstojrgba(4, argv, c);
  return QOR_ERR_NONE;
}

void rgbtoatoms(const t_legacy_rgb *rgb, t_atom *atoms, t_qor_int flags) {
  if (!rgb || !atoms) return;
  const uint16_t v[3] = {rgb->red, rgb->green, rgb->blue};
  for (int i = 0; i < 3; i++) {
    // The long form keeps the high byte, so 65535 gives 255 and 32896 gives 128.
    if (flags & QOR_RGB_FLOATS) atom_setfloat(&atoms[i], v[i] / 65535.0);
    else atom_setlong(&atoms[i], v[i] >> 8);
  }
  // Only the float form writes a fourth atom, so the caller's array needs room for four with the
  // flag and three without.
  if (flags & QOR_RGB_FLOATS) atom_setfloat(&atoms[3], 1.0);
}

void atomstorgb(long argc, const t_atom *argv, t_legacy_rgb *rgb, t_qor_int flags) {
  if (!rgb || !argv) return;
  uint16_t *v[3] = {&rgb->red, &rgb->green, &rgb->blue};
  // Components past argc keep their old value. Floats are truncated here, so 0.5 gives 32767.
  // Longs are multiplied by 257 to spread 0 to 255 over the full range: 128 gives 32896 and 255
  // gives 65535. The inner clamp bounds the product, and the outer one brings anything above 255
  // down to 65535.
  for (long i = 0; i < 3 && i < argc; i++)
    *v[i] = flags & QOR_RGB_FLOATS ? clamp16(atom_getfloat(&argv[i]) * 65535.0)
                                   : clamp16(clamp16(atom_getlong(&argv[i])) * (t_qor_int)257);
}

t_qor_int get_boxcolor_index_from_jrgba(const t_jrgba *c) {
  if (!c) return -1;
  // Comparing rounded 16-bit values lets tiny floating-point differences still match. Alpha plays
  // no part.
  const t_legacy_rgb rgb = {to16(c->red), to16(c->green), to16(c->blue)};
  // A colour of the palette itself answers its own index.
  for (t_qor_int i = 1; i <= 16; i++) {
    t_jrgba p;
    set_jrgba_from_boxcolor_index(i, &p);
    if (to16(p.red) == rgb.red && to16(p.green) == rgb.green && to16(p.blue) == rgb.blue) return i;
  }
  // Entries 1 to 15 of the kernel's table stand for palette colours 2 to 16;
  // its entry 0 has no palette colour.
  const t_qor_int table = boxcolor_rgb2index(&rgb);
  // A table result of 3 gives 4 and 15 gives 16, while 0 or less gives -1.
  return table >= 1 ? table + 1 : -1;
}

t_qor_err dictionary_appendtrect(t_dictionary *d, t_symbol *key, const t_rect *r) {
  if (!d || !key || !r) return QOR_ERR_GENERIC;
  t_atom a[4];
  atom_setfloat(&a[0], r->x);
  atom_setfloat(&a[1], r->y);
  atom_setfloat(&a[2], r->width);
  atom_setfloat(&a[3], r->height);
  return dictionary_appendatoms(d, key, 4, a);
}

t_qor_err dictionary_appendtpt(t_dictionary *d, t_symbol *key, const t_pt *p) {
  if (!d || !key || !p) return QOR_ERR_GENERIC;
  t_atom a[2];
  atom_setfloat(&a[0], p->x);
  atom_setfloat(&a[1], p->y);
  return dictionary_appendatoms(d, key, 2, a);
}

t_qor_err dictionary_appendjrgba(t_dictionary *d, t_symbol *key, const t_jrgba *c) {
  if (!d || !key || !c) return QOR_ERR_GENERIC;
  t_atom a[4];
  jrgbatoatoms(c, a);
  return dictionary_appendatoms(d, key, 4, a);
}

t_qor_err dictionary_appendrgbcolor(t_dictionary *d, t_symbol *key, const t_legacy_rgb *rgb, t_qor_int flags) {
  if (!d || !key || !rgb) return QOR_ERR_GENERIC;
  // Has room for the alpha of the float form. The count passed below must follow the same flag, or
  // an unset atom would be stored.
  t_atom a[4];
  rgbtoatoms(rgb, a, flags);
  return dictionary_appendatoms(d, key, flags & QOR_RGB_FLOATS ? 4 : 3, a);
}

t_qor_err dictionary_appendqdrect(t_dictionary *d, t_symbol *key, const t_legacy_rect *r) {
  if (!d || !key || !r) return QOR_ERR_GENERIC;
  t_atom a[4];
  atom_setlong(&a[0], r->left);
  atom_setlong(&a[1], r->top);
  atom_setlong(&a[2], r->right);
  atom_setlong(&a[3], r->bottom);
  return dictionary_appendatoms(d, key, 4, a);
}

t_qor_err dictionary_gettrect(t_dictionary *d, t_symbol *key, t_rect *r) {
  t_atom *av = nullptr;
  t_qor_err err = entry_atoms(d, key, 4, &av);
  // The look-up runs first, so its error is returned even when r is null as well.
  if (err || !r) return err ? err : QOR_ERR_GENERIC;
  r->x = atom_getfloat(&av[0]);
  r->y = atom_getfloat(&av[1]);
  r->width = atom_getfloat(&av[2]);
  r->height = atom_getfloat(&av[3]);
  return QOR_ERR_NONE;
}

t_qor_err dictionary_gettpt(t_dictionary *d, t_symbol *key, t_pt *p) {
  t_atom *av = nullptr;
  t_qor_err err = entry_atoms(d, key, 2, &av);
  if (err || !p) return err ? err : QOR_ERR_GENERIC;
  p->x = atom_getfloat(&av[0]);
  p->y = atom_getfloat(&av[1]);
  return QOR_ERR_NONE;
}

t_qor_err dictionary_getqdrect(t_dictionary *d, t_symbol *key, t_legacy_rect *r) {
  t_atom *av = nullptr;
  t_qor_err err = entry_atoms(d, key, 4, &av);
  if (err || !r) return err ? err : QOR_ERR_GENERIC;
  // Each long is narrowed to a short, so only coordinates from -32768 to 32767 come through
  // unchanged.
  r->left = (short)atom_getlong(&av[0]);
  r->top = (short)atom_getlong(&av[1]);
  r->right = (short)atom_getlong(&av[2]);
  r->bottom = (short)atom_getlong(&av[3]);
  return QOR_ERR_NONE;
}

t_qor_err dictionary_getdefjrgba(t_dictionary *d, t_symbol *key, t_jrgba *c, const t_jrgba *def) {
  if (!c) return QOR_ERR_GENERIC;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  t_qor_err err = dictionary_getatoms(d, key, &ac, &av);
  if (err) {
    // The error is returned even when the default was copied, so the caller can tell a default
    // from a stored colour. Without a default, c is left alone.
    if (def) *c = *def;
    return err;
  }
  // A short entry counts as found: its missing components come from atomstojrgba's own defaults,
  // not from def.
  atomstojrgba((long)ac, av, c);
  return QOR_ERR_NONE;
}

t_qor_err dictionary_getdefrgbcolor(t_dictionary *d, t_symbol *key, t_legacy_rgb *rgb, const t_legacy_rgb *def,
                                    t_qor_int flags) {
  if (!rgb) return QOR_ERR_GENERIC;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  t_qor_err err = dictionary_getatoms(d, key, &ac, &av);
  if (err) {
    if (def) *rgb = *def;
    return err;
  }
  // With a short entry, the components it lacks keep what rgb held before the call; def is not
  // used for them.
  atomstorgb((long)ac, av, rgb, flags);
  return QOR_ERR_NONE;
}
