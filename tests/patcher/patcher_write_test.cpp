// Writing patchers to their dictionary, replace, imbed, dependencies,
// dictionary files and the colour conversions.
#include "patcher_read_fixture.h"
#include "core/objects/dispatch.h"

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "../core/temp_folder.h"

#include "core/files/documents_least.h"
#include "core/files/filedialogs.h"
#include "core/files/path.h"
#include "core/objects/attr_access.h"
#include "core/objects/class_cache_private.h"
#include "core/objects/hashtab.h"
#include "core/runtime/boxcolor.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/controller.h"
#include "patcher/conversions.h"
#include "patcher/dictionary_file.h"
#include "patcher/jpatchline_private.h"
#include "patcher/patcher_paste.h"
#include "patcher/patcher_write.h"
#include "toolwindows/jed.h"

using namespace doc_test;

namespace {

// The result is a new dictionary that the caller frees. The check inside is an EXPECT, so a failed
// write is reported but the dictionary is still returned, and the test goes on to free it.
t_dictionary *written(t_jpatcher *p) {
  t_dictionary *d = dictionary_new();
  EXPECT_EQ(jpatcher_appendtodictionary(p, d), QOR_ERR_NONE);
  return d;
}

// The pointer returned belongs to d: it is read while d lives and goes with it, so the tests free
// only the outer dictionary. Without a "patcher" entry the answer is null.
t_dictionary *patcher_of(t_dictionary *d) {
  t_object *o = nullptr;
  dictionary_getdictionary(d, gensym("patcher"), &o);
  return (t_dictionary *)o;
}

// Turns each cord into text such as "a:1>c": source box id, outlet, destination box id. The inlet
// is not shown, so two cords that differ only there look the same. The order of the vector is the
// order of the "lines" array, which is what the tests compare.
std::vector<std::string> line_ends(t_dictionary *p) {
  std::vector<std::string> out;
  t_qor_int n = 0;
  t_atom *av = nullptr;
  // A non-zero result means there is no "lines" entry, and the answer is then an empty list
  // instead of a failed test.
  if (dictionary_getatoms(p, gensym("lines"), &n, &av)) return out;
  for (t_qor_int i = 0; i < n; i++) {
    t_object *pl = nullptr;
    // Each element of "lines" is a wrapper whose only interesting entry is "patchline"; the ends
    // of the cord are one level further in, each as an id followed by an index.
    dictionary_getdictionary((t_dictionary *)atom_getobj(&av[i]), gensym("patchline"), &pl);
    t_qor_int sc = 0, dc = 0;
    t_atom *s = nullptr, *d = nullptr;
    dictionary_getatoms((t_dictionary *)pl, gensym("source"), &sc, &s);
    dictionary_getatoms((t_dictionary *)pl, gensym("destination"), &dc, &d);
    out.push_back(std::string(atom_getsym(&s[0])->s_name) + ":" + std::to_string(atom_getlong(&s[1])) + ">" +
                  atom_getsym(&d[0])->s_name);
  }
  return out;
}

}  // namespace

// The cords are listed with outlet 1 of "a" before outlet 0, so an order sorted by box or by
// outlet would not pass for the order of the document.
TEST_F(DocTest, WritingKeepsTheCordOrderOfTheDocument) {
  // Written last to first, a document read and written again keeps "lines".
  t_jpatcher *p = patcher_from_json(document(
      {box("doc_node", "a", 10, "\"test_outlets\":2"), box("doc_node", "b", 50, "\"test_outlets\":1"), box("doc_node", "c", 90)},
      {line("a", 1, "c", 0), line("a", 0, "b", 0), line("b", 0, "c", 0)}));
  ASSERT_NE(p, nullptr);
  t_dictionary *d = written(p);
  EXPECT_EQ(line_ends(patcher_of(d)), (std::vector<std::string>{"a:1>c", "a:0>b", "b:0>c"}));
  object_free(d);
  object_free(p);
}

// A cord names each of its boxes by the id the box answers as it is
// written: an own "id" attribute with a getter of its own, and one given to
// a box while the cords are written (here by a cord's own "hidden" getter),
// show in every cord written after.
t_object *s_renamed_box = nullptr;

// One getter serves two phases of the test. It allocates the atom it answers with, as the getters
// below do. While s_renamed_box is null each box that carries the attribute answers "alias"; once
// it is set, that one box answers "renamed".
t_qor_err id_getter(t_object *x, t_object *, t_qor_int *ac, t_atom **av) {
  *ac = 1;
  *av = (t_atom *)sysmem_newptr(sizeof(t_atom));
  atom_setsym(*av, gensym(x == s_renamed_box ? "renamed" : "alias"));
  return QOR_ERR_NONE;
}

// Makes a new attribute on each call, because object_addattr attaches it to a single box. The
// value comes from id_getter, so no field offset is needed and 0 is passed.
t_object *own_id() { return attr_offset_new("id", gensym("symbol"), 0, M(id_getter), nullptr, 0); }

// And a get filter on the boxes' "id" answering "filtered" for "d".
t_object *s_filter_box = nullptr;  // whose class's "id" gets it
// Remembers the attribute that got the filter, so that the test can take the filter off again; the
// attribute belongs to the class and outlives the patcher.
t_object *s_filtered_id = nullptr;

// A get filter sees the value after it has been fetched and changes it in place. Ids other than
// "d" pass through untouched, although the filter sits on an attribute that the whole class
// shares.
t_qor_err filtered_id(t_object *x, t_object *, t_qor_int ac, t_atom *av) {
  if (ac >= 1 && atom_getsym(av) == gensym("d")) atom_setsym(av, gensym("filtered"));
  return QOR_ERR_NONE;
}

// And the cords' class "disabled", replaced by one answering 1.
bool s_replace_disabled = false;
// Holds the attribute taken out of the class until the test puts it back. That it is no longer
// null also shows that the getter below ran.
t_object *s_replaced_disabled = nullptr;

// Answers 1 for each cord whatever the cord holds, so a written 1 can only have come through the
// replaced attribute.
t_qor_err one_getter(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  *ac = 1;
  *av = (t_atom *)sysmem_newptr(sizeof(t_atom));
  atom_setlong(*av, 1);
  return QOR_ERR_NONE;
}

// Runs in the middle of a write, when the cord that carries it is asked for "hidden", and makes
// whichever changes the globals ask for. It then answers 0, so the cord itself is written as not
// hidden. Cords already written keep what they had; the ones after must show the change.
t_qor_err renaming_hidden_getter(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  // Unlike the two switches below, s_renamed_box is not cleared here: id_getter compares against
  // it for the rest of the write. The test clears it afterwards.
  if (s_renamed_box) object_addattr(s_renamed_box, own_id());
  if (s_filter_box) {
    s_filtered_id = class_attr_get(object_class(s_filter_box), gensym("id"));
    attr_addfilterget_proc(s_filtered_id, M(filtered_id));
    s_filter_box = nullptr;
  }
  if (s_replace_disabled) {
    t_class *c = jpatchline_class();
    s_replaced_disabled = class_attr_get(c, gensym("disabled"));
    // The old attribute is fetched before its key is taken out, since it is added to the class
    // again later and must stay alive in between.
    hashtab_chuckkey(c->c_attributes, gensym("disabled"));
    class_addattr(c, attr_offset_new("disabled", gensym("long"), 0, M(one_getter), nullptr, 0));
    s_replace_disabled = false;
  }
  *ac = 1;
  *av = (t_atom *)sysmem_newptr(sizeof(t_atom));
  atom_setlong(*av, 0);
  return QOR_ERR_NONE;
}

