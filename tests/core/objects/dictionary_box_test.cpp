// Dictionaries as box descriptions and attribute values: descriptions from
// text, boxes made by a patcher, attribute values in and out, prototypes and
// defaults, argument substitution.
#include <stddef.h>

#include <cstring>
#include <string>

#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex.h"
#include "core/dictionary_fixture.h"

namespace dicttest {
namespace {

// ---- A class with attributes, a patcher that makes boxes of it ------------------

struct boxprobe {
  // The object header has to stay the first member: the tests cast between boxprobe and t_object,
  // and that works only while both share one address.
  t_object ob;
  t_qor_int lval;
  t_qor_int toggle;
  t_symbol *name;
  // Says how many color slots are in use. The color attribute is registered with this field's
  // offset as its count, while size passes 0 there and has no count field.
  t_qor_int count;
  double color[4];
  t_qor_int size[2];
  // Registered with ATTR_DICTIONARY_SKIP, so a dictionary that has a key of this name must leave
  // the field alone.
  t_qor_int skipped;
};

// Builds the class once, in the initializer of a function-local static, so later calls return the
// same class and the attributes are not added twice. Of the six attributes only lval and name get
// a default, which is why the prototype tests expect exactly those two keys.
t_class *boxprobe_class() {
  static t_class *const c = [] {
    EXPECT_EQ(attr_init(), QOR_ERR_NONE);
    t_class *k = class_new("dictbox_probe", nullptr, nullptr, sizeof(boxprobe), nullptr, 0);
    // No accessor functions are given, so each attribute reads and writes its field through the
    // offset. That lets a test set a field directly and see the change through the attribute.
    class_addattr(k, attr_offset_new("lval", S("long"), 0, nullptr, nullptr, offsetof(boxprobe, lval)));
    class_addattr(k, attr_offset_new("toggle", S("long"), 0, nullptr, nullptr, offsetof(boxprobe, toggle)));
    class_addattr(k, attr_offset_new("name", S("symbol"), 0, nullptr, nullptr, offsetof(boxprobe, name)));
    class_addattr(k, attr_offset_array_new("color", S("float64"), 4, 0, nullptr, nullptr,
                                           offsetof(boxprobe, count), offsetof(boxprobe, color)));
    class_addattr(k, attr_offset_array_new("size", S("long"), 2, 0, nullptr, nullptr, 0, offsetof(boxprobe, size)));
    class_addattr(k, attr_offset_new("skipped", S("long"), ATTR_DICTIONARY_SKIP, nullptr, nullptr,
                                     offsetof(boxprobe, skipped)));
    // The styles rgba and onoff drive the shape matching tested in
    // ApplyAttributesFindsAValueOfTheRightShape. The attribute lval gets no style, so there it is
    // matched by type alone.
    class_attr_addattr_parse(k, "color", "style", S("symbol"), 0, "rgba");
    class_attr_addattr_parse(k, "toggle", "style", S("symbol"), 0, "onoff");
    class_attr_addattr_parse(k, "lval", "default", S("long"), 0, "7");
    class_attr_addattr_parse(k, "name", "default", S("symbol"), 0, "unnamed");
    class_register(S("nobox"), k);
    // Has to follow the attributes and their defaults, since the prototype is made from them: lval
    // 7 and name unnamed.
    class_buildprototype(k);
    return k;
  }();
  return c;
}

// The caller owns the result and frees it with object_free. Nothing here puts the declared
// defaults into the fields; a test that wants lval to be 7 has to ask for it through
// dictionary_getattribute.
boxprobe *boxprobe_new() { return static_cast<boxprobe *>(object_alloc(boxprobe_class())); }

// Gives an attribute's values as text, several of them separated by spaces, such as "1 2" for
// size. The count and pointer start out empty, so the call supplies the atoms, and both they and
// the text are freed here.
std::string value_of(t_object *x, const char *attr) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  object_attr_getvalueof(x, S(attr), &ac, &av);
  char *text = nullptr;
  t_qor_int size = 0;
  atom_gettext(ac, av, &size, &text, 0);
  std::string out = text ? text : "";
  sysmem_freeptr(text);
  sysmem_freeptr(av);
  return out;
}

// Gives a stored value as text, or "<absent>" for a missing key, so that a test can tell it from
// an empty value. Unlike in the overload for objects, av is not freed: dictionary_getatoms points
// at the atoms inside the dictionary. The read also turns a stored string into a symbol, so ask
// dictionary_entryisstring before calling this.
std::string value_of(t_dictionary *d, const char *key) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (dictionary_getatoms(d, S(key), &ac, &av) != QOR_ERR_NONE) return "<absent>";
  char *text = nullptr;
  t_qor_int size = 0;
  atom_gettext(ac, av, &size, &text, 0);
  std::string out = text ? text : "";
  sysmem_freeptr(text);
  return out;
}

