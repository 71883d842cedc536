// The documentation window: a locked patcher holding a "jweb" box and a
// search entry above it, shared, per drawer or separate; per-kind window
// rectangles; the search's result pages.
#include "docs/docwindow.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/loader.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sysmem.h"
#include "settings/preferences.h"
#include "docs/docwindow_private.h"
#include "docs/zuve.h"
#include "graphics/jdesktop.h"
#include "graphics/jgraphics_text.h"
#include "graphics/jpopupmenu.h"
#include "patcher/accessors.h"

namespace {

#define M QOR_METHOD

constexpr double kSearchHeight = 24;

// ob comes first so that the struct can be passed as a t_object. The two boxes live in the
// patcher, and docwindow_notify clears their pointers and the view's when the patcher goes. owner
// is set for a window shown in another window's drawer. A null kind counts as "document".
struct t_docwindow {
  t_object ob;
  t_object *patcher;
  t_object *view;
  t_object *owner;
  t_object *webbox;
  t_symbol *url;
  t_symbol *kind;
  // Position, then width and height; copied from the style at first and later from the view.
  double rect[4];
  t_object *searchbox;
};

// The window style of one kind (class "docstyle").
struct t_docstyle {
  t_object ob;
  t_symbol *kind;
  // The rectangle the next window of this kind opens with; refresh_style keeps it in step with the
  // slot.
  double rect[4];
  t_qor_int uses;  // windows that took their rectangle from this style
  double *slot;    // the kind's rectangle slot, which the preferences keep
  double color[4];
};

struct kind_row {
  const char *kind, *key;
  double rect[4];
};

// The order of the rows matters: slot_of falls back to the last one, so "search" has to stay
// there, and docwindow_definepreferences pairs its labels with the rows by index.
const kind_row kKinds[] = {{"document", "docwindow_docrect", {100, 100, 800, 600}},
                           {"toc", "docwindow_tocrect", {100, 100, 800, 600}},
                           {"tutorial", "docwindow_tutrect", {600, 100, 800, 600}},
                           {"reference", "docwindow_refrect", {500, 100, 800, 600}},
                           {"search", "docwindow_searchrect", {100, 100, 800, 600}}};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

t_class *s_class = nullptr;
t_class *s_style_class = nullptr;
// The window reused by requests that go to no drawer; null until one is made and after it is
// freed.
t_docwindow *s_documentation_window = nullptr;
std::vector<t_docwindow *> s_windows;  // every window, the most recently shown last
std::map<t_object *, t_docwindow *> s_documentation_windows;  // owner window to its drawer's window
t_hashtab *s_docwindow_styletab = nullptr;
double s_slots[kKindCount][4];  // the rectangle slots of the preferences

t_symbol *sym(const char *s) { return gensym(s); }

void *docstyle_new(t_symbol *kind, double *slot) {
  auto *x = (t_docstyle *)object_alloc(s_style_class);
  if (!x) return nullptr;
  x->kind = kind;
  x->slot = slot;
  std::copy(slot, slot + 4, x->rect);
  std::fill(x->color, x->color + 4, 1.0);
  hashtab_store(s_docwindow_styletab, kind, (t_object *)x);
  return x;
}

// The table holds a plain pointer, so the entry has to go together with the style.
void docstyle_free(t_docstyle *x) {
  if (s_docwindow_styletab) hashtab_chuckkey(s_docwindow_styletab, x->kind);
}

// The style of the kind; every kind without one has the default style.
t_docstyle *style_of(t_symbol *kind) {
  t_object *found = nullptr;
  if (kind && hashtab_lookup(s_docwindow_styletab, kind, &found) == QOR_ERR_NONE && found) return (t_docstyle *)found;
  // Also reached with a null kind. The result is null only when even the default style is missing.
  hashtab_lookup(s_docwindow_styletab, sym("document"), &found);
  return (t_docstyle *)found;
}

// The slot of a kind; any other kind saves into the search slot.
double *slot_of(t_symbol *kind) {
  if (!kind) kind = sym("document");
  // The last row is left out because it is the fallback anyway. "toc" gives s_slots[1], while
  // "search" and an unlisted kind both give s_slots[4].
  for (size_t i = 0; i + 1 < kKindCount; i++)
    if (kind == sym(kKinds[i].kind)) return s_slots[i];
  return s_slots[kKindCount - 1];
}

// The slot copied into the style of its kind (or the default style).
void refresh_style(t_symbol *kind, const double *slot) {
  if (t_docstyle *st = style_of(kind)) std::copy(slot, slot + 4, st->rect);
}

// Saving a window's rectangle into its kind.
void updatestyle(t_docwindow *x) {
  t_symbol *kind = x->kind ? x->kind : sym("document");
  double *slot = slot_of(kind);
  // An unlisted kind was given the search slot, so it takes that name too. Under its own name
  // refresh_style would change the "document" style instead, and slot and style would no longer
  // agree.
  if (slot == s_slots[kKindCount - 1]) kind = sym("search");
  // Without a view there is no rectangle to read, and the slot keeps its old value.
  if (!x->view) return;
  t_qor_int n = 0;
  t_atom *av = nullptr;
  if (object_attr_getvalueof(x->view, sym("rect"), &n, &av) == QOR_ERR_NONE && n >= 4) {
    for (int i = 0; i < 4; i++) slot[i] = atom_getfloat(av + i);
    refresh_style(kind, slot);
  }
  // The atoms were allocated by the attribute call, so they are released even when there were
  // fewer than four.
  if (av) sysmem_freeptr(av);
}

bool dynamic_docs() {
  t_object *qor = (t_object *)qor_receiver();
  return qor && object_attr_getlong(qor, sym("usedynamicdocs")) != 0;
}

// In dynamic documentation a page of the XML kinds is shown by
// "k93_docs.html" with the page's name after "#", when that file is found.
t_symbol *dynamic_url(t_symbol *url) {
  if (!url || !dynamic_docs()) return url;
  std::string text = url->s_name;
  for (const char *suffix : {".qorref.xml", ".qorvig.xml", ".qortut.xml"}) {
    size_t at = text.find(suffix);
    if (at == std::string::npos) continue;
    std::string name = text.substr(0, at);
    if (text.find(":/") != std::string::npos) name = name.substr(name.rfind('/') + 1);
    char file[QOR_PATH_CHARS] = "k93_docs.html";
    short path = 0;
    t_qor_uint type = 0;
    char full[QOR_PATH_CHARS];
    // Both calls return 0 on success. If the page is not found or has no URL, the request falls
    // back to the original address.
    if (locatefile_extended(file, &path, &type, nullptr, 0) || path_tourl(file, full)) return url;
    return sym((std::string(full) + "#" + name).c_str());
  }
  return url;
}

// A name that is no URL and is not found on the search path opens nothing.
bool locatable(t_symbol *url) {
  char full[QOR_PATH_CHARS];
  // path_tourl returns 0 when it could convert the name. The converted text is dropped here;
  // seturl converts again and keeps it.
  if (!url || strstr(url->s_name, "://") || path_tourl(url->s_name, full) == 0) return true;
  error("showdoc: can't find document %s", url->s_name);
  return false;
}

// Stores an address with "://" as it is and turns a file name into a full URL. A null url leaves
// the old one in place, and a name that cannot be converted is stored unchanged.
void seturl(t_docwindow *x, t_symbol *url) {
  if (!url) return;
  if (strstr(url->s_name, "://")) {
    x->url = url;
    return;
  }
  char full[QOR_PATH_CHARS];
  x->url = path_tourl(url->s_name, full) == 0 ? sym(full) : url;
}

// Needs x->patcher, where the box is created. The dictionary parsed from the text serves only for
// the creation and is freed here; text that cannot be parsed gives null.
t_object *make_box(t_docwindow *x, const std::string &text) {
  t_dictionary *d = dictionary_fromtext(text.c_str());
  if (!d) return nullptr;
  t_object *box = newobject_fromdictionary(x->patcher, d);
  object_free(d);
  return box;
}

// Fits the boxes to the current rectangle. At 800 by 600 with a search box, the web box gets 0,
// 24, 800, 576 and the entry 1, 1, 798, 22; without one the web box starts at the top and fills
// the window.
void layout(t_docwindow *x) {
  double w = x->rect[2], h = x->rect[3], top = x->searchbox ? kSearchHeight : 0;
  if (x->webbox) {
    t_rect r = {0, top, w, h - top};
    jbox_set_patching_rect(x->webbox, &r);
    jbox_set_presentation_rect(x->webbox, &r);
  }
  if (x->searchbox) {
    t_rect r = {1, 1, w - 2, 22};
    jbox_set_patching_rect(x->searchbox, &r);
  }
}

// Creates the patcher and its boxes, but no view. It stops at the first step that fails, so the
// code after it checks x->patcher before use.
void build(t_docwindow *x) {
  t_docstyle *st = style_of(x->kind);
  if (!st) return;
  st->uses++;
  std::copy(st->rect, st->rect + 4, x->rect);
  const double *color = st->color;
  char text[1024];
  snprintf(text, sizeof text,
           "@defrect %.6f %.6f %.6f %.6f @title Documentation @bgcolor %.6f %.6f %.6f %.6f @presentation 0 "
           "@toolbarid docwindow",
           x->rect[0], x->rect[1], x->rect[2], x->rect[3], color[0], color[1], color[2], color[3]);
  t_dictionary *d = dictionary_fromtext(text);
  if (!d) return;
  t_atom a;
  atom_setobj(&a, d);
  x->patcher = (t_object *)object_new_typed(sym("nobox"), sym("jpatcher"), 1, &a);
  object_free(d);
  if (!x->patcher) return;
  object_attr_setlong(x->patcher, sym("locked"), 1);
  object_attr_setlong(x->patcher, sym("enablehscroll"), 0);
  object_attr_setlong(x->patcher, sym("enablevscroll"), 0);
  // Attaching lets docwindow_notify hear when the patcher is freed.
  object_attach_byptr(x, x->patcher);
  double w = x->rect[2], h = x->rect[3];
  bool dynamic = dynamic_docs();
  // Has to agree with layout, which reserves the strip at the top only when a search box exists.
  double top = dynamic ? 0 : kSearchHeight;
  snprintf(text, sizeof text,
           "@qorclass jweb @patching_rect %.2f %.2f %.2f %.2f @scrollbars 1 @mirroractive 1 @patcher_title 1 "
           "@patcher_title_prefix Documentation @enablefind 1",
           0.0, top, w, h - top);
  x->webbox = make_box(x, text);
  if (x->webbox) object_attr_setsym(x->webbox, sym("url"), x->url);
  if (dynamic) return;  // no search box
  t_object *qor = (t_object *)qor_receiver();
  t_symbol *font = qor ? object_attr_getsym(qor, sym("system_fontname")) : nullptr;
  // The name is put between quotes in the text below, so one that holds a quote would end the
  // string early. Such a name, an empty one and a missing one are replaced by Arial.
  std::string fontname = font && *font->s_name && !strchr(font->s_name, '"') ? font->s_name : "Arial";
  snprintf(text, sizeof text,
           "@qorclass searchentry @emptytext \"Search Documentation\" @patching_rect %.6f %.6f %.6f %.6f "
           "@fontname \"%s\" @fontsize 11.6 @output_on_keypress 0 @repetitious 1",
           1.0, 1.0, w - 2, 22.0, fontname.c_str());
  // Attached so that the entry's "searchtext" notification reaches docwindow_notify.
  if ((x->searchbox = make_box(x, text))) object_attach_byptr(x, x->searchbox);
}

// The box only hosts the web object. Messages such as "read" or "canback" go to the object inside,
// so the code asks for it here and checks for null.
t_object *web_object(t_docwindow *x) { return x->webbox ? jbox_get_object(x->webbox) : nullptr; }

// Where a request shows: the front window's drawer when its view shows
// documentation there, else the shared window.
struct placement {
  t_object *front = nullptr;  // the owner window in the drawer case
  t_object *frontview = nullptr;
  // Null tells docwindow_new to build a window; with front set, that means the drawer has none
  // yet.
  t_docwindow *reuse = nullptr;
};

placement place(t_qor_int separate) {
  placement p;
  t_object *qor = (t_object *)qor_receiver();
  auto *front = qor ? (t_object *)object_attr_getobj(qor, sym("activewindow")) : nullptr;
  // A drawer is used only when the front window has a view and that view answers
  // "docwindowindrawer" with a non-zero value. A missing receiver or front window ends in the
  // other branch.
  auto *view = !separate && front ? (t_object *)object_attr_getobj(front, sym("assoc")) : nullptr;
  if (view && object_method(view, sym("docwindowindrawer"))) {
    p.front = front;
    p.frontview = view;
    auto it = s_documentation_windows.find(front);
    p.reuse = it == s_documentation_windows.end() ? nullptr : it->second;
  } else {
    p.reuse = s_documentation_window;
  }
  return p;
}

// Needs the patcher from build and does nothing without it. Attaching to the view brings its
// "attr_modified" messages to docwindow_notify, which resizes the boxes on them.
void make_view(t_docwindow *x, bool drawer) {
  if (!x->patcher) return;
  t_atom a[2];
  atom_setobj(a, x->patcher);
  atom_setsym(a + 1, sym(""));  // in a drawer: no window of its own
  x->view = (t_object *)object_new_typed(sym("nobox"), sym("patcherview"), drawer ? 2 : 1, a);
  if (!x->view) return;
  object_attach_byptr(x, x->view);
  object_attr_setobj(x->view, sym("owner"), (t_object *)x);
}

// Takes the URL, the kind and the separate flag; only the URL is required, and it has to be a
// symbol. Although this is the class's constructor, it can return a window that already exists.
void *docwindow_new(t_symbol *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || atom_gettype(av) != A_SYM) return nullptr;
  t_symbol *kind = ac > 1 && atom_gettype(av + 1) == A_SYM ? atom_getsym(av + 1) : nullptr;
  // docwindow_open sends a null kind as the empty symbol, which is turned back here.
  if (kind == sym("")) kind = nullptr;
  t_qor_int separate = ac > 2 ? atom_getlong(av + 2) : 0;
  t_symbol *url = dynamic_url(atom_getsym(av));
  // Tested before anything is changed, so a missing document leaves the shown page and the window
  // list as they were.
  if (!locatable(url)) return nullptr;
  placement p = place(separate);
  if (t_docwindow *x = p.reuse) {
    // Saves the rectangle while x->kind still names the old kind. One line later it would go into
    // the new kind's slot.
    updatestyle(x);
    x->kind = kind;
    seturl(x, url);
    if (t_object *web = web_object(x)) {
      t_atom a;
      atom_setsym(&a, x->url);
      object_method_typed(web, sym("read"), 1, &a, nullptr);
    }
    // Moving the window to the end keeps the list in order of showing, which docwindow_front
    // relies on.
    s_windows.erase(std::remove(s_windows.begin(), s_windows.end(), x), s_windows.end());
    s_windows.push_back(x);
    if (p.frontview) object_method(p.frontview, sym("setdocwindowview"), x->view);
    else if (x->patcher) object_method(x->patcher, sym("vis"));
    return x;
  }
  auto *x = (t_docwindow *)object_alloc(s_class);
  if (!x) return nullptr;
  x->kind = kind;
  seturl(x, url);
  // build reads the kind and the URL set above, and make_view needs the patcher that build
  // creates.
  build(x);
  make_view(x, p.front != nullptr);
  s_windows.push_back(x);
  if (p.front) {
    // The map finds this window for the next request from the same front window, and owner lets
    // docwindow_free remove the entry again.
    s_documentation_windows[p.front] = x;
    x->owner = p.front;
    object_method(p.frontview, sym("setdocwindowview"), x->view);
  } else {
    if (!separate) s_documentation_window = x;
    if (x->patcher) object_method(x->patcher, sym("vis"));
  }
  return x;
}

