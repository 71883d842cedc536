// The close road of a window with its save prompt, "closeall", the save
// messages and "savewindow".
#include <stdio.h>
#include <string.h>

#include <vector>

#include "core/files/documents_least.h"
#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/files/qor_startup_least.h"
#include "core/objects/attr_typed.h"
#include "core/objects/binbuf.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/ouch.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "ui/jwind_private.h"
#include "ui/qor_toplevelwindow.h"
#include "patcher/ui_services.h"
#include "ui/window_events.h"

using qor_ui::QorTopLevelWindow;

namespace {

// Decides whether a window may go and gets its document written on the way. jwind_close puts its
// questions to the owner, prompts for unsaved changes, saves through jwind_save, closes dirty
// dependents and leaves the closing itself to the owner's "close" method. jwind_closeall runs the
// same road over the desktop and stops at the first window that stays. jwind_save turns to
// jwind_saveas when it has no usable path or the write fails, and both write through the owner's
// "saveto". jwind_savewindow writes the window's state as the script lines that the "window"
// message reads back.
t_symbol *sym(const char *s) { return gensym(s); }
QorTopLevelWindow *win(t_jwind *x) { return x ? (QorTopLevelWindow *)x->w_window : nullptr; }
bool has(t_object *o, const char *m) { return o && zgetfn(o, sym(m)); }

// A patcher view writes a document only through an owner that does.
bool writes_no_document(t_object *owner) {
  // An owner of another class is taken to write its own documents. For a patcherview the question
  // passes on to the view's owner, and has() answers false for null, so a view without an owner
  // counts as writing nothing.
  if (object_classname(owner) != sym("patcherview")) return false;
  auto *o = (t_object *)object_attr_getobj(owner, sym("owner"));
  return !has(o, "saveto");
}
// A missing owner or method answers 0, so optional questions such as "forbidclose" default to no.
t_qor_int ask(t_object *o, const char *m) { return has(o, m) ? (t_qor_int)(intptr_t)object_method(o, sym(m)) : 0; }

// The window objects of the desktop from the last top-level window to the
// first, held so that windows closed on the way drop out.
std::vector<juce::Component::SafePointer<QorTopLevelWindow>> snapshot_last_first() {
  // A SafePointer turns null when its component is deleted, so every user of this list must test
  // an entry before reading it.
  std::vector<juce::Component::SafePointer<QorTopLevelWindow>> list;
  for (int i = juce::TopLevelWindow::getNumTopLevelWindows() - 1; i >= 0; i--)
    if (auto *w = dynamic_cast<QorTopLevelWindow *>(juce::TopLevelWindow::getTopLevelWindow(i)))
      if (w->windowObject) list.emplace_back(w);
  return list;
}

// Takes the first non-empty of "filename" and "name", then "title" even when empty. The result is
// never null, so the prompt can read s_name without a test.
t_symbol *document_name(t_object *owner) {
  for (const char *n : {"filename", "name"}) {
    t_symbol *s = object_attr_getsym(owner, sym(n));
    if (s && *s->s_name) return s;
  }
  t_symbol *s = object_attr_getsym(owner, sym("title"));
  return s ? s : gensym("");
}

t_object *patcher_of_owner(t_object *owner) {
  return owner && object_classname(owner) == sym("patcherview") ? patcherview_get_patcher(owner) : nullptr;
}

// Dirty windows of subpatchers of this window's patcher close first.
bool close_dependents(t_jwind *x) {
  t_object *mine = patcher_of_owner(x->w_owner);
  if (!mine) return true;
  for (auto &w : snapshot_last_first()) {
    if (!w || w->windowObject == x) continue;
    t_jwind *other = w->windowObject;
    if (!other->w_owner || !object_attr_getchar(other->w_owner, sym("dirty"))) continue;
    // The climb starts at the other window's own patcher, so a second view of the same patcher
    // matches too. For a grandchild the steps are child, parent, mine, and the third one matches.
    for (t_object *p = patcher_of_owner(other->w_owner); p; p = jpatcher_get_parentpatcher(p)) {
      if (p != mine) continue;
      // This is the full close with its own prompt and its own dependents. A -1 from deep in the
      // chain therefore travels up and keeps the first window open.
      if (jwind_close(other, nullptr, 0, nullptr) == -1) return false;
      break;
    }
  }
  return true;
}

// The flag goes back to 0 together with the refusal, so it does not carry over into the next
// close.
t_qor_int refuse() {
  g_qor_windnocancel = 0;
  return -1;
}

}  // namespace

