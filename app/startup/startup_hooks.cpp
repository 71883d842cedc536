// Where the lower floors call up at run time: each hook table gets the
// functions of the floor above that answers it.
#include "app/startup/startup_hooks.h"

#include "core/runtime/console.h"
#include "core/runtime/uihooks.h"
#include "graphics/jdesktop.h"
#include "toolwindows/jqorwindow.h"
#include "toolwindows/toolwindows_services.h"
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

}  // namespace

void startup_fillhooks(void) {
  post_setshowhook(jqorwindow_show);
  qor_setuihooks(&kUiHooks);
}