// The list and the map drop the window first, so lookups no longer find it. The rectangle is saved
// before the patcher is freed, because updatestyle reads it from the view.
void docwindow_free(t_docwindow *x) {
  s_windows.erase(std::remove(s_windows.begin(), s_windows.end(), x), s_windows.end());
  if (x->owner) s_documentation_windows.erase(x->owner);
  updatestyle(x);
  if (s_documentation_window == x) s_documentation_window = nullptr;
  if (x->view) object_detach_byptr(x, x->view);
  if (x->patcher) {
    // Without detaching first, the patcher's "free" message would come back to docwindow_notify,
    // which would free this window a second time.
    object_detach_byptr(x, x->patcher);
    t_object *p = x->patcher;
    x->patcher = nullptr;
    object_free(p);
  }
}


t_qor_err docwindow_notify(t_docwindow *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  if (msg == sym("free") && sender == x->patcher) {
    // The patcher is going away by itself, and its boxes and view with it. With the pointers
    // cleared, docwindow_free neither asks the view for a rectangle nor frees the patcher again.
    // After object_free, x must not be touched.
    x->patcher = nullptr;
    x->webbox = x->searchbox = nullptr;
    x->view = nullptr;
    object_free(x);
  } else if (msg == sym("attr_modified") && sender == x->view && data &&
             object_method(data, sym("getname")) == sym("rect")) {
    // The new rectangle is kept in the window and the boxes follow it. The kind's slot is not
    // written here but later, in updatestyle.
    t_qor_int n = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(x->view, sym("rect"), &n, &av) == QOR_ERR_NONE && n >= 4) {
      for (int i = 0; i < 4; i++) x->rect[i] = atom_getfloat(av + i);
      layout(x);
    }
    if (av) sysmem_freeptr(av);
  } else if (msg == sym("searchtext") && sender == x->searchbox && data && *((t_symbol *)data)->s_name) {
    docwindow_generate_result_page((t_object *)x, ((t_symbol *)data)->s_name);
  }
  return QOR_ERR_NONE;
}

