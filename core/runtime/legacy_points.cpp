// Entry points of the older kernel interface that report or do nothing.
#include "core/runtime/legacy_points.h"

#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/binbuf.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/objects/object.h"
#include "core/runtime/ouch.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/palette.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "core/runtime/uihooks.h"

// ---- Exported --------------------------------------------------------------

void plug_setloopfun(method) { bug("plug_setloopfun: no longer supported in qor 5."); }
void drawstr(const char *) { bug("drawstr: no longer supported"); }
void GWorldFromPict(void *, void *) {}
void *CopyFromGWorld(void *, void *) { return nullptr; }
void hilite_clearall(void) {}
void hilite_settarget(void *, void *) {}
void notify_free(void *) {}
void inspector_open(void *x) { object_post(x, "inspector_open() no longer supported"); }

void *ed_new(void *) {
  error("ed_new: no longer supported");
  return nullptr;
}

void ed_vis(void *) { error("ed_vis: no longer supported"); }
void ed_settext(void *, char **, t_qor_int) { error("ed_settext: no longer supported"); }
void off_tooff(void *, void *) { bug("off_tooff: not supported"); }

// ---- Not exported ----------------------------------------------------------

t_qor_int c_usecolor(void) { return 1; }
void *GetDeviceAtPoint(t_legacy_point) { return nullptr; }

void color_getscreen(short, short, uint16_t *red, uint16_t *green, uint16_t *blue) {
  if (red) *red = 0;
  if (green) *green = 0;
  if (blue) *blue = 0;
}

