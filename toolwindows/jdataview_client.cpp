// The questions a data view asks its client, with their presets, and the
// messages that tell the client what the user did.
#include <string.h>

#include "core/objects/attr_typed.h"
#include "core/objects/dispatch.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/clue.h"
#include "toolwindows/jdataview_private.h"

namespace {

// Null until jdataview_setfontpanelcall stores a function; jdataview_updatefontpanelforclient
// tests it before each call.
t_jdataview_fontpanel_fn s_fontpanel = nullptr;

// The gate before a cell question. The data view itself must exist, since it is read without a
// check.
bool asks(t_jdataview *dv, t_symbol *col, void *row) { return dv->client && col && row; }

// Accepts a null msg, so the result of column_message can be passed in directly, even when the
// column has no such message.
bool has_method(t_jdataview *dv, t_symbol *msg) { return dv->client && msg && zgetfn(dv->client, msg); }

// Does not check the client: callers must have done so. Arguments travel as pointers, so integers
// are cast through intptr_t; calls that carry doubles use dispatch_call instead.
void *ask(t_jdataview *dv, const char *msg, void *a = nullptr, void *b = nullptr, void *c = nullptr,
          void *d = nullptr, void *e = nullptr, void *f = nullptr) {
  return object_method(dv->client, gensym(msg), a, b, c, d, e, f);
}

// A user-action message: only to a client that has the method.
void tell(t_jdataview *dv, const char *msg, void *a, void *b = nullptr) {
  if (has_method(dv, gensym(msg))) object_method(dv->client, gensym(msg), a, b);
}

// The column's message in `field` when it may be sent for the row.
t_symbol *column_message(t_jdataview *dv, t_symbol *col, void *row, t_symbol *t_jcolumn::*field) {
  // The member pointer picks which of the column's messages to return, so the checks for column,
  // client and row stand in one place. Null covers a failed check as well as a column whose field
  // is null.
  t_jcolumn *c = jdataview_getnamedcolumn(dv, col);
  if (!c || !dv->client || !row) return nullptr;
  return c->*field;
}

// A text the client wrote: presets it empty, then ends it within size at a
// character boundary whatever the client did.
struct TextAnswer {
  char *text;
  t_qor_int size;
  TextAnswer(char *t, t_qor_int s) : text(t), size(s) {
    if (text && size > 0) text[0] = 0;
  }
  // Runs when the asking function returns, after the client has written, so each exit behind the
  // declaration ends the text.
  ~TextAnswer() {
    if (text && size > 0) jdataview_endtext(text, size);
  }
};

// With reference set, the two strings become symbols naming the clue and style goes unused;
// otherwise they are the clue's own text.
void show_clue(const char *first, const char *second, char reference, char style) {
  if (reference)
    jclue_writemessage(gensym(first), gensym(second));
  else
    jclue_writetext(style, first, second);
}

}  // namespace

// Needs a buffer of at least one byte. It steps back over UTF-8 continuation bytes to the last
// lead byte and drops that character if its bytes are not all there.
void jdataview_endtext(char *text, t_qor_int size) {
  // Must come before strlen, which could otherwise run past the buffer when the client filled it
  // without a terminator.
  text[size - 1] = 0;
  size_t n = strlen(text);
  size_t lead = n;
  while (lead > 0 && ((unsigned char)text[lead - 1] & 0xC0) == 0x80) lead--;
  // Either the text is empty or it holds nothing but continuation bytes; there is no lead byte to
  // judge, so it stays as it is.
  if (lead == 0) return;
  unsigned char c = (unsigned char)text[lead - 1];
  size_t want = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  // Example: the bytes E2 82 AC in a buffer of size 3 are cut to E2 82, so n is 2 and lead is 1.
  // E2 wants 3 bytes, 2 are present, and the text becomes empty. A byte that cannot start a
  // character (want 0) is dropped as well.
  if (want == 0 || n - (lead - 1) < want) text[lead - 1] = 0;
}

// A later call replaces the function, and null switches the font panel calls off.
void jdataview_setfontpanelcall(t_jdataview_fontpanel_fn fn) { s_fontpanel = fn; }

t_qor_err jdataview_getcelltext(t_jdataview *dv, t_symbol *col, void *row, char *text, t_qor_int size) {
  if (!asks(dv, col, row) || !text || size <= 0) return -1;
  // Declared only after the size check, because its destructor writes to text[size - 1].
  TextAnswer answer(text, size);
  ask(dv, "getcelltext", col, row, text, (void *)(intptr_t)size);
  return 0;
}

