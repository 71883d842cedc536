// Box colours and the legacy colour entry points.
#include "core/runtime/boxcolor.h"

#include "core/files/path.h"
#include "core/files/preferences_path.h"
#include "core/files/textpreferences.h"
#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"

namespace {

const char *const kFileName = "qorboxcolors.txt";

const t_legacy_rgb kDefaults[BOXCOLOR_COUNT] = {
    {0xAAAA, 0xAAAA, 0xAAAA}, {0xCCCC, 0x9C28, 0x6147}, {0xFFFF, 0xBD6F, 0x9C28}, {0xCCCC, 0x8CCC, 0x8CCC},
    {0xFFFF, 0x9C28, 0x9C28}, {0xFFFF, 0xE3D6, 0x170A}, {0x28F5, 0xCCCC, 0x8CCC}, {0x4A3D, 0x9C28, 0x6147},
    {0x6147, 0x9C28, 0x9C28}, {0x9C28, 0xB332, 0xFFFF}, {0xC28E, 0xB5C1, 0xCF5B}, {0x9999, 0x9999, 0xFFFF},
    {0x6666, 0x6666, 0xCCCC}, {0x9999, 0x6666, 0x9999}, {0xFFFF, 0x5C28, 0xAE13}, {0xFFFF, 0x8A3C, 0xD709},
};

// Starts equal to kDefaults, so colours can be read before boxcolor_init; a changed default has to
// be changed in both tables.
t_legacy_rgb s_colours[BOXCOLOR_COUNT] = {
    {0xAAAA, 0xAAAA, 0xAAAA}, {0xCCCC, 0x9C28, 0x6147}, {0xFFFF, 0xBD6F, 0x9C28}, {0xCCCC, 0x8CCC, 0x8CCC},
    {0xFFFF, 0x9C28, 0x9C28}, {0xFFFF, 0xE3D6, 0x170A}, {0x28F5, 0xCCCC, 0x8CCC}, {0x4A3D, 0x9C28, 0x6147},
    {0x6147, 0x9C28, 0x9C28}, {0x9C28, 0xB332, 0xFFFF}, {0xC28E, 0xB5C1, 0xCF5B}, {0x9999, 0x9999, 0xFFFF},
    {0x6666, 0x6666, 0xCCCC}, {0x9999, 0x6666, 0x9999}, {0xFFFF, 0x5C28, 0xAE13}, {0xFFFF, 0x8A3C, 0xD709},
};

// A line "qor boxcolor index red green blue save" taken as a colour only.
bool read_line(t_qor_int ac, const t_atom *av) {
  if (ac < 6 || atom_gettype(av) != A_SYM || atom_getsym(av) != gensym("qor") || atom_gettype(av + 1) != A_SYM ||
      atom_getsym(av + 1) != gensym("boxcolor"))
    return false;
  for (int i = 2; i < 6; ++i)
    if (atom_gettype(av + i) != A_INT) return false;
  t_legacy_rgb c = {boxcolor_component(atom_getlong(av + 3)), boxcolor_component(atom_getlong(av + 4)),
                    boxcolor_component(atom_getlong(av + 5))};
  // Save is 0, or loading would write the file again for each line. An index out of range is
  // ignored by boxcolor_setcolor, and the line still counts as read.
  boxcolor_setcolor(atom_getlong(av + 2), &c, 0);
  return true;
}

}  // namespace

uint16_t boxcolor_component(t_qor_int value) {
  if (value < 0) value = 0;
  if (value > 255) value = 255;
  // The 8-bit value becomes the high byte and the low byte is 0: 255 gives 0xFF00, not 0xFFFF, and
  // 300 is first cut to 255.
  return (uint16_t)(value << 8);
}

void boxcolor_reset(void) {
  for (int i = 0; i < BOXCOLOR_COUNT; ++i) s_colours[i] = kDefaults[i];
}

void boxcolor_init(void) {
  short folder = 0;
  if (preferences_path("", 0, &folder) || !path_exists(folder, kFileName)) return;
  t_binbuf *b = binbuf_new();
  if (!b) return;
  if (!binbuf_read(b, kFileName, folder, 0)) {
    t_qor_int tp = 0, vp = 0, n = 0;
    t_atom line[8];
    bool warned = false;
    t_atom a;
    bool end = false;
    while (!end) {
      // Running out of atoms ends the loop but still passes through the line check once, so a last
      // line without a semicolon is read too.
      end = binbuf_getatom(b, &tp, &vp, &a) != 0;
      if (!end && a.a_type != A_SEMI) {
        // Atoms past the eighth are counted but not stored. A line of ten reaches the check with n
        // at 10 and is refused, without writing past the array.
        if (n < 8) line[n] = a;
        ++n;
        continue;
      }
      if (n && !(n <= 8 && read_line(n, line)) && !warned) {
        warn("%s: only box colour lines are read; other lines are ignored", kFileName);
        warned = true;
      }
      n = 0;
    }
  }
  object_free(b);
}

void boxcolor_setcolor(t_qor_int index, const t_legacy_rgb *colour, t_qor_int save) {
  // Index 0 can be read and saved but not set, so it keeps its default.
  if (!colour || index < 1 || index >= BOXCOLOR_COUNT) return;
  s_colours[index] = *colour;
  if (save) boxcolor_saveprefs();
}

void boxcolor_saveprefs(void) {
  short folder = 0;
  if (preferences_path("", 1, &folder)) return;
  t_binbuf *b = textpreferences_open();
  if (!b) return;
  // Only the high byte of each component is saved. The default 0x9C28 is written as 156 and comes
  // back as 0x9C00, so a colour loaded from the file need not equal the one it was saved from.
  for (t_qor_int i = 0; i < BOXCOLOR_COUNT; ++i)
    textpreferences_add(b, "slllll", gensym("boxcolor"), i, (t_qor_int)(s_colours[i].red >> 8),
                        (t_qor_int)(s_colours[i].green >> 8), (t_qor_int)(s_colours[i].blue >> 8),
                        (t_qor_int)0);
  textpreferences_close(b, kFileName, folder);
}

t_qor_int boxcolor_rgb2index(const t_legacy_rgb *colour) {
  if (!colour) return -1;
  // The match is exact in all 16 bits, and the first of equal entries wins.
  for (t_qor_int i = 0; i < BOXCOLOR_COUNT; ++i)
    if (s_colours[i].red == colour->red && s_colours[i].green == colour->green && s_colours[i].blue == colour->blue)
      return i;
  return -1;
}

void box_getcolor(void *, t_qor_int index, t_legacy_rgb *colour) {
  bug("box_getcolor: we need a simple way to do this.");
  // An index out of range leaves the caller's colour as it was.
  if (colour && index >= 0 && index < BOXCOLOR_COUNT) *colour = s_colours[index];
}

t_qor_int usecolor(void) { return 1; }
void colorinfo(void *) { bug("colorinfo: not supported"); }
void backcolor(t_qor_int) { bug("backcolor: not supported"); }
void forecolor(t_qor_int) { bug("forecolor: not supported"); }
void box_color(void *) { bug("box_color: not supported"); }
