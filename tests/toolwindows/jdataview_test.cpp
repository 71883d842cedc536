// The data view model: sections, rows and columns with the notifications
// they send, views made and dropped, requests that reach the first view,
// redraws, and what the model mends (selections across sections, joined
// rows, views told of a freed data view).
#include "core/objects/dictionary.h"
#include "core/objects/obex.h"
#include "core/runtime/scheduler.h"
#include "core/runtime/sysmem.h"
#include "dataview_fixture.h"

// Drives the data view model through its C calls and checks what its views are told. The fixture
// holds one data view, dv. view() attaches a RecordingView, which keeps each message it is sent in
// heard, and messages() joins their names with spaces. Most tests change dv, then compare that
// string and the model's own getters; order() reads the names of the rows in one section, the
// first unless another is given. Work the model puts off is run by tick(), so a check on it has to
// come after that call.
TEST_F(DataViewTest, ANewDataViewHasOneOpenDefaultSection) {
  ASSERT_EQ(jdataview_numsections(dv), 1);
  t_jdataview_section *s = jdataview_getnthsection(dv, 0);
  EXPECT_EQ(jdataview_section_getname(dv, s), gensym("default"));
  EXPECT_EQ(jdataview_section_isopen(dv, s), 1);
  EXPECT_EQ(jdataview_section_headervisible(dv, s), 0);
  EXPECT_EQ(jdataview_getnumrows(dv), 0);
  EXPECT_EQ(jdataview_getnthsection(dv, 1), nullptr);
  EXPECT_EQ(jdataview_getheight(dv), 18);
  EXPECT_EQ(jdataview_getfontsize(dv), 14);
  t_jrgba c;
  jdataview_getrowcolor2(dv, &c);
  EXPECT_DOUBLE_EQ(c.red, 0.95);
  // The nines are a marker: with no border colour set, the getter answers 0 and has to leave the
  // caller's struct alone.
  t_jrgba untouched = {9, 9, 9, 9};
  EXPECT_EQ(jdataview_getbordercolor(dv, &untouched), 0);
  EXPECT_EQ(untouched.red, 9);
}

TEST_F(DataViewTest, RowChangesSendOneNumRowsChangedEach) {
  RecordingView *v = view();
  // The model knows rows by address, so this vector must not grow while dv holds them. Row d stays
  // out of ptrs and is added alone by the second case.
  std::vector<TestRow> rows = rowsNamed({"a", "b", "c", "d"});
  void *ptrs[] = {&rows[0], &rows[1], &rows[2]};
  struct Case {
    const char *what;
    std::function<void()> change;
    const char *order;
  };
  t_jdataview_section *second = nullptr;
  // The cases run in order on the same data view, each starting from the rows the one before left.
  // The fourth passes ptrs with a count of 2, so a and b go and c stays. A delete that finds no
  // row still sends its message.
  const Case cases[] = {
      {"three rows at once", [&] { jdataview_addrows(dv, 3, ptrs); }, "a b c"},
      {"one row", [&] { jdataview_addrow(dv, &rows[3]); }, "a b c d"},
      {"a row not held", [&] { jdataview_deleterow(dv, (void *)1); }, "a b c d"},
      {"two rows at once", [&] { jdataview_deleterows(dv, 2, ptrs); }, "c d"},
      {"closing a section", [&] { jdataview_section_setopen(dv, jdataview_getnthsection(dv, 0), 0); }, "c d"},
      {"a second section's row",
       [&] {
         // Making the section and adding its row give one message between them. The expected order
         // stays "c d" because order() reads the first section.
         second = jdataview_newsection(dv, "two", nullptr, nullptr, 1, 1);
         jdataview_addrowtosection(dv, second, &rows[0]);
       },
       "c d"},
  };
  for (const Case &k : cases) {
    v->heard.clear();
    k.change();
    EXPECT_EQ(v->messages(), "numrowschanged") << k.what;
    EXPECT_EQ(order(), k.order) << k.what;
  }
  v->heard.clear();
  // The fifth case closed this section already, so setting 0 again changes nothing and must stay
  // silent.
  jdataview_section_setopen(dv, jdataview_getnthsection(dv, 0), 0);
  EXPECT_EQ(v->messages(), "") << "the same open state";
  // c and d in the closed first section plus a in the second make 3.
  EXPECT_EQ(jdataview_getnumrows(dv), 3) << "closed sections count";
}

