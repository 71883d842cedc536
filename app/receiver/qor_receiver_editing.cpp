// Receiver messages for interface and editing settings, with their getters,
// and the settings that old scripts send and nothing reads.
#include "core/objects/atom.h"
#include "core/runtime/console.h"
#include "core/objects/extload.h"
#include "core/files/shortcut.h"
#include "app/receiver/qor_receiver_groups.h"
#include "core/runtime/fontinfo.h"
#include "core/runtime/qor_settings.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/objects/symbol.h"
#include "graphics/graphics_services.h"
#include "patcher/jbox.h"
#include "patcher/ui_services.h"

// Keeps the default patcher size and the editing switches, and answers the messages that set or
// query them; other handlers pass their value to the graphics, box, menu or shortcut services or
// set a global defined elsewhere. Getters hand their result to qor_reply_long or qor_reply_float
// with the symbol given as argument, and return null. The switch messages share one setter and one
// getter, which find their variable by the selector, so a switch needs a row in kSwitches as well
// as its rows in the message table.
short g_qor_defaultpatcherwidth = 600;
short g_qor_defaultpatcherheight = 400;
char g_qor_autoboxedit_patching = 0;
char g_qor_autoboxedit_presentation = 0;
char g_qor_selecttextonclick_patching = 0;
char g_qor_selecttextonclick_presentation = 0;
char g_qor_newobjectlist = 0;

