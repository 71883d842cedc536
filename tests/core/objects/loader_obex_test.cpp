// Object-system start-up: the classes it registers, the test classes
// obex_tester and obex_tester_subclass, and the binding of the matrix
// family's library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex_tester.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/vyx_binding.h"
#include "core/atom_build.h"
#include "core/console_capture.h"
#include "kernel_fixture.h"

namespace {

using atom_build::F;
using atom_build::L;
using atom_build::O;
using atom_build::S;
using console_capture::console_texts;

// Inside this template F is the function's type and hides the atom builder of the same name. The
// cast goes by way of void (*)(void), which compilers accept as a neutral function type, so that
// no warning about unlike signatures arises. The result must still be called with the signature
// the function really has.
template <typename F>
method M(F *fn) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(fn));
}

// Holds the creation dictionary that each tester object of a test is made from. The console
// capture is emptied before and after, since the tests compare complete lists of lines and would
// trip over leftovers.
class ObexTester : public ::testing::Test {
 protected:
  void SetUp() override {
    console_texts();
    d_ = dictionary_new();
  }
  void TearDown() override {
    if (d_) object_free(d_);
    console_texts();
  }
  // Passes d_ as the only constructor argument, so whatever a test appended to it beforehand
  // reaches the new object. The dictionary stays with the fixture, which frees it in TearDown.
  t_obex_tester *make(const char *classname) {
    t_atom a = O(d_);
    return (t_obex_tester *)object_new_typed(gensym("nobox"), gensym(classname), 1, &a);
  }
  // The text of an attribute's attribute, or "" when it has none.
  static std::string attrattr(t_object *x, const char *attr, const char *attrattr) {
    // The getter allocates the atom array because av starts as null, and the array must be
    // released with sysmem_freeptr. A failed look-up and an empty value both give "", so callers
    // cannot tell them apart. Floats are written with six decimals, 39 as "39.000000".
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_attr_getvalueof(x, gensym(attr), gensym(attrattr), &ac, &av) != QOR_ERR_NONE || !ac) return "";
    std::string s;
    for (t_qor_int i = 0; i < ac; i++) {
      if (i) s += " ";
      if (av[i].a_type == A_SYM) s += av[i].a_w.w_sym->s_name;
      else if (av[i].a_type == A_INT) s += std::to_string((long)av[i].a_w.w_long);
      else if (av[i].a_type == A_FLOAT) s += std::to_string(av[i].a_w.w_float);
    }
    sysmem_freeptr(av);
    return s;
  }
  t_dictionary *d_ = nullptr;
};

// Runs no initialization itself, so it relies on the object system having been started before the
// test body.
TEST(ObexInit, RegistersTheContainerAndTestClassesInNobox) {
  t_symbol *nobox = gensym("nobox");
  EXPECT_EQ(class_findbyname(nobox, gensym("hashtab")), hashtab_class());
  for (const char *name : {"obex_tester", "obex_tester_subclass", "linklist", "hashtab_entry", "dictionary",
                           "atomarray", "string", "reg_object"}) {
    SCOPED_TRACE(name);
    t_class *c = class_findbyname(nobox, gensym(name));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(class_nameget(c), gensym(name));
  }
}

TEST_F(ObexTester, ConstructorNeedsTheCreationDictionaryAndAppliesIt) {
  // Without a dictionary argument the constructor refuses and yields null.
  EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("obex_tester"), 0, nullptr), nullptr);
  t_obex_tester *plain = make("obex_tester");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->attrint, 0);
  EXPECT_EQ(plain->attrsym, gensym("?"));
  EXPECT_EQ(std::vector<t_qor_int>(plain->attrintarray, plain->attrintarray + 4),
            (std::vector<t_qor_int>{0, 10, 20, 30}));
  object_free(plain);

  // The dictionary was empty for the first object, which therefore shows the defaults. The same
  // dictionary now carries two entries, and the second object takes them over them.
  dictionary_appendlong(d_, gensym("attrint"), 42);
  dictionary_appendsym(d_, gensym("attrsym"), gensym("given"));
  t_obex_tester *x = make("obex_tester");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->attrint, 42);
  EXPECT_EQ(x->attrsym, gensym("given"));
  object_free(x);
}