t_qor_err jdataview_getcellvalue(t_jdataview *dv, t_symbol *col, void *row, t_qor_int *count, t_atom *values) {
  if (!asks(dv, col, row) || !count) return -1;
  // Saved first: the client overwrites *count with its own number, and the room would be lost.
  t_qor_int room = *count;
  ask(dv, "getcellvalue", col, row, count, values);
  if (*count > room) *count = room;
  if (*count < 0) *count = 0;
  return 0;
}

t_qor_err jdataview_getcellunits(t_jdataview *dv, t_symbol *col, void *row, char *text, t_qor_int size) {
  if (!asks(dv, col, row) || !text || size <= 0) return -1;
  TextAnswer answer(text, size);
  ask(dv, "getcellunits", col, row, text, (void *)(intptr_t)size);
  return 0;
}

t_qor_err jdataview_setcellunits(t_jdataview *dv, t_symbol *col, void *row, t_symbol *units) {
  if (!asks(dv, col, row)) return -1;
  ask(dv, "setcellunits", col, row, units);
  return 0;
}

t_qor_err jdataview_getcellunitsyms(t_jdataview *dv, t_symbol *col, void *row, t_qor_int *count, t_atom **units) {
  if (!asks(dv, col, row)) return -1;
  ask(dv, "getcellunitsyms", col, row, count, units);
  return 0;
}

void jdataview_getcellicon(t_jdataview *dv, t_symbol *col, void *row, t_jsurface **icon) {
  if (asks(dv, col, row)) ask(dv, "getcellicon", col, row, icon);
}

t_qor_err jdataview_getcellmenu(t_jdataview *dv, t_symbol *col, void *row, t_qor_int *count, t_atom *items,
                                char **enabled, t_qor_int *current) {
  if (!asks(dv, col, row) || !count) return -1;
  t_qor_int room = *count;
  ask(dv, "getcellmenu", col, row, count, items, enabled, current);
  if (*count > room) *count = room;
  if (*count < 0) *count = 0;
  return 0;
}

t_qor_err jdataview_getcelltooltip(t_jdataview *dv, t_symbol *col, void *row, t_rect *rect, char *text,
                                   t_qor_int size) {
  if (!asks(dv, col, row) || !text || size <= 0) return -1;
  TextAnswer answer(text, size);
  ask(dv, "getcelltooltip", col, row, rect, text, (void *)(intptr_t)size);
  return 0;
}

t_qor_err jdataview_getcelldescription(t_jdataview *dv, t_symbol *col, void *row, char *text) {
  if (asks(dv, col, row)) ask(dv, "getcelldescription", col, row, text);
  return 0;
}

t_symbol *jdataview_getcellfilterval(t_jdataview *dv, t_symbol *col, void *row) {
  return asks(dv, col, row) ? (t_symbol *)ask(dv, "getcellfilterval", col, row) : nullptr;
}

t_qor_err jdataview_getcellfiletypes(t_jdataview *dv, t_symbol *col, void *row, t_qor_int *count,
                                     t_qor_uint **types, char *allocated) {
  if (asks(dv, col, row)) ask(dv, "getcellfiletypes", col, row, count, types, allocated);
  return 0;
}

t_qor_int jdataview_colorbycell(t_jdataview *dv) { return has_method(dv, gensym("getcellcolor")) ? 1 : 0; }

t_qor_int jdataview_getcellcolor(t_jdataview *dv, t_symbol *col, void *row, t_qor_int odd, t_jrgba *c) {
  if (!dv->client) return 0;
  return (t_qor_int)(intptr_t)ask(dv, "getcellcolor", col, row, (void *)(intptr_t)odd, c);
}

t_qor_int jdataview_getcelleditable(t_jdataview *dv, t_symbol *col, void *row) {
  if (!asks(dv, col, row)) return 1;
  // Looked up by hand so that a missing method can mean 1, while a client that returns 0 still
  // makes the cell read-only.
  method fn = zgetfn(dv->client, gensym("getcelleditable"));
  if (!fn) return 1;
  return (t_qor_int)(intptr_t)dispatch_call(fn, dv->client, col, row);
}

t_qor_err jdataview_getcelltextlength(t_jdataview *dv, t_symbol *col, void *row, t_qor_int *length) {
  if (length) *length = 0;
  if (!asks(dv, col, row) || !has_method(dv, gensym("getcelltextlength"))) return -1;
  ask(dv, "getcelltextlength", col, row, length);
  return 0;
}

