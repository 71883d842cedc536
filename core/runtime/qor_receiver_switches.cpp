// Settings of the qor receiver read elsewhere: the parameter path separator
// ("getpattr_separator") and the file-database switch ("db.enable").
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "core/runtime/qor_receiver_private.h"

namespace {

std::mutex s_separator_lock;
// Holds at most seven characters and the terminating null.
char s_separator[8] = "::";
// Atomic, so it can be read from another thread without the separator's lock.
std::atomic<t_qor_int> s_db_enabled{0};

void *qor_getpattr_separator(t_qor *) { return (void *)qor_get_pattr_separator(); }

void *qor_db_enable(t_qor *, t_qor_int on) {
  s_db_enabled.store(on ? 1 : 0);
  return nullptr;
}

}  // namespace

// Returns the shared buffer itself, not a copy: the caller must not free it, and a later set
// changes the text it points to.
const char *qor_get_pattr_separator(void) {
  std::lock_guard<std::mutex> hold(s_separator_lock);
  return s_separator;
}

// A null restores "::". Longer text is cut to fit, so "abcdefghij" is kept as "abcdefg".
const char *qor_set_pattr_separator(const char *separator) {
  std::lock_guard<std::mutex> hold(s_separator_lock);
  snprintf(s_separator, sizeof s_separator, "%s", separator ? separator : "::");
  return s_separator;
}

t_qor_int qor_db_enabled(void) { return s_db_enabled.load(); }

const qor_message g_qor_switch_messages[] = {
    {"getpattr_separator", QOR_METHOD(qor_getpattr_separator), {A_CANT}},
    {"db.enable", QOR_METHOD(qor_db_enable), {A_INT}},
    {nullptr, nullptr, {}},
};
