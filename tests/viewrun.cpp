// viewrun DOC.qorpat: opens a patcher document without a display, in the lock
// state it names, makes a view of it without a holder and runs the lines of
// standard input against that view, printing what they ask:
//   select ID...        the box selection becomes these boxes
//   command NAME ARG... NAME goes through the view's command routing
//   menu_WORD ARG...    the editing surface's operation of that name
//   ?boxes              "box ID X Y W H" per box in patcher order
//   ?selected           "selected" and the selected boxes' ids
//   ?info               "info" and the fields of the selection summary
//   ?enabled NAME       the view's "updatecommand" answer
//   ?text NAME          the text of the first menu item showing NAME
//   find TEXT           the view's window frame (made once, shown in no
//                       window) gets TEXT in its find bar; the search runs
//   ?find               "find1" and "find2" with the two result lines
//   insert ATOM...      a box of the class in the middle of the view
//   export FILE DPI     the whole patcher (or the selection) as a PNG file
//   encapsulate         the selection into a new subpatcher box
//   deencapsulate       the selected subpatcher boxes back into the patcher
// Anything else prints "unknown WORD". Exits 0 at the end of the input.
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/loader.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sched.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "internals/builtin_table.h"
#include "internals/internals_init.h"
#include "internals/loadbang.h"
#include "patcher/accessors.h"
#include "patcher/dictionary_file.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcherview/patchercomponent.h"
#include "view_document.h"
#include "patcherview/patcherview.h"
#include "patcherview/patcherview_commands.h"
#include "patcherview/patcherview_insert.h"
#include "patcherview/patcherview_messages.h"
#include "toolwindows/findcomponent.h"
#include "ui/patcherframe.h"
#include "ui/jmenu.h"
#include "ui/localize.h"

