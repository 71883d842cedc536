// The console's line ring: lines from any thread, taken out on the main
// thread, where the console window reads them.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define CONSOLE_RING_CAPACITY 10000

// Line flags: 1 new line, 2 text, 4 end of line, 8 new line if another object.
enum {
  POSTFLAG_NEWLINE = 1,
  POSTFLAG_TEXT = 2,
  POSTFLAG_ENDLINE = 4,
  POSTFLAG_NEWLINE_IFOTHER = 8
};

typedef struct _console_ring t_console_ring;

// Appends one line to the console ring in the name of the object (kind 0
// post, 1 error, 2 warning, 3 bug). Any thread.
QOR_API void object_poststring(void *x, t_qor_int kind, t_qor_int flags, const char *text);

// The name shown for an object: its "postname" answer, else its class name;
// the empty symbol for null or for a pointer that is not a live object.
QOR_API t_symbol *postrow_refname(void *x);

// Keeps a line posted before the console exists, until it does: the ring
// holds it (the first 10,000 lines; later ones are dropped and reported).
QOR_API void prepost_new(void *x, t_qor_int kind, t_qor_int flags, const char *text);

// The one ring of the program.
QOR_API t_console_ring *console_ring_get(void);

// Stores one entry: a copy of the text without one trailing newline. A full
// ring drops the line and every later one until it has been emptied.
QOR_API void console_ring_enqueue(t_console_ring *ring, void *x, t_symbol *name, t_qor_int kind,
                                  t_qor_int flags, const char *text);
// Takes the oldest entry; 0, or -1 when empty. The text belongs to the caller
// (sysmem_freeptr). The object is the one posted (null when it was not an
// object) unless it was forgotten since. Taking the last entry after an
// overflow reports the loss.
QOR_API t_qor_err console_ring_dequeue(t_console_ring *ring, void **x, t_symbol **name, char *kind, char *flags,
                                       char **text);
// An object that is going away: its waiting entries keep their name and
// text but name no object. Cheap when it has none. The ring never reads an
// entry's object, so the object's free path must call this.
QOR_API void console_ring_forget(t_console_ring *ring, void *x);
// Entries waiting.
QOR_API t_qor_int console_ring_count(t_console_ring *ring);

// What each post calls on the posting thread once its line is in the ring:
// the console's wake-up. Null (the start): lines wait in the ring, which
// holds the first 10,000 until a console takes them.
QOR_API void console_ring_setposthook(void (*posted)(void));

// Echo of every line to standard output, on while lines have no console
// window to go to.
QOR_API void console_ring_setecho(t_qor_int on);
QOR_API t_qor_int console_ring_getecho(void);

// Preference: show the console window at start-up.
QOR_API extern char g_qor_startupwind;

QOR_END_C
