// Columns: ids one after another across data views, setters that tell the
// views only of real changes, and the check-box and hidden columns.
#include "dataview_fixture.h"

// The columns are added to two data views in turn, so consecutive ids show that both draw on one
// counter.
TEST_F(DataViewTest, ColumnIdsFollowOneAnotherAcrossDataViews) {
  t_jcolumn *a = jdataview_addcolumn(dv, gensym("a"), nullptr);
  t_jdataview *other = jdataview_new();
  t_jcolumn *b = jdataview_addcolumn(other, gensym("b"), nullptr);
  t_jcolumn *c = jdataview_addcolumn(dv, gensym("c"), nullptr);
  // Only a lower bound, because columns of earlier tests may have used up ids already.
  EXPECT_GE(jcolumn_getid(a), 1);
  EXPECT_EQ(jcolumn_getid(b), jcolumn_getid(a) + 1);
  EXPECT_EQ(jcolumn_getid(c), jcolumn_getid(b) + 1);
  object_free(other);
}

TEST_F(DataViewTest, ColumnSettersTellTheViewsOnlyOfChanges) {
  t_jcolumn *c = jdataview_addcolumn(dv, gensym("a"), nullptr);
  RecordingView *v = view();
  struct Case {
    const char *what;
    // The lambdas below capture nothing, so they convert to plain function pointers.
    void (*set)(t_jcolumn *);
    const char *heard;
  };
  const Case cases[] = {
      {"the same width", [](t_jcolumn *k) { jcolumn_setwidth(k, 50); }, ""},
      {"a new width", [](t_jcolumn *k) { jcolumn_setwidth(k, 80); }, "columnwidthchanged"},
      {"a new minimum", [](t_jcolumn *k) { jcolumn_setminwidth(k, 10); }, "columnminmaxchanged"},
      {"a new maximum", [](t_jcolumn *k) { jcolumn_setmaxwidth(k, 300); }, "columnminmaxchanged"},
      {"a label", [](t_jcolumn *k) { jcolumn_setlabel(k, gensym("A")); }, "columnnamechanged"},
      {"the same label", [](t_jcolumn *k) { jcolumn_setlabel(k, gensym("A")); }, ""},
      {"not sortable", [](t_jcolumn *k) { jcolumn_setsortable(k, 0); }, "sortablechanged"},
      {"hideable", [](t_jcolumn *k) { jcolumn_sethideable(k, 1); }, "hideablechanged"},
      {"still draggable", [](t_jcolumn *k) { jcolumn_setdraggable(k, 1); }, ""},
      {"hidden", [](t_jcolumn *k) { jcolumn_setvisible(k, 0); }, "visibilitychanged"},
      {"hidden again", [](t_jcolumn *k) { jcolumn_setvisible(k, 0); }, ""},
      {"visible 2", [](t_jcolumn *k) { jcolumn_setvisible(k, 2); }, ""},
      {"shown", [](t_jcolumn *k) { jcolumn_setvisible(k, 1); }, "visibilitychanged"},
      {"an update", [](t_jcolumn *k) { jcolumn_update(k, gensym("anything")); }, "anything"},
      {"a silent setter", [](t_jcolumn *k) { jcolumn_setnumeric(k, 1); }, ""},
  };
  // All cases act on one column in turn and depend on the state left by those before, so their
  // order matters. The column starts at width 50, which makes the first setter silent. After it is
  // hidden, a value of 2 sends nothing, and the 1 that follows still counts as a change.
  for (const Case &k : cases) {
    v->heard.clear();
    k.set(c);
    EXPECT_EQ(v->messages(), k.heard) << k.what;
    for (const Heard &h : v->heard) EXPECT_EQ(h.data, c) << k.what;
  }
  // The silent cases must not have disturbed the values either.
  EXPECT_EQ(jcolumn_getwidth(c), 80);
  EXPECT_EQ(jcolumn_getvisible(c), 1);
}

TEST_F(DataViewTest, CheckBoxAndHiddenColumns) {
  t_jcolumn *c = jdataview_addcolumn(dv, gensym("on"), nullptr);
  // One call sets the cell component, the numeric flag and the value message together, and a null
  // message takes all three back.
  jcolumn_setcheckbox(c, gensym("seton"));
  EXPECT_EQ(jcolumn_getcomponent(c), QOR_CELL_CHECKBOX);
  EXPECT_EQ(jcolumn_getnumeric(c), 1);
  EXPECT_EQ(jcolumn_getvaluemsg(c), gensym("seton"));
  jcolumn_setcheckbox(c, nullptr);
  EXPECT_EQ(jcolumn_getcomponent(c), QOR_CELL_NONE);
  EXPECT_EQ(jcolumn_getnumeric(c), 0);
  EXPECT_EQ(jcolumn_getvaluemsg(c), nullptr);

  // The view is made before the column so that it hears the addition: one message of its own kind,
  // with no separate one about visibility.
  RecordingView *v = view();
  t_jcolumn *h = jdataview_addcolumn_hidden(dv, gensym("h"), nullptr);
  EXPECT_EQ(jcolumn_getvisible(h), 0);
  EXPECT_EQ(v->messages(), "columnadded_hidden");
}
