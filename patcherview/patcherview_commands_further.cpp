// The view's further command handlers and enable functions, bound in the
// command table by patcherview_commandtable.cpp.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/files/path.h"
#include "core/objects/command_table.h"
#include "core/objects/eval.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/defer.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "patcher/clipboard.h"
#include "patcher/controller.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_editlock.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/patcher_write.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/boxscaling.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview_commands.h"
#include "patcherview/patcherview_hooks.h"
#include "patcherview/patcherview_messages.h"
#include "patcherview/patcherview_operations.h"
#include "ui/jmenu.h"
#include "ui/localize.h"
#include "ui/menu_enumerate.h"

using qor_view::PatcherComponent;

namespace {

// Returns the interned symbol for a name. One name gives one pointer, which is why commands in
// this code are compared with == instead of by their text.
t_symbol *sym(const char *s) { return gensym(s); }
// Null for a null view and for a view without an editing surface; callers test the result before
// using it.
PatcherComponent *surface(t_patcherview *x) { return x ? (PatcherComponent *)x->v_patchercomponent : nullptr; }
t_object *patcher_of(t_patcherview *x) { return x ? (t_object *)x->v_patcher : nullptr; }

// Runs f on the editing surface if the view has one. The result is no error in both cases, so a
// caller can't tell from it whether f ran.
template <typename F>
t_qor_err on_surface(t_patcherview *x, F f) {
  if (PatcherComponent *s = surface(x)) f(*s);
  return QOR_ERR_NONE;
}

// Takes a fresh selection summary for one enable function. The struct starts uninitialised and
// relies on patcherview_selectioninfo to set every field; without an editing surface the fields
// are zero, so the count tests below then answer 0.
t_pvselinfo info_of(t_patcherview *x) {
  t_pvselinfo i;
  patcherview_selectioninfo(x, &i);
  return i;
}

// Sets the tick of a command's menu item. Enable functions call this as a side effect: the tick
// shows the present state, while their return value says only whether the item can be chosen.
void check(t_symbol *command, bool on) { jmenu_command_checkitems(command, on ? 1 : 0); }
// Callers pass true while the thing the item governs is showing. The menu call takes the command's
// name rather than its symbol, so command must not be null.
void invert(t_symbol *command, bool on) { jmenu_command_invert(command->s_name, on ? 1 : 0); }

// Looks up an object stored under key in another object's extension table. A null object or a
// missing key gives null, so lookups can be chained without a test in between.
t_object *extension_entry(t_object *o, const char *key) {
  t_object *v = nullptr;
  if (o) object_obex_lookup(o, sym(key), &v);
  return v;
}
// Null without a view or patcher; extension_entry accepts that null as it stands.
t_object *top_patcher(t_patcherview *x) {
  return x && x->v_patcher ? (t_object *)jpatcher_gettoppatcher(x->v_patcher) : nullptr;
}

// The command's label from the interface file, else its name.
const char *label_of(t_symbol *command) {
  // The returned text belongs to a symbol, so callers use it directly and must not free it. A
  // command without a table entry or without a label falls back to its own name.
  t_jcommand *c = jcommand_lookup(command);
  return c && c->label ? c->label->s_name : command->s_name;
}

// Toggles a view attribute of type char.
void toggle_attr(t_patcherview *x, const char *name) {
  // Reads and writes through the attribute instead of the struct field, so that a setter's further
  // work is done too. Any nonzero value becomes 0, and 0 becomes 1.
  if (x) object_attr_setlong(x, sym(name), object_attr_getlong(x, sym(name)) ? 0 : 1);
}

// The owner's answer about the view's size and open rectangle, both 1
// without an owner (or when it does not answer).
void sizeopenrect_flags(t_patcherview *x, t_qor_int *size, t_qor_int *rect) {
  *size = 1, *rect = 1;
  // x is dereferenced here untested and must not be null. The outputs are preset to 1 and passed
  // by address, so an owner overwrites just what it wants to restrict.
  if (x->v_owner && zgetfn(x->v_owner, sym("cansizeopenrect")))
    object_method(x->v_owner, sym("cansizeopenrect"), size, rect);
}

// Writes the open rectangle and the device width together, inside one named transaction of the
// controller. Both attributes are set on each call, so defining one with zeros for the other
// clears the other: a rectangle of zeros with width 320 leaves only the device width. openrect
// must hold four values; without a controller nothing changes.
void set_initialposition(t_patcherview *x, const double *openrect, double devicewidth, const char *transaction) {
  auto *c = (t_jpatchercontroller *)jpatcher_get_controller(patcher_of(x));
  if (!c) return;
  t_atom r[4], w;
  for (int i = 0; i < 4; i++) atom_setfloat(&r[i], openrect[i]);
  atom_setfloat(&w, devicewidth);
  jpatchercontroller_begintransaction_command(c, sym(transaction));
  jpatchercontroller_setpatcherattr(c, sym("openrect"), 4, r);
  jpatchercontroller_setpatcherattr(c, sym("devicewidth"), 1, &w);
  jpatchercontroller_endtransaction(c);
}

// Accepts the view only so that the handlers below have a use for their parameter.
t_qor_err nothing(t_patcherview *) { return QOR_ERR_NONE; }

// Runs fn with the mixer owner's "activeview" set to this view.
template <typename F>
auto with_mixer_owner(t_patcherview *x, F fn) -> decltype(fn((t_object *)nullptr)) {
  // Without an owner the result is the zero value of whatever type fn returns. "activeview" is set
  // before fn because the owner may serve more than one view and has to know which one is asking;
  // it is cleared afterwards so that the owner keeps no pointer to a view that may go away. The
  // result is taken before the clearing.
  t_object *owner = patcherview_getmixerpatcherowner(x);
  if (!owner) return {};
  object_attr_setobj(owner, sym("activeview"), x);
  auto result = fn(owner);
  object_attr_setobj(owner, sym("activeview"), nullptr);
  return result;
}

}  // namespace

// ---- Handlers that do nothing in this edition ------------------------------------

#define QOR_PV_NOTHING(name) \
  t_qor_err patcherview_##name(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) { return nothing(x); }
