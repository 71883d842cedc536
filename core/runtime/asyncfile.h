// Asynchronous file requests: reads and writes that must not block the
// caller go to one file worker through a ring of 4,096 slots, served in
// order. The caller returns at once, to be called back from the worker, or
// waits. Positions and counts are 64-bit. The system starts with the first
// asynchronous file and ends as a quit task.
#pragma once

#include "core/runtime/filehandle.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define ASYNCFILE_RING_SLOTS 4096
#define ASYNCFILE_POLL_MS 5

typedef struct _asyncfile {
  t_filehandle fh;     // null after a successful close
  t_qor_intptr value;     // the caller's
  t_qor_int permission;
} t_asyncfile;

enum e_asyncfile_kinds {
  ASYNCFILE_READ = 1,
  ASYNCFILE_WRITE = 2,
  ASYNCFILE_CLOSE = 3,
  ASYNCFILE_GETEOF = 4,
  ASYNCFILE_SETEOF = 5,
  ASYNCFILE_END = 116  // ends the worker
};

// Request flags: wait until done.
#define ASYNCFILE_FLAG_WAIT 0x1

struct _asyncfile_params;
typedef void (*t_asyncfile_callback)(struct _asyncfile_params *params);

typedef struct _asyncfile_params {
  t_asyncfile *file;
  t_qor_int kind;                 // e_asyncfile_kinds
  t_qor_int flags;                // ASYNCFILE_FLAG_WAIT
  t_qor_size count;                 // bytes asked for, then the bytes moved
  t_qor_size moved;                 // a copy of the count after the transfer
  void *buffer;
  uint64_t position;                // offset from the start; the end of file for kinds 4 and 5
  t_qor_intptr word1;                  // the caller's
  t_asyncfile_callback completion;  // on the worker thread; may be null
  t_qor_intptr word2;                  // the caller's
  t_qor_err result;                 // 0, a file error, or -1 without an open file or for an unknown kind
} t_asyncfile_params;

enum e_asyncfile_slotstates { ASYNCFILE_SLOT_FREE = 0, ASYNCFILE_SLOT_QUEUED = 1, ASYNCFILE_SLOT_TAKEN = 2 };

typedef struct _asyncfile_slot {
  t_qor_int state;  // e_asyncfile_slotstates (0 also once done)
  t_asyncfile_params *params;
  uint64_t serial;    // tells a waiter when its slot was given out again
} t_asyncfile_slot;

QOR_API void asyncfile_init(void);
// Refuses further requests, lets the worker finish what is queued and joins it.
QOR_API void asyncfile_terminate(void);

// Permission 2 or 3 creates the file, any other opens it; answers that call's
// error. The asynchronous file is handed out either way (close frees it).
QOR_API t_qor_err asyncfile_create(const char *name, short path, t_qor_int permission, t_qor_int type,
                                   t_asyncfile **file, t_qor_intptr value);
// Queue a read or a write: 0, or -1 when refused.
QOR_API t_qor_err asyncfile_read(t_asyncfile_params *params);
QOR_API t_qor_err asyncfile_write(t_asyncfile_params *params);
// Waiting requests of their own; the request's result.
QOR_API t_qor_err asyncfile_geteof(t_asyncfile *file, uint64_t *end);
QOR_API t_qor_err asyncfile_seteof(t_asyncfile *file, uint64_t end);
// Closes the handle (when it has one) and frees the asynchronous file; 0.
QOR_API t_qor_err asyncfile_close(t_asyncfile *file);

QOR_API t_asyncfile_params *asyncfile_params_new(void);
QOR_API void asyncfile_params_default(t_asyncfile_params *params);
QOR_API void asyncfile_params_free(t_asyncfile_params *params);
QOR_API t_asyncfile_callback asyncfile_callback_new(t_asyncfile_callback fn);
QOR_API void asyncfile_callback_free(t_asyncfile_callback fn);

// Queues the record: -1 for a null record, while ending (except the end
// request), or while every slot is queued or being served.
QOR_API t_qor_err asyncfile_makerequest(t_asyncfile_params *params);
// Polls until the slot state is 0.
QOR_API void asyncfile_waitrequest(t_qor_int *state);
// The worker's last step for a slot: the completion, then the slot done.
QOR_API void asyncfile_completerequest(t_asyncfile_slot *slot);

QOR_END_C
