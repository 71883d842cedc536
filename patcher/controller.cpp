#include "patcher/controller.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/msgstack.h"
#include "core/runtime/console.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_connect.h"
#include "patcher/patcher_dependencies.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/patcher_read.h"
#include "patcher/patcher_write.h"
#include "toolwindows/clipboard.h"
#include "ui/jmenu.h"

namespace {

t_class *s_controller_class = nullptr;

t_jpatcher *patcher_of(t_jpatchercontroller *x) { return x ? (t_jpatcher *)x->c_patcher : nullptr; }

t_jpatchercontroller *controller_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (t_jpatchercontroller *)object_alloc(s_controller_class);
  if (!x) return nullptr;
  x->c_patcher = argc > 0 && argv[0].a_type == A_OBJ ? argv[0].a_w.w_obj : nullptr;
  x->c_undo = jundo_new(&x->c_ob);
  x->c_transactions = linklist_new();
  x->c_pendingbox = nullptr;
  x->c_pendingtext = nullptr;
  x->c_view = nullptr;
  x->c_cascade = {0, 0};
  x->c_offsetdisabled = 0;
  x->c_autoeditnextbox = 0;
  x->c_keepnewobjects = 0;
  x->c_protoname = nullptr;
  x->c_position = {0, 0};
  return x;
}

void free_pending(t_jpatchercontroller *x) {
  if (x->c_pendingbox) object_free(x->c_pendingbox);
  if (x->c_pendingtext) object_free(x->c_pendingtext);
  x->c_pendingbox = x->c_pendingtext = nullptr;
}

void controller_free(t_jpatchercontroller *x) {
  if (x->c_transactions) object_free(x->c_transactions);
  if (x->c_undo) jundo_free(x->c_undo);
  free_pending(x);
}

t_qor_err push_command(t_jundo_commandgroup *group, t_symbol *message, std::vector<t_atom> &atoms) {
  t_jundo_command *c = jundo_command_new(nullptr, message, (t_atom_long)atoms.size(), atoms.data());
  if (!c) return QOR_ERR_GENERIC;
  return jundo_commandgroup_push(group, (t_object *)c);
}

t_atom moniker_atom(t_jpatchercontroller *x, t_object *o) {
  t_atom a;
  atom_setobj(&a, jpatcher_monikerforobject(x->c_patcher, o));
  return a;
}

t_object *find(t_jpatchercontroller *x, t_atom *a) { return jpatcher_boxfromatom(x->c_patcher, a); }

t_symbol *id_or_empty(t_object *box) { return box ? jbox_get_id(box) : gensym(""); }

}  // namespace

// ---- Transactions ------------------------------------------------------------

t_qor_err jpatchercontroller_begintransaction(t_jpatchercontroller *x, const char *name) {
  if (!x) return QOR_ERR_GENERIC;
  const bool was_open = linklist_getsize(x->c_transactions) > 0;
  t_jundo_commandgroup *g = jundo_commandgroup_new(name ? name : "");
  if (!g) return QOR_ERR_GENERIC;
  linklist_insertindex(x->c_transactions, g, 0);
  if (!was_open) jpatcher_notifybegintransaction(patcher_of(x), x->c_view);
  return QOR_ERR_NONE;
}

t_qor_err jpatchercontroller_begintransaction_localized(t_jpatchercontroller *x, t_symbol *key) {
  return jpatchercontroller_begintransaction(x, key && key->s_name ? key->s_name : "");
}

namespace {

const char *command_label(t_symbol *command) {
  t_jcommand *c = command ? jcommand_lookup(command) : nullptr;
  return c && c->label ? c->label->s_name : nullptr;
}

}  // namespace

t_qor_err jpatchercontroller_begintransaction_command(t_jpatchercontroller *x, t_symbol *command) {
  const char *label = command_label(command);
  return jpatchercontroller_begintransaction(x, label ? label : "");
}

t_qor_err jpatchercontroller_begintransaction_submenu_command(t_jpatchercontroller *x, t_symbol *menu,
                                                              t_symbol *command) {
  std::string name;
  if (t_jm *m = menu ? jmenu_lookup(menu) : nullptr)
    if (const char *title = jm_gettitle(m)) name = title;
  if (const char *label = command_label(command)) name += std::string(" ") + label;
  if (name.size() > 2047) name.resize(2047);
  return jpatchercontroller_begintransaction(x, name.c_str());
}

t_qor_err jpatchercontroller_endtransaction(t_jpatchercontroller *x) {
  t_jundo_commandgroup *g = jpatchercontroller_poptransaction(x);
  if (!g) return QOR_ERR_GENERIC;
  const bool outermost = linklist_getsize(x->c_transactions) == 0;
  if (jundo_commandgroup_getsize(g) == 0) {
    object_free(g);
    // The begin notice went out with the outermost transaction: always pair it.
    if (outermost) jpatcher_notifyendtransaction(patcher_of(x), x->c_view);
    return QOR_ERR_NONE;
  }
  if (!outermost) return jundo_commandgroup_push(jpatchercontroller_toptransaction(x), (t_object *)g);
  const t_qor_err err = jundo_pushcommand(x->c_undo, jundo_getcurrentcontext(x->c_undo), g);
  jpatcher_updatedirty(patcher_of(x));
  jpatcher_notifyendtransaction(patcher_of(x), x->c_view);
  return err;
}

t_qor_err jpatchercontroller_canceltransaction(t_jpatchercontroller *x) {
  t_jundo_commandgroup *g = jpatchercontroller_poptransaction(x);
  if (!g) return QOR_ERR_GENERIC;
  // What the replay records lands in a scratch group, never in g while g runs.
  t_jundo_commandgroup *scratch = jundo_commandgroup_new("cancel");
  jpatchercontroller_pushtransaction(x, scratch);
  jundo_commandgroup_execute(g, &x->c_ob);
  jpatchercontroller_poptransaction(x);
  object_free(scratch);
  object_free(g);
  return QOR_ERR_NONE;
}