// Each line expands to a complete handler, for example patcherview_selectall, that ignores its
// arguments and reports no error. The commands can therefore be bound and called like the others.
QOR_PV_NOTHING(selectall)
QOR_PV_NOTHING(pastepic)
QOR_PV_NOTHING(pastereplace)
QOR_PV_NOTHING(encapsulate)
QOR_PV_NOTHING(deencapsulate)
QOR_PV_NOTHING(scale)
QOR_PV_NOTHING(scalespace)
QOR_PV_NOTHING(clearsomespace)
QOR_PV_NOTHING(selectconnected)
QOR_PV_NOTHING(edit)
QOR_PV_NOTHING(makepalette)
QOR_PV_NOTHING(zoomin)
QOR_PV_NOTHING(zoomout)
QOR_PV_NOTHING(showat100percent)
QOR_PV_NOTHING(tracestep)
QOR_PV_NOTHING(tracecontinue)
QOR_PV_NOTHING(traceabort)
QOR_PV_NOTHING(clientcontext)
#undef QOR_PV_NOTHING

// ---- Handlers that forward to the editing surface ----------------------------------

#define QOR_PV_SURFACE(name, call) \
  t_qor_err patcherview_##name(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) { \
    return on_surface(x, [](PatcherComponent &s) { s.call; });                                \
  }
QOR_PV_SURFACE(linedisable, menu_lineenable(false))
QOR_PV_SURFACE(lineenable, menu_lineenable(true))
QOR_PV_SURFACE(addwiretap, menu_addwiretap(1))
QOR_PV_SURFACE(addbreakpoint, menu_addwiretap(2))
QOR_PV_SURFACE(disablewiretap, menu_disablewiretap())
QOR_PV_SURFACE(removewiretap, menu_removewiretap())
QOR_PV_SURFACE(removeallwiretaps, menu_removeallwiretaps())
QOR_PV_SURFACE(colorpopup, menu_colorpopup())
QOR_PV_SURFACE(showfontpanel, menu_showfontpanel())
QOR_PV_SURFACE(hidefontpanel, menu_hidefontpanel())
QOR_PV_SURFACE(showbackground, menu_showbackground())
QOR_PV_SURFACE(hidebackground, menu_hidebackground())
QOR_PV_SURFACE(showforeground, menu_showforeground())
QOR_PV_SURFACE(hideforeground, menu_hideforeground())
QOR_PV_SURFACE(showobjectconnections, menu_showobjectconnections())
QOR_PV_SURFACE(hideobjectconnections, menu_hideobjectconnections())
QOR_PV_SURFACE(lockbg, menu_lockbg())
QOR_PV_SURFACE(addtopresentation, menu_addtopresentation())
QOR_PV_SURFACE(removefrompresentation, menu_removefrompresentation())
QOR_PV_SURFACE(includebg, menu_includebg())
QOR_PV_SURFACE(excludebg, menu_excludebg())
QOR_PV_SURFACE(showbg, menu_showbg())
QOR_PV_SURFACE(showfg, menu_showfg())
QOR_PV_SURFACE(respondtoclick, menu_respondtoclick())
QOR_PV_SURFACE(ignoreclick, menu_ignoreclick())
QOR_PV_SURFACE(show, menu_show())
QOR_PV_SURFACE(hide, menu_hide())
QOR_PV_SURFACE(bringtofront, menu_bringtofront())
QOR_PV_SURFACE(sendtoback, menu_sendtoback())
QOR_PV_SURFACE(bringforward, menu_bringforward())
QOR_PV_SURFACE(sendbackward, menu_sendbackward())
QOR_PV_SURFACE(queryselected, menu_queryselected())
QOR_PV_SURFACE(help, menu_help())
QOR_PV_SURFACE(fixwidth, menu_fixwidth())
QOR_PV_SURFACE(removesegments, menu_removesegments())
QOR_PV_SURFACE(lineupconnections, menu_lineupconnections())
QOR_PV_SURFACE(route, menu_route())
QOR_PV_SURFACE(lineup, menu_lineup())
QOR_PV_SURFACE(useselected, patcherviewnotify_useselected())
#undef QOR_PV_SURFACE

void patcherview_distribute(t_patcherview *x, t_symbol *command) {
  // The command symbol travels on to the surface, so one handler can serve several distribute
  // commands.
  on_surface(x, [command](PatcherComponent &s) { s.menu_distribute(command); });
}
void patcherview_align_specific(t_patcherview *x, t_symbol *command) {
  // Here too the surface receives the command itself and tells the alignments apart by it.
  on_surface(x, [command](PatcherComponent &s) { s.menu_align_specific(command); });
}
void patcherview_dialog(t_patcherview *x, t_symbol *command) {
  // Compared before the lambda, so that the surface gets a plain flag: true for "wobjectname",
  // false for every other command that opens the dialog.
  const bool named = command == sym("wobjectname");
  on_surface(x, [named](PatcherComponent &s) { s.menu_dialog(named); });
}
void patcherview_font(t_patcherview *x, t_qor_int font, t_qor_int size) {
  // The order changes here: this function takes font then size, the surface takes size then font.
  // Font 3 at size 12 becomes menu_font(12, 3). Both are integers, so the compiler would not
  // notice a swap.
  on_surface(x, [font, size](PatcherComponent &s) { s.menu_font((long)size, (long)font); });
}
void patcherview_wcolor(t_patcherview *x, t_qor_int index) {
  on_surface(x, [index](PatcherComponent &s) { s.menu_wcolor((long)index); });
}

// ---- Handlers of the patcher, its files and its windows -------------------------------

t_qor_err patcherview_pastefrom(t_patcherview *x, t_symbol *, long argc, t_atom *argv, t_atom *) {
  // The table of clippings hangs on a global symbol's s_thing. Until something has put it there
  // the pointer is null and the command does nothing.
  auto *table = (t_hashtab *)sym("__clippings_hashtab__")->s_thing;
  if (!surface(x) || !table || argc < 1 || !argv) return QOR_ERR_NONE;
  char name[QOR_FILENAME_CHARS] = "";
  short folder = 0;
  t_qor_uint type = 0;
  // The first argument picks the clipping: a symbol is looked up by file name, anything else is
  // read as an index into the table. Both lookups return 0 on success and fill in name and folder,
  // which the path below is built from.
  const bool found = atom_gettype(argv) == A_SYM
                         ? jmenu_enumerate_getfilebyname(table, atom_getsym(argv)->s_name, &type, name, &folder, nullptr) == 0
                         : jmenu_enumerate_getfile(table, (t_qor_int)atom_getlong(argv), &type, name, &folder, nullptr) == 0;
  if (!found) return QOR_ERR_NONE;
  char full[QOR_PATH_CHARS];
  // A nonzero result means that no full path could be made; nothing is pasted then, and the caller
  // still gets no error.
  if (path_topathname(folder, name, full)) return QOR_ERR_NONE;
  surface(x)->menu_pastefrom(full);
  return QOR_ERR_NONE;
}

