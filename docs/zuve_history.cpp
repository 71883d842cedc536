// The web view box's own history: the visited pages, most recent first, and
// the back and forward stack of URLs, newest first. History files are XML
// in the Qor folder of the user's data folder.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <unordered_map>

#include "core/files/filedialogs.h"
#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/files/xmltree.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "docs/filedatabase_private.h"
#include "docs/zuve.h"
#include "timing/systime.h"

// Keeps one box's browsing record behind x->history, made on first use and released by
// zuve_history_free. Visits come in through zuve_history_add, which completes the URL, finds or
// makes the entry, moves it to the front of visited, points byurl at the new node and passes the
// entry on to the stack. Back and forward just move x->position along that stack, where 0 is the
// newest URL. Writing turns the visited list into XML attributes; reading sends each stored entry
// through zuve_history_add and then puts its saved figures back. Each node of visited needs its
// iterator in byurl, so the two must change together.
struct zuve_history_lists {
  std::list<t_zuve_history *> visited;  // owned, most recent first
  std::unordered_map<t_symbol *, std::list<t_zuve_history *>::iterator> byurl;
  std::deque<t_symbol *> stack;  // newest first
};

namespace {

t_class *s_entry_class = nullptr;
constexpr const char *kDefaultName = "zuve_history.xml";

t_symbol *sym(const char *s) { return gensym(s); }

zuve_history_lists *lists(t_zuve *x, bool make) {
  // The nothrow new turns a failed allocation into null, which the callers report in the console
  // instead of throwing through C code.
  if (!x->history && make) x->history = new (std::nothrow) zuve_history_lists;
  return x->history;
}

t_zuve_history *entry_new() {
  zuve_history_initclass();
  auto *e = (t_zuve_history *)object_alloc(s_entry_class);
  if (!e) return nullptr;
  // Both fields start as the empty symbol rather than null, because writing the history reads
  // s_name from them without a test.
  e->url = sym("");
  e->title = sym("");
  return e;
}

// XDG_DATA_HOME counts only as an absolute path: "/data" gives "/data/Qor", while "data" is passed
// over in favour of HOME. With neither usable the result is empty, which callers take as having no
// folder.
std::string data_folder() {
  const char *xdg = getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/Qor";
  const char *home = getenv("HOME");
  return home && *home ? std::string(home) + "/.local/share/Qor" : "";
}

// A plain file name: no folder part, not "." or "..".
bool plain_name(const char *name) {
  return *name && !strchr(name, '/') && strcmp(name, ".") && strcmp(name, "..");
}

// The file a history message names in the data folder; "" when none (a
// cancelled dialog, a name with a folder part, no folder).
std::string history_file(t_zuve *x, t_qor_int ac, t_atom *av, bool reading) {
  // Called for its side effect too: it creates the folder, so a file can be written there later.
  short folder = zuve_history_getpath();
  std::string dir = data_folder();
  if (!folder || dir.empty()) return "";
  // Without a symbol as first argument the user picks the file in a dialog, which starts in the
  // data folder with the default name filled in.
  if (ac < 1 || atom_gettype(av) != A_SYM) {
    char name[QOR_PATH_CHARS];
    snprintf(name, sizeof name, "%s", kDefaultName);
    short path = folder;
    t_qor_uint type = FILETYPE_TEXT, types[1] = {FILETYPE_TEXT};
    if (reading ? open_dialog(name, &path, &type, types, 1) : saveasdialog_extended(name, &path, &type, types, 1))
      return "";
    // Built from path and name, not from dir, since the dialog receives both by address and the
    // user may have picked another folder.
    return filedb::native_path(path, name);
  }
  const char *name = atom_getsym(av)->s_name;
  if (!strcmp(name, "_default")) return dir + "/" + kDefaultName;
  if (!strcmp(name, "_documentation")) return dir + "/zuve_documentation_history.xml";
  if (!plain_name(name)) {
    object_error(x, "%s: plain file names only, not %s", reading ? "readhistory" : "writehistory", name);
    return "";
  }
  return dir + "/" + name;
}

void set_text_attribute(t_xmltree_document *doc, t_xmltree_element *e, const char *name, const char *text) {
  t_xmltree_attribute *a = xmltree_document_createattribute(doc, sym(name));
  if (!a) return;
  xmltree_node_setnodevalasstring(&a->a_node, text);
  // An attribute the element did not accept has no owner yet, so it is freed here.
  if (xmltree_element_setattributenode(e, a) != QOR_ERR_NONE) object_free(a);
}

std::string attribute_text(t_xmltree_element *e, const char *name) {
  t_xmltree_attribute *a = xmltree_element_getattributenode(e, sym(name));
  // A missing attribute and an unreadable one both come back as "", so callers need no separate
  // error path; strtol later turns that into 0.
  if (!a) return "";
  char *text = nullptr;
  long size = 0;
  if (xmltree_node_getnodevalasstring(&a->a_node, &size, &text) != QOR_ERR_NONE || !text) return "";
  std::string out = text;
  sysmem_freeptr(text);
  return out;
}

}  // namespace