// The patcher: "newobject" makes a dictbox_probe from the description under
// "box" and remembers the description's text value.
struct fakepatcher {
  t_object ob;
  // The slot named by class_obexoffset_set in SetUp; the defaults object of the prototype test is
  // stored through it.
  t_object *obex;
  // Pointers to the fixture's strings. object_alloc returns plain memory and no C++ constructor
  // runs on it, so a std::string held here by value would be used unconstructed.
  std::string *last_text;
  std::string *last_class;
};

// Takes exactly one atom holding the wrapper dictionary and finds the description one level down,
// under "box". Added as A_GIMMERET, so the new object goes back through rv and the return value is
// an error code. On either refusal rv is left untouched and the remembered strings keep their old
// contents.
t_qor_err fakepatcher_newobject(fakepatcher *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv) {
  if (ac != 1 || !atomisdictionary(av)) return QOR_ERR_GENERIC;
  auto *wrapper = reinterpret_cast<t_dictionary *>(av[0].a_w.w_obj);
  t_object *box = nullptr;
  if (dictionary_getdictionary(wrapper, S("box"), &box) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  auto *desc = reinterpret_cast<t_dictionary *>(box);
  const char *text = nullptr;
  t_symbol *cls = nullptr;
  *x->last_text = dictionary_getstring(desc, S("text"), &text) == QOR_ERR_NONE ? text : "<none>";
  *x->last_class = dictionary_getsym(desc, S("qorclass"), &cls) == QOR_ERR_NONE ? cls->s_name : "<none>";
  // A boxprobe is made whatever class the description names, so typed text such as metro also
  // yields an object. What was asked for shows only in last_class.
  boxprobe *made = boxprobe_new();
  // Keys that name no attribute of the probe, such as text and qorclass, are passed over here.
  attr_dictionary_process(made, desc);
  // Nothing here keeps the new object, so whoever sent the message has to free it.
  atom_setobj(rv, made);
  return QOR_ERR_NONE;
}

// A patcher's "defaults" object: its prototype sets lval to 11.
struct fakedefaults {
  t_object ob;
};

// Makes a new dictionary on each call and keeps no pointer to it, so the caller has to free it.
// Its values, 11 and patcherdefault, differ from the class defaults 7 and unnamed, which lets the
// test see which source was used.
t_dictionary *fakedefaults_prototype(fakedefaults *x, t_class *c, t_qor_int one) {
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, S("lval"), 11);
  dictionary_appendsym(d, S("name"), S("patcherdefault"));
  return d;
}

// Gives each test a fresh patcher that reports what it was asked to make into last_text_ and
// last_class_.
class DictionaryBoxTest : public DictTest {
 protected:
  void SetUp() override {
    boxprobe_class();  // its prototype belongs to the class, made before the count starts
    DictTest::SetUp();
    // The class is made and registered once per process, while the patcher itself is made again
    // for each test.
    static t_class *const pc = [] {
      t_class *c = class_new("dictbox_patcher", nullptr, nullptr, sizeof(fakepatcher), nullptr, 0);
      // Tells the object system which field holds the obex, which object_obex_store needs when a
      // test gives the patcher a defaults object.
      class_obexoffset_set(c, offsetof(fakepatcher, obex));
      class_addmethod(c, M(fakepatcher_newobject), "newobject", A_GIMMERET, 0);
      class_register(S("nobox"), c);
      return c;
    }();
    patcher_ = static_cast<fakepatcher *>(object_alloc(pc));
    // Both pointers must be set before the first newobject message, because fakepatcher_newobject
    // writes through them.
    patcher_->last_text = &last_text_;
    patcher_->last_class = &last_class_;
  }
  void TearDown() override {
    // The patcher is freed while the base fixture is still set up, the reverse of the order in
    // SetUp.
    object_free(patcher_);
    DictTest::TearDown();
  }
  t_object *patcher() { return &patcher_->ob; }