// Commands, each with its enabling function.
void send_web(t_docwindow *x, const char *message) {
  if (t_object *web = web_object(x)) object_method(web, sym(message));
}

// The query writes its result through the pointer. answer starts at 0, so a window without a web
// object answers no.
char ask_web(t_docwindow *x, const char *query) {
  char answer = 0;
  if (t_object *web = web_object(x)) object_method(web, sym(query), &answer);
  return answer;
}

struct command_row {
  const char *name, *message, *query;
};

// Commands the web view box runs, enabled by its answer to the query.
const command_row kBoxCommands[] = {{"browser_fwd", "forward", "canforward"}, {"browser_back", "back", "canback"},
                                    {"cut", "bcut", "cancut"},              {"copy", "bcopy", "cancopy"},
                                    {"paste", "bpaste", "canpaste"},        {"selectall", "selectall", "canselectall"}};

// One run function and one enabling function serve the whole table and find their row by the
// command's symbol. "cut" gives the row that sends "bcut" and asks "cancut"; another name gives
// null, and nothing is sent.
const command_row *box_command(t_symbol *name) {
  for (const command_row &c : kBoxCommands)
    if (name == sym(c.name)) return &c;
  return nullptr;
}

t_qor_err box_command_run(t_docwindow *x, t_symbol *s, t_qor_int, t_atom *, t_atom *) {
  if (const command_row *c = box_command(s)) send_web(x, c->message);
  return QOR_ERR_NONE;
}

