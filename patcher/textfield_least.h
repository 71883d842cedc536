// Least text field of a box (class "textfield" in "nobox", made with the box
// as its one argument): holds the text, the view editing it, and lays the text
// out deterministically from the box's font size. Does not draw or measure
// real fonts yet.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jbox_types.h"

QOR_BEGIN_C

struct hashtab;

typedef struct _textfield {
  t_object t_ob;
  struct hashtab *t_obex;
  t_object *t_owner;         // the box
  char *t_text;              // owned, never null once made
  t_jrgba t_textcolor;       // black
  t_jrgba t_bgcolor;         // transparent
  t_symbol *t_emptytext;
  double t_textmargins[4];   // left, top, right, bottom
  char t_dontsave;
  char t_ready;
  char t_flags[12];          // autofixwidth ... editonclick
  char t_editwhenunlocked;   // edits in an unlocked view go through the controller
  char t_isediting;
  t_object *t_editview;      // the view editing the text, or null
} t_textfield;

// Registers the class "textfield" once; later calls do nothing.
QOR_API void textfield_initclass(void);

// Layout of the stand-in: a character is 0.6 of the font size wide, a line
// 1.2 of it high, inside the margins; text wraps at blanks (or anywhere when a
// word does not fit) and at line breaks.
QOR_API void textfield_layout(t_textfield *x, double *width, double *height, t_qor_int *lines,
                              double *minwidth, double *minheight);

QOR_END_C
