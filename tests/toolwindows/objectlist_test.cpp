// Object lists over two small test classes: membership, names, the shared
// attribute set, editor kinds, frozen values and symbol storage.
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"
#include "toolwindows/objectlist.h"
#include "inspectee_fixture.h"

namespace {

// Objects made by make() are gathered into lists with objectlist_new, and what the list functions
// answer is compared with values worked out by hand. The helpers turn returned symbol arrays into
// strings, so that names can be compared in order or searched. Name and atom arrays handed back by
// the calls are freed by the test with sysmem_freeptr. Lists and objects are freed separately, the
// list first, and freeing a list leaves its objects usable.
std::vector<std::string> names_of(t_qor_int n, t_symbol **names) {
  std::vector<std::string> out;
  for (t_qor_int i = 0; i < n; i++) out.push_back(names[i]->s_name);
  return out;
}

// Taken by value because objectlist_new is given data() as a writable array. n and names start at
// 0 and null, so a call that leaves them untouched gives an empty result, not a read of stray
// memory.
std::vector<std::string> common_box(std::vector<t_object *> objs) {
  t_objectlist *l = objectlist_new((t_qor_int)objs.size(), objs.data());
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  EXPECT_EQ(objectlist_getcommonboxattributes(l, &n, &names), 0);
  std::vector<std::string> out = names_of(n, names);
  if (names) sysmem_freeptr(names);
  object_free(l);
  return out;
}

bool has(const std::vector<std::string> &v, const char *s) {
  for (auto &e : v)
    if (e == s) return true;
  return false;
}

void set_long(t_object *o, const char *name, t_qor_int v) { object_attr_setlong(o, gensym(name), v); }

}  // namespace

TEST(ObjectList, CommonAttributesTestEveryObjectTheFirstToo) {
  t_object *a = make(), *b = make();
  object_attr_setinvisible(a, gensym("secret"), 1);  // only the first hides it
  struct Case {
    std::vector<t_object *> objs;
    const char *name;
    bool offered;
  } cases[] = {
      {{a}, "secret", false},                          // one object: it is tested
      {{a, b}, "secret", false},                       // several: the first is tested too
      {{b, a}, "secret", false},                       // the second hides it
      {{b}, "secret", true},     {{a}, "solo", true},  // unique: offered for one
      {{a, b}, "solo", false},                         // and dropped for two
      {{a, b}, "level", true},
  };
  for (auto &c : cases) EXPECT_EQ(has(common_box(c.objs), c.name), c.offered) << c.name << " " << c.objs.size();
  t_qor_int n = 0;
  t_symbol **all = nullptr;
  // b supplies the reference names because a hides an attribute; comparing whole vectors checks
  // the order as well as the membership.
  object_attr_getnames(b, &n, &all);
  std::vector<std::string> order = names_of(n, all);
  sysmem_freeptr(all);
  EXPECT_EQ(common_box({b}), order);  // everything, in the order of the first object's names
  EXPECT_TRUE(common_box({}).empty());
  object_free(a);
  object_free(b);
}

TEST(ObjectList, NamesAndClassesOfMixedLists) {
  t_object *a = make(), *b = make(), *c = make("oltest_b");
  t_object *three[] = {a, b, c};
  t_objectlist *mixed = objectlist_new(3, three);
  EXPECT_STREQ(objectlist_objectname(mixed)->s_name, "multiple objects");
  EXPECT_EQ(objectlist_classname(mixed), nullptr);
  // Both outputs start with junk, so 0 and null below prove that the call writes them itself when
  // the classes differ.
  t_qor_int n = 5;
  t_symbol **names = (t_symbol **)1;
  objectlist_getcommonobjattributes(mixed, &n, &names);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(names, nullptr);

  // A count of 2 takes only a and b from the three-entry array, which leaves a list of one class.
  t_objectlist *same = objectlist_new(2, three);
  EXPECT_STREQ(objectlist_objectname(same)->s_name, "oltest_a");
  EXPECT_STREQ(objectlist_classname(same)->s_name, "oltest_a");
  objectlist_getcommonobjattributes(same, &n, &names);
  EXPECT_GT(n, 0);
  sysmem_freeptr(names);

  t_objectlist *none = objectlist_new(0, nullptr);
  EXPECT_EQ(objectlist_sameclass(none), 0);
  EXPECT_EQ(none->objects, nullptr);
  for (t_objectlist *l : {mixed, same, none}) object_free(l);
  for (t_object *o : three) object_free(o);
}