t_qor_int box_command_enabled(t_docwindow *x, t_symbol *s) {
  const command_row *c = box_command(s);
  return c && ask_web(x, c->query);
}

t_qor_err home_run(t_docwindow *, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  if (t_object *qor = (t_object *)qor_receiver()) object_method_typed(qor, sym("docintro"), 0, nullptr, nullptr);
  return QOR_ERR_NONE;
}

t_qor_int has_box(t_docwindow *x, t_symbol *) { return web_object(x) != nullptr; }

// Passes the arguments on unchanged to the view, and only when both the web object and the view
// exist.
t_qor_err find_run(t_docwindow *x, t_symbol *, t_qor_int ac, t_atom *av, t_atom *) {
  if (web_object(x) && x->view) object_method_typed(x->view, sym("rawfind"), ac, av, nullptr);
  return QOR_ERR_NONE;
}

t_qor_int always(t_docwindow *, t_symbol *) { return 1; }

std::string url_text(t_docwindow *x) { return x->url ? x->url->s_name : ""; }

// The file name after the URL's last "/", without a query or fragment.
std::string page_file(const std::string &url) {
  // Without a "/", rfind gives npos, and adding 1 wraps it to 0, so the whole text is taken.
  std::string file = url.substr(url.rfind('/') + 1);
  size_t cut = file.find_first_of("?#");
  return cut == std::string::npos ? file : file.substr(0, cut);
}

