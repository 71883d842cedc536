// The typed-text history: per category, the texts typed into boxes, newest
// first, each text once ("newobj" holds the class names typed into new object
// boxes). It is kept in "userhistory.qorpref" in the preferences folder.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct linklist;

#define USERHISTORY_FILE "userhistory.qorpref"

typedef struct _historyentry {
  t_object ob;
  t_symbol *text;
  t_symbol *kind;       // the box editor records "object"
  t_symbol *othertext;  // the empty symbol when none
  t_qor_uint date;    // seconds since 1 January 1904 (systime_seconds)
} t_historyentry;

QOR_API void historyentry_initclass(void);
QOR_API t_historyentry *historyentry_new(t_symbol *text, t_symbol *kind, t_symbol *othertext, t_qor_uint date);

// The table and the entry class, and once per run the file.
QOR_API void userhistory_init(void);
QOR_API void userhistory_restore(void);
// Writes every category's entries when there is at least one category (the
// shutdown step).
QOR_API void userhistory_save(void);
// The category's list, made and stored when it has none.
QOR_API struct linklist *userhistory_new(t_symbol *category);
// Puts a new entry with the current date at the front, removing one of the
// same text.
QOR_API void userhistory_add(t_symbol *category, t_symbol *text, t_symbol *kind, t_symbol *othertext);
QOR_API void userhistory_movetofront(struct linklist *list, t_historyentry *entry);
// The entries of the category whose text holds the text's characters in order
// (userhistory_searchtext), newest first: the
// count and two new arrays of their texts and kinds (the caller frees them).
// Nothing is handed out when nothing matches.
QOR_API void userhistory_search(t_symbol *category, const char *text, t_qor_int *count, t_symbol ***texts,
                                t_symbol ***kinds);

// Match helpers for linklist_findfirst and friends: 1 on a match.
QOR_API t_qor_int userhistory_searchforentry(t_historyentry *entry, t_historyentry *other);
QOR_API t_qor_int userhistory_matchtext(t_historyentry *entry, t_symbol *text);
QOR_API t_qor_int userhistory_searchtext(t_historyentry *entry, const char *text);

// The entry as a dictionary of "kind", "othertext" (only when not empty),
// "date" and "text", appended to the array.
QOR_API t_qor_err historyentry_appendtodictionary(t_historyentry *entry, t_object *array);

QOR_END_C
