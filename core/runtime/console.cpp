// The post family: printf-style console lines, the error counter, cpost.
#include "core/runtime/console.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "core/objects/atom_text.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/objects_hooks.h"
#include "core/objects/symbol.h"
#include "core/runtime/console_ring.h"
#include "core/runtime/error_dispatch.h"
#include "core/runtime/uihooks.h"

namespace {

// Formats messages into a fixed stack buffer and hands them on with a kind and an optional object.
// post, warn and bug lines go straight to object_poststring, while errors are also sent to
// error_dispatch and counted. cpost stays apart from the console: it writes to descriptor 1
// through the replaceable cpost_write, which starts as this function.
long system_write(int fd, const void *buf, size_t count) { return static_cast<long>(::write(fd, buf, count)); }

// Relaxed order is enough, because no other data depends on the counter.
std::atomic<t_qor_int> s_error_count{0};
void (*s_show_console)(void) = nullptr;

struct LineBuffer {
  char text[POST_LINE_SIZE];
};

// A null format gives an empty line rather than reaching vsnprintf.
void vformat(LineBuffer &b, const char *fmt, va_list ap) {
  if (!fmt) {
    b.text[0] = 0;
    return;
  }
  vsnprintf(b.text, sizeof b.text, fmt, ap);
}

void post_kind(void *x, t_qor_int kind, const char *text) { object_poststring(x, kind, POST_FLAGS_LINE, text); }

// The count rises last, so whatever error_dispatch calls still sees the number before this error.
void error_text(void *x, const char *text) {
  post_kind(x, POST_KIND_ERROR, text);
  error_dispatch(x, text);
  s_error_count.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

char g_qor_mirrortoconsole = 0;
t_cpost_write cpost_write = system_write;

// A macro because va_start must run in the variadic function itself. The buffer is declared
// outside the do block so that it outlives it, which makes this more than one statement: it cannot
// be the body of an unbraced if.
#define FORMAT_LINE(b, fmt)   \
  LineBuffer b;               \
  do {                        \
    va_list ap;               \
    va_start(ap, fmt);        \
    vformat(b, fmt, ap);      \
    va_end(ap);               \
  } while (0)

// Mirroring to standard output happens once, where each line reaches the ring.
void post(const char *fmt, ...) {
  FORMAT_LINE(b, fmt);
  post_kind(nullptr, POST_KIND_POST, b.text);
}

void object_post(void *x, const char *fmt, ...) {
  FORMAT_LINE(b, fmt);
  post_kind(x, POST_KIND_POST, b.text);
}

void error(const char *fmt, ...) {
  FORMAT_LINE(b, fmt);
  error_text(nullptr, b.text);
}

void object_error(void *x, const char *fmt, ...) {
  FORMAT_LINE(b, fmt);
  error_text(x, b.text);
}

void warn(const char *fmt, ...) {
  FORMAT_LINE(b, fmt);
  post_kind(nullptr, POST_KIND_WARNING, b.text);
}

void object_warn(void *x, const char *fmt, ...) {
  FORMAT_LINE(b, fmt);
  post_kind(x, POST_KIND_WARNING, b.text);
}

void bug(const char *fmt, ...) {
  FORMAT_LINE(b, fmt);
  post_kind(nullptr, POST_KIND_BUG, b.text);
}

void object_bug(void *x, const char *fmt, ...) {
  FORMAT_LINE(b, fmt);
  post_kind(x, POST_KIND_BUG, b.text);
}

namespace {

// The patcher an object sits in: its own "#P" entry, or that of the object a
// box holds.
t_object *patcher_of(void *x) {
  static t_symbol *const ps_patcher = gensym("#P");
  t_object *p = nullptr;
  // Checks that x is a live object before any lookup reads it.
  if (!x || !object_islive(x)) return nullptr;
  if (object_obex_lookup((t_object *)x, ps_patcher, &p) == QOR_ERR_NONE && p) return p;
  t_object *held = objhook_box_getobject((t_object *)x);
  if (held && object_obex_lookup(held, ps_patcher, &p) == QOR_ERR_NONE && p) return p;
  return nullptr;
}

}  // namespace

// With a patcher found, the message goes to the hook alone, and this function neither counts nor
// dispatches it. Otherwise it takes the path of object_error.
void object_error_obtrusive(void *x, const char *fmt, ...) {
  FORMAT_LINE(b, fmt);
  if (t_object *patcher = patcher_of(x))
    objhook_patcher_error_obtrusive_owner(patcher, (t_object *)x, b.text, nullptr, nullptr);
  else
    error_text(x, b.text);
}

// Adds no newline, so several calls can build one output line; an empty text writes nothing.
void cpost(const char *fmt, ...) {
  FORMAT_LINE(b, fmt);
  size_t len = strlen(b.text);
  if (len) cpost_write(1, b.text, len);
}

// Passing the text as an argument keeps percent signs in it from being read as a format.
void poststring(const char *s) { post("%s", s ? s : ""); }

void postlong(t_qor_int value) {
  // Enough for a 64-bit value, which takes at most 20 characters with its sign.
  char text[32];
  snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  post("%s", text);
}

void postfloat(double value) {
  // "%f" writes large values in full: the largest double needs over 300 characters.
  char text[POST_LINE_SIZE];
  snprintf(text, sizeof text, "%f", value);
  post("%s", text);
}

void postatom(const t_atom *a) {
  if (!a) return;
  char text[POST_LINE_SIZE];
  // appendatom adds to what the buffer holds, so it must start as an empty string.
  text[0] = 0;
  appendatom(a, text, sizeof text);
  if (text[0]) post("%s", text);
}

void postatoms(long argc, const t_atom *argv) {
  if (!argv) return;
  for (long i = 0; i < argc; ++i) postatom(argv + i);
}

// The ring drops one trailing newline, so this becomes an entry with empty text.
void xsetpost(void) { post("\n"); }

t_qor_int errorcount_get(void) { return s_error_count.load(std::memory_order_relaxed); }

void errorcount_set(t_qor_int value) { s_error_count.store(value, std::memory_order_relaxed); }

void post_displayrecent(void) { bug("post_displayrecent: needs to be updated"); }

// The active window's own console method waits for the qor receiver.
void post_show(void) {
  // Does nothing until post_setshowhook has provided a function.
  if (s_show_console) s_show_console();
}

void post_setshowhook(void (*show)(void)) { s_show_console = show; }

void post_shownew(void) { post_show(); }

void post_mayshow(void) {
  if (g_qor_startupwind) post_show();
}

void post_init(void) {}

void cpost_init(void) { cpost_write = system_write; }
