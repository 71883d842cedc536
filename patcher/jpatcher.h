// The patcher: the document object (class "jpatcher" in "nobox") that owns
// its boxes, patch cords and views and carries the document's attributes.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

struct hashtab;
struct linklist;
struct dictionary;
struct atombuf;

// Font state of old-format box messages.
typedef struct _jpatcher_oldfont {
  t_symbol *name;     // empty by default
  int16_t number;     // -1 none, -100 not found, -200 mapped through the font map
  double size;
} t_jpatcher_oldfont;

// Drawing parameters handed to every box (inlet and outlet shapes, border).
typedef struct _jpatcher_boxdrawdefaults {
  double inletcorner;     // 3.0
  double inletheight;     // 3.0
  double inlettop;        // 0
  double outletheight;    // 3.0
  double outletbottom;    // 0
  double cornersize;      // 0
  double borderthickness; // 1.0
  t_jrgba bordercolor;    // 146/255 grey, alpha 1
  t_jrgba bodycolor;      // white, alpha 0
} t_jpatcher_boxdrawdefaults;

typedef struct _jpatcher {
  t_object p_ob;
  struct hashtab *p_obex;               // object extension, right behind the header
  struct linklist *p_boxes;             // head = most recently linked box
  struct linklist *p_lines;             // owns the cords; head = newest
  struct linklist *p_views;             // creation order; references only
  t_object *p_box;                      // the box holding this patcher, or null
  t_qor_int p_loadbangserial;         // event serial of the last load-bang
  t_object *p_nextloadbang;             // link of the pending load-bang queue
  t_rect p_defrect;                     // 0 0 640 480
  t_symbol *p_title;
  t_symbol *p_name;
  t_symbol *p_filename;
  t_qor_int p_path;
  t_qor_int p_nextboxid;              // starts at 1
  t_jrgba p_bgcolor;
  t_object *p_controller;               // a "jpatchercontroller"
  t_object *p_redrawqelem;              // sysqelem of the batched box redraw
  struct hashtab *p_namedboxes;         // scripting name -> box
  t_object *p_namechangelog;
  struct linklist *p_newobjectlog;
  t_object *p_parentpatcher;            // "#P" at creation
  t_object *p_parentbox;                // "#B" at creation
  t_object *p_lastnewobject;
  t_jpatcher_oldfont *p_oldfont;        // owned
  t_object *p_lastnewline;
  t_qor_int p_hidenextbox;
  t_qor_int p_linecount;
  t_pt p_pasteoffset;
  t_object *p_vismessages;              // "window" messages stored without a view
  char p_freeing;
  char p_locked;                        // 1
  char p_noedit;
  char p_abstraction;
  char p_cansave;                       // 1
  char p_bglocked;
  char p_compiled;
  char p_freed;
  t_object *p_assoc;
  double p_gridsize[2];                 // class default grid
  double p_scale;                       // 1.0
  double p_fontscale;                   // 1.0
  double p_inlettargetwidth;            // 9.0
  double p_inletscaleratio;             // 0.85
  t_jrgba p_locked_iocolor;
  t_jrgba p_unlocked_iocolor;
  t_qor_int p_boxanimatetime;         // 200
  char p_presentation;                  // 0 or 255
  char p_freebangdone;
  char p_enablehscroll;                 // 1
  char p_enablevscroll;                 // 1
  char p_openinpresentation;
  char p_toolbarvisible;                // 1
  t_symbol *p_toolbarid;
  t_symbol *p_default_fontname;
  double p_default_fontsize;
  t_qor_int p_default_fontface;
  t_symbol *p_globalpatchername;
  t_symbol *p_patcherid;                // "pat-%ld"
  t_object *p_collective;
  struct linklist *p_pvars;
  struct linklist *p_movetinge;  // tinges shown while boxes move, faded at the end
  t_symbol *p_defaultfocusbox;
  t_jrgba p_editing_bgcolor;
  t_jrgba p_default_plcolor;
  char p_allowmod;
  char p_draginview;
  char p_gridonopen;
  char p_gridsnaponopen;
  char p_imprint;
  char p_importing;
  char p_oldformat;
  char p_savingdefault;
  char p_visited;
  char p_save_frozen_text;              // 1
  char p_inbulkupdate;
  double p_inletinset;                  // 5.0
  t_jpatcher_boxdrawdefaults p_boxdraw;
  t_jrgba p_default_sigplcolor;
  t_jrgba p_default_matrixplcolor;
  t_symbol *p_oldfilename;
  t_object *p_obtrusiveerrors;
  t_object *p_saveview;
  t_jrgba p_edit_framecolor;
  t_rect p_openrect;
  struct linklist *p_boxlisteners;      // null when empty
  t_qor_int p_fileversion;            // 1
  t_qor_int p_tempmarkbit;            // bit of the innermost pass, 0 when none
  t_object *p_dspchain;
  t_object *p_dependencies;
  t_object *p_dependencylist;
  double p_zoomfactor;                  // 1.0
  double p_devicewidth;
  double p_deviceheight;
  t_object *p_filewatcherclient;
  t_qor_int p_cleanserial;
  t_symbol *p_classnamespace;           // "box"
  struct linklist *p_tabs;
  t_qor_int p_showrootpatcherontab;   // 1
  t_object *p_owntab;
  t_object *p_mixerownerqelem;
  char p_lockededit;
  char p_statusbarvisible;              // 2
  char p_cordoutline;                   // 1
  double p_cordcontrast;                // 0.3
  double p_cordcurve;                   // 0.3
  double p_cordwidth;                   // 3.0
  double p_cordoutlinewidth;            // 0.5
  t_object *p_project;
  t_qor_int p_showcpuusage;
  t_symbol *p_savetoolbarid;
  t_symbol *p_readonlytoolbarid;        // "readonlypatcher"
  t_symbol *p_description;
  t_symbol *p_digest;
  t_symbol *p_tags;
  char p_ishelpfile;
  // Not in the document: the index of boxes by id (kept by link, unlink and
  // jpatcher_boxindex_*) and the notices raised off the main thread that
  // wait for the main thread.
  void *p_boxindex;
  void *p_notices;
} t_jpatcher;

