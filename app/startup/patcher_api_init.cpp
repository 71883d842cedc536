// Start-up of the patcher library: its symbols, then the classes of the
// patcher model and of the floors above it in their fixed order, then the
// ".json" file format.
#include "app/startup/patcher_api_init.h"

#include <atomic>

#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/clue.h"
#include "docs/details.h"
#include "docs/objdata.h"
#include "docs/iconpalette.h"
#include "docs/obc.h"
#include "docs/querylist.h"
#include "docs/refbar.h"
#include "docs/refbarwindow.h"
#include "docs/rolodex.h"
#include "docs/ezquery.h"
#include "docs/explorer.h"
#include "docs/helpover.h"
#include "docs/markup.h"
#include "docs/querykind.h"
#include "docs/zuve.h"
#include "patcher/bpatcher.h"
#include "patcher/controller.h"
#include "patcher/jbogus.h"
#include "patcher/jdrag.h"
#include "patcher/jinout.h"
#include "patcher/jnewobj.h"
#include "patcher/jpatcher_private.h"
#include "patcher/jpatchline.h"
#include "patcher/jpatchline_animator.h"
#include "patcher/boxlayer.h"
#include "patcherview/patcherview.h"
#include "patcher/patcher_read.h"
#include "graphics/jgraphics_context.h"
#include "patcher/jgraphics_tester.h"
#include "graphics/mgraphics.h"
#include "graphics/qd.h"
#include "internals/dictview.h"
#include "internals/preset.h"
#include "patcher/textfield.h"
#include "patcherview/jpopupholder.h"
#include "toolwindows/jpatcherholder.h"
#include "toolwindows/singleinspector.h"
#include "toolwindows/tapcontroller.h"
#include "patcher/ui_services.h"
#include "ui/circletrack.h"
#include "ui/pirlwind.h"
#include "pluginhost/jaudiowrapper.h"
#include "pluginhost/jpluginwrapper.h"
#include "pluginhost/jsoundfile.h"
#include "projects/projectview.h"
#include "toolwindows/colorpanel.h"
#include "toolwindows/colorpopup.h"
#include "toolwindows/jdatatree.h"
#include "toolwindows/dataviewcomponent.h"
#include "toolwindows/jdataview.h"
#include "toolwindows/jqorwindow.h"
#include "toolwindows/sample_boxes.h"
#include "toolwindows/jed.h"
#include "toolwindows/jinspector.h"
#include "toolwindows/dataview_interface.h"
#include "toolwindows/fontpanel.h"

namespace {

// A data view client's font targets go to the shared font panel.
void fontpanel_for_dataview(t_qor_int count, t_atom *targets, t_object *fontview, t_qor_int show) {
  t_object *panel = fontpanel_getinstance();
  if (!panel) return;
  object_method(panel, gensym("set"), (void *)(intptr_t)count, targets, fontview);
  if (show) object_method(panel, gensym("show"));
}

}  // namespace

void jpatcher_api_init(void) {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  jpatcher_syms_init();
  jgraphics_init();  // the drawing API; its front ends are not built yet
  jpatcher_initclass();
  jpatcher_read_initclass();
  patcherview_initclass();
  jwind_initclass();
  pirlwind_initclass();
  jpatchline_initclass();
  jpatchlineanimator_initclass();
  jpatchercontroller_initclass();
  // Undo, sound files and localisation are not built yet.
  jnewobj_initclass();
  textfield_initclass();
  jinlet_initclass();
  joutlet_initclass();
  // Clipboard, console window and web view are not built yet.
  qd_initclass();
  mgraphics_initclass();
  jbpatcher_initclass();
  jpopupholder_initclass();
  jpatcherholder_initclass();
  jgraphics_tester_initclass();
  jdrag_initclass();
  colorpanel_initclass();
  jdataview_initclass();
  DataViewComponent::install();
  jdataview_setfontpanelcall(fontpanel_for_dataview);
  jdatatree_initclass();
  jqorwindow_initclass();
  jdatatest_initclass();
  fcb_initclass();
  jdatatreetest_initclass();
  jinspector_initclass();
  singleinspector_initclass();
  tapcontroller_initclass();
  jbogus_initclass();
  dictview_initclass();
  circletrack_initclass();
  boxlayer_initclass();
  jpreset_initclass();
  colorpopup_initclass();
  jed_initclass();  // the text editor window and the code box
  helpover_initclass();
  explorer_initclass();
  jclue_initclass();
  projectview_initclass();  // with its sample model
  // Documentation windows, drawers,
  // dependencies, the object explorer, colour
  // panel and the remaining helpers are not built yet.
  querykind_initclass();
  ezquery_initclass();
  details_initclass();
  rolodex_initclass();
  objdata_init();
  iconpalette_initclass();
  obc_initclass();
  refbar_initclass();
  querylist_initclass();
  refbarwindow_initclass();
  markup_initclass();
  zuve_initclass();
  jaudiowrapper_initclass();
  jsoundfile_initclass();
  jpluginwrapper_initclass();
  jpatcher_registerfileformats();
}
