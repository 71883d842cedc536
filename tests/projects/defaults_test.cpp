// Object Defaults: registration from classes, changes reaching the boxes of
// open patchers, named defaults of a patcher, definition files, skins, the
// settings file and class dumps.
#include <stddef.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "patcher/dictionary_file.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "settings/defaults.h"
#include "settings_fixture.h"

namespace settings_test {
namespace {

using console_capture::console_texts;

// Turns a function pointer into the untyped method that the class calls take. The step through
// void (*)(void) is the neutral one that compilers accept between mismatched signatures. A lambda
// would need a unary plus first, as a closure object cannot be cast this way.
template <class F>
method M(F f) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

// A box class with one colour under a named default.
struct settingsbox {
  // Must stay first, so that a settingsbox * is also a valid t_jbox * and t_object *.
  t_jbox b;
  double fill[4];
};

// The box part is set up first, the colour is filled next, and jbox_ready comes last, once the
// object is complete. The starting colour equals the text given as "defaultname" in
// settingsbox_class, so a new box begins in agreement with its factory default.
void *settingsbox_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (settingsbox *)object_alloc(class_findbyname(gensym("box"), gensym("settingsbox")));
  if (!x) return nullptr;
  jbox_new(&x->b, 0, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  const double start[4] = {0.5, 0.5, 0.5, 1.0};
  std::copy(start, start + 4, x->fill);
  jbox_ready(&x->b);
  return x;
}

// The colour lies inside the struct, so only the box part has anything to release.
void settingsbox_free(settingsbox *x) { jbox_free(&x->b); }

// Builds and registers the class on the first call and returns the same pointer afterwards. Tests
// call it before they look up the class or its default by name, which makes them independent of
// which test ran first.
t_class *settingsbox_class() {
  static t_class *c = [] {
    t_class *k = class_new("settingsbox", M(settingsbox_new), M(settingsbox_free), sizeof(settingsbox), nullptr,
                           A_GIMME, 0);
    jbox_initclass(k, 0);
    // The attribute covers the four doubles at the offset of fill and has no accessor methods of
    // its own, so setting "fillcolor" writes straight into the memory that fill_of reads.
    class_addattr(k, attr_offset_array_new("fillcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(settingsbox, fill)));
    // This is what turns a plain attribute into an Object Default: the text is parsed into four
    // floats and published as "settingsbox_fillcolor", the class and attribute names joined by an
    // underscore.
    class_attr_addattr_parse(k, "fillcolor", "defaultname", gensym("float64"), 0, "0.5 0.5 0.5 1.");
    // The inner quotes keep the two words together as one symbol when the text is parsed.
    class_attr_addattr_parse(k, "fillcolor", "label", gensym("symbol"), 0, "\"Fill Colour\"");
    class_attr_addattr_parse(k, "fillcolor", "style", gensym("symbol"), 0, "rgba");
    class_register(gensym("box"), k);
    return k;
  }();
  return c;
}

// Copies the colour straight from the struct, bypassing the attribute calls, so a test sees what
// the box really holds.
std::vector<double> fill_of(t_object *box) { return {((settingsbox *)box)->fill, ((settingsbox *)box)->fill + 4}; }

// Makes a box the way a patcher file does: a dictionary with a "box" entry goes to "newobject" as
// an object atom. The class is registered first because the description names it. The description
// is released here, while the box belongs to the patcher and goes away with it.
t_object *new_box(t_jpatcher *p) {
  settingsbox_class();
  t_dictionary *entry = dictionary_new();
  dictionary_appenddictionary(entry, gensym("box"),
                              (t_object *)dictionary_fromtext("@qorclass settingsbox @patching_rect 0 0 20 20"));
  t_atom a, rv;
  atom_setobj(&a, entry);
  object_method_typed(&p->p_ob, gensym("newobject"), 1, &a, &rv);
  object_free(entry);
  return (t_object *)atom_getobj(&rv);
}

// Goes through the attribute setter, so the same helper recolours a box or changes a default, and
// a changed default can spread to open boxes. The vector must hold at least four values.
void set_colour(t_object *x, const char *name, std::vector<double> c) {
  t_atom av[4];
  for (int i = 0; i < 4; i++) atom_setfloat(av + i, c[i]);
  object_attr_setvalueof(x, gensym(name), 4, av);
}

// A zero count and a null pointer ask the getter to allocate the result, which is why it is freed
// here. Components pass through atom_getfloat and so have float precision: 0.25 returns exactly,
// but 0.1 returns as 0.1f and differs from the double 0.1.
std::vector<double> default_of(t_object *defaults, const char *name) {
  t_qor_int n = 0;
  t_atom *v = nullptr;
  object_attr_getvalueof(defaults, gensym(name), &n, &v);
  std::vector<double> out;
  for (t_qor_int i = 0; i < n; i++) out.push_back(atom_getfloat(v + i));
  sysmem_freeptr(v);
  return out;
}

// Sends message text, as a message file would.
void send(const std::string &text) {
  // The text is handed over with its length, so the handle needs no terminating zero. The
  // evaluation has no target object, which is why callers begin with a semicolon: the word after
  // it names the receiver.
  t_binbuf *b = binbuf_new();
  t_handle h = sysmem_newhandle((t_qor_size)text.size());
  std::copy(text.begin(), text.end(), *h);
  binbuf_text(b, h, (t_qor_int)text.size());
  binbuf_eval(b, 0, nullptr, nullptr);
  sysmem_freehandle(h);
  object_free(b);
}

// The factory colour of settingsbox. Tests write it back when they finish, because the defaults
// object is one instance shared by the whole process.
const std::vector<double> kGrey = {0.5, 0.5, 0.5, 1.0};

}  // namespace

TEST(ObjectDefaults, AClassAttributeWithADefaultNameBecomesAnObjectDefault) {
  settingsbox_class();
  t_object *defs = defaults_getinstance();
  // The symbol "defs" is bound to the instance, and this binding is what lets "; defs ..."
  // messages reach it.
  ASSERT_EQ(gensym("defs")->s_thing, defs);
  t_object *od = object_attr_get(defs, gensym("settingsbox_fillcolor"));
  ASSERT_NE(od, nullptr);
  EXPECT_EQ(object_attr_getsym(od, gensym("label")), gensym("Fill Colour"));
  // The attribute declares no category, so the class name serves as one.
  EXPECT_EQ(object_attr_getsym(od, gensym("category")), gensym("settingsbox"));
  EXPECT_EQ(object_attr_getsym(od, gensym("classname")), gensym("settingsbox"));
  EXPECT_EQ(object_attr_getsym(od, gensym("attrname")), gensym("fillcolor"));
  t_atom value;
  ASSERT_EQ(defaults_getatom(defs, gensym("settingsbox"), gensym("fillcolor"), &value), QOR_ERR_NONE);
  // A default of several values comes back as an atomarray, while a single value, such as the 4
  // read below, comes back as a plain atom.
  EXPECT_TRUE(atomisatomarray(&value));
  EXPECT_EQ(default_of(defs, "settingsbox_fillcolor"), kGrey);
  EXPECT_EQ(defaults_getatom(defs, gensym("settingsbox"), gensym("nosuch"), &value), QOR_ERR_GENERIC);
  // The patcher class's named colours are Object Defaults too, in "Patcher" first.
  t_object *bg = object_attr_get(defs, gensym("jpatcher_bgcolor"));
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(object_attr_getsym(bg, gensym("category")), gensym("Patcher"));
  EXPECT_EQ(object_attr_getlong(bg, gensym("category_first")), 1);
  // "newex" reads as "newobj".
  t_atom v;
  atom_setlong(&v, 4);
  // Defining a default only builds the object; it can be found once object_addattr has attached it
  // to the defaults instance.
  t_object *newobj = defaults_define(gensym("newobj"), gensym("testsize"), nullptr, nullptr, nullptr, 0, nullptr, &v);
  object_addattr(defs, newobj);
  ASSERT_EQ(defaults_getatom(defs, gensym("newex"), gensym("testsize"), &value), QOR_ERR_NONE);
  EXPECT_EQ(atom_getlong(&value), 4);
}

TEST(ObjectDefaults, AChangedDefaultReachesTheBoxesStillShowingTheOldOne) {
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_NE(p, nullptr);
  t_object *same = new_box(p);
  t_object *changed = new_box(p);
  ASSERT_NE(same, nullptr);
  ASSERT_NE(changed, nullptr);
  // From here one box shows the default and the other a colour of its own, the two cases that a
  // change of default must tell apart.
  set_colour(changed, "fillcolor", {1, 0, 0, 1});
  t_object *defs = defaults_getinstance();
  EXPECT_TRUE(defaults_comparevalue(same, gensym("fillcolor")));
  EXPECT_FALSE(defaults_comparevalue(changed, gensym("fillcolor")));
  const t_jrgba grey = {0.5, 0.5, 0.5, 1.0};
  EXPECT_TRUE(defaults_comparecolor(same, gensym("fillcolor"), &grey));

  // Only a box whose value still equals the old default follows. The first box goes from 0.5 0.5
  // 0.5 to 0.25 0.5 0.75, while the red one counts as set by the user and keeps its colour.
  set_colour(defs, "settingsbox_fillcolor", {0.25, 0.5, 0.75, 1});
  EXPECT_EQ(fill_of(same), (std::vector<double>{0.25, 0.5, 0.75, 1}));
  EXPECT_EQ(fill_of(changed), (std::vector<double>{1, 0, 0, 1}));

  // A patcher's own named defaults override the global ones for its boxes.
  auto *local = (t_object *)object_alloc(defaults_class());
  // A patcher's own defaults are a second object of the defaults class, stored in the patcher
  // under "defaults", where lookups for its boxes find it.
  object_obex_store(&p->p_ob, gensym("defaults"), local);
  // The name has to be set up in the local object first, so that the next line has an attribute to
  // set.
  object_method(local, gensym("initnameddefault"), gensym("settingsbox_fillcolor"));
  set_colour(local, "settingsbox_fillcolor", {0, 1, 0, 1});
  EXPECT_EQ(default_of(defs, "settingsbox_fillcolor"), (std::vector<double>{0.25, 0.5, 0.75, 1}));
  t_qor_int n = 0;
  t_atom *av = nullptr;
  // Tells the caller whether the returned atoms are its own to free.
  char allocated = 0;
  ASSERT_EQ(defaults_attr_getvalueof(same, gensym("fillcolor"), &n, &av, &allocated), QOR_ERR_NONE);
  ASSERT_EQ(n, 4);
  // Green is the telling component: 1 in the patcher's default, 0.5 in the global one.
  EXPECT_EQ(atom_getfloat(av + 1), 1.f);
  if (allocated) sysmem_freeptr(av);
  // The prototype holds the overridden values for one class. The atoms read from it belong to the
  // dictionary, so they are checked before it is freed.
  auto *proto = (t_dictionary *)object_method(local, gensym("createoverridenprototype"), settingsbox_class());
  ASSERT_NE(proto, nullptr);
  t_qor_int pc = 0;
  t_atom *pv = nullptr;
  dictionary_getatoms(proto, gensym("fillcolor"), &pc, &pv);
  ASSERT_EQ(pc, 4);
  EXPECT_EQ(atom_getfloat(pv + 1), 1.f);
  object_free(proto);
  // The box shows exactly the old global value here, so it would turn grey if the global default
  // were the one in force.
  set_colour(defs, "settingsbox_fillcolor", kGrey);
  EXPECT_EQ(fill_of(same), (std::vector<double>{0.25, 0.5, 0.75, 1}));  // the patcher's own default holds

  object_free(p);
  for (int i = 0; i < 3; i++) qor_tick();
}

TEST(ObjectDefaults, PatchersAndNewBoxDescriptionsTakeTheDefaultInForce) {
  settingsbox_class();
  t_object *defs = defaults_getinstance();
  t_jpatcher *open = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_NE(open, nullptr);
  // The factory background is white, so 0.5 in green and 0.75 in blue further down can only come
  // from the changed default.
  EXPECT_EQ(open->p_bgcolor.red, 1.0);
  set_colour(defs, "jpatcher_bgcolor", {0.25, 0.5, 0.75, 1});
  EXPECT_EQ(open->p_bgcolor.green, 0.5);  // the open patcher still at the old default follows
  t_jpatcher *fresh = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  EXPECT_EQ(fresh->p_bgcolor.blue, 0.75);  // a new patcher starts with it
  // Restored while both patchers are still open, so that later tests start from white again.
  set_colour(defs, "jpatcher_bgcolor", {1, 1, 1, 1});
  object_free(open);
  object_free(fresh);
  // A box description lacking the attribute gets the Object Default.
  set_colour(defs, "settingsbox_fillcolor", {0, 0, 1, 1});
  t_dictionary *d = dictionary_new();
  // Adds only the attributes the description lacks; the dictionary is empty, so the colour
  // arrives. Its blue component is 1 under the current default and would be 0.5 under the factory
  // grey, which shows which of the two was used.
  dictionary_copyunique_defaults(d, settingsbox_class());
  t_qor_int n = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(dictionary_getatoms(d, gensym("fillcolor"), &n, &av), QOR_ERR_NONE);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(atom_getfloat(av + 2), 1.f);
  object_free(d);
  set_colour(defs, "settingsbox_fillcolor", kGrey);
  for (int i = 0; i < 3; i++) qor_tick();
}

TEST(ObjectDefaults, DefinitionFilesSkinsTheSettingsFileAndDumps) {
  search_support_folder();
  // Of the three entries only the first is complete. The one without a class and the bare number 5
  // must be skipped without stopping the load.
  write_file(support("default-definitions/test.json"),
             "{\"definitions\":[{\"class\":\"settingsdef\",\"attr\":\"tint\",\"default\":[0.1,0.2,0.3,1.0],"
             "\"label\":\"Tint\",\"style\":\"rgba\",\"enumvals\":[\"a\",\"b\"]},{\"attr\":\"noclass\"},5]}");
  // The file name without its suffix is the skin name used in the "loadskin" message.
  write_file(support("default-settings/blue.qordefaults"), "{\"defaults\":{\"settingsdef_tint\":[0,0,1,1]}}");
  const std::string settings = prefs_folder() + "/defaults.qordefaults";
  write_file(settings, "{\"defaults\":{}}");
  // A file replaced by a new one gets another inode number, so an equal number after shutdown
  // shows that no new file took its place, which the contents alone could not.
  const ino_t first = inode_of(settings);
  t_object *defs = defaults_getinstance();

  // Must run after the files above are written, since it reads the definitions from them.
  defaults_startup();
  t_object *tint = object_attr_get(defs, gensym("settingsdef_tint"));
  ASSERT_NE(tint, nullptr);
  EXPECT_EQ(object_attr_getsym(tint, gensym("category")), gensym("settingsdef"));
  // This is the name that an empty class joined to "noclass" would have produced.
  EXPECT_EQ(object_attr_get(defs, gensym("_noclass")), nullptr);
  t_atom value;
  ASSERT_EQ(defaults_getatom(defs, gensym("settingsdef"), gensym("tint"), &value), QOR_ERR_NONE);
  ASSERT_TRUE(atomisatomarray(&value));
  EXPECT_EQ(atomarray_getsize((t_atomarray *)atom_getobj(&value)), 4);
  t_class *def_class = class_new("settingsdef", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  // A bare object is enough here: the colour is passed in, and the object only supplies the class
  // name to look up.
  t_object *def_object = (t_object *)object_alloc(def_class);
  const t_jrgba factory = {0.1, 0.2, 0.3, 1.0};
  EXPECT_TRUE(defaults_comparecolor(def_object, gensym("tint"), &factory));

  // A run without a change leaves the settings file as it was.
  defaults_shutdown();
  EXPECT_EQ(inode_of(settings), first);
  EXPECT_EQ(read_file(settings), "{\"defaults\":{}}");

  // A skin loaded by a message changes the default; the file then holds that one name.
  send("; defs loadskin blue");
  EXPECT_EQ(default_of(defs, "settingsdef_tint"), (std::vector<double>{0, 0, 1, 1}));
  defaults_shutdown();
  t_dictionary *d = nullptr;
  // The read creates the dictionary, and the caller frees it. The inner one belongs to it, so it
  // is used before that and never freed on its own.
  ASSERT_EQ(dictionary_read("defaults.qordefaults", folder_id(prefs_folder()), &d), QOR_ERR_NONE);
  t_object *inner = nullptr;
  dictionary_getdictionary(d, gensym("defaults"), &inner);
  ASSERT_NE(inner, nullptr);
  // Only values that differ from the factory ones are written. The count of 1 therefore also
  // relies on other tests having put back the defaults they changed.
  EXPECT_EQ(dictionary_getentrycount((t_dictionary *)inner), 1);
  EXPECT_TRUE(dictionary_hasentry((t_dictionary *)inner, gensym("settingsdef_tint")));
  object_free(d);
  // No hidden temporary file may be left beside the settings file after a write.
  EXPECT_TRUE(hidden_files(prefs_folder()).empty());

  // Back to the factory values: nothing of the kind is written.
  t_atom rv;
  object_method_typed(defs, gensym("defaultdefaults"), 0, nullptr, &rv);
  // The expected values are floats because default_of reads through float; the double 0.1 would
  // not compare equal.
  EXPECT_EQ(default_of(defs, "settingsdef_tint"), (std::vector<double>{0.1f, 0.2f, 0.3f, 1}));
  defaults_shutdown();
  ASSERT_EQ(dictionary_read("defaults.qordefaults", folder_id(prefs_folder()), &d), QOR_ERR_NONE);
  dictionary_getdictionary(d, gensym("defaults"), &inner);
  // The "defaults" entry is still written, but empty, so the earlier skin colour does not come
  // back at the next start.
  EXPECT_EQ(dictionary_getentrycount((t_dictionary *)inner), 0);
  object_free(d);
  object_free(def_object);

  // Class dumps: the named defaults of a class, keys in the definition order.
  console_texts();
  // The discarded console_texts call above empties the captured lines, so the comparison below
  // sees only the answer to this message.
  send("; defs dumpclass nosuchclass");
  EXPECT_EQ(console_texts(), std::vector<std::string>{"defaults dump: unknown class nosuchclass"});
  settingsbox_class();
  send("; defs dumpclass settingsbox");
  const std::string dump = read_file(support("default-definitions/settingsbox.qordefines"));
  std::vector<size_t> at;
  // Notes where each key first appears, so that ascending positions mean the right order. A
  // missing key gives npos, the largest value, which could pass the sort check at the end of the
  // list; hence the separate check.
  for (const char *key : {"\"default\"", "\"class\"", "\"attr\"", "\"label\"", "\"style\""}) {
    at.push_back(dump.find(key));
    EXPECT_NE(at.back(), std::string::npos) << key;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << dump;
  t_dictionary *dumped = nullptr;
  ASSERT_EQ(dictionary_read("settingsbox.qordefines", folder_id(support("default-definitions")), &dumped),
            QOR_ERR_NONE);
  t_qor_int n = 0;
  t_atom *entries = nullptr;
  dictionary_getatoms(dumped, gensym("definitions"), &n, &entries);
  // The class has one attribute with a default name, so the dump holds one definition.
  EXPECT_EQ(n, 1);
  object_free(dumped);

  // A skin value that is a dictionary is still whole when the settings file is written.
  write_file(support("default-settings/nested.qordefaults"),
             "{\"defaults\":{\"settingsdef_tint\":[0,1,0,1],\"test_nested\":{\"depth\":3}}}");
  send("; defs loadskin nested");
  defaults_shutdown();
  ASSERT_EQ(dictionary_read("defaults.qordefaults", folder_id(prefs_folder()), &d), QOR_ERR_NONE);
  dictionary_getdictionary(d, gensym("defaults"), &inner);
  ASSERT_NE(inner, nullptr);
  t_object *nested = nullptr;
  // The nested value must come through the skin load and the later write with its contents, not
  // just its name.
  ASSERT_EQ(dictionary_getdictionary((t_dictionary *)inner, gensym("test_nested"), &nested), QOR_ERR_NONE);
  t_qor_int depth = 0;
  EXPECT_EQ(dictionary_getlong((t_dictionary *)nested, gensym("depth"), &depth), QOR_ERR_NONE);
  EXPECT_EQ(depth, 3);
  object_free(d);
}

TEST(ObjectDefaults, WindowAnswers) {
  t_object *defs = defaults_getinstance();
  t_symbol *s = nullptr;
  object_method(defs, gensym("inspector_title"), &s);
  // gensym returns one symbol for each distinct text, so comparing pointers compares the texts.
  EXPECT_EQ(s, gensym("Object Defaults"));
  object_method(defs, gensym("inspector_tabextras"), &s);
  EXPECT_EQ(s, gensym("@scrollmode 1 @tabcolor 0.9 0.9 0.9 1."));
  object_method(defs, gensym("inspector_getcommontabname"), &s);
  EXPECT_EQ(s, gensym("Patcher"));
  t_qor_int height = 0;
  object_method(defs, gensym("inspector_tabheight"), &height);
  EXPECT_EQ(height, 30);
  double rect[4] = {};
  object_method(defs, gensym("inspector_rect"), rect);
  EXPECT_EQ(rect[2], 500);
  EXPECT_EQ(rect[3], 400);
  // The answer is a function pointer without its type. It has to be cast back to its true
  // signature before the call, as calling through another type is undefined.
  method filter = nullptr;
  object_method(defs, gensym("inspector_getcommontabfiltermethod"), &filter);
  ASSERT_NE(filter, nullptr);
  auto admits = reinterpret_cast<t_qor_int (*)(t_object *, t_object *)>(reinterpret_cast<void (*)(void)>(filter));
  // The common tab shows the "Patcher" category, so the patcher colour is let in and the box
  // colour is kept out.
  EXPECT_TRUE(admits(defs, object_attr_get(defs, gensym("jpatcher_bgcolor"))));
  EXPECT_FALSE(admits(defs, object_attr_get(defs, gensym("settingsbox_fillcolor"))));
  EXPECT_TRUE(object_method(defs, gensym("command_enable"), gensym("anything")));
}

}  // namespace settings_test
