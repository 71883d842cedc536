// The editing controller: class "jpatchercontroller" (in "nobox"), made by the
// patcher with the patcher as its argument. Every user edit is a named
// transaction on it: a worker opens a transaction, records the inverse steps
// as messages naming boxes and cords by moniker, performs the change and
// closes it. Nested transactions merge into the outermost, which alone is
// stored on the undo stack. Undo and redo replay the recorded messages
// through the same workers.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "patcher/jundo.h"

QOR_BEGIN_C

struct dictionary;
struct linklist;

typedef struct _jpatchercontroller {
  t_object c_ob;
  t_object *c_patcher;
  t_jundo *c_undo;
  struct linklist *c_transactions;     // open groups; index 0 is the innermost
  t_jundo_commandgroup *c_pendingbox;  // "savebox", made when text editing begins
  t_jundo_commandgroup *c_pendingtext; // "savetext"
  t_object *c_view;
  t_pt c_cascade;  // grows by 15, 15 before each clipboard paste
  t_atom_long c_offsetdisabled;
  t_atom_long c_autoeditnextbox;
  t_atom_long c_keepnewobjects;
  t_symbol *c_protoname;
  t_pt c_position;
} t_jpatchercontroller;

QOR_API void jpatchercontroller_initclass(void);

// ---- Transactions ------------------------------------------------------------
QOR_API t_qor_err jpatchercontroller_begintransaction(t_jpatchercontroller *x, const char *name);
// Named by the key (no label table is read).
QOR_API t_qor_err jpatchercontroller_begintransaction_localized(t_jpatchercontroller *x, t_symbol *key);
// Named by the interface command's label, or "" when there is no such command.
QOR_API t_qor_err jpatchercontroller_begintransaction_command(t_jpatchercontroller *x, t_symbol *command);
QOR_API t_qor_err jpatchercontroller_begintransaction_submenu_command(t_jpatchercontroller *x, t_symbol *menu,
                                                                      t_symbol *command);
QOR_API t_qor_err jpatchercontroller_endtransaction(t_jpatchercontroller *x);
// Replays what the innermost transaction recorded, then drops it.
QOR_API t_qor_err jpatchercontroller_canceltransaction(t_jpatchercontroller *x);
QOR_API t_jundo_commandgroup *jpatchercontroller_toptransaction(t_jpatchercontroller *x);
QOR_API t_atom_long jpatchercontroller_toptransactioncount(t_jpatchercontroller *x);
QOR_API void jpatchercontroller_pushtransaction(t_jpatchercontroller *x, t_jundo_commandgroup *group);
QOR_API t_jundo_commandgroup *jpatchercontroller_poptransaction(t_jpatchercontroller *x);

// ---- Undo ---------------------------------------------------------------------
QOR_API t_qor_err jpatchercontroller_undo(t_jpatchercontroller *x);
QOR_API t_qor_err jpatchercontroller_redo(t_jpatchercontroller *x);
QOR_API t_atom_long jpatchercontroller_canundo(t_jpatchercontroller *x);
QOR_API t_atom_long jpatchercontroller_canredo(t_jpatchercontroller *x);
QOR_API const char *jpatchercontroller_topundoname(t_jpatchercontroller *x);
QOR_API const char *jpatchercontroller_topredoname(t_jpatchercontroller *x);
QOR_API t_atom_long jpatchercontroller_topserialnumber(t_jpatchercontroller *x);
// The undo state as a dictionary: {"undo": {"undostack": ..., "redostack": ...}}.
QOR_API void jpatchercontroller_copyjundo(t_jpatchercontroller *x);

// ---- Settings -----------------------------------------------------------------
QOR_API t_object *jpatchercontroller_setpatcherview(t_jpatchercontroller *x, t_object *view);
QOR_API void jpatchercontroller_setautoeditnextbox(t_jpatchercontroller *x);
QOR_API void jpatchercontroller_setkeepnewobjects(t_jpatchercontroller *x, t_atom_long flag);
QOR_API void jpatchercontroller_setprotoname(t_jpatchercontroller *x, t_symbol *name);
QOR_API void jpatchercontroller_setposition(t_jpatchercontroller *x, double x_, double y_);
// The previous value.
QOR_API t_atom_long jpatchercontroller_disableoffset(t_jpatchercontroller *x, t_atom_long flag);

// ---- Objects ------------------------------------------------------------------
QOR_API t_object *jpatchercontroller_boxfromatom(t_jpatchercontroller *x, t_atom *a);
QOR_API struct dictionary *jpatchercontroller_monikerforobject(t_jpatchercontroller *x, t_object *o);
QOR_API t_object *jpatchercontroller_objectformoniker(t_jpatchercontroller *x, struct dictionary *m);

// ---- Recorders: push commands at index 0 of group ----------------------------
QOR_API t_qor_err jpatchercontroller_saveattr(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_atom_long n,
                                              t_atom *objects, t_symbol *attribute);
QOR_API t_qor_err jpatchercontroller_savepatcherattr(t_jpatchercontroller *x, t_jundo_commandgroup *group,
                                                     t_symbol *attribute);
QOR_API t_qor_err jpatchercontroller_savelines(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_atom_long n,
                                               t_atom *cords);
