// The patcher window script: words queued by the jw_ messages and applied
// together by "exec", size limits, and queries answered out of the running
// thispatcher's outlet.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "patcher/accessors.h"
#include "ui/jwind_private.h"
#include "ui/qor_toplevelwindow.h"

using qor_ui::QorTopLevelWindow;

namespace {

// Turns script messages into window state and answers queries about it. Flag words and one pending
// rectangle wait in the t_jwind until jw_exec hands the rectangle to the owner and applies the
// words in order, while size limits take effect at once. Queries read the window or its owner and
// leave through answer(). The kScript table serves both jwind_script_addmethods, which registers
// the handlers, and jwind_window, which dispatches to them, so a new word needs a row there and
// nothing else.
t_symbol *sym(const char *s) { return gensym(s); }
QorTopLevelWindow *win(t_jwind *x) { return x ? (QorTopLevelWindow *)x->w_window : nullptr; }

// The queue holds JWIND_MAXFLAGS words. Further ones are dropped without a message until "exec"
// empties it.
void queue_word(t_jwind *x, t_symbol *word) {
  if (x->w_flagcount < JWIND_MAXFLAGS) x->w_flags[x->w_flagcount++] = word;
}

void jw_flags(t_jwind *x, t_symbol *, long argc, t_atom *argv) {
  // Reading stops at the first atom that is not a symbol: "grow 3 close" queues only "grow".
  for (long i = 0; i < argc && argv && argv[i].a_type == A_SYM; i++) queue_word(x, argv[i].a_w.w_sym);
}
void jw_menu(t_jwind *x, t_symbol *, long, t_atom *) { queue_word(x, sym("menu")); }
void jw_nomenu(t_jwind *x, t_symbol *, long, t_atom *) { queue_word(x, sym("nomenu")); }
void jw_title(t_jwind *x, t_symbol *, long, t_atom *) { queue_word(x, sym("title")); }
void jw_notitle(t_jwind *x, t_symbol *, long, t_atom *) { queue_word(x, sym("notitle")); }
void jw_zoom(t_jwind *x, t_symbol *, long argc, t_atom *argv) {
  // A missing argument counts as 0 and so restores the window.
  const t_qor_int on = argc > 0 && argv ? atom_getlong(argv) : 0;
  queue_word(x, sym(on ? "maximize" : "restore"));
}

// Turns the script's edges into position and size: 100 50 400 250 becomes 100 50 300 200. Only one
// rectangle waits at a time, so a later "size" or "windowrect" replaces an earlier one together
// with its kind. With any count other than four the waiting one stays.
void pend_rect(t_jwind *x, long argc, t_atom *argv, char kind) {
  if (argc != 4 || !argv) return;
  x->w_pendingrect[0] = argv[0];
  x->w_pendingrect[1] = argv[1];
  atom_setlong(&x->w_pendingrect[2], atom_getlong(&argv[2]) - atom_getlong(&argv[0]));
  atom_setlong(&x->w_pendingrect[3], atom_getlong(&argv[3]) - atom_getlong(&argv[1]));
  x->w_pendingkind = kind;
}
void jw_size(t_jwind *x, t_symbol *, long argc, t_atom *argv) { pend_rect(x, argc, argv, 1); }
void jw_windowrect(t_jwind *x, t_symbol *, long argc, t_atom *argv) { pend_rect(x, argc, argv, 2); }

void set_char(t_jwind *x, const char *attr, char v) { object_attr_setchar(x, sym(attr), v); }

// Tries the grow words first because they drive three attributes, then the on/off pairs, then the
// two zoom words, which need a real window. A word found nowhere does nothing.
void apply_word(t_jwind *x, t_symbol *word) {
  struct pair {
    const char *off, *on, *attr;
  };
  static const pair kPairs[] = {{"nofloat", "float", "floating"},       {"notitle", "title", "hastitlebar"},
                                {"nozoom", "zoom", "haszoom"},          {"noclose", "close", "hasclose"},
                                {"nominimize", "minimize", "hasminimize"}, {"nohud", "hud", "ishud"},
                                {"nomenu", "menu", "hasmenu"}};
  const char *w = word->s_name;
  if (!strcmp(w, "nogrow") || !strcmp(w, "grow")) {
    // The comparison is the value itself: 1 for "grow", 0 for "nogrow". The scroll bars follow the
    // grow box.
    const char v = !strcmp(w, "grow");
    for (const char *a : {"hasgrow", "hashorizscroll", "hasvertscroll"}) set_char(x, a, v);
    return;
  }
  for (const pair &p : kPairs) {
    if (!strcmp(w, p.off)) return set_char(x, p.attr, 0);
    if (!strcmp(w, p.on)) return set_char(x, p.attr, 1);
  }
  if (QorTopLevelWindow *tw = win(x)) {
    if (!strcmp(w, "maximize")) tw->setFullScreen(true);
    else if (!strcmp(w, "restore")) tw->setFullScreen(false);
  }
}

void jw_exec(t_jwind *x, t_symbol *, long, t_atom *) {
  // The rectangle goes to the owner before any word is applied. Without an owner it is dropped,
  // since the kind is cleared either way.
  if (x->w_owner && x->w_pendingkind)
    object_attr_setvalueof(x->w_owner, sym(x->w_pendingkind == 2 ? "windowrect" : "rect"), 4, x->w_pendingrect);
  x->w_pendingkind = 0;
  QorTopLevelWindow *w = win(x);
  // All words run within one batch, so the endBatch after the loop must stay paired with this
  // call.
  if (w) w->beginBatch();
  // The count is taken and reset first, so a second "exec" without new words applies nothing.
  const int n = x->w_flagcount;
  x->w_flagcount = 0;
  for (int i = 0; i < n; i++) apply_word(x, x->w_flags[i]);
  if (w) w->endBatch();
}

// Minimum widths default to 50 within 50..32768; maximums to 32768, at
// least their minimum.
void limits_from(long argc, t_atom *argv, int out[4]) {
  // Minimums must be done before maximums, because the second loop reads out[i - 2]. A given 30 is
  // raised to 50.
  for (int i = 0; i < 2; i++) {
    const t_qor_int v = i < argc && argv ? atom_getlong(&argv[i]) : 50;
    out[i] = (int)std::clamp<t_qor_int>(v, 50, 32768);
  }
  for (int i = 2; i < 4; i++) {
    const t_qor_int v = i < argc && argv ? atom_getlong(&argv[i]) : 32768;
    // The cap at 32768 comes first and the minimum wins last: "200 100 150" gives 200 100 200
    // 32768.
    out[i] = (int)std::max<t_qor_int>(std::min<t_qor_int>(v, 32768), out[i - 2]);
  }
}

void jw_constrain(t_jwind *x, t_symbol *, long argc, t_atom *argv) {
  int l[4];
  limits_from(argc, argv, l);
  if (QorTopLevelWindow *w = win(x)) w->constrainer.setSizeLimits(l[0], l[1], l[2], l[3]);
  // Zeros mark that no content limits hold, which makes jwind_savewindow write "constrain" from
  // the constrainer.
  for (int32_t &c : x->w_contentconstraint) c = 0;
}

void jw_constraincontent(t_jwind *x, t_symbol *, long argc, t_atom *argv) {
  int l[4];
  limits_from(argc, argv, l);
  // Stored without the frame and even when there is no window, since jwind_savewindow writes these
  // numbers back out.
  for (int i = 0; i < 4; i++) x->w_contentconstraint[i] = l[i];
  QorTopLevelWindow *w = win(x);
  if (!w) return;
  // Stays all zero when there is no peer or the peer does not know its frame yet. The limits then
  // go in as given.
  juce::BorderSize<int> frame;
  if (juce::ComponentPeer *peer = w->getPeer())
    if (auto f = peer->getFrameSizeIfPresent()) frame = *f;
  const int dw = frame.getLeftAndRight(), dh = frame.getTopAndBottom();
  // The constrainer works on the outer window, so the frame is added: a content width of 200 in a
  // frame 16 wide becomes 216.
  w->constrainer.setSizeLimits(l[0] + dw, l[1] + dh, l[2] + dw, l[3] + dh);
}

void answer(t_symbol *what, long argc, t_atom *argv) {
  // The symbol's s_thing points at a variable that holds the outlet. When either is null nobody is
  // listening and the answer is dropped.
  t_symbol *outsym = sym("g_thispatcher_out");
  void *out = outsym->s_thing ? *reinterpret_cast<void **>(outsym->s_thing) : nullptr;
  if (!out) return;
  // Room for the word and five atoms. Callers must pass no more than five, because the count sent
  // below is argc + 1.
  t_atom av[6];
  atom_setsym(&av[0], what);
  for (long i = 0; i < argc && i < 5; i++) av[i + 1] = argv[i];
  outlet_anything(out, sym("window"), argc + 1, av);
}

void jw_getflags(t_jwind *x, t_symbol *, long, t_atom *) {
  QorTopLevelWindow *w = win(x);
  if (!w) return;
  // Read from the live window, so words still waiting in the queue do not show here.
  const int style = w->getDesktopWindowStyleFlags();
  struct bit {
    int mask;
    const char *on, *off;
  };
  // The row order is the order of words in the reply. A sixth row would need larger arrays here
  // and in answer().
  static const bit kBits[] = {{0x10, "grow", "nogrow"},
                              {0x80, "close", "noclose"},
                              {0x40, "zoom", "nozoom"},
                              {qor_ui::kStyleFloating, "float", "nofloat"},
                              {0x20, "minimize", "nominimize"}};
  t_atom av[5];
  for (int i = 0; i < 5; i++) atom_setsym(&av[i], sym(style & kBits[i].mask ? kBits[i].on : kBits[i].off));
  answer(sym("flags"), 5, av);
}

void jw_gettitle(t_jwind *x, t_symbol *, long, t_atom *) {
  QorTopLevelWindow *w = win(x);
  if (w) answer(sym(w->getDesktopWindowStyleFlags() & qor_ui::kStyleNoTitle ? "notitle" : "title"), 0, nullptr);
}

void answer_rect(t_symbol *what, const t_rect &r) {
  t_atom av[4];
  const t_qor_int left = (t_qor_int)r.x, top = (t_qor_int)r.y;
  atom_setlong(&av[0], left);
  atom_setlong(&av[1], top);
  atom_setlong(&av[2], left + (t_qor_int)r.width);
  atom_setlong(&av[3], top + (t_qor_int)r.height);
  answer(what, 4, av);
}

void jw_getsize(t_jwind *x, t_symbol *, long, t_atom *) {
  t_rect r;
  if (jwind_viewrect(x, &r)) answer_rect(sym("size"), r);
}

// Without an owner four zeros are answered. With an owner whose attribute does not yield four
// numbers, nothing is sent at all.
void answer_owner_rect(t_jwind *x, const char *name) {
  t_rect r{0, 0, 0, 0};
  if (x->w_owner) {
    double d[4];
    if (object_attr_getdouble_array(x->w_owner, sym(name), 4, d) != 4) return;
    r = {d[0], d[1], d[2], d[3]};
  }
  answer_rect(sym(name), r);
}
void jw_getwindowrect(t_jwind *x, t_symbol *, long, t_atom *) { answer_owner_rect(x, "windowrect"); }
void jw_getvisiblecanvasrect(t_jwind *x, t_symbol *, long, t_atom *) { answer_owner_rect(x, "visiblecanvasrect"); }

typedef void (*jw_fn)(t_jwind *, t_symbol *, long, t_atom *);
struct jw_row {
  const char *word;
  jw_fn fn;
};
// The only words a patcher's "window" message reaches.
const jw_row kScript[] = {{"flags", jw_flags},
                          {"menu", jw_menu},
                          {"nomenu", jw_nomenu},
                          {"title", jw_title},
                          {"notitle", jw_notitle},
                          {"zoom", jw_zoom},
                          {"size", jw_size},
                          {"windowrect", jw_windowrect},
                          {"constrain", jw_constrain},
                          {"constraincontent", jw_constraincontent},
                          {"exec", jw_exec},
                          {"getflags", jw_getflags},
                          {"gettitle", jw_gettitle},
                          {"getsize", jw_getsize},
                          {"getwindowrect", jw_getwindowrect},
                          {"getvisiblecanvasrect", jw_getvisiblecanvasrect}};

}  // namespace

