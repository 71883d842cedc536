#include "app/qor_application.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "core/runtime/appidentity.h"
#include "core/runtime/console.h"
#include "core/objects/attr_typed.h"
#include "core/runtime/console_ring.h"
#include "core/objects/loader.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/runtime/qor_receiver.h"
#include "app/startup/qor_startup.h"
#include "core/runtime/qor_startup.h"
#include "core/runtime/qorapplication.h"
#include "core/objects/symbol.h"
#include "graphics/graphics_services.h"
#include "graphics/jgraphics_juce.h"
#include "patcher/jdrag.h"
#include "patcher/toolwindows_services.h"
#include "ui/filedialog_chooser.h"
#include "ui/jwind.h"
#include "patcher/ui_services.h"

namespace {

// Set by SIGINT and SIGTERM; the event timer turns it into a quit request.
// The handler wakes the message loop, and so the sleeping event timer.
std::atomic<int> s_quit_signal{0};

void on_quit_signal(int) {
  s_quit_signal.store(1);
  qorapplication_wakeloop();
}

void install_quit_signals() {
  struct sigaction sa = {};
  sa.sa_handler = on_quit_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// A terminate request asks nothing: the windows' changes are let go.
void discard_changes() {
  for (t_qor_int i = 0, n = jwind_getcount(); i < n; ++i)
    if (auto *w = (t_jwind *)jwind_getat(i); w && w->w_owner) object_attr_setchar(w->w_owner, gensym("dirty"), 0);
}

// A dialog's modal loop runs the tick too: a terminate request ends every
// dialog first, and the quit follows on a tick after their loops returned;
// until then the event timer keeps ticking.
t_qor_int check_quit_signal() {
  if (!s_quit_signal.load()) return 0;
  discard_changes();
  auto *modal = juce::ModalComponentManager::getInstanceWithoutCreating();
  if (modal && modal->getNumModalComponents() > 0) {
    modal->cancelAllModalComponents();
    return 1;
  }
  s_quit_signal.store(0);
  if (auto *app = juce::JUCEApplicationBase::getInstance()) app->systemRequestedQuit();
  return 0;
}

bool has_display() {
  const char *display = getenv("DISPLAY");
  return display && *display;
}

// No window shows any more, and on Linux the menu bar went with the last
// one: the application quits as the Quit command does, unless a window
// opened meanwhile.
void quit_when_none_showing() {
  juce::MessageManager::callAsync([] {
    if (!g_qor_quit && jwind_showingcount() == 0)
      if (auto *app = juce::JUCEApplicationBase::getInstance()) app->systemRequestedQuit();
  });
}

bool is_process_serial_number(const char *arg) {
  long a = 0, b = 0;
  char rest = 0;
  return sscanf(arg, "-psn_%ld_%ld%c", &a, &b, &rest) == 2;
}

}  // namespace

void QorApplication::initialise(const juce::String &) {
  // The running system always keeps a command line.
  g_qorapp_nocmdline = 0;
  if (has_display()) {
    juce::Desktop::getInstance().addFocusChangeListener(this);
    m_focuslistener = true;
    filedialog_installchooser();
    jwind_setnoneshowinghook(quit_when_none_showing);
  } else {
    console_ring_setecho(1);  // every line to standard output, named
    cpost("Qor: no display (DISPLAY is not set), running without windows\n");
  }
  const juce::StringArray arguments = getCommandLineParameterArray();
  if (!g_qorapp_nocmdline) {
    juce::String joined = arguments.joinIntoString(" ");
    if (joined.isNotEmpty()) g_qorapp_commandline = strdup(joined.toRawUTF8());
  }
  install_quit_signals();
  if (qor_startup() != 0) {
    quit();
    return;
  }
  qorapplication_settickhook(check_quit_signal);
  qorapplication_init(this);
  // A start-up file that asked to quit had no application object to tell.
  if (g_qor_quit) {
    quit();
    return;
  }
  // The console first, so that the documents named open in front of it.
  if (has_display()) post_mayshow();
  processCommandLine(arguments);
}

void QorApplication::processCommandLine(const juce::StringArray &arguments) {
  // The count is read again for every argument: opening a file may change it.
  for (int i = 0; i < arguments.size(); ++i) {
    juce::String arg = arguments[i].trim().unquoted();
    // A relative name is taken from the current folder.
    if (arg.isNotEmpty() && !arg.startsWith("/") && !arg.startsWith("-psn_") && !arg.containsChar(':'))
      arg = juce::File::getCurrentWorkingDirectory().getChildFile(arg).getFullPathName();
    const char *text = arg.toRawUTF8();
    if (is_process_serial_number(text)) continue;
    char filename[QOR_PATH_CHARS];
    short path = 0;
    if (path_frompathname(text, &path, filename, sizeof filename)) {
      cpost("Qor: unable to open %s\n", text);
      continue;
    }
    if (dropload(filename, path)) qor_cancelwelcome();
  }
}

void QorApplication::anotherInstanceStarted(const juce::String &commandLine) {
  juce::StringArray arguments;
  arguments.addTokens(commandLine, true);
  arguments.removeEmptyStrings(true);
  processCommandLine(arguments);
}

void QorApplication::systemRequestedQuit() {
  if (t_object *receiver = gensym("qor")->s_thing) typedmess(receiver, gensym("quit"), 0, nullptr);
}

void QorApplication::shutdown() {
  // No tick runs once the kernel shuts down.
  qorapplication_release();
  if (qor_startup_done()) qor_shutdown();
  if (m_focuslistener) juce::Desktop::getInstance().removeFocusChangeListener(this);
  // A fade still running holds a window of its own, which must go while the
  // display connection is still open.
  if (has_display()) juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
}

const juce::String QorApplication::getApplicationName() {
  return g_qor_appname[0] ? juce::String::fromUTF8(g_qor_appname) : juce::String("Qor");
}

const juce::String QorApplication::getApplicationVersion() { return "6.0"; }

bool QorApplication::moreThanOneInstanceAllowed() { return true; }

void QorApplication::globalFocusChanged(juce::Component *) {
  bool foreground = juce::Process::isForegroundProcess();
  if (foreground && m_background) {
    m_background = false;
    jwind_notifyprocessactive(1);
  } else if (!foreground && !m_background) {
    m_background = true;
    jwind_close_temporaries();
    jwind_notifyprocessactive(0);
  }
}

juce::String QorApplication::translateColourIntoDragDescription(juce::Colour colour) {
  t_jrgba c = jrgba_from_juce_color(colour);
  return juce::String::fromUTF8(jdrag_color_tostring(c.red, c.green, c.blue, c.alpha));
}
