// The application's own preferences, one row each in the order they are
// defined, with the values they are bound to; and the answers of class qor
// to the Preferences window.
#include <math.h>
#include <string.h>

#include "core/objects/method_cast_private.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/console_ring.h"
#include "core/runtime/defer.h"
#include "core/objects/dictionary.h"
#include "core/files/preferences_path.h"
#include "core/objects/object.h"
#include "core/runtime/qelem.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics_text.h"
#include "graphics/jfont_installed.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "settings/preferences.h"
#include "settings/preferences_private.h"
#include "projects/preferences_table.h"
#include "timing/systimer.h"
#include "patcher/ui_services.h"

using qor_method::as_method;

namespace {

// ---- Values the registry keeps itself ------------------------------------------------

float s_default_fontsize = 12.f;
// Null until first set; afterwards it holds the family jfont_installed_family answered, which can
// differ from the name that was asked for.
t_symbol *s_system_fontname = nullptr;
t_symbol *s_twobytesourcemode = nullptr;
float s_sleep = 0.f;

// Room for n atoms in the getter's array (the caller's, or a new one).
bool room(t_qor_int *ac, t_atom **av, t_qor_int n) {
  // The null tests come first, so atom_alloc_array is not handed a null pointer. The getters
  // report a failure here, whatever its cause, as QOR_ERR_OUT_OF_MEM.
  return ac && av && atom_alloc_array(n, ac, av, nullptr) == QOR_ERR_NONE;
}

// This and the two answers below call room before writing, because room may put a new array in
// *av; an atom pointer taken earlier could be stale.
t_qor_err answer_long(t_qor_int *ac, t_atom **av, t_qor_int v) {
  if (!room(ac, av, 1)) return QOR_ERR_OUT_OF_MEM;
  atom_setlong(*av, v);
  return QOR_ERR_NONE;
}

t_qor_err answer_float(t_qor_int *ac, t_atom **av, double v) {
  if (!room(ac, av, 1)) return QOR_ERR_OUT_OF_MEM;
  atom_setfloat(*av, v);
  return QOR_ERR_NONE;
}

t_qor_err answer_sym(t_qor_int *ac, t_atom **av, t_symbol *v) {
  if (!room(ac, av, 1)) return QOR_ERR_OUT_OF_MEM;
  // A name that was never set is null, so another symbol takes its place and the atom does not
  // carry a null symbol pointer.
  atom_setsym(*av, v ? v : gensym(""));
  return QOR_ERR_NONE;
}

// Guards the setters: a call without atoms leaves the value as it was, and the setter still
// answers QOR_ERR_NONE.
bool given(t_qor_int ac, t_atom *av) { return ac >= 1 && av; }

// ---- Accessors, one pair per bound value ------------------------------------------

t_qor_err fontsize_get(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  return answer_float(ac, av, s_default_fontsize);
}
t_qor_err fontsize_set(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  // The atom's double is narrowed to float here and widened again by the getter, so a size such as
  // 12.1 reads back only to float precision.
  if (given(ac, av)) s_default_fontsize = (float)atom_getfloat(av);
  return QOR_ERR_NONE;
}

// Has the symbol, count and atoms arguments only to fit the form defer_low is given; it uses just
// the object.
void *refresh_windows(t_object *x, t_symbol *, t_qor_int, t_atom *) { return qor_refreshall(x); }

t_qor_err systemfont_get(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  return answer_sym(ac, av, s_system_fontname);
}
t_qor_err systemfont_set(t_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!given(ac, av)) return QOR_ERR_NONE;
  // A family that is not installed is kept (and saved) as the installed one
  // the toolkit draws it with.
  s_system_fontname = jfont_installed_family(atom_getsym(av)->s_name);
  // The built-in defaults reach neither the toolkit nor the windows (the qor
  // receiver applies them whenever it is made).
  if (qor_prefs::applying_defaults()) return QOR_ERR_NONE;
  // Without a qor object only the window refresh is skipped; the toolkit still gets the new font
  // on the next line.
  if (x) defer_low(x, as_method(refresh_windows), nullptr, 0, nullptr);
  jfont_set_juce_default_fontname(s_system_fontname->s_name);
  return QOR_ERR_NONE;
}

