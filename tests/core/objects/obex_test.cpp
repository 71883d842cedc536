// Object extensions, registration by name, attachment, subscription and
// notification.
#include <gtest/gtest.h>

#include <stddef.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"
#include "core/runtime/console_ring.h"

namespace {

// ---------------------------------------------------------------------------
// Test classes and the log of notifications they receive.

struct probe {
  // First member, so that the instance can be handled through a plain t_object pointer.
  t_object ob;
  t_qor_int value;
};

// Has room for the extension pointer inside the instance; classes() tells the class its offset.
struct offset_probe {
  t_object ob;
  t_hashtab *obex;
};

// One recorded call of probe_notify. The pointers are kept for comparison and owned by nobody
// here, since the objects may be gone by the time a test looks.
struct notice {
  void *client;
  t_symbol *sender_name;
  t_symbol *msg;
  void *sender;
  void *data;
};

// Guards s_log, which probe_notify also fills from the worker threads of the concurrency test.
std::mutex s_log_mutex;
std::vector<notice> s_log;
std::vector<std::string> s_received;  // selectors reaching a dumpout receiver

// Notify method of the test classes, apart from the mute one. It records its arguments exactly as
// received, so that tests can check who was told, by whom and under which name.
t_qor_err probe_notify(t_object *x, t_symbol *sender_name, t_symbol *msg, void *sender,
                       void *data) {
  std::lock_guard<std::mutex> lock(s_log_mutex);
  s_log.push_back({x, sender_name, msg, sender, data});
  return QOR_ERR_NONE;
}

void *probe_newcopy(t_object *x);

// Takes any selector that has no method of its own and records its name. A probe can therefore
// stand in for the outlet that a dumpout sends to.
void *probe_anything(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  s_received.push_back(s->s_name);
  return nullptr;
}

// A template, because the methods of the test classes have different signatures and all have to be
// cast to the one method type.
template <class F>
method as_method(F f) {
  return QOR_METHOD(f);
}

// Builds and registers a class in "nobox", where the class filters of subscriptions refer to it by
// name. With notify false the class has no notify method at all, which the lookup cache test
// needs.
t_class *make_class(const char *name, size_t size, bool notify) {
  t_class *c = class_new(name, nullptr, nullptr, (t_qor_int)size, nullptr, 0);
  if (notify) class_addmethod(c, as_method(probe_notify), "notify", A_CANT, 0);
  class_addmethod(c, as_method(probe_newcopy), "newcopy", A_CANT, 0);
  class_addmethod(c, as_method(probe_anything), "anything", A_GIMME, 0);
  class_register(gensym("nobox"), c);
  return c;
}

struct test_classes {
  t_class *probe, *other, *offset, *tiny, *mute, *boxed, *boxed_ui;
};

// Initialised once, on the first call, so the classes are registered a single time per process.
// SetUp calls this early, before a test starts threads of its own.
const test_classes &classes() {
  static const test_classes c = [] {
    test_classes t;
    t.probe = make_class("obextest_probe", sizeof(probe), true);
    // Same size and methods as probe, so the two differ in nothing but their class. That is what
    // the refusal of a taken name and the subscription filters depend on.
    t.other = make_class("obextest_other", sizeof(probe), true);
    t.offset = make_class("obextest_offset", sizeof(offset_probe), true);
    // A positive offset makes the extension pointer live in the instance rather than in a
    // container in the first-inlet slot.
    class_obexoffset_set(t.offset, offsetof(offset_probe, obex));
    t.tiny = make_class("obextest_tiny", sizeof(probe), true);
    // Marks the class as having the small header, for which no extension can be made.
    t.tiny->c_tiny = 1;
    t.mute = make_class("obextest_mute", sizeof(probe), false);
    t.boxed = make_class("obextest_boxed", sizeof(probe), true);
    t.boxed->c_flags |= QOR_CLASS_BOX;
    t.boxed_ui = make_class("obextest_boxed_ui", sizeof(probe), true);
    // Adds the interface flag to the box flag, the combination for which notices are not passed on
    // to the box.
    t.boxed_ui->c_flags |= QOR_CLASS_BOX | QOR_CLASS_INTERFACE;
    return t;
  }();
  return c;
}

// Makes a blank instance of the same class without copying value. Registration calls for such a
// copy when an object is still held by others under its old name.
void *probe_newcopy(t_object *x) { return object_alloc(object_class(x)); }

t_object *make(t_class *c) { return (t_object *)object_alloc(c); }
t_object *make_probe() { return make(classes().probe); }

t_symbol *sym(const std::string &s) { return gensym(s.c_str()); }
t_symbol *nobox() { return gensym("nobox"); }

// Holds counted by the registration, with 0 for an object that is not registered. ext_count reads
// the separate count in the object's own record, and the two can differ.
t_qor_int reg_count(t_object *x) {
  t_reg_object *reg = reg_object_findbyptr(x);
  return reg ? reg->refcount : 0;
}

t_qor_int ext_count(t_object *x) {
  t_obex_record *r = object_obex_record(x);
  return r ? r->refcount : 0;
}

// An object without a record also answers 0, so a zero does not show whether an extension exists.
t_qor_uint flags_of(t_object *x) {
  t_obex_record *r = object_obex_record(x);
  return r ? r->flags : 0;
}

bool alive(t_object *x) { return x->o_magic == QOR_OBJECT_MAGIC; }

// Clears the notice log and the console before each test and hands out
// what was posted.
class Obex : public ::testing::Test {
 protected:
  // Silences the console echo and drains lines left over from earlier tests, so that what lines()
  // returns later was posted by this test.
  void SetUp() override {
    classes();
    saved_echo_ = console_ring_getecho();
    console_ring_setecho(0);
    lines();
    std::lock_guard<std::mutex> lock(s_log_mutex);
    s_log.clear();
    s_received.clear();
  }
  void TearDown() override {
    lines();
    console_ring_setecho(saved_echo_);
  }
  // Returns a copy taken under the lock, so a test can go through it while further notices arrive.
  static std::vector<notice> log() {
    std::lock_guard<std::mutex> lock(s_log_mutex);
    return s_log;
  }
  // Called after the setup steps of a test, so that notices caused by registering and attaching do
  // not count.
  static void clear_log() {
    std::lock_guard<std::mutex> lock(s_log_mutex);
    s_log.clear();
  }
  // Console lines posted since the last call, as "kind:text".
  static std::vector<std::string> lines() {
    std::vector<std::string> out;
    void *x;
    t_symbol *name;
    char kind, flags;
    char *text;
    while (console_ring_dequeue(console_ring_get(), &x, &name, &kind, &flags, &text) == 0) {
      // The char is promoted to int, so the kind is printed as a number: kind 1 with text "abc"
      // gives "1:abc".
      out.push_back(std::to_string(kind) + ":" + (text ? text : ""));
      // Each dequeued text belongs to the caller and has to be released here.
      sysmem_freeptr(text);
    }
    return out;
  }

