// The packet ring from the drivers' threads to the scheduler. A record is
// port, flags (0x80: no time stamp), length, time stamp, bytes, written in
// one piece; the spare bytes past the capacity take a record that starts
// just before the wrap limit. The writer looks at the read offset: a packet
// that does not fit is dropped whole and counted. A packet for a port that is
// no longer an input is refused: a port leaves the list under the same mutex.
#include <string.h>

#include <vector>

#include "core/objects/linklist.h"
#include "core/objects/qor_types.h"
#include "core/runtime/console.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/scheduler.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"
#include "core/runtime/tick.h"
#include "internals/sysmidi_private.h"

namespace {

constexpr unsigned char kNow = 0x80;
constexpr size_t kHead = sizeof(void *) + 1 + sizeof(int32_t);

t_systhread_mutex s_mutex = nullptr;

// Deleted port records, freed by the next take from the ring: the dispatch
// of the packet taken before may still write its state into one of them
// (an object it reaches may have deleted the port).
std::vector<t_sysmidi_port *> s_retired;

void free_retired() {
  for (t_sysmidi_port *p : s_retired) sysmem_freeptr(p);
  s_retired.clear();
}

size_t record_size(bool now, t_qor_int length) { return kHead + (now ? 0 : sizeof(double)) + (size_t)length; }

void write_record(unsigned char *at, t_sysmidi_port *port, const unsigned char *data, double stamp, int32_t length,
                  bool now) {
  memcpy(at, &port, sizeof port);
  at += sizeof port;
  *at++ = now ? kNow : 0;
  memcpy(at, &length, sizeof length);
  at += sizeof length;
  if (!now) {
    memcpy(at, &stamp, sizeof stamp);
    at += sizeof stamp;
  }
  if (length) memcpy(at, data, (size_t)length);
}

// Where a record of that size goes, or -1 when it does not fit. May move
// the wrap limit down (the record then starts at 0) or reset an empty ring.
int32_t place(t_sysmidi *x, size_t size) {
  if (size > (size_t)x->m_capacity) return -1;
  const int32_t r = x->m_read, w = x->m_write;
  const int32_t n = (int32_t)size;
  if (w < r) return w + n < r ? w : -1;
  const int32_t room = x->m_capacity + SYSMIDI_RING_SPARE;
  if (w + n <= room) {
    const bool wraps = w + n >= x->m_wrap;
    if (wraps && r == 0) return -1;  // the writer would meet the reader at 0
    return w;
  }
  if (r == w) {  // empty: start over at 0
    x->m_read = x->m_write = 0;
    x->m_wrap = x->m_capacity;
    return 0;
  }
  if (n < r) {  // wrap early: the reader turns back at the end of the last record
    x->m_wrap = w;
    return 0;
  }
  return -1;
}

}  // namespace

void sysmidi_ring_init(void) {
  if (!s_mutex) systhread_mutex_new(&s_mutex, SYSTHREAD_MUTEX_RECURSIVE);
}

void sysmidi_initqueue(t_sysmidi *x) {
  if (!x) return;
  x->m_capacity = x->m_wrap = SYSMIDI_RING_CAPACITY;
  x->m_read = x->m_write = 0;
  __atomic_store_n(&x->m_dropped, 0, __ATOMIC_RELAXED);
  if (!x->m_ring) x->m_ring = (unsigned char *)sysmem_newptrclear(SYSMIDI_RING_CAPACITY + SYSMIDI_RING_SPARE);
  if (!x->m_readcopy) x->m_readcopy = (unsigned char *)sysmem_newptrclear(SYSMIDI_RING_CAPACITY);
}

void sysmidi_critical_enter(void) {
  if (s_mutex) systhread_mutex_lock(s_mutex);
}

void sysmidi_critical_exit(void) {
  if (s_mutex) systhread_mutex_unlock(s_mutex);
}

