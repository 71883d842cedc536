// Fonts, the font state of a context, box fonts and text layouts.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

// Ascent, descent, height (the toolkit font height) and two advances that
// are always 0.
typedef struct _jfont_extents {
  double ascent, descent, height, maxxadvance, maxyadvance;
} t_jfont_extents;

// Text layout flags: one line without wrapping; an ellipsis on a cut line
// (with the first flag only).
enum e_jtextlayout_flags { JTEXTLAYOUT_ONELINE = 1, JTEXTLAYOUT_ELLIPSIS = 2 };
// Justification bits of jtextlayout_set.
enum e_jtextlayout_justification {
  JTEXTLAYOUT_LEFT = 1,
  JTEXTLAYOUT_RIGHT = 2,
  JTEXTLAYOUT_HCENTRED = 4,
  JTEXTLAYOUT_TOP = 8,
  JTEXTLAYOUT_BOTTOM = 16,
  JTEXTLAYOUT_VCENTRED = 32,
  JTEXTLAYOUT_HJUSTIFIED = 64
};

// ---- Fonts (1 reference at creation) -------------------------------------------------
QOR_API t_jfont *jfont_create(const char *name, t_qor_int slant, t_qor_int weight, double size);
QOR_API t_jfont *jfont_create_from_qorfont(short number, short size);
QOR_API t_jfont *jfont_reference(t_jfont *f);  // f is required
// f is required; answers none once the last reference went, else f.
QOR_API t_jfont *jfont_destroy(t_jfont *f);
QOR_API t_qor_int jfont_isequalto(t_jfont *a, t_jfont *b);
QOR_API void jfont_set_underline(t_jfont *f, char flag);
QOR_API void jfont_set_font_size(t_jfont *f, double size);
QOR_API void jfont_extents(t_jfont *f, t_jfont_extents *extents);
QOR_API void jfont_get_em_dimensions(t_jfont *f, double *width, double *height);
QOR_API void jfont_text_measure(t_jfont *f, const char *utf8, double *width, double *height);
QOR_API void jfont_text_measuretext_wrapped(t_jfont *f, const char *utf8, double wrapwidth,
                                            t_qor_int includewhitespace, double *width, double *height,
                                            t_qor_int *numlines);
QOR_API double jfont_get_heighttocharheightratio(t_jfont *f);
QOR_API t_qor_int jfont_isfixedwidth(const char *name);
QOR_API double jgraphics_getfontscale(void);

// ---- Font names ---------------------------------------------------------------------
QOR_API void jfont_copy_juce_default_fontname(char *buffer, size_t size);
// With no buffer, remembers the current default name.
QOR_API void jfont_copy_juce_platform_fontname(char *buffer, size_t size);
QOR_API void jfont_set_juce_fallback_fontname(const char *name);
QOR_API void jfont_set_juce_default_fontname(const char *name);
QOR_API const char *jfont_get_default_fixedwidth_name(void);
// names: a new array (sysmem_freeptr) of the installed families.
QOR_API t_qor_err jfont_getfontlist(t_qor_int *count, t_symbol ***names);
QOR_API t_qor_int jgraphics_fontname_hasglyph(const char *name);

// ---- Text rendering switches (stored; the renderer has no native text) ----------------
QOR_API void jgraphics_setnativetextrendering(t_qor_int flag);
QOR_API t_qor_int jgraphics_getnativetextrendering(void);
QOR_API void jgraphics_setnativetextrenderingtotransparentimages(t_qor_int flag);
QOR_API t_qor_int jgraphics_getnativetextrenderingtotransparentimages(void);
QOR_API void jgraphics_setmaxcharheightforsubpixelantialiasing(float height);
QOR_API float jgraphics_getmaxcharheightforsubpixelantialiasing(void);
QOR_API t_qor_int jgraphics_system_canantialiastexttotransparentbg(void);

// ---- Font state of a context ---------------------------------------------------------
QOR_API void jgraphics_select_jfont(t_jgraphics *g, t_jfont *f);
QOR_API void jgraphics_select_font_face(t_jgraphics *g, const char *name, t_qor_int slant, t_qor_int weight);
QOR_API void jgraphics_set_font_size(t_jgraphics *g, double size);
QOR_API void jgraphics_set_underline(t_jgraphics *g, char flag);
QOR_API void jgraphics_font_extents(t_jgraphics *g, t_jfont_extents *extents);
QOR_API void jgraphics_text_measure(t_jgraphics *g, const char *utf8, double *width, double *height);
QOR_API void jgraphics_text_measuretext_wrapped(t_jgraphics *g, const char *utf8, double wrapwidth,
                                                t_qor_int includewhitespace, double *width, double *height,
                                                t_qor_int *numlines);
QOR_API void jgraphics_show_text(t_jgraphics *g, const char *utf8);
QOR_API void jgraphics_text_path(t_jgraphics *g, const char *utf8);

// ---- Box fonts (the box's "fontface": 0 regular, 1 bold, 2 italic, 3 both) ----------------
QOR_API t_qor_int jbox_fontface_to_weight_slant(t_object *box, t_qor_int *weight, t_qor_int *slant);
QOR_API t_qor_int jbox_get_font_weight(t_object *box);
QOR_API t_qor_int jbox_get_font_slant(t_object *box);
QOR_API t_jfont *jbox_createfont(t_object *box);

// ---- Text layouts -----------------------------------------------------------------------
QOR_API t_jtextlayout *jtextlayout_create(void);
QOR_API t_jtextlayout *jtextlayout_withbgcolor(t_jgraphics *g, const t_jrgba *bgcolor);
QOR_API void jtextlayout_destroy(t_jtextlayout *layout);
QOR_API void jtextlayout_set(t_jtextlayout *layout, const char *utf8, t_jfont *f, double x, double y, double width,
                             double height, t_qor_int justification, t_qor_int flags);
QOR_API void jtextlayout_settextcolor(t_jtextlayout *layout, const t_jrgba *c);
QOR_API void jtextlayout_draw(t_jtextlayout *layout, t_jgraphics *g);
QOR_API void jtextlayout_measuretext(t_jtextlayout *layout, t_qor_int start, t_qor_int count,
                                     t_qor_int includewhitespace, double *width, double *height,
                                     t_qor_int *numlines);
QOR_API t_qor_int jtextlayout_getnumchars(t_jtextlayout *layout);
QOR_API t_qor_err jtextlayout_getchar(t_jtextlayout *layout, t_qor_int index, t_qor_int *character);
QOR_API t_qor_err jtextlayout_getcharbox(t_jtextlayout *layout, t_qor_int index, t_rect *rect);

// ---- Wrapped-text measures ----------------------------------------------------------
// A text laid out once in a font, then measured wrapped at any width in one
// pass over its glyphs: the answers of jfont_text_measuretext_wrapped. Keep
// one while the text and the font stay the same.
typedef struct _jtextmeasure t_jtextmeasure;
QOR_API t_jtextmeasure *jtextmeasure_create(t_jfont *f, const char *utf8);
QOR_API void jtextmeasure_destroy(t_jtextmeasure *m);
QOR_API void jtextmeasure_wrapped(t_jtextmeasure *m, double wrapwidth, t_qor_int includewhitespace, double *width,
                                  double *height, t_qor_int *numlines);

QOR_END_C
