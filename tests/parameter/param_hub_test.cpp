// The parameter hub: filing under unique names, the "parameters" key, the
// listing, gathering, index queries and the values of a patcher tree.
#include <gtest/gtest.h>

#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "param_fixture.h"
#include "param_loaded.h"
#include "parameter/param_hub.h"
#include "parameter/param_tester.h"
#include "parameter/param_valueof.h"
#include "core/runtime/sysmem.h"
#include <unistd.h>
#include "parameter/parameter.h"
#include "parameter/parameter_interface.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_read.h"
#include "../patcher/patcher_read_fixture.h"

using param_loaded::Loaded;
using param_loaded::tester;

namespace {

// Shared by several boxes on purpose, so that they compete for one name.
const char *k_dial = "\"parameter_longname\":\"dial\"";

// Three boxes ask for "dial" and get "dial", "dial[1]" and "dial[2]". The fourth has no longname
// and takes its varname, the fifth has its own longname replaced by the saved entry, and the sixth
// is not enabled and so gets no record.
TEST(ParamHub, TestersFileUnderUniqueNamesAndPrintTheirOrder) {
  Loaded l({tester("obj-1", k_dial), tester("obj-2", k_dial), tester("obj-3", k_dial),
            tester("obj-4", "", 1, "\"varname\":\"gain\""),
            tester("obj-5", "\"parameter_longname\":\"asked\""), tester("obj-6", k_dial, 0)},
           "\"parameters\":{\"obj-5\":[\"renamed\",\"ren\",3]}");
  ASSERT_NE(l.p, nullptr);
  ASSERT_NE(l.hub(), nullptr);
  EXPECT_STREQ(l.record("obj-4")->longname->s_name, "gain");
  EXPECT_STREQ(l.record("obj-5")->shortname->s_name, "ren");
  // The result is dropped: the call takes away what loading printed, so that the count below
  // covers the print alone.
  console_capture::console_lines();
  // Before a gather only the record list exists, in filing order.
  object_method(l.object("obj-1"), gensym("print"));
  std::vector<std::string> before = console_capture::console_texts();
  // One heading and five records. The number in front is the position in the list, the one in
  // brackets is the parameter's order: "renamed" has 3 from the third element of its saved entry.
  ASSERT_EQ(before.size(), 6u);
  EXPECT_EQ(before[0], "==================Qor List");
  EXPECT_EQ(before[5], "4: renamed (3) ");
  object_method(l.object("obj-1"), gensym("gather"));
  object_method(l.object("obj-1"), gensym("print"));
  // After the gather the print adds a second listing, the index table. Both run in the same
  // sequence here, so order 3 on the last record does not move it.
  EXPECT_EQ(console_capture::console_texts(),
            (std::vector<std::string>{"==================Qor List", "0: dial (0) ", "1: dial[1] (0) ",
                                      "2: dial[2] (0) ", "3: gain (0) ", "4: renamed (3) ",
                                      "==================VuK Table", "0: dial (0) ", "1: dial[1] (0) ",
                                      "2: dial[2] (0) ", "3: gain (0) ", "4: renamed (3) "}));
  EXPECT_EQ(l.record("obj-6"), nullptr);
}
}  // namespace