// Class and life (the constructor takes "gimme": a dictionary, the old-format
// rectangle, locked and visible longs, or nothing).
QOR_API void jpatcher_initclass(void);
QOR_API t_jpatcher *jpatcher_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void jpatcher_free(t_jpatcher *x);
QOR_API void jpatcher_initdefaults(t_jpatcher *x);
QOR_API void jpatcher_setdefaultgridsize(double x, double y);
QOR_API void jpatcher_getdefaultgridsize(double *x, double *y);
QOR_API void jpatcher_setobexprototype(struct hashtab *prototype);
QOR_API void jpatcher_clearvisited(t_jpatcher *x);
// Number of patchers that exist.
QOR_API t_qor_int jpatcher_instancecount(void);
// The patcher of a patcher id ("pat-%ld"), or null.
QOR_API t_jpatcher *jpatcher_getpatcherfromid(t_symbol *id);
// Ends the loading context: "#P" and "#B" get back their previous things,
// importing ends, and the patcher is queued for its load-bang and becomes the
// newest object. The "pop" message; the argument is unused here. Answers x.
QOR_API t_jpatcher *jpatcher_pop(t_jpatcher *x, t_qor_int arg);
// Keeps patchers being loaded from opening their windows while set; answers
// the previous setting.
QOR_API char jpatcher_setsubpatchershidden(char hidden);

// Kernel services (also used before the class exists).
QOR_API t_qor_int ispatcher(t_object *x);
QOR_API t_qor_int jpatcher_is_patcher(t_object *x);
QOR_API t_object *jpatcher_get_toppatcher(t_object *p);
QOR_API char jpatcher_outletsdisabled_get(t_object *p);
QOR_API char jpatcher_outletsdisabled_exchange(t_object *p, char value);
QOR_API void jpatcher_error_obtrusive_owner(t_object *p, t_object *x, const char *text, t_object *owner,
                                            void *parameter);
