// The built-in object table "#N": its rows, argument types and aliases, and
// messages sent to it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "internals/builtin_table.h"
#include "core/runtime/console.h"
#include "core/objects/legacy_box.h"
#include "core/objects/loader.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/atom_build.h"
#include "core/console_capture.h"
#include "internals/builtin_bus.h"
#include "internals/builtin_later.h"
#include "internals/picture.h"
#include "internals/builtin_lists.h"
#include "internals/builtin_operators.h"
#include "internals/keys.h"
#include "kernel_fixture.h"

namespace {

using atom_build::L;
using console_capture::console_lines;
using console_capture::Line;

// Checks the table behind the symbol "#N", which creates an object when a message with the
// object's name is sent to it. A list of expected rows gives each name, its constructor and its
// argument types, and is compared with the message list of the bound receiver. Other tests send
// real messages and look at the returned object, the newest-object global and the console. This
// helper brings constructors of differing signatures to the one method pointer type, so that they
// can be stored and compared.
template <typename F>
method M(F *fn) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(fn));
}

// The types are listed without the closing A_NOTHING; a row with no types is a constructor without
// arguments.
struct Row {
  const char *name;
  method fn;
  std::vector<int> types;
};

const std::vector<Row> &rows() {
  // The list is built on the first call and then shared. Aliases are rows of their own with the
  // same constructor, such as int and i, and must be kept alike here.
  static const std::vector<Row> r = {
      {"loadbang", M(loadbang_new), {}},
      {"closebang", M(closebang_new), {}},
      {"freebang", M(freebang_new), {}},
      {"active", M(active_new), {}},
      {"key", M(key_new), {}},
      {"keyup", M(keyup_new), {}},
      {"midiparse", M(midiparse_new), {}},
      {"stripnote", M(stripnote_new), {}},
      {"vpreset", M(vpreset_new), {A_DEFINT}},
      {"i", M(integer_new), {A_DEFINT}},
      {"int", M(integer_new), {A_DEFINT}},
      {"bangbang", M(bangbang_new), {A_DEFINT}},
      {"b", M(bangbang_new), {A_DEFINT}},
      {"midiformat", M(midiformat_new), {A_DEFINT}},
      {"error", M(errorobj_new), {A_DEFINT}},
      {"f", M(real_new), {A_DEFFLOAT}},
      {"float", M(real_new), {A_DEFFLOAT}},
      {"send", M(send_new), {A_SYM}},
      {"s", M(send_new), {A_SYM}},
      {"receive", M(receive_new), {A_DEFSYM}},
      {"r", M(receive_new), {A_DEFSYM}},
      {"bag", M(bag_new), {A_DEFSYM}},
      {"gate", M(gate_new), {A_DEFINT, A_DEFINT}},
      {"random", M(random_new), {A_DEFINT, A_DEFINT}},
      {"switch", M(switch_new), {A_DEFINT, A_DEFINT}},
      {"opened", M(opened_new), {A_DEFSYM, A_DEFSYM}},
      {"grab", M(grab_new), {A_DEFINT, A_DEFSYM}},
      {"vpatcher", M(vpatcher_new), {A_INT, A_INT, A_INT, A_INT, A_DEFINT}},
      {"picture", M(picture_new), {A_GIMME}},
      {"comlet", M(comlet_new), {A_GIMME}},
      {"print", M(print_new), {A_GIMME}},
      {"pack", M(pack_new), {A_GIMME}},
      {"list", M(pack_new), {A_GIMME}},
      {"unpack", M(unpack_new), {A_GIMME}},
      {"swap", M(swap_new), {A_GIMME}},
      {"fswap", M(fswap_new), {A_GIMME}},
      {"trigger", M(trigger_new), {A_GIMME}},
      {"t", M(trigger_new), {A_GIMME}},
      {"change", M(change_new), {A_GIMME}},
      {"+", M(plus_new), {A_GIMME}},
      {"-", M(minus_new), {A_GIMME}},
      {"*", M(thymes_new), {A_GIMME}},
      {"/", M(div_new), {A_GIMME}},
      {">", M(gt_new), {A_GIMME}},
      {">=", M(ge_new), {A_GIMME}},
      {"<", M(lt_new), {A_GIMME}},
      {"<=", M(le_new), {A_GIMME}},
      {"==", M(ee_new), {A_GIMME}},
      {"!=", M(ne_new), {A_GIMME}},
      {"&", M(ba_new), {A_GIMME}},
      {"|", M(bo_new), {A_GIMME}},
      {"&&", M(la_new), {A_GIMME}},
      {"||", M(lo_new), {A_GIMME}},
      {"%", M(pc_new), {A_GIMME}},
      {"<<", M(ls_new), {A_GIMME}},
      {">>", M(rs_new), {A_GIMME}},
      {"value", M(value_new), {A_GIMME}},
      {"v", M(value_new), {A_GIMME}},
      {"abs", M(absval_new), {A_GIMME}},
      {"select", M(select_new), {A_GIMME}},
      {"sel", M(select_new), {A_GIMME}},
      {"expr", M(c_expr_new), {A_GIMME}},
      {"pgmin", M(midi_channel_new), {A_GIMME}},
      {"pgmout", M(midi_channel_new), {A_GIMME}},
      {"bendin", M(midi_channel_new), {A_GIMME}},
      {"bendout", M(midi_channel_new), {A_GIMME}},
      {"touchin", M(midi_channel_new), {A_GIMME}},
      {"touchout", M(midi_channel_new), {A_GIMME}},
      {"ctlin", M(midi_channel_new), {A_GIMME}},
      {"ctlout", M(midi_channel_new), {A_GIMME}},
      {"notein", M(midi_channel_new), {A_GIMME}},
      {"noteout", M(midi_channel_new), {A_GIMME}},
      {"polyin", M(midi_channel_new), {A_GIMME}},
      {"polyout", M(midi_channel_new), {A_GIMME}},
      {"midiout", M(midiout_new), {A_GIMME}},
      {"midiin", M(midiin_new), {A_GIMME}},
      {"sysexin", M(sysexin_new), {A_GIMME}},
      {"rtin", M(rtin_new), {A_GIMME}},
      {"tcin", M(tcin_new), {A_GIMME}},
      {"vtable", M(vtable_new), {A_GIMME}},
      {"accum", M(accumulate_new), {A_GIMME}},
      {"seq", M(seq_new), {A_GIMME}},
      {"follow", M(follow_new), {A_GIMME}},
      {"setclock", M(setclock_new), {A_GIMME}},
      {"if", M(ifthen_new), {A_GIMME}},
      {"pcontrol", M(pcontrol_new), {A_GIMME}},
      {"thispatcher", M(thispatcher_new), {A_GIMME}},
      {"messfilt", M(symroute_new), {A_GIMME}},
      {"route", M(route_new), {A_GIMME}},
      {"routepass", M(route_new), {A_GIMME}},
      {"pvar", M(pvar_new), {A_GIMME}},
      {"anything", M(newload), {A_GIMME}},
  };
  return r;
}

