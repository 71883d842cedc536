// Box fonts: name, size and face, keeping the text layout when the font
// changes, and the two global sizing settings.
#include <atomic>

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics_text.h"
#include "patcher/jbox_private.h"

namespace {

// Changes a box's font while keeping its line count and the share of the box width that its text
// takes. jbox_updatefont measures the text, stores the new font fields, refits the rectangles and
// ends in jbox_fontchanged, which checks the rectangles again, notifies and redraws. The name,
// face and size setters go through it with the other fields unchanged, while jbox_bfont writes the
// size itself.
std::atomic<double> s_fixwidthratio{1.0};
std::atomic<char> s_fixwidthonfontchange{1};

}  // namespace

double jbox_getfixwidthratio(void) { return s_fixwidthratio.load(); }
void jbox_setfixwidthratio(double ratio) { s_fixwidthratio.store(ratio); }
char jbox_getfixwidthonfontchange(void) { return s_fixwidthonfontchange.load(); }
void jbox_setfixwidthonfontchange(char on) { s_fixwidthonfontchange.store(on ? 1 : 0); }

void jbox_updatefont(t_jbox *x, t_symbol *name, double size, t_qor_int face) {
  if (!x) return;
  const jbox_symbols &s = jbox_sym();
  const bool keep = jbox_getfixwidthonfontchange() && zgetfn((t_object *)x, s.measuretext);
  t_qor_int lines = 0, plines = 0;
  double ratio = 0, pratio = 0;
  if (keep) {
    // Measuring has to come before the font fields are written, since the refit below aims for the
    // old line count and ratio.
    jbox_measuretext(x, s.patching_rect, &lines, &ratio);
    if (x->b_presentation) jbox_measuretext(x, s.presentation_rect, &plines, &pratio);
  }
  // A null name keeps the current font name; size and face are stored as given.
  if (name) x->b_fontname = name;
  x->b_fontsize = size;
  x->b_fontface = (char)face;
  if (keep) {
    jbox_fontfixwidth(x, s.patching_rect, lines, ratio);
    if (x->b_presentation) jbox_fontfixwidth(x, s.presentation_rect, plines, pratio);
  }
  jbox_fontchanged(x);
}

void jbox_fontchanged(t_jbox *x) {
  if (!x) return;
  jbox_validaterects(x);
  jbox_notice(x, jbox_sym().fontchanged);
  jbox_redraw(x);
}

// Old-format font numbers name no font here: only the size is taken.
void jbox_bfont(t_jbox *x, short size, short) {
  if (!x) return;
  if (size > 0) x->b_fontsize = size;
  object_method(x, jbox_sym().fontchanged);
}

void jbox_setfontname(t_jbox *x, t_symbol *name) {
  if (x) jbox_updatefont(x, name, x->b_fontsize, x->b_fontface);
}

void jbox_setfontface(t_jbox *x, t_qor_int face) {
  if (x) jbox_updatefont(x, x->b_fontname, x->b_fontsize, face);
}

double jbox_oldfontsize(t_symbol *fontname, double size) {
  t_jfont *f = jfont_create(fontname ? fontname->s_name : "", 0, 0, size);
  if (!f) return size;
  // A size of 12 with a height ratio of 1.25 becomes about 12.8. When no font can be made, the
  // size comes back unchanged.
  size = size * 1.333333333333 / jfont_get_heighttocharheightratio(f);
  jfont_destroy(f);
  return size;
}

// Sizes in a patcher of the old format (fileversion 0) are converted.
void jbox_setfontsize(t_jbox *x, double size) {
  if (!x) return;
  if (t_jpatcher *p = jbox_patcher(x); p && p->p_fileversion == 0) size = jbox_oldfontsize(x->b_fontname, size);
  jbox_updatefont(x, x->b_fontname, size, x->b_fontface);
}
