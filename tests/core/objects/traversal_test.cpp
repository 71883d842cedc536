// Patcher traversal and the legacy box helpers: kinds of object,
// subpatchers, walks over the open windows' patchers, legacy patcher and box
// creation, named tables, assistance strings and the symbol list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/legacy_box.h"
#include "core/objects/loader.h"
#include "core/objects/object.h"
#include "core/runtime/stringlist.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/traversal.h"
#include "core/atom_build.h"
#include "core/loader_fixture.h"

namespace {

using atom_build::F;
using atom_build::L;
using atom_build::S;
using console_capture::console_texts;
using loader_test::g_record;
using loader_test::M;

// ---- Objects with subpatchers, windows and patchers -------------------------

struct node {
  // ob has to stay the first member: the class system hands out t_object pointers and visit()
  // casts them straight back to node.
  t_object ob;
  void *obex;
  // Allocated in make() and deleted in TearDown, because object_alloc runs no C++ constructors.
  // The pointers inside are borrowed; made_ owns the nodes.
  std::vector<t_object *> *subs;  // answered by "subpatcher"
  t_object *parent;               // answered by "getparent"
  t_symbol *filepath;             // window attributes
  t_object *patcher;
  const char *tag;
  bool stop;                      // "traverseunique" sets the stop flag
};

// Filled by "traverseclear" alone; the eachdo walk collects its tags through the callback's
// argument instead.
std::vector<std::string> g_visits;

// A null answer past the last entry is what ends a caller's loop over the index. The sign is
// tested before the cast, which would turn a negative index into a huge one.
void *node_subpatcher(node *x, intptr_t index, void *) {
  return index >= 0 && (size_t)index < x->subs->size() ? (*x->subs)[(size_t)index] : nullptr;
}
// The same answer given through rv. Out of range, rv keeps what the caller put there and the
// result is still QOR_ERR_NONE, so only rv tells that the list has ended.
t_qor_err node_subpatcher_back(node *x, t_symbol *, long argc, t_atom *argv, t_atom *rv) {
  t_qor_int i = argc > 0 ? atom_getlong(argv) : 0;
  if (i >= 0 && (size_t)i < x->subs->size()) atom_setobj(rv, (*x->subs)[(size_t)i]);
  return QOR_ERR_NONE;
}
void *node_getparent(node *x) { return x->parent; }
// Nodes are remembered by tag, not by address, so two nodes sharing a tag in one walk would count
// as one. The stop flag is raised after fn has run: the stopping node is itself visited, and a
// node already seen neither calls fn nor touches the flag.
void *node_traverseunique(node *x, t_patcher_eachfn fn, void *arg, t_hashtab *visited, t_qor_int *stop) {
  t_object *seen = nullptr;
  if (hashtab_lookup(visited, gensym(x->tag), &seen) == QOR_ERR_NONE) return nullptr;
  hashtab_store(visited, gensym(x->tag), &x->ob);
  fn(&x->ob, arg);
  if (x->stop) *stop = 1;
  return nullptr;
}
void *node_traverseclear(node *x) {
  g_visits.push_back(std::string("clear ") + x->tag);
  return nullptr;
}
// Answers 1 for "bang" and 0 for other names or an empty argument list; argc is tested first so
// that argv is not read when empty.
t_qor_err node_understands(node *x, t_symbol *, long argc, t_atom *argv, t_atom *rv) {
  atom_setlong(rv, argc > 0 && atom_getsym(argv) == gensym("bang"));
  return QOR_ERR_NONE;
}

// Open windows in the order "iterate" hands them out. Borrowed pointers, so the list is cleared
// whenever the nodes in made_ are freed.
std::vector<node *> g_windows;

// The walk ends at the first window for which fn answers nonzero.
void *jwind_iterate(void *, void *, t_qor_int (*fn)(t_object *, void *), void *data) {
  for (node *w : g_windows)
    if (fn(&w->ob, data)) break;
  return nullptr;
}

// Builds a class whose instances are nodes. gimmeback picks which calling convention answers
// "subpatcher": the result in rv, or a plain returned pointer. Otherwise the classes differ in
// name alone, and that is what tells a "newobj" or "bpatcher" from a plain node in the tests
// below.
t_class *node_class(const char *name, bool gimmeback) {
  t_class *c = class_new(name, nullptr, nullptr, sizeof(node), nullptr, 0);
  class_obexoffset_set(c, offsetof(node, obex));
  if (gimmeback) class_addmethod(c, M(node_subpatcher_back), "subpatcher", A_GIMMERET, 0);
  else class_addmethod(c, M(node_subpatcher), "subpatcher", A_CANT, 0);
  class_addmethod(c, M(node_getparent), "getparent", A_CANT, 0);
  class_addmethod(c, M(node_traverseunique), "traverseunique", A_CANT, 0);
  class_addmethod(c, M(node_traverseclear), "traverseclear", A_CANT, 0);
  class_addmethod(c, M(node_understands), "understands", A_GIMMERET, 0);
  return c;
}

// The two attributes read the node's own fields by offset, so a test sets a window's path and
// patcher by assigning the members directly.
t_class *make_jwind_class() {
  t_class *c = node_class("jwind", false);
  class_addmethod(c, M(jwind_iterate), "iterate", A_CANT, 0);
  class_addattr(c, attr_offset_new("filepath", gensym("symbol"), 0, nullptr, nullptr, offsetof(node, filepath)));
  class_addattr(c, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr, offsetof(node, patcher)));
  return c;
}

