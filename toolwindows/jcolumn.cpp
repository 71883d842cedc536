// Columns: ids from one process-wide counter, setters that tell the owning
// data view's views of a change, and silent ones the views read later.
#include "toolwindows/jcolumn_private.h"

#include <atomic>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "toolwindows/jdataview_private.h"

namespace {

// Builds column records with their defaults and changes them through two groups of setters. One
// group goes through set_notifying, which stores a value only if it differs and then tells the
// owning data view which column changed and how. The other group writes the field and stays quiet.
// A column starts notifying once jcolumn_setdataview has given it an owner, so changes made before
// that are stored unannounced. The notifying setters ignore a null column, while the silent ones
// and the getters need a real one.
t_class *s_jcolumn_class = nullptr;
// fetch_add hands out the value before the increment, so the first column gets id 1, and columns
// made on different threads still get different ids.
std::atomic<t_qor_int> s_next_id{1};

// The column goes along as the last argument, so a receiver can tell which one changed and read
// its new state from it.
void tell_views(t_jcolumn *c, const char *msg) {
  if (c->dataview) jdataview_notify((t_jdataview *)c->dataview, gensym(msg), c);
}

// The field is written before the message goes out, so a view that reads the column while handling
// it sees the new value. Symbols are compared by pointer, not by text.
template <class T>
void set_notifying(t_jcolumn *c, T &field, T value, const char *msg) {
  if (!c || field == value) return;
  field = value;
  tell_views(c, msg);
}

}  // namespace

void jcolumn_initclass(void) {
  if (s_jcolumn_class) return;
  s_jcolumn_class = class_new("jcolumn", QOR_METHOD(jcolumn_new), nullptr, sizeof(t_jcolumn), nullptr, 0);
  class_register(gensym("nobox"), s_jcolumn_class);
}

// Registers the class on first use, so no earlier call to jcolumn_initclass is needed. Fields not
// set below stay as object_alloc left them.
t_jcolumn *jcolumn_new(void) {
  if (!s_jcolumn_class) jcolumn_initclass();
  t_jcolumn *c = (t_jcolumn *)object_alloc(s_jcolumn_class);
  if (!c) return nullptr;
  c->name = gensym("");
  c->id = s_next_id.fetch_add(1);
  c->width = 50;
  c->maxwidth = 100;
  c->minwidth = 50;
  c->label = gensym("");
  c->sortable = 1;
  c->sortdirection = 1;
  c->draggable = 1;
  return c;
}

void jcolumn_setwidth(t_jcolumn *c, t_qor_int w) { set_notifying(c, c->width, w, "columnwidthchanged"); }
// Both limits share one message, so a receiver has to read both to learn which moved. No width
// setter clamps: a width of 500 is stored even with a maximum of 100.
void jcolumn_setminwidth(t_jcolumn *c, t_qor_int w) { set_notifying(c, c->minwidth, w, "columnminmaxchanged"); }
void jcolumn_setmaxwidth(t_jcolumn *c, t_qor_int w) { set_notifying(c, c->maxwidth, w, "columnminmaxchanged"); }
void jcolumn_setlabel(t_jcolumn *c, t_symbol *s) { set_notifying(c, c->label, s, "columnnamechanged"); }
// The cast gives the value the field's type, which the template needs to deduce a single T. The
// comparison is on the stored number, so 2 over a stored 1 counts as a change.
void jcolumn_setsortable(t_jcolumn *c, t_qor_int on) { set_notifying(c, c->sortable, (char)on, "sortablechanged"); }
void jcolumn_sethideable(t_jcolumn *c, t_qor_int on) { set_notifying(c, c->hideable, (char)on, "hideablechanged"); }
void jcolumn_setdraggable(t_jcolumn *c, t_qor_int on) {
  set_notifying(c, c->draggable, (char)on, "draggablechanged");
}

// The field holds the opposite of the argument, so equal values mean there is work to do: with
// hidden at 1, visible 1 passes the test and clears it; with hidden at 0, visible 1 returns early.
void jcolumn_setvisible(t_jcolumn *c, t_qor_int visible) {
  if (!c || (visible != 0 && visible != 1) || visible != c->hidden) return;
  c->hidden = visible ? 0 : 1;
  tell_views(c, "visibilitychanged");
}

void jcolumn_update(t_jcolumn *c, t_symbol *msg) {
  if (c && c->dataview && msg) jdataview_notify((t_jdataview *)c->dataview, msg, c);
}

void jcolumn_setname(t_jcolumn *c, t_symbol *s) { c->name = s; }
void jcolumn_setdataview(t_jcolumn *c, t_object *dv) { c->dataview = dv; }
void jcolumn_setinsertbefore(t_jcolumn *c, t_symbol *s) { c->insertbefore = s; }
void jcolumn_setnumeric(t_jcolumn *c, t_qor_int on) { c->numeric = (char)on; }
void jcolumn_setcasesensitive(t_jcolumn *c, t_qor_int on) { c->casesensitive = (char)on; }
void jcolumn_setinitiallysorted(t_jcolumn *c, t_qor_int on) { c->initiallysorted = on; }
void jcolumn_setoverridesort(t_jcolumn *c, t_qor_int on) { c->overridesort = (char)on; }
void jcolumn_setcustomsort(t_jcolumn *c, t_symbol *s) { c->customsort = s; }
void jcolumn_setcustompaint(t_jcolumn *c, t_symbol *s) { c->custompaint = s; }
void jcolumn_setrowcomponentmsg(t_jcolumn *c, t_symbol *s) { c->rowcomponentmsg = s; }
void jcolumn_setcellcluemsg(t_jcolumn *c, t_symbol *s) { c->cellcluemsg = s; }
void jcolumn_setcelltextcolormsg(t_jcolumn *c, t_symbol *s) { c->celltextcolormsg = s; }
void jcolumn_setcelltextstylemsg(t_jcolumn *c, t_symbol *s) { c->celltextstylemsg = s; }

