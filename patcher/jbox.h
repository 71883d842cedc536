// The box record with which every interface object begins, and the box class
// services: construction, activation, destruction, geometry, fonts, inlets and
// outlets, the box entry of a patcher document, names and layering.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jbox_types.h"

QOR_BEGIN_C

struct hashtab;
struct dictionary;
struct atombuf;
struct mclass;

// Flag bits of jbox_new (instance) and jbox_initclass (class).
enum e_jbox_flags {
  QOR_BOX_FIRSTINLET = 0x1,      // new: the held object's first inlet is drawn as inlet 0
  QOR_BOX_NOBORDER = 0x2,        // new: no border
  QOR_BOX_INLETSLAST = 0x4,       // new
  QOR_BOX_FIXEDSIZE = 0x10,          // new
  QOR_BOX_GROWHEIGHT = 0x20,           // new
  QOR_BOX_GROWBOTH = 0x40,        // new
  QOR_BOX_IGNORECLICK = 0x80, // new: ignoreclick 1; class: ignoreclick read-only, annotation disabled
  QOR_BOX_HILITE = 0x100,         // new: canhilite
  QOR_BOX_BACKLAYER = 0x200,     // new: background layer
  QOR_BOX_TEXTFIELD = 0x800,      // new: a text field; class: font attributes and text messages
  QOR_BOX_DRAGDELTA = 0x1000,// new
  QOR_BOX_COLORATTR = 0x2000,         // class: the color attribute
  QOR_BOX_TEXTATOMS = 0x4000,        // new: text atoms
  QOR_BOX_PORTSLOCKED = 0x8000,  // new: inlets drawn in locked views
  QOR_BOX_FILLBODY = 0x10000,  // new: the view fills the body
  QOR_BOX_INSPECTBOX = 0x20000, // new: the inspector shows the box itself
  QOR_BOX_FONTATTRS = 0x40000,     // class: font attributes without a text field
  QOR_BOX_FIXWIDTH = 0x80000      // class: "bfixwidth"
};

// The box record. The first fields (header, extension, patcher, rectangles,
// names, held object) keep their order: the kernel reads the held object
// through jbox_get_object.
typedef struct _jbox {
  t_object b_ob;
  struct hashtab *b_obex;          // object extension (jbox_initclass places it here)
  t_object *b_patcher;
  t_rect b_patching_rect;
  t_rect b_presentation_rect;
  t_symbol *b_varname;
  t_symbol *b_id;
  t_object *b_firstin;             // held object, or null
  t_object *b_textfield;           // text field, or null
  t_symbol *b_fontname;
  double b_fontsize;
  char *b_hint;                    // owned text, or null
  t_jrgba b_color;
  struct atombuf *b_binbuf;        // text atoms (QOR_BOX_TEXTATOMS), or null
  t_qor_int b_temp;              // temporary mark bits
  char b_spooled;                  // requested redraw: 1 contents, 2 whole box
  char b_hidden;
  char b_canhilite;
  char b_background;
  char b_ignoreclick;
  char b_bogus;
  char b_drawfirstin;
  char b_outline;                  // draws a border
  char b_growy;
  char b_growboth;
  char b_nogrow;
  char b_drawinlast;
  char b_paintoverchildren;
  char b_mousedragdelta;
  char b_presentation;
  char b_drawiolocked;
  char b_dragactive;               // a drag hovers over the box
  char b_drawbackground;           // the view fills the body
  char b_hinttrack;
  char b_fontface;                 // 0 regular, 1 bold, 2 italic, 3 bold italic
  char *b_annotation;              // owned text, or null
  char b_opaque;
  char b_useimagebuffer;
  char b_noinspectfirstin;         // the inspector shows the box itself
  char b_editactive;
  t_symbol *b_prototypename;
  char b_newobjtext;               // the text atoms use the object-box lexer options
  t_object *b_dropview;            // set only while "dragdrop" runs
} t_jbox;

// Drawing parameters of one box in one view.
typedef struct _jboxdrawparams {
  float d_inletheight;
  float d_inletvoffset;
  float d_outletheight;
  float d_outletvoffset;
  float d_spare;
  float d_cornersize;
  float d_borderthickness;
  t_jrgba d_bordercolor;
  t_jrgba d_boxfillcolor;
} t_jboxdrawparams;

// The one-shot flag the object box sets right before its object is made, so
// that object_alloc stores the thing of "#B" in the new object's extension;
// any allocation of an interface-class object clears it.
QOR_API extern char g_jnewobj_fresh_poundb;

