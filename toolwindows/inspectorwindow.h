// What the two inspector windows share: their patcher, the inspector box,
// the tab box, the search box and the layout of the three.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "toolwindows/jinspector.h"

QOR_BEGIN_C

// The window patcher: "inspector" as title, the grey background, the
// toolbar id; locked, unscrolled, without a menu and attached to by the
// window object. Null when it cannot be made.
QOR_API t_object *inspectorwindow_makepatcher(t_object *window, const t_rect *r, const char *toolbarid);
// The inspector box over the patcher's area below the header, inspecting
// the list's objects; attached to by the window, which becomes its
// controller. Posts "could not make inspector" and answers null on failure.
QOR_API t_jinspector *inspectorwindow_makeinspector(t_object *window, t_object *patcher, double header,
                                                    t_objectlist *list, t_qor_int boxtarget, t_qor_int attrvisible);
// The tab box (Basic, the window's common tab, Recent, All) and the search
// field; each attached to by the window. Null when the class is missing.
QOR_API t_object *inspectorwindow_maketabbox(t_object *window, t_object *patcher, double header, t_jinspector *x,
                                             const char *extra);
QOR_API t_object *inspectorwindow_makesearchbox(t_object *window, t_object *patcher, double header);
// Places the boxes in a window view of the rectangle (Algorithms of
// inspectorcontroller_layout).
QOR_API void inspectorwindow_layout(const t_rect *view, double header, t_object *tabbox, t_object *searchbox,
                                    t_jinspector *x);
// The rectangle the window shows: its view's, else the patcher's.
QOR_API void inspectorwindow_rect(t_object *patcher, t_object *view, t_rect *r);
// Frees a box of the window after detaching from it; the pointer is cleared.
QOR_API void inspectorwindow_freebox(t_object *window, t_object **box);

// The Inspector's category menu of the All tab, called by the tab box with
// the pressed tab's name and the pointer's offset (no name: the press ended).
QOR_API void jinspector_categorymenu_callback(void *inspector, t_symbol *tab, double x);
// Whether a menu may open at now (milliseconds) after the last one's stamp:
// none yet, or at least 1001 ms since it closed; never while one is up.
QOR_API t_qor_int jinspector_categorymenu_due(t_qor_uint stamp, t_qor_uint now);
// An SVG category's icon (an image surface kept until the program quits), or
// null; names holding a path separator are refused before any lookup.
QOR_API void *jinspector_svgicon_getcached(t_symbol *category);

QOR_END_C
