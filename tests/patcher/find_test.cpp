// Finding boxes by text: flags, case, whole matches and per-patcher counts
// of matches in subpatchers.
#include "patcher_read_fixture.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/patcher_find.h"
#include "patcher/patcher_hierarchy.h"

using namespace doc_test;

namespace {

// The pieces are pasted in without escaping, so id and text must not hold quotes or backslashes.
// extra is one or more ready "key":value pairs without a leading comma, which is added here.
std::string objbox(const std::string &id, const std::string &text, const std::string &extra = "") {
  return "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"" + id + "\",\"text\":\"" + text +
         "\",\"patching_rect\":[10,10,80,20]" + (extra.empty() ? "" : "," + extra) + "}}";
}

struct found {
  std::vector<std::string> ids;
  std::vector<std::pair<t_symbol *, t_qor_int>> pairs;
};

// The pairs come back as one flat array, patcher id at 2i and count at 2i+1, so pn counts pairs
// and not atoms: pn = 1 means atoms 0 and 1.
found find(t_jpatcher *p, const char *text, t_qor_int flags) {
  long n = 0, pn = 0;
  t_atom *ids = nullptr, *pairs = nullptr;
  EXPECT_EQ(jpatcher_find(p, text, flags, &n, &ids, &pn, &pairs), QOR_ERR_NONE);
  found f;
  for (long i = 0; i < n; i++) f.ids.push_back(atom_getsym(&ids[i])->s_name);
  for (long i = 0; i < pn; i++) f.pairs.push_back({atom_getsym(&pairs[2 * i]), atom_getlong(&pairs[2 * i + 1])});
  // Both arrays belong to the caller. The names have been copied into strings by now, so nothing
  // in the result points into them.
  sysmem_freeptr(ids);
  sysmem_freeptr(pairs);
  // Sorted so that the expected lists don't depend on the order of the boxes; the pairs keep the
  // order they came in.
  std::sort(f.ids.begin(), f.ids.end());
  return f;
}

}  // namespace

TEST_F(DocTest, FindByTextWithCaseAndWholeFlags) {
  // Box v has "metro" only in its varname and "print" only in its text, which tells a search of
  // one from a search of the other.
  t_jpatcher *p = patcher_from_json(document(
      {objbox("m1", "metro 100"), objbox("m2", "METRO"), objbox("m3", "Metro"), objbox("m4", "metro"),
       objbox("v", "print", "\"varname\":\"mymetro\"")},
      {}));
  ASSERT_NE(p, nullptr);
  struct row {
    const char *text;
    t_qor_int flags;
    std::vector<std::string> ids;
  };
  // Read from the rows: 2 searches the text and 4 the varname, 0x10000 makes case count, and
  // 0x20000 asks for a whole match, which drops m1 with its "metro 100". 0x30002 joins both and
  // leaves only m2. With neither place chosen, or with no text, nothing is found.
  const row rows[] = {
      {"metro", 2, {"m1", "m2", "m3", "m4"}},
      {"metro", 0x10002, {"m1", "m4"}},
      {"metro", 0x20002, {"m2", "m3", "m4"}},
      {"METRO", 0x30002, {"m2"}},
      {"mymetro", 4, {"v"}},
      {"metro", 4, {"v"}},
      {"print", 2, {"v"}},
      {"metro", 0, {}},
      {"", 7, {}},
  };
  for (const row &r : rows) EXPECT_EQ(find(p, r.text, r.flags).ids, r.ids) << r.text << " " << r.flags;
  long n = 0, pn = 0;
  t_atom *ids = nullptr, *pairs = nullptr;
  // The id count and the id array are both required; leaving out either one is an error, not an
  // empty result.
  EXPECT_EQ(jpatcher_find(p, "metro", 2, nullptr, &ids, &pn, &pairs), QOR_ERR_GENERIC);
  EXPECT_EQ(jpatcher_find(p, "metro", 2, &n, nullptr, &pn, &pairs), QOR_ERR_GENERIC);
  object_free(p);
}

TEST_F(DocTest, FindCountsMatchesOfSubpatchersTwoLevelsDown) {
  // i3 doesn't match, so the expected count of 2 is the number of matches and not the number of
  // boxes.
  const std::string inner = document({objbox("i1", "metro 5"), objbox("i2", "metro 6"), objbox("i3", "line")}, {});
  const std::string middle = document({box("doc_sub", "s2", 10, "\"embedded\":" + inner)}, {});
  t_jpatcher *p = patcher_from_json(
      document({objbox("t1", "metro 1"), box("doc_sub", "s1", 100, "\"embedded\":" + middle)}, {}));
  ASSERT_NE(p, nullptr);
  t_jpatcher *mid = (t_jpatcher *)jbox_get_object(box_by_id(p, "s1"));
  t_jpatcher *deep = (t_jpatcher *)jbox_get_object(box_by_id(mid, "s2"));
  found f = find(p, "metro", 2);
  // Only matches in the searched patcher itself come back as ids. Deeper ones are reduced to a
  // count per patcher, and the middle patcher, with no match of its own, gets no pair.
  EXPECT_EQ(f.ids, std::vector<std::string>{"t1"});
  ASSERT_EQ(f.pairs.size(), 1u);
  EXPECT_EQ(f.pairs[0].first, jpatcher_getpatcherid(deep));
  EXPECT_EQ(f.pairs[0].second, 2);
  object_free(p);
}
