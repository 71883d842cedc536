// The query result list over fixture rows of the file database: which rows
// each of the thirteen categories takes, the marks of both filters (shared
// by every box), the n-th marked row, titles and double-clicks.
#include <stdint.h>

#include <string>
#include <vector>

#include "core/runtime/sysmem.h"
#include "docs/dbclient.h"
#include "docs/docs_fixture.h"
#include "docs/notice_client.h"
#include "docs/querykind.h"
#include "docs/querylist.h"
#include "docs/querylist_private.h"
#include "sqlite_fixture.h"

namespace {

// The statement is passed as an argument to "%s", so a percent sign in it is not taken for a
// format. A failure is reported with the statement's text and the test goes on.
void exec_sql(t_object *db, const std::string &statement) {
  t_object *result = nullptr;
  EXPECT_EQ(db_query(db, &result, "%s", statement.c_str()), 0) << statement;
  if (result) object_free(result);
}

// Temporary tables that hide the shared file database's own while the
// categories are made (once per program, by the first box).
void make_fixture_tables(t_object *db) {
  // SQLite looks up an unqualified table name among the temporary tables before the main file, and
  // temporary tables are visible to the connection that made them. The categories' statements
  // therefore read these rows when they run on the same handle.
  exec_sql(db, "CREATE TEMP TABLE files (file_id INTEGER PRIMARY KEY NOT NULL, validity INTEGER)");
  exec_sql(db, "CREATE TEMP TABLE roles (role_id INTEGER PRIMARY KEY NOT NULL, rolename VARCHAR(256))");
  exec_sql(db,
      "CREATE TEMP TABLE objects (object_id INTEGER PRIMARY KEY NOT NULL, file_id_ext INTEGER, name VARCHAR(256), "
      "role_id_ext INTEGER, flags INTEGER)");
  exec_sql(db,
      "CREATE TEMP TABLE metadata (metadata_id INTEGER PRIMARY KEY NOT NULL, object_id_ext INTEGER, class "
      "VARCHAR(256), data TEXT)");
  exec_sql(db, "INSERT INTO temp.files VALUES (1, 1)");
  exec_sql(db, "INSERT INTO temp.roles VALUES (1, 'object'), (2, 'patcher'), (3, 'clipping')");
  // The names are picked to fall into different categories: a trailing tilde, a leading pirl, a
  // clipping, and two that differ in the case of their first letter.
  std::string objects =
      "INSERT INTO temp.objects (name, file_id_ext, role_id_ext, flags) VALUES ('midiin', 1, 1, 0), "
      "('Midi tool', 1, 1, 0), ('cycle~', 1, 1, 0), ('pirl.grid', 1, 1, 0), ('clip1', 1, 3, 0), "
      "('abs1', 1, 2, 0), ('poly1', 1, 2, 0), ('midiabs', 1, 2, 0)";
  // Adds p00 to p10, padded so that name order is also number order: 9 gives p09 and 10 gives p10.
  // With the three patchers above that makes 14, enough to pass the ten rows a section shows at
  // first.
  for (int i = 0; i <= 10; i++) objects += ", ('p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "', 1, 2, 0)";
  exec_sql(db, objects);
  // The object ids are looked up by name, so the tags do not depend on the numbers SQLite hands
  // out. Two objects get a second tag below and so belong to more than one category.
  exec_sql(db,
      "INSERT INTO temp.metadata (object_id_ext, class, data) SELECT object_id, 'tag', 'abstraction' FROM "
      "temp.objects WHERE name IN ('abs1', 'midiabs', 'poly1')");
  exec_sql(db,
      "INSERT INTO temp.metadata (object_id_ext, class, data) SELECT object_id, 'tag', 'poly' FROM temp.objects "
      "WHERE name = 'poly1'");
  exec_sql(db,
      "INSERT INTO temp.metadata (object_id_ext, class, data) SELECT object_id, 'tag', 'midi' FROM temp.objects "
      "WHERE name = 'midiabs'");
}

// The temp qualifier matters: without it, a fixture table that was missing would make the
// statement drop the file database's own table of that name.
void drop_fixture_tables(t_object *db) {
  for (const char *t : {"metadata", "objects", "roles", "files"}) exec_sql(db, std::string("DROP TABLE temp.") + t);
}

class QueryListTest : public docs_test::DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    // The categories are filled once per process, by the first box. The fixture tables therefore
    // have to exist before that box is made, and are dropped straight after so that nothing else
    // reads them. Later tests get a new box over the same categories.
    if (querylist_categorycount() == 0) {
      t_object *db = querykind_database();
      ASSERT_TRUE(db);
      make_fixture_tables(db);
      first_ = make_box("querylist", "@patching_rect 0 0 300 400");
      drop_fixture_tables(db);
    } else {
      first_ = make_box("querylist", "@patching_rect 0 0 300 400");
    }
    ASSERT_TRUE(first_);
    ASSERT_EQ(querylist_categorycount(), 13);
  }
  // Sends the text as a single symbol argument. The marks it sets are shared, so it does not
  // matter which box receives it.
  void filter(t_object *box, const char *message, const char *text) {
    t_atom a;
    atom_setsym(&a, gensym(text));
    object_method_typed(box, gensym(message), 1, &a, nullptr);
  }
  // "category=item,item" for the categories with marked items.
  static std::string marked(bool kinds = false) {
    std::string out;
    for (long i = 0; i < querylist_categorycount(); i++) {
      t_querylist_category *c = querylist_category(i);
      if (!c->shown) continue;
      out += std::string(out.empty() ? "" : " ") + c->name->s_name;
      // Here n counts marked items and is not an index into the category's rows; the look-up skips
      // the unmarked ones.
      for (long n = 0; n < c->shown; n++) {
        t_objectinfo *e = querylist_getnthmarked(c, n);
        out += std::string(n ? "," : "=") + e->name->s_name + (kinds ? std::string(":") + e->dragrole->s_name : "");
      }
    }
    return out;
  }
  t_object *first_ = nullptr;
};

