// The documented messages of a class under each flag, the undocumented and
// group-reference tests, help names and the class information.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "patcher/refpage.h"

namespace {

// Builds one probe class whose selectors each exercise a rule, then checks which of its messages
// the reference pages would list. The class is made on first use and shared by every test here, so
// attributes set on its method objects last for the rest of the run; the probe object is made anew
// for each fixture test. Its signals field feeds the nsiginlets method, which lets a test vary the
// number of signal inlets without another class. The tests go from the full list under combined
// flags down to the single predicates, and end with help names and class information.
struct Probe {
  t_object ob;
  t_qor_int signals;
};

void *probe_new() { return object_alloc(nullptr); }
void probe_nothing(Probe *) {}
// The text must equal a name in the undocumentedfor list of hiddenforprobe, or that message would
// become documented. The caller's buffer needs at least 11 bytes, ending zero included.
void probe_helpname(Probe *, char *buf) { std::strcpy(buf, "probe.help"); }
t_qor_int probe_nsiginlets(Probe *x) { return x->signals; }

// Selectors registered without A_CANT. Some are dropped by name, such as assist, some by an
// attribute set in probe_class(), and the rest should be listed unless a group flag removes them.
const char *const kOrdinary[] = {"bang", "help", "message", "assist", "preset", "signal", "getstate",
                                 "vyx_matrix", "clear", "rebuild_geometry", "vyx_gl_texture", "plain",
                                 "hidden", "oldone", "hiddenforprobe", "hiddenforother", "openquery"};

t_class *probe_class() {
  static t_class *c = nullptr;
  // Later calls return the same class, so its method objects and their attributes are set up only
  // once.
  if (c) return c;
  c = class_new("refpage_probe", QOR_METHOD(probe_new), nullptr, sizeof(Probe), nullptr, 0);
  for (const char *name : kOrdinary) class_addmethod(c, QOR_METHOD(probe_nothing), name, 0);
  class_addmethod(c, QOR_METHOD(probe_helpname), "helpname", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(probe_nsiginlets), "nsiginlets", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(probe_nothing), "mousedown", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(probe_nothing), "dropfiles", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(probe_nothing), "opensesame", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(probe_nothing), "secretcall", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(probe_nothing), "hiddencall", A_CANT, 0);
  // Registration has to precede the marks below, because method objects exist only for a
  // registered class and class_getmethod_object would find nothing to mark.
  class_register(gensym("nobox"), c);
  // Returns void because ASSERT_TRUE needs that; a failure leaves only the lambda. A value
  // containing a blank would be parsed as a list of atoms, and a single one such as "1" as a long.
  auto mark = [](const char *selector, const char *attr, const char *value) {
    t_object *mo = class_getmethod_object(c, gensym(selector));
    ASSERT_TRUE(mo) << selector;
    object_addattr_parse(mo, attr, gensym(std::strchr(value, ' ') ? "atom" : "long"), 0, value);
  };
  mark("hidden", "undocumented", "1");
  mark("oldone", "obsolete", "1");
  mark("secretcall", "documentable", "1");
  mark("mousedown", "undocumented", "1");
  // Carries both marks, so it shows which one wins for a direct call: it is expected in the list,
  // whereas mousedown, which is only undocumented, is not.
  mark("hiddencall", "documentable", "1");
  mark("hiddencall", "undocumented", "1");
  t_object *mo = class_getmethod_object(c, gensym("hiddenforprobe"));
  // The probe's help name comes second, so the whole list has to be searched and not just its
  // first name. The next method names only other objects and therefore stays documented.
  object_addattr_parse(mo, "undocumentedfor", gensym("atom"), 0, "some.help probe.help");
  mo = class_getmethod_object(c, gensym("hiddenforother"));
  object_addattr_parse(mo, "undocumentedfor", gensym("atom"), 0, "some.help other.help");
  return c;
}

// Runs the listing and reduces it to selector names, so cases compare without regard to order. A
// set also hides duplicates, which is why AppendsToAListEachSelectorOnce counts entries instead. A
// list left null counts as empty. Chucking frees the list but not the entries, which belong to the
// class.
std::set<std::string> listed(t_object *x, t_qor_int flags) {
  t_class *c = probe_class();
  t_linklist *list = nullptr;
  EXPECT_EQ(object_refpage_messlist(c, x, c->c_messlist, c->c_messcount, &list, flags), 0);
  std::set<std::string> out;
  for (t_qor_int i = 0, n = list ? linklist_getsize(list) : 0; i < n; i++)
    out.insert(((t_messlist *)linklist_getindex(list, i))->m_sym->s_name);
  if (list) linklist_chuck(list);
  return out;
}

class RefpageMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    probe_ = (Probe *)object_alloc(probe_class());
    ASSERT_TRUE(probe_);
  }
  void TearDown() override { object_free(probe_); }
  Probe *probe_ = nullptr;
};

