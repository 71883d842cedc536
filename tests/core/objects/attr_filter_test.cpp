// Attribute filters: the clip filter and its installers, procedure filters.
#include <vector>

#include "core/attr_fixture.h"
#include "core/objects/attr_typed.h"

using namespace attrtest;

namespace {

using AttrFilterTest = AttrTest;

// The slot is read straight from the attribute, so the caller gets the installed filter itself,
// still owned by the attribute. The pointer must not be used after the attribute is freed.
t_object *filter_of(t_object *attr, bool get) {
  return get ? ((t_attr *)attr)->filterget : ((t_attr *)attr)->filterset;
}

TEST_F(AttrFilterTest, SetClipOnALongAttribute) {
  probe *p = new_probe();
  t_object *x = (t_object *)p;
  t_object *a = attr_offset_new("lval", S("long"), 0, nullptr, nullptr, offsetof(probe, lval));
  ASSERT_EQ(attr_addfilterset_clip(a, 0, 10, 1, 1), QOR_ERR_NONE);
  EXPECT_EQ(object_attr_getsym(filter_of(a, false), S("type")), S("long"));
  // Clipping comes before the store converts to an integer. 12.7 is cut to 10 and -0.5 to 0, while
  // 4.9 lies inside 0..10, passes the filter and loses its fraction to become 4.
  const struct {
    t_atom in;
    t_qor_int stored;
  } cases[] = {{F(12.7), 10}, {L(-3), 0}, {F(4.9), 4}, {F(-0.5), 0}, {L(7), 7}};
  for (const auto &c : cases) {
    SCOPED_TRACE(describe(1, &c.in));
    t_atom in = c.in;
    attr_set(a, x, 1, &in);
    EXPECT_EQ(p->lval, c.stored);
  }
  object_free(a);
  object_free(p);
}

TEST_F(AttrFilterTest, ClipSidesAreChosenSeparately) {
  probe *p = new_probe();
  t_object *a = attr_offset_new("lval", S("long"), 0, nullptr, nullptr, offsetof(probe, lval));
  // The last two arguments switch the lower and upper side on. With the lower side off, its bound
  // 0 is ignored, so -50 is stored as it is, while 50 is cut to 10.
  attr_addfilter_clip(a, 0, 10, 0, 1);
  t_atom v[2] = {L(-50), L(50)};
  attr_set(a, (t_object *)p, 1, v);
  EXPECT_EQ(p->lval, -50);
  attr_set(a, (t_object *)p, 1, v + 1);
  EXPECT_EQ(p->lval, 10);
  object_free(a);
  object_free(p);
}

TEST_F(AttrFilterTest, LongsPassThroughSinglePrecision) {
  probe *p = new_probe();
  t_object *a = attr_offset_new("lval", S("long"), 0, nullptr, nullptr, offsetof(probe, lval));
  // Even with both sides off, the filter still carries the value through a float. 16777217 is 2^24
  // + 1, which a float cannot hold, so it is rounded to 16777216 before it reaches the field.
  attr_addfilterset_clip(a, 0, 0, 0, 0);
  t_atom v = L(16777217);
  attr_set(a, (t_object *)p, 1, &v);
  EXPECT_EQ(p->lval, 16777216);
  object_free(a);
  object_free(p);
}

TEST_F(AttrFilterTest, ScaleInAndOut) {
  probe *p = new_probe();
  t_object *a = attr_offset_new("dval", S("float64"), 0, nullptr, nullptr, offsetof(probe, dval));
  // One call installs both directions: the set filter multiplies by 2 and the get filter by the
  // inverse, 0.5. So 1.25 is stored as 2.5 and read back as 1.25. These numbers are exact in
  // binary, which is why plain equality works.
  ASSERT_EQ(attr_addfilter_clip_scale(a, 2, 0, 0, 0, 0), QOR_ERR_NONE);
  t_atom v = F(1.25);
  attr_set(a, (t_object *)p, 1, &v);
  EXPECT_EQ(p->dval, 2.5);
  EXPECT_EQ(read(a, (t_object *)p), "f:1.25");
  t_attr_filter_clip *out = (t_attr_filter_clip *)filter_of(a, true);
  EXPECT_EQ(out->scale, 0.5);
  EXPECT_EQ(out->usescale, 1);
  EXPECT_EQ(out->usemin, 0);
  object_free(a);
  object_free(p);
}

TEST_F(AttrFilterTest, GetClipLeavesTheStoredValue) {
  probe *p = new_probe();
  t_object *a = attr_offset_new("fval", S("float32"), 0, nullptr, nullptr, offsetof(probe, fval));
  // With a filter on the get side alone, the field keeps 3.5 and the bound of 1 shows up in what a
  // reader receives.
  attr_addfilterget_clip(a, 0, 1, 1, 1);
  t_atom v = F(3.5);
  attr_set(a, (t_object *)p, 1, &v);
  EXPECT_EQ(p->fval, 3.5f);
  EXPECT_EQ(read(a, (t_object *)p), "f:1");
  object_free(a);
  object_free(p);
}

TEST_F(AttrFilterTest, InstallersSetBoundsInSinglePrecision) {
  t_object *a = attribute_new("v", S("float64"), 0, nullptr, nullptr);
  // The bounds and scale are given as doubles, but narrowed to float and widened again when
  // stored. Comparing with plain 0.1 would fail, because (double)0.1f is a different number.
  attr_addfilterset_clip_scale(a, 0.1, 0.1, 0.7, 1, 1);
  t_attr_filter_clip *f = (t_attr_filter_clip *)filter_of(a, false);
  EXPECT_EQ(f->scale, (double)0.1f);
  EXPECT_EQ(f->min, (double)0.1f);
  EXPECT_EQ(f->max, (double)0.7f);
  EXPECT_EQ(f->usescale, 1);
  EXPECT_EQ(attr_addfilterset_clip(nullptr, 0, 1, 1, 1), QOR_ERR_GENERIC);
  EXPECT_EQ(attr_addfilterget_proc(nullptr, nullptr), QOR_ERR_GENERIC);
  object_free(a);
}

TEST_F(AttrFilterTest, ClipFilterDefaultsAndTypes) {
  t_object *f = attr_filter_clip_new();
  ASSERT_NE(f, nullptr);
  t_attr_filter_clip *c = (t_attr_filter_clip *)f;
  EXPECT_EQ(c->type, S("float64"));
  EXPECT_EQ(c->scale, 1.0);
  EXPECT_EQ(c->min, 0.0);
  EXPECT_EQ(c->max, 1.0);
  EXPECT_EQ(c->usescale, 0);
  EXPECT_EQ(c->usemin, 1);
  EXPECT_EQ(c->usemax, 1);
  // Its fields are attributes of its class.
  EXPECT_EQ(object_attr_getlong(f, S("usemin")), 1);
  EXPECT_EQ(object_attr_getfloat(f, S("max")), 1.0f);

  // The default range 0..1 applies here. A symbol-typed filter does no clipping, so 5 stays 5. For
  // "long", 0.75 is within range and then truncated to 0, and for "char", 2 is cut to 1.
  const struct {
    const char *type;
    t_atom in;
    const char *out;
  } cases[] = {
      {"symbol", F(5), "f:5"}, {"symbol", Y("abc"), "s:abc"}, {"long", F(0.75), "l:0"},
      {"char", F(2), "l:1"},   {"float32", L(-2), "f:0"},     {"float64", F(0.25), "f:0.25"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.type);
    c->type = S(k.type);
    // The filter rewrites its atoms in place, so it gets a copy and the result is read from that
    // same copy.
    t_atom v = k.in;
    EXPECT_EQ(attr_filter_clip_filter(f, S("filter"), 1, &v, nullptr, nullptr), QOR_ERR_NONE);
    EXPECT_EQ(describe(1, &v), k.out);
  }
  EXPECT_EQ(attr_filter_clip_filter(nullptr, S("filter"), 0, nullptr, nullptr, nullptr), QOR_ERR_INVALID_PTR);
  object_free(f);
}

// ---- Procedure filters --------------------------------------------------------

std::vector<std::string> g_seen;

// The text is recorded before the doubling, so g_seen shows the values as they arrived, in call
// order. It is shared by the whole file, so a test must clear it before counting on its contents.
t_qor_err record_and_double(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  g_seen.push_back(describe(ac, av));
  for (t_qor_int i = 0; i < ac; i++) atom_setlong(av + i, atom_getlong(av + i) * 2);
  return QOR_ERR_NONE;
}

TEST_F(AttrFilterTest, ProcedureFiltersSeeEveryReadAndWrite) {
  probe *p = new_probe();
  t_object *x = (t_object *)p;
  t_object *a = attr_offset_new("lval", S("long"), 0, nullptr, nullptr, offsetof(probe, lval));
  ASSERT_EQ(attr_addfilterset_proc(a, M((void *)record_and_double)), QOR_ERR_NONE);
  ASSERT_EQ(attr_addfilterget_proc(a, M((void *)record_and_double)), QOR_ERR_NONE);
  g_seen.clear();
  t_atom v = L(3);
  attr_set(a, x, 1, &v);
  // The set filter doubles 3 to 6 on its own copy, leaving the caller's atom at 3. Reading doubles
  // the stored 6 to 12 without changing the field, so the recorded inputs are 3 and then 6.
  EXPECT_EQ(p->lval, 6);
  EXPECT_EQ(describe(1, &v), "l:3");
  EXPECT_EQ(read(a, x), "l:12");
  EXPECT_EQ(g_seen, (std::vector<std::string>{"l:3", "l:6"}));

  // A procedure filter needs the object, the attribute and a procedure.
  t_object *f = attr_filter_proc_new(nullptr);
  EXPECT_EQ(attr_filter_proc_filter(f, S("filter"), 1, &v, x, a), QOR_ERR_INVALID_PTR);
  object_method(f, S("setproc"), M((void *)record_and_double));
  EXPECT_EQ(attr_filter_proc_filter(f, S("filter"), 1, &v, x, a), QOR_ERR_NONE);
  EXPECT_EQ(attr_filter_proc_filter(f, S("filter"), 1, &v, nullptr, a), QOR_ERR_INVALID_PTR);
  object_free(f);
  object_free(a);
  object_free(p);
}

TEST_F(AttrFilterTest, FiltersAreClonedWithTheAttribute) {
  t_object *a = attribute_new("v", S("long"), 0, nullptr, nullptr);
  attr_addfilterset_clip(a, 0, 5, 1, 1);
  t_object *copy = attr_clone(a);
  ASSERT_NE(copy, nullptr);
  t_attr_filter_clip *f = (t_attr_filter_clip *)filter_of(copy, false);
  ASSERT_NE(f, nullptr);
  EXPECT_NE((t_object *)f, filter_of(a, false));
  EXPECT_EQ(f->max, 5.0);
  EXPECT_EQ(f->type, S("long"));
  // The original goes first, so the copy has to work with a filter of its own. Setting 9 must
  // still give the bound, 5.
  object_free(a);
  t_atom v = L(9);
  attr_set(copy, nullptr, 1, &v);
  EXPECT_EQ(read(copy, nullptr), "l:5");
  object_free(copy);
}

}  // namespace