t_qor_err patcherview_allowmod(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  if (!x) return QOR_ERR_NONE;
  object_method(patcher_of(x), sym("allowmod"));
  // Refreshed after the message, so that the title is worked out from the patcher's new state.
  patcherview_updatetitle(x);
  return QOR_ERR_NONE;
}

t_qor_err patcherview_dependencies(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  const t_qor_patcherviewhooks *h = qor_patcherviewhooks();
  // The hook table and its entry may each be absent; the command then has no effect.
  if (x && h && h->dependencies_show) h->dependencies_show(patcher_of(x));
  return QOR_ERR_NONE;
}

t_qor_err patcherview_showproject(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  if (x) object_method(patcher_of(x), sym("showproject"));
  return QOR_ERR_NONE;
}

namespace {
// Deferred part of patcherview_openparents. It receives the patcher rather than the view, and
// converts the argument count back to the type the patcher call expects.
void openparent_later(t_jpatcher *p, t_symbol *s, t_qor_int argc, t_atom *argv) {
  jpatcher_openparentindex(p, s, (long)argc, argv);
}
void openoriginal_later(t_jpatcher *p, t_symbol *, t_qor_int, t_atom *) { object_method(p, sym("openoriginal")); }
}  // namespace

t_qor_err patcherview_openparents(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *) {
  // Queued at low priority instead of run at once, so that the menu or click that issued the
  // command can finish before windows open. The arguments go along because they choose the parent.
  if (x) defer_low(patcher_of(x), QOR_METHOD(openparent_later), s, (t_qor_int)argc, argv);
  return QOR_ERR_NONE;
}

t_qor_err patcherview_openoriginal(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  // Deferred like the parent command above, but the patcher needs no arguments for this one.
  if (x) defer_low(patcher_of(x), QOR_METHOD(openoriginal_later), nullptr, 0, nullptr);
  return QOR_ERR_NONE;
}

t_qor_err patcherview_collectfiles(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  if (x) object_method(patcher_of(x), sym("collectfiles"));
  return QOR_ERR_NONE;
}
t_qor_err patcherview_listfiles(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  if (x) object_method(patcher_of(x), sym("listfiles"));
  return QOR_ERR_NONE;
}

t_qor_err patcherview_build(t_patcherview *x, t_symbol *s, long, t_atom *, t_atom *) {
  // The builder is stored in the patcher under "build". The command symbol itself is sent to it as
  // the message, with the patcher as argument, so one handler serves every build command the
  // builder answers.
  t_object *builder = x ? extension_entry(patcher_of(x), "build") : nullptr;
  if (builder && s) object_method(builder, s, patcher_of(x));
  return QOR_ERR_NONE;
}

t_qor_err patcherview_editobject(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  // The target is the box stored under the view's "menu" entry, not the selection. Without such a
  // box, or without an object in it, nothing is sent.
  t_object *box = x ? extension_entry((t_object *)x, "menu") : nullptr;
  if (t_object *o = box ? jbox_get_object(box) : nullptr) object_method(o, sym("dblclick"));
  return QOR_ERR_NONE;
}

namespace {

// The text goes as one message to each box's object only: semicolons and
// commas are kept as plain atoms, so typed text reaches no other receiver.
void send_to_boxes(long count, t_atom *boxes, const char *text) {
  t_qor_int n = 0;
  t_atom *atoms = nullptr;
  // Blank text gives no atoms and leaves here, so the first atom can be read below without a
  // further test. The array is released on this path as well.
  if (atom_setparse(&n, &atoms, text) != QOR_ERR_NONE || n <= 0) {
    sysmem_freeptr(atoms);
    return;
  }
  // Text such as "set 1, 2" thus becomes a single message set with the arguments 1, the symbol ","
  // and 2, instead of two messages.
  for (t_qor_int i = 0; i < n; i++)
    if (atom_gettype(atoms + i) == A_SEMI || atom_gettype(atoms + i) == A_COMMA)
      atom_setsym(atoms + i, sym(atom_gettype(atoms + i) == A_SEMI ? ";" : ","));
  for (long b = 0; b < count; b++) {
    // Entries that are not objects, and boxes without an object, are skipped; the remaining boxes
    // still get the message.
    t_object *o = atom_gettype(boxes + b) == A_OBJ ? jbox_get_object((t_object *)atom_getobj(boxes + b)) : nullptr;
    if (!o) continue;
    // A leading symbol is the message name and the rest are its arguments: "set 5" sends set with
    // 5. Text starting with a number needs a name of its own: "1 2" goes out as a list of both
    // atoms, "3.5" as float and "7" as int.
    if (atom_gettype(atoms) == A_SYM) object_method_typed(o, atom_getsym(atoms), n - 1, atoms + 1, nullptr);
    else object_method_typed(o, n > 1 ? sym("list") : atom_gettype(atoms) == A_FLOAT ? sym("float") : sym("int"), n,
                             atoms, nullptr);
  }
  sysmem_freeptr(atoms);
}

}  // namespace

t_qor_err patcherview_sendmessage(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The attribute hands back a newly allocated array of box atoms. patcherview_sendboxmsg only
  // reads it while it runs, and it is freed right after; with nothing selected the count test
  // there ends the command.
  if (x && object_attr_getvalueof(x, sym("selectedboxes"), &ac, &av) == QOR_ERR_NONE) patcherview_sendboxmsg(x, ac, av);
  sysmem_freeptr(av);
  return QOR_ERR_NONE;
}

