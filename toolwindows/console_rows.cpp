// Console rows and the viewer: the data view's client that answers cell
// questions from rows and hands new rows to the data view in batches.
#include <math.h>
#include <string.h>

#include <string>

#include <atomic>
#include <mutex>

#include "core/objects/attr.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/object_live_private.h"
#include "core/objects/symbol.h"
#include "core/objects/string_object.h"
#include "core/objects/textwriter.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_text.h"
#include "patcher/toolwindows_services.h"
#include "toolwindows/colour_attr.h"
#include "toolwindows/dataviewcomponent.h"
#include "toolwindows/jcolumn.h"
#include "toolwindows/jqorwindow_private.h"

namespace {

// Stores console lines as row objects and shows them through a data view. A new row goes into the
// viewer's list, which holds all its rows, and into a batch that is handed to the data view when
// full or when a flush is forced. The data view keeps only row pointers and calls back with a
// column symbol and a pointer to get text, colours and clues. List, batch and data view must
// therefore agree: a row has to leave all three before it is freed.
t_class *s_postrow = nullptr;
t_class *s_viewer = nullptr;
// Gives each row its order number, starting at 0. Clearing the console does not reset it, so later
// rows keep counting up.
std::atomic<t_qor_int> s_rownumber{0};

t_symbol *sym(const char *s) { return gensym(s); }

// Can still return null when no console exists, so callers test the result.
t_qorviewer *viewer_or_console(t_qorviewer *v) {
  if (v) return v;
  t_jqorwindow *x = jqorwindow_current();
  return x ? x->viewer : nullptr;
}

// Null text becomes an empty string; the result is null only if the allocation fails. The caller
// releases it with sysmem_freeptr.
char *copy_text(const char *text) {
  size_t n = text ? strlen(text) : 0;
  auto *copy = (char *)sysmem_newptr((t_qor_size)n + 1);
  if (copy) {
    if (n) memcpy(copy, text, n);
    copy[n] = 0;
  }
  return copy;
}

// A bounded copy into size bytes, never cut inside a UTF-8 sequence.
void copy_cut(char *out, t_qor_int size, const char *text) {
  if (!out || size <= 0) return;
  t_qor_int len = text ? (t_qor_int)strlen(text) : 0;
  // One byte is kept for the terminator. With size 4, "abé" takes four bytes, so three would split
  // the last letter and only "ab" is copied.
  t_qor_int n = text_utf8_cut(text ? text : "", len, size - 1);
  if (n) memcpy(out, text, (size_t)n);
  out[n] = 0;
}

// ---- postrow -----------------------------------------------------------------------------

t_qor_err postrow_notify(t_postrow *, t_symbol *, t_symbol *, void *, void *) { return QOR_ERR_NONE; }

// ---- qorviewer ---------------------------------------------------------------------------

t_postrow *row_of(void *row) { return (t_postrow *)row; }

// Columns are told apart by comparing symbol pointers, which works because gensym returns the same
// symbol for the same name. An unknown column leaves the buffer untouched.
void *getcelltext(t_qorviewer *, t_symbol *col, void *row, char *text, t_qor_int size) {
  t_postrow *r = row_of(row);
  if (!r || !text) return nullptr;
  if (col == sym("order"))
    copy_cut(text, size, std::to_string(r->order).c_str());
  else if (col == sym("object"))
    copy_cut(text, size, r->name ? r->name->s_name : "");
  else if (col == sym("message"))
    copy_cut(text, size, r->text);
  return nullptr;
}

// The whole length of a message, so exports take it uncut.
void *getcelltextlength(t_qorviewer *, t_symbol *col, void *row, t_qor_int *length) {
  t_postrow *r = row_of(row);
  // Counts the terminator too: "abc" gives 4. For other columns the caller's length is left as it
  // was.
  if (r && length && col == sym("message")) *length = (t_qor_int)strlen(r->text ? r->text : "") + 1;
  return nullptr;
}

// On entry count is the room in values, on return the number written. Only the order column has a
// number; a count of 0 says there is none.
void *getcellvalue(t_qorviewer *, t_symbol *col, void *row, t_qor_int *count, t_atom *values) {
  t_postrow *r = row_of(row);
  if (!count) return nullptr;
  if (r && col == sym("order") && values && *count >= 1) {
    atom_setlong(values, r->order);
    *count = 1;
  } else {
    *count = 0;
  }
  return nullptr;
}

void *getcelltooltip(t_qorviewer *, t_symbol *col, void *row, t_rect *rect, char *text, t_qor_int size) {
  t_postrow *r = row_of(row);
  if (!r || !text || size <= 0) return nullptr;
  // An empty string means no tooltip, so it is set before the tests that may return early.
  text[0] = 0;
  if (col != sym("message") || !r->text) return nullptr;
  double width = 0, height = 0;
  if (t_jfont *f = jfont_create(jqorwindow_fontname()->s_name, 0, 0, jqorwindow_fontsize())) {
    jfont_text_measure(f, r->text, &width, &height);
    jfont_destroy(f);
  }
  // The tooltip appears only when the message does not fit, allowing 4 pixels of the cell for
  // margin: in a cell 250 wide, text 246 wide gets none and 247 does.
  if (rect && width > rect->width - 4) copy_cut(text, size, r->text);
  return nullptr;
}

void *getrowobject(t_qorviewer *, void *row) { return row; }

// Darkens by division and leaves alpha alone. With the default 0.07 a component of 1 becomes about
// 0.935; 0 would change nothing.
void shade(t_jrgba *c, double by) {
  c->red /= 1 + by;
  c->green /= 1 + by;
  c->blue /= 1 + by;
}

void *getrowcolor(t_qorviewer *v, void *row, t_qor_int odd, t_jrgba *c) {
  t_postrow *r = row_of(row);
  if (!r || !c) return nullptr;
  // The null entry lets the kind serve directly as the index; the range test below keeps it from
  // being read.
  const t_jrgba *kinds[] = {nullptr, &v->frgba3, &v->frgba4, &v->frgba5};
  if (r->kind >= 1 && r->kind <= 3) {
    *c = *kinds[r->kind];
    if (odd) shade(c, v->shade);
  } else {
    *c = odd ? v->frgba : v->brgba;
  }
  return nullptr;
}

// Does nothing visible when the posting object is gone, since postrow_reveal checks that first.
void *doubleclick(t_qorviewer *, t_symbol *, void *row) {
  postrow_reveal(row_of(row));
  return nullptr;
}

// Hands out pointers to a literal and to a symbol's name; nothing is allocated, so the caller has
// nothing to free.
void *columnclue(t_qorviewer *, t_jcolumn *c, void *, char **first, char **second, char *reference) {
  if (!c || !first || !second) return nullptr;
  *first = (char *)"qorwindow";
  *second = (char *)jcolumn_getname(c)->s_name;
  if (reference) *reference = 1;
  return nullptr;
}

// The message clue points at the row's own text, so it is valid only until the row is appended to
// or freed. The object clue is empty once the poster is gone, although the cell still shows the
// stored name.
void *cellclue(t_qorviewer *, t_symbol *col, void *row, char **headline, char **text, char *reference, char *) {
  t_postrow *r = row_of(row);
  if (!r || !headline || !text) return nullptr;
  if (col == sym("object")) {
    *headline = (char *)str_tr("Name of Object Posting Message");
    *text = (char *)(postrow_liveobject(r) && r->name ? r->name->s_name : "");
  } else if (col == sym("message")) {
    *headline = (char *)str_tr("Message");
    *text = r->text;
  } else if (col == sym("order")) {
    *headline = (char *)"qorwindow";
    *text = (char *)"ordercell";
    if (reference) *reference = 1;
  }
  return nullptr;
}

void *nothing(t_qorviewer *) { return nullptr; }

void addcolumn(t_jdataview *dv, const char *name, const char *label, t_qor_int width, t_qor_int min, t_qor_int max,
               bool hidden) {
  t_jcolumn *c = hidden ? jdataview_addcolumn_hidden(dv, sym(name), nullptr) : jdataview_addcolumn(dv, sym(name), nullptr);
  if (!c) return;
  jcolumn_setlabel(c, sym(label));
  jcolumn_setwidth(c, width);
  jcolumn_setminwidth(c, min);
  jcolumn_setmaxwidth(c, max);
  jcolumn_setcellcluemsg(c, sym("cellclue"));
  // The order column starts hidden and is numeric, matching getcellvalue. The message column is
  // the one that is not made hideable here.
  if (hidden) {
    jcolumn_sethideable(c, 1);
    jcolumn_setnumeric(c, 1);
  } else if (!strcmp(name, "object")) {
    jcolumn_sethideable(c, 1);
  }
}

// Reads the viewer's selection colour, so it must run after the colours are set. On failure dv
// stays null, and the row functions then work on the list alone.
void make_dataview(t_qorviewer *v) {
  t_jdataview *dv = jdataview_new();
  v->dv = dv;
  if (!dv) return;
  jdataview_setusecharheightfont(dv, 1);
  // Makes the viewer the target of the cell messages registered in qorviewer_initclass; the names
  // there must match what the data view sends.
  jdataview_setclient(dv, &v->ob);
  jdataview_setautosizeright(dv, 1);
  jdataview_setautosizebottom(dv, 1);
  jdataview_setfontname(dv, jqorwindow_fontname());
  jdataview_setfontsize(dv, jqorwindow_fontsize());
  jdataview_setheight(dv, qorviewer_rowheight(jqorwindow_fontname(), jqorwindow_fontsize()));
  jdataview_setselectcolor(dv, &v->frgba2);
  jdataview_setdragenabled(dv, 0);
  jdataview_setcanselectmultiple(dv, 1);
  jdataview_setcolumnheadercluemsg(dv, sym("columnclue"));
  jdataview_setenabledeletekey(dv, 1);
  jdataview_setusesystemfont(dv, 0);
  jdataview_setscrollvisible(dv, 1, 0);
  jdataview_setautosizerightcolumn(dv, 1);
  addcolumn(dv, "order", "#", 35, 20, 100, true);
  addcolumn(dv, "object", str_tr("Object"), 50, 35, 500, false);
  addcolumn(dv, "message", str_tr("Message"), 250, 35, 2000, false);
}

// The rows go first, while the data view still exists, because qorviewer_clearrows has to make it
// drop its row pointers.
void viewer_free(t_qorviewer *v) {
  if (v->rows) {
    qorviewer_clearrows(v);
    object_free(v->rows);
    v->rows = nullptr;
  }
  if (v->dv) object_free(v->dv);
  v->dv = nullptr;
}

void setrgba(t_jrgba *c, double r, double g, double b) { *c = t_jrgba{r, g, b, 1.}; }

void *viewer_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  auto *v = (t_qorviewer *)object_alloc(s_viewer);
  if (!v) return nullptr;
  // Defaults come before the dictionary so that its attributes can override them, and the data
  // view comes after both.
  v->shade = 0.07;
  setrgba(&v->brgba, 1, 1, 1);
  setrgba(&v->frgba, 0.96, 0.96, 0.96);
  setrgba(&v->frgba2, 0.65, 0.67, 0.75);
  setrgba(&v->frgba3, 1, 0.75, 0.74);
  setrgba(&v->frgba4, 1, 0.87, 0.70);
  setrgba(&v->frgba5, 0.76, 0.87, 1);
  v->rowheight = qorviewer_rowheight(jqorwindow_fontname(), jqorwindow_fontsize());
  v->batchcount = 0;
  if (t_object *d = object_dictionaryarg(argc, argv)) attr_dictionary_process(v, (t_dictionary *)d);
  make_dataview(v);
  v->rows = linklist_new();
  return v;
}

}  // namespace

