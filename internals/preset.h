// The preset box: numbered snapshots of the state of other objects in its
// patcher, stored through the "_preset" buffer, recalled by message, saved
// with the patcher or in JSON preset files, imported from the old text
// format, or delegated to a pattrstorage box. Painted as a grid of slots.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "internals/preset_api.h"
#include "patcher/jbox.h"

QOR_BEGIN_C

struct linklist;
struct atomarray;
struct binbuf;
struct dictionary;

// Store and clear accept slot numbers up to this; saved data and files too.
#define PRESET_MAXSLOT 2048

// One slot (class "preobj", in no namespace).
typedef struct _preobj {
  t_object p_ob;
  char p_stored;
  char p_oldbyte;              // taken from old-format data; nothing reads it
  struct atomarray *p_data;    // entries: length, object, class name, selector, arguments
  struct atomarray *p_ids;     // per entry, the id of the object's box when it was set
} t_preobj;

typedef struct _jpreset {
  t_jbox p_box;
  char p_embed;                // "Save Preset in Patcher"
  char p_busy;                 // a recall is sending
  char p_storepending;         // shift-click: store on mouse-up
  char p_showtrack;
  char p_convertpending;       // slots adopted from the old text format
  char p_reformatpending;      // slots name boxes by id
  t_qor_int p_current;       // last recalled (0: none)
  t_qor_int p_clicked;
  t_qor_int p_hovered;
  struct linklist *p_slots;    // slot n is element n - 1
  t_symbol *p_name;
  void *p_recalledout;         // outlet 1
  void *p_storedout;           // outlet 3
  void *p_excludeout;          // outlet 2
  void *p_includeout;          // outlet 0
  t_qor_int p_spacing;
  t_qor_int p_bubblesize;
  t_qor_int p_margin;
  t_jrgba p_bgcolor, p_bordercolor, p_textcolor, p_circlecolor, p_emptycolor;
  t_jrgba p_stored1, p_stored2, p_active1, p_active2, p_clicked1, p_clicked2;
  t_symbol *p_pattrstorage;    // scripting name of the linked box; empty: none
  t_object *p_pattrobject;     // its object while linked
  t_qor_int p_writenumber;   // while writing a file: the one preset to write (0: all)
  t_object *p_pattrbox;        // the linked box, whose notices arrive here
} t_jpreset;

// Old-format holder (class "vpreset"), bound to "#X" while "append" lines arrive.
typedef struct _vpreset {
  t_object v_ob;
  struct linklist *v_slots;
} t_vpreset;

// Slot states for painting.
enum e_jpreset_state { JPRESET_CLICKED = 0, JPRESET_CURRENT = 1, JPRESET_STORED = 2, JPRESET_EMPTY = 3 };

QOR_API void jpreset_initclass(void);

// Store, recall and clear (also reached by "store", "int", "clear").
QOR_API void jpreset_store(t_jpreset *x, t_qor_int n);
QOR_API void jpreset_execute(t_jpreset *x, t_qor_int n);
QOR_API void jpreset_clear(t_jpreset *x, t_qor_int n);
// Slot n, made (with the empty slots before it) when missing; null for n < 1.
QOR_API t_preobj *jpreset_expandto(t_jpreset *x, t_qor_int n);
// Slot n or null.
QOR_API t_preobj *jpreset_getslot(t_jpreset *x, t_qor_int n);
// The entries of a store buffer as preset data: a new array of *count atoms
// (sysmem_freeptr), null for an empty buffer.
QOR_API t_atom *jpreset_convertbinbuf(struct binbuf *b, t_qor_int *count);

// Saving: the presets into d as "preset_data" (or "pattrstorage" when linked).
QOR_API void jpreset_jsave(t_jpreset *x, struct dictionary *d);
// The saved form read back: merges the dictionaries of argv into the slots.
QOR_API void jpreset_readdata(t_jpreset *x, t_qor_int argc, t_atom *argv);
// Finishes pending conversion, else pending reformatting.
QOR_API void jpreset_loadbang(t_jpreset *x);
QOR_API void jpreset_dowrite(t_jpreset *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API void jpreset_doread(t_jpreset *x, t_symbol *s, t_qor_int argc, t_atom *argv);

// The pattrstorage link.
QOR_API void jpreset_pattrstorage_attach(t_jpreset *x, t_symbol *name);
QOR_API void jpreset_pattrstorage_detach(t_jpreset *x);

// Grid and mouse.
QOR_API t_qor_int jpreset_getstate(t_jpreset *x, t_qor_int n);
QOR_API t_qor_int jpreset_pt2index(t_jpreset *x, const t_rect *r, double px, double py);
// Columns and rows shown in a box of that size.
QOR_API void jpreset_gridsize(t_jpreset *x, double width, double height, t_qor_int *columns,
                              t_qor_int *rows);
// Top-left corner of slot n (from 1) in a grid of that many columns.
QOR_API void jpreset_slotorigin(t_jpreset *x, t_qor_int n, t_qor_int columns, double *sx, double *sy);
QOR_API void jpreset_paint(t_jpreset *x, t_object *view);
QOR_API void jpreset_getdrawparams(t_jpreset *x, t_object *view, t_jboxdrawparams *params);
QOR_API void jpreset_mousedown(t_jpreset *x, t_object *view, t_pt pt, t_qor_int modifiers);
QOR_API void jpreset_mouseup(t_jpreset *x, t_object *view, t_pt pt, t_qor_int modifiers);
QOR_API void jpreset_mousemove(t_jpreset *x, t_object *view, t_pt pt, t_qor_int modifiers);
QOR_API void jpreset_mouseleave(t_jpreset *x, t_object *view, t_pt pt, t_qor_int modifiers);

// Where the label of the hovered slot goes (the same rules the paint uses).
typedef struct _jpreset_label {
  double x, y, width, height;
  t_qor_int flags;           // text layout flags
} t_jpreset_label;
QOR_API void jpreset_labelrect(t_jpreset *x, double sx, double sy, double width, double height, double tw,
                               double th, t_jpreset_label *out);

QOR_END_C