void patcherview_sendboxmsg(t_patcherview *x, long count, t_atom *boxes) {
  // The count test also protects the reads of the first box below, which assume at least one
  // entry.
  if (!x || count <= 0 || !boxes) return;
  const char *title = nullptr;
  localize_lookupstring(sym("dialogs"), sym("sendmessage"), &title);
  char what[256];
  // Describes the receivers in the dialog's title: the class name for a single box, or a count
  // such as "3 Objects". A single box without an object leaves this part empty.
  if (count == 1) {
    t_object *o = atom_gettype(boxes) == A_OBJ ? jbox_get_object((t_object *)atom_getobj(boxes)) : nullptr;
    std::snprintf(what, sizeof what, "%s", o ? object_classname(o)->s_name : "");
  } else {
    std::snprintf(what, sizeof what, "%ld Objects", count);
  }
  char label[512];
  // The English words stand in when the interface file has no text for the title. snprintf cuts a
  // long title to the buffer and keeps it terminated.
  std::snprintf(label, sizeof label, "%s %s", title ? title : "Send Message", what);
  const t_qor_patcherviewhooks *h = qor_patcherviewhooks();
  char *text = nullptr;
  // The hook asks for the text and returns 0 when it has one. It is given the first box even when
  // several are selected; the text still goes to all of them. Without a hook, or with any other
  // result, nothing is sent.
  if (h && h->boxeditorwindow && h->boxeditorwindow((t_object *)atom_getobj(boxes), (t_object *)x, label, "", 1, &text) == 0 &&
      text)
    send_to_boxes(count, boxes, text);
  // The text handed back by the hook belongs to this function and is released here whether or not
  // it was sent.
  sysmem_freeptr(text);
}

t_qor_err patcherview_presentation(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  // Switches through the setter rather than by writing v_presentation, so that whatever depends on
  // the mode can follow.
  if (x) patcherview_set_presentation((t_object *)x, x->v_presentation ? 0 : 1);
  return QOR_ERR_NONE;
}

// Handlers that flip one of the view's attributes.
#define QOR_PV_TOGGLE(name, attr)                                                            \
  t_qor_err patcherview_##name(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) { \
    toggle_attr(x, attr);                                                                \
    return QOR_ERR_NONE;                                                                 \
  }
// Some attribute names differ from their commands, for example "gridsnap" for snaptogrid and
// "toolbarvisible" for showtoolbar. A new line here needs the attribute's name as its second
// argument.
QOR_PV_TOGGLE(grid, "grid")
QOR_PV_TOGGLE(snaptogrid, "gridsnap")
QOR_PV_TOGGLE(snaptoobjects, "snaptoobjects")
QOR_PV_TOGGLE(showtoolbar, "toolbarvisible")
QOR_PV_TOGGLE(showstatusbar, "statusbarvisible")
QOR_PV_TOGGLE(showbookmarksbar, "bookmarksbarvisible")
// The attribute's setter starts or stops the meter and counts the view in
// its top patcher.
QOR_PV_TOGGLE(showcpuusage, "showcpuusage")

t_qor_err patcherview_showparameters(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  // The hub is looked up in the top patcher, so the command opens the same window from any nested
  // patcher. Without a hub it does nothing.
  if (t_object *hub = extension_entry(top_patcher(x), "_parameter_hub")) object_method(hub, sym("show_window"));
  return QOR_ERR_NONE;
}

t_qor_err patcherview_mixerpatcherowner_command(t_patcherview *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv) {
  // The owner handles the same command with the same arguments and fills rv itself; its result is
  // passed back unchanged.
  return with_mixer_owner(x, [&](t_object *owner) {
    return object_handlecommand(owner, s, (t_qor_int)argc, argv, rv);
  });
}

t_qor_err patcherview_patcherinspector(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  if (!x) return QOR_ERR_NONE;
  t_atom a;
  atom_setobj(&a, patcher_of(x));
  // The inspector takes the patcher as an object atom. It may fail to be created, so the attribute
  // is set only on a real object.
  if (t_object *inspector = (t_object *)object_new_typed(sym("nobox"), sym("singleinspector"), 1, &a))
    object_attr_setlong(inspector, sym("canshowattrs"), 1);
  return QOR_ERR_NONE;
}

t_qor_err patcherview_defineinitialposition(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  if (!x) return QOR_ERR_NONE;
  // Both flags start at 1, so a view whose owner does not restrict it stores its whole rectangle.
  t_qor_int size = 1, rect = 1;
  sizeopenrect_flags(x, &size, &rect);
  t_rect r{};
  patcherview_get_rect((t_object *)x, &r);
  double open[4] = {r.x, r.y, r.width, r.height};
  // The usual case: a view at 100, 50 sized 640 by 480 stores exactly that as the open rectangle,
  // and the device width becomes 0.
  if (size && rect) {
    set_initialposition(x, open, 0, "defineinitialposition");
    return QOR_ERR_NONE;
  }
  if (!size) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    // When the view's size may not be used, the width already stored in the patcher replaces the
    // view's own. If the attribute can't be read or has fewer than four values, the view's width
    // stays.
    if (object_attr_getvalueof(patcher_of(x), sym("openrect"), &ac, &av) == QOR_ERR_NONE && ac >= 4)
      open[2] = atom_getfloat(av + 2);
    sysmem_freeptr(av);
  }
  const double zero[4] = {0, 0, 0, 0};
  // With the rectangle allowed, position and size are stored and the device width is cleared.
  // Otherwise only a width is kept: 640 from the view above gives a rectangle of zeros and a
  // device width of 640, under another transaction name.
  if (rect) set_initialposition(x, open, 0, "defineinitialposition");
  else set_initialposition(x, zero, open[2], "definedevicewidth");
  return QOR_ERR_NONE;
}

t_qor_err patcherview_clearinitialposition(t_patcherview *x, t_symbol *, long, t_atom *, t_atom *) {
  if (!x) return QOR_ERR_NONE;
  t_qor_int size = 1, rect = 1;
  sizeopenrect_flags(x, &size, &rect);
  const double zero[4] = {0, 0, 0, 0};
  // Both values are zeroed in either case. The flag only chooses the transaction's name, so that
  // it matches the text the menu item showed.
  set_initialposition(x, zero, 0, rect ? "clearinitialposition" : "cleardevicewidth");
  return QOR_ERR_NONE;
}

// ---- Enable functions -------------------------------------------------------------------