t_jundo_commandgroup *jpatchercontroller_toptransaction(t_jpatchercontroller *x) {
  if (!x || linklist_getsize(x->c_transactions) == 0) return nullptr;
  return (t_jundo_commandgroup *)linklist_getindex(x->c_transactions, 0);
}

t_atom_long jpatchercontroller_toptransactioncount(t_jpatchercontroller *x) {
  return jundo_commandgroup_getsize(jpatchercontroller_toptransaction(x));
}

void jpatchercontroller_pushtransaction(t_jpatchercontroller *x, t_jundo_commandgroup *group) {
  if (x && group) linklist_insertindex(x->c_transactions, group, 0);
}

t_jundo_commandgroup *jpatchercontroller_poptransaction(t_jpatchercontroller *x) {
  t_jundo_commandgroup *g = jpatchercontroller_toptransaction(x);
  if (g) linklist_chuckindex(x->c_transactions, 0);
  return g;
}

// ---- Undo ---------------------------------------------------------------------

t_qor_err jpatchercontroller_undo(t_jpatchercontroller *x) {
  if (!x) return QOR_ERR_GENERIC;
  const t_qor_err err = jundo_undo(x->c_undo);
  jpatcher_updatedirty(patcher_of(x));
  return err;
}

t_qor_err jpatchercontroller_redo(t_jpatchercontroller *x) {
  if (!x) return QOR_ERR_GENERIC;
  const t_qor_err err = jundo_redo(x->c_undo);
  jpatcher_updatedirty(patcher_of(x));
  return err;
}

t_atom_long jpatchercontroller_canundo(t_jpatchercontroller *x) { return x ? jundo_canundo(x->c_undo) : 0; }
t_atom_long jpatchercontroller_canredo(t_jpatchercontroller *x) { return x ? jundo_canredo(x->c_undo) : 0; }
const char *jpatchercontroller_topundoname(t_jpatchercontroller *x) {
  return x ? jundo_topname(x->c_undo, JUNDO_UNDOSTACK) : nullptr;
}
const char *jpatchercontroller_topredoname(t_jpatchercontroller *x) {
  return x ? jundo_topname(x->c_undo, JUNDO_REDOSTACK) : nullptr;
}
t_atom_long jpatchercontroller_topserialnumber(t_jpatchercontroller *x) {
  return x ? jundo_topserialnumber(x->c_undo, JUNDO_UNDOSTACK) : 0;
}

// ---- Settings -----------------------------------------------------------------

t_object *jpatchercontroller_setpatcherview(t_jpatchercontroller *x, t_object *view) {
  if (x) x->c_view = view;
  return view;
}
void jpatchercontroller_setautoeditnextbox(t_jpatchercontroller *x) {
  if (x) x->c_autoeditnextbox = 1;
}
void jpatchercontroller_setkeepnewobjects(t_jpatchercontroller *x, t_atom_long flag) {
  if (x) x->c_keepnewobjects = flag;
}
void jpatchercontroller_setprotoname(t_jpatchercontroller *x, t_symbol *name) {
  if (x) x->c_protoname = name;
}
void jpatchercontroller_setposition(t_jpatchercontroller *x, double px, double py) {
  if (x) x->c_position = {px, py};
}
t_atom_long jpatchercontroller_disableoffset(t_jpatchercontroller *x, t_atom_long flag) {
  if (!x) return 0;
  const t_atom_long old = x->c_offsetdisabled;
  x->c_offsetdisabled = flag;
  return old;
}

// ---- Objects ------------------------------------------------------------------

t_object *jpatchercontroller_boxfromatom(t_jpatchercontroller *x, t_atom *a) {
  return x ? jpatcher_boxfromatom(x->c_patcher, a) : nullptr;
}
t_dictionary *jpatchercontroller_monikerforobject(t_jpatchercontroller *x, t_object *o) {
  return x ? jpatcher_monikerforobject(x->c_patcher, o) : nullptr;
}
t_object *jpatchercontroller_objectformoniker(t_jpatchercontroller *x, t_dictionary *m) {
  return x ? jpatcher_objectformoniker(x->c_patcher, m) : nullptr;
}

// ---- Recorders ----------------------------------------------------------------

t_qor_err jpatchercontroller_saveattr(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_atom_long n,
                                      t_atom *objects, t_symbol *attribute) {
  if (!x || !group || !attribute || (n && !objects)) return QOR_ERR_GENERIC;
  for (t_atom_long i = 0; i < n; i++) {
    t_object *o = find(x, &objects[i]);
    if (!o) continue;
    t_atom_long k = 0;
    t_atom *values = nullptr;
    object_attr_getvalueof(o, attribute, &k, &values);
    std::vector<t_atom> atoms(2);
    atom_setsym(&atoms[0], attribute);
    atom_setlong(&atoms[1], k);
    for (t_atom_long j = 0; j < k; j++) atoms.push_back(values[j]);
    atoms.push_back(moniker_atom(x, o));
    if (values) sysmem_freeptr(values);
    push_command(group, gensym("setattr"), atoms);
  }
  return QOR_ERR_NONE;
}

t_qor_err jpatchercontroller_savepatcherattr(t_jpatchercontroller *x, t_jundo_commandgroup *group,
                                             t_symbol *attribute) {
  if (!x || !group || !attribute) return QOR_ERR_GENERIC;
  t_atom_long k = 0;
  t_atom *values = nullptr;
  object_attr_getvalueof(x->c_patcher, attribute, &k, &values);
  std::vector<t_atom> atoms(2);
  atom_setsym(&atoms[0], attribute);
  atom_setlong(&atoms[1], k);
  for (t_atom_long j = 0; j < k; j++) atoms.push_back(values[j]);
  if (values) sysmem_freeptr(values);
  return push_command(group, gensym("setpatcherattr"), atoms);
}