namespace {

// One parameter for each way a value is kept: "f" is visible and gets an index, "i" is invisible
// and travels in the blob, and "file" holds a file reference. The tests below rely on "f" being
// the sole indexed one.
std::vector<std::string> three_kinds() {
  return {tester("obj-1", "\"parameter_longname\":\"f\",\"parameter_mmax\":1.0"),
          tester("obj-2", "\"parameter_longname\":\"i\",\"parameter_type\":1,\"parameter_invisible\":1,"
                          "\"parameter_mmin\":-10,\"parameter_mmax\":10"),
          tester("obj-3", "\"parameter_longname\":\"file\",\"parameter_type\":4")};
}

// An empty tester gives -999, which lies outside the -10 to 10 range of the integer parameters and
// so cannot pass for a stored value.
t_qor_int tester_long(t_object *o) {
  auto *t = (t_param_tester *)o;
  return t->count > 0 ? atom_getlong(t->atoms) : -999;
}

// Has a separate JSON parser read the text, so a mistake shared by the hub's writer and reader
// would still show. A failure to make the file or run the command gives an empty or partial
// string, which fails the caller's comparison.
std::string python_reads(const std::string &json) {
  char path[] = "/tmp/param_hub_json_XXXXXX";
  // mkstemp replaces the X characters in place, so path must be a writable array, and it creates
  // the file under a name not yet in use.
  int fd = mkstemp(path);
  if (fd < 0) return "";
  FILE *f = fdopen(fd, "w");
  fputs(json.c_str(), f);
  // Closing flushes the text to disk, which has to happen before the other process opens the file.
  fclose(f);
  std::string cmd = std::string("python3 -c \"import json,sys; d=json.load(open('") + path +
                    "')); print(d['f'], d['blob']['i'], d['fileref']['file'])\"";
  FILE *p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  // pclose has waited for the reader to finish, so the file can go now.
  unlink(path);
  return out;
}

// The first patcher is destroyed before the second one is loaded, so what the fresh one ends up
// with can come from the JSON text alone.
TEST(ParamHubValues, SavedAsJsonReadByPythonAndRestoredIntoAFreshPatcher) {
  std::string json;
  {
    Loaded l(three_kinds());
    ASSERT_NE(l.hub(), nullptr);
    object_method(l.object("obj-1"), gensym("gather"));
    t_atom a;
    atom_setfloat(&a, 0.25);
    object_parameter_value_setvalueof(l.object("obj-1"), 1, &a, 0);
    atom_setlong(&a, 7);
    object_attr_setvalueof(l.object("obj-2"), gensym("valueof"), 1, &a);
    object_method(l.hub(), gensym("openfileref"), "file", "a.wav", "sounds", "/tmp/sounds/a.wav");
    // The visible float has an index and the invisible integer has -1. That decides where each
    // value is written: "f" at the top level of the JSON, "i" inside "blob".
    EXPECT_EQ(l.record("obj-1")->index, 0);
    EXPECT_EQ(l.record("obj-2")->index, -1);
    t_handle h = nullptr;
    // The method allocates the handle and the caller frees it. The text is copied into json first,
    // as the outer scope still needs it.
    ASSERT_EQ((t_qor_int)(intptr_t)object_method(l.hub(), gensym("saveparamstojson"), &h), 0);
    ASSERT_NE(h, nullptr);
    json = *h;
    sysmem_freehandle(h);
  }
  // The blob entry is a list of atoms, so 7 is printed as [7]. The file reference comes out as its
  // full path, the last of the strings given to openfileref.
  EXPECT_EQ(python_reads(json), "0.25 [7] /tmp/sounds/a.wav\n") << json;
  Loaded fresh(three_kinds());
  object_method(fresh.object("obj-1"), gensym("gather"));
  ASSERT_EQ((t_qor_int)(intptr_t)object_method(fresh.hub(), gensym("restoreparamsfromjson"), json.c_str()), 0);
  EXPECT_DOUBLE_EQ(fresh.record("obj-1")->automation_value, 0.25);
  EXPECT_EQ(tester_long(fresh.object("obj-2")), 7);
  EXPECT_STREQ(fresh.record("obj-3")->fileref_path->s_name, "/tmp/sounds/a.wav");
  // Valid JSON whose top level is an array, not an object, is refused with -1.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(fresh.hub(), gensym("restoreparamsfromjson"), "[1,2]"), -1);
}

// The halves tell the rounding rules apart: 2.5 must give 3 and -2.5 must give -3, where rounding
// to even would give 2 and -2. For the enum, 2.5 becomes entry 3, still within its five entries 0
// to 4.
TEST(ParamHubValues, IntAndEnumBlobValuesRoundHalfAwayFromZero) {
  Loaded l({tester("obj-1", "\"parameter_longname\":\"up\",\"parameter_type\":1,\"parameter_invisible\":1,"
                            "\"parameter_mmin\":-10,\"parameter_mmax\":10"),
            tester("obj-2", "\"parameter_longname\":\"down\",\"parameter_type\":1,\"parameter_invisible\":1,"
                            "\"parameter_mmin\":-10,\"parameter_mmax\":10"),
            tester("obj-3", "\"parameter_longname\":\"pick\",\"parameter_type\":2,\"parameter_invisible\":1,"
                            "\"parameter_enum\":[\"a\",\"b\",\"c\",\"d\",\"e\"]")});
  object_method(l.object("obj-1"), gensym("gather"));
  const std::string blob = "{\"up\":2.5,\"down\":-2.5,\"pick\":2.5}";
  // The length is passed explicitly and cast to t_qor_int, the integer width the message methods
  // use.
  object_method(l.hub(), gensym("setblob"), blob.c_str(), (t_qor_int)blob.size());
  EXPECT_EQ(tester_long(l.object("obj-1")), 3);
  EXPECT_EQ(tester_long(l.object("obj-2")), -3);
  EXPECT_EQ(tester_long(l.object("obj-3")), 3);
}

// The hub keeps the block it returns in its blob field and replaces it on the next getblob. The
// caller must not free it and must copy what it needs before asking again.
TEST(ParamHubValues, GetblobTwiceFreesTheFirstBlock) {
  Loaded l(three_kinds());
  object_method(l.object("obj-1"), gensym("gather"));
  char *first = nullptr, *second = nullptr;
  t_qor_int n1 = 0, n2 = 0;
  ASSERT_EQ((t_qor_int)(intptr_t)object_method(l.hub(), gensym("getblob"), &first, &n1), 0);
  std::string text(first, (size_t)n1);
  t_qor_int live = sysmem_ptrsize(first);
  // The block is exactly as long as the text, with no room for a terminating zero, so the strings
  // here are built from pointer and length.
  EXPECT_EQ(live, n1);
  ASSERT_EQ((t_qor_int)(intptr_t)object_method(l.hub(), gensym("getblob"), &second, &n2), 0);
  EXPECT_EQ(l.hub()->blob, second);
  EXPECT_EQ(std::string(second, (size_t)n2), text);
}

// Restores nest. Depth goes 1, 2 at the two begins, then 1 at the inner end, where the value still
// waits, and 0 at the outer end, where 0.75 reaches the record.
TEST(ParamHubValues, NestedBeginrestoreKeepsTheOpenRestore) {
  Loaded l(three_kinds());
  object_method(l.object("obj-1"), gensym("gather"));
  t_param_hub *hub = l.hub();
  object_method(hub, gensym("beginrestore"));
  double v = 0.75, zero = 0;
  // The parameter index 0 is written as a pointer so that it has full argument width, and the
  // doubles go by address.
  object_method(hub, gensym("setautomationvalue"), (void *)0, &v, &zero, &zero, &zero);
  // Read after the value was handed in, so the comparison following the inner end shows that this
  // end changed nothing.
  double before = l.record("obj-1")->automation_value;
  object_method(hub, gensym("beginrestore"));
  EXPECT_NE(hub->restore, nullptr);
  object_method(hub, gensym("endrestore"));  // inner end: the restore stays open
  EXPECT_NE(hub->restore, nullptr);
  EXPECT_DOUBLE_EQ(l.record("obj-1")->automation_value, before);
  object_method(hub, gensym("endrestore"));  // outermost end applies it
  EXPECT_EQ(hub->restore, nullptr);
  EXPECT_DOUBLE_EQ(l.record("obj-1")->automation_value, 0.75);
  object_method(hub, gensym("endrestore"));  // unmatched: its line, no change
  EXPECT_DOUBLE_EQ(l.record("obj-1")->automation_value, 0.75);
}

// Asking for the count gathers by itself when no gather has been done. The answer is 1: the
// invisible integer is left out, and the file parameter is counted by getfilerefcount.
TEST(ParamHubValues, ParamcountGathersASetThatWasNeverGathered) {
  Loaded l(three_kinds());
  t_qor_int count = -5;
  object_method(l.hub(), gensym("getparamcount"), &count);
  EXPECT_EQ(count, 1);
  const char *name = nullptr;
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(l.hub(), gensym("getparamname"), (void *)0, &name), 0);
  EXPECT_STREQ(name, "f");
  // Index 1 is just past the end. The call returns -1 and also clears name, which still pointed to
  // "f" from the call before.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(l.hub(), gensym("getparamname"), (void *)1, &name), -1);
  EXPECT_EQ(name, nullptr);
  t_qor_int files = -5;
  object_method(l.hub(), gensym("getfilerefcount"), &files);
  EXPECT_EQ(files, 1);
}

}  // namespace