  fakepatcher *patcher_ = nullptr;
  std::string last_text_;
  std::string last_class_;
};

// ---- From text -----------------------------------------------------------------

TEST_F(DictionaryBoxTest, DescriptionsFromAttributeText) {
  // The keys member is the expected key order joined by spaces. A value of "<absent>" marks a key
  // that must not be stored.
  struct text_case {
    const char *text;
    const char *keys;
    std::vector<std::pair<const char *, const char *>> values;
  };
  // A name followed by no value, like @c or @clear, leaves no entry, and words ahead of the first
  // @ are dropped. A name given twice keeps its later value, so "@a 1 @a 2" gives a the value 2.
  const text_case cases[] = {
      {"", "", {}},
      {"@a 1 @b 2 3.5 @c", "a b", {{"a", "1"}, {"b", "2 3.5"}}},
      {"plain args @x go", "x", {{"x", "go"}}},
      {"@clear @size 2 3", "size", {{"size", "2 3"}, {"clear", "<absent>"}}},
      {"@a 1 @a 2", "a", {{"a", "2"}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    t_dictionary *d = dictionary_fromtext(c.text);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ordered_keys(d), c.keys);
    for (const auto &[key, value] : c.values) EXPECT_EQ(value_of(d, key), value) << key;
    object_free(d);
  }
  // Null text still yields a dictionary, an empty one that has to be freed, while a null
  // dictionary merely counts 0 entries.
  t_dictionary *d = dictionary_fromtext(nullptr);
  EXPECT_EQ(dictionary_getentrycount(d), 0);
  object_free(d);
  EXPECT_EQ(dictionary_getentrycount(nullptr), 0);
}

// One value after a name is stored as a plain atom and several as an atom array, so @one gives a
// single long and @two an array of x and y. The 5 goes through text on its way and must come back
// as a number.
TEST_F(DictionaryBoxTest, GroupValuesAreAtomsOrAtomArrays) {
  t_dictionary *d = dictionary_sprintf("@one %d @two %s %s", 5, "x", "y");
  t_atom a;
  EXPECT_EQ(dictionary_getatom(d, S("one"), &a), QOR_ERR_NONE);
  EXPECT_EQ(a.a_type, A_INT);
  EXPECT_EQ(dictionary_entryisatomarray(d, S("one")), 0);
  EXPECT_EQ(dictionary_entryisatomarray(d, S("two")), 1);
  object_free(d);
}

TEST_F(DictionaryBoxTest, DescriptionsFromBoxText) {
  struct box_case {
    const char *text;
    const char *keys;
    const char *qorclass;
    const char *boxtext;
  };
  // Typed text becomes the text of a newobj as a whole, first word included: "metro 100" is not
  // split into a class and an argument. Quotes and backslashes stay as typed, also a lone
  // backslash at the end. When the text itself starts with newobj and attributes, text comes from
  // @text without the enclosing quotes.
  const box_case cases[] = {
      {"metro 100", "qorclass text", "newobj", "metro 100"},
      {"newobj @text \"pack 1 2\" @patching_rect 1 2 3 4", "qorclass text patching_rect", "newobj", "pack 1 2"},
      {"print \"hi there\"", "qorclass text", "newobj", "print \"hi there\""},
      {"sprintf %s\\n", "qorclass text", "newobj", "sprintf %s\\n"},
      {"ends with \\", "qorclass text", "newobj", "ends with \\"},
      {"", "qorclass text", "newobj", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    t_dictionary *d = dictionary_fromboxtext(c.text);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ordered_keys(d), c.keys);
    t_symbol *cls = nullptr;
    EXPECT_EQ(dictionary_getsym(d, S("qorclass"), &cls), QOR_ERR_NONE);
    EXPECT_STREQ(cls->s_name, c.qorclass);
    t_symbol *text = nullptr;
    // For empty input only the presence of the text key is checked, through the key list above;
    // what it holds is left open.
    if (c.boxtext[0]) {
      EXPECT_EQ(dictionary_getsym(d, S("text"), &text), QOR_ERR_NONE);
      EXPECT_STREQ(text->s_name, c.boxtext);
    }
    object_free(d);
  }
}

TEST_F(DictionaryBoxTest, LongBoxTextIsCutAtAWholeCharacterAndStaysQuoted) {
  // Two-byte characters and quotes up to the limit.
  std::string text;
  while (text.size() < 6000) text += "\xC3\xA9\"x";
  // The input repeats a group of four bytes, a two-byte character, a quote and an x, so the loop
  // ends at exactly 6000 bytes after 1500 groups. That is meant to exceed the limit, and the
  // checks below bound the length that is kept.
  t_dictionary *d = dictionary_fromboxtext(text.c_str());
  t_symbol *value = nullptr;
  ASSERT_EQ(dictionary_getsym(d, S("text"), &value), QOR_ERR_NONE);
  std::string got = value->s_name;
  EXPECT_GT(got.size(), 2000u);
  EXPECT_LT(got.size(), static_cast<size_t>(DICTIONARY_TEXT_SIZE));
  // Comparing against the start of the input also shows that the quotes were neither doubled nor
  // escaped on the way in.
  EXPECT_EQ(text.compare(0, got.size(), got), 0);  // a prefix of the typed text
  EXPECT_EQ(ordered_keys(d), "qorclass text");
  object_free(d);
}

// ---- Making boxes --------------------------------------------------------------

TEST_F(DictionaryBoxTest, BoxDescriptionRoundTrip) {
  t_dictionary *desc = dictionary_fromtext(
      "@qorclass dictbox_probe @lval 3 @toggle 1 @name voice @color 0.25 0.5 0.75 1. @size 20 40");
  t_dictionary *wrapper = dictionary_new();
  // The wrapper owns the description from here on. desc is read again further down, so the wrapper
  // must not be freed before those comparisons, and desc must not be freed on its own.
  dictionary_appenddictionary(wrapper, S("box"), &desc->ob);
  t_object *made = newobject_fromdictionary(patcher(), wrapper);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(last_class_, "dictbox_probe");

  // Back into a description: the same values under the same keys.
  t_dictionary *back = dictionary_new();
  dictionary_appendsym(back, S("qorclass"), object_classname(made));
  // The attributes are appended in this order behind qorclass, which fixes the key order checked
  // next.
  for (const char *attr : {"lval", "toggle", "name", "color", "size"})
    EXPECT_EQ(dictionary_appendattribute(back, S(attr), S(attr), made), QOR_ERR_NONE) << attr;
  EXPECT_EQ(ordered_keys(back), "qorclass lval toggle name color size");
  for (const char *key : {"lval", "toggle", "name", "color", "size"})
    EXPECT_EQ(value_of(back, key), value_of(desc, key)) << key;
  EXPECT_EQ(value_of(back, "qorclass"), "dictbox_probe");
  object_free(back);
  // Frees desc as well. The made object was never part of the wrapper and is freed separately.
  object_free(wrapper);
  object_free(made);
}

TEST_F(DictionaryBoxTest, BoxesFromTypedTextAndFormats) {
  // The typed text reaches the patcher with its quotes, under the class newobj, just as
  // dictionary_fromboxtext describes it.
  t_object *made = newobject_fromboxtext(patcher(), "metro \"100\"");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(last_class_, "newobj");
  EXPECT_EQ(last_text_, "metro \"100\"");
  object_free(made);

  // Here the formatted result is read as attribute text rather than box text, so it names the
  // class itself, and "@lval 12" ends up as the number 12 in the probe's field.
  made = newobject_sprintf(patcher(), "@qorclass %s @lval %d", "dictbox_probe", 12);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(reinterpret_cast<boxprobe *>(made)->lval, 12);
  object_free(made);

  EXPECT_EQ(newobject_fromboxtext(nullptr, "metro"), nullptr);
  t_dictionary *notbox = dictionary_new();
  EXPECT_EQ(newobject_fromdictionary(patcher(), notbox), nullptr);  // no "box": the patcher refuses
  // A refused wrapper still belongs to the caller.
  object_free(notbox);
}

// ---- Attributes ----------------------------------------------------------------

TEST_F(DictionaryBoxTest, AppendAttributeStoresSingleAtomsAndArrays) {
  boxprobe *x = boxprobe_new();
  x->lval = 4;
  x->size[0] = 1;
  x->size[1] = 2;
  t_dictionary *d = dictionary_new();
  // The key and the attribute name are separate arguments, so the value of lval can be stored
  // under k1.
  EXPECT_EQ(dictionary_appendattribute(d, S("k1"), S("lval"), &x->ob), QOR_ERR_NONE);
  EXPECT_EQ(dictionary_entryisatomarray(d, S("k1")), 0);
  EXPECT_EQ(dictionary_appendattribute(d, S("k2"), S("size"), &x->ob), QOR_ERR_NONE);
  EXPECT_EQ(dictionary_entryisatomarray(d, S("k2")), 1);
  // An unknown attribute fails without leaving an entry, so k3 is missing from the key list below.
  EXPECT_EQ(dictionary_appendattribute(d, S("k3"), S("nosuch"), &x->ob), QOR_ERR_GENERIC);
  EXPECT_EQ(ordered_keys(d), "k1 k2");
  EXPECT_EQ(value_of(d, "k2"), "1 2");
  object_free(d);
  object_free(x);
}

TEST_F(DictionaryBoxTest, FrozenValueIsStoredWhenAsked) {
  boxprobe *x = boxprobe_new();
  x->lval = 5;
  ASSERT_EQ(object_attr_freeze(&x->ob, S("lval"), 1), QOR_ERR_NONE);
  // Written straight to the field after the freeze, so that the frozen value 5 and the current
  // value 6 differ.
  x->lval = 6;
  t_dictionary *d = dictionary_new();
  // The fourth argument chooses the source: 1 stores the frozen value, 0 the current one.
  dictionary_appendattribute_frozen(d, S("frozen"), S("lval"), 1, &x->ob);
  dictionary_appendattribute_frozen(d, S("current"), S("lval"), 0, &x->ob);
  EXPECT_EQ(value_of(d, "frozen"), "5");
  EXPECT_EQ(value_of(d, "current"), "6");
  object_free(d);
  object_free(x);
}

TEST_F(DictionaryBoxTest, GetAttributeFromTheDictionaryOrTheClassPrototype) {
  boxprobe *x = boxprobe_new();
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, S("lval"), 21);
  EXPECT_EQ(dictionary_getattribute(d, S("lval"), S("lval"), &x->ob), QOR_ERR_NONE);
  EXPECT_EQ(x->lval, 21);
  // Without a dictionary the value comes from the class prototype, where lval is 7; the 21 read
  // before is overwritten.
  EXPECT_EQ(dictionary_getattribute(nullptr, S("lval"), S("lval"), &x->ob), QOR_ERR_NONE);
  EXPECT_EQ(x->lval, 7);
  x->lval = 0;
  EXPECT_EQ(dictionary_getattribute(d, S("name"), S("name"), &x->ob), QOR_ERR_NONE);  // d lacks it
  EXPECT_EQ(x->name, S("unnamed"));
  // The prototype is searched by the key as well, not by the attribute name. Neither place has
  // nothere, so the call fails although lval has a default.
  EXPECT_EQ(dictionary_getattribute(d, S("nothere"), S("lval"), &x->ob), QOR_ERR_GENERIC);
  EXPECT_EQ(dictionary_getattribute(d, S("lval"), S("lval"), nullptr), QOR_ERR_GENERIC);
  // A string value is read as the symbol of its text.
  dictionary_appendstring(d, S("name"), "from string");
  EXPECT_EQ(dictionary_getattribute(d, S("name"), S("name"), &x->ob), QOR_ERR_NONE);
  EXPECT_EQ(x->name, S("from string"));
  object_free(d);
  object_free(x);
}

