// Abstraction files watched once per file: two object boxes using one
// abstraction share one manager, and a change of the file rebuilds both from
// the new version.
#include "objectbox_fixture.h"

#include <filesystem>
#include <fstream>

#include "../core/temp_folder.h"
#include "document_folder_fixture.h"
#include "core/objects/loader.h"
#include "core/files/path.h"
#include "patcher/patcher_editlock.h"
#include "patcher/patcher_filewatch.h"
#include "patcher/patcher_hierarchy.h"

using namespace objectbox_test;

namespace {

// An abstraction of n inlet boxes.
std::string abstraction(int n) {
  std::vector<std::string> boxes;
  // The box count marks which version of the file is loaded. Boxes sit 40 apart and are 30 wide,
  // so n = 3 puts them at x = 20, 60 and 100 with ids in-0 to in-2.
  for (int i = 0; i < n; i++)
    boxes.push_back("{\"box\":{\"qorclass\":\"inlet\",\"id\":\"in-" + std::to_string(i) +
                    "\",\"patching_rect\":[" + std::to_string(20 + 40 * i) + ",20,30,30]}}");
  return "{\"patcher\":" + patcher_json(boxes) + "}";
}

class ReloadTest : public DocumentFolderTest {
 protected:
  ReloadTest() : DocumentFolderTest("qor-reload-") {}
  // Gives null when the box is missing, holds nothing or holds something other than a patcher.
  // Call it again after a reload, since a pointer fetched earlier may belong to a patcher that has
  // been replaced.
  t_jpatcher *held_patcher(const char *id) {
    t_jbox *b = box(id);
    return b && b->b_firstin && ispatcher(b->b_firstin) ? (t_jpatcher *)b->b_firstin : nullptr;
  }

};

TEST_F(ReloadTest, TwoInstancesShareOneManagerAndBothReload) {
  write("twice_abs.qorpat", abstraction(1));
  write("twice_top.qorpat", "{\"patcher\":" + patcher_json({newobj("a", "twice_abs"), newobj("b", "twice_abs", 100)}) + "}");
  // Taken before anything is opened, so the later checks compare differences and managers left
  // from elsewhere do not matter.
  const t_qor_int before = filewatchermanager_count();
  ASSERT_NE(open("twice_top.qorpat"), nullptr);
  t_jpatcher *a = held_patcher("a"), *b = held_patcher("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->p_filename, gensym("twice_abs.qorpat"));
  EXPECT_EQ(a->p_path, path_);
  EXPECT_EQ(jpatcher_getnoedit(a), 1);  // an abstraction's contents are not edited
  ASSERT_NE(a->p_filewatcherclient, nullptr);
  // Kept across the reload, to show below that the same manager still serves both boxes.
  t_object *manager = filewatcherclient_getmanager(a->p_filewatcherclient);
  EXPECT_EQ(filewatcherclient_getmanager(b->p_filewatcherclient), manager);
  EXPECT_EQ(filewatcherclient_getkey(a->p_filewatcherclient), filewatchermanager_key(path_, "twice_abs.qorpat"));
  // The top-level patcher's own file has a manager of its own.
  EXPECT_EQ(filewatchermanager_count(), before + 2);
  EXPECT_EQ(jpatcher_getcount(a), 1);

  write("twice_abs.qorpat", abstraction(2));
  // Telling the manager directly makes the reload independent of when, or whether, the file system
  // reports the write.
  object_method(manager, gensym("filechanged"), "twice_abs.qorpat", (long)path_);
  a = held_patcher("a");
  b = held_patcher("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(jpatcher_getcount(a), 2);
  EXPECT_EQ(jpatcher_getcount(b), 2);
  EXPECT_EQ(filewatcherclient_getmanager(a->p_filewatcherclient), manager);
  EXPECT_EQ(filewatcherclient_getmanager(b->p_filewatcherclient), manager);
  // Three patchers are open on two files, so the count is still before + 2: reloading has neither
  // added a manager nor dropped one.
  EXPECT_EQ(filewatchermanager_count(), before + 2);

  // The manager goes with its last client.
  object_free(p_);
  // The pointer would otherwise still name the freed patcher.
  p_ = nullptr;
  EXPECT_EQ(filewatchermanager_count(), before);
  EXPECT_EQ(filewatchermanager_find(filewatchermanager_key(path_, "twice_abs.qorpat")), nullptr);
}

TEST_F(ReloadTest, DoPupdateReloadsEveryOpenInstance) {
  write("every_abs.qorpat", abstraction(1));
  write("every_top.qorpat", "{\"patcher\":" + patcher_json({newobj("a", "every_abs")}) + "}");
  ASSERT_NE(open("every_top.qorpat"), nullptr);
  ASSERT_NE(held_patcher("a"), nullptr);
  write("every_abs.qorpat", abstraction(3));
  // The update goes by file name alone, with no folder and no message to a manager.
  jpatcher_dopupdate(gensym("every_abs.qorpat"));
  ASSERT_NE(held_patcher("a"), nullptr);
  EXPECT_EQ(jpatcher_getcount(held_patcher("a")), 3);
  // One whose modification is allowed keeps its contents.
  object_method(held_patcher("a"), gensym("allowmod"));
  // The file now has one box and the open instance three, so a count still at 3 shows that the
  // update passed it by.
  write("every_abs.qorpat", abstraction(1));
  jpatcher_dopupdate(gensym("every_abs.qorpat"));
  EXPECT_EQ(jpatcher_getcount(held_patcher("a")), 3);
}

}  // namespace
