// Named semaphores and shared memory over POSIX sem_open and shm_open.
#include "core/runtime/sysipc.h"

#include <fcntl.h>
#include <semaphore.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/runtime/sysmem.h"

namespace {

// Wraps POSIX named semaphores and shared memory in handles with a two-valued result, QOR_ERR_NONE
// or QOR_ERR_GENERIC. The creating calls unlink the name first and then create it exclusively,
// while the opening calls attach to what exists. A shared segment is described by a heap record
// with its size, mapping and descriptor, which lives from sysshmem_alloc to sysshmem_close.
// Closing gives up this process's hold but leaves the name in the system.
constexpr mode_t kMode = 0600;

}  // namespace

t_qor_err syssem_create(t_syssem *sem, const char *name, t_qor_int flags, t_qor_int value) {
  if (!sem) return QOR_ERR_GENERIC;
  *sem = nullptr;
  if (!name || value < 0) return QOR_ERR_GENERIC;
  // With a leftover name O_EXCL would fail; a process that still has the old semaphore open keeps
  // using that one.
  sem_unlink(name);
  sem_t *s = sem_open(name, O_CREAT | O_EXCL, kMode, (unsigned)value);
  if (s == SEM_FAILED) return QOR_ERR_GENERIC;
  *sem = s;
  return QOR_ERR_NONE;
}

t_qor_err syssem_open(t_syssem *sem, const char *name, t_qor_int flags) {
  if (!sem) return QOR_ERR_GENERIC;
  *sem = nullptr;
  if (!name) return QOR_ERR_GENERIC;
  sem_t *s = sem_open(name, 0);
  if (s == SEM_FAILED) return QOR_ERR_GENERIC;
  *sem = s;
  return QOR_ERR_NONE;
}

t_qor_err syssem_post(t_syssem sem) { return sem && sem_post((sem_t *)sem) == 0 ? QOR_ERR_NONE : QOR_ERR_GENERIC; }
// Blocks until the count can be lowered; a signal that interrupts sem_wait also comes back as
// QOR_ERR_GENERIC.
t_qor_err syssem_wait(t_syssem sem) { return sem && sem_wait((sem_t *)sem) == 0 ? QOR_ERR_NONE : QOR_ERR_GENERIC; }
// A count of zero gives the same QOR_ERR_GENERIC as a real failure.
t_qor_err syssem_trywait(t_syssem sem) {
  return sem && sem_trywait((sem_t *)sem) == 0 ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}
t_qor_err syssem_close(t_syssem sem) {
  return !sem || sem_close((sem_t *)sem) == 0 ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

t_qor_err sysshmem_alloc(t_sysshmem *shm, const char *name, t_qor_int size, t_qor_int flags) {
  if (!shm) return QOR_ERR_GENERIC;
  *shm = nullptr;
  if (!name || size < 0) return QOR_ERR_GENERIC;
  // For a new segment the flag limits the mapping alone, since ftruncate needs a writable
  // descriptor.
  bool readonly = (flags & SYSSHMEM_READONLY) != 0;
  int fd;
  if (size > 0) {
    shm_unlink(name);
    fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, kMode);
    if (fd >= 0 && ftruncate(fd, size) != 0) {
      close(fd);
      shm_unlink(name);
      return QOR_ERR_GENERIC;
    }
  } else {
    fd = shm_open(name, readonly ? O_RDONLY : O_RDWR, 0);
  }
  if (fd < 0) return QOR_ERR_GENERIC;
  struct stat st;
  void *p = MAP_FAILED;
  // The size is read back because opening passes 0, and mmap refuses a length of zero.
  if (fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size <= INT32_MAX)
    p = mmap(nullptr, (size_t)st.st_size, readonly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  t_sysshmem r = p != MAP_FAILED ? (t_sysshmem)sysmem_newptr(sizeof(t_sysshmem_record)) : nullptr;
  if (!r) {
    if (p != MAP_FAILED) munmap(p, (size_t)st.st_size);
    close(fd);
    return QOR_ERR_GENERIC;
  }
  r->size = (t_qor_int)st.st_size;
  r->ptr = p;
  r->fd = fd;
  *shm = r;
  return QOR_ERR_NONE;
}

t_qor_err sysshmem_open(t_sysshmem *shm, const char *name, t_qor_int flags) {
  return sysshmem_alloc(shm, name, 0, flags);
}

t_qor_int sysshmem_getsize(t_sysshmem shm) { return shm ? shm->size : 0; }
void *sysshmem_getptr(t_sysshmem shm) { return shm ? shm->ptr : nullptr; }

t_qor_err sysshmem_close(t_sysshmem shm) {
  if (!shm) return QOR_ERR_GENERIC;
  bool ok = munmap(shm->ptr, (size_t)shm->size) == 0;
  // close stands first in the expression so that it runs even when munmap failed.
  ok = close(shm->fd) == 0 && ok;
  sysmem_freeptr(shm);
  return ok ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}
