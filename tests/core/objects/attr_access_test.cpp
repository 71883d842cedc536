// Finding attributes, getting and setting their values with notifications,
// attribute messages, instance attributes and methods, sticky values, cloning,
// object references and the value protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/attr_access_fixture.h"
#include "core/objects/attr_access_private.h"
#include "core/runtime/console.h"
#include "core/objects/dispatch.h"
#include "core/objects/method_object.h"
#include "core/objects/obex_init.h"
#include "patcher/jbox.h"

using namespace attr_access_test;

namespace {

t_atom L(t_qor_int v) {
  t_atom a;
  atom_setlong(&a, v);
  return a;
}

// ---- Hooks of a class that answers attribute questions itself -------------

struct hooked {
  // Has to stay the first field, because the tests and hooks cast freely between hooked and
  // t_object pointers.
  t_object ob;
  // Its offset is given to the class as c_obexoffset.
  t_hashtab *obex;
  t_qor_int lval;
  t_object *target;  // where getters and setters run
};

// Shared by all hooked objects and null until hooked_class has run once.
t_object *s_virtual_attr = nullptr;

// Null for other names tells the lookup that the hook has no such attribute either.
t_object *hooked_attr_get(t_object *x, t_symbol *name) { return name == S("virtual") ? s_virtual_attr : nullptr; }
// An object without a target answers with itself, so access stays local by default.
void *hooked_attr_gettarget(hooked *x, t_symbol *name) { return x->target ? x->target : &x->ob; }
// The list is allocated with sysmem_newptr because whoever asked for the names frees it with
// sysmem_freeptr.
t_qor_err hooked_attr_getnames(t_object *x, t_qor_int *ac, t_symbol ***av) {
  *ac = 1;
  *av = (t_symbol **)sysmem_newptr(sizeof(t_symbol *));
  (*av)[0] = S("virtual");
  return QOR_ERR_NONE;
}

// The static initialiser builds the class and its attribute once; later calls hand out the same
// class.
t_class *hooked_class() {
  static t_class *c = [] {
    attr_init();
    t_class *k = class_new("attraccesstest_hooked", nullptr, nullptr, sizeof(hooked), nullptr, 0);
    k->c_obexoffset = offsetof(hooked, obex);
    class_addmethod(k, M(thing_notify), "notify", A_CANT, 0);
    class_addmethod(k, M(hooked_attr_get), "attr_get", A_CANT, 0);
    class_addmethod(k, M(hooked_attr_gettarget), "attr_gettarget", A_CANT, 0);
    class_addmethod(k, M(hooked_attr_getnames), "attr_getnames", A_CANT, 0);
    // The attribute is not added to the class, so nothing but the attr_get hook can supply it. Its
    // offset still points at lval of whichever object is the target.
    s_virtual_attr = attr_offset_new("virtual", S("long"), 0, nullptr, nullptr, offsetof(hooked, lval));
    return k;
  }();
  return c;
}

// ---- An object box holding an object ----------------------------------------

t_class *newobj_class() {
  static t_class *c = [] {
    // Instances have the layout of a t_jbox, so a test can place an object in b_firstin. The
    // notify method lets the box's notices be recorded like those of the other test classes.
    t_class *k = class_new("newobj", nullptr, nullptr, sizeof(t_jbox), nullptr, 0);
    k->c_obexoffset = offsetof(t_jbox, b_obex);
    class_addmethod(k, M(thing_notify), "notify", A_CANT, 0);
    return k;
  }();
  return c;
}

class AttrAccess : public AttrFixture {};

}  // namespace

// ---- Finding attributes -----------------------------------------------------

TEST_F(AttrAccess, LookUpOrderInstanceThenClassThenHook) {
  t_object *x = make(thing_class());
  t_object *class_lval = class_attr_get(thing_class(), S("lval"));
  ASSERT_NE(class_lval, nullptr);
  EXPECT_EQ(object_attr_get(x, S("lval")), class_lval);
  EXPECT_EQ(object_attr_get(x, S("nosuch")), nullptr);
  EXPECT_EQ(object_attr_get(nullptr, S("lval")), nullptr);

  // An instance attribute of the same name wins for object_attr_get; the
  // message and direct-call path still runs the class attribute's setter.
  t_object *local = attribute_new("lval", S("long"), 0, nullptr, nullptr);
  // The object takes over the attribute, so the test does not free it.
  ASSERT_EQ(object_addattr(x, local), QOR_ERR_NONE);
  EXPECT_EQ(object_attr_get(x, S("lval")), local);
  void *found = nullptr;
  t_qor_int isget = -1;
  // A plain attribute name selects the setter and isget is 0, while a "get" prefix selects the
  // getter and isget is 1. The attribute itself comes back through found.
  EXPECT_EQ(object_attr_method(x, S("lval"), &found, &isget), attr_getmethod(class_lval, S("set")));
  EXPECT_EQ(found, class_lval);
  EXPECT_EQ(isget, 0);
  EXPECT_EQ(object_attr_method(x, S("getlval"), &found, &isget), attr_getmethod(class_lval, S("get")));
  EXPECT_EQ(isget, 1);

  t_object *h = (t_object *)object_alloc(hooked_class());
  // The class has no attribute of this name, so the answer can come from the hook alone.
  EXPECT_EQ(object_attr_get(h, S("virtual")), s_virtual_attr);
  EXPECT_EQ(object_attr_get(h, S("other")), nullptr);
  object_free(h);
  object_free(x);
}

