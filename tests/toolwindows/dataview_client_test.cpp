// The client protocol: presets when the client is missing or silent, the
// room of value arrays and the length of texts, sorting by text, value and
// a custom method, type-ahead search and the text export of rows.
#include "core/runtime/sysmem.h"
#include "dataview_fixture.h"
#include "patcher/clue.h"

namespace {

// Numbered rows for value sorts: their "name" is their number in the table.
std::vector<TestRow> rowsValued(std::initializer_list<float> values) {
  std::vector<TestRow> out;
  int n = 1;
  for (float v : values) {
    TestRow r;
    r.value = v;
    // The name is the row's place in the table counted from 1, so {2, 1, 2} gives rows "1", "2"
    // and "3" and an expected order can tell the two equal values apart.
    r.texts["name"] = std::to_string(n++);
    out.push_back(r);
  }
  return out;
}

}  // namespace

// With the client detached, text, value, units, menu, tooltip and length give -1, while
// editability still answers 1 and the colours still get filled in.
TEST_F(DataViewTest, QuestionsWithoutAClientAnswerMinusOne) {
  jdataview_setclient(dv, nullptr);
  TestRow row;
  char text[8] = "x";
  t_qor_int count = 1;
  t_atom a;
  EXPECT_EQ(jdataview_getcelltext(dv, gensym("name"), &row, text, sizeof text), -1);
  EXPECT_EQ(jdataview_getcellvalue(dv, gensym("name"), &row, &count, &a), -1);
  EXPECT_EQ(jdataview_getcellunits(dv, gensym("name"), &row, text, sizeof text), -1);
  EXPECT_EQ(jdataview_getcellmenu(dv, gensym("name"), &row, &count, &a, nullptr, nullptr), -1);
  EXPECT_EQ(jdataview_getcelltooltip(dv, gensym("name"), &row, nullptr, text, sizeof text), -1);
  EXPECT_EQ(jdataview_getcelleditable(dv, gensym("name"), &row), 1);
  // Starts at 5 so that the reset to 0 shows even though the call itself answers -1.
  t_qor_int length = 5;
  EXPECT_EQ(jdataview_getcelltextlength(dv, gensym("name"), &row, &length), -1);
  EXPECT_EQ(length, 0);
  t_jrgba c;
  // The three colour parts differ, so a green of 0.2 can only have come from this colour and not
  // from a grey preset.
  t_jrgba odd = {0.1, 0.2, 0.3, 1};
  jdataview_setrowcolor2(dv, &odd);
  jdataview_getrowcolor(dv, &row, 1, &c);
  EXPECT_EQ(c.green, 0.2);
  jdataview_getcelltextcolor(dv, gensym("name"), &row, &c);
  EXPECT_EQ(c.red + c.green + c.blue, 0.0);
  EXPECT_EQ(c.alpha, 1.0);
}

// Here a client is present but its class has no method for these questions. That gives 0 where a
// missing client gives -1, and the tooltip buffer is emptied, so "stale" must not survive.
TEST_F(DataViewTest, ASilentClientLeavesThePresets) {
  TestRow row;
  char text[8] = "stale";
  EXPECT_EQ(jdataview_getcelltooltip(dv, gensym("name"), &row, nullptr, text, sizeof text), 0);
  EXPECT_STREQ(text, "") << "no method: the empty preset";
  EXPECT_EQ(jdataview_getcellcomponent(dv, gensym("name"), &row, nullptr), 0);
  EXPECT_EQ(jdataview_colorbycell(dv), 0);
}