 private:
  t_qor_int saved_echo_ = 0;
};

// Captures standard-output lines written with cpost.
std::string s_stdout;
long capture_write(int fd, const void *buf, size_t count) {
  s_stdout.append((const char *)buf, count);
  // Reports the full count as written, so the caller sees a complete write.
  return (long)count;
}
struct stdout_capture {
  // Member initialisers run before the constructor body, so the real writer is saved before it is
  // replaced. The destructor puts it back even when an ASSERT leaves the scope early.
  t_cpost_write saved = cpost_write;
  stdout_capture() {
    s_stdout.clear();
    cpost_write = capture_write;
  }
  ~stdout_capture() { cpost_write = saved; }
};

// ---------------------------------------------------------------------------
// Extensions.

TEST_F(Obex, ReplaceArgsTakesTheArgumentsOfTheEnclosingPatcher) {
  t_object *patcher = make_probe();
  t_atom args[3];
  atom_setlong(args, 1001);  // the instance number
  atom_setlong(args + 1, 10);
  atom_setsym(args + 2, gensym("hz"));
  // The patcher's arguments are held as an attribute. Its first atom answers "#0" and the
  // following ones "#1", "#2" and so on, so here they stand for 1001, 10 and hz.
  ASSERT_EQ(object_addattr(patcher, attribute_new_atoms("arguments", gensym("atom"), 0, 3, args)), QOR_ERR_NONE);
  t_object *x = make_probe();
  t_atom atoms[4];
  atom_setsym(atoms, gensym("#0"));
  atom_setsym(atoms + 1, gensym("#1"));
  atom_setsym(atoms + 2, gensym("#2-osc"));
  atom_setsym(atoms + 3, gensym("#5"));
  EXPECT_EQ(object_replaceargs(x, 4, atoms, '#', 1), QOR_ERR_GENERIC);  // no enclosing patcher yet
  EXPECT_EQ(atom_getsym(atoms), gensym("#0"));
  object_obex_store(x, gensym("#P"), patcher);
  EXPECT_EQ(object_replaceargs(x, 4, atoms, '#', 1), QOR_ERR_NONE);
  // A symbol that is nothing but the placeholder is replaced by the argument with its type, so
  // "#1" becomes the integer 10. Inside a longer symbol the text is substituted, and "#2-osc"
  // becomes the symbol "hz-osc".
  EXPECT_EQ(atom_getlong(atoms), 1001);
  EXPECT_EQ(atom_getlong(atoms + 1), 10);
  EXPECT_EQ(atom_getsym(atoms + 2), gensym("hz-osc"));
  EXPECT_EQ(atom_getsym(atoms + 3), gensym("#5"));  // missing, kept
  object_free(x);
  object_free(patcher);
}

TEST_F(Obex, LookupWithoutExtensionAnswersMinusOneAndClearsTheValue) {
  t_object *x = make_probe();
  // Starts out non-null so that the check below proves the lookup cleared it.
  t_object *value = x;
  EXPECT_EQ(object_obex_get(x), nullptr);
  EXPECT_EQ(object_obex_lookup(x, gensym("#P"), &value), QOR_ERR_GENERIC);
  EXPECT_EQ(value, nullptr);
  // The result pointer may be null when just the answer is of interest.
  EXPECT_EQ(object_obex_lookup(x, gensym("#P"), nullptr), QOR_ERR_GENERIC);
  value = x;
  EXPECT_EQ(object_obex_lookup(nullptr, gensym("#P"), &value), QOR_ERR_GENERIC);
  EXPECT_EQ(value, nullptr);
  object_free(x);
}

TEST_F(Obex, ExtensionIsKeptWhereTheClassSays) {
  const test_classes &c = classes();
  struct row {
    const char *label;
    t_class *cls;
    bool has_extension;
    bool in_container;
  } rows[] = {
      {"no offset: container in the first-inlet slot", c.probe, true, true},
      {"positive offset: pointer inside the instance", c.offset, true, false},
      {"small header: none", c.tiny, false, false},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.label);
    t_object *x = make(r.cls);
    t_object *value = nullptr;
    // Storing creates the extension when the class allows one. The object is its own value here,
    // which saves a second object.
    t_qor_err err = object_obex_store(x, gensym("obextest_key"), x);
    t_hashtab *ext = object_obex_get(x);
    if (!r.has_extension) {
      // With the small header both storing and enforcing fail, and no flag can be set either.
      EXPECT_EQ(err, QOR_ERR_GENERIC);
      EXPECT_EQ(ext, nullptr);
      EXPECT_EQ(object_obex_enforce(x), nullptr);
      EXPECT_EQ(object_obex_autostimulate_set(x, 1), QOR_ERR_GENERIC);
    } else {
      ASSERT_NE(ext, nullptr);
      EXPECT_EQ(object_class(ext), hashtab_class());
      EXPECT_EQ(ext->slotcount, 7);
      t_obex_record *rec = obex_record_get(ext);
      ASSERT_NE(rec, nullptr);
      EXPECT_EQ(rec->refcount, 1);
      // Unknown means that the notify method has not been looked up yet. That is different from
      // null, which stands for a class known to have none.
      EXPECT_EQ(rec->notify, OBEX_NOTIFY_UNKNOWN);
      EXPECT_EQ(object_obex_lookup(x, gensym("obextest_key"), &value), QOR_ERR_NONE);
      EXPECT_EQ(value, x);
      // Enforcing an extension that exists returns the same table and does not make another.
      EXPECT_EQ(object_obex_enforce(x), ext);
      if (r.in_container) {
        ASSERT_NE(x->o_inlet, nullptr);
        // Without an offset, the first-inlet slot holds a container that leads to the table and
        // back to its owner.
        t_obex_container *holder = (t_obex_container *)x->o_inlet;
        EXPECT_EQ(object_class(holder), obex_container_class());
        EXPECT_EQ(holder->owner, x);
        EXPECT_EQ(holder->obex, ext);
        EXPECT_EQ(object_obex_get_sneaky(x), ext);
      } else {
        EXPECT_EQ(x->o_inlet, nullptr);
        EXPECT_EQ(((offset_probe *)x)->obex, ext);
      }
      // The object's own value is not freed with the extension.
      object_obex_chuck(x, gensym("obextest_key"));
    }
    object_free(x);
  }
}