TEST_F(ObexTester, MethodsOfEveryKindPostTheirLines) {
  t_obex_tester *x = make("obex_tester");
  ASSERT_NE(x, nullptr);
  t_object *o = &x->ob;
  t_atom three[3] = {L(1), L(2), L(3)};
  t_atom f = F(1.5), s = S("word");
  typedmess(o, gensym("bang"), 0, nullptr);
  // Points at the third atom, so the int method receives 3.
  typedmess(o, gensym("int"), 1, three + 2);
  typedmess(o, gensym("float"), 1, &f);
  typedmess(o, gensym("symbol"), 1, &s);
  typedmess(o, gensym("gimme"), 3, three);
  // The selectors somethingelse and myhiddenmess both end in the catch-all method, as their
  // expected lines show.
  typedmess(o, gensym("somethingelse"), 0, nullptr);
  typedmess(o, gensym("myhiddenmess"), 0, nullptr);
  // This one is reached by a direct call, not as a typed message like the others.
  object_method(o, gensym("cant"));
  EXPECT_EQ(console_texts(),
            (std::vector<std::string>{"obex tester bang", "obex tester int 3", "obex tester float 1.500000",
                                      "obex tester symbol word", "obex tester gimme: ac 3",
                                      "obex tester anything: somethingelse", "obex tester anything: myhiddenmess",
                                      "obex tester CANT"}));

  struct Case {
    std::vector<t_atom> args;
    t_qor_int result;
  };
  // The answer is the square of the first argument: 7 gives 49, and -3 with 2 gives 9, the second
  // argument being ignored. Without arguments it is -1 and no line is posted, which is why three
  // calls leave two lines.
  for (const Case &c : {Case{{L(7)}, 49}, Case{{L(-3), L(2)}, 9}, Case{{}, -1}}) {
    // Starts at 0, a value that no case expects, so an answer that was not written would be
    // noticed.
    t_atom rv = L(0);
    EXPECT_EQ(object_method_typed(o, gensym("gimmeback"), (t_qor_int)c.args.size(),
                                  c.args.empty() ? nullptr : const_cast<t_atom *>(c.args.data()), &rv),
              QOR_ERR_NONE);
    EXPECT_EQ(atom_getlong(&rv), c.result);
  }
  EXPECT_EQ(console_texts(), (std::vector<std::string>{"obex tester gimmeback av = 7", "obex tester gimmeback av = -3"}));

  // The object must not be touched or freed after this message.
  typedmess(o, gensym("complete"), 0, nullptr);  // frees the object
  EXPECT_EQ(console_texts(), (std::vector<std::string>{"obex tester backgroundtask COMPLETE"}));
}

TEST_F(ObexTester, MethodObjectsCarryTheirMarks) {
  t_class *c = class_findbyname(gensym("nobox"), gensym("obex_tester"));
  ASSERT_NE(c, nullptr);
  struct Case {
    const char *selector;
    const char *attr;
    t_qor_int value;
  };
  // The rows with 0 matter as much as those with 1: they show that a mark stays on its own method
  // and that an unset one reads as 0.
  const Case cases[] = {{"myhiddenmess", "undocumented", 1}, {"myhiddenmess", "obsolete", 1},
                        {"cant", "documentable", 1},         {"bang", "undocumented", 0},
                        {"cant", "undocumented", 0}};
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.selector) + " " + k.attr);
    t_object *mo = class_getmethod_object(c, gensym(k.selector));
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(object_attr_getlong(mo, gensym(k.attr)), k.value);
  }
  console_texts();
}

TEST_F(ObexTester, AttributesTheirCategoriesAndDefaults) {
  t_obex_tester *x = make("obex_tester");
  ASSERT_NE(x, nullptr);
  t_object *o = &x->ob;
  // attrchar has its own getter and setter.
  EXPECT_EQ(object_attr_setlong(o, gensym("attrchar"), 65), QOR_ERR_NONE);
  EXPECT_EQ(x->attrchar, 65);
  EXPECT_EQ(object_attr_getlong(o, gensym("attrchar")), 65);
  object_attr_setfloat(o, gensym("attrfloat"), 2.5f);
  EXPECT_FLOAT_EQ(x->attrfloat, 2.5f);

  struct Case {
    const char *attr;
    const char *attrattr;
    std::string text;
  };
  // An empty text stands for an attribute that lacks the property. The neighbours with and without
  // a category, "anotherthing" or "save" check where each of these begins and ends to apply. The
  // last row mixes symbols, a long and a float in one default.
  const Case cases[] = {
      {"attrchar", "category", "group1"},        {"attrint", "category", "group1"},
      {"attrfloat", "category", "group2"},       {"attrsym", "category", "group2"},
      {"attrintarray", "category", ""},          {"attratomarray", "category", ""},
      {"attrchar", "anotherthing", "so damn sticky"}, {"attrintarray", "anotherthing", "so damn sticky"},
      {"attratomarray", "anotherthing", ""},     {"attrchar", "save", "1"},
      {"attrint", "save", "1"},                  {"attrsym", "save", ""},
      {"attratomarray", "default", "wacky 2 39.000000 stuff"},
  };
  for (const Case &c : cases) EXPECT_EQ(attrattr(o, c.attr, c.attrattr), c.text) << c.attr << " " << c.attrattr;
  // Formatted with the same function that the helper uses, so both sides have the same number of
  // decimals.
  EXPECT_EQ(attrattr(o, "attrfloat", "default"), std::to_string(27.0f));
  // Looks for a part of the value only; what surrounds it is left open.
  EXPECT_NE(attrattr(o, "attratomarray", "squigglestuff").find("five 6 seven"), std::string::npos);
  object_free(x);
  console_texts();
}