// A key named after the attribute is taken first. Failing that, the other entries are searched for
// a value that suits the attribute's style, or its type when the style sets no rule of its own.
TEST_F(DictionaryBoxTest, ApplyAttributesFindsAValueOfTheRightShape) {
  boxprobe *x = boxprobe_new();
  // Marks all four color slots as in use.
  x->count = 4;
  struct apply_case {
    const char *name;
    const char *text;
    const char *attr;
    t_qor_err result;
    // Null where the call is expected to fail; the attribute is not compared then.
    const char *value;
  };
  // In the second row bright starts with 1.5, above 1, so dim is used. The ints row fails because
  // its first value is a long. For onoff, 5 is too large and 0.5 is a float, which leaves flag.
  // For lval, s is a symbol and n supplies 2.5, which is stored as 2; a pair never fits.
  const apply_case cases[] = {
      {"the key named after the attribute", "@color 0.5 0.5 0.5 1. @other 0.1 0.1 0.1 0.1", "color", QOR_ERR_NONE,
       "0.5 0.5 0.5 1."},
      {"rgba skips a value above 1", "@bright 1.5 0.2 0.2 1. @dim 0.2 0.3 0.4 1.", "color", QOR_ERR_NONE,
       "0.2 0.3 0.4 1."},
      {"rgba wants a float first", "@ints 1 0 0 1", "color", QOR_ERR_GENERIC, nullptr},
      {"onoff takes a long below 2", "@big 5 @f 0.5 @flag 1", "toggle", QOR_ERR_NONE, "1"},
      {"other styles match by type", "@s word @n 2.5 @pair 1 2", "lval", QOR_ERR_NONE, "2"},
      {"nothing fits", "@s word @pair 1 2", "lval", QOR_ERR_GENERIC, nullptr},
  };
  // One probe serves all rows, so an expected value proves something only if it differs from what
  // an earlier row left in the same attribute.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    t_dictionary *d = dictionary_fromtext(c.text);
    EXPECT_EQ(dictionary_applyattributes(d, &x->ob, S(c.attr)), c.result);
    if (c.value) EXPECT_EQ(value_of(&x->ob, c.attr), c.value);
    object_free(d);
  }
  object_free(x);
}