TEST_F(Obex, HotKeysLiveInTheRecordAndTheTable) {
  t_object *x = make_probe();
  t_object *patcher = make_probe(), *box = make_probe(), *sched = make_probe();
  t_hashtab *attrs = hashtab_new(0);
  t_object *time = make_probe();
  struct row {
    const char *key;
    t_object *value;
    // Tells whether the key also has an entry in the hash table. "#P", "#B" and "#S" are kept in
    // the record's fields alone, the other two in both places.
    bool in_table;
  } rows[] = {{"#P", patcher, false},          {"#B", box, false}, {"#S", sched, false},
              {"attributes", (t_object *)attrs, true}, {"time", time, true}};
  for (const row &r : rows) EXPECT_EQ(object_obex_store(x, gensym(r.key), r.value), QOR_ERR_NONE);
  t_obex_record *rec = object_obex_record(x);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->patcher, patcher);
  EXPECT_EQ(rec->box, box);
  EXPECT_EQ(rec->scheduler, sched);
  EXPECT_EQ(rec->attributes, attrs);
  EXPECT_EQ(rec->time, time);
  for (const row &r : rows) {
    SCOPED_TRACE(r.key);
    t_object *value = nullptr;
    EXPECT_EQ(object_obex_lookup(x, gensym(r.key), &value), QOR_ERR_NONE);
    EXPECT_EQ(value, r.value);
    // Looks in the table directly, past the record, and compares success with the expectation of
    // the row.
    EXPECT_EQ(hashtab_lookup(object_obex_get(x), gensym(r.key), &value) == QOR_ERR_NONE, r.in_table);
  }
  // Chucking a hot key leaves no stale copy in the record.
  EXPECT_EQ(object_obex_chuck(x, gensym("attributes")), QOR_ERR_NONE);
  // Set to a non-null object so that a stale copy in the record would be told apart from a cleared
  // result.
  t_object *value = x;
  object_obex_lookup(x, gensym("attributes"), &value);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(object_obex_chuck(x, gensym("#P")), QOR_ERR_NONE);
  object_obex_lookup(x, gensym("#P"), &value);
  EXPECT_EQ(value, nullptr);
  // Chucking removed the table's hold without freeing the value, so the attribute table is the
  // test's to free.
  object_free(attrs);
  // "#B", "#S" and "time" stay: the extension frees only what its table owns.
  object_obex_chuck(x, gensym("time"));
  object_free(x);
  EXPECT_TRUE(alive(box));
  EXPECT_TRUE(alive(sched));
  for (t_object *o : {patcher, box, sched, time}) object_free(o);
}

TEST_F(Obex, ExtensionFreeLeavesDumpoutPatcherAndBoxToTheirOwners) {
  t_object *x = make_probe();
  t_object *outlet = make_probe(), *owned = make_probe();
  // "dumpout" is a key whose value the table does not own, in contrast to the ordinary key on the
  // next line.
  object_obex_store(x, gensym("dumpout"), outlet);
  object_obex_store(x, gensym("obextest_owned"), owned);
  t_atom a;
  a.a_type = A_INT;
  a.a_w.w_long = 3;
  // Sends the selector to whatever is stored under "dumpout". Here that is a probe, whose
  // "anything" method records it.
  EXPECT_EQ(object_obex_dumpout(x, gensym("obextest_sel"), 1, &a), QOR_ERR_NONE);
  EXPECT_EQ(s_received, std::vector<std::string>{"obextest_sel"});
  object_free(x);
  EXPECT_TRUE(alive(outlet));
  EXPECT_FALSE(alive(owned));  // freed with the table that owned it
  // With no dumpout stored the call sends nothing and still reports success.
  EXPECT_EQ(object_obex_dumpout(outlet, gensym("obextest_sel"), 0, nullptr), QOR_ERR_NONE);
  object_free(outlet);
}

TEST_F(Obex, SettingASecondExtensionIntoAHeldContainerIsRefused) {
  t_object *x = make_probe();
  t_hashtab *first = object_obex_enforce(x);
  t_hashtab *second = obex_new();
  // The container already holds a table. The new one is refused and stays with the caller, who
  // frees it below.
  EXPECT_EQ(object_obex_set(x, second), QOR_ERR_GENERIC);
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "1:object_obex_set_sneaky: already existing outlet object hashtab for obextest_probe"});
  EXPECT_EQ(object_obex_get(x), first);
  obex_free(second);
  object_free(x);
}

TEST_F(Obex, FlagHelpersNeedARecord) {
  t_object *x = make_probe();
  // Both setters leave an object without a record alone: they neither fail loudly nor create an
  // extension, as the null check that follows shows.
  object_obex_registered_set(x, 1);
  object_obex_has_clients_set(x, 1);
  EXPECT_EQ(object_obex_get(x), nullptr);
  EXPECT_EQ(object_obex_registered_get(x), 0);
  // Unlike the two setters above, this one creates the extension it needs. The flags then hold
  // nothing but the self-attached bit, so the earlier calls were not remembered.
  EXPECT_EQ(object_obex_autostimulate_set(x, 1), QOR_ERR_NONE);
  EXPECT_EQ(flags_of(x), (t_qor_uint)OBEX_FLAG_SELFATTACHED);
  object_obex_autostimulate_set(x, 0);
  EXPECT_EQ(flags_of(x), 0u);
  object_free(x);
}

// ---------------------------------------------------------------------------
// Registration.

TEST_F(Obex, RegisteringUnderATakenName) {
  enum second_kind { same_class, other_class, same_object };
  enum outcome { first_one, none };
  struct row {
    const char *label;
    second_kind second;
    const char *second_namespace;
    outcome expect;
    // Expected number of holds on the first object, checked in both the registration and the
    // record. It is also the number of frees needed at the end of the row.
    t_qor_int reg_count_after;
    const char *console;
  } rows[] = {
      {"same class: the registered one is shared", same_class, "nobox", first_one, 2, nullptr},
      {"other class: refused", other_class, "nobox", none, 1, nullptr},
      {"same object again: counted twice", same_object, "nobox", first_one, 2, nullptr},
      {"same object in another namespace: refused", same_object, "obextest_ns", none, 1,
       "1:object_register: object already registered in nobox, cannot reregister in obextest_ns"},
  };
  int n = 0;
  for (const row &r : rows) {
    SCOPED_TRACE(r.label);
    // A fresh name for each row, "obextest_taken0" onwards, keeps the rows independent of one
    // another.
    t_symbol *name = sym("obextest_taken" + std::to_string(n++));
    t_object *first = make_probe();
    ASSERT_EQ(object_register(nobox(), name, first), first);
    // The second object is the first one again, or a new one of the same or the other class,
    // depending on the row.
    t_object *second = r.second == same_object ? first
                       : make(r.second == same_class ? classes().probe : classes().other);
    void *got = object_register(gensym(r.second_namespace), name, second);
    // The caller must go on with the returned pointer. It may be a different object from the one
    // passed in, or null when the name is refused.
    EXPECT_EQ(got, r.expect == first_one ? first : nullptr);
    EXPECT_EQ(object_findregistered(nobox(), name), first);
    EXPECT_EQ(reg_count(first), r.reg_count_after);
    EXPECT_EQ(ext_count(first), r.reg_count_after);
    if (r.console) EXPECT_EQ(lines(), std::vector<std::string>{r.console});
    if (second != first) {
      // The object passed stays with its owner, whole and unregistered.
      EXPECT_TRUE(alive(second));
      EXPECT_EQ(object_obex_registered_get(second), 0);
      t_symbol *own = sym(std::string(name->s_name) + "_own");
      // Registering the rejected object under a name of its own proves that the refusal left no
      // half-made registration on it.
      EXPECT_EQ(object_register(nobox(), own, second), second);
      EXPECT_EQ(object_findregistered(nobox(), own), second);
      object_free(second);
      EXPECT_EQ(object_findregistered(nobox(), own), nullptr);
    }
    // Every holder gives its hold back; the last one takes the name along.
    for (t_qor_int i = r.reg_count_after; i > 1; i--) {
      object_free(first);
      EXPECT_EQ(object_findregistered(nobox(), name), first);
    }
    object_free(first);
    EXPECT_EQ(object_findregistered(nobox(), name), nullptr);
  }
}

