// The view's commands: registration with their enable functions, routing
// through the owner, "updatecommand", the selection summary the enable
// functions read, and the handlers and enable functions themselves.
#pragma once

#include "core/objects/class.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcherview/patcherview.h"

QOR_BEGIN_C

// The selection summary of one view, in this order.
typedef struct _pvselinfo {
  t_qor_int boxes;              // selected boxes
  t_qor_int cords;              // selected cords
  t_qor_int hiddenboxes;        // hidden on lock
  t_qor_int hiddencords;
  t_qor_int clickableboxes;     // not ignoring clicks
  t_qor_int settableignoreclickboxes;  // ignoring clicks, user may change that
  t_qor_int backgroundboxes;
  t_qor_int coloredboxes;       // with a colour of their own
  t_qor_int colorindex;         // shared palette index; -1 none, -2 differing
  t_qor_int infoboxes;          // objects understanding "info"
  t_qor_int fixwidthboxes;      // classes with "bfixwidth"
  t_qor_int subpatcherboxes;
  t_qor_int presentationboxes;
  t_qor_int wiretapcords;       // cords with a watchpoint
  t_qor_int monitorwiretaps;    // flag bit 0
  t_qor_int breakwiretaps;      // flag bit 1
  t_qor_int activewiretaps;     // any flag
  t_qor_int oneclass;           // 1: the selected boxes share a class, or only cords
  t_qor_int editing;            // 1: a box's text is being edited
  t_qor_int midpointcords;
  t_qor_int disabledcords;
} t_pvselinfo;

// Flag bit of a command that acts on the main view of the view's window.
enum { QOR_COMMAND_ONMAINVIEW = 1 };

// ---- Registration and routing ------------------------------------------------------
QOR_API void patcherview_addcommands(t_class *c);
// Binds the further commands to their handlers and enable functions; names
// the class already answers keep their own messages.
QOR_API void patcherview_addfurthercommands(t_class *c);
QOR_API void patcherview_addcommand(t_class *c, method handler, method enabler, const char *name, t_qor_int flags);
// Registers name, then inverse name with the inverse handler (no enabler, no
// flags): the two texts of one menu item.
QOR_API void patcherview_addinvertablecommand(t_class *c, method handler, method inverse, method enabler,
                                              const char *name, const char *inversename, t_qor_int flags);
QOR_API t_patcherview *patcherview_targetforcommand(t_patcherview *x, t_symbol *command);
// Offered to the owner first, else the command table's handler.
QOR_API void patcherview_command(t_patcherview *x, t_symbol *command, long argc, t_atom *argv);
QOR_API t_qor_int patcherview_updatecommand(t_patcherview *x, t_symbol *command);

// ---- Helpers of the enable functions ------------------------------------------------
// 1 when the focused box's object has a method named boxcommand.
QOR_API t_qor_int patcherview_checklockedmenu(t_patcherview *x, t_symbol *boxcommand);
// Every field is set: zeros without an editing surface.
QOR_API void patcherview_selectioninfo(t_patcherview *x, t_pvselinfo *info);
QOR_API void patcherview_clearselectioninfo(t_patcherview *x, t_pvselinfo *info);
// The undo or redo item reads "label step" while the controller answers ask
// ("canundo"), with the step named by namequery ("topundoname"), else the
// bare label; the answer to ask (0 without a controller).
QOR_API t_qor_int patcherview_undo_settext(t_patcherview *x, t_symbol *command, t_symbol *ask, t_symbol *namequery);
// Help-like items: "Open NAME LABEL" for one selected box or the edited
// box's class, 1 when there is something to open it for.
QOR_API t_qor_int patcherview_helpitem_enable(t_patcherview *x, t_symbol *command, const char *label);
// 1 when the patcher allows editing and the view is shown in a window.
QOR_API t_qor_int patcherview_canedit(t_patcherview *x);

// ---- Enable functions ----------------------------------------------------------------
QOR_API t_qor_int patcherview_copy_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_paste_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_clear_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_dup_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_undo_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_redo_enable(t_patcherview *x, t_symbol *command);

