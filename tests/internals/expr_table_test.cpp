// Named tables in expressions: reads by index (with interpolation and the
// name at -1), the table functions and their errors.
#include <string>
#include <vector>

#include "core/console_capture.h"
#include "internals/expr.h"
#include "operators_fixture.h"

namespace {

using console_capture::console_texts;
using strings = std::vector<std::string>;

// A table object as the expression language sees one: class "tabledata",
// answering "gettabhandle" and "getsize".
struct table {
  // The header has to stay the first member: an object_alloc result is cast to table * here, and
  // the symbol is given &ob as the named object.
  t_object ob;
  t_qor_int *data;  // the handle points here
  t_qor_int size;
};

// The handle is the address of the data field, not of the numbers, so a reader dereferences twice
// and picks up whatever data points at then.
void table_gettabhandle(table *x, char ***h) { *h = (char **)&x->data; }
void table_getsize(table *x, t_qor_int *size) { *size = x->size; }

// The static initialiser builds and registers the class on the first call; later calls return the
// same pointer, so the name is registered once.
t_class *table_class() {
  static t_class *c = [] {
    t_class *k = class_new("tabledata", nullptr, nullptr, sizeof(table), nullptr, 0);
    // A_CANT marks a method called from C with raw pointers, which is what the handle and size
    // out-parameters need.
    class_addmethod(k, qor_method::as_method(table_gettabhandle), "gettabhandle", A_CANT, 0);
    class_addmethod(k, qor_method::as_method(table_getsize), "getsize", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// A table bound to a name for the test's length.
class Named {
 public:
  // The table borrows the storage of values_ instead of copying it. The vector must therefore not
  // be resized while the object lives, and whatever store() writes shows up in values().
  Named(const char *name, std::vector<t_qor_int> values) : name_(gensym(name)), values_(std::move(values)) {
    x_ = (table *)object_alloc(table_class());
    x_->data = values_.data();
    x_->size = (t_qor_int)values_.size();
    name_->s_thing = &x_->ob;
  }
  // The name is unbound before the object is freed, so the symbol never points at a dead table.
  ~Named() {
    name_->s_thing = nullptr;
    object_free(x_);
  }
  const std::vector<t_qor_int> &values() const { return values_; }

 private:
  t_symbol *name_;
  std::vector<t_qor_int> values_;
  table *x_;
};

// Keeps two failures apart: "no object" means the text did not compile, "fails" means it compiled
// but evaluation did not return 1. Otherwise the result comes back with its type in front.
std::string eval(const std::string &text, std::vector<t_atom> slots = {}) {
  std::vector<t_atom> av = bench_fixture::symbol_atoms(text);
  t_atom types[EX_MAX_SLOTS], r;
  void *x = expr_new((long)av.size(), av.data(), types);
  if (!x) return "no object";
  const bool ok = expr_eval(x, (long)slots.size(), slots.data(), &r) == 1;
  object_free(x);
  if (!ok) return "fails";
  return bench_fixture::typed_text(r);
}

class ExprTableTest : public ::testing::Test {
 protected:
  // Reading the console also empties it, so a test starts without lines left by an earlier one.
  void SetUp() override { console_texts(); }
};

TEST_F(ExprTableTest, ReadsByIndex) {
  Named t("expr_table_t", {0, 10});
  Named u("expr_table_u", {4, -6, 9});
  struct Case {
    const char *text;
    std::string want;
  };
  // A fractional index blends two neighbours: [0.5] is 0 + 0.5 * (10 - 0) = 5. Index -1 answers
  // the table's name, which size() then accepts like a quoted string.
  const Case cases[] = {
      {"expr_table_t[0]", "int 0"},
      {"expr_table_t[1]", "int 10"},
      {"expr_table_t[0.5]", "int 5"},
      {"expr_table_t[3]", "int 10"},      // 3 modulo 2
      {"expr_table_t[1.5]", "int 10"},    // the last entry does not interpolate
      {"expr_table_t[-1]", "symbol expr_table_t"},
      {"expr_table_u[1.5]", "int 1"},     // -6 + 0.5 * 15, truncated
      {"expr_table_u[2 - 1] * 2", "int -12"},
      {"expr_table_u[expr_table_t[1] % 3]", "int -6"},
      {"size(expr_table_u[-1])", "int 3"},
  };
  for (const Case &c : cases) EXPECT_EQ(eval(c.text), c.want) << c.text;
  EXPECT_TRUE(console_texts().empty());
}

TEST_F(ExprTableTest, TableNamedByASlot) {
  Named t("expr_table_slot", {7, 8, 9});
  t_atom s;
  atom_setsym(&s, gensym("expr_table_slot"));
  EXPECT_EQ(eval("$s1[2]", {s}), "int 9");
  // Without a slot atom $s1 holds no name, so the text compiles but the read fails.
  EXPECT_EQ(eval("$s1[0]"), "fails");
  EXPECT_EQ(console_texts(), (strings{"no string for inlet 1"}));
}

// An unknown table is found out only at evaluation, while a string as index already stops
// compilation.
TEST_F(ExprTableTest, ReadErrors) {
  EXPECT_EQ(eval("expr_table_none[0]"), "fails");
  EXPECT_EQ(console_texts(), (strings{"no such table \"expr_table_none\""}));
  Named t("expr_table_e", {1, 2});
  EXPECT_EQ(eval("expr_table_e[\"a\"]"), "no object");
  // Drops the compile error's lines, so that the next comparison sees only the run-time one.
  console_texts();
  // Index -1 yields a symbol, and + does not take a symbol as its left operand.
  EXPECT_EQ(eval("expr_table_e[-1] + 1"), "fails");
  EXPECT_EQ(console_texts(), (strings{"ex_eval(17): bad left type 7"}));
  Named empty("expr_table_empty", {});
  // With no entries there is nothing to take the index modulo, and the read answers 0.
  EXPECT_EQ(eval("expr_table_empty[3]"), "int 0");
}

TEST_F(ExprTableTest, TableFunctions) {
  Named t("expr_table_f", {3, 5, 7, 9});
  struct Case {
    const char *text;
    std::string want;
  };
  // The upper bound is exclusive: Sum over 1, 3 adds 5 + 7 = 12. A bound past the end stops at the
  // end, so 2, 99 gives 7 + 9 = 16 and an average of 16 / 2 = 8. An empty range gives 0, also for
  // Avg.
  const Case cases[] = {
      {"size(\"expr_table_f\")", "int 4"},
      {"size(\"expr_table_missing\")", "int 0"},
      {"sum(\"expr_table_f\")", "int 24"},
      {"Sum(\"expr_table_f\", 1, 3)", "int 12"},
      {"Sum(\"expr_table_f\", -5, -1)", "int 24"},
      {"Sum(\"expr_table_f\", 2, 99)", "int 16"},
      {"Sum(\"expr_table_f\", 3, 1)", "int 0"},
      {"avg(\"expr_table_f\")", "int 6"},
      {"avg(\"expr_table_missing\")", "int 0"},
      {"Avg(\"expr_table_f\", 0, 3)", "int 5"},
      {"Avg(\"expr_table_f\", 2, 99)", "int 8"},
      {"Avg(\"expr_table_f\", 2, 2)", "int 0"},
  };
  for (const Case &c : cases) EXPECT_EQ(eval(c.text), c.want) << c.text;
  EXPECT_TRUE(console_texts().empty());
}

TEST_F(ExprTableTest, StoreWritesAndAnswersTheValue) {
  Named t("expr_table_s", {0, 0, 0});
  EXPECT_EQ(eval("store(\"expr_table_s\", 4, 11)"), "int 11");
  EXPECT_EQ(eval("store(\"expr_table_s\", -2, 5)"), "int 5");
  // Index 4 wrapped to 4 % 3 = 1, while the negative index -2 landed on entry 0.
  EXPECT_EQ(t.values(), (std::vector<t_qor_int>{5, 11, 0}));
  // Both operands are evaluated, left first: && does not stop at 0.
  EXPECT_EQ(eval("0 && store(\"expr_table_s\", 2, 9)"), "int 0");
  EXPECT_EQ(t.values()[2], 9);
  // Storing into a missing table writes nothing and prints nothing, yet still answers the value.
  EXPECT_EQ(eval("store(\"expr_table_missing\", 0, 3)"), "int 3");
  EXPECT_TRUE(console_texts().empty());
}

TEST_F(ExprTableTest, FunctionArgumentErrorsGoOn) {
  Named t("expr_table_a", {1, 2});
  struct Case {
    const char *text;
    std::string line;
  };
  const Case cases[] = {
      {"size(3) + 1", "size: need a table name"},
      {"sum(3) + 1", "sum: need a table name"},
      {"Sum(3, 0, 1) + 1", "Sum: need a table name"},
      {"Sum(\"expr_table_a\", 0.5, 1) + 1", "Sum: boundries have to be int values"},
      {"avg(3) + 1", "avg: need a table name"},
      {"Avg(3, 0, 1) + 1", "Avg: need a table name"},
      {"Avg(\"expr_table_a\", 0, 1.5) + 1", "Avg: boundries have to be int values"},
      {"store(3, 0, 1) + 1", "store: need a table name"},
      {"store(\"expr_table_a\", 0.5, 1) + 1", "store: arguments have to be integer"},
  };
  for (const Case &c : cases) {
    // A rejected argument makes the function answer 0 and evaluation carries on, so the added 1 is
    // the whole result.
    EXPECT_EQ(eval(c.text), "int 1") << c.text;
    EXPECT_EQ(console_texts(), strings{c.line}) << c.text;
  }
}

}  // namespace