// ---- Rows ------------------------------------------------------------------------------

void postrow_initclass(void) {
  // Makes repeated calls harmless, which postrow_new relies on: it calls this for every row.
  if (s_postrow) return;
  // There is no constructor: rows are made by postrow_new, which allocates them directly.
  t_class *c = class_new("postrow", nullptr, QOR_METHOD(postrow_free), sizeof(t_postrow), nullptr, 0);
  class_addmethod(c, QOR_METHOD(postrow_notify), "notify", A_CANT, 0);
  class_register(sym("nobox"), c);
  s_postrow = c;
}

t_postrow *postrow_new(t_object *object, t_symbol *name, const char *text, t_qor_int kind) {
  postrow_initclass();
  auto *r = (t_postrow *)object_alloc(s_postrow);
  if (!r) return nullptr;
  // Kept without ownership, and the object may be freed while the row lives on. Go through
  // postrow_liveobject before using it.
  r->object = object;
  r->text = copy_text(text);
  r->kind = kind;
  // Patchers are listed under the shorter name, and a null name becomes the empty symbol, so the
  // name of a finished row is not null.
  r->name = name == sym("jpatcher") ? sym("patcher") : (name ? name : sym(""));
  r->order = s_rownumber.fetch_add(1);
  return r;
}

void postrow_append(t_postrow *r, const char *text) {
  if (!r) return;
  size_t old = r->text ? strlen(r->text) : 0, add = text ? strlen(text) : 0;
  // Room for both texts, the space between them and the terminator: "abc" and "de" need 3 + 1 + 2
  // + 1 = 7 bytes. If this fails, the row keeps its old text.
  auto *joined = (char *)sysmem_newptr((t_qor_size)(old + 1 + add + 1));
  if (!joined) return;
  if (old) memcpy(joined, r->text, old);
  joined[old] = ' ';
  if (add) memcpy(joined + old + 1, text, add);
  joined[old + 1 + add] = 0;
  // Freed only now, since the old text was the source of the copy above.
  sysmem_freeptr(r->text);
  r->text = joined;
}