// The patcher that belongs to the page: the help patcher of a reference
// page, else the open-file name of the page's item; "" when none.
std::string page_patcher(t_docwindow *x) {
  std::string url = url_text(x);
  const docwindow::related_list *list = docwindow::find_related(docwindow::related_parsekey(url));
  if (!list) return "";
  std::string file = page_file(url);
  if (list->reference) {
    // Drops the last two extensions: "foo.qorref.xml" becomes "foo.qorref", then "foo", and the
    // result is "foo.qorhelp". Cutting from the end keeps dots inside the name.
    for (int i = 0; i < 2; i++)
      if (size_t dot = file.rfind('.'); dot != std::string::npos) file.erase(dot);
    return file + ".qorhelp";
  }
  if (!list->has_openfile) return "";
  // Items are listed by the part before the first dot, so "intro.qortut.xml" is looked up as
  // "intro". An item whose openfile is empty gives "" too, which disables the command.
  std::string name = file.substr(0, file.find('.'));
  for (const docwindow::related_item &item : list->items)
    if (item.name == name) return item.openfile;
  return "";
}

t_qor_err patch_run(t_docwindow *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  std::string file = page_patcher(x);
  if (file.empty()) return QOR_ERR_NONE;
  t_atom args[9];
  // The arguments are the symbols "#1" to "#9", in that order.
  for (int i = 0; i < 9; i++) atom_setsym(args + i, sym(("#" + std::to_string(i + 1)).c_str()));
  short err = 0;
  nameload_unique(file.c_str(), 9, args, 1, 1, &err);  // a missing file opens nothing
  return QOR_ERR_NONE;
}

