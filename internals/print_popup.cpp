/*
 * Gives each holder a copy of its last text and a bubble made through the hook table; without
 * hooks, holders are still made and counted but nothing is shown. The hooks must be set before
 * popup_new, as a holder gets its bubble there.
 */
#include "internals/print_popup.h"

#include <atomic>
#include <string>

struct _popup_holder {
  std::string text;  // the text last shown
  void *bubble;      // the view layer's, or null
};

namespace {
std::atomic<t_qor_int> s_live{0};
t_popup_hooks s_hooks{};
}  // namespace

void popup_sethooks(const t_popup_hooks *hooks) { s_hooks = hooks ? *hooks : t_popup_hooks{}; }

t_popup_holder *popup_new(void) {
  s_live.fetch_add(1);
  return new t_popup_holder{{}, s_hooks.bubble_new ? s_hooks.bubble_new() : nullptr};
}

void popup_free(t_popup_holder *holder) {
  if (!holder) return;
  if (holder->bubble && s_hooks.bubble_free) s_hooks.bubble_free(holder->bubble);
  delete holder;
  s_live.fetch_sub(1);
}

void popup_show(t_popup_holder *holder, t_object *box, t_object *view, const char *text) {
  if (!holder || !box || !view) return;
  // Copied, so the caller may free its text afterwards, as print does.
  holder->text = text ? text : "";
  if (holder->bubble && s_hooks.bubble_show) s_hooks.bubble_show(holder->bubble, box, view, holder->text.c_str());
}

t_qor_int popup_livecount(void) { return s_live.load(); }
