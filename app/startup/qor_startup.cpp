// The application's start-up and shutdown sequences: every subsystem's
// initialisation in its fixed order.
#include "app/startup/qor_startup.h"
#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"

#include "core/runtime/qor_startup.h"

#include <stdio.h>
#include <string.h>

#include "core/runtime/appidentity.h"
#include "core/runtime/bundle.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/runtime/eventcontext.h"
#include "core/objects/extload.h"
#include "core/files/xmltree.h"
#include "core/files/filetype.h"
#include "core/runtime/globalsym.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/objects/loader.h"
#include "core/objects/msgstack.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/objectfile.h"
#include "core/runtime/onecopy.h"
#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/files/pathlist.h"
#include "core/objects/proxy.h"
#include "core/runtime/boxcolor.h"
#include "core/runtime/charset.h"
#include "toolwindows/menubar.h"
#include "toolwindows/navigator_boxes.h"
#include "ui/sysmenu.h"
#include "core/runtime/qor_receiver.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/files/qor_startup_least.h"
#include "core/files/fontmap.h"
#include "core/files/recent.h"
#include "core/runtime/fontinfo.h"
#include "core/runtime/userhistory.h"
#include "core/runtime/sched.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "core/runtime/systhread.h"
#include "docs/filedatabase.h"
#include "graphics/graphics_services.h"
#include "internals/builtin_operators.h"
#include "internals/internals_init.h"
#include "internals/keys.h"
#include "internals/sysmidi.h"
#include "itmlib/itm.h"
#include "patcher/jpatcher.h"
#include "settings/defaults.h"
#include "settings/preferences.h"
#include "system/macho/machoglue.h"
#include "patcher/toolwindows_services.h"
#include "patcher/ui_services.h"


namespace {

// Runs the application's life from first step to last in a fixed order. qor_startup sets s_started
// on entry and s_done at its very end, and works through the subsystems between the two, naming
// most steps on the console just before they run. A repeated or nested call sees s_started and
// returns at once, so a zero answer does not mean that the sequence has finished; qor_startup_done
// tells that. qor_shutdown follows an order of its own and leaves both flags alone, so the
// sequence cannot be run again in the same process.
t_qor_int s_started = 0;
t_qor_int s_done = 0;

// Printed before the step and not after it, so when start-up hangs or crashes the last line names
// the step that was entered. A few calls, such as startup_fillhooks and menubar_initclass, run
// without a line of their own.
void announce(const char *name) { cpost("startup call: %s\n", name); }

// Both strings become this function's to free. They start as null, so a lookup that sets neither
// prints two empty strings and frees nothing.
void language_step() {
  announce("translation_getpreferredlanguage");
  char *code = nullptr, *name = nullptr;
  translation_getpreferredlanguage(&code, &name);
  cpost("code: %s, name %s\n", code ? code : "", name ? name : "");
  if (code) sysmem_freeptr(code);
  if (name) sysmem_freeptr(name);
}

}  // namespace

