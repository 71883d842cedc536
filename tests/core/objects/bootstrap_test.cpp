// Start-up of the object system: once, and in its fixed order.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"

namespace {

// Checks the recorded start-up steps of the kernel and the object system, and the registries,
// classes, static entries and symbols they leave behind. The step lists are arrays of C strings
// ended by a null, which are copied into vectors so that a whole order can be compared at once; a
// null array gives an empty list. Start-up is expected to have happened before the tests run. One
// test calls it again from several threads and requires that nothing is rebuilt.
std::vector<std::string> names(const char *const *steps) {
  std::vector<std::string> out;
  for (; steps && *steps; steps++) out.push_back(*steps);
  return out;
}

// The object system comes last because this list covers the kernel; what obex_init does inside has
// its own list, tested next.
TEST(Bootstrap, KernelStartsInItsOrderUpToTheObjectSystem) {
  EXPECT_EQ(names(obex_kernel_startup_steps()),
            (std::vector<std::string>{"systhread_init", "mess_init", "utils_init", "obex_init"}));
}

TEST(Bootstrap, ObjectSystemStartsInItsOrder) {
  // The started mark first, the container classes before the class namespace
  // that is one of their instances, and they are the first classes registered.
  EXPECT_EQ(names(obex_init_steps()),
            (std::vector<std::string>{"started", "rand_setseed", "static entries", "container classes",
                                      "class namespace", "register linklist", "register hashtab",
                                      "register hashtab_entry", "registered object namespace",
                                      "attr_init", "scheduler_init", "reg_object_init", "project_init"}));
  EXPECT_EQ(obex_started(), 1);
}

TEST(Bootstrap, StartsOnceWhoeverCallsAgain) {
  // These pointers are taken before the threads start, so that a second start-up that built new
  // lists or tables would show as a changed address.
  const char *const *kernel_steps = obex_kernel_startup_steps();
  const char *const *init_steps = obex_init_steps();
  t_hashtab *class_ns = obex_class_namespace();
  t_hashtab *reg_ns = obex_reg_namespace();
  std::vector<std::thread> threads;
  // The value -99 would remain if a thread stored no result. Each thread writes its own element,
  // so the vector needs no lock.
  std::vector<t_qor_err> results(4, -99);
  for (int i = 0; i < 4; i++)
    threads.emplace_back([&, i] { results[i] = i % 2 ? obex_init() : obex_kernel_startup(); });
  // The results may be read only after the joins. Threads 0 and 2 enter through the kernel
  // start-up, 1 and 3 through obex_init.
  for (auto &t : threads) t.join();
  for (t_qor_err r : results) EXPECT_EQ(r, QOR_ERR_NONE);
  EXPECT_EQ(obex_kernel_startup_steps(), kernel_steps);
  EXPECT_EQ(obex_init_steps(), init_steps);
  // Thirteen is the length of the ordered list above; steps recorded a second time would make it
  // longer.
  EXPECT_EQ(names(obex_init_steps()).size(), 13u);
  EXPECT_EQ(obex_class_namespace(), class_ns);
  EXPECT_EQ(obex_reg_namespace(), reg_ns);
}

TEST(Bootstrap, RegistriesAreHashTablesOfTheBootstrappedClass) {
  struct row {
    const char *label;
    t_hashtab *table;
    t_qor_int slots;
  } rows[] = {
      {"class namespaces", obex_class_namespace(), HASHTAB_DEFAULT_SLOTS},
      {"registered-object namespaces", obex_reg_namespace(), HASHTAB_DEFAULT_SLOTS},
      {"pointer map", obex_reg_pointermap(), 3499},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.label);
    ASSERT_NE(r.table, nullptr);
    // The tables exist before their own class is registered, so this confirms that they are still
    // proper instances of it.
    EXPECT_EQ(object_class(r.table), hashtab_class());
    // The pointer map has its own slot count, while the two namespaces use the default.
    EXPECT_EQ(r.table->slotcount, r.slots);
  }
}

TEST(Bootstrap, KernelClassesAreRegisteredInNobox) {
  t_symbol *nobox = gensym("nobox");
  // The registered record must be the very one that the accessor returns, not a second class of
  // the same name.
  EXPECT_EQ(class_findbyname(nobox, gensym("linklist")), linklist_class());
  EXPECT_EQ(class_findbyname(nobox, gensym("hashtab")), hashtab_class());
  EXPECT_EQ(class_findbyname(nobox, gensym("hashtab_entry")), hashtab_entry_class());
  EXPECT_EQ(class_findbyname(nobox, gensym("obex_container")), obex_container_class());
  EXPECT_NE(class_findbyname(nobox, gensym("scheduler")), nullptr);
  EXPECT_NE(g_global_scheduler, nullptr);
  for (const char *name : {"reg_object", "reg_object_pmap", "reg_object_subscription_entry",
                           "reg_object_subscriber", "attribute", "attribute_threadspecific", "attr_offset",
                           "attr_offset_array", "attr_filter_clip", "attr_filter_proc"}) {
    SCOPED_TRACE(name);
    t_class *c = class_findbyname(nobox, gensym(name));
    ASSERT_NE(c, nullptr);
    // Being found in the table and recording the namespace in the class are separate facts, and
    // both are needed.
    EXPECT_EQ(class_namespace(c), nobox);
  }
  EXPECT_EQ(class_namespace(hashtab_class()), nobox);
  EXPECT_EQ(obex_container_class()->c_tiny, 1);
}

TEST(Bootstrap, StaticEntriesAndSymbols) {
  // Symbols are unique per text, so comparing pointers is enough. An entry whose symbol were unset
  // would not be matched by a look-up.
  EXPECT_EQ(g_mess_nonmethod.m_sym, gensym("nonmethod"));
  EXPECT_EQ(g_mess_nonmethod.m_fun, QOR_METHOD(method_false));
  EXPECT_EQ(g_mess_free.m_sym, gensym("free"));
  EXPECT_EQ(g_mess_free.m_fun, QOR_METHOD(object_free));
  EXPECT_EQ(g_mess_attr_getdump.m_sym, gensym("g_mess_attr_getdump"));
  EXPECT_EQ(g_mess_attr_getdump.m_fun, QOR_METHOD(object_attr_getdump));
  // The two attribute entries take a raw atom list, so A_GIMME stands first in their types.
  EXPECT_EQ(g_mess_attr_getdump.m_type[0], A_GIMME);
  EXPECT_EQ(g_mess_attr_setvalueof.m_sym, gensym("g_mess_attr_setvalueof"));
  EXPECT_EQ(g_mess_attr_setvalueof.m_fun, QOR_METHOD(object_attr_setvalueof));
  EXPECT_EQ(g_mess_attr_setvalueof.m_type[0], A_GIMME);
  struct row {
    t_symbol *global;
    const char *text;
  } rows[] = {{ps_default, "default"}, {ps_object_clone, "object_clone"}, {ps_methods, "methods"},
              {ps_stdargs, "stdargs"}, {ps_all, "all"},                   {ps_time, "time"}};
  // These globals must hold the interned symbols themselves, since code that compares with them
  // compares pointers.
  for (const row &r : rows) EXPECT_EQ(r.global, gensym(r.text)) << r.text;
}

TEST(Bootstrap, ShutdownStepAnswersTheLastResult) { EXPECT_EQ(obex_shutdown(), QOR_ERR_NONE); }

}  // namespace