namespace {

// An exclusive bound: the setters refuse exactly 100 and accept 101.
constexpr t_qor_int kMinPatcherSize = 100;
// The largest value of a signed 16-bit short, the type that holds the sizes.
constexpr t_qor_int kMaxPatcherSize = 32767;

// Sizes past 16 bits store the largest one instead of wrapping negative.
short patcher_size(t_qor_int v) { return (short)(v > kMaxPatcherSize ? kMaxPatcherSize : v); }

// The sense is turned round: the message says whether the item shows, the global whether it is
// hidden, so 1 stores 0.
void *qor_qorinwmenu(t_qor *, t_qor_int v) {
  g_qor_hideconsoleitem = v ? 0 : 1;
  return nullptr;
}

void *qor_setmirrortoconsole(t_qor *, t_qor_int v) {
  // Atomic, so that a thread reading the flag meanwhile sees the old or the new value. Relaxed
  // order is enough because no other data is published with it.
  __atomic_store_n(&g_qor_mirrortoconsole, (char)(v ? 1 : 0), __ATOMIC_RELAXED);
  return nullptr;
}

void *qor_getmirrortoconsole(t_qor *, t_symbol *to) {
  qor_reply_long(to, __atomic_load_n(&g_qor_mirrortoconsole, __ATOMIC_RELAXED));
  return nullptr;
}

// A width of 100 or less is ignored without a message and the old one stays; 101 is stored as it
// is, and 40000 becomes 32767.
void *qor_setdefaultpatcherwidth(t_qor *, t_qor_int v) {
  if (v > kMinPatcherSize) g_qor_defaultpatcherwidth = patcher_size(v);
  return nullptr;
}

// Follows the same limits as the width, and changes the height alone.
void *qor_setdefaultpatcherheight(t_qor *, t_qor_int v) {
  if (v > kMinPatcherSize) g_qor_defaultpatcherheight = patcher_size(v);
  return nullptr;
}

void *qor_getdefaultpatcherwidth(t_qor *, t_symbol *to) {
  qor_reply_long(to, g_qor_defaultpatcherwidth);
  return nullptr;
}

void *qor_getdefaultpatcherheight(t_qor *, t_symbol *to) {
  qor_reply_long(to, g_qor_defaultpatcherheight);
  return nullptr;
}

// One setter and one getter per switch, both read off this table.
struct switch_row {
  // The selector that stores the switch, compared by switch_for when it is called for a setter.
  const char *setter;
  const char *getter;
  // Points at the global itself, so the setter, the getter and code that reads the variable
  // directly share one value.
  char *value;
};

// "autoboxedit" is a second name for the patching switch: its row points at the same variable, so
// a value set under one name is read back under the other.
const switch_row kSwitches[] = {
    {"autoboxedit", "getautoboxedit", &g_qor_autoboxedit_patching},
    {"autoboxedit_patching", "getautoboxedit_patching", &g_qor_autoboxedit_patching},
    {"autoboxedit_presentation", "getautoboxedit_presentation", &g_qor_autoboxedit_presentation},
    {"selecttextonclick_patching", "getselecttextonclick_patching", &g_qor_selecttextonclick_patching},
    {"selecttextonclick_presentation", "getselecttextonclick_presentation", &g_qor_selecttextonclick_presentation},
};

// Symbols are compared by address, which works because gensym gives one symbol for each name. A
// selector from the wrong column finds nothing and gives null.
char *switch_for(t_symbol *selector, bool getter) {
  for (const switch_row &r : kSwitches)
    if (selector == gensym(getter ? r.getter : r.setter)) return r.value;
  return nullptr;
}

// The selector decides which variable changes: "autoboxedit_presentation 5" stores 1 in the
// presentation switch. Without an argument the switch keeps its value.
void *qor_setswitch(t_qor *, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (argc < 1 || !argv) return nullptr;
  if (char *value = switch_for(s, false)) *value = atom_getlong(argv) ? 1 : 0;
  return nullptr;
}

// The argument names where the reply goes and must be a symbol; with a number or nothing, no reply
// is sent.
void *qor_getswitch(t_qor *, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (argc < 1 || !argv || atom_gettype(argv) != A_SYM) return nullptr;
  if (char *value = switch_for(s, true)) qor_reply_long(atom_getsym(argv), *value);
  return nullptr;
}

void *qor_fixwidthratio(t_qor *, double ratio) {
  jbox_setfixwidthratio(ratio);
  return nullptr;
}

void *qor_getfixwidthratio(t_qor *, t_symbol *to) {
  qor_reply_float(to, jbox_getfixwidthratio());
  return nullptr;
}

// Reports the global as it stands. The "importfontscale" message does not change it, being bound
// to qor_noeffect.
void *qor_getimportfontscale(t_qor *, t_symbol *to) {
  qor_reply_float(to, g_qor_importfontscale);
  return nullptr;
}

void *qor_disablecfmobjects(t_qor *, t_qor_int v) {
  g_qor_nocfmload = v ? 1 : 0;
  return nullptr;
}

void *qor_setscrollmultiplier(t_qor *, double factor) {
  jgraphics_setscrollmultiplier(factor);
  return nullptr;
}

void *qor_editmenustatus(t_qor *) {
  cocoa_utils_editmenustatus();
  return nullptr;
}

// The first atom is passed alone and the rest as a list: for "shortcut a b c" the entry gets a, a
// count of 2, and b c. Fewer than two atoms are ignored, since the list would be empty.
void *qor_shortcut(t_qor *, t_symbol *, t_qor_int argc, t_atom *argv) {
  if (argc >= 2 && argv) shortcut_addentry(argv, argc - 1, argv + 1);
  return nullptr;
}

void *qor_snaptogrid(t_qor *, t_qor_int v) {
  interface_setsnaptogrid(v);
  return nullptr;
}

// The menu command gets the stored 0 or 1 and not the raw argument, so its state agrees with the
// option after any nonzero value.
void *qor_newobjectlist(t_qor *, t_qor_int v) {
  g_qor_newobjectlist = v ? 1 : 0;
  jmenu_command_setstate("newobjectlist", g_qor_newobjectlist);
  return nullptr;
}

// Changes nothing and sends no reply, so whoever sends a getter bound to it must not wait for an
// answer.
void *qor_noeffect(t_qor *) { return nullptr; }

}  // namespace

