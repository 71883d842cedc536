// Message dispatch: typed calls of every argument-type mix through the real
// dispatch path, conversions, argument errors, direct calls and look-up order.
#include <gtest/gtest.h>
#include "core/objects/dispatch.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/method_object.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/dispatch_fixture.h"
#include "patcher/jbox.h"

namespace dispatch_test {
namespace {

// ---- Probe methods of every argument-type mix --------------------------------

enum Kind { K_LONG, K_SYM, K_OBJ, K_FLOAT };

// What the last probe received.
struct Received {
  // Tests clear this record before a call that may be refused, so that false afterwards means no
  // probe ran, and not that an earlier probe's values were left over.
  bool called;
  t_object *self;
  int n;
  // These arrays share one index, the argument's position, not a count per kind. For a (long,
  // float) method the long is in word[0] and the float in real[1]; kind[i] says which of the two
  // holds the value.
  Kind kind[7];
  intptr_t word[7];
  double real[7];
};
// Shared by every probe and by wrapper_method, and overwritten whole on each call. A test must
// read it before it sends the next message.
Received g_rx;

// Overload resolution picks the recorder from the probe's declared parameter type, so kind[] shows
// what the method was compiled to receive and the value shows whether dispatch put it where that
// type is read.
void take(int i, t_qor_int v) { g_rx.kind[i] = K_LONG, g_rx.word[i] = v; }
void take(int i, t_symbol *v) { g_rx.kind[i] = K_SYM, g_rx.word[i] = (intptr_t)v; }
void take(int i, t_object *v) { g_rx.kind[i] = K_OBJ, g_rx.word[i] = (intptr_t)v; }
void take(int i, double v) { g_rx.kind[i] = K_FLOAT, g_rx.real[i] = v; }

// A result other than null, so that a probe that ran can be told from a refused call, which
// answers null.
void *const kProbeResult = (void *)(intptr_t)0x5151;

// Instantiated once for each parameter list. The parameters are real native ones, so a float
// passed as a word, or a word passed as a float, arrives as a wrong value and fails the
// comparison.
template <typename... A>
void *probe(t_object *x, A... a) {
  // Clearing first leaves the array slots of the other kind, and those past the last argument, at
  // zero.
  g_rx = {};
  g_rx.called = true;
  g_rx.self = x;
  // The comma fold below runs strictly left to right, so i++ gives each argument its own position.
  int i = 0;
  (take(i++, a), ...);
  g_rx.n = i;
  return kProbeResult;
}

// Argument i of an n-argument mix: a float where the mask has a bit, else
// one of long, symbol, object in turn.
constexpr Kind kind_of(int n, unsigned mask, int i) {
  // The cast relies on the order K_LONG, K_SYM, K_OBJ being 0, 1, 2. Adding n shifts the starting
  // kind with the length: three arguments with mask 0 give long, symbol, object, while mask 2
  // gives long, float, object.
  return (mask >> i) & 1 ? K_FLOAT : Kind((i + n) % 3);
}

// Left undefined on purpose of the lookup: a Kind without a specialization below stops the build
// in probe_of instead of producing a probe with the wrong parameter.
template <Kind K> struct KindType;
template <> struct KindType<K_LONG> { using type = t_qor_int; };
template <> struct KindType<K_SYM> { using type = t_symbol *; };
template <> struct KindType<K_OBJ> { using type = t_object *; };
template <> struct KindType<K_FLOAT> { using type = double; };

// One mix described twice: n and mask let run-time code work out the kinds, and fn is the probe
// compiled for the same two numbers. The two views agree because both go through kind_of.
struct Signature {
  int n;
  unsigned mask;
  method fn;
  // Counts the bits of the whole mask, so it is right only while the mask has no bit at or above
  // n.
  int floats() const { return __builtin_popcount(mask); }
  Kind kind(int i) const { return kind_of(n, mask, i); }
  // Unique per mix, since it spells both numbers: seven floats are "m7_127". It serves as the
  // selector when the method is added and again when the message is sent.
  std::string name() const { return "m" + std::to_string(n) + "_" + std::to_string(mask); }
};

template <int N, unsigned Mask, size_t... I>
method probe_of(std::index_sequence<I...>) {
  return M(&probe<typename KindType<kind_of(N, Mask, I)>::type...>);
}

// The sequence passed in must have exactly 2^N entries, since its values become the masks. Two
// arguments take make_index_sequence<4>, masks 0 to 3; a longer one would set bits that floats()
// counts but no argument uses.
template <int N, size_t... Mask>
void add_signatures(std::vector<Signature> &v, std::index_sequence<Mask...>) {
  (v.push_back({N, unsigned(Mask), probe_of<N, unsigned(Mask)>(std::make_index_sequence<N>{})}), ...);
}

// All 2 + 4 + ... + 128 mixes of one to seven arguments.
const std::vector<Signature> &signatures() {
  // Built on first use and kept for the whole run, so the references that the tests loop over stay
  // valid and the templates' table is filled once.
  static const std::vector<Signature> v = [] {
    std::vector<Signature> s;
    add_signatures<1>(s, std::make_index_sequence<2>{});
    add_signatures<2>(s, std::make_index_sequence<4>{});
    add_signatures<3>(s, std::make_index_sequence<8>{});
    add_signatures<4>(s, std::make_index_sequence<16>{});
    add_signatures<5>(s, std::make_index_sequence<32>{});
    add_signatures<6>(s, std::make_index_sequence<64>{});
    add_signatures<7>(s, std::make_index_sequence<128>{});
    return s;
  }();
  return v;
}

// Zero-filled records used just for their addresses: a probe stores the pointer and the tests
// compare it. One per argument position, so an object that arrives in the wrong place is noticed.
t_object g_targets[7];

// Gives 1000, -1037, 1074, -1111 and so on. The values differ by position, none equals the default
// 0, and the negative ones show a lost sign extension.
t_qor_int long_at(int i) { return (i % 2 ? -1 : 1) * (1000 + 37 * i); }
// Runs 0.25, 1.75, 3.25 up to 9.25 at position 6. Multiples of a quarter survive a trip through a
// 32-bit float unchanged, so the tests can compare with EXPECT_EQ.
double float_at(int i) { return 0.25 + i * 1.5; }  // exact in single precision
// Calling it again with the same i gives the same symbol pointer, which is what lets the sender
// and the checker each call it on their own.
t_symbol *sym_at(int i) { return gensym(("arg" + std::to_string(i)).c_str()); }

// Builds the atom whose type already matches the kind, so the mix tests exercise placement and not
// conversion. Conversions have their own test further down.
t_atom atom_for(Kind k, int i) {
  t_atom a;
  switch (k) {
    case K_LONG: atom_setlong(&a, long_at(i)); break;
    case K_FLOAT: atom_setfloat(&a, float_at(i)); break;
    case K_SYM: atom_setsym(&a, sym_at(i)); break;
    case K_OBJ: atom_setobj(&a, &g_targets[i]); break;
  }
  return a;
}

// Type codes of a signature: required, or optional where the kind has an
// optional form.
std::vector<int> type_codes(const Signature &s, bool optional) {
  std::vector<int> t;
  for (int i = 0; i < s.n; i++) {
    switch (s.kind(i)) {
      case K_LONG: t.push_back(optional ? A_DEFINT : A_INT); break;
      case K_FLOAT: t.push_back(optional ? A_DEFFLOAT : A_FLOAT); break;
      case K_SYM: t.push_back(optional ? A_DEFSYM : A_SYM); break;
      case K_OBJ: t.push_back(A_OBJ); break;
    }
  }
  // Padding to seven codes lets add_probe pass t[0] to t[6] whatever the length. The first zero
  // ends the list, so a two-argument method is declared by its two codes and the zeros behind them
  // have no effect.
  t.resize(7, 0);
  return t;
}

void add_probe(t_class *c, const Signature &s, bool optional) {
  std::vector<int> t = type_codes(s, optional);
  // The last 0 is needed for seven-argument methods, whose codes fill t completely and leave no
  // padding to end the list.
  class_addmethod(c, s.fn, s.name().c_str(), t[0], t[1], t[2], t[3], t[4], t[5], t[6], 0);
}

// Checks that the probe received `sent` arguments as sent and the rest as
// defaults.
void expect_received(const Signature &s, t_object *x, int sent) {
  SCOPED_TRACE(s.name());
  // A failed ASSERT leaves this helper but not the calling test, so the caller's loop goes on with
  // the next mix.
  ASSERT_TRUE(g_rx.called);
  EXPECT_EQ(g_rx.self, x);
  ASSERT_EQ(g_rx.n, s.n);
  for (int i = 0; i < s.n; i++) {
    SCOPED_TRACE(i);
    // Must hold before the value is looked at, because the kind decides whether word[i] or real[i]
    // carries it.
    ASSERT_EQ(g_rx.kind[i], s.kind(i));
    bool given = i < sent;
    switch (s.kind(i)) {
      case K_LONG: EXPECT_EQ(g_rx.word[i], given ? long_at(i) : 0); break;
      case K_FLOAT: EXPECT_EQ(g_rx.real[i], given ? float_at(i) : 0.0); break;
      case K_SYM: EXPECT_EQ((t_symbol *)g_rx.word[i], given ? sym_at(i) : ps_); break;
      // No default is expected here: objects have no optional code, so callers must send at least
      // up to the last object argument.
      case K_OBJ: EXPECT_EQ((t_object *)g_rx.word[i], &g_targets[i]); break;
    }
  }
}

// Runs the whole table of mixes through typedmess and object_method_typed, against one large
// registered class and against many classes of one method each.
class TypedDispatch : public KernelTest {
 protected:
  static t_class *make_class(const char *name, bool optional) {
    // Without a constructor or a destructor, instances are plain t_object records, and a test
    // makes them with object_alloc alone.
    t_class *c = class_new(name, nullptr, nullptr, sizeof(t_object), nullptr, 0);
    for (const Signature &s : signatures()) add_probe(c, s, optional);
    return c;
  }
  // A registered class of 254 methods, looked up through its method objects.
  static t_class *big() {
    // Shared by the tests and never freed; building it means adding 254 methods. The lambda
    // registers the class after its last method is in, so the lookup structures cover the whole
    // set.
    static t_class *c = [] {
      t_class *k = make_class("dispatch_all_mixes", false);
      class_register(gensym("nobox"), k);
      return k;
    }();
    return c;
  }
};

TEST_F(TypedDispatch, EveryMixOfUpToSevenArgumentsArrivesInPlace) {
  t_object *x = (t_object *)object_alloc(big());
  ASSERT_NE(x, nullptr);
  // Guards against a loop that silently skips too much. There are 254 mixes and one, seven floats,
  // is refused, which leaves 253.
  int reached = 0;
  for (const Signature &s : signatures()) {
    std::vector<t_atom> atoms;
    for (int i = 0; i < s.n; i++) atoms.push_back(atom_for(s.kind(i), i));
    // Needed for the refused mix: without it, called would still be true from the mix before.
    g_rx = {};
    void *r = typedmess(x, gensym(s.name().c_str()), s.n, atoms.data());
    // A float counts twice in this sum. Seven arguments with six floats give 13 and still fit;
    // seven floats give 14 and do not.
    if (s.n + s.floats() > 13) {  // seven floats: more words than a call carries
      EXPECT_FALSE(g_rx.called) << s.name();
      EXPECT_EQ(r, nullptr);
      continue;
    }
    EXPECT_EQ(r, kProbeResult) << s.name();
    expect_received(s, x, s.n);
    reached++;
  }
  EXPECT_EQ(reached, 253);
  // A single line for the whole loop also proves that the 253 delivered mixes printed nothing.
  EXPECT_EQ(console_lines(), (std::vector<Line>{{POST_KIND_ERROR, "message too long (\"m7_127\")"}}));
  object_free(x);
}

TEST_F(TypedDispatch, SmallUnregisteredClassesScanTheirMessageList) {
  // One class per mix: each list is short and the class has no method-object
  // table installed.
  for (const Signature &s : signatures()) {
    if (s.n + s.floats() > 13) continue;
    // The same class name serves for every mix, so each round has to free its class before the
    // next one starts.
    t_class *c = class_new("dispatch_one_mix", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    add_probe(c, s, false);
    t_object *x = (t_object *)object_alloc(c);
    std::vector<t_atom> atoms;
    for (int i = 0; i < s.n; i++) atoms.push_back(atom_for(s.kind(i), i));
    g_rx = {};
    EXPECT_EQ(typedmess(x, gensym(s.name().c_str()), s.n, atoms.data()), kProbeResult);
    expect_received(s, x, s.n);
    // The object goes first because it still refers to its class.
    object_free(x);
    class_free(c);
  }
}

TEST_F(TypedDispatch, OmittedOptionalArgumentsGetDefaults) {
  // Static, so it is built once and kept. The class is left unregistered, unlike the one from
  // big().
  static t_class *c = make_class("dispatch_all_mixes_optional", true);
  t_object *x = (t_object *)object_alloc(c);
  for (const Signature &s : signatures()) {
    if (s.n + s.floats() > 13) continue;
    // Send up to the last object argument (objects have no optional form).
    int sent = 0;
    for (int i = 0; i < s.n; i++)
      if (s.kind(i) == K_OBJ) sent = i + 1;
    std::vector<t_atom> atoms;
    for (int i = 0; i < sent; i++) atoms.push_back(atom_for(s.kind(i), i));
    g_rx = {};
    EXPECT_EQ(typedmess(x, gensym(s.name().c_str()), sent, atoms.data()), kProbeResult);
    expect_received(s, x, sent);
  }
  object_free(x);
}

TEST_F(TypedDispatch, ResultPathCallsTheSameMixes) {
  t_object *x = (t_object *)object_alloc(big());
  for (const Signature &s : signatures()) {
    if (s.n + s.floats() > 13) continue;
    std::vector<t_atom> atoms;
    for (int i = 0; i < s.n; i++) atoms.push_back(atom_for(s.kind(i), i));
    g_rx = {};
    t_atom rv;
    // A non-empty starting value makes the clearing visible; an atom that happened to be empty
    // already would prove nothing.
    atom_setlong(&rv, 99);
    // The return value is an error code, 0 for a delivered call. The pointer that the probe
    // returns does not come back through rv.
    EXPECT_EQ(object_method_typed(x, gensym(s.name().c_str()), s.n, atoms.data(), &rv), 0);
    EXPECT_EQ(rv.a_type, A_NOTHING);  // cleared
    expect_received(s, x, s.n);
  }
  object_free(x);
}

// ---- Gimme, gimmeback, no arguments ----------------------------------------

struct GimmeCall {
  t_object *x;
  t_symbol *s;
  long ac;
  // Kept as the bare pointer the method received, so that a test can check that the caller's own
  // array was handed on. It is valid only as long as that array lives.
  t_atom *av;
};
GimmeCall g_gimme;

void *gimme_method(t_object *x, t_symbol *s, long ac, t_atom *av) {
  g_gimme = {x, s, ac, av};
  // Differs from the 88 of anything_method, so the result alone tells which of the two answered.
  return (void *)(intptr_t)77;
}

// Squares its first atom into rv, or stores -1 when it gets none, in which case av is not touched.
// The fixed return 5 is neither 0 nor -1, so a caller that sees 5 has the method's own code and
// not the dispatcher's.
t_qor_err gimmeback_method(t_object *x, t_symbol *s, long ac, t_atom *av, t_atom *rv) {
  atom_setlong(rv, ac ? atom_getlong(av) * atom_getlong(av) : -1);
  return 5;
}

int g_bangs = 0;
void *bang_method(t_object *x) {
  g_bangs++;
  // Returning the receiver lets the tests on decorators and object boxes see which object finally
  // answered.
  return x;
}

// Each test gets a fresh instance of one shared class, which has one method per dispatch case
// under test. The probes' records are cleared with it, while g_bangs and the decorator globals are
// reset by the tests that use them.
class Dispatch : public KernelTest {
 protected:
  static t_class *cls() {
    static t_class *c = [] {
      t_class *k = class_new("dispatch_misc", nullptr, nullptr, sizeof(t_object), nullptr, 0);
      class_addmethod(k, M(gimme_method), "list", A_GIMME, 0);
      class_addmethod(k, M(gimmeback_method), "square", A_GIMMERET, 0);
      class_addmethod(k, M(bang_method), "bang", 0);
      class_addmethod(k, M(probe<t_qor_int>), "int", A_INT, 0);
      class_addmethod(k, M(probe<double>), "float", A_FLOAT, 0);
      class_addmethod(k, M(probe<t_symbol *>), "sym", A_SYM, 0);
      class_addmethod(k, M(probe<t_object *>), "obj", A_OBJ, 0);
      class_addmethod(k, M(probe<t_qor_int, double>), "longfloat", A_INT, A_FLOAT, 0);
      class_addmethod(k, M(probe<t_qor_int, t_symbol *>), "optls", A_DEFINT, A_DEFSYM, 0);
      // The probe takes a symbol and a long because the typed call with a result passes such a
      // method the selector first and the atom count second; these two parameters pick up exactly
      // those words.
      class_addmethod(k, M(probe<t_symbol *, t_qor_int>), "deferred", A_ONMAIN, 0);
      // Declared for direct calls alone: the typed paths refuse it, although the function behind
      // it could take a long.
      class_addmethod(k, M(probe<t_qor_int>), "direct", A_CANT, 0);
      // The largest load that fits: seven arguments plus six floats make 13 in the count used
      // above.
      class_addmethod(k, M(probe<double, double, double, double, double, double, t_qor_int>),
                      "sixfloatsandlong", A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT,
                      A_INT, 0);
      class_register(gensym("nobox"), k);
      return k;
    }();
    return c;
  }
  void SetUp() override {
    // The base fixture is set up before the first class or object is made.
    KernelTest::SetUp();
    x_ = (t_object *)object_alloc(cls());
    g_rx = {};
    g_gimme = {};
  }
  void TearDown() override {
    console_lines();  // lines name x_: take them while it lives
    object_free(x_);
  }
  std::string cname() const { return "dispatch_misc"; }
  t_object *x_;
};

TEST_F(Dispatch, GimmeGetsSelectorAndAtomsAsReceived) {
  t_atom av[3];
  atom_setlong(av, 1);
  atom_setsym(av + 1, gensym("two"));
  atom_setfloat(av + 2, 3.5);
  EXPECT_EQ(typedmess(x_, gensym("list"), 3, av), (void *)(intptr_t)77);
  EXPECT_EQ(g_gimme.x, x_);
  EXPECT_EQ(g_gimme.s, gensym("list"));
  EXPECT_EQ(g_gimme.ac, 3);
  // Equality of the pointers, not of the contents, shows that the atoms are handed over without a
  // copy.
  EXPECT_EQ(g_gimme.av, av);
  // A null array is fine with a count of zero, because the method then has no atom to read.
  EXPECT_EQ(typedmess(x_, gensym("list"), 0, nullptr), (void *)(intptr_t)77);
  EXPECT_EQ(g_gimme.ac, 0);
}

TEST_F(Dispatch, GimmebackAnswersThroughTheResultAtom) {
  t_atom av, rv;
  atom_setlong(&av, 7);
  EXPECT_EQ(object_method_typed(x_, gensym("square"), 1, &av, &rv), 5);
  EXPECT_EQ(atom_getlong(&rv), 49);
  // The method's own -1 lands in the atom while the call still returns 5. In the refused call
  // below, -1 is the return value itself.
  EXPECT_EQ(object_method_typed(x_, gensym("square"), 0, nullptr, &rv), 5);
  EXPECT_EQ(atom_getlong(&rv), -1);
  // Without a result atom the call is refused.
  EXPECT_EQ(object_method_typed(x_, gensym("square"), 1, &av, nullptr), -1);
}

TEST_F(Dispatch, TypedCallWithResultTreatsDeferredCodesAsGimmeAndRefusesCant) {
  t_atom av;
  atom_setlong(&av, 4);
  EXPECT_EQ(object_method_typed(x_, gensym("deferred"), 1, &av, nullptr), 0);
  // Checked straight after the return, so the method has to run within the call and not at some
  // later time.
  ASSERT_TRUE(g_rx.called);
  EXPECT_EQ((t_symbol *)g_rx.word[0], gensym("deferred"));  // selector in the first word
  EXPECT_EQ(g_rx.word[1], 1);                              // then the count
  g_rx = {};
  EXPECT_EQ(object_method_typed(x_, gensym("direct"), 1, &av, nullptr), -1);
  EXPECT_FALSE(g_rx.called);
}

TEST_F(Dispatch, TypedCallWithoutSelectorTakesItFromTheFirstAtom) {
  t_atom av[2];
  atom_setsym(av, gensym("int"));
  atom_setlong(av + 1, 12);
  EXPECT_EQ(object_method_typed(x_, nullptr, 2, av, nullptr), 0);
  // The symbol was used up as the selector, so "int" sees one argument, 12, and no extra one.
  EXPECT_EQ(g_rx.word[0], 12);
  // A first atom that is not a symbol makes the message "list".
  atom_setlong(av, 3);
  EXPECT_EQ(object_method_typed(x_, nullptr, 2, av, nullptr), 0);
  EXPECT_EQ(g_gimme.s, gensym("list"));
  // Here the first atom is data: both atoms, 3 and 12, belong to the list, and the count stays 2.
  EXPECT_EQ(g_gimme.ac, 2);
}

TEST_F(Dispatch, MethodWithoutArgumentsIgnoresNone) {
  g_bangs = 0;
  EXPECT_EQ(typedmess(x_, gensym("bang"), 0, nullptr), x_);
  EXPECT_EQ(g_bangs, 1);
  EXPECT_TRUE(console_lines().empty());
}

TEST_F(Dispatch, GimmeAfterOtherTypesGetsTheAtomsLeft) {
  t_class *c = class_new("dispatch_mixed_gimme", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  // The integer code uses up the first atom but does not become a parameter of the method.
  // gimme_method still gets object, selector, count and atoms, with the count down from 3 to 2 and
  // the pointer moved on by one.
  class_addmethod(c, M(gimme_method), "mixed", A_INT, A_GIMME, 0);
  t_object *x = (t_object *)object_alloc(c);
  t_atom av[3];
  for (int i = 0; i < 3; i++) atom_setlong(av + i, i);
  EXPECT_EQ(typedmess(x, gensym("mixed"), 3, av), (void *)(intptr_t)77);
  EXPECT_EQ(g_gimme.s, gensym("mixed"));
  EXPECT_EQ(g_gimme.ac, 2);
  EXPECT_EQ(g_gimme.av, av + 1);
  object_free(x);
  class_free(c);
}

TEST_F(Dispatch, TypedCallWithResultOnInvalidObject) {
  // A zero-filled record has no valid object header. The typed call with a result reports this as
  // a warning with -1, whereas typedmess reports a bad object at bug level.
  t_object empty = {};
  EXPECT_EQ(object_method_typed(&empty, gensym("bang"), 0, nullptr, nullptr), -1);
  EXPECT_EQ(console_lines(),
            (std::vector<Line>{{POST_KIND_WARNING, "method bang called on invalid object"}}));
}

// ---- Conversions -------------------------------------------------------------

TEST_F(Dispatch, AtomsConvertToTheDeclaredTypes) {
  struct Case {
    const char *selector;
    // The literal atom goes in under the method's declared type, and word or real states what
    // should come out; the field that does not match kind is left at 0 and is not compared.
    t_atom atom;
    Kind kind;
    intptr_t word;
    double real;
  };
  auto L = [](t_qor_int v) { t_atom a; atom_setlong(&a, v); return a; };
  auto F = [](double v) { t_atom a; atom_setfloat(&a, v); return a; };
  auto S = [](const char *v) { t_atom a; atom_setsym(&a, gensym(v)); return a; };
  // Floats become longs by cutting off the fraction towards zero, so 3.9 gives 3 and -3.9 gives
  // -3, not -4. A symbol such as "#1" becomes zero for a number, where an ordinary symbol would be
  // an error.
  const Case cases[] = {
      {"int", L(42), K_LONG, 42, 0},
      {"int", F(3.9), K_LONG, 3, 0},
      {"int", F(-3.9), K_LONG, -3, 0},
      {"int", S("#1"), K_LONG, 0, 0},
      {"float", F(2.5), K_FLOAT, 0, 2.5},
      {"float", L(-7), K_FLOAT, 0, -7.0},
      {"float", S("#2"), K_FLOAT, 0, 0.0},
      {"sym", S("hello"), K_SYM, (intptr_t)gensym("hello"), 0},
      {"obj", [] { t_atom a; atom_setobj(&a, &g_targets[3]); return a; }(), K_OBJ,
       (intptr_t)&g_targets[3], 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.selector);
    g_rx = {};
    // The table is const and typedmess takes a pointer to atoms it could write, so each case sends
    // a copy.
    t_atom a = c.atom;
    EXPECT_EQ(typedmess(x_, gensym(c.selector), 1, &a), kProbeResult);
    ASSERT_TRUE(g_rx.called);
    ASSERT_EQ(g_rx.n, 1);
    EXPECT_EQ(g_rx.kind[0], c.kind);
    if (c.kind == K_FLOAT)
      EXPECT_EQ(g_rx.real[0], c.real);
    else
      EXPECT_EQ(g_rx.word[0], c.word);
  }
  EXPECT_TRUE(console_lines().empty());
}

TEST_F(Dispatch, PoundArgumentsAreZeroForLongAndFloat) {
  t_atom av[2];
  atom_setsym(av, gensym("#1"));
  atom_setsym(av + 1, gensym("#1"));
  EXPECT_EQ(typedmess(x_, gensym("longfloat"), 2, av), kProbeResult);
  EXPECT_EQ(g_rx.word[0], 0);
  // Index 1, since real[] is indexed by argument position and the float comes second.
  EXPECT_EQ(g_rx.real[1], 0.0);
}

TEST_F(Dispatch, SymbolStandsForTheObjectBoundToIt) {
  t_object *target = (t_object *)object_alloc(cls());
  t_symbol *name = gensym("dispatch_bound_target");
  // Binding an object to the symbol is what makes the symbol usable where an object is expected.
  name->s_thing = target;
  t_atom a;
  atom_setsym(&a, name);
  EXPECT_EQ(typedmess(x_, gensym("obj"), 1, &a), kProbeResult);
  EXPECT_EQ((t_object *)g_rx.word[0], target);
  // Unbound before the object is freed, since the symbol outlives the test and would otherwise
  // keep pointing at freed memory.
  name->s_thing = nullptr;
  object_free(target);
}

TEST_F(Dispatch, OptionalArgumentsDefaultWhenMissing) {
  EXPECT_EQ(typedmess(x_, gensym("optls"), 0, nullptr), kProbeResult);
  EXPECT_EQ(g_rx.word[0], 0);
  EXPECT_EQ((t_symbol *)g_rx.word[1], ps_);
}

TEST_F(Dispatch, SixFloatsAndALongFitInOneCall) {
  t_atom av[7];
  // Each float differs (0.5 to 5.5), so two that changed places would be caught.
  for (int i = 0; i < 6; i++) atom_setfloat(av + i, i + 0.5);
  atom_setlong(av + 6, 9);
  EXPECT_EQ(typedmess(x_, gensym("sixfloatsandlong"), 7, av), kProbeResult);
  for (int i = 0; i < 6; i++) EXPECT_EQ(g_rx.real[i], i + 0.5);
  // The long is the seventh argument but the only one that travels as an integer, so this catches
  // a count that mixes up the two kinds.
  EXPECT_EQ(g_rx.word[6], 9);
}

// ---- Argument errors ---------------------------------------------------------

TEST_F(Dispatch, BadArgumentsAreRefusedWithTheirLine) {
  // Cleared memory that is not an object: a symbol bound to it has a target, but the target lacks
  // a valid header. That sets the "garbage object" case apart from the unbound symbol.
  t_object *garbage = (t_object *)sysmem_newptrclear(sizeof(t_object));
  gensym("dispatch_garbage")->s_thing = garbage;
  gensym("dispatch_unbound")->s_thing = nullptr;
  struct Case {
    const char *selector;
    std::vector<t_atom> atoms;
    Line line;
  };
  auto L = [](t_qor_int v) { t_atom a; atom_setlong(&a, v); return a; };
  auto S = [](const char *v) { t_atom a; atom_setsym(&a, gensym(v)); return a; };
  const std::string c = cname();
  // Level and text are compared exactly, and they differ by type: "float" and "sym" errors carry
  // the class name and go out as plain posts, "int" and "obj" errors do neither. For "direct" the
  // missing argument is found before the type code is judged.
  const Case cases[] = {
      {"int", {S("five")}, {POST_KIND_ERROR, "bad arguments for message \"int\""}},
      {"float", {S("five")}, {POST_KIND_POST, c + ": bad arguments for message \"float\""}},
      {"sym", {L(5)}, {POST_KIND_POST, c + ": bad arguments for message \"sym\""}},
      {"obj", {L(5)}, {POST_KIND_ERROR, "bad arguments for message \"obj\""}},
      {"obj", {S("dispatch_unbound")}, {POST_KIND_ERROR, "dispatch_unbound: no such object"}},
      {"obj", {S("dispatch_garbage")}, {POST_KIND_BUG, "dispatch_garbage: garbage object"}},
      {"int", {}, {POST_KIND_ERROR, "missing arguments for message \"int\""}},
      {"longfloat", {L(1)}, {POST_KIND_ERROR, "missing arguments for message \"longfloat\""}},
      {"direct", {L(1)}, {POST_KIND_BUG, "unknown message argument type"}},
      {"direct", {}, {POST_KIND_ERROR, "missing arguments for message \"direct\""}},
      {"nosuchselector", {}, {POST_KIND_ERROR, "doesn't understand \"nosuchselector\""}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.line.text);
    g_rx = {};
    std::vector<t_atom> atoms = k.atoms;
    EXPECT_EQ(typedmess(x_, gensym(k.selector), (t_qor_int)atoms.size(), atoms.data()), nullptr);
    EXPECT_FALSE(g_rx.called);
    // Reading the console also empties it, so each case sees just its own line.
    EXPECT_EQ(console_lines(), (std::vector<Line>{k.line}));
  }
  // The binding goes before the memory does. The block came from sysmem_newptrclear and is no
  // object, so it is released with sysmem_freeptr and not object_free.
  gensym("dispatch_garbage")->s_thing = nullptr;
  sysmem_freeptr(garbage);
}

TEST_F(Dispatch, ExtraArgumentsAreDroppedWithAWarning) {
  t_atom av[3];
  atom_setlong(av, 8);
  atom_setlong(av + 1, 9);
  atom_setlong(av + 2, 10);
  // Unlike missing arguments, extra ones do not stop the call: the first atom, 8, is delivered and
  // 9 and 10 are left out.
  EXPECT_EQ(typedmess(x_, gensym("int"), 3, av), kProbeResult);
  EXPECT_EQ(g_rx.n, 1);
  EXPECT_EQ(g_rx.word[0], 8);
  EXPECT_EQ(console_lines(),
            (std::vector<Line>{{POST_KIND_WARNING, cname() + ": extra arguments for message \"int\""}}));
}

// The step past the six floats and a long that fit: seven arguments plus seven floats make 14. The
// refusal comes before the method is entered and leaves one error line.
TEST_F(Dispatch, SevenFloatsAreTooLongForOneMessage) {
  t_class *c = class_new("dispatch_sevenfloats", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(c, M(probe<double, double, double, double, double, double, double>), "seven",
                  A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT, 0);
  t_object *x = (t_object *)object_alloc(c);
  t_atom av[7];
  for (t_atom &a : av) atom_setfloat(&a, 1.0);
  EXPECT_EQ(typedmess(x, gensym("seven"), 7, av), nullptr);
  EXPECT_FALSE(g_rx.called);
  EXPECT_EQ(console_lines(), (std::vector<Line>{{POST_KIND_ERROR, "message too long (\"seven\")"}}));
  object_free(x);
  class_free(c);
}

// ---- Look-up order -----------------------------------------------------------

void *anything_method(t_object *x, t_symbol *s, long ac, t_atom *av) {
  // Writes to the same record as gimme_method. The selector it stores is the one that was sent,
  // not "anything".
  g_gimme = {x, s, ac, av};
  return (void *)(intptr_t)88;
}

void *wrapper_method(t_object *x, t_qor_int v) {
  g_rx = {};
  g_rx.called = true;
  // The factor ten marks the route: a 4 sent through the wrapper is recorded as 40, through the
  // method itself as 4.
  g_rx.word[0] = v * 10;
  return nullptr;
}

TEST_F(Dispatch, AnythingCatchesUnknownSelectorsUnlessOutletFlagged) {
  t_class *c = class_new("dispatch_anything", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(c, M(anything_method), "anything", A_GIMME, 0);
  t_object *x = (t_object *)object_alloc(c);
  EXPECT_EQ(typedmess(x, gensym("whatever"), 0, nullptr), (void *)(intptr_t)88);
  EXPECT_EQ(g_gimme.s, gensym("whatever"));
  // The last argument marks a message from an outlet. With it set, the "anything" method is passed
  // over and the lookup ends with the error line instead.
  EXPECT_EQ(typedmess_lookup(x, gensym("whatever"), 1), nullptr);
  EXPECT_EQ(console_lines(), (std::vector<Line>{{POST_KIND_ERROR, "doesn't understand \"whatever\""}}));
  object_free(x);
  class_free(c);
}

TEST_F(Dispatch, DirectOnlyMethodUsesItsTypedWrapperForMessages) {
  t_class *c = class_new("dispatch_wrapped", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(c, M(probe<t_qor_int>), "value", A_CANT, 0);
  // Method and wrapper share the name "value" and do not replace each other: typed messages take
  // the wrapper's A_INT, direct calls take the A_CANT entry.
  class_addtypedwrapper(c, M(wrapper_method), "value", A_INT, 0);
  t_object *x = (t_object *)object_alloc(c);
  t_atom a;
  atom_setlong(&a, 4);
  typedmess(x, gensym("value"), 1, &a);
  EXPECT_EQ(g_rx.word[0], 40);
  // The direct call still reaches the method itself.
  object_method(x, gensym("value"), (void *)(intptr_t)4);
  EXPECT_EQ(g_rx.word[0], 4);
  object_free(x);
  class_free(c);
}

TEST_F(Dispatch, CorruptObjectsAreReportedAtBugLevel) {
  // A copy of a working object with just the mark changed, so the refusal can come from nothing
  // else. It lives on the stack and must not be passed to object_free.
  t_object fake = *x_;
  fake.o_magic = 0;
  EXPECT_EQ(typedmess(&fake, gensym("int"), 0, nullptr), nullptr);
  EXPECT_EQ(typedmess(nullptr, gensym("int"), 0, nullptr), nullptr);
  method nothing = getfn(&fake, gensym("int"));
  // getfn answers with a function even for a corrupt object, so a caller that calls the result
  // without a check gets null back and does not jump to address zero.
  ASSERT_NE(nothing, nullptr);
  EXPECT_EQ(dispatch_call(nothing, (void *)nullptr), nullptr);
  EXPECT_NE(egetfn(&fake, gensym("int")), nullptr);
  EXPECT_NE(zgetfn(&fake, gensym("int")), nullptr);
  EXPECT_EQ(console_lines(), (std::vector<Line>{{POST_KIND_BUG, "typedmess: int: corrupt object"},
                                                {POST_KIND_BUG, "typedmess: int: corrupt object"},
                                                {POST_KIND_BUG, "getfn (int): corrupt object"},
                                                {POST_KIND_BUG, "egetfn (int): corrupt object"},
                                                {POST_KIND_BUG, "zgetfn (int): corrupt object"}}));
}

// Three answers to a missing method: zgetfn gives null in silence, egetfn gives a callable that
// returns null in silence, and getfn gives a callable and prints the error. A caller of zgetfn
// therefore has to test the result.
TEST_F(Dispatch, GetfnFamilyOnMissingMethods) {
  EXPECT_EQ(zgetfn(x_, gensym("nosuch")), nullptr);
  EXPECT_TRUE(console_lines().empty());
  method e = egetfn(x_, gensym("nosuch"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(dispatch_call(e, (void *)nullptr), nullptr);
  EXPECT_TRUE(console_lines().empty());
  EXPECT_NE(getfn(x_, gensym("nosuch")), nullptr);
  EXPECT_EQ(console_lines(), (std::vector<Line>{{POST_KIND_ERROR, "doesn't understand \"nosuch\""}}));
  EXPECT_EQ(zgetfn(x_, gensym("bang")), M(bang_method));
  // getml gives the method's list entry, not the function, and gives null when the class has no
  // such method.
  EXPECT_EQ(getml(x_, gensym("bang"))->m_fun, M(bang_method));
  EXPECT_EQ(getml(x_, gensym("nosuch")), nullptr);
}

// ---- Attribute messages ----------------------------------------------------

struct levelled {
  // Must stay the first member: the object system handles a levelled through a pointer to its
  // t_object.
  t_object ob;
  t_qor_int level;
  t_qor_int fixed;
};

class AttributeDispatch : public KernelTest {
 protected:
  static t_class *cls() {
    static t_class *c = [] {
      t_class *k = class_new("dispatch_levelled", nullptr, nullptr, sizeof(levelled), nullptr, 0);
      class_addattr(k, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr,
                                       offsetof(levelled, level)));
      // Refuses being set by users, so a message named "fixed" has to find some other receiver.
      class_addattr(k, attr_offset_new("fixed", gensym("long"), QOR_ATTR_NOUSERSET, nullptr,
                                       nullptr, offsetof(levelled, fixed)));
      // Catches what attribute handling lets through; a selector recorded in g_gimme means the
      // message was not taken as an attribute.
      class_addmethod(k, M(anything_method), "anything", A_GIMME, 0);
      class_register(gensym("nobox"), k);
      return k;
    }();
    return c;
  }
  void SetUp() override {
    KernelTest::SetUp();
    x_ = (levelled *)object_alloc(cls());
    g_gimme = {};
  }
  void TearDown() override {
    console_lines();
    object_free(x_);
  }
  levelled *x_;
};

TEST_F(AttributeDispatch, MessageNamedForAnAttributeSetsIt) {
  t_atom a;
  atom_setlong(&a, 12);
  // The class has no method called "level", so the attribute is the only thing that can account
  // for the changed field. Its place in the search is before "anything".
  typedmess(&x_->ob, gensym("level"), 1, &a);
  EXPECT_EQ(x_->level, 12);
  EXPECT_EQ(g_gimme.s, nullptr);  // not passed to "anything"
}

TEST_F(AttributeDispatch, AttributeThatRefusesUsersFallsToAnythingEvenFromOutlets) {
  t_atom a;
  atom_setlong(&a, 3);
  // The outlet flag is set, yet "fixed" finds the "anything" entry because the name belongs to an
  // attribute. The next lookup, for a name that is neither method nor attribute, gives null under
  // the same flag.
  t_messlist *m = typedmess_lookup(&x_->ob, gensym("fixed"), 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->m_fun, M(anything_method));
  EXPECT_EQ(typedmess_lookup(&x_->ob, gensym("nosuch"), 1), nullptr);
  typedmess(&x_->ob, gensym("fixed"), 1, &a);
  // Still the zero from allocation: the message was passed on and the value was not written.
  EXPECT_EQ(x_->fixed, 0);
  EXPECT_EQ(g_gimme.s, gensym("fixed"));
}

TEST_F(AttributeDispatch, DirectCallsReachGetterAndSetterAfterClassMethods) {
  for (t_qor_int level : {8, 9}) {  // the second time the class's miss is cached
    t_atom a;
    atom_setlong(&a, level);
    // A direct call to a setter passes the atom count as a word and then the atoms' address, here
    // one atom.
    object_method(&x_->ob, gensym("level"), (void *)1, &a);
    EXPECT_EQ(x_->level, level);
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    // The getter is reached under "get" plus the attribute's name and fills in both variables.
    // With av null on entry it allocates the atoms, which the caller then has to free.
    object_method(&x_->ob, gensym("getlevel"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getlong(av), level);
    sysmem_freeptr(av);
  }
  EXPECT_NE(object_getmethod(&x_->ob, gensym("level")), M(method_false));
  EXPECT_EQ(object_attr_getlong(&x_->ob, gensym("level")), 9);
}

TEST_F(AttributeDispatch, ClassWithoutAttributeMessagesIgnoresAttributeNames) {
  static t_class *mute = [] {
    t_class *k = class_new("dispatch_levelled_mute", nullptr, nullptr, sizeof(levelled), nullptr, 0);
    class_addattr(k, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, offsetof(levelled, level)));
    // Set before the class is registered. It turns off messages named after attributes, while the
    // attribute itself stays readable, as object_attr_getlong shows further down.
    k->c_flags |= QOR_CLASS_NOATTRS;
    class_register(gensym("nobox"), k);
    return k;
  }();
  levelled *y = (levelled *)object_alloc(mute);
  t_atom a;
  atom_setlong(&a, 4);
  EXPECT_EQ(object_method(&y->ob, gensym("level"), (void *)1, &a), nullptr);
  typedmess(&y->ob, gensym("level"), 1, &a);
  // Neither the direct call nor the message wrote the 4, so the field keeps its zero from
  // allocation.
  EXPECT_EQ(y->level, 0);
  EXPECT_EQ(object_attr_getlong(&y->ob, gensym("level")), 0);
  object_free(y);
}

// ---- Direct calls ------------------------------------------------------------

// An old-style object box: a box record of a class named "newobj" made by
// the legacy installer (no obex tag), holding an object.
void *oldbox_only(t_object *x) { return (void *)(intptr_t)77; }

t_class *oldbox_class() {
  static t_class *c = [] {
    // The name and the record size both matter: the tests store the held object in b_firstin, so
    // instances need room for a whole t_jbox. The class is shared and not freed.
    t_class *k = class_new("newobj", nullptr, nullptr, sizeof(t_jbox), nullptr, 0);
    class_addmethod(k, M(oldbox_only), "boxonly", A_CANT, 0);
    // Must come after class_addmethod, because it edits the list entry in place.
    memset(k->c_messlist[0].m_type, 0, 4);  // made by the legacy installer
    return k;
  }();
  return c;
}

t_object *g_words_self = nullptr;
intptr_t g_words[16];
// Records its receiver and all sixteen words before returning. The sum of the first and last word
// makes the result depend on both ends of the argument list.
void *sixteen_words(t_object *x, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e,
                    intptr_t f, intptr_t g, intptr_t h, intptr_t i, intptr_t j, intptr_t k,
                    intptr_t l, intptr_t m, intptr_t n, intptr_t o, intptr_t p) {
  intptr_t w[16] = {a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p};
  g_words_self = x;
  memcpy(g_words, w, sizeof(w));
  return (void *)(a + p);
}

int g_decorator_calls = 0;
t_object *g_decorated = nullptr;
void *decorator_method(t_object *x, t_symbol *s) {
  g_decorator_calls++;
  // Null means that there is no decorating object, and the direct call then answers null.
  return g_decorated;
}

// Sixteen words that differ in every byte and in their high halves (several
// negative): a word moved by one place, cut to 32 bits or read twice shows.
std::vector<intptr_t> distinct_words() {
  std::vector<intptr_t> w;
  // The product wraps modulo 2^64: the first word is 0x9E3779B97F4A7C15 and the second
  // 0x3C6EF372FE94F82A. The first and sixteenth are both negative, yet their sum,
  // 0x81AF155173F23D65, still fits a signed 64-bit word, so sixteen_words can add them.
  for (uint64_t i = 1; i <= 16; i++) w.push_back((intptr_t)(0x9E3779B97F4A7C15ull * i));
  return w;
}

// The two ways into a direct call: object_method as C++ calls it with words,
// and its variadic entry, which C code and function pointers reach.
enum class Caller { cpp, entry };
const char *caller_name(Caller k) { return k == Caller::cpp ? "from C++" : "through the variadic entry"; }
using variadic_entry = void *(*)(void *, t_symbol *, ...);
// The pointer's type selects the variadic form of object_method. A direct call written in C++
// would not necessarily go that way.
const variadic_entry g_entry = object_method;

// The vector must hold sixteen words, as the indexes are not checked. Each is cast to a pointer so
// that a full word is passed and not a narrower integer.
void *call_with_words(void *x, t_symbol *s, const std::vector<intptr_t> &w, Caller k = Caller::cpp) {
  if (k == Caller::entry)
    return g_entry(x, s, (void *)w[0], (void *)w[1], (void *)w[2], (void *)w[3], (void *)w[4], (void *)w[5],
                   (void *)w[6], (void *)w[7], (void *)w[8], (void *)w[9], (void *)w[10], (void *)w[11],
                   (void *)w[12], (void *)w[13], (void *)w[14], (void *)w[15]);
  return object_method(x, s, (void *)w[0], (void *)w[1], (void *)w[2], (void *)w[3], (void *)w[4],
                       (void *)w[5], (void *)w[6], (void *)w[7], (void *)w[8], (void *)w[9], (void *)w[10],
                       (void *)w[11], (void *)w[12], (void *)w[13], (void *)w[14], (void *)w[15]);
}

void *call_with_two_words(void *x, t_symbol *s, intptr_t a, intptr_t b, Caller k) {
  // The variadic form cannot know how many words it was given, so the zeros that a method may read
  // past the second are passed here by hand. The other form needs no padding from its caller.
  if (k == Caller::entry) return g_entry(x, s, (void *)a, b, QOR_PAD_WORDS);
  return object_method(x, s, (void *)a, b);
}

const Caller kCallers[] = {Caller::cpp, Caller::entry};

TEST_F(Dispatch, DirectCallPassesSixteenWordsInOrderOnEveryPath) {
  for (Caller k : kCallers) {
  SCOPED_TRACE(caller_name(k));
  // A new class for each way in, so that both start with nothing cached.
  t_class *c = class_new("dispatch_words", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(c, M(sixteen_words), "words", A_CANT, 0);
  t_object *x = (t_object *)object_alloc(c);
  t_jbox *box = (t_jbox *)object_alloc(oldbox_class());
  // The box and the decorated object are two detours to the same x; neither class has a "words"
  // method of its own.
  box->b_firstin = x;
  t_class *d = class_new("dispatch_words_decorated", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(d, M(decorator_method), "decorator", A_CANT, 0);
  t_object *decorated = (t_object *)object_alloc(d);
  g_decorated = x;

  const std::vector<intptr_t> w = distinct_words();
  const struct {
    const char *path;
    void *receiver;
  } paths[] = {
      {"not yet cached", x},
      {"cached", x},
      {"again cached", x},
      {"through an old-style object box", &box->b_ob},
      {"through a decorator", decorated},
  };
  for (const auto &p : paths) {
    SCOPED_TRACE(p.path);
    g_words_self = nullptr;
    memset(g_words, 0, sizeof(g_words));
    EXPECT_EQ(call_with_words(p.receiver, gensym("words"), w, k), (void *)(w[0] + w[15]));
    // On the two detours the method must receive x as its object, not the box or the decorated
    // object that was called.
    EXPECT_EQ(g_words_self, x);
    EXPECT_EQ(std::vector<intptr_t>(g_words, g_words + 16), w);
  }
  EXPECT_EQ(object_getmethod(x, gensym("words")), M(sixteen_words));
  EXPECT_TRUE(console_lines().empty());
  g_decorated = nullptr;
  object_free(decorated);
  // Unhooked before the box is freed, because x does not belong to the box and is freed separately
  // on the next line.
  box->b_firstin = nullptr;
  object_free(&box->b_ob);
  object_free(x);
  class_free(d);
  class_free(c);
  }
}

// A method that reads more words than the caller gave finds the zeros its
// callers pad every call with, the first time and from the method table,
// whichever way the call came in.
TEST_F(Dispatch, DirectCallWordsPastTheLastGivenAreZero) {
  t_class *c = class_new("dispatch_words_zeroed", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  // One function under three selectors. Each way in has its own name for the short call, so each
  // begins with a selector that has not been looked up.
  for (const char *name : {"words", "two_from_cpp", "two_through_entry"})
    class_addmethod(c, M(sixteen_words), name, A_CANT, 0);
  t_object *x = (t_object *)object_alloc(c);
  const std::vector<intptr_t> w = distinct_words();
  std::vector<intptr_t> want(16, 0);
  want[0] = w[0];
  want[1] = w[1];
  for (Caller k : kCallers) {
    for (int i = 0; i < 3; i++) {
      SCOPED_TRACE(std::string(caller_name(k)) + ", call " + std::to_string(i));
      // It also fills g_words with sixteen words other than zero, so zeros found there after the
      // short call were really received.
      call_with_words(x, gensym("words"), distinct_words(), k);  // the stack words left behind are not zero
      t_symbol *two = gensym(k == Caller::cpp ? "two_from_cpp" : "two_through_entry");
      // The method returns its first word plus its last; the last is a padded zero, so the result
      // is the first word alone.
      EXPECT_EQ(call_with_two_words(x, two, w[0], w[1], k), (void *)w[0]);
      EXPECT_EQ(g_words_self, x);
      EXPECT_EQ(std::vector<intptr_t>(g_words, g_words + 16), want);
    }
  }
  object_free(x);
  class_free(c);
}

// Through the variadic entry, a call whose words past the fourth are null but
// one reaches the method with that one word in its place, whichever it is
// (the entry passes the null stack words on as they lie, any other it copies).
TEST_F(Dispatch, DirectCallThroughTheEntryPassesOneStackWordAmongNulls) {
  t_class *c = class_new("dispatch_words_one", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(c, M(sixteen_words), "words", A_CANT, 0);
  t_object *x = (t_object *)object_alloc(c);
  const std::vector<intptr_t> distinct = distinct_words();
  // Starts at index 4, the first word past the fourth, and tries each later position alone.
  for (int i = 4; i < 16; i++) {
    SCOPED_TRACE("word " + std::to_string(i));
    std::vector<intptr_t> w(16, 0);
    w[0] = distinct[0];
    w[i] = distinct[i];
    for (int call = 0; call < 2; call++) {  // found by search, then in the method table
      memset(g_words, 0, sizeof(g_words));
      // The expected sum is the first word by itself until i reaches 15, when the last word is no
      // longer null.
      EXPECT_EQ(call_with_words(x, gensym("words"), w, Caller::entry), (void *)(w[0] + w[15]));
      EXPECT_EQ(std::vector<intptr_t>(g_words, g_words + 16), w);
    }
  }
  object_free(x);
  class_free(c);
}

intptr_t g_first_word = 0;
void *first_word(t_object *, intptr_t a) {
  g_first_word = a;
  return nullptr;
}

// Arguments narrower than a word reach a method that reads whole words the
// same way whether the method was found by search, in the class's cache or
// in the method table.
TEST_F(Dispatch, DirectCallPassesNarrowArgumentsAlikeOnEveryCall) {
  t_class *c = class_new("dispatch_narrow", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  for (const char *name : {"first_int", "first_char", "first_enum"})
    class_addmethod(c, M(first_word), name, A_CANT, 0);
  t_object *x = (t_object *)object_alloc(c);
  enum small_enum { small_minus_one = -1 };
  // Volatile keeps the compiler from folding the values into constants, so the calls pass real
  // narrow variables.
  volatile t_qor_int count = -1;
  volatile signed char byte = -3;
  volatile small_enum e = small_minus_one;
  const struct {
    const char *what;
    std::function<void()> call;
  } calls[] = {
      {"a negative t_qor_int", [&] { object_method(x, gensym("first_int"), (t_qor_int)count); }},
      {"a negative char", [&] { object_method(x, gensym("first_char"), (signed char)byte); }},
      {"a negative enumerator", [&] { object_method(x, gensym("first_enum"), (small_enum)e); }},
  };
  for (const auto &k : calls) {
    SCOPED_TRACE(k.what);
    std::vector<intptr_t> seen;
    for (int i = 0; i < 3; i++) {
      // A marker no call passes. If it is still there afterwards, the method was not reached.
      g_first_word = 0x5a5a;
      k.call();
      seen.push_back(g_first_word);
    }
    EXPECT_NE(seen[0], 0x5a5a);
    // What is pinned down is that the three calls agree, not which value they give: -3 widened
    // with its sign on one path and without it on another would fail here.
    EXPECT_EQ(seen, std::vector<intptr_t>(3, seen[0]));
  }
  object_free(x);
  class_free(c);
}

void *throwing_method(t_object *) { throw std::runtime_error("thrown by the method"); }

// A method's exception reaches the caller through object_method's frame,
// whether it found the method by search, in the class's cache or in the
// method table.
TEST_F(Dispatch, DirectCallLetsTheMethodsExceptionThrough) {
  t_class *c = class_new("dispatch_throwing", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(c, M(throwing_method), "throw", A_CANT, 0);
  t_object *x = (t_object *)object_alloc(c);
  for (Caller k : kCallers)
    for (int i = 0; i < 3; i++) {
      SCOPED_TRACE(std::string(caller_name(k)) + ", call " + std::to_string(i));
      // The same object and class are used again after each throw, so an exception must also leave
      // the stored lookup in working order.
      EXPECT_THROW(call_with_words(x, gensym("throw"), distinct_words(), k), std::runtime_error);
    }
  object_free(x);
  class_free(c);
}

// How far the method's stack is off the 16-byte alignment the calling
// convention promises at every call (a local the compiler places by it).
void *stack_misalignment(t_object *) {
  alignas(16) volatile char local[16] = {};
  // Zero, and so null, means aligned. A stack that is 8 bytes off gives 8, since the compiler
  // places the local on the assumption that the convention was kept.
  return (void *)((uintptr_t)local & 15);
}

// A global because all sixteen words of the nested method are taken by the test pattern and leave
// no room for another argument.
Caller g_nesting_caller = Caller::cpp;

// A method that calls object_method again on the same object, with other
// words (the way g_nesting_caller names), before it returns its own last word.
void *nesting_words(t_object *x, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e, intptr_t f,
                    intptr_t g, intptr_t h, intptr_t i, intptr_t j, intptr_t k, intptr_t l, intptr_t m,
                    intptr_t n, intptr_t o, intptr_t p) {
  std::vector<intptr_t> inner = distinct_words();
  // The same words in reverse order, so if the inner call disturbed the outer call's arguments the
  // comparison below would fail.
  std::reverse(inner.begin(), inner.end());
  if (call_with_words(x, gensym("words"), inner, g_nesting_caller) != (void *)(inner[0] + inner[15])) return nullptr;
  const std::vector<intptr_t> outer = {a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p};
  // Compared after the inner call has returned. Null reports a failure, which cannot be confused
  // with success because the last word is not zero.
  return outer == distinct_words() ? (void *)p : nullptr;
}

// Whether object_method found the method by search, in the class's cache or
// in the method table, the method runs on an aligned stack and may call
// object_method itself.
TEST_F(Dispatch, DirectCallRunsTheMethodOnAnAlignedStackAndMayReenter) {
  t_class *c = class_new("dispatch_reentered", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(c, M(sixteen_words), "words", A_CANT, 0);
  class_addmethod(c, M(nesting_words), "nest", A_CANT, 0);
  class_addmethod(c, M(stack_misalignment), "misalignment", A_CANT, 0);
  t_object *x = (t_object *)object_alloc(c);
  const std::vector<intptr_t> w = distinct_words();
  for (Caller k : kCallers)
    for (int i = 0; i < 3; i++) {
      SCOPED_TRACE(std::string(caller_name(k)) + ", call " + std::to_string(i));
      g_nesting_caller = k;
      EXPECT_EQ(call_with_words(x, gensym("misalignment"), w, k), nullptr);
      // The same check without argument words, since the stack is laid out differently when there
      // is nothing to pass.
      EXPECT_EQ(object_method(x, gensym("misalignment")), nullptr);
      // On the first round "nest" is still being looked up for the first time when it makes its
      // own call for "words", so a lookup happens inside another call.
      EXPECT_EQ(call_with_words(x, gensym("nest"), w, k), (void *)w[15]);
      EXPECT_EQ(g_words_self, x);
    }
  object_free(x);
  class_free(c);
}

TEST_F(Dispatch, DirectCallOfAnEntryWithoutFunctionAnswersNullAndLooksNoFurther) {
  t_class *c = class_new("dispatch_hollow", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  // The entry exists but has a null function. A direct call takes that as the final answer,
  // whereas a missing entry sends the search on to the decorator.
  class_addmethod(c, nullptr, "hollow", A_CANT, 0);
  class_addmethod(c, M(decorator_method), "decorator", A_CANT, 0);
  t_object *x = (t_object *)object_alloc(c);
  g_decorated = x_;  // would answer "bang" if asked
  g_decorator_calls = 0;
  g_bangs = 0;
  for (int i = 0; i < 3; i++) {  // first through the search, then from the cache
    EXPECT_EQ(object_method(x, gensym("hollow"), (void *)1), nullptr);
    EXPECT_EQ(call_with_words(x, gensym("hollow"), distinct_words()), nullptr);
  }
  EXPECT_EQ(g_decorator_calls, 0);
  EXPECT_EQ(object_getmethod(x, gensym("hollow")), M(method_false));
  // A selector the class lacks still goes to the decorator, cached or not.
  for (int i = 0; i < 2; i++) EXPECT_EQ(object_method(x, gensym("bang")), x_);
  // One decorator call for each "bang", which means that the class's cached miss does not also
  // store the decorator's answer.
  EXPECT_EQ(g_decorator_calls, 2);
  EXPECT_EQ(g_bangs, 2);
  g_decorated = nullptr;
  object_free(x);
  class_free(c);
}

TEST_F(Dispatch, DirectCallOnUnknownSelectorIsSilentAndTypedmessIsNot) {
  EXPECT_EQ(object_method(x_, gensym("nosuch")), nullptr);
  EXPECT_TRUE(console_lines().empty());
  // A missing method is reported as method_false and not as null, so callers have to compare
  // against that function.
  EXPECT_EQ(object_getmethod(x_, gensym("nosuch")), M(method_false));
  typedmess(x_, gensym("nosuch"), 0, nullptr);
  EXPECT_EQ(console_lines(), (std::vector<Line>{{POST_KIND_ERROR, "doesn't understand \"nosuch\""}}));
}

TEST_F(Dispatch, DirectCallChecksSelectorThenObject) {
  EXPECT_EQ(object_method(x_, nullptr), nullptr);
  // A null object and a zero-filled one give the same warning, and in both cases the answer is
  // null with no method run.
  EXPECT_EQ(object_method(nullptr, gensym("bang")), nullptr);
  t_object empty = {};
  EXPECT_EQ(object_method(&empty, gensym("bang")), nullptr);
  EXPECT_EQ(console_lines(),
            (std::vector<Line>{{POST_KIND_WARNING, "trying to call NULL method"},
                               {POST_KIND_WARNING, "method bang called on invalid object"},
                               {POST_KIND_WARNING, "method bang called on invalid object"}}));
}

TEST_F(Dispatch, DirectCallFallsBackToTheDecoratorObject) {
  t_class *c = class_new("dispatch_decorated", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(c, M(decorator_method), "decorator", A_CANT, 0);
  t_object *x = (t_object *)object_alloc(c);
  g_bangs = 0;
  g_decorated = x_;
  EXPECT_EQ(object_method(x, gensym("bang")), x_);  // answered by the decorating object
  EXPECT_EQ(g_bangs, 1);
  g_decorated = nullptr;
  // The decorator is asked again on this call, so taking the object away works at once and the
  // bang count stays at 1.
  EXPECT_EQ(object_method(x, gensym("bang")), nullptr);
  EXPECT_EQ(g_bangs, 1);
  object_free(x);
  class_free(c);
}

TEST_F(Dispatch, DirectCallAnswersClassnameAndDefaultValue) {
  // The class defines neither "classname" nor "getvalueof"; the direct call answers both itself
  // from the class name.
  EXPECT_EQ(object_method(x_, gensym("classname")), gensym("dispatch_misc"));
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  object_method(x_, gensym("getvalueof"), &ac, &av);
  ASSERT_EQ(ac, 1);
  EXPECT_EQ(atom_getsym(av), gensym("object (dispatch_misc)"));
  // The atoms were allocated for the caller, who passed a null pointer and has to free them.
  sysmem_freeptr(av);
}

TEST_F(Dispatch, DirectCallOnAnOldStyleObjectBoxReachesTheObjectItHolds) {
  t_jbox *box = (t_jbox *)object_alloc(oldbox_class());
  box->b_firstin = x_;
  g_bangs = 0;
  EXPECT_EQ(object_method(&box->b_ob, gensym("bang")), x_);  // the box lacks "bang"
  EXPECT_EQ(g_bangs, 1);
  // The box is asked first: a method it has itself answers with 77 and the held object is not
  // involved.
  EXPECT_EQ(object_method(&box->b_ob, gensym("boxonly")), (void *)(intptr_t)77);
  EXPECT_EQ(object_method(&box->b_ob, gensym("nosuch")), nullptr);
  // Without this end condition a box that holds itself would be followed for ever.
  box->b_firstin = &box->b_ob;  // holding itself ends the walk
  EXPECT_EQ(object_method(&box->b_ob, gensym("bang")), nullptr);
  box->b_firstin = nullptr;
  EXPECT_EQ(object_method(&box->b_ob, gensym("bang")), nullptr);
  EXPECT_EQ(g_bangs, 1);
  EXPECT_TRUE(console_lines().empty());
  object_free(&box->b_ob);
}

// A typed-function attribute: setting it calls the method object it holds.
std::vector<t_qor_int> g_typedfun_calls;
t_symbol *g_typedfun_selector = nullptr;
// Takes the selector, count and atoms of an A_GIMME method, and appends the values so that the
// test sees their number and order.
void *typedfun_target(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  g_typedfun_selector = s;
  for (t_qor_int i = 0; i < ac; i++) g_typedfun_calls.push_back(atom_getlong(av + i));
  return nullptr;
}

TEST_F(Dispatch, SettingATypedFunctionAttributeCallsItsMethodObject) {
  t_object *attr = attribute_new("tempo", gensym("long"), 0, nullptr, M(attr_typedfun_set));
  ASSERT_NE(attr, nullptr);
  t_object *fun = (t_object *)method_object_new(M(typedfun_target), "settempo", A_GIMME, 0);
  ASSERT_NE(fun, nullptr);
  t_atom held;
  atom_setobj(&held, fun);
  // The method object hangs on the attribute as an attribute of its own, named "typedfun"; the
  // setter finds there what to call.
  object_addattr(attr, attribute_new_atoms("typedfun", gensym("object"), 0, 1, &held));
  object_addattr(x_, attr);
  g_typedfun_calls.clear();
  t_atom av[2];
  atom_setlong(av, 120);
  atom_setlong(av + 1, 4);
  EXPECT_EQ(object_attr_setvalueof(x_, gensym("tempo"), 2, av), QOR_ERR_NONE);
  // The method runs under the name given to its method object, "settempo", and not under the
  // attribute's name "tempo".
  EXPECT_EQ(g_typedfun_selector, gensym("settempo"));
  EXPECT_EQ(g_typedfun_calls, (std::vector<t_qor_int>{120, 4}));

  // Without a method object it says so and calls nothing.
  t_object *bare = attribute_new("bare", gensym("long"), 0, nullptr, M(attr_typedfun_set));
  object_addattr(x_, bare);
  // Drops any earlier lines, so that the check below sees just the one from the bare attribute.
  console_lines();
  g_typedfun_calls.clear();
  // The missing method object shows up on the console only; the return code still reports success.
  // A null attribute, tested below, does give an error code.
  EXPECT_EQ(object_attr_setvalueof(x_, gensym("bare"), 1, av), QOR_ERR_NONE);
  EXPECT_TRUE(g_typedfun_calls.empty());
  EXPECT_EQ(console_lines(), (std::vector<Line>{{POST_KIND_ERROR, "attr_typedfun_set: no method object"}}));
  EXPECT_EQ(attr_typedfun_set(x_, nullptr, 1, av), QOR_ERR_INVALID_PTR);
  // Both attributes are removed before the method object is freed, because "tempo" still holds a
  // pointer to it. The test owns the method object, so it frees it.
  object_deleteattr(x_, gensym("tempo"));
  object_deleteattr(x_, gensym("bare"));
  object_free(fun);
}

int g_freed = 0;
void counting_free(t_object *) { g_freed++; }

int g_listed_free = 0;
void *listed_free(t_object *) {
  g_listed_free++;
  return nullptr;
}

TEST_F(Dispatch, DirectCallFreeFreesTheObject) {
  t_class *c = class_new("dispatch_freed", nullptr, M(counting_free), sizeof(t_object), nullptr, 0);
  t_object *x = (t_object *)object_alloc(c);
  g_freed = 0;
  // Ends the object's life, so x must not be used or freed again. The class's free function
  // running once is the proof.
  object_method(x, gensym("free"));
  EXPECT_EQ(g_freed, 1);
  class_free(c);
}

TEST_F(Dispatch, DirectCallFreeFreesEvenWhenTheClassListsAFreeMethodAlreadyCached) {
  t_class *c = class_new("dispatch_freed_listed", nullptr, M(counting_free), sizeof(t_object), nullptr, 0);
  class_addmethod(c, M(listed_free), "free", A_CANT, 0);
  // Puts the listed "free" into the cache first: the quickest route to a method is then the one
  // that must not be taken.
  ASSERT_NE(class_fastmess(c, gensym("free")), nullptr);  // now in the class's cache
  g_freed = 0;
  g_listed_free = 0;
  for (int i = 0; i < 2; i++) {
    // Each round needs a new object, since the call destroys it. Two rounds must give two real
    // frees and no call of the listed method.
    t_object *x = (t_object *)object_alloc(c);
    object_method(x, gensym("free"));
  }
  EXPECT_EQ(g_freed, 2);
  EXPECT_EQ(g_listed_free, 0);
  class_free(c);
}

// ---- Marshalled calls --------------------------------------------------------

TEST_F(Dispatch, FuncallPassesLongsSymbolsAndFloatsNatively) {
  t_atom av[3];
  atom_setlong(av, 3);
  atom_setfloat(av + 1, 1.5);
  atom_setsym(av + 2, gensym("z"));
  g_rx = {};
  // The object goes in as the first native argument, ahead of the atoms, and the symbol given
  // serves as the name for error lines.
  EXPECT_EQ(ob_funcall(M(probe<t_qor_int, double, t_symbol *>), x_, gensym("f"), 3, av),
            kProbeResult);
  EXPECT_EQ(g_rx.self, x_);
  EXPECT_EQ(g_rx.word[0], 3);
  EXPECT_EQ(g_rx.real[1], 1.5);
  EXPECT_EQ((t_symbol *)g_rx.word[2], gensym("z"));

  // Without an object the first native argument is the first atom.
  using fn_t = void *(*)(double, t_qor_int);
  // Static so that the lambda can store into them without a capture; a lambda with captures would
  // not convert to a plain function pointer.
  static double got_d;
  static t_qor_int got_l;
  fn_t plain = [](double d, t_qor_int l) -> void * {
    got_d = d;
    got_l = l;
    return nullptr;
  };
  atom_setfloat(av, 2.25);
  atom_setlong(av + 1, -4);
  funcall(M(plain), gensym("g"), 2, av);
  EXPECT_EQ(got_d, 2.25);
  EXPECT_EQ(got_l, -4);
  EXPECT_TRUE(console_lines().empty());
}

TEST_F(Dispatch, FuncallRefusesCombinationsWithoutAFloat) {
  t_atom av[2];
  atom_setlong(av, 1);
  atom_setsym(av + 1, gensym("x"));
  // A long and a symbol without a float are refused, and so is an empty list. Each gives null and
  // one error line that starts with the name passed in.
  EXPECT_EQ(funcall(M(bang_method), gensym("f"), 2, av), nullptr);
  EXPECT_EQ(funcall(M(bang_method), gensym("f"), 0, av), nullptr);
  EXPECT_EQ(console_lines(), (std::vector<Line>{{POST_KIND_ERROR, "f: 49: unknown argument combination"},
                                                {POST_KIND_ERROR, "f: 0: unknown argument combination"}}));
}

}  // namespace
}  // namespace dispatch_test
