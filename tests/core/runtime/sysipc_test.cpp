// Named semaphores and shared memory: replacing, opening, read-only
// mapping, and modes of our user alone.
#include <fcntl.h>
#include <semaphore.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "core/runtime/sysipc.h"
#include "kernel_fixture.h"

namespace {

// The process id keeps test runs at the same time from sharing a name. The leading slash is the
// form POSIX asks for; the path checks strip it with substr(1).
std::string unique_name(const char *what) { return std::string("/qortest-") + what + "-" + std::to_string(getpid()); }

// Gives 0 when the file can't be read, so a missing object fails the comparison with 0600 instead
// of passing unnoticed.
mode_t mode_of(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(SysSem, CreateReplacesAnExistingSemaphoreAndIsOurs) {
  std::string name = unique_name("sem");
  t_syssem a = nullptr, b = nullptr, opened = nullptr;
  ASSERT_EQ(syssem_create(&a, name.c_str(), 0, 1), 0);
  // On Linux a named semaphore appears as a file under /dev/shm with "sem." before its name, which
  // lets the test read its mode.
  EXPECT_EQ(mode_of("/dev/shm/sem." + name.substr(1)), 0600u);
  ASSERT_EQ(syssem_create(&b, name.c_str(), 0, 0), 0);
  // The old one keeps its own count; the name now gives the new one.
  EXPECT_EQ(syssem_trywait(a), 0);
  ASSERT_EQ(syssem_open(&opened, name.c_str(), 0), 0);
  // The name leads to b, whose count is 0, so the try fails.
  EXPECT_EQ(syssem_trywait(opened), -1);
  // The wait on opened can end only if a post through b reaches it, which shows that both handles
  // share one semaphore.
  std::thread poster([&] { syssem_post(b); });
  EXPECT_EQ(syssem_wait(opened), 0);
  poster.join();
  EXPECT_EQ(syssem_close(a), 0);
  EXPECT_EQ(syssem_close(b), 0);
  EXPECT_EQ(syssem_close(opened), 0);
  EXPECT_EQ(syssem_close(nullptr), 0);
  EXPECT_EQ(syssem_post(nullptr), -1);
  sem_unlink(name.c_str());
  // Starts as a non-null value so that the check below proves the failed open wrote null.
  t_syssem none = (t_syssem)1;
  EXPECT_EQ(syssem_open(&none, name.c_str(), 0), -1);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(syssem_create(nullptr, name.c_str(), 0, 0), -1);
}

TEST(SysShmem, SegmentsAreMappedWholeReadOnlyOnAskAndOurs) {
  std::string name = unique_name("shm");
  t_sysshmem made = nullptr, opened = nullptr, readonly = nullptr;
  ASSERT_EQ(sysshmem_alloc(&made, name.c_str(), 1000, 0), 0);
  EXPECT_EQ(mode_of("/dev/shm/" + name.substr(1)), 0600u);
  // The size reported is the one asked for, not one rounded up to whole pages.
  EXPECT_EQ(sysshmem_getsize(made), 1000);
  memcpy(sysshmem_getptr(made), "kernel bytes", 12);
  // The second mapping must show the bytes written through the first, so both name the same
  // memory.
  ASSERT_EQ(sysshmem_open(&opened, name.c_str(), 0), 0);
  EXPECT_EQ(memcmp(sysshmem_getptr(opened), "kernel bytes", 12), 0);
  ASSERT_EQ(sysshmem_open(&readonly, name.c_str(), SYSSHMEM_READONLY), 0);
  EXPECT_EQ(memcmp(sysshmem_getptr(readonly), "kernel bytes", 12), 0);
  EXPECT_EQ(sysshmem_close(readonly), 0);
  EXPECT_EQ(sysshmem_close(opened), 0);
  EXPECT_EQ(sysshmem_close(made), 0);
  EXPECT_EQ(sysshmem_close(nullptr), -1);
  EXPECT_EQ(sysshmem_getsize(nullptr), 0);
  EXPECT_EQ(sysshmem_getptr(nullptr), nullptr);
  shm_unlink(name.c_str());
  // Non-null at first, so the failed call with size 0 must clear it itself.
  t_sysshmem missing = (t_sysshmem)1;
  EXPECT_EQ(sysshmem_alloc(&missing, name.c_str(), 0, 0), -1);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(sysshmem_alloc(&missing, nullptr, 10, 0), -1);
}

}  // namespace
