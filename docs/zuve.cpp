// The web view box "zuve" (also "jweb"): one web component per patcher view,
// loads deferred to the main thread, the page's title, history, errors and
// program links, find and editing, and the placeholder of unlocked views.
#include "docs/zuve.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files/filedialogs.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/critical.h"
#include "core/runtime/defer.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sysmem.h"
#include "docs/box_attrs.h"
#include "docs/webtext.h"
#include "docs/zuve_component.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_path.h"
#include "graphics/jgraphics_text.h"
#include "graphics/patcherview_services.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jdrag.h"

namespace {

// Codes for x->action, which names the operation under way and goes back to 0 when it ends. step()
// sets kBack or kForward before calling zuve_doread, which reads the code to decide on pushflag
// and swaps in kNavigate just while the components load.
enum { kNavigate = 1, kBack = 2, kForward = 3, kReload = 4, kHide = 6, kFindNext = 7, kFindPrevious = 8 };
// Size of the buffer on_history hands to zuve_history_add, with the closing NUL and a possible
// added "/" included.
constexpr size_t kUrlBytes = 2048;
constexpr size_t kTextBytes = 1024;  // titles and error texts

#define M QOR_METHOD

t_symbol *sym(const char *s) { return gensym(s); }

// Dereferences x->views unchecked, so code that can run once zuve_free has cleared it tests the
// pointer first, as zuve_freepatcherview and zuve_component do. The box owns the vector but not
// the components: they are handed to their views, and nothing here deletes them.
std::vector<MyWebComponent *> &views(t_zuve *x) { return *(std::vector<MyWebComponent *> *)x->views; }

MyWebComponent *component_for(t_zuve *x, t_object *view) {
  for (MyWebComponent *c : views(x))
    if (c->view == view) return c;
  return nullptr;
}

// The editing commands below act on this component alone, even when the box is open in several
// views. Loads, reloads and searches go to all of them.
MyWebComponent *first(t_zuve *x) { return views(x).empty() ? nullptr : views(x).front(); }

bool view_locked(t_object *view) {
  // The lock state is read from the top view, so a box in a nested patcher follows its outermost
  // one. A view without a top view answers for itself.
  t_object *top = view ? patcherview_get_topview(view) : nullptr;
  return patcherview_get_locked(top ? top : view) != 0;
}

// ---- Loading ---------------------------------------------------------------------

void zuve_doread(t_zuve *x, t_symbol *, t_qor_int ac, t_atom *av) {
  // A missing, non-symbol or empty URL leaves the box unchanged, so callers may pass "" for
  // "nothing to load".
  t_symbol *url = ac > 0 && atom_gettype(av) == A_SYM ? atom_getsym(av) : nullptr;
  if (!url || url == sym("")) return;
  // step() has set pushflag to 0 for back and forward and never restores it. Any other load must
  // raise it again here, or it would inherit the 0 of an earlier back.
  if (x->action != kBack && x->action != kForward) x->pushflag = 1;
  // Saved before being overwritten, because on_error puts this pair back when the load fails. The
  // title stays empty until the page reports one through on_title.
  x->prevurl = x->url;
  x->prevtitle = x->title;
  x->url = url;
  x->title = sym("");
  // Without a view there is no component to load into. The URL waits in pendingurl, where a later
  // one replaces it, until zuve_patcherview_vis picks it up.
  if (views(x).empty()) {
    x->pendingurl = url;
    return;
  }
  // The caller's code is put back after the loads. During a back step, action runs kBack,
  // kNavigate, kBack, and step() then clears it to 0.
  char action = x->action;
  x->action = kNavigate;
  for (MyWebComponent *c : views(x)) c->goToURL(url->s_name);
  x->action = action;
}

void defer_read(t_zuve *x, t_symbol *url) {
  t_atom a;
  atom_setsym(&a, url);
  defer_low(x, QOR_METHOD(zuve_doread), nullptr, 1, &a);
}

void zuve_read(t_zuve *x, t_symbol *, t_qor_int ac, t_atom *av) {
  defer_read(x, ac > 0 && atom_gettype(av) == A_SYM ? atom_getsym(av) : sym(""));
}

// An empty path opens the file dialog, unlike zuve_doread, which ignores an empty URL. Either way
// name ends up holding a full path, which becomes a URL and goes through defer_read, so the load
// itself is deferred a second time.
void zuve_doreadfile(t_zuve *x, t_symbol *, t_qor_int ac, t_atom *av) {
  char name[QOR_PATH_CHARS] = "";
  t_symbol *path = ac > 0 && atom_gettype(av) == A_SYM ? atom_getsym(av) : sym("");
  if (path == sym("")) {
    short folder = 0;
    t_qor_uint type = 0;
    // A nonzero answer means no file was chosen, and the current page stays.
    if (open_dialog(name, &folder, &type, nullptr, 0) != 0) return;
    char full[QOR_PATH_CHARS];
    if (path_topathname(folder, name, full) != 0) return;
    snprintf(name, sizeof name, "%s", full);
  } else {
    snprintf(name, sizeof name, "%s", path->s_name);
  }
  char url[QOR_PATH_CHARS];
  if (path_tourl(name, url) != 0) return;
  defer_read(x, sym(url));
}

// Deferring matters for the empty path too: the dialog then opens from the deferred call and not
// inside the message or drop that asked for it.
void defer_readfile(t_zuve *x, t_symbol *path) {
  t_atom a;
  atom_setsym(&a, path);
  defer_low(x, QOR_METHOD(zuve_doreadfile), nullptr, 1, &a);
}

void zuve_readfile(t_zuve *x, t_symbol *, t_qor_int ac, t_atom *av) {
  defer_readfile(x, ac > 0 && atom_gettype(av) == A_SYM ? atom_getsym(av) : sym(""));
}

// Back and forward, and reload, hold the global region over the views.
void step(t_zuve *x, t_symbol *url, char action) {
  // A null URL from the history means there is nowhere to go. It returns before touching pushflag
  // or action.
  if (!url) return;
  critical_enter(nullptr);
  x->pushflag = 0;
  x->action = action;
  t_atom a;
  atom_setsym(&a, url);
  // Called directly, not through defer_read: action is cleared on the next line, so a deferred
  // load would find 0 there, set pushflag back to 1 and count as a new visit.
  zuve_doread(x, nullptr, 1, &a);
  x->action = 0;
  critical_exit(nullptr);
}

// The history call is evaluated as an argument, so it runs before step() enters the global region.
void zuve_back(t_zuve *x) { step(x, zuve_history_back(x), kBack); }
void zuve_forward(t_zuve *x) { step(x, zuve_history_forward(x), kForward); }

// Reloads the pages as they are; url, title and pushflag keep their values.
void zuve_reload(t_zuve *x) {
  critical_enter(nullptr);
  x->action = kReload;
  for (MyWebComponent *c : views(x)) c->refresh();
  x->action = 0;
  critical_exit(nullptr);
}

// ---- What the page reports -----------------------------------------------------

void patcher_title(t_zuve *x) {
  // Runs only with the patcher_title attribute on. A prefix "Docs" and a page title "Home" give
  // "Docs: Home"; with an empty prefix the title stands alone.
  if (!x->patcher_title) return;
  t_object *patcher = jbox_get_patcher((t_object *)x);
  if (!patcher) return;
  std::string title = x->patcher_title_prefix && x->patcher_title_prefix != sym("")
                          ? std::string(x->patcher_title_prefix->s_name) + ": " + x->title->s_name
                          : x->title->s_name;
  jpatcher_set_title(patcher, sym(title.c_str()));
  if (t_object *view = jpatcher_get_firstview(patcher)) object_attr_setsym(view, sym("title"), sym(title.c_str()));
}

// The callback is set on the component of each view, so with two views open the title can be
// reported twice, and the last report is the one kept.
void on_title(void *context, const char *text) {
  auto *x = (t_zuve *)context;
  // Cuts to at most 1023 bytes at a character boundary, so a long UTF-8 title never ends in half a
  // character.
  x->title = sym(webtext::cut(text, kTextBytes - 1).c_str());
  t_atom a;
  atom_setsym(&a, x->title);
  outlet_anything(x->outlet, sym("title"), 1, &a);
  patcher_title(x);
}

void on_history(void *context, const char *url) {
  auto *x = (t_zuve *)context;
  char buffer[kUrlBytes];
  // The cut leaves at most 2046 bytes. With the added "/" that makes 2047, and the NUL fills the
  // 2048.
  snprintf(buffer, sizeof buffer, "%s", webtext::cut(url, kUrlBytes - 2).c_str());  // room for a final "/"
  zuve_history_add(x, buffer, sizeof buffer, x->title);
  // Taken from the buffer only after zuve_history_add, which may have appended a "/" in place. The
  // url attribute and the outlet thus give the same text as the history.
  x->url = sym(buffer);
  t_atom a;
  atom_setsym(&a, x->url);
  outlet_anything(x->outlet, sym("url"), 1, &a);
  jbox_redraw(&x->box);
}

// Undoes what zuve_doread changed: the URL and title from before the failed load return, and the
// patcher title follows. The "error" message goes out last, so a patch that answers it by asking
// for the url gets the restored one.
void on_error(void *context, const char *text) {
  auto *x = (t_zuve *)context;
  if (x->prevurl) x->url = x->prevurl;
  if (x->prevtitle) x->title = x->prevtitle;
  jbox_redraw(&x->box);
  patcher_title(x);
  t_atom a;
  atom_setsym(&a, sym(webtext::cut(text, kTextBytes - 1).c_str()));
  outlet_anything(x->outlet, sym("error"), 1, &a);
}

void on_resource(void *context, int count, int completed, int failed) {
  auto *x = (t_zuve *)context;
  // Resource counts are dropped unless res_report is on. The message carries three longs in the
  // order count, completed, failed.
  if (!x->res_report) return;
  t_atom a[3];
  atom_setlong(a, count);
  atom_setlong(a + 1, completed);
  atom_setlong(a + 2, failed);
  outlet_anything(x->outlet, sym("resource"), 3, a);
}

void on_qorurl(void *context, int kind, const char *text, const char *origin) {
  zuve_qorurlcallback((t_zuve *)context, kind, text, origin);
}

// ---- Views ---------------------------------------------------------------------------

void zuve_patcherview_vis(t_zuve *x, t_object *view) {
  juce::Component *c = nullptr;
  // The component is asked of the view, not looked up in views(x), so it must already have been
  // set with "setcontainedcomponent".
  object_method(view, sym("getcontainedcomponent"), x, &c);
  if (c) c->setVisible(true);
  if (x->pendingurl) {
    t_atom a;
    atom_setsym(&a, x->pendingurl);
    // Cleared before the timer starts, so a second view appearing within the half second does not
    // schedule the same load again. The atom is captured by value and outlives this call. If the
    // views have closed by the time it fires, zuve_doread stores the URL in pendingurl once more.
    x->pendingurl = nullptr;
    juce::Timer::callAfterDelay(500, [x, a]() mutable {
      if (object_islive(x)) zuve_doread(x, nullptr, 1, &a);  // the box may be gone by then
    });
  }
  // Makes this box the target of the view's find bar. There is one findview per box, so the view
  // shown last takes over.
  if (x->enablefind) {
    object_attr_setobj(view, sym("findmaster"), (t_object *)x);
    x->findview = view;
  }
}

// Hides the component but leaves it in views(x), so its page stays loaded and still receives later
// loads.
void zuve_patcherview_invis(t_zuve *x, t_object *view) {
  juce::Component *c = nullptr;
  object_method(view, sym("getcontainedcomponent"), x, &c);
  if (c) c->setVisible(false);
}

void zuve_newpatcherview(t_zuve *x, t_object *view) {
  juce::Component *parent = nullptr;
  // The parent is the component whose movements the new one watches; with null it watches itself.
  object_method(view, sym("getcomponent"), &parent);
  auto *c = new MyWebComponent(x, view, parent);
  if (!c->web) {
    object_error(x, "error loading instance of cocoa bundle");
  } else {
    SetTitleCallback(c->web, on_title);
    SetResourceCallback(c->web, on_resource);
    SetHistoryCallback(c->web, on_history);
    SetErrorCallback(c->web, on_error);
    SetQorUrlCallback(c->web, on_qorurl);
  }
  // Must come before zuve_patcherview_vis below, which gets the component back from the view by
  // this link.
  object_method(view, sym("setcontainedcomponent"), x, c);
  views(x).push_back(c);
  c->setVisible(view_locked(view));
  zuve_patcherview_vis(x, view);
}

void zuve_freepatcherview(t_zuve *x, t_object *view) {
  // Views may close after the box has been freed; views is null by then and there is nothing to
  // remove.
  if (!x->views) return;
  auto &v = views(x);
  // Removes the pointer only, without deleting the component. Dropping findview as well keeps the
  // find methods from calling into a closed view.
  v.erase(std::remove_if(v.begin(), v.end(), [view](MyWebComponent *c) { return c->view == view; }), v.end());
  if (x->findview == view) x->findview = nullptr;
}

// Switches between the live page and the placeholder. In a locked view of a box that is not
// hidden, the component is shown and nothing is drawn; otherwise the component is hidden and its
// URL and title are painted. Lock changes arrive as redraws from zuve_notify, so this is where
// they take effect.
void zuve_paint(t_zuve *x, t_object *view) {
  MyWebComponent *c = component_for(x, view);
  if (view_locked(view) && c && !object_attr_getlong(x, sym("hidden"))) {
    if (!c->isVisible()) {
      c->setVisible(true);
      // Symbols are unique per text, so comparing pointers compares URLs. shownurl is written only
      // here and belongs to the whole box, not to one view.
      if (x->url != x->shownurl) {
        c->goToURL(x->url->s_name);
        x->shownurl = x->url;
      }
      c->refresh();
    }
    return;
  }
  // A component left visible would cover the placeholder.
  if (c && c->isVisible()) c->setVisible(false);
  t_jgraphics *g = patcherview_get_jgraphics(view);
  t_rect r;
  if (!g || jbox_get_rect_for_view((t_object *)x, view, &r)) return;
  t_jrgba fill = {0, 0, 0, 1};
  set_jrgba_from_palette_index(21, &fill);
  jgraphics_set_source_jrgba(g, &fill);
  // Inset by one unit on each side: a box 320 wide is filled from 1 to 319.
  jgraphics_rectangle(g, 1, 1, r.width - 2, r.height - 2);
  jgraphics_fill(g);
  t_object *qor = (t_object *)qor_receiver();
  t_symbol *font = qor ? object_attr_getsym(qor, sym("system_fontname")) : nullptr;
  t_jfont *f = jfont_create(font ? font->s_name : "Arial", 0, 0, 10);
  t_jtextlayout *layout = jtextlayout_create();
  t_jrgba black = {0, 0, 0, 1};
  const char *url = x->url && *x->url->s_name ? x->url->s_name : "zuve";
  // The URL is centred in a band from y 10 to 30 and the title in one from 20 to 50. The bands
  // overlap, but their middles, 20 and 35, keep the two lines apart.
  jtextlayout_set(layout, url, f, 0, 10, r.width, 20, JTEXTLAYOUT_HCENTRED | JTEXTLAYOUT_VCENTRED,
                  JTEXTLAYOUT_ONELINE | JTEXTLAYOUT_ELLIPSIS);
  jtextlayout_settextcolor(layout, &black);
  jtextlayout_draw(layout, g);
  // One layout serves both lines, so the URL has to be drawn before the title replaces it.
  jtextlayout_set(layout, x->title ? x->title->s_name : "", f, 0, 20, r.width, 30,
                  JTEXTLAYOUT_HCENTRED | JTEXTLAYOUT_VCENTRED, JTEXTLAYOUT_ONELINE | JTEXTLAYOUT_ELLIPSIS);
  jtextlayout_draw(layout, g);
  jtextlayout_destroy(layout);
  jfont_destroy(f);
}

// ---- Find and editing -------------------------------------------------------------

void zuve_showfind(t_zuve *x, t_qor_int *answer) {
  if (answer) *answer = x->enablefind ? 1 : 0;
  // Opening the find bar forgets the old search text. Find next and previous then do nothing until
  // zuve_findtextchanged stores a new one.
  if (x->findtext) sysmem_freeptr(x->findtext);
  x->findtext = nullptr;
}

void zuve_findtextchanged(t_zuve *x) {
  if (!x->findview) return;
  char *text = nullptr;
  // The view fills in a pointer which the box then owns and frees with sysmem_freeptr. If it stays
  // null, find() has nothing to search for.
  object_method(x->findview, sym("getfindtext"), &text);
  if (x->findtext) sysmem_freeptr(x->findtext);
  x->findtext = text;
}

void find(t_zuve *x, bool forward) {
  if (!x->findtext) return;
  x->action = forward ? kFindNext : kFindPrevious;
  // The search runs in the page of each view. The component compares the text with its own last
  // search to decide whether to restart.
  for (MyWebComponent *c : views(x)) c->find(x->findtext, forward);
  x->action = 0;
}

void zuve_findnext(t_zuve *x) { find(x, true); }
void zuve_findprev(t_zuve *x) { find(x, false); }
void zuve_finddone(t_zuve *x) {
  if (x->findview) object_method(x->findview, sym("finddoneclicked"));
}

// These answer from the first view's page, and 0 when the box has no view. Select all is offered
// whenever there is a component, without asking the page.
void zuve_cancut(t_zuve *x, char *a) { if (a) *a = first(x) ? (char)CanCut(first(x)->web) : 0; }
void zuve_cancopy(t_zuve *x, char *a) { if (a) *a = first(x) ? (char)CanCopy(first(x)->web) : 0; }
void zuve_canpaste(t_zuve *x, char *a) { if (a) *a = first(x) ? (char)CanPaste(first(x)->web) : 0; }
void zuve_canselectall(t_zuve *x, char *a) { if (a) *a = first(x) ? 1 : 0; }
void zuve_bcut(t_zuve *x) { if (first(x)) CutSelected(first(x)->web); }
void zuve_bcopy(t_zuve *x) { if (first(x)) CopySelected(first(x)->web); }
void zuve_bpaste(t_zuve *x) { if (first(x)) PasteSelected(first(x)->web); }
void zuve_selectall(t_zuve *x) { if (first(x)) SelectAll(first(x)->web); }
// Fixed answers for class messages: 0 for "find_enableselectall", 1 for "candropfiles".
t_qor_int zuve_zero(t_zuve *) { return 0; }
t_qor_int zuve_one(t_zuve *) { return 1; }

// ---- Drops, notifications, drawing parameters ----------------------------------

t_qor_int zuve_dropfiles(t_zuve *x, t_object *, double *, double *, t_qor_int ac, t_atom *av) {
  // Takes exactly one path; a drop of two files is refused with 0. The 1 below means accepted, not
  // loaded, as the reading is deferred.
  if (ac != 1 || atom_gettype(av) != A_SYM) return 0;
  defer_readfile(x, atom_getsym(av));
  return 1;
}

// Drags of patchers, help files, objects, prototypes and clippings are not
// pages; other items load in the browser.
t_qor_int zuve_acceptsdrag(t_zuve *x, t_object *drag, t_object *) {
  for (const char *role : {"patcher", "helpfile", "object", "prototype", "clipping"})
    if (jdrag_matchdragrole(drag, sym(role), 0)) return 0;
  // Registers "drag_drag" as the message to send when the user picks this entry; make_class binds
  // it to zuve_drag_drag.
  jdrag_add(drag, (t_object *)x, sym("drag_drag"), "Load %s in web browser", nullptr);
  return 1;
}

void zuve_drag_drag(t_zuve *x, t_object *drag, t_qor_int index) {
  std::string item = jdrag_getitemstring(drag, index, 0, 0);
  // Tutorials and vignettes are dragged by bare name, so the file ending is added: "basics"
  // becomes "basics.qortut.xml".
  if (jdrag_matchdragrole(drag, sym("tutorial"), 0)) item += ".qortut.xml";
  else if (jdrag_matchdragrole(drag, sym("vignette"), 0)) item += ".qorvig.xml";
  defer_readfile(x, sym(item.c_str()));
}

t_qor_err zuve_notify(t_zuve *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  if (msg == sym("attr_modified") && data) {
    t_symbol *name = (t_symbol *)object_method(data, sym("getname"));
    // Only switching hidden on is handled here; showing the page again is left to zuve_paint. The
    // box hears of its own attribute because zuve_new attaches it to itself.
    if (name == sym("hidden") && object_attr_getlong(x, sym("hidden")) && !views(x).empty()) {
      x->action = kHide;
      for (MyWebComponent *c : views(x)) c->setVisible(false);
      x->action = 0;
    } else if (name == sym("locked")) {
      jbox_redraw(&x->box);
    }
  }
  // Passed on in every case, so the base box sees the changes handled above as well.
  return jbox_notify(&x->box, s, msg, sender, data);
}

void zuve_getdrawparams(t_zuve *, t_object *, t_jboxdrawparams *p) {
  if (!p) return;
  p->d_inletheight = 3;
  p->d_inletvoffset = 0;
  p->d_outletheight = 3;
  p->d_outletvoffset = 0;
  // Zero alpha for border and fill, with no thickness or rounding, leaves no frame of the box
  // around the page.
  p->d_bordercolor.alpha = 0;
  p->d_boxfillcolor.alpha = 0;
  p->d_borderthickness = 0;
  p->d_cornersize = 0;
}

t_qor_err zuve_attr_seturl(t_zuve *x, t_object *, t_qor_int ac, t_atom *av) {
  t_symbol *url = ac > 0 && atom_gettype(av) == A_SYM ? atom_getsym(av) : sym("");
  // Clearing the attribute loads nothing: a page already shown stays, and only the stored URL
  // becomes empty.
  if (url == sym("")) {
    x->url = url;
  } else if (views(x).empty()) {
    // With no view, zuve_doread only stores values and can run at once. That is the case while
    // zuve_new processes the saved attributes, and it makes url readable immediately. With views,
    // url changes only when the deferred load runs.
    t_atom a;
    atom_setsym(&a, url);
    zuve_doread(x, nullptr, 1, &a);  // kept until a view shows the box
  } else {
    defer_read(x, url);
  }
  return QOR_ERR_NONE;
}

// Switching autosize on keeps, per view, how far the box stays from the
// visible canvas's right and bottom edges.
t_qor_err zuve_attr_setautosize(t_zuve *x, t_object *, t_qor_int ac, t_atom *av) {
  x->autosize = ac > 0 && atom_getlong(av) ? 1 : 0;
  if (!x->autosize || !x->views) return QOR_ERR_NONE;
  for (MyWebComponent *c : views(x)) {
    t_rect box = {}, canvas = {};
    // Views that cannot give a rectangle are skipped.
    if (jbox_get_rect_for_view((t_object *)x, c->view, &box)) continue;
    object_method(c->view, sym("getvisiblecanvasrect"), &canvas);
    // With a canvas 800 wide and a box at x 20, 700 wide, the right margin is 800 - 720 = 80. A
    // box reaching past the edge gives a negative one. The box has a single pair of margins, so
    // with several views the last one measured stays.
    x->margins[0] = canvas.width - (box.x + box.width);
    x->margins[1] = canvas.height - (box.y + box.height);
  }
  return QOR_ERR_NONE;
}

t_qor_err zuve_attr_getcanback(t_zuve *x, char *a) {
  zuve_history_canback(x, a);
  return QOR_ERR_NONE;
}

t_qor_err zuve_attr_getcanforward(t_zuve *x, char *a) {
  zuve_history_canforward(x, a);
  return QOR_ERR_NONE;
}

#define OFF(f) (long)offsetof(t_zuve, f)
constexpr unsigned kSave = QOR_DOCS_ATTR_SAVE;

// Rows tie an attribute name to a field offset in t_zuve. Only autosize and url name a setter,
// because changing them has to do more than store a value. url and patcher_title_prefix have no
// default text here; zuve_new starts both as "".
const t_docs_attr kAttrs[] = {
    {"autosize", "char", 1, OFF(autosize), nullptr, M(zuve_attr_setautosize), 0, kSave | QOR_DOCS_ATTR_BASIC,
     "Autosize to Containing View", "Appearance", "onoff", "0", nullptr},
    {"scrollbars", "char", 1, OFF(scrollbars), nullptr, nullptr, 0, kSave | QOR_DOCS_ATTR_BASIC, "Enable Scrollbars",
     "Appearance", "onoff", "0", nullptr},
    {"patcher_title", "long", 1, OFF(patcher_title), nullptr, nullptr, 0, QOR_DOCS_ATTR_INVISIBLE, nullptr,
     "Appearance", nullptr, "0", nullptr},
    {"patcher_title_prefix", "symbol", 1, OFF(patcher_title_prefix), nullptr, nullptr, 0, QOR_DOCS_ATTR_INVISIBLE,
     nullptr, "Appearance", nullptr, nullptr, nullptr},
    {"res_report", "char", 1, OFF(res_report), nullptr, nullptr, 0, kSave, "Report Resource Loading", nullptr, "onoff",
     "0", nullptr},
    {"enablefind", "char", 1, OFF(enablefind), nullptr, nullptr, 0, QOR_DOCS_ATTR_INVISIBLE, nullptr, nullptr, nullptr,
     "0", nullptr},
    {"url", "symbol", 1, OFF(url), nullptr, M(zuve_attr_seturl), 0, kSave | QOR_DOCS_ATTR_BASIC, "Current URL",
     nullptr, nullptr, nullptr, nullptr},
};

// Declared ahead because make_class needs their addresses, while zuve_new in turn needs the class
// pointers that make_class fills.
void *zuve_new(t_symbol *, long argc, t_atom *argv);
void zuve_free(t_zuve *x);

// Run once for each of the two names, giving separate classes with the same record, methods and
// attributes. A method added here therefore reaches both.
t_class *make_class(const char *name) {
  t_class *c = class_new(name, M(zuve_new), M(zuve_free), sizeof(t_zuve), nullptr, A_GIMME, 0);
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 1058816);  // the color attribute, text messages, bit 20
  class_addmethod(c, M(zuve_read), "read", A_GIMME, 0);
  class_addmethod(c, M(zuve_readfile), "readfile", A_GIMME, 0);
  class_addmethod(c, M(zuve_back), "back", 0);
  class_addmethod(c, M(zuve_forward), "forward", 0);
  class_addmethod(c, M(zuve_reload), "reload", 0);
  class_addmethod(c, M(zuve_history_get), "gethistory", 0);
  class_addmethod(c, M(zuve_history_write), "writehistory", A_GIMME, 0);
  class_addmethod(c, M(zuve_notify), "notify", A_CANT, 0);
  class_addmethod(c, M(zuve_patcherview_vis), "patcherview_vis", A_CANT, 0);
  class_addmethod(c, M(zuve_patcherview_invis), "patcherview_invis", A_CANT, 0);
  class_addmethod(c, M(zuve_newpatcherview), "newpatcherview", A_CANT, 0);
  class_addmethod(c, M(zuve_freepatcherview), "freepatcherview", A_CANT, 0);
  class_addmethod(c, M(zuve_paint), "paint", A_CANT, 0);
  // Always answers yes; the real test of what was dropped is in zuve_dropfiles.
  class_addmethod(c, M(zuve_one), "candropfiles", A_CANT, 0);
  class_addmethod(c, M(zuve_dropfiles), "dropfiles", A_CANT, 0);
  class_addmethod(c, M(zuve_acceptsdrag), "acceptsdrag_locked", A_CANT, 0);
  class_addmethod(c, M(zuve_acceptsdrag), "acceptsdrag_unlocked", A_CANT, 0);
  class_addmethod(c, M(zuve_drag_drag), "drag_drag", A_CANT, 0);
  class_addmethod(c, M(zuve_attr_getcanback), "canback", A_CANT, 0);
  class_addmethod(c, M(zuve_attr_getcanforward), "canforward", A_CANT, 0);
  class_addmethod(c, M(zuve_getdrawparams), "getdrawparams", A_CANT, 0);
  class_addmethod(c, M(zuve_cancut), "cancut", A_CANT, 0);
  class_addmethod(c, M(zuve_cancopy), "cancopy", A_CANT, 0);
  class_addmethod(c, M(zuve_canpaste), "canpaste", A_CANT, 0);
  class_addmethod(c, M(zuve_canselectall), "canselectall", A_CANT, 0);
  class_addmethod(c, M(zuve_bcut), "bcut", A_CANT, 0);
  class_addmethod(c, M(zuve_bcopy), "bcopy", A_CANT, 0);
  class_addmethod(c, M(zuve_bpaste), "bpaste", A_CANT, 0);
  class_addmethod(c, M(zuve_selectall), "selectall", A_CANT, 0);
  class_addmethod(c, M(zuve_showfind), "showfind", A_CANT, 0);
  class_addmethod(c, M(zuve_findnext), "findnextclicked", A_CANT, 0);
  class_addmethod(c, M(zuve_findprev), "findprevclicked", A_CANT, 0);
  class_addmethod(c, M(zuve_findtextchanged), "findtextchanged", A_CANT, 0);
  // Return in the find bar does the same as its next button.
  class_addmethod(c, M(zuve_findnext), "findreturnkeypressed", A_CANT, 0);
  class_addmethod(c, M(zuve_finddone), "finddoneclicked", A_CANT, 0);
  class_addmethod(c, M(zuve_zero), "find_enableselectall", A_CANT, 0);
  docs_box_defaultsize(c, 320, 240);
  class_attr_addattr_parse(c, "ignoreclick", "invisible", gensym("long"), 0, "1");
  docs_addattrs(c, kAttrs, sizeof kAttrs / sizeof kAttrs[0]);
  class_register(sym("box"), c);
  return c;
}

