// The clue window, which docs/ defines: a heading and a text about what lies
// under the pointer.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Reads the clue file "qorclues.json" of the "interfaces" folder into the
// table of clues (again on each call); the first look-up reads it otherwise.
QOR_API void jclue_initclass(void);
// The clue message of a class's element: 0 with its headline and text, else
// nonzero (the out values stay as they were).
QOR_API t_qor_err jclue_getmessage(t_symbol *classname, t_symbol *element, t_symbol **headline, t_symbol **text);
// Shows the heading and the text (null: empty); which is 1 for a user text,
// 0 for a clue from the file, negative for the remembered kind.
QOR_API void jclue_writetext(t_qor_int which, const char *heading, const char *text);
QOR_API void jclue_show(void);
// The clue of a class's element in the window, when there is one.
QOR_API void jclue_writemessage(t_symbol *classname, t_symbol *element);
// Empty heading and text, of the remembered kind.
QOR_API void jclue_clear(void);
// Frees the clue window at quit: it shows nothing afterwards.
QOR_API void jclue_shutdown(void);
// What the clue window shows now (empty texts at first).
QOR_API const char *jclue_getheading(void);
QOR_API const char *jclue_gettext(void);
// 1 while a user text is shown.
QOR_API t_qor_int jclue_isusertext(void);
// The application's one clue object (class "jclue"), made on first use; its
// symbol attribute "text" follows every text written, notified to attached
// clients as "attr_modified".
QOR_API t_object *jclue_getinstance(void);

QOR_END_C
