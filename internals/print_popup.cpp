// Bubble holders; no view layer shows them yet.
#include "internals/print_popup.h"

#include <atomic>
#include <string>

struct _popup_holder {
  std::string text;  // the text last shown
};

namespace {
std::atomic<t_qor_int> s_live{0};
}

t_popup_holder *popup_new(void) {
  s_live.fetch_add(1);
  return new t_popup_holder;
}

void popup_free(t_popup_holder *holder) {
  if (!holder) return;
  delete holder;
  s_live.fetch_sub(1);
}

void popup_show(t_popup_holder *holder, t_object *box, t_object *view, const char *text) {
  if (!holder || !box || !view) return;
  holder->text = text ? text : "";
}

t_qor_int popup_livecount(void) { return s_live.load(); }