// Writes the same five cords four times: untouched, with an "id" attribute on box "c", with
// changes made by the third cord during the write, and with a filter added during the write. Each
// phase undoes its changes, as the expected lists of the next one start from the plain ids.
TEST_F(DocTest, CordsNameTheirBoxesByTheIdEachAnswersWhenWritten) {
  t_jpatcher *p = patcher_from_json(document(
      {box("doc_node", "a", 10, "\"test_outlets\":2"), box("doc_node", "b", 50, "\"test_outlets\":1"),
       box("doc_node", "c", 90, "\"test_outlets\":1"), box("doc_node", "d", 130)},
      {line("a", 0, "b", 0), line("c", 0, "d", 0), line("a", 1, "c", 0), line("b", 0, "d", 0), line("c", 0, "b", 0)}));
  ASSERT_NE(p, nullptr);
  const std::vector<std::string> plain = {"a:0>b", "c:0>d", "a:1>c", "b:0>d", "c:0>b"};
  t_dictionary *d = written(p);
  EXPECT_EQ(line_ends(patcher_of(d)), plain);
  object_free(d);

  // "c" answers "alias" through its own attribute, in each of its cords.
  ASSERT_EQ(object_addattr(box_by_id(p, "c"), own_id()), QOR_ERR_NONE);
  // "c" stands at either end of a cord, as source in the second and fifth and as destination in
  // the third, so both ends are checked for the attribute's answer.
  d = written(p);
  EXPECT_EQ(line_ends(patcher_of(d)),
            (std::vector<std::string>{"a:0>b", "alias:0>d", "a:1>alias", "b:0>d", "alias:0>b"}));
  object_free(d);
  // Taking the box's own attribute off lets "c" answer with its plain id again in the phases that
  // follow.
  object_deleteattr(box_by_id(p, "c"), gensym("id"));

  // The third cord's "hidden" getter gives "b" an id answering "renamed".
  t_object *third = nullptr;
  // The cord is found by its two boxes and not by its place in the list, so the search does not
  // depend on the direction in which the patcher links its cords. The cord from "a" to "c" is the
  // only match.
  for (t_object *l = jpatcher_getfirstline(p); l; l = jpatchline_get_nextline(l))
    if (jpatchline_get_box1(l) == box_by_id(p, "a") && jpatchline_get_box2(l) == box_by_id(p, "c")) third = l;
  ASSERT_NE(third, nullptr);
  // The attribute goes on this one cord and not on the class, so the getter runs when the third
  // cord is written and not for the first two.
  ASSERT_EQ(object_addattr(third, attr_offset_new("hidden", gensym("char"), 0, M(renaming_hidden_getter), nullptr,
                                                  offsetof(t_jpatchline, l_hidden))),
            QOR_ERR_NONE);
  s_renamed_box = box_by_id(p, "b");
  // Arms the second change, so that a single write tests both a box attribute added and a class
  // attribute replaced half-way.
  s_replace_disabled = true;
  d = written(p);
  // The first cord also ends at "b" but was written before the change, so it keeps "b". The fourth
  // and fifth come after it and say "renamed", once as source and once as destination.
  EXPECT_EQ(line_ends(patcher_of(d)), (std::vector<std::string>{"a:0>b", "c:0>d", "a:1>c", "renamed:0>d", "c:0>renamed"}));
  std::vector<t_qor_int> disabled;
  t_qor_int n = 0;
  t_atom *av = nullptr;
  dictionary_getatoms(patcher_of(d), gensym("lines"), &n, &av);
  for (t_qor_int i = 0; i < n; i++) {
    t_object *pl = nullptr;
    // Starting from -1 makes a missing "disabled" entry differ from a written 0.
    t_qor_int v = -1;
    dictionary_getdictionary((t_dictionary *)atom_getobj(&av[i]), gensym("patchline"), &pl);
    dictionary_getlong((t_dictionary *)pl, gensym("disabled"), &v);
    disabled.push_back(v);
  }
  // The third cord already shows 1: its "hidden" is read before its "disabled", so the replacement
  // made by the getter counts within the same cord as well as in the two after it.
  EXPECT_EQ(disabled, (std::vector<t_qor_int>{0, 0, 1, 1, 1}));
  object_free(d);
  // Cleared before the last write, where the "hidden" getter still sits on the third cord and
  // would otherwise add the "id" attribute to "b" once more.
  s_renamed_box = nullptr;
  ASSERT_NE(s_replaced_disabled, nullptr);
  // The class outlives this test, so later tests would read 1 for each cord if the replacement
  // stayed.
  class_addattr(jpatchline_class(), s_replaced_disabled);  // the class's own back
  s_replaced_disabled = nullptr;
  object_deleteattr(box_by_id(p, "b"), gensym("id"));

  // Only a get filter given to the boxes' "id": "d" reads "filtered" after.
  s_filter_box = box_by_id(p, "d");
  d = written(p);
  EXPECT_EQ(line_ends(patcher_of(d)), (std::vector<std::string>{"a:0>b", "c:0>d", "a:1>c", "b:0>filtered", "c:0>b"}));
  object_free(d);
  ASSERT_NE(s_filtered_id, nullptr);
  // A null procedure takes the filter off, so boxes of this class in later tests read their ids
  // unchanged.
  attr_filterget(s_filtered_id, nullptr);
  s_filtered_id = nullptr;
  object_free(p);
}

// While cords are written, an attribute their class no longer has is asked
// of the class's "attr_get" hook each time, as object_attr_get asks it.
struct hooked_cord {
  // The object header comes first, because the pointer to the whole structure is used as a
  // t_object.
  t_object ob;
  // The class is told where this field lies through c_obexoffset when it is made below.
  void *obex;
  t_qor_int value;
};
// The attribute the hook hands out. It has the same name and offset as the class's own but is
// another object, so comparing pointers tells which of the two was found.
t_object *s_hook_answer = nullptr;

// Only "value" is answered; null for other names says that the hook has no such attribute.
t_object *hooked_cord_attr_get(t_object *, t_symbol *name) {
  return name == gensym("value") ? s_hook_answer : nullptr;
}

