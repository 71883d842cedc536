// Program links of web pages: pieces as atoms, "qormessage:" out of the
// outlet, "qor:" only from the application's own pages and selectors.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/receiver/qor_receiver_app.h"
#include "core/console_capture.h"
#include "core/runtime/qor_receiver.h"
#include "docs/docwindow.h"
#include "docs/docwindow_private.h"
#include "docs/webtext.h"
#include "docs_fixture.h"
#include "zuve_standin.h"

namespace fs = std::filesystem;

namespace {

// The leading letter keeps types apart that would print alike: the integer 5 gives "L5", a symbol
// of the same text "S5". An atom that is neither integer nor float is read as a symbol.
std::string atom_text(const t_atom &a) {
  switch (atom_gettype(&a)) {
    case A_INT: return "L" + std::to_string(atom_getlong(&a));
    case A_FLOAT: {
      char b[32];
      snprintf(b, sizeof b, "F%g", atom_getfloat(&a));
      return b;
    }
    default: return "S" + std::string(atom_getsym(&a)->s_name);
  }
}

// Converts at most 16 pieces and joins their texts with spaces. An empty piece shows as a lone
// "S", so "a//b" gives "Sa S Sb", while an empty link has no atoms and gives "".
std::string atoms_of(const char *link) {
  t_atom av[16];
  t_qor_int n = zuve_link_atoms(link, 16, av);
  std::string out;
  for (t_qor_int i = 0; i < n; i++) out += (i ? " " : "") + atom_text(av[i]);
  return out;
}

std::string file_url(const fs::path &p) {
  std::string out = "file://";
  for (char c : p.string()) out += c == ' ' ? std::string("%20") : std::string(1, c);
  return out;
}

// The application's docs folder (beside the test program) with one page.
std::string docs_page() {
  // The link names the running program itself, so the folder found does not depend on the current
  // directory.
  fs::path exe = fs::read_symlink("/proc/self/exe").parent_path();
  fs::create_directories(exe / "docs" / "vignettes");
  fs::path page = exe / "docs" / "vignettes" / "links.html";
  // The stream is a temporary, closed at the end of the statement, so the page is complete on disk
  // before its URL is returned.
  std::ofstream(page) << "<html><title>Links</title></html>";
  return file_url(page);
}

}  // namespace

// A piece becomes a number only if its whole text reads as one. "-" and "." have no digit, "5-"
// and "12a" have something left over, and "1.2.3" has a second point, so these stay symbols; "-.5"
// needs no digit before the point.
TEST(ZuveLinks, PiecesBecomeAtoms) {
  struct row {
    const char *piece, *atom;
  } rows[] = {{"", "S"},       {"a", "Sa"},       {"-", "S-"},        {".", "S."},     {"5", "L5"},
              {"-3", "L-3"},   {"2.5", "F2.5"},   {"-.5", "F-0.5"},   {"1.2.3", "S1.2.3"}, {"5-", "S5-"},
              {"12a", "S12a"}, {"x y", "Sx y"}};
  for (const row &r : rows) {
    t_atom a;
    zuve_make_atom(r.piece, &a);
    EXPECT_EQ(atom_text(a), r.atom) << r.piece;
  }
}

// The split comes before percent decoding: "x%2Fy.qorhelp" stays one piece and then becomes
// "x/y.qorhelp". An escaped slash keeps its backslash in the atom, a slash at the very start
// belongs to the first piece, and one at the end adds no empty piece.
TEST(ZuveLinks, TextsSplitAtUnescapedSlashes) {
  struct row {
    const char *link, *atoms;
  } rows[] = {{"set/1/2.5/-3/x", "Sset L1 F2.5 L-3 Sx"},
              {"a\\/b/c", "Sa\\/b Sc"},
              {"a/b/", "Sa Sb"},
              {"/a/b", "S/a Sb"},
              {"a//b", "Sa S Sb"},
              {"openfilefront/x%2Fy.qorhelp/caf%C3%A9", "Sopenfilefront Sx/y.qorhelp Scaf\xc3\xa9"},
              {"", ""}};
  for (const row &r : rows) EXPECT_EQ(atoms_of(r.link), r.atoms) << r.link;
}