namespace {

TEST(ParamHubNames, IndexedNameSequences) {
  // The cases keep bare pointers into these strings, so the strings must outlive them. They are
  // initialised from left to right, which lets the second and third use the first.
  static const std::string long_name(600, 'k'), long_1 = long_name + "[1]", long_2 = long_name + "[2]";
  struct Case {
    std::vector<const char *> taken;
    const char *name;
    const char *expect;
  };
  // A name that already ends in a number is counted on from there: "dial[2]" leads to "dial[3]",
  // not "dial[2][1]". With "dial" and "dial[4]" taken, the answer is "dial[5]" although "dial[1]"
  // is free.
  const std::vector<Case> cases = {
      {{"dial"}, "dial", "dial[1]"},
      {{"dial", "dial[1]"}, "dial", "dial[2]"},
      {{"dial", "dial[1]", "dial[2]"}, "dial", "dial[3]"},
      {{"dial", "dial[1]", "dial[2]"}, "dial[2]", "dial[3]"},
      // With a gap the search may land above it.
      {{"dial", "dial[4]"}, "dial", "dial[5]"},
      {{"dial", "dial[4]"}, "dial[4]", "dial[5]"},
      // A long name keeps its whole base.
      {{long_name.c_str(), long_1.c_str()}, long_name.c_str(), long_2.c_str()},
  };
  for (const Case &c : cases) {
    t_hashtab *table = hashtab_new(0);
    // The table just refers to the records. They are deleted through held, so a table that owned
    // them would free them a second time.
    hashtab_flags(table, QOR_HOLD_REF);
    // Record cannot be copied, so the vector holds pointers to records on the heap.
    std::vector<param_fixture::Record *> held;
    for (const char *n : c.taken) {
      held.push_back(new param_fixture::Record);
      held.back()->x->longname = gensym(n);
      hashtab_store(table, gensym(n), (t_object *)held.back()->x);
    }
    // This record asks for a name without being in the table itself. If it were found on the way,
    // the search would end with null.
    param_fixture::Record asking;
    t_symbol *got = param_hub_indexed_name(table, nullptr, asking.x, gensym(c.name));
    EXPECT_STREQ(got ? got->s_name : "(null)", c.expect) << c.name << " after " << c.taken.size();
    for (auto *r : held) delete r;
    object_free(table);
  }
}

TEST(ParamHubNames, PlaceholdersOnTheWayAreDeletedAndTheRecordItselfStops) {
  t_hashtab *table = hashtab_new(0);
  hashtab_flags(table, QOR_HOLD_REF);
  param_fixture::Record dial, self;
  dial.x->longname = gensym("dial");
  hashtab_store(table, gensym("dial"), (t_object *)dial.x);
  auto *placeholder = (t_param_object *)object_new(gensym("nobox"), gensym("param_object"), nullptr);
  // Marks the record as one left behind under its name. Such a record does not block the name, so
  // the search may hand out "dial[1]" again.
  placeholder->bogus = PARAM_STATE_PLACEHOLDER;
  placeholder->longname = gensym("dial[1]");
  hashtab_store(table, gensym("dial[1]"), (t_object *)placeholder);
  EXPECT_EQ(param_hub_indexed_name(table, nullptr, self.x, gensym("dial")), gensym("dial[1]"));
  // The search took the placeholder out of the table and deleted it, leaving "dial" alone. The
  // placeholder pointer must not be used from here on.
  EXPECT_EQ(hashtab_getsize(table), 1);
  hashtab_store(table, gensym("dial[1]"), (t_object *)self.x);
  // Now "dial[1]" belongs to the asking record. Meeting itself makes the search return null,
  // meaning that no new name is needed.
  EXPECT_EQ(param_hub_indexed_name(table, nullptr, self.x, gensym("dial")), nullptr);
  // This disposes of the table and not of what it refers to: dial and self are still freed by
  // their own destructors.
  hashtab_chuck(table);
}

}  // namespace

