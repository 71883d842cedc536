// The XML node classes: construction, tree edits, searches, attributes,
// values, atoms as text, character data and entities.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/files/xmltree.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"

namespace {

// The document frees the nodes that hang in its tree. A node that a test makes but does not
// append, or has not appended yet, belongs to the test, which is why several tests end by freeing
// their element.
class XmlTree : public ::testing::Test {
 protected:
  void SetUp() override {
    xmltree_init();
    doc = xmltree_document_new();
    ASSERT_NE(doc, nullptr);
  }
  void TearDown() override { object_free(doc); }

  // The cast relies on an element starting with its node part, so one pointer serves for both the
  // node functions and the element functions.
  t_xmltree_node *element(const char *name) {
    return reinterpret_cast<t_xmltree_node *>(xmltree_document_createelement(doc, gensym(name)));
  }
  t_xmltree_node *text(const char *s) {
    return reinterpret_cast<t_xmltree_node *>(xmltree_document_createtextnode(doc, s));
  }
  t_xmltree_node *root() { return &doc->d_node; }

  // This follows the forward links alone and ignores n_children, so that expect_consistent can
  // check one against the other.
  static std::vector<t_xmltree_node *> children(t_xmltree_node *x) {
    std::vector<t_xmltree_node *> out;
    for (t_xmltree_node *c = x->n_firstchild; c; c = c->n_nextsibling) out.push_back(c);
    return out;
  }
  // The children list, the links forward and the links backward all agree.
  static void expect_consistent(t_xmltree_node *x) {
    std::vector<t_xmltree_node *> forward = children(x);
    std::vector<t_xmltree_node *> listed;
    // A node that has had no children may have no list at all, so the pointer is tested before the
    // size is asked for.
    for (t_qor_int i = 0; x->n_children && i < linklist_getsize(x->n_children); i++)
      listed.push_back(static_cast<t_xmltree_node *>(linklist_getindex(x->n_children, i)));
    EXPECT_EQ(forward, listed);
    std::vector<t_xmltree_node *> backward;
    // Inserting at the front turns the walk from last to first into document order, so the result
    // compares directly with the forward walk.
    for (t_xmltree_node *c = x->n_lastchild; c; c = c->n_previoussibling) backward.insert(backward.begin(), c);
    EXPECT_EQ(forward, backward);
    for (t_xmltree_node *c : forward) EXPECT_EQ(c->n_parent, x);
  }
  // A size of 0 with a null pointer asks the function to allocate the text, which the caller then
  // frees. The size handed back counts the terminating zero: "0.25" gives 5 and an empty value
  // gives 1.
  static std::string value_string(t_xmltree_node *x) {
    long size = 0;
    char *t = nullptr;
    EXPECT_EQ(xmltree_node_getnodevalasstring(x, &size, &t), QOR_ERR_NONE);
    std::string s = t ? t : "";
    EXPECT_EQ(size, (long)s.size() + 1);
    sysmem_freeptr(t);
    return s;
  }

  t_xmltree_document *doc = nullptr;
};

TEST_F(XmlTree, SixClassesAreRegisteredWithTheirNamesAndDefaults) {
  struct row {
    const char *classname, *name, *type;
  } const rows[] = {{"xmltree_document", "document", "document"}, {"xmltree_element", "", "element"},
                    {"xmltree_attribute", "", "attribute"},     {"xmltree_text", "text", "text"},
                    {"xmltree_comment", "comment", "comment"},  {"xmltree_cdata", "cdata", "cdata"}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.classname);
    // The objects are made by class name instead of through a document, so they have no parent and
    // no owner document. Elements and attributes start with an empty name, while the other kinds
    // carry a fixed one.
    auto *x = static_cast<t_xmltree_node *>(object_new(gensym("nobox"), gensym(r.classname)));
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->n_name->s_name, r.name);
    EXPECT_STREQ(x->n_type->s_name, r.type);
    EXPECT_EQ(x->n_parent, nullptr);
    EXPECT_EQ(x->n_ownerdocument, nullptr);
    EXPECT_EQ(x->n_valuekind, XMLTREE_VALUE_NONE);
    EXPECT_NE(object_getmethod(x, gensym("appendchild")), nullptr);
    object_free(x);
  }
  // A fresh document already has an encoding, but no header until one is asked for.
  EXPECT_STREQ(doc->d_encoding->s_name, "utf-8");
  EXPECT_STREQ(doc->d_filename->s_name, "");
  EXPECT_EQ(doc->d_header, 0);
}