t_qor_err jpatchercontroller_savelines(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_atom_long n,
                                       t_atom *cords) {
  if (!x || !group || n <= 0 || !cords) return QOR_ERR_GENERIC;
  t_atom *dicts = nullptr;
  if (jpatcher_linestodictionaries(patcher_of(x), n, cords, &dicts) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  std::vector<t_atom> atoms(dicts, dicts + n);
  sysmem_freeptr(dicts);
  return push_command(group, gensym("newlines"), atoms);
}

namespace {

// Cords with at least one end among the boxes, as monikers.
std::vector<t_atom> cords_touching(t_jpatchercontroller *x, const std::vector<t_object *> &boxes) {
  std::vector<t_atom> out;
  for (t_object *l = jpatcher_get_firstline(x->c_patcher); l; l = jpatchline_get_nextline(l)) {
    for (t_object *b : boxes)
      if (jpatchline_get_box1(l) == b || jpatchline_get_box2(l) == b) {
        out.push_back(moniker_atom(x, l));
        break;
      }
  }
  return out;
}

std::vector<t_object *> found_boxes(t_jpatchercontroller *x, t_atom_long n, t_atom *atoms) {
  std::vector<t_object *> out;
  for (t_atom_long i = 0; atoms && i < n; i++)
    if (t_object *b = find(x, &atoms[i])) out.push_back(b);
  return out;
}

}  // namespace

t_qor_err jpatchercontroller_saveboxes(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_atom_long n,
                                       t_atom *boxes) {
  if (!x || !group || !boxes) return QOR_ERR_GENERIC;
  const std::vector<t_object *> listed = found_boxes(x, n, boxes);
  std::vector<t_atom> atoms(1);
  atom_setlong(&atoms[0], 17);
  // The box list runs from back to front.
  for (t_object *b = jpatcher_get_lastobject(x->c_patcher); b; b = jbox_get_prevobject(b)) {
    bool wanted = false;
    for (t_object *l : listed) wanted |= l == b;
    if (!wanted) continue;
    t_dictionary *inner = dictionary_new();
    jbox_appendtodictionary((t_jbox *)b, inner);
    if (t_object *front = jbox_get_nextobject(b))
      dictionary_appendsym(inner, gensym("orderbefore"), jbox_get_id(front));
    else
      dictionary_appendlong(inner, gensym("orderfront"), 1);
    t_dictionary *wrap = dictionary_new();
    dictionary_appenddictionary(wrap, gensym("box"), (t_object *)inner);
    t_atom a;
    atom_setobj(&a, wrap);
    atoms.push_back(a);
  }
  std::vector<t_atom> cords = cords_touching(x, listed);
  t_qor_err err = QOR_ERR_NONE;
  if (!cords.empty()) {
    err = jpatchercontroller_savelines(x, group, (t_atom_long)cords.size(), cords.data());
    for (t_atom &c : cords) object_free(atom_getobj(&c));
  }
  push_command(group, gensym("newobjects"), atoms);
  return err;
}

t_qor_err jpatchercontroller_savetext(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_object *box) {
  if (!x || !group || !box) return QOR_ERR_GENERIC;
  t_object *tf = jbox_get_textfield(box);
  if (!tf) return QOR_ERR_GENERIC;
  const char *text = (const char *)object_method(tf, gensym("getptr"));
  std::vector<t_atom> atoms(3);
  atoms[0] = moniker_atom(x, box);
  atom_setlong(&atoms[1], 0);
  atom_setobj(&atoms[2], string_new(text ? text : ""));
  return push_command(group, gensym("entertext"), atoms);
}

t_qor_err jpatchercontroller_savezorders(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_atom_long n,
                                         t_atom *boxes) {
  if (!x || !group) return QOR_ERR_GENERIC;
  std::vector<t_atom> atoms;
  for (t_object *b : found_boxes(x, n, boxes)) {
    t_atom a[2];
    atom_setsym(&a[0], jbox_get_id(b));
    atom_setsym(&a[1], id_or_empty(jbox_get_nextobject(b)));  // the box in front of it
    atoms.insert(atoms.end(), a, a + 2);
  }
  return push_command(group, gensym("setzorder"), atoms);
}

t_qor_err jpatchercontroller_dosaveboxrects(t_jpatchercontroller *x, t_jundo_commandgroup *group,
                                            t_symbol *rectname, t_atom_long n, t_atom *boxes) {
  if (!x || !group || !rectname) return QOR_ERR_GENERIC;
  for (t_object *b : found_boxes(x, n, boxes)) {
    t_rect r{};
    jbox_get_rect_for_sym(b, rectname, &r);
    std::vector<t_atom> atoms(7);
    atom_setsym(&atoms[0], rectname);
    atom_setlong(&atoms[1], 1);
    atoms[2] = moniker_atom(x, b);
    atom_setfloat(&atoms[3], r.x);
    atom_setfloat(&atoms[4], r.y);
    atom_setfloat(&atoms[5], r.width);
    atom_setfloat(&atoms[6], r.height);
    push_command(group, gensym("setboxrect"), atoms);
  }
  return QOR_ERR_NONE;
}

t_qor_err jpatchercontroller_saveboxrect(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_atom_long argc,
                                         t_atom *argv) {
  if (!x || !group || argc < 1 || !argv) return QOR_ERR_GENERIC;
  t_symbol *rectname = nullptr;
  if (argv[0].a_type == A_OBJ)
    rectname = gensym(patcherview_get_presentation((t_object *)atom_getobj(&argv[0])) ? "presentation_rect" : "patching_rect");
  else if (argv[0].a_type == A_SYM)
    rectname = argv[0].a_w.w_sym;
  else
    return QOR_ERR_GENERIC;
  return jpatchercontroller_dosaveboxrects(x, group, rectname, argc - 1, argv + 1);
}

t_qor_err jpatchercontroller_savebothboxrects(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_atom_long n,
                                              t_atom *boxes) {
  const t_qor_err err = jpatchercontroller_dosaveboxrects(x, group, gensym("patching_rect"), n, boxes);
  if (err) return err;
  return jpatchercontroller_dosaveboxrects(x, group, gensym("presentation_rect"), n, boxes);
}

t_qor_err jpatchercontroller_savedependencies(t_jpatchercontroller *x, t_jundo_commandgroup *group) {
  if (!x || !group) return QOR_ERR_GENERIC;
  t_dictionary *d = dictionary_new();
  jpatcher_savedependencies(patcher_of(x), d);
  std::vector<t_atom> atoms(1);
  atom_setobj(&atoms[0], d);
  t_jundo_command *c = jundo_command_new("Restore Dependencies", gensym("restoredependencies"), 1, atoms.data());
  return c ? jundo_commandgroup_push(group, (t_object *)c) : QOR_ERR_GENERIC;
}

t_qor_err jpatchercontroller_saveboxrects(t_jpatchercontroller *x, t_symbol *rectname, t_atom_long n,
                                          t_atom *boxes) {
  if (jpatchercontroller_begintransaction_localized(x, gensym("saveboxrects"))) return QOR_ERR_GENERIC;
  jpatchercontroller_dosaveboxrects(x, jpatchercontroller_toptransaction(x), rectname, n, boxes);
  return jpatchercontroller_endtransaction(x);
}

t_qor_err jpatchercontroller_savelinemidpoints(t_jpatchercontroller *x, t_atom_long n, t_atom *cords) {
  if (jpatchercontroller_begintransaction_localized(x, gensym("movelines"))) return QOR_ERR_GENERIC;
  jpatchercontroller_saveattr(x, jpatchercontroller_toptransaction(x), n, cords, gensym("midpoints"));
  return jpatchercontroller_endtransaction(x);
}

t_qor_err jpatchercontroller_beginentertext(t_jpatchercontroller *x, t_object *box) {
  if (!x || !box) return QOR_ERR_GENERIC;
  free_pending(x);
  t_atom a;
  atom_setobj(&a, box);
  x->c_pendingbox = jundo_commandgroup_new("savebox");
  jpatchercontroller_saveboxes(x, x->c_pendingbox, 1, &a);
  x->c_pendingtext = jundo_commandgroup_new("savetext");
  jpatchercontroller_savebothboxrects(x, x->c_pendingtext, 1, &a);
  return jpatchercontroller_savetext(x, x->c_pendingtext, box);
}

// ---- Others -------------------------------------------------------------------

t_qor_err jpatchercontroller_checkdebugstack(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes,
                                             const char *name) {
  if (!x) return QOR_ERR_GENERIC;
  for (t_object *b : found_boxes(x, n, boxes)) {
    t_object *o = jbox_get_object(b);
    if (o && msg_stack_contains_object(o)) {
      object_error(o, "%s: object in use by debugger", name ? name : "");
      return QOR_ERR_GENERIC;
    }
  }
  return QOR_ERR_NONE;
}

t_qor_err jpatchercontroller_connectobjects(t_jpatchercontroller *x, t_object *box1, t_atom_long outlet,
                                            t_object *box2, t_atom_long inlet) {
  if (!x) return QOR_ERR_GENERIC;
  jpatcher_connectobj(patcher_of(x), box1, outlet, box2, inlet, 0, 0, 0);
  return QOR_ERR_NONE;
}

// ---- Edits ---------------------------------------------------------------------

namespace {

t_symbol *sym_of(const t_atom &a) { return a.a_type == A_SYM ? a.a_w.w_sym : nullptr; }

t_qor_err setboxrect_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 7 || !argv) return QOR_ERR_GENERIC;
  t_symbol *rectname = sym_of(argv[0]);
  const bool record = atom_getlong(&argv[1]) != 0;
  t_object *box = find(x, &argv[2]);
  if (!rectname) return QOR_ERR_GENERIC;
  if (record) {
    const t_qor_err err = jpatchercontroller_begintransaction_localized(x, gensym("setboxrect"));
    if (!box || err) {
      if (!err) jpatchercontroller_endtransaction(x);
      return err;
    }
    jpatchercontroller_dosaveboxrects(x, jpatchercontroller_toptransaction(x), rectname, 1, &argv[2]);
  } else if (!box) {
    return QOR_ERR_GENERIC;
  }
  const t_rect r{atom_getfloat(&argv[3]), atom_getfloat(&argv[4]), atom_getfloat(&argv[5]),
                 atom_getfloat(&argv[6])};
  const t_qor_err err = jbox_set_rect_for_sym(box, rectname, &r);
  if (record) jpatchercontroller_endtransaction(x);
  return err;
}

