// Typed method-call wrappers (typed messages, direct calls, objects made with
// typed arguments) and command tables.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/attr_access_fixture.h"
#include "core/objects/binbuf.h"
#include "core/objects/command_table.h"
#include "core/objects/method_wrappers.h"
#include "core/objects/obex_init.h"

using namespace attr_access_test;

namespace {

// What the last typed method received.
struct received {
  t_object *x = nullptr;
  t_symbol *s = nullptr;
  // Copied during the call, because the wrapper's own array is gone once it returns.
  std::vector<t_atom> atoms;
  bool on_stack = false;      // the atoms lay in the caller's frame
  size_t heap_bytes = 0;      // size of the kernel block holding them, when not
  // Stays 0 when a wrapper refuses a call before reaching the method.
  int calls = 0;
};
// A global, since record is called through a plain function pointer and has no other way to reach
// the test. It holds the last call only, so tests clear it where an old result could pass for a
// new one.
received s_got;

// Returns 100 plus the atom count and puts the bare count in rv, so a test can see that both
// results come back through the wrapper unchanged: three atoms give 103 and an rv of 3.
t_qor_err record(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv) {
  char here;
  s_got.x = x;
  s_got.s = s;
  // A null av gives an empty range whatever ac says, so the pointer is not read.
  s_got.atoms.assign(av, av + (av ? ac : 0));
  // The wrappers' local array lies within a few pages above this frame.
  intptr_t distance = (intptr_t)av - (intptr_t)&here;
  // Relies on a stack that grows downwards: a caller's array then has a higher address than this
  // local. The limit is 1 << 20, or 1048576 bytes.
  s_got.on_stack = av && distance > 0 && distance < (1 << 20);
  // The size is asked for only when the atoms are off the stack, because a stack address has no
  // kernel block behind it.
  s_got.heap_bytes = av && !s_got.on_stack ? sysmem_ptrsize(av) : 0;
  s_got.calls++;
  if (rv) atom_setlong(rv, ac);
  return (t_qor_err)(100 + ac);
}

// Built on first use and kept for later tests. A_GIMMERET hands the method the raw atom list and
// the result atom, which is why record takes five parameters.
t_class *receiver_class() {
  static t_class *c = [] {
    t_class *k = class_new("attraccesstest_receiver", nullptr, nullptr, sizeof(thing), nullptr, 0);
    class_addmethod(k, M(record), "take", A_GIMMERET, 0);
    return k;
  }();
  return c;
}

class MethodWrappers : public AttrFixture {
 protected:
  void SetUp() override {
    AttrFixture::SetUp();
    // Clears what the previous test left, so that a calls count of 0 can be trusted.
    s_got = received();
    x = (t_object *)object_alloc(receiver_class());
  }
  void TearDown() override { object_free(x); }
  t_object *x = nullptr;
  t_atom rv = {};
};

// An aggregate, so trailing fields may be left out and become zero or null: {A_INT, 55} is a
// complete entry. The type decides which of the other fields is compared.
struct expect_atom {
  short type;
  double value;  // longs and floats
  t_symbol *sym;
  void *obj;
};

void check_atoms(const std::vector<t_atom> &got, const std::vector<expect_atom> &want) {
  // A failed ASSERT leaves this helper but not the test that called it. Here it keeps the loop
  // from indexing past the end of got.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].a_type, want[i].type);
    switch (want[i].type) {
      case A_INT: EXPECT_EQ(got[i].a_w.w_long, (t_qor_int)want[i].value); break;
      // Compared in single precision, so an expected 0.1 matches an atom that was rounded to float
      // on its way.
      case A_FLOAT: EXPECT_EQ(got[i].a_w.w_float, (float)want[i].value); break;
      case A_SYM: EXPECT_EQ(got[i].a_w.w_sym, want[i].sym); break;
      case A_OBJ: EXPECT_EQ(got[i].a_w.w_obj, want[i].obj); break;
    }
  }
}

}  // namespace

