// The kernel's menu interface: forwards to the menu layer.
#include "ui/sysmenu.h"

#include <string.h>

#include <string>

#include "core/objects/symbol.h"
#include "core/runtime/charset_utf8.h"
#include "core/runtime/console.h"
#include "core/runtime/qelem.h"

namespace {

// At most 255 bytes are copied, since QOR_SYSMENU_TEXT_CHARS includes the NUL. A null source gives
// an empty text, and a null text is ignored.
void copy_text(char *text, const char *source) {
  if (!text) return;
  size_t n = source ? strnlen(source, QOR_SYSMENU_TEXT_CHARS - 1) : 0;
  // A text of 300 bytes stops at n = 255 with source[255] nonzero, so the bytes of a character
  // split there are taken off. A text that fits ends on its NUL and stays whole.
  if (source && source[n]) n -= charset_utf8_cut_tail((const unsigned char *)source, n);
  if (n) memcpy(text, source, n);
  text[n] = 0;
}

// The menu of the last sysmenu_track call, kept even when that call gave no function.
t_jm *s_tracked = nullptr;
t_qelem *s_trackqelem = nullptr;

}  // namespace

t_jm *sysmenu_new(short, const char *title) { return jm_new(title); }
void sysmenu_dispose(t_jm *menu) { jm_delete(menu); }
short sysmenu_getid(t_jm *menu) { return jm_getid(menu); }
void sysmenu_gettitle(t_jm *menu, char *text) { copy_text(text, jm_gettitle(menu)); }

// When the menu layer answers null, text keeps what the caller had in it, whereas sysmenu_gettitle
// writes an empty text.
void sysmenu_gettext(t_jm *menu, t_qor_int n, char *text) {
  if (const char *t = jm_gettext(menu, n)) copy_text(text, t);
}

void sysmenu_settext(t_jm *menu, t_qor_int n, const char *text) { jm_settext(menu, n, text); }
void sysmenu_setrawtext(t_jm *menu, t_qor_int n, const char *text) { jm_settext(menu, n, text); }

void sysmenu_processitemtext(t_jm *menu, t_qor_int n, const char *text) {
  std::string t = text ? text : "";
  // "-Gain" becomes " -Gain", while a single "-" passes unchanged.
  if (t.size() > 1 && t[0] == '-') t.insert(0, " ");
  if (t.empty()) t = " ";
  jm_settext(menu, n, t.c_str());
}

void sysmenu_appenditem(t_jm *menu, const char *text) {
  size_t len = text ? strlen(text) : 0;
  // A text ending in a slash and one character, such as "Open/O" (len 6, text[4] is the slash),
  // goes to the menu layer as it stands. A leading digit rules this out, so "3/4" is treated as
  // plain text.
  if (len >= 2 && text[len - 2] == '/' && !(text[0] >= '0' && text[0] <= '9')) {
    jm_appenditem(menu, text);
    return;
  }
  // The item is made empty and gets its text afterwards, so the caller's text never passes through
  // jm_appenditem on this path. An answer of 0 leaves no item to set.
  t_qor_int n = jm_appenditem(menu, "");
  if (n) sysmenu_processitemtext(menu, n, text);
}

void sysmenu_appendrawitem(t_jm *menu, const char *text) { jm_appenditem(menu, text); }

void sysmenu_insertitem(t_jm *menu, t_qor_int n, const char *text) {
  // The text goes to the place that jm_insertitem answers, not to the n asked for.
  t_qor_int made = jm_insertitem(menu, n, "");
  if (made) sysmenu_processitemtext(menu, made, text);
}

void sysmenu_appendseparator(t_jm *menu) { jm_appendseparator(menu); }
void sysmenu_deleteitem(t_jm *menu, t_qor_int n) { jm_deleteitem(menu, n); }
void sysmenu_deleteallitems(t_jm *menu) { jm_deleteallitems(menu); }