namespace {

using qor_view::PatcherComponent;
using Atoms = std::vector<t_atom>;

// Delivers the patcher's deferred notices.
void settle() {
  // The previous throttle comes back through old and is restored after a single tick, so the
  // raised value holds for this one call and the rest of the run keeps its usual setting.
  t_qor_int old = 0;
  sched_setqueuethrottle(30000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
}

// Atoms are copied into the vector before the parser's own array is freed, so callers hold no
// pointer into it. Empty text and a failed parse both give an empty vector: a malformed argument
// list looks to the callers just like a missing one.
Atoms parse(const std::string &text) {
  t_qor_int n = 0;
  t_atom *av = nullptr;
  Atoms out;
  if (!text.empty() && atom_setparse(&n, &av, text.c_str()) == QOR_ERR_NONE)
    out.assign(av, av + n);
  // Reached on each path, also with av still null when the text was empty and the parser was not
  // called.
  sysmem_freeptr(av);
  return out;
}

// A missing argument and one that is not a symbol both give the empty symbol, so a number is not
// turned into text: in "export 12 72" the file name comes out empty.
t_symbol *sym_arg(const Atoms &a, size_t i) { return i < a.size() && a[i].a_type == A_SYM ? atom_getsym(&a[i]) : gensym(""); }
// Only a missing argument is caught here, giving 0; the conversion of other atom types is left to
// atom_getlong. The flag operations compare the result with 0, so "menu_paste" passes false and
// "menu_paste 1" passes true.
long long_arg(const Atoms &a, size_t i) { return i < a.size() ? (long)atom_getlong(&a[i]) : 0; }

// The surface operations a line may name, each given the line's atoms.
const std::map<std::string, std::function<void(PatcherComponent &, const Atoms &)>> &operations() {
  using S = PatcherComponent;
  // Built on the first call and kept for the whole run. It has to be static: run_line compares an
  // iterator from one call with end() from another and then uses it, which works because both
  // calls return the same map. The entries capture nothing and get the surface at each call. Those
  // with an unnamed Atoms parameter ignore whatever follows the word.
  static const std::map<std::string, std::function<void(S &, const Atoms &)>> table = {
      {"menu_cut", [](S &s, const Atoms &) { s.menu_cut(); }},
      {"menu_copy", [](S &s, const Atoms &a) { s.menu_copy(long_arg(a, 0) != 0); }},
      {"menu_paste", [](S &s, const Atoms &a) { s.menu_paste(long_arg(a, 0) != 0); }},
      {"menu_pastereplace", [](S &s, const Atoms &) { s.menu_pastereplace(); }},
      {"menu_pastepic", [](S &s, const Atoms &) { s.menu_pastepic(); }},
      {"menu_pastefrom", [](S &s, const Atoms &a) { s.menu_pastefrom(sym_arg(a, 0)->s_name); }},
      {"menu_dup", [](S &s, const Atoms &) { s.menu_dup(); }},
      {"menu_clear", [](S &s, const Atoms &) { s.menu_clear(); }},
      {"menu_undo", [](S &s, const Atoms &) { s.menu_undo(); }},
      {"menu_redo", [](S &s, const Atoms &) { s.menu_redo(); }},
      {"menu_selectall", [](S &s, const Atoms &) { s.menu_selectall(); }},
      {"menu_selectconnected", [](S &s, const Atoms &) { s.menu_selectconnected(); }},
      {"encapsulate", [](S &s, const Atoms &) { s.menu_encapsulate(); }},
      {"deencapsulate", [](S &s, const Atoms &) { s.menu_deencapsulate(); }},
      {"menu_align_specific", [](S &s, const Atoms &a) { s.menu_align_specific(sym_arg(a, 0)); }},
      {"menu_lineup", [](S &s, const Atoms &) { s.menu_lineup(); }},
      {"menu_lineupconnections", [](S &s, const Atoms &) { s.menu_lineupconnections(); }},
      {"menu_route", [](S &s, const Atoms &) { s.menu_route(); }},
      {"menu_removesegments", [](S &s, const Atoms &) { s.menu_removesegments(); }},
      {"menu_distribute", [](S &s, const Atoms &a) { s.menu_distribute(sym_arg(a, 0)); }},
      {"menu_fixwidth", [](S &s, const Atoms &) { s.menu_fixwidth(); }},
      {"menu_scale", [](S &s, const Atoms &) { s.menu_scale(); }},
      {"menu_scalespace", [](S &s, const Atoms &) { s.menu_scalespace(); }},
      {"menu_clearsomespace", [](S &s, const Atoms &) { s.menu_clearsomespace(); }},
      {"menu_bringtofront", [](S &s, const Atoms &) { s.menu_bringtofront(); }},
      {"menu_bringforward", [](S &s, const Atoms &) { s.menu_bringforward(); }},
      {"menu_sendbackward", [](S &s, const Atoms &) { s.menu_sendbackward(); }},
      {"menu_sendtoback", [](S &s, const Atoms &) { s.menu_sendtoback(); }},
      {"menu_hide", [](S &s, const Atoms &) { s.menu_hide(); }},
      {"menu_show", [](S &s, const Atoms &) { s.menu_show(); }},
      {"menu_addtopresentation", [](S &s, const Atoms &) { s.menu_addtopresentation(); }},
      {"menu_removefrompresentation", [](S &s, const Atoms &) { s.menu_removefrompresentation(); }},
      {"menu_lockbg", [](S &s, const Atoms &) { s.menu_lockbg(); }},
      {"menu_includebg", [](S &s, const Atoms &) { s.menu_includebg(); }},
      {"menu_excludebg", [](S &s, const Atoms &) { s.menu_excludebg(); }},
      {"menu_showbg", [](S &s, const Atoms &) { s.menu_showbg(); }},
      {"menu_showfg", [](S &s, const Atoms &) { s.menu_showfg(); }},
      {"menu_hidebackground", [](S &s, const Atoms &) { s.menu_hidebackground(); }},
      {"menu_showbackground", [](S &s, const Atoms &) { s.menu_showbackground(); }},
      {"menu_hideforeground", [](S &s, const Atoms &) { s.menu_hideforeground(); }},
      {"menu_showforeground", [](S &s, const Atoms &) { s.menu_showforeground(); }},
      {"menu_showfontpanel", [](S &s, const Atoms &) { s.menu_showfontpanel(); }},
      {"menu_hidefontpanel", [](S &s, const Atoms &) { s.menu_hidefontpanel(); }},
      {"menu_ignoreclick", [](S &s, const Atoms &) { s.menu_ignoreclick(); }},
      {"menu_respondtoclick", [](S &s, const Atoms &) { s.menu_respondtoclick(); }},
      {"menu_hideobjectconnections", [](S &s, const Atoms &) { s.menu_hideobjectconnections(); }},
      {"menu_showobjectconnections", [](S &s, const Atoms &) { s.menu_showobjectconnections(); }},
      {"menu_setdefaults", [](S &s, const Atoms &) { s.menu_setdefaults(); }},
      {"menu_font", [](S &s, const Atoms &a) { s.menu_font(long_arg(a, 0), long_arg(a, 1)); }},
      {"menu_wcolor", [](S &s, const Atoms &a) { s.menu_wcolor(long_arg(a, 0)); }},
      {"menu_colorpopup", [](S &s, const Atoms &) { s.menu_colorpopup(); }},
      {"menu_lineenable", [](S &s, const Atoms &a) { s.menu_lineenable(long_arg(a, 0) != 0); }},
      {"menu_addwiretap", [](S &s, const Atoms &a) { s.menu_addwiretap(long_arg(a, 0)); }},
      {"menu_removewiretap", [](S &s, const Atoms &) { s.menu_removewiretap(); }},
      {"menu_disablewiretap", [](S &s, const Atoms &) { s.menu_disablewiretap(); }},
      {"menu_removeallwiretaps", [](S &s, const Atoms &) { s.menu_removeallwiretaps(); }},
      {"menu_help", [](S &s, const Atoms &) { s.menu_help(); }},
      {"menu_reference", [](S &s, const Atoms &) { s.menu_reference(); }},
      {"menu_queryselected", [](S &s, const Atoms &) { s.menu_queryselected(); }},
      {"menu_dialog", [](S &s, const Atoms &a) { s.menu_dialog(long_arg(a, 0) != 0); }},
      {"menu_prototype", [](S &s, const Atoms &a) { s.menu_prototype(sym_arg(a, 0)); }},
      {"menu_saveprototype", [](S &s, const Atoms &) { s.menu_saveprototype(); }},
  };
  return table;
}

// A box without an id gives the empty string, so its "box" line has two spaces after the word and
// its entry in "selected" is a lone space.
std::string box_id(t_object *box) {
  t_symbol *id = object_attr_getsym(box, gensym("id"));
  return id ? id->s_name : "";
}

void print_boxes(t_object *patcher, t_object *view) {
  for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
    // Zeroed first, since the result of the call below is not checked and the fields are printed
    // either way. The %g format keeps six significant digits: 12.5 prints as 12.5 and 100 without
    // decimals.
    t_rect r{};
    jbox_get_rect_for_view(b, view, &r);
    std::printf("box %s %g %g %g %g\n", box_id(b).c_str(), r.x, r.y, r.width, r.height);
  }
}

void print_selected(PatcherComponent &s) {
  std::string line = "selected";
  t_object *patcher = s.getPatcher();
  // The patcher is walked rather than the selection, so the ids come out in patcher order however
  // the boxes were selected, and the output can be compared as text. A box with no component on
  // this surface is left out.
  for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
    qor_view::BoxComponent *c = s.boxComponentFromBox(b);
    if (c && s.boxSelection.isSelected((qor_view::SelectableComponent *)c)) line += " " + box_id(b);
  }
  std::printf("%s\n", line.c_str());
}