// ---- Handlers (view, command, argument count, atoms, result) -------------------------
QOR_API t_qor_err patcherview_cut(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_copy(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_copycompressed(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_paste(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_clear(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_dup(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_undo(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_redo(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);

// ---- Direct calls ----------------------------------------------------------------------
// The reference of the selection, or of the edited box's class.
QOR_API void patcherview_reference(t_patcherview *x);
// Pops menu up at screen point x, y over the holder's window; nothing without one.
QOR_API void patcherview_popupmenu(t_patcherview *x, struct _jm *menu, t_qor_int px, t_qor_int py);
// A click on a parent-patchers item rebuilds "openparents" into its menu for this view.
QOR_API void patcherview_toolbarclick(t_patcherview *x, t_object *item);
// "saveto" (file name, path id, flag): passed on to an owner that writes
// documents (name, path id); a view writes no patcher file. 0 when written.
QOR_API t_qor_int patcherview_saveto(t_patcherview *x, const char *name, t_qor_int path, t_qor_int flag);
QOR_API void patcherview_atbclick(t_patcherview *x, t_qor_int a, t_qor_int b);

// ---- Further handlers (view, command, argument count, atoms, result) ------------------
QOR_API t_qor_err patcherview_selectall(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_pastepic(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_pastereplace(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_encapsulate(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_deencapsulate(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_scale(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_scalespace(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_clearsomespace(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_selectconnected(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_edit(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_makepalette(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_zoomin(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_zoomout(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_showat100percent(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_tracestep(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_tracecontinue(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_traceabort(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_clientcontext(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_pastefrom(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_allowmod(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_dependencies(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_showproject(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_openparents(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_openoriginal(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_collectfiles(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_listfiles(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_build(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_useselected(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_editobject(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_sendmessage(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_linedisable(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_lineenable(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_addwiretap(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_addbreakpoint(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_disablewiretap(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_removewiretap(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_removeallwiretaps(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_colorpopup(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_showfontpanel(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_hidefontpanel(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_showbackground(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_hidebackground(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_showforeground(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_hideforeground(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_showobjectconnections(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_hideobjectconnections(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_lockbg(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_addtopresentation(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_removefrompresentation(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_includebg(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_excludebg(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_showbg(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_showfg(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_respondtoclick(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_ignoreclick(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_show(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_hide(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_bringtofront(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_sendtoback(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_bringforward(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_sendbackward(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_queryselected(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_help(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_fixwidth(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_removesegments(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_lineupconnections(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_route(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_lineup(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_presentation(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_grid(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_snaptogrid(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_snaptoobjects(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_showtoolbar(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_showstatusbar(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_showbookmarksbar(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_showcpuusage(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_showparameters(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_mixerpatcherowner_command(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_patcherinspector(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_defineinitialposition(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API t_qor_err patcherview_clearinitialposition(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
QOR_API void patcherview_distribute(t_patcherview *x, t_symbol *command);
QOR_API void patcherview_align_specific(t_patcherview *x, t_symbol *command);
// The object dialog; named for the command "wobjectname".
QOR_API void patcherview_dialog(t_patcherview *x, t_symbol *command);
QOR_API void patcherview_font(t_patcherview *x, t_qor_int font, t_qor_int size);
QOR_API void patcherview_wcolor(t_patcherview *x, t_qor_int index);
// Asks for a line of text naming the boxes, and sends it as one message to
// each box's object; nothing without boxes.
QOR_API void patcherview_sendboxmsg(t_patcherview *x, long count, t_atom *boxes);

// ---- Further enable functions ---------------------------------------------------------
QOR_API t_qor_int patcherview_selectall_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_pastepic_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_pastereplace_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_pastefrom_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_encapsulate_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_deencapsulate_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_scale_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_scalespace_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_edit_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_zoomin_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_zoomout_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_showat100percent_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_trace_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_allowmod_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_dependencies_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_showproject_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_openparents_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_openoriginal_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_saveasproject_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_build_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_use_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_editobject_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_linedisable_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_lineenable_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_addwiretap_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_disablewiretap_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_removewiretap_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_removeallwiretaps_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_colorpopup_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_color_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_fontpanel_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_background_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_foreground_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_connections_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_lockbg_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_addtopresentation_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_removefrompresentation_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_includeinbackground_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_removefrombackground_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_respondtoclick_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_ignoreclick_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_showonlock_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_hideonlock_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_bringforward_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_sendbackward_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_queryselected_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_reference_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_help_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_fixwidth_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_removesegments_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_alignconnections_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_route_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_distribute_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_align_specific_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_align_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_prototype_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_saveprototype_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_nameobject_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_boxselect_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_clientcontext_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_presentation_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_grid_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_snaptoobjects_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_showtoolbar_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_showstatusbar_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_showbookmarksbar_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_showcpuusage_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_showparameters_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_mixerpatcherowner_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_defineinitialposition_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_clearinitialposition_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_save_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_saveas_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_unlocked_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_always_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_origin_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_palette_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_imageburgers_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_lineselect_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_info_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_objectfiles_enable(t_patcherview *x, t_symbol *command);
QOR_API t_qor_int patcherview_enable_helpitem_for_namespace(t_patcherview *x, t_symbol *command);

// ---- Image export --------------------------------------------------------------------
// The zoom an export renders at: whole multiples of 72 dots per inch, at least 1.
QOR_API double patcherview_exportzoom(t_qor_int dpi);
// Writes the rectangle (empty: the selection's span, else the whole patcher)
// as a PNG file recording 72 x the zoom dots per inch; dpi 0 or less takes
// "export_dpi"; without a file name the save dialog asks for one. 0 when a
// file was written.
QOR_API t_qor_err patcherview_doexportimage(t_patcherview *x, t_symbol *filename, t_qor_int dpi, const t_rect *rect);
// The export through the save dialog at the preferred resolution.
QOR_API void patcherview_exportimage(t_patcherview *x);
QOR_API t_qor_int patcherview_exportimage_enable(t_patcherview *x, t_symbol *command);

QOR_END_C
