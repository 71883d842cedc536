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
QOR_API void patcherview_saveto(t_patcherview *x);
QOR_API void patcherview_atbclick(t_patcherview *x, t_qor_int a, t_qor_int b);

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
