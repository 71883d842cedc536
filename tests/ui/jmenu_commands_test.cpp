// Choosing a command reaches its receiver's command table as well as its
// plainly typed methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "ui/jmenu.h"

namespace {

struct receiver {
  t_object ob;
};

std::vector<std::string> s_heard;

std::string heard(t_symbol *s, t_atom_long ac, t_atom *av) {
  std::string line = s->s_name;
  for (t_atom_long i = 0; i < ac; ++i) line += " " + std::to_string(atom_getlong(av + i));
  return line;
}

t_qor_err table_command(t_object *, t_symbol *s, t_atom_long ac, t_atom *av, t_atom *) {
  s_heard.push_back(heard(s, ac, av));
  return QOR_ERR_NONE;
}

void typed_method(t_object *, t_atom_long n) { s_heard.push_back("plain " + std::to_string(n)); }

t_class *receiver_class() {
  static t_class *c = [] {
    t_class *k = class_new("jmenutest_receiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
    class_addcommand(k, (method)table_command, nullptr, nullptr, "duplicate");
    class_addmethod(k, (method)typed_method, "plain", A_LONG, 0);
    return k;
  }();
  return c;
}

class CommandChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    s_heard.clear();
    x = (t_object *)object_alloc(receiver_class());
    gensym("jmenutest_target")->s_thing = x;
  }
  void TearDown() override {
    gensym("jmenutest_target")->s_thing = nullptr;
    object_free(x);
  }
  t_object *x = nullptr;
};

TEST_F(CommandChoice, ReachesCommandTableAndTypedMethodsWithTheCommandId) {
  t_jcommand *table = jcommand_new(gensym("duplicate"), gensym("Duplicate"), gensym("jmenutest_target"));
  t_jcommand *plain = jcommand_new(gensym("plain"), gensym("Plain"), gensym("jmenutest_target"));
  ASSERT_NE(table, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(jcommand_choose(table), 1);
  EXPECT_EQ(jcommand_choose(plain), 1);
  EXPECT_EQ(s_heard, (std::vector<std::string>{"duplicate " + std::to_string(table->id),
                                               "plain " + std::to_string(plain->id)}));

  // Through a menu item, and not when the item is disabled.
  t_jm *menu = jm_new("Edit");
  t_atom_long n = jmenu_add(menu, table);
  ASSERT_GT(n, 0);
  s_heard.clear();
  EXPECT_EQ(jm_choose(menu, n), 1);
  jm_setitem(menu, n, 0);
  EXPECT_EQ(jm_choose(menu, n), 0);
  EXPECT_EQ(s_heard.size(), 1u);
  object_free(menu);
  object_free(table);
  object_free(plain);
}

TEST_F(CommandChoice, SendsNothingWithoutALiveReceiver) {
  t_jcommand *c = jcommand_new(gensym("duplicate"), gensym("Duplicate"), gensym("jmenutest_nobody"));
  EXPECT_EQ(jcommand_choose(c), 0);
  EXPECT_EQ(jcommand_choose(nullptr), 0);
  EXPECT_TRUE(s_heard.empty());
  object_free(c);
}

}  // namespace