t_qor_err setattr_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 3 || !argv) return QOR_ERR_GENERIC;
  t_symbol *attribute = sym_of(argv[0]);
  const t_atom_long k = atom_getlong(&argv[1]);
  if (!attribute || k < 0 || 2 + k >= argc) return QOR_ERR_GENERIC;
  t_atom *values = argv + 2;
  t_atom *objects = argv + 2 + k;
  const t_atom_long n = argc - 2 - k;
  jpatchercontroller_begintransaction(x, "setattr");
  jpatchercontroller_saveattr(x, jpatchercontroller_toptransaction(x), n, objects, attribute);
  for (t_atom_long i = 0; i < n; i++)
    if (t_object *o = find(x, &objects[i])) object_attr_setvalueof(o, attribute, k, values);
  jpatchercontroller_endtransaction(x);
  return QOR_ERR_NONE;
}

t_qor_err setpatcherattr_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 2 || !argv || !sym_of(argv[0])) return QOR_ERR_GENERIC;
  t_symbol *attribute = sym_of(argv[0]);
  t_atom_long k = atom_getlong(&argv[1]);
  if (k < 0 || k > argc - 2) k = argc - 2;
  jpatchercontroller_begintransaction_localized(x, gensym("patcherattrchange"));
  jpatchercontroller_savepatcherattr(x, jpatchercontroller_toptransaction(x), attribute);
  object_attr_setvalueof(x->c_patcher, attribute, k, argv + 2);
  jpatchercontroller_endtransaction(x);
  return QOR_ERR_NONE;
}

