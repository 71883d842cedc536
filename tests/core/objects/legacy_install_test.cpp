// Old-style classes: external-style installs through setup, internal classes
// built on first use, nesting, aliases, and the small legacy entry points.
#include "core/objects/legacy_install.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/dispatch_fixture.h"

namespace {

using dispatch_test::console_lines;
using dispatch_test::Line;
using dispatch_test::M;

// Builds classes through the old install sequence and checks the message lists, flags and objects
// that come out. An install is opened by c_setup, or by obj_new and box_obj_new around a set-up
// function; setup or c_new then describes the class, the add calls append its methods in order,
// and closing the install fills in the class's list. s_util_qor_install points to the open install
// and must be null again afterwards. Classes outlast a single test, so statics keep them from
// being built twice, and events() gathers what their functions did.
class LegacyInstall : public dispatch_test::KernelTest {};

// Shared by all the tests here, so a test clears it before the steps it wants to compare.
std::vector<std::string> &events() {
  static std::vector<std::string> e;
  return e;
}

// ---- An external-style class -------------------------------------------------

struct foo {
  t_object ob;
  t_qor_int value;
};

// setup receives the address of this pointer. It stays null until the install succeeds, and
// foo_new depends on it.
t_messlist *s_foo_class = nullptr;

void *foo_new(t_qor_int n) {
  foo *x = (foo *)newobject(s_foo_class);
  if (x) x->value = n;
  events().push_back("new " + std::to_string(n));
  return x;
}
void foo_free(foo *x) { events().push_back("free " + std::to_string(x->value)); }
void foo_bang(foo *x) { events().push_back("bang " + std::to_string(x->value)); }
// Logs nothing itself; the new value shows in the next "bang" or "free" event.
void foo_int(foo *x, t_qor_int n) { x->value = n; }
// Logs ten times the value as a whole number, so 2.5 becomes "float 25" and no decimal formatting
// enters the comparison.
void foo_float(foo *x, double f) { events().push_back("float " + std::to_string((int)(f * 10))); }
void foo_in1(foo *x, t_qor_int n) { events().push_back("in1 " + std::to_string(n)); }
void foo_set(foo *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  events().push_back(std::string(s->s_name) + " " + std::to_string(ac));
}

// What the bundle's "main" does.
void foo_main() {
  // A_DEFINT makes the constructor's argument optional: an object made without one logs "new 0".
  // The closing 0 ends the list of argument types and must be there.
  setup(&s_foo_class, M(foo_new), M(foo_free), sizeof(foo), nullptr, A_DEFINT, 0);
  addbang(M(foo_bang));
  addint(M(foo_int));
  addfloat(M(foo_float));
  addinx(M(foo_in1), 1);
  addmess(M(foo_set), "set", A_GIMME, 0);
  alias("legacybar");
}

// Loads "legacyfoo.qvo" the way the external loader does: an install frame
// around main with a method entry that goes away afterwards.
t_qor_int load_foo() {
  // The static initializer runs the install once per process; later calls return the stored
  // result.
  static t_qor_int result = [] {
    t_messlist entry = {};
    c_setup(&entry, gensym("legacyfoo"), 7, gensym("legacyfoo.qvo"));
    foo_main();
    t_qor_int r = c_install(nullptr);
    // Overwriting the entry makes any later use of it fail plainly, since c_install must have
    // copied what the class needs, the constructor included.
    memset(&entry, 0xff, sizeof(entry));  // the loader frees it
    return r;
  }();
  return result;
}

TEST_F(LegacyInstall, ExternalStyleClassIsCreatedAndMessaged) {
  ASSERT_EQ(load_foo(), 1);
  EXPECT_EQ(s_util_qor_install, nullptr);
  ASSERT_NE(s_foo_class, nullptr);
  // The first record of the list carries the class pointer in m_sym, cast to a symbol pointer.
  // Walks over the methods therefore start at index 1 and stop at the null selector.
  t_class *c = (t_class *)s_foo_class[0].m_sym;
  EXPECT_EQ(class_findbyname(gensym("box"), gensym("legacyfoo")), c);
  EXPECT_EQ(c->c_flags & (QOR_CLASS_BOX | QOR_CLASS_NOATTRS), QOR_CLASS_BOX | QOR_CLASS_NOATTRS);
  EXPECT_EQ(class_getpath(c), 7);
  EXPECT_EQ(c->c_filename, gensym("legacyfoo"));
  // The list: class record, the entries in the order added, "sendbox", end.
  std::vector<std::string> selectors;
  for (t_messlist *m = s_foo_class + 1; m->m_sym; m++) selectors.push_back(m->m_sym->s_name);
  EXPECT_EQ(selectors, (std::vector<std::string>{"bang", "int", "float", "in1", "set", "sendbox"}));
  // Class record, six selectors and the closing entry make 8.
  EXPECT_EQ(c->c_messcount, 8);
  EXPECT_EQ(s_foo_class[1].m_type[0], 0);
  EXPECT_EQ(s_foo_class[2].m_type[0], A_INT);
  EXPECT_EQ(s_foo_class[3].m_type[0], A_FLOAT);

  events().clear();
  t_atom a;
  atom_setlong(&a, 5);
  t_object *x = (t_object *)object_new_typed(gensym("box"), gensym("legacyfoo"), 1, &a);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(object_classname(x), gensym("legacyfoo"));
  typedmess(x, gensym("bang"), 0, nullptr);
  t_atom args[2];
  atom_setlong(args, 9);
  typedmess(x, gensym("int"), 1, args);
  // The int message leaves no event, so this second bang proves that 9 was stored. The free event
  // at the end shows 9 as well.
  typedmess(x, gensym("bang"), 0, nullptr);
  atom_setfloat(args, 2.5f);
  typedmess(x, gensym("float"), 1, args);
  atom_setlong(args, 3);
  typedmess(x, gensym("in1"), 1, args);
  atom_setsym(args, gensym("a"));
  atom_setsym(args + 1, gensym("b"));
  typedmess(x, gensym("set"), 2, args);
  object_free(x);
  EXPECT_EQ(events(), (std::vector<std::string>{"new 5", "bang 5", "bang 9", "float 25", "in1 3",
                                                "set 2", "free 9"}));

  // The alias makes the same class under another name.
  events().clear();
  t_object *y = (t_object *)object_new_typed(gensym("box"), gensym("legacybar"), 0, nullptr);
  ASSERT_NE(y, nullptr);
  // The alias name has a class record of its own, flagged as an alias, but the object made through
  // it belongs to the original class.
  EXPECT_EQ(object_class(y), c);
  t_class *alias_class = class_findbyname(gensym("box"), gensym("legacybar"));
  ASSERT_NE(alias_class, nullptr);
  EXPECT_TRUE(alias_class->c_flags & QOR_CLASS_ALIAS);
  object_free(y);
  EXPECT_EQ(events(), (std::vector<std::string>{"new 0", "free 0"}));
  EXPECT_TRUE(console_lines().empty());
}

TEST_F(LegacyInstall, SetupFailuresInstallNothing) {
  struct failure {
    const char *name;
    bool frame;  // an install frame with a method entry
    bool menu;
    Line line;
  };
  static void *(*const menu)(void) = [] { return (void *)nullptr; };
  // Each row breaks one condition: the first passes a menu function to setup, the second opens the
  // frame without a method entry. Either way exactly one console line is expected.
  const failure cases[] = {
      {"legacyui", true, true, {1, "legacyui: old user interface objects not supported"}},
      {"legacynoentry", false, false, {3, "extern class install: no newmess defined"}},
  };
  for (const failure &f : cases) {
    SCOPED_TRACE(f.name);
    t_messlist entry = {};
    t_messlist *loc = nullptr;
    c_setup(f.frame ? &entry : nullptr, gensym(f.name), 3, gensym(f.name));
    setup(&loc, M(foo_new), nullptr, sizeof(foo), f.menu ? M(menu) : nullptr, 0);
    // Comes after the refused setup on purpose: an add call must then do nothing, and closing must
    // return 0, leave loc null and register no class.
    addbang(M(foo_bang));
    EXPECT_EQ(c_install(nullptr), 0);
    EXPECT_EQ(loc, nullptr);
    EXPECT_EQ(s_util_qor_install, nullptr);
    EXPECT_EQ(class_getifloaded(gensym("box"), gensym(f.name)), nullptr);
    EXPECT_EQ(console_lines(), (std::vector<Line>{f.line}));
  }
}

// ---- Internal classes ------------------------------------------------------

struct counter {
  t_object ob;
  t_qor_int n;
};

t_messlist *s_counter_class = nullptr;
int s_counter_setups = 0;

void counter_bang(counter *x) { x->n++; }
void counter_in(counter *x, t_qor_int n) { x->n = n; }
void counter_free(counter *x) { events().push_back("counter free " + std::to_string(x->n)); }

void counter_setup() {
  // Counts the runs, to show that obj_new calls the set-up function once however many objects it
  // makes.
  s_counter_setups++;
  c_new(gensym("legacycounter"), M(counter_free), sizeof(counter), 0, 0);
  addbang(M(counter_bang));
  addinx(M(counter_in), 12);  // out of range: "in1"
  addftx(M(counter_in), 9);
}

TEST_F(LegacyInstall, InternalClassIsBuiltOnFirstUseAndReused) {
  // HeaderAndRawFree builds this class too. The range message is printed while the class is built,
  // so it is expected only if that happens in this test.
  const bool first = s_counter_class == nullptr;
  counter *a = (counter *)obj_new(&s_counter_class, M(counter_setup));
  counter *b = (counter *)obj_new(&s_counter_class, M(counter_setup));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(s_counter_setups, 1);
  t_class *c = (t_class *)s_counter_class[0].m_sym;
  EXPECT_EQ(object_class(a), c);
  EXPECT_EQ(object_class(b), c);
  // Internal classes have no constructor on record, which is why making one by name further down
  // gives null.
  EXPECT_EQ(s_counter_class[0].m_fun, nullptr);
  // Record, bang, in1, ft9, end: no "sendbox" is added, because obj_new makes a class that is not
  // a box.
  EXPECT_EQ(s_counter_class[4].m_sym, nullptr);  // the closing entry
  EXPECT_EQ(s_counter_class[2].m_sym, gensym("in1"));
  EXPECT_EQ(s_counter_class[3].m_sym, gensym("ft9"));
  EXPECT_EQ(s_counter_class[3].m_type[0], A_FLOAT);
  EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("legacycounter")), c);
  EXPECT_FALSE(c->c_flags & QOR_CLASS_BOX);
  EXPECT_EQ(class_fastmess(c, gensym("sendbox")), nullptr);
  if (first) EXPECT_EQ(console_lines(), (std::vector<Line>{{0, "inlet method out of range"}}));

  typedmess(&a->ob, gensym("bang"), 0, nullptr);
  // This call passes its argument untyped, so the integer travels as a pointer-sized value;
  // typedmess takes atoms instead.
  object_method(&b->ob, gensym("in1"), (void *)4);
  EXPECT_EQ(a->n, 1);
  EXPECT_EQ(b->n, 4);
  // An object without a constructor cannot be made by name.
  EXPECT_EQ(object_new(gensym("nobox"), gensym("legacycounter")), nullptr);
  events().clear();
  // Two ways to free an object; both must run the class's free function.
  freeobject(&a->ob);
  obj_free(&b->ob);
  EXPECT_EQ(events(), (std::vector<std::string>{"counter free 1", "counter free 4"}));
}

