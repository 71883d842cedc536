// Classes and objects: the class record, registration in namespaces, look-up
// by name, subclassing, allocation, creation by name and freeing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/console_capture.h"
#include "core/runtime/qor_receiver.h"
#include "core/dispatch_fixture.h"
#include "patcher/jbox.h"

namespace dispatch_test {
namespace {

// Exercises the class record from creation through registration, look-up and subclassing to the
// objects made from it. Tests build small classes, register them in a namespace and follow calls
// through the message list, the method objects or creation by name. Registered classes stay in
// their namespace after a test, so the tests use differing names. The subclass tests share a chain
// of three classes built once and a log of calls that is cleared before each test. This helper
// makes a class without constructor, free method or argument types.
t_class *plain_class(const char *name, size_t size = sizeof(t_object)) {
  return class_new(name, nullptr, nullptr, (t_qor_int)size, nullptr, 0);
}

void *bang(t_object *x) { return x; }
void *other_bang(t_object *x) { return nullptr; }

// Starts at entry 1, because entry 0 holds the class itself, and stops at the entry whose symbol
// is null. Neither of those is counted.
int count_entries(t_class *c) {
  int n = 0;
  for (t_messlist *p = c->c_messlist + 1; p->m_sym; p++) n++;
  return n;
}

using ClassRecord = KernelTest;

TEST_F(ClassRecord, FreshClassAnswersOnlyClassname) {
  t_class *c = plain_class("class_fresh");
  ASSERT_NE(c, nullptr);
  // The three entries are the one that points back to the class, classname, and the terminator.
  EXPECT_EQ(c->c_messcount, 3);
  EXPECT_EQ(c->c_sym, gensym("class_fresh"));
  EXPECT_EQ(c->c_filename, c->c_sym);
  // Entry 0 stores the class pointer in the field meant for a symbol, hence the cast. It must not
  // be read as a message name.
  EXPECT_EQ((t_class *)c->c_messlist[0].m_sym, c);
  uint32_t tag;
  // The first four type bytes hold a 32-bit tag here; copying them avoids reading a char array
  // through an integer pointer.
  memcpy(&tag, c->c_messlist[0].m_type, 4);
  EXPECT_EQ(tag, CLASS_TAG_OBEX);
  EXPECT_EQ(c->c_messlist[1].m_sym, gensym("classname"));
  EXPECT_EQ(c->c_messlist[2].m_sym, nullptr);

  t_object *x = (t_object *)object_alloc(c);
  EXPECT_EQ(object_method(x, gensym("classname")), gensym("class_fresh"));
  EXPECT_EQ(object_method(x, gensym("bang")), nullptr);
  EXPECT_EQ(class_fastmess(c, gensym("bang")), nullptr);
  object_free(x);
  class_free(c);
}

TEST_F(ClassRecord, ConstructorEntryHoldsAtMostSixTypes) {
  t_class *c = class_new("class_ctor", M(bang), nullptr, sizeof(t_object), nullptr, A_INT, A_FLOAT,
                         A_SYM, A_INT, A_INT, A_INT, A_INT, 0);
  EXPECT_EQ(c->c_newmess->m_sym, gensym("class_ctor"));
  EXPECT_EQ(c->c_newmess->m_fun, M(bang));
  // Seven types were passed. The six that fit are kept, the last A_INT is dropped, and the zeros
  // behind them end the list.
  const char expected[8] = {A_INT, A_FLOAT, A_SYM, A_INT, A_INT, A_INT, 0, 0};
  EXPECT_EQ(memcmp(c->c_newmess->m_type, expected, 8), 0);
  class_free(c);
}

TEST_F(ClassRecord, MethodsAppendAndASecondAddReplacesInPlace) {
  t_class *c = plain_class("class_replace");
  EXPECT_EQ(class_addmethod(c, M(bang), "bang", 0), 0);
  EXPECT_EQ(class_addmethod(c, M(bang), "int", A_INT, 0), 0);
  // Two methods added to the three fixed entries make five. New entries go before the terminator,
  // so bang is at 2 and int at 3.
  EXPECT_EQ(c->c_messcount, 5);
  EXPECT_EQ(c->c_messlist[2].m_sym, gensym("bang"));
  EXPECT_EQ(c->c_messlist[3].m_sym, gensym("int"));
  // The same name again overwrites function and types where they are, so the count and the
  // positions of other entries stay as they were.
  EXPECT_EQ(class_addmethod(c, M(other_bang), "bang", A_DEFINT, 0), 0);
  EXPECT_EQ(c->c_messcount, 5);
  EXPECT_EQ(c->c_messlist[2].m_fun, M(other_bang));
  EXPECT_EQ(c->c_messlist[2].m_type[0], A_DEFINT);
  // Its method object was replaced with it.
  t_hashtab *methods = (t_hashtab *)class_extra_lookup(c, gensym("methods"));
  ASSERT_NE(methods, nullptr);
  t_object *mo = nullptr;
  // Besides the list, the class keeps a table of method objects under "methods". The two must
  // agree, or a look-up would depend on which one it used.
  hashtab_lookup(methods, gensym("bang"), &mo);
  ASSERT_NE(mo, nullptr);
  EXPECT_EQ(method_object_getmethod((t_method_object *)mo), M(other_bang));
  EXPECT_EQ(class_addmethod(nullptr, M(bang), "bang", 0), QOR_ERR_INVALID_PTR);
  class_free(c);
}

TEST_F(ClassRecord, MethodObjectsOnlyFlagKeepsTheListShort) {
  t_class *c = plain_class("class_methodobjects");
  // The flag is set before the methods are added, since adding is the step that it changes.
  c->c_flags |= QOR_CLASS_METHODOBJS;
  class_addmethod(c, M(bang), "bang", 0);
  class_addmethod(c, M(bang), "int", A_INT, 0);
  // Neither method entered the list, which keeps its three fixed entries. After registration they
  // are found through their method objects, with their types.
  EXPECT_EQ(c->c_messcount, 3);
  EXPECT_EQ(class_register(gensym("nobox"), c), 0);
  t_method_object *mo = (t_method_object *)class_getmethod_object(c, gensym("int"));
  ASSERT_NE(mo, nullptr);
  EXPECT_EQ(method_object_getname(mo), gensym("int"));
  EXPECT_EQ(method_object_getmesslist(mo)->m_type[0], A_INT);
}

TEST_F(ClassRecord, LargeRegisteredClassesFindMethodsThroughMethodObjects) {
  t_class *c = plain_class("class_large");
  for (int i = 0; i < 30; i++) class_addmethod(c, M(bang), ("m" + std::to_string(i)).c_str(), 0);
  // Before registration the entry found lies inside the class's own list, as the range check
  // shows.
  t_messlist *in_list = class_fastmess(c, gensym("m17"));
  ASSERT_NE(in_list, nullptr);
  EXPECT_GE(in_list, c->c_messlist);
  EXPECT_LT(in_list, c->c_messlist + c->c_messcount);
  ASSERT_EQ(class_register(gensym("nobox"), c), 0);
  t_messlist *found = class_fastmess(c, gensym("m17"));
  ASSERT_NE(found, nullptr);
  // After registration the same name leads to the entry held by the method object. Code must not
  // expect the address found before to equal the one found after.
  EXPECT_EQ(found, method_object_getmesslist((t_method_object *)class_getmethod_object(c, gensym("m17"))));
  EXPECT_EQ(found->m_sym, gensym("m17"));
  EXPECT_EQ(class_fastmess(c, gensym("m30")), nullptr);
}

TEST_F(ClassRecord, SpecialEntriesOfClassMess) {
  t_class *c = plain_class("class_special");
  class_addmethod(c, M(bang), "bang", 0);
  // class_mess answers a usable entry even for a null class, so a caller can take a function from
  // it without testing for null.
  EXPECT_EQ(class_mess(nullptr, gensym("bang"))->m_sym, gensym("nonmethod"));
  // "free" was not added to this class, yet it resolves to object_free.
  EXPECT_EQ(class_mess(c, gensym("free"))->m_fun, M(object_free));
  EXPECT_EQ(class_mess(c, gensym("bang"))->m_fun, M(bang));
  EXPECT_EQ(class_method(c, gensym("bang")), M(bang));
  // An unknown name gives a function that can be called, not null. Use class_fastmess to tell
  // whether the method is there.
  EXPECT_EQ(class_method(c, gensym("nosuch")), M(method_false));
  EXPECT_EQ(class_method(c, gensym("free")), M(object_free));
  EXPECT_EQ(method_true(nullptr), (void *)1);
  class_free(c);
}

std::string g_stdout;
// Keeps what goes to descriptor 1 and drops the rest. It claims that the full count was written,
// so the caller sees neither a short write nor an error.
long stdout_write(int fd, const void *buf, size_t count) {
  if (fd == 1) g_stdout.append((const char *)buf, count);
  return (long)count;
}

TEST_F(ClassRecord, WithDebugOnRegistrationSaysSoAndPrintsTheAttributes) {
  struct rec {
    t_object ob;
    t_qor_int size;
  };
  t_class *c = plain_class("classtest_debugged", sizeof(rec));
  class_addattr(c, attr_offset_new("size", gensym("long"), 0, nullptr, nullptr, offsetof(rec, size)));
  console_capture::console_texts();
  // The output hook is global. It is put back before the ASSERT below, which could leave the test
  // early and would otherwise leave the capture installed for later tests.
  t_cpost_write saved = cpost_write;
  g_stdout.clear();
  cpost_write = stdout_write;
  // Debug mode is on for this one registration, so later tests do not get its extra lines.
  g_qor_debug = 1;
  EXPECT_EQ(class_register(gensym("nobox"), c), QOR_ERR_NONE);
  g_qor_debug = 0;
  cpost_write = saved;
  EXPECT_EQ(console_capture::console_texts(),
            std::vector<std::string>{"registering class classtest_debugged in nobox"});
  // Console lines reach standard output too when there is no console window.
  const std::string listing = "CLASS: classtest_debugged\n     attribute: name=size type=long\n";
  ASSERT_GE(g_stdout.size(), listing.size());
  // The tail is compared because console lines may have reached the same output before the
  // listing.
  EXPECT_EQ(g_stdout.substr(g_stdout.size() - listing.size()), listing);
  g_stdout.clear();
  cpost_write = stdout_write;
  class_print_attrs(nullptr);
  cpost_write = saved;
  EXPECT_EQ(g_stdout, "CLASS: undefined\n");
}

TEST_F(ClassRecord, FreeOfNullIsRefused) {
  EXPECT_EQ(class_free(nullptr), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(class_register(gensym("nobox"), nullptr), QOR_ERR_INVALID_PTR);
}

TEST_F(ClassRecord, ExtrasWrappersAdornmentsAndStickyTables) {
  t_class *c = plain_class("class_extras");
  EXPECT_EQ(class_extra_lookup(c, gensym("mykey")), nullptr);
  t_class *adorn_class = plain_class("class_adornment");
  t_object *adornment = (t_object *)object_alloc(adorn_class);
  EXPECT_EQ(class_addadornment(c, adornment), 0);
  // An adornment is looked up by the name of its class; no key was given when it was added.
  EXPECT_EQ(class_adornment_get(c, gensym("class_adornment")), adornment);
  EXPECT_EQ(class_addadornment(c, nullptr), QOR_ERR_INVALID_PTR);

  EXPECT_EQ(class_addtypedwrapper(c, M(bang), "value", A_INT, A_FLOAT, 0), 0);
  t_messlist *w = class_typedwrapper_get(c, gensym("value"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->m_type[0], A_INT);
  EXPECT_EQ(w->m_type[1], A_FLOAT);
  // The types end with a zero, as in an ordinary method entry.
  EXPECT_EQ(w->m_type[2], 0);

  t_object *sticky = (t_object *)object_alloc(adorn_class);
  EXPECT_EQ(class_sticky(c, gensym("sticky_attr"), gensym("category"), sticky), 0);
  EXPECT_NE(class_extra_lookup(c, gensym("sticky_attr")), nullptr);
  // Nothing was made sticky under sticky_method, so there is no table to clear and the call fails.
  EXPECT_EQ(class_sticky_clear(c, gensym("sticky_method"), gensym("x")), QOR_ERR_GENERIC);
  // The name "all" drops the whole table, so the look-up below finds nothing.
  EXPECT_EQ(class_sticky_clear(c, gensym("sticky_attr"), gensym("all")), 0);
  EXPECT_EQ(class_extra_lookup(c, gensym("sticky_attr")), nullptr);
  EXPECT_EQ(class_sticky(c, gensym("sticky_attr"), gensym("category"), nullptr), QOR_ERR_INVALID_PTR);
  class_free(c);  // frees the adornment with the extra table
  // Must come after c is freed: the adornment that goes with c is an instance of this class.
  class_free(adorn_class);
}

// ---- Namespaces and look-up ------------------------------------------------

using ClassNamespace = KernelTest;

TEST_F(ClassNamespace, RegistrationRecordsTheNamespaceAndRefusesTakenNames) {
  t_class *first = plain_class("class_ns_taken");
  t_class *second = plain_class("class_ns_taken");
  EXPECT_EQ(class_register(gensym("nobox"), first), 0);
  // The first registration stands. The refused record was not taken over, so the test frees it
  // itself.
  EXPECT_EQ(class_register(gensym("nobox"), second), QOR_ERR_DUPLICATE);
  EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("class_ns_taken")), first);
  EXPECT_EQ(class_namespace(first), gensym("nobox"));
  EXPECT_EQ(class_namespace(nullptr), gensym("?"));
  // A null namespace means "nobox".
  EXPECT_EQ(class_findbyname(nullptr, gensym("class_ns_taken")), first);
  EXPECT_EQ(class_findbyname(gensym("box"), gensym("class_ns_taken")), nullptr);
  EXPECT_EQ(class_findbyname(gensym("nobox"), nullptr), nullptr);
  t_object *x = (t_object *)object_alloc(first);
  EXPECT_EQ(object_namespace(x), gensym("nobox"));
  object_free(x);
  class_free(second);
}

TEST_F(ClassNamespace, BoxRegistrationMarksTheClassAndAddsSendbox) {
  t_class *c = plain_class("class_ns_boxed");
  EXPECT_EQ(class_register(gensym("box"), c), 0);
  EXPECT_TRUE(class_is_box(c));
  EXPECT_NE(class_fastmess(c, gensym("sendbox")), nullptr);
  EXPECT_EQ(class_namespace(c), gensym("box"));
  EXPECT_EQ(class_findbyname(gensym("box"), gensym("class_ns_boxed")), c);
  // Through "box" a taken name still answers 0.
  t_class *again = plain_class("class_ns_boxed");
  EXPECT_EQ(class_register(gensym("box"), again), 0);
  // The result 0 does not say whether the name was free; the look-up does, as it still gives the
  // first record.
  EXPECT_EQ(class_findbyname(gensym("box"), gensym("class_ns_boxed")), c);
}

TEST_F(ClassNamespace, OneRecordInTwoNamespacesWarnsAndKeepsTheSecond) {
  t_class *c = plain_class("class_ns_twice");
  class_register(gensym("nobox"), c);
  // Empties the console so that the comparison below sees just the warning of the second
  // registration.
  console_lines();
  class_register(gensym("class_ns_other"), c);
  EXPECT_EQ(console_lines(),
            (std::vector<Line>{{POST_KIND_POST, "warning duplicate class registration for class_ns_twice "
                                               "(was nobox, registering class_ns_other)"}}));
  // The record has room for one namespace and the later one wins, although both tables still lead
  // to the same class.
  EXPECT_EQ(class_namespace(c), gensym("class_ns_other"));
  EXPECT_EQ(class_getifloaded(gensym("nobox"), gensym("class_ns_twice")), c);
  EXPECT_EQ(class_getifloaded(gensym("class_ns_other"), gensym("class_ns_twice")), c);
}

TEST_F(ClassNamespace, LookUpStripsExternalSuffixAndIgnoresCaseWhenAsked) {
  t_class *c = plain_class("mytool");
  class_register(gensym("box"), c);
  struct Case {
    const char *name;
    bool exact;      // found by class_getifloaded
    bool casefree;   // found by class_getifloaded_casefree
  };
  // The suffix .qvo is taken off before the search and .txt is not. MYTOOL.qvo therefore fails in
  // the exact search, where MYTOOL is not mytool, and succeeds when case is ignored.
  const Case cases[] = {
      {"mytool", true, true},         {"mytool.qvo", true, true},  {"MyTool", false, true},
      {"MYTOOL.qvo", false, true},    {"mytool.txt", false, false}, {"mytoo", false, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(class_getifloaded(gensym("box"), gensym(k.name)), k.exact ? c : nullptr);
    EXPECT_EQ(class_getifloaded_casefree(gensym("box"), gensym(k.name)), k.casefree ? c : nullptr);
    EXPECT_EQ(class_findbyname_casefree(gensym("box"), gensym(k.name)), k.casefree ? c : nullptr);
  }
}

TEST_F(ClassNamespace, PatcherNamesAreNeverLoaded) {
  EXPECT_EQ(class_findbyname(gensym("box"), gensym("patcher")), nullptr);
  // The names patcher and p are refused by class_findbyname itself, while an unknown name just
  // fails to be found.
  EXPECT_EQ(class_findbyname(gensym("box"), gensym("p")), nullptr);
  EXPECT_EQ(class_findbyname(nullptr, gensym("class_ns_absent")), nullptr);
}

TEST_F(ClassNamespace, AliasAndCopyShareTheMessageList) {
  t_class *c = plain_class("class_ns_source");
  class_addmethod(c, M(bang), "bang", 0);
  class_register(gensym("nobox"), c);
  EXPECT_EQ(class_alias(c, gensym("class_ns_alias")), 0);
  t_class *alias = class_findbyname(gensym("nobox"), gensym("class_ns_alias"));
  ASSERT_NE(alias, nullptr);
  EXPECT_NE(alias, c);
  EXPECT_TRUE(alias->c_flags & QOR_CLASS_ALIAS);
  // The alias is a separate record with its own flags, but its message list is the source's own,
  // so both show the same methods.
  EXPECT_EQ(alias->c_messlist, c->c_messlist);

  // A null last argument keeps the source's name for the copy.
  EXPECT_EQ(class_copy(gensym("nobox"), gensym("class_ns_source"), gensym("class_ns_copies"), nullptr), 0);
  t_class *copy = class_findbyname(gensym("class_ns_copies"), gensym("class_ns_source"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(class_fastmess(copy, gensym("bang"))->m_fun, M(bang));
  // Copying needs an existing source class; without one the call fails instead of making an empty
  // class.
  EXPECT_EQ(class_copy(gensym("nobox"), gensym("class_ns_missing"), nullptr, nullptr), QOR_ERR_GENERIC);
  // Aliases and copies do not change the namespace recorded for the source.
  EXPECT_EQ(class_namespace(c), gensym("nobox"));
}

TEST_F(ClassNamespace, BoxCopyOfAPlainClassLeavesItsInstancesWorking) {
  t_class *c = plain_class("class_ns_plain_source");
  class_addmethod(c, M(bang), "bang", 0);
  class_register(gensym("nobox"), c);
  // This object exists before the copy is made and holds a pointer into the source's message list,
  // so it would notice if that list were moved or changed.
  t_object *before = (t_object *)object_alloc(c);
  EXPECT_EQ(class_copy(gensym("nobox"), gensym("class_ns_plain_source"), gensym("box"),
                       gensym("class_ns_boxed_copy")), 0);
  t_class *copy = class_findbyname(gensym("box"), gensym("class_ns_boxed_copy"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(before->o_messlist, c->c_messlist + 1);
  EXPECT_EQ(object_method(before, gensym("bang")), before);
  EXPECT_NE(class_fastmess(copy, gensym("sendbox")), nullptr);
  // Registering in box adds sendbox to the copy. It must not leak into the plain source, whose
  // objects know nothing of a box.
  EXPECT_EQ(class_fastmess(c, gensym("sendbox")), nullptr);
  t_object *made = (t_object *)object_alloc(copy);
  EXPECT_EQ(object_method(made, gensym("bang")), made);
  object_free(made);
  object_free(before);
}

TEST_F(ClassNamespace, ClassNamesOfANamespace) {
  class_register(gensym("class_ns_listed"), plain_class("class_listed_a"));
  class_register(gensym("class_ns_listed"), plain_class("class_listed_b"));
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  EXPECT_EQ(class_namespace_getclassnames(gensym("class_ns_listed"), &n, &names), 0);
  ASSERT_EQ(n, 2);
  std::vector<std::string> got = {names[0]->s_name, names[1]->s_name};
  // The order of the names is not relied on, so they are sorted before the comparison.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"class_listed_a", "class_listed_b"}));
  // The array belongs to the caller and is freed here; the symbols in it are not.
  sysmem_freeptr(names);
}

TEST_F(ClassNamespace, KernelClassesAreRegistered) {
  EXPECT_NE(class_findbyname(gensym("nobox"), gensym("hashtab")), nullptr);
  EXPECT_NE(class_findbyname(gensym("nobox"), gensym("method_object")), nullptr);
}

// ---- Objects -----------------------------------------------------------------

struct thing {
  t_object ob;
  t_qor_int a;
  t_symbol *s;
  void *extension;
};

int g_frees = 0;
std::vector<std::string> g_free_order;
// Counts the calls and notes the class name, which works because the object's header is still
// intact when a free method runs.
void thing_free(thing *x) {
  g_frees++;
  g_free_order.push_back(object_classname(x)->s_name);
}

using Objects = KernelTest;

TEST_F(Objects, AllocationSetsTheHeaderAndZeroesTheRest) {
  t_class *c = plain_class("obj_alloc", sizeof(thing));
  thing *x = (thing *)object_alloc(c);
  ASSERT_NE(x, nullptr);
  // Objects point at entry 1, past the entry that names the class. The class can thus be found
  // just before the list while message searches start at the first real name.
  EXPECT_EQ(x->ob.o_messlist, c->c_messlist + 1);
  EXPECT_EQ(x->ob.o_magic, QOR_OBJECT_MAGIC);
  EXPECT_EQ(x->ob.o_inlet, nullptr);
  EXPECT_EQ(x->a, 0);
  EXPECT_EQ(x->s, nullptr);
  EXPECT_EQ(object_class(x), c);
  EXPECT_EQ(object_classname(x), gensym("obj_alloc"));
  EXPECT_TRUE(object_classname_compare(x, gensym("obj_alloc")));
  EXPECT_FALSE(object_classname_compare(x, nullptr));
  EXPECT_EQ(object_classname(nullptr), gensym("?"));
  EXPECT_EQ(object_class(nullptr), nullptr);
  EXPECT_EQ(object_alloc(nullptr), nullptr);
  object_free(x);
  class_free(c);
}

TEST_F(Objects, ExtensionAtOffsetIsMadeAtAllocation) {
  t_class *c = plain_class("obj_offset", sizeof(thing));
  c->c_obexoffset = offsetof(thing, extension);
  // The extension must be set even when the class asks for no clearing, since the field would
  // otherwise hold whatever was in the memory.
  c->c_flags |= QOR_CLASS_UNZEROED;
  thing *x = (thing *)object_alloc(c);
  EXPECT_NE(x->extension, nullptr);
  EXPECT_EQ(object_obex_get(&x->ob), x->extension);
  object_free(x);
  class_free(c);
}

// A class whose constructor sets its own fields may skip the clearing; a
// subclass's further fields are set by no such constructor.
TEST_F(Objects, SubclassOfUnclearedClassIsCleared) {
  struct wide {
    t_object ob;
    t_qor_int own[6];
  };
  t_class *base = plain_class("obj_uncleared_base");
  base->c_flags |= QOR_CLASS_UNZEROED;
  t_class *sub = plain_class("obj_uncleared_sub", sizeof(wide));
  class_subclass(base, sub);
  // The flag is not inherited. The base constructor cannot set the subclass's six extra numbers,
  // so leaving them uncleared would hand out old memory.
  EXPECT_FALSE(sub->c_flags & QOR_CLASS_UNZEROED);
  // The heap hands a block just given back out again: dirty it first.
  wide *dirty = (wide *)object_alloc(sub);
  ASSERT_NE(dirty, nullptr);
  memset(dirty->own, 0xAB, sizeof(dirty->own));
  object_free(dirty);
  // The second round may get the block that the first one filled with 0xAB and gave back, so it
  // tests clearing on a used block as well.
  for (int round = 0; round < 2; round++) {
    wide *x = (wide *)object_alloc(sub);
    ASSERT_NE(x, nullptr);
    for (t_qor_int v : x->own) EXPECT_EQ(v, 0);
    memset(x->own, 0xAB, sizeof(x->own));
    object_free(x);
  }
  class_free(sub);
  class_free(base);
}

TEST_F(Objects, BoxClassesGetPatcherAndFreshBox) {
  t_class *c = plain_class("obj_boxed", sizeof(thing));
  c->c_obexoffset = offsetof(thing, extension);
  c->c_flags |= QOR_CLASS_BOX;
  t_class *ui = plain_class("obj_boxed_ui", sizeof(thing));
  ui->c_obexoffset = offsetof(thing, extension);
  ui->c_flags |= QOR_CLASS_BOX | QOR_CLASS_INTERFACE;
  t_class *holder = plain_class("obj_holder");
  t_object *patcher = (t_object *)object_alloc(holder);
  t_object *box = (t_object *)object_alloc(holder);
  // Allocation has no argument for patcher or box; it takes both from these two global symbols.
  gensym("#P")->s_thing = patcher;
  gensym("#B")->s_thing = box;

  struct Case {
    t_class *c;
    char fresh;
    bool gets_box;
  };
  // The box is attached to an ordinary box class while the fresh flag is set, and not without the
  // flag. An interface class does not get it even then. The patcher is attached in all three
  // cases.
  const Case cases[] = {{c, 1, true}, {c, 0, false}, {ui, 1, false}};
  for (const Case &k : cases) {
    g_jnewobj_fresh_poundb = k.fresh;
    thing *x = (thing *)object_alloc(k.c);
    // Both start as null, so a failed look-up reads as "not attached".
    t_object *p = nullptr, *b = nullptr;
    object_obex_lookup(&x->ob, gensym("#P"), &p);
    object_obex_lookup(&x->ob, gensym("#B"), &b);
    EXPECT_EQ(p, patcher);
    EXPECT_EQ(b, k.gets_box ? box : nullptr);
    // Allocation clears the flag, so a later object cannot pick up a box meant for this one; each
    // creation has to set it again.
    EXPECT_EQ(g_jnewobj_fresh_poundb, 0);
    object_free(x);
  }
  // The symbols are cleared before the two objects are freed, so that no later allocation finds a
  // dangling pointer.
  gensym("#P")->s_thing = nullptr;
  gensym("#B")->s_thing = nullptr;
  object_free(patcher);
  object_free(box);
}

t_qor_int g_box_got = 0;
void *box_int(t_object *x, t_qor_int v) {
  g_box_got = v;
  return nullptr;
}

// An object of a box class can send a message to its own box: the first atom is the selector and
// the rest are arguments. The atoms int and 31 call the box's int method with 31.
TEST_F(Objects, SendboxForwardsToTheObjectsBox) {
  t_class *boxes = plain_class("obj_sendbox_box");
  class_addmethod(boxes, M(box_int), "int", A_INT, 0);
  t_class *c = plain_class("obj_sendbox_inner", sizeof(thing));
  c->c_obexoffset = offsetof(thing, extension);
  class_register(gensym("box"), c);
  ASSERT_NE(class_fastmess(c, gensym("sendbox")), nullptr);
  t_object *box = (t_object *)object_alloc(boxes);
  gensym("#B")->s_thing = box;
  // Flag and symbol must both be set before the allocation, because the box is attached at that
  // moment and sendbox depends on it.
  g_jnewobj_fresh_poundb = 1;
  thing *x = (thing *)object_alloc(c);
  gensym("#B")->s_thing = nullptr;
  t_atom av[2];
  atom_setsym(av, gensym("int"));
  atom_setlong(av + 1, 31);
  EXPECT_EQ(typedmess(&x->ob, gensym("sendbox"), 2, av), nullptr);
  EXPECT_EQ(g_box_got, 31);
  // Refused without a symbol first, or with "?".
  EXPECT_EQ(object_sendbox(&x->ob, gensym("sendbox"), 1, av + 1), QOR_ERR_GENERIC);
  atom_setsym(av, gensym("?"));
  EXPECT_EQ(object_sendbox(&x->ob, gensym("sendbox"), 2, av), QOR_ERR_GENERIC);
  object_free(x);
  object_free(box);
  class_free(boxes);
}

TEST_F(Objects, RetainedObjectSurvivesOneFree) {
  t_class *c = class_new("obj_retained", nullptr, M(thing_free), sizeof(thing), nullptr, 0);
  thing *x = (thing *)object_alloc(c);
  g_frees = 0;
  EXPECT_EQ(object_retain(&x->ob), 0);
  EXPECT_FALSE(object_canfree(&x->ob));
  // The free succeeds but only gives up one hold, so the free method has not run and the object is
  // still valid.
  EXPECT_EQ(object_free(x), 0);
  EXPECT_EQ(g_frees, 0);
  EXPECT_EQ(x->ob.o_magic, QOR_OBJECT_MAGIC);
  // Releasing the last hold is what frees the object. x must not be used after this.
  EXPECT_EQ(object_release(&x->ob), 0);
  EXPECT_EQ(g_frees, 1);
  class_free(c);
}

TEST_F(Objects, FreeRefusesNullAndReportsBadObjects) {
  EXPECT_EQ(object_free(nullptr), QOR_ERR_INVALID_PTR);
  // Without a message list the object has no class, so the free is refused with an error code.
  t_object empty = {};
  EXPECT_EQ(object_free(&empty), QOR_ERR_INVALID_PTR);
  t_class *c = plain_class("obj_badfree");
  // This one has a valid message list but a zero magic number. The free reports it on the console
  // and returns 0, so the result alone does not show the refusal.
  t_object bad = {c->c_messlist + 1, 0, nullptr, nullptr};
  EXPECT_EQ(object_free(&bad), 0);
  char text[64];
  snprintf(text, sizeof(text), "freeobject: %lx: bad object", (unsigned long)(uintptr_t)&bad);
  EXPECT_EQ(console_lines(), (std::vector<Line>{{POST_KIND_POST, text}}));
  class_free(c);
}

void *thing_new(t_qor_int a, t_symbol *s) {
  // A constructor is not told its class, so it looks the class up by name. The class must be
  // registered before the first object is made.
  t_class *c = class_findbyname(gensym("nobox"), gensym("obj_thing"));
  thing *x = (thing *)object_alloc(c);
  x->a = a;
  x->s = s;
  return x;
}

// Adds the first and the last word, which shows whether both ends of a sixteen-word call arrive in
// place.
void *thing_new_words(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e, intptr_t f,
                      intptr_t g, intptr_t h, intptr_t i, intptr_t j, intptr_t k, intptr_t l,
                      intptr_t m, intptr_t n, intptr_t o, intptr_t p) {
  thing *x = (thing *)object_alloc(class_findbyname(gensym("nobox"), gensym("obj_words")));
  x->a = (t_qor_int)(a + p);
  return x;
}

TEST_F(Objects, CreationByNameDirectAndTyped) {
  // The static registers the class once; a second registration of the name, as when the test is
  // repeated, would be refused.
  static t_class *c = [] {
    t_class *k = class_new("obj_thing", M(thing_new), nullptr, sizeof(thing), nullptr, A_INT,
                           A_DEFSYM, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  // Direct creation hands the C arguments over as they are, so their types must match the
  // constructor exactly.
  thing *x = (thing *)object_new(gensym("nobox"), gensym("obj_thing"), (t_qor_int)5, gensym("five"));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->a, 5);
  EXPECT_EQ(x->s, gensym("five"));
  object_free(x);

  t_atom av[2];
  atom_setfloat(av, 3.9);
  atom_setsym(av + 1, gensym("typed"));
  thing *y = (thing *)object_new_typed(gensym("nobox"), gensym("obj_thing"), 2, av);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(object_class(y), c);
  // The typed path converts atoms to the declared types: the float 3.9 becomes the integer 3.
  EXPECT_EQ(y->a, 3);
  EXPECT_EQ(y->s, gensym("typed"));
  EXPECT_EQ(g_qor_newest, &y->ob);
  object_free(y);

  // A missing required argument stops the constructor.
  EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("obj_thing"), 0, nullptr), nullptr);
  // A_INT is required and has no default, so an empty argument list is reported. The second type,
  // A_DEFSYM, could have been left out.
  EXPECT_EQ(console_lines(),
            (std::vector<Line>{{POST_KIND_ERROR, "missing arguments for message \"obj_thing\""}}));
  EXPECT_EQ(object_new(gensym("nobox"), gensym("obj_absent")), nullptr);
  EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("obj_absent"), 0, nullptr), nullptr);
}

TEST_F(Objects, DirectCreationPassesSixteenWords) {
  t_class *c = class_new("obj_words", M(thing_new_words), nullptr, sizeof(thing), nullptr, A_CANT, 0);
  class_register(gensym("nobox"), c);
  thing *x = (thing *)object_new(gensym("nobox"), gensym("obj_words"), (intptr_t)1, 2, 3, 4, 5, 6,
                                 7, 8, 9, 10, 11, 12, 13, 14, 15, (intptr_t)40);
  ASSERT_NE(x, nullptr);
  // 1 + 40, the first word plus the sixteenth.
  EXPECT_EQ(x->a, 41);
  object_free(x);
}

void *thing_new_wrapped(t_symbol *s, long ac, t_atom *av) {
  thing *x = (thing *)object_alloc(class_findbyname(gensym("nobox"), gensym("obj_wrapped")));
  x->a = (t_qor_int)ac;
  x->s = s;
  return x;
}

TEST_F(Objects, DirectOnlyConstructorUsesTheTypedWrapperForNew) {
  t_class *c = class_new("obj_wrapped", M(thing_new_words), nullptr, sizeof(thing), nullptr, A_CANT, 0);
  // A constructor declared A_CANT cannot be called from atoms. Typed creation uses this wrapper
  // instead, with the selector, the atom count and the atoms.
  class_addtypedwrapper(c, M(thing_new_wrapped), "new", A_GIMME, 0);
  class_register(gensym("nobox"), c);
  t_atom av[3] = {};
  thing *x = (thing *)object_new_typed(gensym("nobox"), gensym("obj_wrapped"), 3, av);
  ASSERT_NE(x, nullptr);
  // The zeroed atoms are not looked at; their count, 3, is what arrives.
  EXPECT_EQ(x->a, 3);
  EXPECT_EQ(x->s, gensym("obj_wrapped"));  // the class name is the selector
  object_free(x);
}

// ---- Subclassing -------------------------------------------------------------

struct base {
  t_object ob;
  t_qor_int value;
};
// The superclass's struct is the first member, so a pointer to this struct also serves the base
// functions, and attribute offsets of the base stay valid.
struct derived {
  base b;
  t_qor_int extra;
};
struct most_derived {
  derived d;
  t_qor_int more;
};

std::vector<std::string> g_calls;

// Names sub_base, yet during a super construction the allocation yields the most derived class,
// with room for its fields. The null test covers a failed allocation.
void *base_new(t_qor_int v) {
  base *x = (base *)object_alloc(class_findbyname(gensym("nobox"), gensym("sub_base")));
  if (x) x->value = v;
  return x;
}
void base_free(base *x) { g_calls.push_back("base free"); }
void *base_int(base *x, t_qor_int v) {
  g_calls.push_back("base int " + std::to_string(v));
  return nullptr;
}
void *base_bang(base *x) {
  g_calls.push_back(std::string("bang as ") + object_classname(x)->s_name);
  return nullptr;
}

t_class *g_derived;
t_class *g_most_derived;

void *derived_new(t_qor_int v) {
  // Runs the superclass's constructor first, so value is already set when this class fills in its
  // own field.
  derived *x = (derived *)class_super_construct(g_derived, (intptr_t)v);
  if (x) x->extra = 93;
  return x;
}
void derived_free(derived *x) { g_calls.push_back("derived free"); }
// Logs, passes v + 1 to the superclass's version so that the two calls can be told apart, then
// calls a method through the object's own class.
void *derived_int(derived *x, t_qor_int v) {
  g_calls.push_back("derived int " + std::to_string(v));
  object_super_method(&x->b.ob, gensym("int"), (intptr_t)v + 1);
  object_this_method(&x->b.ob, gensym("fakebang"));
  return nullptr;
}

void *most_derived_new(t_qor_int v) {
  most_derived *x = (most_derived *)class_super_construct(g_most_derived, (intptr_t)v);
  if (x) x->more = 7;
  return x;
}

class Subclass : public KernelTest {
 protected:
  static void SetUpTestSuite() {
    // The kernel must be running before classes can be made, and this method hides the base one,
    // so it has to be called here.
    KernelTest::SetUpTestSuite();
    t_class *b = class_new("sub_base", M(base_new), M(base_free), sizeof(base), nullptr, A_INT, 0);
    class_addmethod(b, M(base_int), "int", A_INT, 0);
    class_addmethod(b, M(base_bang), "bang", 0);
    class_addattr(b, attr_offset_new("value", gensym("long"), 0, nullptr, nullptr, offsetof(base, value)));
    class_register(gensym("nobox"), b);

    g_derived = class_new("sub_derived", M(derived_new), M(derived_free), sizeof(derived), nullptr,
                          A_INT, 0);
    // Subclassing comes before the subclass's own methods: int then finds the inherited entry and
    // replaces it, where an earlier definition would not count as an override of it.
    class_subclass(b, g_derived);
    class_addmethod(g_derived, M(base_bang), "fakebang", 0);
    class_addmethod(g_derived, M(derived_int), "int", A_INT, 0);
    class_register(gensym("nobox"), g_derived);

    // No free method of its own: it takes the one of its superclass.
    g_most_derived = class_new("sub_most_derived", M(most_derived_new), nullptr,
                               sizeof(most_derived), nullptr, A_INT, 0);
    class_subclass(g_derived, g_most_derived);
    class_register(gensym("nobox"), g_most_derived);
  }
  void SetUp() override {
    KernelTest::SetUp();
    g_calls.clear();
  }
};

TEST_F(Subclass, InheritsMethodsAndOverridesInPlace) {
  EXPECT_EQ(g_derived->c_superclass, class_findbyname(gensym("nobox"), gensym("sub_base")));
  EXPECT_EQ(class_fastmess(g_derived, gensym("bang"))->m_fun, M(base_bang));
  EXPECT_EQ(class_fastmess(g_derived, gensym("int"))->m_fun, M(derived_int));
  // The overridden int takes the place of the inherited one and adds no entry, so the two added
  // methods raise the count from three to four.
  EXPECT_EQ(count_entries(g_derived), 4);  // classname, int, bang, fakebang
  EXPECT_EQ(g_most_derived->c_freefun, M(derived_free));
}

TEST_F(Subclass, OverridingMethodObjectIsMarked) {
  t_object *over = class_getmethod_object(g_derived, gensym("int"));
  t_object *inherited = class_getmethod_object(g_derived, gensym("bang"));
  ASSERT_NE(over, nullptr);
  ASSERT_NE(inherited, nullptr);
  // The mark separates a replaced method from one that was merely inherited, like bang.
  EXPECT_EQ(object_attr_getlong(over, gensym("overridden")), 1);
  EXPECT_EQ(object_attr_getlong(inherited, gensym("overridden")), 0);
}

TEST_F(Subclass, SubclassesGetTheirOwnCopyOfEachAttribute) {
  t_object *mine = class_attr_get(class_findbyname(gensym("nobox"), gensym("sub_base")), gensym("value"));
  ASSERT_NE(mine, nullptr);
  for (t_class *c : {g_derived, g_most_derived}) {
    SCOPED_TRACE(class_nameget(c)->s_name);
    t_object *copy = class_attr_get(c, gensym("value"));
    ASSERT_NE(copy, nullptr);
    // A shared attribute object would let a change made for a subclass reach the superclass, so
    // each level must have its own.
    EXPECT_NE(copy, mine);
    EXPECT_EQ(attr_getname(copy), gensym("value"));
    EXPECT_EQ(attr_gettype(copy), gensym("long"));
  }
  // Changing the copy leaves the superclass's attribute alone.
  attr_setflags(class_attr_get(g_derived, gensym("value")), QOR_ATTR_NOUSERSET);
  EXPECT_EQ(attr_getflags(mine), 0);
  // The classes serve the whole suite, so the flag is put back; with it left on, later use of the
  // attribute could differ by test order.
  attr_setflags(class_attr_get(g_derived, gensym("value")), 0);

  t_atom a;
  atom_setlong(&a, 4);
  derived *x = (derived *)object_new_typed(gensym("nobox"), gensym("sub_derived"), 1, &a);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(object_attr_setlong(x, gensym("value"), 61), QOR_ERR_NONE);
  // The copied attribute keeps the base's offset, which reaches the right field because the base
  // struct lies at the start of the derived one.
  EXPECT_EQ(x->b.value, 61);
  object_free(x);
}

TEST_F(ClassRecord, StickyAttributesReachLaterAttributes) {
  t_class *c = plain_class("class_sticky_attrs", sizeof(base));
  class_addattr(c, attr_offset_new("before", gensym("long"), 0, nullptr, nullptr, offsetof(base, value)));
  t_object *sticky = attribute_new_parse("category", gensym("symbol"), 0, "group1");
  // From here until the clearing, attributes added to the class receive this category. The ones
  // added before and after stay without it.
  class_sticky(c, gensym("sticky_attr"), gensym("category"), sticky);
  class_addattr(c, attr_offset_new("first", gensym("long"), 0, nullptr, nullptr, offsetof(base, value)));
  class_addattr(c, attr_offset_new("second", gensym("long"), 0, nullptr, nullptr, offsetof(base, value)));
  class_sticky_clear(c, gensym("sticky_attr"), gensym("category"));
  class_addattr(c, attr_offset_new("after", gensym("long"), 0, nullptr, nullptr, offsetof(base, value)));
  class_register(gensym("nobox"), c);
  // Reads the category attached to an attribute object; a missing one gives null, which the checks
  // rely on.
  auto category = [&](const char *name) { return object_attr_getsym(class_attr_get(c, gensym(name)), gensym("category")); };
  EXPECT_EQ(category("before"), nullptr);
  EXPECT_EQ(category("first"), gensym("group1"));
  EXPECT_EQ(category("second"), gensym("group1"));
  EXPECT_EQ(category("after"), nullptr);
  // Each attribute holds a clone of its own.
  t_object *first = object_attr_get(class_attr_get(c, gensym("first")), gensym("category"));
  t_object *second = object_attr_get(class_attr_get(c, gensym("second")), gensym("category"));
  EXPECT_NE(first, nullptr);
  // Separate clones let one attribute's category be changed or freed without touching the other's.
  EXPECT_NE(first, second);
  EXPECT_NE(first, sticky);
}

TEST_F(ClassRecord, StickyMethodAttributesReachLaterMethods) {
  t_class *c = plain_class("class_sticky_methods");
  class_addmethod(c, M(bang), "before", 0);
  class_sticky(c, gensym("sticky_method"), gensym("undocumented"),
               attribute_new_parse("undocumented", gensym("long"), 0, "1"));
  class_addmethod(c, M(bang), "after", 0);
  class_register(gensym("nobox"), c);
  // A method without the mark reads as 0, so this covers both "not attached" and "attached with
  // 0".
  EXPECT_EQ(object_attr_getlong(class_getmethod_object(c, gensym("before")), gensym("undocumented")), 0);
  EXPECT_EQ(object_attr_getlong(class_getmethod_object(c, gensym("after")), gensym("undocumented")), 1);
}

TEST_F(Subclass, SuperConstructionAllocatesTheMostDerivedClass) {
  t_atom a;
  atom_setlong(&a, 11);
  derived *x = (derived *)object_new_typed(gensym("nobox"), gensym("sub_derived"), 1, &a);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(object_class(x), g_derived);
  EXPECT_EQ(x->b.value, 11);
  EXPECT_EQ(x->extra, 93);
  // Super construction keeps track of the class being built on a stack. It must be empty
  // afterwards, or the next creation would allocate the wrong class.
  EXPECT_EQ(class_inheritance_stack_get(), nullptr);

  most_derived *y = (most_derived *)object_new_typed(gensym("nobox"), gensym("sub_most_derived"), 1, &a);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(object_class(y), g_most_derived);
  // The argument 11 passes up through two super constructions to the base, and each constructor
  // then adds its own field on the way back: 93, then 7.
  EXPECT_EQ(y->d.b.value, 11);
  EXPECT_EQ(y->d.extra, 93);
  EXPECT_EQ(y->more, 7);
  EXPECT_EQ(class_inheritance_stack_get(), nullptr);

  object_free(x);
  // Free methods run from the subclass to the base, so a subclass can still use the base's fields
  // while it cleans up.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"derived free", "base free"}));
  g_calls.clear();
  object_free(y);  // its inherited free method runs once
  EXPECT_EQ(g_calls, (std::vector<std::string>{"derived free", "base free"}));
}

TEST_F(Subclass, SuperAndThisMethodCalls) {
  t_atom a;
  atom_setlong(&a, 1);
  derived *x = (derived *)object_new_typed(gensym("nobox"), gensym("sub_derived"), 1, &a);
  typedmess(&x->b.ob, gensym("int"), 1, &a);
  // The long 1 reaches derived_int, goes up as 2 to base_int, and fakebang then runs with the
  // object's real class name, not the superclass's.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"derived int 1", "base int 2", "bang as sub_derived"}));
  // Super calls push the current class on a stack kept with the object; it has to be empty again
  // once the outer call returns.
  EXPECT_EQ(object_class_stack_get(&x->b.ob), nullptr);

  // sub_base has no superclass, so the super call has nowhere to go. Both failed calls return null
  // and post an error instead of stopping the program.
  base *b = (base *)object_new(gensym("nobox"), gensym("sub_base"), (intptr_t)0);
  EXPECT_EQ(object_super_method(&b->ob, gensym("int"), (intptr_t)1), nullptr);
  EXPECT_EQ(object_this_method(&b->ob, gensym("nosuch")), nullptr);
  EXPECT_EQ(console_lines(),
            (std::vector<Line>{{POST_KIND_ERROR, "object_super_method: no super class or method for int"},
                               {POST_KIND_ERROR, "object_this_method: no method for nosuch"}}));
  object_free(x);
  object_free(b);
}

}  // namespace
}  // namespace dispatch_test