TEST_F(DataViewTest, ClearingThreeSectionsKeepsTheFirstEmpty) {
  std::vector<TestRow> rows = rowsNamed({"a", "b", "c"});
  addAll(rows);
  jdataview_addrowtosection(dv, jdataview_newsection(dv, "two", nullptr, nullptr, 1, 1), &rows[1]);
  jdataview_addrowtosection(dv, jdataview_newsection(dv, "three", nullptr, nullptr, 0, 1), &rows[2]);
  // A new default section hides its header, so a header still visible after the clear shows that
  // the first section was emptied and kept, not replaced by a fresh one.
  jdataview_section_setheadervisible(dv, jdataview_getnthsection(dv, 0), 1);
  RecordingView *v = view();
  jdataview_clear(dv);
  // One message covers all three sections.
  EXPECT_EQ(v->messages(), "numrowschanged");
  ASSERT_EQ(jdataview_numsections(dv), 1);
  t_jdataview_section *s = jdataview_getnthsection(dv, 0);
  EXPECT_EQ(jdataview_section_getname(dv, s), gensym("default"));
  EXPECT_EQ(jdataview_section_headervisible(dv, s), 1);
  EXPECT_EQ(jdataview_getnumrows(dv), 0);
  jdataview_addrow(dv, &rows[0]);
  EXPECT_EQ(order(), "a");
}

TEST_F(DataViewTest, RowsAreFoundInTheFirstSectionHoldingThem) {
  std::vector<TestRow> rows = rowsNamed({"a", "b", "c"});
  addAll(rows);
  t_jdataview_section *two = jdataview_newsection(dv, "two", nullptr, nullptr, 1, 1);
  // Row b is now in two sections under different ids: 1 in the first, 0 in this one. The id that
  // row2id answers therefore tells which section it searched first.
  jdataview_addrowtosection(dv, two, &rows[1]);
  TestRow stray;
  jdataview_addrowtosection(dv, two, &stray);
  t_jdataview_section *found = nullptr;
  EXPECT_EQ(jdataview_row2id(dv, &rows[2], &found), 2);
  EXPECT_EQ(found, jdataview_getnthsection(dv, 0));
  EXPECT_EQ(jdataview_row2id(dv, &rows[1], &found), 1) << "the first section wins";
  EXPECT_EQ(jdataview_row2id(dv, &stray, &found), 1);
  EXPECT_EQ(found, two);
  TestRow none;
  // found still points at the second section here. A miss answers -1 and also sets found to the
  // first section, so callers have to test the id and not the section.
  EXPECT_EQ(jdataview_row2id(dv, &none, &found), -1);
  EXPECT_EQ(found, jdataview_getnthsection(dv, 0));
  // The second section holds ids 0 and 1, so 2 is the first id past its end.
  EXPECT_EQ(jdataview_id2row(dv, two, 2), nullptr);
}

TEST_F(DataViewTest, ColumnsAreOrderedWithInsertBefore) {
  struct Case {
    const char *what;
    const char *before;
    const char *order;
  };
  const Case cases[] = {
      {"before a", "a", "b a c"},
      {"before a column that is not there", "zz", "a c b"},
      {"no insert-before name", nullptr, "a c b"},
  };
  for (const Case &k : cases) {
    // Each case needs a data view of its own, since columns added by one case would shift the
    // order expected by the next.
    t_jdataview *d = jdataview_new();
    jdataview_addcolumn(d, gensym("a"), nullptr);
    jdataview_addcolumn(d, gensym("c"), nullptr);
    t_jcolumn *b = jdataview_addcolumn(d, gensym("b"), k.before ? gensym(k.before) : nullptr);
    std::string names;
    for (t_qor_int n = 0; n < jdataview_getnumcolumns(d); n++)
      names += (n ? " " : "") + std::string(jcolumn_getname(jdataview_getnthcolumn(d, n))->s_name);
    EXPECT_EQ(names, k.order) << k.what;
    // The names are one letter long with one space between, so a letter's offset halved is its
    // column index: in "a c b", b is at offset 4 and has index 2.
    EXPECT_EQ(jdataview_colname2index(d, gensym("b")), (t_qor_int)(strchr(k.order, 'b') - k.order) / 2) << k.what;
    EXPECT_EQ(jdataview_id2column(d, jcolumn_getid(b)), b) << k.what;
    EXPECT_EQ(jdataview_id2colname(d, jcolumn_getid(b)), gensym("b")) << k.what;
    object_free(d);
  }
}

