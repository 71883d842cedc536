// The per-class method cache: a look-up repeated after a method, a typed
// wrapper or an attribute is added finds the new entry, for classes whose
// message list is scanned and for registered classes looked up by table, and
// look-ups from several threads at once agree with the search.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/class_cache_private.h"
#include "core/objects/dispatch.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/dispatch_fixture.h"

namespace method_cache_test {
namespace {

using dispatch_test::console_lines;
using dispatch_test::KernelTest;
using dispatch_test::M;

struct counted {
  t_object ob;
  t_qor_int level;
  t_qor_int last;  // which method ran last: 1 old, 2 new, 3 anything
};

void *old_value(counted *x, t_qor_int v) {
  x->last = 1;
  return (void *)(intptr_t)(100 + v);
}
void *new_value(counted *x, t_qor_int v) {
  x->last = 2;
  return (void *)(intptr_t)(200 + v);
}
void *any_value(counted *x, t_symbol *, long, t_atom *) {
  x->last = 3;
  return (void *)(intptr_t)300;
}
void *filler(counted *) { return nullptr; }

struct Shape {
  const char *label;
  int fillers;     // extra methods: more than 20 entries are looked up by table
  bool registered;
};

const Shape kShapes[] = {
    {"scanned_unregistered", 0, false},
    {"scanned_registered", 3, true},
    {"table_registered", 30, true},
};

class MethodCache : public KernelTest, public ::testing::WithParamInterface<Shape> {
 protected:
  // A class with "value" (old_value), "anything" and the fillers; a new
  // name each time so that every test starts with an empty cache.
  t_class *make_class(const std::string &tag) {
    static int serial = 0;
    std::string name = std::string("method_cache_") + GetParam().label + "_" + tag + "_" +
                       std::to_string(serial++);
    t_class *c = class_new(name.c_str(), nullptr, nullptr, sizeof(counted), nullptr, 0);
    class_addmethod(c, M(old_value), "value", A_INT, 0);
    class_addmethod(c, M(any_value), "anything", A_GIMME, 0);
    for (int i = 0; i < GetParam().fillers; i++)
      class_addmethod(c, M(filler), ("filler" + std::to_string(i)).c_str(), 0);
    if (GetParam().registered) class_register(gensym("nobox"), c);
    return c;
  }
  // Registered classes belong to their namespace; the others are freed here.
  static void drop(t_class *c) {
    if (!GetParam().registered) class_free(c);
  }
  static void *send(counted *x, const char *selector, t_qor_int v) {
    t_atom a;
    atom_setlong(&a, v);
    return typedmess(&x->ob, gensym(selector), 1, &a);
  }
  // The typed call with a result atom: which method ran (last), or -1 when
  // the call failed.
  static t_qor_int send_typed(counted *x, const char *selector, t_qor_int v) {
    t_atom a;
    atom_setlong(&a, v);
    x->last = 0;
    return object_method_typed(x, gensym(selector), 1, &a, nullptr) == QOR_ERR_NONE ? x->last : -1;
  }
};

TEST_P(MethodCache, ReplacedMethodIsUsedAfterItsEntryWasCached) {
  t_class *c = make_class("replace");
  counted *x = (counted *)object_alloc(c);
  for (int i = 0; i < 3; i++) {  // the search, the class's cache, then the method table
    EXPECT_EQ(send(x, "value", 1), (void *)(intptr_t)101);
    EXPECT_EQ((intptr_t)object_method(x, gensym("value"), (void *)(intptr_t)2), 102);
  }
  EXPECT_EQ(send_typed(x, "value", 1), 1);
  class_addmethod(c, M(new_value), "value", A_INT, 0);
  EXPECT_EQ(send(x, "value", 1), (void *)(intptr_t)201);
  EXPECT_EQ(x->last, 2);
  EXPECT_EQ((intptr_t)object_method(x, gensym("value"), (void *)(intptr_t)2), 202);
  EXPECT_EQ(send_typed(x, "value", 1), 2);
  EXPECT_EQ(zgetfn(&x->ob, gensym("value")), M(new_value));
  object_free(x);
  drop(c);
}

// Adding selectors grows the class's message list; an instance made before
// keeps working and reaches the new methods.
TEST_P(MethodCache, InstanceMadeBeforeTheListGrewReachesNewMethods) {
  t_class *c = make_class("grown");
  counted *x = (counted *)object_alloc(c);
  EXPECT_EQ((intptr_t)object_method(x, gensym("value"), (void *)(intptr_t)1), 101);
  for (int i = 0; i < 40; i++) class_addmethod(c, M(new_value), ("grown" + std::to_string(i)).c_str(), A_INT, 0);
  for (int round = 0; round < 3; round++) {
    EXPECT_EQ((intptr_t)object_method(x, gensym("grown39"), (void *)(intptr_t)2), 202);
    EXPECT_EQ(send(x, "grown0", 3), (void *)(intptr_t)203);
    EXPECT_EQ(send(x, "value", 4), (void *)(intptr_t)104);
  }
  EXPECT_EQ(object_classname(x), gensym(c->c_sym->s_name));
  object_free(x);
  drop(c);
}

TEST_P(MethodCache, MethodAddedAfterItsSelectorFellToAnythingIsUsed) {
  t_class *c = make_class("add");
  counted *x = (counted *)object_alloc(c);
  for (int i = 0; i < 3; i++) EXPECT_EQ(send(x, "later", 1), (void *)(intptr_t)300);
  EXPECT_EQ(send_typed(x, "later", 1), 3);
  EXPECT_EQ(object_method(x, gensym("later"), (void *)(intptr_t)2), nullptr);
  EXPECT_EQ(zgetfn(&x->ob, gensym("later")), nullptr);
  object_free(x);
  // A new selector may move the message list: instances are made after.
  class_addmethod(c, M(new_value), "later", A_INT, 0);
  x = (counted *)object_alloc(c);
  EXPECT_EQ(send(x, "later", 4), (void *)(intptr_t)204);
  EXPECT_EQ(send_typed(x, "later", 4), 2);
  EXPECT_EQ((intptr_t)object_method(x, gensym("later"), (void *)(intptr_t)5), 205);
  EXPECT_EQ(zgetfn(&x->ob, gensym("later")), M(new_value));
  EXPECT_EQ(send(x, "value", 1), (void *)(intptr_t)101);
  object_free(x);
  drop(c);
}

TEST_P(MethodCache, TypedWrapperAddedAfterTheDirectOnlyEntryWasCached) {
  t_class *c = make_class("wrapper");
  class_addmethod(c, M(old_value), "direct", A_CANT, 0);
  counted *x = (counted *)object_alloc(c);
  // Without a wrapper the direct-only entry cannot take a message.
  send(x, "direct", 1);
  EXPECT_EQ(x->last, 0);
  EXPECT_EQ(send_typed(x, "direct", 1), -1);
  class_addtypedwrapper(c, M(new_value), "direct", A_INT, 0);
  send(x, "direct", 1);
  EXPECT_EQ(x->last, 2);
  EXPECT_EQ(send_typed(x, "direct", 1), 2);
  EXPECT_EQ((intptr_t)object_method(x, gensym("direct"), (void *)(intptr_t)3), 103);
  object_free(x);
  console_lines();
  drop(c);
}

TEST_P(MethodCache, AttributeAddedAfterItsNamesWereCachedAnswersBothForms) {
  t_class *c = make_class("attr");
  counted *x = (counted *)object_alloc(c);
  EXPECT_EQ(send(x, "level", 7), (void *)(intptr_t)300);
  EXPECT_EQ(object_method(x, gensym("getlevel"), nullptr, nullptr), nullptr);
  EXPECT_EQ(object_attr_method(x, gensym("level"), nullptr, nullptr), nullptr);
  EXPECT_EQ(send_typed(x, "level", 7), 3);
  class_addattr(c, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, offsetof(counted, level)));
  x->last = 0;
  send(x, "level", 7);
  EXPECT_EQ(x->level, 7);
  EXPECT_EQ(x->last, 0);  // not passed to "anything"
  EXPECT_EQ(send_typed(x, "level", 8), 0);
  EXPECT_EQ(x->level, 8);
  t_atom a;
  atom_setlong(&a, 9);
  object_method(x, gensym("level"), (void *)1, &a);
  EXPECT_EQ(x->level, 9);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  object_method(x, gensym("getlevel"), &ac, &av);
  ASSERT_EQ(ac, 1);
  EXPECT_EQ(atom_getlong(av), 9);
  sysmem_freeptr(av);
  t_qor_int isget = 0;
  EXPECT_NE(object_attr_method(x, gensym("getlevel"), nullptr, &isget), nullptr);
  EXPECT_EQ(isget, 1);
  object_free(x);
  drop(c);
}

// The names of the class's sorted attribute list, and whether each entry
// holds the attribute the class finds under its name.
std::string sorted_names(t_class *c) {
  std::vector<class_attr_named> attrs;
  class_cache_sorted_attrs(c, attrs);
  std::string names;
  for (const class_attr_named &a : attrs)
    names += std::string(names.empty() ? "" : " ") + a.name->s_name + (a.attr == class_attr_get(c, a.name) ? "" : "!");
  return names;
}

TEST_P(MethodCache, SortedAttributesFollowAnAttributeAddedOrReplacedAfterTheyWereTaken) {
  t_class *c = make_class("sorted");
  EXPECT_EQ(sorted_names(c), "");
  auto add = [c](const char *name) {
    class_addattr(c, attr_offset_new(name, gensym("long"), 0, nullptr, nullptr, offsetof(counted, level)));
  };
  for (const char *name : {"mid", "Zed", "alpha", "zeta"}) add(name);
  EXPECT_EQ(sorted_names(c), "Zed alpha mid zeta");
  EXPECT_EQ(sorted_names(c), "Zed alpha mid zeta");
  add("beta");
  EXPECT_EQ(sorted_names(c), "Zed alpha beta mid zeta");
  add("mid");  // the same name: the class frees the old attribute and holds the new one
  EXPECT_EQ(sorted_names(c), "Zed alpha beta mid zeta");
  // Another class with the same names has a list of its own attributes.
  t_class *other = make_class("sorted_other");
  for (const char *name : {"zeta", "mid"})
    class_addattr(other, attr_offset_new(name, gensym("long"), 0, nullptr, nullptr, offsetof(counted, last)));
  EXPECT_EQ(sorted_names(other), "mid zeta");
  EXPECT_EQ(sorted_names(c), "Zed alpha beta mid zeta");
  drop(other);
  drop(c);
}

TEST_P(MethodCache, LookUpsFromSeveralThreadsAgreeWithTheSearch) {
  t_class *c = make_class("threads");
  std::vector<std::string> names;
  for (int i = 0; i < 40; i++) {
    names.push_back("threaded" + std::to_string(i));
    class_addmethod(c, i % 2 ? M(new_value) : M(old_value), names.back().c_str(), A_INT, 0);
  }
  std::vector<counted *> objects;
  for (int t = 0; t < 4; t++) objects.push_back((counted *)object_alloc(c));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      counted *x = objects[t];
      for (int round = 0; round < 200; round++)
        for (int i = 0; i < 40; i++) {
          const intptr_t want = (i % 2 ? 200 : 100) + i;
          if ((intptr_t)send(x, names[i].c_str(), i) != want) wrong++;
          if ((intptr_t)object_method(x, gensym(names[i].c_str()), (void *)(intptr_t)i) != want) wrong++;
          if (class_fastmess(c, gensym(names[i].c_str()))->m_fun != (i % 2 ? M(new_value) : M(old_value)))
            wrong++;
          if (send(x, "notamethod", 0) != (void *)(intptr_t)300) wrong++;
        }
    });
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  for (counted *x : objects) object_free(x);
  drop(c);
}

