// The message format: its writer, its reader, and the read on the main
// thread that keeps serving requests while it waits.
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"
#include "qorremote/qorremote.h"
#include "qorremote/qorremote_private.h"
#include "qorremote/qorserver.h"

namespace {

// Turns a selector, atoms, flags and optional binary content into one header line plus a content
// block, and back again. Writing builds the header, adds the atoms as text and sends the parts in
// order through the connection's write method. Reading parses the header, checks the token and
// only then fetches the content. On the main thread with a server present, a helper thread does
// that read while the main thread serves queued requests; the two meet on the server's mutex and
// condition. In other cases the calling thread reads directly.
constexpr size_t kSelectorChars = 2047;
std::atomic<int> s_reads{0};

// Gives the connection's own count of bytes written; callers compare it with the length they asked
// for, so a short write counts as a failure.
t_qor_int conn_write(t_object *c, const void *data, t_qor_int length) {
  return (t_qor_int)(intptr_t)object_method(c, g_qorremote_sym.write, data, (intptr_t)length);
}

// A strict decimal length followed by a space: the value, or -1.
t_qor_int read_length(const char *p, const char **after) {
  t_qor_int limit = qorremote_getcontentlimit();
  long long value = 0;
  const char *q = p;
  while (*q >= '0' && *q <= '9') {
    value = value * 10 + (*q - '0');
    // Testing after each digit ends a long run of digits early. With a limit of 16777216,
    // "16777217" stands at 1677721 before its last digit, then becomes 16777217 and is refused.
    if (value > limit) return -1;
    q++;
  }
  // Refuses an empty number and one that runs into other text, such as "12x". A number that ends
  // the line is accepted, and *after then points at the terminating 0.
  if (q == p || (*q != ' ' && *q != 0)) return -1;
  *after = *q ? q + 1 : q;
  return (t_qor_int)value;
}

// The caller's output variables; a null member means that part is not wanted.
struct read_places {
  t_symbol **selector;
  t_qor_int *argc;
  t_atom **argv;
  t_qor_int *flags;
  t_qor_int *contentlength;
  char **content;
};

// read_direct fills the outputs only on success, so clearing them first gives callers, and the
// closing trace in qorremote_readmessage, defined values after a failure.
void clear(const read_places &r) {
  if (r.selector) *r.selector = nullptr;
  if (r.argc) *r.argc = 0;
  if (r.argv) *r.argv = nullptr;
  if (r.flags) *r.flags = 0;
  if (r.contentlength) *r.contentlength = 0;
  if (r.content) *r.content = nullptr;
}

// Lines until one with text; the header's lines count towards its limit.
t_qor_err read_header_line(t_object *c, char **line) {
  t_qor_int total = 0;
  for (;;) {
    char *text = nullptr;
    t_qor_int length = 0;
    t_qor_err err = (t_qor_err)(intptr_t)object_method(c, g_qorremote_sym.readline, &text, &length);
    // The extra 1 stands for the line end, so a peer that sends nothing but blank lines still
    // reaches the limit. Blank lines must be skipped because qorremote_sendmessage puts a CRLF
    // after the content, which the previous read leaves behind.
    total += length + 1;
    if (!err && length > 0 && total <= QORREMOTE_HEADER_LIMIT) {
      *line = text;
      return QOR_ERR_NONE;
    }
    if (text) sysmem_freeptr(text);
    if (err) return err;
    if (total > QORREMOTE_HEADER_LIMIT) return QOR_ERR_GENERIC;
  }
}

// A token after "auth ", checked by the connection (which may need none).
bool authorised(t_object *c, const char **p) {
  char token[80] = {0};
  const char *q = *p;
  if (!strncmp(q, "auth ", 5)) {
    q += 5;
    size_t n = strcspn(q, " ");
    // A token of 80 or more characters is not copied; the connection is then asked with a null
    // token, as if none had been sent.
    if (n < sizeof token) memcpy(token, q, n);
    q += n;
    if (*q == ' ') q++;
    *p = q;
  }
  // A connection without a checktoken method accepts every message, with or without a token.
  if (!object_getmethod(c, g_qorremote_sym.checktoken)) return true;
  return (t_qor_err)(intptr_t)object_method(c, g_qorremote_sym.checktoken, token[0] ? token : nullptr) == 0;
}

// Takes the fields in the order the sender writes them: flags, content length, token, message.
// "remote flags 1 content-length 12 message object_get foo" gives flags 1, length 12, selector
// object_get and the text "foo" to parse as atoms, then reads 12 bytes of content. Fields out of
// that order are not recognised. On success the caller owns argv and content and releases them
// with sysmem_freeptr.
t_qor_err read_direct(t_object *c, const read_places &r) {
  char *line = nullptr;
  t_qor_err err = read_header_line(c, &line);
  if (err) return err;
  t_qor_err result = QOR_ERR_GENERIC;
  t_qor_int flags = 0, length = 0;
  const char *p = strstr(line, "remote ");
  if (!p) {
    sysmem_freeptr(line);
    return QOR_ERR_GENERIC;
  }
  p += 7;
  if (!strncmp(p, "flags ", 6)) {
    flags = (t_qor_int)strtol(p + 6, nullptr, 10);
    const char *space = strchr(p + 6, ' ');
    // Flags with nothing after them move p to the end of the line, so no message is found and the
    // read fails.
    p = space ? space + 1 : p + strlen(p);
  }
  if (!strncmp(p, "content-length ", 15)) {
    // A length that cannot be read or passes the limit closes before any allocation.
    length = read_length(p + 15, &p);
    if (length < 0) {
      sysmem_freeptr(line);
      return QOR_ERR_GENERIC;
    }
  }
  // The check comes before the selector is interned and before memory is taken for the content, so
  // a refused peer causes neither.
  if (!authorised(c, &p)) {
    sysmem_freeptr(line);
    return QOR_ERR_GENERIC;
  }
  t_symbol *selector = nullptr;
  t_qor_int argc = 0;
  t_atom *argv = nullptr;
  if (const char *m = strstr(p, "message ")) {
    m += 8;
    size_t n = strcspn(m, " ");
    char name[kSelectorChars + 1];
    size_t keep = n < kSelectorChars ? n : kSelectorChars;
    memcpy(name, m, keep);
    name[keep] = 0;
    selector = gensym(name);
    // m[n] is the character that ended the selector: a space means atoms follow, a 0 means there
    // are none. The atoms are parsed only for a caller that takes both count and array, because
    // otherwise nobody would free them.
    if (m[n] == ' ' && r.argc && r.argv) atom_setparse(&argc, &argv, m + n + 1);
    result = QOR_ERR_NONE;
  }
  sysmem_freeptr(line);
  char *content = nullptr;
  // The content is read even when the caller has no place for it, so that the next read on this
  // connection starts at the next message and not inside this content.
  if (length > 0) {
    // One 0 byte more: readers of text content stop inside the block.
    content = sysmem_newptr(length + 1);
    if (content) content[length] = 0;
    if (!content ||
        (t_qor_int)(intptr_t)object_method(c, g_qorremote_sym.read, content, (intptr_t)length) != length) {
      if (content) sysmem_freeptr(content);
      content = nullptr;
      result = QOR_ERR_GENERIC;
    }
  }
  // Reached with an error when the header had no "message " part or the content came up short;
  // what was parsed so far is released here, as the outputs stay cleared.
  if (result) {
    if (argv) sysmem_freeptr(argv);
    if (content) sysmem_freeptr(content);
    return result;
  }
  if (r.selector) *r.selector = selector;
  if (r.argc && r.argv) {
    *r.argc = argc;
    *r.argv = argv;
  }
  if (r.flags) *r.flags = flags;
  if (r.contentlength) *r.contentlength = content ? length : 0;
  if (r.content)
    *r.content = content;
  else if (content)
    sysmem_freeptr(content);
  return QOR_ERR_NONE;
}

// ---- The read on the main thread ----

struct t_clientcontext {
  t_object ob;
  t_qorserver *server;
  t_object *connection;
  // A copy of the pointers, which still lead to the caller's variables. They stay valid because
  // read_serving does not return before the read thread has ended.
  read_places places;
  t_qor_err result;
  t_qor_int done;
};

t_class *s_context_class = nullptr;

void *read_thread(void *arg) {
  t_clientcontext *x = static_cast<t_clientcontext *>(arg);
  t_qor_err result = read_direct(x->connection, x->places);
  t_qorserver *server = x->server;
  // The flag is set and the condition signalled under the mutex that read_serving holds while it
  // tests the flag, so the wake-up cannot fall between its test and its wait.
  systhread_mutex_lock(server->mutex);
  x->result = result;
  x->done = 1;
  systhread_cond_broadcast(server->cond);
  systhread_mutex_unlock(server->mutex);
  return nullptr;
}

// Serves the server's requests until the read thread is done.
t_qor_err read_serving(t_qorserver *server, t_object *c, const read_places &r) {
  t_clientcontext *x = (t_clientcontext *)object_alloc(s_context_class);
  if (!x) return QOR_ERR_OUT_OF_MEM;
  x->server = server;
  x->connection = c;
  x->places = r;
  t_systhread thread = nullptr;
  // When no thread can be started, the message is still read, but here on the calling thread and
  // without serving requests meanwhile.
  if (systhread_create(read_thread, x, 0, 0, 0, &thread)) {
    object_free(x);
    return read_direct(c, r);
  }
  for (;;) {
    // Runs without the mutex held, because the serving loop locks it for each request it takes.
    // The argument 1 leaves requests flagged against re-entry in the queue.
    qorserver_serviceconnections(1);
    systhread_mutex_lock(server->mutex);
    // The wait is skipped if a request arrived after the serving pass. The test must match the one
    // used when taking requests: counting a request that the pass refuses would make this loop
    // spin.
    if (!x->done && !qorserver_servablelocked(server)) systhread_cond_wait(server->cond, server->mutex);
    bool done = x->done != 0;
    systhread_mutex_unlock(server->mutex);
    if (done) break;
  }
  // The join must come before object_free, since the thread works on x.
  systhread_join(thread, nullptr);
  t_qor_err result = x->result;
  object_free(x);
  return result;
}

}  // namespace