void print_info(t_object *view) {
  t_pvselinfo info;
  patcherview_selectioninfo((t_patcherview *)view, &info);
  // The summary is read as a flat array of t_qor_int starting at boxes. This relies on boxes being
  // the first field and on the struct holding nothing but t_qor_int: with 8-byte integers a
  // 48-byte struct prints six numbers. A field added to the struct lengthens the line, and one of
  // another type would garble it.
  const t_qor_int *f = &info.boxes;
  std::string line = "info";
  for (size_t i = 0; i < sizeof info / sizeof(t_qor_int); ++i) line += " " + std::to_string(f[i]);
  std::printf("%s\n", line.c_str());
}

// A name with no command, or a command without item texts, still prints a "text" line with nothing
// after it, so each query gets one answer line.
void print_text(t_symbol *name) {
  std::string text;
  // The callback captures nothing and therefore converts to a plain function pointer; the string
  // it fills travels through the data argument.
  if (t_jcommand *c = jcommand_lookup(name))
    jmenu_command_eachitem(
        c,
        [](t_jm *menu, t_qor_int n, void *data) {
          auto *out = (std::string *)data;
          // Once a text is stored, later items are skipped. An item with an empty or null text
          // leaves the string empty, so the next item gets its chance. The null test matters
          // because a std::string must not be assigned a null pointer.
          if (out->empty()) *out = jm_gettext(menu, n) ? jm_gettext(menu, n) : "";
        },
        &text);
  std::printf("text %s\n", text.c_str());
}

