// Receiver messages for the application: quitting, cleaning, web pages,
// the menu bar, the mouse pointer and the version.
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dispatch.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/objects/legacy_install.h"
#include "core/files/locatefile.h"
#include "core/objects/msgstack.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "app/receiver/qor_receiver_groups.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/runtime/windhelpers.h"
#include "core/objects/symbol.h"
#include "graphics/graphics_services.h"
#include "patcher/ui_services.h"

// Carries out the receiver messages that act on the whole application: quitting, web pages, the
// menu bar, the pointer and the version. The table at the end ties each selector to a handler.
// Both quit messages are deferred to wind_quit, the one place where the quit sequence runs. The
// launchbrowser and htmlref messages are deferred too and end in qor_launchurl, which checks the
// scheme before it calls the current spawner. The quit guard, the pointer flag and the spawner are
// the state kept between calls.
extern char **environ;


namespace {

// Set while wind_quit runs, so that a quit asked for by closeall or the quit method returns at
// once. Each later way out of wind_quit must clear it, or no further quit would get through.
char s_quitguard = 0;
// Keeps hide and show calls in pairs: two hidecursor messages and one showcursor make one call
// each way.
char s_cursorhidden = 0;

// Gives 0 or the error number of posix_spawnp. The launcher's own exit status is dropped, so 0
// means started, not that a page opened.
int spawn_xdg_open(const char *const *argv) {
  pid_t pid = 0;
  int err = posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char *const *>(argv), environ);
  if (err) return err;
  // Reap the launcher when it ends.
  std::thread([pid] {
    int status = 0;
    // The wait blocks only this detached thread. An ended child that nobody waits for would stay
    // behind as a zombie.
    waitpid(pid, &status, 0);
  }).detach();
  return 0;
}

// Never null, since qor_set_urlspawner puts the default in place of null; qor_launchurl calls it
// unchecked.
std::atomic<t_qor_urlspawner> s_spawner{spawn_xdg_open};

void *wind_quit_deferred(void *, t_symbol *, t_qor_int, t_atom *) {
  wind_quit();
  return nullptr;
}

void *qor_quit(t_qor *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  defer(x, QOR_METHOD(wind_quit_deferred), nullptr, 0, nullptr);
  return nullptr;
}

// At once on the main thread; from any other thread the main thread runs it
// from its queue, since the shutdown order belongs to the main thread.
void *qor_quitnow(t_qor *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  defer(x, QOR_METHOD(wind_quit_deferred), nullptr, 0, nullptr);
  return nullptr;
}

void *qor_clean(t_qor *x) {
  wind_allclean();
  return nullptr;
}

void *launch_deferred(t_qor *x, t_symbol *url, t_qor_int, t_atom *) {
  if (url) qor_launchurl(url->s_name);
  return nullptr;
}

// The URL travels in the symbol slot of the deferred call, so nothing in argv has to outlive this
// handler.
void *qor_launchbrowser(t_qor *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (argc < 1 || !argv || atom_gettype(argv) != A_SYM) return nullptr;
  defer_medium(x, QOR_METHOD(launch_deferred), atom_getsym(argv), 0, nullptr);
  return nullptr;
}

// For the name "metro" this looks for "metro.html" in the search path and opens the file found as
// a URL.
void *htmlref_deferred(t_qor *x, t_symbol *name, t_qor_int, t_atom *) {
  if (!name) return nullptr;
  char file[QOR_PATH_CHARS];
  snprintf(file, sizeof file, "%s.html", name->s_name);
  short path = 0;
  t_qor_uint type = 0;
  char absolute[QOR_PATH_CHARS];
  if (locatefile_extended(file, &path, &type, nullptr, 0) || path_topathname(path, file, absolute)) {
    post("Qor could not locate %s.html", name->s_name);
    post("Please make sure that the html object ");
    post("reference is in the Qor search path.");
    return nullptr;
  }
  char url[QOR_PATH_CHARS + 16];
  if (path_tourl(absolute, url)) snprintf(url, sizeof url, "file://%s", absolute);
  qor_launchurl(url);
  return nullptr;
}

void *qor_htmlref(t_qor *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (argc < 1 || !argv || atom_gettype(argv) != A_SYM) return nullptr;
  defer_medium(x, QOR_METHOD(htmlref_deferred), atom_getsym(argv), 0, nullptr);
  return nullptr;
}

void *qor_refresh(t_qor *x) {
  defer(x, QOR_METHOD(qor_refreshall), nullptr, 0, nullptr);
  return nullptr;
}

void *qor_hidemenubar(t_qor *x) {
  cocoa_utils_showmenubar(0);
  return nullptr;
}

void *qor_showmenubar(t_qor *x) {
  cocoa_utils_showmenubar(1);
  return nullptr;
}