t_qor_err twobyte_get(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  return answer_sym(ac, av, s_twobytesourcemode);
}
t_qor_err twobyte_set(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  if (given(ac, av)) s_twobytesourcemode = atom_getsym(av);
  return QOR_ERR_NONE;
}

t_qor_err native_get(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  return answer_long(ac, av, jgraphics_getnativetextrendering());
}
t_qor_err native_set(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  // Reduces the atom to 0 or 1, so a stored 5 turns rendering on just as 1 does.
  if (given(ac, av)) jgraphics_setnativetextrendering(atom_getlong(av) ? 1 : 0);
  return QOR_ERR_NONE;
}

t_qor_err maxchar_get(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  // The fraction is dropped in the answer only: with 13.7 in the graphics layer this reads 13,
  // while the setter passes its number on whole.
  return answer_float(ac, av, trunc(jgraphics_getmaxcharheightforsubpixelantialiasing()));
}
t_qor_err maxchar_set(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  if (given(ac, av)) jgraphics_setmaxcharheightforsubpixelantialiasing(atom_getfloat(av));
  return QOR_ERR_NONE;
}

t_qor_err grid_get(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  // These starting values are what would be answered if the call below left x and y alone.
  double x = 15, y = 15;
  jpatcher_getdefaultgridsize(&x, &y);
  // The one getter here that answers two atoms, x and then y, so it asks for room itself instead
  // of using answer_float.
  if (!room(ac, av, 2)) return QOR_ERR_OUT_OF_MEM;
  atom_setfloat(*av, x);
  atom_setfloat(*av + 1, y);
  return QOR_ERR_NONE;
}
t_qor_err grid_set(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  // Both sizes must be given: "10 20" sets x to 10 and y to 20, while "10" alone changes nothing.
  if (ac >= 2 && av) jpatcher_setdefaultgridsize(atom_getfloat(av), atom_getfloat(av + 1));
  return QOR_ERR_NONE;
}

t_qor_err fixwidthratio_get(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  return answer_float(ac, av, jbox_getfixwidthratio());
}
t_qor_err fixwidthratio_set(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  if (given(ac, av)) jbox_setfixwidthratio(atom_getfloat(av));
  return QOR_ERR_NONE;
}

t_qor_err refreshrate_get(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  // The value lives in a scheduler global, not in this file. Read and write both go through the
  // sched_ helpers, and a new access should do the same.
  return answer_float(ac, av, sched_load_double(&g_qor_flushrate));
}
t_qor_err refreshrate_set(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  if (given(ac, av)) sched_store_double(&g_qor_flushrate, atom_getfloat(av));
  return QOR_ERR_NONE;
}

t_qor_err sleep_get(t_object *, t_object *, t_qor_int *ac, t_atom **av) { return answer_float(ac, av, s_sleep); }
t_qor_err sleep_set(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  if (given(ac, av)) s_sleep = (float)atom_getfloat(av);
  return QOR_ERR_NONE;
}

t_qor_err interval_get(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  return answer_float(ac, av, sched_load_double(&g_timer_increment));
}
t_qor_err interval_set(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  // The getter reads g_timer_increment directly, but a change goes through systimer_setinterval;
  // do not replace this call with a plain store to the global.
  if (given(ac, av)) systimer_setinterval(atom_getfloat(av));
  return QOR_ERR_NONE;
}

t_qor_err slop_get(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  double v = 0;
  // Asks for the current slop with -1 and a place to put it, the convention the throttles below
  // share. The setter passes a null pointer instead because it wants no answer.
  sched_setslop(-1, &v);
  return answer_float(ac, av, v);
}
t_qor_err slop_set(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  if (given(ac, av)) sched_setslop(atom_getfloat(av), nullptr);
  return QOR_ERR_NONE;
}

