// Receiver messages for menu, window and documentation commands, and the
// box colours.
#include <stdio.h>
#include <string.h>

#include <strings.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/symbol.h"
#include "core/runtime/boxcolor.h"
#include "core/runtime/console.h"
#include "core/runtime/inputstate.h"
#include "app/receiver/qor_receiver_groups.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/objects/legacy_install.h"
#include "core/objects/msgstack.h"
#include "core/objects/textwriter.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "ui/sysabout.h"
#include "core/runtime/sysmem.h"
#include "ui/sysmenu.h"
#include "patcher/clue.h"
#include "docs/docwindow.h"
#include "core/runtime/console_ring.h"
#include "toolwindows/jqorwindow.h"
#include "patcher/wiretap.h"
#include "ui/interface_menus.h"
#include "ui/jmenu.h"
#include "ui/menu_enumerate.h"
#include "ui/window_utils.h"
#include "ui/windowitem.h"
#include "patcher/ui_services.h"

// Carries out menu and window commands, opens documentation and web pages, keeps the key-command
// table and tells the menus the state of commands. Window commands do their own action first and
// then run an optional menu-bar action given as the last argument. The key commands share
// s_commands: definecommand creates an entry, definecommandinstructions adds its text, and the
// lookups and interface_getkeycommands read it. Several handlers answer through their return
// value, which can be a pointer, a symbol or a small integer cast to a pointer.
char g_qor_optionsdirty = 0;

namespace {

// The key-command table: context and key to the message atoms and the
// instruction text.
struct command_entry {
  // Owned by the entry and freed when the command is defined again. Null means no message has been
  // stored.
  t_atom *block = nullptr;  // count, 0, then the message atoms
  // Null until instructions are given; readers hand out the empty symbol instead.
  t_symbol *instructions = nullptr;
};
// Symbols are unique, so the pair compares by pointer. Iteration therefore runs in address order,
// not alphabetically.
std::map<std::pair<t_symbol *, t_symbol *>, command_entry> s_commands;

// Accepts any arguments and does nothing, so a selector bound to it is still understood by the
// receiver.
void *qor_noeffect_any(t_qor *, t_symbol *, t_qor_int, t_atom *) { return nullptr; }

void *qor_optionsdirty(t_qor *, t_symbol *, t_qor_int, t_atom *) {
  // Only ever raised here; no handler in this group lowers it.
  g_qor_optionsdirty = 1;
  return nullptr;
}

// Option setters without a preference of their own: the flag, and the check
// mark of the command of the same name.
char s_extendedfilepreview = 0, s_allwindowsactive = 0;
// Any nonzero value is stored as 1, so 5 and 1 set the same state. The name must be that of the
// menu command, as the check mark is found by it.
void *set_option(char &flag, const char *name, t_qor_int value) {
  flag = value ? 1 : 0;
  jmenu_command_setstate(name, flag);
  return nullptr;
}
void *qor_extendedfilepreview(t_qor *, t_qor_int v) { return set_option(s_extendedfilepreview, "extendedfilepreview", v); }
void *qor_allwindowsactive(t_qor *, t_qor_int v) { return set_option(s_allwindowsactive, "allwindowsactive", v); }
// Keeps no flag here, as the setter it calls holds the state; only the check mark is handled as in
// set_option.
void *qor_floatdisplaycorrection(t_qor *, t_qor_int v) {
  floatdisplaycorrection_set(v ? 1 : 0);
  jmenu_command_setstate("floatdisplaycorrection", v ? 1 : 0);
  return nullptr;
}

// The optional menu number after a command's own arguments runs that menu-bar
// action too.
void menubar_action(t_qor_int ac, t_atom *av) {
  // Only the last atom is looked at, and only if it is an integer: "closeall 12" closes the
  // windows and then runs action 12, while "closeall 12 foo" runs no menu-bar action.
  if (ac > 0 && av && atom_gettype(av + ac - 1) == A_INT) interface_menubar_process(atom_getlong(av + ac - 1));
}

void *qor_about(t_qor *, t_symbol *, t_qor_int, t_atom *) {
  sysabout_show();
  return nullptr;
}

void *qor_closeall(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  jwind_closeall(0);
  menubar_action(ac, av);
  return nullptr;
}

void *qor_minimizeall(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  cocoa_utils_miniaturizeall();
  menubar_action(ac, av);
  return nullptr;
}

void *qor_bringalltofront(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  cocoa_utils_bringalltofront();
  menubar_action(ac, av);
  return nullptr;
}

void *qor_hidesubs(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  windowlist_hidesubwindows();
  menubar_action(ac, av);
  return nullptr;
}

void *qor_qorwindow(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  jqorwindow_show();
  menubar_action(ac, av);
  return nullptr;
}

void *qor_showclue(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  jclue_show();
  menubar_action(ac, av);
  return nullptr;
}

// Takes no menu-bar number, unlike the window commands. qor_updatecommand reports this command as
// available while g_qor_ouchstop is nonzero.
void *qor_resume(t_qor *, t_symbol *, t_qor_int, t_atom *) {
  sched_restart();
  return nullptr;
}

t_object *new_docwindow(t_symbol *url, t_symbol *style, bool newwindow) {
  return docwindow_open(url, style, newwindow ? 1 : 0);
}

void *qor_showdoc(t_qor *, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av || atom_gettype(av) != A_SYM) {
    error("qor showdoc needs URL/filename and optional style arg");
    return nullptr;
  }
  t_symbol *style = ac > 1 && atom_gettype(av + 1) == A_SYM ? atom_getsym(av + 1) : nullptr;
  // Two selectors share this handler: opendoc always asks for a new window, showdoc only while the
  // option key is held down.
  new_docwindow(atom_getsym(av), style, s == gensym("opendoc") || cocoa_utils_optiondown());
  return nullptr;
}

