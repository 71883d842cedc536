// The preference registry: define calls and their attribute-attributes,
// option accessors, the application's own preferences and their owners,
// typed access, clients and the Preferences window answers.
#include <string>
#include <vector>

#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/files/xpcoll.h"
#include "core/runtime/console_ring.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "graphics/jgraphics_text.h"
#include "graphics/jfont_installed.h"
#include "patcher/jbox.h"
#include "settings/preferences.h"
#include "settings_fixture.h"
#include "timing/systimer.h"

namespace settings_test {
namespace {

// Checks the preference registry in memory, where a preference is an attribute of the class from
// preferences_class() and its value is read and written by name through qor(). The attr_of helpers
// read what a definition attached to an attribute, while the tests compare values both through the
// preference calls and at the owners they are bound to. module_get and module_set play a module
// that keeps its own value in g_module; record_notify and record_client log callbacks into vectors
// that a test clears first. Definitions stay on the class and values stay with their owners after
// a test ends, so tests that change the application's settings put back those that others rely on.
t_class *qor_class() { return preferences_class(); }

t_object *attr_of(const char *name) { return class_attr_get(qor_class(), gensym(name)); }

// -1 means that the attribute or its attribute-attribute is absent, which keeps a missing "save"
// apart from one stored as 0.
t_qor_int attrattr_long(const char *name, const char *attrattr) {
  t_object *a = attr_of(name);
  return a && object_attr_get(a, gensym(attrattr)) ? object_attr_getlong(a, gensym(attrattr)) : -1;
}

// Gives the name only for a single symbol; anything else comes back as a count. A label split at
// its space would thus show as "<2 atoms>" and fail the comparison with "Two Words".
std::string attrattr_sym(const char *name, const char *attrattr) {
  t_object *a = attr_of(name);
  if (!a || !object_attr_get(a, gensym(attrattr))) return "<none>";
  t_qor_int n = 0;
  t_atom *v = nullptr;
  object_attr_getvalueof(a, gensym(attrattr), &n, &v);
  std::string out = n == 1 && atom_gettype(v) == A_SYM ? atom_getsym(v)->s_name : "<" + std::to_string(n) + " atoms>";
  // object_attr_getvalueof allocated the atoms because v went in as null, so they are freed here,
  // after the name has been copied into out.
  sysmem_freeptr(v);
  return out;
}

std::string toolkit_default_fontname() {
  char name[256] = "";
  jfont_copy_juce_default_fontname(name, sizeof name);
  return name;
}

// A module's value, with its accessors counting the calls.
struct module_value {
  t_qor_int value = 0;
  int sets = 0;
  std::vector<t_qor_int> seen;
};
module_value g_module;

// Answers from g_module and not from storage in the object, so a test can change the value behind
// the registry's back and see whether the read follows.
t_qor_err module_get(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  atom_alloc(ac, av, nullptr);
  atom_setlong(*av, g_module.value);
  return QOR_ERR_NONE;
}

// Counts a call even when it carries no atoms, but stores and logs only a real value. sets can
// therefore exceed the size of seen.
t_qor_err module_set(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  g_module.sets++;
  if (ac >= 1) {
    g_module.value = atom_getlong(av);
    g_module.seen.push_back(g_module.value);
  }
  return QOR_ERR_NONE;
}

std::vector<t_qor_int> g_notified;
// Receives the value the option passes on after storing it, which may differ from the value the
// caller set.
void record_notify(t_object *, t_qor_int value) { g_notified.push_back(value); }

std::vector<std::pair<t_qor_int, short>> g_events;
void record_client(t_qor_int event, short path) { g_events.push_back({event, path}); }

// Turns an accessor of any signature into the generic method type. The step through void (*)(void)
// is the form GCC accepts without a function-cast warning; the callee must still be called with
// its real signature.
template <class F>
method M(F f) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

}  // namespace

TEST(PreferenceRegistry, DefineCases) {
  // A value restored before its module defines it reaches the setter once,
  // then reads and writes go through the module.
  t_atom seven;
  atom_setlong(&seven, 7);
  // Builds by hand the state a restored file leaves: a plain "atom" attribute on the class with a
  // value on qor(), and no module behind it yet.
  t_object *restored = attribute_new("test_restored_first", gensym("atom"), 0, nullptr, nullptr);
  class_addattr(qor_class(), restored);
  object_attr_setvalueof(qor(), gensym("test_restored_first"), 1, &seven);
  // Zeroes the counters, so the single set checked below can only come from preferences_define
  // handing over the stored 7.
  g_module = {};
  ASSERT_NE(preferences_define("test_restored_first", "long", "Restored First", nullptr, "Testing", 0,
                               M(module_get), M(module_set), 0),
            nullptr);
  EXPECT_EQ(g_module.sets, 1);
  EXPECT_EQ(g_module.seen, std::vector<t_qor_int>{7});
  preferences_setlong("test_restored_first", 9);
  EXPECT_EQ(g_module.value, 9);
  // Written straight into the module. Reading 11 and not 9 shows that the registry keeps no copy
  // of its own.
  g_module.value = 11;
  EXPECT_EQ(preferences_getlong("test_restored_first"), 11);

  // A new preference: attribute-attributes as the definition asks.
  g_module = {};
  ASSERT_NE(preferences_define("test_fresh", "long", "Two Words", "onoff", "Testing", 0, M(module_get),
                               M(module_set), PREFERENCES_INVISIBLE | PREFERENCES_NOSAVE),
            nullptr);
  // Nothing was stored under this name beforehand, so defining it must not call the setter.
  EXPECT_EQ(g_module.sets, 0);
  EXPECT_EQ(attrattr_sym("test_fresh", "label"), "Two Words");  // one symbol
  EXPECT_EQ(attrattr_sym("test_fresh", "style"), "onoff");
  EXPECT_EQ(attrattr_sym("test_fresh", "category"), "Testing");
  EXPECT_EQ(attrattr_long("test_fresh", "invisible"), 1);
  // PREFERENCES_NOSAVE leaves "save" off altogether, hence -1; a stored 0 would read as 0.
  EXPECT_EQ(attrattr_long("test_fresh", "save"), -1);
  // The smallest definition: null texts add no attribute-attributes, and without flags the
  // preference is saved.
  ASSERT_NE(preferences_define("test_bare", "symbol", nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(attrattr_sym("test_bare", "label"), "<none>");
  EXPECT_EQ(attrattr_long("test_bare", "save"), 1);

  // An option: one byte, 256 stores 0 and the notifier hears 0.
  static char flag = 5;
  g_notified.clear();
  ASSERT_NE(preferences_defineoption("test_option", "Test Option", "Testing", &flag, record_notify, 0), nullptr);
  EXPECT_EQ(attrattr_sym("test_option", "style"), "onoff");
  preferences_setlong("test_option", 1);
  EXPECT_EQ(flag, 1);
  // 256 is 0x100, whose low byte is 0. The notifier must hear the stored 0, not the 256 asked for,
  // so g_notified ends as 1, 0.
  preferences_setlong("test_option", 256);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(g_notified, (std::vector<t_qor_int>{1, 0}));
  // Set without the registry: the read below has to go through the pointer.
  flag = 1;
  EXPECT_EQ(preferences_getlong("test_option"), 1);
  // Without a pointer the option keeps its own value.
  ASSERT_NE(preferences_defineoption("test_option_own", "Own", nullptr, nullptr, nullptr, 0), nullptr);
  preferences_setchar("test_option_own", 1);
  EXPECT_EQ(preferences_getchar("test_option_own"), 1);

  // "gridsizedefault": one value changes nothing, two set the grid.
  double gx = 0, gy = 0;
  t_atom one;
  atom_setfloat(&one, 40);
  // A grid needs two values. The single 40 must leave 15 by 15 in place and not change one side
  // alone.
  preferences_setatoms("gridsizedefault", 1, &one);
  jpatcher_getdefaultgridsize(&gx, &gy);
  EXPECT_EQ(gx, 15);
  EXPECT_EQ(gy, 15);
  t_atom two[2];
  atom_setfloat(two, 20);
  atom_setfloat(two + 1, 10);
  preferences_setatoms("gridsizedefault", 2, two);
  jpatcher_getdefaultgridsize(&gx, &gy);
  EXPECT_EQ(gx, 20);
  EXPECT_EQ(gy, 10);
  // Puts the 15 by 15 grid back for later tests.
  atom_setfloat(two, 15);
  atom_setfloat(two + 1, 15);
  preferences_setatoms("gridsizedefault", 2, two);
}

TEST(PreferenceRegistry, ApplicationPreferencesFollowTheirOwners) {
  // set is what goes in and reads is what must come back: 0 and -5 are raised to 1, 12.7 loses its
  // fraction, and 7 becomes 1 for an on/off value. Rows run in order, so the 4 in the third one is
  // the interval the owner check below finds.
  struct {
    const char *name;
    double set, reads;
  } const rows[] = {{"seteventinterval", 0, 1},  {"seteventinterval", -5, 1}, {"seteventinterval", 4, 4},
                    {"maxcharheightforsubpixelantialiasing", 12.7, 12},       {"setslop", 30, 30},
                    {"setpollthrottle", 7, 7},   {"setqueuethrottle", 3, 3},  {"setsysqelemthrottle", 5, 5},
                    {"fixwidthratio", 1.5, 1.5}, {"refreshrate", 20, 20},     {"setinterval", 3, 3},
                    {"setscrollbarmode", 1, 1},  {"nativetextrendering", 7, 1}};
  for (const auto &r : rows) {
    t_atom a;
    // Every value goes in as a float atom, the whole-number preferences included, so the
    // conversion to each one's own type is exercised too.
    atom_setfloat(&a, r.set);
    preferences_setatoms(r.name, 1, &a);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(qor(), gensym(r.name)), r.reads) << r.name << " " << r.set;
  }
  // The owners hold what was set.
  EXPECT_EQ(object_attr_getlong(qor(), gensym("eventinterval")), 4);
  EXPECT_EQ(object_attr_getlong(qor(), gensym("scrollbarmode")), 1);
  double slop = 0;
  // -1 serves as a question here: the current slop comes back through the second argument and
  // stays 30. The poll throttle below is asked the same way.
  sched_setslop(-1, &slop);
  EXPECT_EQ(slop, 30);
  t_qor_int throttle = 0;
  sched_setpollthrottle(-1, &throttle);
  EXPECT_EQ(throttle, 7);
  EXPECT_DOUBLE_EQ(jbox_getfixwidthratio(), 1.5);
  EXPECT_EQ(sched_load_double(&g_timer_increment), 3);
  EXPECT_EQ(jgraphics_getnativetextrendering(), 1);
  // Options bound to owners' flags.
  preferences_setlong("enablerefresh", 0);
  EXPECT_EQ(g_qor_enablerefresh, 0);
  preferences_setlong("enablerefresh", 1);
  // The console's start-up flag, read when the application starts.
  preferences_setlong("qoratstartup", 1);
  // The flag must follow in both directions, and it ends at 0.
  EXPECT_EQ(g_qor_startupwind, 1);
  preferences_setlong("qoratstartup", 0);
  EXPECT_EQ(g_qor_startupwind, 0);
  preferences_setlong("fixwidthonfontchange", 0);
  EXPECT_EQ(jbox_getfixwidthonfontchange(), 0);
  preferences_setlong("fixwidthonfontchange", 1);
  preferences_setlong("overdrive", 1);
  EXPECT_EQ(sched_load(&qor_preempt), 1);
  preferences_setlong("overdrive", 0);
  EXPECT_EQ(sched_load(&qor_preempt), 0);
  // Back to the settings the other tests expect.
  for (const auto &r : {std::pair<const char *, double>{"seteventinterval", 2}, {"setslop", 25}, {"setpollthrottle", 20},
                        {"setqueuethrottle", 10}, {"setsysqelemthrottle", 1000}, {"fixwidthratio", 1},
                        {"refreshrate", 33.333333}, {"setinterval", 1}, {"setscrollbarmode", 2}}) {
    t_atom a;
    atom_setfloat(&a, r.second);
    preferences_setatoms(r.first, 1, &a);
  }
}

TEST(PreferenceRegistry, AttributesOfTheApplicationPreferences) {
  // The attribute-attributes of a few telling rows of the 49.
  const char *const names[] = {"default_fontname", "overdrive", "qoratstartup", "gridsizedefault", "setsleep",
                               "setscrollbarmode"};
  // EXPECT and not ASSERT, so one run names every missing preference.
  for (const char *n : names) EXPECT_NE(attr_of(n), nullptr) << n;
  EXPECT_EQ(attrattr_sym("default_fontname", "style"), "font");
  EXPECT_EQ(attrattr_long("default_fontname", "basic"), 1);
  EXPECT_EQ(attrattr_sym("export_dpi", "label"), "Export Image Resolution (DPI)");
  // Hidden yet saved: the two settings are independent. "setsleep" below is the opposite case,
  // hidden and without "save".
  EXPECT_EQ(attrattr_long("qoratstartup", "invisible"), 1);
  EXPECT_EQ(attrattr_long("qoratstartup", "save"), 1);
  EXPECT_EQ(attrattr_long("setsleep", "invisible"), 1);   // neither shown
  EXPECT_EQ(attrattr_long("setsleep", "save"), -1);       // nor saved
  // The helper's count form: three atoms are not a single symbol, so it reports how many there are
  // and not what they say.
  EXPECT_EQ(attrattr_sym("setscrollbarmode", "enumvals"), "<3 atoms>");
  EXPECT_EQ(attrattr_sym("system_fontname", "style"), "font");
  EXPECT_EQ(attrattr_long("system_fontname", "nofontpanel"), 1);
  EXPECT_EQ(attrattr_sym("overdrive", "category"), "Scheduler");
  // The built-in defaults; a font name set by them does not reach the toolkit.
  preferences_defaults();
  // Font names stand for installed families, so that none the machine lacks is saved.
  EXPECT_EQ(preferences_getsym("default_fontname"), jfont_installed_family("Arial"));
  EXPECT_EQ(preferences_getsym("system_fontname"), jfont_installed_family("Arial"));
  EXPECT_EQ(preferences_getfloat("default_fontsize"), 12.f);
  EXPECT_EQ(preferences_getlong("export_dpi"), 72);
  EXPECT_EQ(preferences_getsym("twobytesourcemode"), gensym("Autodetect"));
  EXPECT_STRNE(toolkit_default_fontname().c_str(), "Arial");
  // An explicit set does reach the toolkit, unlike the default applied above. The name is put back
  // to Arial afterwards.
  preferences_setsym("system_fontname", gensym("DejaVu Sans"));
  EXPECT_EQ(toolkit_default_fontname(), "DejaVu Sans");
  EXPECT_EQ(preferences_getsym("system_fontname"), gensym("DejaVu Sans"));
  preferences_setsym("system_fontname", gensym("Arial"));
  // Retired keys.
  for (const char *retired : {"fallback_fontname", "objectpalette_bgcolor", "setmixerasyncmode"})
    EXPECT_TRUE(preferences_obsolete(gensym(retired))) << retired;
  // The counterpart: a key still in use must not be taken for a retired one, or its value would be
  // dropped from saved files.
  EXPECT_FALSE(preferences_obsolete(gensym("export_dpi")));
}

TEST(PreferenceRegistry, ExternalsFromCollectivesAreAPreferenceOffByDefault) {
  xpcoll_init();
  xpcoll_init();  // defined once
  // ASSERT, because the checks below mean nothing if the preference is not there.
  ASSERT_NE(attr_of("collectiveexternals"), nullptr);
  EXPECT_EQ(attrattr_sym("collectiveexternals", "style"), "onoff");
  EXPECT_EQ(preferences_getlong("collectiveexternals"), 0);
  EXPECT_EQ(xpcoll_externalsallowed(), 0);
  // No second init is needed: xpcoll_externalsallowed follows the preference at once. It is
  // switched off again at the end, which is also the default.
  preferences_setlong("collectiveexternals", 1);
  EXPECT_EQ(xpcoll_externalsallowed(), 1) << "the user can turn it on";
  preferences_setlong("collectiveexternals", 0);
  EXPECT_EQ(xpcoll_externalsallowed(), 0);
}

TEST(PreferenceRegistry, UnknownNamesReadZeroAndSetNothing) {
  EXPECT_EQ(preferences_getlong("no_such_preference"), 0);
  EXPECT_EQ(preferences_getsym("no_such_preference"), nullptr);
  preferences_setlong("no_such_preference", 3);
  // Setting an unknown name must not create the attribute as a side effect.
  EXPECT_EQ(class_attr_get(qor_class(), gensym("no_such_preference")), nullptr);
  t_atom a;
  // "export_dpi" exists as an attribute, but this call answers only for keys in a restored file,
  // so it fails although preferences_getlong would succeed.
  EXPECT_EQ(preferences_getatomforkey("export_dpi", &a), QOR_ERR_GENERIC);  // no file restored here
}

TEST(PreferenceRegistry, ClientsAreCalledInOrderUntilRemoved) {
  g_events.clear();
  preferences_addclient(record_client);
  // -7 is just a recognisable path number, which must reach the client unchanged. The call after
  // the removal must add nothing, so exactly one pair is logged.
  preferences_callclients(PREFERENCES_RESTORED, -7);
  preferences_removeclient(record_client);
  preferences_callclients(PREFERENCES_SAVED, -7);
  EXPECT_EQ(g_events, (std::vector<std::pair<t_qor_int, short>>{{1, -7}}));
}

TEST(PreferenceRegistry, PreferencesWindowAnswers) {
  // Starts at zero, so a message that fills in nothing fails the size checks.
  double rect[4] = {0, 0, 0, 0};
  object_method(qor(), gensym("inspector_rect"), rect);
  EXPECT_EQ(rect[2], 640);
  EXPECT_EQ(rect[3], 360);
  // s is reused for three messages. Each expected symbol differs from the one before, so a message
  // that leaves s alone is caught.
  t_symbol *s = nullptr;
  object_method(qor(), gensym("inspector_title"), &s);
  EXPECT_EQ(s, gensym("Preferences"));
  object_method(qor(), gensym("inspector_toolbarid"), &s);
  EXPECT_EQ(s, gensym("preferenceswindow"));
  object_method(qor(), gensym("inspector_clueclass"), &s);
  EXPECT_EQ(s, gensym("qor"));
  // The message fills three separate pointers; only the last, the font face, is compared.
  t_symbol *f[3] = {};
  object_method(qor(), gensym("inspector_fontattr"), &f[0], &f[1], &f[2]);
  EXPECT_EQ(f[2], gensym("default_fontface"));
  EXPECT_TRUE(object_method(qor(), gensym("command_enable"), gensym("showprefsfolder")));
  // A command this window does not handle must come back disabled, which shows that the handler
  // looks at the name and does not enable everything.
  EXPECT_FALSE(object_method(qor(), gensym("command_enable"), gensym("quit")));
  // Without an outside "workspace" class nothing is revealed and nothing fails.
  t_atom rv;
  EXPECT_EQ(object_method_typed(qor(), gensym("showprefsfolder"), 0, nullptr, &rv), QOR_ERR_NONE);
}

}  // namespace settings_test
