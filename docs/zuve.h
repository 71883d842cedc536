// The web view box "zuve" (also made as "jweb"): its record, its history of
// visited pages and the program links of its pages.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jbox.h"

QOR_BEGIN_C

// One visited page (class "zuve_history" in "nobox").
typedef struct _zuve_history {
  t_object ob;
  t_symbol *url;
  t_symbol *title;
  t_qor_int views;
  t_qor_uint last_access;  // seconds since 1 January 1904
} t_zuve_history;

struct zuve_history_lists;  // the visited list and the back and forward stack

typedef struct _zuve {
  t_jbox box;
  void *outlet;
  t_symbol *url;
  t_symbol *shownurl;
  t_symbol *title;
  void *views;  // the box's web components, one per patcher view
  char action;
  char scrollbars, res_report, autosize;
  double margins[2];
  struct zuve_history_lists *history;
  t_qor_int position;  // index into the stack of the page shown; 0 is the newest
  char pushflag;
  t_symbol *prevurl, *prevtitle, *pendingurl;
  t_qor_int patcher_title;
  t_symbol *patcher_title_prefix;
  char enablefind;
  t_object *findview;
  char *findtext;
} t_zuve;

// The box classes "zuve" and "jweb" and the history entry class; later
// calls do nothing.
QOR_API void zuve_initclass(void);
// The history entry class; later calls do nothing.
QOR_API void zuve_history_initclass(void);
// Records a visit. The text (a buffer of at least size bytes) gets a final
// "/" when it has fewer than three "/". Answers the entry, or null.
QOR_API t_zuve_history *zuve_history_add(t_zuve *x, char *url, size_t size, t_symbol *title);
QOR_API void zuve_history_pushtostack(t_zuve *x, t_zuve_history *entry);
QOR_API t_symbol *zuve_history_back(t_zuve *x);
QOR_API t_symbol *zuve_history_forward(t_zuve *x);
QOR_API void zuve_history_canback(t_zuve *x, char *answer);
QOR_API void zuve_history_canforward(t_zuve *x, char *answer);
QOR_API void zuve_history_get(t_zuve *x);
QOR_API void zuve_history_write(t_zuve *x, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void zuve_history_read(t_zuve *x, t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void zuve_history_free(t_zuve *x);
// The folder history files go to: $XDG_DATA_HOME/Qor (~/.local/share/Qor),
// made when missing; 0 on failure.
QOR_API short zuve_history_getpath(void);
// The visited list's size and its entry at an index (0 is the most recent).
QOR_API t_qor_int zuve_history_count(t_zuve *x);
QOR_API t_zuve_history *zuve_history_entry(t_zuve *x, t_qor_int index);
// The stack's size and its URL at an index (0 is the newest).
QOR_API t_qor_int zuve_history_stacksize(t_zuve *x);
QOR_API t_symbol *zuve_history_stackurl(t_zuve *x, t_qor_int index);

// A piece of a program link as an atom: the empty symbol, a long, a float
// or a symbol.
QOR_API void zuve_make_atom(const char *piece, t_atom *a);
// Splits a link text at its unescaped "/" and resolves each piece's percent
// escapes. Answers the number of atoms (at most max) stored in av.
QOR_API t_qor_int zuve_link_atoms(const char *text, t_qor_int max, t_atom *av);
// A program link from the box's page: kind 0 for "qor:", 1 for
// "qormessage:"; origin is the URL of the page that asked for it. "qor:"
// links run only from the application's own pages and only for the
// selectors those pages use; others are refused with a console line.
QOR_API void zuve_qorurlcallback(t_zuve *x, t_qor_int kind, const char *text, const char *origin);
// 1 when a "qor:" link with the selector may run from the page at the URL.
QOR_API t_qor_int zuve_link_allowed(t_symbol *pageurl, const char *selector);

QOR_END_C
