// The view's further commands bound in its command table: each name with its
// handler and enable function. A name the class already answers as a message
// of its own keeps that message.
#include "core/objects/class.h"
#include "core/objects/symbol.h"
#include "patcherview/patcherview_commands.h"
#include "patcherview/patcherview_operations.h"

namespace {

// Commands whose handlers are direct calls of the view alone.
t_qor_err run_patcherdrawer(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  // The four arguments after the view are left unnamed because the drawer call needs none of them.
  // The wrapper exists to give a one-argument function the full parameter list and error return of
  // a command handler, so it can stand in the table below.
  patcherview_patcherdrawer(x);
  // The result is fixed: nothing the drawer call might report reaches whoever sent the command.
  return QOR_ERR_NONE;
}
// Adapter for the image export with the same shape as run_patcherdrawer. The table row for
// "exportimage" must name this wrapper and not patcherview_exportimage, which is why that row is
// written out instead of going through the macro.
t_qor_err run_exportimage(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  patcherview_exportimage(x);
  return QOR_ERR_NONE;
}
// Adapter for the reference command. Arguments sent along with the command are dropped here, so
// patcherview_reference has only the view itself to work from.
t_qor_err run_reference(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  patcherview_reference(x);
  return QOR_ERR_NONE;
}

// One row of the table. Rows are filled by position, so the order of these fields has to match
// both the macro and the rows written out by hand; handler and enabler share a type, and swapping
// them would still compile.
struct further_command {
  // Points at a string literal, which lives as long as the program, so the pointer stays valid
  // after registration has finished.
  const char *name;
  method handler;
  // May be null, as in the rows for "sendmessage" and "patcherinspector"; the null is handed on
  // unchanged at registration.
  method enabler;
};

// Builds a row from the bare command name, so the string and the handler cannot drift apart:
// QOR_PV_COMMAND(zoomin, patcherview_zoomin_enable) yields "zoomin", patcherview_zoomin and
// patcherview_zoomin_enable. The enable function is spelled out in full because it often doesn't
// follow the command's name, as with lineup and patcherview_align_enable.
#define QOR_PV_COMMAND(name, enabler) {#name, QOR_METHOD(patcherview_##name), QOR_METHOD(enabler)}

// Rows are written by hand where the macro's naming doesn't fit: a wrapper as handler, a null
// enabler, or one handler serving several names. The six align_ rows share both functions, as do
// the two distribute_ rows, and a row holds nothing except its name to tell such commands apart.
// Many enable functions also serve several commands, so a change to patcherview_edit_enable
// affects clearsomespace, selectconnected, edit and makepalette together.
const further_command kFurtherCommands[] = {
    QOR_PV_COMMAND(selectall, patcherview_selectall_enable),
    QOR_PV_COMMAND(pastepic, patcherview_pastepic_enable),
    QOR_PV_COMMAND(pastereplace, patcherview_pastereplace_enable),
    QOR_PV_COMMAND(pastefrom, patcherview_pastefrom_enable),
    QOR_PV_COMMAND(encapsulate, patcherview_encapsulate_enable),
    QOR_PV_COMMAND(deencapsulate, patcherview_deencapsulate_enable),
    QOR_PV_COMMAND(scale, patcherview_scale_enable),
    QOR_PV_COMMAND(scalespace, patcherview_scalespace_enable),
    QOR_PV_COMMAND(clearsomespace, patcherview_edit_enable),
    QOR_PV_COMMAND(selectconnected, patcherview_edit_enable),
    QOR_PV_COMMAND(edit, patcherview_edit_enable),
    QOR_PV_COMMAND(makepalette, patcherview_edit_enable),
    QOR_PV_COMMAND(zoomin, patcherview_zoomin_enable),
    QOR_PV_COMMAND(zoomout, patcherview_zoomout_enable),
    QOR_PV_COMMAND(showat100percent, patcherview_showat100percent_enable),
    QOR_PV_COMMAND(tracestep, patcherview_trace_enable),
    QOR_PV_COMMAND(tracecontinue, patcherview_trace_enable),
    QOR_PV_COMMAND(traceabort, patcherview_trace_enable),
    QOR_PV_COMMAND(allowmod, patcherview_allowmod_enable),
    QOR_PV_COMMAND(dependencies, patcherview_dependencies_enable),
    QOR_PV_COMMAND(showproject, patcherview_showproject_enable),
    QOR_PV_COMMAND(openparents, patcherview_openparents_enable),
    QOR_PV_COMMAND(openoriginal, patcherview_openoriginal_enable),
    QOR_PV_COMMAND(collectfiles, patcherview_saveasproject_enable),
    QOR_PV_COMMAND(listfiles, patcherview_saveasproject_enable),
    QOR_PV_COMMAND(build, patcherview_build_enable),
    QOR_PV_COMMAND(useselected, patcherview_use_enable),
    QOR_PV_COMMAND(editobject, patcherview_editobject_enable),
    {"sendmessage", QOR_METHOD(patcherview_sendmessage), nullptr},
    QOR_PV_COMMAND(linedisable, patcherview_linedisable_enable),
    QOR_PV_COMMAND(lineenable, patcherview_lineenable_enable),
    QOR_PV_COMMAND(addwiretap, patcherview_addwiretap_enable),
    QOR_PV_COMMAND(addbreakpoint, patcherview_addwiretap_enable),
    QOR_PV_COMMAND(disablewiretap, patcherview_disablewiretap_enable),
    QOR_PV_COMMAND(removewiretap, patcherview_removewiretap_enable),
    QOR_PV_COMMAND(removeallwiretaps, patcherview_removeallwiretaps_enable),
    QOR_PV_COMMAND(colorpopup, patcherview_colorpopup_enable),
    QOR_PV_COMMAND(showfontpanel, patcherview_fontpanel_enable),
    QOR_PV_COMMAND(hidefontpanel, patcherview_fontpanel_enable),
    QOR_PV_COMMAND(showbackground, patcherview_background_enable),
    QOR_PV_COMMAND(hidebackground, patcherview_background_enable),
    QOR_PV_COMMAND(showforeground, patcherview_foreground_enable),
    QOR_PV_COMMAND(hideforeground, patcherview_foreground_enable),
    QOR_PV_COMMAND(showobjectconnections, patcherview_connections_enable),
    QOR_PV_COMMAND(hideobjectconnections, patcherview_connections_enable),
    QOR_PV_COMMAND(lockbg, patcherview_lockbg_enable),
    QOR_PV_COMMAND(addtopresentation, patcherview_addtopresentation_enable),
    QOR_PV_COMMAND(removefrompresentation, patcherview_removefrompresentation_enable),
    QOR_PV_COMMAND(includebg, patcherview_includeinbackground_enable),
    QOR_PV_COMMAND(excludebg, patcherview_removefrombackground_enable),
    QOR_PV_COMMAND(respondtoclick, patcherview_respondtoclick_enable),
    QOR_PV_COMMAND(ignoreclick, patcherview_ignoreclick_enable),
    QOR_PV_COMMAND(show, patcherview_showonlock_enable),
    QOR_PV_COMMAND(hide, patcherview_hideonlock_enable),
    QOR_PV_COMMAND(bringtofront, patcherview_bringforward_enable),
    QOR_PV_COMMAND(bringforward, patcherview_bringforward_enable),
    QOR_PV_COMMAND(sendtoback, patcherview_sendbackward_enable),
    QOR_PV_COMMAND(sendbackward, patcherview_sendbackward_enable),
    QOR_PV_COMMAND(queryselected, patcherview_queryselected_enable),
    QOR_PV_COMMAND(help, patcherview_help_enable),
    {"reference", QOR_METHOD(run_reference), QOR_METHOD(patcherview_reference_enable)},
    QOR_PV_COMMAND(fixwidth, patcherview_fixwidth_enable),
    QOR_PV_COMMAND(removesegments, patcherview_removesegments_enable),
    QOR_PV_COMMAND(lineupconnections, patcherview_alignconnections_enable),
    QOR_PV_COMMAND(route, patcherview_route_enable),
    QOR_PV_COMMAND(lineup, patcherview_align_enable),
    {"align_left", QOR_METHOD(patcherview_align_specific), QOR_METHOD(patcherview_align_specific_enable)},
    {"align_center", QOR_METHOD(patcherview_align_specific), QOR_METHOD(patcherview_align_specific_enable)},
    {"align_right", QOR_METHOD(patcherview_align_specific), QOR_METHOD(patcherview_align_specific_enable)},
    {"align_top", QOR_METHOD(patcherview_align_specific), QOR_METHOD(patcherview_align_specific_enable)},
    {"align_middle", QOR_METHOD(patcherview_align_specific), QOR_METHOD(patcherview_align_specific_enable)},
    {"align_bottom", QOR_METHOD(patcherview_align_specific), QOR_METHOD(patcherview_align_specific_enable)},
    {"distribute_horizontally", QOR_METHOD(patcherview_distribute), QOR_METHOD(patcherview_distribute_enable)},
    {"distribute_vertically", QOR_METHOD(patcherview_distribute), QOR_METHOD(patcherview_distribute_enable)},
    QOR_PV_COMMAND(clientcontext, patcherview_clientcontext_enable),
    QOR_PV_COMMAND(presentation, patcherview_presentation_enable),
    QOR_PV_COMMAND(grid, patcherview_grid_enable),
    QOR_PV_COMMAND(snaptogrid, patcherview_grid_enable),
    QOR_PV_COMMAND(snaptoobjects, patcherview_snaptoobjects_enable),
    QOR_PV_COMMAND(showtoolbar, patcherview_showtoolbar_enable),
    QOR_PV_COMMAND(showstatusbar, patcherview_showstatusbar_enable),
    QOR_PV_COMMAND(showbookmarksbar, patcherview_showbookmarksbar_enable),
    QOR_PV_COMMAND(showcpuusage, patcherview_showcpuusage_enable),
    QOR_PV_COMMAND(showparameters, patcherview_showparameters_enable),
    {"patcherinspector", QOR_METHOD(patcherview_patcherinspector), nullptr},
    QOR_PV_COMMAND(defineinitialposition, patcherview_defineinitialposition_enable),
    QOR_PV_COMMAND(clearinitialposition, patcherview_clearinitialposition_enable),
    {"exportimage", QOR_METHOD(run_exportimage), QOR_METHOD(patcherview_exportimage_enable)},
    {"patcherdrawer", QOR_METHOD(run_patcherdrawer), QOR_METHOD(patcherview_patcherdrawer_enable)},
};

#undef QOR_PV_COMMAND

}  // namespace

// Call this after the class exists and its own messages have been added. The check looks at the
// class only as it stands at that moment, so a message added later would not hold back the command
// of the same name.
void patcherview_addfurthercommands(t_class *c) {
  // The loop takes its bounds from the array, so a new row needs no count updated. The lookup
  // wants a symbol, hence gensym, while registration takes the plain string. When a method is
  // found, the whole row is skipped, its enable function included: a class that already answers
  // "help" gets neither patcherview_help nor patcherview_help_enable from here. Each command that
  // is added gets the same final argument, 0.
  for (const further_command &k : kFurtherCommands)
    if (!class_getmethod_object(c, gensym(k.name))) patcherview_addcommand(c, k.handler, k.enabler, k.name, 0);
}
