// The console's records: rows, the viewer that shows them in a data view,
// and the console object with its line queue.
#pragma once

#include "core/objects/linklist.h"
#include "core/objects/qor_types.h"
#include "core/runtime/clock.h"
#include "core/runtime/qelem.h"
#include "graphics/jgraphics_types.h"
#include "patcher/jbox.h"
#include "toolwindows/jdataview.h"

struct dictionary;

#define QORWINDOW_BATCH 128
#define QORWINDOW_LINE_SIZE 2050
#define QORWINDOW_DRAIN_MAX 10000
#define QORWINDOW_WAKE_INTERVAL 200.

struct t_postrow {
  t_object ob;
  t_object *object;  // the posting object; may be gone since
  t_symbol *name;
  char *text;
  t_qor_int kind;
  t_qor_int order;
};

struct t_qorviewer {
  t_object ob;
  t_jdataview *dv;
  t_jrgba brgba, frgba, frgba2, frgba3, frgba4, frgba5;
  double rowheight;
  double shade;
  t_linklist *rows;  // every row, in the order made
  t_postrow *batch[QORWINDOW_BATCH];
  t_qor_int batchcount;
};

struct t_qorviewerbox {
  t_jbox box;
};

struct t_jqorwindow {
  t_object ob;
  t_qorviewer *viewer;
  t_object *patcher;
  // The queue: the ring itself is the kernel's (console_ring_get).
  t_postrow *openrow;
  char line[QORWINDOW_LINE_SIZE];
  t_object *lineobject;
  t_qor_int linekind;
  t_symbol *linename;
  t_qelem *drain;
  t_sysqelem *sysdrain;
  t_clock *wake;
  double nextwake;        // atomic: no direct wake before this time (ms)
  t_qor_int clockpending;  // atomic: the wake clock is armed or a drain runs
  struct dictionary *columns;
  char embedded;
};

// The one console, or null before it is first needed.
t_jqorwindow *jqorwindow_current(void);
t_jqorwindow *jqorwindow_getinstance(void);

// The queue (console_queue.cpp).
void jqorwindow_queue_init(t_jqorwindow *x);
void jqorwindow_queue_free(t_jqorwindow *x);
void jqorwindow_qfn(t_jqorwindow *x);
void jqorwindow_tick(t_jqorwindow *x);
// The wake-up each post calls (any thread).
void jqorwindow_posted(void);

// Rows and the viewer (console_rows.cpp).
void postrow_initclass(void);
t_postrow *postrow_new(t_object *object, t_symbol *name, const char *text, t_qor_int kind);
void postrow_append(t_postrow *row, const char *text);
void postrow_invalidate(t_postrow *row);
void postrow_free(t_postrow *row);
// The posting object while it is still a live object, else null.
t_object *postrow_liveobject(t_postrow *row);
// Shows the posting object's box, offered the row's text.
void postrow_reveal(t_postrow *row);
void qorviewer_initclass(void);
t_qorviewer *qorviewer_new(void);
t_postrow *qorviewer_addrow(t_qorviewer *v, t_object *object, t_symbol *name, const char *text, t_qor_int kind);
void qorviewer_flushrows(t_qorviewer *v, t_qor_int force);
void qorviewer_appendtorow(t_qorviewer *v, t_postrow *row, const char *text);
// Frees every row, after the data view has let go of them.
void qorviewer_clearrows(t_qorviewer *v);
// Takes the rows selected in the view (null-terminated) out of the list and,
// with the view's selection, out of the data view; then frees them.
void qorviewer_removeselectedrows(t_qorviewer *v, t_object *view, void **rows);
// Every row the data view still holds, in the order made, as a new
// null-terminated array (sysmem_freeptr).
void **qorviewer_allrows(t_qorviewer *v);
// The font's line height times 1.33, whole at each step.
t_qor_int qorviewer_rowheight(t_symbol *fontname, double fontsize);

// Console settings shared by every console view.
t_symbol *jqorwindow_fontname(void);
double jqorwindow_fontsize(void);