// A copy registered in "box" gets a message list of its own, copied with
// everything its source's list held: its instances must still use the
// copy's own entries, not the source's cache.
class MethodCacheCopy : public KernelTest {};

TEST_F(MethodCacheCopy, CopyWithAListOfItsOwnKeepsItsOwnEntries) {
  t_class *c = class_new("method_cache_copied", nullptr, nullptr, sizeof(counted), nullptr, 0);
  class_addmethod(c, M(old_value), "value", A_INT, 0);
  class_register(gensym("nobox"), c);
  counted *x = (counted *)object_alloc(c);
  t_atom a;
  atom_setlong(&a, 1);
  EXPECT_EQ(typedmess(&x->ob, gensym("value"), 1, &a), (void *)(intptr_t)101);  // fills the source's cache
  ASSERT_EQ(class_copy(gensym("nobox"), gensym("method_cache_copied"), gensym("box"), gensym("method_cache_copy")),
            QOR_ERR_NONE);
  t_class *copy = class_findbyname(gensym("box"), gensym("method_cache_copy"));
  ASSERT_TRUE(copy);
  ASSERT_NE(copy->c_messlist, c->c_messlist);
  class_addmethod(copy, M(new_value), "value", A_INT, 0);
  counted *y = (counted *)object_alloc(copy);
  ASSERT_TRUE(y);
  EXPECT_EQ(typedmess(&y->ob, gensym("value"), 1, &a), (void *)(intptr_t)201);
  EXPECT_EQ((intptr_t)object_method(y, gensym("value"), (void *)(intptr_t)2), 202);
  y->last = 0;
  EXPECT_EQ(object_method_typed(y, gensym("value"), 1, &a, nullptr), QOR_ERR_NONE);
  EXPECT_EQ(y->last, 2);
  EXPECT_EQ(typedmess(&x->ob, gensym("value"), 1, &a), (void *)(intptr_t)101);
  EXPECT_EQ((intptr_t)object_method(x, gensym("value"), (void *)(intptr_t)2), 102);
  object_free(y);
  object_free(x);
}

