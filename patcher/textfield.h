// Text field of a box (class "textfield" in "nobox", made with the box as its
// first argument and optionally a dictionary): owns the box's text in a
// growable buffer, carries the text attributes, measures the text with the
// box's font for sizing (cached) and draws it into a view.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "patcher/jbox_types.h"

QOR_BEGIN_C

struct hashtab;
typedef struct _jfont t_jfont;

typedef struct _textfield {
  t_object t_ob;
  struct hashtab *t_obex;
  t_object *t_owner;          // the box
  char *t_text;               // owned, zero-terminated, never null once made
  long t_capacity;            // usable bytes of t_text (allocated size minus 1)
  t_jrgba t_textcolor;
  double t_textmargins[4];    // left, top, right, bottom
  double t_emwidth, t_emheight;  // of the last measured font, rounded up
  t_symbol *t_emptytext;      // placeholder drawn while the text is empty
  t_object *t_editview;       // the view editing the text, or null
  // Layout cache of "getlayoutinfo": empty while t_cachedfont is null.
  t_jfont *t_cachedfont;
  long t_cachedwhitespace;
  double t_cachedwrapwidth, t_cachedwidth, t_cachedheight;
  t_qor_int t_cachedlines;
  double t_cachedminwidth, t_cachedminheight;
  char t_editwhenunlocked;
  char t_editonclick;
  char t_selectallonedit;
  char t_noactivate;
  char t_readonly;
  char t_wordwrap;
  char t_useellipsis;
  char t_autoscroll;
  char t_wantsreturn;
  char t_wantstab;
  char t_autofixwidth;
  char t_isediting;
  char t_underline;
  char t_dontsave;
  char t_visible;
  char t_ready;
  char t_justification;
  t_jrgba t_bgcolor;          // carried for the accessors; not drawn
  // The last text font made, kept while the owner's font attributes (and
  // the underline) that made it stay the same.
  t_jfont *t_font;
  t_symbol *t_fontname;
  double t_fontsize;
  char t_fontface, t_fontunderline;
  // The text laid out once in a font, measured at each wrap width, shared
  // with the text fields that show the same text in the same font; kept
  // until the text or the font differs.
  struct textfield_measure *t_measure;
} t_textfield;

// Registers the class "textfield" once; later calls do nothing.
QOR_API void textfield_initclass(void);

// Where "paint" and "newtextlayout" find the drawing context a view holds
// while its boxes paint; the view's floor sets it when its class is made
// (until then nothing is drawn).
typedef t_jgraphics *(*t_textfield_contexthook)(t_object *view);
QOR_API void textfield_setcontexthook(t_textfield_contexthook hook);

QOR_END_C
