// Where the lower floors call up at run time: each hook table gets the
// functions of the floor above that answers it.
#include "app/startup/startup_hooks.h"

#include <vector>

#include "core/files/files_hooks.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/objects_hooks.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/uihooks.h"
#include "docs/filedatabase.h"
#include "docs/filedatabase_handlers.h"
#include "graphics/graphics_hooks.h"
#include "docs/markup.h"
#include "docs/objectpalette.h"
#include "docs/tabmenu.h"
#include "docs/querykind.h"
#include "core/objects/dictionary.h"
#include "docs/refbar.h"
#include "docs/refbarwindow.h"
#include "graphics/graphics_services.h"
#include "graphics/jdesktop.h"
#include "internals/builtin_table.h"
#include "internals/dict_object.h"
#include "internals/loadbang.h"
#include "internals/patcherevents.h"
#include "internals/picture.h"
#include "internals/pvar.h"
#include "parameter/param_host.h"
#include "parameter/parameter.h"
#include "parameter/parameter_interface.h"
#include "patcher/accessors.h"
#include "patcher/bpatcher_hooks.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/patcher_hooks.h"
#include "docs/refpage.h"
#include "patcher/refpage.h"
#include "patcher/toolwindows_services.h"
#include "patcher/ui_services.h"
#include "app/receiver/qor_receiver_app.h"
#include "patcher/wiretap.h"
#include "patcherview/bpatcher_component.h"
#include "patcherview/patcherview.h"
#include "patcherview/patcherview_hooks.h"
#include "patcherview/viewport_overlaybars.h"
#include "patcherview/markup_hooks.h"
#include "toolwindows/jdialog.h"
#include "toolwindows/navigatepalette.h"
#include "projects/dependencies_window.h"
#include "projects/filekind.h"
#include "projects/filepreferences.h"
#include "projects/project.h"
#include "projects/project_open.h"
#include "qorremote/pathsync.h"
#include "settings/defaults.h"
#include "settings/preferences.h"
#include "settings/settings_hooks.h"
#include "toolwindows/clipboard_object.h"
#include "toolwindows/findcomponent.h"
#include "toolwindows/fontpanel.h"
#include "toolwindows/jed.h"
#include "toolwindows/jinspector.h"
#include "toolwindows/jqorwindow.h"
#include "toolwindows/midisetup.h"
#include "toolwindows/tapviewer.h"
#include "toolwindows/texteditor.h"
#include "ui/drawercontroller.h"
#include "ui/jmenu.h"
#include "ui/jtoolbar.h"
#include "ui/localize.h"
#include "ui/menu_enumerate.h"
#include "ui/qor_menumodel.h"

namespace {

// Gives the lower layers their way up: each table holds pointers to functions of higher layers,
// and startup_fillhooks hands every table to the layer that calls through it. Where a function
// already fits its slot it is listed directly; where it does not, a small adapter here casts an
// object, drops an argument or reshapes a result. The constant tables are filled by position, so
// their entries must keep the order of the fields in the hook structs. Two entries with the same
// signature can be swapped without a compile error, and the wrong function is then called at run
// time.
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

// The first definition of a name wins: if the preferences class already has an attribute called
// name, the call does nothing, and the earlier label, category and flag stay. Without a
// preferences class the request is dropped silently, so a caller cannot tell from here whether the
// option exists.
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
  // Reached only through kObjectHooks, so these classes are made when the object system calls back
  // and not by a step listed in qor_startup.
  sketch_init();
  object_refpage_init();
  picture_initclass();
  parameter_init();
  dictobj_initclass();
  project_init();
  // The class of the built-in object table, bound to "#N" later in start-up.
  builtin_table_messlist();
}

// Covers three of the steps in register_classes, in the same order as they were made and not in
// reverse. The answer is that of project_shutdown alone.
t_qor_err shutdown_classes() {
  object_refpage_free();
  parameter_free();
  return project_shutdown();
}

// Apart from register_classes and shutdown_classes, the entries are the higher layers' own
// functions, so changing the signature of one means changing its field in the hook struct too.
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
    filekind_getfiletypes,
};

const t_qor_settingshooks kSettingsHooks = {
    jdialog_showtext,
    jmenu_command_invalidate,
};