QOR_API t_qor_err jpatchercontroller_saveboxes(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_atom_long n,
                                               t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_savetext(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_object *box);
QOR_API t_qor_err jpatchercontroller_savezorders(t_jpatchercontroller *x, t_jundo_commandgroup *group,
                                                 t_atom_long n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_dosaveboxrects(t_jpatchercontroller *x, t_jundo_commandgroup *group,
                                                    t_symbol *rectname, t_atom_long n, t_atom *boxes);
// argv[0]: a view (its mode chooses the rectangle) or the rectangle's name.
QOR_API t_qor_err jpatchercontroller_saveboxrect(t_jpatchercontroller *x, t_jundo_commandgroup *group,
                                                 t_atom_long argc, t_atom *argv);
QOR_API t_qor_err jpatchercontroller_savebothboxrects(t_jpatchercontroller *x, t_jundo_commandgroup *group,
                                                      t_atom_long n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_savedependencies(t_jpatchercontroller *x, t_jundo_commandgroup *group);
// These two open a transaction of their own.
QOR_API t_qor_err jpatchercontroller_saveboxrects(t_jpatchercontroller *x, t_symbol *rectname, t_atom_long n,
                                                  t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_savelinemidpoints(t_jpatchercontroller *x, t_atom_long n, t_atom *cords);
QOR_API t_qor_err jpatchercontroller_beginentertext(t_jpatchercontroller *x, t_object *box);

// ---- Others -------------------------------------------------------------------
QOR_API t_qor_err jpatchercontroller_checkdebugstack(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes,
                                                     const char *name);
QOR_API t_qor_err jpatchercontroller_connectobjects(t_jpatchercontroller *x, t_object *box1, t_atom_long outlet,
                                                    t_object *box2, t_atom_long inlet);
// Applies the named prototype of the box's class to the box, undoably; -1 when
// the prototype cannot be found.
QOR_API t_qor_err jpatchercontroller_applyboxprototype(t_jpatchercontroller *x, t_object *box, t_symbol *name,
                                                       t_atom_long flags);

// ---- Edits ---------------------------------------------------------------------
// Sets the named rectangle of a box; records the old one when record is nonzero.
QOR_API t_qor_err jpatchercontroller_setboxrect(t_jpatchercontroller *x, t_atom_long record, t_object *box,
                                                t_symbol *rectname, const t_rect *rect);
QOR_API t_qor_err jpatchercontroller_setattr(t_jpatchercontroller *x, t_atom_long n, t_atom *objects,
                                             t_symbol *attribute, t_atom_long k, t_atom *values);
// Moves (sizes) the boxes' named rectangles by dx, dy; a drag kept in one open
// transaction records the starting rectangles once.
QOR_API t_qor_err jpatchercontroller_moveboxes(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes,
                                               t_symbol *rectname, double dx, double dy);
QOR_API t_qor_err jpatchercontroller_sizeboxes(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes,
                                               t_symbol *rectname, double dw, double dh);
QOR_API t_qor_err jpatchercontroller_setpatcherattr(t_jpatchercontroller *x, t_symbol *attribute, t_atom_long k,
                                                    t_atom *values);

// Flags set through the undoable setattr, named by the interface command.
QOR_API t_qor_err jpatchercontroller_hideobjects(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_showobjects(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_ignoreclick(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_respondtoclick(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_addtopresentation(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_removefrompresentation(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes);
// Z-order moves within each box's layer.
QOR_API t_qor_err jpatchercontroller_bringtofront(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_sendtoback(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_bringforward(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_sendbackward(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes);
// Pairs of box ids: a box, then the box to stand directly in front of it.
QOR_API t_qor_err jpatchercontroller_setzorder(t_jpatchercontroller *x, t_atom_long n, t_atom *pairs);

// Cords from dictionaries ({"patchline": entry}), and their removal.
QOR_API t_qor_err jpatchercontroller_newlines(t_jpatchercontroller *x, t_atom_long n, t_atom *dictionaries);
QOR_API t_qor_err jpatchercontroller_removelines(t_jpatchercontroller *x, t_atom_long n, t_atom *cords);

// Boxes from dictionaries ({"box": entry}) with the creation flags (1: bring
// to front), and their removal with their cords.
QOR_API t_qor_err jpatchercontroller_newobjects(t_jpatchercontroller *x, t_atom_long flags, t_atom_long n,
                                                t_atom *dictionaries);
QOR_API t_qor_err jpatchercontroller_removeobjects(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes);

// The dependency edits of the controller's patcher; not undoable yet.
QOR_API t_qor_err jpatchercontroller_adddependency(t_jpatchercontroller *x, t_symbol *name, t_atom_long type);
QOR_API t_qor_err jpatchercontroller_removedependencyat(t_jpatchercontroller *x, t_atom_long n);
QOR_API void jpatchercontroller_cleardependencies(t_jpatchercontroller *x);
// Pastes the boxes and cords of a patcher dictionary into the controller's
// patcher. A clipboard paste (flag nonzero) first moves the controller's own
// offset by 15, 15 and pastes at that offset, so that repeated pastes cascade;
// flag 0 pastes with no offset. The new boxes are logged while pasting; undo
// records and the selection are not kept yet. The paste's result.
QOR_API t_qor_err jpatchercontroller_pastefromdictionary(t_jpatchercontroller *x, struct dictionary *d,
                                                         t_atom_long flag);

QOR_END_C
