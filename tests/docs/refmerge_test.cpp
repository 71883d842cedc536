// Merging an edits document into a generated reference document.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "refpage_fixture.h"
#include "core/objects/classfinder.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/refmerge.h"
#include "docs/refpage.h"
#include "kernel_fixture.h"

namespace {

using refpage_test::plain;
using refpage_test::attr;

// Merges an edits document into a generated reference page and checks the generated document,
// which is changed in place. Input is parsed from a string or a fixture file, passed through
// object_refpage_merge, then looked up again by searching the whole document for a tag or by
// stepping through direct children. The fixture class performs one merge per test on a pair of
// files; the remaining tests build small documents inline. The caller still owns both documents
// after a merge and must free each of them.
t_xmltree_document *read_text(const std::string &xml) {
  t_xmltree_document *doc = xmltree_document_new();
  xmltree_document_read_frombuffer(doc, xml.c_str(), (long)xml.size());
  return doc;
}

// The file is read in binary so the parser gets its bytes unaltered. A file that cannot be opened
// yields empty text here, so the problem shows only later, in the merge or in the lookups.
t_xmltree_document *read_fixture(const char *name) {
  std::string path = QOR_REFPAGE_FIXTURE_DIR;
  path += "/";
  path += name;
  std::ifstream in(path, std::ios::binary);
  return read_text(std::string(std::istreambuf_iterator<char>(in), {}));
}

// Copies the matches into a vector so that callers need not release a list. Chucking the list
// drops only the list itself, while the elements stay owned by the document and are valid until it
// is freed. A null list counts as no matches.
std::vector<t_xmltree_element *> elements(t_xmltree_document *doc, const char *tag) {
  std::vector<t_xmltree_element *> out;
  t_linklist *l = xmltree_document_getelementsbytagname(doc, gensym(tag));
  for (t_qor_int i = 0, n = l ? linklist_getsize(l) : 0; i < n; i++)
    out.push_back((t_xmltree_element *)linklist_getindex(l, i));
  if (l) linklist_chuck(l);
  return out;
}

// Looks at direct children only, unlike elements(). A null parent gives null, so calls can be
// nested and a missing level ends in a failed expectation instead of a crash. Names are compared
// as pointers, which works because gensym returns the same symbol for equal strings.
t_xmltree_element *child(t_xmltree_element *e, const char *tag, const char *name = nullptr) {
  for (t_xmltree_node *n = e ? e->e_node.n_firstchild : nullptr; n; n = n->n_nextsibling)
    if (n->n_type == gensym("element") && n->n_name == gensym(tag) &&
        (!name || xmltree_element_getattribute_sym((t_xmltree_element *)n, gensym("name")) == gensym(name)))
      return (t_xmltree_element *)n;
  return nullptr;
}

class RefMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the merge, so the class is already in the finder under Math when the two
    // documents are combined.
    finder_symaddclass(nullptr, gensym("Math"), gensym("rpmerge"));
    generated_ = read_fixture("rpmerge_generated.xml");
    edits_ = read_fixture("rpmerge_ref.xml");
    // A fatal failure here makes gtest skip the test body but still run TearDown, so no test works
    // with a null root_.
    ASSERT_EQ(object_refpage_merge(generated_, edits_), 0);
    // Points into generated_ and is valid only until TearDown frees that document.
    root_ = elements(generated_, "k93object").at(0);
  }
  void TearDown() override {
    object_free(generated_);
    object_free(edits_);
  }
  t_xmltree_document *generated_ = nullptr;
  t_xmltree_document *edits_ = nullptr;
  t_xmltree_element *root_ = nullptr;
};

TEST_F(RefMerge, WritersTextsReplaceThePlaceholders) {
  EXPECT_EQ(plain(child(root_, "digest")), "Add numbers");
  EXPECT_EQ(plain(child(root_, "description")), "Adds int values");
  EXPECT_EQ(attr(root_, "module"), "Qor");
  EXPECT_EQ(attr(root_, "category"), "Math, Control");
  EXPECT_EQ(attr(root_, "title"), "Merge probe");
  t_xmltree_element *inlet = child(child(root_, "inletlist"), "inlet");
  EXPECT_EQ(plain(child(inlet, "digest")), "Left operand");
  EXPECT_EQ(attr(inlet, "name"), "");
  t_xmltree_element *method = child(child(root_, "methodlist"), "method", "int");
  EXPECT_EQ(plain(child(method, "digest")), "Add it");
  EXPECT_EQ(plain(child(method, "discussion")), "More words");
  // A label digest stays; a placeholder digest takes the writer's.
  t_xmltree_element *attributes = child(root_, "attributelist");
  EXPECT_EQ(plain(child(child(attributes, "attribute", "size"), "digest")), "Box size");
  EXPECT_EQ(plain(child(child(attributes, "attribute", "shape"), "digest")), "Written shape");
}

TEST_F(RefMerge, ListMethodMiscAndArglistsCarried) {
  t_xmltree_element *methods = child(root_, "methodlist");
  t_xmltree_element *list = child(methods, "method", "list");
  ASSERT_TRUE(list);
  EXPECT_EQ(plain(child(list, "digest")), "Add all");
  EXPECT_EQ(attr(child(child(list, "arglist"), "arg"), "name"), "values");
  EXPECT_EQ(attr(child(child(child(methods, "method", "int"), "arglist"), "arg"), "name"), "value");
  EXPECT_FALSE(child(methods, "method", "nosuch"));
  // Searches every argument in the merged page, wherever it sits, so an argument called x cannot
  // slip in under another method.
  for (t_xmltree_element *arg : elements(generated_, "arg")) EXPECT_NE(attr(arg, "name"), "x");
  // The two argument lists are the ones just found under the methods list and int; a third would
  // mean one was carried to a wrong place.
  EXPECT_EQ(elements(generated_, "arglist").size(), 2u);
  t_xmltree_element *misc = child(root_, "misc", "Output");
  ASSERT_TRUE(misc);
  EXPECT_EQ(plain(child(child(misc, "entry"), "description")), "Y");
}

