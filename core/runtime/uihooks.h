// What the kernel asks of the window and menu layer: key and button state,
// alerts, the menu bar and font panel at the first tick, the preferred
// language and the mouse position. The application fills the table at
// start-up; unfilled, the kernel acts as without a display.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef t_qor_int (*t_qor_alertfn)(void *window, const char *text, const char *explanation, const char *button1,
                                   const char *button2, const char *button3);

typedef struct _qor_uihooks {
  // Modifier keys and the left button, each nonzero while down.
  t_qor_int (*optiondown)(void);
  t_qor_int (*shiftdown)(void);
  t_qor_int (*cmddown)(void);
  t_qor_int (*ctrldown)(void);
  t_qor_int (*alphalockdown)(void);
  t_qor_int (*cmdperioddown)(void);
  t_qor_int (*leftmousebuttondown)(void);
  t_qor_int (*keydown)(t_qor_int code);
  // An alert with up to three buttons (cocoa_utils_advise), and the same
  // answering the place of the button pressed (cocoa_utils_alert_choose).
  t_qor_alertfn advise;
  t_qor_alertfn alert_choose;
  // The first tick: installs the menu bar; whether the font panel shows, and
  // bringing it up to date.
  void (*menubar_startup)(void);
  t_qor_int (*fontpanel_isvisible)(void);
  void (*fontpanel_refresh)(void);
  // The first preferred language's code and name, and a code's name, as new
  // texts (sysmem_freeptr).
  void (*getpreferredlanguage)(char **code, char **name);
  char *(*getnameforlanguagecode)(const char *code);
  // Moves the mouse pointer to a global screen point.
  void (*setmouseposition)(double x, double y);
} t_qor_uihooks;

// Copies the table (null: unfilled again).
QOR_API void qor_setuihooks(const t_qor_uihooks *hooks);

// What post_show calls to open the console window (null: nothing, lines
// stay in the ring); the console window's floor sets it at start-up.
QOR_API void post_setshowhook(void (*show)(void));

// The calls through the table, each doing the headless thing when its hook
// is unfilled: keys and buttons up, an alert posted and answered by its
// first button, no menu bar, no font panel, no language, no pointer.
t_qor_int qor_ui_optiondown(void);
t_qor_int qor_ui_shiftdown(void);
t_qor_int qor_ui_cmddown(void);
t_qor_int qor_ui_ctrldown(void);
t_qor_int qor_ui_alphalockdown(void);
t_qor_int qor_ui_cmdperioddown(void);
t_qor_int qor_ui_leftmousebuttondown(void);
t_qor_int qor_ui_keydown(t_qor_int code);
t_qor_int qor_ui_advise(void *window, const char *text, const char *explanation, const char *button1,
                        const char *button2, const char *button3);
t_qor_int qor_ui_alert_choose(void *window, const char *text, const char *explanation, const char *button1,
                              const char *button2, const char *button3);
void qor_ui_menubar_startup(void);
t_qor_int qor_ui_fontpanel_isvisible(void);
void qor_ui_fontpanel_refresh(void);
void qor_ui_getpreferredlanguage(char **code, char **name);
char *qor_ui_getnameforlanguagecode(const char *code);
void qor_ui_setmouseposition(double x, double y);

QOR_END_C