t_qor_int patcherview_selectall_enable(t_patcherview *x, t_symbol *) {
  PatcherComponent *s = surface(x);
  if (!s) return 0;
  // While a box's text is being edited the command concerns that text, so the box decides alone;
  // neither the lock nor the patcher's contents matter then.
  if (qor_view::BoxComponent *b = s->getCurrentEditBox()) return b->canSelectAllTextEditing() ? 1 : 0;
  return !x->v_locked && jpatcher_get_firstobject(patcher_of(x)) ? 1 : 0;
}

t_qor_int patcherview_pastepic_enable(t_patcherview *x, t_symbol *) {
  if (!x) return 0;
  // In a locked view the picture can only go to the focused box, and only if its object has the
  // method "bpastepic".
  if (x->v_locked) return patcherview_checklockedmenu(x, sym("bpastepic"));
  // The result is the masked clipboard bit itself, so callers must test it for nonzero and not
  // compare it with 1.
  return jclipboard_datatypes() & JCLIPBOARD_PICTURE;
}

t_qor_int patcherview_pastereplace_enable(t_patcherview *x, t_symbol *) {
  PatcherComponent *s = surface(x);
  // These cheap tests come first, so that no clipboard object is made unless patcher data is on
  // the clipboard and at least one box is selected.
  if (!s || !(jclipboard_datatypes() & (JCLIPBOARD_PATCHER_MESSAGES | JCLIPBOARD_PATCHER_DICTIONARY)) ||
      s->boxselectcount() < 1)
    return 0;
  // A temporary object is used just to count what is on the clipboard, and is freed before the
  // answer. Exactly one object can replace the selection; with none or two the item is off.
  t_object *clipboard = (t_object *)object_new(sym("nobox"), sym("clipboard"));
  const t_qor_int count = clipboard ? (t_qor_int)(intptr_t)object_method(clipboard, sym("objectcount")) : 0;
  if (clipboard) object_free(clipboard);
  return count == 1 ? 1 : 0;
}

t_qor_int patcherview_pastefrom_enable(t_patcherview *x, t_symbol *) {
  const t_qor_int on = x && !x->v_locked ? 1 : 0;
  // Sets the state of "pastefrom" directly as well as returning it, whichever command the function
  // was asked about.
  jmenu_command_enable("pastefrom", on);
  return on;
}

t_qor_int patcherview_encapsulate_enable(t_patcherview *x, t_symbol *) {
  PatcherComponent *s = surface(x);
  return s && jpatcher_is_box_namespace(patcher_of(x)) && s->boxselectcount() > 0 ? 1 : 0;
}

t_qor_int patcherview_deencapsulate_enable(t_patcherview *x, t_symbol *) {
  const t_pvselinfo i = info_of(x);
  // Every selected box has to be a subpatcher: three boxes with two subpatchers give 0. The first
  // test keeps an empty selection, where both counts are 0, from passing as equal.
  return i.boxes > 0 && i.subpatcherboxes == i.boxes ? 1 : 0;
}

t_qor_int patcherview_scale_enable(t_patcherview *x, t_symbol *command) {
  PatcherComponent *s = surface(x);
  qor_view::BoxScalingComponent *tool = s ? s->getScalingOverlay() : nullptr;
  // The tick shows that the scaling overlay is up with this tool. It is set before the answer and
  // does not depend on it.
  check(command, tool && tool->getToolType() == qor_view::BoxScalingComponent::kScale);
  return s && s->boxselectcount() >= 1 ? 1 : 0;
}

t_qor_int patcherview_scalespace_enable(t_patcherview *x, t_symbol *command) {
  PatcherComponent *s = surface(x);
  qor_view::BoxScalingComponent *tool = s ? s->getScalingOverlay() : nullptr;
  check(command, tool && tool->getToolType() == qor_view::BoxScalingComponent::kScaleSpace);
  // Needs at least two boxes, where plain scaling is content with one, since there is no space
  // between the boxes of a selection of one.
  return s && s->boxselectcount() > 1 ? 1 : 0;
}

t_qor_int patcherview_edit_enable(t_patcherview *x, t_symbol *command) {
  // Other enable functions call this one with their own command. The test keeps it from setting a
  // tick on their items; only "edit" is ticked, while the view is unlocked.
  if (command == sym("edit")) check(command, x && !x->v_locked);
  return patcherview_canedit(x);
}

// The zoom factor is kept in single precision: the limits are compared so.
t_qor_int patcherview_zoomin_enable(t_patcherview *x, t_symbol *) {
  return x && (float)patcherview_get_zoomfactor((t_object *)x) < 10.0f ? 1 : 0;
}
t_qor_int patcherview_zoomout_enable(t_patcherview *x, t_symbol *) {
  // Single precision 0.1 is about 0.1000000015 when widened, so a comparison with the double 0.1
  // would leave the item on at the lower limit.
  return x && (float)patcherview_get_zoomfactor((t_object *)x) > 0.1f ? 1 : 0;
}
t_qor_int patcherview_showat100percent_enable(t_patcherview *x, t_symbol *) {
  return x && patcherview_get_zoomfactor((t_object *)x) != 1 ? 1 : 0;
}
t_qor_int patcherview_trace_enable(t_patcherview *, t_symbol *) { return 0; }

t_qor_int patcherview_allowmod_enable(t_patcherview *x, t_symbol *) {
  const t_jpatcher *p = x ? x->v_patcher : nullptr;
  // Offered only for an abstraction that is not yet open to changes and is not barred from editing
  // altogether.
  return p && p->p_abstraction && !p->p_allowmod && !p->p_noedit ? 1 : 0;
}

t_qor_int patcherview_dependencies_enable(t_patcherview *x, t_symbol *) { return x && !x->v_locked ? 1 : 0; }

t_qor_int patcherview_showproject_enable(t_patcherview *x, t_symbol *) {
  return x && object_attr_getobj(patcher_of(x), sym("project")) ? 1 : 0;
}

t_qor_int patcherview_openparents_enable(t_patcherview *x, t_symbol *) {
  return x && jpatcher_get_parentpatcher(patcher_of(x)) ? 1 : 0;
}

t_qor_int patcherview_openoriginal_enable(t_patcherview *x, t_symbol *) {
  t_symbol *file = x ? jpatcher_get_filename(patcher_of(x)) : nullptr;
  // Needs a parent patcher and a file name that is not empty: a patcher without a file has no
  // original to open.
  return x && jpatcher_get_parentpatcher(patcher_of(x)) && file && file->s_name[0] ? 1 : 0;
}

