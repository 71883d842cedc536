/* The data view: the table model behind list-like tool windows. It holds
   columns, sections of client row pointers and the table's look, but no cell
   data: every cell is asked of the client object by message. Views of it in
   patcher views hear each change by notification. Everything runs on the
   main thread except jdataview_redrawrow and jdataview_redrawcell. */
#ifndef QOR_TOOLWINDOWS_JDATAVIEW_H
#define QOR_TOOLWINDOWS_JDATAVIEW_H

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "toolwindows/jcolumn.h"

QOR_BEGIN_C

typedef struct _jdataview t_jdataview;
// Callers hold a section only as a pointer: its fields are not declared here, so name, icon, open
// state and rows are reached through the jdataview_section_ functions.
typedef struct _jdataview_section t_jdataview_section;
struct dictionary;

/* Names one cell or row in a notification: row index (-1: none), column id
   (-1: the whole row), section, and the enable flag of "rowenabled" and
   "cellenabled" (0 otherwise). */
typedef struct _celldesc {
  t_qor_int row;
  t_qor_int column;
  t_jdataview_section *section;
  t_qor_int value;
} t_celldesc;

/* What a client's custom sort method reads during a sort ("sortdata"). */
typedef struct _jdataview_sortrecord {
  t_jcolumn *column;
  char forward;
  t_object *client;
  t_jdataview *dataview;
} t_jdataview_sortrecord;

QOR_API void jdataview_initclass(void);
QOR_API t_jdataview *jdataview_new(void);
// The client answers the cell questions and receives the user actions. While it is null, questions
// return -1 or a preset answer and user-action messages are dropped, so callers need no check of
// their own before asking.
QOR_API void jdataview_setclient(t_jdataview *dv, t_object *client);
QOR_API t_object *jdataview_getclient(t_jdataview *dv);

/* Sections. */
QOR_API t_jdataview_section *jdataview_newsection(t_jdataview *dv, const char *name, void *reference,
                                                  t_jsurface *icon, char open, char headervisible);
QOR_API t_qor_int jdataview_numsections(t_jdataview *dv);
QOR_API t_jdataview_section *jdataview_getnthsection(t_jdataview *dv, t_qor_int n);
QOR_API t_symbol *jdataview_section_getname(t_jdataview *dv, t_jdataview_section *s);
QOR_API t_jsurface *jdataview_section_geticon(t_jdataview *dv, t_jdataview_section *s);
QOR_API void *jdataview_section_getreference(t_jdataview *dv, t_jdataview_section *s);
QOR_API char jdataview_section_isopen(t_jdataview *dv, t_jdataview_section *s);
QOR_API void jdataview_section_setopen(t_jdataview *dv, t_jdataview_section *s, char open);
QOR_API char jdataview_section_headervisible(t_jdataview *dv, t_jdataview_section *s);
QOR_API void jdataview_section_setheadervisible(t_jdataview *dv, t_jdataview_section *s, char visible);
QOR_API t_qor_int jdataview_section_getnumrows(t_jdataview *dv, t_jdataview_section *s);
QOR_API void jdataview_scrolltosection(t_jdataview *dv, t_jdataview_section *s);
QOR_API void jdataview_scrolltotop(t_jdataview *dv);

