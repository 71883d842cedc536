// Parameter mode: classes, wrappers, records from saved box data, values
// reaching the owner through the record, switching on and off.
#include <gtest/gtest.h>

#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "param_fixture.h"
#include "parameter/param_tester.h"
#include "parameter/param_valueof.h"
#include "parameter/parameter_interface.h"
#include "parameter/parameter_mode.h"
#include "patcher/jpatcher.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "../patcher/patcher_read_fixture.h"

using namespace atom_build;
using param_fixture::atoms_text;
using qor_method::as_method;

namespace {

// Copies the atoms the tester holds at this moment, so a later message does not change a result
// already taken.
std::vector<t_atom> stored(t_object *tester) {
  auto *t = (t_param_tester *)tester;
  return std::vector<t_atom>(t->atoms, t->atoms + t->count);
}

std::string tester_box(const std::string &id, const std::string &valueof, int enable = 1) {
  std::string extra = "\"text\":\"param_tester\",\"saved_object_attributes\":{\"parameter_enable\":" +
                      std::to_string(enable) + "}";
  if (!valueof.empty()) extra += ",\"saved_attribute_attributes\":{\"valueof\":{" + valueof + "}}";
  return doc_test::box("newobj", id, 10, extra);
}

// Frees the patcher at the end of the scope, so objects and records obtained through it must not
// be used afterwards.
struct Loaded {
  t_jpatcher *p;
  explicit Loaded(const std::vector<std::string> &boxes) {
    p = doc_test::patcher_from_json(doc_test::document(boxes, {}));
    if (p) object_method(p, gensym("loadbang"));
  }
  ~Loaded() {
    if (p) object_free(p);
  }
  t_object *object(const char *id) { return jbox_get_object(doc_test::box_by_id(p, id)); }
};

t_qor_err getvalueof_only(t_object *, t_qor_int *, t_atom **) { return QOR_ERR_NONE; }
t_qor_err setvalueof_only(t_object *, t_qor_int, t_atom *) { return QOR_ERR_NONE; }

// The first class has getvalueof without setvalueof, so registering it adds neither the
// parameter_enable attribute nor the class flag. The tester class has both methods and gets both.
TEST(ParamMode, OnlyClassesWithBothValueMethodsGetTheMode) {
  t_class *half = class_new("param_half_test", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(half, as_method(getvalueof_only), "getvalueof", A_CANT, 0);
  class_register(gensym("box"), half);
  EXPECT_EQ(class_attr_get(half, gensym("parameter_enable")), nullptr);
  EXPECT_EQ(half->c_flags & QOR_CLASS_PARAMETER, 0u);
  t_class *full = class_findbyname(gensym("box"), gensym("param_tester"));
  ASSERT_NE(full, nullptr);
  EXPECT_NE(class_attr_get(full, gensym("parameter_enable")), nullptr);
  EXPECT_NE(full->c_flags & QOR_CLASS_PARAMETER, 0u);
  (void)setvalueof_only;
}

int g_pre_calls = 0, g_real_calls = 0;
void bang_real(t_object *) { g_real_calls++; }
void bang_pre(t_object *) { g_pre_calls++; }

TEST(ParamMode, BangWrapperNeverCallsItsPreMethod) {
  t_class *c = class_new("param_bang_test", nullptr, nullptr, sizeof(t_object) + 16, nullptr, 0);
  // The list of extra methods ends with 0L. It holds just a pre method, so the post method reads
  // back as null below.
  class_parameter_addmethod(c, as_method(bang_real), "bang", 1, as_method(bang_pre), 0L);
  class_register(gensym("nobox"), c);
  EXPECT_NE(class_getmethod_object(c, gensym("bang")), nullptr);
  auto *x = (t_object *)object_alloc(c);
  method real, pre, post;
  // The real method is looked up through this call, since the message name itself now leads to the
  // wrapper.
  parameter_get_methods(x, gensym("bang"), 1, &real, &pre, &post);
  EXPECT_EQ(real, as_method(bang_real));
  EXPECT_EQ(pre, as_method(bang_pre));
  EXPECT_EQ(post, nullptr);
  // Sent as an ordinary message, so it goes through the wrapper: the real method runs once, and
  // the pre method does not run although it is registered.
  object_method(x, gensym("bang"));
  EXPECT_EQ(g_real_calls, 1);
  EXPECT_EQ(g_pre_calls, 0);
  object_free(x);
}

// The copy and the box end up different on purpose: the copy keeps the saved limit of 0, while the
// box's own dictionary is changed to 1.0.
TEST(ParamMode, SavedSpeedLimitOfZeroIsCopiedAndMendedInTheBox) {
  t_dictionary *box = doc_test::from_json(
      "{\"saved_object_attributes\":{\"valueof\":3,\"x\":1},"
      "\"saved_attribute_attributes\":{\"valueof\":{\"parameter_speedlim\":0,\"parameter_longname\":\"A\"}}}");
  ASSERT_NE(box, nullptr);
  Loaded l({tester_box("obj-1", "")});
  // The result is a separate dictionary that the caller frees. The box is changed during the same
  // call, so it cannot be treated as read-only input.
  t_dictionary *copy = object_parameter_do_dictionary_process(l.object("obj-1"), box);
  ASSERT_NE(copy, nullptr);
  t_qor_int n = 0;
  EXPECT_EQ(dictionary_getlong(copy, gensym("parameter_speedlim"), &n), 0);
  EXPECT_EQ(n, 0);
  t_object *saved = nullptr, *attrs = nullptr, *sub = nullptr;
  dictionary_getdictionary(box, gensym("saved_object_attributes"), &saved);
  // The plain valueof entry has been removed from the saved object attributes. The settings stay
  // in the attribute section checked next.
  EXPECT_FALSE(dictionary_hasentry((t_dictionary *)saved, gensym("valueof")));
  dictionary_getdictionary(box, gensym("saved_attribute_attributes"), &attrs);
  dictionary_getdictionary((t_dictionary *)attrs, gensym("valueof"), &sub);
  double f = 0;
  EXPECT_EQ(dictionary_getfloat((t_dictionary *)sub, gensym("parameter_speedlim"), &f), 0);
  EXPECT_DOUBLE_EQ(f, 1.0);
  EXPECT_EQ(object_parameter_do_dictionary_process(nullptr, box), nullptr);
  object_free(copy);
  object_free(box);
}

// The saved settings are in the record once loading is done: type 1 reads back as PARAM_TYPE_INT,
// and the record is both enabled and initialised.
TEST(ParamMode, RecordFromSavedSettings) {
  Loaded l({tester_box("obj-1", "\"parameter_longname\":\"Gain\",\"parameter_type\":1,\"parameter_mmax\":10")});
  ASSERT_NE(l.p, nullptr);
  t_object *o = l.object("obj-1");
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(object_classname(o)->s_name, "param_tester");
  t_param_object *x = object_parameter_getrecord(o);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->enabled, 1);
  EXPECT_EQ(x->initialized, 1);
  EXPECT_STREQ(x->longname->s_name, "Gain");
  EXPECT_EQ(x->type, PARAM_TYPE_INT);
  EXPECT_DOUBLE_EQ(x->mmax, 10);
  EXPECT_EQ(object_parameter_is_parameter(o), 1);
  EXPECT_EQ(object_parameter_is_initialized(o), 1);
}

// Values pass through the record on their way to the owner, so its type and range shape what is
// stored. The first box has a maximum of 1, the second has type 3 and takes lists.
TEST(ParamMode, MessagesBecomeTheParameterValue) {
  Loaded l({tester_box("obj-1", "\"parameter_mmax\":1"),
            tester_box("obj-2", "\"parameter_type\":3")});
  t_object *f = l.object("obj-1"), *b = l.object("obj-2");
  t_atom a = F(0.25);
  typedmess(f, gensym("float"), 1, &a);
  EXPECT_EQ(atoms_text(stored(f)), "F0.25");
  // The record and the owner must agree on the value, so both are checked.
  EXPECT_DOUBLE_EQ(object_parameter_getrecord(f)->lval, 0.25);
  a = L(5);
  typedmess(f, gensym("int"), 1, &a);
  EXPECT_EQ(atoms_text(stored(f)), "F1");  // clipped to the range
  t_atom set_args[1] = {L(5)};
  // With type 3 a named message is stored with its name in front, "Sset L5", while a list is
  // stored as its atoms alone.
  typedmess(b, gensym("set"), 1, set_args);
  EXPECT_EQ(atoms_text(stored(b)), "Sset L5");
  t_atom list[2] = {L(1), S("x")};
  typedmess(b, gensym("list"), 2, list);
  EXPECT_EQ(atoms_text(stored(b)), "L1 Sx");
}

// Switching off leaves the record attached in an inactive state and takes the valueof attribute
// from the owner. Switching on revives that same record, so the pointer x stays valid and name and
// steps are unchanged.
TEST(ParamMode, SwitchingOffAndOnKeepsTheSettings) {
  Loaded l({tester_box("obj-1", "\"parameter_longname\":\"Drive\",\"parameter_steps\":4")});
  t_object *o = l.object("obj-1");
  t_param_object *x = object_parameter_getrecord(o);
  ASSERT_NE(x, nullptr);
  t_atom off = L(0), on = L(1);
  object_attr_setvalueof(o, gensym("parameter_enable"), 1, &off);
  EXPECT_EQ(x->bogus, PARAM_STATE_INACTIVE);
  EXPECT_EQ(object_attr_get(o, gensym("valueof")), nullptr);
  EXPECT_EQ(object_parameter_is_parameter(o), 0);
  object_attr_setvalueof(o, gensym("parameter_enable"), 1, &on);
  EXPECT_EQ(object_parameter_getrecord(o), x);
  EXPECT_EQ(x->bogus, PARAM_STATE_ACTIVE);
  EXPECT_STREQ(x->longname->s_name, "Drive");
  EXPECT_EQ(x->steps, 4);
  EXPECT_NE(object_attr_get(o, gensym("valueof")), nullptr);
}

TEST(ParamMode, InterfaceByInfoCode) {
  Loaded l({tester_box("obj-1", "\"parameter_longname\":\"Pan\"")});
  t_object *o = l.object("obj-1");
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // Not every code can be read: 19 is refused with -1, while 4 gives the longname in a block that
  // the caller frees.
  EXPECT_EQ(object_parameter_getinfo(o, 19, &ac, &av), -1);
  ASSERT_EQ(object_parameter_getinfo(o, 4, &ac, &av), 0);
  EXPECT_EQ(atoms_text(std::vector<t_atom>(av, av + ac)), "SPan");
  sysmem_freeptr(av);
  t_atom v = L(1);
  EXPECT_EQ(object_parameter_setinfo(o, 35, 1, &v), -1);
  // Code 22 is accepted but does not change the focus field, whereas 35 is refused.
  EXPECT_EQ(object_parameter_setinfo(o, 22, 1, &v), 0);
  EXPECT_EQ(object_parameter_getrecord(o)->focus, 0);
  double kept = 42;
  object_parameter_value_get(o, 2, 1, &kept);
  // Still 42, so this call has left its output alone. A caller has to initialise the variable
  // beforehand.
  EXPECT_EQ(kept, 42);
}

// A stand-in patcher whose "dirty" attribute records what it was set to,
// and an owner that lies in it.
struct fake_patcher {
  t_object ob;
  char dirty;
};
// The obex slot gives the owner somewhere to store its link to the patcher. Its offset is told to
// the class before registration.
struct fake_owner {
  t_object ob;
  struct hashtab *obex;
};

TEST(ParamMode, NoticesBecomeInfoCodesAndMarkThePatcher) {
  static t_class *pc = [] {
    t_class *c = class_new("param_fake_patcher", nullptr, nullptr, sizeof(fake_patcher), nullptr, 0);
    class_addattr(c, attr_offset_new("dirty", gensym("char"), 0, nullptr, nullptr, offsetof(fake_patcher, dirty)));
    class_register(gensym("nobox"), c);
    return c;
  }();
  static t_class *oc = [] {
    t_class *c = class_new("param_fake_owner", nullptr, nullptr, sizeof(fake_owner), nullptr, 0);
    class_obexoffset_set(c, offsetof(fake_owner, obex));
    class_register(gensym("nobox"), c);
    return c;
  }();
  auto *patcher = (fake_patcher *)object_alloc(pc);
  auto *owner = (t_object *)object_alloc(oc);
  // The owner's patcher is found under this name, which is how a notice about the record can reach
  // the patcher's dirty attribute.
  object_obex_storeflags(owner, gensym("#P"), &patcher->ob, 2);
  param_fixture::Record r;
  t_param_object *x = r.x;
  // The record's initial_enable is set from the case, then result, code and dirty are what the
  // notice must produce.
  struct Case {
    const char *attr;
    t_qor_int initial_enable;
    t_qor_int result, code;
    bool dirty;
  };
  // Code 0 is a real code, for parameter_mval, so "no code" is -1, as with parameter_range. The
  // last two cases differ in initial_enable alone: a changed initial value marks the patcher when
  // that is 1 and not when it is 0.
  const std::vector<Case> cases = {{"parameter_dirty", 0, 1, 27, false},  {"parameter_range", 0, 0, -1, false},
                                   {"parameter_longname", 0, 1, 4, true}, {"parameter_mval", 0, 1, 0, false},
                                   {"parameter_defer", 0, 1, 36, true},   {"parameter_focus", 0, 1, 22, false},
                                   {"parameter_initial", 0, 1, 13, false}, {"parameter_initial", 1, 1, 13, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.attr) + " " + std::to_string(c.initial_enable));
    // One patcher serves all the cases, so the mark of the previous one has to be cleared.
    patcher->dirty = 0;
    x->initial_enable = (char)c.initial_enable;
    t_param_info info;
    EXPECT_EQ(object_parameter_notify(owner, nullptr, gensym("attr_modified"), x, object_attr_get(x, gensym(c.attr)),
                                      &info),
              c.result);
    EXPECT_EQ(info.code, c.code);
    // The values handed over in info belong to the caller, and a case without values leaves the
    // pointer null.
    if (info.av) sysmem_freeptr(info.av);
    EXPECT_EQ(patcher->dirty != 0, c.dirty);
  }
  t_param_info info;
  // Here the sender is the owner and not its record, so the notice is not handled and the result
  // is 0.
  EXPECT_EQ(object_parameter_notify(owner, nullptr, gensym("attr_modified"), owner, nullptr, &info), 0);
  object_free(owner);
  object_free(patcher);
}

}  // namespace
