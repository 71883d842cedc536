// The dialog key is kept for the next dialog; dialogs do not remember
// folders yet.
#include "core/files/documents_least.h"

#include <atomic>

namespace {
std::atomic<t_atom_ulong> s_dialogkey{0};
}

void dialog_setkey(t_atom_ulong key) { s_dialogkey.store(key, std::memory_order_relaxed); }
t_atom_ulong dialog_getkey(void) { return s_dialogkey.load(std::memory_order_relaxed); }
void recent_add(const char *, short) {}