TEST_F(XmlTree, AppendingThreeChildrenLinksTheirSiblings) {
  t_xmltree_node *a = element("a"), *b = element("b"), *c = element("c");
  for (t_xmltree_node *n : {a, b, c}) EXPECT_EQ(xmltree_node_appendchild(root(), n), QOR_ERR_NONE);
  EXPECT_EQ(b->n_previoussibling, a);
  EXPECT_EQ(b->n_nextsibling, c);
  EXPECT_EQ(root()->n_firstchild, a);
  EXPECT_EQ(root()->n_lastchild, c);
  // The owner is the node part of the document, the same address that root() returns.
  EXPECT_EQ(c->n_ownerdocument, root());
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The link is also readable as an attribute, which hands back one object atom in an array
  // allocated for the caller.
  ASSERT_EQ(object_attr_getvalueof(a, gensym("nextsibling"), &ac, &av), QOR_ERR_NONE);
  ASSERT_EQ(ac, 1);
  EXPECT_EQ(av[0].a_w.w_obj, (t_object *)b);
  // Freeing the array leaves the node it points to alone; b is still in the tree for the checks
  // below.
  sysmem_freeptr(av);
  EXPECT_EQ(xmltree_node_haschildnodes(root()), 1);
  EXPECT_EQ(xmltree_node_haschildnodes(a), 0);
  expect_consistent(root());
}

TEST_F(XmlTree, InsertReplaceAndRemoveKeepListAndLinksTogether) {
  t_xmltree_node *a = element("a"), *b = element("b");
  xmltree_node_appendchild(root(), a);
  xmltree_node_appendchild(root(), b);
  t_xmltree_node *front = element("front"), *mid = element("mid"), *stray = element("stray");
  // Before a reference, and at the front for none or a node that is no child.
  EXPECT_EQ(xmltree_node_insertbefore(root(), mid, b), QOR_ERR_NONE);
  // This differs from the DOM's insertBefore, where a null reference means appending at the end.
  EXPECT_EQ(xmltree_node_insertbefore(root(), front, nullptr), QOR_ERR_NONE);
  t_xmltree_node *loose = element("loose");
  EXPECT_EQ(xmltree_node_insertbefore(root(), stray, loose), QOR_ERR_NONE);
  object_free(loose);
  // Starting from a, b, the steps give a, mid, b, then front, a, mid, b, and finally stray, front,
  // a, mid, b.
  EXPECT_EQ(children(root()), (std::vector<t_xmltree_node *>{stray, front, a, mid, b}));
  expect_consistent(root());

  t_xmltree_node *replacement = element("r");
  // The new node takes the exact place of the old one, between a and b, not the end of the list.
  EXPECT_EQ(xmltree_node_replacechild(root(), replacement, mid), QOR_ERR_NONE);
  EXPECT_EQ(children(root()), (std::vector<t_xmltree_node *>{stray, front, a, replacement, b}));
  // The first and the last child are removed on purpose: these are the cases where n_firstchild
  // and n_lastchild have to change as well.
  EXPECT_EQ(xmltree_node_removechild(root(), stray), QOR_ERR_NONE);
  EXPECT_EQ(xmltree_node_removechild(root(), b), QOR_ERR_NONE);
  EXPECT_EQ(children(root()), (std::vector<t_xmltree_node *>{front, a, replacement}));
  expect_consistent(root());

  EXPECT_EQ(xmltree_node_removechild(root(), nullptr), QOR_ERR_GENERIC);
  EXPECT_EQ(xmltree_node_removechild(a, front), QOR_ERR_GENERIC);  // a has no list
  EXPECT_EQ(xmltree_node_appendchild(root(), nullptr), QOR_ERR_GENERIC);
  xmltree_node_removeallchildren(root());
  EXPECT_EQ(root()->n_firstchild, nullptr);
  EXPECT_EQ(xmltree_node_haschildnodes(root()), 0);
}