namespace {

// A client that claims more values than it was given room for and writes
// its whole text without an end.
void *greedy_value(TestClient *, t_symbol *, void *, t_qor_int *count, t_atom *values) {
  // The incoming count is the room on offer, so the writes stay inside the array: a count of 3
  // stores 10, 11 and 12. Only the claim of 50 made afterwards is false, and the data view has to
  // cut it back.
  for (t_qor_int i = 0; i < *count; i++) atom_setlong(values + i, i + 10);
  *count = 50;
  return nullptr;
}

void *unended_text(TestClient *, t_symbol *, void *, char *text, t_qor_int size) {
  const char *word = "ab\xc3\xa9\xc3\xa9";  // "abéé"
  // The literal takes 7 bytes with its terminator, so only a size of 7 copies an end along.
  // Smaller sizes leave the text unended, and a size above 7 would read past the literal.
  memcpy(text, word, (size_t)size);
  return nullptr;
}

// The static local builds and registers the class on the first call; later calls return the same
// pointer, so the name is registered once however many tests use it.
t_class *greedy_class() {
  static t_class *c = [] {
    t_class *k = class_new("dvtestgreedy", nullptr, nullptr, sizeof(TestClient), nullptr, 0);
    class_addmethod(k, QOR_METHOD(greedy_value), "getcellvalue", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(unended_text), "getcelltext", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

}  // namespace

TEST_F(DataViewTest, ClientsAreToldTheRoomAndTextsEndWithinTheBuffer) {
  auto *greedy = (t_object *)object_alloc(greedy_class());
  // Hands ownership to the fixture, which frees the object after the data view. The fixture's own
  // client stays in its member and is freed separately.
  objects.push_back(greedy);
  jdataview_setclient(dv, greedy);
  TestRow row;
  t_atom values[3];
  // Says how many atoms fit in the array before the call and how many are valid after it.
  t_qor_int count = 3;
  ASSERT_EQ(jdataview_getcellvalue(dv, gensym("v"), &row, &count, values), 0);
  EXPECT_EQ(count, 3) << "the count given back stays within the room";
  EXPECT_EQ(atom_getlong(values + 2), 12);
  struct Case {
    t_qor_int size;
    const char *text;
  };
  // Each é takes two bytes and one byte goes to the terminator. Size 7 holds all six bytes; size 6
  // leaves five, which would split the second é, so the text stops after four, just as with size
  // 5; size 4 leaves three, which would split the first é, so "ab" remains; size 1 holds the
  // terminator alone.
  const Case cases[] = {{7, "ab\xc3\xa9\xc3\xa9"}, {6, "ab\xc3\xa9"}, {5, "ab\xc3\xa9"}, {4, "ab"}, {1, ""}};
  for (const Case &k : cases) {
    char text[16];
    // The filler makes a write at text[k.size], the first byte beyond the size handed over,
    // visible below.
    memset(text, 'z', sizeof text);
    ASSERT_EQ(jdataview_getcelltext(dv, gensym("t"), &row, text, k.size), 0);
    EXPECT_STREQ(text, k.text) << k.size;
    EXPECT_EQ(text[k.size], 'z') << "nothing past the buffer";
  }
}

TEST_F(DataViewTest, SortingByTextAndValueInBothDirections) {
  struct Case {
    const char *what;
    bool numeric, casesensitive, forward;
    std::vector<TestRow> rows;
    const char *order;
  };
  std::vector<Case> cases = {
      {"text forward", false, false, true, rowsNamed({"b", "A", "a"}), "A a b"},
      {"text backward", false, false, false, rowsNamed({"b", "A", "a"}), "b A a"},
      {"case-sensitive text", false, true, true, rowsNamed({"b", "A", "a"}), "A a b"},
      {"case-sensitive text backward", false, true, false, rowsNamed({"a", "b", "A"}), "b a A"},
      // Forward numeric sorts put equal rows in reverse order.
      {"values forward", true, false, true, rowsValued({2, 1, 2}), "2 3 1"},
      {"values backward", true, false, false, rowsValued({2, 1, 2}), "1 3 2"},
  };
  // Every case gets its own data view, so no column, row or sort direction carries over. The loop
  // takes the case by reference because the data view is given the addresses of its rows.
  for (Case &k : cases) {
    t_jdataview *d = jdataview_new();
    jdataview_setclient(d, (t_object *)client);
    // The fixture's client looks texts up by column name, so a text sort needs the column "name".
    // Its value answer ignores the column, so any name would do for a numeric sort.
    t_jcolumn *c = jdataview_addcolumn(d, gensym(k.numeric ? "value" : "name"), nullptr);
    jcolumn_setnumeric(c, k.numeric);
    jcolumn_setcasesensitive(c, k.casesensitive);
    for (TestRow &r : k.rows) jdataview_addrow(d, &r);
    jdataview_sort(d, jcolumn_getname(c), k.forward);
    std::string got;
    t_jdataview_section *s = jdataview_getnthsection(d, 0);
    // Walks the section until the lookup gives null, which marks the end of the rows.
    for (t_qor_int i = 0; auto *r = (TestRow *)jdataview_id2row(d, s, i); i++) got += (i ? " " : "") + r->texts["name"];
    // For the values 2, 1, 2 the forward order is row 2 first, then the equal rows reversed as 3
    // and 1; backward, the equal rows keep their order, giving 1, 3, 2.
    EXPECT_EQ(got, k.order) << k.what;
    EXPECT_EQ(jcolumn_getsortdirection(c), k.forward ? 1 : 0) << k.what;
    object_free(d);
  }
}

TEST_F(DataViewTest, SortsThatDoNothing) {
  std::vector<TestRow> rows = rowsNamed({"b", "a"});
  addAll(rows);
  t_jcolumn *fixed = jdataview_addcolumn(dv, gensym("name"), nullptr);
  jcolumn_setsortable(fixed, 0);
  // Asks for direction 0 because the column is expected to stay at 1, so a stored direction would
  // show.
  jdataview_sort(dv, gensym("name"), 0);
  EXPECT_EQ(order(), "b a");
  EXPECT_EQ(jcolumn_getsortdirection(fixed), 1) << "not even the direction is stored";
  t_jcolumn *custom = jdataview_addcolumn(dv, gensym("custom"), nullptr);
  // The fixture's client does have a sortdata method that logs, so the empty log below shows that
  // the missing compare method stops the sort before the client is told about it.
  jcolumn_setcustomsort(custom, gensym("nosuchmethod"));
  jdataview_sort(dv, gensym("custom"), 1);
  EXPECT_EQ(order(), "b a");
  EXPECT_TRUE(dataview_log().empty()) << "no sortdata without the method";
}

namespace {

// Set by record_sort and read in every comparison, so sortdata has to arrive before the first
// compare. Only the pointer is kept, which means the record must still exist while rows are being
// compared.
t_jdataview_sortrecord *s_record;

void *record_sort(TestClient *, t_symbol *col, t_jdataview_sortrecord *r) {
  s_record = r;
  dataview_log().push_back(std::string("sortdata ") + col->s_name);
  return nullptr;
}

// Answers nonzero when a may stand before b, equal values included. The direction is not an
// argument, so it has to come from the record.
t_qor_int by_value_reading_the_record(TestRow *a, TestRow *b) {
  return s_record->forward ? a->value <= b->value : a->value >= b->value;
}

// The class answers neither texts nor values, so any order reached in the test comes from
// "byvalue" alone.
t_class *custom_class() {
  static t_class *c = [] {
    t_class *k = class_new("dvtestcustomsort", nullptr, nullptr, sizeof(TestClient), nullptr, 0);
    class_addmethod(k, QOR_METHOD(record_sort), "sortdata", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(by_value_reading_the_record), "byvalue", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

}  // namespace

TEST_F(DataViewTest, ACustomSortTellsTheClientOncePerSection) {
  auto *custom = (t_object *)object_alloc(custom_class());
  objects.push_back(custom);
  jdataview_setclient(dv, custom);
  std::vector<TestRow> rows = rowsValued({3, 1, 2});
  addAll(rows);
  std::vector<TestRow> more = rowsValued({5, 4});
  t_jdataview_section *two = jdataview_newsection(dv, "two", nullptr, nullptr, 1, 1);
  addAll(more, two);
  t_jcolumn *c = jdataview_addcolumn(dv, gensym("v"), nullptr);
  jcolumn_setcustomsort(c, gensym("byvalue"));
  jdataview_sort(dv, gensym("v"), 0);
  // Direction 0 puts the values 3, 1, 2 in the order 3, 2, 1, which are the rows numbered 1, 3 and
  // 2.
  EXPECT_EQ(order(), "1 3 2");
  EXPECT_EQ(order(two), "1 2");
  EXPECT_EQ(dataview_log(), (std::vector<std::string>{"sortdata v", "sortdata v"}));
  // With the override set, sortdata is still sent for both sections, taking the log from 2 to 4
  // entries, but the rows are not moved: a forward sort would have given "2 3 1".
  jcolumn_setoverridesort(c, 1);
  jdataview_sort(dv, gensym("v"), 1);
  EXPECT_EQ(order(), "1 3 2") << "the client sorts by itself";
  EXPECT_EQ(dataview_log().size(), 4u);
}

TEST_F(DataViewTest, TypeAheadFindsTheLongestSharedBeginning) {
  std::vector<TestRow> rows = rowsNamed({"Cherry", "Bar", "Apricot", "Banana"});
  addAll(rows);
  t_jcolumn *name = jdataview_addcolumn(dv, gensym("name"), nullptr);
  EXPECT_EQ(jdataview_keynavigate(dv, "b"), 0);
  EXPECT_TRUE(dataview_log().empty()) << "no search column: typing is ignored";
  jdataview_setsearchcolumn(dv, name);
  RecordingView *v = view();
  struct Case {
    const char *typed;
    const char *found;
  };
  // In text order the rows are Apricot, Banana, Bar, Cherry. "BARN" shares three letters with Bar
  // and two with Banana, so Bar wins whatever the case. "bz" shares one letter with both and takes
  // Banana. "z" and "0" share nothing and land on the last and the first row.
  const Case cases[] = {{"b", "Banana"}, {"ba", "Banana"}, {"bar", "Bar"},  {"BARN", "Bar"},
                        {"z", "Cherry"}, {"0", "Apricot"}, {"c", "Cherry"}, {"bz", "Banana"}};
  for (const Case &k : cases) {
    v->heard.clear();
    // Empty text ends the previous run, so each case searches afresh. It comes after the list of
    // messages is cleared, so the check below also proves that it notifies nobody.
    jdataview_keynavigate(dv, "");
    jdataview_keynavigate(dv, k.typed);
    ASSERT_EQ(v->messages(), "selectcell") << k.typed;
    auto *row = (TestRow *)jdataview_id2row(dv, v->heard[0].cell.section, v->heard[0].cell.row);
    ASSERT_NE(row, nullptr) << k.typed;
    EXPECT_EQ(row->texts["name"], k.found) << k.typed;
  }
  jdataview_keynavigate(dv, "");
}

TEST_F(DataViewTest, TypeAheadSkipsClosedSectionsAndKeepsItsCacheUntilTheRunEnds) {
  std::vector<TestRow> rows = rowsNamed({"Apple", "Cherry"});
  addAll(rows);
  std::vector<TestRow> hidden = rowsNamed({"Banana"});
  addAll(hidden, jdataview_newsection(dv, "closed", nullptr, nullptr, 0, 1));
  jdataview_setsearchcolumn(dv, jdataview_addcolumn(dv, gensym("name"), nullptr));
  RecordingView *v = view();
  jdataview_keynavigate(dv, "b");
  ASSERT_EQ(v->count("selectcell"), 1);
  // Nothing in the open section begins with "b"; the letter falls between Apple and Cherry, and
  // the later row is taken.
  EXPECT_EQ(v->heard.back().cell.row, 1) << "Cherry, past the closed Banana";
  // Changes the row behind the data view's back, with no notification, so only a fresh reading of
  // the texts can notice it.
  rows[0].texts["name"] = "Blueberry";
  v->heard.clear();
  jdataview_keynavigate(dv, "bl");
  EXPECT_EQ(v->heard.back().cell.row, 1) << "the run still sees the old texts";
  jdataview_keynavigate(dv, "");
  v->heard.clear();
  jdataview_keynavigate(dv, "bl");
  // After the run has ended the texts are read again, and "bl" now matches Blueberry in row 0.
  EXPECT_EQ(v->heard.back().cell.row, 0);
  jdataview_keynavigate(dv, "");
}

TEST_F(DataViewTest, TextExportJoinsShownCellsWithTheSeparator) {
  jdataview_addcolumn(dv, gensym("one"), nullptr);
  jdataview_addcolumn(dv, gensym("two"), nullptr);
  jdataview_addcolumn(dv, gensym("three"), nullptr);
  jdataview_addcolumn_hidden(dv, gensym("secret"), nullptr);
  TestRow a, empty;
  a.texts = {{"one", "a"}, {"three", "b"}, {"secret", "s"}};
  empty.texts = {{"secret", "s"}};
  // The list ends with a null. These rows were never added to the data view, so the export works
  // from the row pointers and the client's answers alone.
  void *rows[] = {&a, &empty, &a, nullptr};
  char *text = nullptr;
  jdataview_gettextinrows(dv, rows, "\t", &text);
  ASSERT_NE(text, nullptr);
  // The empty middle cell is dropped with its separator, giving "a\tb" and not "a\t\tb". The row
  // whose only text lies in the hidden column adds no line, and each exported line ends with a
  // carriage return.
  EXPECT_STREQ(text, "a\tb\ra\tb\r");
  // The exported text belongs to the caller.
  sysmem_freeptr(text);
  void *none[] = {&empty, nullptr};
  // When no row has a text to show, the caller's pointer is left as it was, so a caller has to set
  // it before the call to tell the two outcomes apart.
  char *untouched = (char *)"kept";
  jdataview_gettextinrows(dv, none, "\t", &untouched);
  EXPECT_STREQ(untouched, "kept");
}

TEST_F(DataViewTest, ColumnHeaderCluesFallBackAndClear) {
  t_jcolumn *c = jdataview_addcolumn(dv, gensym("name"), nullptr);
  // Writes a heading first, since an already empty one would prove nothing about clearing; it is
  // written again before the second call for the same reason.
  jclue_writetext(0, "before", "text");
  jdataview_columnheadermouse(dv, c, 2);
  EXPECT_STREQ(jclue_getheading(), "") << "leaving clears the clue";
  jclue_writetext(0, "before", "text");
  jdataview_columnheadermouse(dv, nullptr, 0);
  EXPECT_STREQ(jclue_getheading(), "");
}

TEST_F(DataViewTest, ContainerSizeFollowsTheAutoSizeFlags) {
  // The -1 presets show which sizes were written: none without a flag, and only the height once
  // the bottom flag is set.
  double w = -1, h = -1;
  EXPECT_EQ(jdataview_containersize(dv, nullptr, 300, 200, &w, &h), 0);
  EXPECT_EQ(w, -1);
  jdataview_setautosizebottom(dv, 1);
  EXPECT_EQ(jdataview_containersize(dv, nullptr, 300, 200, &w, &h), 1);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, 200);
}
