// The parameter test object.
#include <gtest/gtest.h>

#include "../core/console_capture.h"
#include "core/objects/obex.h"
#include "param_fixture.h"
#include "parameter/param_tester.h"
#include "parameter/parameter.h"
#include "patcher/patcher_hierarchy.h"

using namespace atom_build;
using param_fixture::atoms_text;

namespace {

TEST(ParamTester, KeepsItsValueAsAtoms) {
  auto *x = (t_param_tester *)object_new(gensym("box"), gensym("param_tester"));
  ASSERT_NE(x, nullptr);
  t_atom in[3] = {L(1), F(2.5), S("three")};
  object_method(x, gensym("setvalueof"), (t_qor_int)3, in);
  // getvalueof starts from a zero count and a null pointer and hands back an array that the caller
  // must free.
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  object_method(x, gensym("getvalueof"), &ac, &av);
  EXPECT_EQ(atoms_text(std::vector<t_atom>(av, av + ac)), "L1 F2.5 Sthree");
  sysmem_freeptr(av);
  // No atoms change nothing.
  object_method(x, gensym("setvalueof"), (t_qor_int)0, nullptr);
  // An empty list is not a clear: the three earlier atoms stay.
  EXPECT_EQ(x->count, 3);
  // Saved settings wait in the extension until the record is made.
  t_object *d = nullptr;
  // A result of 0 means that the entry was found.
  EXPECT_EQ(object_obex_lookup(&x->ob, gensym("_parameter_dictionary"), &d), 0);
  object_free(x);
}

TEST(ParamTester, HubMessagesNeedAPatcherAndAHub) {
  auto *x = (t_param_tester *)object_new(gensym("box"), gensym("param_tester"));
  // Called before the print so that earlier console lines cannot spoil the check for silence.
  console_capture::console_lines();
  object_method(x, gensym("print"));
  EXPECT_TRUE(console_capture::console_texts().empty());  // no patcher: nothing
  t_object *patcher = (t_object *)jpatcher_newdefault();
  ASSERT_NE(patcher, nullptr);
  // The object finds its patcher through this entry. The patcher has no hub, so the same message
  // now posts exactly one error.
  object_obex_storeflags(&x->ob, gensym("#P"), patcher, 2);
  object_method(x, gensym("print"));
  auto lines = console_capture::console_texts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("parameter: missing parameter hub."), std::string::npos);
  // The box goes first, while the patcher it refers to still exists.
  object_free(x);
  object_free(patcher);
}

}  // namespace