// The switch rows take A_GIMME because their shared handlers need the selector itself, which the
// typed handlers do not receive. A switch selector listed here but absent from kSwitches would be
// accepted and do nothing. The null row ends the table.
const qor_message g_qor_editing_messages[] = {
    {"qorinwmenu", QOR_METHOD(qor_qorinwmenu), {A_INT}},
    {"setmirrortoconsole", QOR_METHOD(qor_setmirrortoconsole), {A_INT}},
    {"getmirrortoconsole", QOR_METHOD(qor_getmirrortoconsole), {A_SYM}},
    {"setdefaultpatcherwidth", QOR_METHOD(qor_setdefaultpatcherwidth), {A_INT}},
    {"setdefaultpatcherheight", QOR_METHOD(qor_setdefaultpatcherheight), {A_INT}},
    {"getdefaultpatcherwidth", QOR_METHOD(qor_getdefaultpatcherwidth), {A_SYM}},
    {"getdefaultpatcherheight", QOR_METHOD(qor_getdefaultpatcherheight), {A_SYM}},
    {"autoboxedit", QOR_METHOD(qor_setswitch), {A_GIMME}},
    {"autoboxedit_patching", QOR_METHOD(qor_setswitch), {A_GIMME}},
    {"autoboxedit_presentation", QOR_METHOD(qor_setswitch), {A_GIMME}},
    {"selecttextonclick_patching", QOR_METHOD(qor_setswitch), {A_GIMME}},
    {"selecttextonclick_presentation", QOR_METHOD(qor_setswitch), {A_GIMME}},
    {"getautoboxedit", QOR_METHOD(qor_getswitch), {A_GIMME}},
    {"getautoboxedit_patching", QOR_METHOD(qor_getswitch), {A_GIMME}},
    {"getautoboxedit_presentation", QOR_METHOD(qor_getswitch), {A_GIMME}},
    {"getselecttextonclick_patching", QOR_METHOD(qor_getswitch), {A_GIMME}},
    {"getselecttextonclick_presentation", QOR_METHOD(qor_getswitch), {A_GIMME}},
    {"fixwidthratio", QOR_METHOD(qor_fixwidthratio), {A_FLOAT}},
    {"getfixwidthratio", QOR_METHOD(qor_getfixwidthratio), {A_SYM}},
    {"getimportfontscale", QOR_METHOD(qor_getimportfontscale), {A_SYM}},
    {"disablecfmobjects", QOR_METHOD(qor_disablecfmobjects), {A_INT}},
    {"setscrollmultiplier", QOR_METHOD(qor_setscrollmultiplier), {A_FLOAT}},
    {"editmenustatus", QOR_METHOD(qor_editmenustatus), {}},
    {"shortcut", QOR_METHOD(qor_shortcut), {A_GIMME}},
    {"snaptogrid", QOR_METHOD(qor_snaptogrid), {A_INT}},
    {"newobjectlist", QOR_METHOD(qor_newobjectlist), {A_INT}},
    {nullptr, nullptr, {}}};

// Accepted and read by nothing: old scripts and patchers still send them.
const qor_message g_qor_noeffect_messages[] = {
    {"enablepathcache", QOR_METHOD(qor_noeffect), {A_INT}},
    {"updatepath", QOR_METHOD(qor_noeffect), {A_SYM}},
    {"buildcollective", QOR_METHOD(qor_noeffect), {A_SYM, A_DEFSYM}},
    {"lowprioritycollectives", QOR_METHOD(qor_noeffect), {A_INT}},
    {"fontinfomake", QOR_METHOD(qor_noeffect), {A_SYM}},
    {"fontinfomakecode", QOR_METHOD(qor_noeffect), {A_SYM}},
    {"newfilebrowser", QOR_METHOD(qor_noeffect), {A_GIMME}},
    {"importfontscale", QOR_METHOD(qor_noeffect), {A_FLOAT}},
    {"modifiers", QOR_METHOD(qor_noeffect), {A_INT}},
    {"macsmartquotes", QOR_METHOD(qor_noeffect), {A_INT}},
    {"bpatcher", QOR_METHOD(qor_noeffect), {A_INT}},
    {"sortpatcherdictonsave", QOR_METHOD(qor_noeffect), {A_INT}},
    {"userprefcfminstall", QOR_METHOD(qor_noeffect), {A_INT}},
    {"setdefaultscrollbarwidth", QOR_METHOD(qor_noeffect), {A_INT}},
    {"setqorwindowsize", QOR_METHOD(qor_noeffect), {A_INT, A_INT, A_INT, A_INT}},
    {"setfinderwindowsize", QOR_METHOD(qor_noeffect), {A_INT, A_INT, A_INT, A_INT}},
    {"setcollwindowsize", QOR_METHOD(qor_noeffect), {A_INT, A_INT, A_INT, A_INT}},
    {"setfloatqorwindow", QOR_METHOD(qor_noeffect), {A_INT}},
    {"getfloatqorwindow", QOR_METHOD(qor_noeffect), {A_SYM}},  // sends no reply
    {"refgen", QOR_METHOD(qor_noeffect), {A_GIMME}},
    {"ref_generate", QOR_METHOD(qor_noeffect), {A_GIMME}},
    {"showdebugger", QOR_METHOD(qor_noeffect), {A_GIMME}},
    {"showmatrixprobe", QOR_METHOD(qor_noeffect), {A_GIMME}},
    {"showwiretaps", QOR_METHOD(qor_noeffect), {A_GIMME}},
    {"showwatchpoints", QOR_METHOD(qor_noeffect), {A_GIMME}},
    {nullptr, nullptr, {}}};
