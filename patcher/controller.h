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

struct binbuf;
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
  t_qor_int c_offsetdisabled;
  t_qor_int c_autoeditnextbox;
  t_qor_int c_keepnewobjects;
  t_symbol *c_protoname;
  t_pt c_position;
} t_jpatchercontroller;

QOR_API void jpatchercontroller_initclass(void);

// ---- Transactions ------------------------------------------------------------
QOR_API t_qor_err jpatchercontroller_begintransaction(t_jpatchercontroller *x, const char *name);
// Named by the key's label in the "transactions" table, else by the key.
QOR_API t_qor_err jpatchercontroller_begintransaction_localized(t_jpatchercontroller *x, t_symbol *key);
// Named by the interface command's label, or "" when there is no such command.
QOR_API t_qor_err jpatchercontroller_begintransaction_command(t_jpatchercontroller *x, t_symbol *command);
QOR_API t_qor_err jpatchercontroller_begintransaction_submenu_command(t_jpatchercontroller *x, t_symbol *menu,
                                                                      t_symbol *command);
QOR_API t_qor_err jpatchercontroller_endtransaction(t_jpatchercontroller *x);
// Replays what the innermost transaction recorded, then drops it.
QOR_API t_qor_err jpatchercontroller_canceltransaction(t_jpatchercontroller *x);
QOR_API t_jundo_commandgroup *jpatchercontroller_toptransaction(t_jpatchercontroller *x);
QOR_API t_qor_int jpatchercontroller_toptransactioncount(t_jpatchercontroller *x);
QOR_API void jpatchercontroller_pushtransaction(t_jpatchercontroller *x, t_jundo_commandgroup *group);
QOR_API t_jundo_commandgroup *jpatchercontroller_poptransaction(t_jpatchercontroller *x);

// ---- Undo ---------------------------------------------------------------------
QOR_API t_qor_err jpatchercontroller_undo(t_jpatchercontroller *x);
QOR_API t_qor_err jpatchercontroller_redo(t_jpatchercontroller *x);
QOR_API t_qor_int jpatchercontroller_canundo(t_jpatchercontroller *x);
QOR_API t_qor_int jpatchercontroller_canredo(t_jpatchercontroller *x);
QOR_API const char *jpatchercontroller_topundoname(t_jpatchercontroller *x);
QOR_API const char *jpatchercontroller_topredoname(t_jpatchercontroller *x);
QOR_API t_qor_int jpatchercontroller_topserialnumber(t_jpatchercontroller *x);
// The undo state as a dictionary: {"undo": {"undostack": ..., "redostack": ...}}.
QOR_API void jpatchercontroller_copyjundo(t_jpatchercontroller *x);

// ---- Settings -----------------------------------------------------------------
QOR_API t_object *jpatchercontroller_setpatcherview(t_jpatchercontroller *x, t_object *view);
QOR_API void jpatchercontroller_setautoeditnextbox(t_jpatchercontroller *x);
QOR_API void jpatchercontroller_setkeepnewobjects(t_jpatchercontroller *x, t_qor_int flag);
QOR_API void jpatchercontroller_setprotoname(t_jpatchercontroller *x, t_symbol *name);
QOR_API void jpatchercontroller_setposition(t_jpatchercontroller *x, double x_, double y_);
// The previous value.
QOR_API t_qor_int jpatchercontroller_disableoffset(t_jpatchercontroller *x, t_qor_int flag);

// ---- Objects ------------------------------------------------------------------
QOR_API t_object *jpatchercontroller_boxfromatom(t_jpatchercontroller *x, t_atom *a);
QOR_API struct dictionary *jpatchercontroller_monikerforobject(t_jpatchercontroller *x, t_object *o);
QOR_API t_object *jpatchercontroller_objectformoniker(t_jpatchercontroller *x, struct dictionary *m);

// ---- Recorders: push commands at index 0 of group ----------------------------
QOR_API t_qor_err jpatchercontroller_saveattr(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_qor_int n,
                                              t_atom *objects, t_symbol *attribute);
QOR_API t_qor_err jpatchercontroller_savepatcherattr(t_jpatchercontroller *x, t_jundo_commandgroup *group,
                                                     t_symbol *attribute);
QOR_API t_qor_err jpatchercontroller_savelines(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_qor_int n,
                                               t_atom *cords);