loader_test::SwappedClass &jwind_class() {
  static loader_test::SwappedClass c("jwind", make_jwind_class);
  return c;
}

class Traversal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plain_ = node_class("trv_plain", false);
    back_ = node_class("trv_back", true);
    newobj_ = node_class("newobj", false);
    bpatcher_ = node_class("bpatcher", false);
  }
  void SetUp() override {
    jwind_class().install();
    g_visits.clear();
    g_windows.clear();
  }
  void TearDown() override {
    // The vector goes before its node, as the node holds the only pointer to it. Deleting it
    // leaves the listed nodes alone; each of them is freed by its own entry in made_.
    for (node *n : made_) {
      delete n->subs;
      object_free(n);
    }
    made_.clear();
    g_windows.clear();
    jwind_class().uninstall();
  }
  // parent, stop and the window attributes are not set here, so the walks depend on object_alloc
  // giving zeroed memory: a leftover parent would make a top-level patcher look nested.
  node *make(t_class *c, const char *tag, std::vector<node *> subs = {}) {
    node *x = (node *)object_alloc(c);
    x->subs = new std::vector<t_object *>;
    for (node *s : subs) x->subs->push_back(&s->ob);
    x->tag = tag;
    made_.push_back(x);
    return x;
  }
  // Finds the class by name, so it works only between install() and uninstall(). The order of
  // calls is the order of the windows in a walk.
  node *window(const char *tag, std::vector<node *> subs) {
    node *w = make(class_findbyname(gensym("nobox"), gensym("jwind")), tag, subs);
    g_windows.push_back(w);
    return w;
  }
  static t_qor_int visit(t_object *p, void *arg) {
    static_cast<std::vector<std::string> *>(arg)->push_back(((node *)p)->tag);
    return 0;
  }
  static inline t_class *plain_, *back_, *newobj_, *bpatcher_;
  std::vector<node *> made_;
};

TEST_F(Traversal, KindsOfObject) {
  // All three nodes answer "understands", so the 0 for p and "bang" further down comes from its
  // class and not from a missing method.
  node *n = make(newobj_, "n"), *b = make(bpatcher_, "b"), *p = make(plain_, "p");
  EXPECT_EQ(isnewex(&n->ob), 1);
  EXPECT_EQ(isnewex(&b->ob), 0);
  EXPECT_EQ(isbpatcher(&b->ob), 1);
  EXPECT_EQ(isbpatcher(&p->ob), 0);
  EXPECT_EQ(isnewex(nullptr), 0);
  EXPECT_EQ(isbpatcher(nullptr), 0);
  EXPECT_EQ(newex_knows(&n->ob, gensym("bang")), 1);
  EXPECT_EQ(newex_knows(&n->ob, gensym("other")), 0);
  EXPECT_EQ(newex_knows(&p->ob, gensym("bang")), 0);  // not an object box
}