// Looks an attribute up once while the class has it and then takes it away within the same write
// scope. An answer remembered from the first lookup would be wrong from then on, so the later ones
// have to come from the hook.
TEST_F(DocTest, CordAttributeGoneFromItsClassIsAskedOfTheClassHookEachTime) {
  // The class is made and registered once for the process, however many times the test body runs.
  static t_class *c = [] {
    t_class *k = class_new("doc_hookedcord", nullptr, nullptr, sizeof(hooked_cord), nullptr, 0);
    k->c_obexoffset = offsetof(hooked_cord, obex);
    class_addmethod(k, M(hooked_cord_attr_get), "attr_get", A_CANT, 0);
    class_addattr(k, attr_offset_new("value", gensym("long"), 0, nullptr, nullptr, offsetof(hooked_cord, value)));
    class_register(gensym("nobox"), k);
    return k;
  }();
  ASSERT_NE(class_cache_generation(c), 0u);  // the class has a cache to follow
  t_object *x = (t_object *)object_alloc(c);
  ASSERT_NE(x, nullptr);
  // Keeps hold of the class's own attribute, both to compare with and to put it back at the end.
  t_object *own = class_attr_get(c, gensym("value"));
  ASSERT_NE(own, nullptr);
  s_hook_answer = attr_offset_new("value", gensym("long"), 0, nullptr, nullptr, offsetof(hooked_cord, value));
  {
    // Both lookups must lie in one scope: the point is what happens to something found earlier in
    // the same write, and the closing brace ends the scope before the class is restored.
    jpatchline_write_scope scope;
    EXPECT_EQ(jpatchline_found_attr(x, gensym("value")), own);
    hashtab_chuckkey(c->c_attributes, gensym("value"));
    // The key was taken straight out of the table, so the class's cache is cleared as a separate
    // step to make the removal count.
    class_cache_clear(c);
    for (int i = 0; i < 3; i++) EXPECT_EQ(jpatchline_found_attr(x, gensym("value")), s_hook_answer) << i;
  }
  // The class gets its own attribute back before the hook's stand-alone one is freed, and the hook
  // answers null once s_hook_answer is cleared.
  class_addattr(c, own);
  object_free(s_hook_answer);
  s_hook_answer = nullptr;
  object_free(x);
}

// The table shows when each rectangle is written. "rect" is left out only for [10,10,300,200],
// which has both a position and a size; "openrect" is left out only when all four numbers are 0.
// The two middle rows, with just one half set, write both.
TEST_F(DocTest, RectOpenrectAndSavingDefault) {
  struct row {
    const char *openrect;
    bool rect, openrect_written;
  } rows[] = {{"[0,0,0,0]", true, false}, {"[10,10,0,0]", true, true}, {"[0,0,300,200]", true, true},
              {"[10,10,300,200]", false, true}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.openrect);
    t_jpatcher *p = patcher_from_json(document({}, {}, std::string("\"openrect\":") + r.openrect));
    ASSERT_NE(p, nullptr);
    t_dictionary *d = written(p);
    t_dictionary *pd = patcher_of(d);
    EXPECT_EQ(dictionary_hasentry(pd, gensym("rect")) != 0, r.rect);
    EXPECT_EQ(dictionary_hasentry(pd, gensym("openrect")) != 0, r.openrect_written);
    EXPECT_FALSE(dictionary_hasentry(pd, gensym("visible")));  // no views
    object_free(d);
    object_free(p);
  }
  t_jpatcher *p = patcher_from_json(document({box("doc_node", "a", 10)}, {}));
  // With this flag set the patcher is written without its contents, so even the box read from the
  // document gives no "boxes" entry.
  p->p_savingdefault = 1;
  t_dictionary *d = written(p);
  for (const char *key : {"boxes", "lines", "dependency_cache"}) EXPECT_FALSE(dictionary_hasentry(patcher_of(d), gensym(key)));
  EXPECT_EQ(jpatcher_appendtodictionary(p, nullptr), QOR_ERR_GENERIC);
  object_free(d);
  object_free(p);
}

// Follows a dependency from being added to being written, then runs the "dump" and "build"
// commands, and ends with a patcher that has no dependencies.
TEST_F(DocTest, DependencyEntriesAndCommands) {
  t_jpatcher *p = patcher_from_json(document({}, {}));
  EXPECT_EQ(jpatcher_adddependency(p, gensym("a.txt"), (t_qor_int)0x54455854), QOR_ERR_NONE);
  // An entry is known by its name alone: the same name is refused with the same type and also with
  // type 0 on the next line. That is why one entry is counted in the written array.
  EXPECT_EQ(jpatcher_adddependency(p, gensym("a.txt"), (t_qor_int)0x54455854), QOR_ERR_GENERIC);
  EXPECT_EQ(jpatcher_adddependency(p, gensym("a.txt"), 0), QOR_ERR_GENERIC);
  t_dictionary *d = written(p);
  t_qor_int n = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(dictionary_getatoms(patcher_of(d), gensym("dependencies"), &n, &av), QOR_ERR_NONE);
  EXPECT_EQ(n, 1);
  object_free(d);
  jpatcher_cleardependencies(p);
  // Called for its effect: what was posted earlier is taken out, so the comparison below sees only
  // the lines of "dump". With the list cleared that is the heading alone.
  console_capture::console_lines();
  t_atom a;
  atom_setsym(&a, gensym("dump"));
  object_method_typed(p, gensym("dependency"), 1, &a, nullptr);
  EXPECT_EQ(console_capture::console_texts(), (std::vector<std::string>{"patcher dependencies:"}));
  // "build" asks for its file under its own dialog key (the dialog is cancelled).
  static t_qor_uint key_seen = 0;
  dialog_setkey(0);
  qor_filedialog_handler previous = filedialog_sethandler(
      [](e_qor_filedialog_kind, short, const char *, char *, short *, t_qor_uint *, const t_qor_uint *,
         short) -> short {
        // The key is read while the dialog is being asked for, which is the moment the command
        // must have set it. The handler is a plain function pointer, so the lambda can capture
        // nothing and passes the value out through a static.
        key_seen = dialog_getkey();
        return 1;
      });
  atom_setsym(&a, gensym("build"));
  object_method_typed(p, gensym("dependency"), 1, &a, nullptr);
  // The handler is shared by the whole process and is put back before the result is checked.
  filedialog_sethandler(previous);
  EXPECT_EQ(key_seen, (t_qor_uint)0x63626C64);  // 'cbld'
  dialog_setkey(0);
  object_free(p);
  p = patcher_from_json(document({}, {}));
  d = written(p);
  // The two lists differ when empty: "dependencies" is left out altogether, while
  // "dependency_cache" is still written, with no elements.
  EXPECT_FALSE(dictionary_hasentry(patcher_of(d), gensym("dependencies")));
  ASSERT_EQ(dictionary_getatoms(patcher_of(d), gensym("dependency_cache"), &n, &av), QOR_ERR_NONE);
  EXPECT_EQ(n, 0);
  object_free(d);
  EXPECT_NE(jpatcher_saveto(p, nullptr, gensym("x.qorpat"), 0, 0), QOR_ERR_NONE);
  object_free(p);
}

TEST_F(DocTest, ReadDependencyTypesMatchTheWrittenText) {
  // The text a type is written as reads back as that type: "" is no type.
  struct row {
    const char *text;
    // The type packs four characters, the first in the highest byte: "TEXT" is 54 45 58 54. A
    // shorter text is filled up with spaces at the end, so "TXT" becomes 54 58 54 20.
    t_qor_int type;
  } rows[] = {{"TEXT", 0x54455854}, {"TXT", 0x54585420}, {"", 0}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    t_jpatcher *p = patcher_from_json(
        document({}, {}, std::string("\"dependencies\":[{\"name\":\"f\",\"type\":\"") + r.text + "\"}]"));
    ASSERT_NE(p, nullptr);
    t_symbol *name = nullptr;
    // The start value -1 is not in the table, so the 0 expected for "" must really have been
    // stored by the call.
    t_qor_int type = -1;
    EXPECT_EQ(jpatcher_getdependencyat(p, 0, &name, &type), QOR_ERR_NONE);
    EXPECT_EQ(type, r.type);
    object_free(p);
  }
}