t_messlist *s_boxed_class = nullptr;
t_messlist *s_inner_class = nullptr;
t_object *s_inner_made = nullptr;

void inner_setup() {
  // The fourth argument, 1 here, is what the test later finds as c_tiny.
  c_new(gensym("legacyinner"), nullptr, sizeof(t_object), 1, 0);
  addbang(M(counter_bang));
}

// The set-up of one class makes an instance of another, whose install opens
// and closes inside this one.
void boxed_setup() {
  c_new(gensym("legacyboxed"), nullptr, sizeof(counter), 0, 0);
  addint(M(counter_in));
  // Placed between two add calls: int must already belong to the outer class, and bang must go to
  // it again once the inner install has closed. A mix-up would show in the selector lists.
  s_inner_made = (t_object *)obj_new(&s_inner_class, M(inner_setup));
  addbang(M(counter_bang));
  class_noinlet(&s_boxed_class);
}

TEST_F(LegacyInstall, InstallsNestAndBoxClassesGetSendbox) {
  s_inner_made = nullptr;
  counter *x = (counter *)box_obj_new(&s_boxed_class, M(boxed_setup));
  ASSERT_NE(x, nullptr);
  // If the boxed class was built earlier in this process, its set-up does not run again and makes
  // no inner object, so one is made here.
  if (!s_inner_made) s_inner_made = (t_object *)obj_new(&s_inner_class, M(inner_setup));
  ASSERT_NE(s_inner_made, nullptr);
  t_class *outer = (t_class *)s_boxed_class[0].m_sym;
  t_class *inner = (t_class *)s_inner_class[0].m_sym;
  std::vector<t_symbol *> outer_sel, inner_sel;
  for (t_messlist *m = s_boxed_class + 1; m->m_sym; m++) outer_sel.push_back(m->m_sym);
  for (t_messlist *m = s_inner_class + 1; m->m_sym; m++) inner_sel.push_back(m->m_sym);
  EXPECT_EQ(outer_sel, (std::vector<t_symbol *>{gensym("int"), gensym("bang"), gensym("sendbox")}));
  EXPECT_EQ(inner_sel, (std::vector<t_symbol *>{gensym("bang")}));
  EXPECT_TRUE(outer->c_flags & QOR_CLASS_BOX);
  EXPECT_TRUE(outer->c_noinlet);
  EXPECT_TRUE(inner->c_tiny);
  EXPECT_EQ(class_findbyname(gensym("box"), gensym("legacyboxed")), outer);
  EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("legacyinner")), inner);
  EXPECT_EQ(s_util_qor_install, nullptr);
  freeobject(&x->ob);
  freeobject(s_inner_made);
}