// Replaces all three messages together, so passing null for one drops what was there.
void jcolumn_setvaluemsg(t_jcolumn *c, t_symbol *value, t_symbol *begin, t_symbol *end) {
  c->valuemsg = value;
  c->beginchangemsg = begin;
  c->endchangemsg = end;
}

void jcolumn_setcustommenu(t_jcolumn *c, t_symbol *setmsg, t_symbol *resultmsg) {
  c->custommenu_set = setmsg;
  c->custommenu_result = resultmsg;
}

// Message, component and numeric flag move together, so null undoes all three. The begin and end
// change messages are left alone.
void jcolumn_setcheckbox(t_jcolumn *c, t_symbol *msg) {
  c->valuemsg = msg;
  c->component = msg ? QOR_CELL_CHECKBOX : QOR_CELL_NONE;
  c->numeric = msg ? 1 : 0;
}

void jcolumn_setreference(t_jcolumn *c, void *r) { c->reference = r; }
void jcolumn_setindentspacing(t_jcolumn *c, double s) { c->indentspacing = s; }
// Any nonzero value is stored as 1.
void jcolumn_setsortdirection(t_jcolumn *c, t_qor_int forward) { c->sortdirection = forward ? 1 : 0; }
// A later jcolumn_setvisible with 1 finds the column already shown and sends nothing either.
void jcolumn_unhide_silently(t_jcolumn *c) { c->hidden = 0; }

t_qor_int jcolumn_getid(t_jcolumn *c) { return c->id; }
t_symbol *jcolumn_getname(t_jcolumn *c) { return c->name; }
t_object *jcolumn_getdataview(t_jcolumn *c) { return c->dataview; }
t_symbol *jcolumn_getlabel(t_jcolumn *c) { return c->label; }
t_qor_int jcolumn_getwidth(t_jcolumn *c) { return c->width; }
t_qor_int jcolumn_getminwidth(t_jcolumn *c) { return c->minwidth; }
t_qor_int jcolumn_getmaxwidth(t_jcolumn *c) { return c->maxwidth; }
t_qor_int jcolumn_getautosize(t_jcolumn *c) { return c->autosize; }
t_symbol *jcolumn_getinsertbefore(t_jcolumn *c) { return c->insertbefore; }
t_qor_int jcolumn_getnumeric(t_jcolumn *c) { return c->numeric; }
t_qor_int jcolumn_getcasesensitive(t_jcolumn *c) { return c->casesensitive; }
t_qor_int jcolumn_getsortable(t_jcolumn *c) { return c->sortable; }
t_qor_int jcolumn_getinitiallysorted(t_jcolumn *c) { return c->initiallysorted; }
t_qor_int jcolumn_getoverridesort(t_jcolumn *c) { return c->overridesort; }
t_qor_int jcolumn_getsortdirection(t_jcolumn *c) { return c->sortdirection; }
t_symbol *jcolumn_getcustomsort(t_jcolumn *c) { return c->customsort; }
t_symbol *jcolumn_getcustompaint(t_jcolumn *c) { return c->custompaint; }
t_symbol *jcolumn_getcustommenu_setmsg(t_jcolumn *c) { return c->custommenu_set; }
t_symbol *jcolumn_getcustommenu_resultmsg(t_jcolumn *c) { return c->custommenu_result; }
t_qor_int jcolumn_gethideable(t_jcolumn *c) { return c->hideable; }
t_qor_int jcolumn_getdraggable(t_jcolumn *c) { return c->draggable; }
t_qor_int jcolumn_getcomponent(t_jcolumn *c) { return c->component; }
t_symbol *jcolumn_getrowcomponentmsg(t_jcolumn *c) { return c->rowcomponentmsg; }
t_symbol *jcolumn_getvaluemsg(t_jcolumn *c) { return c->valuemsg; }
t_symbol *jcolumn_getbeginchangemsg(t_jcolumn *c) { return c->beginchangemsg; }
t_symbol *jcolumn_getendchangemsg(t_jcolumn *c) { return c->endchangemsg; }
void *jcolumn_getreference(t_jcolumn *c) { return c->reference; }
double jcolumn_getindentspacing(t_jcolumn *c) { return c->indentspacing; }
t_symbol *jcolumn_getcellcluemsg(t_jcolumn *c) { return c->cellcluemsg; }
t_symbol *jcolumn_getcelltextcolormsg(t_jcolumn *c) { return c->celltextcolormsg; }
t_symbol *jcolumn_getcelltextstylemsg(t_jcolumn *c) { return c->celltextstylemsg; }
t_qor_int jcolumn_getvisible(t_jcolumn *c) { return c->hidden ? 0 : 1; }