TEST_F(DocTest, DependencyCommandsRefuseArgumentsOfTheWrongKind) {
  // A number where a name belongs adds no nameless entry; a name where an
  // index belongs removes nothing.
  struct row {
    const char *command;
    bool numeric;
  } rows[] = {{"add", true}, {"addfolder", true}, {"remove", true}, {"removeat", false}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.command);
    t_jpatcher *p = patcher_from_json(document({}, {}));
    ASSERT_NE(p, nullptr);
    // One entry is there beforehand, so the same two checks at the end catch both an entry wrongly
    // added and one wrongly removed.
    ASSERT_EQ(jpatcher_adddependency(p, gensym("kept.txt"), (t_qor_int)0x54455854), QOR_ERR_NONE);
    t_atom a[2];
    atom_setsym(&a[0], gensym(r.command));
    // The rows that expect a name get the number 0. "removeat" expects an index and gets the name
    // of the entry itself; if that were read as index 0, or looked up as a name, "kept.txt" would
    // be gone.
    if (r.numeric) atom_setlong(&a[1], 0);
    else atom_setsym(&a[1], gensym("kept.txt"));
    object_method_typed(p, gensym("dependency"), 2, a, nullptr);
    EXPECT_EQ(jpatcher_getnumdependencies(p), 1);
    t_symbol *name = nullptr;
    jpatcher_getdependencyat(p, 0, &name, nullptr);
    EXPECT_EQ(name, gensym("kept.txt"));
    object_free(p);
  }
}

// The arguments of "replace" are a dictionary with the new box, a keep flag and the id of the box
// to replace. The new box takes over the id, the position, the cord and the place in the stacking
// order. The keep flag decides over the name, the hint and the hidden state.
TEST_F(DocTest, ReplaceKeepsIdPlaceAndStacking) {
  struct row {
    const char *target;
    t_qor_int keep;
    bool with_rect;
  } rows[] = {{"a", 0, false}, {"b", 0, true}, {"a", 1, true}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.target);
    t_jpatcher *p = patcher_from_json(document(
        {box("doc_node", "a", 10, "\"varname\":\"named\",\"hint\":\"tip\",\"hidden\":1,\"test_outlets\":1"),
         box("doc_node", "b", 200), box("doc_node", "c", 300)},
        {line("a", 0, "b", 0)}));
    ASSERT_NE(p, nullptr);
    // Read at the head one by one, the list is c, b, a: "a" is the last box
    // (the new one comes to the front), "b" is followed by "a".
    const t_qor_int place = !strcmp(r.target, "a") ? 2 : 1;
    // Makes sure of the starting place, since the check after the replacement would prove nothing
    // if the box had not been there before.
    ASSERT_EQ(box_by_id(p, r.target), jpatcher_getnthobject(p, place));
    // The entry has an outlet because in the rows for "a" the cord leaves from the replaced box
    // and needs it to come back.
    const std::string entry = std::string("{\"qorclass\":\"doc_node\"") +
                              (r.with_rect ? ",\"patching_rect\":[0,0,70,30]" : "") + ",\"test_outlets\":1}";
    t_dictionary *rd = from_json("{\"boxes\":[{\"box\":" + entry + "}]}");
    t_atom args[3];
    atom_setobj(&args[0], rd);
    atom_setlong(&args[1], r.keep);
    atom_setsym(&args[2], gensym(r.target));
    EXPECT_EQ(jpatcher_replace(p, gensym("replace"), 3, args), QOR_ERR_NONE);
    t_object *made = box_by_id(p, r.target);
    ASSERT_NE(made, nullptr);
    t_rect rect;
    jbox_getrect((t_jbox *)made, gensym("patching_rect"), &rect);
    // The position is that of the old box even when the entry has a rectangle of its own: the
    // entry says x 0, yet "a" stays at 10 and "b" at 200. Only the size is taken from the entry,
    // here a width of 70.
    EXPECT_DOUBLE_EQ(rect.x, !strcmp(r.target, "a") ? 10 : 200);
    if (r.with_rect) EXPECT_DOUBLE_EQ(rect.width, 70);
    EXPECT_EQ(cords(p), 1);  // the cord came back to the new box
    EXPECT_EQ(jpatcher_getcount(p), 3);
    EXPECT_EQ(jpatcher_getnthobject(p, place), made);  // same place in the stacking order
    if (!strcmp(r.target, "a")) {
      const t_jbox *b = (t_jbox *)made;
      // Only "a" was given these three properties in the document. With keep 0 the new box starts
      // without them, with keep 1 it has them all.
      EXPECT_EQ(b->b_varname == gensym("named"), r.keep != 0);
      EXPECT_EQ(b->b_hint && !strcmp(b->b_hint, "tip"), r.keep != 0);
      EXPECT_EQ(b->b_hidden, r.keep != 0 ? 1 : 0);
    }
    // The replacement dictionary is still the test's own after the call, and so is freed here.
    object_free(rd);
    object_free(p);
  }
  t_atom one;
  atom_setlong(&one, 0);
  EXPECT_EQ(jpatcher_replace(nullptr, gensym("replace"), 1, &one), QOR_ERR_GENERIC);
}

TEST_F(DocTest, ReplaceRefusesAReplacementOfTheWrongShape) {
  // The first element of "boxes" must be a dictionary with a "box" dictionary.
  for (const char *boxes : {"[[1,2]]", "[5]", "[{\"box\":5}]", "[{\"box\":[1,2]}]", "[]"}) {
    SCOPED_TRACE(boxes);
    t_jpatcher *p = patcher_from_json(document({box("doc_node", "a", 10)}, {}));
    ASSERT_NE(p, nullptr);
    // The pointer is kept to show that the box is the same object afterwards and not a new one
    // under the same id.
    t_object *before = box_by_id(p, "a");
    t_dictionary *rd = from_json(std::string("{\"boxes\":") + boxes + "}");
    ASSERT_NE(rd, nullptr);
    t_atom args[2];
    atom_setobj(&args[0], rd);
    // The id may directly follow the dictionary; the keep flag between them, used in the test
    // above, can be left out.
    atom_setsym(&args[1], gensym("a"));
    EXPECT_NE(jpatcher_replace(p, gensym("replace"), 2, args), QOR_ERR_NONE);
    EXPECT_EQ(box_by_id(p, "a"), before);
    object_free(rd);
    object_free(p);
  }
}

