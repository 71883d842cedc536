// The parameter record: setter rules, info codes, placeholders and copies.
#include <gtest/gtest.h>

#include "core/objects/atomarray.h"
#include "core/objects/symbol.h"
#include "param_fixture.h"
#include "parameter/parameter_interface.h"

using namespace atom_build;
using param_fixture::atoms_text;
using param_fixture::Record;

namespace {

// One setter case: the record's type first, then the settings in order,
// then the atoms read back from one attribute.
struct SetterCase {
  // Goes to SCOPED_TRACE, so a failure in the shared loop names its case.
  const char *what;
  t_qor_int type;
  // Each setting may pass zero atoms, as the case that clears the units does. An empty outer list
  // leaves just the type under test.
  std::vector<std::pair<const char *, std::vector<t_atom>>> sets;
  // Need not be the attribute that was set: the ends given to an int record are read back through
  // parameter_range to see both after capping.
  const char *read;
  // L, F or S marks a long, float or symbol atom, and a space parts the atoms. A symbol's own
  // spaces are kept, so "SGain 2" is one atom.
  const char *expected;
};

// An int range may span at most 255, and the end being set is the one that gives way. With the
// lower end at 0, an upper end of 1000 becomes 255; a lower end of -10 is then raised to 255 - 255
// = 0. When both ends come together they are ordered first: 300 and -20 become -20 and 300, then
// the upper end drops to -20 + 255 = 235.
TEST(ParamRecord, SetterRules) {
  const std::vector<SetterCase> cases = {
      {"int upper end at most lower + 255", 1, {{"parameter_mmax", {F(1000)}}}, "parameter_mmax", "F255"},
      {"int lower end then at least upper - 255", 1, {{"parameter_mmax", {F(1000)}}, {"parameter_mmin", {F(-10)}}},
       "parameter_range", "L0 L255"},
      {"float range ordered", 0, {{"parameter_range", {L(10), L(2)}}}, "parameter_range", "F2 F10"},
      {"float range with a symbol ignored", 0, {{"parameter_range", {L(10), S("x")}}}, "parameter_range", "F0 F127"},
      {"int range capped", 1, {{"parameter_range", {L(300), L(-20)}}}, "parameter_range", "L-20 L235"},
      {"enum lower end reads long 0", 2, {{"parameter_enum", {S("a"), S("b"), S("c")}}}, "parameter_mmin", "L0"},
      {"enum upper end reads count - 1", 2, {{"parameter_enum", {S("a"), S("b"), S("c")}}}, "parameter_mmax", "L2"},
      {"enum linear ends follow the items", 2, {{"parameter_enum", {S("a"), S("b"), S("c")}}}, "parameter_lmax", "F2"},
      {"enum items as text", 2, {{"parameter_enum", {F(1.5), L(3), S("x y")}}}, "parameter_range", "S1.5 S3 Sx y"},
      {"blob visibility 0 stored as 1", 3, {{"parameter_invisible", {L(0)}}}, "parameter_invisible", "L1"},
      {"visibility clamped", 0, {{"parameter_invisible", {L(9)}}}, "parameter_invisible", "L2"},
      {"bipolar on int becomes none", 1, {{"parameter_modmode", {L(2)}}}, "parameter_modmode", "L0"},
      {"absolute on int stays", 1, {{"parameter_modmode", {L(4)}}}, "parameter_modmode", "L4"},
      {"any mode on enum becomes none", 2, {{"parameter_modmode", {L(1)}}}, "parameter_modmode", "L0"},
      {"modulation mode clamped", 0, {{"parameter_modmode", {L(7)}}}, "parameter_modmode", "L4"},
      {"unipolar sets modulation value 1", 0, {{"parameter_modmode", {L(1)}}}, "parameter_modulation_value", "F1"},
      {"initial keeps the first of three on float", 0, {{"parameter_initial", {F(1), F(2), F(3)}}},
       "parameter_initial", "F1"},
      {"initial keeps all on blob", 3, {{"parameter_initial", {F(1), S("a")}}}, "parameter_initial", "F1 Sa"},
      {"modulation range ordered", 0, {{"parameter_modrange", {F(5), F(-5)}}}, "parameter_modrange", "F-5 F5"},
      {"order needs a long", 0, {{"parameter_order", {F(3)}}}, "parameter_order", "L0"},
      {"order from a long", 0, {{"parameter_order", {L(3)}}}, "parameter_order", "L3"},
      {"type above 4 stored as 4", 9, {}, "parameter_type", "L4"},
      {"type below 0 stored as 0", -3, {}, "parameter_type", "L0"},
      {"short name joined", 0, {{"parameter_shortname", {S("Gain"), L(2)}}}, "parameter_shortname", "SGain 2"},
      {"units joined", 0, {{"parameter_units", {S("%"), S("Hz")}}}, "parameter_units", "S% Hz"},
      {"units cleared by no atoms", 0, {{"parameter_units", {S("a")}}, {"parameter_units", {}}}, "parameter_units", "S"},
      {"type enabling without owner", 0, {{"parameter_type_enable", {L(2)}}}, "parameter_type_enable", "L2"},
  };
  // A fresh record per case keeps one case's type and range out of the next.
  for (const SetterCase &c : cases) {
    SCOPED_TRACE(c.what);
    Record r;
    // The type must go in first because later results depend on it: visibility 0 is stored as 1 on
    // a Blob, and modulation mode 2 falls to 0 on an int.
    r.set("parameter_type", {L(c.type)});
    for (auto &s : c.sets) r.set(s.first, s.second);
    // Comparing tagged text also catches a wrong atom type: the enum's upper end is the long L2,
    // its linear end the float F2.
    EXPECT_EQ(atoms_text(r.get(c.read)), c.expected);
  }
}

TEST(ParamRecord, EnumRangeAndVisibilityInvariants) {
  Record r;
  r.set("parameter_type", {L(2)});
  r.set("parameter_enum", {S("a"), S("b"), S("c")});
  // Read from the fields themselves: three items give the linear range 0 to 2, the item indexes.
  EXPECT_EQ(r.x->lmin, 0);
  EXPECT_EQ(r.x->lmax, 2);
  // A Blob record whose field holds 0 still reads as Stored Only.
  Record b;
  b.set("parameter_type", {L(3)});
  // Written past the setter, which would already store 1, so the reading below tests the getter's
  // own correction.
  b.x->invisible = 0;
  EXPECT_EQ(atoms_text(b.get("parameter_invisible")), "L1");
}

// An empty name is refused, yet it still clears the initialized flag, just as a real change of
// name would need.
TEST(ParamRecord, LongNameRefilesEvenWhenEmpty) {
  Record r;
  r.set("parameter_longname", {S("Cutoff"), S("Freq")});
  EXPECT_STREQ(r.x->longname->s_name, "Cutoff Freq");
  // Raised by hand so that the setter's clearing of it can be seen.
  r.x->initialized = 1;
  r.set("parameter_longname", {S("")});
  EXPECT_STREQ(r.x->longname->s_name, "Cutoff Freq");
  EXPECT_EQ(r.x->initialized, 0);
}

TEST(ParamRecord, InitialValueFeedsTheStoredValueOfStoredOnly) {
  Record r;
  r.set("parameter_type", {L(1)});
  r.set("parameter_invisible", {L(1)});
  // An int record keeps the first atom only, so the stored value below has size 1, not 2.
  r.set("parameter_initial", {L(7), L(8)});
  ASSERT_NE(r.x->blob_value, nullptr);
  EXPECT_EQ(atomarray_getsize(r.x->blob_value), 1);
  // Automated records keep no stored value.
  Record a;
  // Visibility is left at its default of 0 here, which is what separates this record from the one
  // above.
  a.set("parameter_initial", {F(0.5)});
  EXPECT_EQ(a.x->blob_value, nullptr);
}

// The codes have gaps: 19, 35 and 37 lie beside valid codes and must give the empty symbol, as
// must numbers outside the table.
TEST(ParamRecord, InfoCodesMapToAttributes) {
  const std::vector<std::pair<t_qor_int, const char *>> cases = {
      {0, "parameter_mval"},       {1, "parameter_type"},         {13, "parameter_initial"},
      {18, "parameter_speedlim"},  {19, ""},                      {20, "parameter_units"},
      {22, "parameter_focus"},     {34, "parameter_fileref_displayname"},
      {35, ""},                    {36, "parameter_defer"},       {37, ""},
      {-1, ""},                    {1000, ""}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.first);
    // s_name is read without a check, so an unknown code has to give a symbol with empty text and
    // not null.
    EXPECT_STREQ(object_parameter_type2symbol(c.first)->s_name, c.second);
  }
  EXPECT_EQ(object_parameter_symbol2type(gensym("parameter_dirty")), 27);
  // The range attribute has no info code. The reverse lookup reports that with -1, since 0 is a
  // valid code.
  EXPECT_EQ(object_parameter_symbol2type(gensym("parameter_range")), -1);
}

