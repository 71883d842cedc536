// The operator, expression and number objects made by name through the
// built-in object table, with the arguments converted by each row's types.
#include <string>
#include <vector>

#include "internals/builtin_table.h"
#include "core/console_capture.h"
#include "core/objects/object.h"
#include "internals/builtin_operators.h"
#include "operators_fixture.h"

namespace {

using bench_fixture::Wired;

using atom_build::F;
using atom_build::L;
using atom_build::S;

// The object "#N" makes for the name and arguments, or null.
t_object *by_name(const char *name, std::vector<t_atom> args) {
  // Binding on each call lets the names resolve whichever test runs first.
  builtin_table_bind();
  // Cleared first, so that a null result means this message made nothing; a refused creation would
  // otherwise hand back the object of an earlier call.
  g_qor_newest = nullptr;
  typedmess(&g_qor_qnewobj, gensym(name), (long)args.size(), args.data());
  return g_qor_newest;
}

// Aliases share one class: "i" makes an "int", "f" a "float", "fswap" a "swap" and "b" a
// "bangbang". The rows mix int, float, symbol and missing arguments, so a table row whose types
// reject one of them fails here.
TEST(OperatorsTableTest, NamesMakeTheirClasses) {
  struct Case {
    const char *name;
    std::vector<t_atom> args;
    const char *classname;
  };
  const Case cases[] = {
      {"+", {L(1)}, "+"},        {"-", {F(1.5)}, "-"},     {"*", {}, "*"},          {"/", {L(2)}, "/"},
      {"%", {L(3)}, "%"},        {">", {}, ">"},           {">=", {}, ">="},        {"<", {}, "<"},
      {"<=", {}, "<="},          {"==", {}, "=="},         {"!=", {}, "!="},        {"&", {}, "&"},
      {"|", {}, "|"},            {"&&", {}, "&&"},         {"||", {}, "||"},        {"<<", {}, "<<"},
      {">>", {}, ">>"},          {"int", {L(3)}, "int"},   {"i", {}, "int"},        {"float", {F(2)}, "float"},
      {"f", {}, "float"},        {"accum", {}, "accum"},   {"abs", {}, "abs"},      {"change", {}, "change"},
      {"random", {L(6)}, "random"}, {"swap", {}, "swap"},  {"fswap", {}, "swap"},   {"bangbang", {L(3)}, "bangbang"},
      {"b", {}, "bangbang"},     {"expr", {S("$i1"), S("+"), S("1")}, "expr"},
      {"if", {S("$i1"), S("then"), S("bang")}, "if"},
  };
  for (const Case &c : cases) {
    t_object *x = by_name(c.name, c.args);
    ASSERT_NE(x, nullptr) << c.name;
    EXPECT_STREQ(object_classname(x)->s_name, c.classname) << c.name;
    object_free(x);
  }
}

TEST(OperatorsTableTest, RowArgumentsReachTheConstructors) {
  Wired i(by_name("i", {L(42)}));
  i.bang();
  Wired f(by_name("f", {F(0.5)}));
  f.bang();
  Wired b(by_name("b", {}));
  // Without an argument bangbang still gets two outlets.
  EXPECT_EQ(b.outlets(), 2);
  // A range of 1 leaves 0 as the sole possible result, so the check below doesn't depend on the
  // random sequence.
  Wired r(by_name("random", {L(1), L(5)}));
  r.bang();
  Wired plus(by_name("+", {L(10)}));
  plus.i(5);
  EXPECT_EQ(i.take(), std::vector<std::string>{"0:int 42"});
  EXPECT_EQ(f.take(), std::vector<std::string>{"0:float 0.5"});
  EXPECT_EQ(r.take(), std::vector<std::string>{"0:int 0"});
  EXPECT_EQ(plus.take(), std::vector<std::string>{"0:int 15"});
  // A constructor that refuses makes nothing.
  console_capture::console_texts();
  // "&" works on integers and refuses a float operand, and expr refuses an empty argument list;
  // either way the newest object must stay null.
  EXPECT_EQ(by_name("&", {F(1.5)}), nullptr);
  EXPECT_EQ(by_name("expr", {}), nullptr);
}

}  // namespace