// In presentation, too, the place comes from the old box and the size from the entry. Without a
// "presentation_rect" the size of "patching_rect" is used, giving width 70; with one, its own size
// wins, giving 90. Its position [1,2] is ignored in favour of 300, 310.
TEST_F(DocTest, ReplaceInPresentationTakesTheNewSize) {
  struct row {
    const char *entry;  // replacement keys after the class
    double width;       // presentation width of the new box
  } rows[] = {{",\"patching_rect\":[0,0,70,30]", 70}, {",\"patching_rect\":[0,0,70,30],\"presentation_rect\":[1,2,90,40]", 90}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.entry);
    t_jpatcher *p = patcher_from_json(document(
        {box("doc_node", "a", 10, "\"presentation\":1,\"presentation_rect\":[300,310,20,20]"), box("doc_node", "b", 200)},
        {}));
    ASSERT_NE(p, nullptr);
    t_dictionary *rd = from_json(std::string("{\"boxes\":[{\"box\":{\"qorclass\":\"doc_node\"") + r.entry + "}}]}");
    t_atom args[2];
    atom_setobj(&args[0], rd);
    atom_setsym(&args[1], gensym("a"));
    EXPECT_EQ(jpatcher_replace(p, gensym("replace"), 2, args), QOR_ERR_NONE);
    auto *made = (t_jbox *)box_by_id(p, "a");
    ASSERT_NE(made, nullptr);
    // The entry says nothing of presentation and no keep flag was passed, so the new box has this
    // setting from the old one.
    EXPECT_EQ(made->b_presentation, 1);
    t_rect q;
    jbox_getrect(made, gensym("presentation_rect"), &q);
    EXPECT_DOUBLE_EQ(q.x, 300);
    EXPECT_DOUBLE_EQ(q.y, 310);
    EXPECT_DOUBLE_EQ(q.width, r.width);
    object_free(rd);
    object_free(p);
  }
}

TEST_F(DocTest, SelectionWritersAndDescriptions) {
  t_jpatcher *p = patcher_from_json(document(
      {box("doc_node", "a", 10, "\"test_outlets\":1"), box("doc_node", "b", 50, "\"test_outlets\":1"),
       box("doc_node", "c", 90), box("doc_sub", "s", 130, "\"embedded\":{\"boxes\":[],\"lines\":[]}")},
      {line("a", 0, "b", 0), line("b", 0, "c", 0)}));
  ASSERT_NE(p, nullptr);
  // Only the given boxes, in document order.
  t_atom chosen[2];
  // The boxes are handed over as "c", then "a", the reverse of the document, so the order "a", "c"
  // found below cannot be the order of the arguments.
  atom_setobj(&chosen[0], box_by_id(p, "c"));
  atom_setobj(&chosen[1], box_by_id(p, "a"));
  t_dictionary *d = dictionary_new();
  EXPECT_EQ(jpatcher_appendboxestodictionary(p, d, 2, chosen), QOR_ERR_NONE);
  t_qor_int n = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(dictionary_getatoms(d, gensym("boxes"), &n, &av), QOR_ERR_NONE);
  std::vector<std::string> ids;
  for (t_qor_int i = 0; i < n; i++) {
    t_object *e = nullptr;
    dictionary_getdictionary((t_dictionary *)atom_getobj(&av[i]), gensym("box"), &e);
    t_symbol *id = nullptr;
    dictionary_getsym((t_dictionary *)e, gensym("id"), &id);
    ids.push_back(id ? id->s_name : "?");
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c"}));
  object_free(d);
  // One wrapper per moniker, {"patchline": entry}.
  t_object *cord = (t_object *)jpatcher_getfirstline(p);
  ASSERT_NE(cord, nullptr);
  t_atom m;
  // The call takes monikers and not the cords themselves. The test owns this moniker and frees it
  // once the dictionaries are made.
  atom_setobj(&m, jpatcher_monikerforobject(&p->p_ob, cord));
  t_atom *out = nullptr;
  ASSERT_EQ(jpatcher_linestodictionaries(p, 1, &m, &out), QOR_ERR_NONE);
  t_object *entry = nullptr;
  EXPECT_EQ(dictionary_getdictionary((t_dictionary *)atom_getobj(&out[0]), gensym("patchline"), &entry), QOR_ERR_NONE);
  EXPECT_TRUE(entry && dictionary_hasentry((t_dictionary *)entry, gensym("source")));
  // The wrapper is freed first, as its pointer is read from the array that the next line frees.
  // Both belong to the caller; the entry inside goes with its wrapper.
  object_free((t_object *)atom_getobj(&out[0]));
  sysmem_freeptr(out);
  object_free((t_object *)atom_getobj(&m));
  EXPECT_EQ(jpatcher_linestodictionaries(p, 1, &m, nullptr), QOR_ERR_GENERIC);
  // Descriptions: none at the top, "class file" inside a box of another class.
  char text[64];
  jpatcher_getdescription(p, text, sizeof text);
  EXPECT_STREQ(text, "");
  auto *inner = (t_jpatcher *)((sub *)box_by_id(p, "s"))->patcher;
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(inner->p_box, nullptr);  // the test box does not imbed its patcher
  // Sets the link from the inner patcher to its box, from which the description takes the class
  // name "doc_sub".
  jpatcher_imbed(inner, box_by_id(p, "s"));
  inner->p_filename = gensym("inner.qorpat");
  jpatcher_getdescription(inner, text, sizeof text);
  EXPECT_STREQ(text, "doc_sub inner.qorpat");
  // The size counts the closing zero: 5 leaves room for four characters, so "doc_sub inner.qorpat"
  // is cut to "doc_".
  jpatcher_getdescription(inner, text, 5);
  EXPECT_STREQ(text, "doc_");
  // Save: available at the top; inside a box only with a save file path.
  EXPECT_EQ(jpatcher_save_disabled(p), 0);
  p->p_noedit = 1;
  EXPECT_EQ(jpatcher_save_disabled(p), 1);
  p->p_noedit = 0;
  // Inside a box without a save file path of its own or above it: no Save.
  inner->p_filename = nullptr;
  EXPECT_EQ(jpatcher_save_disabled(inner), 1);
  // The test made this link itself, so it takes it away before the outer patcher, and the box with
  // it, is freed.
  inner->p_box = nullptr;
  object_free(p);
}

TEST_F(DocTest, ImbedTwiceIsRefused) {
  t_jpatcher *outer = patcher_from_json(document({box("doc_node", "holder", 10)}, {}));
  t_jpatcher *inner = patcher_from_json(document({}, {}));
  t_object *holder = box_by_id(outer, "holder");
  jpatcher_imbed(inner, holder);
  EXPECT_EQ(inner->p_box, holder);
  console_capture::console_lines();
  // Even null is refused once a box is set, so a patcher cannot be taken out of its box by this
  // call; it posts a line and leaves p_box as it was.
  jpatcher_imbed(inner, nullptr);
  EXPECT_EQ(inner->p_box, holder);
  EXPECT_EQ(console_capture::console_texts(), (std::vector<std::string>{"patcher: already in a box"}));
  // The link is cut by hand, since the inner patcher is freed while its holder still exists in the
  // outer one.
  inner->p_box = nullptr;
  object_free(inner);
  object_free(outer);
}

TEST(DictionaryFileTest, WriteIntoMissingFolderPostsItsError) {
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, gensym("k"), 1);
  console_capture::console_lines();
  const t_qor_err err = dictionary_write(d, "/nonexistent-folder-qor/x.json", 0);
  EXPECT_NE(err, QOR_ERR_NONE);
  const auto lines = console_capture::console_texts();
  // An ASSERT, because the next checks read the first line and must not run on an empty list. They
  // look for the text on both sides of the error number and leave the number itself open.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("error "), std::string::npos);
  EXPECT_NE(lines[0].find(" writing /nonexistent-folder-qor/x.json"), std::string::npos);
  object_free(d);
}