void find(t_object *view, const std::string &text) {
  auto *v = (t_patcherview *)view;
  // The frame comes first because it holds the find bar that print_find later reads. The search
  // text is then passed as a raw pointer into the caller's string, which stays alive until this
  // function returns.
  patcherview_makeframe(v);
  object_method(view, gensym("executefind"), (void *)text.c_str());
  patcherview_findqfn(v);
}

void print_find(t_object *view) {
  auto *frame = (PatcherFrameComponent *)((t_patcherview *)view)->v_framecomponent;
  // Without a frame, or with a bar of another type, bar is null and both lines are printed with
  // empty results, so a reader can count on two lines even before the first "find".
  auto *bar = frame ? dynamic_cast<FindComponent *>(frame->getFindBar()) : nullptr;
  std::printf("find1 %s\n", bar ? bar->result1Label().getText().toRawUTF8() : "");
  std::printf("find2 %s\n", bar ? bar->result2Label().getText().toRawUTF8() : "");
}

void select_boxes(PatcherComponent &s, const Atoms &ids) {
  // Copied because the call takes a pointer to non-const atoms. A bare "select" passes a count of
  // zero.
  Atoms a = ids;
  s.setSelectedBoxes((long)a.size(), a.data());
}

// One input line; the word first.
void run_line(const std::string &line, t_object *patcher, t_object *view, PatcherComponent &s) {
  std::istringstream in(line);
  std::string word;
  // A blank line ends here, before the settling and the flush, and prints nothing.
  if (!(in >> word)) return;
  std::string rest;
  std::getline(in, rest);
  // The raw text is kept beside the parsed atoms: "find" needs it with its inner spacing intact,
  // while the other words use the atoms.
  const Atoms args = parse(rest);
  // A word whose needed argument is missing fails its own test and falls through to the last
  // branch, so a bare "export" prints "unknown export". The same happens to "command 5", whose
  // name is not a symbol.
  if (word == "select") {
    select_boxes(s, args);
  } else if (word == "command" && !args.empty() && args[0].a_type == A_SYM) {
    // The name is split off and the rest become the command's arguments: "command foo 3 12" sends
    // foo with the two atoms 3 and 12.
    Atoms tail(args.begin() + 1, args.end());
    patcherview_command((t_patcherview *)view, atom_getsym(&args[0]), (long)tail.size(), tail.data());
  } else if (auto it = operations().find(word); it != operations().end()) {
    it->second(s, args);
  } else if (word == "?boxes") {
    print_boxes(patcher, view);
  } else if (word == "?selected") {
    print_selected(s);
  } else if (word == "?info") {
    print_info(view);
  } else if (word == "?enabled" && !args.empty()) {
    std::printf("enabled %d\n", (int)patcherview_updatecommand((t_patcherview *)view, sym_arg(args, 0)));
  } else if (word == "?text" && !args.empty()) {
    print_text(sym_arg(args, 0));
  } else if (word == "find") {
    // Leading spaces are dropped and the others kept, so "find   a  b" searches for "a  b". A bare
    // "find" searches for the empty text.
    const size_t start = rest.find_first_not_of(' ');
    find(view, start == std::string::npos ? "" : rest.substr(start));
  } else if (word == "?find") {
    print_find(view);
  } else if (word == "export" && !args.empty()) {
    // An empty rectangle, so no particular area is asked for. A missing DPI is passed on as 0.
    const t_rect none{0, 0, 0, 0};
    patcherview_doexportimage((t_patcherview *)view, sym_arg(args, 0), long_arg(args, 1), &none);
  } else if (word == "insert" && !args.empty()) {
    Atoms a = args;
    patcherview_insertincenter((t_patcherview *)view, (long)a.size(), a.data());
  } else {
    std::printf("unknown %s\n", word.c_str());
  }
  // Notices queued by this line are delivered before the next one is read, so a query that follows
  // sees their effect. The flush lets a program driving the tool through a pipe read the answer
  // before it sends more.
  settle();
  std::fflush(stdout);
}