// ---- Classes made with class_new while an install is open --------------------

void *modern_new() { return object_alloc(class_findbyname(gensym("box"), gensym("legacymodern"))); }

TEST_F(LegacyInstall, ClassNewInsideAnInstallGetsTheInstallsAliases) {
  // The install may run only once per process, while the checks after the block can be repeated.
  static bool done = false;
  if (!done) {
    done = true;
    t_messlist entry = {};
    c_setup(&entry, gensym("legacymodern"), 9, gensym("legacymodern.qvo"));
    // The path given to c_setup can be read only while the install is open; after c_install it is
    // 0 again.
    EXPECT_EQ(install_loadingpath(), 9);
    t_class *c = class_new("legacymodern", M(modern_new), nullptr, sizeof(t_object), nullptr, 0);
    class_register(gensym("box"), c);
    alias("legacymodern_alias");
    // Returns 1 although setup was never called: a class made by class_new inside the frame counts
    // as installed and receives the alias.
    EXPECT_EQ(c_install(nullptr), 1);
  }
  EXPECT_EQ(install_loadingpath(), 0);
  t_object *x = (t_object *)object_new(gensym("box"), gensym("legacymodern_alias"));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(object_classname(x), gensym("legacymodern"));
  object_free(x);
}

TEST_F(LegacyInstall, CheckAliasAddsTheFileNameWhenItDiffers) {
  struct row {
    const char *file, *cls;
    std::vector<std::string> aliases;
  };
  // The ending is dropped before the names are compared: "other.qvo" adds the alias "other", while
  // "same.qvo" equals its class name and adds none. A null file adds none either.
  const row rows[] = {
      {"same.qvo", "same", {}},
      {"other.qvo", "name", {"other"}},
      {"plain", "name", {"plain"}},
      {"name", "name", {}},
      {nullptr, "name", {}},
  };
  for (const row &r : rows) {
    // Opens an install with no class, just to give check_alias a place for its alias. The list has
    // to be read before c_install, which closes the frame and returns 0 as nothing was defined.
    c_setup(nullptr, nullptr, 0, nullptr);
    check_alias(r.file ? gensym(r.file) : nullptr, gensym(r.cls));
    std::vector<std::string> got;
    for (t_install_alias *a = s_util_qor_install->aliases; a; a = a->next) got.push_back(a->name->s_name);
    EXPECT_EQ(got, r.aliases) << (r.file ? r.file : "(null)");
    EXPECT_EQ(c_install(nullptr), 0);
  }
  EXPECT_EQ(s_util_qor_install, nullptr);
}