// A node appended elsewhere moves (one owner only); a node cannot hold an ancestor.
TEST_F(XmlTree, AppendingMovesANodeAndRefusesCycles) {
  t_xmltree_node *p = element("p"), *q = element("q"), *child = element("c");
  xmltree_node_appendchild(root(), p);
  xmltree_node_appendchild(root(), q);
  xmltree_node_appendchild(p, child);
  EXPECT_EQ(xmltree_node_appendchild(q, child), QOR_ERR_NONE);
  EXPECT_EQ(p->n_firstchild, nullptr);
  // The old parent keeps its list object, now empty, so a list that exists does not mean that
  // there are children.
  EXPECT_EQ(linklist_getsize(p->n_children), 0);
  EXPECT_EQ(q->n_firstchild, child);
  // The child hangs below q at this point, so taking q into it would close a loop. The next two
  // lines try the shortest loop, a node in itself, and a longer one through the document.
  EXPECT_EQ(xmltree_node_appendchild(child, q), QOR_ERR_GENERIC);
  EXPECT_EQ(xmltree_node_appendchild(q, q), QOR_ERR_GENERIC);
  EXPECT_EQ(xmltree_node_insertbefore(child, root(), nullptr), QOR_ERR_GENERIC);
  expect_consistent(root());
  expect_consistent(q);
}

// Freeing a node that is still a child takes it out of its parent.
TEST_F(XmlTree, FreeingAChildDetachesIt) {
  t_xmltree_node *a = element("a"), *b = element("b");
  xmltree_node_appendchild(root(), a);
  xmltree_node_appendchild(root(), b);
  // There is no removechild call first: the freeing itself has to mend the links, so b becomes the
  // first child and loses its link backward.
  object_free(a);
  EXPECT_EQ(children(root()), (std::vector<t_xmltree_node *>{b}));
  EXPECT_EQ(b->n_previoussibling, nullptr);
  expect_consistent(root());
}

TEST_F(XmlTree, DeepTreesFreeWithoutRecursion) {
  t_xmltree_node *n = root();
  std::vector<t_xmltree_node *> made;
  // At 200000 levels, a free that called itself for each level could exhaust the stack.
  for (int i = 0; i < 200000; i++) {
    t_xmltree_node *e = element("e");
    xmltree_node_appendchild(n, e);
    made.push_back(e);
    n = e;
  }
  // Without this check the count of zero below would prove nothing, as it would also hold if
  // object_islive did not recognise these nodes at all.
  ASSERT_TRUE(object_islive(made.back()));
  object_free(doc);
  size_t live = 0;
  // The pointers are stale by now, so they are handed to object_islive and not followed here.
  for (t_xmltree_node *e : made) live += object_islive(e) ? 1 : 0;
  EXPECT_EQ(live, 0u);  // every level went with the document
  // TearDown frees doc, so a live document has to take the place of the freed one.
  doc = xmltree_document_new();
}

