// The byte stream under a connection object: descriptors, a read buffer,
// deadlines and a cancel descriptor, shared by sockets and pipes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/objects/qor_types.h"

typedef struct _qorstream {
  int rfd;                  // read side (-1: none)
  int wfd;                  // write side (a socket: the same descriptor)
  int socket;               // nonzero: rfd is a socket (sends never raise SIGPIPE)
  int cancelfd;             // borrowed: once readable, every wait fails at once (-1: none)
  int64_t headerdeadline;   // monotonic ms by which lines must have come (0: none)
  t_qor_int contenttimeout;  // ms for content and writes, from their start (0: none)
  int64_t contentdeadline;  // set by the first content read
  t_qor_int maxline;      // longest line readline accepts
  size_t pos, len;          // unread bytes of buf
  unsigned char buf[4096];
  unsigned char *carry;     // bytes read before the stream was made, handed out first (owned)
  size_t carrypos, carrylen;
} t_qorstream;

// Monotonic time in milliseconds.
int64_t qorstream_now(void);

void qorstream_init(t_qorstream *s, int rfd, int wfd, int socket);
// Bytes already read from the descriptor, to be read again before it: 0, or
// -1 without memory.
t_qor_err qorstream_preload(t_qorstream *s, const void *data, size_t length);
// Closes both descriptors (once when they are the same) and drops preloaded bytes.
void qorstream_close(t_qorstream *s);
t_qor_int qorstream_isopen(const t_qorstream *s);

// Writes every byte, waiting at most the content time-out: the count written.
t_qor_int qorstream_write(t_qorstream *s, const void *data, t_qor_int length);
// Reads exactly length bytes: length, or -1.
t_qor_int qorstream_read(t_qorstream *s, void *data, t_qor_int length);
// Reads up to "\n" dropping every "\r" into a block that starts at 256 bytes
// and doubles: 0 at the line end, -1 when the stream ends, fails or the line
// passes maxline first. The text so far, ended by a 0 byte, and its length
// are handed out either way (free with sysmem_freeptr).
t_qor_err qorstream_readline(t_qorstream *s, char **text, t_qor_int *length);
// Reads and drops bytes until the peer closes, fails or timeout_ms pass (0: no limit).
void qorstream_waitdisconnect(t_qorstream *s, t_qor_int timeout_ms);
// Waits until the descriptor is readable: 1, or 0 on time-out, cancel or error.
int qorstream_waitreadable(int fd, int cancelfd, int64_t deadline);