TEST(ObjectList, MembershipAndRemovingATwiceHeldObject) {
  t_object *a = make(), *b = make();
  // a stands at positions 0 and 2. The reordered list holds the same entries, so matchlist accepts
  // it, while sameobjects also compares the positions and refuses it.
  t_object *entries[] = {a, b, a};
  t_objectlist *l = objectlist_new(3, entries);
  t_object *reordered[] = {b, a, a};
  EXPECT_TRUE(objectlist_matchlist(l, 3, reordered));
  EXPECT_FALSE(objectlist_sameobjects(l, 3, reordered));
  EXPECT_TRUE(objectlist_sameobjects(l, 3, entries));
  objectlist_remove(l, a);  // the last position only
  ASSERT_EQ(l->count, 2);
  EXPECT_EQ(l->objects[0], a);
  EXPECT_EQ(l->objects[1], b);
  objectlist_remove(l, a);
  objectlist_remove(l, a);  // no longer held: nothing
  ASSERT_EQ(l->count, 1);
  EXPECT_EQ(l->objects[0], b);
  objectlist_remove(l, b);
  EXPECT_EQ(l->count, 0);
  EXPECT_FALSE(objectlist_contains(l, b));
  EXPECT_FALSE(objectlist_contains(nullptr, b));

  t_qor_int n = 0;
  t_atom *atoms = nullptr;
  // A count of 2 leaves out the second a. The list goes out to atoms and back, and the rebuilt one
  // must compare as the same list.
  t_objectlist *two = objectlist_new(2, entries);
  ASSERT_EQ(objectlist_toatoms(two, &n, &atoms), 0);
  ASSERT_EQ(n, 2);
  EXPECT_TRUE(objectlist_atom_sameobjects(two, n, atoms));
  t_objectlist *back = objectlist_new_fromatoms(n, atoms, 0);
  EXPECT_TRUE(objectlist_same(two, back));
  sysmem_freeptr(atoms);
  for (t_objectlist *x : {l, two, back}) object_free(x);
  object_free(a);
  object_free(b);
}

// The numeric answer is 2 for fontsize and gain, 1 for level and colour and 0 for the text kind. A
// name the object lacks also gives 0, so that answer alone does not tell a missing attribute from
// a text one.
TEST(ObjectList, EditorKindsAndLabels) {
  t_object *a = make();
  struct Case {
    const char *name, *kind;
    t_qor_int numeric;
  } cases[] = {
      {"fontsize", "fontsize", 2}, {"gain", "flonum", 2}, {"pair", "text", 0},
      {"level", "number", 1},      {"colour", "rgba", 1},
  };
  for (auto &c : cases) {
    EXPECT_STREQ(object_attr_geteditortype(a, gensym(c.name))->s_name, c.kind) << c.name;
    EXPECT_EQ(object_attr_numeric(a, gensym(c.name)), c.numeric) << c.name;
  }
  EXPECT_STREQ(object_attr_getlabel(a, gensym("level"))->s_name, "level");  // empty label: the name
  EXPECT_STREQ(object_attr_getlabel(a, gensym("colour"))->s_name, "Colour");
  EXPECT_EQ(object_attr_numeric(a, gensym("missing")), 0);
  object_free(a);
}

TEST(ObjectList, FrozenAnyAllAndDeviation) {
  t_object *a = make(), *b = make();
  t_object *two[] = {a, b};
  t_objectlist *l = objectlist_new(2, two);
  t_symbol *level = gensym("level");
  set_long(b, "level", 4);
  EXPECT_FALSE(objectlist_attr_anyfrozen(l, level));
  // Freezing comes after the write, so b's frozen value is 4. One of two entries is frozen, so any
  // holds and all does not, and nothing deviates until level becomes 5.
  object_attr_freeze(b, level, 1);
  EXPECT_TRUE(objectlist_attr_anyfrozen(l, level));
  EXPECT_FALSE(objectlist_attr_allfrozen(l, level));
  EXPECT_FALSE(objectlist_attr_anyfrozen_deviating(l, level));
  EXPECT_TRUE(frozen_comparevalue(b, level));
  set_long(b, "level", 5);
  EXPECT_TRUE(objectlist_attr_anyfrozen_deviating(l, level));
  objectlist_attr_settofrozenvalue(l, level);
  EXPECT_EQ(object_attr_getlong(b, level), 4);
  objectlist_freeze(l, level, 1);
  EXPECT_TRUE(objectlist_attr_allfrozen(l, level));
  // With no entries the all question answers false, not true for want of a counterexample.
  t_objectlist *none = objectlist_new(0, nullptr);
  EXPECT_FALSE(objectlist_attr_allfrozen(none, level));
  for (t_objectlist *x : {l, none}) object_free(x);
  object_free(a);
  object_free(b);
}