// ---- Class, construction, activation, destruction ----------------------
QOR_API t_qor_err jbox_initclass(struct mclass *c, t_qor_int flags);
QOR_API t_qor_err jbox_new(t_jbox *x, t_qor_int flags, t_qor_int argc, t_atom *argv);
QOR_API void jbox_ready(t_jbox *x);
QOR_API void jbox_free(t_jbox *x);
QOR_API t_qor_int jbox_isjbox(t_jbox *x);  // 1

// Redraw requests, stored in b_spooled and batched by the patcher.
QOR_API void jbox_redraw(t_jbox *x);
QOR_API void jbox_redrawcontents(t_jbox *x);
QOR_API t_qor_err jbox_notify(t_jbox *x, t_symbol *s, t_symbol *msg, void *sender, void *data);

// Text hand-off to the text field.
QOR_API void jbox_settext(t_jbox *x, const char *text);
QOR_API void jbox_updatetextfield(t_jbox *x);
QOR_API void jbox_updatetextfield_safe(t_jbox *x, t_qor_int locked);

QOR_API char jbox_get_bogus(t_jbox *x);
QOR_API void jbox_get_boguscolor(t_jbox *x, t_jrgba *c);

// Field setters that raise the box notice of the same name.
QOR_API void jbox_sethidden(t_jbox *x, t_qor_int v);
QOR_API void jbox_setopaque(t_jbox *x, t_qor_int v);
QOR_API void jbox_setuseimagebuffer(t_jbox *x, t_qor_int v);
QOR_API void jbox_setcolor(t_jbox *x, const t_jrgba *c);
QOR_API void jbox_setignoreclick(t_jbox *x, t_qor_int v);
QOR_API void jbox_hide_caption(t_jbox *x);
QOR_API void jbox_show_caption(t_jbox *x);
// The 16 colours of the box palette (index outside 0..15 gives entry 0).
QOR_API void jbox_palettecolor(t_qor_int index, t_jrgba *c);
// Entry 1 to 16 of the box palette (any other index gives entry 1).
QOR_API void set_jrgba_from_boxcolor_index(t_qor_int index, t_jrgba *c);
// Entry of the legacy indexed palette, alpha 1 (an index outside it leaves
// the colour black).
QOR_API void set_jrgba_from_palette_index(t_qor_int index, t_jrgba *c);