double jdataview_getcellindent(t_jdataview *dv, t_symbol *col, void *row) {
  t_jcolumn *c = jdataview_getnamedcolumn(dv, col);
  if (!c || c->indentspacing == 0 || !dv->client) return 0;
  return (double)(t_qor_int)(intptr_t)ask(dv, "getcellindentlevel", col, row) * c->indentspacing;
}

t_object *jdataview_getrowobject(t_jdataview *dv, void *row) {
  return dv->client ? (t_object *)ask(dv, "getrowobject", row) : nullptr;
}

void jdataview_getrowcolor(t_jdataview *dv, void *row, t_qor_int odd, t_jrgba *c) {
  if (!c) return;
  *c = odd ? dv->rowcolor2 : dv->rowcolor1;
  // The colour is already preset, so the client may leave *c alone to keep the alternating one. A
  // null row, such as an empty line, keeps the preset too.
  if (row && has_method(dv, gensym("getrowcolor"))) ask(dv, "getrowcolor", row, (void *)(intptr_t)odd, c);
}

// User actions.

void jdataview_selected(t_jdataview *dv, t_symbol *col, void *row) {
  if (col && row) tell(dv, "selected", col, row);
}
void jdataview_selectedrow(t_jdataview *dv, void *row) {
  if (row) tell(dv, "selectedrow", row);
}
void jdataview_doubleclick(t_jdataview *dv, t_symbol *col, void *row) {
  if (col && row) tell(dv, "doubleclick", col, row);
}
void jdataview_contextualclick(t_jdataview *dv, t_symbol *col, void *row) {
  if (col && row) tell(dv, "contextualclick", col, row);
}

// Per-column messages.

void jdataview_setcellvalue(t_jdataview *dv, t_symbol *col, void *row, t_qor_int count, t_atom *values) {
  if (t_symbol *msg = column_message(dv, col, row, &t_jcolumn::valuemsg))
    object_method(dv->client, msg, col, row, (void *)(intptr_t)count, values);
}

void jdataview_begincellchange(t_jdataview *dv, t_symbol *col, void *row) {
  // Checked apart from column_message, whose null could also mean a known column without a begin
  // message; in that case the flag must still be set.
  if (!jdataview_getnamedcolumn(dv, col)) return;
  if (t_symbol *msg = column_message(dv, col, row, &t_jcolumn::beginchangemsg)) object_method(dv->client, msg, col, row);
  dv->inchange = 1;
}

void jdataview_endcellchange(t_jdataview *dv, t_symbol *col, void *row) {
  if (!jdataview_getnamedcolumn(dv, col)) return;
  // Cleared before the message goes out, so the client's end method already runs with the change
  // over.
  dv->inchange = 0;
  if (t_symbol *msg = column_message(dv, col, row, &t_jcolumn::endchangemsg)) object_method(dv->client, msg, col, row);
}

t_qor_int jdataview_getcellcomponent(t_jdataview *dv, t_symbol *col, void *row, t_qor_int *options) {
  t_qor_int kind = 0;
  if (t_symbol *msg = column_message(dv, col, row, &t_jcolumn::rowcomponentmsg))
    object_method(dv->client, msg, col, row, &kind, options);
  return kind;
}

void jdataview_clientpaintcell(t_jdataview *dv, t_symbol *msg, t_object *patcherview, t_symbol *col, void *row,
                               t_qor_int width, t_qor_int height, t_qor_int selected) {
  if (!asks(dv, col, row) || !msg) return;
  method fn = zgetfn(dv->client, msg);
  if (!fn) return;
  // The explicit casts to double matter: dispatch_call passes arguments by their own types, and
  // the client's method expects doubles here.
  dispatch_call(fn, dv->client, patcherview, col, row, (double)width, (double)height, selected);
}

void jdataview_getcolumnmenuforcell(t_jdataview *dv, t_symbol *col, void *row, t_qor_int *count, t_atom **items,
                                    char **enabled) {
  if (t_symbol *msg = column_message(dv, col, row, &t_jcolumn::custommenu_set))
    object_method(dv->client, msg, col, row, count, items, enabled);
}

void jdataview_cellcolumnmenuresult(t_jdataview *dv, t_symbol *col, void *row, t_qor_int item) {
  if (t_symbol *msg = column_message(dv, col, row, &t_jcolumn::custommenu_result))
    object_method(dv->client, msg, col, row, (void *)(intptr_t)item);
}