/* Rows; "the first section" is the section at position 0. */
QOR_API void jdataview_addrow(t_jdataview *dv, void *row);
// Row pointers are the client's own and travel back to it unchanged as the row argument of the
// cell questions. Null cannot serve as a row: jdataview_getcelltext, for one, takes it as "no row"
// and returns -1.
QOR_API void jdataview_addrows(t_jdataview *dv, t_qor_int count, void **rows);
QOR_API void jdataview_addrowtosection(t_jdataview *dv, t_jdataview_section *s, void *row);
QOR_API void jdataview_addrowstosection(t_jdataview *dv, t_jdataview_section *s, t_qor_int count, void **rows);
QOR_API void jdataview_deleterow(t_jdataview *dv, void *row);
QOR_API void jdataview_deleterows(t_jdataview *dv, t_qor_int count, void **rows);
QOR_API void jdataview_deleterowfromsection(t_jdataview *dv, t_jdataview_section *s, void *row);
QOR_API void jdataview_deleterowsfromsection(t_jdataview *dv, t_jdataview_section *s, t_qor_int count, void **rows);
QOR_API void jdataview_deleteselectedrows(t_jdataview *dv);
QOR_API void jdataview_deleteselectedrowsforview(t_jdataview *dv, t_object *patcherview);
QOR_API void jdataview_clear(t_jdataview *dv);
QOR_API t_qor_int jdataview_getnumrows(t_jdataview *dv);
QOR_API void *jdataview_id2row(t_jdataview *dv, t_jdataview_section *s, t_qor_int index);
// The index counts within one section, which is why jdataview_id2row asks for the section too;
// keep the one handed back through s together with the index.
QOR_API t_qor_int jdataview_row2id(t_jdataview *dv, void *row, t_jdataview_section **s);
/* New null-terminated arrays owned by the caller (sysmem_freeptr). */
QOR_API void **jdataview_getallrows(t_jdataview *dv);
QOR_API void **jdataview_section_getallrows(t_jdataview *dv, t_jdataview_section *s, t_qor_int *count);

/* Columns. */
QOR_API t_jcolumn *jdataview_addcolumn(t_jdataview *dv, t_symbol *name, t_symbol *before);
QOR_API t_jcolumn *jdataview_addcolumn_hidden(t_jdataview *dv, t_symbol *name, t_symbol *before);
QOR_API void jdataview_deletecolumn(t_jdataview *dv, t_jcolumn *c);
QOR_API void jdataview_colname_delete(t_jdataview *dv, t_symbol *name);
QOR_API t_jcolumn *jdataview_getnamedcolumn(t_jdataview *dv, t_symbol *name);
// A column is named in three ways that must not be mixed: cell questions take its name,
// notifications and jdataview_getcellenabled take its id, and jdataview_getnthcolumn takes its
// position.
QOR_API t_jcolumn *jdataview_id2column(t_jdataview *dv, t_qor_int id);
QOR_API t_symbol *jdataview_id2colname(t_jdataview *dv, t_qor_int id);
QOR_API t_qor_int jdataview_colname2id(t_jdataview *dv, t_symbol *name);
QOR_API t_qor_int jdataview_colname2index(t_jdataview *dv, t_symbol *name);
QOR_API t_qor_int jdataview_getnumcolumns(t_jdataview *dv);
QOR_API t_jcolumn *jdataview_getnthcolumn(t_jdataview *dv, t_qor_int n);
QOR_API void jdataview_restorecolumnwidths(t_jdataview *dv, struct dictionary *d);
QOR_API void jdataview_savecolumnwidths(t_jdataview *dv, struct dictionary **d);