namespace {

TEST(ParamInspectorEntries, EntriesByTypeAndARangeSetThroughOneMarksItDirty) {
  Loaded l({tester("obj-1", "\"parameter_longname\":\"f\",\"parameter_mmax\":1.0"),
            tester("obj-2", "\"parameter_longname\":\"b\",\"parameter_type\":3")});
  t_object *f = l.object("obj-1"), *b = l.object("obj-2");
  object_method(f, gensym("gather"));
  for (const char *name : {"_parameter_order", "_parameter_longname", "_parameter_range", "_parameter_speedlim"})
    EXPECT_NE(object_attr_get(f, gensym(name)), nullptr) << name;
  // Which entries the owner shows depends on the attribute and on the type: the index is not
  // offered even for "f", and the type 3 parameter "b" has a longname entry but no range.
  EXPECT_EQ(object_attr_get(f, gensym("_parameter_index")), nullptr);
  EXPECT_NE(object_attr_get(b, gensym("_parameter_longname")), nullptr);
  EXPECT_EQ(object_attr_get(b, gensym("_parameter_range")), nullptr);
  t_param_object *x = l.record("obj-1");
  ASSERT_EQ(x->index, 0);
  // Cleared first, so the 1 at the end must come from setting the range.
  x->dirty = 0;
  t_atom range[2];
  atom_setfloat(range, 2);
  atom_setfloat(range + 1, 9);
  // The entry belongs to the owner, but the set passes through to the record: 2 and 9 arrive as
  // mmin and mmax.
  object_attr_setvalueof(f, gensym("_parameter_range"), 2, range);
  EXPECT_DOUBLE_EQ(x->mmin, 2);
  EXPECT_DOUBLE_EQ(x->mmax, 9);
  EXPECT_EQ(x->dirty, 1);
}

}  // namespace

