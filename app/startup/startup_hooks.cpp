// Where the lower floors call up at run time: each hook table gets the
// functions of the floor above that answers it.
#include "app/startup/startup_hooks.h"

#include "core/files/files_hooks.h"
#include "core/objects/objects_hooks.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/uihooks.h"
#include "docs/filedatabase.h"
#include "docs/markup.h"
#include "docs/refpage.h"
#include "graphics/graphics_services.h"
#include "graphics/jdesktop.h"
#include "internals/builtin_table.h"
#include "internals/dict_object.h"
#include "internals/loadbang.h"
#include "internals/patcherevents.h"
#include "internals/picture.h"
#include "parameter/parameter.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_hierarchy.h"
#include "patcherview/markup_hooks.h"
#include "projects/defaults.h"
#include "projects/filekind.h"
#include "projects/filepreferences.h"
#include "projects/preferences.h"
#include "projects/project.h"
#include "projects/project_open.h"
#include "qorremote/pathsync.h"
#include "toolwindows/jqorwindow.h"
#include "toolwindows/texteditor.h"
#include "toolwindows/toolwindows_services.h"
#include "toolwindows/wiretap_least.h"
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

// In the order the object system has always made them.
void register_classes() {
  sketch_init();
  object_refpage_init();
  picture_initclass();
  parameter_init();
  dictobj_initclass();
  project_init();
  // The class of the built-in object table, bound to "#N" later in start-up.
  builtin_table_messlist();
}

t_qor_err shutdown_classes() {
  object_refpage_free();
  parameter_free();
  return project_shutdown();
}

const t_qor_objecthooks kObjectHooks = {
    jbox_get_object,
    class_parameter_init,
    object_parameter_alloc,
    defaults_getinstance,
    defaults_getatom,
    defaults_register,
    loadbang_clearqueue,
    loadbang_dequeue,
    loadbang_patcher,
    ispatcher,
    jpatcher_setobexprototype,
    jpatcher_get_toppatcher,
    jpatcher_outletsdisabled_get,
    jpatcher_outletsdisabled_exchange,
    jpatcher_error_obtrusive_owner,
    filekind_getname,
    opened_load,
    project_load,
    project_unpack,
    jed_binbuf,
    jed_openfile,
    wiretap_redraw,
    wiretap_get_id,
    register_classes,
    shutdown_classes,
};

const t_qor_markuphooks kMarkupHooks = {
    markupcomponent_new,
    markupelement_new,
};

}  // namespace

void startup_fillhooks(void) {
  post_setshowhook(jqorwindow_show);
  qor_setuihooks(&kUiHooks);
  qor_setfileshooks(&kFilesHooks);
  qor_setobjecthooks(&kObjectHooks);
  qor_setmarkuphooks(&kMarkupHooks);
}