/* Look attributes. */
QOR_API void jdataview_setheight(t_jdataview *dv, t_qor_int height);
QOR_API t_qor_int jdataview_getheight(t_jdataview *dv);
// The starting colour in jdataview_getrowcolor for rows asked with odd at 0; the second colour
// serves the others. A client with a "getrowcolor" method can still replace either one row by row.
QOR_API void jdataview_setrowcolor1(t_jdataview *dv, t_jrgba *c);
QOR_API void jdataview_setrowcolor2(t_jdataview *dv, t_jrgba *c);
QOR_API void jdataview_setselectcolor(t_jdataview *dv, t_jrgba *c);
QOR_API void jdataview_getrowcolor1(t_jdataview *dv, t_jrgba *c);
QOR_API void jdataview_getrowcolor2(t_jdataview *dv, t_jrgba *c);
QOR_API void jdataview_getselectcolor(t_jdataview *dv, t_jrgba *c);
QOR_API void jdataview_setbordercolor(t_jdataview *dv, t_jrgba *c);
/* 1 and the colour once one was set, else 0 with *c untouched. */
QOR_API t_qor_int jdataview_getbordercolor(t_jdataview *dv, t_jrgba *c);
QOR_API void jdataview_setborderthickness(t_jdataview *dv, t_qor_int thickness);
QOR_API t_qor_int jdataview_getborderthickness(t_jdataview *dv);
QOR_API void jdataview_setfontname(t_jdataview *dv, t_symbol *name);
QOR_API t_symbol *jdataview_getfontname(t_jdataview *dv);
QOR_API void jdataview_setfontsize(t_jdataview *dv, double size);
QOR_API double jdataview_getfontsize(t_jdataview *dv);
QOR_API void jdataview_setcanselectmultiple(t_jdataview *dv, t_qor_int on);
QOR_API t_qor_int jdataview_getcanselectmultiple(t_jdataview *dv);
QOR_API void jdataview_setkeyfocusable(t_jdataview *dv, t_qor_int on);
QOR_API t_qor_int jdataview_getkeyfocusable(t_jdataview *dv);
QOR_API void jdataview_setcolumnheaderheight(t_jdataview *dv, double height);
QOR_API double jdataview_getcolumnheaderheight(t_jdataview *dv);
QOR_API void jdataview_setinset(t_jdataview *dv, t_qor_int inset);
QOR_API t_qor_int jdataview_getinset(t_jdataview *dv);
// Lets jdataview_containersize change the width. With this and the bottom flag both off, that
// function returns 0 and leaves the caller's sizes untouched.
QOR_API void jdataview_setautosizeright(t_jdataview *dv, t_qor_int on);
QOR_API t_qor_int jdataview_getautosizeright(t_jdataview *dv);
QOR_API void jdataview_setautosizebottom(t_jdataview *dv, t_qor_int on);
QOR_API t_qor_int jdataview_getautosizebottom(t_jdataview *dv);
QOR_API void jdataview_setautosizerightcolumn(t_jdataview *dv, t_qor_int on);
QOR_API t_qor_int jdataview_getautosizerightcolumn(t_jdataview *dv);
QOR_API void jdataview_setdragenabled(t_jdataview *dv, t_qor_int on);
QOR_API t_qor_int jdataview_getdragenabled(t_jdataview *dv);
QOR_API void jdataview_setcustomselectcolor(t_jdataview *dv, t_qor_int on);
QOR_API t_qor_int jdataview_getcustomselectcolor(t_jdataview *dv);
QOR_API void jdataview_setdrawgrid(t_jdataview *dv, t_qor_int on);
QOR_API t_qor_int jdataview_getdrawgrid(t_jdataview *dv);
QOR_API void jdataview_setusegradient(t_jdataview *dv, t_qor_int on);
QOR_API t_qor_int jdataview_getusegradient(t_jdataview *dv);
QOR_API void jdataview_setrowinset(t_jdataview *dv, t_qor_int inset);
QOR_API void jdataview_getrowinset(t_jdataview *dv, t_qor_int *top, t_qor_int *bottom);
QOR_API void jdataview_setenabledeletekey(t_jdataview *dv, t_qor_int on);
QOR_API t_qor_int jdataview_getenabledeletekey(t_jdataview *dv);
QOR_API void jdataview_setinchange(t_jdataview *dv, t_qor_int on);
// The message is sent to the client with the column, the kind of mouse event and places for two
// texts and a reference flag. With a null symbol the client is not asked and the built-in header
// clue appears.
QOR_API void jdataview_setcolumnheadercluemsg(t_jdataview *dv, t_symbol *msg);
QOR_API t_symbol *jdataview_getcolumnheadercluemsg(t_jdataview *dv);
QOR_API void jdataview_setusecharheightfont(t_jdataview *dv, t_qor_int on);
QOR_API void jdataview_setusesystemfont(t_jdataview *dv, t_qor_int on);
QOR_API t_qor_int jdataview_getusesystemfont(t_jdataview *dv);
QOR_API void jdataview_setpaintcellseparator(t_jdataview *dv, t_qor_int on);
QOR_API t_qor_int jdataview_getpaintcellseparator(t_jdataview *dv);
QOR_API void jdataview_setoverridefocus(t_jdataview *dv, t_qor_int on);
QOR_API t_qor_int jdataview_getoverridefocus(t_jdataview *dv);
QOR_API void jdataview_setsearchcolumn(t_jdataview *dv, t_jcolumn *c);
QOR_API t_jcolumn *jdataview_getsearchcolumn(t_jdataview *dv);
QOR_API void jdataview_setreturnkeycolumn(t_jdataview *dv, t_jcolumn *c);
QOR_API t_jcolumn *jdataview_getreturnkeycolumn(t_jdataview *dv);