TEST_F(MethodWrappers, OneValueMessagesAndDirectCallsBuildTheSameAtom) {
  t_object *o = x;
  struct row {
    const char *label;
    std::function<t_qor_err(method, t_atom *)> call;  // null method: typed message
    expect_atom atom;
  } rows[] = {
      {"long", [&](method f, t_atom *r) { return f ? call_method_long(f, x, S("take"), -7, r) : object_method_long(x, S("take"), -7, r); },
       {A_INT, -7, nullptr, nullptr}},
      {"char 200 stays unsigned", [&](method f, t_atom *r) { return f ? call_method_char(f, x, S("take"), 200, r) : object_method_char(x, S("take"), 200, r); },
       {A_INT, 200, nullptr, nullptr}},
      {"float", [&](method f, t_atom *r) { return f ? call_method_float(f, x, S("take"), 0.5f, r) : object_method_float(x, S("take"), 0.5f, r); },
       {A_FLOAT, 0.5, nullptr, nullptr}},
      {"double 0.1 rounded to single precision", [&](method f, t_atom *r) { return f ? call_method_double(f, x, S("take"), 0.1, r) : object_method_double(x, S("take"), 0.1, r); },
       {A_FLOAT, (double)0.1f, nullptr, nullptr}},
      {"symbol", [&](method f, t_atom *r) { return f ? call_method_sym(f, x, S("take"), S("word"), r) : object_method_sym(x, S("take"), S("word"), r); },
       {A_SYM, 0, S("word"), nullptr}},
      {"object", [&](method f, t_atom *r) { return f ? call_method_obj(f, x, S("take"), o, r) : object_method_obj(x, S("take"), o, r); },
       {A_OBJ, 0, nullptr, o}},
  };
  for (const row &r : rows) {
    // Each row runs twice, first as a typed message looked up in the class of x, then as a direct
    // call to record. Both must deliver the same atom.
    for (method f : {(method) nullptr, M(record)}) {
      SCOPED_TRACE(std::string(r.label) + (f ? " (direct)" : " (message)"));
      s_got = received();
      // 100 plus one atom.
      EXPECT_EQ(r.call(f, &rv), 101);
      EXPECT_EQ(s_got.x, x);
      EXPECT_EQ(s_got.s, S("take"));
      check_atoms(s_got.atoms, {r.atom});
      EXPECT_EQ(atom_getlong(&rv), 1);
    }
  }
}

TEST_F(MethodWrappers, ArraysOfEveryElementType) {
  t_qor_int longs[3] = {1, -2, 3};
  // The two ends of the unsigned range: read as signed char, 255 would arrive as -1.
  unsigned char bytes[2] = {0, 255};
  float floats[2] = {0.5f, -1.25f};
  double doubles[1] = {0.1};
  t_symbol *syms[2] = {S("a"), S("b")};
  t_object *objs[1] = {x};
  struct row {
    const char *label;
    std::function<t_qor_err(method)> call;
    std::vector<expect_atom> atoms;
  } rows[] = {
      {"longs", [&](method f) { return f ? call_method_long_array(f, x, S("take"), 3, longs, &rv) : object_method_long_array(x, S("take"), 3, longs, &rv); },
       {{A_INT, 1}, {A_INT, -2}, {A_INT, 3}}},
      {"bytes", [&](method f) { return f ? call_method_char_array(f, x, S("take"), 2, bytes, &rv) : object_method_char_array(x, S("take"), 2, bytes, &rv); },
       {{A_INT, 0}, {A_INT, 255}}},
      {"floats", [&](method f) { return f ? call_method_float_array(f, x, S("take"), 2, floats, &rv) : object_method_float_array(x, S("take"), 2, floats, &rv); },
       {{A_FLOAT, 0.5}, {A_FLOAT, -1.25}}},
      {"doubles", [&](method f) { return f ? call_method_double_array(f, x, S("take"), 1, doubles, &rv) : object_method_double_array(x, S("take"), 1, doubles, &rv); },
       {{A_FLOAT, (double)0.1f}}},
      {"symbols", [&](method f) { return f ? call_method_sym_array(f, x, S("take"), 2, syms, &rv) : object_method_sym_array(x, S("take"), 2, syms, &rv); },
       {{A_SYM, 0, S("a")}, {A_SYM, 0, S("b")}}},
      {"objects", [&](method f) { return f ? call_method_obj_array(f, x, S("take"), 1, objs, &rv) : object_method_obj_array(x, S("take"), 1, objs, &rv); },
       {{A_OBJ, 0, nullptr, x}}},
  };
  for (const row &r : rows) {
    for (method f : {(method) nullptr, M(record)}) {
      SCOPED_TRACE(std::string(r.label) + (f ? " (direct)" : " (message)"));
      s_got = received();
      // The expected code follows the row's length, so the three longs must return 103.
      EXPECT_EQ(r.call(f), (t_qor_err)(100 + r.atoms.size()));
      check_atoms(s_got.atoms, r.atoms);
    }
  }
}