t_qor_int jwind_close(t_jwind *x, t_symbol *, long, t_atom *) {
  QorTopLevelWindow *w = win(x);
  if (w && w->isCurrentlyBlockedByAnotherModalComponent()) {
    g_qor_windnocancel = 0;
    // The modal component is told of the attempt, as JUCE does for a click on a blocked window,
    // and this window stays.
    if (juce::Component *modal = juce::Component::getCurrentlyModalComponent()) modal->inputAttemptWhenModal();
    return -1;
  }
  t_object *owner = x->w_owner;
  // While w_refcount is not 0 the window is only hidden and unsaved changes are not asked about.
  // The answer is still 0, so jwind_closeall goes on. An owner answering nonzero to
  // "refcountoverride" skips this and takes the full road.
  if (!ask(owner, "refcountoverride") && x->w_refcount) {
    if (w) {
      if (has(owner, "hidewindow")) object_method(owner, sym("hidewindow"));
      else w->makeInvisible(false);
    }
    g_qor_windnocancel = 0;
    return 0;
  }
  // Asked before the save prompt, so that nobody is asked to save for a window that stays anyway.
  if (ask(owner, "forbidclose")) return refuse();
  bool cleared = false;  // "Don't Save" cleared dirty: restored when the close is refused
  bool dependents = owner != nullptr;
  if (owner && object_attr_getchar(owner, sym("dirty"))) {
    if (w) w->toFront(true);
    char prompt[1024];
    snprintf(prompt, sizeof prompt, "Save changes to %s before closing?", document_name(owner)->s_name);
    // The owner may settle the matter through code: 4 refuses, 2 clears dirty and closes, 3 closes
    // with dirty left set. 2 and 3 also skip the dependents. Any other value, including the 0 left
    // when there is no "okclose", leads to the alert.
    short code = 0;
    if (has(owner, "okclose")) object_method(owner, sym("okclose"), prompt, &code);
    if (code == 4) return refuse();
    if (code == 2) object_attr_setchar(owner, sym("dirty"), 0);
    if (code == 2 || code == 3) {
      dependents = false;
    } else {
      // Answer 1 saves and 2 gives up the changes. The flag is cleared only after the alert
      // returns, so it still holds while the alert runs.
      const t_qor_int answer = wind_advise((t_object *)x, "%s", prompt);
      g_qor_windnocancel = 0;
      if (answer != 1 && answer != 2) return -1;  // Cancel, or the alert ended unanswered
      if (answer == 2) {
        object_attr_setchar(owner, sym("dirty"), 0);
        cleared = true;
      } else if (jwind_save(x)) {
        return -1;
      }
    }
  }
  // Dependents come after this window's own answer. When one of them refuses, a dirty mark given
  // up above is set again, so the next close asks once more.
  if (dependents && !close_dependents(x)) {
    if (cleared) object_attr_setchar(owner, sym("dirty"), 1);
    return -1;
  }
  // The owner may take the window and its object away here, so nothing below reads x or w.
  if (owner) object_method(owner, sym("close"));
  g_qor_windnocancel = 0;
  return 0;
}

void *jwind_closeall(t_qor_int) {
  // The first pass closes windows that have a close box, the second whatever is left. Each pass
  // takes a new snapshot.
  for (int pass = 0; pass < 2; pass++)
    for (auto &w : snapshot_last_first()) {
      if (!w) continue;
      t_jwind *x = w->windowObject;
      if (pass == 0 && !object_attr_getchar(x, sym("hasclose"))) continue;
      if (jwind_close(x, nullptr, 0, nullptr)) return (void *)(intptr_t)-1;
      // Events left by this close are handled before the next window is asked.
      qor_ui::dispatchPendingWindowEvents();
    }
  return nullptr;
}

t_qor_int jwind_save(t_jwind *x) {
  t_object *owner = x->w_owner;
  if (!owner) return -1;
  if (has(owner, "rawsave")) {
    // The owner reports through handled whether it did the save itself. While that stays 0 its
    // result is ignored and the usual road follows.
    t_qor_int handled = 0;
    t_qor_int r = (t_qor_int)(intptr_t)object_method(owner, sym("rawsave"), &handled);
    if (handled) return r;
  }
  // Patcher files are not saved; a view saves only what its owner writes.
  if (writes_no_document(owner)) {
    error("this edition does not save patcher files");
    return -1;
  }
  t_symbol *name = object_attr_getsym(owner, sym("filepath"));
  t_qor_int fromsave = 0;
  if (!name || !*name->s_name) {
    // The second choice of path is marked by fromsave, which "saveto" gets as its last argument.
    // jwind_saveas passes 0 there.
    name = object_attr_getsym(owner, sym("savefilepath"));
    fromsave = 1;
  }
  if (name && *name->s_name) {
    short path = 0;
    char file[QOR_PATH_CHARS] = "";
    // A path that does not resolve, an empty file name and a nonzero "saveto" all fall through to
    // the dialog below.
    if (!path_frompathname(name->s_name, &path, file, sizeof file) && *file &&
        !object_method(owner, sym("saveto"), file, (void *)(intptr_t)path, (void *)(intptr_t)fromsave))
      return 0;
  }
  return jwind_saveas(x);
}