// The base struct comes first in the subclass, so one pointer serves for both.
TEST_F(ObexTester, SubclassOverridesIntAndCallsItsSuperclass) {
  t_obex_tester_subclass *x = (t_obex_tester_subclass *)make("obex_tester_subclass");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->anotherattrint, 93);
  EXPECT_EQ(object_classname(x), gensym("obex_tester_subclass"));
  EXPECT_EQ(object_attr_getlong(x, gensym("anotherattrint")), 93);
  x->base.attrint = 4;
  // No argument is sent, so the 4 in the posted lines can only be the attrint set just above. The
  // order of the lines shows the override running first, then the superclass method, then
  // fakebang, which ends in the bang of the base class.
  typedmess(&x->base.ob, gensym("int"), 0, nullptr);
  EXPECT_EQ(console_texts(), (std::vector<std::string>{"SUBCLASS int 4", "SUBCLASS calling super int",
                                                       "obex tester int 4", "SUBCLASS calling fakebang",
                                                       "obex tester bang"}));
  object_free(x);
}

// Works on the dictionary alone: the symbol argument is stored under attrsym, where a constructor
// given this dictionary would find it. No object is made.
TEST_F(ObexTester, StdargsAddsTheSymbolAttribute) {
  t_atom s = S("from_args");
  obex_tester_stdargs(d_, 1, &s);
  t_symbol *v = nullptr;
  EXPECT_EQ(dictionary_getsym(d_, gensym("attrsym"), &v), QOR_ERR_NONE);
  EXPECT_EQ(v, gensym("from_args"));
}

// ---- The matrix family's library -------------------------------------------

struct vyx_lib {
  t_object ob;
};

// Its address is what counts: the binding test compares the bound pointers with it.
void *vyx_entry(vyx_lib *) { return nullptr; }

// The order matters to vyx_class, which takes names from the front. A library with 11 entries
// lacks just the last one, exp_qor_vyx_usurp_method.
const char *const kVyxEntries[12] = {
    "exp_vyx_object_method",          "exp_vyx_object_getmethod",
    "exp_vyx_object_findregistered",  "exp_qor_vyx_obex_vyxob_get",
    "exp_qor_vyx_method_is_attr",     "exp_qor_vyx_method_is_undocumented",
    "exp_qor_vyx_method_is_groupreference", "exp_qor_vyx_obex_attrlist_get",
    "exp_vyx_mop_ioproc_tosym",       "exp_qor_vyx_classex_get",
    "exp_qor_defer_method",           "exp_qor_vyx_usurp_method",
};

// Makes a class that answers the first "entries" names of the table, so the count must lie between
// 0 and 12. The class is registered under its name, and each use here picks a different one.
t_class *vyx_class(const char *name, int entries) {
  t_class *c = class_new(name, nullptr, nullptr, sizeof(vyx_lib), nullptr, 0);
  for (int i = 0; i < entries; i++) class_addmethod(c, M(vyx_entry), kVyxEntries[i], A_CANT, 0);
  class_register(gensym("nobox"), c);
  return c;
}