TEST_F(RefMerge, TagsReplacedAndCategoriesAddedBackOnce) {
  std::vector<std::string> tags;
  for (t_xmltree_element *m : elements(generated_, "metadata"))
    tags.push_back(attr(m, "name") + "=" + plain(m));
  // Comparing the whole vector checks order and count together: a category added back twice would
  // make a fourth entry and fail.
  EXPECT_EQ(tags, (std::vector<std::string>{"author=Writer", "tag=math", "tag=Arith"}));
  EXPECT_EQ(attr(child(child(root_, "seealsolist"), "seealso"), "name"), "expr");
  EXPECT_EQ(elements(generated_, "example").size(), 1u);
}

TEST(RefMergeCases, ArgumentNamesRootNamesAndInsertedSections) {
  // An objarg named through its id in the edits; the objarglist is inserted
  // after the outlets when the generated page has none.
  t_xmltree_document *g = read_text(
      "<k93object name=\"osc\"><digest>TEXT_HERE</digest><description>TEXT_HERE</description>"
      "<inletlist/><outletlist/><methodlist/></k93object>");
  t_xmltree_document *e = read_text(
      "<k93object name=\"osc\"><objarglist><objarg id=\"0\" name=\"frequency\" type=\"float\"/></objarglist>"
      "<palette category=\"Sound\"/></k93object>");
  ASSERT_EQ(object_refpage_merge(g, e), 0);
  t_xmltree_element *root = elements(g, "k93object").at(0);
  t_xmltree_element *objargs = child(root, "objarglist");
  ASSERT_TRUE(objargs);
  // Each inserted section goes right after the outlets: the palette, inserted
  // last, comes first.
  t_xmltree_element *palette = child(root, "palette");
  ASSERT_TRUE(palette);
  // Sibling links are node pointers, so the elements are compared through the address of their
  // e_node.
  EXPECT_EQ(&palette->e_node, child(root, "outletlist")->e_node.n_nextsibling);
  EXPECT_EQ(&objargs->e_node, palette->e_node.n_nextsibling);
  EXPECT_EQ(attr(child(objargs, "objarg"), "name"), "frequency");
  object_free(g);
  object_free(e);

  // The same id in both documents: the generated argument takes the name.
  g = read_text("<k93object name=\"osc\"><objarglist><objarg id=\"0\" name=\"OBJARG_NAME\"/></objarglist></k93object>");
  // Two arguments here share id 0 but have different parents, so the id alone does not identify
  // one; the path does.
  e = read_text("<k93object name=\"osc\"><other><objarg id=\"0\" name=\"frequency\"/></other>"
                "<objarglist><objarg id=\"0\" name=\"frequency\"/></objarglist></k93object>");
  t_linklist *records = linklist_new();
  object_refpage_xmltree_to_nodelist(&g->d_node, records, gensym(""));
  // One record for each element, parents first: k93object, objarglist, objarg. Index 2 is
  // therefore the argument, and its path is built from the root's name, the list's tag and the
  // argument's id, not from its placeholder name.
  ASSERT_EQ(linklist_getsize(records), 3);
  EXPECT_TRUE(object_refpage_refnode_find((t_refpage_pathrecord *)linklist_getindex(records, 2),
                                          gensym("/osc/objarglist/0")));
  object_refpage_nodelist_free(records);
  ASSERT_EQ(object_refpage_merge(g, e), 0);
  EXPECT_EQ(attr(elements(g, "objarg").at(0), "name"), "frequency");
  object_free(g);
  object_free(e);

  // Edits for "patcher" keep the generated "patcher"; edits named "jpatcher"
  // rename it.
  const struct {
    const char *edits_name;
    const char *root_after;
  } names[] = {{"patcher", "patcher"}, {"jpatcher", "jpatcher"}};
  // In the second round the root names differ, patcher against jpatcher, yet the two roots are
  // still matched: the digest is replaced as well as the name.
  for (const auto &n : names) {
    g = read_text("<k93object name=\"patcher\"><digest>TEXT_HERE</digest></k93object>");
    e = read_text(std::string("<k93object name=\"") + n.edits_name + "\"><digest>Holds boxes</digest></k93object>");
    ASSERT_EQ(object_refpage_merge(g, e), 0);
    t_xmltree_element *r = elements(g, "k93object").at(0);
    EXPECT_EQ(attr(r, "name"), n.root_after);
    EXPECT_EQ(plain(child(r, "digest")), "Holds boxes") << n.edits_name;
    object_free(g);
    object_free(e);
  }
  EXPECT_EQ(object_refpage_merge(nullptr, nullptr), -1);
}

// A tag that opens a section sets the context whatever came before, so inletlist turns 5 into 2.
// Other tags keep the context they are in: digest after 6 stays 6, and method after 5 stays 5.
TEST(RefMergeCases, Contexts) {
  const struct {
    const char *tag;
    t_qor_int previous;
    t_qor_int context;
  } cases[] = {{"metadatalist", 0, 1}, {"inletlist", 5, 2}, {"outletlist", 0, 3}, {"objarglist", 0, 4},
               {"methodlist", 0, 5},   {"attributelist", 5, 6}, {"examplelist", 0, 7}, {"seealsolist", 0, 8},
               {"digest", 6, 6},       {"method", 5, 5}};
  for (const auto &c : cases) EXPECT_EQ(object_refpage_whatcontext(gensym(c.tag), c.previous), c.context) << c.tag;
}

}  // namespace
