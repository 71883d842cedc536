// Program links of the web view box: "qormessage:" links leave its outlet,
// "qor:" links reach the qor receiver when the page is one of the
// application's own.
#include <ctype.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/qor_receiver.h"
#include "docs/docwindow_private.h"
#include "docs/filedatabase_handlers.h"
#include "docs/webtext.h"
#include "docs/zuve.h"
#include "projects/project.h"

namespace {

// Turns the text of a clicked program link into atoms and sends them where the link kind says. The
// text is split at slashes, each piece is percent-decoded and typed as a number or symbol, and
// kind 1 then leaves through the box's outlet unchecked. Other kinds must first pass
// zuve_link_allowed, which looks at both the selector and the page the link came from. After that
// a reference search is handled here, while other messages go to the qor receiver.
constexpr size_t kLinkBytes = 1024;
constexpr t_qor_int kMaxAtoms = 256;

// Accepts digits, at most one dot and a minus in first place, with at least one digit. "-1.5"
// passes with hasdot set; "1.2.3", "1e5" and "-." fail and so stay symbols.
bool number_piece(const char *s, bool *hasdot) {
  *hasdot = false;
  bool digit = false;
  for (const char *c = s; *c; c++) {
    if (isdigit((unsigned char)*c)) digit = true;
    else if (*c == '.' && !*hasdot) *hasdot = true;
    else if (*c == '-' && c == s) continue;
    else return false;
  }
  return digit;
}

// The selectors the application's pages send.
bool page_selector(const char *s) {
  for (const char *known : {"openfilefront", "showdoc", "opendoc", "docmenu", "docintro"})
    if (!strcmp(s, known)) return true;
  return false;
}

t_object *qor() { return (t_object *)qor_receiver(); }

// The reference search of a page: results of the term into a fresh file of
// the private folder, then the page again with the file and the term.
void refwindowsearch(t_zuve *x, const std::string &text) {
  std::string folder = docwindow::result_folder();
  if (folder.empty()) return;
  std::string name = symbol_unique()->s_name;
  // Maps digits to letters, 0 to a and 1 to b, so a name such as "u120" becomes "ubca".
  for (char &c : name)
    if (c >= '0' && c <= '9') c = (char)('a' + (c - '0'));
  std::string file = folder + "/" + name + ".json";
  size_t slash = text.rfind('/');
  // The term is what follows the last slash, so "db.refwindowsearch/foo" searches for "foo".
  std::string term = slash == std::string::npos ? text : text.substr(slash + 1);
  t_atom a[2];
  atom_setsym(a, gensym(file.c_str()));
  atom_setsym(a + 1, gensym(term.c_str()));
  pathcache_db_simpledocsearch(nullptr, nullptr, 2, a);
  docwindow::record_temp(file);
  std::string url = x->url ? x->url->s_name : "";
  // Cuts off the query of an earlier search, which would otherwise stay in front of the new one
  // when searching again from a result page.
  size_t cut = url.find("?search_results");
  if (cut != std::string::npos) url.erase(cut);
  if (url.find("file://") == std::string::npos) return;
  char relative[QOR_PATH_CHARS] = "";
  std::string page = webtext::file_url_path(url);
  // The page receives the result file's path relative to its own folder, hence the parent of the
  // page's path as the base.
  path_torelativepath(std::filesystem::path(page).parent_path().c_str(), file.c_str(), relative);
  url += "?search_results=" + webtext::percent_encode(relative) + "&query=" + webtext::percent_encode(term);
  t_atom u;
  atom_setsym(&u, gensym(url.c_str()));
  object_method_typed(x, gensym("read"), 1, &u, nullptr);
}

}  // namespace

void zuve_make_atom(const char *piece, t_atom *a) {
  bool hasdot = false;
  if (!*piece) atom_setsym(a, gensym(""));
  else if (!piece[1] && !isdigit((unsigned char)*piece)) atom_setsym(a, gensym(piece));
  else if (number_piece(piece, &hasdot)) hasdot ? atom_setfloat(a, atof(piece)) : atom_setlong(a, atol(piece));
  else atom_setsym(a, gensym(piece));
}

// A slash splits unless it comes first or follows a backslash, and the backslash stays in the
// piece. "showdoc/3/0.5" gives a symbol, a long and a float; "a//b" gives an empty symbol in the
// middle, while a trailing slash adds nothing. Decoding comes after splitting, so an encoded slash
// stays inside its piece. Pieces beyond max are dropped.
t_qor_int zuve_link_atoms(const char *text, t_qor_int max, t_atom *av) {
  std::vector<std::string> pieces;
  std::string piece;
  for (size_t i = 0; text[i]; i++) {
    if (text[i] == '/' && i > 0 && text[i - 1] != '\\') {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += text[i];
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  t_qor_int n = 0;
  for (const std::string &p : pieces) {
    if (n >= max) break;
    zuve_make_atom(webtext::percent_decode(p, false).c_str(), av + n++);
  }
  return n;
}

t_qor_int zuve_link_allowed(t_symbol *pageurl, const char *selector) {
  if (!pageurl || !selector) return 0;
  if (!page_selector(selector) && !strstr(selector, "db.refwindowsearch")) return 0;
  std::string page = webtext::file_url_path(pageurl->s_name);
  if (page.empty()) return 0;
  // An empty folder name means that folder is unavailable, and it is skipped so that it cannot
  // match a page.
  for (const std::string &folder : {docwindow::app_docs_folder(), docwindow::result_folder()})
    if (!folder.empty() && webtext::path_inside(page, folder)) return 1;
  return 0;
}

void zuve_qorurlcallback(t_zuve *x, t_qor_int kind, const char *text, const char *origin) {
  if (!x || !text) return;
  std::string link = webtext::cut(text, kLinkBytes - 1);
  std::vector<t_atom> av(kMaxAtoms);
  t_qor_int n = zuve_link_atoms(link.c_str(), kMaxAtoms, av.data());
  if (kind == 1) {
    outlet_anything(x->outlet, gensym("qormessage"), n, av.data());
    return;
  }
  bool search = link.find("db.refwindowsearch") != std::string::npos;
  // A link whose first piece is a number, or that has no pieces, gets an empty selector and is
  // refused below.
  const char *selector = search ? "db.refwindowsearch" : n > 0 && atom_gettype(av.data()) == A_SYM ? atom_getsym(av.data())->s_name : "";
  // The page that asked, not the box's URL: that one changes only once a
  // new page reports its title, after its scripts may have run.
  t_symbol *page = gensym(origin ? origin : "");
  if (!zuve_link_allowed(page, selector)) {
    object_error(x, "refused link qor:%s from %s", link.c_str(), *page->s_name ? page->s_name : "no page");
    return;
  }
  if (search) refwindowsearch(x, link);
  else if (n > 0) typedmess(qor(), atom_getsym(av.data()), n - 1, av.data() + 1);
}