TEST_F(XmlTree, SearchesGoDepthFirstAndHandBackReferences) {
  // The tree is top holding a, b and x2, with x1 inside a. Three nodes share the name "x" at
  // different depths, so that the searches give different answers.
  t_xmltree_node *top = element("x"), *a = element("a"), *x1 = element("x"), *b = element("b"), *x2 = element("x");
  xmltree_node_appendchild(root(), top);
  xmltree_node_appendchild(top, a);
  xmltree_node_appendchild(a, x1);
  xmltree_node_appendchild(top, b);
  xmltree_node_appendchild(top, x2);
  // The pointers are copied out before the list is freed. A search without a match returns null
  // instead of an empty list, hence the tests on l.
  auto nodes = [](t_linklist *l) {
    std::vector<void *> v;
    for (t_qor_int i = 0; l && i < linklist_getsize(l); i++) v.push_back(linklist_getindex(l, i));
    if (l) object_free(l);
    return v;
  };
  // x1 comes before x2 because the search goes down into a before it moves on to the siblings of
  // a.
  EXPECT_EQ(nodes(xmltree_document_getelementsbytagname(doc, gensym("x"))), (std::vector<void *>{top, x1, x2}));
  EXPECT_EQ(nodes(xmltree_element_getelementsbytagname((t_xmltree_element *)a, gensym("x"))),
            (std::vector<void *>{x1}));
  // Only direct children count here, so x1, one level further down, is left out, and so is top
  // itself.
  EXPECT_EQ(nodes(xmltree_element_getchildrenbytagname((t_xmltree_element *)top, gensym("x"))),
            (std::vector<void *>{x2}));
  EXPECT_EQ(xmltree_document_getelementsbytagname(doc, gensym("none")), nullptr);
  // The nodes outlive the freed lists.
  EXPECT_EQ(top->n_lastchild, x2);
}

TEST_F(XmlTree, NameTestsFindElementsAndAttributesInTheirLists) {
  t_xmltree_node *a = element("a"), *b = element("b");
  xmltree_node_appendchild(root(), a);
  xmltree_node_appendchild(root(), b);
  void *found = nullptr;
  // The result is the index in the list, so b, the second child, gives 1. A search without a match
  // gives -1 and leaves found as it was, which is why found is reset before the next search.
  EXPECT_EQ(linklist_findfirst(root()->n_children, &found, xmltree_element_symcompare, gensym("b")), 1);
  EXPECT_EQ(found, (void *)b);
  found = nullptr;
  EXPECT_EQ(linklist_findfirst(root()->n_children, &found, xmltree_element_symcompare, gensym("c")), -1);
  EXPECT_EQ(found, nullptr);
  auto *e = reinterpret_cast<t_xmltree_element *>(a);
  xmltree_element_setattribute_long(e, gensym("x"), 1);
  xmltree_element_setattribute_long(e, gensym("y"), 2);
  EXPECT_GE(linklist_findfirst(a->n_attributes, &found, xmltree_attr_symcompare, gensym("y")), 0);
  EXPECT_EQ(found, (void *)xmltree_element_getattributenode(e, gensym("y")));
  EXPECT_EQ(xmltree_attr_symcompare(nullptr, gensym("y")), 0);
}