// The argument is also turned into text, so QOR_NOT_SUPPORTED(nocursor) defines nocursor(void)
// reporting "nocursor: not supported". The #undef after the list lets the name return below with a
// pointer parameter.
#define QOR_NOT_SUPPORTED(name) \
  void name(void) { bug(#name ": not supported"); }
QOR_NOT_SUPPORTED(diaggrowcursor)
QOR_NOT_SUPPORTED(twogrowcursor)
QOR_NOT_SUPPORTED(fourgrowcursor)
QOR_NOT_SUPPORTED(blankcursor)
QOR_NOT_SUPPORTED(nocursor)
QOR_NOT_SUPPORTED(pencilcursor)
QOR_NOT_SUPPORTED(crosscursor)
QOR_NOT_SUPPORTED(handcursor)
QOR_NOT_SUPPORTED(editcursor)
QOR_NOT_SUPPORTED(waitcursor)
QOR_NOT_SUPPORTED(arrowcursor)
#undef QOR_NOT_SUPPORTED

t_qor_int patchline_color(void *) {
  bug("patchline_color: not supported");
  return 0;
}

void *off_new(void *) {
  bug("off_new: not supported");
  return nullptr;
}

#define QOR_NOT_SUPPORTED(name) \
  void name(void *) { bug(#name ": not supported"); }
QOR_NOT_SUPPORTED(off_size)
QOR_NOT_SUPPORTED(off_maxrect)
QOR_NOT_SUPPORTED(off_copyrect)
QOR_NOT_SUPPORTED(off_copy)
QOR_NOT_SUPPORTED(off_free)
#undef QOR_NOT_SUPPORTED

#define QOR_NEED_TO_IMPLEMENT(name) \
  void name(void *) { bug(#name ": need to implement"); }
QOR_NEED_TO_IMPLEMENT(ed_open)
QOR_NEED_TO_IMPLEMENT(ed_binbuf)
QOR_NEED_TO_IMPLEMENT(ed_openfile)
#undef QOR_NEED_TO_IMPLEMENT

void patcher_getcolor(void *, t_qor_int index, t_legacy_rgb *colour) { palette_getcolor(nullptr, index, colour); }

void box_savecolor(struct binbuf *b, t_qor_int colour) {
  t_atom line[3];
  atom_setsym(line, gensym("#X"));
  atom_setsym(line + 1, gensym("color"));
  atom_setlong(line + 2, colour);
  binbuf_insert(b, nullptr, 3, line);
}

const char *qor_pattr_separator(void *, t_symbol *name) {
  // gensym answers one symbol per spelling, so comparing pointers is enough, and a null name takes
  // the "::" branch. The call changes the separator as well as answering it.
  return qor_set_pattr_separator(name == gensym("osc") ? "/" : "::");
}

void qor_getenabledatabase(void *, t_symbol *target) { qor_reply_long(target, qor_db_enabled()); }

t_qor_int qor_buildplugin(void) { return 0; }

namespace {

bool needs_escape(unsigned char c) {
  // The range from '[' to '^' takes in the backslash and ']'; the open range from '{' takes in
  // '|', '}', '~' and 127. Characters such as '/' and ':' pass unchanged, so a path keeps its
  // separators.
  return c <= ' ' || c == '#' || c == '%' || c == '(' || c == ')' || c == '<' || c == '>' ||
         (c >= '[' && c <= '^') || c >= '{';
}

// Appends the encoded text at out[used]; false when it does not fit.
bool encode_into(const char *text, char *out, size_t size, size_t used) {
  static const char hex[] = "0123456789ABCDEF";
  // Reading through unsigned char keeps bytes of 128 and more positive; as negative values they
  // would index outside the 16 hex digits.
  for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
    size_t need = needs_escape(*p) ? 3 : 1;
    // The >= holds back one byte for the terminator: with used 0 an escape needs size 4, as 3 + 1
    // bytes are written. The caller must start with used below size, because empty text goes
    // straight to the terminator.
    if (used + need >= size) return false;
    if (need == 3) {
      out[used++] = '%';
      out[used++] = hex[*p >> 4];
      out[used++] = hex[*p & 15];
    } else {
      out[used++] = (char)*p;
    }
  }
  out[used] = 0;
  return true;
}

void send_quit(void *receiver, t_symbol *, t_qor_int, t_atom *) {
  if (receiver) typedmess((t_object *)receiver, gensym("quit"), 0, nullptr);
}

}  // namespace

short qor_urlencode(const char *text, char *result, size_t size) {
  if (!text || !result || !size) return -1;
  // "a b" becomes "a%20b", five characters, and so needs a size of at least 6. A failed
  // encode_into leaves partial text without a terminator, hence the empty string written below.
  if (encode_into(text, result, size, 0)) return 0;
  *result = 0;
  return -1;
}

short qor_localpath2url(const char *path, char *result, size_t size) {
  static const char prefix[] = "file:///";
  // sizeof prefix is 9 with its terminator, so a size of 8 is refused and 9 just holds the bare
  // prefix, the result for an empty path.
  if (!path || !result || size <= sizeof prefix - 1) return -1;
  memcpy(result, prefix, sizeof prefix);
  if (encode_into(path, result, size, sizeof prefix - 1)) return 0;
  *result = 0;
  return -1;
}

void qor_savefile(void *, void *) {}
void qor_savefileas(void *, void *, t_symbol *) {}

// The message goes out when the deferred send_quit runs, so the receiver has to stay valid until
// then; a null one is noticed there and nothing is sent.
void qor_quitlow(void *receiver) { defer_low(receiver, QOR_METHOD(send_quit), nullptr, 0, nullptr); }

t_qor_err patcher_boxname(void *, void *box, t_symbol **name) {
  if (!box || !name) return QOR_ERR_GENERIC;
  *name = object_attr_getsym(box, gensym("varname"));
  return QOR_ERR_NONE;
}

void sysabout_getversionprefix(char *text) {
  if (text) snprintf(text, 64, "%s", str_tr("Version"));
}

t_qor_int advise_guts(const char *text, const char *explanation, const char *button1, const char *button2,
                        const char *button3) {
  return qor_ui_advise(nullptr, text, explanation, button1, button2, button3);
}

void memwriteouch(const char *name) { ouchstring("Not enough memory to write %s", name ? name : ""); }
void memloadouch(const char *name) { ouchstring("Not enough memory to open %s", name ? name : ""); }

// ---- Undo ------------------------------------------------------------------

void noundo(void) {}

t_legacy_undo *undo_new(void) { return (t_legacy_undo *)sysmem_newptrclear(sizeof(t_legacy_undo)); }

// A new action starts as an undo. The previous one is overwritten without a code 4 call, so
// undo_clear comes first when its data needs releasing.
void undo_set(t_legacy_undo *u, const char *name, t_undofn fn, void *owner, void *data) {
  if (!u) return;
  u->name = name ? gensym(name) : nullptr;
  u->fn = fn;
  u->owner = owner;
  u->data = data;
  u->isredo = 0;
}

void undo_setitem(t_legacy_undo *u, char *text, size_t size) {
  if (!u || !text || !size) return;
  snprintf(text, size, "%s%s", u->isredo ? "Redo " : "Undo ", u->name ? u->name->s_name : "");
}

void undo_clear(t_legacy_undo *u) {
  if (!u) return;
  // The callback gets code 4 while owner and data are still stored; the null fn set afterwards
  // turns a later undo_undo into a no-op.
  if (u->fn) u->fn(u->owner, u->data, 4);
  u->fn = nullptr;
  u->name = nullptr;
  u->owner = u->data = nullptr;
  u->isredo = 0;
}

void undo_free(t_legacy_undo *u) { sysmem_freeptr(u); }

void undo_undo(t_legacy_undo *u) {
  if (!u || !u->fn) return;
  // The callback may set a new action on the record meanwhile.
  t_legacy_undo copy = *u;
  static const t_qor_int codes[] = {0, 1, 3, 2};
  for (t_qor_int code : codes) copy.fn(copy.owner, copy.data, code);
  // Flipped on the record, not on the copy, so undo_setitem shows "Redo " after a first run. The
  // record must therefore outlive the callbacks.
  u->isredo = !u->isredo;
}
