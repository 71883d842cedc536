// Legacy font numbers: the numbered fonts of older patchers mapped to font
// names and back, legacy font sizes scaled on import, and text in a legacy
// font's encoding converted to UTF-8.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// A font record: the name and the legacy number (-1 when none).
typedef struct _fontinfo {
  t_symbol *f_name;
  short f_number;
  t_qor_int f_reserved[3];
} t_fontinfo;

// The legacy font-size scale (1.0).
QOR_API extern double g_qor_importfontscale;

// Start-up: makes both tables and enters the built-in rows; runs once.
QOR_API void fontinfo_init(void);
// Enters a record in both tables; a later record for a number or a
// lower-cased name replaces the earlier one. A number outside 16 bits is
// refused (QOR_ERR_GENERIC) and changes nothing.
QOR_API t_qor_err fontinfo_add(void *ignored, t_qor_int number, t_symbol *name);
// The name of a number; "Arial" when neither the table nor the system knows it.
QOR_API t_symbol *fontinfo_getname(short number);
// The number of a name (letter case ignored); the system's number when the
// table has none.
QOR_API short fontinfo_getnumber(t_symbol *name);
// The system's name and number alone: Linux has no legacy font numbers, so
// the empty name and 0.
QOR_API t_symbol *fontinfo_getname_altura(short number);
QOR_API short fontinfo_getnumber_altura(t_symbol *name);
QOR_API t_symbol *fontinfo_lowersym(t_symbol *name);
// A legacy size times the import font scale.
QOR_API double fontinfo_getsize(short size);
// The "checkencoding" preference byte.
QOR_API char fontinfo_prefcheckencoding(void);
QOR_API void fontinfo_setprefcheckencoding(char on);

// Text encodings of legacy fonts. Linux has no script encodings: every
// font's encoding is the Roman one.
#define QOR_FONTENCODING_ROMAN 0
QOR_API t_qor_int fontinfo_getencoding(short number);
// Text in the encoding to a new NUL-terminated UTF-8 text (sysmem_freeptr).
// An encoding that cannot be converted reports "error %ld converting text"
// on the object and leaves *result null.
QOR_API t_qor_err fontinfo_convert(void *x, const char *text, long length, t_qor_int encoding, char **result);
// UTF-8 text that was read as Mac Roman, turned back into its bytes and
// converted from the encoding.
QOR_API t_qor_err fontinfo_reconvert(void *x, const char *text, long length, t_qor_int encoding, char **result);
// The same on the NUL-terminated text of a handle, replaced on success.
QOR_API t_qor_err fontinfo_reconverthandle(void *x, char **handle, t_qor_int encoding);

QOR_API t_fontinfo *fontinfo_new(void);
QOR_API void fontinfo_free(t_fontinfo *x);
QOR_API t_qor_int fontinfo_makefile(void);
QOR_API t_qor_int fontinfo_makecode(void);

QOR_END_C
