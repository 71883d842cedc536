// The "layout" class ("nobox"): one pass of laying a markup text (tags "b",
// "i", "u", "a", "font", "br", "link" and the owner's defined elements, read
// by expat) into the runs and links of a MarkupComponent's hypertext. Its
// messages are direct calls, made in this order: "setcomponent", then
// "setjustification", "setinitialfont", "setlinkstyle" and "setbgcolor",
// "initparsing", "parse" (1 parsed, 0 error).
#pragma once

#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

// Buffers of an action, a link's text and a title hold this many bytes with
// their NUL; longer content is cut at a character border.
#define QOR_LAYOUT_TEXT_BYTES 2048
// A tag name is lower-cased in a buffer of this many bytes.
#define QOR_LAYOUT_TAG_BYTES 512

typedef struct _layout t_layout;

// A font of the "font" tags' stack: the empty face, the size -1 and the
// all-zero colour inherit from the tags outside.
typedef struct _fonttag {
  t_symbol *face;
  t_qor_int size;
  t_jrgba color;
} t_fonttag;

void layout_initclass(void);
const char *layout_geterrorstring(t_layout *x);
t_qor_int layout_geterrorline(t_layout *x);
t_fonttag *layout_fonttag_new(t_symbol *face, t_qor_int size, const t_jrgba *color);
void layout_fonttag_free(t_fonttag *tag);
// "#RRGGBB" or "RRGGBB" as an opaque colour; any other length gives opaque black.
void layout_hexcolorstring2jrgba(const char *text, t_jrgba *color);

// A defined element: a tag that styles its content, a link that runs the
// template with its content in place of "%s". An object, freed with object_free.
t_object *element_new(t_symbol *name, t_symbol *action, t_qor_int link, t_qor_int bold, t_qor_int italic,
                      t_qor_int underline, const t_jrgba *color);
// Whether an action template holds nothing but text, "%%" and at most one
// "%s": the only templates element_new accepts.
bool element_template_ok(const char *action);
// The template with its first "%s" replaced by the text and "%%" by "%",
// cut to the size of the buffer.
void element_fill_template(const char *action, const char *text, char *out, size_t size);