// The pages of the selector in the given folder name: "%s.%s.xml".
void *qor_docpage(t_symbol *s, const char *book) {
  char name[256];
  // The selector docintro with book qorvig gives "docintro.qorvig.xml". A name too long for the
  // buffer is cut at 255 characters.
  snprintf(name, sizeof name, "%s.%s.xml", s->s_name, book);
  new_docwindow(gensym(name), nullptr, cocoa_utils_optiondown());
  return nullptr;
}
// The selector itself is the page name, so one handler serves several rows of the table, and
// renaming a row changes the page it opens.
void *qor_vigpage(t_qor *, t_symbol *s, t_qor_int, t_atom *) { return qor_docpage(s, "qorvig"); }
// A page by name and kind: "%s.%s.xml".
void *qor_docmenu(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  if (ac < 2 || !av || atom_gettype(av) != A_SYM || atom_gettype(av + 1) != A_SYM) {
    error("qor docmenu needs a page name and a kind");
    return nullptr;
  }
  // Here the page comes from the arguments, so "docmenu foo bar" opens "foo.bar.xml".
  return qor_docpage(atom_getsym(av), atom_getsym(av + 1)->s_name);
}
void *qor_tutpage(t_qor *, t_symbol *s, t_qor_int, t_atom *) { return qor_docpage(s, "qortut"); }

#ifndef QOR_DOCUMENTATION_HOST
#define QOR_DOCUMENTATION_HOST ""
#endif

// The release-notes page of the running version on the documentation host
// the build names; without one there is nothing to open.
void *qor_doctesting(t_qor *, t_symbol *, t_qor_int, t_atom *) {
  const char *host = QOR_DOCUMENTATION_HOST;
  if (!*host) {
    error("qor doctesting: no documentation host is configured");
    return nullptr;
  }
  t_qor_int v = qorversion();
  char url[512];
  // Each version field is four bits, so it prints as 0 to 15: a packed 0x512 yields
  // "version_5_1_2".
  snprintf(url, sizeof url, "https://%s/support/version_%ld_%ld_%ld.html", host, (long)((v >> 8) & 0xf),
           (long)((v >> 4) & 0xf), (long)(v & 0xf));
  new_docwindow(gensym(url), nullptr, cocoa_utils_optiondown());
  return nullptr;
}

// The URL is one attribute value of the box description, never parsed.
void *qor_openweb(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av || atom_gettype(av) != A_SYM) {
    error("qor showweb needs URL/filename");
    return nullptr;
  }
  t_dictionary *pd = dictionary_fromtext(
      "@defrect 50.0 50.0 600.0 700.0 @title \"Web Page\" @bgcolor 1.0 1.0 1.0 1.0 @presentation 0 @locked 1");
  if (!pd) return nullptr;
  t_atom a;
  atom_setobj(&a, pd);
  t_object *patcher = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
  // The description is needed only while the patcher is made, so it is released before the null
  // test and thus on both outcomes.
  object_free(pd);
  if (!patcher) return nullptr;
  t_dictionary *bd =
      dictionary_fromtext("@qorclass jweb @patching_rect 0.0 0.0 600.0 700.0 @scrollbars 1 @autosize 1");
  // Without a box description the patcher is still shown, only with no web box in it.
  if (bd) {
    // Added after the text has been parsed, so a space or "@" in the URL cannot start a new value
    // or attribute.
    dictionary_appendsym(bd, gensym("url"), atom_getsym(av));
    newobject_fromdictionary(patcher, bd);
    object_free(bd);
  }
  object_method(patcher, gensym("vis"));
  return nullptr;
}

