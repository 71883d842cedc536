// Attribute objects: the type table, the four value classes, their messages,
// the filter chain and cloning.
#include <string.h>

#include <atomic>
#include <thread>

#include "core/attr_fixture.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "core/objects/obex_init.h"
#include "core/runtime/systhread.h"

using namespace attrtest;

namespace {

// ---- Type table ---------------------------------------------------------------

struct type_case {
  const char *type;
  // The atom passed to the setter; out is the text that describes what the getter then returns.
  t_atom in;
  const char *out;
};

TEST_F(AttrTest, TypeTableConvertsOnSetAndGet) {
  // A char keeps the low eight bits and reads back unsigned: 300 is 256 + 44 and gives 44, and -1
  // gives 255. Fractions are dropped for char and long, so 7.9 gives 7 and 2.9 gives 2.
  const type_case cases[] = {
      {"char", L(300), "l:44"},       {"char", L(-1), "l:255"},         {"char", F(7.9), "l:7"},
      {"long", L(-5), "l:-5"},        {"long", F(2.9), "l:2"},          {"float32", L(3), "f:3"},
      {"float32", F(0.5), "f:0.5"},   {"float64", F(0.1), "f:0.1"},     {"symbol", Y("abc"), "s:abc"},
      {"symbol", L(4), "s:"},         {"atom", Y("x"), "s:x"},          {"atom", F(1.5), "f:1.5"},
      {"object", L(1), "o"},          {"pointer", L(1), "o"},
  };
  for (const type_case &c : cases) {
    SCOPED_TRACE(std::string(c.type) + " <- " + describe(1, &c.in));
    t_object *a = attribute_new("v", S(c.type), 0, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    t_atom in = c.in;
    attr_set(a, nullptr, 1, &in);
    EXPECT_EQ(read(a, nullptr), c.out);
    object_free(a);
  }
}

TEST_F(AttrTest, ObjectTypesHoldNullForNonObjects) {
  t_object *a = attribute_new("o", S("object"), 0, nullptr, nullptr);
  t_atom in = L(1), out;
  attr_set(a, nullptr, 1, &in);
  // The count and pointer go both ways. A nonzero count with an array makes the getter fill that
  // array, while a count of 0 with a null pointer makes it allocate one, which the caller then
  // frees with sysmem_freeptr.
  t_qor_int ac = 1;
  t_atom *av = &out;
  attr_get(a, nullptr, &ac, &av);
  // The atom is still typed as an object although its pointer is null, so code that reads it must
  // test the pointer and not just the type.
  EXPECT_EQ(out.a_type, A_OBJ);
  EXPECT_EQ(out.a_w.w_obj, nullptr);
  object_free(a);
}

TEST_F(AttrTest, UnknownTypeStoresNothingAndPosts) {
  probe *p = new_probe();
  p->lval = 77;
  // The array has two elements and, with a count offset of 0, no count field. The unknown type
  // leaves the field at 77, yet a read still answers one long zero for each element.
  t_object *a = attr_offset_array_new("bad", S("bogus"), 2, 0, nullptr, nullptr, 0, offsetof(probe, lval));
  t_atom in[2] = {L(5), L(6)};
  attr_set(a, (t_object *)p, 2, in);
  EXPECT_EQ(p->lval, 77);
  EXPECT_EQ(read(a, (t_object *)p), "l:0 l:0");
  // Taking the lines also empties the list, which is why the later check can expect exactly one
  // line from the call with a null type.
  auto lines = take_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "0:attribute: unknown type 'bogus'");
  EXPECT_EQ(attr_type_size(nullptr), 0);
  EXPECT_EQ(take_lines(), std::vector<std::string>{"0:attribute: unknown type 'NULL'"});
  object_free(a);
  object_free(p);
}

TEST_F(AttrTest, NullOrEmptyTypeMeansAtom) {
  t_object *a = attribute_new("a", nullptr, 0, nullptr, nullptr);
  t_object *b = attribute_new("b", S(""), 0, nullptr, nullptr);
  t_object *t = attribute_threadspecific_new("t", nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(attr_gettype(a), S("atom"));
  EXPECT_EQ(attr_gettype(b), S("atom"));
  EXPECT_EQ(attr_gettype(t), S("atom"));
  attr_settype(a, S(""));
  EXPECT_EQ(attr_gettype(a), S("atom"));
  attr_settype(a, S("long"));
  EXPECT_EQ(attr_gettype(a), S("long"));
  object_free(a);
  object_free(b);
  object_free(t);
}

// ---- Offset attributes ----------------------------------------------------------

TEST_F(AttrTest, OffsetFieldsByType) {
  probe *p = new_probe();
  t_object *x = (t_object *)p;
  t_class *c = probe_class();
  t_atom v = L(300);
  attr_set(class_attr_get(c, S("cval")), x, 1, &v);
  EXPECT_EQ((unsigned char)p->cval, 44);
  EXPECT_EQ(read(class_attr_get(c, S("cval")), x), "l:44");

  v = F(0.1);
  attr_set(class_attr_get(c, S("dval")), x, 1, &v);
  EXPECT_EQ(p->dval, (double)0.1f);  // the stored double holds the single-precision value
  EXPECT_EQ(read(class_attr_get(c, S("dval")), x), "f:0.1");

  // A double the owner wrote keeps its precision in the field; reading gives a float.
  p->dval = 0.123456789012345;
  EXPECT_EQ(p->fval, 0.0f);
  t_atom out;
  // One atom of room is offered through out, so this read allocates nothing and there is nothing
  // to free.
  t_qor_int ac = 1;
  t_atom *av = &out;
  attr_get(class_attr_get(c, S("dval")), x, &ac, &av);
  EXPECT_EQ(out.a_w.w_float, (float)0.123456789012345);
  EXPECT_EQ(p->dval, 0.123456789012345);

  v = Y("hello");
  attr_set(class_attr_get(c, S("sval")), x, 1, &v);
  EXPECT_EQ(p->sval, S("hello"));
  object_free(p);
}

TEST_F(AttrTest, OffsetSetRefusesEmptyInput) {
  probe *p = new_probe();
  t_object *a = class_attr_get(probe_class(), S("lval"));
  p->lval = 9;
  // This fetches the setter itself, which takes the owner before the attribute, the reverse of
  // attr_set. Calling it directly lets the test see its own error for a zero count, a null array
  // or a null attribute, and lval must stay 9 throughout.
  attr_set_method set = (attr_set_method)attr_getmethod(a, S("set"));
  t_atom v = L(1);
  EXPECT_EQ(set((t_object *)p, a, 0, &v), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(set((t_object *)p, a, 1, nullptr), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(set((t_object *)p, nullptr, 1, &v), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(p->lval, 9);
  object_free(p);
}

TEST_F(AttrTest, OffsetArrayWithCountField) {
  probe *p = new_probe();
  t_object *x = (t_object *)p;
  t_object *a = class_attr_get(probe_class(), S("color"));
  // Six atoms meet an array of four. The extra two are dropped, the count field becomes 4 and the
  // field after the array must remain 0.
  t_atom six[6] = {F(1), F(2), F(3), F(4), F(5), F(6)};
  attr_set(a, x, 6, six);
  EXPECT_EQ(p->count, 4);
  EXPECT_EQ(p->darr[3], 4.0);
  EXPECT_EQ(p->guard_after, 0);
  EXPECT_EQ(read(a, x), "f:1 f:2 f:3 f:4");

  attr_set(a, x, 2, six);
  EXPECT_EQ(p->count, 2);
  EXPECT_EQ(p->darr[2], 3.0);  // the count says how many; the rest stays
  EXPECT_EQ(read(a, x), "f:1 f:2");

  // A count field the owner set beyond the array, or below 0, is kept in range.
  p->count = 1000;
  EXPECT_EQ(read(a, x), "f:1 f:2 f:3 f:4");
  p->count = -3;
  // The getter must overwrite both. The odd pointer value is there to prove that an empty result
  // sets it to null; it is never dereferenced, because a count of 0 offers no room.
  t_qor_int ac = 0;
  t_atom *av = (t_atom *)1;
  attr_get(a, x, &ac, &av);
  EXPECT_EQ(ac, 0);
  EXPECT_EQ(av, nullptr);

  // A caller array takes at most its own size.
  p->count = 4;
  t_atom two[2];
  ac = 2;
  av = two;
  attr_get(a, x, &ac, &av);
  EXPECT_EQ(ac, 2);
  EXPECT_EQ(describe(ac, two), "f:1 f:2");
  EXPECT_EQ(attr_offset_array_getsize(a), 4);
  EXPECT_EQ(attr_offset_array_getoffsetcount(a), (t_qor_int)offsetof(probe, count));
  object_free(p);
}

TEST_F(AttrTest, OffsetArrayWithoutCountFieldClearsTheRest) {
  probe *p = new_probe();
  t_object *x = (t_object *)p;
  // A count offset of 0 means there is no count field to remember how many elements were set. The
  // setter therefore zeroes the elements past the last one given, and a read returns all four: 1 2
  // 0 0 after setting two.
  t_object *a = attr_offset_array_new("larr", S("long"), 4, 0, nullptr, nullptr, 0, offsetof(probe, larr));
  t_atom four[4] = {L(1), L(2), L(3), L(4)};
  attr_set(a, x, 4, four);
  attr_set(a, x, 2, four);
  EXPECT_EQ(p->larr[0], 1);
  EXPECT_EQ(p->larr[1], 2);
  EXPECT_EQ(p->larr[2], 0);
  EXPECT_EQ(p->larr[3], 0);
  EXPECT_EQ(p->clears, 0);  // nothing past the end
  EXPECT_EQ(read(a, x), "l:1 l:2 l:0 l:0");
  object_free(a);
  object_free(p);
}

// ---- Own value --------------------------------------------------------------

TEST_F(AttrTest, OwnValueCountFollowsTheLastSet) {
  t_object *a = attribute_new("v", S("long"), 0, nullptr, nullptr);
  // A new attribute starts with one zero element, so it can be read before anything was set.
  EXPECT_EQ(attribute_getsize(a), 1);
  EXPECT_EQ(read(a, nullptr), "l:0");
  t_atom three[3] = {L(1), L(2), L(3)};
  attr_set(a, nullptr, 3, three);
  EXPECT_EQ(attribute_getsize(a), 3);
  EXPECT_EQ(read(a, nullptr), "l:1 l:2 l:3");

  // A set with count 0 empties the value, even though an array is passed. The following read then
  // has to answer count 0 and a null pointer.
  attr_set(a, nullptr, 0, three);
  t_qor_int ac = 0;
  t_atom *av = (t_atom *)1;
  attr_get(a, nullptr, &ac, &av);
  EXPECT_EQ(ac, 0);
  EXPECT_EQ(av, nullptr);

  attr_set(a, nullptr, 2, three);
  // Resizing from two elements to four keeps the first two and fills the new ones with zeros.
  EXPECT_EQ(attribute_size(a, 4), QOR_ERR_NONE);
  EXPECT_EQ(read(a, nullptr), "l:1 l:2 l:0 l:0");
  EXPECT_EQ(attribute_size(nullptr, 4), QOR_ERR_INVALID_PTR);
  object_free(a);
}

TEST_F(AttrTest, OneElementReadAndWriteAllocateNothing) {
  t_object *own = attribute_new("v", S("float64"), 0, nullptr, nullptr);
  probe *p = new_probe();
  t_object *off = class_attr_get(probe_class(), S("lval"));
  t_atom in = F(2.5), out;
  // The address is taken before the set so that it can be compared afterwards. A new attribute
  // already has one element, so setting one element needs no new storage.
  void *storage = ((t_attribute *)own)->data;
  attr_set(own, nullptr, 1, &in);
  EXPECT_EQ(((t_attribute *)own)->data, storage);  // same count: the storage is reused
  t_qor_int ac = 1;
  t_atom *av = &out;
  attr_get(own, nullptr, &ac, &av);
  // An unchanged pointer shows that the getter wrote into the caller's atom and did not swap in an
  // array of its own.
  EXPECT_EQ(av, &out);
  EXPECT_EQ(describe(ac, av), "f:2.5");
  ac = 1;
  attr_set(off, (t_object *)p, 1, &in);
  attr_get(off, (t_object *)p, &ac, &av);
  EXPECT_EQ(av, &out);
  EXPECT_EQ(describe(ac, av), "l:2");
  object_free(p);
  object_free(own);
}

TEST_F(AttrTest, OwnValueIsWholeUnderConcurrentAccess) {
  t_object *a = attribute_new("v", S("long"), 0, nullptr, nullptr);
  std::atomic<bool> torn{false};
  // Each set stores one number repeated, so a read that mixes two sets shows unequal elements. The
  // count runs through 1, 2, 3 and back to 1, which makes the storage change size while others are
  // reading it.
  auto writer = [a](t_qor_int base) {
    for (int i = 0; i < 2000; i++) {
      t_qor_int n = 1 + (i % 3);
      t_atom v[3] = {L(base + i), L(base + i), L(base + i)};
      attr_set(a, nullptr, n, v);
    }
  };
  auto reader = [a, &torn] {
    for (int i = 0; i < 2000; i++) {
      // Starting from 0 and null makes each read return a private copy, which can be compared
      // after the call while the writers go on. The reader frees it on every pass.
      t_qor_int ac = 0;
      t_atom *av = nullptr;
      attr_get(a, nullptr, &ac, &av);
      for (t_qor_int k = 1; k < ac; k++)
        if (av[k].a_w.w_long != av[0].a_w.w_long) torn = true;
      sysmem_freeptr(av);
    }
  };
  // The bases keep the writers apart: one stores 0 to 1999, the other 100000 to 101999. No number
  // occurs in both, so a mix of their sets cannot go unnoticed. All four threads are joined before
  // the flag is read and the attribute freed.
  std::thread w1(writer, 0), w2(writer, 100000), r1(reader), r2(reader);
  w1.join();
  w2.join();
  r1.join();
  r2.join();
  EXPECT_FALSE(torn.load());
  object_free(a);
}

// ---- Per-thread value -------------------------------------------------------------

TEST_F(AttrTest, ThreadSpecificValuePerThread) {
  t_object *a = attribute_threadspecific_new("t", S("long"), 0, nullptr, nullptr);
  t_atom v = L(5);
  attr_set(a, nullptr, 1, &v);
  EXPECT_EQ(read(a, nullptr), "l:5");
  std::string other, after;
  // The new thread finds 0, not the 5 set by the main thread, and its own 9 must not show up there
  // either. It only collects text; the checks run after the join, when the strings are no longer
  // being written.
  std::thread t([&] {
    other = read(a, nullptr);
    t_atom w = L(9);
    attr_set(a, nullptr, 1, &w);
    after = read(a, nullptr);
  });
  t.join();
  EXPECT_EQ(other, "l:0");
  EXPECT_EQ(after, "l:9");
  EXPECT_EQ(read(a, nullptr), "l:5");

  // A clone does not take over the calling thread's value: it reads 0 although the original holds
  // 5 here.
  t_object *copy = attr_clone(a);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(read(copy, nullptr), "l:0");
  // Clearing with count 0 brings back a single zero element. An attribute that holds one shared
  // value behaves differently and reads as empty after such a set.
  attr_set(a, nullptr, 0, nullptr);
  EXPECT_EQ(read(a, nullptr), "l:0");
  object_free(copy);
  object_free(a);
}

// ---- Messages -----------------------------------------------------------------

TEST_F(AttrTest, QueriesOfTheFlagWord) {
  struct flag_case {
    t_qor_int flags;
    t_qor_int canget, canset, usercanget, usercanset, gettype, settype;
  };
  // The low bits switch access off: 0x1 stops canget but leaves usercanget at 1, and 0x100 does
  // the reverse. The higher bits choose the method type, with the field for set eight bits above
  // the one for get, so 0x30000 and 0x3000000 both give A_ONMAIN_LATEST, each for its own
  // direction.
  const flag_case cases[] = {
      {0, 1, 1, 1, 1, A_GIMME, A_GIMME},
      {0x1, 0, 1, 1, 1, A_GIMME, A_GIMME},
      {0x202, 1, 0, 1, 0, A_GIMME, A_GIMME},
      {0x100, 1, 1, 0, 1, A_GIMME, A_GIMME},
      {0x30000, 1, 1, 1, 1, A_ONMAIN_LATEST, A_GIMME},
      {0x10000, 1, 1, 1, 1, A_ONMAIN, A_GIMME},
      {0xF0000, 1, 1, 1, 1, A_ONMAIN_LATEST_QUEUED, A_GIMME},
      {0x4000000, 1, 1, 1, 1, A_GIMME, A_ONMAIN_QUEUED},
      {0x3000000, 1, 1, 1, 1, A_GIMME, A_ONMAIN_LATEST},
  };
  for (const flag_case &c : cases) {
    SCOPED_TRACE(c.flags);
    t_object *a = attribute_new("f", S("long"), c.flags, nullptr, nullptr);
    EXPECT_EQ(attr_getflags(a), c.flags);
    EXPECT_EQ(attr_canget(a), c.canget);
    EXPECT_EQ(attr_canset(a), c.canset);
    EXPECT_EQ(attr_usercanget(a), c.usercanget);
    EXPECT_EQ(attr_usercanset(a), c.usercanset);
    EXPECT_EQ(attr_getmethodtype(a, S("get")), c.gettype);
    EXPECT_EQ(attr_getmethodtype(a, S("set")), c.settype);
    EXPECT_EQ(attr_getmethodtype(a, S("other")), A_GIMME);
    // The same answers come by message.
    EXPECT_EQ((t_qor_int)(intptr_t)object_method(a, S("usercanset")), c.usercanset);
    EXPECT_EQ((t_qor_int)(intptr_t)object_method(a, S("getmethodtype"), S("get")), c.gettype);
    object_free(a);
  }
}

TEST_F(AttrTest, NullAttributeAnswersNeutrally) {
  EXPECT_EQ(attr_getname(nullptr), S(""));
  EXPECT_EQ(attr_gettype(nullptr), S(""));
  EXPECT_EQ(attr_canget(nullptr), 0);
  EXPECT_EQ(attr_usercanset(nullptr), 0);
  EXPECT_EQ(attr_getmethod(nullptr, S("get")), nullptr);
  EXPECT_EQ(attr_getmethodtype(nullptr, S("get")), A_GIMME);
  EXPECT_EQ(attr_filterget(nullptr, nullptr), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(attr_offset_offset(nullptr, 4), QOR_ERR_INVALID_PTR);
  EXPECT_EQ(attr_offset_getoffset(nullptr), 0);
  EXPECT_EQ(attr_offset_array_size(nullptr, 4), QOR_ERR_INVALID_PTR);
  // Unlike the setters of filters and offsets above, attr_get reports no error for a null
  // attribute, so its result alone does not tell a caller that something was read.
  EXPECT_EQ(attr_get(nullptr, nullptr, nullptr, nullptr), QOR_ERR_NONE);
  EXPECT_EQ(attr_gettext(nullptr, nullptr, nullptr, nullptr, 0, 0, 0), QOR_ERR_GENERIC);
}

TEST_F(AttrTest, NameTypeAndMethodsByMessage) {
  t_object *a = attr_offset_new("lval", S("long"), 0, nullptr, nullptr, offsetof(probe, lval));
  EXPECT_EQ(object_method(a, S("getname")), S("lval"));
  EXPECT_EQ(object_method(a, S("gettype")), S("long"));
  EXPECT_EQ((intptr_t)object_method(a, S("class_attribute")), 1);
  EXPECT_EQ((intptr_t)object_method(a, S("getsize")), 1);
  // A null name is stored as the empty symbol, so attr_getname still has a symbol to return.
  object_method(a, S("setname"), nullptr);
  EXPECT_EQ(attr_getname(a), S(""));
  object_method(a, S("setname"), S("other"));
  EXPECT_EQ(attr_getname(a), S("other"));
  method before = attr_getmethod(a, S("get"));
  // A null method is ignored and the current getter stays, so this message cannot leave the
  // attribute without one.
  object_method(a, S("setmethod"), S("get"), nullptr);
  EXPECT_EQ(attr_getmethod(a, S("get")), before);
  // clear_setter is compared here but not called. From this point the attribute has a replaced
  // setter, and soon a changed offset, so it no longer matches the lval field and must not be used
  // to access a probe.
  object_method(a, S("setmethod"), S("set"), M((void *)clear_setter));
  EXPECT_EQ(attr_getmethod(a, S("set")), M((void *)clear_setter));
  EXPECT_EQ(attr_getmethod(a, S("neither")), nullptr);
  object_method(a, S("offset"), (intptr_t)8);
  EXPECT_EQ((intptr_t)object_method(a, S("getoffset")), 8);
  object_free(a);
}

TEST_F(AttrTest, GetFormatTemplates) {
  probe *p = new_probe();
  t_object *lng = attribute_new("l", S("long"), 0, nullptr, nullptr);
  t_object *arr = class_attr_get(probe_class(), S("color"));
  t_object *twelve = attribute_new("t", S("long"), 0, nullptr, nullptr);
  t_atom v[12];
  for (int i = 0; i < 12; i++) v[i] = L(i);
  attr_set(twelve, nullptr, 12, v);
  // The template has one placeholder per element, up to nine. The attribute holding twelve values
  // therefore stops at $9, and the four-element array gives $1 to $4.
  const struct {
    t_object *attr;
    const char *text;
  } cases[] = {{lng, "$1"}, {arr, "$1 $2 $3 $4"}, {twelve, "$1 $2 $3 $4 $5 $6 $7 $8 $9"}};
  for (const auto &c : cases) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    EXPECT_EQ(attr_getformat(c.attr, (t_object *)p, &ac, &av), QOR_ERR_NONE);
    EXPECT_EQ(describe(ac, av), c.text);
    sysmem_freeptr(av);
  }
  object_free(lng);
  object_free(twelve);
  object_free(p);
}

TEST_F(AttrTest, GetTextLimits) {
  probe *p = new_probe();
  t_object *ten = attribute_new("t", S("long"), 0, nullptr, nullptr);
  t_atom v[10];
  for (int i = 0; i < 10; i++) v[i] = L(i + 1);
  attr_set(ten, nullptr, 10, v);
  // A limit of 0 means no limit. Dots are added when atoms are left out, so ten atoms under a
  // limit of ten have none. They do not count towards the character limit: "1 2 3" already fills
  // the 5 allowed, and " ..." follows it.
  const struct {
    t_qor_int atomlimit, charlimit;
    const char *text;
  } cases[] = {
      {4, 0, "1 2 3 4 ..."},
      {0, 0, "1 2 3 4 5 6 7 8 9 10"},
      {0, 5, "1 2 3 ..."},
      {10, 0, "1 2 3 4 5 6 7 8 9 10"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    t_qor_int size = 0;
    char *text = nullptr;
    EXPECT_EQ(attr_gettext(ten, (t_object *)p, &size, &text, c.atomlimit, c.charlimit, 0), QOR_ERR_NONE);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
    // The reported size includes the closing zero, so it is one more than strlen gives.
    EXPECT_EQ(size, (t_qor_int)strlen(c.text) + 1);
    sysmem_freeptr(text);
  }
  // A caller buffer holds the text cut to its size.
  char buf[6];
  char *text = buf;
  t_qor_int size = sizeof(buf);
  attr_gettext(ten, (t_object *)p, &size, &text, 0, 0, 0);
  EXPECT_STREQ(buf, "1 2 3");
  // Objects render nothing and leave the text alone.
  t_object *obj = attribute_new("o", S("object"), 0, nullptr, nullptr);
  // The pointer still refers to buf from the call before. It has to be null again, or the check
  // could not show that no text was made.
  text = nullptr;
  size = 0;
  EXPECT_EQ(attr_gettext(obj, (t_object *)p, &size, &text, 0, 0, 0), QOR_ERR_NONE);
  EXPECT_EQ(text, nullptr);
  object_free(obj);
  object_free(ten);
  object_free(p);
}

// ---- Filter chain ------------------------------------------------------------------

// A filter class that adds 100 to every long and counts its calls.
struct adder {
  // The object header must be the first member, because an adder is passed around as a t_object
  // pointer by cast.
  t_object ob;
  t_qor_int calls;
  t_qor_int last_count;
};

// The filter changes the atoms it is given in place, and whoever calls it decides whether those
// are a copy. The count is kept so that a test can see how many atoms got this far.
t_qor_err adder_filter(adder *f, t_symbol *s, t_qor_int ac, t_atom *av, t_object *x, t_object *attr) {
  f->calls++;
  f->last_count = ac;
  for (t_qor_int i = 0; i < ac; i++) atom_setlong(av + i, atom_getlong(av + i) + 100);
  return QOR_ERR_GENERIC;  // ignored by the chain
}

// The static local builds and registers the class once, on first use, and later calls return the
// same class. The object_clone method is there so that a filter can be copied along with its
// attribute.
t_class *adder_class() {
  static t_class *const c = [] {
    t_class *k = class_new("attrtest_adder", nullptr, nullptr, sizeof(adder), nullptr, 0);
    class_addmethod(k, M((void *)adder_filter), "filter", A_CANT, 0);
    class_addmethod(k, M((void *)object_clone_generic), "object_clone", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

adder *new_adder() { return (adder *)object_alloc(adder_class()); }

TEST_F(AttrTest, SetFilterWorksOnACopy) {
  t_object *a = attribute_new("v", S("long"), 0, nullptr, nullptr);
  adder *f = new_adder();
  // The attribute takes ownership here, so the test may look into f until a is freed and must not
  // free it separately.
  ASSERT_EQ(attr_filterset(a, (t_object *)f), QOR_ERR_NONE);
  // With a filter in place, getmethod no longer returns the plain setter but a function that runs
  // the filter first.
  EXPECT_NE(attr_getmethod(a, S("set")), a ? ((t_attr *)a)->set : nullptr);
  t_atom in[2] = {L(1), L(2)};
  attr_set(a, nullptr, 2, in);
  EXPECT_EQ(describe(2, in), "l:1 l:2");
  EXPECT_EQ(read(a, nullptr), "l:101 l:102");
  EXPECT_EQ(f->calls, 1);

  // At most 256 atoms pass a set filter.
  std::vector<t_atom> many(300);
  for (int i = 0; i < 300; i++) many[i] = L(i);
  attr_set(a, nullptr, 300, many.data());
  EXPECT_EQ(f->last_count, 256);
  EXPECT_EQ(attribute_getsize(a), 256);
  attr_set(a, nullptr, -4, in);
  EXPECT_EQ(f->last_count, 0);
  object_free(a);  // frees the filter
}

TEST_F(AttrTest, GetFilterRewritesWhatWasRead) {
  probe *p = new_probe();
  t_object *a = attr_offset_new("lval", S("long"), 0, nullptr, nullptr, offsetof(probe, lval));
  adder *f = new_adder();
  attr_filterget(a, (t_object *)f);
  p->lval = 5;
  // The filter adds 100 to the atoms returned, not to the field. That is why a second read gives
  // 105 again and not 205.
  EXPECT_EQ(read(a, (t_object *)p), "l:105");
  EXPECT_EQ(p->lval, 5);
  // The getmethod answer is the wrapper, whose result is the getter's.
  attr_get_method get = (attr_get_method)attr_getmethod(a, S("get"));
  t_atom out;
  t_qor_int ac = 1;
  t_atom *av = &out;
  EXPECT_EQ(get((t_object *)p, a, &ac, &av), QOR_ERR_NONE);
  EXPECT_EQ(describe(ac, av), "l:105");
  EXPECT_EQ(get((t_object *)p, nullptr, &ac, &av), QOR_ERR_INVALID_PTR);
  object_free(a);
  object_free(p);
}

TEST_F(AttrTest, InstallingFilters) {
  t_object *a = attribute_new("v", S("long"), 0, nullptr, nullptr);
  adder *first = new_adder();
  adder *second = new_adder();
  EXPECT_EQ(attr_filterget(a, (t_object *)first), QOR_ERR_NONE);
  // An object without a "filter" method is refused and the old filter stays.
  t_object *plain = attribute_new("plain", S("long"), 0, nullptr, nullptr);
  EXPECT_EQ(attr_filterget(a, plain), QOR_ERR_GENERIC);
  EXPECT_EQ(((t_attr *)a)->filterget, (t_object *)first);
  EXPECT_EQ((intptr_t)object_method(a, S("filterget"), second), QOR_ERR_NONE);
  EXPECT_EQ(((t_attr *)a)->filterget, (t_object *)second);
  attr_filterget(a, nullptr);
  EXPECT_EQ(((t_attr *)a)->filterget, nullptr);
  // Once the filter is removed, getmethod returns the plain getter again instead of the wrapper.
  EXPECT_EQ(attr_getmethod(a, S("get")), ((t_attr *)a)->get);
  object_free(plain);
  object_free(a);
}

// The two functions fail with different codes, so a test can tell which of them an answer came
// from. failing_get also leaves the count and pointer untouched.
t_qor_err failing_get(t_object *, t_object *, t_qor_int *, t_atom **) { return QOR_ERR_OUT_OF_MEM; }
t_qor_err failing_set(t_object *, t_object *, t_qor_int, t_atom *) { return QOR_ERR_INVALID_PTR; }

TEST_F(AttrTest, GetAndSetAnswerTheGetterAndSetter) {
  t_object *a = attribute_new("v", S("long"), 0, M((void *)failing_get), M((void *)failing_set));
  t_object *ok = attribute_new("w", S("long"), 0, nullptr, nullptr);
  t_atom in = L(3);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The second pass repeats the calls with adders installed. An adder returns QOR_ERR_GENERIC, so
  // if a filter's result replaced that of the getter or setter, these checks would fail.
  for (bool filtered : {false, true}) {
    SCOPED_TRACE(filtered ? "through filters" : "plain");
    if (filtered) {
      attr_filterget(a, (t_object *)new_adder());
      attr_filterset(a, (t_object *)new_adder());
    }
    EXPECT_EQ(attr_set(a, nullptr, 1, &in), QOR_ERR_INVALID_PTR);
    EXPECT_EQ(attr_get(a, nullptr, &ac, &av), QOR_ERR_OUT_OF_MEM);
    EXPECT_EQ((t_qor_err)(intptr_t)object_method(a, S("set"), nullptr, (intptr_t)1, &in), QOR_ERR_INVALID_PTR);
    EXPECT_EQ((t_qor_err)(intptr_t)object_method(a, S("get"), nullptr, &ac, &av), QOR_ERR_OUT_OF_MEM);
  }
  EXPECT_EQ(attr_set(ok, nullptr, 1, &in), QOR_ERR_NONE);
  // The failed reads left ac at 0 and av null, so this one allocates its array, which has to be
  // freed below.
  EXPECT_EQ(attr_get(ok, nullptr, &ac, &av), QOR_ERR_NONE);
  EXPECT_EQ(describe(ac, av), "l:3");
  sysmem_freeptr(av);
  object_free(ok);
  object_free(a);
}

// ---- Cloning ---------------------------------------------------------------------

TEST_F(AttrTest, CloneCopiesValueFiltersAndAttributesOfAttributes) {
  t_object *a = attribute_new("v", S("long"), 0, nullptr, nullptr);
  t_atom in[2] = {L(3), L(4)};
  // The value is set before the filter is installed, so 3 and 4 are stored unchanged. In the other
  // order they would have become 103 and 104.
  attr_set(a, nullptr, 2, in);
  adder *f = new_adder();
  attr_filterset(a, (t_object *)f);
  t_object *label = attribute_new("label", S("symbol"), 0, nullptr, nullptr);
  t_atom name = Y("Value");
  attr_set(label, nullptr, 1, &name);
  // The label becomes an attribute of the attribute itself and belongs to it from here on, so the
  // test does not free it.
  ASSERT_EQ(object_addattr(a, label), QOR_ERR_NONE);

  t_object *copy = (t_object *)object_method(a, S("object_clone"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(attr_getname(copy), S("v"));
  EXPECT_EQ(read(copy, nullptr), "l:3 l:4");
  ASSERT_NE(((t_attr *)copy)->filterset, nullptr);
  EXPECT_NE(((t_attr *)copy)->filterset, (t_object *)f);
  t_object *copied_label = object_attr_get(copy, S("label"));
  ASSERT_NE(copied_label, nullptr);
  EXPECT_NE(copied_label, label);
  EXPECT_EQ(read(copied_label, nullptr), "s:Value");

  // The two values are independent.
  t_atom one = L(1);
  // The copied filter is active, so 1 is stored as 101 in the copy, while the original keeps both
  // of its elements.
  attr_set(copy, nullptr, 1, &one);
  EXPECT_EQ(read(copy, nullptr), "l:101");
  EXPECT_EQ(read(a, nullptr), "l:3 l:4");
  object_free(copy);
  object_free(a);
}

TEST_F(AttrTest, ClassesAreRegistered) {
  for (const char *name : {"attribute", "attribute_threadspecific", "attr_offset", "attr_offset_array",
                           "attr_filter_clip", "attr_filter_proc"})
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym(name)), nullptr) << name;
  // The lookups above show that the classes already exist, so this is a repeated call, and it must
  // succeed without error.
  EXPECT_EQ(attr_init(), QOR_ERR_NONE);
}

}  // namespace