TEST(ZuveLinks, QormessageLinksLeaveTheOutlet) {
  zuve_test::Box b;
  b.x->url = gensym("http://example.com/");
  // The second argument tells the two kinds of link apart: 1 sends the atoms out of the outlet as
  // "qormessage", while the "qor:" links in the other tests pass 0.
  zuve_qorurlcallback(b.x, 1, "a\\/b/c/7", "http://example.com/");
  ASSERT_EQ(b.messages.size(), 1u);
  EXPECT_EQ(b.messages[0].selector, "qormessage");
  ASSERT_EQ(b.messages[0].atoms.size(), 3u);
  EXPECT_EQ(atom_text(b.messages[0].atoms[0]) + atom_text(b.messages[0].atoms[1]) + atom_text(b.messages[0].atoms[2]),
            "Sa\\/bScL7");
}

TEST(ZuveLinks, QorLinksRunOnlyFromTheApplicationsPagesAndForItsSelectors) {
  // The link below opens a documentation window, so the toolkit has to be running. This object is
  // declared first and so is destroyed last, after the windows have been freed at the end of the
  // test.
  juce::ScopedJuceInitialiser_GUI toolkit;
  console_capture::console_texts();
  std::string page = docs_page();
  fs::path elsewhere = fs::temp_directory_path() / ("qor_links_" + std::to_string(getpid()));
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "page.html") << "<html></html>";
  // A link out of the docs folder through "..", and a link into it from outside.
  fs::path exe = fs::read_symlink("/proc/self/exe").parent_path();
  // A page reached through docslink has a path outside the docs folder but resolves to a file
  // inside it, and the table expects it to be allowed: the resolved place decides, not the
  // spelling.
  fs::create_symlink(exe / "docs", elsewhere / "docslink");
  // Page and selector must both pass: the docs page may ask for "docmenu" but not for "quit". The
  // ".." row resolves to a file beside the docs folder and is refused although its text begins
  // with that folder.
  struct row {
    std::string page;
    const char *selector;
    bool allowed;
  } rows[] = {{page, "docmenu", true},
              {page, "openfilefront", true},
              {page, "db.refwindowsearch", true},
              {page, "quit", false},
              {page, "set", false},
              {file_url(exe / "docs" / "vignettes" / ".." / ".." / "qor_docs_tests"), "showdoc", false},
              {file_url(elsewhere / "page.html"), "showdoc", false},
              {file_url(elsewhere / "docslink" / "vignettes" / "links.html"), "showdoc", true},
              {"http://example.com/docs/x.html", "showdoc", false},
              {page + "%00/../../../../x.html", "showdoc", false},  // an escaped NUL cuts nothing
              {"", "showdoc", false},
              {docwindow::result_folder().empty() ? "" : file_url(docwindow::result_folder() + "/r.html"), "docintro",
               false}};  // no such page yet
  for (const row &r : rows) EXPECT_EQ(zuve_link_allowed(gensym(r.page.c_str()), r.selector), r.allowed) << r.page << " " << r.selector;
  // The table refused this address while r.html did not exist. With the file written, the same
  // page passes, so a page must exist to count as one of the application's own.
  std::ofstream(docwindow::result_folder() + "/r.html") << "x";
  EXPECT_TRUE(zuve_link_allowed(gensym(file_url(docwindow::result_folder() + "/r.html").c_str()), "showdoc"));

  // The receiver is shared by the whole process, so it is set up only if no earlier test has done
  // so.
  if (!qor_receiver()) m_obj_init();
  std::ofstream(elsewhere / "metro.qorref.xml") << "<k93object name=\"metro\"/>";
  // Puts the temporary folder where the reference lookup searches, so that "metro" leads to the
  // metro.qorref.xml just written.
  docs_test::FolderOnThePath found(elsewhere.c_str());
  zuve_test::Box b;
  b.x->url = gensym(page.c_str());
  zuve_qorurlcallback(b.x, 0, "docmenu/metro/qorref", page.c_str());
  ASSERT_NE(docwindow_front(), nullptr);
  t_symbol *shown = docwindow_geturl(docwindow_front());
  EXPECT_EQ(shown, gensym(file_url(elsewhere / "metro.qorref.xml").c_str()));
  // Nothing refused (on a display the window also reports its web view's host
  // missing beside the test program).
  for (const std::string &line : console_capture::console_texts())
    EXPECT_EQ(line.find("refused"), std::string::npos) << line;
  // The page that asks counts, not the box's URL: a page from elsewhere
  // whose title has not arrived yet is still refused.
  zuve_qorurlcallback(b.x, 0, "docmenu/other/qorref", file_url(elsewhere / "page.html").c_str());
  // The refused link must leave the front window on metro's page; the console line checked next
  // names both the link and the page that asked.
  EXPECT_EQ(docwindow_geturl(docwindow_front()), shown);
  EXPECT_EQ(console_capture::console_texts(),
            std::vector<std::string>{"refused link qor:docmenu/other/qorref from " + file_url(elsewhere / "page.html")});
  // On a display the window holds toolkit resources of this session's
  // connection: it goes with the test, before the toolkit does.
  while (docwindow_front()) object_free(docwindow_front());
  // remove_all does not follow symbolic links: it deletes docslink itself and leaves the docs
  // folder behind it in place.
  fs::remove_all(elsewhere);
}