// The throttles are read by asking their setters with -1.
template <void (*F)(t_qor_int, t_qor_int *)>
t_qor_err throttle_get(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  // F is a template argument, so each throttle gets a plain function of its own whose address fits
  // a table row, and no lookup by name is needed at run time.
  t_qor_int v = 0;
  F(-1, &v);
  return answer_long(ac, av, v);
}
template <void (*F)(t_qor_int, t_qor_int *)>
t_qor_err throttle_set(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  if (given(ac, av)) F(atom_getlong(av), nullptr);
  return QOR_ERR_NONE;
}

// The preferences that read and write an attribute of the qor object.
struct qor_attr_binding {
  // The name the preference is defined under, compared with the name of the attribute being read
  // or written.
  const char *pref;
  // The attribute of the qor object that really holds the value.
  const char *attr;
};
// Each row of kRows that uses QATTR needs an entry here. Without one, its getter answers
// QOR_ERR_GENERIC and its setter quietly does nothing.
const qor_attr_binding kQorAttrs[] = {
    {"seteventinterval", "eventinterval"}, {"setmixergbitmode", "mixergbitmode"},
    {"setmixerlatency", "mixerlatency"},   {"setmixerramptime", "mixerramptime"},
    {"setmixerparallel", "mixerparallel"}, {"setopenqorzip", "openqorzip"},
    {"setscrollbarmode", "scrollbarmode"}};

// Lets one getter and setter serve all the bound rows: the attribute's own name tells which
// preference is meant. For "setmixerlatency" this answers the symbol "mixerlatency"; an unlisted
// name answers null.
t_symbol *qor_attr_of(t_object *attr) {
  t_symbol *name = attr_getname(attr);
  for (const qor_attr_binding &b : kQorAttrs)
    if (!strcmp(name->s_name, b.pref)) return gensym(b.attr);
  return nullptr;
}

t_qor_err qorattr_get(t_object *x, t_object *attr, t_qor_int *ac, t_atom **av) {
  t_symbol *target = qor_attr_of(attr);
  if (!target || !x) return QOR_ERR_GENERIC;
  // Room for one atom is made first, so the target attribute is read into an array that already
  // exists.
  if (!room(ac, av, 1)) return QOR_ERR_OUT_OF_MEM;
  // A local count goes to the target, so whatever it writes there does not reach the caller's *ac.
  t_qor_int n = 1;
  return object_attr_getvalueof(x, target, &n, av);
}
t_qor_err qorattr_set(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  t_symbol *target = qor_attr_of(attr);
  // Unlike the getter, a missing target or object is no error here; the value is dropped.
  if (!target || !x || !given(ac, av)) return QOR_ERR_NONE;
  if (!strcmp(target->s_name, "eventinterval")) {
    t_qor_int v = atom_getlong(av);
    // Keeps the event interval at 1 or more: 0 and -5 both become 1, while 20 stays 20. The other
    // bound attributes get their atom unchanged.
    return object_attr_setlong(x, target, v > 0 ? v : 1);
  }
  // Passes on the first atom only, even when more were given.
  return object_attr_setvalueof(x, target, 1, av);
}

// ---- Option notifiers ------------------------------------------------------------------

void overdrive_notify(t_object *, t_qor_int value) { qor_overdrive(qor_prefs::receiver(), value); }
void fixwidthonfontchange_notify(t_object *, t_qor_int value) { jbox_setfixwidthonfontchange((char)value); }
void probeenable_notify(t_object *, t_qor_int value) { probe_enable(value); }

// The menu command of the option's name shows its value.
template <const char *Name>
void command_notify(t_object *, t_qor_int value) {
  // Name is fixed when the template is instantiated, since a notifier receives only an object and
  // a value and could not tell which option called it.
  jmenu_command_setstate(Name, value);
}
// These are named arrays because a string literal cannot be a template argument. Each text must
// equal the name of its row in kRows, as it is also the command name given to
// jmenu_command_setstate.
constexpr char kAutofixwidth[] = "autofixwidth", kSegpatchcords[] = "segpatchcords", kAssistance[] = "assistance",
               kQoratstartup[] = "qoratstartup", kHelpinlocked[] = "helpinlockedpatchers",
               kSavedialog[] = "savedialogshowsfilelocation";