// Moves or sizes the rectangles of the boxes by (dx, dy).
void offset_rects(t_jpatchercontroller *x, t_symbol *rectname, double dx, double dy, bool size, long n,
                  t_atom *boxes) {
  for (t_object *b : found_boxes(x, n, boxes)) {
    t_rect r{};
    if (jbox_get_rect_for_sym(b, rectname, &r)) continue;
    if (size) {
      r.width += dx;
      r.height += dy;
    } else {
      r.x += dx;
      r.y += dy;
    }
    jbox_set_rect_for_sym(b, rectname, &r);
  }
}

t_qor_err offsetboxes(t_jpatchercontroller *x, const char *key, bool size, long argc, t_atom *argv) {
  if (!x || argc < 3 || !argv || !sym_of(argv[0])) return QOR_ERR_GENERIC;
  t_symbol *rectname = sym_of(argv[0]);
  // A drag keeps one transaction open: once it holds the starting rectangles
  // the later steps record nothing.
  const bool record = jpatchercontroller_toptransactioncount(x) == 0;
  jpatchercontroller_begintransaction_localized(x, gensym(key));
  if (record)
    jpatchercontroller_dosaveboxrects(x, jpatchercontroller_toptransaction(x), rectname, argc - 3, argv + 3);
  offset_rects(x, rectname, atom_getfloat(&argv[1]), atom_getfloat(&argv[2]), size, argc - 3, argv + 3);
  return jpatchercontroller_endtransaction(x);
}

t_qor_err moveboxes_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  return offsetboxes(x, "move", false, argc, argv);
}

t_qor_err sizeboxes_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  return offsetboxes(x, "size", true, argc, argv);
}

t_qor_err restoredependencies_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 1 || !atomisdictionary(argv)) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_localized(x, gensym("restoredependencies"));
  jpatchercontroller_savedependencies(x, jpatchercontroller_toptransaction(x));
  jpatcher_restoredependencies(patcher_of(x), (t_dictionary *)atom_getobj(argv));
  return jpatchercontroller_endtransaction(x);
}

// The flag commands: one long value set through the undoable setattr, inside
// a transaction named by the interface command.
t_qor_err setflag(t_jpatchercontroller *x, const char *command, const char *attribute, t_atom_long value,
                  long argc, t_atom *argv) {
  if (!x) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_command(x, gensym(command));
  t_atom v;
  atom_setlong(&v, value);
  const t_qor_err err = jpatchercontroller_setattr(x, argc, argv, gensym(attribute), 1, &v);
  jpatchercontroller_endtransaction(x);
  return err;
}

#define FLAG_WORKER(fn, command, attribute, value)                          \
  t_qor_err fn(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) { \
    return setflag(x, command, attribute, value, argc, argv);                \
  }
FLAG_WORKER(hide_imp, "hide", "hidden", 1)
FLAG_WORKER(show_imp, "show", "hidden", 0)
FLAG_WORKER(ignoreclick_imp, "ignoreclick", "ignoreclick", 1)
FLAG_WORKER(respondtoclick_imp, "respondtoclick", "ignoreclick", 0)
FLAG_WORKER(addtopresentation_imp, "addtopresentation", "presentation", 1)
FLAG_WORKER(removefrompresentation_imp, "removefrompresentation", "presentation", 0)
#undef FLAG_WORKER

// A move within the box's layer, recorded by the boxes' z-order.
t_qor_err zmove(t_jpatchercontroller *x, const char *command, const char *boxmessage, long argc, t_atom *argv) {
  if (!x) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_command(x, gensym(command));
  jpatchercontroller_savezorders(x, jpatchercontroller_toptransaction(x), argc, argv);
  for (t_object *b : found_boxes(x, argc, argv)) object_method(b, gensym(boxmessage));
  return jpatchercontroller_endtransaction(x);
}

t_qor_err bringtofront_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  return zmove(x, "bfront", "bringtofront", argc, argv);
}
t_qor_err sendtoback_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  return zmove(x, "back", "sendtoback", argc, argv);
}
t_qor_err bringforward_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  return zmove(x, "forward", "bringforward", argc, argv);
}
t_qor_err sendbackward_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  return zmove(x, "backward", "sendbackward", argc, argv);
}

// Pairs (box id, id of the box to stand directly in front of it, "" for none).
// Contradictory pairs never settle, so the passes are bounded.
t_qor_err setzorder_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc % 2 || (argc && !argv)) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_localized(x, gensym("changezorder"));
  t_jundo_commandgroup *saved = jundo_commandgroup_new("Set z-order");
  std::vector<t_atom> firsts;
  for (long i = 0; i < argc; i += 2) firsts.push_back(argv[i]);
  jpatchercontroller_savezorders(x, saved, (t_atom_long)firsts.size(), firsts.data());
  jundo_commandgroup_push(jpatchercontroller_toptransaction(x), (t_object *)saved);
  const long pairs = argc / 2;
  for (long pass = 0; pass <= pairs; pass++) {
    bool changed = false;
    for (long i = 0; i < argc; i += 2) {
      t_object *box = find(x, &argv[i]);
      if (!box) continue;
      t_object *front = find(x, &argv[i + 1]);
      if (jbox_get_nextobject(box) == front) continue;
      object_method(box, gensym("orderbefore"), front);
      changed = true;
    }
    if (!changed) break;
  }
  return jpatchercontroller_endtransaction(x);
}