// A row does not know its viewer, so the redraw goes to the current console's.
void postrow_invalidate(t_postrow *r) {
  t_qorviewer *v = viewer_or_console(nullptr);
  if (v && v->dv && r) jdataview_redrawrow(v->dv, r);
}

// The class's free method: the row's own text, and the console's open row.
void postrow_free(t_postrow *r) {
  // The console queue appends later text to its open row, so a pointer left here would make it
  // write to a freed row.
  if (t_jqorwindow *x = jqorwindow_current())
    if (x->openrow == r) x->openrow = nullptr;
  sysmem_freeptr(r->text);
  r->text = nullptr;
}

void postrow_reveal(t_postrow *r) {
  t_object *o = r ? postrow_liveobject(r) : nullptr;
  if (!o) return;
  t_string *s = string_new(r->text);
  object_show(1, &o, (t_object *)s);
  if (s) object_free(s);
}

// Asks the object system each time instead of storing the answer, because the object can go away
// between two calls.
t_object *postrow_liveobject(t_postrow *r) {
  return r && qor_object::is_object(r->object) ? r->object : nullptr;
}

// ---- Viewer --------------------------------------------------------------------------

void qorviewer_initclass(void) {
  if (s_viewer) return;
  t_class *c = class_new("qorviewer", QOR_METHOD(viewer_new), QOR_METHOD(viewer_free), sizeof(t_qorviewer), nullptr,
                         A_GIMME, 0);
  class_addattr(c, attr_offset_new("dv", sym("object"), 514, nullptr, nullptr, (t_qor_int)offsetof(t_qorviewer, dv)));
  class_addcolourattr(c, "brgba", offsetof(t_qorviewer, brgba));
  class_addcolourattr(c, "frgba", offsetof(t_qorviewer, frgba));
  class_addcolourattr(c, "frgba2", offsetof(t_qorviewer, frgba2));
  class_addcolourattr(c, "frgba3", offsetof(t_qorviewer, frgba3));
  class_addcolourattr(c, "frgba4", offsetof(t_qorviewer, frgba4));
  class_addcolourattr(c, "frgba5", offsetof(t_qorviewer, frgba5));
  class_addattr(c, attr_offset_new("rowheight", sym("float64"), 0, nullptr, nullptr,
                                   (t_qor_int)offsetof(t_qorviewer, rowheight)));
  class_addmethod(c, QOR_METHOD(getcelltext), "getcelltext", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(getcelltextlength), "getcelltextlength", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(getcellvalue), "getcellvalue", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(getcelltooltip), "getcelltooltip", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(getrowobject), "getrowobject", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(getrowcolor), "getrowcolor", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(doubleclick), "doubleclick", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(columnclue), "columnclue", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(cellclue), "cellclue", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(nothing), "getcellmenu", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(nothing), "selected", A_CANT, 0);
  c->c_flags |= 4;
  class_register(sym("nobox"), c);
  s_viewer = c;
}