TEST_F(Obex, QuestionMarkUnregistersAndReturnsTheObject) {
  t_object *x = make_probe();
  t_symbol *name = gensym("obextest_question");
  object_register(nobox(), name, x);
  // The name "?" is a request to unregister. It is never entered as a name itself, and the object
  // is returned alive.
  EXPECT_EQ(object_register(nobox(), gensym("?"), x), x);
  EXPECT_EQ(object_findregistered(nobox(), name), nullptr);
  EXPECT_EQ(object_findregistered(nobox(), gensym("?")), nullptr);
  EXPECT_TRUE(alive(x));
  // A null object is refused without registering anything under the name.
  EXPECT_EQ(object_register(nobox(), name, nullptr), nullptr);
  object_free(x);
}

TEST_F(Obex, DefaultNameAndNamespace) {
  t_object *x = make_probe();
  // A null namespace stands for "nobox" and a null name for a newly made unique one.
  EXPECT_EQ(object_register(nullptr, nullptr, x), x);
  t_symbol *ns = nullptr, *name = nullptr;
  ASSERT_EQ(object_findregisteredbyptr(&ns, &name, x), QOR_ERR_NONE);
  EXPECT_EQ(ns, nobox());
  EXPECT_TRUE(symbol_is_unique(name));
  EXPECT_EQ(object_findregistered(nobox(), name), x);
  EXPECT_EQ(flags_of(x) & OBEX_FLAG_REGISTERED, (t_qor_uint)OBEX_FLAG_REGISTERED);
  // The call allocates the array of names, which the caller frees. Other registrations may be in
  // the namespace too, so the test searches for its own name.
  t_qor_int count = 0;
  t_symbol **names = nullptr;
  ASSERT_EQ(object_register_getnames(nobox(), &count, &names), QOR_ERR_NONE);
  EXPECT_NE(std::find(names, names + count, name), names + count);
  sysmem_freeptr(names);
  object_free(x);
  EXPECT_EQ(object_findregistered(nobox(), name), nullptr);
  EXPECT_EQ(object_findregisteredbyptr(&ns, &name, nullptr), QOR_ERR_GENERIC);
}

TEST_F(Obex, HoldersFreeingTheSharedObjectLeaveItUntilTheLast) {
  t_symbol *name = gensym("obextest_shared");
  t_object *a = make_probe(), *b = make_probe(), *client = make_probe();
  t_object *x = (t_object *)object_register(nobox(), name, a);
  // The name is taken by an object of the same class, so a comes back with a second hold and b is
  // left out.
  t_object *y = (t_object *)object_register(nobox(), name, b);
  ASSERT_EQ(x, a);
  ASSERT_EQ(y, a);
  object_free(b);  // b's owner drops the object it did not get registered
  ASSERT_EQ(object_attach(nobox(), name, client), a);
  // Drops anything logged while attaching, so the log below holds just what the two frees cause.
  clear_log();
  // First of two holds: the name stays and the client hears nothing.
  object_free(x);
  EXPECT_EQ(object_findregistered(nobox(), name), a);
  EXPECT_TRUE(log().empty());
  // Last hold: the client is told "free", still with the registered name as the sender's name, and
  // the object leaves the client's list of servers.
  object_free(y);
  EXPECT_EQ(object_findregistered(nobox(), name), nullptr);
  std::vector<notice> l = log();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].client, client);
  EXPECT_EQ(l[0].msg, gensym("free"));
  EXPECT_EQ(l[0].sender_name, name);
  EXPECT_EQ(l[0].data, nullptr);
  EXPECT_EQ(object_obex_record(client)->servercount, 0);
  object_free(client);
}

TEST_F(Obex, UnregisterAndFreeByOneHolderKeepsTheObjectForTheOther) {
  t_symbol *name = gensym("obextest_unregfree");
  t_object *a = make_probe(), *b = make_probe();
  t_object *held_a = (t_object *)object_register(nobox(), name, a);
  t_object *held_b = (t_object *)object_register(nobox(), name, b);
  ASSERT_EQ(held_b, a);
  object_free(b);
  // Gives back this holder's share of the registration. The generic error means here that the name
  // is still registered for somebody else.
  EXPECT_EQ(object_unregister(held_a), QOR_ERR_GENERIC);  // b's holder still has it
  // Following the unregister, this must not take a second hold from the registration, or the other
  // holder would lose the name.
  object_free(held_a);
  ASSERT_TRUE(alive(held_b));
  EXPECT_EQ(object_findregistered(nobox(), name), held_b);
  // With the last registration hold the name goes, but unregistering does not free the object,
  // which its holder still has to do.
  EXPECT_EQ(object_unregister(held_b), QOR_ERR_NONE);
  EXPECT_EQ(object_findregistered(nobox(), name), nullptr);
  EXPECT_TRUE(alive(held_b));
  object_free(held_b);
}

TEST_F(Obex, ReregisteringUnderAnotherName) {
  t_object *x = make_probe(), *client = make_probe();
  t_symbol *old_name = gensym("obextest_old"), *new_name = gensym("obextest_new");
  object_register(nobox(), old_name, x);
  object_attach(nobox(), old_name, client);
  clear_log();
  // With a single hold the object itself moves to the new name. Clients of the old name get
  // "free", although the object goes on living.
  EXPECT_EQ(object_register(nobox(), new_name, x), x);
  EXPECT_EQ(object_findregistered(nobox(), old_name), nullptr);
  EXPECT_EQ(object_findregistered(nobox(), new_name), x);
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].msg, gensym("free"));
  // The move must not add a hold; otherwise the one free below would leave the object registered.
  EXPECT_EQ(ext_count(x), 1);
  object_free(x);
  EXPECT_EQ(object_findregistered(nobox(), new_name), nullptr);
  object_free(client);
}

TEST_F(Obex, ReregisteringWhileOthersHoldTheOldNameRegistersACopy) {
  t_object *x = make_probe(), *other = make_probe();
  t_symbol *old_name = gensym("obextest_old2"), *new_name = gensym("obextest_new2");
  object_register(nobox(), old_name, x);
  ASSERT_EQ(object_register(nobox(), old_name, other), x);
  object_free(other);
  // Two holders share the old name, so x cannot be renamed under the other one. The class's
  // newcopy method supplies the object for the new name, and the caller's hold on the old
  // registration is given up: its count goes from 2 to 1.
  t_object *copy = (t_object *)object_register(nobox(), new_name, x);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, x);
  EXPECT_EQ(object_class(copy), classes().probe);
  EXPECT_EQ(object_findregistered(nobox(), old_name), x);
  EXPECT_EQ(object_findregistered(nobox(), new_name), copy);
  EXPECT_EQ(reg_count(x), 1);
  object_free(copy);
  // x still has two holders, so it takes two frees before the old name is gone.
  object_free(x);
  object_free(x);
  EXPECT_EQ(object_findregistered(nobox(), old_name), nullptr);
  EXPECT_EQ(object_findregistered(nobox(), new_name), nullptr);
}

