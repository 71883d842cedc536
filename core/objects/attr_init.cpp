// Start-up of the attribute classes.
#include <atomic>
#include <mutex>

#include "core/objects/attr_private.h"
#include "core/objects/obex_init.h"
#include "core/objects/symbol.h"

namespace {

std::mutex s_mutex;
std::atomic<bool> s_ready{false};
bool s_done = false;
t_qor_err s_result = QOR_ERR_NONE;
// Set on the thread that is making the classes: the makers build attributes.
thread_local bool t_making = false;

}  // namespace

t_qor_err attr_init(void) {
  if (s_ready.load(std::memory_order_acquire) || t_making) return s_result;
  std::lock_guard<std::mutex> hold(s_mutex);
  if (s_done) return s_result;
  // The classes are registered, so the object system must be up.
  if (!obex_started()) return QOR_ERR_GENERIC;
  s_done = true;
  t_making = true;
  t_symbol *nobox = attr_sym().nobox;
  t_class *(*const makers[])() = {attr_make_attribute_class,   attr_make_threadspecific_class,
                                  attr_make_offset_class,      attr_make_offset_array_class,
                                  attr_make_filter_clip_class, attr_make_filter_proc_class};
  t_qor_err result = QOR_ERR_NONE;
  for (auto make : makers) {
    t_class *c = make();
    if (!c || class_register(nobox, c) != QOR_ERR_NONE) result = QOR_ERR_GENERIC;
  }
  s_result = result;
  t_making = false;
  s_ready.store(true, std::memory_order_release);
  return s_result;
}
