// File watchers: the one-second collapse of change notices on a scheduler of
// the test's own, and real changes on disk seen through the system.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/files/filewatch.h"
#include "core/files/filewatch_private.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/console_capture.h"
#include "kernel_fixture.h"
#include "core/path_fixture.h"
#include "core/runtime/console_ring.h"

namespace {

// The t_object comes first, so the same pointer serves as the object given to filewatcher_new and
// as the record that owner_filechanged fills. The tests read calls for how often the owner was
// told, and name and path for the last notice.
struct t_owner {
  t_object ob;
  int calls;
  char name[QOR_PATH_CHARS];
  long path;
};

// Copies the name into the owner instead of keeping the pointer, so a test can read it after the
// call has returned; snprintf cuts it to the array and terminates it.
void owner_filechanged(t_owner *x, const char *name, long path) {
  x->calls++;
  snprintf(x->name, sizeof x->name, "%s", name);
  x->path = path;
}

// The static initialiser registers the class on the first call and later tests reuse it, since a
// class name should be registered only once per process.
t_class *owner_class() {
  static t_class *c = [] {
    t_class *k = class_new("filewatchtest_owner", nullptr, nullptr, sizeof(t_owner), nullptr, 0);
    class_addmethod(k, reinterpret_cast<method>(owner_filechanged), "filechanged", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

using console_capture::console_texts;

class FileWatch : public PathTempTree {
 protected:
  void SetUp() override {
    PathTempTree::SetUp();
    sched_ = scheduler_new();
    // Not 0: a scheduler at 0 takes the global scheduler's time, which
    // earlier tests leave wherever they moved it.
    scheduler_settime(sched_, 1.0);
    // Must come before a test starts a watcher, so that the delayed calls land on this scheduler
    // and move only with run_to.
    qor_filewatch::set_scheduler(sched_);
    owner_ = static_cast<t_owner *>(object_alloc(owner_class()));
    owner_->calls = 0;
    console_texts();
  }
  void TearDown() override {
    // Watchers go first, while their owner and the scheduler still exist. The scheduler is then
    // detached before it is freed, so the watcher code is not left with a dangling pointer.
    for (t_filewatcher *w : watchers_) filewatcher_free(w);
    qor_filewatch::set_scheduler(nullptr);
    object_free(owner_);
    scheduler_free(sched_);
    console_texts();
    PathTempTree::TearDown();
  }
  // TearDown frees what is created here, so a test must not free the result itself.
  t_filewatcher *watch(short path, const char *name) {
    t_filewatcher *w = filewatcher_new(&owner_->ob, path, name);
    watchers_.push_back(w);
    return w;
  }
  // Moves the test scheduler to a time and runs what is due.
  void run_to(double ms) { scheduler_run(sched_, ms); }

  t_scheduler *sched_ = nullptr;
  t_owner *owner_ = nullptr;
  std::vector<t_filewatcher *> watchers_;
};

TEST_F(FileWatch, ABurstOfNoticesGivesOneCallASecondAfterTheLast) {
  t_filewatcher *w = watch(root_id_, "");
  filewatcher_start(w);
  ASSERT_TRUE(filewatcher_getstarted(w));
  // Each notice restarts the one-second wait: the last comes at 600, so the call is due at 600 +
  // 1000 = 1600. A wait counted from the first notice would end at 1000 and fail the check at
  // 1599.
  for (double t : {0.0, 300.0, 600.0}) {
    run_to(t);
    qor_filewatch::notify(w);
  }
  run_to(1599.0);
  EXPECT_EQ(owner_->calls, 0);
  run_to(1600.0);
  EXPECT_EQ(owner_->calls, 1);
  EXPECT_STREQ(owner_->name, "");
  EXPECT_EQ(owner_->path, root_id_);
  run_to(5000.0);
  EXPECT_EQ(owner_->calls, 1);
  // A stopped watcher drops its pending update and hears nothing more.
  qor_filewatch::notify(w);
  filewatcher_stop(w);
  EXPECT_FALSE(filewatcher_getstarted(w));
  qor_filewatch::notify(w);
  // The notice given at 5000 would have been due at 6000, so running to 9000 shows that the stop
  // cancelled it.
  run_to(9000.0);
  EXPECT_EQ(owner_->calls, 1);
}

TEST_F(FileWatch, AWatcherIsAnObjectWithMessagesAndAttributes) {
  put("song.txt", "a");
  // The date is above 2147483647, so a value squeezed through a signed 32-bit integer on its way
  // to the attribute would show up as negative.
  ASSERT_EQ(path_setfilemoddate("song.txt", root_id_, 3000000000u), 0);
  t_filewatcher *w = watch(root_id_, "song.txt");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("filewatcher")), object_class(w));
  EXPECT_EQ(object_attr_getlong(w, gensym("path")), root_id_);
  EXPECT_EQ(object_attr_getlong(w, gensym("started")), 0);
  object_method(w, gensym("start"));
  EXPECT_EQ(object_attr_getlong(w, gensym("started")), 1);
  EXPECT_EQ((t_qor_uint)object_attr_getlong(w, gensym("moddate")), 3000000000u);
  // Neither state nor folder is the user's to set.
  EXPECT_EQ(object_attr_usercanset(w, gensym("started")), 0);
  EXPECT_EQ(object_attr_usercanset(w, gensym("path")), 0);
  EXPECT_NE(object_attr_usercanset(w, gensym("moddate")), 0);
  object_method(w, gensym("stop"));
  EXPECT_FALSE(filewatcher_getstarted(w));
}

TEST_F(FileWatch, AFileReportsOnlyWhenItsDateMovesForward) {
  put("song.txt", "a");
  ASSERT_EQ(path_setfilemoddate("song.txt", root_id_, 3000000000u), 0);
  t_filewatcher *w = watch(root_id_, "song.txt");
  filewatcher_start(w);
  // Starting records the file's current date as the baseline. The notice that follows finds the
  // same date, so its update runs at 2000 without calling the owner.
  EXPECT_EQ(filewatcher_getmoddate(w), 3000000000u);
  qor_filewatch::notify(w);
  run_to(2000.0);
  EXPECT_EQ(owner_->calls, 0);
  ASSERT_EQ(path_setfilemoddate("song.txt", root_id_, 3000000005u), 0);
  qor_filewatch::notify(w);
  run_to(4000.0);
  EXPECT_EQ(owner_->calls, 1);
  EXPECT_STREQ(owner_->name, "song.txt");
  // The stored date moves on with the report, so a further notice is compared with 3000000005 and
  // not with the date at start.
  EXPECT_EQ(filewatcher_getmoddate(w), 3000000005u);
}

TEST_F(FileWatch, NamesOfSubfoldersAndOfMissingFiles) {
  dir("sub");
  t_filewatcher *sub = watch(root_id_, "sub");
  // A name that is a folder is resolved at creation: the watcher takes the subfolder's own path id
  // and an empty name, the same form as watching a whole folder.
  EXPECT_EQ(filewatcher_getpath(sub), id_of(at("sub")));
  EXPECT_STREQ(filewatcher_getname(sub), "");

  t_filewatcher *missing = watch(root_id_, "nothing.txt");
  filewatcher_start(missing);
  EXPECT_FALSE(filewatcher_getstarted(missing));
  std::vector<std::string> lines = console_texts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "filewatcher_start: file [Root:" + at("nothing.txt") + "] doesn't appear to exist");
  // A failed start leaves the watcher stopped, so this notice is dropped just like one after
  // filewatcher_stop.
  qor_filewatch::notify(missing);
  run_to(2000.0);
  EXPECT_EQ(owner_->calls, 0);

  // A collective's path id is never watched.
  t_filewatcher *coll = watch(3, "x");
  filewatcher_start(coll);
  EXPECT_FALSE(filewatcher_getstarted(coll));
}

TEST_F(FileWatch, ChangesOnDiskReachTheOwner) {
  t_filewatcher *w = watch(root_id_, "");
  filewatcher_start(w);
  put("new.txt", "x");
  // The notice arrives from the system's thread at its own pace; wait for it
  // (bounded), running the scheduler far ahead each time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Scheduler time is separate from the wall clock. Steps of 10000 exceed the one-second wait, so
  // a notice that arrived before a step is delivered within it.
  double t = 0.0;
  while (owner_->calls == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    t += 10000.0;
    run_to(t);
  }
  // At least one, not exactly one: the system may send several notices for one new file, and those
  // falling into different steps are not collapsed.
  EXPECT_GE(owner_->calls, 1);
  EXPECT_EQ(owner_->path, root_id_);
}

}  // namespace
