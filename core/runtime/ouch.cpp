// Alerts: formatted into bounded buffers and shown through the window layer;
// alerts raised off the main thread wait for it in one deferred buffer.
#include "core/runtime/ouch.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "core/runtime/charset_utf8.h"
#include "core/runtime/defer.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/systhread.h"
#include "core/runtime/uihooks.h"

// Formats messages into fixed stack buffers and passes them to the window layer, which returns the
// button chosen. Off the main thread, ouchstring hands its text to warn_defer, which claims a
// single slot, fills it and queues show_deferred; that empties the slot and calls ouchstring again
// to show the text. The flag here is set by wind_nocancel and stays set, changing which buttons
// wind_advise offers.
char g_qor_windnocancel = 0;

namespace {

std::mutex s_deferred_lock;
char s_deferred[QOR_ALERT_CHARS];
// True from the moment a thread claims the slot until show_deferred has copied the text out.
std::atomic<bool> s_pending{false};

// Formats into text (size bytes); a cut text never ends inside a character.
void format_into(char *text, size_t size, const char *fmt, va_list ap) {
  int n = vsnprintf(text, size, fmt ? fmt : "", ap);
  if (n < 0) {
    *text = 0;
    return;
  }
  // vsnprintf returns the full length the text needed, so a result of size or more means it was
  // cut: 256 bytes into a 256-byte buffer lose the last one.
  if ((size_t)n >= size) {
    size_t length = strlen(text);
    text[length - charset_utf8_cut_tail((const unsigned char *)text, length)] = 0;
  }
}

void copy_into(char *text, size_t size, const char *source) {
  snprintf(text, size, "%s", source ? source : "");
  size_t length = strlen(text);
  // A source longer than what was stored shows that the copy was cut.
  if (source && strlen(source) > length)
    text[length - charset_utf8_cut_tail((const unsigned char *)text, length)] = 0;
}

void alert(const char *text) { qor_ui_advise(nullptr, text, "", "OK", nullptr, nullptr); }

void *show_deferred(void *, t_symbol *, t_qor_int, t_atom *) {
  char text[QOR_ALERT_CHARS];
  {
    std::lock_guard<std::mutex> hold(s_deferred_lock);
    // Copied to the stack so that the lock is not held while the alert is up.
    memcpy(text, s_deferred, sizeof text);
    s_deferred[0] = 0;
  }
  // Cleared only after the copy, so a new warning cannot overwrite text not yet taken, and before
  // the alert, so one raised while it is showing can still be queued.
  s_pending.store(false);
  ouchstring("%s", text);
  return nullptr;
}

}  // namespace

void ouchstring(const char *fmt, ...) {
  char text[QOR_ALERT_CHARS];
  va_list ap;
  va_start(ap, fmt);
  format_into(text, sizeof text, fmt, ap);
  va_end(ap);
  if (systhread_ismainthread())
    alert(text);
  else
    warn_defer(text);
}

void warn_defer(const char *text) {
  bool idle = false;
  // The exchange lets exactly one of several competing threads go on to fill the buffer.
  if (!s_pending.compare_exchange_strong(idle, true)) return;  // one is pending: dropped
  {
    std::lock_guard<std::mutex> hold(s_deferred_lock);
    copy_into(s_deferred, sizeof s_deferred, text);
  }
  // Queued last, so that show_deferred finds the text complete.
  defer(nullptr, QOR_METHOD(show_deferred), nullptr, 0, nullptr);
}

t_qor_int warn_defer_pending(void) { return s_pending.load() ? 1 : 0; }

t_qor_int advise(const char *fmt, ...) {
  char text[QOR_ALERT_CHARS];
  va_list ap;
  va_start(ap, fmt);
  format_into(text, sizeof text, fmt, ap);
  va_end(ap);
  return qor_ui_advise(nullptr, text, "", "Yes", "No", "Cancel");
}

t_qor_int advise_explain(const char *text, const char *explanation, const char *b1, const char *b2,
                           const char *b3) {
  if (!text) return 0;
  return qor_ui_advise(nullptr, text, explanation, b1, b2, b3);
}

t_qor_int wind_advise_explain(t_object *window, const char *text, const char *explanation, const char *b1,
                                const char *b2, const char *b3) {
  if (!text) return 0;
  void *syswind = window ? object_method(window, gensym("getsyswind")) : nullptr;
  return qor_ui_advise(syswind, text, explanation, b1, b2, b3);
}

t_qor_int wind_advise(t_object *window, const char *fmt, ...) {
  char text[QOR_SAVEPROMPT_CHARS];
  va_list ap;
  va_start(ap, fmt);
  format_into(text, sizeof text, fmt, ap);
  va_end(ap);
  // Without a window the prompt is attached to none.
  void *syswind = window ? object_method(window, gensym("getsyswind")) : nullptr;
  // Shown as Save, Cancel, Don't Save; answered 1 Save, 2 Don't Save, 3 Cancel.
  // After wind_nocancel the Cancel button is left out.
  if (g_qor_windnocancel) return qor_ui_alert_choose(syswind, text, "", "Save", "Don't Save", nullptr);
  const t_qor_int shown = qor_ui_alert_choose(syswind, text, "", "Save", "Cancel", "Don't Save");
  // Swaps the last two buttons into the promised numbering: Cancel, shown second, answers 3, and
  // Don't Save, shown third, answers 2. The two-button form above needs no swap, as its order
  // already matches.
  return shown == 2 ? 3 : shown == 3 ? 2 : shown;
}

void ouch_alert(const char *text, const char *informative) {
  qor_ui_advise(nullptr, text ? text : "", informative ? informative : "", "OK", nullptr, nullptr);
}

void memouch(void) { ouchstring("Out of memory"); }

void readerror(const char *name) { error("%s: read failed", name ? name : ""); }

void wind_nocancel(void) { g_qor_windnocancel = 1; }