// One call and its expected result. With with_object false a null object is passed, and signals
// then has no effect.
struct FlagCase {
  t_qor_int flags;
  bool with_object;
  t_qor_int signals;
  std::set<std::string> expected;
};

TEST_F(RefpageMessages, ListUnderEachFlag) {
  // What an interface object lists when no group flag applies. Of the 17 ordinary selectors nine
  // drop out: help, message and openquery for the interface flag, assist and preset as machinery,
  // signal for want of signal inlets, and hidden, oldone and hiddenforprobe as undocumented. Eight
  // remain.
  const std::set<std::string> common = {"bang", "getstate", "vyx_matrix", "clear", "rebuild_geometry",
                                        "vyx_gl_texture", "plain", "hiddenforother"};
  auto with = [&](std::initializer_list<const char *> more) {
    std::set<std::string> s = common;
    for (const char *m : more) s.insert(m);
    return s;
  };
  auto only = [](std::initializer_list<const char *> names) {
    std::set<std::string> s;
    for (const char *m : names) s.insert(m);
    return s;
  };
  // Takes the set by value, so erasing names leaves the shared common set intact for the other
  // cases.
  auto without = [&](std::set<std::string> s, std::initializer_list<const char *> gone) {
    for (const char *m : gone) s.erase(m);
    return s;
  };
  // The group-only cases show that the group depends on the class kind. For a 3D class
  // rebuild_geometry and vyx_gl_texture stay and clear goes; for a matrix operator it is the
  // reverse. In both, bang and the two state messages stay, while plain and hiddenforother go
  // because they belong to no group.
  const FlagCase cases[] = {
      // Interface objects lose "help", "message" and "openquery"; others keep them.
      {0, true, 0, with({"help", "message", "openquery"})},
      {QOR_REFPAGE_INTERFACE, true, 0, common},
      // "signal" only when the object has signal inlets.
      {QOR_REFPAGE_INTERFACE, true, 2, with({"signal"})},
      // Direct calls: the listed selectors and "documentable" ones; the
      // documentable one skips the undocumented test, the listed one does not.
      {QOR_REFPAGE_INTERFACE | QOR_REFPAGE_DIRECTCALL, true, 0, with({"dropfiles", "secretcall", "hiddencall"})},
      // Without an object only the direct calls allowed by flag 4.
      {QOR_REFPAGE_DIRECTCALL, false, 0, only({"dropfiles", "secretcall", "hiddencall"})},
      {QOR_REFPAGE_INTERFACE, false, 0, {}},
      // Matrix wrapper: state messages need flag 8.
      {QOR_REFPAGE_INTERFACE | QOR_REFPAGE_MATRIX, true, 0, without(common, {"getstate", "vyx_matrix"})},
      {QOR_REFPAGE_INTERFACE | QOR_REFPAGE_MATRIX | QOR_REFPAGE_STATE, true, 0, common},
      // Matrix operators: "clear" and "bang" need flag 128.
      {QOR_REFPAGE_INTERFACE | QOR_REFPAGE_MATRIX | QOR_REFPAGE_STATE | QOR_REFPAGE_ISMOP, true, 0,
       without(common, {"clear", "bang"})},
      {QOR_REFPAGE_INTERFACE | QOR_REFPAGE_MATRIX | QOR_REFPAGE_STATE | QOR_REFPAGE_ISMOP | QOR_REFPAGE_KEEPMOP,
       true, 0, common},
      // 3D classes: "bang", "rebuild_geometry", "vyx_gl_texture" need flag 64.
      {QOR_REFPAGE_INTERFACE | QOR_REFPAGE_MATRIX | QOR_REFPAGE_STATE | QOR_REFPAGE_IS3D, true, 0,
       without(common, {"bang", "rebuild_geometry", "vyx_gl_texture"})},
      {QOR_REFPAGE_INTERFACE | QOR_REFPAGE_MATRIX | QOR_REFPAGE_STATE | QOR_REFPAGE_IS3D | QOR_REFPAGE_KEEP3D, true,
       0, common},
      // Only group messages.
      {QOR_REFPAGE_INTERFACE | QOR_REFPAGE_MATRIX | QOR_REFPAGE_STATE | QOR_REFPAGE_IS3D | QOR_REFPAGE_KEEP3D |
           QOR_REFPAGE_GROUPONLY,
       true, 0, only({"bang", "getstate", "vyx_matrix", "rebuild_geometry", "vyx_gl_texture"})},
      {QOR_REFPAGE_INTERFACE | QOR_REFPAGE_MATRIX | QOR_REFPAGE_STATE | QOR_REFPAGE_ISMOP | QOR_REFPAGE_KEEPMOP |
           QOR_REFPAGE_GROUPONLY,
       true, 0, only({"bang", "clear", "getstate", "vyx_matrix"})},
      // Group flags without the matrix flag change nothing.
      {QOR_REFPAGE_INTERFACE | QOR_REFPAGE_ISMOP | QOR_REFPAGE_GROUPONLY, true, 0, common},
  };
  for (const FlagCase &c : cases) {
    // Set before the call, since the listing asks the object for its signal inlets through
    // nsiginlets.
    probe_->signals = c.signals;
    EXPECT_EQ(listed(c.with_object ? &probe_->ob : nullptr, c.flags), c.expected) << "flags " << c.flags;
  }
}