// Key first, then context and the message; the other key-command messages
// take the context first.
void *qor_definecommand(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  // Three atoms is the least that makes sense: key, context and at least one message atom.
  if (ac < 3 || !av || atom_gettype(av) != A_SYM || atom_gettype(av + 1) != A_SYM) return nullptr;
  // "definecommand k ctx foo 1" has ac 4, so n is 2 and the block holds four atoms: 2, 0, foo, 1.
  // The entry is stored under (ctx, k).
  t_qor_int n = ac - 2;
  t_atom *block = (t_atom *)sysmem_newptr((t_qor_size)((n + 2) * (t_qor_int)sizeof(t_atom)));
  if (!block) return nullptr;
  atom_setlong(block, n);
  atom_setlong(block + 1, 0);
  for (t_qor_int i = 0; i < n; ++i) block[i + 2] = av[i + 2];
  // Looked up only after the new block exists, so a failed allocation leaves the old command
  // intact. Defining a command again replaces its message but keeps its instructions.
  command_entry &e = s_commands[{atom_getsym(av + 1), atom_getsym(av)}];
  if (e.block) sysmem_freeptr(e.block);
  e.block = block;
  return nullptr;
}

// Gives null for malformed arguments and unknown commands alike. The pointer leads into the map;
// std::map does not move its entries when others are added, so it outlives later insertions.
command_entry *find_command(t_qor_int ac, t_atom *av) {
  if (ac < 2 || !av || atom_gettype(av) != A_SYM || atom_gettype(av + 1) != A_SYM) return nullptr;
  auto it = s_commands.find({atom_getsym(av), atom_getsym(av + 1)});
  return it == s_commands.end() ? nullptr : &it->second;
}

void *qor_lookupcommand(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  command_entry *e = find_command(ac, av);
  // Hands out the stored block itself, not a copy: the caller must not free it, and redefining the
  // command makes it invalid. An unknown command gives the empty symbol, so the caller must tell
  // the two kinds of result apart.
  return e ? (void *)e->block : (void *)gensym("");
}

void *qor_definecommandinstructions(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  command_entry *e = find_command(ac, av);
  // The command must have been defined first; instructions for an unknown one are dropped and
  // create no entry.
  if (e && ac > 2 && atom_gettype(av + 2) == A_SYM) e->instructions = atom_getsym(av + 2);
  return nullptr;
}

void *qor_lookupcommandinstructions(t_qor *, t_symbol *, t_qor_int ac, t_atom *av) {
  command_entry *e = find_command(ac, av);
  // The result is a symbol in every case, empty when the command or its text is missing.
  return e && e->instructions ? (void *)e->instructions : (void *)gensym("");
}

}  // namespace

// Gives the caller two parallel arrays, keys and instructions, for the enabled commands of one
// context. Both are allocated here and pass to the caller, while the symbols in them stay shared.
// The outputs are cleared first, so each early return leaves a count of 0 and null arrays.
void interface_getkeycommands(t_symbol *name_space, t_symbol *context, t_qor_int *count, t_symbol ***keys,
                              t_symbol ***instructions) {
  if (count) *count = 0;
  if (keys) *keys = nullptr;
  if (instructions) *instructions = nullptr;
  std::vector<std::pair<t_symbol *, t_symbol *>> found;
  for (const auto &[where, e] : s_commands)
    if (where.first == context && e.block && interface_keycommand_enabled(e.block, name_space))
      found.emplace_back(where.second, e.instructions ? e.instructions : gensym(""));
  // Sorted by key name without regard to case, because the map's own order follows symbol
  // addresses and could differ from run to run.
  std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
    return strcasecmp(a.first->s_name, b.first->s_name) < 0;
  });
  // The outputs are optional up to this point, but the arrays are built only if all three can be
  // returned, since one without the others would be of no use.
  if (found.empty() || !count || !keys || !instructions) return;
  const t_qor_size bytes = (t_qor_size)(found.size() * sizeof(t_symbol *));
  *keys = (t_symbol **)sysmem_newptr(bytes);
  *instructions = (t_symbol **)sysmem_newptr(bytes);
  // It is both arrays or neither: if one allocation fails the other is given back, and the count
  // is still 0.
  if (!*keys || !*instructions) {
    sysmem_freeptr(*keys);
    sysmem_freeptr(*instructions);
    *keys = *instructions = nullptr;
    return;
  }
  // The two arrays share an index: instructions[i] belongs to keys[i].
  for (size_t i = 0; i < found.size(); ++i) {
    (*keys)[i] = found[i].first;
    (*instructions)[i] = found[i].second;
  }
  *count = (t_qor_int)found.size();
}