t_qor_int patch_enabled(t_docwindow *x, t_symbol *) { return !page_patcher(x).empty(); }

t_qor_err related_run(t_docwindow *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  const docwindow::related_list *list = docwindow::find_related(docwindow::related_parsekey(url_text(x)));
  if (!list || list->items.empty()) return QOR_ERR_NONE;
  t_jpopupmenu *menu = jpopupmenu_create();
  t_object *qor = (t_object *)qor_receiver();
  t_symbol *fontname = qor ? object_attr_getsym(qor, sym("system_fontname")) : nullptr;
  t_jfont *font = jfont_create(fontname ? fontname->s_name : "Arial", 0, 1, 11.5);
  jpopupmenu_setfont(menu, font);
  for (size_t i = 0; i < list->items.size(); i++) {
    const docwindow::related_item &item = list->items[i];
    // The ids start at 1, because a result below 1 is taken as no choice. An item without a title
    // shows its name.
    jpopupmenu_additem(menu, (t_qor_int)i + 1, (item.title.empty() ? item.name : item.title).c_str(), nullptr, 0, 0,
                       nullptr);
  }
  int32_t mx = 0, my = 0;
  jmouse_getposition_global(&mx, &my);
  t_qor_int chosen = jpopupmenu_popup(menu, mx, my, 0);
  jpopupmenu_destroy(menu);
  jfont_destroy(font);
  // The id is turned back into an index, so 3 opens items[2]. The page goes through the receiver's
  // "showdoc", with the list's suffix added to the item's name.
  if (chosen >= 1 && (size_t)chosen <= list->items.size() && qor) {
    t_atom a;
    atom_setsym(&a, sym((list->items[(size_t)chosen - 1].name + list->suffix).c_str()));
    object_method_typed(qor, sym("showdoc"), 1, &a, nullptr);
  }
  return QOR_ERR_NONE;
}

#ifndef QOR_DOCUMENTATION_HOST
#define QOR_DOCUMENTATION_HOST ""
#endif