t_qorviewer *qorviewer_new(void) {
  qorviewer_initclass();
  // The class takes its creation dictionary: an empty one.
  t_dictionary *d = dictionary_new();
  if (!d) return nullptr;
  t_atom a;
  atom_setobj(&a, d);
  auto *v = (t_qorviewer *)object_new_typed(sym("nobox"), sym("qorviewer"), 1, &a);
  // The dictionary can be released at once: viewer_new reads its attributes during creation and
  // does not keep it.
  object_free(d);
  return v;
}

namespace {

// The font the console's cells are drawn in (a character-height font).
juce::Font cell_font(t_symbol *fontname, double fontsize) {
  return CharacterHeightFont(juce::String::fromUTF8(fontname ? fontname->s_name : "Arial"), juce::Font::plain,
                             (float)fontsize)
      .getFont();
}

// The "object" column grows, up to its maximum, to show the names of new rows
// whole (a cell's text starts 4 pixels in; 4 more on its right).
void fit_object_column(t_qorviewer *v) {
  t_jcolumn *c = jdataview_getnamedcolumn(v->dv, sym("object"));
  if (!c) return;
  const juce::Font font = cell_font(jdataview_getfontname(v->dv), jdataview_getfontsize(v->dv));
  // Starting from the present width means the column never shrinks. A name measuring 61.2 pixels
  // asks for 62 + 8 = 70; a column already 90 wide stays at 90.
  t_qor_int want = jcolumn_getwidth(c);
  for (t_qor_int i = 0; i < v->batchcount; i++)
    if (t_symbol *name = v->batch[i]->name)
      want = juce::jmax(want, (t_qor_int)std::ceil(font.getStringWidthFloat(juce::String::fromUTF8(name->s_name))) + 8);
  want = juce::jmin(want, jcolumn_getmaxwidth(c));
  // Skips the call when nothing grew, so a width that is already enough is left alone.
  if (want > jcolumn_getwidth(c)) jcolumn_setwidth(c, want);
}

}  // namespace