t_qor_int patcherview_saveasproject_enable(t_patcherview *x, t_symbol *) {
  return x && !jpatcher_get_collective(patcher_of(x)) ? 1 : 0;
}

t_qor_int patcherview_build_enable(t_patcherview *x, t_symbol *) {
  t_object *builder = x ? extension_entry(patcher_of(x), "build") : nullptr;
  // The builder is asked only if it has the method; one without it counts as not ready, and the
  // item stays off.
  return builder && zgetfn(builder, sym("build_enable")) && object_method(builder, sym("build_enable"), patcher_of(x))
             ? 1
             : 0;
}

t_qor_int patcherview_use_enable(t_patcherview *x, t_symbol *command) {
  PatcherComponent *s = surface(x);
  t_jcommand *c = jcommand_lookup(command);
  t_object *box = x ? extension_entry((t_object *)x, "menu") : nullptr;
  // Testing getCurrentUseBox for null first matters: without it, no current box and a box without
  // a component would compare as equal.
  const bool current = s && box && s->getCurrentUseBox() && s->getCurrentUseBox() == s->boxComponentFromBox(box);
  // The item works as a switch: it shows the command's second text when the menu's box is already
  // the current one, else the first. A command missing from the table keeps the text it has.
  t_symbol *text = c ? (current ? c->downcaption : c->caption) : nullptr;
  if (text) jmenu_command_settext(command->s_name, text->s_name);
  return 1;
}

t_qor_int patcherview_editobject_enable(t_patcherview *x, t_symbol *) {
  t_object *box = x ? extension_entry((t_object *)x, "menu") : nullptr;
  t_object *o = box ? jbox_get_object(box) : nullptr;
  if (!o) return 0;
  // "editobject" is preferred and "dblclick" is the fallback; an object that answers neither can't
  // be edited.
  t_symbol *which = zgetfn(o, sym("editobject")) ? sym("editobject") : sym("dblclick");
  if (!zgetfn(o, which)) return 0;
  t_symbol *label = (t_symbol *)object_method(o, sym("label"));
  if (!label || !zgetfn(o, sym("label"))) return 0;
  // Leaves the object's label with the view under "getname". It is a symbol stored through an
  // object pointer, so a reader must cast it back before use.
  object_obex_store(x, sym("getname"), (t_object *)label);
  return 1;
}

t_qor_int patcherview_linedisable_enable(t_patcherview *x, t_symbol *) {
  const t_pvselinfo i = info_of(x);
  // A mixed selection can have both items on: with three cords, one of them disabled, there is
  // still one to enable and two to disable.
  return i.cords > 0 && i.disabledcords < i.cords ? 1 : 0;
}
t_qor_int patcherview_lineenable_enable(t_patcherview *x, t_symbol *) {
  const t_pvselinfo i = info_of(x);
  return i.cords > 0 && i.disabledcords > 0 ? 1 : 0;
}
t_qor_int patcherview_addwiretap_enable(t_patcherview *x, t_symbol *) {
  const t_pvselinfo i = info_of(x);
  // Active means that any flag is set. With two of three cords active this item is on and the
  // disable item off; with all three active it is the other way round, so the two are never on
  // together.
  return i.cords > 0 && i.activewiretaps < i.cords ? 1 : 0;
}
t_qor_int patcherview_disablewiretap_enable(t_patcherview *x, t_symbol *) {
  const t_pvselinfo i = info_of(x);
  return i.cords > 0 && i.activewiretaps == i.cords ? 1 : 0;
}
// Counts the watchpoints themselves, not their flags, so one whose flags are all off can still be
// removed.
t_qor_int patcherview_removewiretap_enable(t_patcherview *x, t_symbol *) { return info_of(x).wiretapcords > 0; }
t_qor_int patcherview_removeallwiretaps_enable(t_patcherview *x, t_symbol *) {
  if (!x || x->v_locked) return 0;
  // Walks all cords of the patcher, not just the selected ones, and stops at the first watchpoint.
  for (t_object *l = jpatcher_get_firstline(patcher_of(x)); l; l = jpatchline_get_nextline(l))
    if (jpatchline_get_wiretap(l)) return 1;
  return 0;
}

t_qor_int patcherview_colorpopup_enable(t_patcherview *x, t_symbol *) {
  const t_pvselinfo i = info_of(x);
  // Selected cords are enough here, whereas the palette items below need a box with a colour of
  // its own.
  return i.cords > 0 || i.coloredboxes > 0 ? 1 : 0;
}
t_qor_int patcherview_color_enable(t_patcherview *x, t_symbol *command) {
  const t_pvselinfo i = info_of(x);
  // The shared palette index is passed on even when the item ends up disabled, including -1 for no
  // colour and -2 for differing ones, so no mark is left over from an earlier selection.
  if (t_jcommand *c = jcommand_lookup(command)) object_attr_setlong(c, sym("colorvalue"), i.colorindex);
  return i.coloredboxes > 0 ? 1 : 0;
}

t_qor_int patcherview_fontpanel_enable(t_patcherview *x, t_symbol *command) {
  const t_qor_patcherviewhooks *h = qor_patcherviewhooks();
  t_object *panel = h && h->fontpanel ? h->fontpanel() : nullptr;
  // The panel comes from a hook and may not exist; a missing panel counts as hidden.
  invert(command, panel && object_attr_getlong(panel, sym("visible")));
  return x && !x->v_locked ? 1 : 0;
}
t_qor_int patcherview_background_enable(t_patcherview *x, t_symbol *command) {
  PatcherComponent *s = surface(x);
  invert(command, s && s->getBackgroundVisible());
  return x && !x->v_locked ? 1 : 0;
}
t_qor_int patcherview_foreground_enable(t_patcherview *x, t_symbol *command) {
  PatcherComponent *s = surface(x);
  invert(command, s && s->getForegroundVisible());
  return x && !x->v_locked ? 1 : 0;
}
t_qor_int patcherview_connections_enable(t_patcherview *x, t_symbol *command) {
  PatcherComponent *s = surface(x);
  invert(command, s && s->getConnectionsVisible());
  // Also off in presentation mode, unlike the background and foreground items.
  return x && !x->v_locked && !x->v_presentation ? 1 : 0;
}
t_qor_int patcherview_lockbg_enable(t_patcherview *x, t_symbol *command) {
  check(command, x && jpatcher_get_bglocked(patcher_of(x)));
  return x && !x->v_locked ? 1 : 0;
}