// The binding stays in force for the rest of the process, so the unbound state can be tested only
// while no earlier code has bound a library. The steps go from no library to an incomplete one to
// a full one, because after success there is no way back.
TEST(ObexVyx, BindsOnlyWhenTheLibraryAnswersAllTwelveEntries) {
  t_symbol *glimra = gensym("glimra");
  t_object *saved = glimra->s_thing;
  glimra->s_thing = nullptr;
  if (obex_vyx_bound()) GTEST_SKIP() << "bound before this test";

  EXPECT_EQ(obex_vyx_init(), 0);
  EXPECT_EQ(ptr_vyx_object_method, nullptr);

  // Eleven of twelve entries: the binding is all or nothing, so even the entries that are present
  // must leave their pointers null.
  t_object *partial = (t_object *)object_alloc(vyx_class("vyx_partial", 11));
  glimra->s_thing = partial;
  EXPECT_EQ(obex_vyx_init(), 0);
  EXPECT_EQ(ptr_vyx_object_method, nullptr);  // nothing bound from an incomplete library

  t_object *full = (t_object *)object_alloc(vyx_class("vyx_full", 12));
  glimra->s_thing = full;
  EXPECT_EQ(obex_vyx_init(), 1);
  const method bound[12] = {ptr_vyx_object_method,         ptr_vyx_object_getmethod,
                            ptr_vyx_object_findregistered, ptr_qor_vyx_obex_vyxob_get,
                            ptr_qor_vyx_method_is_attr,    ptr_qor_vyx_method_is_undocumented,
                            ptr_qor_vyx_method_is_groupreference, ptr_qor_vyx_obex_attrlist_get,
                            ptr_vyx_mop_ioproc_tosym,      ptr_qor_vyx_classex_get,
                            ptr_qor_defer_method,          ptr_qor_vyx_usurp_method};
  for (method m : bound) EXPECT_EQ(m, M(vyx_entry));

  glimra->s_thing = nullptr;  // later calls do not look again
  EXPECT_EQ(obex_vyx_init(), 1);
  EXPECT_EQ(ptr_vyx_object_method, M(vyx_entry));
  // The receiver is put back before the two libraries are freed, so the symbol never points to a
  // freed object. The bound pointers stay usable, as they lead to a function of this program and
  // not into the object.
  glimra->s_thing = saved;
  object_free(partial);
  object_free(full);
}

// What the library's method call and look-up received.
struct vyx_seen {
  void *object = nullptr;
  t_symbol *selector = nullptr;
  intptr_t first = 0, last = 0;
} g_vyx_seen;

// Takes the sixteen words that a direct call can carry and keeps the first and the last, which is
// enough to see that none was lost or shifted at either end. The answer 5 is one that the test can
// recognize.
void *vyx_call(void *x, t_symbol *s, intptr_t w0, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
               intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t w15) {
  g_vyx_seen = {x, s, w0, w15};
  return (void *)(intptr_t)5;
}

void *vyx_mark(t_object *) { return nullptr; }
// Gives the same function for any selector, so a look-up that returns vyx_mark must have come this
// way.
method vyx_lookup(void *, t_symbol *) { return M(vyx_mark); }

TEST(ObexVyx, DirectCallsOnObjectsOfTheLibraryGoThroughIt) {
  t_symbol *glimra = gensym("glimra");
  t_object *lib = nullptr;
  // Works whether or not a library is bound already. Only a library made here is remembered in lib
  // and freed at the end.
  if (!obex_vyx_bound()) {
    lib = (t_object *)object_alloc(vyx_class("vyx_calls", 12));
    glimra->s_thing = lib;
    ASSERT_EQ(obex_vyx_init(), 1);
    glimra->s_thing = nullptr;
  }
  // The two pointers are shared by the whole process, so they are saved before this test puts its
  // own functions there.
  const method saved_call = ptr_vyx_object_method, saved_lookup = ptr_vyx_object_getmethod;
  ptr_vyx_object_method = M(vyx_call);
  ptr_vyx_object_getmethod = M(vyx_lookup);
  // An object of the library carries its tag in place of obex.
  t_class *c = class_new("vyx_tagged", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  const uint32_t tag = CLASS_TAG_VYX;
  // Overwrites the first four bytes of the type list in the class's first message entry, the place
  // where the tag is looked for. From then on calls on objects of this class are handed to the
  // library.
  memcpy(c->c_messlist[0].m_type, &tag, sizeof tag);
  t_object *x = (t_object *)object_alloc(c);
  g_vyx_seen = {};
  // The arguments count from 1 to 16, so the recorded first and last words must be 1 and 16. The
  // casts make each one a full pointer-sized word.
  EXPECT_EQ(object_method(x, gensym("vyx_matrix"), (void *)1, (void *)2, (void *)3, (void *)4, (void *)5, (void *)6,
                          (void *)7, (void *)8, (void *)9, (void *)10, (void *)11, (void *)12, (void *)13, (void *)14,
                          (void *)15, (void *)16),
            (void *)(intptr_t)5);
  EXPECT_EQ(g_vyx_seen.object, x);
  EXPECT_EQ(g_vyx_seen.selector, gensym("vyx_matrix"));
  EXPECT_EQ(g_vyx_seen.first, 1);
  EXPECT_EQ(g_vyx_seen.last, 16);
  // The class has no such method, so the answer can only come from the look-up above.
  EXPECT_EQ(object_getmethod(x, gensym("anything_at_all")), M(vyx_mark));
  // Restored before x is freed, so that freeing no longer meets the recording functions.
  ptr_vyx_object_method = saved_call;
  ptr_vyx_object_getmethod = saved_lookup;
  object_free(x);
  // The class was never registered and is freed here, after its only object.
  class_free(c);
  if (lib) object_free(lib);
}

}  // namespace