t_qor_int jwind_saveas(t_jwind *x) {
  t_object *owner = x->w_owner;
  if (!owner) return -1;
  if (writes_no_document(owner)) {
    error("this edition does not save patcher files");
    return -1;
  }
  char name[QOR_PATH_CHARS] = "", ext[64] = "";
  dialog_setkey(0x6D736176 /* 'msav' */);
  t_qor_int deftype = 0, count = 0;
  t_qor_uint *types = nullptr;
  object_method(owner, sym("getdeftype"), &deftype);
  // The type list belongs to this function once the owner has filled it in, and is freed before
  // the return.
  object_method(owner, sym("gettypelist"), &count, &types);
  object_method(owner, sym("getdefext"), ext);
  ext[sizeof ext - 1] = 0;
  short path = 0;
  t_symbol *filepath = object_attr_getsym(owner, sym("filepath"));
  if (!(filepath && *filepath->s_name && !path_frompathname(filepath->s_name, &path, name, sizeof name) && *name)) {
    // The failed attempt above may have written to path, so it starts again from 0.
    path = 0;
    t_symbol *n = object_attr_getsym(owner, sym("filename"));
    if (!n || !*n->s_name) n = object_attr_getsym(owner, sym("name"));
    if (n && *n->s_name) {
      snprintf(name, sizeof name, "%s", n->s_name);
      char suffix[64] = "";
      if (types && count > 0) fileformat_typesuffix(name, suffix, types, (short)count);
      // The default extension is added only when no suffix was found: "a" with ".txt" becomes
      // "a.txt". The count leaves room for the terminator.
      if (!*suffix) strncat(name, ext, sizeof name - strlen(name) - 1);
    } else {
      snprintf(name, sizeof name, "Untitled%s", ext);
    }
  }
  t_qor_uint type = (t_qor_uint)deftype;
  t_qor_int result = -1;
  // Nonzero means no file was chosen, and result keeps its -1. Only a write that succeeded enters
  // the recent files.
  if (!saveasdialog_extended(name, &path, &type, types, (short)count)) {
    result = (t_qor_int)(intptr_t)object_method(owner, sym("saveto"), name, (void *)(intptr_t)path, (void *)0);
    if (!result) recent_add(name, path);
  }
  if (types) sysmem_freeptr(types);
  return result;
}

void jwind_savewindow(t_jwind *x, t_binbuf *b, t_symbol *prefix) {
  QorTopLevelWindow *w = win(x);
  if (!w || !b) return;
  t_symbol *window = sym("window");
  auto flag = [&](const char *attr, const char *on, const char *off) {
    return sym(object_attr_getchar(x, sym(attr)) ? on : off);
  };
  binbuf_vinsert(b, "sssssssss", prefix, window, sym("flags"), flag("hasgrow", "grow", "nogrow"),
                 flag("hasclose", "close", "noclose"), flag("haszoom", "zoom", "nozoom"),
                 flag("floating", "float", "nofloat"), flag("hasmenu", "menu", "nomenu"),
                 flag("hasminimize", "minimize", "nominimize"));
  // Content limits are written without the window frame. The constrainer holds them with the frame
  // added, so writing its numbers instead would enlarge the limits on each save and load.
  const int32_t *cc = x->w_contentconstraint;
  if (cc[0] || cc[1] || cc[2] || cc[3]) {
    binbuf_vinsert(b, "sssllll", prefix, window, sym("constraincontent"), (t_qor_int)cc[0],
                   (t_qor_int)cc[1], (t_qor_int)cc[2], (t_qor_int)cc[3]);
  } else {
    const auto &c = w->constrainer;
    binbuf_vinsert(b, "sssllll", prefix, window, sym("constrain"), (t_qor_int)c.getMinimumWidth(),
                   (t_qor_int)c.getMinimumHeight(), (t_qor_int)c.getMaximumWidth(),
                   (t_qor_int)c.getMaximumHeight());
  }
  t_rect r;
  // The line holds edges, not a size: x 100 and width 300 write 100 and 400. pend_rect subtracts
  // them again on reading.
  if (jwind_viewrect(x, &r))
    binbuf_vinsert(b, "sssllll", prefix, window, sym("size"), (t_qor_int)r.x, (t_qor_int)r.y,
                   (t_qor_int)(r.x + r.width), (t_qor_int)(r.y + r.height));
  binbuf_vinsert(b, "sss", prefix, window, flag("hastitlebar", "title", "notitle"));
  // This has to come last, because the flags and the size only wait in the queue until "exec".
  binbuf_vinsert(b, "sss", prefix, window, sym("exec"));
}

// The doubles go by address and live only for the length of the call, so the owner must copy them.
void jwind_scrollto(t_jwind *x, double sx, double sy) {
  if (x->w_owner) object_method(x->w_owner, sym("scrollto"), &sx, &sy);
}