t_qor_int patcherview_addtopresentation_enable(t_patcherview *x, t_symbol *) {
  const t_pvselinfo i = info_of(x);
  // On while at least one selected box is not yet included. With four boxes, one of them included,
  // both this item and its counterpart below are on.
  return i.boxes > i.presentationboxes ? 1 : 0;
}
t_qor_int patcherview_removefrompresentation_enable(t_patcherview *x, t_symbol *) {
  return info_of(x).presentationboxes > 0 ? 1 : 0;
}
t_qor_int patcherview_includeinbackground_enable(t_patcherview *x, t_symbol *) {
  const t_pvselinfo i = info_of(x);
  return i.boxes > i.backgroundboxes ? 1 : 0;
}
t_qor_int patcherview_removefrombackground_enable(t_patcherview *x, t_symbol *) {
  return info_of(x).backgroundboxes > 0 ? 1 : 0;
}
t_qor_int patcherview_respondtoclick_enable(t_patcherview *x, t_symbol *) {
  const t_pvselinfo i = info_of(x);
  // Only boxes whose setting the user may change are counted, so a box that must ignore clicks
  // does not turn the item on by itself.
  return i.boxes > 0 && i.settableignoreclickboxes > 0 ? 1 : 0;
}
t_qor_int patcherview_ignoreclick_enable(t_patcherview *x, t_symbol *) {
  const t_pvselinfo i = info_of(x);
  return i.boxes > 0 && i.clickableboxes > 0 ? 1 : 0;
}
t_qor_int patcherview_showonlock_enable(t_patcherview *x, t_symbol *) {
  const t_pvselinfo i = info_of(x);
  return i.hiddenboxes + i.hiddencords > 0 ? 1 : 0;
}
t_qor_int patcherview_hideonlock_enable(t_patcherview *x, t_symbol *) {
  const t_pvselinfo i = info_of(x);
  // Adds the boxes and the cords still visible on lock. Two boxes with one hidden, plus one hidden
  // cord, give 1 + 0, so the item is on.
  return (i.boxes - i.hiddenboxes) + (i.cords - i.hiddencords) > 0 ? 1 : 0;
}
t_qor_int patcherview_bringforward_enable(t_patcherview *x, t_symbol *) {
  PatcherComponent *s = surface(x);
  // The summary holds no stacking order, so the surface is asked whether at least one selected box
  // has room to move.
  return s && s->boxselectcount() > 0 && s->canAnySelectedMoveForward() ? 1 : 0;
}
t_qor_int patcherview_sendbackward_enable(t_patcherview *x, t_symbol *) {
  PatcherComponent *s = surface(x);
  return s && s->boxselectcount() > 0 && s->canAnySelectedMoveBackward() ? 1 : 0;
}

t_qor_int patcherview_queryselected_enable(t_patcherview *x, t_symbol *command) {
  // The helper also writes the item's text from the translated label, so calling this changes the
  // menu as well as answering.
  return patcherview_helpitem_enable(x, command, str_tr("Query"));
}
t_qor_int patcherview_reference_enable(t_patcherview *x, t_symbol *command) {
  return patcherview_helpitem_enable(x, command, str_tr("Reference"));
}
t_qor_int patcherview_help_enable(t_patcherview *x, t_symbol *command) {
  return patcherview_helpitem_enable(x, command, str_tr("Help"));
}

t_qor_int patcherview_fixwidth_enable(t_patcherview *x, t_symbol *) {
  const t_pvselinfo i = info_of(x);
  // Editing a box's text is enough, even if no box counts as selected.
  return i.editing || (i.boxes > 0 && i.fixwidthboxes > 0) ? 1 : 0;
}
t_qor_int patcherview_removesegments_enable(t_patcherview *x, t_symbol *) { return info_of(x).midpointcords > 0; }

t_qor_int patcherview_alignconnections_enable(t_patcherview *x, t_symbol *) {
  PatcherComponent *s = surface(x);
  if (!s || x->v_presentation || s->boxselectcount() <= 1) return 0;
  t_atom *boxes = nullptr;
  const long n = s->selectedBoxAtoms(&boxes);
  std::vector<t_object *> selected;
  // The object pointers are copied out first, so the atom array can be freed before the cords are
  // searched.
  for (long i = 0; i < n; i++) selected.push_back((t_object *)atom_getobj(boxes + i));
  sysmem_freeptr(boxes);
  auto in = [&](t_object *b) { return std::find(selected.begin(), selected.end(), b) != selected.end(); };
  // Looks for one cord with both ends in the selection and with inlet and outlet numbers that are
  // both nonzero; a cord at outlet 0 or inlet 0 does not count. Each cord is searched for in the
  // selected boxes, so the cost grows with cords times boxes.
  for (t_object *l = jpatcher_get_firstline(patcher_of(x)); l; l = jpatchline_get_nextline(l))
    if (in(jpatchline_get_box1(l)) && in(jpatchline_get_box2(l)) && jpatchline_get_inletnum(l) &&
        jpatchline_get_outletnum(l))
      return 1;
  return 0;
}

t_qor_int patcherview_route_enable(t_patcherview *x, t_symbol *) { return info_of(x).cords > 0; }
// Two boxes have a single gap between them; evening out gaps takes a third.
t_qor_int patcherview_distribute_enable(t_patcherview *x, t_symbol *) { return info_of(x).boxes > 2; }
t_qor_int patcherview_align_specific_enable(t_patcherview *x, t_symbol *) { return info_of(x).boxes > 1; }
t_qor_int patcherview_align_enable(t_patcherview *x, t_symbol *) {
  const t_pvselinfo i = info_of(x);
  return i.boxes > 1 || i.cords > 0 ? 1 : 0;
}