// Asks the web object for its address instead of using x->url, which changes only in seturl.
std::string box_url(t_docwindow *x) {
  t_object *web = web_object(x);
  t_symbol *url = web ? object_attr_getsym(web, sym("url")) : nullptr;
  return url ? url->s_name : "";
}

// A page of the dynamic documentation opens on the maker's site in a browser.
t_qor_err docwindow_web(t_docwindow *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  const std::string url = box_url(x);
  // A page without a dynamic path has nothing to open, and the command ends quietly.
  if (docwindow::dynamic_page_path(url).empty()) return QOR_ERR_NONE;
  const std::string address = docwindow::web_address(url, QOR_DOCUMENTATION_HOST);
  t_object *qor = (t_object *)qor_receiver();
  if (address.empty()) {
    error("docwindow: no documentation host is configured");
  } else if (qor) {
    t_atom a;
    atom_setsym(&a, sym(address.c_str()));
    object_method_typed(qor, sym("launchbrowser"), 1, &a, nullptr);
  }
  return QOR_ERR_NONE;
}

t_qor_int web_enabled(t_docwindow *x, t_symbol *) { return box_url(x).find("file://") != std::string::npos; }

t_qor_int related_enabled(t_docwindow *x, t_symbol *) {
  return web_object(x) && docwindow::find_related(docwindow::related_parsekey(url_text(x))) != nullptr;
}

// Reports the command as handled in either case and returns the enabled state as a number carried
// in the pointer.
void *docwindow_updatecommand(t_docwindow *x, t_symbol *command, t_qor_int *handled) {
  if (handled) *handled = 1;
  return (void *)(intptr_t)object_commandenabled((t_object *)x, command);
}

}  // namespace

// Later calls return at once, so docwindow_open and the preference functions can each call this
// first, in whatever order they run.
void docwindow_initclass(void) {
  if (s_class) return;
  s_class = class_new("docwindow", M(docwindow_new), M(docwindow_free), sizeof(t_docwindow), nullptr, A_GIMME, 0);
  class_addmethod(s_class, M(docwindow_notify), "notify", A_CANT, 0);
  class_addmethod(s_class, M(docwindow_updatecommand), "updatecommand", A_CANT, 0);
  for (const command_row &c : kBoxCommands)
    class_addcommand(s_class, M(box_command_run), M(box_command_enabled), nullptr, c.name);
  class_addcommand(s_class, M(home_run), M(has_box), nullptr, "browser_home");
  class_addcommand(s_class, M(find_run), M(always), nullptr, "find");
  class_addcommand(s_class, M(patch_run), M(patch_enabled), nullptr, "browser_patch");
  class_addcommand(s_class, M(related_run), M(related_enabled), nullptr, "browser_related");
  class_addcommand(s_class, M(docwindow_web), M(web_enabled), nullptr, "browser_web");
  class_register(sym("nobox"), s_class);
  s_style_class = class_new("docstyle", nullptr, M(docstyle_free), sizeof(t_docstyle), nullptr, 0);
  class_register(sym("nobox"), s_style_class);
  // Has to exist before the loop, since docstyle_new stores each style in it.
  s_docwindow_styletab = hashtab_new(0);
  for (size_t i = 0; i < kKindCount; i++) {
    // The slot is filled before its style is made, because the style copies its first rectangle
    // from it.
    std::copy(kKinds[i].rect, kKinds[i].rect + 4, s_slots[i]);
    docstyle_new(sym(kKinds[i].kind), s_slots[i]);
  }
  zuve_initclass();
}