void zuve_history_initclass(void) {
  // entry_new calls this for each new entry, so repeated calls must leave the registered class
  // alone.
  if (s_entry_class) return;
  s_entry_class = class_new("zuve_history", nullptr, nullptr, sizeof(t_zuve_history), nullptr, 0);
  class_register(sym("nobox"), s_entry_class);
}

t_zuve_history *zuve_history_add(t_zuve *x, char *url, size_t size, t_symbol *title) {
  if (!x || !url) return nullptr;
  size_t len = strlen(url);
  size_t slashes = (size_t)std::count(url, url + len, '/');
  // Completes a bare host with a slash so that both spellings share one entry: "a//b" has two
  // slashes and becomes "a//b/", while "a//b/c" has three and stays. The slash and the new
  // terminator take indexes len and len + 1, so size must be at least len + 2; in a tighter buffer
  // the text stays as it is.
  if ((len == 0 || slashes < 3) && (len == 0 || url[len - 1] != '/') && len + 1 < size) {
    url[len] = '/';
    url[len + 1] = 0;
  }
  t_symbol *s = sym(url);
  if (s == sym("")) return nullptr;
  zuve_history_lists *h = lists(x, true);
  if (!h) {
    object_error(x, "NO HISTORY!");
    return nullptr;
  }
  t_zuve_history *e = nullptr;
  auto found = h->byurl.find(s);
  if (found != h->byurl.end()) {
    // A URL already at the front returns as it stands: no view is counted, the time stays and the
    // stack is not touched.
    if (found->second == h->visited.begin()) return *found->second;
    e = *found->second;
    // From here until byurl is set again below, its iterator for this URL points at an erased
    // node, so nothing in between may look the URL up.
    h->visited.erase(found->second);
  }
  if (!e && !(e = entry_new())) return nullptr;
  e->url = s;
  // Only a null title falls back to the box's title; an empty symbol, as the reader may pass, is
  // kept.
  e->title = title ? title : x->title ? x->title : sym("");
  e->views++;
  e->last_access = systime_seconds();
  h->visited.push_front(e);
  h->byurl[s] = h->visited.begin();
  zuve_history_pushtostack(x, e);
  return e;
}

void zuve_history_pushtostack(t_zuve *x, t_zuve_history *entry) {
  if (!x || !entry) return;
  zuve_history_lists *h = lists(x, true);
  if (!h) {
    object_error(x, "NO HISTORYSTACK!");
    return;
  }
  // A cleared pushflag skips one push, and the flag is set again at the end, so it holds for a
  // single call.
  if (x->pushflag) {
    // A new visit made after going back drops the URLs ahead of it. With the stack C, B, A and
    // position 1 (at B), visiting D pops C and pushes D, leaving D, B, A with position 0.
    while (x->position > 0 && !h->stack.empty()) {
      h->stack.pop_front();
      x->position--;
    }
    x->position = 0;
    // The same URL twice in a row is stacked once, so going back does not land on the page already
    // shown.
    if (h->stack.empty() || h->stack.front() != entry->url) h->stack.push_front(entry->url);
  }
  x->pushflag = 1;
}