t_qor_int patcherview_prototype_enable(t_patcherview *x, t_symbol *) { return info_of(x).boxes == 1; }
t_qor_int patcherview_saveprototype_enable(t_patcherview *x, t_symbol *) { return info_of(x).boxes == 1; }
t_qor_int patcherview_nameobject_enable(t_patcherview *x, t_symbol *) { return info_of(x).boxes == 1; }
t_qor_int patcherview_boxselect_enable(t_patcherview *x, t_symbol *) { return info_of(x).boxes >= 1; }
// Never enabled itself: its enumerated entries are the one selected box's
// context items, or none.
t_qor_int patcherview_clientcontext_enable(t_patcherview *x, t_symbol *) {
  t_jcommand *c = jcommand_lookup(sym("clientcontext"));
  if (!c || !x) return 0;
  // With one box the entries are marked stale and belong to this view; any other count clears
  // them, so items of an earlier selection don't linger in the menu.
  if (info_of(x).boxes == 1) jmenu_command_invalidate(sym("clientcontext"), nullptr, (t_object *)x);
  else jmenu_clearenums(nullptr, (t_object *)c);
  return 0;
}

t_qor_int patcherview_presentation_enable(t_patcherview *x, t_symbol *command) {
  if (command == sym("presentation")) check(command, x && x->v_presentation);
  return 1;
}
t_qor_int patcherview_grid_enable(t_patcherview *x, t_symbol *command) {
  // Two commands share this function, and each ticks its own item from its own field. Any other
  // command gets the answer without a tick.
  if (command == sym("grid")) check(command, x && x->v_grid);
  else if (command == sym("snaptogrid")) check(command, x && x->v_gridsnap);
  return x && !x->v_locked ? 1 : 0;
}
t_qor_int patcherview_snaptoobjects_enable(t_patcherview *x, t_symbol *command) {
  check(command, x && x->v_snaptoobjects);
  return x && !x->v_locked ? 1 : 0;
}
t_qor_int patcherview_showtoolbar_enable(t_patcherview *x, t_symbol *command) {
  // A view without a toolbar name has nothing to show, so this leaves before the tick is touched.
  if (!x || !x->v_toolbarid || !x->v_toolbarid->s_name[0]) return 0;
  check(command, x->v_toolbarvisible);
  return 1;
}
t_qor_int patcherview_showstatusbar_enable(t_patcherview *x, t_symbol *command) {
  check(command, x && x->v_statusbarvisible);
  return 1;
}
t_qor_int patcherview_showbookmarksbar_enable(t_patcherview *x, t_symbol *command) {
  check(command, x && x->v_bookmarksbarvisible);
  return 1;
}
t_qor_int patcherview_showcpuusage_enable(t_patcherview *x, t_symbol *command) {
  check(command, x && x->v_showcpuusage);
  return 1;
}
t_qor_int patcherview_showparameters_enable(t_patcherview *x, t_symbol *) {
  return extension_entry(top_patcher(x), "_parameter_hub") ? 1 : 0;
}
t_qor_int patcherview_mixerpatcherowner_enable(t_patcherview *x, t_symbol *command) {
  // The owner decides with "activeview" set to this view, and without an owner the answer is 0.
  return with_mixer_owner(x, [&](t_object *owner) { return object_commandenabled(owner, command); });
}

t_qor_int patcherview_defineinitialposition_enable(t_patcherview *x, t_symbol *command) {
  if (!patcherview_edit_enable(x, command)) return 0;
  t_qor_int size = 1, rect = 1;
  sizeopenrect_flags(x, &size, &rect);
  // The text follows the same flag as the handler: if the owner rules out the rectangle, the item
  // offers to define the device width instead.
  jmenu_command_settext(command->s_name, label_of(rect ? command : sym("definedevicewidth")));
  return 1;
}

t_qor_int patcherview_clearinitialposition_enable(t_patcherview *x, t_symbol *command) {
  if (!patcherview_edit_enable(x, command)) return 0;
  t_qor_int size = 1, rect = 1;
  sizeopenrect_flags(x, &size, &rect);
  if (rect) {
    jmenu_command_settext(command->s_name, label_of(command));
    // With the rectangle allowed, there must be a stored position to clear.
    return patcherview_initialposition_info(x) ? 1 : 0;
  }
  jmenu_command_settext(command->s_name, label_of(sym("cleardevicewidth")));
  // Otherwise only a device width above 0 can be cleared; 0 is what the clearing handler writes.
  return object_attr_getfloat(patcher_of(x), sym("devicewidth")) > 0 ? 1 : 0;
}

t_qor_int patcherview_save_enable(t_patcherview *x, t_symbol *) {
  if (!x || !jpatcher_get_cansave(patcher_of(x)) || jpatcher_get_collective(patcher_of(x))) return 0;
  // A view with an owner skips the patcher's own ban on saving, but not the tests above: a patcher
  // that can't be saved, or one in a collective, stays off in every case.
  return x->v_owner || !jpatcher_save_disabled(x->v_patcher) ? 1 : 0;
}
t_qor_int patcherview_saveas_enable(t_patcherview *x, t_symbol *) {
  if (!x || !jpatcher_get_cansave(patcher_of(x)) || jpatcher_get_collective(patcher_of(x))) return 0;
  // Same rule as for saving, with the separate ban on saving under a new name.
  return x->v_owner || !jpatcher_saveas_disabled(x->v_patcher) ? 1 : 0;
}

t_qor_int patcherview_unlocked_enable(t_patcherview *x, t_symbol *) { return x && !x->v_locked ? 1 : 0; }
t_qor_int patcherview_always_enable(t_patcherview *, t_symbol *) { return 1; }
t_qor_int patcherview_origin_enable(t_patcherview *, t_symbol *) { return 0; }
t_qor_int patcherview_palette_enable(t_patcherview *, t_symbol *) { return 0; }
t_qor_int patcherview_imageburgers_enable(t_patcherview *, t_symbol *) { return 0; }
t_qor_int patcherview_lineselect_enable(t_patcherview *x, t_symbol *) { return info_of(x).cords > 0; }
t_qor_int patcherview_info_enable(t_patcherview *x, t_symbol *) { return info_of(x).boxes > 0; }
t_qor_int patcherview_objectfiles_enable(t_patcherview *x, t_symbol *) { return info_of(x).boxes > 0; }

t_qor_int patcherview_enable_helpitem_for_namespace(t_patcherview *x, t_symbol *command) {
  // "help" stays on in any kind of patcher; the other commands bound to this function need the box
  // namespace.
  return x && (jpatcher_is_box_namespace(patcher_of(x)) || command == sym("help")) ? 1 : 0;
}
