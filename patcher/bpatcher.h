// The bpatcher box: shows and runs an inner patcher, loaded by name from a
// patcher file (an abstraction) or embedded in the enclosing document. The
// inner patcher's inlet and outlet boxes give the box its inlets and outlets.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "patcher/jbox.h"

QOR_BEGIN_C

struct linklist;
struct dictionary;

enum { JBPATCHER_MAXARGS = 256 };

// Background modes of `bgmode`.
enum e_jbpatcher_bgmode { JBPATCHER_BG_TRANSPARENT = 0, JBPATCHER_BG_PATCHER = 1, JBPATCHER_BG_OVERRIDE = 2 };

typedef struct _jbpatcher {
  t_jbox b_box;
  struct linklist *b_components;  // one view component per view showing the box (references)
  short b_fromfile;               // loaded by name and sent "setclass"
  short b_path;                   // folder of the patcher file
  t_symbol *b_name;
  t_atom b_args[JBPATCHER_MAXARGS];
  t_qor_int b_argc;
  t_qor_int b_border;
  t_qor_int b_embed;
  t_qor_int b_lockeddragscroll;
  double b_offset[2];
  t_qor_int b_ready;            // 0 while the constructor applies the box dictionary
  t_pt b_dragpoint;
  t_qor_int b_dragscrolling;
  t_qor_int b_clickthrough;
  t_jrgba b_bgcolor;
  char b_enablehscroll;
  char b_enablevscroll;
  char b_haspatcher;
  t_object *b_nextembedded;       // stack of embedded bpatchers of the old text form
  char b_bgmode;
  t_jrgba b_patchercolor;         // the inner patcher's own background when set
  t_qor_uint b_filetype;
  char b_modulemode;
  // Module tab states, grown to the box's counts as they are set.
  char *b_inletstates;
  t_qor_int b_ninletstates;
  char *b_outletstates;
  t_qor_int b_noutletstates;
  // Module mouse state.
  t_object *b_helper;             // the rubber-band box while a connection drag runs
  t_pt b_startpoint;              // centre of the dragged outlet tab, patcher coordinates
  t_qor_int b_activeoutlet;     // the outlet tab under the pointer or dragged; -1 for none
  char b_moving;
  char b_deletehilite;
  char b_expandhilite;
  char b_haspanel;                // the inner patcher holds a box named "editorpanel"
  char b_expanded;
  t_pt b_moveorigin;              // the box's place at the mouse-down of a move
  t_pt b_movestart;               // the pointer at the mouse-down of a move
  t_object *b_panel;              // the pop-over view of the editor panel while open
  t_object *b_editorpanel;
} t_jbpatcher;

// Registers "bpatcher" in the "box" namespace.
QOR_API void jbpatcher_initclass(void);

QOR_API void jbpatcher_setpatcher(t_jbpatcher *x, t_object *p);
QOR_API void jbpatcher_doreplace(t_jbpatcher *x, t_symbol *name, t_qor_int undo);
QOR_API t_object *jbpatcher_load(t_jbpatcher *x, const char *filename, short path, t_qor_uint type, long argc,
                                 t_atom *argv);
// 0 when the file lies beside the enclosing document or on the search path.
QOR_API t_qor_err jbpatcher_checkpath(t_jbpatcher *x, const char *name, const char *filename, short path,
                                      const t_qor_uint *types, short ntypes);
QOR_API void jbpatcher_fromdictionary(t_jbpatcher *x, struct dictionary *d);
QOR_API void jbpatcher_setoffset(t_jbpatcher *x, double ox, double oy);
QOR_API void jbpatcher_updatebgcolor(t_jbpatcher *x);
// The inner patcher, or null.
QOR_API t_object *jbpatcher_getpatcher(t_jbpatcher *x);

// "stdargs": the box dictionary from the old text form. 0, or -1 when d is
// null or there are five atoms or fewer.
QOR_API t_qor_err jbpatcher_stdargs(struct dictionary *d, t_symbol *s, long argc, t_atom *argv);

QOR_END_C
