// Asynchronous file requests: the ring of slots under one critical region and
// the file worker that serves it in order.
#include "core/runtime/asyncfile.h"

#include <string.h>

#include <atomic>
#include <mutex>

#include "core/runtime/console.h"
#include "core/runtime/critical.h"
#include "core/files/path.h"
#include "core/runtime/asyncfile_private.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"

namespace {

// Taken before the critical region, never inside it. asyncfile_terminate holds it throughout, so a
// restart on another thread waits until the worker has gone.
std::mutex s_start;  // starting and ending
std::atomic<bool> s_initialised{false};
std::atomic<bool> s_exiting{false};
t_critical s_asyncfile_critical = nullptr;  // the ring
t_asyncfile_slot s_ring[ASYNCFILE_RING_SLOTS];
// The queued slots run from s_head for s_queued places, wrapping at the ring's end; there is no
// separate tail index. Once the worker runs, these numbers and the slots change only inside the
// critical region.
t_qor_int s_head = 0;
t_qor_int s_queued = 0;
t_qor_int s_taken = 0;  // slots taken by the worker and not yet done (0 or 1)
uint64_t s_serial = 0;
t_systhread s_worker = nullptr;

void enter() { critical_enter(s_asyncfile_critical); }
void leave() { critical_exit(s_asyncfile_critical); }

void serve(t_asyncfile_params *p) {
  t_filehandle fh = p->file ? p->file->fh : nullptr;
  if (!fh && p->kind >= ASYNCFILE_READ && p->kind <= ASYNCFILE_SETEOF) {
    p->result = QOR_ERR_GENERIC;
    return;
  }
  switch (p->kind) {
    case ASYNCFILE_READ:
    case ASYNCFILE_WRITE: {
      t_qor_size count = p->count;
      t_qor_err err = sysfile_setpos(fh, FM_FROMSTART, (t_qor_intptr)p->position);
      // A failed seek moves nothing, so the count becomes 0 rather than keeping the number asked
      // for. The count is overwritten with what was moved: a request for 4096 bytes that moves 100
      // leaves 100, so a record used again needs its count set again.
      if (err)
        count = 0;
      else if (p->kind == ASYNCFILE_READ)
        err = sysfile_readnocache(fh, &count, p->buffer);
      else
        err = sysfile_writenocache(fh, &count, p->buffer);
      p->result = err;
      p->count = p->moved = count;
      break;
    }
    case ASYNCFILE_CLOSE:
      p->result = sysfile_close(fh);
      if (!p->result) p->file->fh = nullptr;
      break;
    case ASYNCFILE_GETEOF: {
      t_qor_size end = 0;
      p->result = sysfile_geteof(fh, &end);
      if (!p->result) p->position = end;
      break;
    }
    case ASYNCFILE_SETEOF:
      p->result = sysfile_seteof(fh, (t_qor_size)p->position);
      break;
    default:
      p->result = QOR_ERR_GENERIC;
  }
}

t_asyncfile_slot *take_head() {
  enter();
  t_asyncfile_slot *slot = nullptr;
  if (s_queued > 0) {
    slot = &s_ring[s_head];
    slot->state = ASYNCFILE_SLOT_TAKEN;
    s_head = (s_head + 1) % ASYNCFILE_RING_SLOTS;
    s_queued--;
    s_taken++;
  }
  leave();
  return slot;
}

void *worker_loop(void *) {
  for (;;) {
    t_asyncfile_slot *slot = take_head();
    if (!slot) {
      systhread_sleep(ASYNCFILE_POLL_MS);
      continue;
    }
    // The kind is read before the slot is completed: the end request lies on the stack of
    // asyncfile_terminate, which may return as soon as the slot is free.
    bool end = slot->params->kind == ASYNCFILE_END;
    if (!end) serve(slot->params);
    asyncfile_completerequest(slot);
    if (end) return nullptr;
  }
}

bool start_once() {
  if (s_initialised.load()) return true;
  std::lock_guard<std::mutex> hold(s_start);
  if (s_initialised.load()) return true;
  if (!s_asyncfile_critical) critical_new(&s_asyncfile_critical);
  if (!s_asyncfile_critical) return false;
  memset(s_ring, 0, sizeof s_ring);
  s_head = s_queued = s_taken = 0;
  t_qor_err err = systhread_create(worker_loop, nullptr, 0, 0, 0, &s_worker);
  if (err) {
    error("asyncfile thread could not be created: %d", (int)err);
    s_worker = nullptr;
  }
  quittask_install(QOR_METHOD(asyncfile_terminate), nullptr);
  // Set last, since a thread that reads true skips the mutex and uses the ring at once.
  s_initialised.store(true);
  return true;
}

// A waiting request on a record of the caller's stack.
t_qor_err wait_for(t_asyncfile *file, t_qor_int kind, uint64_t position, t_asyncfile_params *out) {
  t_asyncfile_params params;
  asyncfile_params_default(&params);
  params.file = file;
  params.kind = kind;
  params.flags = ASYNCFILE_FLAG_WAIT;
  params.position = position;
  // The record can live on this stack because asyncfile_makerequest returns only once the worker
  // has finished with it. A refusal gives -1 and leaves out untouched; a file error comes back in
  // the result, with out filled.
  if (asyncfile_makerequest(&params)) return QOR_ERR_GENERIC;
  if (out) *out = params;
  return params.result;
}

}  // namespace

void asyncfile_init(void) { start_once(); }