void remoteclientcontext_initclass(void) {
  t_class *c = class_new("qorremote_clientcontext", nullptr, nullptr, sizeof(t_clientcontext), nullptr, A_CANT, 0);
  if (!c) return;
  class_register(gensym("nobox"), c);
  s_context_class = c;
}

t_qor_err qorremote_sendmessage(t_object *connection, t_symbol *selector, t_qor_int argc, t_atom *argv,
                                t_qor_int flags, t_qor_int contentlength, const char *content) {
  qorremote_init();
  if (!connection || !selector) return QOR_ERR_GENERIC;
  bool has_content = contentlength > 0 && content;
  bool has_atoms = argc > 0 && argv;
  // The header is built in three parts so that the trace can print head and tail without auth.
  // Flags 1 and 12 bytes of content make head "remote flags 1 content-length 12 ".
  char head[96] = "remote ", tail[2048], auth[64] = "", header[2048];
  size_t n = 7;
  if (flags) n += (size_t)snprintf(head + n, sizeof head - n, "flags %ld ", (long)flags);
  if (has_content) snprintf(head + n, sizeof head - n, "content-length %ld ", (long)contentlength);
  // The token goes on the wire only: traces leave it out.
  if (const char *token = (const char *)object_method(connection, g_qorremote_sym.gettoken))
    snprintf(auth, sizeof auth, "auth %s ", token);
  snprintf(tail, sizeof tail, "message %s%s", selector->s_name, has_atoms ? " " : "");
  int headerlength = snprintf(header, sizeof header, "%s%s%s", head, auth, tail);
  // snprintf returns the length the whole text would have had, so a cut header is sent as the 2047
  // characters really in the buffer.
  if (headerlength >= (int)sizeof header) headerlength = (int)sizeof header - 1;
  char *text = nullptr;
  t_qor_int textsize = 0;
  // The atoms are turned into text before the first write, so a failure here leaves the connection
  // without half a message.
  if (has_atoms && atom_gettext(argc, argv, &textsize, &text, ATOMTEXT_SYM_QUOTED)) return QOR_ERR_GENERIC;
  qorremote_trace("qorremote_sendmessage: (%s thread) [%s%s%s]\n", systhread_ismainthread() ? "main" : "secondary",
                  head, tail, text ? text : "");
  bool ok = conn_write(connection, header, headerlength) == headerlength;
  if (ok && text) ok = conn_write(connection, text, textsize) == textsize;
  if (text) sysmem_freeptr(text);
  if (ok) ok = conn_write(connection, "\r\n", 2) == 2;
  if (ok && has_content)
    ok = conn_write(connection, content, contentlength) == contentlength && conn_write(connection, "\r\n", 2) == 2;
  t_qor_err err = ok ? QOR_ERR_NONE : QOR_ERR_GENERIC;
  qorremote_trace("qorremote_sendmessage: out err=%d\n", (int)err);
  return err;
}