TEST_F(XmlTree, SetAttributeAddsThenReplaces) {
  auto *e = (t_xmltree_element *)element("e");
  t_atom v;
  atom_setlong(&v, 7);
  // QOR_ERR_GENERIC does not mean failure here: it tells that the attribute was not there and has
  // been made. The second call finds it, replaces the value and returns QOR_ERR_NONE. A caller
  // that treats the first result as an error would be misled.
  EXPECT_EQ(xmltree_element_setattribute(e, gensym("n"), 1, &v), QOR_ERR_GENERIC);
  atom_setlong(&v, 8);
  EXPECT_EQ(xmltree_element_setattribute(e, gensym("n"), 1, &v), QOR_ERR_NONE);
  EXPECT_EQ(xmltree_element_getattribute_long(e, gensym("n")), 8);
  EXPECT_EQ(linklist_getsize(e->e_node.n_attributes), 1);
  t_xmltree_attribute *a = xmltree_element_getattributenode(e, gensym("n"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->a_node.n_ownerdocument, root());
  EXPECT_EQ(xmltree_element_setattributenode(e, a), QOR_ERR_NONE);  // already listed: nothing changes
  EXPECT_EQ(linklist_getsize(e->e_node.n_attributes), 1);
  // This is a different node with the same name, so it takes the place of the old one and does not
  // stand beside it. After the call below, a points to a freed attribute and must not be used.
  t_xmltree_attribute *other = xmltree_document_createattribute(doc, gensym("n"));
  xmltree_node_setnodevalasstring(&other->a_node, "9");
  EXPECT_EQ(xmltree_element_setattributenode(e, other), QOR_ERR_NONE);  // the old one is freed
  EXPECT_EQ(xmltree_element_getattribute_long(e, gensym("n")), 9);
  EXPECT_EQ(xmltree_element_removeattribute(e, gensym("n")), QOR_ERR_NONE);
  EXPECT_EQ(xmltree_element_removeattribute(e, gensym("n")), QOR_ERR_GENERIC);
  EXPECT_EQ(xmltree_element_setattribute(nullptr, gensym("n"), 1, &v), QOR_ERR_GENERIC);
  // The element was not appended to the document, so nothing else would free it.
  object_free(e);
}

TEST_F(XmlTree, TypedAttributeReadersTakeTheFirstAtomAndCountTheRest) {
  auto *e = (t_xmltree_element *)element("e");
  t_xmltree_attribute *a = xmltree_document_createattribute(doc, gensym("pair"));
  xmltree_node_setnodevalasstring(&a->a_node, "12 34");
  xmltree_element_setattributenode(e, a);
  EXPECT_EQ(xmltree_element_getattribute_long(e, gensym("pair")), 12);
  t_qor_int one[1] = {0};
  // The result counts the atoms in the value, not the slots filled: "12 34" gives 2 although there
  // is room for one, and just one[0] is written. A caller must limit its loop to its own array
  // size.
  EXPECT_EQ(xmltree_element_getattribute_long_array(e, gensym("pair"), 1, one), 2);
  EXPECT_EQ(one[0], 12);
  EXPECT_DOUBLE_EQ(xmltree_element_getattribute_float(e, gensym("pair")), 12.0);
  // A missing attribute reads as 0, or as the empty symbol below, so these readers cannot tell it
  // from a stored 0. The array form can, as it returns a count of 0.
  EXPECT_EQ(xmltree_element_getattribute_long(e, gensym("missing")), 0);
  EXPECT_STREQ(xmltree_element_getattribute_sym(e, gensym("missing"))->s_name, "");
  EXPECT_EQ(xmltree_element_getattribute_long_array(e, gensym("missing"), 1, one), 0);

  // These three values are exact in binary, so the trip through the attribute can be checked for
  // equality.
  float f[3] = {0.5f, 1.5f, 2.5f};
  EXPECT_EQ(xmltree_element_setattribute_float_array(e, gensym("f"), 3, f), QOR_ERR_GENERIC);  // made
  float back[3] = {};
  EXPECT_EQ(xmltree_element_getattribute_float_array(e, gensym("f"), 3, back), 3);
  EXPECT_EQ(back[2], 2.5f);
  t_symbol *syms[2] = {gensym("p"), gensym("q")};
  xmltree_element_setattribute_sym_array(e, gensym("s"), 2, syms);
  EXPECT_EQ(xmltree_element_getattribute_sym(e, gensym("s")), gensym("p"));
  EXPECT_EQ(xmltree_element_setattribute_long_array(e, gensym("n"), 1, nullptr), QOR_ERR_GENERIC);
  std::vector<t_qor_int> many(3000, 5);
  xmltree_element_setattribute_long_array(e, gensym("many"), 3000, many.data());
  // With room for 0 and no array, the call just counts. The 3000 values stored above come back as
  // XMLTREE_MAX_ATOMS, the most that one value yields.
  EXPECT_EQ(xmltree_element_getattribute_long_array(e, gensym("many"), 0, nullptr), XMLTREE_MAX_ATOMS);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The null pointer asks for an allocated array, which the caller frees.
  EXPECT_EQ(xmltree_element_getattribute(e, gensym("s"), &ac, &av), QOR_ERR_NONE);
  EXPECT_EQ(ac, 2);
  sysmem_freeptr(av);
  EXPECT_EQ(xmltree_element_getattribute(e, gensym("missing"), &ac, &av), QOR_ERR_GENERIC);
  object_free(e);
}

TEST_F(XmlTree, ValuesAsAtomsAsTextAndBack) {
  t_xmltree_node *n = element("v");
  EXPECT_EQ(value_string(n), "");
  xmltree_node_nodevalue_float(n, 2.0);
  // The whole number keeps its point, so the text still differs from that of the integer 2.
  EXPECT_EQ(value_string(n), "2.");
  xmltree_node_nodevalue_float(n, 0.25);
  EXPECT_EQ(value_string(n), "0.25");
  xmltree_node_setnodevalasstring(n, "1 2.5 word");
  // The string is kept as text and split into atoms when it is read: "1" becomes an integer, "2.5"
  // a float and "word" a symbol.
  EXPECT_EQ(n->n_valuekind, XMLTREE_VALUE_TEXT);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(xmltree_node_getnodevalue(n, &ac, &av), QOR_ERR_NONE);
  ASSERT_EQ(ac, 3);
  EXPECT_EQ(av[0].a_type, A_INT);
  EXPECT_EQ(av[1].a_type, A_FLOAT);
  EXPECT_EQ(av[2].a_w.w_sym, gensym("word"));
  sysmem_freeptr(av);
  // Into the caller's array: at most its count.
  t_atom two[2];
  // A pointer that is not null is taken as the caller's own array, with ac as its capacity; the
  // third atom is left out and nothing is allocated.
  t_atom *p = two;
  ac = 2;
  xmltree_node_getnodevalue(n, &ac, &p);
  EXPECT_EQ(ac, 2);
  // Into the caller's buffer: at most size - 1 characters.
  char buf[4];
  char *b = buf;
  long size = sizeof buf;
  // On the way in the size is the capacity, 4; on the way out it is the length with its
  // terminating zero, three characters and one more.
  xmltree_node_getnodevalasstring(n, &size, &b);
  EXPECT_STREQ(buf, "1 2");
  EXPECT_EQ(size, 4);
  // No atoms: an empty value.
  xmltree_node_nodevalue(n, 0, nullptr);
  // An empty value is not an error for the readers: they answer 0 and the empty symbol.
  EXPECT_EQ(n->n_valuekind, XMLTREE_VALUE_NONE);
  EXPECT_EQ(xmltree_node_getnodevalue_long(n), 0);
  EXPECT_STREQ(xmltree_node_getnodevalue_sym(n)->s_name, "");
  EXPECT_EQ(xmltree_node_nodevalue_sym(n, nullptr), QOR_ERR_GENERIC);
  EXPECT_EQ(xmltree_node_nodevalue_long(nullptr, 1), QOR_ERR_GENERIC);
  // The "nodevalue" attribute reads and writes the same value.
  t_atom v;
  atom_setsym(&v, gensym("via"));
  object_attr_setvalueof(n, gensym("nodevalue"), 1, &v);
  EXPECT_EQ(xmltree_node_getnodevalue_sym(n), gensym("via"));
  object_free(n);
}

TEST_F(XmlTree, AtomsAsText) {
  t_object *obj = (t_object *)xmltree_element_new();
  // The type decides which member of the atom is filled: the float for A_FLOAT, the symbol when a
  // string is given, and otherwise the integer, which also carries the number of an A_DOLLAR.
  auto atom = [](int type, t_qor_int l, float f, const char *s) {
    t_atom a = {};
    a.a_type = (int16_t)type;
    if (type == A_FLOAT) a.a_w.w_float = f;
    else if (s) a.a_w.w_sym = gensym(s);
    else a.a_w.w_long = l;
    return a;
  };
  t_atom objatom;
  atom_setobj(&objatom, obj);
  // An object atom without an object adds nothing to the text, not even a space after the atom
  // before it.
  t_atom bad;
  bad.a_type = A_OBJ;
  bad.a_w.w_obj = nullptr;
  // Atoms are separated by one space, with exceptions: a comma joins the atom before it, a
  // semicolon leaves no text, and nothing separates A_DOLLSYM from what follows, so "3x" and "y"
  // give "$3xy". An object is written as its class name and the word "pointer".
  struct row {
    std::vector<t_atom> atoms;
    const char *text;
  } const rows[] = {
      {{atom(A_INT, 12, 0, nullptr), atom(A_INT, -3, 0, nullptr)}, "12 -3"},
      {{atom(A_FLOAT, 0, 1.5f, nullptr)}, "1.5"},
      {{atom(A_FLOAT, 0, 2.0f, nullptr), atom(A_SYM, 0, 0, "x")}, "2. x"},
      {{atom(A_SYM, 0, 0, "a"), atom(A_COMMA, 0, 0, nullptr), atom(A_SYM, 0, 0, "b")}, "a, b"},
      {{atom(A_DOLLAR, 2, 0, nullptr), atom(A_DOLLSYM, 0, 0, "3x"), atom(A_SYM, 0, 0, "y")}, "$2 $3xy"},
      {{objatom, bad}, "xmltree_element pointer"},
      {{atom(A_SEMI, 0, 0, nullptr), atom(A_INT, 1, 0, nullptr)}, "1"},
  };
  for (const row &r : rows) {
    char text[XMLTREE_MAX_VALUETEXT + 1];
    xmltree_atoms_totext((t_qor_int)r.atoms.size(), r.atoms.data(), text, sizeof text);
    EXPECT_STREQ(text, r.text);
  }
  char small[6];
  std::vector<t_atom> longs(10, atom(A_INT, 1234, 0, nullptr));
  // Five characters fit beside the terminating zero, yet the result is "1234": neither part of the
  // next number nor the space before it is left at the end.
  xmltree_atoms_totext(10, longs.data(), small, sizeof small);
  EXPECT_STREQ(small, "1234");  // cut to the buffer, never past it
  object_free(obj);
}

// Object atoms in a value belong to it: they go with the value.
TEST_F(XmlTree, ObjectAtomsAreFreedWithTheValue) {
  t_xmltree_node *n = element("v");
  t_object *held = (t_object *)xmltree_element_new();
  t_atom a;
  atom_setobj(&a, held);
  xmltree_node_nodevalue(n, 1, &a);
  // The new value holds the same object as the old one, so clearing the old value first, with the
  // objects in it, would leave a freed pointer behind.
  xmltree_node_nodevalue(n, 1, &a);  // set again: still held, not freed
  EXPECT_EQ(held->o_magic, QOR_OBJECT_MAGIC);
  object_free(n);  // frees held with it
}

TEST_F(XmlTree, CharacterDataEdits) {
  // Offsets and counts are clipped to the text: inserting at 99 appends, deleting 10 from offset 4
  // of "abcdef" leaves "abcd", and a count of -1 deletes nothing. Replacing 4 characters from
  // offset 1 takes out "bcde" and gives "aXf". Rows for append leave offset and count unused.
  struct row {
    const char *op;
    t_qor_int offset, count;
    const char *arg, *result;
  } const rows[] = {
      {"append", 0, 0, "ghi", "abcdefghi"}, {"insert", 0, 0, "<", "<abcdef"},   {"insert", 6, 0, ">", "abcdef>"},
      {"insert", 3, 0, "-", "abc-def"},     {"insert", 99, 0, "!", "abcdef!"},  {"delete", 1, 2, nullptr, "adef"},
      {"delete", 4, 10, nullptr, "abcd"},   {"delete", 2, -1, nullptr, "abcdef"}, {"replace", 1, 4, "X", "aXf"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(std::string(r.op) + " " + (r.arg ? r.arg : ""));
    t_xmltree_charnode *c = xmltree_document_createtextnode(doc, "abcdef");
    std::string op = r.op;
    if (op == "append") xmltree_charnode_appenddata(c, r.arg);
    else if (op == "insert") xmltree_charnode_insertdata(c, r.offset, r.arg);
    else if (op == "delete") xmltree_charnode_deletedata(c, r.offset, r.count);
    else xmltree_charnode_replacedata(c, r.offset, r.count, r.arg);
    EXPECT_STREQ(c->c_text, r.result);
    // The stored length has to follow each edit, and it does not count the terminating zero.
    EXPECT_EQ(c->c_length, (t_qor_int)strlen(r.result));
    object_free(c);
  }
}

TEST_F(XmlTree, SubstringData) {
  // A count past the end is clipped, so 10 from offset 2 gives "cdef". A count of zero or less, or
  // an offset at or past the end, gives an allocated empty string that still has to be freed. Null
  // is the answer when there is no node.
  struct row {
    t_qor_int offset, count;
    const char *result;
  } const rows[] = {{2, 10, "cdef"}, {0, 3, "abc"}, {1, 0, ""}, {3, -1, ""}, {6, 2, ""}, {40, 2, ""}};
  t_xmltree_charnode *c = xmltree_document_createcomment(doc, "abcdef");
  for (const row &r : rows) {
    char *s = xmltree_charnode_substringdata(c, r.offset, r.count);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, r.result);
    sysmem_freeptr(s);
  }
  object_free(c);
  EXPECT_EQ(xmltree_charnode_substringdata(nullptr, 0, 1), nullptr);
}

TEST_F(XmlTree, Entities) {
  // The length is read and written by the function. When nothing needs converting, the result is
  // null and the length stays as it was, so the caller goes on with its own text. For the third
  // row the length grows from 7 to 23.
  struct row {
    const char *text;
    long length;
    const char *converted;  // null: none made
  } const rows[] = {
      {"plain text", 10, nullptr},
      {"&", 1, "&amp;"},
      {"a<b>\"c\"", 7, "a&lt;b&gt;&quot;c&quot;"},
      {"a&b", 1, nullptr},  // only the length given counts
      {"&", 0, nullptr},
      {"&", -1, nullptr},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    long length = r.length;
    char *out = xmltree_convert_entities(r.text, &length);
    if (!r.converted) {
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(length, r.length);
      continue;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, r.converted);
    EXPECT_EQ(length, (long)strlen(r.converted));
    long back = length;
    // Converting back has to restore the original characters. The comparison uses just the given
    // length, because that is all that was converted.
    char *again = xmltree_unconvert_entities(out, &back);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again), std::string(r.text, (size_t)r.length));
    sysmem_freeptr(again);
    sysmem_freeptr(out);
  }
  long length = 11;
  EXPECT_EQ(xmltree_unconvert_entities("&apos; &#38;", &length), nullptr);  // other entities stay
}