TEST_F(Obex, RegisterUniqueFindsTheNextFreeIndex) {
  std::vector<t_object *> objects;
  struct row {
    const char *asked;
    const char *given;
  } rows[] = {
      {"obextest_u", "obextest_u"},
      {"obextest_u", "obextest_u[1]"},
      {"obextest_u", "obextest_u[2]"},
      {"obextest_u[1]", "obextest_u[3]"},
      {"obextest_u[9]", "obextest_u[9]"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.asked);
    t_object *x = make_probe();
    objects.push_back(x);
    t_symbol *name = object_register_unique(nobox(), gensym(r.asked), x);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->s_name, r.given);
    EXPECT_EQ(object_findregistered(nobox(), name), x);
  }
  // A null name is refused here, while object_register would make one up.
  EXPECT_EQ(object_register_unique(nobox(), nullptr, objects[0]), nullptr);
  for (t_object *x : objects) object_free(x);
}

TEST_F(Obex, RegisterUniqueKeepsLongNamesWithin255Characters) {
  // Longer than the limit, so room for the index has to come from shortening the base. The second
  // name must still differ from the first.
  std::string base(300, 'q');
  t_object *a = make_probe(), *b = make_probe();
  t_symbol *first = object_register_unique(nobox(), sym(base), a);
  t_symbol *second = object_register_unique(nobox(), sym(base), b);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_LE(strlen(second->s_name), 255u);
  EXPECT_EQ(object_findregistered(nobox(), second), b);
  object_free(a);
  object_free(b);
}

TEST_F(Obex, ObjectWithoutExtensionCanStillBeRegisteredAndTellItsClients) {
  t_object *x = make(classes().tiny), *client = make_probe();
  t_symbol *name = gensym("obextest_bare");
  {
    stdout_capture out;
    // Registration succeeds without an extension and writes a line to standard output about the
    // lack of one.
    EXPECT_EQ(object_register(nobox(), name, x), x);
    EXPECT_EQ(s_stdout, "trying to register object, but no obex pointer\n");
  }
  // The clients are kept by the registration and not by the object, so attaching works as usual.
  ASSERT_EQ(object_attach(nobox(), name, client), x);
  t_symbol *ns = nullptr, *found = nullptr;
  EXPECT_EQ(object_findregisteredbyptr(&ns, &found, x), QOR_ERR_NONE);
  EXPECT_EQ(found, name);
  clear_log();
  // With no record to consult, the notice finds its clients through the registration.
  object_notify(x, gensym("obextest_changed"), nullptr);
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].client, client);
  object_free(x);
  EXPECT_EQ(object_findregistered(nobox(), name), nullptr);
  EXPECT_EQ(object_obex_record(client)->servercount, 0);
  object_free(client);
}

TEST_F(Obex, WholeNamespacesGoWithTheirRegistrations) {
  t_symbol *ns = gensym("obextest_space");
  EXPECT_EQ(reg_object_namespace_lookup(gensym("obextest_nospace")), nullptr);
  EXPECT_EQ(reg_object_namespace_delete(gensym("obextest_nospace")), QOR_ERR_GENERIC);
  EXPECT_EQ(reg_object_namespace_chuck(gensym("obextest_nospace")), QOR_ERR_GENERIC);
  t_object *a = make_probe(), *b = make_probe(), *client = make_probe();
  object_register(ns, gensym("a"), a);
  object_register(ns, gensym("b"), b);
  object_attach(ns, gensym("a"), client);
  object_attach(ns, gensym("b"), client);
  EXPECT_NE(reg_object_namespace_lookup(ns), nullptr);
  // Removes both registrations at once but frees neither object. Their registered flags are
  // cleared, and the client, attached to both, is left with no servers.
  EXPECT_EQ(reg_object_namespace_delete(ns), QOR_ERR_NONE);
  EXPECT_EQ(reg_object_namespace_lookup(ns), nullptr);
  EXPECT_EQ(object_findregistered(ns, gensym("a")), nullptr);
  EXPECT_EQ(object_obex_registered_get(a), 0);
  EXPECT_EQ(reg_object_findbyptr(b), nullptr);
  EXPECT_EQ(object_obex_record(client)->servercount, 0);
  clear_log();
  // The object is still valid, but with the registration its clients are gone too, so nobody hears
  // this.
  object_notify(a, gensym("obextest_changed"), nullptr);
  EXPECT_TRUE(log().empty());
  for (t_object *o : {a, b, client}) object_free(o);
}

// A unique name goes back to the pool only when its registration is gone;
// other names never do. The pool hands names out once more than 10,000 wait,
// oldest first, so releasing 10,001 brings the first of them back.
void unique_names_return_once_unregistered() {
  // One more than the 10,000 that have to be waiting before a name is handed out again.
  constexpr int kReleased = 10001;
  t_symbol *ns = gensym("obextest_unique");
  std::vector<t_object *> objects;
  std::vector<t_symbol *> names;
  // The inclusive bound makes one object more than are released: index 0 stays registered, and 1
  // to 10,001 give their names back.
  for (int i = 0; i <= kReleased; i++) {
    t_object *x = make_probe();
    ASSERT_EQ(object_register(ns, nullptr, x), x);
    t_symbol *got_ns = nullptr, *name = nullptr;
    ASSERT_EQ(object_findregisteredbyptr(&got_ns, &name, x), QOR_ERR_NONE);
    ASSERT_TRUE(symbol_is_unique(name));
    objects.push_back(x);
    names.push_back(name);
  }
  t_object *held = objects[0];
  // Registering again under the same name adds a hold, so the first unregister below cannot end
  // the registration.
  ASSERT_EQ(object_register(ns, names[0], held), held);  // held twice
  t_object *plain = make_probe();
  t_symbol *plain_name = gensym("obextest_plainname");
  ASSERT_EQ(object_register(ns, plain_name, plain), plain);

  EXPECT_EQ(object_unregister(held), QOR_ERR_GENERIC);  // still registered: its name stays out
  EXPECT_EQ(object_unregister(plain), QOR_ERR_NONE);
  // Released in ascending order, which makes names[1] the oldest in the pool and the first to come
  // back.
  for (int i = 1; i <= kReleased; i++) ASSERT_EQ(object_unregister(objects[i]), QOR_ERR_NONE);

  // Skips the first four characters of the name and reads the rest as its number, to tell newly
  // made names from reused ones.
  long newest = std::stol(names.back()->s_name + 4);
  std::vector<t_symbol *> back;
  // Draws names until one numbered higher than the last of this test appears, meaning that the
  // pool has started to make new ones. The bound only keeps the loop finite if that does not
  // happen.
  for (int i = 0; i < 3 * kReleased; i++) {
    t_symbol *s = symbol_unique();
    if (symbol_is_unique(s) && std::stol(s->s_name + 4) > newest) break;
    // Keeps the names that this test has used and passes over those released by anything else.
    if (s == plain_name || std::find(names.begin(), names.end(), s) != names.end()) back.push_back(s);
  }
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(back[0], names[1]);
  // Neither the name that is still held nor the ordinary symbol may have entered the pool.
  EXPECT_EQ(std::find(back.begin(), back.end(), names[0]), back.end());
  EXPECT_EQ(std::find(back.begin(), back.end(), plain_name), back.end());
  EXPECT_EQ(object_findregistered(ns, names[0]), held);
  // This gives back the second hold, so unlike the first attempt it ends the registration.
  EXPECT_EQ(object_unregister(held), QOR_ERR_NONE);
  for (t_object *o : objects) object_free(o);
  object_free(plain);
}