TEST_F(Traversal, SubpatchersOfBothMethodKinds) {
  for (t_class *c : {plain_, back_}) {
    SCOPED_TRACE(class_nameget(c)->s_name);
    node *a = make(plain_, "a"), *b = make(plain_, "b");
    node *x = make(c, "x", {a, b});
    // Each call moves the index on, including the one that finds nothing: 0, 1, 2, then 3 after
    // the null answer.
    t_qor_int index = 0;
    EXPECT_EQ(object_subpatcher(&x->ob, &index, nullptr), &a->ob);
    EXPECT_EQ(object_subpatcher(&x->ob, &index, nullptr), &b->ob);
    EXPECT_EQ(object_subpatcher(&x->ob, &index, nullptr), nullptr);
    EXPECT_EQ(index, 3);
  }
  // With no object, or one without the method, the index is left at 0.
  t_qor_int index = 0;
  EXPECT_EQ(object_subpatcher(nullptr, &index, nullptr), nullptr);
  EXPECT_EQ(object_subpatcher(&g_qor_qnewobj, &index, nullptr), nullptr);  // no such method
  EXPECT_EQ(index, 0);
}

TEST_F(Traversal, EachDoVisitsTopLevelPatchersOnceAndHonoursStop) {
  node *p1 = make(plain_, "p1"), *p2 = make(plain_, "p2"), *child = make(plain_, "child");
  child->parent = &p1->ob;  // walked through its parent, not on its own
  node *p3 = make(plain_, "p3"), *p4 = make(plain_, "p4");
  p3->stop = true;
  // In w1, child is passed over for its parent and the second p1 for being in the visited table.
  // p3 raises the stop flag in w2, yet p4 is still expected: the flag does not end the walk over
  // the remaining windows, and w3 lists p4 as well. There p2 has already been seen.
  window("w1", {p1, child, p2, p1});
  window("w2", {p3, p4});
  window("w3", {p4, p2});
  std::vector<std::string> seen;
  patcher_eachdo(visit, &seen);
  EXPECT_EQ(seen, (std::vector<std::string>{"p1", "p2", "p3", "p4"}));

  // Clearing goes through one object's subpatchers, not the windows, and skips child for the same
  // reason: it has a parent, even though that parent is p1 and not holder.
  node *holder = make(plain_, "holder", {p1, child, p2});
  patcher_cleareachdo(&holder->ob);
  EXPECT_EQ(g_visits, (std::vector<std::string>{"clear p1", "clear p2"}));
}

TEST_F(Traversal, TopLevelWindowIsFoundByFullPath) {
  node *p = make(plain_, "p"), *q = make(plain_, "q");
  node *w1 = window("w1", {}), *w2 = window("w2", {});
  w1->filepath = gensym("/music/a.qorpat");
  w1->patcher = &p->ob;
  w2->filepath = gensym("/music/b.qorpat");
  w2->patcher = &q->ob;
  // The match is the second window, so the search has to go on past one that differs. The answer
  // is the window's patcher attribute, not the window.
  EXPECT_EQ(loader_findtoplevelwindow("/music/b.qorpat", 0), &q->ob);
  EXPECT_EQ(loader_findtoplevelwindow("/music/a.qorpat", 0), &p->ob);
  EXPECT_EQ(loader_findtoplevelwindow("/music/c.qorpat", 0), nullptr);
}

// ---- Legacy patcher and box creation ---------------------------------------

