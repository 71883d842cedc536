// See-also entries over rows of the file database: their kind by role
// (vignette before tutorial, else an object), names with quotes, and the
// title of a vignette document found on the search path.
#include <string>
#include <vector>

#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/dbclient.h"
#include "docs/querykind.h"
#include "docs/refbar.h"
#include "core/path_fixture.h"
#include "sqlite_fixture.h"

namespace {

// Checks the role and title that objectinfo_getseealsos gives seven names, using rows put into the
// database that querykind_database returns. The rows go in through run, which passes its text as a
// "%s" argument so that a percent sign in it is not read as a format, and which frees any result
// set. The search path and slow-search setting are changed just around the lookup. The expected
// answers stand in the same order as the names.
void run(t_object *db, const char *statement) {
  t_object *result = nullptr;
  EXPECT_EQ(db_query(db, &result, "%s", statement), 0) << statement;
  if (result) object_free(result);
}

// Temporary tables in the file database the process shares (they hide its
// own while they last, and its file may be gone or read-only).
void add_fixture_rows(t_object *db) {
  const char *statements[] = {
      "CREATE TEMP TABLE roles (role_id INTEGER PRIMARY KEY NOT NULL, rolename VARCHAR(256))",
      "CREATE TEMP TABLE objects (object_id INTEGER PRIMARY KEY NOT NULL, file_id_ext INTEGER, "
      "name VARCHAR(256), role_id_ext INTEGER, flags INTEGER)",
      "INSERT INTO roles (rolename) VALUES ('vignette'), ('tutorial')",
      "INSERT INTO objects (file_id_ext, name, role_id_ext, flags) SELECT 1, 'sliders', role_id, 0 FROM roles "
      "WHERE rolename = 'vignette'",
      "INSERT INTO objects (file_id_ext, name, role_id_ext, flags) SELECT 1, 'both', role_id, 0 FROM roles "
      "WHERE rolename IN ('vignette', 'tutorial')",
      "INSERT INTO objects (file_id_ext, name, role_id_ext, flags) SELECT 1, 'basics', role_id, 0 FROM roles "
      "WHERE rolename = 'tutorial'",
      "INSERT INTO objects (file_id_ext, name, role_id_ext, flags) SELECT 1, 'it''s here', role_id, 0 FROM roles "
      "WHERE rolename = 'vignette'",
  };
  // Order matters: the objects rows take their role_id from roles, so that table must be filled
  // first. The name 'both' matches two roles and so gets two rows, which is how vignette winning
  // over tutorial is tested.
  for (const char *s : statements) run(db, s);
}

TEST(RefbarSeeAlsoRows, KindsFromTheFileDatabaseAndAVignetteTitle) {
  t_object *db = querykind_database();
  ASSERT_TRUE(db);
  add_fixture_rows(db);
  short id = 0;
  char file[QOR_FILENAME_CHARS];
  ASSERT_EQ(path_frompathname(QOR_REFBAR_FIXTURE_DIR, &id, file, sizeof file), 0);
  SwappedPathLists lists;
  lists.swap_in(id, id);
  const short slow = locatefile_getslowsearch();
  locatefile_setslowsearch(1);
  // "metro" has no row and must come back as an object. "x' OR '1'='1" would match other rows if
  // it were pasted into the SQL, so it must come back as an object too. "timing_chapter" has no
  // row either, yet is expected to be a tutorial with a title.
  const char *names[] = {"sliders", "both", "basics", "metro", "it's here", "x' OR '1'='1", "timing_chapter"};
  t_dictionary *seealsos = dictionary_new();
  for (const char *n : names) dictionary_appenddictionary(seealsos, gensym(n), (t_object *)dictionary_new());
  t_qor_int count = 0;
  t_objectinfo *array = nullptr;
  objectinfo_getseealsos(seealsos, &count, &array);
  // Put back before the first check on the answer, because a failing ASSERT returns from the test
  // at once and would leave later tests with the changed search state.
  locatefile_setslowsearch(slow);
  lists.restore();
  ASSERT_EQ(count, 7);
  const struct {
    const char *kind, *digest;
  } want[] = {{"vignette", "Slider Basics"}, {"vignette", nullptr}, {"tutorial", nullptr}, {"object", nullptr},
              {"vignette", nullptr},         {"object", nullptr},   {"tutorial", "Timing and Scheduling"}};
  for (t_qor_int i = 0; i < count; i++) {
    EXPECT_EQ(array[i].dragrole, gensym(want[i].kind)) << names[i];
    // A null digest in the table demands a null digest in the entry, so an unexpected title fails
    // as well as a wrong one.
    EXPECT_EQ(array[i].digest, want[i].digest ? gensym(want[i].digest) : nullptr) << names[i];
  }
  sysmem_freeptr(array);
  object_free(seealsos);
  // The temp. prefix limits the drop to the temporary tables, so tables of the same name in the
  // database itself are not touched.
  run(db, "DROP TABLE temp.objects");
  run(db, "DROP TABLE temp.roles");
}

}  // namespace