TEST(ConversionsTest, ColoursAndPalettes) {
  t_atom a[2];
  atom_setfloat(&a[0], 0.5);
  atom_setfloat(&a[1], 0.25);
  t_jrgba c;
  // Missing components get defaults: two atoms set red and green, blue becomes 0 and alpha 1.
  atomstojrgba(2, a, &c);
  EXPECT_DOUBLE_EQ(c.red, 0.5);
  EXPECT_DOUBLE_EQ(c.green, 0.25);
  EXPECT_DOUBLE_EQ(c.blue, 0);
  EXPECT_DOUBLE_EQ(c.alpha, 1);
  t_atom in[3];
  atom_setlong(&in[0], 255);
  atom_setlong(&in[1], 128);
  atom_setlong(&in[2], 300);
  t_legacy_rgb rgb = {};
  // With the last argument 0 the atoms count from 0 to 255 and are widened by 257: 128 becomes
  // 32896 and 255 becomes 65535. The 300 stops at 255 first and so gives 65535 too. rgbtoatoms
  // below goes the other way, 32896 back to 128.
  atomstorgb(3, in, &rgb, 0);
  EXPECT_EQ(rgb.red, 65535);
  EXPECT_EQ(rgb.green, 32896);
  EXPECT_EQ(rgb.blue, 65535);
  t_legacy_rgb src = {65535, 32896, 0};
  t_atom out[4];
  rgbtoatoms(&src, out, 0);
  EXPECT_EQ(atom_getlong(&out[0]), 255);
  EXPECT_EQ(atom_getlong(&out[1]), 128);
  EXPECT_EQ(atom_getlong(&out[2]), 0);
  // Valid indices run from 1 to 16; the neighbours 0 and 17 are not refused but give white.
  for (t_qor_int index : {0, 17}) {
    set_jrgba_from_boxcolor_index(index, &c);
    EXPECT_DOUBLE_EQ(c.red, 1);
    EXPECT_DOUBLE_EQ(c.green, 1);
    EXPECT_DOUBLE_EQ(c.blue, 1);
  }
  // The index answered is the one the setter takes.
  for (t_qor_int index = 1; index <= 16; index++) {
    SCOPED_TRACE(index);
    // Going there and back for each index also shows that no two of the sixteen colours are taken
    // for each other.
    set_jrgba_from_boxcolor_index(index, &c);
    EXPECT_EQ(get_boxcolor_index_from_jrgba(&c), index);
  }
  t_legacy_rgb entry1 = {0xCCCC, 0x9C28, 0x6147}, off = {0xCCCC, 0x9C28, 0x6148};
  // This lookup wants an exact match: a blue of 0x6148 in place of 0x6147 already gives -1. Its
  // numbering is not the one used above, where white is answered as index 1.
  EXPECT_EQ(boxcolor_rgb2index(&entry1), 1);
  EXPECT_EQ(boxcolor_rgb2index(&off), -1);
  t_dictionary *d = from_json("{\"c\":[0.1,0.2,0.3]}");
  t_jrgba def = {0, 0, 0, 0.5};
  // The default stands in for a missing key only, not for a missing component: three numbers give
  // alpha 1 and not the 0.5 of the default. For the missing key "none" an error is returned, yet
  // the colour is still filled in from the default.
  EXPECT_EQ(dictionary_getdefjrgba(d, gensym("c"), &c, &def), QOR_ERR_NONE);
  EXPECT_DOUBLE_EQ(c.alpha, 1);
  EXPECT_NE(dictionary_getdefjrgba(d, gensym("none"), &c, &def), QOR_ERR_NONE);
  EXPECT_DOUBLE_EQ(c.alpha, 0.5);
  t_rect r = {1, 2, 3, 4};
  // A rectangle needs four numbers. On the error the target is left alone, so x still holds the 1
  // it started with.
  EXPECT_EQ(dictionary_gettrect(d, gensym("c"), &r), QOR_ERR_GENERIC);  // three atoms
  EXPECT_DOUBLE_EQ(r.x, 1);
  object_free(d);
}

TEST(ConversionsTest, ComponentsOutsideTheUnitRangeAreClamped) {
  // Floats from a file may lie outside 0 to 1: they stop at the ends of the
  // 16-bit range instead of wrapping.
  t_atom in[3];
  atom_setfloat(&in[0], 2.0);
  atom_setfloat(&in[1], -0.5);
  atom_setfloat(&in[2], 1.0);
  t_legacy_rgb rgb = {};
  // The last argument 1 reads the atoms as fractions. Unclamped, 2.0 would scale to 131070, which
  // 16 bits would keep as 65534, and -0.5 would wrap as well; clamped they give 65535 and 0.
  atomstorgb(3, in, &rgb, 1);
  EXPECT_EQ(rgb.red, 65535);
  EXPECT_EQ(rgb.green, 0);
  EXPECT_EQ(rgb.blue, 65535);
  const t_jrgba bright = {3.0, 3.0, 3.0, 1.0};  // clamps to white, index 1
  EXPECT_EQ(get_boxcolor_index_from_jrgba(&bright), 1);
}