TEST(ParamRecord, CopyKeepsNamesAndSkipsSettingsOfReadOnlySources) {
  Record src, plain, locked;
  src.set("parameter_longname", {S("Level")});
  src.set("parameter_order", {L(4)});
  // Set before the enum items and the initial value, which are interpreted by type.
  src.set("parameter_type", {L(2)});
  src.set("parameter_enum", {S("lo"), S("hi")});
  src.set("parameter_initial", {L(1)});
  param_object_copy(src.x, plain.x);
  EXPECT_STREQ(plain.x->longname->s_name, "Level");
  EXPECT_EQ(plain.x->order, 4);
  EXPECT_EQ(plain.x->type, 2);
  EXPECT_EQ(atoms_text(plain.get("parameter_enum")), "Slo Shi");
  EXPECT_EQ(atoms_text(plain.get("parameter_initial")), "L1");
  // The copy marks its target initialized, although setting a long name clears that flag.
  EXPECT_EQ(plain.x->initialized, 1);
  // Nothing else in the source changes, so any difference between plain and locked comes from this
  // flag.
  src.x->readonly = 1;
  param_object_copy(src.x, locked.x);
  EXPECT_STREQ(locked.x->longname->s_name, "Level");
  // The name came across, but type and items are still those of a fresh record.
  EXPECT_EQ(locked.x->type, 0);
  EXPECT_EQ(locked.x->enum_count, 0);
}

TEST(ParamRecord, AutomationNoticesNeedClients) {
  Record r;
  EXPECT_EQ(r.x->autoclient_count, 0);
  object_method(r.x, gensym("parameter_autoclient_add"));
  // Clients are counted, not flagged: two adds and one remove must leave 1, where a flag would
  // have gone back to 0.
  object_method(r.x, gensym("parameter_autoclient_add"));
  object_method(r.x, gensym("parameter_autoclient_remove"));
  EXPECT_EQ(r.x->autoclient_count, 1);
}

TEST(ParamRecord, TableNameOfAPatcher) {
  EXPECT_STREQ(param_object_patcher_to_hashtab_name(nullptr)->s_name, "");
  char expected[64];
  // A made-up address that points to no object: the function may format the pointer but must not
  // follow it.
  t_object *p = (t_object *)(uintptr_t)0xABC0;
  // Upper-case hex without prefix or padding, so 0xABC0 gives "__parameter_ABC0".
  snprintf(expected, sizeof expected, "__parameter_%lX", (unsigned long)0xABC0);
  EXPECT_STREQ(param_object_patcher_to_hashtab_name(p)->s_name, expected);
}

}  // namespace
