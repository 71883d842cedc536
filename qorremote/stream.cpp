// Byte streams over descriptors, with deadlines and cancelling.
#include "qorremote/stream.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "core/runtime/sysmem.h"

namespace {

// Milliseconds left before a deadline for poll: -1 without one.
int poll_wait(int64_t deadline) {
  // Deadline 0 means none, and -1 makes poll wait without limit.
  if (!deadline) return -1;
  int64_t left = deadline - qorstream_now();
  // The cap keeps the value within an int. With 90000 ms left, poll waits 60000, wait_for finds
  // the deadline not reached and polls again for the rest.
  return left < 0 ? 0 : (int)(left > 60000 ? 60000 : left);
}

// Gives 1 when the descriptor has an event, and 0 on cancel, time-out or a failed poll.
int wait_for(int fd, short events, int cancelfd, int64_t deadline) {
  for (;;) {
    struct pollfd p[2] = {{fd, events, 0}, {cancelfd, POLLIN, 0}};
    int n = poll(p, cancelfd >= 0 ? 2 : 1, poll_wait(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    // Tested before the descriptor, so cancelling wins when both are ready.
    if (cancelfd >= 0 && p[1].revents) return 0;
    // A hang-up or error counts too: 1 says that the next call will report something, not that
    // bytes are there.
    if (p[0].revents) return 1;
    if (deadline && qorstream_now() >= deadline) return 0;
  }
}

// A write to a pipe without reader fails with EPIPE instead of raising SIGPIPE.
ssize_t pipe_write(int fd, const void *data, size_t n) {
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  // Blocks the signal for this thread only; other threads keep their masks.
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  ssize_t w = write(fd, data, n);
  // The failed write left SIGPIPE pending. It is taken off here, since restoring the old mask
  // would otherwise deliver it. The zero time-out keeps this from waiting.
  if (w < 0 && errno == EPIPE) {
    struct timespec zero = {0, 0};
    sigtimedwait(&pipe_only, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return w;
}

int64_t content_deadline(t_qorstream *s) {
  if (!s->contenttimeout) return 0;
  // One deadline serves all content reads of the stream. With a time-out of 5000, a first read at
  // 1000 sets 6000, and a second read at 4000 has 2000 left.
  if (!s->contentdeadline) s->contentdeadline = qorstream_now() + s->contenttimeout;
  return s->contentdeadline;
}

// Whether a blocking read may wait by itself: a socket with nothing to cut it short.
bool wait_before_read(t_qorstream *s, int64_t deadline) {
  // Here read itself may block for as long as it likes, which saves a poll per read.
  if (s->socket && s->cancelfd < 0 && !deadline) return true;
  return wait_for(s->rfd, POLLIN, s->cancelfd, deadline) != 0;
}

// Moves preloaded bytes into the empty buffer: the count moved.
size_t take_carry(t_qorstream *s) {
  // Call only when the buffer holds nothing unread, as it is overwritten. 10000 preloaded bytes
  // come out as 4096, 4096 and 1808.
  size_t n = s->carrylen - s->carrypos;
  if (n > sizeof s->buf) n = sizeof s->buf;
  if (!n) return 0;
  memcpy(s->buf, s->carry + s->carrypos, n);
  s->carrypos += n;
  s->pos = 0;
  s->len = n;
  return n;
}

// Refills the buffer, preloaded bytes first: bytes read, 0 at the end, -1 on
// failure or time-out.
ssize_t fill(t_qorstream *s, int64_t deadline) {
  // Preloaded bytes left the descriptor earlier, so they must be used up before it is read again.
  if (size_t n = take_carry(s)) return (ssize_t)n;
  if (!wait_before_read(s, deadline)) return -1;
  for (;;) {
    ssize_t n = read(s->rfd, s->buf, sizeof s->buf);
    if (n < 0 && errno == EINTR) continue;
    // At the end or on failure the buffer is left empty, so no old bytes are read twice.
    s->pos = 0;
    s->len = n > 0 ? (size_t)n : 0;
    return n;
  }
}

}  // namespace

int64_t qorstream_now(void) {
  struct timespec t;
  // The monotonic clock keeps deadlines steady when the system time is changed.
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

int qorstream_waitreadable(int fd, int cancelfd, int64_t deadline) { return wait_for(fd, POLLIN, cancelfd, deadline); }

void qorstream_init(t_qorstream *s, int rfd, int wfd, int socket) {
  // Clears the carry pointer without freeing it, so this is for a new stream, not for one that
  // holds preloaded bytes.
  memset(s, 0, sizeof *s);
  s->rfd = rfd;
  s->wfd = wfd;
  s->socket = socket;
  // 0 is a valid descriptor, so "none" has to be -1.
  s->cancelfd = -1;
  s->maxline = 65536;
}

// Replaces earlier preloaded bytes instead of adding to them, and only once the copy exists:
// without memory the old ones stay. Length 0 changes nothing.
t_qor_err qorstream_preload(t_qorstream *s, const void *data, size_t length) {
  if (!length) return QOR_ERR_NONE;
  unsigned char *copy = (unsigned char *)sysmem_newptr((t_qor_size)length);
  if (!copy) return QOR_ERR_OUT_OF_MEM;
  memcpy(copy, data, length);
  if (s->carry) sysmem_freeptr(s->carry);
  s->carry = copy;
  s->carrypos = 0;
  s->carrylen = length;
  return QOR_ERR_NONE;
}

void qorstream_close(t_qorstream *s) {
  if (s->carry) sysmem_freeptr(s->carry);
  s->carry = nullptr;
  s->carrypos = s->carrylen = 0;
  if (s->rfd >= 0) close(s->rfd);
  // A socket has one descriptor on both sides. A second close could hit the same number after
  // another thread had opened it anew.
  if (s->wfd >= 0 && s->wfd != s->rfd) close(s->wfd);
  s->rfd = s->wfd = -1;
  s->pos = s->len = 0;
}

t_qor_int qorstream_isopen(const t_qorstream *s) { return s->rfd >= 0 || s->wfd >= 0; }

// A count below length means that the peer closed, the wait was cancelled or time ran out. The
// deadline covers the whole call, not each part.
t_qor_int qorstream_write(t_qorstream *s, const void *data, t_qor_int length) {
  if (s->wfd < 0 || !data || length <= 0) return 0;
  const char *p = static_cast<const char *>(data);
  t_qor_int done = 0;
  int64_t deadline = s->contenttimeout ? qorstream_now() + s->contenttimeout : 0;
  while (done < length) {
    size_t n = (size_t)(length - done);
    // A part that does not end a line waits for the rest of its message in the socket.
    int more = p[length - 1] == '\n' ? 0 : MSG_MORE;
    // MSG_DONTWAIT turns a full socket into EAGAIN, so the waiting happens in wait_for, where the
    // deadline and cancelling count.
    ssize_t w = s->socket ? send(s->wfd, p + done, n, MSG_NOSIGNAL | MSG_DONTWAIT | more)
                          : pipe_write(s->wfd, p + done, n);
    if (w > 0) {
      done += (t_qor_int)w;
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && errno == EAGAIN) {
      if (!wait_for(s->wfd, POLLOUT, s->cancelfd, deadline)) break;
    } else {
      break;
    }
  }
  return done;
}

// Takes buffered bytes, then preloaded ones, then reads straight into the caller's block. With
// 1000 buffered and 6000 wanted, 5000 are asked of the descriptor, so a following message is left
// untouched. On -1 the bytes taken so far are gone from the stream.
t_qor_int qorstream_read(t_qorstream *s, void *data, t_qor_int length) {
  if (s->rfd < 0 || !data || length < 0) return -1;
  char *p = static_cast<char *>(data);
  t_qor_int done = 0;
  int64_t deadline = content_deadline(s);
  while (done < length) {
    if (s->pos < s->len) {
      size_t n = s->len - s->pos;
      if (n > (size_t)(length - done)) n = (size_t)(length - done);
      memcpy(p + done, s->buf + s->pos, n);
      s->pos += n;
      done += (t_qor_int)n;
      continue;
    }
    if (take_carry(s)) continue;
    if (!wait_before_read(s, deadline)) return -1;
    ssize_t n = read(s->rfd, p + done, (size_t)(length - done));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // An end of stream before the full length is a failure, as the caller was promised every byte.
    if (n <= 0) return -1;
    done += (t_qor_int)n;
  }
  return done;
}

t_qor_err qorstream_readline(t_qorstream *s, char **text, t_qor_int *length) {
  if (s->rfd < 0 || !text || !length) return QOR_ERR_GENERIC;
  size_t capacity = 256, used = 0;
  char *line = sysmem_newptr(capacity);
  if (!line) return QOR_ERR_OUT_OF_MEM;
  t_qor_err result = QOR_ERR_GENERIC;
  for (;;) {
    // The deadline spans all header lines together. Bytes after the line end stay in the buffer
    // for the next line or for qorstream_read.
    if (s->pos >= s->len && fill(s, s->headerdeadline) <= 0) break;
    unsigned char c = s->buf[s->pos++];
    if (c == '\r') continue;
    if (c == '\n') {
      result = QOR_ERR_NONE;
      break;
    }
    // A line of exactly maxline characters passes; one more ends the read with a failure.
    if ((t_qor_int)used >= s->maxline) break;
    // One byte is kept for the closing 0: with 255 characters in 256 bytes the block grows to 512.
    if (used + 1 >= capacity) {
      char *bigger = sysmem_resizeptr(line, capacity * 2);
      if (!bigger) break;
      line = bigger;
      capacity *= 2;
    }
    line[used++] = (char)c;
  }
  line[used] = 0;
  *text = line;
  *length = (t_qor_int)used;
  return result;
}

void qorstream_waitdisconnect(t_qorstream *s, t_qor_int timeout_ms) {
  int64_t deadline = timeout_ms > 0 ? qorstream_now() + timeout_ms : 0;
  // fill needs an empty buffer, so unread bytes are dropped first. The deadline is set once, and a
  // peer that keeps sending does not extend it.
  s->pos = s->len = 0;
  while (s->rfd >= 0 && fill(s, deadline) > 0) s->pos = s->len;
}