// The graphics layer knows a box only as a plain object. The cast is unchecked, so the caller must
// pass a real t_jbox.
void box_redraw(t_object *box) { jbox_redraw((t_jbox *)box); }

const t_qor_graphicshooks kGraphicsHooks = {
    jwind_setrenderingengine,
    qor_menu_itemhighlighted,
    box_redraw,
    jbox_get_rect_for_view,
    patcherview_object_under_mouse,
    patcherview_scrollbar_laidout,
};

// This and the next two adapters let the patcher layer pass plain objects. The first argument must
// really be a t_pvar, since nothing checks it; the box goes through unchanged.
void pvar_connect(t_object *pvar, t_object *box) { pvar_connectsym((t_pvar *)pvar, box); }
void pvar_disconnect(t_object *pvar, t_object *box) { pvar_disconnectsym((t_pvar *)pvar, box); }
void pvar_clear(t_object *pvar, t_object *box) { pvar_clearsym((t_pvar *)pvar, box); }

// Null stands for two cases, an unknown command and a command without a label. The text belongs to
// the label's symbol, so the caller must not free it.
const char *command_label(t_symbol *command) {
  t_jcommand *c = jcommand_lookup(command);
  return c && c->label ? c->label->s_name : nullptr;
}

// An unknown menu gives null, so a caller must test the answer before using it as text.
const char *menu_title(t_symbol *menu) {
  t_jm *m = jmenu_lookup(menu);
  return m ? jm_gettitle(m) : nullptr;
}

// For an unknown toolbar *flags is left as it was, so the caller has to check the error before
// reading it. The flags pointer itself must not be null.
t_qor_err toolbar_getflags(t_symbol *id, t_qor_int *flags) {
  t_jtoolbar *toolbar = jtoolbar_lookup(id);
  if (!toolbar) return QOR_ERR_GENERIC;
  *flags = toolbar->flags;
  return QOR_ERR_NONE;
}

// The pvar, label, title and flags entries are the adapters above, which let the patcher layer
// call with plain objects and symbols only.
const t_qor_patcherhooks kPatcherHooks = {
    jed_initclass,
    clipboard_initclass,
    class_parameter_register_default_color,
    parameter_get_hub_for_patcher,
    object_parameter_color_get,
    object_parameter_getcontextmenuitems,
    object_parameter_contextaction,
    loadbang_queueobject,
    loadbang_deleteobject,
    pvar_connect,
    pvar_disconnect,
    pvar_clear,
    pathcache_addmetadata,
    filekind_nametoicon,
    localize_lookupstring,
    command_label,
    menu_title,
    toolbar_getflags,
    trace_enable,
    tapviewer_addwiretap,
    midisetup_show,
    midisetup_invalidate,
    midisetup_portdeleted,
    tapviewer_redraw,
};

// Reads the global at each call, so the view sees the present setting and not the value it had
// when the hooks were filled.
t_qor_int explorer_createobjectbox() { return g_explorer_createobjectbox; }
// The hook has no slot for the second argument of querykind_getdragfiles, so null is passed there;
// the three result pointers go through untouched.
t_qor_err getdragfiles(t_object *target, long *count, t_symbol ***names, t_symbol ***messages) {
  return querykind_getdragfiles(target, nullptr, count, names, messages);
}

// The records of a see-also dictionary, one array of entry records (t_objectinfo).
void seealsos(t_object *info, t_qor_int *count, t_object ***infos) {
  // The result is typed as an array of object pointers but is really a block of t_objectinfo
  // records laid end to end. The receiver must cast it back before indexing: the second record
  // lies sizeof(t_objectinfo) bytes on, not one pointer on. When no records come back *infos is
  // not written, so the caller should set it to null first.
  t_objectinfo *records = nullptr;
  objectinfo_getseealsos((t_dictionary *)info, count, &records);
  if (infos && records) *infos = (t_object **)records;
}

// Expects the address of a t_objectinfo record, such as one from seealsos, although the parameter
// is typed as an object.
void seealso_open(t_object *info) { objectinfo_open((t_objectinfo *)info); }

