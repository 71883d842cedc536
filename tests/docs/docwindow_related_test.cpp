// Related pages of the documentation window: tag look-up, order, keys and
// the lists built from a docs folder.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/receiver/qor_receiver_app.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/runtime/qor_receiver.h"
#include "core/objects/command_table.h"
#include "docs/docwindow.h"
#include "docs/docwindow_private.h"
#include "patcher/accessors.h"
#include "docs_fixture.h"

namespace fs = std::filesystem;
using docwindow::related_item;

namespace {

// Checks the documentation window from its text helpers up to whole windows. The first tests call
// the docwindow functions directly on strings, items and a temporary docs folder; the later ones
// open windows through the qor receiver and ask them for commands, addresses and geometry. The
// receiver is made once and shared by the tests in the process, so attributes set on it outlast a
// test. Lists are compared as one comma-joined string of names, which checks membership and order
// together.
std::string names(const std::vector<related_item> &items) {
  std::string out;
  for (const related_item &i : items) out += (out.empty() ? "" : ",") + i.name;
  return out;
}

}  // namespace

TEST(DocwindowRelated, TagLookUp) {
  // The name may stand anywhere inside the tag, its entities are decoded, and an empty name counts
  // as not found. The search ends at the tag's ">", so a name after it is ignored. Only
  // private="1" marks a page private here; "0" does not.
  struct row {
    const char *text, *tag, *value;
    bool found, isprivate;
  } rows[] = {
      {"<chapter name=\"Tutorial 1: Hello\">", "chapter", "Tutorial 1: Hello", true, false},
      {"<vignette name=\"A &amp; B &lt;c&gt;\" private=\"1\">", "vignette", "A & B <c>", true, true},
      {"<vignette private=\"0\" name=\"Open\">", "vignette", "Open", true, false},
      {"<vignette name=\"\">", "vignette", "", false, false},
      {"<vignette name=\"x\"", "vignette", "", false, false},  // no ">"
      {"<other name=\"x\">", "vignette", "", false, false},
      {"<vignette>name=\"late\"", "vignette", "", false, false},
      {"<openfile name=\"01_hello.qorpat\"/>", "openfile", "01_hello.qorpat", true, false},
  };
  for (const row &r : rows) {
    std::string value;
    bool isprivate = false;
    // The value is compared only for rows that are found, but the private flag for every row, so a
    // failed look-up must leave it false.
    EXPECT_EQ(docwindow::getxmlkeystr(r.text, r.tag, value, &isprivate), r.found) << r.text;
    if (r.found) EXPECT_EQ(value, r.value) << r.text;
    EXPECT_EQ(isprivate, r.isprivate) << r.text;
  }
}

TEST(DocwindowRelated, ItemsSortByChapterNumberThenTitle) {
  std::vector<related_item> items = {{"t10", "Tutorial 10: Late", ""}, {"t2", "Tutorial 2: Early", ""},
                                     {"none", "", ""},                 {"zed", "Zed", ""},
                                     {"alpha", "Alpha", ""},           {"t1", "Tutorial 1: First", ""},
                                     {"c3", "Chapter 3: Other", ""},   {"nonum", "Tutorial x: Words", ""}};
  docwindow::sort_related(items);
  // The untitled item comes first. Titles with the same word before a number go by the number's
  // value, so 2 precedes 10, where plain text order would put 10 first. "Tutorial x" has no number
  // and falls behind the numbered ones.
  EXPECT_EQ(names(items), "none,alpha,c3,t1,t2,t10,nonum,zed");
  // The comparison is asked both ways round because it has to be strict: two untitled items must
  // give false, as the standard sorting algorithms require of equal elements.
  EXPECT_TRUE(docwindow::docwindow_related_sort({"a", "Tutorial 2: A", ""}, {"b", "Tutorial 10: B", ""}));
  EXPECT_FALSE(docwindow::docwindow_related_sort({"b", "Tutorial 10: B", ""}, {"a", "Tutorial 2: A", ""}));
  EXPECT_TRUE(docwindow::docwindow_related_sort({"a", "", ""}, {"b", "B", ""}));
  EXPECT_FALSE(docwindow::docwindow_related_sort({"a", "", ""}, {"b", "", ""}));
  EXPECT_FALSE(docwindow::docwindow_related_sort({"a", "A", ""}, {"b", "", ""}));
}

