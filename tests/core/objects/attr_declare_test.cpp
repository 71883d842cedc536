// Declaring attributes with values, attributes of attributes, local copies,
// freezing, hiding and disabling, and attribute groups among creation
// arguments.
#include "core/attr_fixture.h"

#include <functional>

#include "core/objects/attr_generation.h"
#include "core/objects/binbuf.h"
#include "core/objects/attr_typed.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"

using namespace attrtest;

namespace {

using AttrDeclareTest = AttrTest;

// A client that records the notifications of the object it watches.
struct listener {
  // The object header has to come first, because the pointer from object_alloc is cast straight to
  // listener and back to an object.
  t_object ob;
  // Borrowed from the owner of the listener, which must keep the vector alive as long as notices
  // can arrive. listener_notify dereferences it unchecked.
  std::vector<std::string> *heard;
  // Holds the data of the latest notice only, since each notice overwrites the one before.
  void *data;
};

// Keeps just the message name, in order of arrival, so a test can compare the whole sequence of
// notices with an expected list. The sender and its name are ignored.
t_qor_err listener_notify(listener *l, t_symbol *sender_name, t_symbol *msg, void *sender, void *data) {
  l->heard->push_back(msg->s_name);
  l->data = data;
  return QOR_ERR_NONE;
}

t_class *listener_class() {
  // The static initialiser runs once, so the class is created and registered a single time however
  // many listeners the tests allocate.
  static t_class *const c = [] {
    t_class *k = class_new("attrtest_listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
    class_addmethod(k, M((void *)listener_notify), "notify", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// A probe registered under a unique name with a listener attached.
struct watched {
  probe *p;
  listener *l;
  std::vector<std::string> heard;
  // Order matters here: the probe is registered before the listener attaches to it, and heard is
  // set before attaching, so that no notice can reach a listener with an unset pointer.
  watched() {
    p = new_probe();
    // The counter lives across instances, giving attrtest_watched_1, attrtest_watched_2 and so on.
    // No two probes share a registered name, even when one test makes several.
    static int n = 0;
    std::string name = "attrtest_watched_" + std::to_string(++n);
    object_register(gensym("nobox"), gensym(name.c_str()), p);
    l = (listener *)object_alloc(listener_class());
    l->heard = &heard;
    object_attach_byptr(l, p);
  }
  ~watched() {
    // Detaching comes first, while both objects still exist, so freeing the probe does not involve
    // the listener. The heard vector is destroyed after this body and therefore outlives the
    // listener that points to it.
    object_detach_byptr(l, p);
    object_free(p);
    object_free(l);
  }
  t_object *x() { return (t_object *)p; }
};

// Looks only in the object's own attribute table and does not fall back to the class, unlike
// object_attr_get. Null therefore means the object has no copy of its own, either because it has
// no table at all or because the name is not in it.
t_object *local_attr(t_object *x, t_symbol *name) {
  t_object *table = nullptr;
  object_obex_lookup(x, S("attributes"), &table);
  t_object *a = nullptr;
  if (table) hashtab_lookup((t_hashtab *)table, name, &a);
  return a;
}

// ---- Attributes with a value ------------------------------------------------

TEST_F(AttrDeclareTest, ConstructorsWithValues) {
  // These attributes hold their value themselves, so read is given no object. A symbol attribute
  // made from zero atoms reads as one empty symbol, printed as "s:".
  t_object *none = attribute_new_atoms("s", S("symbol"), 0, 0, nullptr);
  EXPECT_EQ(read(none, nullptr), "s:");
  t_atom two[2] = {L(1), L(2)};
  t_object *atoms = attribute_new_atoms("a", S("long"), 0, 2, two);
  EXPECT_EQ(read(atoms, nullptr), "l:1 l:2");
  t_object *empty = attribute_new_atoms("e", S("long"), 0, 0, nullptr);
  EXPECT_EQ(attribute_getsize(empty), 0);
  // The text is split into atoms by their form: rgba becomes a symbol, 1 a long and 0.5 a float.
  t_object *parsed = attribute_new_parse("p", S("atom"), 0, "rgba 1 0.5");
  EXPECT_EQ(read(parsed, nullptr), "s:rgba l:1 f:0.5");

  probe *p = new_probe();
  p->lval = 42;
  // The initial value is taken from the lval attribute of another object, here the 42 stored just
  // above.
  t_object *from = attribute_new_attrval("f", S("long"), 0, S("lval"), (t_object *)p);
  EXPECT_EQ(read(from, nullptr), "l:42");
  // Each letter of the format takes one argument: l takes 3, s takes the symbol x and d takes 0.5.
  t_object *formatted = attribute_new_format("fm", S("atom"), 0, "lsd", 3, S("x"), 0.5);
  EXPECT_EQ(read(formatted, nullptr), "l:3 s:x f:0.5");
  t_binbuf *b = binbuf_new();
  binbuf_set(b, nullptr, 2, two);
  t_object *buffered = attribute_new_binbuf("b", S("long"), 0, b);
  EXPECT_EQ(read(buffered, nullptr), "l:1 l:2");
  object_free(b);
  for (t_object *a : {none, atoms, empty, parsed, from, formatted, buffered}) object_free(a);
  object_free(p);
}

TEST_F(AttrDeclareTest, AddingWithValues) {
  probe *p = new_probe();
  t_object *x = (t_object *)p;
  EXPECT_EQ(object_addattr_parse(x, "label", S("symbol"), 0, "Colour"), QOR_ERR_NONE);
  EXPECT_EQ(read(object_attr_get(x, S("label")), x), "s:Colour");
  t_atom v = L(5);
  EXPECT_EQ(object_addattr_atoms(x, "five", S("long"), 0, 1, &v), QOR_ERR_NONE);
  EXPECT_EQ(object_attr_getlong(x, S("five")), 5);
  EXPECT_EQ(object_addattr_atoms(nullptr, "five", S("long"), 0, 1, &v), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(object_addattr_format(x, "pair", S("long"), 0, "ll", 7, 8), QOR_ERR_NONE);
  EXPECT_EQ(read(object_attr_get(x, S("pair")), x), "l:7 l:8");
  // Goes one level deeper than the calls above: units is attached to the object's attribute five,
  // not to the object.
  EXPECT_EQ(object_attr_addattr_format(x, "five", "units", S("symbol"), 0, "s", S("ms")), QOR_ERR_NONE);
  EXPECT_NE(object_attr_attr_get(x, S("five"), S("units")), nullptr);
  object_free(p);
}

// ---- Attributes of attributes ---------------------------------------------------

TEST_F(AttrDeclareTest, ClassAttributesCarryAttributesSharedByInstances) {
  // A separate class is built because the additions below change the class itself. Adding label to
  // lval of probe_class() would break the test that expects no such attribute there.
  t_class *c = class_new("attrtest_declared", nullptr, nullptr, sizeof(probe), nullptr, 0);
  class_addattr(c, attr_offset_new("lval", S("long"), 0, nullptr, nullptr, offsetof(probe, lval)));
  EXPECT_EQ(class_attr_addattr_parse(c, "lval", "label", S("symbol"), 0, "Level"), QOR_ERR_NONE);
  EXPECT_EQ(class_attr_addattr_parse(c, "lval", "save", S("long"), 0, "1"), QOR_ERR_NONE);
  // The named attribute must already exist in the class; an unknown name is an error and does not
  // create it.
  EXPECT_EQ(class_attr_addattr_parse(c, "missing", "label", S("symbol"), 0, "x"), QOR_ERR_GENERIC);
  EXPECT_EQ(class_attr_addattr_format(c, "lval", "style", S("symbol"), 0, "s", S("rgba")), QOR_ERR_NONE);
  EXPECT_EQ(class_addattr_format(c, "extra", S("long"), 0, "l", 12), QOR_ERR_NONE);
  class_register(gensym("nobox"), c);

  EXPECT_NE(class_attr_attr_get(c, S("lval"), S("label")), nullptr);
  EXPECT_EQ(class_attr_attr_get(c, S("lval"), S("nothing")), nullptr);
  // The getter hands back memory that the caller frees with sysmem_freeptr. Count and pointer are
  // reset to zero and null before they are used for the next call.
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  EXPECT_EQ(class_attr_attr_getvalueof(c, S("lval"), S("label"), &ac, &av), QOR_ERR_NONE);
  EXPECT_EQ(describe(ac, av), "s:Level");
  sysmem_freeptr(av);
  ac = 0;
  av = nullptr;
  class_attr_attr_getvalueof(c, S("lval"), S("style"), &ac, &av);
  EXPECT_EQ(describe(ac, av), "s:rgba");
  sysmem_freeptr(av);

  t_object *a = (t_object *)object_alloc(c);
  EXPECT_EQ(object_attr_getlong(a, S("extra")), 12);
  t_object *b = (t_object *)object_alloc(c);
  EXPECT_EQ(object_attr_attr_getlong(a, S("lval"), S("save")), 1);
  // A missing attribute reads as 0, so this getter alone cannot tell an absent attribute from one
  // whose value is 0.
  EXPECT_EQ(object_attr_attr_getlong(a, S("nothing"), S("save")), 0);
  // Without a local copy, writing an attribute of the attribute changes the
  // class attribute, for every instance.
  t_atom zero = L(0);
  EXPECT_EQ(object_attr_attr_setvalueof(a, S("lval"), S("save"), 1, &zero), QOR_ERR_NONE);
  EXPECT_EQ(object_attr_attr_getlong(b, S("lval"), S("save")), 0);
  // The write through a left it without a local copy, which is why b sees the new value too.
  EXPECT_EQ(local_attr(a, S("lval")), nullptr);
  object_free(a);
  object_free(b);
}

// Each change that can make an attribute answer differently moves the
// attribute generation; reading does not.
TEST_F(AttrDeclareTest, GenerationMovesWhenAnAttributeMayAnswerDifferently) {
  probe *p = new_probe();
  t_object *x = (t_object *)p;
  // The steps run in order on one probe and build on each other: the local copy must exist before
  // save is added to it, and save before it is set, resized or retyped. Setting save counts as a
  // change, while setting lval does not, as that value lives in the probe's field.
  const struct {
    const char *what;
    bool moves;
    std::function<void()> step;
  } steps[] = {
      {"a copy of a class attribute made for the object", true, [x] { object_attr_enforcelocal(x, S("lval")); }},
      {"an attribute of that copy added", true,
       [x] { object_attr_addattr_parse(x, "lval", "save", S("long"), 0, "1"); }},
      {"that attribute set in place", true,
       [x] { object_attr_setlong(object_attr_get(x, S("lval")), S("save"), 0); }},
      {"reads", false,
       [x] {
         object_attr_attr_getlong(x, S("lval"), S("save"));
         object_attr_getlong(x, S("lval"));
       }},
      {"an offset attribute's value set", false, [x] { object_attr_setlong(x, S("lval"), 3); }},
      {"that attribute's storage resized", true,
       [x] { attribute_size(object_attr_attr_get(x, S("lval"), S("save")), 2); }},
      {"its getter replaced", true,
       [x] {
         // The getter is replaced by itself, which shows that the act of replacing moves the
         // generation even when the method is the same.
         t_object *save = object_attr_attr_get(x, S("lval"), S("save"));
         attr_setmethod(save, S("get"), attr_getmethod(save, S("get")));
       }},
      {"a get filter installed on it", true,
       [x] { attr_addfilterget_clip(object_attr_attr_get(x, S("lval"), S("save")), 0, 1, 1, 1); }},
      {"its type changed", true, [x] { attr_settype(object_attr_attr_get(x, S("lval"), S("save")), S("float64")); }},
      {"the copy deleted and freed", true, [x] { object_deleteattr(x, S("lval")); }},
  };
  for (const auto &step : steps) {
    // Sampled right before each step, so a step is judged only by its own effect. Only inequality
    // is tested; how far the number moves is left open.
    const uint32_t before = attr_generation();
    step.step();
    EXPECT_EQ(attr_generation() != before, step.moves) << step.what;
  }
  object_free(p);
}

TEST_F(AttrDeclareTest, EnforceLocalMakesOneCopy) {
  probe *p = new_probe();
  t_object *x = (t_object *)p;
  // The class's own attribute, kept to show that the local one is a different object.
  t_object *shared = class_attr_get(probe_class(), S("lval"));
  EXPECT_EQ(object_attr_enforcelocal(x, S("lval")), QOR_ERR_NONE);
  t_object *copy = local_attr(x, S("lval"));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, shared);
  // Lookup by name now finds the local copy ahead of the class attribute.
  EXPECT_EQ(object_attr_get(x, S("lval")), copy);
  // A second call succeeds without replacing the copy, so pointers to it taken earlier stay valid.
  EXPECT_EQ(object_attr_enforcelocal(x, S("lval")), QOR_ERR_NONE);
  EXPECT_EQ(local_attr(x, S("lval")), copy);
  // The copy still reads and writes the same field.
  EXPECT_EQ(object_attr_setlong(x, S("lval"), 17), QOR_ERR_NONE);
  EXPECT_EQ(p->lval, 17);

  EXPECT_EQ(object_attr_enforcelocal(x, S("nothing")), QOR_ERR_GENERIC);
  EXPECT_EQ(take_lines(),
            std::vector<std::string>{"1:object_attr_enforcelocal: could not enforce nothing in attrtest_probe"});
  object_free(p);
}

TEST_F(AttrDeclareTest, ObjectAttributesOfAttributesGoToTheLocalCopy) {
  probe *a = new_probe();
  probe *b = new_probe();
  // Adding an attribute to lval first gives the object its own copy of lval. This differs from
  // setting an existing attribute of an attribute, which without a local copy writes to the class.
  EXPECT_EQ(object_attr_addattr_parse((t_object *)a, "lval", "label", S("symbol"), 0, "Mine"), QOR_ERR_NONE);
  EXPECT_NE(object_attr_attr_get((t_object *)a, S("lval"), S("label")), nullptr);
  EXPECT_EQ(object_attr_attr_get((t_object *)b, S("lval"), S("label")), nullptr);
  EXPECT_EQ(class_attr_attr_get(probe_class(), S("lval"), S("label")), nullptr);
  EXPECT_EQ(object_attr_addattr_parse((t_object *)a, "nothing", "label", S("symbol"), 0, "x"), QOR_ERR_GENERIC);
  // The result is dropped because this test does not check the console text.
  take_lines();
  object_free(a);
  object_free(b);
}

// ---- Freezing, hiding, disabling --------------------------------------------------

TEST_F(AttrDeclareTest, FreezingGivesOnlyThatObjectALocalCopy) {
  watched w;
  probe *other = new_probe();
  w.p->lval = 3;
  other->lval = 8;
  EXPECT_EQ(object_attr_freeze(w.x(), S("lval"), 1), QOR_ERR_NONE);
  t_object *copy = local_attr(w.x(), S("lval"));
  ASSERT_NE(copy, nullptr);
  // One freeze sends two notices: the first for the local copy being added, the second for the
  // freeze itself.
  EXPECT_EQ(w.heard, (std::vector<std::string>{"attr_added", "attr_freeze"}));
  // The data left in the listener belongs to the last notice, attr_freeze, and is the local copy.
  EXPECT_EQ(w.l->data, copy);
  EXPECT_EQ(local_attr((t_object *)other, S("lval")), nullptr);
  EXPECT_EQ(class_attr_attr_get(probe_class(), S("lval"), S("frozen")), nullptr);

  // The frozen value stays while the attribute changes.
  object_attr_setlong(w.x(), S("lval"), 50);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The 1 asks for a frozen value only. The field is 50 by now, but the value kept at freezing, 3,
  // comes back.
  EXPECT_EQ(object_attr_getvalueof_frozen(w.x(), S("lval"), 1, &ac, &av), QOR_ERR_NONE);
  EXPECT_EQ(describe(ac, av), "l:3");
  sysmem_freeptr(av);
  ac = 0;
  av = nullptr;
  // With 1, an attribute that is not frozen is an error; with 0, the same call falls back to the
  // current value, 8.
  EXPECT_EQ(object_attr_getvalueof_frozen((t_object *)other, S("lval"), 1, &ac, &av), QOR_ERR_GENERIC);
  EXPECT_EQ(object_attr_getvalueof_frozen((t_object *)other, S("lval"), 0, &ac, &av), QOR_ERR_NONE);
  EXPECT_EQ(describe(ac, av), "l:8");
  sysmem_freeptr(av);

  // Writes the frozen 3 back over the current 50. For the other probe, which has nothing frozen,
  // the call fails and leaves its 8 alone.
  EXPECT_EQ(object_attr_copyfrozenvalue(w.x(), S("lval")), QOR_ERR_NONE);
  EXPECT_EQ(w.p->lval, 3);
  EXPECT_EQ(object_attr_copyfrozenvalue((t_object *)other, S("lval")), QOR_ERR_GENERIC);
  EXPECT_EQ(other->lval, 8);

  // Freezing again takes the current value.
  object_attr_setlong(w.x(), S("lval"), 60);
  EXPECT_EQ(object_attr_freeze(w.x(), S("lval"), 1), QOR_ERR_NONE);
  // The existing copy is reused; only its frozen value changes, from 3 to 60.
  EXPECT_EQ(local_attr(w.x(), S("lval")), copy);
  ac = 0;
  av = nullptr;
  object_attr_getvalueof_frozen(w.x(), S("lval"), 1, &ac, &av);
  EXPECT_EQ(describe(ac, av), "l:60");
  sysmem_freeptr(av);
  object_free(other);
}

TEST_F(AttrDeclareTest, UnfreezingKeepsTheValueButReadsAsNotFrozen) {
  probe *p = new_probe();
  t_object *x = (t_object *)p;
  // Unfreezing something never frozen fails, and does not create a local copy as a side effect.
  EXPECT_EQ(object_attr_freeze(x, S("lval"), 0), QOR_ERR_GENERIC);
  EXPECT_EQ(local_attr(x, S("lval")), nullptr);
  p->lval = 4;
  object_attr_freeze(x, S("lval"), 1);
  EXPECT_EQ(object_attr_freeze(x, S("lval"), 0), QOR_ERR_NONE);
  EXPECT_EQ(object_attr_attr_getlong(x, S("lval"), S("frozen")), 0);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  EXPECT_EQ(object_attr_getvalueof_frozen(x, S("lval"), 1, &ac, &av), QOR_ERR_GENERIC);
  // The kept 4 is still there as the freezevalue attribute of lval, although the frozen-only read
  // above refuses it because the frozen flag is 0.
  EXPECT_EQ(object_attr_attr_getvalueof(x, S("lval"), S("freezevalue"), &ac, &av), QOR_ERR_NONE);
  EXPECT_EQ(describe(ac, av), "l:4");
  sysmem_freeptr(av);
  EXPECT_EQ(object_attr_freeze(x, S("nothing"), 1), QOR_ERR_GENERIC);
  object_free(p);
}

TEST_F(AttrDeclareTest, HidingAndDisabling) {
  const struct {
    t_qor_err (*set)(t_object *, t_symbol *, t_qor_int);
    const char *flag;
    const char *notice;
  } cases[] = {{object_attr_setinvisible, "invisible", "attr_setinvisible"},
               {object_attr_setdisabled, "disabled", "attr_setdisabled"}};
  // Both setters have the same signature and follow the same rules, so one body covers them. A new
  // watched per case starts with an empty list of notices.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.flag);
    watched w;
    // Also a 0 adds the flag.
    EXPECT_EQ(c.set(w.x(), S("lval"), 0), QOR_ERR_NONE);
    t_object *flag = object_attr_attr_get(w.x(), S("lval"), S(c.flag));
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(attr_gettype(flag), S("char"));
    EXPECT_EQ(object_attr_attr_getlong(w.x(), S("lval"), S(c.flag)), 0);
    EXPECT_EQ(c.set(w.x(), S("lval"), 1), QOR_ERR_NONE);
    EXPECT_EQ(object_attr_attr_getlong(w.x(), S("lval"), S(c.flag)), 1);
    // The second set changes the flag in place, so the attribute object found after the first set
    // is still the one in use.
    EXPECT_EQ(object_attr_attr_get(w.x(), S("lval"), S(c.flag)), flag);
    // The copy of lval is announced once, by the first set. Both sets send their own notice,
    // including the first one, which only stored a 0.
    EXPECT_EQ(w.heard, (std::vector<std::string>{"attr_added", c.notice, c.notice}));
    EXPECT_EQ(c.set(w.x(), S("nothing"), 1), QOR_ERR_GENERIC);
    // The refused call for an unknown name sends nothing, so the count stays at three.
    EXPECT_EQ(w.heard.size(), 3u);
  }
}

// ---- Creation arguments ---------------------------------------------------------

// The creation atoms of a text, e.g. "60 @size 2 3".
std::vector<t_atom> atoms_of(std::initializer_list<t_atom> list) { return std::vector<t_atom>(list); }

TEST_F(AttrDeclareTest, ArgumentsOffset) {
  auto args = atoms_of({L(60), Y("@size"), L(2), L(3), Y("@color"), L(1), L(0), L(0), L(1)});
  // The offset is the index of the first symbol that begins with @, which equals the number of
  // plain arguments before it. Here only 60 precedes @size, giving 1.
  EXPECT_EQ(attr_args_offset((short)args.size(), args.data()), 1);
  // A symbol without the @ is a plain argument, so no group is found and the result is the full
  // count, 3.
  auto plain = atoms_of({L(1), Y("size"), F(2)});
  EXPECT_EQ(attr_args_offset(3, plain.data()), 3);
  EXPECT_EQ(attr_args_offset(0, plain.data()), 0);
  // Without atoms to look at, the given count is returned as it is.
  EXPECT_EQ(attr_args_offset(4, nullptr), 4);
  auto first = atoms_of({Y("@a"), L(1)});
  EXPECT_EQ(attr_args_offset(2, first.data()), 0);
}

TEST_F(AttrDeclareTest, ArgumentsProcessSetsEachGroup) {
  probe *p = new_probe();
  // The leading 60 belongs to no group and is skipped. @size takes 2 and 3; the unknown @bogus is
  // reported and its 4 passed over; processing then goes on, so @color still gets its four values.
  auto args = atoms_of({L(60), Y("@size"), L(2), L(3), Y("@bogus"), L(4), Y("@color"), L(1), L(0), L(0), L(1)});
  attr_args_process(p, (short)args.size(), args.data());
  EXPECT_EQ(p->larr[0], 2);
  EXPECT_EQ(p->larr[1], 3);
  EXPECT_EQ(p->count, 4);
  EXPECT_EQ(p->darr[0], 1.0);
  EXPECT_EQ(p->darr[3], 1.0);
  EXPECT_EQ(take_lines(), std::vector<std::string>{"1:attrtest_probe: \"bogus\" is not a valid attribute argument"});
  object_free(p);
}

TEST_F(AttrDeclareTest, ArgumentsProcessGroupsWithoutValues) {
  probe *p = new_probe();
  // @clear is followed at once by another group, so it is called with zero values: one clear is
  // counted, with a count of 0.
  auto middle = atoms_of({Y("@clear"), Y("@size"), L(2), L(3)});
  attr_args_process(p, (short)middle.size(), middle.data());
  EXPECT_EQ(p->clears, 1);
  EXPECT_EQ(p->last_clear_count, 0);
  EXPECT_EQ(p->larr[1], 3);
  auto end = atoms_of({Y("@size"), L(5), L(6), Y("@clear")});
  attr_args_process(p, (short)end.size(), end.data());
  // Here @clear is the last atom with nothing after it, and it is not called: the counter stays at
  // 1 from the first run, while the @size group before it is applied.
  EXPECT_EQ(p->clears, 1);
  EXPECT_EQ(p->larr[0], 5);
  // An attribute users may not set is refused like a missing one.
  auto locked = atoms_of({Y("@locked"), L(9)});
  attr_args_process(p, 2, locked.data());
  // The 9 never reached the field, which still has its initial 0.
  EXPECT_EQ(p->lval, 0);
  EXPECT_EQ(take_lines(), std::vector<std::string>{"1:attrtest_probe: \"locked\" is not a valid attribute argument"});
  object_free(p);
}

}  // namespace