TEST_F(DictionaryBoxTest, AttributesFromADictionary) {
  boxprobe *x = boxprobe_new();
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, S("lval"), 9);
  // This key names no attribute and must simply be ignored.
  dictionary_appendlong(d, S("notanattribute"), 1);
  dictionary_appendlong(d, S("skipped"), 1);
  dictionary_appendstring(d, S("name"), "from text");
  // The first size value is a string object, which has to arrive in the long field as the number
  // 30. dictionary_appendatoms hands the string to the dictionary, so it is not freed here.
  t_atom sizes[2] = {O(string_new("30")), L(60)};
  dictionary_appendatoms(d, S("size"), 2, sizes);
  attr_dictionary_process(&x->ob, d);
  EXPECT_EQ(x->lval, 9);
  EXPECT_EQ(x->skipped, 0);
  EXPECT_EQ(x->name, S("from text"));
  EXPECT_EQ(x->size[0], 30);
  EXPECT_EQ(x->size[1], 60);
  t_qor_int n = 0;
  t_atom *v = nullptr;
  // With 0 as its third argument this read does not convert strings. Finding a symbol therefore
  // shows that attr_dictionary_process did the conversion and not the read itself.
  dictionary_getatoms_ext(d, S("size"), 0, &n, &v);
  EXPECT_EQ(v[0].a_type, A_SYM);  // converted in place
  object_free(d);
  object_free(x);
}

