// Colour records, their atoms and attributes, and the toolkit's 8-bit colours.
#include <math.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/symbol.h"
#include "core/runtime/palette.h"
#include "graphics/jgraphics_private.h"
#include "patcher/jbox.h"

namespace {

juce::uint8 channel(double v) {
  if (!(v > 0)) return 0;  // below 0, and not a number
  if (v > 1) return 255;
  return (juce::uint8)nearbyint(v * 255.0);  // ties to even
}

// Both comparisons are false for a NaN, so it comes back unchanged, whereas channel turns it into
// 0.
double clip(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

}  // namespace

juce::Colour juce_color_from_doubles(double red, double green, double blue, double alpha) {
  return juce::Colour(channel(red), channel(green), channel(blue), channel(alpha));
}

juce::Colour juce_color_from_jrgba(const t_jrgba *c) {
  return c ? juce_color_from_doubles(c->red, c->green, c->blue, c->alpha) : juce::Colour();
}

t_jrgba jrgba_from_juce_color(const juce::Colour &colour) {
  // This is 1/255. Byte 51 becomes about 0.2, and channel's rounding brings it back to 51.
  const double k = 0.00392156862745098;
  return {colour.getRed() * k, colour.getGreen() * k, colour.getBlue() * k, colour.getAlpha() * k};
}

juce::Colour object_attr_juce_color(t_object *x, t_symbol *name) {
  t_jrgba c = {0, 0, 0, 0};
  double v[4];
  // Anything other than four values leaves c at transparent black; a partial colour is not used.
  if (object_attr_getdouble_array(x, name, 4, v) == 4) c = {v[0], v[1], v[2], v[3]};
  return juce_color_from_jrgba(&c);
}

t_jrgba *jrgba_set(t_jrgba *c, double red, double green, double blue, double alpha) {
  if (c) *c = {red, green, blue, alpha};
  return c;
}

t_jrgba *jrgba_copy(t_jrgba *dst, const t_jrgba *src) {
  if (dst && src) *dst = *src;
  return dst;
}

t_qor_int jrgba_compare(const t_jrgba *a, const t_jrgba *b) {
  // Equality is exact, with no tolerance, and a null on either side gives 0, even when both are
  // null.
  return a && b && a->red == b->red && a->green == b->green && a->blue == b->blue && a->alpha == b->alpha ? 1 : 0;
}

t_jrgba *jgraphics_clip_rgba(t_jrgba *c) {
  if (c) *c = {clip(c->red), clip(c->green), clip(c->blue), clip(c->alpha)};
  return c;
}

t_qor_err atoms_to_jrgba(t_qor_int ac, t_atom *av, t_jrgba *c) {
  if (ac < 3 || !av || !c) return QOR_ERR_GENERIC;
  *c = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), ac > 3 ? atom_getfloat(av + 3) : 1.0};
  return QOR_ERR_NONE;
}

void jrgba_to_atoms(const t_jrgba *c, t_atom *av) {
  if (!c || !av) return;
  atom_setfloat(av, c->red);
  atom_setfloat(av + 1, c->green);
  atom_setfloat(av + 2, c->blue);
  atom_setfloat(av + 3, c->alpha);
}

t_qor_err object_attr_setjrgba(void *x, t_symbol *s, const t_jrgba *c) {
  if (!c) return QOR_ERR_INVALID_PTR;
  double v[4] = {c->red, c->green, c->blue, c->alpha};
  return object_attr_setdouble_array(x, s, 4, v);
}

t_qor_err object_attr_getjrgba(void *x, t_symbol *s, t_jrgba *c) {
  if (!c) return 1;
  double v[4];
  t_qor_int n = object_attr_getdouble_array(x, s, 4, v);
  double *out[4] = {&c->red, &c->green, &c->blue, &c->alpha};
  // Only the channels that were read are overwritten. With two values, red and green change, blue
  // and alpha keep what the caller had, and the result is still 0.
  for (t_qor_int i = 0; i < n && i < 4; ++i) *out[i] = v[i];
  if (n == 3) c->alpha = 1;
  return n >= 1 ? 0 : 1;
}

t_qor_err jgraphics_attr_setrgba(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  if (!x || !attr) return QOR_ERR_NONE;
  t_qor_int offset = attr_offset_getoffset(attr);
  // An attribute without a positive offset has no place in the object to write to, so the call
  // ends quietly. Otherwise the offset must lead to four consecutive doubles.
  if (offset <= 0) return QOR_ERR_NONE;
  double *rgba = (double *)((char *)x + offset);
  // Missing atoms fall back to opaque black: the two atoms 0.2 and 0.4 store 0.2, 0.4, 0, 1.
  for (int i = 0; i < 4; ++i) rgba[i] = av && i < ac ? atom_getfloat(av + i) : (i == 3 ? 1.0 : 0.0);
  return QOR_ERR_NONE;
}

t_qor_err jgraphics_attr_setrgb_alias(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  t_atom rgba[4];
  // Atoms are read as whole numbers, so 51 gives 0.2, and 300 is clipped to 1. A fourth atom is
  // ignored, as alpha is fixed at 1 below.
  for (int i = 0; i < 3; ++i) atom_setfloat(rgba + i, clip(av && i < ac ? atom_getlong(av + i) / 255.0 : 0.0));
  atom_setfloat(rgba + 3, 1.0);
  t_symbol *alias = attr ? object_attr_getsym(attr, gensym("alias")) : nullptr;
  if (alias && alias != gensym("attrname") && alias != gensym("")) return object_attr_setvalueof(x, alias, 4, rgba);
  jgraphics_attr_setrgba(x, attr, 4, rgba);
  return QOR_ERR_NONE;
}

void jbox_palettecolor(t_qor_int index, t_jrgba *c) {
  static const unsigned char k_palette[16][3] = {
      {255, 255, 255}, {204, 156, 97}, {255, 189, 156}, {204, 140, 140}, {255, 156, 156}, {255, 227, 23},
      {40, 204, 140},  {74, 156, 97},  {97, 156, 156},  {156, 179, 255}, {194, 181, 207}, {153, 153, 255},
      {102, 102, 204}, {153, 102, 153}, {255, 92, 174}, {255, 138, 215}};
  if (!c) return;
  // This must precede the table lookup; an index outside 0..15 falls back to entry 0, white.
  if (index < 0 || index > 15) index = 0;
  c->red = k_palette[index][0] / 255.0;
  c->green = k_palette[index][1] / 255.0;
  c->blue = k_palette[index][2] / 255.0;
  c->alpha = 1.0;
}

void set_jrgba_from_boxcolor_index(t_qor_int index, t_jrgba *c) {
  // Box colours count from 1: index 2 reads entry 1 (204, 156, 97), while 0 and 17 both give entry
  // 0.
  jbox_palettecolor(index >= 1 && index <= 16 ? index - 1 : 0, c);
}

void set_jrgba_from_palette_index(t_qor_int index, t_jrgba *c) {
  if (!c) return;
  t_legacy_rgb rgb = {0, 0, 0};
  palette_getcolor(nullptr, index, &rgb);
  // The palette's channels are 16-bit, so 65535 maps to 1.0.
  c->red = rgb.red / 65535.0;
  c->green = rgb.green / 65535.0;
  c->blue = rgb.blue / 65535.0;
  c->alpha = 1.0;
}
