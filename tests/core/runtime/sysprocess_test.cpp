// Processes: our own id and path, launching with one document argument,
// reaping, and watchers that call back once or never.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysprocess.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"
#include "core/temp_folder.h"

namespace {

// A program that writes its arguments, one a line, then waits for a file.
std::string write_program(const std::string &dir) {
  std::string path = dir + "/args.sh";
  std::ofstream f(path);
  // Each argument is appended as a line of its own, so a split argument shows as extra lines. The
  // loop keeps the process alive until the test creates "go" in dir.
  f << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" << dir
    << "/args.txt\"; done\nwhile [ ! -e \"" << dir << "/go\" ]; do sleep 0.01; done\n";
  // Closed before any launch: the text has to be written out, and Linux refuses to execute a file
  // that is open for writing.
  f.close();
  chmod(path.c_str(), 0755);
  return path;
}

// Polls every 5 ms and answers false once the limit has passed. The condition is tested before the
// clock, so it is tried at least once.
bool wait_for(const std::function<bool()> &done, int ms = 5000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void touch(const std::string &path) { std::ofstream(path) << ""; }

TEST(SysProcess, OurOwnIdAndProgramPath) {
  t_qor_int self = sysprocess_getcurrentid();
  EXPECT_EQ(self, (t_qor_int)getpid());
  char *path = nullptr;
  ASSERT_EQ(sysprocess_getpath(self, &path), 0);
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  // readlink adds no terminator, hence the spare byte above; a failed call leaves an empty string.
  exe[n > 0 ? n : 0] = 0;
  EXPECT_STREQ(path, exe);
  EXPECT_EQ(sysprocess_getid(path), self);
  // The path was allocated for the caller, who has to free it.
  sysmem_freeptr(path);
  EXPECT_EQ(sysprocess_getpath(self, nullptr), -1);
  EXPECT_EQ(sysprocess_getpath(999999999, &path), -1);
  EXPECT_EQ(sysprocess_getid("/no/such/program"), 0);
  EXPECT_EQ(sysprocess_isrunning(self), 1);
  // Not supported here: a running process is not reported as brought forward.
  EXPECT_EQ(sysprocess_activate(self), -1);
  EXPECT_EQ(sysprocess_activate(999999999), -1);
}

TEST(SysProcess, ADocumentWithSemicolonsAndBlanksIsOneArgumentAndTheEndedChildIsReaped) {
  std::string dir = make_temp_folder("qorproc-");
  ASSERT_FALSE(dir.empty());
  std::string program = write_program(dir);
  // A shell would split this at the semicolon and expand the rest; it must arrive unchanged as one
  // argument.
  const char *document = "a; rm -rf x  $(echo) `b`";
  t_qor_int pid = sysprocess_launch(program.c_str(), document);
  ASSERT_GT(pid, 0);
  // The child is surely alive here, as "go" does not exist yet.
  EXPECT_EQ(sysprocess_isrunning(pid), 1);
  ASSERT_TRUE(wait_for([&] { return access((dir + "/args.txt").c_str(), F_OK) == 0; }));
  touch(dir + "/go");
  // Ended, it is no zombie still counted as running.
  EXPECT_TRUE(wait_for([&] { return sysprocess_isrunning(pid) == 0; }));
  std::ifstream f(dir + "/args.txt");
  // Read only after the child has ended, so the file is complete.
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, std::string(document) + "\n");
  // No search path and no shell: a bare name or a folder does not launch.
  EXPECT_EQ(sysprocess_launch("sh", "x"), 0);
  EXPECT_EQ(sysprocess_launch(dir.c_str(), "x"), 0);
  EXPECT_EQ(sysprocess_launch(nullptr, "x"), 0);
  remove_folder(dir);
}

std::atomic<int> g_calls{0};
void *count_call(void *arg) {
  g_calls++;
  return nullptr;
}

TEST(SysProcessWatcher, FiresOnceWhenItsProcessEndsAndNeverWhenFreedFirst) {
  std::string dir = make_temp_folder("qorproc-");
  ASSERT_FALSE(dir.empty());
  std::string program = write_program(dir);
  g_calls = 0;
  t_qor_int watched = sysprocess_launch(program.c_str(), "");
  t_qor_int unwatched = sysprocess_launch(program.c_str(), "");
  ASSERT_TRUE(watched > 0 && unwatched > 0);
  t_sysprocesswatcher *w = sysprocesswatcher_new(watched, QOR_METHOD(count_call), nullptr);
  t_sysprocesswatcher *early = sysprocesswatcher_new(unwatched, QOR_METHOD(count_call), nullptr);
  ASSERT_TRUE(w && early);
  EXPECT_EQ(object_attr_getlong(w, gensym("pid")), watched);
  // Freed while its process still waits for "go", so the end of that process comes after the
  // watcher is gone.
  object_free(early);
  // Both children share the folder, so this one file ends both.
  touch(dir + "/go");
  EXPECT_TRUE(wait_for([] { return g_calls.load() >= 1; }));
  EXPECT_TRUE(wait_for([&] { return sysprocess_isrunning(unwatched) == 0; }));
  // Leaves time for a wrong second call, from either watcher, to arrive before the exact count is
  // checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(g_calls.load(), 1);
  object_free(w);
  remove_folder(dir);
}

}  // namespace