// ---- Prototypes and defaults -----------------------------------------------------

TEST_F(DictionaryBoxTest, ClassPrototypeAndItsCopies) {
  t_class *c = boxprobe_class();
  // The prototype is shared and belongs to the class: asking twice gives the same read-only
  // dictionary, and the test does not free it. The clones below are the caller's and are freed.
  t_dictionary *proto = dictionary_prototypefromclass(c);
  ASSERT_NE(proto, nullptr);
  EXPECT_EQ(dictionary_prototypefromclass(c), proto);
  EXPECT_NE(proto->readonly, 0);
  EXPECT_EQ(ordered_keys(proto), "lval name");
  EXPECT_EQ(value_of(proto, "lval"), "7");
  EXPECT_EQ(dictionary_prototypefromclass(nullptr), nullptr);

  t_dictionary *copy = class_cloneprototype(c);
  EXPECT_NE(copy, proto);
  EXPECT_EQ(ordered_keys(copy), "lval name");
  EXPECT_NE(copy->readonly, 0);
  object_free(copy);
  // A null class still gives a dictionary to free, though an empty one, whereas
  // dictionary_prototypefromclass answers null.
  t_dictionary *none = class_cloneprototype(nullptr);
  EXPECT_EQ(dictionary_getentrycount(none), 0);
  object_free(none);
}

TEST_F(DictionaryBoxTest, CopyUniqueDefaultsFillsWhatTheDescriptionLacks) {
  t_dictionary *d = dictionary_fromtext("@qorclass dictbox_probe @name given");
  // The given name is kept and only lval is added, at the end, so the order is qorclass, name,
  // lval and not that of the prototype.
  EXPECT_EQ(dictionary_copyunique_defaults(d, boxprobe_class()), QOR_ERR_NONE);
  EXPECT_EQ(ordered_keys(d), "qorclass name lval");
  EXPECT_EQ(value_of(d, "name"), "given");
  EXPECT_EQ(value_of(d, "lval"), "7");
  object_free(d);
}