TEST_F(DataViewTest, DeletingAColumnTellsTheViewsWhileItStillExists) {
  t_jcolumn *a = jdataview_addcolumn(dv, gensym("a"), nullptr);
  RecordingView *v = view();
  jdataview_colname_delete(dv, gensym("a"));
  ASSERT_EQ(v->messages(), "columndeleted");
  // The column has been deleted by now, so its address is compared and not followed.
  EXPECT_EQ(v->heard[0].data, a);
  EXPECT_EQ(jdataview_getnumcolumns(dv), 0);
  EXPECT_EQ(jdataview_getnamedcolumn(dv, gensym("a")), nullptr);
  EXPECT_EQ(jdataview_colname2id(dv, gensym("a")), -1);
  v->heard.clear();
  jdataview_colname_delete(dv, gensym("a"));
  EXPECT_EQ(v->messages(), "") << "no column: only the error line";
}

TEST_F(DataViewTest, RestoringColumnWidthsHidesAndShows) {
  t_jcolumn *a = jdataview_addcolumn(dv, gensym("a"), nullptr);
  t_jcolumn *b = jdataview_addcolumn_hidden(dv, gensym("b"), nullptr);
  RecordingView *v = view();
  t_dictionary *d = dictionary_new();
  // A stored width of 0 hides a visible column, while a positive width shows a hidden one and sets
  // its width. The name without a column is passed over.
  dictionary_appendlong(d, gensym("a"), 0);
  dictionary_appendlong(d, gensym("b"), 120);
  dictionary_appendlong(d, gensym("nothere"), 30);
  jdataview_restorecolumnwidths(dv, d);
  object_free(d);
  EXPECT_EQ(jcolumn_getvisible(a), 0);
  EXPECT_EQ(jcolumn_getvisible(b), 1);
  EXPECT_EQ(jcolumn_getwidth(b), 120);
  EXPECT_EQ(v->count("visibilitychanged"), 2);
  // Both columns change visibility, but the 0 for a is not reported as a width, so b alone
  // accounts for this message.
  EXPECT_EQ(v->count("columnwidthchanged"), 1);
}

TEST_F(DataViewTest, AttributeSettersNotifyOrStaySilent) {
  RecordingView *v = view();
  t_jrgba c = {0.5, 0.5, 0.5, 1};
  struct Case {
    const char *what;
    std::function<void()> set;
    const char *heard;
  };
  // An empty string means that the setter stores its value without telling the views. Any new
  // setter belongs here with the message it sends, or with "" if it sends none.
  const Case cases[] = {
      {"row height", [&] { jdataview_setheight(dv, 20); }, "rowheightchanged"},
      {"row colour", [&] { jdataview_setrowcolor1(dv, &c); }, "rowcolorchanged"},
      {"select colour", [&] { jdataview_setselectcolor(dv, &c); }, "rowcolorchanged"},
      {"border colour", [&] { jdataview_setbordercolor(dv, &c); }, "borderchanged"},
      {"border thickness", [&] { jdataview_setborderthickness(dv, 2); }, "borderchanged"},
      {"font name", [&] { jdataview_setfontname(dv, gensym("Courier")); }, "fontnamechanged"},
      {"font size", [&] { jdataview_setfontsize(dv, 11.5); }, "fontsizechanged"},
      {"multiple selection", [&] { jdataview_setcanselectmultiple(dv, 1); }, "canselectchanged"},
      {"key focus", [&] { jdataview_setkeyfocusable(dv, 0); }, "keyfocuschanged"},
      {"header height", [&] { jdataview_setcolumnheaderheight(dv, 30); }, ""},
      {"delete key", [&] { jdataview_setenabledeletekey(dv, 7); }, ""},
      {"row inset", [&] { jdataview_setrowinset(dv, 3); }, ""},
  };
  for (const Case &k : cases) {
    v->heard.clear();
    k.set();
    EXPECT_EQ(v->messages(), k.heard) << k.what;
  }
  EXPECT_EQ(jdataview_getheight(dv), 20);
  EXPECT_EQ(jdataview_getfontsize(dv), 11.5);
  // Any non-zero value switches the delete key on: the 7 set above is read back as 1.
  EXPECT_EQ(jdataview_getenabledeletekey(dv), 1);
  t_qor_int top = 0, bottom = 0;
  jdataview_getrowinset(dv, &top, &bottom);
  // The one inset applies at both ends, so 3 gives a sum of 6.
  EXPECT_EQ(top + bottom, 6);
  t_jrgba back;
  // The getter answers 1 once a colour was set; for a new data view it answers 0.
  EXPECT_EQ(jdataview_getbordercolor(dv, &back), 1);
  EXPECT_EQ(back.red, 0.5);
}

