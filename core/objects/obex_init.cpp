// Start-up of the object system. Hash tables are objects of class hashtab and
// the class namespaces are hash tables, so the order is fixed: mark the system
// started, make the container classes, allocate the class-namespace registry
// as an instance of the still unregistered hashtab class, and only then
// register classes, the container classes first.
#include "core/objects/obex_init.h"

#include <mutex>
#include <vector>

#include "core/objects/atomarray.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/method_object.h"
#include "core/objects/obex.h"
#include "core/objects/obex_private.h"
#include "core/objects/obex_tester.h"
#include "core/objects/objects_hooks.h"
#include "core/runtime/obfile.h"
#include "core/objects/object.h"
#include "core/runtime/quickmap.h"
#include "core/runtime/random.h"
#include "core/runtime/multigraph.h"
#include "core/runtime/scheduler.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/symobject.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"

// Starts the object system once and keeps its registries, shared symbols and static message
// entries. obex_kernel_startup brings up threads, symbols and utilities, then calls obex_init,
// which runs run_obex_init behind a mutex and a flag. That run goes from symbols to container
// classes, then to the registries and the remaining classes, because later steps use what earlier
// ones made. Both levels note their steps in a vector that ends with a null pointer, so callers
// can read it as a plain array.
t_messlist g_mess_nonmethod;
t_messlist g_mess_free;
t_messlist g_mess_attr_getdump;
t_messlist g_mess_attr_setvalueof;

t_symbol *ps_default;
t_symbol *ps_object_clone;
t_symbol *ps_methods;
t_symbol *ps_stdargs;
t_symbol *ps_all;
t_symbol *ps_time;

namespace {

// Accessed atomically because obex_started reads it without taking s_init_mutex.
t_qor_int s_started = 0;
t_hashtab *s_class_namespace = nullptr;
t_hashtab *s_reg_namespace = nullptr;
t_hashtab *s_reg_pointermap = nullptr;

std::mutex s_init_mutex;
bool s_init_ran = false;
// Failure exits also append the closing null, so a reader that walks to null finds the end after a
// partial run.
std::vector<const char *> s_steps;

void step(const char *name) { s_steps.push_back(name); }

// Only the first argument type is set; the empty braces zero the remaining slots, which ends the
// type list.
t_messlist entry(const char *selector, method fn, char type) {
  t_messlist m{};
  m.m_sym = gensym(selector);
  m.m_fun = fn;
  m.m_type[0] = type;
  return m;
}

t_qor_err run_obex_init() {
  __atomic_store_n(&s_started, 1, __ATOMIC_SEQ_CST);
  step("started");

  rand_setseed(0);
  rerand();
  step("rand_setseed");

  g_mess_nonmethod = entry("nonmethod", QOR_METHOD(method_false), A_NOTHING);
  g_mess_free = entry("free", QOR_METHOD(object_free), A_NOTHING);
  g_mess_attr_getdump = entry("g_mess_attr_getdump", QOR_METHOD(object_attr_getdump), A_GIMME);
  g_mess_attr_setvalueof =
      entry("g_mess_attr_setvalueof", QOR_METHOD(object_attr_setvalueof), A_GIMME);
  ps_default = gensym("default");
  ps_object_clone = gensym("object_clone");
  ps_methods = gensym("methods");
  ps_stdargs = gensym("stdargs");
  ps_all = gensym("all");
  ps_time = gensym("time");
  // The results are dropped on purpose: the calls only intern these names.
  gensym("#S");
  gensym("runtime_architecture");
  gensym("CFM");
  step("static entries");

  linklist_init();
  hashtab_init();
  step("container classes");

  s_class_namespace = obex_table_new(0, 0);
  if (!s_class_namespace) {
    s_steps.push_back(nullptr);
    error("couldn't make class namespace");
    return QOR_ERR_GENERIC;
  }
  step("class namespace");
  t_symbol *nobox = gensym("nobox");
  class_register(nobox, linklist_class());
  step("register linklist");
  class_register(nobox, hashtab_class());
  step("register hashtab");
  class_register(nobox, hashtab_entry_class());
  step("register hashtab_entry");

  // Both tables are held in locals and published together. If names is made but pointermap is not,
  // names is freed and both accessors go on answering null.
  t_hashtab *names = obex_table_new(0, 0);
  t_hashtab *pointermap = obex_table_new(3499, 0);
  if (!names || !pointermap) {
    if (names) object_free(names);
    if (pointermap) object_free(pointermap);
    s_steps.push_back(nullptr);
    error("couldn't make registered object namespace");
    return QOR_ERR_GENERIC;
  }
  s_reg_namespace = names;
  s_reg_pointermap = pointermap;
  step("registered object namespace");

  atomarray_init();
  attr_init();
  step("attr_init");
  scheduler_init();
  step("scheduler_init");
  method_object_init();
  reg_object_init();
  step("reg_object_init");
  object_reference_init();
  string_initclass();
  dictionary_initclass();
  obex_tester_init();
  obfile_init();
  quickmap_initclass();
  symobject_initclass();
  multigraph_init();
  // The classes of the floors above, up to the projects and the built-in
  // object table's class.
  objhook_registerclasses();
  step("project_init");
  s_steps.push_back(nullptr);
  return QOR_ERR_NONE;
}

}  // namespace

t_qor_err obex_init(void) {
  std::lock_guard<std::mutex> lock(s_init_mutex);
  if (s_init_ran) return QOR_ERR_NONE;
  // Set before the run, so a failed start is not tried again. The mutex is not recursive: nothing
  // that run_obex_init calls may call obex_init or obex_init_steps on the same thread.
  s_init_ran = true;
  return run_obex_init();
}

t_qor_int obex_started(void) { return __atomic_load_n(&s_started, __ATOMIC_SEQ_CST); }

t_qor_err obex_shutdown(void) {
  return objhook_shutdown();
}

t_hashtab *obex_class_namespace(void) { return s_class_namespace; }
t_hashtab *obex_reg_namespace(void) { return s_reg_namespace; }
t_hashtab *obex_reg_pointermap(void) { return s_reg_pointermap; }

// ---------------------------------------------------------------------------
// The kernel's start-up up to the object system.

namespace {

std::once_flag s_kernel_once;
t_qor_err s_kernel_result = QOR_ERR_NONE;
std::vector<const char *> s_kernel_steps;

}  // namespace

t_qor_err obex_kernel_startup(void) {
  // Threads that arrive during the start-up wait in call_once until it ends, so the result read
  // below is complete. Names are pushed before their step runs, unlike step(), which notes
  // finished ones; if mess_init hangs, its name is the last in the list.
  std::call_once(s_kernel_once, [] {
    s_kernel_steps.push_back("systhread_init");
    systhread_init();
    s_kernel_steps.push_back("mess_init");
    mess_init();
    s_kernel_steps.push_back("utils_init");
    utils_init();
    s_kernel_steps.push_back("obex_init");
    s_kernel_result = obex_init();
    s_kernel_steps.push_back(nullptr);
  });
  return s_kernel_result;
}

const char *const *obex_init_steps(void) {
  // A caller that comes during the run waits for its end. The pointer handed out stays valid
  // because the vector does not grow after the single run.
  std::lock_guard<std::mutex> lock(s_init_mutex);
  return s_steps.empty() ? nullptr : s_steps.data();
}

const char *const *obex_kernel_startup_steps(void) {
  // No lock is taken here, so call this after obex_kernel_startup has returned.
  return s_kernel_steps.empty() ? nullptr : s_kernel_steps.data();
}