t_qor_int sysmenu_deleteitemsfrom(t_jm *menu, t_qor_int n) {
  // An n below 1 empties the menu. The loop deletes at the same n each time because later items
  // move up: with 5 items and n = 3 it deletes item 3 three times and answers 2. It relies on
  // jm_deleteitem lowering the count.
  if (n < 1) n = 1;
  while (jm_itemcount(menu) >= n) jm_deleteitem(menu, n);
  return jm_itemcount(menu);
}

t_qor_int sysmenu_itemcount(t_jm *menu) { return jm_itemcount(menu); }

namespace {
// Depth-bounded so that a menu that reaches itself through its submenus ends.
t_qor_int leaves(t_jm *menu, int depth) {
  t_qor_int total = 0;
  for (t_qor_int n = 1; n <= jm_itemcount(menu); ++n) {
    t_jm *sub = jm_getsubmenu(menu, n);
    // Two plain items and one item with a submenu of three give 5. An empty submenu adds 0, and at
    // depth 32 a submenu counts as a single leaf.
    total += sub && depth < 32 ? leaves(sub, depth + 1) : 1;
  }
  return total;
}
}  // namespace

t_qor_int sysmenu_itemsubcount(t_jm *menu) { return leaves(menu, 0); }

t_qor_int sysmenu_getsubmenu(t_jm *menu, t_qor_int n, t_jm **sub) {
  t_jm *s = jm_getsubmenu(menu, n);
  // Written without a submenu too, then as null, so the caller need not clear it first.
  if (sub) *sub = s;
  return s ? 1 : 0;
}

void sysmenu_assignsubmenu(t_jm *menu, t_qor_int n, t_jm *sub) { jm_assignsubmenu(menu, n, sub); }
void sysmenu_checkitem(t_jm *menu, t_qor_int n, t_qor_int state) { jm_checkitem(menu, n, state); }

t_qor_int sysmenu_getcheck(t_jm *menu, t_qor_int n, t_qor_int *state) {
  t_qor_int c = jm_getcheck(menu, n);
  if (state) *state = c;
  return c;
}

void sysmenu_setitem(t_jm *menu, t_qor_int n, t_qor_int state) { jm_setitem(menu, n, state); }
void sysmenu_setheader(t_jm *menu, t_qor_int n, t_qor_int state) { jm_setheader(menu, n, state); }
void sysmenu_cmdid_set(t_jm *menu, t_qor_int n, t_qor_int id) { jm_setcmdid(menu, n, id); }
// The reference belongs to the whole menu; the item number is ignored.
void sysmenu_setreference(t_jm *menu, t_qor_int, t_qor_int reference) { jm_setreference(menu, reference); }
t_qor_int sysmenu_getreference(t_jm *menu) { return jm_getreference(menu); }

namespace {
// Makes a menu bar and sets it as current when there is none, so menus and shortcuts can be added
// before any bar was set.
t_jmenubar *current_model() {
  if (!jmenubar_getcurrent()) jmenubar_setcurrent(jmenubar_new(gensym("sysmenu_menubar")));
  return jmenubar_getcurrent();
}
}  // namespace

void sysmenu_setshortcut(t_jm *, t_qor_int cmd, t_qor_int, t_qor_int kind, t_qor_int key,
                         t_qor_int modifiers, t_qor_int) {
  // The key is tied to the command in the model, not to the menu passed in. Other kinds change
  // nothing and do not make a model.
  if (kind == 1 || kind == 2) jm_setshortcut(current_model(), cmd, key, modifiers);
}

void sysmenu_insert(t_jm *menu, t_qor_int position) {
  // Tested before current_model, so a call that adds nothing does not create a model either.
  if (!menu || position == -1) return;
  t_jmenubar *bar = current_model();
  if (!bar) return;
  const char *title = jm_gettitle(menu);
  if (title && strcmp(title, "<apple>") == 0)
    bar->appmenu = menu;
  else
    jm_insertmenu(bar, menu, position);
}