QOR_API void jpatcher_error_dismiss(t_object *p);

// Lists. Link inserts boxes and cords at the head and appends views;
// unlink does nothing while the patcher frees itself.
QOR_API void jpatcher_linkbox(t_jpatcher *x, t_object *box);
QOR_API void jpatcher_unlinkbox(t_jpatcher *x, t_object *box);
QOR_API void jpatcher_linkline(t_jpatcher *x, t_object *line);
QOR_API void jpatcher_unlinkline(t_jpatcher *x, t_object *line);
QOR_API void jpatcher_linkview(t_jpatcher *x, t_object *view);
QOR_API void jpatcher_unlinkview(t_jpatcher *x, t_object *view);
QOR_API t_qor_int jpatcher_getcount(t_jpatcher *x);
QOR_API t_qor_int jpatcher_getfgcount(t_jpatcher *x);
QOR_API t_qor_int jpatcher_getbgcount(t_jpatcher *x);
QOR_API t_object *jpatcher_getnthobject(t_jpatcher *x, t_qor_int n);
QOR_API t_object *jpatcher_getfirstobject(t_jpatcher *x);
QOR_API t_object *jpatcher_getlastobject(t_jpatcher *x);
QOR_API t_object *jpatcher_getfirstline(t_jpatcher *x);
QOR_API t_object *jpatcher_getfirstview(t_jpatcher *x);
QOR_API t_object *jpatcher_getnthview(t_jpatcher *x, t_qor_int n);
QOR_API t_qor_int jpatcher_getnumviews(t_jpatcher *x);
QOR_API void jpatcher_addboxlistener(t_jpatcher *x, t_object *obj);
QOR_API void jpatcher_removeboxlistener(t_jpatcher *x, t_object *obj);
QOR_API void jpatcher_freelineifattached(t_object *line, t_symbol *s, long argc, t_atom *argv);

// Box index by id: linking and unlinking a box keep it; the box code calls
// jpatcher_boxindex_store when it gives a linked box a new id. Look-up is
// constant time and never walks the box list.
QOR_API void jpatcher_boxindex_store(t_jpatcher *x, t_symbol *id, t_object *box);
QOR_API void jpatcher_boxindex_remove(t_jpatcher *x, t_symbol *id, t_object *box);
QOR_API t_object *jpatcher_boxindex_lookup(t_jpatcher *x, t_symbol *id);

// Notices to the views, deferred to the main thread; views get them in
// view-list order as "boxnotify", "linenotify" and "patchernotify" (msg, object).
// A box notice raised off the main thread is dropped when its box is freed
// before the main thread delivers it. The box's own "free" raised off the
// main thread takes its patcher-side effects (name table, logs, cords) at
// once and reaches the views as (msg "free", null object, box id symbol),
// since the box is gone by then.
QOR_API void jpatcher_boxnotify(t_jpatcher *x, t_object *box, t_symbol *msg);
QOR_API void jpatcher_linenotify(t_jpatcher *x, t_object *line, t_symbol *msg);
QOR_API void jpatcher_patchernotify(t_jpatcher *x, t_symbol *msg);
QOR_API void jpatcher_notifybegintransaction(t_jpatcher *x, t_object *view);
QOR_API void jpatcher_notifyendtransaction(t_jpatcher *x, t_object *view);
QOR_API void jpatcher_redraw(t_jpatcher *x);
QOR_API void jpatcher_viewnotify(t_jpatcher *x);
// Asks for the batched redraw of boxes whose spooled-redraw byte is set.
QOR_API void jpatcher_redrawboxes_set(t_jpatcher *x);
QOR_API t_qor_err jpatcher_notify(t_jpatcher *x, t_symbol *s, t_symbol *msg, void *sender, void *data);
// A changed Object Default applied to one box of its class whose attribute
// carries "defaultname" (when the box still shows the old default). 0.
struct _defaults_change;
QOR_API t_qor_int jpatcher_box_updatedefaultvalue(const struct _defaults_change *change, t_object *box);