/* Views, one per patcher view showing the owning box. */
QOR_API void jdataview_patchervis(t_jdataview *dv, t_object *patcherview, t_object *box);
QOR_API void jdataview_patcherinvis(t_jdataview *dv, t_object *patcherview);

/* Requests passed to the views ("first view": the oldest one). */
QOR_API void jdataview_selectcell(t_jdataview *dv, t_symbol *colname, void *row);
QOR_API void jdataview_selectcellinview(t_jdataview *dv, t_object *patcherview, t_symbol *colname, void *row);
QOR_API void jdataview_selectnone(t_jdataview *dv);
QOR_API void jdataview_selectall(t_jdataview *dv);
QOR_API void **jdataview_getselectedrows(t_jdataview *dv);
QOR_API t_qor_int jdataview_selectedrowcount(t_jdataview *dv);
QOR_API void jdataview_selectnoneforview(t_jdataview *dv, t_object *patcherview);
QOR_API void jdataview_selectallforview(t_jdataview *dv, t_object *patcherview);
QOR_API void **jdataview_getselectedrowsforview(t_jdataview *dv, t_object *patcherview);
QOR_API t_qor_int jdataview_selectedrowcountforview(t_jdataview *dv, t_object *patcherview);
QOR_API void jdataview_forcecellvisible(t_jdataview *dv, t_symbol *colname, void *row);
QOR_API void jdataview_showrow(t_jdataview *dv, void *row);
QOR_API void jdataview_editcell(t_jdataview *dv, t_symbol *colname, void *row);
QOR_API void jdataview_sortcolumn(t_jdataview *dv, t_symbol *colname, t_qor_int forward);
QOR_API void jdataview_resort(t_jdataview *dv);
QOR_API t_qor_int jdataview_getsortcolumn(t_jdataview *dv);
QOR_API t_qor_err jdataview_setscrollvisible(t_jdataview *dv, t_qor_int vertical, t_qor_int horizontal);
QOR_API void jdataview_setvertscrollvalues(t_jdataview *dv, double start, double size);
QOR_API void jdataview_sethorizscrollvalues(t_jdataview *dv, double start, double size);
QOR_API t_qor_err jdataview_getvertscrollvalues(t_jdataview *dv, double *min, double *max, double *start,
                                                double *size);
QOR_API t_qor_err jdataview_gethorizscrollvalues(t_jdataview *dv, double *min, double *max, double *start,
                                                 double *size);
QOR_API void jdataview_cellcut(t_jdataview *dv);
QOR_API void jdataview_cellcopy(t_jdataview *dv);
QOR_API void jdataview_cellpaste(t_jdataview *dv);
QOR_API void jdataview_cellclear(t_jdataview *dv);
QOR_API t_qor_int jdataview_iscelltextselected(t_jdataview *dv, char flag);

/* Redraws: these two may be called from any thread. */
QOR_API void jdataview_redrawrow(t_jdataview *dv, void *row);
QOR_API void jdataview_redrawcell(t_jdataview *dv, t_symbol *colname, void *row);
QOR_API void jdataview_enablerow(t_jdataview *dv, void *row, t_qor_int enabled);
QOR_API void jdataview_enablecell(t_jdataview *dv, t_symbol *colname, void *row, t_qor_int enabled);
// 1 unless the row or the cell of the column id was last told to be disabled.
QOR_API t_qor_int jdataview_getcellenabled(t_jdataview *dv, t_qor_int column, void *row);

/* Cell questions to the client: 0 when asked, -1 without a client, column
   or row. Value arrays: *count holds the room given and the client's count
   comes back. Texts stop at size - 1 bytes. */
