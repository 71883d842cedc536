// The console's commands over the rows selected in the active console view,
// its "saveto" and its read-only "selectedboxes".
#include "toolwindows/jqorwindow_commands.h"

#include <string.h>

#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/filehandle.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/toolwindows_services.h"
#include "toolwindows/dataview_interface.h"
#include "toolwindows/jdataview_private.h"
#include "toolwindows/jqorwindow.h"
#include "toolwindows/jqorwindow_private.h"

namespace {

// Runs the console's editing, saving and inspecting commands on the rows selected in one view. A
// handler picks the view with active_view, asks the data view for that view's selected rows and
// works on the array through Rows. The enablers ask the same view, so whether a command is offered
// and what it acts on follow the same selection. "saveto" and "qorclearall" work on the whole
// console instead and need no selection. jqorwindow_addcommands ties handlers, enablers, methods
// and the attribute to the class.
t_symbol *sym(const char *s) { return gensym(s); }

t_jdataview *dataview(t_jqorwindow *x) { return x && x->viewer ? x->viewer->dv : nullptr; }

// The console view the application's active window targets, else the
// console window's view, else the data view's first view.
t_object *active_view(t_jqorwindow *x) {
  t_qor *q = qor_receiver();
  t_object *window = q ? q->activewindow : nullptr;
  auto *target = window ? (t_object *)object_attr_getobj(window, sym("commandtarget")) : nullptr;
  // A command target counts only when this console owns it; with another kind of target in front,
  // the search goes on to the console window's own view.
  if (target && object_attr_getobj(target, sym("owner")) == x) return target;
  if (t_object *w = jqorwindow_windowview()) return w;
  DataViewInterface *first = dataview(x) ? jdataview_firstview(dataview(x)) : nullptr;
  return first ? first->getPatcherView() : nullptr;
}

// Owns the null-terminated array of row pointers but not the rows: the destructor frees the array
// alone. Pass it by reference, since a copy would free the same array twice.
struct Rows {
  void **rows = nullptr;
  ~Rows() { sysmem_freeptr(rows); }
  t_qor_int count() const {
    t_qor_int n = 0;
    while (rows && rows[n]) n++;
    return n;
  }
  t_postrow *first() const { return rows && rows[0] ? (t_postrow *)rows[0] : nullptr; }
};

// Expects an empty Rows, because an array already held would be overwritten without being freed.
// With no data view or no view the result is null, which count() reads as 0.
void selected(t_jqorwindow *x, Rows &out) {
  t_jdataview *dv = dataview(x);
  t_object *view = active_view(x);
  out.rows = dv && view ? jdataview_getselectedrowsforview(dv, view) : nullptr;
}

t_qor_int selected_count(t_jqorwindow *x) {
  t_jdataview *dv = dataview(x);
  t_object *view = active_view(x);
  return dv && view ? jdataview_selectedrowcountforview(dv, view) : 0;
}

// Answers 1 even when the command found nothing to act on, so an empty selection still counts as
// handled.
t_qor_err handled(t_atom *rv) {
  if (rv) atom_setlong(rv, 1);
  return QOR_ERR_NONE;
}

// The text of rows: visible columns joined by ": ", each row ended by a
// carriage return; null when there is none.
char *rows_text(t_jqorwindow *x, void **rows) {
  char *text = nullptr;
  if (dataview(x) && rows) jdataview_gettextinrows(dataview(x), rows, ": ", &text);
  return text;
}

void copy_selected(t_jqorwindow *x) {
  Rows r;
  selected(x, r);
  char *text = rows_text(x, r.rows);
  if (!text) return;
  if (auto *clip = (t_object *)object_new_typed(sym("nobox"), sym("clipboard"), 0, nullptr)) {
    // The length is strlen's, without the terminator. The numbers are widened to pointer size
    // because object_method takes untyped arguments.
    object_method(clip, sym("setdata"), (void *)(intptr_t)strlen(text), (void *)(intptr_t)1, text);
    object_free(clip);
  }
  sysmem_freeptr(text);
}

// Through the view's selection, which goes with the rows.
void clear_selected(t_jqorwindow *x) {
  Rows r;
  selected(x, r);
  // The call frees the rows, so the pointers left in r.rows must not be followed afterwards; the
  // destructor then frees only the array.
  if (r.count()) qorviewer_removeselectedrows(x->viewer, active_view(x), r.rows);
}

t_qor_err cmd_copy(t_jqorwindow *x, t_symbol *, long, t_atom *, t_atom *rv) {
  copy_selected(x);
  return handled(rv);
}

t_qor_err cmd_cut(t_jqorwindow *x, t_symbol *, long, t_atom *, t_atom *rv) {
  // Copying has to come first: clearing frees the rows whose text goes to the clipboard.
  copy_selected(x);
  clear_selected(x);
  return handled(rv);
}

t_qor_err cmd_clr(t_jqorwindow *x, t_symbol *, long, t_atom *, t_atom *rv) {
  clear_selected(x);
  return handled(rv);
}

t_qor_err cmd_selectall(t_jqorwindow *x, t_symbol *, long, t_atom *, t_atom *rv) {
  if (t_object *view = active_view(x))
    if (dataview(x)) jdataview_selectallforview(dataview(x), view);
  return handled(rv);
}

t_qor_err cmd_qorclearall(t_jqorwindow *x, t_symbol *, long, t_atom *, t_atom *rv) {
  qorviewer_clearrows(x->viewer);
  return handled(rv);
}

t_qor_err cmd_sortbytime(t_jqorwindow *x, t_symbol *, long, t_atom *, t_atom *rv) {
  if (t_jdataview *dv = dataview(x)) {
    // Sorts on the "order" column, then redraws each row. The array from jdataview_getallrows is
    // released here, the rows themselves stay.
    jdataview_sort(dv, sym("order"), 1);
    void **all = jdataview_getallrows(dv);
    for (void **r = all; r && *r; r++) jdataview_redrawrow(dv, *r);
    sysmem_freeptr(all);
  }
  return handled(rv);
}

void send_window(t_jqorwindow *x, const char *what) {
  t_object *view = x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr;
  t_object *wind = object_method_answer(view, sym("getwind"));
  if (wind) object_method(wind, sym(what));
}

t_qor_err cmd_windsave(t_jqorwindow *x, t_symbol *, long, t_atom *, t_atom *rv) {
  send_window(x, "save");
  return handled(rv);
}

t_qor_err cmd_windsaveas(t_jqorwindow *x, t_symbol *, long, t_atom *, t_atom *rv) {
  send_window(x, "saveas");
  return handled(rv);
}

// The pointer may belong to an object that is gone, so callers may compare it with null but not
// follow it. Two selected rows give null, even when both name an object.
t_object *single_row_object(t_jqorwindow *x) {
  Rows r;
  selected(x, r);
  return r.count() == 1 ? r.first()->object : nullptr;
}

t_qor_err cmd_reveal(t_jqorwindow *x, t_symbol *, long, t_atom *, t_atom *rv) {
  Rows r;
  selected(x, r);
  postrow_reveal(r.first());
  return handled(rv);
}

t_qor_err cmd_dialog(t_jqorwindow *x, t_symbol *, long, t_atom *, t_atom *rv) {
  Rows r;
  selected(x, r);
  if (t_postrow *row = r.first())
    if (t_object *o = postrow_liveobject(row)) object_inspect(1, &o);
  return handled(rv);
}

t_qor_int enable_always(t_jqorwindow *, t_symbol *) { return 1; }
t_qor_int enable_selection(t_jqorwindow *x, t_symbol *) { return selected_count(x) > 0; }
t_qor_int enable_one_with_object(t_jqorwindow *x, t_symbol *) { return single_row_object(x) != nullptr; }

// Claims whatever command is asked about and passes on the answer of object_commandenabled, as an
// integer carried in the pointer.
void *updatecommand(t_jqorwindow *x, t_symbol *command, t_qor_int *handledflag) {
  if (handledflag) *handledflag = 1;
  return (void *)(intptr_t)object_commandenabled(&x->ob, command);
}

// "saveto": all rows as text; nothing written when there is no text.
void saveto(t_jqorwindow *x, t_symbol *name, t_qor_int path) {
  if (!name) return;
  void **all = qorviewer_allrows(x->viewer);
  char *text = rows_text(x, all);
  // The joined text is a separate block, so the row array can go before the file is opened.
  sysmem_freeptr(all);
  if (!text) return;
  t_filehandle fh = nullptr;
  if (path_createsysfile(name->s_name, (short)path, 0x54455854, &fh) || !fh) {
    error("qorwindow: cannot create %s", name->s_name);
    sysmem_freeptr(text);
    return;
  }
  t_qor_size length = (t_qor_size)strlen(text);
  // count goes in as the bytes wanted and is compared with length afterwards, so a short write
  // that reports no error is still caught.
  t_qor_size count = length;
  t_qor_err err = sysfile_write(fh, &count, text);
  // Cuts off what a longer earlier file would leave behind: 120 bytes written over a 500-byte file
  // must end at 120.
  if (!err && count == length) err = sysfile_seteof(fh, length);
  // A failing close counts as a write failure too, but does not replace an earlier error.
  if (sysfile_close(fh) && !err) err = QOR_ERR_GENERIC;
  if (err || count != length) error("qorwindow: cannot write %s", name->s_name);
  sysmem_freeptr(text);
}

// The box of the first selected row's posting object.
t_qor_err get_selectedboxes(t_jqorwindow *x, t_object *, t_qor_int *ac, t_atom **av) {
  Rows r;
  selected(x, r);
  t_object *o = r.first() ? postrow_liveobject(r.first()) : nullptr;
  t_object *box = nullptr;
  // A dead object or one without a box gives an error before any atom is asked for, so ac and av
  // stay untouched.
  if (!o || object_obex_lookup(o, sym("#B"), &box) || !box) return QOR_ERR_GENERIC;
  char allocated = 0;
  if (atom_alloc(ac, av, &allocated)) return QOR_ERR_OUT_OF_MEM;
  atom_setobj(*av, box);
  *ac = 1;
  return QOR_ERR_NONE;
}

// Turns handlers and enablers of different signatures into the one method type the table below can
// hold.
template <typename F>
method M(F f) {
  return QOR_METHOD(f);
}

}  // namespace