class BuiltinTable : public ::testing::Test {
 protected:
  // The binding is done once before the suite's tests, which need the receiver and its message
  // list in place.
  static void SetUpTestSuite() { builtin_table_bind(); }
  // Draining the console before and after keeps lines of one test from being counted in another.
  void SetUp() override { console_lines(); }
  void TearDown() override { console_lines(); }
};

TEST_F(BuiltinTable, EveryRowCallsItsConstructorWithItsArgumentTypes) {
  ASSERT_EQ(gensym("#N")->s_thing, &g_qor_qnewobj);
  // With the equal count, the look-up of each name and the test for repeated names, the table can
  // hold no row that is absent from this list.
  EXPECT_EQ(builtin_table_rowcount(), (t_qor_int)rows().size());
  std::set<std::string> names;
  for (const Row &r : rows()) {
    SCOPED_TRACE(r.name);
    names.insert(r.name);
    t_messlist *m = getml(&g_qor_qnewobj, gensym(r.name));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_fun, r.fn);
    // The loop goes one past the last type to see the terminator: for gate, entries 0 and 1 are
    // A_DEFINT and entry 2 must be A_NOTHING. The cast keeps codes above 127 from turning negative
    // where char is signed.
    for (size_t i = 0; i <= r.types.size(); i++)
      EXPECT_EQ((int)(unsigned char)m->m_type[i], i < r.types.size() ? r.types[i] : A_NOTHING) << "type " << i;
  }
  EXPECT_EQ(names.size(), rows().size()) << "a name is listed twice";
}