void sysmidi_enqbigpacket(t_sysmidi_port *port, unsigned char *data, double stamp, t_qor_int length,
                          t_qor_int now) {
  t_sysmidi *x = sysmidi_getinstance();
  if (!x || !x->m_ring || length < 0 || (length && !data)) return;
  const size_t size = record_size(now != 0, length);
  sysmidi_critical_enter();
  if (linklist_objptr2index(x->m_inports, port) < 0) {  // deleted while the driver held it
    sysmidi_critical_exit();
    return;
  }
  const int32_t at = length > SYSMIDI_RING_CAPACITY ? -1 : place(x, size);
  if (at < 0) {
    __atomic_fetch_add(&x->m_dropped, 1, __ATOMIC_RELAXED);
  } else {
    write_record(x->m_ring + at, port, data, stamp, (int32_t)length, now != 0);
    int32_t end = at + (int32_t)size;
    x->m_write = end >= x->m_wrap ? 0 : end;
  }
  sysmidi_critical_exit();
  if (at >= 0) qor_tick_wake();  // the scheduler's poll reads the ring
}

void sysmidi_enqpacket(t_sysmidi_port *port, unsigned char *data, double stamp, t_qor_int length,
                       t_qor_int now) {
  sysmidi_enqbigpacket(port, data, stamp, length, now);
}

t_qor_int sysmidi_ring_waiting(void) {
  t_sysmidi *x = sysmidi_getinstance();
  if (!x || !x->m_ring) return 0;
  sysmidi_critical_enter();
  const bool waiting = x->m_read != x->m_write;
  sysmidi_critical_exit();
  return waiting ? 1 : 0;
}

t_qor_int sysmidi_rcvpacket(t_sysmidi_port **port, unsigned char **data, double *time, t_qor_int *length) {
  t_sysmidi *x = sysmidi_getinstance();
  if (!x || !x->m_ring) return -1;
  sysmidi_critical_enter();
  if (!s_retired.empty()) free_retired();
  if (x->m_read == x->m_write) {
    sysmidi_critical_exit();
    return -1;
  }
  const unsigned char *at = x->m_ring + x->m_read;
  t_sysmidi_port *p = nullptr;
  memcpy(&p, at, sizeof p);
  at += sizeof p;
  const bool now = (*at++ & kNow) != 0;
  int32_t n = 0;
  memcpy(&n, at, sizeof n);
  at += sizeof n;
  double stamp = 0.0;
  if (now) {
    scheduler_gettime(nullptr, &stamp);
  } else {
    memcpy(&stamp, at, sizeof stamp);
    at += sizeof stamp;
  }
  // The bytes are copied out: once the read offset moves the writer may reuse them.
  memcpy(x->m_readcopy, at, (size_t)n);
  const int32_t end = x->m_read + (int32_t)record_size(now, n);
  if (end >= x->m_wrap) {
    x->m_read = 0;
    x->m_wrap = x->m_capacity;
  } else {
    x->m_read = end;
  }
  sysmidi_critical_exit();
  if (g_qor_debug) post("got data %ld bytes port %ld", (long)n, (long)(intptr_t)p);
  if (port) *port = p;
  if (data) *data = x->m_readcopy;
  if (time) *time = stamp;
  if (length) *length = n;
  return 0;
}

// Read without the ring's mutex: a writer checking whether its packet got in
// does not queue behind the reader.
t_qor_int sysmidi_droppedpackets(void) {
  t_sysmidi *x = sysmidi_getinstance();
  return x ? __atomic_load_n(&x->m_dropped, __ATOMIC_RELAXED) : 0;
}

namespace {

// Records still waiting for the port lose it: the dispatch passes them over.
void forget(t_sysmidi *x, t_sysmidi_port *port) {
  int32_t at = x->m_read;
  while (at != x->m_write) {
    unsigned char *rec = x->m_ring + at;
    t_sysmidi_port *p = nullptr;
    memcpy(&p, rec, sizeof p);
    if (p == port) memset(rec, 0, sizeof p);
    const bool now = (rec[sizeof p] & kNow) != 0;
    int32_t n = 0;
    memcpy(&n, rec + sizeof p + 1, sizeof n);
    const int32_t end = at + (int32_t)record_size(now, n);
    at = end >= x->m_wrap ? 0 : end;
  }
}

}  // namespace

void sysmidi_ring_remove(t_linklist *list, t_sysmidi_port *port, t_qor_int isinput) {
  t_sysmidi *x = sysmidi_getinstance();
  if (!list || !port) return;
  sysmidi_critical_enter();
  linklist_chuckobject(list, port);
  if (isinput && x && x->m_ring) forget(x, port);
  sysmidi_critical_exit();
}

void sysmidi_ring_retire(t_sysmidi_port *port) {
  if (!port) return;
  sysmidi_critical_enter();
  s_retired.push_back(port);
  sysmidi_critical_exit();
}