// Classes made and freed in the test itself, and a second thread.
class MethodCacheLife : public KernelTest {
 protected:
  static t_class *value_class(method value) {
    t_class *c = class_new("method_cache_remade", nullptr, nullptr, sizeof(counted), nullptr, 0);
    if (c) class_addmethod(c, value, "value", A_INT, 0);
    return c;
  }
  // The first of up to 64 classes made that is where the freed one was;
  // the others are freed. Null when none is.
  template <class Make, class Same>
  static t_class *remade(Make make, Same same) {
    t_class *c = nullptr;
    std::vector<t_class *> others;
    for (int i = 0; i < 64 && !c; i++) {
      t_class *k = make();
      if (k && same(k))
        c = k;
      else
        others.push_back(k);
    }
    for (t_class *k : others) class_free(k);
    return c;
  }
};

TEST_F(MethodCacheLife, ClassMadeAtAFreedClassesAddressUsesItsOwnEntries) {
  t_class *old = value_class(M(old_value));
  counted *x = (counted *)object_alloc(old);
  t_atom a;
  atom_setlong(&a, 1);
  EXPECT_EQ(typedmess(&x->ob, gensym("value"), 1, &a), (void *)(intptr_t)101);
  EXPECT_EQ((intptr_t)object_method(x, gensym("value"), (void *)(intptr_t)2), 102);
  object_free(x);
  const uintptr_t freed = (uintptr_t)old;
  class_free(old);
  // The new class has no method of its own yet, so nothing clears a cache
  // it would find under its address.
  t_class *c = remade([] { return class_new("method_cache_remade", nullptr, nullptr, sizeof(counted), nullptr, 0); },
                      [&](t_class *k) { return (uintptr_t)k == freed; });
  if (!c) GTEST_SKIP() << "no new class was given the freed class's address";
  counted *y = (counted *)object_alloc(c);
  console_lines();
  EXPECT_EQ(typedmess(&y->ob, gensym("value"), 1, &a), nullptr);
  EXPECT_EQ(y->last, 0);
  EXPECT_EQ(object_method(y, gensym("value"), (void *)(intptr_t)2), nullptr);
  EXPECT_EQ(object_method_typed(y, gensym("value"), 1, &a, nullptr), QOR_ERR_GENERIC);
  EXPECT_EQ(class_fastmess(c, gensym("value")), nullptr);
  EXPECT_EQ(console_lines().size(), 2u);  // "doesn't understand" from both typed calls
  object_free(y);  // the next instance is made on the grown list
  class_addmethod(c, M(new_value), "value", A_INT, 0);
  y = (counted *)object_alloc(c);
  EXPECT_EQ(typedmess(&y->ob, gensym("value"), 1, &a), (void *)(intptr_t)201);
  EXPECT_EQ((intptr_t)object_method(y, gensym("value"), (void *)(intptr_t)2), 202);
  object_free(y);
  class_free(c);
}

