// The clue texts: a heading and a text about what lies under the pointer,
// remembered here and shown by the clue window, which docs/ defines and
// reaches through the hook table below.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// What the clue window does with the texts. Unfilled, the texts are only
// remembered, "showclue" and the instance do nothing.
typedef struct _qor_cluehooks {
  // After each write, with the remembered flag and texts.
  void (*written)(t_qor_int usertext, const char *heading, const char *text);
  void (*show)(void);
  // The window object, made when missing.
  t_object *(*instance)(void);
  void (*shutdown)(void);
} t_qor_cluehooks;

// Copies the table (null: unfilled again).
QOR_API void qor_setcluehooks(const t_qor_cluehooks *hooks);

// Reads the clue file "qorclues.json" of the "interfaces" folder into the
// table of clues (again on each call); the first look-up reads it otherwise.
QOR_API void jclue_parsejsonstrings(void);
// The clue message of a class's element: 0 with its headline and text, else
// nonzero (the out values stay as they were).
QOR_API t_qor_err jclue_getmessage(t_symbol *classname, t_symbol *element, t_symbol **headline, t_symbol **text);
// Shows the heading and the text (null: empty); which is 1 for a user text,
// 0 for a clue from the file, negative for the remembered kind.
QOR_API void jclue_writetext(t_qor_int which, const char *heading, const char *text);
// Opens the clue window ("showclue").
QOR_API void jclue_show(void);
// The clue window object (its "headline" and "text" attributes notify
// "attr_modified" to attached clients), made when missing; null without one.
QOR_API t_object *jclue_getinstance(void);
// The clue of a class's element in the window, when there is one.
QOR_API void jclue_writemessage(t_symbol *classname, t_symbol *element);
// Empty heading and text, of the remembered kind.
QOR_API void jclue_clear(void);
// Frees the clue window at quit.
QOR_API void jclue_shutdown(void);
// What the clue window shows now (empty texts at first).
QOR_API const char *jclue_getheading(void);
QOR_API const char *jclue_gettext(void);
// 1 while a user text is shown.
QOR_API t_qor_int jclue_isusertext(void);

QOR_END_C