// ---- The table ---------------------------------------------------------------------------

#define ACC(get, set) as_method(get), as_method(set)
// Fills two columns of a row, get and set, as ACC and THROTTLE do; a row using one of them must
// not give either column again.
#define QATTR as_method(qorattr_get), as_method(qorattr_set)
#define THROTTLE(f) as_method(throttle_get<f>), as_method(throttle_set<f>)

struct extra_attr {
  // A null name marks an unused place, which define_row skips.
  const char *name = nullptr, *type = nullptr, *text = nullptr;
};

// type null: an on/off option. An option without `owner` keeps its flag in
// the registry, starting at `initial`.
struct pref_row {
  // Also the name by which define_row finds the attribute again when it adds the extras.
  const char *name;
  const char *type;
  const char *label;
  const char *category;
  const char *style;
  // Holds two extras at most; a row listing a third does not compile until this is enlarged.
  extra_attr extras[2] = {};
  t_qor_int flags = 0;
  // Used only by rows with a type. They may stay null there, as for default_fontname and
  // export_dpi, and are then passed on as null.
  method get = nullptr, set = nullptr;
  // Ignored when the row has an owner: enablerefresh lists 1 here, but its start value is whatever
  // g_qor_enablerefresh already holds.
  char initial = 0;
  // A char variable kept elsewhere. The registry is given its address, so it must outlive the
  // class.
  char *owner = nullptr;
  // Reaches the registry only for on/off options; define_row does not pass it for a row with a
  // type.
  t_preferences_notifier notify = nullptr;
};

// Shared by the rows that carry the "basic" attribute, as their only extra or after an "enumvals"
// one.
const extra_attr kBasic = {"basic", "long", "1"};