TEST_F(RefpageMessages, AppendsToAListEachSelectorOnce) {
  t_class *c = probe_class();
  // Starts as null, so the first call creates the list and the second one appends to it.
  t_linklist *list = nullptr;
  ASSERT_EQ(object_refpage_messlist(c, &probe_->ob, c->c_messlist, c->c_messcount, &list, 1), 0);
  const t_qor_int first = linklist_getsize(list);
  ASSERT_EQ(object_refpage_messlist(c, &probe_->ob, c->c_messlist, c->c_messcount, &list, 1), 0);
  // The second run meets only selectors that are already in the list, so the size must not change.
  EXPECT_EQ(linklist_getsize(list), first);
  t_messlist *bang = object_refpage_find_by_messlistsym(list, gensym("bang"));
  ASSERT_TRUE(bang);
  // The list holds the class's own entries.
  EXPECT_GE(bang, c->c_messlist);
  EXPECT_LT(bang, c->c_messlist + c->c_messcount);
  EXPECT_EQ(object_refpage_find_by_messlistsym(list, gensym("hidden")), nullptr);
  linklist_chuck(list);

  // A missing message array, a count of zero and a missing place for the list are each refused
  // with -1.
  EXPECT_EQ(object_refpage_messlist(c, &probe_->ob, nullptr, 3, &list, 1), -1);
  EXPECT_EQ(object_refpage_messlist(c, &probe_->ob, c->c_messlist, 0, &list, 1), -1);
  EXPECT_EQ(object_refpage_messlist(c, &probe_->ob, c->c_messlist, c->c_messcount, nullptr, 1), -1);
}

TEST_F(RefpageMessages, WithoutMethodDescriptionsOrdinaryMessagesStayListed) {
  t_class *bare = class_new("refpage_bare", QOR_METHOD(probe_new), nullptr, sizeof(Probe), nullptr, 0);
  class_addmethod(bare, QOR_METHOD(probe_nothing), "bang", 0);
  class_addmethod(bare, QOR_METHOD(probe_nothing), "stop", 0);
  class_addmethod(bare, QOR_METHOD(probe_nothing), "assist", A_CANT, 0);
  t_linklist *list = nullptr;
  // Not registered, so no method objects: nothing is judged undocumented.
  ASSERT_EQ(object_refpage_messlist(nullptr, &probe_->ob, bare->c_messlist, bare->c_messcount, &list, 1), 0);
  // Three messages were added, and assist falls to the filter, which needs no method object. That
  // leaves bang and stop.
  EXPECT_EQ(linklist_getsize(list), 2);
  linklist_chuck(list);
  class_free(bare);
}