namespace {

// The return value is the command's state: 0 for unavailable, nonzero for available, and -1 where
// this handler gives no verdict.
void *qor_updatecommand(t_qor *x, t_symbol *name) {
  if (!name) return (void *)-1;
  const char *c = name->s_name;
  if (!strcmp(c, "openrecent") || !strcmp(c, "openrecentproject") || !strcmp(c, "subwindow")) {
    jmenu_command_invalidate(name, nullptr, nullptr);
    // strcmp is nonzero for the two recent lists, which are done once invalidated. "subwindow"
    // alone goes on to the checks below.
    if (strcmp(c, "subwindow")) return (void *)-1;
  }
  if (!strcmp(c, "tracestep") || !strcmp(c, "tracecontinue") || !strcmp(c, "traceabort"))
    return (void *)(intptr_t)msg_debug_canstep();
  if (!strcmp(c, "tracepause")) return (void *)(intptr_t)msg_debug_canpause();
  // Read through sched_load because the scheduler side may change the flag at the same time; the
  // result is reduced to 0 or 1.
  if (!strcmp(c, "resume")) return (void *)(intptr_t)(sched_load(&g_qor_ouchstop) ? 1 : 0);
  // The count itself is returned, so 0 says there is no wiretap to remove.
  if (!strcmp(c, "removeallwiretaps")) return (void *)(intptr_t)wiretap_count();
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // A command named like one of the receiver's attributes takes its check mark from that
  // attribute. The attribute is looked up first, so other names fetch no value; values that are
  // not integers leave the mark as it was.
  if (object_attr_get(x, name) && !object_attr_getvalueof(x, name, &ac, &av) && ac > 0 && av) {
    if (atom_gettype(av) == A_INT) jmenu_command_setstate(c, atom_getlong(av));
  }
  // The atoms came from the attribute call and are released here whether or not the value was
  // used.
  if (av) sysmem_freeptr(av);
  return (void *)-1;
}

void *qor_updatemenu(t_qor *, t_object *menu) {
  // The class is compared before the cast to t_jm, so an object of another class is left
  // untouched.
  if (menu && object_classname(menu) == gensym("jm")) interface_setmenus_forwindow(interface_gettopwindow(), (t_jm *)menu);
  return nullptr;
}

// Seventeen enumerated entries without text (their colour icons are not
// shown); only a menu kept as data is filled.
void *qor_listcolors(t_qor *, t_object *menu, t_object *command) {
  if (!menu || object_classname(menu) != gensym("jm")) return nullptr;
  for (int i = 0; i < 17; ++i) jmenu_addenum(menu, command, "");
  return nullptr;
}

// Serves the font and skin lists, which therefore add no entries to the menu they are given.
void *qor_listempty(t_qor *, t_object *, t_object *) { return nullptr; }

void *qor_boxcolor(t_qor *, t_qor_int index, t_qor_int red, t_qor_int green, t_qor_int blue,
                   t_qor_int save) {
  // The incoming numbers are converted to the stored component scale here; qor_getboxcolor shifts
  // the other way when it replies.
  t_legacy_rgb c = {boxcolor_component(red), boxcolor_component(green), boxcolor_component(blue)};
  boxcolor_setcolor(index, &c, save);
  return nullptr;
}

void *qor_getboxcolor(t_qor *, t_qor_int index, t_symbol *to) {
  // The index is checked against the table size before the colour is read, and the bound object is
  // checked to be alive because the name may still point at something already freed.
  if (index < 0 || index >= BOXCOLOR_COUNT || !to || !object_islive(to->s_thing)) return nullptr;
  t_legacy_rgb c = {0, 0, 0};
  box_getcolor(nullptr, index, &c);
  t_atom a[3];
  // Keeps the high byte of each component, so 0x8080 is reported as 128 and replies run from 0 to
  // 255 for 16-bit components.
  atom_setlong(a, c.red >> 8);
  atom_setlong(a + 1, c.green >> 8);
  atom_setlong(a + 2, c.blue >> 8);
  typedmess(to->s_thing, gensym("list"), 3, a);
  return nullptr;
}

}  // namespace

