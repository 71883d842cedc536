// The query kinds over a fixture file database made by the sqlite3 program:
// every kind's rows against the program's answer to the same statement, the
// shared handle, look-ups by role name and the documents of drag targets.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/dbclient.h"
#include "docs/querykind.h"
#include "docs/querykind_statements.h"
#include "patcher/bpatcher.h"
#include "sqlite_cli.h"
#include "sqlite_fixture.h"
#include "patcher/jdrag.h"

namespace fs = std::filesystem;

namespace {

// "name|role" lines of an execute.
std::string execute_rows(t_querykind *kind, bool roles = true) {
  // The count starts at -1, so a kind that does not report would not look like one with no rows.
  // The kind allocates the arrays and the caller frees them; the symbols inside are not freed.
  // Leaving out the roles passes null, which the kind has to accept.
  long count = -1;
  t_symbol **names = nullptr, **rolenames = nullptr;
  object_method(kind, gensym("execute"), &count, &names, roles ? &rolenames : nullptr);
  std::string out;
  for (long i = 0; i < count; i++) out += std::string(names[i]->s_name) + (roles ? "|" + std::string(rolenames[i]->s_name) : "") + "\n";
  if (names) sysmem_freeptr(names);
  if (rolenames) sysmem_freeptr(rolenames);
  return out;
}

// Gives a raw result the same "name|role" lines as execute_rows, taking the name from column 0 and
// the role from column 1.
std::string result_rows(t_object *r) {
  std::string out;
  for (long i = 0; i < db_result_numrecords(r); i++)
    out += std::string(db_result_string(r, i, 0)) + "|" + db_result_string(r, i, 1) + "\n";
  return out;
}

// A format's text as db_query makes it, for the sqlite3 program.
std::string statement(const char *format, const char *role = nullptr) {
  // The format goes through snprintf even without a role, because a doubled percent sign becomes a
  // single one just by being formatted. An argument the format does not use is ignored. The buffer
  // has db_query's own size constant, so a statement longer than that would be cut.
  char text[DB_QUERY_CHARS];
  role ? snprintf(text, sizeof text, format, role) : snprintf(text, sizeof text, format, 0);
  return text;
}

class QueryKinds : public ::testing::Test {
 protected:
  // Runs once for the suite, so its tests share one file and have to undo what they change in it.
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("qor_querykind_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    file_ = (dir_ / "files.db3").string();
    // The echo runs when sqlite3 exits without an error, so the exact answer "made" shows that the
    // script went through and printed nothing else.
    std::string made = sqlitecli::run("sqlite3 -batch " + sqlitecli::shq(file_) + " < " +
                                      sqlitecli::shq(std::string(QOR_SQLITE_TEST_DIR) + "/querykind_fixture.sql") +
                                      " && echo made");
    ASSERT_EQ(made, "made\n");
    // Opened by path, as the file cache opens it; the kinds attach by name.
    ASSERT_EQ(db_open(gensym("__qor5db__"), file_.c_str(), &filedb_), 0);
  }
  static void TearDownTestSuite() {
    // The handle is closed before its folder is removed, so the file is not deleted while it is
    // still open.
    db_close(&filedb_);
    fs::remove_all(dir_);
  }
  // Each call has the separate sqlite3 program read the file from disk, which makes its answer
  // independent of the connection under test.
  static std::string cli(const std::string &sql) { return sqlitecli::rows(file_, sql); }
  static inline fs::path dir_;
  static inline std::string file_;
  static inline t_object *filedb_ = nullptr;
};

TEST_F(QueryKinds, EveryKindAnswersAsTheSqlite3ProgramInOrder) {
  // The list's order matters as well as its contents: the table below is matched to it by index,
  // so a kind that is added or moved has to change in both places.
  t_linklist *list = nullptr;
  querykind_init(&list);
  ASSERT_EQ(linklist_getsize(list), 10);
  struct Expect {
    const char *name, *label, *format;
  } kinds[] = {
      {"patcher", "Patchers", querykind_sql::k_generic},
      {"bpatchers", "Bpatchers", querykind_sql::k_bpatchers},
      {"abstractions", "Abstractions", querykind_sql::k_abstractions},
      {"pfft_abstractions", "pfft~ Abstractions", querykind_sql::k_pfft},
      {"poly_abstractions", "poly~ Abstractions", querykind_sql::k_poly},
      {"midi_abstractions", "MIDI Abstractions", querykind_sql::k_midi},
      {"zub_abstractions", "Audio Abstractions", querykind_sql::k_zub},
      {"vyx_abstractions", "Glimra Abstractions", querykind_sql::k_glimra},
      {"dsp_brov", "brov~ Patchers", querykind_sql::k_dspbrov},
      {"vyx_brov", "vyx.brov Patchers", querykind_sql::k_vyxbrov},
  };
  for (long i = 0; i < 10; i++) {
    auto *kind = (t_querykind *)linklist_getindex(list, i);
    SCOPED_TRACE(kinds[i].name);
    EXPECT_TRUE(querykind_findbyname(kind, gensym(kinds[i].name)));
    t_symbol *label = nullptr;
    object_method(kind, gensym("getlabel"), &label);
    EXPECT_EQ(label, gensym(kinds[i].label));
    std::string rows = execute_rows(kind);
    EXPECT_NE(rows, "");  // the fixture has rows for every kind
    // The role is passed for each format but has an effect just where the format has a place for
    // it. For the generic statement it must be "patcher", the name of that kind.
    EXPECT_EQ(rows, cli(statement(kinds[i].format, "patcher")));
  }
  // Invalid files without flag 2, flags of 8 and more, and repeats are left out.
  EXPECT_EQ(execute_rows((t_querykind *)linklist_getindex(list, 1)), "Beta|patcher\nalpha|patcher\n");
  EXPECT_EQ(execute_rows((t_querykind *)linklist_getindex(list, 0), false), "Beta\nalpha\ngen1\ngen2\no'brien\n");
  object_free(list);
}

TEST_F(QueryKinds, SpareKindsMatchNamesEndingInTildeOrStartingWithPirl) {
  // These two kinds are not among the ten of the standard list, so the test makes and frees them
  // itself. The literal rows pin down what the fixture holds, and the comparison with the program
  // checks the statement.
  t_querykind *audio = querykind_new(gensym("audio"), gensym("Audio"), querykind_audio, nullptr);
  t_querykind *pirl = querykind_new(gensym("pirl"), gensym("Pirl"), querykind_pirl, nullptr);
  EXPECT_EQ(execute_rows(audio), "apply~|object\ncycle~|object\n");
  EXPECT_EQ(execute_rows(audio), cli(statement(querykind_sql::k_audio)));
  EXPECT_EQ(execute_rows(pirl), "pirl.grid|object\n");
  EXPECT_EQ(execute_rows(pirl), cli(statement(querykind_sql::k_pirl)));
  object_free(audio);
  object_free(pirl);
}

TEST_F(QueryKinds, TwoStandardListsShareOneHandle) {
  t_linklist *a = nullptr, *b = nullptr;
  querykind_init(&a);
  // The handle is fetched between the two calls, so that the second querykind_init is shown to
  // reuse it and not open another.
  t_object *db = querykind_database();
  querykind_init(&b);
  EXPECT_EQ(querykind_database(), db);
  ASSERT_EQ(linklist_getsize(b), 10);
  // The handle is shared but the kinds are not: each list has its own, so freeing one list cannot
  // take kinds away from the other.
  for (long i = 0; i < 10; i++) EXPECT_NE(linklist_getindex(a, i), linklist_getindex(b, i));
  // The module's handle reads the connection the path opened.
  ASSERT_EQ(db_query(filedb_, nullptr, "INSERT INTO objects VALUES (99, 1, 'added', 2, 0)"), 0);
  t_object *r = nullptr;
  ASSERT_EQ(db_query(db, &r, "SELECT name FROM objects WHERE object_id = 99"), 0);
  EXPECT_STREQ(db_result_string(r, 0, 0), "added");
  object_free(r);
  // Later tests compare with this same file, so the added row has to go again.
  db_query(filedb_, nullptr, "DELETE FROM objects WHERE object_id = 99");
  object_free(a);
  object_free(b);
}

// Selecting from a table that does not exist makes db_query fail, which gives a kind whose query
// returns an error and not an empty result.
t_qor_err failing(t_querykind *, t_object **result) { return db_query(querykind_database(), result, "SELECT * FROM nowhere"); }

TEST_F(QueryKinds, KindsWithoutRowsOrWithErrorsReportNothingAndAllocateNothing) {
  t_querykind *none = querykind_new(gensym("no_such_role"), gensym("None"), querykind_generic, nullptr);
  t_querykind *broken = querykind_new(gensym("broken"), gensym("Broken"), failing, nullptr);
  // An empty result and a failed query must look alike to the caller: the count is written as 0
  // and both arrays stay null, so there is nothing to free.
  for (t_querykind *kind : {none, broken}) {
    long count = -1;
    t_symbol **names = nullptr, **roles = nullptr;
    object_method(kind, gensym("execute"), &count, &names, &roles);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(roles, nullptr);
    object_free(kind);
  }
}

TEST_F(QueryKinds, RoleNamesLookUpStandardKindsAndAreQuotedInTheGenericStatement) {
  // With lookup set, a role that names a standard kind runs that kind's own statement, and another
  // name falls back to the generic one, as "object" does. Without it the generic statement is used
  // at once. Apostrophes in a role stay part of its text: "it's" finds its row, and the last case
  // matches no role and still returns 0.
  struct Case {
    const char *role;
    long lookup;
    const char *rows;
  } cases[] = {
      {"bpatchers", 1, "Beta|patcher\nalpha|patcher\n"},
      {"bpatchers", 0, ""},  // the generic statement: no role of that name
      {"object", 1, "apply~|object\ncycle~|object\npirl.grid|object\n"},
      {"it's", 1, "quoted|it's\n"},
      {"x') OR 1=1 OR ('", 1, ""},
  };
  for (const Case &c : cases) {
    t_object *r = nullptr;
    EXPECT_EQ(querykind_dogeneric(&r, c.role, c.lookup), 0) << c.role;
    EXPECT_EQ(result_rows(r), c.rows) << c.role;
    // A result may be absent, so it is freed just when there is one.
    if (r) object_free(r);
  }
}

// Drag targets that answer "getfilesquery" with their own query items.
struct t_target {
  // The object header has to come first, since a t_target pointer is cast to t_object. The items
  // belong to the test, and the vector has to live for as long as the target is asked.
  t_object ob;
  std::vector<std::pair<const char *, const char *>> *items;
};
t_class *s_target_class = nullptr;

// Builds a fresh list for each inquiry and keeps no pointer to it, so the asker owns it. The items
// are plain sysmem blocks and not objects, and the list is flagged with QOR_HOLD_MEMORY before the
// first one goes in.
void target_getfilesquery(t_target *x, t_linklist **out) {
  *out = linklist_new();
  linklist_flags(*out, QOR_HOLD_MEMORY);
  for (auto &[name, action] : *x->items) {
    auto *item = (t_jdrag_queryitem *)sysmem_newptr(sizeof(t_jdrag_queryitem));
    item->name = gensym(name);
    item->action = gensym(action);
    linklist_append(*out, item);
  }
}

// The class is made and registered on the first call and reused after that. The items are set
// after allocation because the class has no constructor to pass them to.
t_target *make_target(std::vector<std::pair<const char *, const char *>> *items) {
  if (!s_target_class) {
    s_target_class = class_new("qk_target", nullptr, nullptr, sizeof(t_target), nullptr, A_CANT, 0);
    class_addmethod(s_target_class, QOR_METHOD(target_getfilesquery), "getfilesquery", A_CANT, 0);
    class_register(gensym("nobox"), s_target_class);
  }
  auto *x = (t_target *)object_alloc(s_target_class);
  x->items = items;
  return x;
}

std::string drag_files(t_object *target, long *count_out = nullptr) {
  // No real count is -7, so finding it afterwards means that the target was not asked successfully
  // and nothing was written. The function then returns early, before the marker pointers could be
  // read or freed. The call itself returns 0 in that case too.
  long count = -7;
  t_symbol **names = (t_symbol **)1, **actions = (t_symbol **)1;  // untouched unless the target answers
  EXPECT_EQ(querykind_getdragfiles(target, nullptr, &count, &names, &actions), 0);
  if (count_out) *count_out = count;
  if (count == -7) return "<untouched>";
  std::string out;
  for (long i = 0; i < count; i++) out += std::string(names[i]->s_name) + ">" + actions[i]->s_name + "\n";
  if (count == 0) EXPECT_TRUE(names == nullptr && actions == nullptr);
  if (names) sysmem_freeptr(names);
  if (actions) sysmem_freeptr(actions);
  return out;
}

TEST_F(QueryKinds, DragTargetsGetTheRowsOfTheirItemsInItemOrder) {
  // An empty item list is an answer and gives a count of 0, unlike the plain object below, which
  // does not answer and leaves the count alone. With two items, each row carries the action of the
  // item that found it: Beta gets load, the object rows get open.
  std::vector<std::pair<const char *, const char *>> none, one = {{"bpatchers", "replace"}},
                                                          two = {{"pfft_abstractions", "load"}, {"object", "open"}};
  long count = -1;
  t_target *a = make_target(&none), *b = make_target(&one), *c = make_target(&two);
  EXPECT_EQ(drag_files((t_object *)a, &count), "");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(drag_files((t_object *)b), "Beta>replace\nalpha>replace\n");
  EXPECT_EQ(drag_files((t_object *)c), "Beta>load\napply~>open\ncycle~>open\npirl.grid>open\n");
  t_object *plain = (t_object *)linklist_new();  // answers neither inquiry
  EXPECT_EQ(drag_files(plain), "<untouched>");
  for (t_object *o : {(t_object *)a, (t_object *)b, (t_object *)c, plain}) object_free(o);
}

// A target answering with the bpatcher class's own "getfilesquery".
TEST_F(QueryKinds, ABpatchersQueryItemListsTheBpatcherKindWithReplace) {
  // The class has to be registered before it can be found by name on the next line.
  jbpatcher_initclass();
  method query = class_method(class_findbyname(gensym("box"), gensym("bpatcher")), gensym("getfilesquery"));
  ASSERT_NE(query, nullptr);
  // Lends the bpatcher's method to a bare class, so no box or patcher is needed. The instance is
  // just a t_object in size, so this holds as long as that method reads no further field of its
  // object.
  t_class *c = class_new("qk_bpatcher_target", nullptr, nullptr, sizeof(t_object), nullptr, A_CANT, 0);
  class_addmethod(c, query, "getfilesquery", A_CANT, 0);
  class_register(gensym("nobox"), c);
  t_object *target = (t_object *)object_alloc(c);
  EXPECT_EQ(drag_files(target), "Beta>replace\nalpha>replace\n");
  object_free(target);
}

}  // namespace