TEST_F(MethodWrappers, ArraysUpTo2048UseTheStackLongerOnesAHeapBlockOfExactSize) {
  struct row {
    t_qor_int count;
    // 2048 and 2049 sit on either side of the limit. Changing the wrappers' local array size means
    // changing these rows too.
    bool on_stack;
  } rows[] = {{1, true}, {2048, true}, {2049, false}, {5000, false}};
  for (const row &r : rows) {
    for (method f : {(method) nullptr, M(record)}) {
      SCOPED_TRACE(std::to_string(r.count) + (f ? " (direct)" : " (message)"));
      std::vector<t_qor_int> values(r.count);
      // Each element holds its own index, so the last atom must equal count - 1: for 2049
      // elements, 2048. A truncated copy would show there.
      for (t_qor_int i = 0; i < r.count; i++) values[i] = i;
      s_got = received();
      if (f)
        call_method_long_array(f, x, S("take"), r.count, values.data(), &rv);
      else
        object_method_long_array(x, S("take"), r.count, values.data(), &rv);
      // Must stop the test on a mismatch, since back() on an empty vector is undefined.
      ASSERT_EQ(s_got.atoms.size(), (size_t)r.count);
      EXPECT_EQ(s_got.atoms.back().a_w.w_long, r.count - 1);
      EXPECT_EQ(s_got.on_stack, r.on_stack);
      // For 2049 values the block must hold exactly 2049 atoms, with no rounding up. On the stack
      // record reports 0.
      EXPECT_EQ(s_got.heap_bytes, r.on_stack ? 0 : (size_t)r.count * sizeof(t_atom));
    }
  }
}