TEST_F(Obex, UnregisteringReleasesUniqueNamesOnceTheRegistrationIsGone) {
  // The pool is program-wide and stays primed: the check runs in a child
  // process so later tests still get fresh names.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Failures recorded in the child do not reach the parent's results, so they are turned into the
  // exit code. _Exit leaves without running static destructors or exit handlers.
  EXPECT_EXIT(
      {
        unique_names_return_once_unregistered();
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The registration itself is guarded: threads racing for one name all get
// the same object, and their holds add up.
TEST_F(Obex, ThreadsRegisteringOneNameShareOneObject) {
  constexpr int kThreads = 8;
  t_symbol *name = gensym("obextest_race");
  // Each thread uses its own index in both vectors, so the elements need no lock.
  std::vector<t_object *> mine(kThreads), got(kThreads);
  for (auto &o : mine) o = make_probe();
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++)
    threads.emplace_back([&, i] {
      // A starting line: each thread spins until all eight have arrived, which makes the
      // registrations collide as closely as possible.
      ready++;
      while (ready.load() < kThreads) {
      }
      got[i] = (t_object *)object_register(nobox(), name, mine[i]);
    });
  for (auto &t : threads) t.join();
  t_object *winner = got[0];
  ASSERT_NE(winner, nullptr);
  for (t_object *g : got) EXPECT_EQ(g, winner);
  // One hold per thread, whether its own object won or it was given the winner.
  EXPECT_EQ(reg_count(winner), kThreads);
  EXPECT_EQ(ext_count(winner), kThreads);
  // The objects that lost the race were never registered and still belong to the test.
  for (t_object *o : mine)
    if (o != winner) object_free(o);
  threads.clear();
  // Eight frees at once, each returning one hold. The object must go exactly once, with the last
  // of them.
  for (int i = 0; i < kThreads; i++) threads.emplace_back([&] { object_free(winner); });
  for (auto &t : threads) t.join();
  EXPECT_EQ(object_findregistered(nobox(), name), nullptr);
}

// ---------------------------------------------------------------------------
// Attachment and notification.

TEST_F(Obex, AttachDetachAndWhoHearsANotice) {
  struct row {
    const char *label;
    int clients;
    int detached;  // the first ones detach again
    bool self;
    bool twice;  // every client attaches twice
    // The complete set of flags expected after attaching and detaching, compared for equality, so
    // an extra bit fails the row as well.
    t_qor_uint flags;
  } rows[] = {
      {"one client hears it", 1, 0, false, false, OBEX_FLAG_REGISTERED | OBEX_FLAG_HASCLIENTS},
      {"self-attached: its own notify, with its name", 0, 0, true, false,
       OBEX_FLAG_REGISTERED | OBEX_FLAG_SELFATTACHED},
      {"last client detached: nobody hears it", 1, 1, false, false, OBEX_FLAG_REGISTERED},
      {"two clients, one detached: the other hears it", 2, 1, false, false,
       OBEX_FLAG_REGISTERED | OBEX_FLAG_HASCLIENTS},
      {"attached twice: hears it once", 1, 0, false, true,
       OBEX_FLAG_REGISTERED | OBEX_FLAG_HASCLIENTS},
  };
  int n = 0;
  for (const row &r : rows) {
    SCOPED_TRACE(r.label);
    t_symbol *name = sym("obextest_attach" + std::to_string(n++));
    t_object *x = make_probe();
    object_register(nobox(), name, x);
    std::vector<t_object *> clients;
    for (int i = 0; i < r.clients; i++) {
      t_object *c = make_probe();
      clients.push_back(c);
      EXPECT_EQ(object_attach(nobox(), name, c), x);
      // A second attach of the same client is accepted and returns the object but must not cause a
      // second notice.
      if (r.twice) EXPECT_EQ(object_attach(nobox(), name, c), x);
    }
    for (int i = 0; i < r.detached; i++) EXPECT_EQ(object_detach(nobox(), name, clients[i]), QOR_ERR_NONE);
    // Attaching an object to itself sets its self-attached flag and not the one for having
    // clients.
    if (r.self) EXPECT_EQ(object_attach(nobox(), name, x), x);
    EXPECT_EQ(flags_of(x), r.flags);
    clear_log();
    // Its address serves as the data pointer, to prove that the pointer arrives unchanged.
    int data = 0;
    EXPECT_EQ(object_notify(x, gensym("obextest_changed"), &data), QOR_ERR_NONE);
    std::vector<void *> expected;
    if (r.self) expected.push_back(x);
    // Starts past the clients that detached again. With two clients and one detached, clients[1]
    // alone is expected.
    for (int i = r.detached; i < r.clients; i++) expected.push_back(clients[i]);
    std::vector<notice> l = log();
    ASSERT_EQ(l.size(), expected.size());
    for (size_t i = 0; i < l.size(); i++) {
      EXPECT_EQ(l[i].client, expected[i]);
      EXPECT_EQ(l[i].sender_name, name);
      EXPECT_EQ(l[i].msg, gensym("obextest_changed"));
      EXPECT_EQ(l[i].sender, x);
      EXPECT_EQ(l[i].data, &data);
    }
    if (r.self) {
      EXPECT_EQ(object_detach(nobox(), name, x), QOR_ERR_NONE);
      EXPECT_EQ(flags_of(x) & OBEX_FLAG_SELFATTACHED, 0u);
    }
    // The server goes first, so that the loop after it can check that its end also removed it from
    // each client's record.
    object_free(x);
    for (t_object *c : clients) {
      EXPECT_EQ(object_obex_record(c)->servercount, 0);
      object_free(c);
    }
  }
}

TEST_F(Obex, ServerListKeepsASingleServerDirectly) {
  t_object *client = make_probe();
  std::vector<t_object *> servers;
  for (int i = 0; i < 3; i++) {
    t_object *s = make_probe();
    servers.push_back(s);
    t_symbol *name = sym("obextest_server" + std::to_string(i));
    object_register(nobox(), name, s);
    object_attach(nobox(), name, client);
  }
  t_obex_record *r = object_obex_record(client);
  ASSERT_EQ(r->servercount, 3);
  // The cast is valid while there are several servers. With one left, the same field holds that
  // server itself, as checked below.
  EXPECT_EQ(linklist_getsize((t_linklist *)r->servers), 3);
  // Detaches the first and the last, so the middle one must be found and moved out of the list
  // into the field.
  EXPECT_EQ(object_detach_byptr(client, servers[0]), QOR_ERR_NONE);
  EXPECT_EQ(object_detach_byptr(client, servers[2]), QOR_ERR_NONE);
  EXPECT_EQ(r->servercount, 1);
  EXPECT_EQ(r->servers, servers[1]);
  // Two of the three are already detached; freeing servers[1] empties the field and brings the
  // count to 0.
  for (t_object *s : servers) object_free(s);
  EXPECT_EQ(r->servercount, 0);
  EXPECT_EQ(r->servers, nullptr);
  object_free(client);
}

TEST_F(Obex, AttachFailures) {
  t_object *x = make_probe(), *client = make_probe();
  t_symbol *name = gensym("obextest_nothing");
  EXPECT_EQ(object_attach(nobox(), name, client), nullptr);
  EXPECT_EQ(object_detach(nobox(), name, client), QOR_ERR_GENERIC);
  EXPECT_EQ(object_attach(nobox(), name, nullptr), nullptr);
  EXPECT_EQ(object_detach(nobox(), name, nullptr), QOR_ERR_GENERIC);
  // The client comes first and the server second. Neither is registered, and attaching by pointer
  // does not register the server on its own.
  EXPECT_EQ(object_attach_byptr(client, x), QOR_ERR_GENERIC);
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "1:object_attach_byptr: obextest_probe is not registered. trying to attach obextest_probe"});
  EXPECT_EQ(object_detach_byptr(client, x), QOR_ERR_GENERIC);
  object_register(nobox(), name, x);
  // The name exists now, but nobody has ever attached to it, so there is nothing to detach from.
  EXPECT_EQ(object_detach(nobox(), name, client), QOR_ERR_GENERIC);  // no client table yet
  object_free(x);
  object_free(client);
}