void sysmenu_insertsubmenu(t_jm *) {}

// The bar set in the menu layer wins over the current model. sysmenu_clearbar leaves the current
// model alone, so a bar can still be answered after it.
t_jmenubar *sysmenu_getbar(void) { return jm_getbar() ? jm_getbar() : jmenubar_getcurrent(); }

void sysmenu_setbar(t_jmenubar *bar) {
  jmenubar_setcurrent(bar);
  jm_setbar(bar);
}

void sysmenu_clearbar(void) { jm_setbar(nullptr); }

void sysmenu_destroybar(t_jmenubar *bar) {
  if (!bar) return;
  // Taken out of the menu layer first, so that the layer does not keep a bar that is about to be
  // destroyed.
  if (jm_getbar() == bar) jm_setbar(nullptr);
  jm_destroybar(bar);
}

t_qor_int sysmenu_gethelp(void) { return -1; }
t_qor_int sysmenu_popup(t_jm *menu, t_qor_int a, t_qor_int b) { return jm_popup(menu, nullptr, a, b); }

t_qor_int sysmenu_cmdid_popup(t_jm *menu, t_qor_int a, t_qor_int b) {
  return jm_popup_command(menu, nullptr, a, b);
}

// Nothing is copied: the caller gets the same pointer back and the further arguments are not read.
void *sysmenu_copyitems(void *menu, ...) { return menu; }

void sysmenu_track(t_jm *menu, method fn) {
  s_tracked = menu;
  // The old qelem goes before a new one is made, so at most one exists. A null fn therefore ends
  // the tracking calls.
  if (s_trackqelem) {
    qelem_free(s_trackqelem);
    s_trackqelem = nullptr;
  }
  if (fn) {
    s_trackqelem = qelem_new(menu, fn);
    if (s_trackqelem) qelem_set(s_trackqelem);
  }
}

// Sets the existing qelem again, so that fn can be called once more; without a tracked function it
// does nothing.
void sysmenu_keeptracking(void) {
  if (s_trackqelem) qelem_set(s_trackqelem);
}

t_jm *sysmenu_trackedmenu(void) { return s_tracked; }

void sysmenu_init(void) {}
// Answers 0 even while sysmenu_trackedmenu has a menu to give.
t_qor_int sysmenu_trackeditem(void) { return 0; }
void sysmenu_setcmd(void) {}
void sysmenu_seticon(void) {}
void sysmenu_accessory(void) {}
t_qor_int sysmenu_systemedit(void) { return 0; }
void sysmenu_hilite(void) {}
void sysmenu_drawbar(void) {}
void sysmenu_delete(void) {}
void sysmenu_deletemh(void) {}
void *sysmenu_getnewbar(void) { return nullptr; }
void *sysmenu_menufromid(void) { return nullptr; }
void sysmenu_setmark(void) {}
t_qor_int sysmenu_getmark(void) { return 0; }
void sysmenu_appendaccessories(void) {}
t_qor_int sysmenu_getcmd(void) { return 0; }
t_qor_int sysmenu_gettrackitem(void) { return 0; }
void sysmenu_sethook(void) {}
void sysmenu_restorehook(void) {}
void sysmenu_cmdid_enable(void) {}
void sysmenu_cmdid_settext(void) {}
void sysmenu_cmdid_setcmd(void) {}
void sysmenu_cmdid_gettext(void) {}
void sysmenu_cmdid_check(void) {}
t_qor_int sysmenu_cmdid_getcheck(void) { return 0; }
void sysmenu_cmdid_delete(void) {}
void sysmenu_cmdid_seticonindex(void) {}
void sysmenu_setcmdmod(void) {}
void sysmenu_installupdatehandler(void) {}
void sysmenu_setfont(void) {}
void sysmenu_sethelptext(void) {}

void *sysmenu_getnew(void) {
  post("sysmenu_getnew: no longer supported");
  return nullptr;
}