// ---- Geometry, sizes, fonts ----------------------------------------------
// `which` is "patching_rect" or "presentation_rect"; other names are ignored.
QOR_API t_qor_err jbox_getrect(t_jbox *x, t_symbol *which, t_rect *r);
QOR_API t_qor_err jbox_setrect(t_jbox *x, t_symbol *which, t_rect r);
QOR_API t_qor_err jbox_checksize(t_jbox *x, t_symbol *which, t_rect *r);
QOR_API void jbox_validaterects(t_jbox *x);
QOR_API t_qor_err jbox_setrect_fromatoms(t_jbox *x, t_symbol *which, t_qor_int argc, t_atom *argv);
QOR_API void jbox_setpresentation(t_jbox *x, t_qor_int v);
QOR_API t_symbol *jbox_whichviewrect(t_jbox *x, t_qor_int argc, t_atom *argv, t_object **view);
QOR_API t_qor_err jbox_set_to_defaultsize(t_jbox *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API t_qor_err jbox_bfixwidth(t_jbox *x, t_symbol *s, t_qor_int argc, t_atom *argv);
QOR_API void jbox_reline(t_jbox *x, t_symbol *which, t_qor_int linecount);
QOR_API void jbox_fontfixwidth(t_jbox *x, t_symbol *which, t_qor_int linecount, double ratio);
QOR_API void jbox_measuretext(t_jbox *x, t_symbol *which, t_qor_int *lines, double *ratio);
QOR_API void jbox_setrect_scalefontsize(t_jbox *x, t_symbol *which, t_rect r);
QOR_API void jbox_updatefont(t_jbox *x, t_symbol *name, double size, t_qor_int face);
QOR_API void jbox_fontchanged(t_jbox *x);
QOR_API void jbox_bfont(t_jbox *x, short size, short fontnumber);
QOR_API void jbox_setfontname(t_jbox *x, t_symbol *name);
QOR_API void jbox_setfontface(t_jbox *x, t_qor_int face);
QOR_API void jbox_setfontsize(t_jbox *x, double size);
QOR_API t_qor_int jbox_intersectspt(t_jbox *x, t_symbol *which, t_pt pt);    // -1 inside, else 0
QOR_API t_qor_int jbox_intersectsrect(t_jbox *x, t_symbol *which, t_rect r); // 1 when they intersect
QOR_API t_qor_int jbox_hiddenforview(t_jbox *x, t_object *view);            // -1 hidden, else 0
// The fix-width ratio (1.0 at start) and the fix-width-on-font-change option (on).
QOR_API double jbox_getfixwidthratio(void);
QOR_API void jbox_setfixwidthratio(double ratio);
QOR_API char jbox_getfixwidthonfontchange(void);
QOR_API void jbox_setfixwidthonfontchange(char on);

// ---- Inlets and outlets ----------------------------------------------------
QOR_API void jbox_getdrawparams(t_jbox *x, t_object *view, t_jboxdrawparams *params);
QOR_API t_qor_err jbox_ioplacement(t_jbox *x, t_object *view, t_qor_int index, t_rect *r, double *cornerradius,
                                   t_qor_int isoutlet);
QOR_API double jbox_iowidth(t_jbox *x);
QOR_API void jbox_updateinletoutletxpos(t_jbox *x);
QOR_API void jbox_io(t_jbox *x);
QOR_API void jbox_iosetup(t_jbox *x, t_object *obj);
QOR_API void jbox_setinlet(t_jbox *x, t_object *obj);
QOR_API t_qor_int jbox_numinlets(t_jbox *x);
QOR_API t_qor_int jbox_numoutlets(t_jbox *x);
QOR_API void *jbox_getinlet(t_jbox *x, t_qor_int n);
QOR_API void *jbox_getoutlet(t_jbox *x, t_qor_int n);
QOR_API t_qor_int jbox_getinletindex(t_jbox *x, void *inlet);
QOR_API t_qor_int jbox_getoutletindex(t_jbox *x, void *outlet);
QOR_API void jbox_dynlet_begin(t_jbox *x);
QOR_API void jbox_dynlet_end(t_jbox *x);
QOR_API void jbox_dynlet_update(t_jbox *x);
QOR_API void jbox_sort_outlet(t_jbox *x, void *outlet);
QOR_API t_qor_int jbox_compare_inlets(t_object *patcher, void *a, void *b);
QOR_API void jbox_inlet_loc(t_object *patcher, t_object *dest, double *x, double *y);
// Patch cords of the box (for objects that replace their inlets or outlets
// wholesale): unplug every cord of the box, and plug them in again (a cord
// that cannot be plugged in is freed). The per-cord callbacks take the box
// (or the inlet or outlet object) as their first argument after the cord.
QOR_API void jbox_unpluglines(t_jbox *x);
QOR_API void jbox_pluginlines(t_jbox *x);
QOR_API void *jbox_updatelineifattachedtoinlet(t_object *line, void *box, void *, void *);
QOR_API void *jbox_updatelineifattachedtooutlet(t_object *line, void *box, void *, void *);
QOR_API void *jbox_unpluglineifattached(t_object *line, void *box, void *, void *);
QOR_API void *jbox_pluginlineifattached(t_object *line, void *box, void *, void *);
QOR_API void *jbox_freelineifattachedtoinlet(t_object *line, void *inlet, void *, void *);
QOR_API void *jbox_freelineifattachedtooutlet(t_object *line, void *outlet, void *, void *);
// Inlets and outlets of a box holding a subpatcher follow the left-to-right
// order of the inlet and outlet boxes inside it.
QOR_API void jbox_inrelink(t_jbox *x, void *inlet);
QOR_API void jbox_outrelink(t_jbox *x, void *outlet);
QOR_API void jbox_moveinlet(t_jbox *x, void *inlet);
QOR_API void jbox_moveoutlet(t_jbox *x, void *outlet);
QOR_API void jbox_inlet(t_jbox *x, void *inlet);
QOR_API void jbox_outlet(t_jbox *x, void *outlet);
QOR_API double jbox_jinlet_x(void *inlet);
QOR_API double jbox_joutlet_x(void *outlet);
QOR_API t_qor_int jbox_isinlet(t_jbox *x);
// The "inlet" ("outlet") attribute of an inlet (outlet) box: 0 with the
// object when it holds exactly one atom, else an error code.
QOR_API t_qor_err jinlet_get_inlet(t_object *box, t_object **inlet);
QOR_API t_qor_err joutlet_get_outlet(t_object *box, t_object **outlet);
QOR_API t_qor_int jbox_outletcanconnecttoinlet(t_jbox *inbox, t_jbox *outbox, t_qor_int outletnum,
                                                 t_qor_int inletnum);
QOR_API t_qor_int jbox_inletcanconnect(t_jbox *outbox, t_jbox *inbox, t_qor_int inletnum);
QOR_API t_qor_int jbox_outletcanconnect(t_jbox *inbox, t_jbox *outbox, t_qor_int outletnum);

// ---- The box entry of a patcher document ----------------------------------
QOR_API void jbox_appendtodictionary(t_jbox *x, struct dictionary *d);
QOR_API void jbox_appendattributes(t_jbox *x, struct dictionary *d);
QOR_API t_qor_int jbox_isdefaultattribute(t_object *obj, t_symbol *name);
QOR_API void jbox_removedefaultattributes(t_object *obj, struct dictionary *d);
QOR_API void jbox_appendparameters(t_jbox *x, struct dictionary *d);
QOR_API void jbox_appendattrattributes(t_jbox *x, struct dictionary *d);
QOR_API void jbox_appendobjectattributes(t_object *obj, struct dictionary *d, t_symbol *selector,
                                         t_qor_int frozen, t_symbol *key);
QOR_API void jbox_getinstanceattributes(t_jbox *x, struct dictionary *d);
QOR_API void jbox_markfrozenattributes(t_jbox *x, struct dictionary *d);
QOR_API void jbox_cacheattrattributes(t_jbox *x, struct dictionary *d);
QOR_API void jbox_process_frozen_pendingattrs(t_jbox *x);
QOR_API void jbox_getattrattributes(t_jbox *x);
QOR_API void jbox_markattributefrozen(t_jbox *x, t_symbol *name);

// ---- Names -------------------------------------------------------------------
QOR_API t_qor_err jbox_setname(t_jbox *x, t_symbol *name);  // the varname setter
QOR_API t_symbol *jbox_getclassname(t_jbox *x);
QOR_API t_object *jbox_getobject(t_jbox *x);                 // held object, or the box
QOR_API t_symbol *jbox_getclassfilename(t_jbox *x);
QOR_API t_symbol *jbox_getdescription(t_jbox *x);
QOR_API t_symbol *jbox_uniqueboxname(t_jbox *x);
QOR_API void jbox_get_helpname_for_namespace(t_jbox *x, t_symbol *name_space, char *buf, t_qor_int size);
QOR_API t_qor_int jbox_is_empty_newobj(t_jbox *x);
// Asks the patcher to replace the box by newobject, or to focus it.
QOR_API void jbox_swapme(t_jbox *x, t_object *newobject);
QOR_API void jbox_grabfocus(t_jbox *x);
// Attribute accessors a focusable class may register for "nextfocus" and
// "prevfocus": the symbol kept in the box's extension, or the empty symbol.
QOR_API t_qor_err jbox_attrsetnextfocus(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
QOR_API t_qor_err jbox_attrgetnextfocus(t_jbox *x, t_object *attr, t_qor_int *ac, t_atom **av);
QOR_API t_qor_err jbox_attrsetprevfocus(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
QOR_API t_qor_err jbox_attrgetprevfocus(t_jbox *x, t_object *attr, t_qor_int *ac, t_atom **av);
// Number of boxes between jbox_new and jbox_free, and their bytes.
QOR_API t_qor_int jbox_instancecount(void);
QOR_API t_qor_int jbox_bytecount(void);

// ---- Layering ------------------------------------------------------------
QOR_API t_qor_err jbox_bringtofront(t_jbox *x);
QOR_API t_qor_err jbox_sendtoback(t_jbox *x);
QOR_API t_qor_err jbox_bringforward(t_jbox *x);
QOR_API t_qor_err jbox_sendbackward(t_jbox *x);
QOR_API t_qor_err jbox_orderbefore(t_jbox *x, t_jbox *other);
QOR_API t_qor_err jbox_orderafter(t_jbox *x, t_jbox *other);
QOR_API t_qor_err jbox_orderdecrement(t_jbox *x);
QOR_API t_qor_err jbox_orderincrement(t_jbox *x);
QOR_API t_qor_int jbox_canmoveforward(t_jbox *x);
QOR_API t_qor_int jbox_canmovebackward(t_jbox *x);
QOR_API void jbox_setbackground(t_jbox *x, t_qor_int v);

QOR_END_C