// Cords made from their dictionaries ({"patchline": entry}); removing them is
// recorded by moniker.
t_qor_err newlines_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || (argc && !argv)) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_localized(x, gensym(argc == 1 ? "insertline" : "insertlines"));
  std::vector<t_atom> made;
  t_qor_err err = QOR_ERR_NONE;
  for (long i = 0; i < argc; i++) {
    t_atom rv;
    atom_setobj(&rv, nullptr);
    err = jpatcher_newpatchline(patcher_of(x), gensym("newpatchline"), 1, &argv[i], &rv);
    t_object *cord = rv.a_type == A_OBJ ? (t_object *)atom_getobj(&rv) : nullptr;
    if (cord && object_classname(cord) == gensym("jpatchline")) made.push_back(moniker_atom(x, cord));
  }
  if (!made.empty()) {
    if (x->c_view) {
      object_attr_setvalueof(x->c_view, gensym("selectedlines"), (t_atom_long)made.size(), made.data());
    }
    push_command(jpatchercontroller_toptransaction(x), gensym("removelines"), made);
  }
  jpatchercontroller_endtransaction(x);
  return err;
}

t_qor_err removelines_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || (argc && !argv)) return QOR_ERR_GENERIC;
  std::vector<t_atom> objects;
  for (long i = 0; i < argc; i++)
    if (argv[i].a_type == A_OBJ) objects.push_back(argv[i]);
  jpatchercontroller_begintransaction_localized(x, gensym(objects.size() == 1 ? "removeline" : "removelines"));
  std::vector<t_object *> cords;
  for (t_atom &a : objects)
    if (t_object *c = find(x, &a)) cords.push_back(c);
  if (!cords.empty()) {
    std::vector<t_atom> found(cords.size());
    for (size_t i = 0; i < cords.size(); i++) atom_setobj(&found[i], cords[i]);
    jpatchercontroller_savelines(x, jpatchercontroller_toptransaction(x), (t_atom_long)found.size(), found.data());
    for (t_object *c : cords) object_free(c);
  }
  return jpatchercontroller_endtransaction(x);
}

enum { NEWOBJ_BRINGTOFRONT = 1 };

// What every creation does with the boxes it made: brought to front (not
// while replaying), and their removal recorded into the group by moniker.
t_qor_err processnewobjects(t_jpatchercontroller *x, t_jundo_commandgroup *group, t_atom_long flags) {
  const bool replaying = jundo_insideundo(x->c_undo) || jundo_insideredo(x->c_undo);
  t_atom_long n = 0;
  t_atom *made = nullptr;
  if (jpatcher_getnewobjects(x->c_patcher, &n, &made) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
  std::vector<t_object *> boxes;
  for (t_atom_long i = 0; i < n; i++)
    if (made[i].a_type == A_OBJ && made[i].a_w.w_obj) boxes.push_back(made[i].a_w.w_obj);
  if (made) sysmem_freeptr(made);
  if (!replaying && (flags & NEWOBJ_BRINGTOFRONT))
    for (t_object *b : boxes) object_method(b, gensym("bringtofront"));
  if (!group) return QOR_ERR_GENERIC;
  std::vector<t_atom> monikers;
  for (t_object *b : boxes) monikers.push_back(moniker_atom(x, b));
  t_qor_err err = push_command(group, gensym("removeobjects"), monikers);
  x->c_autoeditnextbox = 0;
  return err;
}

t_qor_err newobjects_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 1 || !argv) return QOR_ERR_GENERIC;
  const t_atom_long flags = atom_getlong(&argv[0]);
  jpatchercontroller_begintransaction_localized(x, gensym(argc <= 2 ? "insertobject" : "insertobjects"));
  jpatcher_beginlognewobjects(x->c_patcher);
  for (long i = 1; i < argc; i++) {
    if (!atomisdictionary(&argv[i])) continue;
    t_object *entry = nullptr;
    if (dictionary_getdictionary((t_dictionary *)atom_getobj(&argv[i]), gensym("box"), &entry) != QOR_ERR_NONE)
      continue;
    t_atom a, rv;
    atom_setobj(&a, argv[i].a_w.w_obj);
    atom_setobj(&rv, nullptr);
    jpatcher_newobject(patcher_of(x), gensym("newobject"), 1, &a, &rv);
  }
  processnewobjects(x, jpatchercontroller_toptransaction(x), flags);
  if (!x->c_keepnewobjects) jpatcher_endlognewobjects(x->c_patcher);
  return jpatchercontroller_endtransaction(x);
}

t_qor_err removeobjects_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || (argc && !argv)) return QOR_ERR_GENERIC;
  const char *key = argc < 2 ? "removeobject" : "removeobjects";
  if (jpatchercontroller_checkdebugstack(x, argc, argv, key)) return QOR_ERR_GENERIC;
  const std::vector<t_object *> boxes = found_boxes(x, argc, argv);
  jpatchercontroller_begintransaction_localized(x, gensym(key));
  std::vector<t_atom> found(boxes.size());
  for (size_t i = 0; i < boxes.size(); i++) atom_setobj(&found[i], boxes[i]);
  t_qor_err err = found.empty() ? QOR_ERR_NONE
                                : jpatchercontroller_saveboxes(x, jpatchercontroller_toptransaction(x),
                                                               (t_atom_long)found.size(), found.data());
  if (!err)
    for (t_object *b : boxes) object_free(b);  // a box takes its cords with it
  const t_qor_err closed = jpatchercontroller_endtransaction(x);
  return err ? err : closed;
}

