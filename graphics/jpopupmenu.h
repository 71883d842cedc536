// Pop-up menus over the toolkit's menus: UTF-8 items, an optional look of
// their own (font and colours), the standard dark style, placement next to
// points, rectangles and boxes, and one callback told of the highlighted
// item of every menu.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

typedef struct _jpopupmenu t_jpopupmenu;

// Told of every change of the highlighted item: its text, id, whether it is
// active, ticked or a separator, and its component; the empty text and id 0
// when no item is highlighted.
typedef void (*t_jpopupmenu_itemcallback)(void *arg, const char *text, t_qor_int itemid, t_qor_int active,
                                          t_qor_int ticked, t_qor_int separator, void *component);

// The one style there is.
#define JPOPUPMENU_STYLE_DARK 1

QOR_API t_jpopupmenu *jpopupmenu_create(void);
// Frees the menu and then its look; 0.
QOR_API t_qor_int jpopupmenu_destroy(t_jpopupmenu *menu);
QOR_API void jpopupmenu_clear(t_jpopupmenu *menu);
// Item ids are non-zero (0 means nothing chosen). The text colour may be
// null; the icon is a toolkit image or an image surface, or null.
QOR_API void jpopupmenu_additem(t_jpopupmenu *menu, t_qor_int itemid, const char *text, const t_jrgba *textcolor,
                                t_qor_int checked, t_qor_int disabled, void *icon);
// A copy of the submenu's items; the caller keeps the submenu.
QOR_API void jpopupmenu_addsubmenu(t_jpopupmenu *menu, const char *text, t_jpopupmenu *submenu, t_qor_int disabled);
QOR_API void jpopupmenu_addseperator(t_jpopupmenu *menu);
QOR_API void jpopupmenu_addheader(t_jpopupmenu *menu, const char *text);
// Does nothing.
QOR_API void jpopupmenu_addownerdrawitem(t_jpopupmenu *menu, t_qor_int itemid, t_object *owner);
// A copy of the font into the menu's own look (the caller keeps the font).
QOR_API void jpopupmenu_setfont(t_jpopupmenu *menu, t_jfont *font);
QOR_API void jpopupmenu_setcolors(t_jpopupmenu *menu, t_jrgba text, t_jrgba bg, t_jrgba highlightedtext,
                                  t_jrgba highlightedbg);
QOR_API void jpopupmenu_setheadercolor(t_jpopupmenu *menu, const t_jrgba *color);
// Style 1 at a font size (10.5 for 0); a non-zero left margin makes items
// 1.4 font heights high with a tick column that wide.
QOR_API void jpopupmenu_setstandardstyle(t_jpopupmenu *menu, t_qor_int style, double fontsize, int32_t leftmargin);
// Gives a toolkit menu (a juce::PopupMenu) a new look of the style.
QOR_API void jpopupmenu_setstandardstyle_forjucemenu(void *jucemenu, t_qor_int style, double fontsize,
                                                     const t_jrgba *headercolor);
QOR_API void jpopupmenu_setitemcallback(t_jpopupmenu_itemcallback fn, void *arg);
QOR_API void jpopupmenu_setitemtooltip(void *component, const char *text);
QOR_API void *jpopupmenu_getjucemenu(t_jpopupmenu *menu);

// Each shows the menu, waits until it closes and answers the chosen id, or 0.
QOR_API t_qor_int jpopupmenu_popup(t_jpopupmenu *menu, double x, double y, t_qor_int defitem);
QOR_API t_qor_int jpopupmenu_popup_belowrect(t_jpopupmenu *menu, double x, double y, double width, double height,
                                               t_qor_int defitem);
QOR_API t_qor_int jpopupmenu_popup_leftofpt(t_jpopupmenu *menu, double x, double y, t_qor_int defitem,
                                              t_qor_int compact);
QOR_API t_qor_int jpopupmenu_popup_nearbox(t_jpopupmenu *menu, t_object *box, t_object *view, t_qor_int defitem);
QOR_API t_qor_int jpopupmenu_popup_abovebox(t_jpopupmenu *menu, t_object *box, t_object *view, double xoffset,
                                              t_qor_int defitem);
// Tests pick the item a shown menu answers: the chooser is given the menu
// and the default item and answers an id (0: nothing chosen), in place of
// showing it. Null shows menus again (headless, they answer 0).
typedef t_qor_int (*t_jpopupmenu_chooser)(void *arg, t_jpopupmenu *menu, t_qor_int defitem);
QOR_API void jpopupmenu_setchooser(t_jpopupmenu_chooser fn, void *arg);
// The size the menu will have when shown.
QOR_API void jpopupmenu_estimatesize(t_jpopupmenu *menu, t_qor_int *width, t_qor_int *height);
QOR_API void jpopupmenu_closeall(void);

QOR_END_C