TEST_F(Obex, AttachByPointerRegistersWhenAsked) {
  t_object *x = make_probe(), *client = make_probe();
  // Registers the server in the given namespace under a made-up unique name before attaching.
  EXPECT_EQ(object_attach_byptr_register(client, x, gensym("obextest_byptr")), QOR_ERR_NONE);
  t_symbol *ns = nullptr, *name = nullptr;
  ASSERT_EQ(object_findregisteredbyptr(&ns, &name, x), QOR_ERR_NONE);
  EXPECT_EQ(ns, gensym("obextest_byptr"));
  EXPECT_TRUE(symbol_is_unique(name));
  clear_log();
  object_notify(x, gensym("obextest_changed"), nullptr);
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].client, client);
  EXPECT_EQ(object_detach_byptr(client, x), QOR_ERR_NONE);
  // Detaching left the registration in place, so the plain attach that needs one succeeds now.
  EXPECT_EQ(object_attach_byptr(client, x), QOR_ERR_NONE);
  object_free(x);
  object_free(client);
}

TEST_F(Obex, AClientFreedWhileAttachedIsDetached) {
  t_object *x = make_probe(), *client = make_probe();
  t_symbol *name = gensym("obextest_freedclient");
  object_register(nobox(), name, x);
  object_attach(nobox(), name, client);
  // Freeing the client removes it from the server as well; a later notice would otherwise go to a
  // dead object.
  object_free(client);
  EXPECT_EQ(flags_of(x) & OBEX_FLAG_HASCLIENTS, 0u);
  clear_log();
  object_notify(x, gensym("obextest_changed"), nullptr);
  EXPECT_TRUE(log().empty());
  object_free(x);
}

TEST_F(Obex, SelfAttachedObjectHearsItsOwnFree) {
  t_object *x = make_probe();
  // Works without a registration, so the "free" notice has no name to give and carries a null
  // sender name.
  object_obex_autostimulate_set(x, 1);
  clear_log();
  // The notice is delivered to the object itself while it is being freed.
  object_free(x);
  std::vector<notice> l = log();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].client, (void *)x);
  EXPECT_EQ(l[0].msg, gensym("free"));
  EXPECT_EQ(l[0].sender_name, nullptr);
}

TEST_F(Obex, NotifyMethodIsLookedUpOnceAndAbsentOnesAreSkipped) {
  t_object *x = make_probe(), *mute = make(classes().mute), *client = make_probe();
  t_symbol *name = gensym("obextest_cache");
  object_register(nobox(), name, x);
  object_attach(nobox(), name, mute);
  object_attach(nobox(), name, client);
  EXPECT_EQ(object_obex_record(client)->notify, OBEX_NOTIFY_UNKNOWN);
  clear_log();
  object_notify(x, gensym("obextest_changed"), nullptr);
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].client, client);
  // Null is the cached answer for a class without the method, so the object is skipped from then
  // on. The client's entry holds the method that was found.
  EXPECT_EQ(object_obex_record(mute)->notify, nullptr);
  EXPECT_EQ(object_obex_record(client)->notify, QOR_METHOD(probe_notify));
  // Reaches the one given client, still with the registered name as the sender's. The log grows
  // from one entry to two.
  EXPECT_EQ(object_notify_specific(x, gensym("obextest_one"), nullptr, client), QOR_ERR_NONE);
  ASSERT_EQ(log().size(), 2u);
  EXPECT_EQ(log()[1].msg, gensym("obextest_one"));
  EXPECT_EQ(log()[1].sender_name, name);
  for (t_object *o : {x, mute, client}) object_free(o);
}

TEST_F(Obex, NotifyRefusesBadObjects) {
  // A zeroed header lacks the magic number of a live object, which is how both calls recognise it
  // as unusable.
  t_object fake{};
  EXPECT_EQ(object_notify(nullptr, gensym("obextest_changed"), nullptr), QOR_ERR_GENERIC);
  EXPECT_EQ(object_notify(&fake, gensym("obextest_changed"), nullptr), QOR_ERR_GENERIC);
  EXPECT_EQ(object_notify_specific(&fake, gensym("obextest_changed"), nullptr, nullptr), QOR_ERR_GENERIC);
}

TEST_F(Obex, ObjectInABoxTellsTheBoxsClients) {
  struct row {
    const char *label;
    t_class *cls;
    bool forwarded;
  } rows[] = {
      {"box class: forwarded", classes().boxed, true},
      {"user-interface class: not forwarded", classes().boxed_ui, false},
      {"plain class: not forwarded", classes().probe, false},
  };
  t_object *box = make_probe(), *client = make_probe();
  t_symbol *name = gensym("obextest_box");
  object_register(nobox(), name, box);
  object_attach(nobox(), name, client);
  for (const row &r : rows) {
    SCOPED_TRACE(r.label);
    t_object *inner = make(r.cls);
    // The inner object is never registered itself; its link to the box is the only way for its
    // notice to reach the client.
    object_obex_store(inner, gensym("#B"), box);
    clear_log();
    int data = 0;
    object_notify(inner, gensym("obextest_changed"), &data);
    std::vector<notice> l = log();
    ASSERT_EQ(l.size(), r.forwarded ? 1u : 0u);
    if (r.forwarded) {
      EXPECT_EQ(l[0].client, client);
      // For the client the notice comes from the box, under the box's name, with the data passed
      // on untouched.
      EXPECT_EQ(l[0].sender, box);
      EXPECT_EQ(l[0].sender_name, name);
      EXPECT_EQ(l[0].data, &data);
    }
    // The box is not owned by the inner object and lives on for the next row.
    object_free(inner);
  }
  // A box holding itself does not loop.
  t_object *self = make(classes().boxed);
  object_obex_store(self, gensym("#B"), self);
  EXPECT_EQ(object_notify(self, gensym("obextest_changed"), nullptr), QOR_ERR_NONE);
  object_free(self);
  object_free(box);
  object_free(client);
}