// The method and entry tables are keyed by the receiver's message list: a
// list freed with its class and made again at the same address for another
// class must not find the freed class's method, by direct or typed call.
TEST_F(MethodCacheLife, ListMadeAtAFreedListsAddressFindsItsOwnMethod) {
  t_class *old = value_class(M(old_value));
  counted *x = (counted *)object_alloc(old);
  t_atom a;
  atom_setlong(&a, 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ((intptr_t)object_method(x, gensym("value"), (void *)(intptr_t)2), 102);
    EXPECT_EQ(typedmess(&x->ob, gensym("value"), 1, &a), (void *)(intptr_t)103);
  }
  const t_messlist *freed = x->ob.o_messlist;
  object_free(x);
  class_free(old);
  t_class *c = remade([] { return value_class(M(new_value)); }, [&](t_class *k) { return k->c_messlist + 1 == freed; });
  if (!c) GTEST_SKIP() << "no new message list was given the freed list's address";
  counted *y = (counted *)object_alloc(c);
  ASSERT_EQ(y->ob.o_messlist, freed);
  EXPECT_EQ((intptr_t)object_method(y, gensym("value"), (void *)(intptr_t)2), 202);
  EXPECT_EQ(y->last, 2);
  y->last = 0;
  EXPECT_EQ(typedmess(&y->ob, gensym("value"), 1, &a), (void *)(intptr_t)203);
  EXPECT_EQ(y->last, 2);
  object_free(y);
  class_free(c);
}