void asyncfile_terminate(void) {
  std::lock_guard<std::mutex> hold(s_start);
  // The exchange lets one caller through; a repeated call returns at once until asyncfile_restart
  // clears the flag.
  if (!s_initialised.load() || s_exiting.exchange(true)) return;
  if (!s_worker) return;
  t_asyncfile_params end;
  asyncfile_params_default(&end);
  // This kind passes the s_exiting test in asyncfile_makerequest. The start_once there returns at
  // its first test because s_initialised is still true; otherwise it would lock s_start a second
  // time on this thread.
  end.kind = ASYNCFILE_END;
  end.flags = ASYNCFILE_FLAG_WAIT;
  // The worker drains the ring, so a full ring makes room.
  while (asyncfile_makerequest(&end)) systhread_sleep(ASYNCFILE_POLL_MS);
  systhread_join(s_worker, nullptr);
  s_worker = nullptr;
}

void asyncfile_restart(void) {
  asyncfile_terminate();
  std::lock_guard<std::mutex> hold(s_start);
  quittask_remove(QOR_METHOD(asyncfile_terminate));
  s_initialised.store(false);
  s_exiting.store(false);
}

t_qor_err asyncfile_makerequest(t_asyncfile_params *params) {
  if (!params) return QOR_ERR_GENERIC;
  if (s_exiting.load() && params->kind != ASYNCFILE_END) return QOR_ERR_GENERIC;
  if (!start_once()) return QOR_ERR_GENERIC;
  enter();
  // A slot being served is not given out again until the worker is done.
  if (s_queued + s_taken >= ASYNCFILE_RING_SLOTS) {
    leave();
    return QOR_ERR_GENERIC;
  }
  // With slot 0 being served, s_head at 1 and 4095 queued, the next place would be (1 + 4095) %
  // 4096 = 0, the slot in service. The test above counts s_taken to refuse that request.
  t_asyncfile_slot *slot = &s_ring[(s_head + s_queued) % ASYNCFILE_RING_SLOTS];
  slot->state = ASYNCFILE_SLOT_QUEUED;
  slot->params = params;
  uint64_t serial = slot->serial = ++s_serial;
  s_queued++;
  leave();
  if (!(params->flags & ASYNCFILE_FLAG_WAIT)) return QOR_ERR_NONE;
  for (;;) {
    enter();
    // The slot can be freed and given to another request between two polls. A changed serial then
    // means this request is done; the state alone would keep the caller waiting on someone else's.
    bool done = slot->serial != serial || slot->state == ASYNCFILE_SLOT_FREE;
    leave();
    if (done) return QOR_ERR_NONE;
    systhread_sleep(ASYNCFILE_POLL_MS);
  }
}

void asyncfile_waitrequest(t_qor_int *state) {
  if (!state) return;
  for (;;) {
    enter();
    bool done = *state == ASYNCFILE_SLOT_FREE;
    leave();
    if (done) return;
    systhread_sleep(ASYNCFILE_POLL_MS);
  }
}

void asyncfile_completerequest(t_asyncfile_slot *slot) {
  if (!slot) return;
  // The completion runs outside the critical region, so it can queue more requests, while its own
  // slot still counts as taken. It must not make a waiting request: this is the one worker, and it
  // would wait for itself.
  if (slot->params && slot->params->completion) slot->params->completion(slot->params);
  enter();
  if (slot->state == ASYNCFILE_SLOT_TAKEN) s_taken--;
  slot->state = ASYNCFILE_SLOT_FREE;
  leave();
}

t_qor_err asyncfile_create(const char *name, short path, t_qor_int permission, t_qor_int type,
                           t_asyncfile **file, t_qor_intptr value) {
  if (!file) return QOR_ERR_GENERIC;
  *file = nullptr;
  if (!name || !start_once()) return QOR_ERR_GENERIC;
  auto *f = (t_asyncfile *)sysmem_newptrclear(sizeof(t_asyncfile));
  if (!f) return QOR_ERR_GENERIC;
  f->value = value;
  f->permission = permission;
  t_qor_err err;
  if (permission == QOR_PERM_WRITE || permission == QOR_PERM_READWRITE)
    err = path_createsysfile(name, path, type, &f->fh);
  else
    err = path_opensysfile(name, path, &f->fh, (short)permission);
  *file = f;
  return err;
}

t_qor_err asyncfile_read(t_asyncfile_params *params) {
  if (!params) return QOR_ERR_GENERIC;
  params->kind = ASYNCFILE_READ;
  return asyncfile_makerequest(params);
}

t_qor_err asyncfile_write(t_asyncfile_params *params) {
  if (!params) return QOR_ERR_GENERIC;
  params->kind = ASYNCFILE_WRITE;
  return asyncfile_makerequest(params);
}

t_qor_err asyncfile_geteof(t_asyncfile *file, uint64_t *end) {
  t_asyncfile_params params;
  t_qor_err err = wait_for(file, ASYNCFILE_GETEOF, 0, &params);
  if (!err && end) *end = params.position;
  return err;
}

t_qor_err asyncfile_seteof(t_asyncfile *file, uint64_t end) { return wait_for(file, ASYNCFILE_SETEOF, end, nullptr); }

t_qor_err asyncfile_close(t_asyncfile *file) {
  if (!file) return QOR_ERR_GENERIC;
  // The close queues behind earlier requests on the file, so those are served before the handle
  // goes.
  if (file->fh) wait_for(file, ASYNCFILE_CLOSE, 0, nullptr);
  sysmem_freeptr(file);
  return QOR_ERR_NONE;
}

t_asyncfile_params *asyncfile_params_new(void) {
  return (t_asyncfile_params *)sysmem_newptrclear(sizeof(t_asyncfile_params));
}

void asyncfile_params_default(t_asyncfile_params *params) {
  if (params) memset(params, 0, sizeof *params);
}

void asyncfile_params_free(t_asyncfile_params *params) { sysmem_freeptr(params); }

t_asyncfile_callback asyncfile_callback_new(t_asyncfile_callback fn) { return fn; }

void asyncfile_callback_free(t_asyncfile_callback) {}