TEST_F(Obex, ThreadsAttachingAndDetachingConcurrently) {
  constexpr int kThreads = 6, kRounds = 50;
  t_object *x = make_probe();
  t_symbol *name = gensym("obextest_busy");
  object_register(nobox(), name, x);
  std::vector<t_object *> clients(kThreads);
  for (auto &c : clients) c = make_probe();
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++)
    threads.emplace_back([&, i] {
      // Each thread attaches and detaches its own client, so what they contend for is the server's
      // client table and the notices going through it.
      for (int k = 0; k < kRounds; k++) {
        object_attach(nobox(), name, clients[i]);
        object_notify(x, gensym("obextest_changed"), nullptr);
        object_detach(nobox(), name, clients[i]);
      }
      // A final attach gives a known end state: six clients on the server and one server for each
      // client.
      object_attach(nobox(), name, clients[i]);
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(hashtab_getsize(reg_object_findbyptr(x)->clients), kThreads);
  for (t_object *c : clients) EXPECT_EQ(object_obex_record(c)->servercount, 1);
  object_free(x);
  for (t_object *c : clients) {
    EXPECT_EQ(object_obex_record(c)->servercount, 0);
    object_free(c);
  }
}

// ---------------------------------------------------------------------------
// Subscriptions.

TEST_F(Obex, SubscribingToANameBeforeAndAfterItIsRegistered) {
  struct row {
    const char *label;
    // Null and "?" both accept any class; another name must match the class of the registered
    // object.
    const char *filter;  // null: any class
    bool registered_first;
    bool attached;
  } rows[] = {
      {"subscribed first: attached at registration", nullptr, false, true},
      {"filter of the object's class", "obextest_probe", false, true},
      {"filter \"?\" takes any class", "?", false, true},
      {"filter of another class: not attached", "obextest_other", false, false},
      {"registered first: attached at once", nullptr, true, true},
      {"registered first, other class: not attached", "obextest_other", true, false},
  };
  int n = 0;
  for (const row &r : rows) {
    SCOPED_TRACE(r.label);
    t_symbol *name = sym("obextest_sub" + std::to_string(n++));
    t_symbol *filter = r.filter ? gensym(r.filter) : nullptr;
    t_object *x = make_probe(), *bystander = make_probe(), *client = make_probe();
    if (r.registered_first) {
      object_register(nobox(), name, x);
      // A client that was there first. It shows that "subscribe_attach" goes to the new subscriber
      // and is not broadcast.
      object_attach(nobox(), name, bystander);
    }
    clear_log();
    // Returns the object when the name is already registered and the filter fits. Otherwise it
    // returns null, and the subscription waits.
    void *answer = object_subscribe(nobox(), name, filter, client);
    if (!r.registered_first) {
      EXPECT_EQ(answer, nullptr);
      EXPECT_TRUE(log().empty());
      // With the subscription made earlier, this registration is what attaches the client and
      // sends the notice.
      EXPECT_EQ(object_register(nobox(), name, x), x);
    } else {
      EXPECT_EQ(answer, r.attached ? x : nullptr);
    }
    std::vector<notice> l = log();
    // Only the subscriber hears "subscribe_attach", from the object itself.
    ASSERT_EQ(l.size(), r.attached ? 1u : 0u);
    if (r.attached) {
      EXPECT_EQ(l[0].client, client);
      EXPECT_EQ(l[0].msg, gensym("subscribe_attach"));
      EXPECT_EQ(l[0].sender, x);
      EXPECT_EQ(l[0].data, x);
      EXPECT_EQ(l[0].sender_name, name);
    }
    // A client that was never attached may have no record, and then counts as having no servers.
    EXPECT_EQ(object_obex_record(client) ? object_obex_record(client)->servercount : 0, r.attached ? 1 : 0);
    // Takes the same namespace, name and filter as the subscription, and also detaches the client
    // from the object.
    EXPECT_EQ(object_unsubscribe(nobox(), name, filter, client), QOR_ERR_NONE);
    EXPECT_EQ(object_obex_record(client) ? object_obex_record(client)->servercount : 0, 0);
    for (t_object *o : {x, bystander, client}) object_free(o);
  }
}

TEST_F(Obex, SubscriptionOutlivesRegistrations) {
  t_symbol *name = gensym("obextest_lasting");
  t_object *client = make_probe();
  EXPECT_EQ(object_subscribe(nobox(), name, nullptr, client), nullptr);
  EXPECT_EQ(object_subscribe(nobox(), name, nullptr, client), nullptr);  // already subscribed
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    t_object *x = make_probe();
    clear_log();
    object_register(nobox(), name, x);
    // The second subscription was a duplicate: it must not bring a second notice.
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].msg, gensym("subscribe_attach"));
    // Ends the registration but not the subscription, so the next round attaches to a new object
    // under the same name.
    object_free(x);
    EXPECT_EQ(log().size(), 2u);  // and "free" when it goes
    EXPECT_EQ(object_obex_record(client)->servercount, 0);
  }
  EXPECT_EQ(object_unsubscribe(nobox(), name, nullptr, client), QOR_ERR_NONE);
  // The subscription is gone after the first call, so there is nothing left to remove.
  EXPECT_EQ(object_unsubscribe(nobox(), name, nullptr, client), QOR_ERR_GENERIC);
  t_object *x = make_probe();
  clear_log();
  object_register(nobox(), name, x);
  EXPECT_TRUE(log().empty());
  object_free(x);
  object_free(client);
}

TEST_F(Obex, SearchHelpers) {
  t_object *x = make_probe();
  t_symbol *name = gensym("obextest_helpers");
  object_register(nobox(), name, x);
  t_reg_object *reg = reg_object_findbyptr(x);
  ASSERT_NE(reg, nullptr);
  EXPECT_TRUE(reg_object_symcompare(reg, name));
  // Comparing with null answers false and does not fail, for names and objects alike.
  EXPECT_FALSE(reg_object_symcompare(reg, nullptr));
  EXPECT_TRUE(reg_object_obcompare(reg, x));
  EXPECT_FALSE(reg_object_obcompare(reg, nullptr));
  // A registration is an object itself, with a class that can be found by name in "nobox".
  EXPECT_EQ(object_class(reg), class_findbyname(nobox(), gensym("reg_object")));
  t_object *client = make_probe();
  object_attach(nobox(), name, client);
  // Filled in by hand and never entered in a list, so the detach helper is tested apart from
  // object_unsubscribe.
  t_reg_object_subscriber sub{};
  sub.ns = nobox();
  sub.name = name;
  sub.classname = gensym("obextest_other");
  sub.client = client;
  reg_object_subscriber_detach(&sub, reg);  // filter does not match: stays
  EXPECT_EQ(object_obex_record(client)->servercount, 1);
  sub.classname = gensym("obextest_probe");
  // Now the filter names the class of the registered object, so the client is detached.
  reg_object_subscriber_detach(&sub, reg);
  EXPECT_EQ(object_obex_record(client)->servercount, 0);
  object_free(x);
  object_free(client);
}

}  // namespace