TEST_F(AttrAccess, AttrMethodFindsInstanceAttributesAndHonoursNoAttributesFlag) {
  t_object *x = make(mute_class());
  // The class does not know "extra", so the method lookup has to go on to the instance's own
  // attributes.
  object_addattr(x, attribute_new("extra", S("long"), 0, nullptr, nullptr));
  void *found = nullptr;
  t_qor_int isget = -1;
  EXPECT_NE(object_attr_method(x, S("getextra"), &found, &isget), nullptr);
  EXPECT_EQ(found, object_attr_get(x, S("extra")));
  EXPECT_EQ(isget, 1);
  EXPECT_EQ(object_attr_method(x, S("nosuch"), &found, &isget), nullptr);

  t_class *bare = class_new("attraccesstest_noattr", nullptr, nullptr, sizeof(thing), nullptr, 0);
  // The flag outweighs the attribute added on the next line: lookups by object and by class both
  // answer null.
  bare->c_flags |= QOR_CLASS_NOATTRS;
  class_addattr(bare, attr_offset_new("lval", S("long"), 0, nullptr, nullptr, offsetof(thing, lval)));
  t_object *y = (t_object *)object_alloc(bare);
  EXPECT_EQ(object_attr_method(y, S("lval"), &found, &isget), nullptr);
  EXPECT_EQ(class_attr_method(bare, S("lval"), &found, &isget), nullptr);
  // The odd starting value shows whether the call writes to n. It succeeds without touching either
  // output, so callers have to initialise both before asking.
  t_qor_int n = 7;
  t_symbol **names = nullptr;
  EXPECT_EQ(object_attr_getnames(y, &n, &names), QOR_ERR_NONE);
  EXPECT_EQ(n, 7);  // nothing set
  EXPECT_EQ(names, nullptr);
  object_free(y);
  object_free(x);
}

TEST_F(AttrAccess, NamesListClassAttributesThenNewInstanceOnesOnce) {
  t_class *c = class_new("attraccesstest_names", nullptr, nullptr, sizeof(thing), nullptr, 0);
  c->c_obexoffset = offsetof(thing, obex);
  class_addattr(c, attr_offset_new("a", S("long"), 0, nullptr, nullptr, offsetof(thing, lval)));
  class_addattr(c, attr_offset_new("b", S("long"), 0, nullptr, nullptr, offsetof(thing, lval)));
  t_object *x = (t_object *)object_alloc(c);

  // Frees the list of names but not the symbols in it, which are shared.
  auto names_of = [](t_object *o) {
    t_qor_int n = 0;
    t_symbol **v = nullptr;
    EXPECT_EQ(object_attr_getnames(o, &n, &v), QOR_ERR_NONE);
    std::vector<std::string> out;
    for (t_qor_int i = 0; i < n; i++) out.push_back(v[i]->s_name);
    sysmem_freeptr(v);
    return out;
  };
  // Sorted before comparing, because the test does not fix the order among class attributes.
  std::vector<std::string> plain = names_of(x);
  std::sort(plain.begin(), plain.end());
  EXPECT_EQ(plain, (std::vector<std::string>{"a", "b"}));

  // "b" exists in the class as well and must be listed once. "z" is new, so it comes third, after
  // the class's two names.
  object_addattr(x, attribute_new("b", S("long"), 0, nullptr, nullptr));
  object_addattr(x, attribute_new("z", S("long"), 0, nullptr, nullptr));
  std::vector<std::string> both = names_of(x);
  ASSERT_EQ(both.size(), 3u);
  // Sorts just the first two names, so the check that "z" is last still means something.
  std::vector<std::string> head(both.begin(), both.begin() + 2);
  std::sort(head.begin(), head.end());
  EXPECT_EQ(head, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(both[2], "z");

  t_object *h = (t_object *)object_alloc(hooked_class());
  EXPECT_EQ(names_of(h), (std::vector<std::string>{"virtual"}));
  object_free(h);
  object_free(x);
}

TEST_F(AttrAccess, UserPermissions) {
  t_object *x = make(thing_class());
  EXPECT_EQ(object_attr_usercanget(x, S("lval")), 1);
  EXPECT_EQ(object_attr_usercanset(x, S("lval")), 1);
  // "hidden" exists but users may neither read nor set it. A missing attribute gives the same 0,
  // so these calls cannot tell the two apart.
  EXPECT_EQ(object_attr_usercanget(x, S("hidden")), 0);
  EXPECT_EQ(object_attr_usercanset(x, S("hidden")), 0);
  EXPECT_EQ(object_attr_usercanget(x, S("nosuch")), 0);
  EXPECT_TRUE(attr_symcompare(object_attr_get(x, S("lval")), S("lval")));
  EXPECT_FALSE(attr_symcompare(object_attr_get(x, S("lval")), S("dval")));
  object_free(x);
}

// ---- Getting and setting ----------------------------------------------------

TEST_F(AttrAccess, SetThenGetNotifiesModifiedWithTheAttribute) {
  t_object *x = make(thing_class());
  t_atom a = L(42);
  EXPECT_EQ(object_attr_setvalueof(x, S("lval"), 1, &a), QOR_ERR_NONE);
  EXPECT_EQ(((thing *)x)->lval, 42);
  EXPECT_EQ(heard(x), (std::vector<std::string>{"attr_modified"}));
  // The notice carries the attribute object as its data, so a listener can see what changed
  // without looking up a name.
  EXPECT_EQ(notices().back().data, object_attr_get(x, S("lval")));

  // Count 0 and a null pointer ask the getter to allocate the atoms, and the caller frees them.
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  EXPECT_EQ(object_attr_getvalueof(x, S("lval"), &ac, &av), QOR_ERR_NONE);
  ASSERT_EQ(ac, 1);
  EXPECT_EQ(atom_getlong(av), 42);
  sysmem_freeptr(av);

  struct row {
    const char *label;
    void *object;
    const char *name;
  } failing[] = {{"null object", nullptr, "lval"}, {"missing attribute", x, "nosuch"}};
  for (const row &r : failing) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(object_attr_setvalueof(r.object, S(r.name), 1, &a), QOR_ERR_GENERIC);
    ac = 0;
    EXPECT_EQ(object_attr_getvalueof(r.object, S(r.name), &ac, &av), QOR_ERR_GENERIC);
  }
  object_free(x);
}

TEST_F(AttrAccess, FailingGetterAndSetterAreReported) {
  t_object *x = make(thing_class());
  t_atom a = L(5);
  // The setter and the getter of "broken" fail with different codes, so the test can see that each
  // one's own error comes back instead of a general one.
  EXPECT_EQ(object_attr_setvalueof(x, S("broken"), 1, &a), QOR_ERR_INVALID_PTR);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  EXPECT_EQ(object_attr_getvalueof(x, S("broken"), &ac, &av), QOR_ERR_OUT_OF_MEM);
  object_free(x);
}