// The line height of the font the cells are drawn in, times 1.33.
t_qor_int qorviewer_rowheight(t_symbol *fontname, double fontsize) {
  const double height = cell_font(fontname, fontsize).getHeight();
  // Rounds down twice: a height of 13.8 becomes 13, then 17.29 becomes 17.
  return (t_qor_int)((double)(t_qor_int)height * 1.33);
}

t_postrow *qorviewer_addrow(t_qorviewer *v, t_object *object, t_symbol *name, const char *text, t_qor_int kind) {
  v = viewer_or_console(v);
  t_postrow *r = postrow_new(object, name, text, kind);
  if (!r || !v) return r;
  linklist_append(v->rows, r);
  v->batch[v->batchcount++] = r;
  // Unforced, so it acts only when the batch has reached QORWINDOW_BATCH. Running it after every
  // append keeps the count from going past that size.
  qorviewer_flushrows(v, 0);
  return r;
}

// With force, a partly filled batch is sent too; the queue's drain does this at the end of a pass
// so that no line stays unseen. An empty batch returns at once.
void qorviewer_flushrows(t_qorviewer *v, t_qor_int force) {
  v = viewer_or_console(v);
  if (!v || !v->batchcount || (v->batchcount < QORWINDOW_BATCH && !force)) return;
  if (v->dv) {
    // Must run before the count is reset, as it measures the names still in the batch.
    fit_object_column(v);
    jdataview_addrows(v->dv, v->batchcount, (void **)v->batch);
    // Scrolls to the newest row of the batch.
    jdataview_showrow(v->dv, v->batch[v->batchcount - 1]);
  }
  v->batchcount = 0;
}

void qorviewer_appendtorow(t_qorviewer *v, t_postrow *r, const char *text) {
  v = viewer_or_console(v);
  // The row may still be waiting in the batch; the flush puts it in the data view first, so the
  // redraw below can find it.
  qorviewer_flushrows(v, 1);
  postrow_append(r, text);
  postrow_invalidate(r);
}

// The data view lets go of the rows before they are freed.
void qorviewer_clearrows(t_qorviewer *v) {
  if (!v || !v->rows) return;
  // Drops rows still waiting, or a later flush would hand freed rows to the data view.
  v->batchcount = 0;
  if (v->dv) jdataview_clear(v->dv);
  linklist_clear(v->rows);
}

void qorviewer_removeselectedrows(t_qorviewer *v, t_object *view, void **rows) {
  if (!v || !v->rows || !rows) return;
  // The array ends with a null. Rows leave the list first, then the data view, and are freed last,
  // so neither is left holding a freed row.
  for (void **r = rows; *r; r++) linklist_chuckobject(v->rows, *r);
  if (v->dv) jdataview_deleteselectedrowsforview(v->dv, view);
  for (void **r = rows; *r; r++) object_free(*r);
}

void **qorviewer_allrows(t_qorviewer *v) {
  t_qor_int n = v && v->rows ? linklist_getsize(v->rows) : 0;
  // One slot more than there are rows, all zeroed, so the array ends with a null even when some
  // are left out. With no rows it holds just that null. The caller releases it.
  auto **out = (void **)sysmem_newptrclear((t_qor_size)sizeof(void *) * (t_qor_size)(n + 1));
  if (!out || !n) return out;
  // The delete key takes rows out of the data view only: those are left out.
  struct Fill {
    void **at;
    t_jdataview *dv;
    static t_qor_int one(void *row, void *arg) {
      auto *f = (Fill *)arg;
      // Without a data view there is nothing to check against, so every row in the list is taken.
      if (!f->dv || jdataview_row2id(f->dv, row, nullptr) >= 0) *f->at++ = row;
      return 0;
    }
  } fill{out, v->dv};
  linklist_funall(v->rows, Fill::one, &fill);
  return out;
}