// The application's menus, for the item texts.
void load_interface() {
  jmenu_init();
  char file[QOR_PATH_CHARS];
  short folder = 0;
  // If the folder cannot be resolved, the tool runs on without the application's menus. The file
  // part of the path is not used; only the folder is needed for the two loads below.
  if (path_frompathname(QOR_VIEWRUN_INTERFACES, &folder, file, sizeof file)) return;
  jmenu_interface_fromfile("qorinterface.json", folder);
  localize_interface_fromjsonfile("qorelements.json", folder);
}

// Returns 1 when the document or its view could not be opened and 0 at the end of the input;
// unknown words do not change the result.
int run(const char *doc) {
  ViewDocument d;
  if (!open_view_document("viewrun", doc, d)) return 1;
  t_object *patcher = d.patcher, *view = d.view;
  // Not null here, because open_view_document succeeds only when the view has a surface.
  PatcherComponent *s = patcherview_getsurface(view);
  ((t_patcherview *)view)->v_locked = d.locked;
  s->updateVisibilityOfContent(false, true);
  // With no window to give the surface a size, it is set by hand. Operations that depend on the
  // visible area, such as inserting in the middle of the view, work from these 800 by 600 units.
  s->setSize(800, 600);
  settle();
  std::string line;
  while (std::getline(std::cin, line)) run_line(line, patcher, view, *s);
  // The view was created on the patcher and goes first, while the patcher still exists. The
  // surface pointer must not be used from here on.
  object_free(view);
  object_free(patcher);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: viewrun DOC.qorpat < LINES\n");
    return 2;
  }
  // The order matters: the hooks are filled before the kernel starts, and the kernel runs before
  // any symbol or class is made. The classes must be registered before run opens the document,
  // which creates the patcher, its boxes and the view, and the menus are loaded by then for the
  // "?text" queries.
  startup_fillhooks();
  // A failed start shares exit code 2 with wrong usage, which keeps it apart from the 1 of a
  // document that could not be opened.
  if (obex_kernel_startup()) return 2;
  jpatcher_api_init();
  builtin_table_bind();
  internals_initclass();
  load_interface();
  const int result = run(argv[1]);
  std::fflush(stdout);
  return result;
}