TEST_F(AttrAccess, TargetHookRunsAccessOnAnotherObjectAndNotifiesBoth) {
  hooked *h = (hooked *)object_alloc(hooked_class());
  hooked *t = (hooked *)object_alloc(hooked_class());
  // Each object is attached to itself, so its own notices are delivered to it and heard can list
  // them.
  object_attach_byptr_register(h, h, S("nobox"));
  object_attach_byptr_register(t, t, S("nobox"));
  // From here on h passes access to t. The 9 must land in t->lval, while h->lval stays 0.
  h->target = &t->ob;
  EXPECT_EQ(object_attr_gettarget(h, S("virtual")), t);
  t_atom a = L(9);
  EXPECT_EQ(object_attr_setvalueof(h, S("virtual"), 1, &a), QOR_ERR_NONE);
  EXPECT_EQ(t->lval, 9);
  EXPECT_EQ(h->lval, 0);
  // Both objects notify: the one that was addressed, and the one whose value changed.
  EXPECT_EQ(heard(&h->ob), (std::vector<std::string>{"attr_modified"}));
  EXPECT_EQ(heard(&t->ob), (std::vector<std::string>{"attr_modified"}));
  object_free(h);
  object_free(t);
}

// A found attribute read straight from its field answers what its getter
// answers; one with a getter of its own, a get filter, an array, a value of
// its own, or on an object whose class runs access on another object, is
// left to its getter.
TEST_F(AttrAccess, FieldReadAnswersAsTheGetterOnlyForAPlainField) {
  thing *x = (thing *)make(thing_class());
  x->lval = -7;
  x->dval = 2.5;
  // Whether this is -56 or 200 depends on the signedness of char. The test compares with the
  // getter's answer instead of a fixed number, so it holds either way.
  x->cval = (char)200;
  x->sval = S("word");
  x->fval = 0.25f;
  x->arrcount = 2;
  struct row {
    const char *name;
    bool field;
  } rows[] = {{"lval", true}, {"dval", true}, {"cval", true},  {"sval", true},    {"fval", true},
              {"hidden", true}, {"arr", false}, {"own", false}, {"broken", false}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    t_object *attr = object_attr_get(x, S(r.name));
    ASSERT_NE(attr, nullptr);
    // A value no field holds. When the direct read is refused, it must still be there, so a caller
    // can fall back on the getter with its atom untouched.
    t_atom a = L(12345);
    ASSERT_EQ(attr_access_readfield(&x->ob, attr, &a), r.field);
    if (!r.field) {
      EXPECT_EQ(atom_getlong(&a), 12345);
      continue;
    }
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(x, S(r.name), &ac, &av), QOR_ERR_NONE);
    ASSERT_EQ(ac, 1);
    EXPECT_TRUE(atom_equal(&a, av)) << atom_getfloat(&a) << " " << atom_getfloat(av);
    // The type is compared too, since a caller may branch on it.
    EXPECT_EQ(a.a_type, av->a_type);
    sysmem_freeptr(av);
  }
  // A copy of "dval" of x's own with a get filter.
  t_object *filtered = attr_offset_new("dval", S("float64"), 0, nullptr, nullptr, offsetof(thing, dval));
  ASSERT_EQ(attr_addfilterget_clip(filtered, 0, 1, 1, 1), QOR_ERR_NONE);
  // The instance attribute hides the class's "dval" in object_attr_get, so the lookup below finds
  // the filtered one.
  ASSERT_EQ(object_addattr(x, filtered), QOR_ERR_NONE);
  t_atom a = L(0);
  // Reading the field directly would skip the clip to the range 0 to 1, so the read is refused.
  EXPECT_FALSE(attr_access_readfield(&x->ob, object_attr_get(x, S("dval")), &a));
  object_free(x);

  static t_class *targeted = [] {
    t_class *k = class_new("attraccesstest_fieldtarget", nullptr, nullptr, sizeof(hooked), nullptr, 0);
    k->c_obexoffset = offsetof(hooked, obex);
    class_addmethod(k, M(hooked_attr_gettarget), "attr_gettarget", A_CANT, 0);
    class_addattr(k, attr_offset_new("lval", S("long"), 0, nullptr, nullptr, offsetof(hooked, lval)));
    class_register(S("nobox"), k);
    return k;
  }();
  hooked *h = (hooked *)object_alloc(targeted);
  // The attribute is a plain field, like those accepted above. The refusal comes from the class
  // having an attr_gettarget method, since the value might belong to another object.
  EXPECT_FALSE(attr_access_readfield(&h->ob, object_attr_get(h, S("lval")), &a));
  object_free(h);
}

TEST_F(AttrAccess, ObjectBoxPassesAccessToTheObjectItHoldsAndHearsTheChange) {
  t_object *inner = make(thing_class());
  t_jbox *box = (t_jbox *)object_alloc(newobj_class());
  object_attach_byptr_register(box, box, S("nobox"));
  // The box has no "lval" of its own; holding inner is what makes the name resolve.
  box->b_firstin = inner;
  t_atom a = L(17);
  EXPECT_EQ(object_attr_setvalueof(box, S("lval"), 1, &a), QOR_ERR_NONE);
  EXPECT_EQ(((thing *)inner)->lval, 17);
  EXPECT_EQ(heard(&box->b_ob), (std::vector<std::string>{"attr_modified"}));
  // The value changes in inner, but the notice comes from the box alone. With the attr_gettarget
  // hook both objects notify.
  EXPECT_TRUE(heard(inner).empty());
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  EXPECT_EQ(object_attr_getvalueof(box, S("lval"), &ac, &av), QOR_ERR_NONE);
  EXPECT_EQ(atom_getlong(av), 17);
  sysmem_freeptr(av);
  box->b_firstin = nullptr;
  // With nothing held there is no object to pass the access to, and the name is unknown again.
  EXPECT_EQ(object_attr_setvalueof(box, S("lval"), 1, &a), QOR_ERR_GENERIC);
  object_free(box);
  object_free(inner);
}