t_class *s_zuve = nullptr;
t_class *s_jweb = nullptr;

void *zuve_new(t_symbol *s, long argc, t_atom *argv) {
  // The box is built from a dictionary; without one there is no object.
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  // The name used to create the box picks the class; any name but "jweb" gives a "zuve".
  auto *x = (t_zuve *)object_alloc(s == sym("jweb") ? s_jweb : s_zuve);
  if (!x) return nullptr;
  // Set before the attributes are processed, since the code above reads s_name of these symbols
  // without testing each one for null.
  x->url = x->title = x->patcher_title_prefix = sym("");
  x->pushflag = 1;
  // The list must exist before attr_dictionary_process, whose url setter calls views(x).
  x->views = new std::vector<MyWebComponent *>;
  if (jbox_new(&x->box, 323, argc, argv) != QOR_ERR_NONE) {
    delete &views(x);
    x->views = nullptr;
    object_free(x);
    return nullptr;
  }
  x->outlet = outlet_new(x, nullptr);
  x->box.b_firstin = &x->box.b_ob;
  // The box listens to itself, so that zuve_notify sees changes of its own attributes such as
  // "hidden". zuve_free detaches it again.
  object_attach_byptr_register(x, x, sym("box"));
  attr_dictionary_process(x, d);
  jbox_ready(&x->box);
  return x;
}