// Columns are positional, and those left off at the end take the defaults of pref_row. The
// layoutbubbles row stops after its initial value 1, so it has no owner and no notifier. Inserting
// a row moves the s_flags place of those after it, which is harmless because the index is used
// only while defining.
const pref_row kRows[] = {
    {"default_fontname", "symbol", "Default Font", "Font", "font", {kBasic}, 0, nullptr, nullptr},
    {"default_fontsize", "float32", "Default Font Size", "Font", "enum",
     {{"enumvals", "atom", "8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72"}, kBasic}, 0,
     ACC(fontsize_get, fontsize_set)},
    {"system_fontname", "symbol", "System Font", "Font", "font", {{"nofontpanel", "long", "1"}}, 0,
     ACC(systemfont_get, systemfont_set)},
    {"export_dpi", "long", "Export Image Resolution (DPI)", "Interface", "enum", {{"enumvals", "atom", "72 96 150 300"}},
     0, nullptr, nullptr},
    {"twobytesourcemode", "symbol", "Two Byte Comment Import Encoding", "Font", "enum",
     {{"enumvals", "atom", "Autodetect Shift-JIS Macroman"}}, 0, ACC(twobyte_get, twobyte_set)},
    {"overdrive", nullptr, "Overdrive", "Scheduler", nullptr, {}, 0, nullptr, nullptr, 0, nullptr, overdrive_notify},
    {"autofixwidth", nullptr, "Auto Fix Width", "Font", nullptr, {}, 0, nullptr, nullptr, 1, nullptr,
     command_notify<kAutofixwidth>},
    {"segpatchcords", nullptr, "Segmented Patch Cords", "Patching", nullptr, {}, 0, nullptr, nullptr, 0, nullptr,
     command_notify<kSegpatchcords>},
    {"assistance", nullptr, "Assistance Bubbles", "Assistance", nullptr, {}, 0, nullptr, nullptr, 1, nullptr,
     command_notify<kAssistance>},
    {"layoutbubbles", nullptr, "Layout Bubbles", "Assistance", nullptr, {}, 0, nullptr, nullptr, 1},
    {"qoratstartup", nullptr, "Qor Window at Startup", "Windows", nullptr, {}, PREFERENCES_INVISIBLE, nullptr,
     nullptr, 1, &g_qor_startupwind, command_notify<kQoratstartup>},
    {"filebrowseratstartup", nullptr, "File Browser at Startup", "Browser", nullptr, {}, PREFERENCES_INVISIBLE,
     nullptr, nullptr, 0},
    {"helpinlockedpatchers", nullptr, "Help In Locked Patchers", "Assistance", nullptr, {}, 0, nullptr, nullptr, 0,
     nullptr, command_notify<kHelpinlocked>},
    {"savedialogshowsfilelocation", nullptr, "Save Dialog Shows File Location", "Interface", nullptr, {}, 0, nullptr,
     nullptr, 0, nullptr, command_notify<kSavedialog>},
    {"autocompletion", nullptr, "Object Box Autocompletion", "Patching", nullptr, {}, 0, nullptr, nullptr, 1},
    {"autoboxedit_patching", nullptr, "Typing Automatically Edits Selected Box (patching mode)", "Patching", nullptr,
     {kBasic}, 0, nullptr, nullptr, 0},
    {"autoboxedit_presentation", nullptr, "Typing Automatically Edits Selected Box (presentation mode)", "Patching",
     nullptr, {}, 0, nullptr, nullptr, 0},
    {"selecttextonclick_patching", nullptr, "Edit Box on Click (patching mode)", "Patching", nullptr, {}, 0, nullptr,
     nullptr, 0},
    {"selecttextonclick_presentation", nullptr, "Edit Box on Click (presentation mode)", "Patching", nullptr, {}, 0,
     nullptr, nullptr, 0},
    {"probeenable", nullptr, "Probing", "Debugging", nullptr, {}, 0, nullptr, nullptr, 0, nullptr, probeenable_notify},
    {"gridsnapdefault", nullptr, "Snap to Grid (default for new patchers)", "Patching", nullptr, {}, 0, nullptr,
     nullptr, 0},
    {"gridshowdefault", nullptr, "Show Grid (default for new patchers)", "Patching", nullptr, {}, 0, nullptr,
     nullptr, 0},
    {"snaptoobjectsdefault", nullptr, "Snap to Objects (default for new patchers)", "Patching", nullptr, {}, 0,
     nullptr, nullptr, 1},
    {"politeautocompletion", nullptr, "Polite Autocompletion", "Patching", nullptr, {}, 0, nullptr, nullptr, 0},
    {"disableschedstop", nullptr, "Disable Scheduler Stopping", "Debugging", nullptr, {}, 0, nullptr, nullptr, 0},
    {"showwelcome", nullptr, "Show Welcome Screen", "Interface", nullptr, {}, 0, nullptr, nullptr, 1},
    {"bigwheel", nullptr, "Large Circular Menu", "Interface", nullptr, {}, 0, nullptr, nullptr, 0},
    {"buttonfirst", nullptr, "Show Circular Menu After Click", "Interface", nullptr, {}, 0, nullptr, nullptr, 0},
    {"checkencoding", nullptr, "Attempt Text Encoding Conversion", "Font", nullptr, {}, 0, nullptr, nullptr, 1},
    {"fixwidthonfontchange", nullptr, "Fix Width on Font Change", "Font", nullptr, {}, 0, nullptr, nullptr, 1,
     nullptr, fixwidthonfontchange_notify},
    {"nativetextrendering", "char", "Native Text Rendering", "Font", "onoff", {}, 0, ACC(native_get, native_set)},
    {"maxcharheightforsubpixelantialiasing", "float32", "Max Font Size for Native Subpixel Antialiasing", "Font",
     nullptr, {}, 0, ACC(maxchar_get, maxchar_set)},
    {"gridsizedefault", "float64", "Grid Size (default for new patchers)", "Patching", nullptr, {}, 0,
     ACC(grid_get, grid_set)},
    {"fixwidthratio", "float64", "Fix Width Ratio", "Patching", nullptr, {}, 0,
     ACC(fixwidthratio_get, fixwidthratio_set)},
    {"refreshrate", "float64", "Refresh Rate (ms)", "Scheduler", nullptr, {}, 0,
     ACC(refreshrate_get, refreshrate_set)},
    {"enablerefresh", nullptr, "Enable Refresh", "Scheduler", nullptr, {}, 0, nullptr, nullptr, 1,
     &g_qor_enablerefresh},
    {"setsleep", "float64", "Sleep Interval (ms)", "Scheduler", nullptr, {},
     PREFERENCES_INVISIBLE | PREFERENCES_NOSAVE, ACC(sleep_get, sleep_set)},
    {"setinterval", "float64", "Scheduler Interval (ms)", "Scheduler", nullptr, {kBasic}, 0,
     ACC(interval_get, interval_set)},
    {"seteventinterval", "long", "Event Interval (ms)", "Scheduler", nullptr, {}, 0, QATTR},
    {"setslop", "float64", "Scheduler Slop (ms)", "Scheduler", nullptr, {}, 0, ACC(slop_get, slop_set)},
    {"setpollthrottle", "long", "Poll Throttle", "Scheduler", nullptr, {}, 0, THROTTLE(sched_setpollthrottle)},
    {"setqueuethrottle", "long", "Queue Throttle", "Scheduler", nullptr, {}, 0, THROTTLE(sched_setqueuethrottle)},
    {"setsysqelemthrottle", "long", "Redraw Queue Throttle", "Scheduler", nullptr, {}, 0,
     THROTTLE(sysqelem_setthrottle)},
    {"setmixergbitmode", "long", "Enable Mixer Crossfade (Adds Latency)", "Mixer", "enumindex",
     {{"enumvals", "atom", "Off On Auto"}, kBasic}, 0, QATTR},
    {"setmixerlatency", "float64", "Mixer Crossfade Latency", "Mixer", nullptr, {}, 0, QATTR},
    {"setmixerramptime", "float64", "Mixer Crossfade Ramp Time", "Mixer", nullptr, {}, 0, QATTR},
    {"setmixerparallel", "long", "Enable Mixer Parallel Processing", "Mixer", "onoff", {kBasic}, 0, QATTR},
    {"setopenqorzip", "long", "Open Projects Extracted From .qorzip Files", "Interface", "onoff", {}, 0, QATTR},
    {"setscrollbarmode", "long", "Show Scroll Bars", "Interface", "enumindex",
     {{"enumvals", "atom", "Dynamically Always \"System Default\""}, kBasic}, 0, QATTR},
};

constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];
// Stops the build when a row is added or lost by accident; change the number together with the
// table.
static_assert(kRowCount == 49, "the application defines 49 preferences");

// The flags of options whose owner keeps none of its own.
char s_flags[kRowCount];

// Takes one of two paths by the row's type: an option is bound to a char flag, any other
// preference to its getter and setter.
void define_row(t_class *c, size_t i) {
  const pref_row &r = kRows[i];
  t_object *attr;
  if (!r.type) {
    // The address is handed to the registry, so the flag must have static lifetime, as s_flags
    // does. The layoutbubbles row, at index 9, uses s_flags[9].
    char *flag = r.owner ? r.owner : &s_flags[i];
    // Set before the option is defined, so the flag already holds its start value when the
    // registry receives its address.
    if (!r.owner) *flag = r.initial;
    attr = preferences_class_defineoption(c, r.name, r.label, r.category, flag, r.notify, r.flags);
  } else {
    attr = preferences_class_define(c, r.name, r.type, r.label, r.style, r.category, 0, r.get, r.set, r.flags);
  }
  // Extras are attached to an existing attribute, so a row that could not be defined gets none;
  // the caller goes on with the next row.
  if (!attr) return;
  for (const extra_attr &e : r.extras)
    if (e.name) class_attr_addattr_parse(c, r.name, e.name, gensym(e.type), 0, e.text);
}

// ---- The Preferences window --------------------------------------------------------