// Calls the filter on hand-made entries, apart from the class's own messages. Help is dropped only
// for an interface object and signal only when the object reports no signal inlets, while A_CANT
// drops even bang.
TEST_F(RefpageMessages, FilterOfMachineryMessages) {
  const struct {
    const char *selector;
    t_qor_int type;
    t_qor_int interface;
    t_qor_int signals;
    t_qor_int filtered;
  } cases[] = {
      {"assist", 0, 0, 0, 1},      {"preset", 0, 0, 0, 1},    {"userconnect", 0, 0, 0, 1},
      {"enable", 0, 0, 0, 1},      {"sendbox", 0, 0, 0, 1},   {"stdargs", 0, 0, 0, 1},
      {"signal", 0, 0, 0, 1},      {"signal", 0, 0, 1, 0},    {"help", 0, 1, 0, 1},
      {"help", 0, 0, 0, 0},        {"understands", 0, 1, 0, 1}, {"bfixwidth", 0, 1, 0, 1},
      {"subpatcher", 0, 1, 0, 1},  {"reference", 0, 1, 0, 1}, {"bang", 0, 1, 0, 0},
      {"bang", A_CANT, 0, 0, 1},
  };
  for (const auto &c : cases) {
    probe_->signals = c.signals;
    // Zeroed first, so that only the selector and the first argument type differ between cases.
    t_messlist m = {};
    m.m_sym = gensym(c.selector);
    m.m_type[0] = (char)c.type;
    // Both sides are reduced to true or false, because only zero against nonzero matters in the
    // filter's result.
    EXPECT_EQ(object_refpage_filter_message(&probe_->ob, &m, c.interface) != 0, c.filtered != 0)
        << c.selector << " interface " << c.interface;
  }
}

// Two methods are undocumented for every object, through undocumented and obsolete. The other two
// depend on the object: hiddenforprobe lists the name that probe_helpname writes, and
// hiddenforother does not.
TEST_F(RefpageMessages, UndocumentedForTheObjectsHelpNameOnly) {
  t_class *c = probe_class();
  const struct {
    const char *selector;
    t_qor_int undocumented;
  } cases[] = {{"hidden", 1}, {"oldone", 1}, {"hiddenforprobe", 1}, {"hiddenforother", 0}, {"plain", 0}};
  for (const auto &k : cases)
    EXPECT_EQ(object_refpage_method_is_undocumented(&probe_->ob, class_getmethod_object(c, gensym(k.selector))),
              k.undocumented)
        << k.selector;
  EXPECT_EQ(object_refpage_method_is_undocumented(&probe_->ob, nullptr), 0);
  // An object without "helpname" is not the one the list names.
  EXPECT_EQ(object_refpage_method_is_undocumented(nullptr, class_getmethod_object(c, gensym("hiddenforprobe"))), 0);

  t_object *mo = class_getmethod_object(c, gensym("plain"));
  EXPECT_EQ(object_refpage_method_is_groupreference(&probe_->ob, mo), 0);
  // The same method is asked before and after, so the attribute alone accounts for the change from
  // 0 to 1. It stays on the shared class afterwards.
  object_addattr_parse(mo, "groupreference", gensym("long"), 0, "1");
  EXPECT_EQ(object_refpage_method_is_groupreference(&probe_->ob, mo), 1);
  EXPECT_EQ(object_refpage_method_is_groupreference(&probe_->ob, nullptr), 0);
}

TEST(RefpageNames, HelpNamesAndClassInformation) {
  // Only jpatcher is translated here. A name with no other help name comes back unchanged, and a
  // null symbol gives the empty symbol instead of null.
  EXPECT_EQ(object_refpage_objname2objname(gensym("jpatcher")), gensym("patcher"));
  EXPECT_EQ(object_refpage_objname2objname(gensym("refpage_nohelp")), gensym("refpage_nohelp"));
  EXPECT_EQ(object_refpage_objname2objname(nullptr), gensym(""));
  // Even the name of a class that exists, such as the probe's, has no class information, so
  // callers must be ready for null.
  for (const char *name : {"metro", "jpatcher", "refpage_probe", ""}) {
    EXPECT_EQ(object_refpage_get_class_info_fromclassname(gensym(name)), nullptr);
    EXPECT_EQ(object_refpage_get_class_info_fromclassname_ex(gensym("box"), gensym(name)), nullptr);
  }
  t_object *x = (t_object *)object_alloc(probe_class());
  EXPECT_EQ(object_refpage_get_class_info(x), nullptr);
  EXPECT_EQ(object_refpage_get_fallback_dictionary_item(x), nullptr);
  // The name and the path number are given recognisable values beforehand, because the call must
  // leave both outputs untouched when it has no help file to report.
  char file[64] = "kept";
  short path = 7;
  object_gethelpfilename(x, file, &path);
  EXPECT_STREQ(file, "kept");
  EXPECT_EQ(path, 7);
  object_free(x);
}

}  // namespace