QOR_API t_qor_err jpatchercontroller_saveboxes(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_qor_int n,
                                               t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_savetext(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_object *box);
QOR_API t_qor_err jpatchercontroller_savezorders(t_jpatchercontroller *x, t_jundo_commandgroup *group,
                                                 t_qor_int n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_dosaveboxrects(t_jpatchercontroller *x, t_jundo_commandgroup *group,
                                                    t_symbol *rectname, t_qor_int n, t_atom *boxes);
// argv[0]: a view (its mode chooses the rectangle) or the rectangle's name.
QOR_API t_qor_err jpatchercontroller_saveboxrect(t_jpatchercontroller *x, t_jundo_commandgroup *group,
                                                 t_qor_int argc, t_atom *argv);
QOR_API t_qor_err jpatchercontroller_savebothboxrects(t_jpatchercontroller *x, t_jundo_commandgroup *group,
                                                      t_qor_int n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_savedependencies(t_jpatchercontroller *x, t_jundo_commandgroup *group);
// These two open a transaction of their own.
QOR_API t_qor_err jpatchercontroller_saveboxrects(t_jpatchercontroller *x, t_symbol *rectname, t_qor_int n,
                                                  t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_savelinemidpoints(t_jpatchercontroller *x, t_qor_int n, t_atom *cords);
QOR_API t_qor_err jpatchercontroller_beginentertext(t_jpatchercontroller *x, t_object *box);

// ---- Others -------------------------------------------------------------------
QOR_API t_qor_err jpatchercontroller_checkdebugstack(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes,
                                                     const char *name);
QOR_API t_qor_err jpatchercontroller_connectobjects(t_jpatchercontroller *x, t_object *box1, t_qor_int outlet,
                                                    t_object *box2, t_qor_int inlet);
// Replaces the box, undoably, by a box made from the named prototype of its
// class (a patcher dictionary, or older message text whose first box is
// taken); nothing happens when there is no such prototype (-1).
QOR_API t_qor_err jpatchercontroller_applyboxprototype(t_jpatchercontroller *x, t_object *box, t_symbol *name,
                                                       t_qor_int flags);

// ---- Edits ---------------------------------------------------------------------
// Sets the named rectangle of a box; records the old one when record is nonzero.
QOR_API t_qor_err jpatchercontroller_setboxrect(t_jpatchercontroller *x, t_qor_int record, t_object *box,
                                                t_symbol *rectname, const t_rect *rect);
QOR_API t_qor_err jpatchercontroller_setattr(t_jpatchercontroller *x, t_qor_int n, t_atom *objects,
                                             t_symbol *attribute, t_qor_int k, t_atom *values);
// Moves (sizes) the boxes' named rectangles by dx, dy; a drag kept in one open
// transaction records the starting rectangles once.
QOR_API t_qor_err jpatchercontroller_moveboxes(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes,
                                               t_symbol *rectname, double dx, double dy);
QOR_API t_qor_err jpatchercontroller_sizeboxes(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes,
                                               t_symbol *rectname, double dw, double dh);
QOR_API t_qor_err jpatchercontroller_setpatcherattr(t_jpatchercontroller *x, t_symbol *attribute, t_qor_int k,
                                                    t_atom *values);

// Flags set through the undoable setattr, named by the interface command.
QOR_API t_qor_err jpatchercontroller_hideobjects(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_showobjects(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_ignoreclick(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_respondtoclick(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_addtopresentation(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_removefrompresentation(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
// Fits each box's width to its text; the view chooses the rectangle recorded.
QOR_API t_qor_err jpatchercontroller_fixwidth(t_jpatchercontroller *x, t_object *view, t_qor_int n, t_atom *boxes);
// Sends a box "bfixwidth" with the view, or without one with "patching_rect"
// (and "presentation_rect" too when the box is in presentation); nothing
// happens to a box whose class cannot fit its width.
QOR_API void jpatchercontroller_dofixwidth(t_object *box, t_object *view);
// Sets every attribute whose value differs from its declared default back to
// the default; the result of the last default looked up.
QOR_API t_qor_err jpatchercontroller_setdefaults(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
// Z-order moves within each box's layer.
QOR_API t_qor_err jpatchercontroller_bringtofront(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_sendtoback(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_bringforward(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_sendbackward(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
// The boxes join (leave) the background layer behind all others.
QOR_API t_qor_err jpatchercontroller_includebg(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
QOR_API t_qor_err jpatchercontroller_excludebg(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
// Pairs of box ids: a box, then the box to stand directly in front of it.
QOR_API t_qor_err jpatchercontroller_setzorder(t_jpatchercontroller *x, t_qor_int n, t_atom *pairs);

// ---- Layout --------------------------------------------------------------------
// A row or a column, whichever spread is larger (a column when equal).
QOR_API t_qor_err jpatchercontroller_alignboxes(t_jpatchercontroller *x, t_symbol *rectname, t_qor_int n,
                                               t_atom *boxes);
// mode: "align_left", "align_center", "align_right", "align_top",
// "align_middle" or "align_bottom".
QOR_API t_qor_err jpatchercontroller_alignboxes_specific(t_jpatchercontroller *x, t_symbol *rectname, t_symbol *mode,
                                                        t_qor_int n, t_atom *boxes);
// direction: "distribute_horizontally" or "distribute_vertically".
QOR_API t_qor_err jpatchercontroller_distribute(t_jpatchercontroller *x, t_symbol *rectname, t_symbol *direction,
                                               t_qor_int n, t_atom *boxes);
// Shifts boxes sideways so that cords from outlet 0 or into inlet 0 run straight.
QOR_API t_qor_err jpatchercontroller_alignconnections(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
// Moves the boxes right, 3 past the boxes they overlap, unless that takes
// more than 500.
QOR_API t_qor_err jpatchercontroller_movetoavoidcollision(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes,
                                                         t_object *view);

// Cords from dictionaries ({"patchline": entry}), and their removal.
QOR_API t_qor_err jpatchercontroller_newlines(t_jpatchercontroller *x, t_qor_int n, t_atom *dictionaries);
QOR_API t_qor_err jpatchercontroller_removelines(t_jpatchercontroller *x, t_qor_int n, t_atom *cords);
// Completes a cord being drawn on the inlet of box; the cord's answer (0 when
// it connected, and only then is its removal recorded).
QOR_API t_qor_err jpatchercontroller_completeconnection(t_jpatchercontroller *x, t_object *cord, t_object *box,
                                                        t_qor_int inlet);
// Midpoint edits, recorded as the cords' former "midpoints". -1 when the cord
// is not in the patcher.
QOR_API t_qor_err jpatchercontroller_removesegment(t_jpatchercontroller *x, t_object *cord, t_qor_int index);
QOR_API t_qor_err jpatchercontroller_removesegments(t_jpatchercontroller *x, t_qor_int n, t_atom *cords);
// Record only when asked (the first step of a drag); the cord's answer.
QOR_API t_qor_err jpatchercontroller_movesegment(t_jpatchercontroller *x, t_object *cord, t_qor_int record,
                                                 t_qor_int index, double dx, double dy);
QOR_API t_qor_err jpatchercontroller_movelines(t_jpatchercontroller *x, t_qor_int record, t_qor_int n,
                                               t_atom *cords, double dx, double dy);
// Each cord routed around the boxes, or given the fixed lined-up shape.
QOR_API t_qor_err jpatchercontroller_route(t_jpatchercontroller *x, t_qor_int n, t_atom *cords);
QOR_API t_qor_err jpatchercontroller_alignlines(t_jpatchercontroller *x, t_qor_int n, t_atom *cords);

// What a creation or paste does with the boxes it made (flags below): the
// removal of the new boxes is recorded into group; the view, when given,
// selects, scrolls and places them. The result of recording, -1 without group.
enum {
  QOR_NEWOBJ_BRINGTOFRONT = 1,
  QOR_NEWOBJ_SCROLL = 2,
  QOR_NEWOBJ_TOOFFSET = 4,  // the span starts at the patcher's paste offset
  QOR_NEWOBJ_FIXWIDTH = 8,
  QOR_NEWOBJ_SELECT = 16,
  QOR_NEWOBJ_AVOIDCOLLISION = 32,
  QOR_NEWOBJ_CASCADE = 64,  // brought into the visible area at the cascade offset
  QOR_NEWOBJ_PROTONAME = 128,
  QOR_NEWOBJ_ASSIGNPOSITION = 256,
};
QOR_API t_qor_err jpatchercontroller_processnewobjects(t_jpatchercontroller *x, t_jundo_commandgroup *group,
                                                       t_object *view, t_qor_int flags);
// Puts the named rectangle of each box at (x, y); nothing is recorded.
QOR_API t_qor_err jpatchercontroller_assignboxposition(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes,
                                                       t_symbol *rectname, double px, double py);

// Boxes from dictionaries ({"box": entry}) with the creation flags, and their
// removal with their cords.
QOR_API t_qor_err jpatchercontroller_newobjects(t_jpatchercontroller *x, t_qor_int flags, t_qor_int n,
                                                t_atom *dictionaries);
QOR_API t_qor_err jpatchercontroller_removeobjects(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);

// Undoable edits of the patcher's dependency list. An entry is named and
// typed; the "at" functions do nothing without an entry at the index.
QOR_API t_qor_err jpatchercontroller_adddependency(t_jpatchercontroller *x, t_symbol *name, t_qor_int type);
QOR_API t_qor_err jpatchercontroller_removedependencyat(t_jpatchercontroller *x, t_qor_int index);
QOR_API t_qor_err jpatchercontroller_setdependencyat(t_jpatchercontroller *x, t_qor_int index, t_symbol *name,
                                                     t_qor_int type);
// The result of recording the list (cleared only when that succeeded).
QOR_API t_qor_err jpatchercontroller_cleardependencies(t_jpatchercontroller *x);
// Commits the text typed into a box (text null: the box's own); undo gives
// back the former text and rectangles, or the former box when the text made
// a new one. fixwidth fits the width afterwards.
QOR_API t_qor_err jpatchercontroller_entertext(t_jpatchercontroller *x, t_object *box, t_qor_int fixwidth,
                                               const char *text);
// A box made from a box dictionary, which it consumes; null when none was made.
QOR_API t_object *jpatchercontroller_createobject(t_jpatchercontroller *x, struct dictionary *box, t_qor_int flags);
// Replaces each box by a box made from the first box of a patcher
// dictionary, keeping its place and cords; the old boxes come back with undo.
QOR_API t_qor_err jpatchercontroller_replaceboxes(t_jpatchercontroller *x, struct dictionary *d, t_qor_int n,
                                                  t_atom *boxes, t_qor_int flags);

// ---- Clipboard ----------------------------------------------------------------
// The boxes and the cords between them in a new dictionary (the caller's);
// -1 for no boxes.
QOR_API t_qor_err jpatchercontroller_copytodictionary(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes,
                                                      struct dictionary **d);
// Copying resets the paste cascade; nothing is recorded.
QOR_API t_qor_err jpatchercontroller_copyboxes(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes,
                                               t_qor_int compressed);
QOR_API t_qor_err jpatchercontroller_cutboxes(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
// Each clipboard paste lands 15 further right and down than the last.
QOR_API t_qor_err jpatchercontroller_paste(t_jpatchercontroller *x);
// The pasted boxes' span starts at (x, y).
QOR_API t_qor_err jpatchercontroller_pasteat(t_jpatchercontroller *x, double px, double py);
// The boxes and cords of a patcher dictionary (or of older patcher text, kind
// 1 pasting into this patcher) at the cascade offset unless the offset is
// disabled, then processed with the creation flags.
QOR_API t_qor_err jpatchercontroller_pastefromdictionary(t_jpatchercontroller *x, struct dictionary *d,
                                                         t_qor_int flags);
QOR_API t_qor_err jpatchercontroller_pastefrombinbuf(t_jpatchercontroller *x, struct binbuf *b, t_qor_int kind,
                                                     t_qor_int flags);
// Copies 15 right of and below the boxes.
QOR_API t_qor_err jpatchercontroller_duplicateboxes(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
// Each box replaced by the clipboard's first box.
QOR_API t_qor_err jpatchercontroller_pastereplaceboxes(t_jpatchercontroller *x, t_qor_int n, t_atom *boxes);
// A patcher file found on the search path ("JSON" or message text) pasted
// at (x, y); -1 with a console error when it cannot be found or read.
QOR_API t_qor_err jpatchercontroller_pastefileat(t_jpatchercontroller *x, t_symbol *filename, double px, double py);
// Pastes the file at (0, 0) into every subpatcher of object; null.
QOR_API t_object *jpatchercontroller_pastefileintoobject(t_jpatchercontroller *x, t_object *object,
                                                         t_symbol *filename);
// The boxes replaced by the file's patcher (JSON), or removed after its
// message text was pasted; -1 with a console error when it cannot be read.
QOR_API t_qor_err jpatchercontroller_replaceboxeswithfile(t_jpatchercontroller *x, t_symbol *filename,
                                                          t_qor_int n, t_atom *boxes, t_qor_int flags);

QOR_END_C