void *prefs_inspector_rect(t_object *, double *rect) {
  if (rect) {
    rect[2] = 640;
    rect[3] = 360;
  }
  return nullptr;
}

// Adjusts the inspector object it is given by setting attributes on it, where the neighbouring
// methods answer through pointers.
void *prefs_inspector_customize(t_object *, t_object *inspector) {
  if (inspector) {
    object_attr_setlong(inspector, gensym("name_width"), 336);
    object_attr_setlong(inspector, gensym("cluelookupattr"), 1);
  }
  return nullptr;
}

// The answer travels through the pointer; the null return value carries nothing. The methods below
// that fill a symbol work the same way.
void *prefs_inspector_title(t_object *, t_symbol **title) {
  if (title) *title = gensym("Preferences");
  return nullptr;
}

void *prefs_inspector_clueclass(t_object *, t_symbol **name) {
  if (name) *name = gensym("qor");
  return nullptr;
}

// Answers the names of preferences, not their values. Each pointer is tested on its own, so a
// caller may ask for only some of the three.
void *prefs_inspector_fontattr(t_object *, t_symbol **name, t_symbol **size, t_symbol **face) {
  if (name) *name = gensym("default_fontname");
  if (size) *size = gensym("default_fontsize");
  if (face) *face = gensym("default_fontface");
  return nullptr;
}

void *prefs_inspector_toolbarid(t_object *, t_symbol **id) {
  if (id) *id = gensym("preferenceswindow");
  return nullptr;
}

// Comparing pointers is enough because gensym gives the same symbol for the same text. Answers 1
// for this one command and 0 for any other.
t_qor_int prefs_command_enable(t_object *, t_symbol *command) { return command == gensym("showprefsfolder"); }

// Reveals the preferences folder through the outside "workspace" class;
// nothing without it. Any atoms, so that message files reach it too.
t_qor_err prefs_showprefsfolder(t_object *, t_symbol *, t_qor_int, t_atom *) {
  t_object *workspace = (t_object *)object_new(gensym("nobox"), gensym("workspace"));
  // A missing class is treated as nothing to do, so the caller sees success.
  if (!workspace) return QOR_ERR_NONE;
  short folder = 0;
  // Zero means the folder was found; otherwise the reveal is skipped and the call still answers
  // QOR_ERR_NONE.
  if (!preferences_path("", 1, &folder))
    object_method(workspace, gensym("revealinfinder"), (void *)(intptr_t)folder, (void *)"");
  // Reached whether or not the folder was found, so the helper object is released on both paths.
  object_free(workspace);
  return QOR_ERR_NONE;
}

}  // namespace

// Hands the class to the registry first, then defines the preferences in table order, then adds
// the window's methods. A null class leaves everything undone.
void preferences_qorclass(t_class *c) {
  if (!c) return;
  qor_prefs::set_class(c);
  for (size_t i = 0; i < kRowCount; i++) define_row(c, i);
  // The methods added with A_CANT take raw pointers from calling code, so each signature must
  // match what its caller passes. Only showprefsfolder, added last with A_GIMME, takes a list of
  // atoms.
  class_addmethod(c, as_method(prefs_inspector_rect), "inspector_rect", A_CANT, 0);
  class_addmethod(c, as_method(prefs_inspector_customize), "inspector_customize", A_CANT, 0);
  class_addmethod(c, as_method(prefs_inspector_title), "inspector_title", A_CANT, 0);
  class_addmethod(c, as_method(prefs_inspector_clueclass), "inspector_clueclass", A_CANT, 0);
  class_addmethod(c, as_method(prefs_inspector_fontattr), "inspector_fontattr", A_CANT, 0);
  class_addmethod(c, as_method(prefs_inspector_toolbarid), "inspector_toolbarid", A_CANT, 0);
  class_addmethod(c, as_method(prefs_command_enable), "command_enable", A_CANT, 0);
  class_addmethod(c, as_method(prefs_showprefsfolder), "showprefsfolder", A_GIMME, 0);
}