TEST_F(AttrAccess, TouchNotifiesWithoutChange) {
  t_object *x = make(thing_class());
  ((thing *)x)->lval = 3;
  // Sends the same notice as a change would. The value is still 3 afterwards, so no setter
  // argument is needed.
  EXPECT_EQ(object_attr_touch(x, S("lval")), QOR_ERR_NONE);
  EXPECT_EQ(heard(x), (std::vector<std::string>{"attr_modified"}));
  EXPECT_EQ(((thing *)x)->lval, 3);
  EXPECT_EQ(object_attr_touch(x, S("nosuch")), QOR_ERR_GENERIC);
  object_free(x);
}

// ---- Attribute messages -----------------------------------------------------

TEST_F(AttrAccess, MessageEntriesForAttributeSelectors) {
  t_object *x = make(thing_class());
  struct row {
    const char *selector;
    t_messlist *entry;
    // Separates the two reasons for a null entry: 1 means the attribute exists but users may not
    // use it, 0 means there is no such attribute.
    t_qor_int refused;
  } rows[] = {
      {"lval", &g_mess_attr_setvalueof, 0}, {"getlval", &g_mess_attr_getdump, 0},
      {"hidden", nullptr, 1},               {"gethidden", nullptr, 1},
      {"nosuch", nullptr, 0},               {"getnosuch", nullptr, 0},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.selector);
    // Starts at -1 so that the checks prove the call wrote 0 or 1.
    t_qor_int refused = -1;
    EXPECT_EQ(object_attr_message_entry(x, S(r.selector), &refused), r.entry);
    EXPECT_EQ(refused, r.refused);
  }
  // One entry serves the setting of all attributes and one the getting, so neither knows which
  // attribute is meant. The selector has to be passed on with the call.
  EXPECT_EQ(g_mess_attr_setvalueof.m_fun, M(object_attr_setvalueof));
  EXPECT_EQ(g_mess_attr_getdump.m_fun, M(object_attr_getdump));
  object_free(x);
}

TEST_F(AttrAccess, SetAndGetMessagesThroughTheirEntries) {
  t_object *x = make(thing_class());
  t_atom a = L(8);
  // The refused output is optional, and null is accepted for it.
  t_messlist *set = object_attr_message_entry(x, S("lval"), nullptr);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ((intptr_t)typedmess_fun(x, set, S("lval"), 1, &a), QOR_ERR_NONE);
  EXPECT_EQ(((thing *)x)->lval, 8);

  t_messlist *get = object_attr_message_entry(x, S("getlval"), nullptr);
  ASSERT_NE(get, nullptr);
  // The getter's value is not returned but sent to the object's dumpout, under the name "lval"
  // with the "get" prefix removed.
  EXPECT_EQ((intptr_t)typedmess_fun(x, get, S("getlval"), 0, nullptr), QOR_ERR_NONE);
  ASSERT_EQ(dumps().size(), 1u);
  EXPECT_EQ(dumps()[0].x, x);
  EXPECT_EQ(dumps()[0].name, S("lval"));
  ASSERT_EQ(dumps()[0].atoms.size(), 1u);
  EXPECT_EQ(atom_getlong(&dumps()[0].atoms[0]), 8);
  object_free(x);
}