t_qor_int qor_startup(void) {
  if (s_started) return 0;
  s_started = 1;
  // Must come before the first initialiser, because lower layers reach the layers above them
  // through these tables and may do so while they are being set up.
  startup_fillhooks();
  announce("path_getappfileref");
  path_getappfileref();
  g_qor_resnum = 0;
  announce("machoglue_init");
  machoglue_init();
  plug_setoptions(1, 1, 0);
  announce("sysinfo_acquire");
  sysinfo_acquire();
  announce("systhread_init");
  systhread_init();
  announce("mess_init");
  mess_init();
  announce("utils_init");
  utils_init();
  announce("obex_init");
  obex_init();
  announce("filepreferences_initclass");
  filepreferences_initclass();
  announce("jsonreader_initclass");
  jsonreader_initclass();
  announce("jsonwriter_initclass");
  jsonwriter_initclass();
  announce("msg_stack_init");
  msg_stack_init();
  announce("obj2_init");
  obj2_init();
  announce("sysinfo_getappname");
  sysinfo_getappname();
  announce("fileformat_init");
  fileformat_init();
  announce("m_obj_init");
  m_obj_init();
  announce("path_init");
  path_init();
  path_removestaletempfolders();  // left by runs that were killed
  announce("translation_init");
  translation_init();
  announce("get_qorversion");
  get_qorversion();
  announce("xpcoll_init");
  xpcoll_init();
  announce("fontinfo_init");
  fontinfo_init();
  announce("fontmap_init");
  fontmap_init();
  announce("eventcontext_begin");
  // Opens the event context that eventcontext_end closes near the end. There is no return between
  // the two calls; a new early exit in that stretch would have to close the context itself.
  eventcontext_begin(1, 0, 0, nullptr);
  announce("proxy_init");
  proxy_init();
  announce("sched_init");
  sched_init();
  announce("fileutils_init");
  fileutils_init();
  announce("boxcolor_init");
  boxcolor_init();
  announce("charset_init");
  charset_init();
  announce("xmltree_init");
  xmltree_init();
  announce("jpatcher_api_init");
  // Ends by registering the patcher's file formats, so it stays behind fileformat_init as well as
  // the object system's own steps.
  jpatcher_api_init();
  announce("preferences_startup");
  preferences_startup();
  announce("onecopy_init");
  onecopy_init();
  announce("key_initclass");
  key_initclass();
  announce("keyup_initclass");
  keyup_initclass();
  announce("itm_initclass");
  itm_initclass();
  announce("startup_load(extensions)");
  // Both loads follow the patcher, preferences and key classes, so whatever they bring in finds
  // those classes already made.
  startup_load("extensions");
  announce("startup_load(init)");
  startup_load("init");
  announce("sched_midiinit");
  sched_midiinit();
  announce("ad_load");
  ad_load();
  announce("path_buildcache");
  path_buildcache();
  announce("defaults_startup");
  defaults_startup();
  announce("sched_start");
  // Separate from sched_init, which ran much earlier: the loads, the path cache and the defaults
  // all come before the scheduler is started.
  sched_start();
  announce("defer_init");
  defer_init();
  announce("sysmenu_init");
  sysmenu_init();
  announce("interface_init");
  interface_init();
  announce("prototype_init5");
  prototype_init5();
  announce("post_init");
  post_init();
  announce("bitwrap_init");
  bitwrap_init();
  announce("internals_initclass");
  internals_initclass();
  menubar_initclass();
  navigator_boxes_initclasses();  // the About window's picture box
  announce("globalsymbol_initclass");
  globalsymbol_initclass();
  if (g_qor_singleplay) {
    announce("single_open");
    single_open();
  }
  announce("path_setdefault");
  // Comes after the loads and single_open, so a default path that one of them left behind is
  // replaced by the application's own.
  path_setdefault(path_getapppath(), 0);
  announce("kernel_init");
  kernel_init();
  g_qor_sleep = 2;
  if (g_clue_startupwind) {
    announce("showclue");
    // The receiver is whatever object is bound to the symbol "qor". With nothing bound the message
    // is skipped and start-up goes on, though "showclue" has already been announced.
    if (t_object *receiver = gensym("qor")->s_thing) object_method_typed(receiver, gensym("showclue"), 0, nullptr, nullptr);
  }
  announce("pathcache_new");
  pathcache_new();
  language_step();
  announce("eventreporter_init");
  eventreporter_init();
  announce("eventcontext_end");
  eventcontext_end();
  // Set only after the event context is closed, so code that polls qor_startup_done cannot see a
  // finished state while steps are still running.
  s_done = 1;
  return 0;
}

t_qor_int qor_startup_done(void) { return s_done; }

// Not the mirror image of start-up: objects go first, the saving calls run before sched_close, and
// machoglue, one of the first to come up, is closed last. It does not check that start-up ran.
void qor_shutdown(void) {
  obex_shutdown();
  preferences_shutdown();
  defaults_shutdown();
  swatches_shutdown();
  fontpanel_shutdown();
  fileutils_saveprefs();
  path_saveprefpaths();
  recent_save();
  userhistory_save();
  sched_close();
  jwind_close_temporaries();
  path_deletetempfiles();
  quittask_exec();
  sysinfo_shutdown();
  xpcoll_close();
  bitwrap_quit();
  fileformat_shutdown();
  ad_unload();
  machoglue_close();
}