TEST_F(MethodWrappers, DirectCallsWithoutAFunctionAnswerMinusTwo) {
  t_qor_int longs[2] = {1, 2};
  EXPECT_EQ(call_method_long(nullptr, x, S("take"), 5, &rv), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(call_method_long_array(nullptr, x, S("take"), 2, longs, &rv), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(call_method_typed(nullptr, x, S("take"), 0, nullptr, &rv), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(call_method_attrval(nullptr, x, S("take"), S("lval"), x, &rv), QOR_ERR_INVALID_PTR);
  // The error code alone would not prove that nothing ran; the untouched counter does.
  EXPECT_EQ(s_got.calls, 0);
  // A null array with values is refused before anything is built.
  EXPECT_EQ(object_method_long_array(x, S("take"), 2, nullptr, &rv), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(s_got.calls, 0);
}

TEST_F(MethodWrappers, ValuesOfAnotherObject) {
  thing *source = (thing *)make(thing_class());
  source->lval = 55;
  // The wrapper reads the attribute "lval" from source and sends its value to x, so the 55 set
  // above arrives as one integer atom.
  EXPECT_EQ(object_method_attrval(x, S("take"), S("lval"), &source->ob, &rv), 101);
  check_atoms(s_got.atoms, {{A_INT, 55}});
  EXPECT_EQ(call_method_attrval(M(record), x, S("take"), S("lval"), &source->ob, &rv), 101);
  check_atoms(s_got.atoms, {{A_INT, 55}});
  // No attribute is named here, so the object's own value is sent. For this class that is a symbol
  // made of the word "object" and the class name.
  EXPECT_EQ(object_method_objval(x, S("take"), &source->ob, &rv), 101);
  check_atoms(s_got.atoms, {{A_SYM, 0, S("object (attraccesstest_thing)")}});
  EXPECT_EQ(call_method_objval(M(record), x, S("take"), &source->ob, &rv), 101);
  object_free(source);
}

TEST_F(MethodWrappers, TextMessages) {
  // The text is split at spaces and each piece typed by its form: 1 becomes an integer, 2.5 a
  // float and word a symbol.
  EXPECT_EQ(object_method_parse(x, S("take"), "1 2.5 word", &rv), 103);
  check_atoms(s_got.atoms, {{A_INT, 1}, {A_FLOAT, 2.5}, {A_SYM, 0, S("word")}});
  EXPECT_EQ(call_method_parse(M(record), x, S("take"), "7", &rv), 101);
  check_atoms(s_got.atoms, {{A_INT, 7}});
  EXPECT_EQ(object_method_parse(x, S("take"), "", &rv), 100);
  EXPECT_TRUE(s_got.atoms.empty());
}

TEST_F(MethodWrappers, FormatMessagesTakeTheirVariableArguments) {
  // The result atom comes before the format because the variable arguments must be last. Each of
  // the three letters takes one argument, giving 103.
  EXPECT_EQ(object_method_format(x, S("take"), &rv, "l s f", 3, S("x"), 0.5), 103);
  check_atoms(s_got.atoms, {{A_INT, 3}, {A_SYM, 0, S("x")}, {A_FLOAT, 0.5}});
  // "z" takes a C string and sends it as a symbol. A null string is not refused but arrives as the
  // symbol <NULL>.
  EXPECT_EQ(call_method_format(M(record), x, S("take"), &rv, "z", (const char *)nullptr), 101);
  check_atoms(s_got.atoms, {{A_SYM, 0, S("<NULL>")}});
  EXPECT_EQ(call_method_format(nullptr, x, S("take"), &rv, "l", 1), QOR_ERR_INVALID_PTR);
  // Sixteen words of variables: eight longs and four doubles.
  EXPECT_EQ(object_method_format(x, S("take"), &rv, "llllllll dddd", 1, 2, 3, 4, 5, 6, 7, 8, 0.5, 1.5, 2.5, 3.5),
            112);
  // Checked with ASSERT because indexes 7 and 11 are read next. They are the last long and the
  // last double, so an argument lost or shifted between the two groups would show.
  ASSERT_EQ(s_got.atoms.size(), 12u);
  EXPECT_EQ(s_got.atoms[7].a_w.w_long, 8);
  EXPECT_EQ(s_got.atoms[11].a_w.w_float, 3.5f);
  t_qor_int longs[2] = {9, 10};
  // A capital "L" takes two arguments, a count and an array, so this one letter yields two atoms
  // and the result is 102.
  EXPECT_EQ(object_method_format(x, S("take"), &rv, "L", (t_qor_int)2, longs), 102);
  check_atoms(s_got.atoms, {{A_INT, 9}, {A_INT, 10}});
}

TEST_F(MethodWrappers, MessageBufferMessages) {
  t_binbuf *b = binbuf_new();
  ASSERT_NE(b, nullptr);
  t_atom in[2];
  atom_setlong(in, 4);
  atom_setsym(in + 1, S("four"));
  // The null symbol means no leading selector, so the buffer holds just the two atoms.
  binbuf_set(b, nullptr, 2, in);
  EXPECT_EQ(object_method_binbuf(x, S("take"), b, &rv), 102);
  check_atoms(s_got.atoms, {{A_INT, 4}, {A_SYM, 0, S("four")}});
  EXPECT_EQ(call_method_binbuf(M(record), x, S("take"), b, &rv), 102);
  binbuf_clear(b);
  // A cleared buffer still sends the message, with no atoms: 100 shows that the method ran.
  EXPECT_EQ(object_method_binbuf(x, S("take"), b, &rv), 100);
  object_free(b);
}

// ---- Objects made with typed arguments --------------------------------------

namespace {

// args is a pointer because object_alloc knows only a byte size and runs no C++ constructor; a
// vector held by value would never be set up. made_new creates it and made_free deletes it.
struct made {
  t_object ob;
  std::vector<t_atom> *args;
};

void *made_new(t_symbol *s, t_qor_int ac, t_atom *av) {
  // The constructor is not handed its class, so it looks it up by name. The class must therefore
  // be registered before an object is made.
  made *x = (made *)object_alloc(class_findbyname(S("nobox"), S("attraccesstest_made")));
  if (x) x->args = new std::vector<t_atom>(av, av + ac);
  return x;
}

void made_free(made *x) { delete x->args; }

}  // namespace

TEST_F(MethodWrappers, ObjectsMadeFromAnotherObjectsValueOrAText) {
  // Registers the class once per process and keeps the outcome, so a failed registration is
  // reported by the ASSERT below on every run.
  static bool registered = [] {
    t_class *c = class_new("attraccesstest_made", M(made_new), M(made_free), sizeof(made), nullptr, A_GIMME, 0);
    return class_register(S("nobox"), c) == QOR_ERR_NONE;
  }();
  ASSERT_TRUE(registered);
  thing *source = (thing *)make(thing_class());
  source->lval = 4;

  // The value of the source's "lval" becomes the sole constructor argument, here 4.
  made *m = (made *)object_new_attrval(S("nobox"), S("attraccesstest_made"), S("lval"), &source->ob);
  ASSERT_NE(m, nullptr);
  check_atoms(*m->args, {{A_INT, 4}});
  object_free(m);

  m = (made *)object_new_objval(S("nobox"), S("attraccesstest_made"), &source->ob);
  ASSERT_NE(m, nullptr);
  check_atoms(*m->args, {{A_SYM, 0, S("object (attraccesstest_thing)")}});
  object_free(m);

  // Format letters need no space between them: "lf" gives two atoms, just as "l f" would.
  m = (made *)object_new_format(S("nobox"), S("attraccesstest_made"), "lf", 8, 0.25);
  ASSERT_NE(m, nullptr);
  check_atoms(*m->args, {{A_INT, 8}, {A_FLOAT, 0.25}});
  object_free(m);

  m = (made *)object_new_parse(S("nobox"), S("attraccesstest_made"), "3 x");
  ASSERT_NE(m, nullptr);
  check_atoms(*m->args, {{A_INT, 3}, {A_SYM, 0, S("x")}});
  object_free(m);

  EXPECT_EQ(object_new_parse(S("nobox"), S("attraccesstest_nosuchclass"), "1"), nullptr);
  object_free(source);
}

// ---- Command tables ---------------------------------------------------------

namespace {

int s_cut_calls = 0;
// Serves both "cut" and "copy", so it returns the name it was called with in rv. Its code 5
// differs from the 6 of cut_handler, which tells a test which of the two functions ran.
t_qor_err cut_command(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv) {
  s_cut_calls++;
  if (rv) atom_setsym(rv, s);
  return 5;
}
t_qor_err cut_handler(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv) { return 6; }
// Answers 3 rather than 1, so a test can see that the enabler's value is passed on as it is and
// not reduced to true or false.
t_qor_int copy_enabled(t_object *x, t_symbol *s) { return s == S("copy") ? 3 : 0; }

t_class *commands_class() {
  static t_class *c = [] {
    t_class *k = class_new("attraccesstest_commands", nullptr, nullptr, sizeof(thing), nullptr, 0);
    // The function arguments are the command, its enabler and its message handler, in that order.
    // "cut" leaves out the last two and "copy" has all three, which covers both cases.
    class_addcommand(k, M(cut_command), nullptr, nullptr, "cut");
    class_addcommand(k, M(cut_command), M(copy_enabled), M(cut_handler), "copy");
    return k;
  }();
  return c;
}

class CommandTable : public AttrFixture {
 protected:
  void SetUp() override {
    AttrFixture::SetUp();
    // The counter is shared by the process, and the tests compare it with exact values.
    s_cut_calls = 0;
    x = (t_object *)object_alloc(commands_class());
  }
  void TearDown() override { object_free(x); }
  t_object *x = nullptr;
};

}  // namespace

TEST_F(CommandTable, CommandsRunByNameAndAsTypedMessages) {
  t_atom rv = {};
  EXPECT_EQ(object_handlecommand(x, S("cut"), 0, nullptr, &rv), 5);
  EXPECT_EQ(s_cut_calls, 1);
  EXPECT_EQ(atom_getsym(&rv), S("cut"));
  // The message "cut" reaches the command function too ({gimmeback}).
  EXPECT_EQ(object_method_typed(x, S("cut"), 0, nullptr, &rv), 5);
  EXPECT_EQ(s_cut_calls, 2);
  // A command registered with its own handler: the message runs the handler,
  // the command table the command.
  EXPECT_EQ(object_method_typed(x, S("copy"), 0, nullptr, &rv), 6);
  EXPECT_EQ(object_handlecommand(x, S("copy"), 0, nullptr, &rv), 5);
  // Three and not four: "cut" ran twice and "copy" once through the table, while the message
  // "copy" went to cut_handler, which does not count.
  EXPECT_EQ(s_cut_calls, 3);

  method found = nullptr;
  EXPECT_EQ(object_getcommand(x, S("cut"), &found), QOR_ERR_NONE);
  EXPECT_EQ(found, M(cut_command));
  // An unknown command also answers QOR_ERR_NONE, so this code does not show that something ran. A
  // caller who needs to know must ask object_getcommand.
  EXPECT_EQ(object_handlecommand(x, S("paste"), 0, nullptr, &rv), QOR_ERR_NONE);
  EXPECT_EQ(s_cut_calls, 3);
}

TEST_F(CommandTable, Enablers) {
  EXPECT_EQ(object_commandenabled(x, S("copy")), 3);
  EXPECT_EQ(object_commandenabled(x, S("cut")), 0);  // registered without enabler
  // 0 is the answer for an unknown command as well as for one without an enabler, so it does not
  // tell the two apart.
  EXPECT_EQ(object_commandenabled(x, S("paste")), 0);
  method found = nullptr;
  EXPECT_EQ(object_getenabler(x, S("copy"), &found), QOR_ERR_NONE);
  EXPECT_EQ(found, M(copy_enabled));
  // Unlike object_commandenabled, this reports a missing enabler as an error.
  EXPECT_NE(object_getenabler(x, S("cut"), &found), QOR_ERR_NONE);
}

TEST_F(CommandTable, ClassesWithoutCommandTables) {
  t_object *y = make(mute_class());
  // Starts as a real function, so the null check below proves that a failed look-up clears the
  // result rather than leaving it alone.
  method found = M(cut_command);
  EXPECT_EQ(object_getcommand(y, S("cut"), &found), QOR_ERR_GENERIC);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(object_handlecommand(y, S("cut"), 0, nullptr, nullptr), QOR_ERR_NONE);
  EXPECT_EQ(object_commandenabled(y, S("cut")), 0);
  // A null class is refused with an error code, so registering a command on a class that could not
  // be made does not crash.
  EXPECT_EQ(class_addcommand(nullptr, M(cut_command), nullptr, nullptr, "cut"), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(s_cut_calls, 0);
  object_free(y);
}