TEST(DocwindowRelated, KeysOfPageUrls) {
  struct row {
    // The key joins the names of the two folders that hold the page, and drops the file name and
    // any fragment. A page directly in docs, or a bare file name, has no such pair and gives an
    // empty key.
    const char *url, *key;
  } rows[] = {{"file:///app/docs/refpages/qor-ref/metro.qorref.xml", "refpages|qor-ref"},
              {"file:///app/docs/tutorials/qor-tut/t1.qortut.xml#top", "tutorials|qor-tut"},
              {"file:///app/docs/page.html", ""},
              {"metro.qorref.xml", ""}};
  for (const row &r : rows) EXPECT_EQ(docwindow::related_parsekey(r.url), r.key) << r.url;
}

TEST(DocwindowRelated, ListsOfADocsFolder) {
  // The process id keeps test runs at the same time out of each other's folder.
  fs::path root = fs::temp_directory_path() / ("qor_related_" + std::to_string(getpid()));
  fs::path tut = root / "tutorials" / "qor-tut";
  fs::create_directories(tut);
  // An opening tag is enough for a page to be listed. By file name t10 would come before t2, so
  // the expected order shows that the chapter number decides. The secret page drops out by its
  // private flag and notes.txt by its suffix.
  std::ofstream(tut / "t10.qortut.xml") << "<chapter name=\"Tutorial 10: Late\"><openfile name=\"10late.qorpat\"/>";
  std::ofstream(tut / "t2.qortut.xml") << "<chapter name=\"Tutorial 2: Early\">";
  std::ofstream(tut / "secret.qortut.xml") << "<chapter name=\"Tutorial 3: Secret\" private=\"1\">";
  std::ofstream(tut / "notes.txt") << "x";
  docwindow::related_list list;
  ASSERT_TRUE(docwindow::build_related(root.string(), "tutorials", ".qortut.xml", "qor-tut", "chapter", "openfile",
                                       false, list));
  EXPECT_EQ(names(list.items), "t2,t10");
  // After sorting, index 1 is t10, the only page with an openfile tag. One such page is enough to
  // set has_openfile for the whole list.
  EXPECT_EQ(list.items[1].openfile, "10late.qorpat");
  EXPECT_TRUE(list.has_openfile);
  EXPECT_EQ(list.suffix, ".qortut.xml");
  // A folder that does not exist makes the build return false.
  EXPECT_FALSE(docwindow::build_related(root.string(), "tutorials", ".qortut.xml", "zub-tut", "chapter", "openfile",
                                        false, list));
  fs::remove_all(root);
}

// The rectangle preferences: one per kind with its default, whole numbers
// kept as they are set.
TEST(DocwindowRectangles, PreferencesPerKind) {
  if (!qor_receiver()) m_obj_init();
  auto *qor = (t_object *)qor_receiver();
  auto rect = [&](const char *key) {
    // Starting from zeros makes a read that writes nothing show up as a wrong rectangle instead of
    // stray values.
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(qor, gensym(key), 4, r);
    return std::vector<double>(r, r + 4);
  };
  // A freed window saves its rectangle into its kind, so these defaults hold only if earlier tests
  // leave them in place.
  EXPECT_EQ(rect("docwindow_docrect"), (std::vector<double>{100, 100, 800, 600}));
  EXPECT_EQ(rect("docwindow_tutrect"), (std::vector<double>{600, 100, 800, 600}));
  EXPECT_EQ(rect("docwindow_refrect"), (std::vector<double>{500, 100, 800, 600}));
  t_atom av[4];
  // 10.7 is stored as 10: the fraction is cut off, not rounded.
  const double set[4] = {10.7, 20, 300, 400};
  for (int i = 0; i < 4; i++) atom_setfloat(av + i, set[i]);
  ASSERT_EQ(object_attr_setvalueof(qor, gensym("docwindow_searchrect"), 4, av), QOR_ERR_NONE);
  EXPECT_EQ(rect("docwindow_searchrect"), (std::vector<double>{10, 20, 300, 400}));
  EXPECT_EQ(rect("docwindow_tocrect"), (std::vector<double>{100, 100, 800, 600}));
}