// Moves towards older URLs and returns the one reached. With three URLs, position 0 goes to 1,
// then 2; there 2 + 1 < 3 fails, so the result is null and the position stays.
t_symbol *zuve_history_back(t_zuve *x) {
  zuve_history_lists *h = x ? x->history : nullptr;
  if (!h) return nullptr;
  if (x->position + 1 < (t_qor_int)h->stack.size()) return h->stack[(size_t)++x->position];
  return nullptr;
}

t_symbol *zuve_history_forward(t_zuve *x) {
  zuve_history_lists *h = x ? x->history : nullptr;
  if (!h) return nullptr;
  if (x->position - 1 >= 0 && x->position - 1 < (t_qor_int)h->stack.size()) return h->stack[(size_t)--x->position];
  return nullptr;
}

void zuve_history_canback(t_zuve *x, char *answer) {
  if (!answer) return;
  // The oldest URL sits at index size - 1, so there is nothing further back once position equals
  // it. The empty test comes first because size - 1 would then be -1.
  zuve_history_lists *h = x ? x->history : nullptr;
  *answer = h && !h->stack.empty() && x->position != (t_qor_int)h->stack.size() - 1;
}

void zuve_history_canforward(t_zuve *x, char *answer) {
  if (!answer) return;
  zuve_history_lists *h = x ? x->history : nullptr;
  *answer = h && !h->stack.empty() && x->position != 0;
}

void zuve_history_get(t_zuve *x) {
  zuve_history_lists *h = x ? x->history : nullptr;
  if (!h) return;
  // One "history" message goes out per entry, and a last one holding just "done" tells the
  // receiver that the list is complete.
  for (t_zuve_history *e : h->visited) {
    t_atom a[4];
    atom_setsym(a, e->url);
    atom_setsym(a + 1, e->title);
    atom_setlong(a + 2, e->views);
    // Current dates lie past 2^31 seconds since 1904: no 32-bit long holds
    // them, so the time goes out as a float (to within a few minutes).
    atom_setfloat(a + 3, (float)e->last_access);
    outlet_anything(x->outlet, sym("history"), 4, a);
  }
  t_atom done;
  atom_setsym(&done, sym("done"));
  outlet_anything(x->outlet, sym("history"), 1, &done);
}

void zuve_history_write(t_zuve *x, t_symbol *, t_qor_int ac, t_atom *av) {
  zuve_history_lists *h = x ? x->history : nullptr;
  if (!h) return;
  std::string file = history_file(x, ac, av, false);
  if (file.empty()) return;
  xmltree_init();
  t_xmltree_document *doc = xmltree_document_new();
  t_xmltree_element *root = doc ? xmltree_document_createelement(doc, sym("zuve_history")) : nullptr;
  if (!root) {
    object_error(x, "could not create new XML document");
    if (doc) object_free(doc);
    return;
  }
  xmltree_document_createheader(doc, sym("utf-8"));
  xmltree_node_appendchild(&doc->d_node, &root->e_node);
  // The numbers are stored as decimal text, so last_access keeps its full integer value here,
  // unlike in the outlet messages.
  for (t_zuve_history *e : h->visited) {
    t_xmltree_element *el = xmltree_document_createelement(doc, sym("history_entry"));
    if (!el) continue;
    set_text_attribute(doc, el, "url", e->url->s_name);
    set_text_attribute(doc, el, "title", e->title->s_name);
    set_text_attribute(doc, el, "views", std::to_string(e->views).c_str());
    set_text_attribute(doc, el, "last_access", std::to_string(e->last_access).c_str());
    xmltree_node_appendchild(&root->e_node, &el->e_node);
  }
  t_atom name;
  atom_setsym(&name, sym(file.c_str()));
  xmltree_document_write(doc, nullptr, 1, &name);
  object_free(doc);
}