QOR_API t_qor_err jdataview_getcelltext(t_jdataview *dv, t_symbol *col, void *row, char *text, t_qor_int size);
// A count outside the room is pulled back into it: with room for 4 values, a client count of 6
// comes back as 4 and one of -1 as 0. A client that leaves the count alone leaves it at the room
// given.
QOR_API t_qor_err jdataview_getcellvalue(t_jdataview *dv, t_symbol *col, void *row, t_qor_int *count,
                                         t_atom *values);
// The text is emptied before the client is asked, so a client that writes nothing yields "". A
// size of 0 or less, or a null text, returns -1 without asking.
QOR_API t_qor_err jdataview_getcellunits(t_jdataview *dv, t_symbol *col, void *row, char *text, t_qor_int size);
// A result of 0 means only that the message was sent; what the client answered is not passed on.
QOR_API t_qor_err jdataview_setcellunits(t_jdataview *dv, t_symbol *col, void *row, t_symbol *units);
// The client supplies the array here, so no room limits the count. Preset both *count and *units,
// because nothing is written to them when the result is -1.
QOR_API t_qor_err jdataview_getcellunitsyms(t_jdataview *dv, t_symbol *col, void *row, t_qor_int *count,
                                            t_atom **units);
// There is no result to tell whether the client was asked, so set *icon to null first and test it
// afterwards.
QOR_API void jdataview_getcellicon(t_jdataview *dv, t_symbol *col, void *row, t_jsurface **icon);
// The count is kept within the room, as for jdataview_getcellvalue, but enabled and current get no
// preset: the caller must initialise them before the call.
QOR_API t_qor_err jdataview_getcellmenu(t_jdataview *dv, t_symbol *col, void *row, t_qor_int *count,
                                        t_atom *items, char **enabled, t_qor_int *current);
QOR_API t_qor_err jdataview_getcelltooltip(t_jdataview *dv, t_symbol *col, void *row, t_rect *rect, char *text,
                                           t_qor_int size);
QOR_API t_qor_err jdataview_getcelldescription(t_jdataview *dv, t_symbol *col, void *row, char *text);
// Null stands both for "nobody to ask" and for a client that returned null.
QOR_API t_symbol *jdataview_getcellfilterval(t_jdataview *dv, t_symbol *col, void *row);
// The result is 0 even when there was nobody to ask, so preset *count, *types and *allocated and
// judge the answer by them.
QOR_API t_qor_err jdataview_getcellfiletypes(t_jdataview *dv, t_symbol *col, void *row, t_qor_int *count,
                                             t_qor_uint **types, char *allocated);
// Tells whether the client has a "getcellcolor" method. Test this before jdataview_getcellcolor,
// which itself checks only that a client exists.
QOR_API t_qor_int jdataview_colorbycell(t_jdataview *dv);
// Hands back the client's own return value. Without a client it is 0 and *c keeps what the caller
// put there, so preset the colour.
QOR_API t_qor_int jdataview_getcellcolor(t_jdataview *dv, t_symbol *col, void *row, t_qor_int odd, t_jrgba *c);
// Cells are editable unless the client says otherwise: 1 comes back without a client, column or
// row, and also when the client has no such method.
QOR_API t_qor_int jdataview_getcelleditable(t_jdataview *dv, t_symbol *col, void *row);
// Here -1 also covers a client without a "getcelltextlength" method; *length is 0 in that case and
// the caller has to find the length another way.
QOR_API t_qor_err jdataview_getcelltextlength(t_jdataview *dv, t_symbol *col, void *row, t_qor_int *length);
// The client's indent level times the column's indentspacing: level 3 with a spacing of 12 gives
// 36. A column whose spacing is 0 gives 0 and the client is not asked.
QOR_API double jdataview_getcellindent(t_jdataview *dv, t_symbol *col, void *row);
QOR_API t_object *jdataview_getrowobject(t_jdataview *dv, void *row);
QOR_API void jdataview_getrowcolor(t_jdataview *dv, void *row, t_qor_int odd, t_jrgba *c);