TEST_F(BuiltinTable, IsAClassOfItsOwnWithoutFreeMethod) {
  t_object *x = (t_object *)builtin_table_newobject();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(object_classname(x), gensym("#N"));
  // The new object shares the message list with the static receiver, so both answer the same
  // names.
  EXPECT_EQ(x->o_messlist, g_qor_qnewobj.o_messlist);
  EXPECT_EQ(object_class(x)->c_freefun, nullptr);
  object_free(x);
  EXPECT_EQ(qnew_getclass(), nullptr);
  // The call must be repeatable, because the binding has already been done for the suite.
  builtin_table_bind();  // again: nothing changes
  EXPECT_EQ(gensym("#N")->s_thing, &g_qor_qnewobj);
}

TEST_F(BuiltinTable, IntRowCallsTheIntegerConstructorAndSetsTheNewestObject) {
  // A known other object is put here first, so that the comparison below proves that the message
  // changed it.
  g_qor_newest = &g_qor_qnewobj;
  t_atom five = L(5);
  void *made = typedmess(&g_qor_qnewobj, gensym("int"), 1, &five);
  EXPECT_EQ(g_qor_newest, made);
  // The check above also holds if creation gives null, so the object is examined and freed when
  // there is one.
  if (made) {
    EXPECT_EQ(object_classname(made), gensym("int"));
    object_free(made);
  }
}

TEST_F(BuiltinTable, NamesOutsideTheTableReachTheLoader) {
  struct Case {
    const char *selector;
    t_qor_int argc;
    const char *line;
  };
  // The first two names have no row and are reported as sent, with their case kept. vtable does
  // have a row, but with an argument its constructor ends in the loader under the name table,
  // which is why the line does not repeat the selector.
  const Case cases[] = {
      {"ldr_no_such_thing", 0, "ldr_no_such_thing: No such object"},
      {"LDR_Other", 2, "LDR_Other: No such object"},
      {"vtable", 1, "table: No such object"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.selector);
    // Two atoms are ready for each case, and argc decides how many of them are passed.
    t_atom args[2] = {L(1), L(2)};
    g_qor_newest = &g_qor_qnewobj;
    EXPECT_EQ(typedmess(&g_qor_qnewobj, gensym(c.selector), c.argc, args), nullptr);
    // A failed creation resets the global to null, so an older object cannot be mistaken for the
    // result.
    EXPECT_EQ(g_qor_newest, nullptr);
    // Reading the console also empties it, so each pass sees the lines of its own case.
    EXPECT_EQ(console_lines(), (std::vector<Line>{{POST_KIND_ERROR, c.line}}));
  }
}

TEST_F(BuiltinTable, StandInRowsReportThatTheirClassIsNotBuilt) {
  struct Case {
    const char *selector;
    const char *line;
  };
  const Case cases[] = {{"comlet", "comlet: not built yet"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.selector);
    // The row exists and the constructor runs, but it makes nothing and says so with its own
    // message, unlike a name that the loader cannot find.
    EXPECT_EQ(typedmess(&g_qor_qnewobj, gensym(c.selector), 0, nullptr), nullptr);
    EXPECT_EQ(console_lines(), (std::vector<Line>{{POST_KIND_ERROR, c.line}}));
  }
}

}  // namespace