namespace {

// The path is an attribute of the valueof attribute, not of the owner, hence the two steps. When
// either is absent the result is the symbol "(none)", so callers can read s_name without a null
// check.
t_symbol *value_path(t_object *owner) {
  t_object *va = object_attr_get(owner, gensym("valueof"));
  t_symbol *path = va ? object_attr_getsym(va, gensym("parameter_path")) : nullptr;
  return path ? path : gensym("(none)");
}

TEST(ParamValueAttr, ParameterPathNamesTheBoxFromTheTopDown) {
  std::string inner = doc_test::document({tester("b5", "\"parameter_longname\":\"inner\"")}, {});
  // document() wraps the patcher in an outer object, while a subpatcher box needs the inner object
  // alone. This cuts the 11 characters of the prefix and the one closing brace at the end.
  inner = inner.substr(std::string("{\"patcher\":").size(), inner.size() - std::string("{\"patcher\":").size() - 1);
  Loaded l({tester("b1", "\"parameter_longname\":\"outer\""),
            doc_test::box("newobj", "b2", 10, "\"text\":\"p sub\",\"patcher\":" + inner)});
  ASSERT_NE(l.p, nullptr);
  EXPECT_STREQ(value_path(l.object("b1"))->s_name, "b1");
  // The object in a "p" box is the subpatcher itself, so its boxes can be looked up through it by
  // id.
  auto *subpatcher = (t_jpatcher *)jbox_get_object(doc_test::box_by_id(l.p, "b2"));
  t_object *inner_owner = jbox_get_object(doc_test::box_by_id(subpatcher, "b5"));
  ASSERT_NE(inner_owner, nullptr);
  EXPECT_STREQ(value_path(inner_owner)->s_name, "b2::b5");
  // The sub-attribute cannot be set.
  t_object *va = object_attr_get(inner_owner, gensym("valueof"));
  object_attr_setsym(va, gensym("parameter_path"), gensym("x"));
  EXPECT_STREQ(value_path(inner_owner)->s_name, "b2::b5");
  // Saved names are keyed by that path.
  t_dictionary *d = dictionary_new();
  object_method(l.hub(), gensym("appendtodictionary"), d);
  t_dictionary *names = nullptr;
  // Zero means success here, hence ASSERT_FALSE. The dictionary found is part of d and goes when d
  // is freed.
  ASSERT_FALSE(dictionary_getdictionary(d, gensym("parameters"), (t_object **)&names));
  EXPECT_TRUE(dictionary_hasentry(names, gensym("b2::b5")));
  EXPECT_TRUE(dictionary_hasentry(names, gensym("b1")));
  object_free(d);
}

}  // namespace