struct BoxCall {
  // argc starts at -1, a count no call passes, so a box function that was never reached can be
  // told from one called with no atoms.
  std::vector<long> values;
  t_qor_int argc = -1;
  t_atom *argv = nullptr;
};
BoxCall g_box;
// The short parameters are part of the test: patchbox calls through this signature, so a larger
// number arrives cut to 16 bits.
void *box_short(t_object *, short x, short y, short v, short a, short b, short c, short d, short e) {
  g_box.values = {x, y, v, a, b, c, d, e};
  return nullptr;
}
void *box_long(t_object *, t_qor_int x, t_qor_int y, t_qor_int v, t_qor_int a, t_qor_int b,
               t_qor_int c, t_qor_int d, t_qor_int e) {
  g_box.values = {x, y, v, a, b, c, d, e};
  return nullptr;
}
// Keeps the pointer itself, not a copy of the atoms, so that a test can check where in its own
// array the rest begins. It is good only while that array lives.
void *box_pat(t_object *, t_qor_int x, t_qor_int y, t_qor_int v, t_qor_int argc, t_atom *argv) {
  g_box.values = {x, y, v};
  g_box.argc = argc;
  g_box.argv = argv;
  return nullptr;
}

class LegacyBox : public loader_test::LoaderTest {};

TEST_F(LegacyBox, PatchboxTakesPositionValueAndFiveMore) {
  struct Case {
    std::vector<t_atom> atoms;
    std::vector<long> values;
  };
  // x and y stand or fall together: with a symbol for y, the given 10 is dropped too and both
  // become 50. A missing value becomes the 9 passed in. In the fourth row the float counts as 0
  // and the ninth atom is ignored. In the last, 70000 becomes 70000 - 65536 = 4464.
  const std::vector<Case> cases = {
      {{}, {50, 50, 9, 0, 0, 0, 0, 0}},
      {{L(10), L(20)}, {10, 20, 9, 0, 0, 0, 0, 0}},
      {{L(10), S("x"), L(3)}, {50, 50, 3, 0, 0, 0, 0, 0}},
      {{L(1), L(2), L(3), L(4), F(5), L(6), L(7), L(8), L(9)}, {1, 2, 3, 4, 0, 6, 7, 8}},
      {{L(70000), L(2)}, {(short)70000, 2, 9, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    std::vector<t_atom> a = c.atoms;
    patchbox(nullptr, box_short, (t_qor_int)a.size(), a.data(), 9);
    EXPECT_EQ(g_box.values, c.values);
  }
  // The long form passes the same 70000 through uncut.
  t_atom big[2] = {L(70000), L(2)};
  lpatchbox(nullptr, box_long, 2, big, 9);
  EXPECT_EQ(g_box.values, (std::vector<long>{70000, 2, 9, 0, 0, 0, 0, 0}));
}

TEST_F(LegacyBox, GetpatboxNeedsANamedPatcher) {
  ready();
  t_atom none[1] = {S("trv_unbound")};
  // Wipes what the previous test recorded; without this the check for empty values could not show
  // that box_pat was not called.
  g_box = {};
  EXPECT_EQ(getpatbox(box_pat, 1, none, 5), nullptr);
  EXPECT_EQ(console_texts(), (std::vector<std::string>{"getpatbox: bad patcher"}));
  EXPECT_TRUE(g_box.values.empty());

  t_object *p = (t_object *)vpatcher_new(0, 0, 10, 10);
  ASSERT_NE(p, nullptr);
  gensym("trv_named")->s_thing = p;
  // The first atom names the patcher through its s_thing, the next three are position and value,
  // and the rest is passed on in place: 6 - 4 = 2 atoms, starting at full + 4.
  t_atom full[6] = {S("trv_named"), L(3), L(4), L(5), S("rest"), L(1)};
  getpatbox(box_pat, 6, full, 7);
  EXPECT_EQ(g_box.values, (std::vector<long>{3, 4, 5}));
  EXPECT_EQ(g_box.argc, 2);
  EXPECT_EQ(g_box.argv, full + 4);
  // One number is not enough for a position, so 50, 50 and the default 7 are used. With nothing
  // left over, argv is null, not a pointer past the end.
  t_atom shortlist[2] = {S("trv_named"), L(3)};
  getpatbox(box_pat, 2, shortlist, 7);
  EXPECT_EQ(g_box.values, (std::vector<long>{50, 50, 7}));
  EXPECT_EQ(g_box.argc, 0);
  EXPECT_EQ(g_box.argv, nullptr);
  // Symbols outlive the test, so the name is unbound before its patcher is freed.
  gensym("trv_named")->s_thing = nullptr;
  object_free(p);
}

TEST_F(LegacyBox, VpatcherMakesAPatcherOrTakesThePreparedOne) {
  ready();
  t_object *p = (t_object *)vpatcher_new(10, 20, 110, 220);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(g_record.args.size(), 1u);
  const std::vector<t_atom> &a = g_record.args[0];
  ASSERT_EQ(a.size(), 6u);
  // The corners go in as left, top, right, bottom and come out as position and size: 110 - 10 =
  // 100 wide, 220 - 20 = 200 high.
  const double expect_f[4] = {10, 20, 100, 200};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(a[i].a_type, A_FLOAT) << i;
    EXPECT_EQ(atom_getfloat(&a[i]), expect_f[i]) << i;
  }
  EXPECT_EQ(a[4].a_type, A_INT);
  EXPECT_EQ(atom_getlong(&a[4]), 1);
  EXPECT_EQ(a[5].a_type, A_INT);
  EXPECT_EQ(atom_getlong(&a[5]), 0);

  // A patcher bound to #PO is handed back once, whatever corners are asked for, and the binding is
  // cleared, so a later call does not get it again.
  gensym("#PO")->s_thing = p;
  EXPECT_EQ(vpatcher_new(0, 0, 1, 1), p);
  EXPECT_EQ(gensym("#PO")->s_thing, nullptr);
  EXPECT_EQ(g_record.args.size(), 1u);  // nothing new made
  object_free(p);
}

TEST_F(LegacyBox, GeneralSaveWritesTheOldBoxLine) {
  struct Case {
    t_qor_int hidden;
    std::vector<std::string> atoms;
  };
  // Saved as left 10, top 20 and width 60 - 10 = 50; the height does not appear in the line.
  const t_legacy_rect r = {20, 10, 40, 60};  // top, left, bottom, right
  for (const Case &c : {Case{0, {"#P", "slider", "10", "20", "50", "7", ";"}},
                        Case{1, {"#P", "hidden", "slider", "10", "20", "50", "7", ";"}}}) {
    t_binbuf *b = binbuf_new();
    general_save(gensym("slider"), &r, b, c.hidden, 0, 7);
    std::vector<std::string> got;
    t_qor_int tp = 0, vp = 0;
    t_atom a;
    // tp and vp are the read position, which each call moves on; a nonzero result means there are
    // no more atoms.
    while (!binbuf_getatom(b, &tp, &vp, &a))
      got.push_back(a.a_type == A_SYM    ? a.a_w.w_sym->s_name
                    : a.a_type == A_SEMI ? ";"
                                         : std::to_string((long)atom_getlong(&a)));
    EXPECT_EQ(got, c.atoms);
    object_free(b);
  }
}

// ---- Named tables, assistance and the symbol list ---------------------------

struct tabledata {
  t_object ob;
  char **data;
  t_qor_int size;
};
void *tab_gethandle(tabledata *x, char ***h) {
  *h = x->data;
  return nullptr;
}
void *tab_getsize(tabledata *x, t_qor_int *n) {
  *n = x->size;
  return nullptr;
}

TEST(LegacyTables, TableGetAndDirtyAnswerOnlyForTabledata) {
  // The class name matters: table_get turns down a symbol bound to an object of another class, as
  // the "trv_wrong" case shows.
  t_class *c = class_new("tabledata", nullptr, nullptr, sizeof(tabledata), nullptr, 0);
  class_addmethod(c, M(tab_gethandle), "gettabhandle", A_CANT, 0);
  class_addmethod(c, M(tab_getsize), "getsize", A_CANT, 0);
  tabledata *t = (tabledata *)object_alloc(c);
  char *block = nullptr;
  // Points at a local variable. The class is made without a free function, so object_free has no
  // method here that would release it.
  t->data = &block;
  t->size = 128;
  gensym("trv_table")->s_thing = &t->ob;
  char **h = nullptr;
  t_qor_int size = 0;
  EXPECT_EQ(table_get(gensym("trv_table"), &h, &size), 0);
  EXPECT_EQ(h, &block);
  EXPECT_EQ(size, 128);
  EXPECT_EQ(table_dirty(gensym("trv_table")), 0);
  EXPECT_EQ(table_get(gensym("trv_notable"), &h, &size), -1);
  EXPECT_EQ(table_dirty(gensym("trv_notable")), -1);
  gensym("trv_wrong")->s_thing = &g_qor_qnewobj;
  EXPECT_EQ(table_get(gensym("trv_wrong"), &h, &size), -1);
  gensym("trv_wrong")->s_thing = nullptr;
  gensym("trv_table")->s_thing = nullptr;
  EXPECT_EQ(tabfromhandle(&block), nullptr);
  object_free(t);
}

TEST(LegacyAssist, InletInfoAndAssistStrings) {
  char cold = 0;
  stdinletinfo(nullptr, nullptr, 0, &cold);
  EXPECT_EQ(cold, 0);
  stdinletinfo(nullptr, nullptr, 2, &cold);
  EXPECT_EQ(cold, 1);

  // A string list: big-endian count, then length-prefixed strings.
  static const unsigned char list[] = {0, 4, 8,   'i', 'n', 'l', 'e', 't', ' ', '%', 'd', 2, 'i', '2',
                                       6, 'o',  'u', 't', ' ', '%', 's', 2,   'o', '2'};
  // Filed under the number written as a symbol, which is how assist_string finds it from 7301.
  sysres_addstring(list, gensym("7301"));
  struct Case {
    t_qor_int msg, index;
    const char *text;
  };
  // The 1 and 3 passed below are the places of the first inlet and first outlet string, counted
  // from 1. Outlet 0 is string 3, "out %s"; outlet 9 would be string 3 + 9 = 12 of 4, which gives
  // an empty text.
  const Case cases[] = {{1, 0, "inlet 5"}, {1, 1, "i2"}, {2, 0, "out 5"}, {2, 1, "o2"}, {2, 9, ""}};
  for (const Case &c : cases) {
    char buffer[64] = "junk";
    // The last argument has to match the string's own format, a number for %d and text for %s,
    // hence two calls.
    if (c.msg == 1) assist_string(7301, c.msg, c.index, 1, 3, buffer, sizeof buffer, 5);
    else assist_string(7301, c.msg, c.index, 1, 3, buffer, sizeof buffer, "5");
    EXPECT_STREQ(buffer, c.text) << c.msg << " " << c.index;
  }
  char tiny[4];
  assist_string(7301, 1, 0, 1, 3, tiny, sizeof tiny, 12345);
  EXPECT_STREQ(tiny, "inl");  // bounded by the buffer
}

TEST(LegacySymlist, InsertMovesToFrontAndDropsTheLast) {
  t_symlist *list = nullptr;
  // Each insert goes to the front, so adding c, b, a reads back as "abc".
  for (const char *s : {"c", "b", "a"}) symlist_insert(&list, gensym(s), 3);
  auto contents = [&list] {
    std::string s;
    for (t_symlist *n = list; n; n = n->next) s += n->s->s_name;
    return s;
  };
  EXPECT_EQ(contents(), "abc");
  // A fourth symbol exceeds the limit of 3 and pushes out the last, c. Inserting b afterwards only
  // moves it, so the length stays 3 and nothing is lost.
  symlist_insert(&list, gensym("d"), 3);
  EXPECT_EQ(contents(), "dab");
  symlist_insert(&list, gensym("b"), 3);
  EXPECT_EQ(contents(), "bda");
  EXPECT_EQ(symlist_get(list, 0, nullptr), gensym("b"));
  EXPECT_EQ(symlist_get(list, 2, nullptr), gensym("a"));
  // Past the end, the count of nodes walked comes back: 3 for index 5. Starting from -1 shows that
  // it was written.
  t_qor_int walked = -1;
  EXPECT_EQ(symlist_get(list, 5, &walked), nullptr);
  EXPECT_EQ(walked, 3);
  while (list) {
    // next is read before the node holding it is freed.
    t_symlist *next = list->next;
    sysmem_freeptr(list);
    list = next;
  }
}

}  // namespace
