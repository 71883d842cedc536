// Where the lower floors call up at run time: each hook table gets the
// functions of the floor above that answers it.
#include "app/startup/startup_hooks.h"

#include "core/files/files_hooks.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/uihooks.h"
#include "docs/filedatabase.h"
#include "graphics/jdesktop.h"
#include "patcher/patcher_hierarchy.h"
#include "projects/filekind.h"
#include "projects/filepreferences.h"
#include "projects/preferences.h"
#include "projects/project.h"
#include "qorremote/pathsync.h"
#include "toolwindows/jqorwindow.h"
#include "toolwindows/toolwindows_services.h"
#include "ui/menu_enumerate.h"
#include "ui/ui_services.h"

namespace {

const t_qor_uihooks kUiHooks = {
    cocoa_utils_optiondown,
    cocoa_utils_shiftdown,
    cocoa_utils_cmddown,
    cocoa_utils_ctrldown,
    cocoa_utils_alphalockdown,
    cocoa_utils_cmdperioddown,
    cocoa_utils_leftmousebuttondown,
    cocoa_utils_keydown,
    cocoa_utils_advise,
    cocoa_utils_alert_choose,
    jmenu_startup,
    cocoa_utils_fontpanel_isvisible,
    fontpanel_refresh,
    cocoa_utils_getpreferredlanguage,
    cocoa_utils_getnameforlanguagecode,
    jmouse_setposition_global,
};

void define_option(const char *name, const char *label, const char *category, char *flag) {
  t_class *c = preferences_class();
  if (c && !class_attr_get(c, gensym(name))) preferences_defineoption(name, label, category, flag, nullptr, 0);
}

const t_qor_fileshooks kFilesHooks = {
    pathcache_addfolder,
    pathcache_removefolder,
    pathsync_initclass,
    pathsync_notifyadded,
    pathsync_notifyremoved,
    filekind_add,
    filekind_iconfileforname,
    event_getproject,
    project_object_locatefile,
    filepreferences_update,
    define_option,
    jpatcher_dopupdate,
    jmenu_clearenums,
    jmenu_addenum,
};

}  // namespace

void startup_fillhooks(void) {
  post_setshowhook(jqorwindow_show);
  qor_setuihooks(&kUiHooks);
  qor_setfileshooks(&kFilesHooks);
}