TEST_F(QueryListTest, EachCategoryTakesTheRowsOfItsQuery) {
  long n = 0;
  t_symbol **names = nullptr;
  object_method(first_, gensym("getcategories"), &n, &names);
  ASSERT_EQ(n, 13);
  std::string order;
  for (long i = 0; i < n; i++) order += std::string(i ? "|" : "") + names[i]->s_name;
  // The array of names is allocated for the caller, who frees it; the symbols are not freed.
  sysmem_freeptr(names);
  EXPECT_EQ(order,
            "objects|abstractions|dsp code generator|glimra code generator|glimra abstractions|zub abstractions|"
            "poly abstractions|pfft abstractions|clippings|patchers|pirl|midi|audio");
  // Clearing the marks first shows that the empty prefix after it really marks every row again.
  filter(first_, "perform_filter_contains", "zzz");
  EXPECT_EQ(marked(), "") << "no section shows";
  filter(first_, "perform_filter_startswith", "");
  // Capitals sort first, so Midi tool comes before cycle~. The drag role belongs to the entry
  // within its category: poly1 is a poly_patcher under poly abstractions and a patcher elsewhere.
  // The midi category goes by tag and not by name, so midiin is not in it.
  EXPECT_EQ(marked(true),
            "objects=Midi tool:object,cycle~:object,midiin:object,pirl.grid:object "
            "abstractions=abs1:patcher,midiabs:patcher,poly1:patcher poly abstractions=poly1:poly_patcher "
            "clippings=clip1:clipping "
            "patchers=abs1:patcher,midiabs:patcher,p00:patcher,p01:patcher,p02:patcher,p03:patcher,p04:patcher,"
            "p05:patcher,p06:patcher,p07:patcher,p08:patcher,p09:patcher,p10:patcher,poly1:patcher "
            "pirl=pirl.grid:object midi=midiabs:patcher audio=cycle~:object");
}

TEST_F(QueryListTest, TheLastFilterDecidesTheMarksCaseCounting) {
  // The cases run in sequence on the same marks, so a filter that added to the last one instead of
  // replacing it would fail here.
  const struct {
    const char *message, *text, *marked;
  } cases[] = {
      {"perform_filter_startswith", "mid", "objects=midiin abstractions=midiabs patchers=midiabs midi=midiabs"},
      {"perform_filter_contains", "idi",
       "objects=Midi tool,midiin abstractions=midiabs patchers=midiabs midi=midiabs"},
      {"perform_filter_startswith", "Mid", "objects=Midi tool"},
      {"perform_filter_contains", "1", "abstractions=abs1,poly1 poly abstractions=poly1 clippings=clip1 "
                                       "patchers=abs1,p01,p10,poly1"},
  };
  for (const auto &c : cases) {
    filter(first_, c.message, c.text);
    EXPECT_EQ(marked(), c.marked) << c.message << " " << c.text;
  }
  // Index 9 is patchers in the order checked by the test above. After the filter "1" its marked
  // rows are abs1, p01, p10 and poly1, so number 2 is p10 and number 4 is past the end, which
  // gives null.
  t_querylist_category *patchers = querylist_category(9);
  EXPECT_EQ(querylist_getnthmarked(patchers, 2)->name, gensym("p10")) << "unmarked rows are skipped";
  EXPECT_EQ(querylist_getnthmarked(patchers, 4), nullptr);
}