TEST(ZuveLinks, ResultFolderIsPrivate) {
  std::string folder = docwindow::result_folder();
  ASSERT_FALSE(folder.empty());
  // Walks up from "results" and stops at the folder named "qor", which is not itself checked. Each
  // folder on the way must have exactly the owner's read, write and search bits (0700).
  for (fs::path p = folder; p.filename() != "qor" && p.has_parent_path(); p = p.parent_path())
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_all) << p;
  EXPECT_EQ(fs::path(folder).filename(), "results");
}

TEST(ZuveLinks, ReferenceSearchReloadsThePageWithAFreshResultFile) {
  std::string page = docs_page();
  zuve_test::Box b;
  // The URL already carries an older search. The new request must replace that whole query, not
  // add to it.
  b.x->url = gensym((page + "?search_results=old.json&query=x").c_str());
  // The list of requests is one static for the program, so what earlier tests left has to go
  // before the count of 1 means anything.
  zuve_test::read_requests().clear();
  zuve_qorurlcallback(b.x, 0, "db.refwindowsearch/metro", page.c_str());
  ASSERT_EQ(zuve_test::read_requests().size(), 1u);
  const std::string &url = zuve_test::read_requests()[0];
  std::string head = page + "?search_results=";
  // Comparing just the first head.size() characters checks the prefix; what follows is the result
  // file's path and then "&query=metro".
  ASSERT_EQ(url.compare(0, head.size(), head), 0) << url;
  std::string rest = webtext::percent_decode(url.substr(head.size()), false);
  size_t query = rest.find("&query=");
  ASSERT_NE(query, std::string::npos) << url;
  EXPECT_EQ(rest.substr(query), "&query=metro");
  // The result file's name: letters only before ".json", in the private folder.
  std::string file = rest.substr(0, query);
  // A relative path in the URL is taken from the page's folder, and an absolute one replaces that
  // folder when joined. weakly_canonical then removes ".." and links, so that the parent can be
  // compared with the result folder.
  fs::path resolved = fs::weakly_canonical(fs::path(webtext::file_url_path(page)).parent_path() / file);
  EXPECT_EQ(resolved.parent_path(), fs::path(docwindow::result_folder()));
  std::string stem = resolved.stem().string();
  EXPECT_EQ(stem.find_first_of("0123456789"), std::string::npos) << stem;
  EXPECT_EQ(resolved.extension(), ".json");
}