// The window's page commands: the help patcher of a reference page, the
// open-file patcher of a tutorial with one, nothing for other pages.
TEST(DocwindowRelated, PatcherOfThePageAndTheRelatedMenuAreEnabledByTheLists) {
  if (!qor_receiver()) m_obj_init();
  jpatcher_api_init();
  // The pages go into a docs folder beside the running test binary, whose path Linux gives through
  // /proc/self/exe.
  fs::path docs = fs::read_symlink("/proc/self/exe").parent_path() / "docs";
  fs::create_directories(docs / "refpages" / "qor-ref");
  fs::create_directories(docs / "tutorials" / "qor-tut");
  std::ofstream(docs / "refpages" / "qor-ref" / "metro.qorref.xml") << "<k93object name=\"metro\">";
  std::ofstream(docs / "tutorials" / "qor-tut" / "t1.qortut.xml")
      << "<chapter name=\"Tutorial 1: A\"><openfile name=\"t1.qorpat\"/>";
  std::ofstream(docs / "tutorials" / "qor-tut" / "t2.qortut.xml") << "<chapter name=\"Tutorial 2: B\">";
  auto url = [&](const fs::path &p) { return gensym(("file://" + p.string()).c_str()); };
  struct row {
    fs::path page;
    // The two commands depend on different things: t2 has no openfile tag, so it has no patcher,
    // but it still has related pages because t1 lies in the same folder.
    bool patch, related;
  } rows[] = {{docs / "refpages" / "qor-ref" / "metro.qorref.xml", true, true},
              {docs / "tutorials" / "qor-tut" / "t1.qortut.xml", true, true},
              {docs / "tutorials" / "qor-tut" / "t2.qortut.xml", false, true},
              {docs / "vignettes" / "page.html", false, false}};
  for (const row &r : rows) {
    // With 0 as the last argument the pages follow one another in the shared window, so the
    // commands must change with the page, and one free after the loop is enough.
    t_object *w = docwindow_open(url(r.page), nullptr, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(object_commandenabled(w, gensym("browser_patch")) != 0, r.patch) << r.page;
    EXPECT_EQ(object_commandenabled(w, gensym("browser_related")) != 0, r.related) << r.page;
  }
  object_free(docwindow_front());
  fs::remove_all(docs / "refpages");
  fs::remove_all(docs / "tutorials");
}

// The Web button: a dynamic documentation page's address on the maker's
// site, enabled for any file page shown.
TEST(DocwindowRelated, TheWebButtonOpensDynamicPagesOnTheMakersSite) {
  const struct {
    // The part from "dynamic/" on, query included, is put after the host and "/docs/qor6/". A page
    // outside that folder, an http page or a missing host gives no address.
    const char *url, *host, *address;
  } cases[] = {
      {"file:///opt/qor/docs/dynamic/k93_docs.html?p=metro", "docs.example.org",
       "https://docs.example.org/docs/qor6/dynamic/k93_docs.html?p=metro"},
      {"file:///opt/qor/docs/refpages/qor-ref/metro.qorref.xml", "docs.example.org", ""},
      {"http://example.org/docs/dynamic/x.html", "docs.example.org", ""},
      {"file:///opt/qor/docs/dynamic/x.html", "", ""},
      // The path is taken from the docs folder's "dynamic", not an earlier one.
      {"file:///home/dynamicuser/docs/dynamic/x.html", "docs.example.org", "https://docs.example.org/docs/qor6/dynamic/x.html"},
  };
  for (const auto &c : cases) EXPECT_EQ(docwindow::web_address(c.url, c.host), c.address) << c.url;

  if (!qor_receiver()) m_obj_init();
  jpatcher_api_init();
  console_capture::console_texts();
  const struct {
    const char *url;
    bool enabled;
    std::vector<std::string> console;  // after the button, in this build without a host
  } pages[] = {
      {"file:///tmp/page.qorvig.xml", true, {}},
      {"file:///tmp/docs/dynamic/page.html", true, {"docwindow: no documentation host is configured"}},
      {"http://example.org/page.html", false, {}},
  };
  for (const auto &p : pages) {
    t_object *w = docwindow_open(gensym(p.url), nullptr, 1);  // a window of its own, its box made with the URL
    ASSERT_NE(w, nullptr);
    // Enabled says only that a file page is shown. The first page has no address on the site, so
    // its button does nothing and prints nothing; the dynamic one gets as far as asking for a
    // host.
    EXPECT_EQ(object_commandenabled(w, gensym("browser_web")) != 0, p.enabled) << p.url;
    // Reading the console also empties it, so whatever opening the window printed is not counted
    // against the button.
    console_capture::console_texts();
    object_handlecommand(w, gensym("browser_web"), 0, nullptr, nullptr);
    EXPECT_EQ(console_capture::console_texts(), p.console) << p.url;
    object_free(w);
  }
}

// Dynamic documentation: XML pages through "k93_docs.html", no search box and
// the web view from the top; without it the search box sits above the view.
TEST(DocwindowDynamic, PagesGoThroughTheDynamicPageAndTheSearchBoxGoes) {
  if (!qor_receiver()) m_obj_init();
  jpatcher_api_init();
  auto *qor = (t_object *)qor_receiver();
  fs::path root = fs::temp_directory_path() / ("qor_dynamic_" + std::to_string(getpid()));
  fs::create_directories(root);
  std::ofstream(root / "k93_docs.html") << "<html></html>";
  // Held by pointer so that it can be dropped halfway. It puts the saved search path back when
  // destroyed, so it must go before the externals folder below swaps the path again.
  auto on_path = std::make_unique<docs_test::FolderOnThePath>(root.c_str());
  auto web_top = [](t_object *w) {
    t_rect r = {};
    jbox_get_patching_rect(docwindow_webbox(w), &r);
    return r.y;
  };
  object_attr_setlong(qor, gensym("usedynamicdocs"), 1);
  t_object *w = docwindow_open(gensym("metro.qorref.xml"), nullptr, 1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::string(docwindow_geturl(w)->s_name), "file://" + (root / "k93_docs.html").string() + "#metro");
  EXPECT_EQ(web_top(w), 0);
  object_free(w);
  // The folders and the suffix are dropped from a full address too: only "line" is left, as the
  // fragment of the dynamic page.
  w = docwindow_open(gensym("file:///somewhere/refpages/qor-ref/line.qorref.xml"), nullptr, 1);
  EXPECT_EQ(std::string(docwindow_geturl(w)->s_name), "file://" + (root / "k93_docs.html").string() + "#line");
  object_free(w);
  on_path.reset();
  docs_test::ExternalsOnThePath externals;  // the search entry's bundle
  object_attr_setlong(qor, gensym("usedynamicdocs"), 0);
  w = docwindow_open(gensym("file:///somewhere/page.qorref.xml"), nullptr, 1);
  EXPECT_EQ(docwindow_geturl(w), gensym("file:///somewhere/page.qorref.xml"));
  // The search box takes up the top 24 units, so the web view starts below it; with dynamic pages
  // it started at 0.
  EXPECT_EQ(web_top(w), 24);
  object_free(w);
  // The setting lives on the shared receiver, so it is switched on again for the tests that
  // follow.
  object_attr_setlong(qor, gensym("usedynamicdocs"), 1);
  fs::remove_all(root);
}