// One thread keeps calling a method while another replaces it: every call
// that starts after the replacement returned reaches the new function.
TEST_F(MethodCacheLife, MethodReplacedWhileAnotherThreadCallsItIsSeenAtOnce) {
  t_class *c = value_class(M(old_value));
  counted *x = (counted *)object_alloc(c);
  std::atomic<int> rounds{0};
  std::atomic<bool> replaced{false};
  intptr_t after = 0;
  std::thread caller([&] {
    t_symbol *value = gensym("value");
    for (int round = 0; round < 20000000; round++) {
      const bool was_replaced = replaced.load(std::memory_order_acquire);
      const intptr_t r = (intptr_t)object_method(x, value, (void *)(intptr_t)1);
      if (was_replaced) {
        after = r;
        return;
      }
      rounds.fetch_add(1, std::memory_order_release);
    }
  });
  while (rounds.load(std::memory_order_acquire) < 50) std::this_thread::yield();
  class_addmethod(c, M(new_value), "value", A_INT, 0);  // replaced in place
  replaced.store(true, std::memory_order_release);
  caller.join();
  EXPECT_EQ(after, 201);
  object_free(x);
  class_free(c);
}

// One thread keeps sending a name while another adds the attribute of that
// name: every send that starts after the add returned sets the attribute,
// whichever entry point it takes.
TEST_F(MethodCacheLife, AttributeAddedWhileAnotherThreadSendsItsNameIsSeenAtOnce) {
  t_class *c = value_class(M(old_value));
  class_addmethod(c, M(any_value), "anything", A_GIMME, 0);
  // The attribute table exists before the sender starts.
  class_addattr(c, attr_offset_new("spare", gensym("long"), 0, nullptr, nullptr, offsetof(counted, level)));
  counted *x = (counted *)object_alloc(c);
  std::atomic<int> rounds{0};
  std::atomic<bool> added{false};
  int before_anything = 0;
  std::string after;  // which entry points missed the attribute after it was added
  bool finished = false;
  std::thread sender([&] {
    t_symbol *level = gensym("level");
    for (int round = 0; round < 20000000; round++) {
      const bool was_added = added.load(std::memory_order_acquire);
      t_atom a;
      std::string missed;
      atom_setlong(&a, 7);
      x->level = 0;
      x->last = 0;
      typedmess(&x->ob, level, 1, &a);
      if (x->level != 7) missed += " typedmess";
      if (x->last == 3) before_anything++;
      atom_setlong(&a, 8);
      object_method_typed(x, level, 1, &a, nullptr);
      if (x->level != 8) missed += " object_method_typed";
      atom_setlong(&a, 9);
      object_method(x, level, (void *)1, &a);
      if (x->level != 9) missed += " object_method";
      if (was_added) {
        after = missed;
        finished = true;
        return;
      }
      rounds.fetch_add(1, std::memory_order_release);
    }
  });
  while (rounds.load(std::memory_order_acquire) < 50) std::this_thread::yield();
  class_addattr(c, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, offsetof(counted, level)));
  added.store(true, std::memory_order_release);
  sender.join();
  EXPECT_TRUE(finished);
  EXPECT_GE(before_anything, 50);  // "anything" took the name until then
  EXPECT_EQ(after, "");
  object_free(x);
  console_lines();
  class_free(c);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MethodCache, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape> &info) { return std::string(info.param.label); });

}  // namespace
}  // namespace method_cache_test