/* User actions and per-column messages. */
QOR_API void jdataview_selected(t_jdataview *dv, t_symbol *col, void *row);
// As with the other user actions, nothing is sent for a null row or to a client that lacks the
// method, so clients implement just the ones they want.
QOR_API void jdataview_selectedrow(t_jdataview *dv, void *row);
QOR_API void jdataview_doubleclick(t_jdataview *dv, t_symbol *col, void *row);
QOR_API void jdataview_contextualclick(t_jdataview *dv, t_symbol *col, void *row);
QOR_API void jdataview_setcellvalue(t_jdataview *dv, t_symbol *col, void *row, t_qor_int count, t_atom *values);
// Sets the data view's inchange flag, even when the column has no begin message, until
// jdataview_endcellchange clears it. The flag does not count: after two begins a single end clears
// it. An unknown column changes nothing.
QOR_API void jdataview_begincellchange(t_jdataview *dv, t_symbol *col, void *row);
QOR_API void jdataview_endcellchange(t_jdataview *dv, t_symbol *col, void *row);
// Returns the kind the client wrote, or 0 when the column has no component message or there is no
// client or row. *options has no preset, so initialise it before the call.
QOR_API t_qor_int jdataview_getcellcomponent(t_jdataview *dv, t_symbol *col, void *row, t_qor_int *options);
// Here msg is the client's paint method, given by the caller and not read from the column. Nothing
// is called if the client lacks it. Width and height are whole numbers here but reach the client
// as doubles.
QOR_API void jdataview_clientpaintcell(t_jdataview *dv, t_symbol *msg, t_object *patcherview, t_symbol *col,
                                       void *row, t_qor_int width, t_qor_int height, t_qor_int selected);
// Nothing is written unless the column has its custommenu_set message, so start with *count at 0
// and null arrays. The chosen item goes back through jdataview_cellcolumnmenuresult.
QOR_API void jdataview_getcolumnmenuforcell(t_jdataview *dv, t_symbol *col, void *row, t_qor_int *count,
                                            t_atom **items, char **enabled);
QOR_API void jdataview_cellcolumnmenuresult(t_jdataview *dv, t_symbol *col, void *row, t_qor_int item);
// The colour is opaque black unless the client has the column's text colour method and changes it.
QOR_API void jdataview_getcelltextcolor(t_jdataview *dv, t_symbol *col, void *row, t_jrgba *c);
QOR_API void jdataview_getcelltextstyle(t_jdataview *dv, t_symbol *col, void *row, t_qor_int *style,
                                        t_qor_int *align);

/* Clues, font panel, modal state, box size and text export. */
QOR_API void jdataview_cellenter(t_jdataview *dv, t_symbol *col, void *row);
QOR_API void jdataview_cellexit(t_jdataview *dv);
// Kind 2, or a null column, clears the clue; other kinds ask the client for one and fall back to a
// built-in clue.
QOR_API void jdataview_columnheadermouse(t_jdataview *dv, t_jcolumn *c, t_qor_int kind);
// The client's "getfonttarget" method must allocate the target array so that sysmem_freeptr can
// free it: the data view takes it over and frees it after the font panel call.
QOR_API void jdataview_updatefontpanelforclient(t_jdataview *dv, t_qor_int show);
QOR_API void jdataview_entermodalstate(t_jdataview *dv, t_qor_int flag);
// Returns 0 when neither autosize flag is on. Otherwise a box with a "containersizechange" method
// decides the sizes and the result; without one, each autosized direction simply takes the
// container's size.
QOR_API t_qor_int jdataview_containersize(t_jdataview *dv, t_object *box, double width, double height,
                                          double *newwidth, double *newheight);
// Takes its arguments in the order in which jdataview_containersize calls a box's
// "containersizechange" method, so it can serve as that method. The box must not be null.
QOR_API t_qor_int jdataview_containersizechange(t_object *box, double width, double height, double *newwidth,
                                                double *newheight, t_qor_int autoright, t_qor_int autobottom);
QOR_API void jdataview_gettextinrows(t_jdataview *dv, void **rows, const char *separator, char **text);

/* Sorting and type-ahead search. */
QOR_API void jdataview_sort(t_jdataview *dv, t_symbol *colname, t_qor_int forward);
QOR_API t_qor_int jdataview_keynavigate(t_jdataview *dv, const char *text);

QOR_END_C

#endif