TEST_F(DictionaryBoxTest, CopyUniqueDefaultsUsesThePatchersDefaults) {
  static t_class *const dc = [] {
    t_class *c = class_new("dictbox_defaults", nullptr, nullptr, sizeof(fakedefaults), nullptr, 0);
    class_addmethod(c, M(fakedefaults_prototype), "createoverridenprototype", A_CANT, 0);
    class_register(S("nobox"), c);
    return c;
  }();
  // Handed over to the patcher; the test keeps no pointer to it.
  object_obex_store(patcher(), S("defaults"), static_cast<t_object *>(object_alloc(dc)));
  t_symbol *poundp = S("#P");
  t_object *saved = poundp->s_thing;
  // The patcher whose defaults apply is the one bound to #P, so it is bound for the one call and
  // the earlier binding is put back. Left in place, the symbol would point at a patcher that
  // TearDown has freed.
  poundp->s_thing = patcher();
  t_dictionary *d = dictionary_fromtext("@qorclass dictbox_probe");
  dictionary_copyunique_defaults(d, boxprobe_class());
  poundp->s_thing = saved;
  EXPECT_EQ(ordered_keys(d), "qorclass lval name");
  EXPECT_EQ(value_of(d, "lval"), "11");
  EXPECT_EQ(value_of(d, "name"), "patcherdefault");
  object_free(d);  // the fixture checks that the patcher's prototype was freed
}

// ---- Arguments -------------------------------------------------------------------

TEST_F(DictionaryBoxTest, ReplaceArgsInStoredValues) {
  t_dictionary *d = dictionary_new();
  dictionary_appendsym(d, S("one"), S("#1"));
  t_atom list[3] = {Y("#2"), L(7), Y("#1-x")};
  dictionary_appendatoms(d, S("list"), 3, list);
  dictionary_appendstring(d, S("text"), "#1-text");
  dictionary_appendsym(d, S("plain"), S("word"));
  // The number in a marker indexes this array directly, so #1 stands for 5 and #2 for two. The 0
  // in front is a placeholder that no stored value here refers to.
  t_atom args[3] = {L(0), L(5), Y("two")};

  t_qor_int n = -1;
  t_atom *old = nullptr;
  // On a replacement the call returns 1 and hands back the previous atoms in memory the caller
  // frees.
  EXPECT_EQ(dictionary_replaceargs(d, S("one"), 3, args, '#', 0, &n, &old), 1);
  EXPECT_EQ(value_of(d, "one"), "5");
  ASSERT_EQ(n, 1);
  EXPECT_EQ(old[0].a_w.w_sym, S("#1"));
  sysmem_freeptr(old);

  // Item by item, #2 becomes two, 7 stays and #1-x becomes 5-x. The old atoms cover the whole
  // list, not just the items that changed.
  EXPECT_EQ(dictionary_replaceargs(d, S("list"), 3, args, '#', 0, &n, &old), 1);
  EXPECT_EQ(value_of(d, "list"), "two 7 5-x");
  ASSERT_EQ(n, 3);
  EXPECT_EQ(old[2].a_w.w_sym, S("#1-x"));
  sysmem_freeptr(old);

  EXPECT_EQ(dictionary_replaceargs(d, S("text"), 3, args, '#', 0, &n, &old), 1);
  EXPECT_EQ(dictionary_entryisstring(d, S("text")), 1);  // still a string
  const char *text = nullptr;
  dictionary_getstring(d, S("text"), &text);
  EXPECT_STREQ(text, "5-text");
  EXPECT_EQ(old[0].a_type, A_SYM);  // the old string given as a symbol
  EXPECT_EQ(old[0].a_w.w_sym, S("#1-text"));
  sysmem_freeptr(old);

  // With nothing to replace the call returns 0 and resets both outputs. That matters because old
  // still holds the address freed above.
  EXPECT_EQ(dictionary_replaceargs(d, S("plain"), 3, args, '#', 0, &n, &old), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(old, nullptr);
  EXPECT_EQ(dictionary_replaceargs(d, S("absent"), 3, args, '#', 0, &n, &old), 0);
  EXPECT_EQ(dictionary_replaceargs(d, S("one"), 3, args, '#', 0, nullptr, nullptr), 0);
  object_free(d);
}

}  // namespace
}  // namespace dicttest