// The sidebar hands the boxes as objects; the controller takes atoms.
t_object *drawer_inspector_setup(t_object *view, t_qor_int count, t_object **boxes, t_qor_int indrawer) {
  // A negative count is taken as zero here; cast straight to size_t, -1 would ask for an enormous
  // vector. The loop runs on the vector's size, so boxes is not read when there is nothing to
  // copy.
  std::vector<t_atom> atoms((size_t)(count > 0 ? count : 0));
  for (size_t i = 0; i < atoms.size(); i++) atom_setobj(&atoms[i], boxes[i]);
  // The atoms are freed when this function returns, so the controller has to copy any it wants to
  // keep.
  return (t_object *)inspectorcontroller_setup(view, count, atoms.data(), indrawer);
}

// The controller must be the object that drawer_inspector_setup returned; the cast back is
// unchecked.
t_object *drawer_inspector_vis(t_object *controller, t_qor_int edit) {
  return inspectorcontroller_vis((t_inspectorcontroller *)controller, edit);
}

// Gives two results: the patcher as the return value and the palette through the pointer, which
// may be null if the caller does not want it. When no palette was made *palette is set to null, so
// an old value is not left standing.
t_object *palette_startup(t_object **palette, const double *prefrect) {
  t_objectpalette *x = nullptr;
  t_object *patcher = objectpalette_startup(&x, prefrect);
  if (palette) *palette = x ? &x->p_ob : nullptr;
  return patcher;
}

// The view asks for the window only; the window object stays with its controller.
void show_dependencies(t_object *patcher) { dependencies_show(patcher); }

const t_qor_patcherviewhooks kPatcherviewHooks = {
    object_parameter_is_parameter,
    object_parameter_gesture_begin,
    object_parameter_gesture_end,
    jqorwindow_shutdown,
    fontpanel_getinstance,
    navigatepalette_startup,
    navigatepalette_update,
    explorer_createobjectbox,
    getdragfiles,
    seealsos,
    seealso_open,
    interface_getkeycommands,
    palette_startup,
    jdialog_boxeditorwindow,
    show_dependencies,
    tabmenu_popup,
};

const t_qor_bpatcherhooks kBpatcherHooks = {
    bpatchercomponent_new,
    bpatchercomponent_cast,
    bpatchercomponent_attach,
    bpatchercomponent_resize,
    bpatchercomponent_updateoffset,
    bpatchercomponent_zoomto,
    bpatchercomponent_parentview,
    bpatchercomponent_innerview,
    jbpatcher_updatecomponentscrollbars,
    bpatchercomponent_showsurface,
    bpatchercomponent_hidesurface,
};

const t_qor_markuphooks kMarkupHooks = {
    markupcomponent_new,
    markupelement_new,
};

}  // namespace

// Only addresses are handed over here. The functions behind them still depend on their own
// subsystems, most of which start later in qor_startup.
void startup_fillhooks(void) {
  post_setshowhook(jqorwindow_show);
  qor_setuihooks(&kUiHooks);
  qor_setfileshooks(&kFilesHooks);
  qor_setobjecthooks(&kObjectHooks);
  qor_setsettingshooks(&kSettingsHooks);
  qor_setgraphicshooks(&kGraphicsHooks);
  qor_setpatcherhooks(&kPatcherHooks);
  qor_setbpatcherhooks(&kBpatcherHooks);
  qor_setpatcherviewhooks(&kPatcherviewHooks);
  // A local table, unlike the constants above, so qor_setframehooks has to copy it; a stored
  // pointer to it would dangle once this function returns.
  const t_qor_framehooks frame = {FindComponent::make, object_show};
  qor_setframehooks(&frame);
  // Zeroed and then filled by field name, so the order of these lines does not matter and a field
  // that is not set stays null. It is local too, so its setter must also copy.
  t_qor_drawerhooks drawer{};
  drawer.qorwindow_show = jqorwindow_show;
  drawer.qorwindow_makeview = jqorwindow_makeview;
  drawer.refbarwindow_makepatcherview = refbarwindow_makepatcherview;
  drawer.inspector_setup = drawer_inspector_setup;
  drawer.inspector_vis = drawer_inspector_vis;
  qor_setdrawerhooks(&drawer);
  qor_setmarkuphooks(&kMarkupHooks);
}