TEST(ObjectList, WritesReachEveryEntryAndTextsComeFromTheFirst) {
  t_object *a = make(), *b = make();
  t_object *two[] = {a, b};
  t_objectlist *l = objectlist_new(2, two);
  t_atom v[2];
  atom_setlong(v, 7);
  atom_setlong(v + 1, 8);
  // One write of 7 and 8 has to reach both entries: 8 read from b plus 7 read from a makes the 15
  // below.
  objectlist_attr_setvalueof(l, gensym("pair"), 2, v);
  EXPECT_EQ(((Inspectee *)b)->pair[1] + ((Inspectee *)a)->pair[0], 15);
  set_long(b, "level", 3);
  char *text = nullptr;
  t_qor_int len = 0;
  objectlist_attr_gettext(l, gensym("pair"), &len, &text);
  EXPECT_STREQ(text, "7 8");
  // A shared text is not the caller's to free, so that is asked before sysmem_freeptr.
  if (!object_attr_text_is_shared(text)) sysmem_freeptr(text);
  text = nullptr;
  objectlist_attr_gettext_frozen(l, gensym("level"), &len, &text);  // nothing frozen: shared empty text
  EXPECT_TRUE(object_attr_text_is_shared(text));
  EXPECT_EQ(len, 0);

  // The count of 1 means only v[0], the 7, becomes the value. b is asked for it here and a after
  // the deletion, so both entries are covered.
  t_object *attr = objectlist_addattr(l, gensym("mine"), gensym("long"), 0, 1, v);
  ASSERT_NE(attr, nullptr);
  EXPECT_TRUE(object_attr_instanceattr(b, gensym("mine")));
  EXPECT_EQ(object_attr_getlong(b, gensym("mine")), 7);
  objectlist_deleteattr(l, gensym("mine"));
  EXPECT_EQ(object_attr_get(a, gensym("mine")), nullptr);
  object_free(l);
  object_free(a);
  object_free(b);
}

TEST(ObjectList, SymbolsStoredAsObjectsAndTheTabPreference) {
  t_object *a = make(), *b = make();
  t_symbol *got = nullptr;
  EXPECT_NE(object_obex_lookup_symbol(a, gensym("k"), &got), 0);
  EXPECT_EQ(got, nullptr);
  object_obex_store_symbol(a, gensym("k"), gensym("v"));
  object_obex_lookup_symbol(a, gensym("k"), &got);
  EXPECT_EQ(got, gensym("v"));
  object_obex_store(a, gensym("other"), (t_object *)objectlist_new(0, nullptr));  // not a symobj: ignored
  // got still holds v from the lookup above, so the null that follows shows that a failed lookup
  // clears it.
  object_obex_lookup_symbol(a, gensym("other"), &got);
  EXPECT_EQ(got, nullptr);

  t_class *c = inspectee_class("oltest_b");
  class_extra_store_symbol(c, gensym("k"), gensym("w"));
  class_extra_lookup_symbol(c, gensym("k"), &got);
  EXPECT_EQ(got, gensym("w"));

  t_object *two[] = {a, b};
  // Both lists begin with a, so a's own preference shows the difference between saving for several
  // objects and saving for one.
  t_objectlist *both = objectlist_new(2, two), *one = objectlist_new(1, two);
  objectlist_savetabpreference(both, gensym("Basic"));
  t_object *tab = nullptr;
  // The table keeps the tab's symbol in an object pointer, hence the cast back before comparing.
  hashtab_lookup(objectlist_classtabs(), gensym("oltest_a"), &tab);
  EXPECT_EQ((t_symbol *)tab, gensym("Basic"));
  EXPECT_NE(object_obex_lookup_symbol(a, gensym("inspector_tab"), &got), 0);  // several: class only
  // With one object the choice goes to the object and also to its class, where it replaces Basic.
  objectlist_savetabpreference(one, gensym("All"));
  object_obex_lookup_symbol(a, gensym("inspector_tab"), &got);
  EXPECT_EQ(got, gensym("All"));
  hashtab_lookup(objectlist_classtabs(), gensym("oltest_a"), &tab);
  EXPECT_EQ((t_symbol *)tab, gensym("All"));
  for (t_objectlist *x : {both, one}) object_free(x);
  object_free(a);
  object_free(b);
}