namespace {

// Compares pointer values without reading through them, so a pointer that is not in the list, such
// as that of a freed window, gives null.
t_docwindow *as_docwindow(t_object *window) {
  auto it = std::find(s_windows.begin(), s_windows.end(), (t_docwindow *)window);
  return it == s_windows.end() ? nullptr : *it;
}

// The kind whose rectangle a preference attribute holds.
t_symbol *kind_of_preference(t_object *attr) {
  // "docwindow_tutrect" gives "tutorial". A missing attribute or an unlisted name counts as
  // "document".
  auto *name = attr ? (t_symbol *)object_method(attr, sym("getname")) : nullptr;
  for (const kind_row &k : kKinds)
    if (name == sym(k.key)) return sym(k.kind);
  return sym("document");
}

t_qor_err docwindow_attr_getrect(t_object *, t_object *attr, t_qor_int *ac, t_atom **av) {
  // The slots hold zeros until the class is set up, so this comes before reading them.
  docwindow_initclass();
  char allocated = 0;
  if (atom_alloc_array(4, ac, av, &allocated)) return QOR_ERR_OUT_OF_MEM;
  const double *slot = slot_of(kind_of_preference(attr));
  for (int i = 0; i < 4; i++) atom_setfloat(*av + i, slot[i]);
  *ac = 4;
  return QOR_ERR_NONE;
}

t_qor_err docwindow_attr_setrect(t_object *, t_object *attr, t_qor_int ac, t_atom *av) {
  // Too few values are refused before the slot is touched, so a rectangle is never half replaced.
  if (ac < 4 || !av) return QOR_ERR_GENERIC;
  docwindow_initclass();
  t_symbol *kind = kind_of_preference(attr);
  double *slot = slot_of(kind);
  // The cast cuts off the fraction, so 100.7 is stored as 100.
  for (int i = 0; i < 4; i++) slot[i] = (double)(t_qor_int)atom_getfloat(av + i);
  // build takes its rectangle from the style, not from the slot, so both have to change. Windows
  // that are already open keep their place.
  refresh_style(kind, slot);
  return QOR_ERR_NONE;
}

}  // namespace

void docwindow_definepreferences(void) {
  const char *labels[] = {"Document Window Location", "TOC Window Location", "Tutorials Window Location",
                          "Reference Window Location", "Search Window Location"};
  // labels[i] belongs to kKinds[i], so a new kind needs a label at the same position, or the loop
  // reads past the end of labels.
  for (size_t i = 0; i < sizeof kKinds / sizeof kKinds[0]; i++)
    preferences_define(kKinds[i].key, "atom", labels[i], "rect", "", 0, M(docwindow_attr_getrect),
                       M(docwindow_attr_setrect), PREFERENCES_INVISIBLE);
}

// The window has to be a docwindow or null. An empty text, or no result page, leaves the current
// page showing.
void docwindow_generate_result_page(t_object *window, const char *text) {
  auto *x = (t_docwindow *)window;
  t_symbol *page = x && text && *text ? docwindow_result_page(text) : nullptr;
  if (!page) return;
  seturl(x, gensym(("file://" + std::string(page->s_name)).c_str()));
  if (t_object *web = web_object(x)) object_attr_setsym(web, sym("url"), x->url);
}

// Creates the window through the class, so docwindow_new decides whether an existing one is
// reused. The result is null for a null url or a document that cannot be found.
t_object *docwindow_open(t_symbol *url, t_symbol *kind, t_qor_int separate) {
  if (!url) return nullptr;
  docwindow_initclass();
  t_atom a[3];
  atom_setsym(a, url);
  atom_setsym(a + 1, kind ? kind : sym(""));
  atom_setlong(a + 2, separate);
  return (t_object *)object_new_typed(sym("nobox"), sym("docwindow"), 3, a);
}

// The order comes from docwindow_new alone; bringing a window to the front by other means does not
// change it.
t_object *docwindow_front(void) { return s_windows.empty() ? nullptr : (t_object *)s_windows.back(); }

t_symbol *docwindow_geturl(t_object *window) {
  t_docwindow *x = as_docwindow(window);
  return x ? x->url : nullptr;
}

// Null means either an unknown window or one opened without a kind.
t_symbol *docwindow_getstyle(t_object *window) {
  t_docwindow *x = as_docwindow(window);
  return x ? x->kind : nullptr;
}

t_qor_int docwindow_count(void) { return (t_qor_int)s_windows.size(); }

t_object *docwindow_patcher(t_object *window) {
  t_docwindow *x = as_docwindow(window);
  return x ? x->patcher : nullptr;
}

// Returns the web object inside the box, not the box itself.
t_object *docwindow_webbox(t_object *window) {
  t_docwindow *x = as_docwindow(window);
  return x ? web_object(x) : nullptr;
}