bool jwind_viewrect(t_jwind *x, t_rect *r) {
  // The owner's word is final: when its rectangle cannot be read the result is false, and the
  // window is not tried instead.
  if (x->w_owner) return patcherview_get_rect(x->w_owner, r) == QOR_ERR_NONE;
  QorTopLevelWindow *w = win(x);
  if (!w) return false;
  juce::Rectangle<int> b = w->getContentBounds();
  *r = {(double)b.getX(), (double)b.getY(), (double)b.getWidth(), (double)b.getHeight()};
  return true;
}

void jwind_window(t_jwind *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || !argv || argv[0].a_type != A_SYM) {
    error("patcher: window: bad arguments");
    return;
  }
  t_symbol *word = argv[0].a_w.w_sym;
  for (const jw_row &r : kScript) {
    // Symbols are interned, so comparing pointers is enough.
    if (word != sym(r.word)) continue;
    char selector[40];
    snprintf(selector, sizeof selector, "jw_%s", r.word);
    // The word itself is cut off the arguments: "size 0 0 400 300" arrives as "jw_size" with four
    // atoms. The call goes by selector, so it reaches the method registered under that name on the
    // class.
    object_method(x, sym(selector), sym(selector), (void *)(intptr_t)(argc - 1), argv + 1);
    return;
  }
  error("patcher: window: bad arguments");
}

void jwind_script_addmethods(t_class *c) {
  for (const jw_row &r : kScript) {
    char selector[40];
    // The "jw_" prefix must match the one jwind_window builds, or the words would no longer find
    // their handlers.
    snprintf(selector, sizeof selector, "jw_%s", r.word);
    class_addmethod(c, QOR_METHOD(r.fn), selector, A_CANT, 0);
  }
}