t_qor_err qorremote_readmessage(t_object *connection, t_symbol **selector, t_qor_int *argc, t_atom **argv,
                                t_qor_int *flags, t_qor_int *contentlength, char **content) {
  qorremote_init();
  read_places r = {selector, argc, argv, flags, contentlength, content};
  clear(r);
  if (!connection) return QOR_ERR_GENERIC;
  // The number is shared by all threads and pairs the "in" and "out" traces of one read when
  // several overlap.
  int count = ++s_reads;
  bool main = systhread_ismainthread();
  qorremote_trace(main ? "qorremote_readmessage in(%d): called on main thread\n"
                       : "qorremote_readmessage in(%d): called on secondary thread\n",
                  count);
  t_qorserver *server = main ? qorserver_instance() : nullptr;
  // Without a server there is nothing to serve meanwhile: the read is direct.
  t_qor_err err = server ? read_serving(server, connection, r) : read_direct(connection, r);
  qorremote_trace("qorremote_readmessage out(%d): err=%d s=%s argc=%d flags=%d contentlength=%d\n", count, (int)err,
                  selector && *selector ? (*selector)->s_name : "(null)", argc ? (int)*argc : 0,
                  flags ? (int)*flags : 0, contentlength ? (int)*contentlength : 0);
  return err;
}
