// The window layer's hook table and its headless answers.
#include "core/runtime/uihooks.h"

#include "core/runtime/console.h"

namespace {

// Calls from the kernel to the window layer go through this one table of function pointers. Each
// wrapper tests its own pointer before calling it, so a partly filled table works and the zeroed
// one gives the headless answers. No lock guards the table, so it has to be filled before other
// threads call through it.
t_qor_uihooks s_hooks = {};

// Text "Quit?" with explanation "Unsaved work" is posted as "Quit?: Unsaved work"; the colon is
// dropped when there is no explanation.
t_qor_int headless_alert(const char *text, const char *explanation) {
  post("%s%s%s", text ? text : "", explanation && *explanation ? ": " : "", explanation ? explanation : "");
  return 1;
}

}  // namespace

// Replaces the whole table by copy: the caller's struct need not outlive the call, and hooks left
// null in it become unfilled.
void qor_setuihooks(const t_qor_uihooks *hooks) { s_hooks = hooks ? *hooks : t_qor_uihooks{}; }

// The member and the function's suffix have to share one name.
#define QOR_UI_STATE(name) \
  t_qor_int qor_ui_##name(void) { return s_hooks.name ? s_hooks.name() : 0; }
QOR_UI_STATE(optiondown)
QOR_UI_STATE(shiftdown)
QOR_UI_STATE(cmddown)
QOR_UI_STATE(ctrldown)
QOR_UI_STATE(alphalockdown)
QOR_UI_STATE(cmdperioddown)
QOR_UI_STATE(leftmousebuttondown)
QOR_UI_STATE(fontpanel_isvisible)
#undef QOR_UI_STATE

t_qor_int qor_ui_keydown(t_qor_int code) { return s_hooks.keydown ? s_hooks.keydown(code) : 0; }

t_qor_int qor_ui_advise(void *window, const char *text, const char *explanation, const char *button1,
                        const char *button2, const char *button3) {
  if (s_hooks.advise) return s_hooks.advise(window, text, explanation, button1, button2, button3);
  return headless_alert(text, explanation);
}

t_qor_int qor_ui_alert_choose(void *window, const char *text, const char *explanation, const char *button1,
                              const char *button2, const char *button3) {
  if (s_hooks.alert_choose) return s_hooks.alert_choose(window, text, explanation, button1, button2, button3);
  return headless_alert(text, explanation);
}

void qor_ui_menubar_startup(void) {
  if (s_hooks.menubar_startup) s_hooks.menubar_startup();
}

void qor_ui_fontpanel_refresh(void) {
  if (s_hooks.fontpanel_refresh) s_hooks.fontpanel_refresh();
}

void qor_ui_getpreferredlanguage(char **code, char **name) {
  if (s_hooks.getpreferredlanguage) {
    s_hooks.getpreferredlanguage(code, name);
    return;
  }
  // Both results are set to null, so a caller never reads an unset pointer.
  if (code) *code = nullptr;
  if (name) *name = nullptr;
}

char *qor_ui_getnameforlanguagecode(const char *code) {
  return s_hooks.getnameforlanguagecode ? s_hooks.getnameforlanguagecode(code) : nullptr;
}

void qor_ui_setmouseposition(double x, double y) {
  if (s_hooks.setmouseposition) s_hooks.setmouseposition(x, y);
}