TEST_F(XmlTree, HeaderAndProcessingInstruction) {
  // The order of the rows matters: macroman follows three accepted encodings, and still the header
  // is switched off and the encoding returns to utf-8. A refused name therefore does not keep the
  // one set before it.
  struct row {
    const char *encoding;
    char header;
    const char *kept;
  } const rows[] = {{"utf-16", 1, "utf-16"}, {"iso-8859-1", 1, "iso-8859-1"}, {"us-ascii", 1, "us-ascii"},
                    {"macroman", 0, "utf-8"}, {"utf-8", 1, "utf-8"}};
  for (const row &r : rows) {
    xmltree_document_createheader(doc, gensym(r.encoding));
    EXPECT_EQ(doc->d_header, r.header) << r.encoding;
    EXPECT_STREQ(doc->d_encoding->s_name, r.kept);
  }
  xmltree_document_createprocessinginstruction(doc, gensym("target"), gensym("data here"));
  EXPECT_EQ(doc->d_pi, 1);
  EXPECT_EQ(doc->d_pidata, gensym("data here"));
}

TEST_F(XmlTree, LinkAttributesCannotBeSetFromOutside) {
  t_xmltree_node *a = element("a");
  t_atom v;
  atom_setobj(&v, a);
  // The attempt leaves n_parent null. If the link could be set this way, a would name a parent
  // whose child list does not contain it.
  object_attr_setvalueof(a, gensym("parentnode"), 1, &v);
  EXPECT_EQ(a->n_parent, nullptr);
  atom_setsym(&v, gensym("b"));
  // The name, in contrast, may be changed through its attribute, as no other node depends on it.
  object_attr_setvalueof(a, gensym("tagname"), 1, &v);
  EXPECT_EQ(a->n_name, gensym("b"));
  object_free(a);
}

}  // namespace
