// Entry points of the older kernel interface kept so that old external
// objects still link and run: each does nothing or reports that it is no
// longer supported. Drawing entries that reached offscreen graphics worlds
// and screen devices find none on this system.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// A legacy colour: three 16-bit components.
typedef struct legacy_rgb {
  uint16_t red, green, blue;
} t_legacy_rgb;

// A point in global screen coordinates.
typedef struct legacy_point {
  short v, h;
} t_legacy_point;

// ---- Exported --------------------------------------------------------------

QOR_API void plug_setloopfun(method fn);
QOR_API void drawstr(const char *text);
QOR_API void GWorldFromPict(void *picture, void *world);
// The pixel map of an offscreen graphics world; null, as none exist here.
QOR_API void *CopyFromGWorld(void *world, void *port);
QOR_API void hilite_clearall(void);
QOR_API void hilite_settarget(void *target, void *box);
QOR_API void notify_free(void *x);
QOR_API void inspector_open(void *x);
QOR_API void *ed_new(void *owner);
QOR_API void ed_vis(void *editor);
QOR_API void ed_settext(void *editor, char **text, t_qor_int size);
QOR_API void off_tooff(void *offscreen, void *box);

// ---- Not exported ----------------------------------------------------------

QOR_API t_qor_int c_usecolor(void);
QOR_API void *GetDeviceAtPoint(t_legacy_point point);
// All three 0: no screen device answers for a point here.
QOR_API void color_getscreen(short x, short y, uint16_t *red, uint16_t *green, uint16_t *blue);

QOR_API t_qor_int patchline_color(void *line);
QOR_API void diaggrowcursor(void);
QOR_API void twogrowcursor(void);
QOR_API void fourgrowcursor(void);
QOR_API void blankcursor(void);
QOR_API void nocursor(void);
QOR_API void pencilcursor(void);
QOR_API void crosscursor(void);
QOR_API void handcursor(void);
QOR_API void editcursor(void);
QOR_API void waitcursor(void);
QOR_API void arrowcursor(void);

QOR_API void *off_new(void *box);
QOR_API void off_size(void *offscreen);
QOR_API void off_maxrect(void *offscreen);
QOR_API void off_copyrect(void *offscreen);
QOR_API void off_copy(void *offscreen);
QOR_API void off_free(void *offscreen);

QOR_API void ed_open(void *editor);
QOR_API void ed_binbuf(void *editor);
QOR_API void ed_openfile(void *editor);

// Entry index of the legacy palette.
QOR_API void patcher_getcolor(void *receiver, t_qor_int index, t_legacy_rgb *colour);
// Appends the line "#X color <colour>" to the buffer.
QOR_API void box_savecolor(struct binbuf *b, t_qor_int colour);
// The parameter path separator becomes "/" for the name "osc", else "::";
// answers it.
QOR_API const char *qor_pattr_separator(void *receiver, t_symbol *name);
// Sends the file-database switch as "int" to the thing of target.
QOR_API void qor_getenabledatabase(void *receiver, t_symbol *target);

QOR_API t_qor_int qor_buildplugin(void);
// Encodes control characters, the blank, '#', '%', '(', ')', '<', '>', '['
// to '^', '{' and above and bytes of 128 or more as "%XX" into result, which
// holds at most size bytes. -1 for a null argument or a result that does not
// fit, else 0.
QOR_API short qor_urlencode(const char *text, char *result, size_t size);
// "file:///" followed by the encoded path; the same results.
QOR_API short qor_localpath2url(const char *path, char *result, size_t size);
QOR_API void qor_savefile(void *receiver, void *patcher);
QOR_API void qor_savefileas(void *receiver, void *patcher, t_symbol *name);
QOR_API void qor_quitlow(void *receiver);
QOR_API t_qor_err patcher_boxname(void *receiver, void *box, t_symbol **name);
// The translated word "Version" into text (at least 64 bytes).
QOR_API void sysabout_getversionprefix(char *text);
// The alert of cocoa_utils_advise without a window: the button pressed.
QOR_API t_qor_int advise_guts(const char *text, const char *explanation, const char *button1,
                                const char *button2, const char *button3);
QOR_API void memwriteouch(const char *name);
QOR_API void memloadouch(const char *name);

// The legacy single-level undo object, which nothing in the system creates.
typedef void (*t_undofn)(void *owner, void *data, t_qor_int code);
typedef struct legacy_undo {
  t_symbol *name;   // the action name, or null
  t_undofn fn;      // called with 0, 1, 3, 2 to undo and 4 to forget
  void *owner;
  void *data;
  char isredo;
} t_legacy_undo;

QOR_API void noundo(void);
QOR_API t_legacy_undo *undo_new(void);
QOR_API void undo_set(t_legacy_undo *u, const char *name, t_undofn fn, void *owner, void *data);
// "Undo " or "Redo " and the action name into text of size bytes.
QOR_API void undo_setitem(t_legacy_undo *u, char *text, size_t size);
QOR_API void undo_clear(t_legacy_undo *u);
QOR_API void undo_free(t_legacy_undo *u);
QOR_API void undo_undo(t_legacy_undo *u);

QOR_END_C