// Pastes the same two boxes three times into one patcher. Each row sets the cascade and says where
// "a", at 10, 10 in the clip, must land: 10 + 15 = 25, 10 + 30 = 40, and 10 again when the offset
// is disabled, although the cascade is then 45.
TEST_F(DocTest, ControllerPastesAtTheCascadeOffset) {
  t_jpatcher *p = patcher_from_json(document({}, {}));
  ASSERT_NE(p, nullptr);
  auto *controller = (t_jpatchercontroller *)p->p_controller;
  t_dictionary *clip = from_json(document(
      {box("doc_node", "a", 10, "\"presentation_rect\":[5,6,40,20]"), box("doc_node", "b", 100)}, {}));
  struct row {
    double cascade;
    t_qor_int offsetdisabled;
    double x, y;  // where box "a" lands
  } rows[] = {{15, 0, 25, 25}, {30, 0, 40, 40}, {45, 1, 10, 10}};
  t_qor_int made = 0;
  for (const row &r : rows) {
    SCOPED_TRACE(r.x);
    // Set afresh in each round, so the outcome depends on the row alone and not on what the paste
    // before it did.
    controller->c_cascade = {r.cascade, r.cascade};
    jpatchercontroller_disableoffset(controller, r.offsetdisabled);
    EXPECT_EQ(jpatchercontroller_pastefromdictionary(controller, clip, 0), QOR_ERR_NONE);
    // The boxes of earlier rounds stay, so the count grows by two each time and the new pair is
    // found at places 0 and 1.
    made += 2;
    ASSERT_EQ(jpatcher_getcount(p), made);
    // Each box read is linked at the head: the pasted "b", then "a", lead.
    t_object *b = jpatcher_getnthobject(p, 0);
    t_object *a = jpatcher_getnthobject(p, 1);
    t_rect ra, rb, qa, qb;
    jbox_getrect((t_jbox *)a, gensym("patching_rect"), &ra);
    jbox_getrect((t_jbox *)b, gensym("patching_rect"), &rb);
    jbox_getrect((t_jbox *)a, gensym("presentation_rect"), &qa);
    jbox_getrect((t_jbox *)b, gensym("presentation_rect"), &qb);
    EXPECT_DOUBLE_EQ(ra.x, r.x);
    EXPECT_DOUBLE_EQ(ra.y, r.y);
    // "b" lies at x 100 in the clip, 90 to the right of "a", and the paste has to keep that
    // distance.
    EXPECT_DOUBLE_EQ(rb.x, r.x + 90);
    // In the clip this rectangle starts at 5, 6, which is 5 and 4 less than the box's 10, 10.
    // Moved by the same offset it keeps those differences: with 15 it lands at 20, 21 beside 25,
    // 25.
    EXPECT_DOUBLE_EQ(qa.x, r.x - 5);  // a sized presentation rectangle moves along
    EXPECT_DOUBLE_EQ(qa.y, r.y - 4);
    EXPECT_DOUBLE_EQ(qb.x, 0);  // one without a size stays
    EXPECT_DOUBLE_EQ(qb.width, 0);
    // The offset is kept in the patcher during the paste and must be zero again afterwards, or
    // boxes read later would be shifted as well.
    EXPECT_EQ(p->p_pasteoffset.x, 0);
    EXPECT_EQ(p->p_pasteoffset.y, 0);
  }
  // Every pasted box has an id of its own.
  std::set<t_symbol *> ids;
  // The ids "a" and "b" arrive three times, so the set reaches the full count only if a repeated
  // id is replaced by a new one.
  for (t_qor_int i = 0; i < made; i++) ids.insert(((t_jbox *)jpatcher_getnthobject(p, i))->b_id);
  EXPECT_EQ((t_qor_int)ids.size(), made);
  object_free(clip);
  object_free(p);
}

namespace {

// The keys of each selected entry in order, "k=v" for long and symbol values.
std::vector<std::string> selected_entries(t_qor_int count, t_atom *atoms) {
  std::vector<std::string> out;
  for (t_qor_int i = 0; i < count; i++) {
    auto *d = (t_dictionary *)atom_getobj(&atoms[i]);
    t_qor_int n = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    std::string e;
    for (t_qor_int k = 0; k < n; k++) {
      t_atom a;
      dictionary_getatom(d, keys[k], &a);
      e += (k ? " " : "") + std::string(keys[k]->s_name) + "=" +
           (a.a_type == A_INT ? std::to_string((long)a.a_w.w_long) : std::string(atom_getsym(&a)->s_name));
    }
    // The keys are freed after the loop, which still reads their names and looks up values by
    // them.
    if (keys) dictionary_freekeys(d, n, keys);
    out.push_back(e);
    object_free(d);
  }
  return out;
}

}  // namespace

// A box is turned down only when it has "instance_attributes" and the required key is in neither
// place. Box "b" has none of these and is selected without the name; "d" has some, but no name
// among them, and is dropped. Optional keys are added where found, from either place.
TEST(DictionaryFileTest, QuerySelectsBoxEntriesByRequiredKeys) {
  t_dictionary *d = from_json(
      "{\"patcher\":{\"boxes\":["
      "{\"box\":{\"qorclass\":\"a\",\"name\":\"one\",\"size\":1}},"
      "{\"box\":{\"qorclass\":\"b\",\"size\":2}},"  // no "name", no instance attributes: selected
      "{\"box\":{\"qorclass\":\"c\",\"instance_attributes\":{\"name\":\"three\",\"tag\":3}}},"
      "{\"box\":{\"qorclass\":\"d\",\"instance_attributes\":{\"tag\":4}}},"  // rejected
      "7,"                                                                 // not a dictionary
      "{\"box\":{\"qorclass\":\"e\",\"name\":\"five\"}}]}}");
  ASSERT_NE(d, nullptr);
  // The key lists carry no count; the null at the end closes them.
  t_symbol *required[] = {gensym("name"), nullptr};
  t_symbol *optional[] = {gensym("size"), gensym("tag"), nullptr};
  struct row {
    t_symbol **optional;
    std::vector<std::string> want;
  } rows[] = {{optional, {"name=one size=1", "size=2", "name=three tag=3", "name=five"}},
              {nullptr, {"name=one", "", "name=three", "name=five"}}};
  for (const row &r : rows) {
    t_qor_int count = -1;
    t_atom *atoms = nullptr;
    // Without optional keys only the required ones are copied, so box "b" becomes an entry with
    // nothing in it and still counts as selected.
    ASSERT_EQ(jpatcher_dictionary_query(d, gensym("q"), required, r.optional, &count, &atoms), QOR_ERR_NONE);
    EXPECT_EQ(selected_entries(count, atoms), r.want);
    if (atoms) sysmem_freeptr(atoms);
  }
  // Nothing selected: count 0. No "patcher" or no "boxes": -1.
  t_symbol *missing[] = {gensym("nosuchkey"), nullptr};
  // The "instance_attributes" entry is empty but present, which is enough for the missing key to
  // turn the box down. No selection is a success with count 0, not an error.
  t_dictionary *one = from_json("{\"patcher\":{\"boxes\":[{\"box\":{\"instance_attributes\":{}}}]}}");
  t_qor_int count = -1;
  t_atom *atoms = nullptr;
  EXPECT_EQ(jpatcher_dictionary_query(one, gensym("q"), missing, nullptr, &count, &atoms), QOR_ERR_NONE);
  EXPECT_EQ(count, 0);
  for (const char *text : {"{\"boxes\":[]}", "{\"patcher\":{\"lines\":[]}}"}) {
    t_dictionary *bad = from_json(text);
    // Set to -1 again for each text, which shows that the count is brought to 0 even when the
    // query returns an error.
    count = -1;
    EXPECT_EQ(jpatcher_dictionary_query(bad, gensym("q"), required, nullptr, &count, &atoms), QOR_ERR_GENERIC);
    EXPECT_EQ(count, 0);
    object_free(bad);
  }
  object_free(one);
  object_free(d);
}

// Writes a small file, then makes a second write to the same path fail through the process's
// file-size limit. The old text must still be there byte for byte and the folder must hold nothing
// else.
TEST(DictionaryFileTest, AFailedWriteLeavesTheOldFileWhole) {
  const std::string folder = make_temp_folder("qor-dictwrite-");
  ASSERT_FALSE(folder.empty());
  const std::string file = folder + "/kept.json";
  t_dictionary *small = dictionary_new();
  dictionary_appendsym(small, gensym("old"), gensym("value"));
  ASSERT_EQ(dictionary_write(small, file.c_str(), 0), QOR_ERR_NONE);
  std::ifstream in(file);
  const std::string before((std::istreambuf_iterator<char>(in)), {});
  ASSERT_NE(before.find("\"old\""), std::string::npos);
  // A text too large for the file-size limit fails part-way through.
  t_dictionary *large = dictionary_new();
  // 64 KiB against a limit of 4096 bytes: the write can begin but cannot be finished.
  const std::string filler(64 * 1024, 'x');
  dictionary_appendsym(large, gensym("new"), gensym(filler.c_str()));
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process when the limit is passed. Ignored, it lets the write
  // return an error that dictionary_write can report.
  void (*oldhandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Only the soft limit is lowered; the hard one stays as it was, which allows the process to
  // raise the limit again afterwards.
  limited.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  console_capture::console_lines();
  const t_qor_err err = dictionary_write(large, file.c_str(), 0);
  // Restored before the checks, so that the limit does not touch anything the test program writes
  // itself.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldhandler);
  EXPECT_NE(err, QOR_ERR_NONE);
  EXPECT_TRUE(has_line(console_capture::console_texts(), " writing " + file));
  std::ifstream again(file);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
  // No temporary file is left beside it.
  size_t entries = 0;
  for (const auto &e : std::filesystem::directory_iterator(folder)) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1u);
  object_free(large);
  object_free(small);
  remove_folder(folder);
}