TEST_F(DataViewTest, ANewViewHearsTheLookThenThePendingSortOnce) {
  t_jcolumn *a = jdataview_addcolumn(dv, gensym("a"), nullptr);
  jdataview_setusecharheightfont(dv, 1);
  // No view exists yet, so the request to sort is kept until one is made.
  jdataview_sortcolumn(dv, gensym("a"), 0);
  EXPECT_EQ(jcolumn_getsortdirection(a), 0);
  jdataview_setscrollvisible(dv, 0, 1);
  auto *pv = (t_object *)object_alloc(dataview_test::patcherview_class());
  objects.push_back(pv);
  jdataview_patchervis(dv, pv, nullptr);
  RecordingView *first = dataview_test::made().back();
  // The sort comes last, after everything about the look, so a view is set up before it is asked
  // to order its rows.
  EXPECT_EQ(first->messages(),
            "usecharheight rowheightchanged fontnamechanged fontsizechanged canselectchanged update "
            "keyfocuschanged borderchanged sortcolumn");
  EXPECT_EQ(first->heard.back().data, a);
  EXPECT_EQ(((dataview_test::TestPatcherView *)pv)->contained, 1);
  // The pair is in the order of the arguments to jdataview_setscrollvisible, and was set before
  // the view existed.
  EXPECT_EQ(first->scrollShown, std::make_pair(false, true));
  EXPECT_EQ(first->inits, 0) << "later, on the main thread";
  tick();
  EXPECT_EQ(first->inits, 1);
  RecordingView *second = view();
  (void)second;
  // The first view used up the pending sort, so a later one must not be told to sort again.
  EXPECT_EQ(dataview_test::made().back()->count("sortcolumn"), 0);
  first->heard.clear();
  // With a view present the request is passed on at once, without tick().
  jdataview_sortcolumn(dv, gensym("a"), 1);
  EXPECT_EQ(first->messages(), "sortcolumn");
}