void zuve_history_read(t_zuve *x, t_symbol *, t_qor_int ac, t_atom *av) {
  if (!x || !x->history) return;
  std::string file = history_file(x, ac, av, true);
  if (file.empty()) return;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    object_error(x, "could not find specified history file");
    return;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  xmltree_init();
  t_xmltree_document *doc = xmltree_document_new();
  if (!doc || xmltree_document_read_frombuffer(doc, body.c_str(), (long)body.size()) != QOR_ERR_NONE) {
    object_error(x, "error reading document '%s'", file.c_str());
    if (doc) object_free(doc);
    return;
  }
  t_linklist *roots = xmltree_document_getelementsbytagname(doc, sym("zuve_history"));
  auto *root = roots ? (t_xmltree_element *)linklist_getindex(roots, 0) : nullptr;
  // root is still used after this list is freed: it belongs to the document, which therefore has
  // to outlive the loop below.
  if (roots) object_free(roots);
  if (!root) {
    object_error(x, "not a zuve_history file");
    object_free(doc);
    return;
  }
  t_linklist *entries = xmltree_element_getelementsbytagname(root, sym("history_entry"));
  for (t_qor_int i = 0, n = entries ? linklist_getsize(entries) : 0; i < n; i++) {
    auto *el = (t_xmltree_element *)linklist_getindex(entries, i);
    std::string url = attribute_text(el, "url");
    std::vector<char> buffer(url.begin(), url.end());
    // Leaves two zero bytes after the text, the room zuve_history_add needs to append a slash: 10
    // characters get 12 bytes.
    buffer.resize(url.size() + 2, 0);
    t_zuve_history *e = zuve_history_add(x, buffer.data(), buffer.size(), sym(attribute_text(el, "title").c_str()));
    if (!e) continue;
    // zuve_history_add has just counted a view and stamped the current time; the stored values
    // replace both, also for an entry that was already in the list.
    e->views = (t_qor_int)strtol(attribute_text(el, "views").c_str(), nullptr, 10);
    e->last_access = (t_qor_uint)strtoul(attribute_text(el, "last_access").c_str(), nullptr, 10);
  }
  if (entries) object_free(entries);
  object_free(doc);
  x->history->visited.sort(
      [](const t_zuve_history *a, const t_zuve_history *b) { return a->last_access < b->last_access; });
}

void zuve_history_free(t_zuve *x) {
  if (!x || !x->history) return;
  // visited owns the entries, so each is freed once here; byurl and the stack hold iterators and
  // symbols, which need no freeing of their own.
  for (t_zuve_history *e : x->history->visited) object_free(e);
  delete x->history;
  x->history = nullptr;
}

short zuve_history_getpath(void) {
  std::string dir = data_folder();
  std::error_code ec;
  // create_directories also returns false when the folder already exists, so only false together
  // with an error code is a failure. An empty folder name fails as well, with code 0 in the
  // message.
  if (dir.empty() || (!std::filesystem::create_directories(dir, ec) && ec)) {
    error("zuve: error %d looking for or creating the folder %s", ec.value(), dir.c_str());
    return 0;
  }
  return filedb::folder_id(dir);
}

t_qor_int zuve_history_count(t_zuve *x) { return x && x->history ? (t_qor_int)x->history->visited.size() : 0; }

t_zuve_history *zuve_history_entry(t_zuve *x, t_qor_int index) {
  if (!x || !x->history || index < 0 || index >= (t_qor_int)x->history->visited.size()) return nullptr;
  // A list has no direct indexing, so this walks index nodes from the front; a caller looping over
  // all entries pays for that on each call.
  return *std::next(x->history->visited.begin(), index);
}

t_qor_int zuve_history_stacksize(t_zuve *x) { return x && x->history ? (t_qor_int)x->history->stack.size() : 0; }

t_symbol *zuve_history_stackurl(t_zuve *x, t_qor_int index) {
  if (!x || !x->history || index < 0 || index >= (t_qor_int)x->history->stack.size()) return nullptr;
  return x->history->stack[(size_t)index];
}