TEST_F(AttrAccess, MessagesReportAFailingGetterOrSetter) {
  t_object *x = make(thing_class());
  t_atom a = L(8);
  t_messlist *set = object_attr_message_entry(x, S("broken"), nullptr);
  ASSERT_NE(set, nullptr);
  // The error code travels in a pointer-sized result. Casting it back to t_qor_err before
  // comparing keeps the upper bits out of it.
  EXPECT_EQ((t_qor_err)(intptr_t)typedmess_fun(x, set, S("broken"), 1, &a), QOR_ERR_INVALID_PTR);
  t_messlist *get = object_attr_message_entry(x, S("getbroken"), nullptr);
  ASSERT_NE(get, nullptr);
  EXPECT_EQ((t_qor_err)(intptr_t)typedmess_fun(x, get, S("getbroken"), 0, nullptr), QOR_ERR_OUT_OF_MEM);
  EXPECT_EQ(object_attr_dumpout(x, S("getbroken"), 0, nullptr), QOR_ERR_OUT_OF_MEM);
  // Typed calls answer the same errors; a working setter answers 0.
  EXPECT_EQ(object_method_typed(x, S("broken"), 1, &a, nullptr), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(object_method_typed(x, S("getbroken"), 0, nullptr, nullptr), QOR_ERR_OUT_OF_MEM);
  EXPECT_EQ(object_method_typed(x, S("lval"), 1, &a, nullptr), QOR_ERR_NONE);
  EXPECT_EQ(((thing *)x)->lval, 8);
  // A getter that fails must not send a value, and none of the calls above did.
  EXPECT_TRUE(dumps().empty());
  object_free(x);
}

TEST_F(AttrAccess, GetMessageWithoutDumpoutDoesNothingAndPostsNothing) {
  t_object *x = make(mute_class());
  ((thing *)x)->lval = 4;
  t_messlist *get = object_attr_message_entry(x, S("getlval"), nullptr);
  ASSERT_NE(get, nullptr);
  // An object without a dumpout has nowhere to send the value, which counts as success and posts
  // no error.
  EXPECT_EQ((intptr_t)typedmess_fun(x, get, S("getlval"), 0, nullptr), QOR_ERR_NONE);
  EXPECT_TRUE(dumps().empty());
  EXPECT_TRUE(console_texts().empty());
  object_free(x);
}

TEST_F(AttrAccess, DumpoutWrapperAndClassDumpoutWrap) {
  t_object *x = make(thing_class());
  ((thing *)x)->lval = 6;
  // Three refusals for three reasons: nothing is left after the prefix, the prefix is missing, and
  // the attribute does not exist.
  EXPECT_EQ(object_attr_dumpout(x, S("get"), 0, nullptr), QOR_ERR_GENERIC);
  EXPECT_EQ(object_attr_dumpout(x, S("lval"), 0, nullptr), QOR_ERR_GENERIC);
  EXPECT_EQ(object_attr_dumpout(x, S("getnosuch"), 0, nullptr), QOR_ERR_GENERIC);
  EXPECT_EQ(object_attr_dumpout(x, S("getlval"), 0, nullptr), QOR_ERR_NONE);
  ASSERT_EQ(dumps().size(), 1u);
  EXPECT_EQ(dumps()[0].name, S("lval"));

  t_class *c = class_new("attraccesstest_wrap", nullptr, nullptr, sizeof(thing), nullptr, 0);
  // The class has no attributes at this point, so there is nothing to wrap.
  EXPECT_EQ(class_dumpout_wrap(c), QOR_ERR_GENERIC);
  class_addattr(c, attr_offset_new("seen", S("long"), 0, nullptr, nullptr, offsetof(thing, lval)));
  class_addattr(c, attr_offset_new("unseen", S("long"), QOR_ATTR_NOUSERGET, nullptr, nullptr,
                                   offsetof(thing, lval)));
  // Gives the class a "get" method for its readable attributes. "unseen" is marked as not readable
  // by users, so it gets none.
  EXPECT_EQ(class_dumpout_wrap(c), QOR_ERR_NONE);
  t_messlist *m = class_fastmess(c, S("getseen"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->m_fun, M(object_attr_dumpout));
  // The wrapper takes any arguments along with the selector. It works out the attribute from the
  // selector, which is why one function can serve them all.
  EXPECT_EQ(m->m_type[0], A_GIMME);
  EXPECT_EQ(class_fastmess(c, S("getunseen")), nullptr);
  object_free(x);
}

TEST_F(AttrAccess, DirectCallsReachGettersAndSetters) {
  t_object *x = make(thing_class());
  // These are the raw argument words of a setter call, the atom count and the atom pointer. The
  // pointer is filled in once the atom exists.
  intptr_t set_words[DISPATCH_DIRECT_WORDS] = {1, (intptr_t)nullptr};
  t_atom a = L(31);
  set_words[1] = (intptr_t)&a;
  // Starts as a non-null value, so the null below proves that the setter's 0 was stored.
  void *result = (void *)-1;
  // The return value says whether an attribute took the call. The setter's own answer comes
  // through result.
  EXPECT_EQ(object_attr_directcall(x, S("lval"), set_words, &result), 1);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(((thing *)x)->lval, 31);
  EXPECT_EQ(heard(x), (std::vector<std::string>{"attr_modified"}));

  t_atom one;
  t_atom *pone = &one;
  // A count of 1 with a pointer to a local atom makes the getter write there, so nothing is
  // allocated and nothing needs freeing.
  t_qor_int count = 1;
  intptr_t get_words[DISPATCH_DIRECT_WORDS] = {(intptr_t)&count, (intptr_t)&pone};
  EXPECT_EQ(object_attr_directcall(x, S("getlval"), get_words, &result), 1);
  EXPECT_EQ(atom_getlong(&one), 31);
  EXPECT_EQ(heard(x).size(), 1u);  // reading notifies nothing

  EXPECT_EQ(object_attr_directcall(x, S("nosuch"), get_words, &result), 0);
  EXPECT_EQ(object_attr_directmethod(x, S("getlval")), attr_getmethod(object_attr_get(x, S("lval")), S("get")));
  EXPECT_EQ(object_attr_directmethod(x, S("nosuch")), nullptr);
  object_free(x);
}

// ---- Value protocol ---------------------------------------------------------

namespace {

struct valued {
  t_object ob;
  t_qor_int value;
  // Counts the runs of the value methods, so a test can prove that a refused call did not reach
  // the object.
  t_qor_int calls;
  // Keeps the extra argument of the last "_ext" call. It stays null as long as the plain methods
  // answer.
  void *extra;
};

t_qor_err valued_getvalueof(valued *x, t_qor_int *ac, t_atom **av) {
  x->calls++;
  atom_alloc(ac, av, nullptr);
  atom_setlong(*av, x->value);
  return QOR_ERR_NONE;
}
t_qor_err valued_setvalueof(valued *x, t_qor_int ac, t_atom *av) {
  x->calls++;
  x->value = atom_getlong(av);
  // An unusual answer that the callers must hand back unchanged; a general success or error code
  // would show up at once.
  return 7;
}
// Records the extra argument and leaves the rest to the plain method, so both ways give the same
// value and count.
t_qor_err valued_getvalueof_ext(valued *x, t_qor_int *ac, t_atom **av, void *extra) {
  x->extra = extra;
  return valued_getvalueof(x, ac, av);
}
t_qor_err valued_setvalueof_ext(valued *x, t_qor_int ac, t_atom *av, void *extra) {
  x->extra = extra;
  return valued_setvalueof(x, ac, av);
}

// Both classes have the plain methods, and the extended one adds the "_ext" pair. Each caller
// keeps the result in a static, so each class is made once.
t_class *valued_class(bool ext) {
  t_class *c = class_new(ext ? "attraccesstest_valued_ext" : "attraccesstest_valued", nullptr, nullptr,
                         sizeof(valued), nullptr, 0);
  class_addmethod(c, M(thing_notify), "notify", A_CANT, 0);
  class_addmethod(c, M(valued_getvalueof), "getvalueof", A_CANT, 0);
  class_addmethod(c, M(valued_setvalueof), "setvalueof", A_CANT, 0);
  if (ext) {
    class_addmethod(c, M(valued_getvalueof_ext), "getvalueof_ext", A_CANT, 0);
    class_addmethod(c, M(valued_setvalueof_ext), "setvalueof_ext", A_CANT, 0);
  }
  return c;
}

}  // namespace

TEST_F(AttrAccess, ValueProtocol) {
  static t_class *plain = valued_class(false);
  valued *x = (valued *)object_alloc(plain);
  object_attach_byptr_register(x, x, S("nobox"));
  t_atom a = L(12);
  EXPECT_EQ(object_setvalueof(x, 1, &a), 7);
  EXPECT_EQ(x->value, 12);
  // The notice is sent although the method answered 7, and it carries no data.
  EXPECT_EQ(heard(&x->ob), (std::vector<std::string>{"setvalueof"}));
  EXPECT_EQ(notices().back().data, nullptr);

  t_qor_int ac = 0;
  t_atom *av = nullptr;
  EXPECT_EQ(object_getvalueof(x, &ac, &av), QOR_ERR_NONE);
  ASSERT_EQ(ac, 1);
  EXPECT_EQ(atom_getlong(av), 12);
  sysmem_freeptr(av);

  // Zero atoms or null pointers: -2, and nothing is sent.
  x->calls = 0;
  // Empties the recorded notices, so those of the successful call above are not mistaken for new
  // ones.
  clear();
  EXPECT_EQ(object_setvalueof(x, 0, &a), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(object_setvalueof(x, 1, nullptr), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(object_getvalueof(x, nullptr, &av), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(object_getvalueof(nullptr, &ac, &av), QOR_ERR_INVALID_PTR);
  // The refusals come before the object's methods are called, so the count is still 0.
  EXPECT_EQ(x->calls, 0);
  EXPECT_TRUE(heard(&x->ob).empty());

  // Without "_ext" methods the plain ones answer.
  int tag = 0;
  EXPECT_EQ(object_setvalueof_ext(x, 1, &a, &tag), 7);
  // The plain method has no parameter for the extra pointer, so it is dropped.
  EXPECT_EQ(x->extra, nullptr);
  EXPECT_EQ(heard(&x->ob), (std::vector<std::string>{"setvalueof"}));
  object_free(x);

  static t_class *ext = valued_class(true);
  x = (valued *)object_alloc(ext);
  EXPECT_EQ(object_setvalueof_ext(x, 1, &a, &tag), 7);
  EXPECT_EQ(x->extra, &tag);
  // Reset so that the check after the getter cannot pass on what the setter left behind.
  x->extra = nullptr;
  ac = 0;
  EXPECT_EQ(object_getvalueof_ext(x, &ac, &av, &tag), QOR_ERR_NONE);
  EXPECT_EQ(x->extra, &tag);
  sysmem_freeptr(av);
  object_free(x);
}

TEST_F(AttrAccess, DefaultValueOfAnObjectIsItsClassName) {
  t_object *x = make(thing_class());
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The class has no value method, so the default answers with one symbol built from the class
  // name. The atoms are allocated as usual, and the caller frees them.
  EXPECT_EQ(object_getvalueof(x, &ac, &av), QOR_ERR_NONE);
  ASSERT_EQ(ac, 1);
  EXPECT_STREQ(atom_getsym(av)->s_name, "object (attraccesstest_thing)");
  sysmem_freeptr(av);
  object_free(x);
}

// ---- Instance attributes ----------------------------------------------------

TEST_F(AttrAccess, InstanceAttributesAddDeleteChuck) {
  t_object *x = make(mute_class());
  EXPECT_EQ(object_deleteattr(x, S("extra")), QOR_ERR_GENERIC);  // no table yet
  t_object *attr = attribute_new("extra", S("long"), 0, nullptr, nullptr);
  EXPECT_EQ(object_addattr(x, attr), QOR_ERR_NONE);
  EXPECT_EQ(heard(x), (std::vector<std::string>{"attr_added"}));
  EXPECT_EQ(notices().back().data, attr);
  EXPECT_EQ(object_attr_get(x, S("extra")), attr);
  t_atom v = L(3);
  // The attribute has no field in the object and keeps the value itself, but it is reached through
  // the same calls.
  EXPECT_EQ(object_attr_setvalueof(x, S("extra"), 1, &v), QOR_ERR_NONE);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  EXPECT_EQ(object_attr_getvalueof(x, S("extra"), &ac, &av), QOR_ERR_NONE);
  // The count is checked first, so av is not read if the getter gave nothing.
  EXPECT_EQ(ac == 1 ? atom_getlong(av) : -1, 3);
  sysmem_freeptr(av);

  clear();
  // Deleting removes the attribute and frees it, so attr must not be used as an attribute after
  // this.
  EXPECT_EQ(object_deleteattr(x, S("extra")), QOR_ERR_NONE);
  EXPECT_EQ(heard(x), (std::vector<std::string>{"attr_deleted"}));
  EXPECT_EQ(object_attr_get(x, S("extra")), nullptr);

  t_object *kept = attribute_new("kept", S("long"), 0, nullptr, nullptr);
  object_addattr(x, kept);
  // Chucking removes the attribute without freeing it. Ownership goes back to the caller, who
  // frees it below.
  EXPECT_EQ(object_chuckattr(x, S("kept")), QOR_ERR_NONE);
  EXPECT_EQ(object_attr_get(x, S("kept")), nullptr);
  EXPECT_EQ(attr_getname(kept), S("kept"));  // still alive
  object_free(kept);

  // A null argument gives QOR_ERR_INVALID_PTR, while a name that is not there gives
  // QOR_ERR_GENERIC.
  EXPECT_EQ(object_addattr(nullptr, attr), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(object_addattr(x, nullptr), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(object_deleteattr(x, nullptr), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(object_chuckattr(nullptr, S("kept")), QOR_ERR_INVALID_PTR);
  object_free(x);
}

TEST_F(AttrAccess, AttrhashApplyAddsClones) {
  t_object *x = make(mute_class());
  t_hashtab *table = hashtab_new(0);
  t_object *attr = attribute_new("extra", S("long"), 0, nullptr, nullptr);
  hashtab_store(table, S("extra"), attr);
  // The object receives a clone under the same name, so the table and the object can be freed
  // independently of each other.
  EXPECT_EQ(object_attrhash_apply(x, table), QOR_ERR_NONE);
  t_object *copy = object_attr_get(x, S("extra"));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, attr);
  EXPECT_EQ(attr_getname(copy), S("extra"));
  object_free(table);
  object_free(x);
}

// ---- Instance methods and sticky values -------------------------------------

namespace {
// Just its address matters: the tests compare it with the stored function and do not call it.
void *instance_method(t_object *x) { return x; }
}  // namespace

TEST_F(AttrAccess, InstanceMethods) {
  t_object *x = make(mute_class());
  EXPECT_EQ(object_deletemethod(x, S("mine")), QOR_ERR_GENERIC);
  // The list of argument types ends with 0. The terminator is stored too, as m_type[2] shows
  // below.
  EXPECT_EQ(object_addmethod(x, M(instance_method), "mine", A_INT, A_SYM, 0), QOR_ERR_NONE);
  t_method_object *mo = (t_method_object *)object_getmethod_object(x, S("mine"));
  ASSERT_NE(mo, nullptr);
  EXPECT_EQ(mo->mo_messlist.m_fun, M(instance_method));
  EXPECT_EQ(mo->mo_messlist.m_type[0], A_INT);
  EXPECT_EQ(mo->mo_messlist.m_type[1], A_SYM);
  EXPECT_EQ(mo->mo_messlist.m_type[2], 0);
  // Dispatch still sees only the class's methods.
  EXPECT_EQ(class_fastmess(object_class(x), S("mine")), nullptr);

  t_method_object *other = method_object_new(M(instance_method), "other", A_CANT, 0);
  EXPECT_EQ(object_addmethod_object(x, &other->mo_ob), QOR_ERR_NONE);
  EXPECT_EQ(object_getmethod_object(x, S("other")), &other->mo_ob);
  // As with attributes, chucking hands the method object back to the caller, while
  // object_deletemethod frees it.
  EXPECT_EQ(object_chuckmethod(x, S("other")), QOR_ERR_NONE);
  EXPECT_EQ(object_getmethod_object(x, S("other")), nullptr);
  object_free(other);
  EXPECT_EQ(object_deletemethod(x, S("mine")), QOR_ERR_NONE);
  EXPECT_EQ(object_getmethod_object(x, S("mine")), nullptr);

  EXPECT_EQ(object_addmethod(nullptr, M(instance_method), "mine", 0), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(object_addmethod_object(x, nullptr), QOR_ERR_INVALID_PTR);
  object_free(x);
}

TEST_F(AttrAccess, StickyMethodAttributesGoOntoNewInstanceMethods) {
  t_object *x = make(mute_class());
  t_object *mark = attribute_new("undocumented", S("long"), 0, nullptr, nullptr);
  // While this is stored, methods added to x afterwards receive the attribute.
  EXPECT_EQ(object_sticky(x, S("sticky_method"), S("undocumented"), mark), QOR_ERR_NONE);
  object_addmethod(x, M(instance_method), "marked", A_CANT, 0);
  t_object *mo = object_getmethod_object(x, S("marked"));
  ASSERT_NE(mo, nullptr);
  t_object *copy = object_attr_get(mo, S("undocumented"));
  ASSERT_NE(copy, nullptr);
  // Each method gets a clone, so freeing one does not harm the stored original or another method.
  EXPECT_NE(copy, mark);

  EXPECT_EQ(object_sticky(x, S("sticky_method"), nullptr, mark), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(object_sticky_clear(x, S("sticky_method"), S("undocumented")), QOR_ERR_NONE);
  // The first call already removed the entry, so this one finds nothing.
  EXPECT_EQ(object_sticky_clear(x, S("sticky_method"), S("undocumented")), QOR_ERR_GENERIC);
  object_sticky(x, S("sticky_method"), S("a"), attribute_new("a", S("long"), 0, nullptr, nullptr));
  // The name "all" drops the whole table and not just its entries. The lookup below gives null,
  // and clearing once more fails for want of a table.
  EXPECT_EQ(object_sticky_clear(x, S("sticky_method"), S("all")), QOR_ERR_NONE);
  t_object *table = nullptr;
  object_obex_lookup(x, S("sticky_method"), &table);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(object_sticky_clear(x, S("sticky_method"), S("all")), QOR_ERR_GENERIC);
  object_free(x);
}

// ---- Cloning and references -------------------------------------------------

TEST_F(AttrAccess, GenericCloneCopiesBytesWithItsOwnExtensionAndAttributes) {
  thing *x = (thing *)object_alloc(mute_class());
  x->lval = 77;
  x->ob.o_outlet = (struct outlet *)x;  // stands for an outlet list
  t_object *attr = attribute_new("extra", S("long"), 0, nullptr, nullptr);
  object_addattr(x, attr);
  thing *y = (thing *)object_clone_generic(&x->ob);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->lval, 77);
  // Inlets and outlets belong to the original's connections, so the clone starts with neither
  // instead of sharing the pointers.
  EXPECT_EQ(y->ob.o_inlet, nullptr);
  EXPECT_EQ(y->ob.o_outlet, nullptr);
  // A shared extension would be freed twice, once with each object.
  EXPECT_NE(y->obex, x->obex);
  t_object *copy = object_attr_get(y, S("extra"));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, attr);
  EXPECT_EQ(object_clone_generic(nullptr), nullptr);
  // The pointer is not a real outlet list, so it is removed before x is freed.
  x->ob.o_outlet = nullptr;
  object_free(y);
  object_free(x);
}

namespace {
// The answer depends on the argument, so 41 giving 42 proves that the argument was forwarded as
// well as the call.
void *answer_self(t_object *x, t_qor_int v) { return (void *)(intptr_t)(v + 1); }
}  // namespace

TEST_F(AttrAccess, ReferencesForwardDirectCallsAndCloneWithoutOwning) {
  static t_class *c = [] {
    t_class *k = class_new("attraccesstest_referred", nullptr, nullptr, sizeof(thing), nullptr, 0);
    class_addmethod(k, M(answer_self), "answer", A_CANT, 0);
    return k;
  }();
  t_object *held = (t_object *)object_alloc(c);
  t_object *ref = object_reference_new(held);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(object_classname(ref), S("object_reference"));
  EXPECT_EQ((intptr_t)object_method(ref, S("answer"), (intptr_t)41), 42);
  // The copy is a second reference to the same object: it answers through held, and held itself is
  // not cloned.
  t_object *copy = (t_object *)object_clone(ref);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, ref);
  EXPECT_EQ((intptr_t)object_method(copy, S("answer"), (intptr_t)1), 2);
  object_free(copy);
  object_free(ref);
  // Both references are gone, and the intact magic number shows that neither freed the object they
  // pointed to. The test still has to free it.
  EXPECT_EQ(held->o_magic, QOR_OBJECT_MAGIC);
  object_free(held);
}

// ---- Listing ----------------------------------------------------------------

namespace {

std::string s_stdout;
// Keeps what goes to standard output and drops the rest. It reports the full count in both cases,
// so the writer sees no failed or partial write.
long capture_write(int fd, const void *buf, size_t count) {
  if (fd == 1) s_stdout.append((const char *)buf, count);
  return (long)count;
}

}  // namespace

TEST_F(AttrAccess, PrintListsLocalThenClassAttributesWithTheirOwnOneLevelDeeper) {
  t_object *x = make(mute_class());
  ((thing *)x)->lval = 2;
  t_atom five = L(5);
  t_object *extra = attribute_new_atoms("extra", S("long"), 0, 1, &five);
  t_atom label;
  atom_setsym(&label, S("Extra"));
  // An attribute is an object too and can carry attributes, which is what produces the deeper
  // level in the listing.
  object_addattr(extra, attribute_new_atoms("label", S("symbol"), 0, 1, &label));
  object_addattr(x, extra);

  // The hook is global, so it is put back right after the call. Later output would otherwise keep
  // going into s_stdout.
  t_cpost_write saved = cpost_write;
  s_stdout.clear();
  cpost_write = capture_write;
  object_print_attrs(x);
  cpost_write = saved;

  char head[128];
  // The heading contains the object's address, so the expected line has to be built at run time.
  snprintf(head, sizeof(head), "OBJECT: ptr=%lx class=attraccesstest_mute\n", (unsigned long)(uintptr_t)x);
  EXPECT_EQ(s_stdout, std::string(head) +
                          "     OBJECT LOCAL ATTRIBUTES:\n"
                          "     attribute: name=extra type=long value=5\n"
                          "          attribute: name=label type=symbol value=Extra\n"
                          "     CLASS ATTRIBUTES:\n"
                          "     attribute: name=lval type=long value=2\n");
  object_free(x);
}

TEST_F(AttrAccess, TouchParseTouchesEveryNamedAttribute) {
  t_object *x = make(thing_class());
  // The names are separated by spaces. "nosuch" is skipped without stopping the rest or changing
  // the answer, so two notices arrive, in the order of the names.
  EXPECT_EQ(object_attr_touch_parse(x, (char *)"lval nosuch dval"), QOR_ERR_NONE);
  EXPECT_EQ(heard(x), (std::vector<std::string>{"attr_modified", "attr_modified"}));
  EXPECT_EQ(notices()[0].data, object_attr_get(x, S("lval")));
  EXPECT_EQ(notices()[1].data, object_attr_get(x, S("dval")));
  object_free(x);
}

// ---- Through message dispatch and direct calls -----------------------------

TEST_F(AttrAccess, TypedMessagesSetAndReportAttributes) {
  t_object *x = make(thing_class());
  t_atom a = L(13);
  // The class has no method called "lval"; dispatch falls through to the attribute setter and
  // returns its 0.
  EXPECT_EQ((intptr_t)typedmess(x, S("lval"), 1, &a), QOR_ERR_NONE);
  EXPECT_EQ(((thing *)x)->lval, 13);
  EXPECT_EQ(heard(x), (std::vector<std::string>{"attr_modified"}));
  typedmess(x, S("getlval"), 0, nullptr);
  ASSERT_EQ(dumps().size(), 1u);
  EXPECT_EQ(dumps()[0].name, S("lval"));
  EXPECT_EQ(atom_getlong(&dumps()[0].atoms[0]), 13);
  // A failing setter or getter is the message's answer.
  EXPECT_EQ((t_qor_err)(intptr_t)typedmess(x, S("broken"), 1, &a), QOR_ERR_INVALID_PTR);
  EXPECT_EQ((t_qor_err)(intptr_t)typedmess(x, S("getbroken"), 0, nullptr), QOR_ERR_OUT_OF_MEM);
  // The failed getter sent nothing, so the one value from before is still the last.
  EXPECT_EQ(dumps().size(), 1u);
  // An attribute users may not set is not a message.
  console_texts();
  // To the sender a barred attribute looks like an unknown message: the result is null and the
  // usual complaint is posted.
  EXPECT_EQ(typedmess(x, S("hidden"), 1, &a), nullptr);
  EXPECT_EQ(((thing *)x)->lval, 13);
  EXPECT_EQ(console_texts(), (std::vector<std::string>{"doesn't understand \"hidden\""}));
  object_free(x);
}

TEST_F(AttrAccess, DirectCallsByNameReachTheGetterAndSetter) {
  t_object *x = make(thing_class());
  t_atom a = L(21);
  // The count and pointer are passed as the setter expects them, and its 0 comes back as a null
  // pointer.
  EXPECT_EQ(object_method(x, S("lval"), (intptr_t)1, &a), nullptr);
  EXPECT_EQ(((thing *)x)->lval, 21);
  EXPECT_EQ(heard(x), (std::vector<std::string>{"attr_modified"}));
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // A direct call fills the caller's count and pointer, whereas the typed "getlval" message sends
  // the value to the dumpout. The atoms are allocated here and freed below.
  object_method(x, S("getlval"), &ac, &av);
  ASSERT_EQ(ac, 1);
  EXPECT_EQ(atom_getlong(av), 21);
  sysmem_freeptr(av);
  // Asking for the method gives the attribute's own getter, not a wrapper around it.
  EXPECT_EQ(object_getmethod(x, S("getlval")), attr_getmethod(object_attr_get(x, S("lval")), S("get")));
  EXPECT_EQ((t_qor_err)(intptr_t)object_method(x, S("broken"), (intptr_t)1, &a), QOR_ERR_INVALID_PTR);
  object_free(x);
}