TEST_F(DataViewTest, RequestsReachTheFirstViewOrTheOneNamed) {
  std::vector<TestRow> rows = rowsNamed({"a", "b", "c"});
  addAll(rows);
  RecordingView *first = view();
  RecordingView *second = view();
  // The two selections differ in size and share no row, so a count of 2 or 1 shows which view
  // answered.
  first->selection = {&rows[0], &rows[2]};
  second->selection = {&rows[1]};
  EXPECT_EQ(jdataview_selectedrowcount(dv), 2);
  EXPECT_EQ(jdataview_selectedrowcountforview(dv, second->patcherview), 1);
  // The array ends with a null pointer and belongs to the caller, who frees it with
  // sysmem_freeptr.
  void **sel = jdataview_getselectedrowsforview(dv, second->patcherview);
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(sel[0], &rows[1]);
  EXPECT_EQ(sel[1], nullptr);
  sysmem_freeptr(sel);
  // The first view's selection, a and c, decides what goes. Row b, selected in the second view,
  // stays.
  jdataview_deleteselectedrows(dv);
  EXPECT_EQ(order(), "b");
  EXPECT_TRUE(first->selection.empty());
  // An empty selection gives a null pointer, not an array holding just the terminator, so callers
  // must test before reading.
  EXPECT_EQ(jdataview_getselectedrows(dv), nullptr) << "nothing selected";
  jdataview_patcherinvis(dv, first->patcherview);
  EXPECT_TRUE(first->invised);
  EXPECT_EQ(jdataview_selectedrowcount(dv), 1) << "the second is first now";
  jdataview_patcherinvis(dv, second->patcherview);
  // Row b is still in the model, but this request is answered through a view, and with none left
  // the answer is null. The scroll values report the same state as -1.
  EXPECT_EQ(jdataview_getallrows(dv), nullptr);
  EXPECT_EQ(jdataview_getvertscrollvalues(dv, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST_F(DataViewTest, DeletingASelectionRemovesOnlyTheSelectedRows) {
  // The view reports each selected range's rows in their own section; rows
  // of other sections are not removed from the first.
  std::vector<TestRow> rows = rowsNamed({"a", "b", "c", "d"});
  addAll(rows);
  t_jdataview_section *two = jdataview_newsection(dv, "two", nullptr, nullptr, 1, 1);
  std::vector<TestRow> more = rowsNamed({"x", "y"});
  addAll(more, two);
  RecordingView *v = view();
  // The selection spans both sections. x and y have ids 0 and 1 in their section, the same ids as
  // a and b in the first, so expecting "a b c" checks that those ids are not applied to the wrong
  // section.
  v->selection = {&rows[3], &more[0], &more[1]};
  jdataview_deleteselectedrows(dv);
  EXPECT_EQ(order(), "a b c");
  EXPECT_EQ(order(two), "x y");
}

TEST_F(DataViewTest, ViewsHearAChangeBeforeTheCountsAndSelectionFollowIt) {
  RecordingView *v = view();
  std::vector<std::string> seen;
  // The callback runs in the middle of each notification and writes down the message, the column
  // count and the selection size as a view would find them at that moment.
  v->onHeard = [&](const Heard &h) {
    seen.push_back(h.msg + " " + std::to_string(jdataview_getnumcolumns(dv)) + " " +
                   std::to_string(v->selection.size()));
  };
  jdataview_addcolumn(dv, gensym("a"), nullptr);
  jdataview_addcolumn_hidden(dv, gensym("b"), nullptr);
  EXPECT_EQ(jdataview_getnumcolumns(dv), 2);
  jdataview_colname_delete(dv, gensym("a"));
  EXPECT_EQ(jdataview_getnumcolumns(dv), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"columnadded 0 0", "columnadded_hidden 1 0", "columndeleted 2 0"}))
      << "a new column is counted after its views heard of it, a deleted one after they dropped it";
  std::vector<TestRow> rows = rowsNamed({"x", "y"});
  addAll(rows);
  seen.clear();
  v->selection = {&rows[0]};
  jdataview_deleteselectedrows(dv);
  EXPECT_TRUE(v->selection.empty()) << "cleared once the rows are gone";
  EXPECT_EQ(order(), "y");
  // The one column is b. The selection still counts 1 during the message because it is cleared
  // after the views have heard of the deletion.
  EXPECT_EQ(seen, (std::vector<std::string>{"numrowschanged 1 1"}));
}

TEST_F(DataViewTest, AllRowsJoinEverySectionInOrder) {
  std::vector<TestRow> rows = rowsNamed({"a", "b"});
  addAll(rows);
  std::vector<TestRow> more = rowsNamed({"x"});
  addAll(more, jdataview_newsection(dv, "two", nullptr, nullptr, 1, 1));
  // jdataview_getallrows answers null without a view, so one has to exist even though nothing here
  // looks at it.
  view();
  void **all = jdataview_getallrows(dv);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all[0], &rows[0]);
  EXPECT_EQ(all[1], &rows[1]);
  EXPECT_EQ(all[2], &more[0]);
  EXPECT_EQ(all[3], nullptr);
  sysmem_freeptr(all);
}

TEST_F(DataViewTest, AFreedDataViewTellsItsViews) {
  RecordingView *v = view();
  // The data view is freed in the middle of a change, and its views must be told all the same.
  jdataview_setinchange(dv, 1);
  object_free(dv);
  // The test has freed the data view itself, so the fixture's pointer must not keep the old
  // address.
  dv = nullptr;
  EXPECT_TRUE(v->freed);
  EXPECT_EQ(v->messages(), "wantfree");
}

TEST_F(DataViewTest, RedrawsCoalesceOrNameTheirCell) {
  std::vector<TestRow> rows = rowsNamed({"a", "b"});
  addAll(rows);
  t_jcolumn *name = jdataview_addcolumn(dv, gensym("name"), nullptr);
  RecordingView *v = view();
  TestRow stranger;
  struct Case {
    const char *what;
    std::function<void()> ask;
    const char *heard;
    t_qor_int row, column;
  };
  // A row and column of -2 stand for the whole view, and a column of -1 for the whole row. A row
  // or column the model can't find falls back to a whole redraw instead of being dropped.
  const Case cases[] = {
      {"ten whole redraws", [&] { for (int i = 0; i < 10; i++) jdataview_redrawrow(dv, nullptr); },
       "cellschanged", -2, -2},
      {"the empty column name", [&] { jdataview_redrawcell(dv, gensym(""), &rows[0]); }, "cellschanged", -2, -2},
      {"a row", [&] { jdataview_redrawrow(dv, &rows[1]); }, "rowchanged", 1, -1},
      {"a cell", [&] { jdataview_redrawcell(dv, gensym("name"), &rows[1]); }, "1cellchanged", 1, jcolumn_getid(name)},
      {"a row not held", [&] { jdataview_redrawrow(dv, &stranger); }, "cellschanged", -2, -2},
      {"a column not there", [&] { jdataview_redrawcell(dv, gensym("zz"), &rows[0]); }, "cellschanged", -2, -2},
  };
  for (const Case &k : cases) {
    v->heard.clear();
    k.ask();
    // Whole redraws are put off so that ten requests can become one message, and are heard after
    // this call.
    tick();
    ASSERT_EQ(v->messages(), k.heard) << k.what;
    EXPECT_EQ(v->heard[0].cell.row, k.row) << k.what;
    EXPECT_EQ(v->heard[0].cell.column, k.column) << k.what;
  }
}