void zuve_free(t_zuve *x) {
  // Detached first, so its own attribute changes no longer arrive while the parts are taken down.
  object_detach_byptr(x, x);
  // The views keep their components a while longer: they no longer report here.
  for (MyWebComponent *c : views(x)) {
    // The components outlive the box, so both ways back to it are cut: the pointer and the five
    // callbacks, which would otherwise use a freed record as context.
    c->box = nullptr;
    SetTitleCallback(c->web, nullptr);
    SetResourceCallback(c->web, nullptr);
    SetHistoryCallback(c->web, nullptr);
    SetErrorCallback(c->web, nullptr);
    SetQorUrlCallback(c->web, nullptr);
  }
  // Deletes the list, not the components in it. The null that follows is what zuve_freepatcherview
  // and zuve_component test for.
  delete (std::vector<MyWebComponent *> *)x->views;
  x->views = nullptr;
  zuve_history_free(x);
  // The view would otherwise keep a freed box as the target of its find bar.
  if (x->findview) object_attr_setobj(x->findview, sym("findmaster"), nullptr);
  if (x->findtext) sysmem_freeptr(x->findtext);
  jbox_free(&x->box);
}

}  // namespace

// Lookup for code outside this namespace; a null box, a freed list or a view without a component
// gives null.
MyWebComponent *zuve_component(t_zuve *x, t_object *view) { return x && x->views ? component_for(x, view) : nullptr; }

void zuve_initclass(void) {
  // s_zuve doubles as the "already done" mark, so repeated calls register nothing twice.
  if (s_zuve) return;
  s_zuve = make_class("zuve");
  s_jweb = make_class("jweb");
  zuve_history_initclass();
}
