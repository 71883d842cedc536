// The rows an inspector builds: the basic set, the order of rows, the texts of
// their cells, and the recent lists with their file.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/fifo.h"
#include "core/runtime/sysmem.h"
#include "core/temp_folder.h"
#include "kernel_fixture.h"
#include "toolwindows/jinspector.h"

namespace {

// Checks the row functions on a t_jinspector record assembled by hand, with no box and no data
// view around it. The fixture allocates two objects of a small test class and a zeroed record with
// an empty rows table. A test calls inspect() to set the objects, then jinspector_buildrows to
// fill the rows and categories, and reads them through row(), text() and sorted(). The last sort
// and the recent lists are shared by the whole process, so the fixture resets the first before
// each test and clears the second after it.
struct Ranked {
  t_object ob;
  t_qor_int v[9];
};

// Eight long attributes a1..a8 and "_inner" (first by name); _inner and a5
// are basic; orders
// a2 2, a3 1, a4 -1, a5 -2.
t_class *ranked_class() {
  static t_class *c = [] {
    t_class *k = class_new("oltest_ranked", nullptr, nullptr, sizeof(Ranked), nullptr, 0);
    for (int i = 0; i < 9; i++) {
      // Indices 0 to 7 become a1 to a8 and index 8 becomes _inner, so a5, for example, is stored
      // in v[4].
      std::string name = i < 8 ? "a" + std::to_string(i + 1) : "_inner";
      class_addattr(k, attr_offset_new(name.c_str(), gensym("long"), 0, nullptr, nullptr,
                                       offsetof(Ranked, v) + i * sizeof(t_qor_int)));
    }
    for (const char *b : {"_inner", "a5"}) class_attr_addattr_parse(k, b, "basic", gensym("long"), 0, "1");
    const char *orders[][2] = {{"a2", "2"}, {"a3", "1"}, {"a4", "-1"}, {"a5", "-2"}};
    for (auto &o : orders) class_attr_addattr_parse(k, o[0], "order", gensym("long"), 0, o[1]);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

class InspectorRowsTest : public ::testing::Test {
 protected:
  // The last sort is set back to its empty state here, or a descending sort from one test would
  // reverse the names in the next.
  void SetUp() override {
    a = (t_object *)object_alloc(ranked_class());
    b = (t_object *)object_alloc(ranked_class());
    // Zeroed memory leaves categories and inspectees null, and TearDown relies on that to free
    // only what a test really built.
    x = (t_jinspector *)sysmem_newptrclear(sizeof(t_jinspector));
    x->rows = hashtab_new(0);
    *jinspector_lastsort() = {};
  }
  void TearDown() override {
    // The objects go first: the rows attached the record to them, and their
    // free visits it.
    object_free(a);
    object_free(b);
    hashtab_free(x->rows);
    if (x->categories) hashtab_free(x->categories);
    if (x->inspectees) object_free(x->inspectees);
    sysmem_freeptr(x);
    jinspector_recent_clear();
  }
  // Replaces the list without freeing an earlier one, so it is meant to be called once per test.
  // TearDown frees the list.
  void inspect(std::vector<t_object *> objs) { x->inspectees = objectlist_new((t_qor_int)objs.size(), objs.data()); }
  // Gives null for a name without a row, so tests can assert on it.
  t_attreditor *row(const char *name) {
    t_object *r = nullptr;
    hashtab_lookup(x->rows, gensym(name), &r);
    return (t_attreditor *)r;
  }
  std::string text(const char *col, const char *name) {
    // The marker makes it visible when the call writes nothing. Otherwise the length reported by
    // the separate length function must match the text written.
    char buf[64] = "(untouched)";
    jinspector_getcelltext(x, gensym(col), row(name), buf, sizeof buf);
    t_qor_int len = -1;
    jinspector_getcelltextlength(x, gensym(col), row(name), &len);
    if (std::string(buf) != "(untouched)") EXPECT_EQ(len, (t_qor_int)std::string(buf).size()) << col << name;
    return buf;
  }
  std::vector<std::string> sorted() {
    std::vector<t_attreditor *> rows;
    for (int i = 1; i <= 8; i++) rows.push_back(row(("a" + std::to_string(i)).c_str()));
    // std::sort needs a strict order in which no item comes before itself. Asking in both
    // directions and accepting only a one-sided answer turns the name comparison into one, even if
    // it says yes both ways for equal rows.
    std::sort(rows.begin(), rows.end(), [](t_attreditor *p, t_attreditor *q) {
      return jinspector_name_sort(p, q) && !jinspector_name_sort(q, p);
    });
    std::vector<std::string> out;
    for (t_attreditor *r : rows) out.push_back(r->name->s_name);
    return out;
  }

  t_object *a = nullptr, *b = nullptr;
  t_jinspector *x = nullptr;
};

// A null list gives an empty result, so a class with nothing recorded can be compared like any
// other.
std::vector<std::string> fifo_names(t_fifo *f) {
  std::vector<std::string> out;
  for (t_qor_int i = 0; f && i < fifo_getitemcount(f); i++)
    out.push_back(((t_symbol *)fifo_getindex_newestfirst(f, i))->s_name);
  return out;
}

}  // namespace

// The class marks _inner and a5 as basic. The first three rows by name are _inner, a1 and a2, of
// which only a1 and a2 are new, so 2 + 2 makes 4.
TEST_F(InspectorRowsTest, TwoBasicRowsAndSixMoreGiveFourBasicRows) {
  inspect({a});
  jinspector_buildrows(x);
  ASSERT_NE(row("a8"), nullptr);
  EXPECT_EQ(jinspector_basiccount(x), 4);  // _inner (already basic), a1, a2 visited; a5 stays
  for (const char *n : {"_inner", "a1", "a2", "a5"}) EXPECT_TRUE(row(n)->basic) << n;
  EXPECT_FALSE(row("a3")->basic);
  t_object *cat = nullptr;
  hashtab_lookup(x->categories, gensym("oltest_ranked"), &cat);
  EXPECT_NE(cat, nullptr);
}

TEST_F(InspectorRowsTest, NameSortKeepsOrderGroupsBothWays) {
  inspect({a});
  jinspector_buildrows(x);
  // Positive orders come first, lowest number leading (a3 with 1, a2 with 2), then the rows
  // without an order by name, then the negative ones from -1 down (a4, a5).
  std::vector<std::string> up = {"a3", "a2", "a1", "a6", "a7", "a8", "a4", "a5"};
  EXPECT_EQ(sorted(), up);  // no sort handed in yet: ascending
  // The column pointer is just the record's own address and not a column, so nothing may be read
  // through it. The 0 after it asks for descending order.
  t_jdataview_sortrecord descending = {(t_jcolumn *)&descending, 0, nullptr, nullptr};
  // The comparison receives only two rows, so the direction has to reach it through the shared
  // last sort that this call sets.
  jinspector_sortdata(x, gensym("name"), &descending);
  std::reverse(up.begin(), up.end());
  EXPECT_EQ(sorted(), up);
}

TEST_F(InspectorRowsTest, CellTextsShowHiddenNamesAndFrozenValues) {
  object_attr_setlong(a, gensym("a1"), 3);
  object_attr_setlong(b, gensym("a1"), 4);
  inspect({a, b});
  jinspector_buildrows(x);
  EXPECT_EQ(text("attrname", "_inner"), "(hidden)");
  EXPECT_EQ(text("name", "_inner"), "_inner");
  EXPECT_EQ(text("name", "a1"), "a1");
  EXPECT_EQ(text("value", "a1"), "3");  // the first object's value
  object_attr_freeze(b, gensym("a1"), 1);
  // The braces appear when any inspected object is frozen, but the value inside is the first
  // object's frozen one, so they stay empty until that object is frozen as well.
  EXPECT_EQ(text("name", "a1"), "a1 {}");  // only the second is frozen
  object_attr_freeze(a, gensym("a1"), 1);
  EXPECT_EQ(text("name", "a1"), "a1 {3}");
  // An unknown column must write an empty string; leaving the buffer alone would show the marker
  // from text().
  EXPECT_EQ(text("other", "a1"), "");

  // Room for two characters and the terminator, so "a1 {3}" is cut to "a1".
  char small[3];
  jinspector_getcelltext(x, gensym("name"), row("a1"), small, sizeof small);
  EXPECT_STREQ(small, "a1");  // cut to the buffer
  t_atom v[1];
  t_qor_int count = 1;
  jinspector_getcellvalue(x, gensym("attrname"), row("a1"), &count, v);
  EXPECT_EQ(atom_getsym(v), gensym("a1"));
  EXPECT_EQ(jinspector_getcellindentlevel(x, gensym("name"), row("a1")), 1);
  // The same name cell loses its indent once this is set, going from level 1 to 0.
  x->attrvisible = 1;
  EXPECT_EQ(jinspector_getcellindentlevel(x, gensym("name"), row("a1")), 0);
}

TEST_F(InspectorRowsTest, RecentListsAreNewestFirstAndSurviveTheirFile) {
  // A last argument of 1 records into the list shared by boxes, and 0 into the list of the
  // object's class.
  for (const char *n : {"a1", "a2", "a3", "a4"}) jinspector_recent_record(a, gensym(n), 1);
  EXPECT_EQ(fifo_names(jinspector_recent_boxattrs()), (std::vector<std::string>{"a4", "a3", "a2", "a1"}));
  jinspector_recent_record(a, gensym("a5"), 1);  // a fifth drops the oldest
  EXPECT_EQ(fifo_names(jinspector_recent_boxattrs()), (std::vector<std::string>{"a5", "a4", "a3", "a2"}));
  jinspector_recent_record(a, gensym("a3"), 1);  // held already: to the front
  EXPECT_EQ(fifo_names(jinspector_recent_boxattrs()), (std::vector<std::string>{"a3", "a5", "a4", "a2"}));
  jinspector_recent_record(a, gensym("a7"), 0);
  jinspector_recent_record(a, gensym("a8"), 0);
  jinspector_recent_record(a, gensym("nothere"), 0);  // not inspectable: not recorded
  EXPECT_EQ(fifo_names(jinspector_recent_forclass(gensym("oltest_ranked"))), (std::vector<std::string>{"a8", "a7"}));

  inspect({a});
  jinspector_buildrows(x);
  EXPECT_TRUE(jinspector_recent_accepts(row("a8")));
  // By now a1 is in neither list: a5 pushed it out of the box list, and it was never recorded for
  // the class.
  EXPECT_FALSE(jinspector_recent_accepts(row("a1")));

  std::string folder = make_temp_folder("qor-inspector-");
  short path = 0;
  char name[QOR_FILENAME_CHARS];
  ASSERT_EQ(path_frompathname(folder.c_str(), &path, name, sizeof name), 0);
  ASSERT_EQ(jinspector_recent_write(path), 0);
  std::string file = folder + "/inspector_recent.qorpref";
  // The file is parsed by a separate JSON reader, so a mistake made alike in the write and read
  // functions would still show. This needs python3 on the path; without it the output is empty and
  // the comparison fails.
  std::string cmd =
      "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
      "print(' '.join(d['jboxattr']), '|', ' '.join(d['oltest_ranked']))\" " +
      file;
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  EXPECT_EQ(out, "a3 a5 a4 a2 | a8 a7\n");

  jinspector_recent_clear();
  // The lists are shown to be empty first, so what the read brings back can only have come from
  // the file.
  EXPECT_EQ(fifo_getitemcount(jinspector_recent_boxattrs()), 0);
  ASSERT_EQ(jinspector_recent_read(path), 0);
  EXPECT_EQ(fifo_names(jinspector_recent_boxattrs()), (std::vector<std::string>{"a3", "a5", "a4", "a2"}));
  EXPECT_EQ(fifo_names(jinspector_recent_forclass(gensym("oltest_ranked"))), (std::vector<std::string>{"a8", "a7"}));
  // The box list's key is also read as if it were a class name, so its four names can be found
  // that way too.
  EXPECT_EQ(fifo_names(jinspector_recent_forclass(gensym("jboxattr"))).size(), 4u);  // every key gets a list
  remove_folder(folder);
}