void jdataview_getcelltextcolor(t_jdataview *dv, t_symbol *col, void *row, t_jrgba *c) {
  if (!c) return;
  *c = {0, 0, 0, 1};
  t_symbol *msg = column_message(dv, col, row, &t_jcolumn::celltextcolormsg);
  if (has_method(dv, msg)) object_method(dv->client, msg, col, row, c);
}

void jdataview_getcelltextstyle(t_jdataview *dv, t_symbol *col, void *row, t_qor_int *style, t_qor_int *align) {
  if (style) *style = 0;
  if (align) *align = 0;
  t_symbol *msg = column_message(dv, col, row, &t_jcolumn::celltextstylemsg);
  if (has_method(dv, msg)) object_method(dv->client, msg, col, row, style, align);
}

// Clues.

void jdataview_cellenter(t_jdataview *dv, t_symbol *col, void *row) {
  t_symbol *msg = column_message(dv, col, row, &t_jcolumn::cellcluemsg);
  if (!msg) return;
  char *headline = nullptr, *text = nullptr;
  char reference = 0, style = 0;
  object_method(dv->client, msg, col, row, &headline, &text, &reference, &style);
  // Both strings are needed; if the client leaves either one null, the clue on display stays as it
  // was.
  if (headline && text) show_clue(headline, text, reference, style);
}

void jdataview_cellexit(t_jdataview *) { jclue_clear(); }

void jdataview_columnheadermouse(t_jdataview *dv, t_jcolumn *c, t_qor_int kind) {
  if (kind == 2 || !c) {
    jclue_clear();
    return;
  }
  char *first = nullptr, *second = nullptr;
  char reference = 0;
  if (dv->client && dv->columnheadercluemsg)
    object_method(dv->client, dv->columnheadercluemsg, c, (void *)(intptr_t)kind, &first, &second, &reference);
  // Three outcomes: both texts are shown as the clue; no first text brings the built-in clue; a
  // first text without a second shows nothing new, which lets a client hold back the built-in one.
  if (first && second)
    show_clue(first, second, reference, 0);
  else if (!first)
    jclue_writemessage(gensym("jdataview"), gensym("columnheader"));
}

// Font panel, modal state and box size.

void jdataview_updatefontpanelforclient(t_jdataview *dv, t_qor_int show) {
  if (!dv->client) return;
  t_qor_int count = 0;
  t_atom *targets = nullptr;
  t_object *fontview = nullptr;
  ask(dv, "getfonttarget", &count, &targets, &fontview);
  if (!count || !targets) return;
  if (s_fontpanel) s_fontpanel(count, targets, fontview, show);
  // Freed whether or not a font panel function is set, so that function must not keep the array
  // after it returns.
  sysmem_freeptr(targets);
}

void jdataview_entermodalstate(t_jdataview *dv, t_qor_int flag) {
  // Reduced to 0 or 1 because the attribute is a char: a flag of 256 would otherwise be cut to 0.
  if (dv->client) object_attr_setchar(dv->client, gensym("modal"), flag ? 1 : 0);
}

t_qor_int jdataview_containersize(t_jdataview *dv, t_object *box, double width, double height, double *newwidth,
                                  double *newheight) {
  if (!dv->autosizeright && !dv->autosizebottom) return 0;
  if (method fn = box ? zgetfn(box, gensym("containersizechange")) : nullptr) {
    return (t_qor_int)(intptr_t)dispatch_call(fn, box, width, height, newwidth, newheight,
                                              (t_qor_int)dv->autosizeright, (t_qor_int)dv->autosizebottom);
  }
  if (dv->autosizeright && newwidth) *newwidth = width;
  if (dv->autosizebottom && newheight) *newheight = height;
  return 1;
}

t_qor_int jdataview_containersizechange(t_object *box, double width, double height, double *newwidth,
                                        double *newheight, t_qor_int autoright, t_qor_int autobottom) {
  t_rect r = {0, 0, 0, 0};
  jbox_get_patching_rect(box, &r);
  // Autosizing keeps the box's top left corner and stretches it to the container's edge: at x 20
  // in a container 300 wide the new width is 280. A direction that is not autosized keeps its
  // current size.
  double size[2] = {autoright ? width - r.x : r.width, autobottom ? height - r.y : r.height};
  if (autoright && newwidth) *newwidth = size[0];
  if (autobottom && newheight) *newheight = size[1];
  // The box gets both sizes, while the caller's variables above change only in the autosized
  // directions.
  jbox_set_patching_size(box, size);
  return 1;
}