std::vector<t_atom> pack_boxes(t_atom_long n, t_atom *boxes) {
  return boxes && n > 0 ? std::vector<t_atom>(boxes, boxes + n) : std::vector<t_atom>();
}

}  // namespace

t_qor_err jpatchercontroller_setboxrect(t_jpatchercontroller *x, t_atom_long record, t_object *box,
                                        t_symbol *rectname, const t_rect *rect) {
  if (!rect) return QOR_ERR_GENERIC;
  t_atom a[7];
  atom_setsym(&a[0], rectname);
  atom_setlong(&a[1], record);
  atom_setobj(&a[2], box);
  atom_setfloat(&a[3], rect->x);
  atom_setfloat(&a[4], rect->y);
  atom_setfloat(&a[5], rect->width);
  atom_setfloat(&a[6], rect->height);
  return setboxrect_imp(x, nullptr, 7, a);
}

t_qor_err jpatchercontroller_setattr(t_jpatchercontroller *x, t_atom_long n, t_atom *objects, t_symbol *attribute,
                                     t_atom_long k, t_atom *values) {
  std::vector<t_atom> a(2);
  atom_setsym(&a[0], attribute);
  atom_setlong(&a[1], k);
  if (values && k > 0) a.insert(a.end(), values, values + k);
  for (const t_atom &o : pack_boxes(n, objects)) a.push_back(o);
  return setattr_imp(x, nullptr, (long)a.size(), a.data());
}

t_qor_err jpatchercontroller_setpatcherattr(t_jpatchercontroller *x, t_symbol *attribute, t_atom_long k,
                                            t_atom *values) {
  std::vector<t_atom> a(2);
  atom_setsym(&a[0], attribute);
  atom_setlong(&a[1], k);
  if (values && k > 0) a.insert(a.end(), values, values + k);
  return setpatcherattr_imp(x, nullptr, (long)a.size(), a.data());
}

t_qor_err jpatchercontroller_moveboxes(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes, t_symbol *rectname,
                                       double dx, double dy) {
  std::vector<t_atom> a(3);
  atom_setsym(&a[0], rectname);
  atom_setfloat(&a[1], dx);
  atom_setfloat(&a[2], dy);
  for (const t_atom &o : pack_boxes(n, boxes)) a.push_back(o);
  return moveboxes_imp(x, nullptr, (long)a.size(), a.data());
}

t_qor_err jpatchercontroller_sizeboxes(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes, t_symbol *rectname,
                                       double dw, double dh) {
  std::vector<t_atom> a(3);
  atom_setsym(&a[0], rectname);
  atom_setfloat(&a[1], dw);
  atom_setfloat(&a[2], dh);
  for (const t_atom &o : pack_boxes(n, boxes)) a.push_back(o);
  return sizeboxes_imp(x, nullptr, (long)a.size(), a.data());
}

namespace {

t_qor_err call_worker(t_jpatchercontroller *x, t_qor_err (*worker)(t_jpatchercontroller *, t_symbol *, long, t_atom *),
                      t_atom_long n, t_atom *boxes) {
  std::vector<t_atom> a = pack_boxes(n, boxes);
  return worker(x, nullptr, (long)a.size(), a.data());
}

}  // namespace

t_qor_err jpatchercontroller_hideobjects(t_jpatchercontroller *x, t_atom_long n, t_atom *b) { return call_worker(x, hide_imp, n, b); }
t_qor_err jpatchercontroller_showobjects(t_jpatchercontroller *x, t_atom_long n, t_atom *b) { return call_worker(x, show_imp, n, b); }
t_qor_err jpatchercontroller_ignoreclick(t_jpatchercontroller *x, t_atom_long n, t_atom *b) {
  return call_worker(x, ignoreclick_imp, n, b);
}
t_qor_err jpatchercontroller_respondtoclick(t_jpatchercontroller *x, t_atom_long n, t_atom *b) {
  return call_worker(x, respondtoclick_imp, n, b);
}
t_qor_err jpatchercontroller_addtopresentation(t_jpatchercontroller *x, t_atom_long n, t_atom *b) {
  return call_worker(x, addtopresentation_imp, n, b);
}
t_qor_err jpatchercontroller_removefrompresentation(t_jpatchercontroller *x, t_atom_long n, t_atom *b) {
  return call_worker(x, removefrompresentation_imp, n, b);
}
t_qor_err jpatchercontroller_bringtofront(t_jpatchercontroller *x, t_atom_long n, t_atom *b) {
  return call_worker(x, bringtofront_imp, n, b);
}
t_qor_err jpatchercontroller_sendtoback(t_jpatchercontroller *x, t_atom_long n, t_atom *b) {
  return call_worker(x, sendtoback_imp, n, b);
}
t_qor_err jpatchercontroller_bringforward(t_jpatchercontroller *x, t_atom_long n, t_atom *b) {
  return call_worker(x, bringforward_imp, n, b);
}
t_qor_err jpatchercontroller_sendbackward(t_jpatchercontroller *x, t_atom_long n, t_atom *b) {
  return call_worker(x, sendbackward_imp, n, b);
}
t_qor_err jpatchercontroller_setzorder(t_jpatchercontroller *x, t_atom_long n, t_atom *pairs) {
  return call_worker(x, setzorder_imp, n, pairs);
}

t_qor_err jpatchercontroller_newlines(t_jpatchercontroller *x, t_atom_long n, t_atom *dictionaries) {
  return call_worker(x, newlines_imp, n, dictionaries);
}
t_qor_err jpatchercontroller_removelines(t_jpatchercontroller *x, t_atom_long n, t_atom *cords) {
  return call_worker(x, removelines_imp, n, cords);
}

