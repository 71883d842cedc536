// The least of the rest of the window layer: language
// names come from the environment's locale.
#include "patcher/ui_services.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/files/pathlist.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "core/runtime/strutil.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/patcher_snap.h"
#include "ui/jmenu.h"
#include "ui/jwind.h"
#include "ui/localize.h"
#include "ui/native_panels.h"

namespace {

// Stays 1 once set; nothing resets it.
char s_welcome_cancelled = 0;
char s_snaptogrid = 0;

const struct {
  const char *code;
  const char *name;
} kLanguages[] = {{"en", "English"}, {"de", "German"},  {"fr", "French"},  {"it", "Italian"},
                  {"es", "Spanish"}, {"ja", "Japanese"}, {"zh", "Chinese"}, {"ko", "Korean"},
                  {"pt", "Portuguese"}, {"nl", "Dutch"}, {"sv", "Swedish"}, {"ru", "Russian"}};

// The copy comes from the kernel allocator and belongs to the caller; it is null when the
// allocation fails. s must not be null.
char *copy_text(const char *s) {
  size_t n = strlen(s) + 1;
  char *p = (char *)sysmem_newptr((t_qor_size)n);
  if (p) memcpy(p, s, n);
  return p;
}


}  // namespace

// The answer is the address of a one-byte flag, not of a real object, so it must not be sent
// messages. A write through it skips the notifications made by interface_setsnaptogrid.
t_object *interface_snaptogrid_binding(void) { return (t_object *)&s_snaptogrid; }


void qor_cancelwelcome(void) { s_welcome_cancelled = 1; }
t_qor_int qor_welcomecancelled(void) { return s_welcome_cancelled; }

void qor_overdrive(t_object *, t_qor_int on) {
  char value = on ? 1 : 0;
  // This call takes both the old and the new state, so it comes before the store that overwrites
  // the old one.
  sched_preempt(sched_load(&qor_preempt), value);
  sched_store(&qor_preempt, value);
  jmenu_command_setstate("overdrive", value);
}

void probe_enable(t_qor_int on) { jmenu_command_invert("probeenable", on ? 1 : 0); }

// Every window object hears "refresh", the last first.
void *qor_refreshall(t_object *) {
  // Counting down means that a window which goes away during its own refresh does not shift those
  // still to come.
  for (t_qor_int i = jwind_getcount(); --i >= 0;)
    if (t_object *w = jwind_getat(i); object_islive(w)) {
      t_atom rv;
      object_method_typed(w, gensym("refresh"), 0, nullptr, &rv);
    }
  return nullptr;
}

namespace {
struct window_search {
  t_qor_int n;
  t_object *found;
};

t_qor_int count_window(t_object *window, void *data) {
  auto *s = (window_search *)data;
  // With n = 3 the first two windows bring n to 2 and 1, and the third brings it to 0 and is kept.
  // The answer 1 is meant to end the iteration; if it went on, later windows would overwrite
  // found.
  if (--s->n > 0) return 0;
  s->found = window;
  return 1;
}
}  // namespace

// Counts from 1. An n below 1 or beyond the last window gives null.
t_object *jwind_fromwindowmenu(t_qor_int n) {
  window_search s = {n, nullptr};
  if (n >= 1) jwind_iterate(nullptr, count_window, &s);
  return s.found;
}


void cocoa_utils_showmenubar(t_qor_int) {}  // no menu bar yet
void cocoa_utils_showcursor(t_qor_int) {}   // no pointer without a display

void cocoa_utils_getpreferredlanguage(char **code, char **name) {
  const char *lang = nullptr;
  for (const char *var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *v = getenv(var);
    // The first variable that is set and not empty decides, even if its value then yields no
    // language.
    if (v && *v) {
      lang = v;
      break;
    }
  }
  char buffer[16] = "en";
  // "C", "POSIX" and forms such as "C.UTF-8" name no language, so the default "en" stays.
  if (lang && strcmp(lang, "C") != 0 && strcmp(lang, "POSIX") != 0 && strncmp(lang, "C.", 2) != 0) {
    // "de_DE.UTF-8" gives n = 2 and "de"; a list such as "fr:en" gives "fr". An empty code, or one
    // of 16 bytes or more, leaves "en" in place.
    size_t n = strcspn(lang, "_.@:");
    if (n > 0 && n < sizeof buffer) snprintf(buffer, sizeof buffer, "%.*s", (int)n, lang);
  }
  if (code) *code = copy_text(buffer);
  if (name) {
    // A code without an entry in the table, such as "pl", serves as its own name. Both results are
    // separate allocations that the caller frees.
    char *display = cocoa_utils_getnameforlanguagecode(buffer);
    *name = display ? display : copy_text(buffer);
  }
}

char *cocoa_utils_getnameforlanguagecode(const char *code) {
  if (!code) return nullptr;
  // Codes are compared whole and by case, so "pt" is found and "pt-BR" is not.
  for (const auto &l : kLanguages)
    if (strcmp(l.code, code) == 0) return copy_text(l.name);
  return nullptr;
}

namespace {

t_qor_int s_snap_notifications = 0;

}  // namespace

void cocoa_utils_editmenustatus(void) { post("menu mode %d", (int)cocoa_utils_getmenumode()); }

t_qor_int jmenu_command_setstate(const char *name, t_qor_int state) {
  // An unknown command changes nothing. qor_overdrive and interface_setsnaptogrid ignore the -1,
  // so they work without their menu command.
  if (!name || !jcommand_lookup(gensym(name))) return -1;
  jmenu_command_checkitems(gensym(name), state);
  return 0;
}

t_qor_int jmenu_command_getstate(const char *name, t_qor_int *state) {
  t_jcommand *c = name ? jcommand_lookup(gensym(name)) : nullptr;
  if (!c) return -1;
  if (state) *state = c->state;
  return 0;
}

t_qor_int interface_setsnaptogrid(t_qor_int on) {
  // Brought to 0 or 1 first, so going from 1 to 5 is no change and notifies nobody.
  char value = on ? 1 : 0;
  if (value == s_snaptogrid) return 0;
  // Stored before the notification, so that patchers asking for the setting during it get the new
  // value.
  s_snaptogrid = value;
  jmenu_command_setstate("snaptogrid", value);
  jpatcher_snaptogrid_notifyall();
  ++s_snap_notifications;
  return 1;
}

t_qor_int interface_getsnaptogrid(void) { return s_snaptogrid; }
t_qor_int interface_snaptogrid_notifications(void) { return s_snap_notifications; }

t_qor_int interface_keycommand_enabled(const t_atom *record, t_symbol *name_space) {
  // The record must hold at least three atoms: the count at 0 and the selector at 2. The atom at 3
  // is read only once the count allows it.
  if (!record || atom_gettype(record + 2) != A_SYM) return 0;
  t_symbol *selector = atom_getsym(record + 2);
  // In the "box" name space any symbol selector is enabled.
  if (selector == gensym("keycommandmenu") || name_space == gensym("box")) return 1;
  // The count covers the selector: a class name follows only from 2 on.
  if (selector != gensym("insertobj") || atom_getlong(record) < 2 || atom_gettype(record + 3) != A_SYM) return 0;
  // For "insertobj" with a count of 2, the class named at 3 must exist in name_space; a null
  // name_space answers 0.
  return name_space && class_findbyname(name_space, atom_getsym(record + 3)) ? 1 : 0;
}