namespace {

// Both boxes ask for "dial", so filing order would decide who gets the plain name. The saved
// entries, keyed by box id, must win over that order.
TEST(ParamHubNames, SavedNamesComeBackEvenWhenAnotherRecordAskedFirst) {
  t_dictionary *written = dictionary_new();
  std::string name1, name2;
  {
    Loaded l({tester("obj-1", k_dial), tester("obj-2", k_dial)});
    name1 = l.record("obj-1")->longname->s_name;
    name2 = l.record("obj-2")->longname->s_name;
    object_method(l.hub(), gensym("appendtodictionary"), written);
  }
  // Which of the two filed first follows the patcher's notice order.
  EXPECT_TRUE((name1 == "dial" && name2 == "dial[1]") || (name1 == "dial[1]" && name2 == "dial")) << name1 << name2;
  t_dictionary *names = nullptr;
  ASSERT_FALSE(dictionary_getdictionary(written, gensym("parameters"), (t_object **)&names));
  EXPECT_EQ(dictionary_getentrycount(names), 2);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  ASSERT_FALSE(dictionary_getatoms(names, gensym("obj-2"), &ac, &av));
  // A saved entry holds longname, shortname and order, in the same layout as the text built below
  // for loading.
  ASSERT_EQ(ac, 3);
  EXPECT_EQ(atom_getsym(av)->s_name, name2);
  // Loaded again in the other order, each box gets its saved name back.
  const std::string saved = "\"parameters\":{\"obj-1\":[\"" + name1 + "\",\"" + name1 + "\",0],\"obj-2\":[\"" +
                            name2 + "\",\"" + name2 + "\",0]}";
  // The boxes come in reverse. Suppose obj-1 was saved as "dial": even if obj-2 now files first
  // and asks for "dial", it must end up with "dial[1]".
  Loaded back({tester("obj-2", k_dial), tester("obj-1", k_dial)}, saved);
  EXPECT_EQ(back.record("obj-1")->longname->s_name, name1);
  EXPECT_EQ(back.record("obj-2")->longname->s_name, name2);
  object_free(written);
}

}  // namespace

namespace {

TEST(ParamHubNames, ANewObjectTakesOverThePlaceholderOfADeletedOne) {
  Loaded l({tester("obj-1", "\"parameter_longname\":\"dial\",\"parameter_order\":5,\"parameter_mmax\":1.0")});
  object_method(l.object("obj-1"), gensym("gather"));
  // The pointer is kept to show that the very same record stays filed under its name after its box
  // is gone.
  t_param_object *old_record = l.record("obj-1");
  object_free(doc_test::box_by_id(l.p, "obj-1"));
  t_object *left = nullptr;
  ASSERT_FALSE(hashtab_lookup(param_hub_table((t_object *)l.p), gensym("dial"), &left));
  EXPECT_EQ(left, (t_object *)old_record);
  // The record has passed from active to placeholder, which keeps its settings available to the
  // next object asking for "dial".
  EXPECT_GE(old_record->bogus, PARAM_STATE_PLACEHOLDER);
  // The pasted box gives a longname and nothing else, so order 5 and maximum 1.0 further down can
  // come from the deleted box's record alone.
  t_dictionary *d = doc_test::from_json(doc_test::document({tester("obj-9", k_dial)}, {}));
  ASSERT_NE(d, nullptr);
  jpatcher_pastefromdictionary(l.p, d);
  object_free(d);
  t_param_object *now = l.record("obj-9");
  ASSERT_NE(now, nullptr);
  param_object_loadfn(now);  // as its load queue element does
  EXPECT_STREQ(now->longname->s_name, "dial");
  EXPECT_EQ(now->order, 5);
  EXPECT_DOUBLE_EQ(now->mmax, 1.0);  // the settings come with the placeholder
  // The name now leads to the new record, so the placeholder has been replaced in the table and
  // not merely copied.
  t_object *filed = nullptr;
  ASSERT_FALSE(hashtab_lookup(param_hub_table((t_object *)l.p), gensym("dial"), &filed));
  EXPECT_EQ(filed, (t_object *)now);
}

}  // namespace