void jqorwindow_addcommands(t_class *c) {
  // Each handler is paired with its enabler: cut, copy and clr need at least one selected row,
  // reveal and dialog exactly one row with an object, and the rest are always on.
  struct Command {
    const char *name;
    method cmd;
    method enabler;
  } commands[] = {
      {"cut", M(cmd_cut), M(enable_selection)},
      {"copy", M(cmd_copy), M(enable_selection)},
      {"clr", M(cmd_clr), M(enable_selection)},
      {"selectall", M(cmd_selectall), M(enable_always)},
      {"windsaveas", M(cmd_windsaveas), M(enable_always)},
      {"windsave", M(cmd_windsave), M(enable_always)},
      {"sortbytime", M(cmd_sortbytime), M(enable_always)},
      {"reveal", M(cmd_reveal), M(enable_one_with_object)},
      {"dialog", M(cmd_dialog), M(enable_one_with_object)},
      {"qorclearall", M(cmd_qorclearall), M(enable_always)},
  };
  for (const Command &k : commands) class_addcommand(c, k.cmd, k.enabler, nullptr, k.name);
  class_addmethod(c, M(updatecommand), "updatecommand", A_CANT, 0);
  class_addmethod(c, M(saveto), "saveto", A_SYM, A_INT, 0);
  class_addattr(c, attribute_new("selectedboxes", sym("object"), QOR_ATTR_NOSET | QOR_ATTR_NOUSERSET,
                                 M(get_selectedboxes), nullptr));
}

void post_getpos(short *x, short *y) {
  if (x) *x = 0;
  if (y) *y = 0;
}