TEST_F(LegacyInstall, HeaderAndRawFree) {
  // Made and freed only to be sure that s_counter_class is filled, whichever test runs first.
  counter *probe = (counter *)obj_new(&s_counter_class, M(counter_setup));
  ASSERT_NE(probe, nullptr);
  freeobject(&probe->ob);
  counter *x = (counter *)sysmem_newptr(sizeof(counter));
  // Turns raw memory into an object by filling in magic, class and inlet pointer. The field n is
  // not part of the header and is set by hand below.
  obj_header(&x->ob, s_counter_class);
  EXPECT_EQ(x->ob.o_magic, QOR_OBJECT_MAGIC);
  EXPECT_EQ(x->ob.o_inlet, nullptr);
  EXPECT_EQ(object_class(x), (t_class *)s_counter_class[0].m_sym);
  x->n = 7;
  events().clear();
  freeraw(&x->ob, object_class(x));
  EXPECT_EQ(events(), (std::vector<std::string>{"counter free 7"}));
  EXPECT_EQ(newobject(nullptr), nullptr);
  EXPECT_EQ(c_newobject(nullptr), nullptr);
}

// ---- Legacy entry points ---------------------------------------------------

TEST_F(LegacyInstall, EventNumbersCountPerThreadKind) {
  // evnum_incr also clears this symbol's s_thing, which must happen before the local marker goes
  // out of scope.
  t_object marker = {};
  gensym("")->s_thing = &marker;
  t_qor_int main_before = evnum_get();
  evnum_incr();
  EXPECT_EQ(evnum_get(), main_before + 1);
  EXPECT_EQ(gensym("")->s_thing, nullptr);
  // The second thread counts on its own: two steps there, while the main count stays one above its
  // start. The results are read only after join, so no lock is needed.
  t_qor_int other_before = 0, other_after = 0;
  std::thread t([&] {
    other_before = evnum_get();
    evnum_incr();
    evnum_incr();
    other_after = evnum_get();
  });
  t.join();
  EXPECT_EQ(other_after, other_before + 2);
  EXPECT_EQ(evnum_get(), main_before + 1);
}

TEST_F(LegacyInstall, SmallEntryPoints) {
  EXPECT_EQ(qorversion(), 0x460);
  EXPECT_EQ(wind_noworrymove(3), 3);
  EXPECT_EQ(lockout_set(1), 0);
  EXPECT_EQ(callback_new(), nullptr);
  EXPECT_EQ(getexttime(), 0);
  EXPECT_EQ(clock_getextfmt(), 0);
  EXPECT_EQ(tempfile(), 0);
  SIOUXclrscr();
  exterror("%s failed with %d", "thing", 4);
  c_notyet();
  // exterror and c_notyet each print the heading first and then their own text, giving four lines
  // in call order.
  EXPECT_EQ(console_lines(), (std::vector<Line>{{0, "\xC2\xA5 external object error:"},
                                                {0, "thing failed with 4"},
                                                {0, "\xC2\xA5 external object error:"},
                                                {0, "function not yet implemented"}}));
}

}  // namespace
