/* One column of a data view: its name, process-wide id, header text and
   widths, how it sorts, which cell component its cells use and the names of
   the messages its cells send to the data view's client. Columns are made by
   jdataview_addcolumn and owned by their data view. */
#ifndef QOR_TOOLWINDOWS_JCOLUMN_H
#define QOR_TOOLWINDOWS_JCOLUMN_H

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _jcolumn t_jcolumn;

/* Cell component kinds of a column or of a row's answer. */
enum {
  QOR_CELL_NONE = 0,
  QOR_CELL_CHECKBOX = 1,
  QOR_CELL_TEXT = 2,
  QOR_CELL_SLIDER = 3,
  QOR_CELL_COLOR = 4,
  QOR_CELL_MENU = 5
};

QOR_API t_jcolumn *jcolumn_new(void);

/* Setters that tell every view of the owning data view when the value
   changes (and nothing when it does not). */
QOR_API void jcolumn_setwidth(t_jcolumn *c, t_qor_int width);
QOR_API void jcolumn_setminwidth(t_jcolumn *c, t_qor_int width);
QOR_API void jcolumn_setmaxwidth(t_jcolumn *c, t_qor_int width);
QOR_API void jcolumn_setlabel(t_jcolumn *c, t_symbol *label);
QOR_API void jcolumn_setsortable(t_jcolumn *c, t_qor_int on);
QOR_API void jcolumn_sethideable(t_jcolumn *c, t_qor_int on);
QOR_API void jcolumn_setdraggable(t_jcolumn *c, t_qor_int on);
/* 0 hides, 1 shows; any other value changes nothing. */
QOR_API void jcolumn_setvisible(t_jcolumn *c, t_qor_int visible);
/* Sends the message to the views with the column, changing nothing. */
QOR_API void jcolumn_update(t_jcolumn *c, t_symbol *msg);

/* Setters that store silently. */
QOR_API void jcolumn_setname(t_jcolumn *c, t_symbol *name);
QOR_API void jcolumn_setdataview(t_jcolumn *c, t_object *dv);
QOR_API void jcolumn_setinsertbefore(t_jcolumn *c, t_symbol *name);
QOR_API void jcolumn_setnumeric(t_jcolumn *c, t_qor_int on);
QOR_API void jcolumn_setcasesensitive(t_jcolumn *c, t_qor_int on);
QOR_API void jcolumn_setinitiallysorted(t_jcolumn *c, t_qor_int on);
QOR_API void jcolumn_setoverridesort(t_jcolumn *c, t_qor_int on);
QOR_API void jcolumn_setcustomsort(t_jcolumn *c, t_symbol *msg);
QOR_API void jcolumn_setcustompaint(t_jcolumn *c, t_symbol *msg);
QOR_API void jcolumn_setrowcomponentmsg(t_jcolumn *c, t_symbol *msg);
QOR_API void jcolumn_setcellcluemsg(t_jcolumn *c, t_symbol *msg);
QOR_API void jcolumn_setcelltextcolormsg(t_jcolumn *c, t_symbol *msg);
QOR_API void jcolumn_setcelltextstylemsg(t_jcolumn *c, t_symbol *msg);
QOR_API void jcolumn_setvaluemsg(t_jcolumn *c, t_symbol *value, t_symbol *beginchange, t_symbol *endchange);
QOR_API void jcolumn_setcustommenu(t_jcolumn *c, t_symbol *setmsg, t_symbol *resultmsg);
/* A check-box column sending msg with its values; null makes it plain. */
QOR_API void jcolumn_setcheckbox(t_jcolumn *c, t_symbol *msg);
QOR_API void jcolumn_setreference(t_jcolumn *c, void *reference);
QOR_API void jcolumn_setindentspacing(t_jcolumn *c, double spacing);

QOR_API t_qor_int jcolumn_getid(t_jcolumn *c);
QOR_API t_symbol *jcolumn_getname(t_jcolumn *c);
QOR_API t_object *jcolumn_getdataview(t_jcolumn *c);
QOR_API t_symbol *jcolumn_getlabel(t_jcolumn *c);
QOR_API t_qor_int jcolumn_getwidth(t_jcolumn *c);
QOR_API t_qor_int jcolumn_getminwidth(t_jcolumn *c);
QOR_API t_qor_int jcolumn_getmaxwidth(t_jcolumn *c);
QOR_API t_qor_int jcolumn_getautosize(t_jcolumn *c);
QOR_API t_symbol *jcolumn_getinsertbefore(t_jcolumn *c);
QOR_API t_qor_int jcolumn_getnumeric(t_jcolumn *c);
QOR_API t_qor_int jcolumn_getcasesensitive(t_jcolumn *c);
QOR_API t_qor_int jcolumn_getsortable(t_jcolumn *c);
QOR_API t_qor_int jcolumn_getinitiallysorted(t_jcolumn *c);
QOR_API t_qor_int jcolumn_getoverridesort(t_jcolumn *c);
QOR_API t_qor_int jcolumn_getsortdirection(t_jcolumn *c);
QOR_API void jcolumn_setsortdirection(t_jcolumn *c, t_qor_int forward);
QOR_API t_symbol *jcolumn_getcustomsort(t_jcolumn *c);
QOR_API t_symbol *jcolumn_getcustompaint(t_jcolumn *c);
QOR_API t_symbol *jcolumn_getcustommenu_setmsg(t_jcolumn *c);
QOR_API t_symbol *jcolumn_getcustommenu_resultmsg(t_jcolumn *c);
QOR_API t_qor_int jcolumn_gethideable(t_jcolumn *c);
QOR_API t_qor_int jcolumn_getdraggable(t_jcolumn *c);
QOR_API t_qor_int jcolumn_getcomponent(t_jcolumn *c);
QOR_API t_symbol *jcolumn_getrowcomponentmsg(t_jcolumn *c);
QOR_API t_symbol *jcolumn_getvaluemsg(t_jcolumn *c);
QOR_API t_symbol *jcolumn_getbeginchangemsg(t_jcolumn *c);
QOR_API t_symbol *jcolumn_getendchangemsg(t_jcolumn *c);
QOR_API void *jcolumn_getreference(t_jcolumn *c);
QOR_API double jcolumn_getindentspacing(t_jcolumn *c);
QOR_API t_symbol *jcolumn_getcellcluemsg(t_jcolumn *c);
QOR_API t_symbol *jcolumn_getcelltextcolormsg(t_jcolumn *c);
QOR_API t_symbol *jcolumn_getcelltextstylemsg(t_jcolumn *c);
/* 1 unless the column is hidden. */
QOR_API t_qor_int jcolumn_getvisible(t_jcolumn *c);
/* Clears the hidden flag without telling anyone (a view showing all). */
QOR_API void jcolumn_unhide_silently(t_jcolumn *c);

QOR_END_C

#endif