namespace {

// Makes doc_core, the object every doc_node holds, look loaded from the
// bundle "docext" in folder, for as long as it lives.
struct external_core {
  // The class is shared by all doc_node boxes, so its file name and folder are saved first, then
  // overwritten; the destructor puts them back even when an ASSERT leaves the block early.
  explicit external_core(short folder) : c(class_findbyname(gensym("nobox"), gensym("doc_core"))) {
    saved_name = c->c_filename;
    saved_path = class_getpath(c);
    c->c_filename = gensym("docext");
    class_setpath(c, folder);
  }
  ~external_core() {
    c->c_filename = saved_name;
    class_setpath(c, saved_path);
  }
  t_class *c;
  t_symbol *saved_name;
  short saved_path;
};

// Gives the folder number that the class and patcher fields hold in place of a path. The file name
// part is not needed and is dropped; the number stays 0 if the call stores none.
short folder_id(const std::string &folder) {
  short id = 0;
  char file[QOR_FILENAME_CHARS];
  path_frompathname(folder.c_str(), &id, file, sizeof file);
  return id;
}

// The text window that "listfiles" makes: its constructor is wrapped to keep it.
t_object *s_lastjed = nullptr;
method s_jednew = nullptr;
// Passes its arguments on to the real constructor and remembers the window it returns. s_jednew
// must be set before this function is put into the class, as it is called without a check.
void *keep_jed(t_symbol *s, long argc, t_atom *argv) {
  s_lastjed = (t_object *)dispatch_call<void *, t_symbol *, long, t_atom *>(s_jednew, s, argc, argv);
  return s_lastjed;
}

}  // namespace

TEST_F(DocTest, TwoBoxesOfOneExternalClassGiveOneCacheEntry) {
  const std::string folder = make_temp_folder("qor-ext-");
  t_jpatcher *p = patcher_from_json(document({box("doc_node", "a", 10), box("doc_node", "b", 60)}, {}));
  ASSERT_NE(p, nullptr);
  {
    // The write has to happen inside this block, while the class still claims to come from the
    // bundle.
    external_core ext(folder_id(folder));
    t_dictionary *d = written(p);
    t_qor_int n = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(patcher_of(d), gensym("dependency_cache"), &n, &av), QOR_ERR_NONE);
    // Both boxes hold an object of the same class, so the second one must find the file already
    // listed.
    ASSERT_EQ(n, 1);
    auto *e = (t_dictionary *)atom_getobj(&av[0]);
    t_symbol *name = nullptr, *type = nullptr;
    dictionary_getsym(e, gensym("name"), &name);
    dictionary_getsym(e, gensym("type"), &type);
    EXPECT_EQ(name, gensym("docext.qvo"));
    EXPECT_EQ(type, gensym("iLaX"));
    EXPECT_FALSE(dictionary_hasentry(e, gensym("implicit")));
    EXPECT_FALSE(dictionary_hasentry(e, gensym("bootpath")));
    object_free(d);
  }
  object_free(p);
  remove_folder(folder);
}

// Gives two subpatchers file names, makes the doc_node objects look external, and compares the
// whole text of the window that "listfiles" opens. The two external boxes share one line, and the
// abstractions come first, sorted by name.
TEST_F(DocTest, ListfilesPutsAbstractionsInNameOrderBeforeExternals) {
  const std::string folder = make_temp_folder("qor-list-");
  const short id = folder_id(folder);
  const std::string empty = "\"embedded\":{\"boxes\":[],\"lines\":[]}";
  t_jpatcher *p = patcher_from_json(document(
      {box("doc_sub", "s1", 10, empty), box("doc_node", "n1", 60), box("doc_sub", "s2", 110, empty),
       box("doc_node", "n2", 160)},
      {}));
  ASSERT_NE(p, nullptr);
  p->p_name = gensym("main.qorpat");
  // "beta" goes to the first box and "alpha" to the second, so the order expected below can come
  // neither from the order of the boxes nor by chance.
  const char *files[] = {"beta.qorpat", "alpha.qorpat"};
  int k = 0;
  for (const char *boxid : {"s1", "s2"}) {
    auto *inner = (t_jpatcher *)((sub *)box_by_id(p, boxid))->patcher;
    ASSERT_NE(inner, nullptr);
    inner->p_filename = inner->p_name = gensym(files[k++]);
    inner->p_path = id;
  }
  // Makes sure the window class is registered, since the next line looks it up by name and then
  // reads from it.
  jed_initclass();
  t_class *jed = class_findbyname(gensym("nobox"), gensym("jed"));
  s_jednew = jed->c_newmess->m_fun;
  jed->c_newmess->m_fun = QOR_METHOD(keep_jed);
  s_lastjed = nullptr;
  {
    external_core ext(id);
    object_method(p, gensym("listfiles"));
  }
  // The real constructor goes back before the ASSERT that follows, which could leave the test with
  // the class still changed.
  jed->c_newmess->m_fun = s_jednew;
  ASSERT_NE(s_lastjed, nullptr);
  char where[QOR_PATH_CHARS] = "";
  path_topathname(id, "", where);
  // The longest name is 12 characters: the right column starts at 12 + 19.
  const std::string want = std::string("Externals and subpatcher files for main.qorpat:\n") +
                           "Abstraction    alpha.qorpat    alpha.qorpat\n" +
                           "Abstraction    beta.qorpat     beta.qorpat\n" +
                           "Qor Object     docext.qvo      " + where + "\n";
  // The first column is 15 characters wide: "Abstraction" and 4 spaces, or "Qor Object" and 5. The
  // names then fill 12 + 4 = 16, so "beta.qorpat", with 11 characters, gets 5 spaces and the right
  // column begins after 31. For an abstraction that column repeats the file name, for an external
  // it shows the folder.
  EXPECT_EQ(std::string(jed_gettext(s_lastjed)), want);
  EXPECT_EQ(object_attr_getsym(s_lastjed, gensym("title")), gensym("File List (main.qorpat)"));
  // Filling the window with the list must not count as an edit.
  EXPECT_EQ(object_attr_getlong(s_lastjed, gensym("dirty")), 0);
  object_free(s_lastjed);
  for (const char *boxid : {"s1", "s2"}) ((t_jpatcher *)((sub *)box_by_id(p, boxid))->patcher)->p_path = 0;
  object_free(p);
  remove_folder(folder);
}