void *qor_hidecursor(t_qor *x) {
  if (!s_cursorhidden) cocoa_utils_showcursor(0);
  s_cursorhidden = 1;
  return nullptr;
}

void *qor_showcursor(t_qor *x) {
  if (s_cursorhidden) cocoa_utils_showcursor(1);
  s_cursorhidden = 0;
  return nullptr;
}

// For h = 300 and v = 200 the packed value is 0x012C00C8. The masks keep the sign bits of a
// negative v out of the half that holds h.
void *qor_movecursor(t_qor *x, t_qor_int h, t_qor_int v) {
  // The position travels packed as x in the high and y in the low 16 bits.
  movecursor((t_qor_int)(((t_qor_uint)(h & 0xffff) << 16) | (t_qor_uint)(v & 0xffff)));
  return nullptr;
}

void *qor_pupdate(t_qor *x, t_qor_int h, t_qor_int v) {
  jmouse_setposition_global((double)h, (double)v);
  return nullptr;
}

void *qor_getversion(t_qor *x, t_symbol *s) {
  qor_reply_long(s, qorversion());
  return nullptr;
}

}  // namespace

void wind_quit(void) {
  if (s_quitguard) return;
  s_quitguard = 1;
  t_qor *x = qor_receiver();
  if (g_msg_debug_intraceloop) {
    cocoa_utils_advise(nullptr, "Quitting is not possible now", "Before you can quit, you need to finish debugging",
                       "OK", nullptr, nullptr);
    s_quitguard = 0;
    return;
  }
  if (x) x->quitting = 1;
  // Looked up by name, so without a registered jwind class the quit goes on with no windows to
  // close.
  t_class *windows = class_findbyname(gensym("nobox"), gensym("jwind"));
  method closeall = windows ? class_method(windows, gensym("closeall")) : nullptr;
  // A class method: a null receiver word, then the argument 0.
  if (closeall && dispatch_call<void *, void *, t_qor_int>(closeall, nullptr, 0)) {
    // A nonzero answer from closeall calls the quit off. g_qor_quit is not set yet, so only these
    // two marks need undoing.
    if (x) x->quitting = 0;
    s_quitguard = 0;
    return;
  }
  // Set before the message goes out, and kept even if no application object exists:
  // QorApplication::initialise tests it after the start-up files have run.
  g_qor_quit = 1;
  if (t_object *app = gensym("qorapplication")->s_thing) object_method(app, gensym("quit"), (void *)1);
  s_quitguard = 0;
}

t_qor_int qor_url_allowed(const char *url) {
  if (!url) return 0;
  for (const char *scheme : {"http://", "https://", "file://"})
    if (strncasecmp(url, scheme, strlen(scheme)) == 0 && url[strlen(scheme)]) return 1;
  return 0;
}

t_qor_urlspawner qor_set_urlspawner(t_qor_urlspawner fn) { return s_spawner.exchange(fn ? fn : spawn_xdg_open); }

t_qor_err qor_launchurl(const char *url) {
  if (!qor_url_allowed(url)) {
    error("Qor could not launch URL: only http, https and file URLs are opened");
    return QOR_ERR_GENERIC;
  }
  const char *argv[] = {"xdg-open", url, nullptr};
  int err = s_spawner.load()(argv);
  if (err) {
    post("Qor could not launch URL. err = %d", err);
    return QOR_ERR_GENERIC;
  }
  return QOR_ERR_NONE;
}

// The argument types in a row must match the handler's parameters. The null row marks the end.
const qor_message g_qor_app_messages[] = {
    {"quit", QOR_METHOD(qor_quit), {A_GIMME}},
    {"quitnow", QOR_METHOD(qor_quitnow), {A_GIMME}},
    {"clean", QOR_METHOD(qor_clean), {}},
    {"launchbrowser", QOR_METHOD(qor_launchbrowser), {A_GIMME}},
    {"launch_browser", QOR_METHOD(qor_launchbrowser), {A_GIMME}},
    {"htmlref", QOR_METHOD(qor_htmlref), {A_GIMME}},
    {"html_ref", QOR_METHOD(qor_htmlref), {A_GIMME}},
    {"refresh", QOR_METHOD(qor_refresh), {}},
    {"hidemenubar", QOR_METHOD(qor_hidemenubar), {}},
    {"showmenubar", QOR_METHOD(qor_showmenubar), {}},
    {"hidecursor", QOR_METHOD(qor_hidecursor), {}},
    {"showcursor", QOR_METHOD(qor_showcursor), {}},
    {"movecursor", QOR_METHOD(qor_movecursor), {A_DEFINT, A_DEFINT}},
    {"pupdate", QOR_METHOD(qor_pupdate), {A_INT, A_INT}},
    {"getversion", QOR_METHOD(qor_getversion), {A_SYM}},
    {nullptr, nullptr, {}}};