TEST_F(QueryListTest, TwoBoxesShareTheMarksAndSectionStates) {
  t_object *second = make_box("querylist", "@patching_rect 0 0 300 400");
  auto a = new_component<QueryListComponent>(first_);
  auto b = new_component<QueryListComponent>(second);
  ASSERT_TRUE(a && b);
  t_querylist_category *patchers = querylist_category(9);
  // The filter goes to the second box and the results are read through the first, which shows that
  // the marks are shared.
  filter(second, "perform_filter_startswith", "p");
  patchers->open = 1;
  // Setting the open field directly does not tell the list, so it has to be asked to rebuild its
  // rows.
  a->getListBox().updateContent();
  // Twelve is p00 to p10 plus poly1. The row count below is 11, the header and the first ten of
  // them.
  EXPECT_EQ(a->getModel().getSectionTitle(patchers), "patchers (12)");
  EXPECT_EQ(a->getListBox().sectionRowCount(patchers), 11) << "ten rows until it shows all";
  EXPECT_EQ(a->getListBox().getNumRows(), b->getListBox().getNumRows());
  juce::Image icon;
  juce::String name, description;
  // Item 11 is the last of the twelve. The model gives it out even though the list is not showing
  // it yet.
  a->getModel().getSectionItem(patchers, 11, icon, name, description);
  EXPECT_EQ(name, "poly1");
  docs_test::NoticeClient *client = docs_test::new_notice_client(first_);
  int row = -1;
  a->getListBox().sectionAndRowToRow(patchers, 1, row);
  a->getListBox().listBoxItemClicked(row, docs_test::mouse_event(&a->getListBox(), {100, 5}));
  a->getListBox().listBoxItemDoubleClicked(row, docs_test::mouse_event(&a->getListBox(), {100, 5}));
  // The click reports the selected name and the double-click adds the drag. Item 1 is p01 because
  // items count from 0 at p00.
  EXPECT_EQ(client->heard, (std::vector<std::string>{"selectedname p01", "fakedrag"}));
  docs_test::free_notice_client(client);
  // The open state is shared by all boxes and outlasts this test, so it is put back for the next
  // one.
  patchers->open = 0;
}

}  // namespace

// Categories made while the file database was still being scanned take what
// the scan added, after the rows they had, marked by the last filter.
TEST_F(QueryListTest, ACatchUpAfterTheScanAddsTheNewItemsToTheShownList) {
  t_object *db = querykind_database();
  ASSERT_TRUE(db);
  auto list = new_component<QueryListComponent>(first_);
  ASSERT_TRUE(list);
  // Nothing matches yet, but this filter is the one the catch-up must apply to the rows it adds.
  filter(first_, "perform_filter_startswith", "late");
  EXPECT_EQ(marked(), "");
  // The tables come back with the old rows as well as the new one, so the catch-up has to tell
  // them apart and add latecomer alone. It must run before the tables are dropped again.
  make_fixture_tables(db);
  exec_sql(db, "INSERT INTO temp.objects (name, file_id_ext, role_id_ext, flags) VALUES ('latecomer', 1, 1, 0)");
  querylist_catchup();
  drop_fixture_tables(db);
  EXPECT_EQ(marked(), "objects=latecomer");
  t_querylist_category *objects = querylist_category(0);
  objects->open = 1;
  list->getListBox().updateContent();
  EXPECT_EQ(list->getListBox().sectionRowCount(objects), 2) << "its header and the new row";
  filter(first_, "perform_filter_startswith", "");
  // The category had four rows, 0 to 3, so the new one is number 4, although by name it would come
  // before midiin. It stays there for the rest of the process, so the test that compares the full
  // lists has to run before this one.
  EXPECT_EQ(querylist_getnthmarked(objects, 4)->name, gensym("latecomer")) << "after the rows it had";
  objects->open = 0;
}