TEST_F(DataViewTest, EnablingRowsAndCellsAndEditingLater) {
  std::vector<TestRow> rows = rowsNamed({"a", "b"});
  addAll(rows);
  t_jcolumn *name = jdataview_addcolumn(dv, gensym("name"), nullptr);
  RecordingView *v = view();
  // Enabling sends two messages, the new state and then a redraw of the same place, and both
  // arrive without tick().
  jdataview_enablerow(dv, &rows[1], 0);
  EXPECT_EQ(v->messages(), "rowenabled rowchanged");
  EXPECT_EQ(v->heard[0].cell.row, 1);
  EXPECT_EQ(v->heard[0].cell.column, -1);
  v->heard.clear();
  jdataview_enablecell(dv, gensym("name"), &rows[0], 1);
  EXPECT_EQ(v->messages(), "cellenabled 1cellchanged");
  EXPECT_EQ(v->heard[0].cell.value, 1);
  EXPECT_EQ(v->heard[0].cell.column, jcolumn_getid(name));
  v->heard.clear();
  // An unknown column sends nothing at all here, unlike jdataview_redrawcell, which then redraws
  // the whole view.
  jdataview_enablecell(dv, gensym("zz"), &rows[0], 1);
  EXPECT_EQ(v->messages(), "");
  jdataview_selectcell(dv, gensym("name"), &rows[1]);
  EXPECT_EQ(v->messages(), "selectcell");
  ASSERT_EQ(dataview_log().size(), 1u);
  // The 14 characters are "selected name " with its trailing space; what follows in the log line
  // is not compared.
  EXPECT_EQ(dataview_log()[0].substr(0, 14), "selected name ");
  v->heard.clear();
  jdataview_editcell(dv, gensym("name"), &rows[1]);
  tick();
  EXPECT_EQ(v->messages(), "") << "not before 300 ms";
}

TEST_F(DataViewTest, EditingACellReachesTheViewsThreeHundredMillisecondsLater) {
  std::vector<TestRow> rows = rowsNamed({"a", "b"});
  addAll(rows);
  t_jcolumn *name = jdataview_addcolumn(dv, gensym("name"), nullptr);
  RecordingView *v = view();
  // The data view's clocks run on a scheduler of the test's own, by logical time.
  t_scheduler *s = scheduler_new();
  scheduler_settime(s, 1000);
  // The data view's clocks find their scheduler under "#S", so it has to be stored before the edit
  // is requested.
  object_obex_store(dv, gensym("#S"), (t_object *)s);
  jdataview_editcell(dv, gensym("name"), &rows[1]);
  struct Step {
    double time;
    const char *heard;
  };
  // The edit is asked for at 1000 and due at 1300: nothing at 1299, one message at 1300, and none
  // at 1600, since it does not repeat.
  const Step steps[] = {{1000, ""}, {1299, ""}, {1300, "editcell"}, {1600, ""}};
  for (const Step &k : steps) {
    v->heard.clear();
    scheduler_run(s, k.time);
    tick();
    EXPECT_EQ(v->messages(), k.heard) << "at " << k.time - 1000 << " ms";
    // The silent steps have no first entry to read.
    if (v->heard.size() == 1) {
      EXPECT_EQ(v->heard[0].cell.row, 1);
      EXPECT_EQ(v->heard[0].cell.column, jcolumn_getid(name));
      EXPECT_EQ(v->heard[0].cell.section, jdataview_getnthsection(dv, 0));
    }
  }
  // The data view outlives this scheduler, so the entry is taken out before the scheduler is
  // freed.
  object_obex_store(dv, gensym("#S"), nullptr);
  object_free(s);
}