t_qor_err jpatchercontroller_newobjects(t_jpatchercontroller *x, t_atom_long flags, t_atom_long n,
                                        t_atom *dictionaries) {
  std::vector<t_atom> a(1);
  atom_setlong(&a[0], flags);
  for (const t_atom &d : pack_boxes(n, dictionaries)) a.push_back(d);
  return newobjects_imp(x, nullptr, (long)a.size(), a.data());
}
t_qor_err jpatchercontroller_removeobjects(t_jpatchercontroller *x, t_atom_long n, t_atom *boxes) {
  return call_worker(x, removeobjects_imp, n, boxes);
}

// ---- Dependencies and paste ---------------------------------------------------

t_qor_err jpatchercontroller_adddependency(t_jpatchercontroller *x, t_symbol *name, t_atom_long type) {
  return x ? jpatcher_adddependency(patcher_of(x), name, type) : QOR_ERR_GENERIC;
}

t_qor_err jpatchercontroller_removedependencyat(t_jpatchercontroller *x, t_atom_long n) {
  return x ? jpatcher_removedependencyat(patcher_of(x), n) : QOR_ERR_GENERIC;
}

void jpatchercontroller_cleardependencies(t_jpatchercontroller *x) {
  if (x) jpatcher_cleardependencies(patcher_of(x));
}

t_qor_err jpatchercontroller_pastefromdictionary(t_jpatchercontroller *x, t_dictionary *d, t_atom_long flag) {
  t_jpatcher *p = patcher_of(x);
  if (!p || !d) return QOR_ERR_GENERIC;
  if (flag) {
    x->c_cascade.x += 15;
    x->c_cascade.y += 15;
    p->p_pasteoffset = x->c_cascade;
  }
  jpatcher_beginlognewobjects(&p->p_ob);
  const t_qor_err err = jpatcher_pastefromdictionary(p, d);
  jpatcher_endlognewobjects(&p->p_ob);
  p->p_pasteoffset = {0, 0};
  return err;
}

// ---- The class -------------------------------------------------------------------

void jpatchercontroller_copyjundo(t_jpatchercontroller *x) {
  if (!x || !x->c_undo) return;
  t_dictionary *d = dictionary_new();
  jundo_appendtodictionary(x->c_undo, d);
  if (t_object *clip = (t_object *)object_new(gensym("nobox"), gensym("clipboard"))) {
    object_method(clip, gensym("fromdictionary"), d);
    object_free(clip);
  }
  object_free(d);
}

namespace {

t_qor_err pastefromdictionary_msg(t_jpatchercontroller *x, t_dictionary *d, t_atom_long flag) {
  return jpatchercontroller_pastefromdictionary(x, d, flag);
}

t_atom_long disableoffset_msg(t_jpatchercontroller *x, long flag) { return jpatchercontroller_disableoffset(x, flag); }

}  // namespace

void jpatchercontroller_initclass(void) {
  if (s_controller_class) return;
  jundo_initclass();
  clipboard_initclass();
  t_class *c = class_new("jpatchercontroller", (method)controller_new, (method)controller_free,
                         (t_atom_long)sizeof(t_jpatchercontroller), nullptr, A_GIMME, 0);
  const struct {
    method fn;
    const char *name;
  } direct[] = {
      {(method)jpatchercontroller_begintransaction, "begintransaction"},
      {(method)jpatchercontroller_endtransaction, "endtransaction"},
      {(method)jpatchercontroller_canceltransaction, "canceltransaction"},
      {(method)jpatchercontroller_canundo, "canundo"},
      {(method)jpatchercontroller_canredo, "canredo"},
      {(method)(void *)jpatchercontroller_topundoname, "topundoname"},
      {(method)(void *)jpatchercontroller_topredoname, "topredoname"},
      {(method)jpatchercontroller_topserialnumber, "topserialnumber"},
      {(method)jpatchercontroller_undo, "undo"},
      {(method)jpatchercontroller_redo, "redo"},
      {(method)jpatchercontroller_copyjundo, "copyjundo"},
      {(method)(void *)pastefromdictionary_msg, "pastefromdictionary"},
  };
  for (const auto &m : direct) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  class_addmethod(c, (method)disableoffset_msg, "disableoffset", A_LONG, 0);
  const struct {
    method fn;
    const char *name;
  } workers[] = {
      {(method)setboxrect_imp, "setboxrect"},
      {(method)setattr_imp, "setattr"},
      {(method)setpatcherattr_imp, "setpatcherattr"},
      {(method)moveboxes_imp, "moveboxes"},
      {(method)sizeboxes_imp, "sizeboxes"},
      {(method)restoredependencies_imp, "restoredependencies"},
      {(method)hide_imp, "hide"},
      {(method)show_imp, "show"},
      {(method)ignoreclick_imp, "ignoreclick"},
      {(method)respondtoclick_imp, "respondtoclick"},
      {(method)addtopresentation_imp, "addtopresentation"},
      {(method)removefrompresentation_imp, "removefrompresentation"},
      {(method)bringtofront_imp, "bringtofront"},
      {(method)sendtoback_imp, "sendtoback"},
      {(method)bringforward_imp, "bringforward"},
      {(method)sendbackward_imp, "sendbackward"},
      {(method)setzorder_imp, "setzorder"},
      {(method)newlines_imp, "newlines"},
      {(method)newobjects_imp, "newobjects"},
      {(method)removeobjects_imp, "removeobjects"},
      {(method)removelines_imp, "removelines"},
  };
  for (const auto &m : workers) class_addmethod(c, m.fn, m.name, A_GIMME, 0);
  class_register(gensym("nobox"), c);
  s_controller_class = c;
}