// Bulk update around moves of many boxes.
QOR_API void jpatcher_beginbulkupdate(t_jpatcher *x);
QOR_API void jpatcher_finishbulkupdate(t_jpatcher *x);

// Views, windows and tabs.
QOR_API t_object *jpatcher_makeview(t_jpatcher *x, t_object *owner);
QOR_API t_object *jpatcher_vis_imp(t_jpatcher *x, t_qor_int moveonscreen);
QOR_API void jpatcher_vis(t_jpatcher *x);
QOR_API void jpatcher_ownervis(t_jpatcher *x, t_object *owner);
// "front", "frontnocheck", "select" and "dispose" run from the queue.
QOR_API void jpatcher_front(t_jpatcher *x);
QOR_API void jpatcher_frontnocheck(t_jpatcher *x);
QOR_API void jpatcher_select(t_jpatcher *x);
QOR_API void jpatcher_dispose(t_jpatcher *x);
QOR_API void jpatcher_wclose(t_jpatcher *x);
QOR_API void jpatcher_savewindow(t_jpatcher *x, void *arg);
QOR_API void jpatcher_topmost(t_jpatcher *x, t_qor_int v);
QOR_API void jpatcher_fullscreen(t_jpatcher *x, t_qor_int v);
QOR_API t_qor_int jpatcher_getlinecount(t_jpatcher *x);
QOR_API void jpatcher_window(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API void jpatcher_view(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
QOR_API t_object *jpatcher_getview(t_jpatcher *x, t_qor_int flags);
// Stores a message that runs when the patcher's first view is made.
QOR_API void jpatcher_appendvismessage(t_jpatcher *x, long argc, t_atom *argv);
QOR_API t_qor_int jpatcher_getnumwindowviews(t_jpatcher *x);
QOR_API t_jpatcher *jpatcher_windowalreadyopen(t_symbol *filename, t_qor_int path);
// Tabs of subpatchers on the window of an enclosing patcher.
QOR_API void jpatcher_addtab(t_jpatcher *host, t_object *tab);
QOR_API void jpatcher_removetab(t_jpatcher *host, t_object *tab);
QOR_API t_qor_int jpatcher_resorttabs(t_jpatcher *host);  // 1 when the order changed
QOR_API void jpatcher_set_showrootpatcherontab(t_jpatcher *x, t_qor_int flag);
QOR_API t_object *patchertabimpl_new(t_jpatcher *tabpatcher, t_qor_int show);
QOR_API void patchertabimpl_addtab(t_object *tab, t_jpatcher *host);
QOR_API void patchertabimpl_removetab(t_object *tab);
QOR_API void patchertabimpl_setshowontab(t_object *tab, t_qor_int flag);
QOR_API t_qor_int patchertabimpl_getshowontab(t_object *tab);
QOR_API void patchertabimpl_updatename(t_object *tab);
// The outlet of the patcher-control object whose message is being handled
// (answers "window getsize"); set around the send, per thread. Answers the
// previous one.
QOR_API void *jpatcher_setcontroloutlet(void *outlet);

// Load-bang, close-bang, free-bang.
QOR_API void jpatcher_loadbang(t_jpatcher *x);
QOR_API void jpatcher_closebang(t_jpatcher *x);
QOR_API void jpatcher_freebang(t_jpatcher *x);
QOR_API void jpatcher_getnextloadbang(t_jpatcher *x, t_object **next);
QOR_API void jpatcher_setnextloadbang(t_jpatcher *x, t_object *next);
QOR_API void jpatcher_setrock(t_jpatcher *x, t_qor_int value, t_qor_int recursive);
QOR_API void jpatcher_notifypreview(t_jpatcher *x, void *data);

// Temporary marks, filters and cord sets.
QOR_API void jpatcher_box_pushtemp(t_jpatcher *x);
QOR_API void jpatcher_box_poptemp(t_jpatcher *x);
QOR_API void jpatcher_box_marktemp(t_jpatcher *x, long n, t_atom *atoms);
QOR_API void jpatcher_box_settemp(t_jpatcher *x, t_object *box, t_qor_int on);
QOR_API t_qor_int jpatcher_box_checktemp(t_jpatcher *x, t_object *box);
QOR_API void jpatcher_box_cleartemp(t_jpatcher *x);
// Per box: clear the patcher's current bit; count the boxes that carry it.
typedef struct _jbox_tempcount {
  t_jpatcher *patcher;
  long count;
} t_jbox_tempcount;
QOR_API void jbox_cleartemp(t_object *box, t_jpatcher *x);
QOR_API void jbox_counttemp(t_object *box, t_jbox_tempcount *state);
QOR_API void jpatcher_patchline_marktemp(t_jpatcher *x, long n, t_atom *atoms);
QOR_API void jpatcher_patchline_cleartemp(t_jpatcher *x);
// Per cord: clear its temporary flag; count the cords that carry it.
struct _jpatchline;
QOR_API void jpatchline_cleartemp(struct _jpatchline *line);
QOR_API void jpatchline_counttemp(struct _jpatchline *line, long *n);
QOR_API t_qor_err jpatcher_getsemiconnectedlines(t_jpatcher *x, long n, t_atom *boxes, long *count, t_atom **atoms);
QOR_API t_qor_err jpatcher_getfullyconnectedlines(t_jpatcher *x, long n, t_atom *boxes, long *count,
                                                  t_atom **atoms);
QOR_API t_qor_err jpatcher_baglines(t_jpatcher *x, t_object *box, long *count, t_atom **dicts);
typedef t_qor_int (*t_jpatcher_selector)(t_object *box, void *data);
QOR_API t_qor_err jpatcher_apply_selector(t_jpatcher *x, t_jpatcher_selector test, void *data, long *n,
                                          t_atom *atoms);
QOR_API t_qor_err jpatcher_queryattr(t_jpatcher *x, t_symbol *attr, t_qor_int op, t_qor_int negate,
                                     long count, t_atom *values, long *n, t_atom *atoms);
QOR_API t_qor_err jpatcher_ptintersectsboxrect(t_jpatcher *x, t_pt *pt, t_symbol *rectsym, long *n,
                                               t_atom *atoms);
QOR_API t_qor_err jpatcher_rectintersectsboxrect(t_jpatcher *x, t_rect *rect, t_symbol *rectsym, long *n,
                                                 t_atom *atoms);
QOR_API t_qor_err jpatcher_excludeboxes(t_jpatcher *x, long m, t_atom *exclude, long *n, t_atom *atoms);
typedef void *(*t_jpatcher_applyfn)(t_object *item, void *a, void *b, void *c);
QOR_API t_qor_int jpatcher_applytoboxes(t_jpatcher *x, t_jpatcher_applyfn fn, void *a, void *b, void *c);
QOR_API t_qor_int jpatcher_applytolines(t_jpatcher *x, t_jpatcher_applyfn fn, void *a, void *b, void *c);
QOR_API t_qor_err atom_copyargv(long n, t_atom *src, t_atom **dst);
QOR_API t_qor_err jpatcher_atomrealloc(long n, long *count, t_atom **array);
QOR_API t_qor_int jpatcher_atombuf_match(struct atombuf *atombuf, long argc, t_atom *argv);
QOR_API void jpatcher_dumpboxes(t_jpatcher *x);
QOR_API void jpatcher_connectpvars(t_jpatcher *x, t_object *box);
QOR_API void jpatcher_disconnectpvars(t_jpatcher *x, t_object *box);
QOR_API void jpatcher_clearpvars(t_jpatcher *x, t_object *box);
// The named-value objects of the patcher (messages "addpvar", "deletepvar").
QOR_API void jpatcher_addpvar(t_jpatcher *x, t_object *pvar);
QOR_API void jpatcher_deletepvar(t_jpatcher *x, t_object *pvar);

// Makes the ".json" file format known to the qor receiver (nothing before it
// exists).
QOR_API void jpatcher_registerfileformats(void);

QOR_END_C
