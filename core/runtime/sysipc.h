// Named semaphores and named shared memory for cooperation with other
// processes (POSIX names, "/name"). Both are made 0600: only our user may
// open them.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The system's named semaphore.
typedef void *t_syssem;

// Removes any semaphore of the name, then creates it with the value; flags
// are not read. 0, or -1 with *sem null.
QOR_API t_qor_err syssem_create(t_syssem *sem, const char *name, t_qor_int flags, t_qor_int value);
// Opens an existing semaphore. 0 or -1.
QOR_API t_qor_err syssem_open(t_syssem *sem, const char *name, t_qor_int flags);
QOR_API t_qor_err syssem_post(t_syssem sem);
QOR_API t_qor_err syssem_wait(t_syssem sem);
QOR_API t_qor_err syssem_trywait(t_syssem sem);
// 0 for a null handle or success.
QOR_API t_qor_err syssem_close(t_syssem sem);

typedef struct _sysshmem {
  t_qor_int size;  // the segment's size as the system reports it
  void *ptr;         // where it is mapped
  int fd;
} t_sysshmem_record, *t_sysshmem;

// Read-only segment (flag bit 0).
#define SYSSHMEM_READONLY 1

// With a nonzero size, removes any segment of the name and creates one of
// that size; with 0 opens an existing one. The whole segment is mapped
// shared. 0, or -1 with *shm null.
QOR_API t_qor_err sysshmem_alloc(t_sysshmem *shm, const char *name, t_qor_int size, t_qor_int flags);
QOR_API t_qor_err sysshmem_open(t_sysshmem *shm, const char *name, t_qor_int flags);
QOR_API t_qor_int sysshmem_getsize(t_sysshmem shm);
QOR_API void *sysshmem_getptr(t_sysshmem shm);
// Unmaps, closes and frees the record: -1 for null or when that failed.
QOR_API t_qor_err sysshmem_close(t_sysshmem shm);

QOR_END_C