// Selectors that share a handler, such as showdoc and opendoc or the page names, rely on it
// reading the selector. The trace commands do nothing when sent, yet qor_updatecommand still
// answers for the state of four of them.
const qor_message g_qor_menu_messages[] = {
    {"about", QOR_METHOD(qor_about), {A_GIMME}},
    {"closeall", QOR_METHOD(qor_closeall), {A_GIMME}},
    {"minimizeall", QOR_METHOD(qor_minimizeall), {A_GIMME}},
    {"bringalltofront", QOR_METHOD(qor_bringalltofront), {A_GIMME}},
    {"hidesubs", QOR_METHOD(qor_hidesubs), {A_GIMME}},
    {"qorwindow", QOR_METHOD(qor_qorwindow), {A_GIMME}},
    {"showclue", QOR_METHOD(qor_showclue), {A_GIMME}},
    {"resume", QOR_METHOD(qor_resume), {A_GIMME}},
    {"showdoc", QOR_METHOD(qor_showdoc), {A_GIMME}},
    {"opendoc", QOR_METHOD(qor_showdoc), {A_GIMME}},
    {"openweb", QOR_METHOD(qor_openweb), {A_GIMME}},
    {"docmenu", QOR_METHOD(qor_docmenu), {A_GIMME}},
    {"docintro", QOR_METHOD(qor_vigpage), {A_GIMME}},
    {"docnew", QOR_METHOD(qor_vigpage), {A_GIMME}},
    {"docpirl", QOR_METHOD(qor_vigpage), {A_GIMME}},
    {"shortcuts", QOR_METHOD(qor_vigpage), {A_GIMME}},
    {"keycommands", QOR_METHOD(qor_vigpage), {A_GIMME}},
    {"qorindex", QOR_METHOD(qor_tutpage), {A_GIMME}},
    {"zubindex", QOR_METHOD(qor_tutpage), {A_GIMME}},
    {"vyxindex", QOR_METHOD(qor_tutpage), {A_GIMME}},
    {"doctesting", QOR_METHOD(qor_doctesting), {A_GIMME}},
    {"definecommand", QOR_METHOD(qor_definecommand), {A_GIMME}},
    {"lookupcommand", QOR_METHOD(qor_lookupcommand), {A_GIMME}},
    {"definecommandinstructions", QOR_METHOD(qor_definecommandinstructions), {A_GIMME}},
    {"lookupcommandinstructions", QOR_METHOD(qor_lookupcommandinstructions), {A_GIMME}},
    {"updatecommand", QOR_METHOD(qor_updatecommand), {A_CANT}},
    {"updatemenu", QOR_METHOD(qor_updatemenu), {A_CANT}},
    {"listcolors", QOR_METHOD(qor_listcolors), {A_CANT}},
    {"listfonts", QOR_METHOD(qor_listempty), {A_CANT}},
    {"listskinfiles", QOR_METHOD(qor_listempty), {A_CANT}},
    {"boxcolor", QOR_METHOD(qor_boxcolor), {A_INT, A_INT, A_INT, A_INT, A_INT}},
    {"getboxcolor", QOR_METHOD(qor_getboxcolor), {A_INT, A_SYM}},
    // The creating, tracing and arranging commands have no effect here.
    {"newpatcher", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"newjpatcher", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"newproj", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"newtable", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"newtimeline", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"template", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"templatebyname", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"newfromclipboard", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"traceenable", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"tracedisable", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"tracestep", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"tracecontinue", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"traceabort", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"tracepause", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"traceautostep", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"cascade", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"tilehorizontally", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"tilevertically", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"restoreall", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"filepreferences", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"defaults", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"debugpanel", QOR_METHOD(qor_noeffect_any), {A_GIMME}},
    {"optionsdirty", QOR_METHOD(qor_optionsdirty), {A_GIMME}},
    {"extendedfilepreview", QOR_METHOD(qor_extendedfilepreview), {A_INT}},
    {"allwindowsactive", QOR_METHOD(qor_allwindowsactive), {A_INT}},
    {"floatdisplaycorrection", QOR_METHOD(qor_floatdisplaycorrection), {A_INT}},
    {nullptr, nullptr, {}}};
