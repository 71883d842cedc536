// dict and dictwrap: shared names, key paths and indexes with their error
// texts, key and name lists, JSON files against Python's json, coll
// exchange through a stand-in coll, embedding and the editor.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/files/path.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr_typed.h"
#include "internals/builtin_table.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex.h"
#include "core/runtime/sched.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/tick.h"
#include "internals/dict_object.h"
#include "internals/dictobj.h"
#include "lists_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_read.h"
#include "patcher/patcher_write.h"
#include "toolwindows/jed.h"
#include "patcher/ui_services.h"

namespace {

using namespace lists_test;
namespace fs = std::filesystem;

// Each test first gets the setup of ListsTest, then dictobj_initclass, so make() can create the
// dict classes by name. The call is repeated for each test in the same process, so the class
// set-up has to stand being run more than once.
class DictTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    dictobj_initclass();
  }
};

// The class decides the namespace: "dict" is created in "box", and any other class, here
// "dictwrap", in "nobox". The compare goes through std::string because cls is a char pointer, and
// == on two pointers would compare addresses. args is taken by value, which gives the constructor
// a writable array that lives until the call returns.
t_object *make(const char *cls, std::vector<t_atom> args = {}) {
  return (t_object *)object_new_typed(gensym(cls == std::string("dict") ? "box" : "nobox"), gensym(cls),
                                      (t_qor_int)args.size(), args.data());
}

// An unchecked cast, used for dict and dictwrap objects alike to reach d_dictionary, d_name and
// d_editor. Pass it objects of those two classes and nothing else.
t_dict_object *as_dict(t_object *o) { return (t_dict_object *)o; }

// The shell's status is 0 when python3 is found and can import json. All output is thrown away, so
// a machine without Python adds no noise to the test log.
bool have_python() { return system("python3 -c 'import json' >/dev/null 2>&1") == 0; }

// Collects what the command prints on standard output, read in blocks until fread returns 0. A
// command that can't be started gives an empty string, and the exit status is dropped, so a
// failing command shows up in a test as wrong or missing text. The command passes through the
// shell and needs quoting to suit.
std::string run(const std::string &cmd) {
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// A folder of its own, the default folder while it lives.
struct folder {
  fs::path dir;
  // path stays 0 when the folder could not be made, which is why tests assert that it is not 0
  // before going on. saved holds the default folder to go back to.
  short path = 0, saved = 0;
  folder() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/qor_dict_XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    char name[QOR_PATH_CHARS];
    path_frompathname(dir.c_str(), &path, name, sizeof name);
    saved = path_getdefault();
    // With the default folder moved here, bare names in the tests such as "out" or "start.json"
    // are written and looked up inside this folder.
    path_setdefault(path, 0);
  }
  // The old default is put back before the folder is deleted, so the default never points at a
  // folder that is already gone. Tests declare the folder ahead of a Wired dict, and the dict is
  // therefore destroyed first.
  ~folder() {
    path_setdefault(saved, 0);
    fs::remove_all(dir);
  }
};

TEST_F(DictTest, TwoDictsOfOneNameShareTheDictionary) {
  Wired a(make("dict", {S("shared_one")})), b(make("dict", {S("shared_one")}));
  // The same pointer, not equal contents: this is why a value set through a can be read through b
  // below.
  EXPECT_EQ(as_dict(a.obj())->d_dictionary, as_dict(b.obj())->d_dictionary);
  a.msg("set", {S("k"), L(5)});
  b.msg("get", {S("k")});
  b.msg("bang");
  // Log lines start with the outlet number. Here get answers from outlet 1 with the key and its
  // values, and bang sends the dictionary's name from outlet 0.
  EXPECT_EQ(take_log(), (Log{"1 k 5", "0 dictionary shared_one"}));
  a.msg("set", {S("list"), L(1), F(2.5), S("x")});
  b.msg("get", {S("list")});
  b.msg("getsize", {S("list")});
  b.msg("getsize", {S("absent")});
  // getsize counts the atoms under a key, 3 for the list, and answers 0 for an absent key instead
  // of staying silent.
  EXPECT_EQ(take_log(), (Log{"1 list 1 2.5 x", "1 list 3", "1 absent 0"}));
}

TEST_F(DictTest, UniqueNamesAreLeftOutOfNameListsUnlessAsked) {
  Wired named(make("dict", {S("zz_listed")})), anon(make("dict"));
  t_symbol *unique = as_dict(anon.obj())->d_name;
  // A dict made without a name gets a generated one: ten characters, starting with u. The nested
  // dictionary check in the key path test relies on the same first letter.
  ASSERT_EQ(strlen(unique->s_name), 10u);
  EXPECT_EQ(unique->s_name[0], 'u');
  named.msg("getnames");
  Log plain = take_log();
  ASSERT_EQ(plain.size(), 1u);
  // All names arrive in a single log line, so a search of that line is enough to show that the
  // generated name is left out.
  EXPECT_EQ(plain[0].find(unique->s_name), std::string::npos);
  EXPECT_NE(plain[0].find("zz_listed"), std::string::npos);
  named.msg("getnames", {L(1)});
  Log all = take_log();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_NE(all[0].find(unique->s_name), std::string::npos);
}

TEST_F(DictTest, KeyPathsAndIndexesWithTheirErrors) {
  Wired d(make("dict", {S("paths")}));
  d.msg("set", {S("list"), L(10), L(20), L(30)});
  d.msg("set", {S("a"), L(1)});
  // Reading the console texts also empties them. Doing it here means that the first step sees just
  // its own errors.
  console_texts();
  // One message, the log lines expected from it, and a fragment of each expected error. The steps
  // share one dict and run in order: setting list[2] to 99 is what makes the later get answer 10
  // 20 99. Indexes start at 0, so with three values list[2] is the last and list[3] is out of
  // range. The key a holds the number 1, and a::b fails with the same wording as zz::b, where zz
  // does not exist.
  struct step {
    const char *sel;
    std::vector<t_atom> args;
    Log out;
    std::vector<std::string> errors;
  } steps[] = {
      {"get", {S("a::b")}, {}, {"no dictionary named a, cannot get value"}},
      {"getsize", {S("zz::b")}, {}, {"no dictionary named zz, cannot get value"}},
      {"set", {S("a::b"), L(1)}, {}, {"no dictionary named a, cannot set value"}},
      {"set", {S("list[3]"), L(7)}, {}, {"index out of range for key list[3]"}},
      {"set", {S("list[1]"), L(7), L(8)}, {}, {"wrong number of values for setting array member list[1]"}},
      {"set", {S("list[2]"), L(99)}, {}, {}},
      {"get", {S("list")}, {"1 list 10 20 99"}, {}},
      {"get", {S("list[0]")}, {"1 list[0] 10"}, {}},
      {"get", {S("list[5]")}, {}, {"index out of range for key list[5]"}},
      {"get", {S("nothing")}, {}, {}},
      {"set", {S("inner")}, {}, {}},
      {"get", {S("inner")}, {"1 inner "}, {}},  // one empty symbol
  };
  for (const step &s : steps) {
    d.msg(s.sel, s.args);
    EXPECT_EQ(take_log(), s.out) << s.sel << atoms_text((t_qor_int)s.args.size(), s.args.data());
    std::vector<std::string> errs = console_texts();
    // This has to stop the test when the counts differ, because the loop below uses one index for
    // both vectors.
    ASSERT_EQ(errs.size(), s.errors.size()) << s.sel;
    for (size_t i = 0; i < errs.size(); i++) EXPECT_NE(errs[i].find(s.errors[i]), std::string::npos) << errs[i];
  }
  // Paths reach nested dictionaries without making any on the way.
  t_dictionary *b = dictionary_new();
  dictionary_appendlong(b, gensym("c"), 3);
  // The chain is linked from the inside out: c sits in b, b in a, and a under "top". The test does
  // not free a or b, as they now belong to the dictionary of d.
  t_dictionary *a = dictionary_new();
  dictionary_appenddictionary(a, gensym("b"), (t_object *)b);
  dictionary_appenddictionary(as_dict(d.obj())->d_dictionary, gensym("top"), (t_object *)a);
  // The path is followed through two dictionaries and changes c from 3 to 4 where it stands.
  d.msg("set", {S("top::b::c"), L(4)});
  d.msg("get", {S("top::b::c")});
  EXPECT_EQ(take_log(), (Log{"1 top::b::c 4"}));
  d.msg("get", {S("top::b")});
  Log nested = take_log();
  ASSERT_EQ(nested.size(), 1u);
  // A get that ends on a dictionary answers with the word dictionary and a name for it. The name
  // is generated, so the test checks the start of the line alone; rfind with position 0 matches
  // nowhere else.
  EXPECT_EQ(nested[0].rfind("1 top::b dictionary u", 0), 0u) << nested[0];
}

TEST_F(DictTest, SettingAnArrayMemberThatHoldsAnObjectReplacesIt) {
  Wired d(make("dict", {S("member_objects")}));
  // As JSON's [ { "x" : 1 }, 2 ] is read: the array owns its dictionary.
  t_dictionary *inner = dictionary_new();
  dictionary_appendlong(inner, gensym("x"), 1);
  t_atom members[] = {atom_build::O(inner), L(2)};
  t_atomarray *arr = atomarray_new(2, members);
  // The flag makes the array free the objects it holds. Replacing member 0 therefore has to free
  // inner as well, or it would leak.
  atomarray_flags(arr, ATOMARRAY_FLAG_FREECHILDREN);
  dictionary_appendatomarray(as_dict(d.obj())->d_dictionary, gensym("arr"), (t_object *)arr);
  t_dictionary *single = dictionary_new();
  dictionary_appenddictionary(as_dict(d.obj())->d_dictionary, gensym("one"), (t_object *)single);
  // Counted after both inner and single exist, so the drop by one further down can be put down to
  // inner alone.
  const t_qor_int dictionaries = dictionary_instancecount();
  console_texts();
  d.msg("set", {S("arr[0]"), L(5)});
  d.msg("get", {S("arr")});
  EXPECT_EQ(take_log(), (Log{"1 arr 5 2"}));
  EXPECT_EQ(dictionary_instancecount(), dictionaries - 1);  // the replaced one is freed
  EXPECT_TRUE(console_texts().empty());
  // A key holding one dictionary is not an array: nothing is replaced.
  d.msg("set", {S("one[0]"), L(5)});
  std::vector<std::string> errs = console_texts();
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_NE(errs[0].find("can't set key with this data type"), std::string::npos);
  // The refused set must leave the dictionary in place, not just report the error.
  EXPECT_TRUE(dictionary_entryisdictionary(as_dict(d.obj())->d_dictionary, gensym("one")));
}

TEST_F(DictTest, ALongKeyPathOrFileNameIsRefusedNotCut) {
  Wired d(make("dict", {S("long_paths")}));
  // The key has 2100 characters and the file name below has 600, each beyond the length its
  // message accepts. The errors are read in the order of the two messages, key first.
  const std::string key(2100, 'k');
  d.msg("set", {S(key.c_str()), L(1)});
  d.msg("export", {S(std::string(600, 'f').c_str())});
  std::vector<std::string> errs = console_texts();
  ASSERT_EQ(errs.size(), 2u);
  EXPECT_NE(errs[0].find("key path too long"), std::string::npos);
  EXPECT_NE(errs[1].find("file name too long"), std::string::npos);
  d.msg("getkeys");
  EXPECT_EQ(take_log(), Log{});  // nothing stored under a cut key
}

TEST_F(DictTest, SetWithTheWordDictionaryCopiesARegisteredOne) {
  Wired other(make("dict", {S("set_src")})), d(make("dict", {S("set_dst")}));
  other.msg("set", {S("v"), L(8)});
  // The word dictionary followed by a registered name stores a copy of that dictionary, whose
  // values are then reached with copy::v. In the next message the name is not registered, and the
  // two symbols are stored as plain values.
  d.msg("set", {S("copy"), S("dictionary"), S("set_src")});
  d.msg("set", {S("words"), S("dictionary"), S("no_such_dict_here")});
  d.msg("get", {S("copy::v")});
  d.msg("get", {S("words")});
  EXPECT_EQ(take_log(), (Log{"1 copy::v 8", "1 words dictionary no_such_dict_here"}));
  other.msg("set", {S("v"), L(9)});  // a copy: the source's change does not reach it
  d.msg("get", {S("copy::v")});
  EXPECT_EQ(take_log(), (Log{"1 copy::v 8"}));
}

TEST_F(DictTest, AppendGrowsAKey) {
  Wired d(make("dict", {S("appends")}));
  // append creates the key when it is absent, then adds one or several atoms of mixed types at the
  // end.
  d.msg("append", {S("k"), L(1)});
  d.msg("append", {S("k"), L(2), L(3)});
  d.msg("append", {S("k"), S("four")});
  d.msg("get", {S("k")});
  EXPECT_EQ(take_log(), (Log{"1 k 1 2 3 four"}));
  // The key is taken as it is, without paths or indexes.
  d.msg("append", {S("n::m"), L(1)});
  d.msg("append", {S("n::m"), L(2)});
  d.msg("append", {S("w[0]"), L(5)});
  d.msg("append", {S("w[0]"), L(6)});
  d.msg("getkeys");
  EXPECT_EQ(take_log(), (Log{"2 k n::m w[0]"}));
  t_qor_int n = 0;
  t_atom *av = nullptr;
  // Read straight from the dictionary, because a get message would take n::m as a path and w[0] as
  // an index and miss these literal keys.
  ASSERT_EQ(dictionary_getatoms(as_dict(d.obj())->d_dictionary, gensym("n::m"), &n, &av), 0);
  EXPECT_EQ(atoms_text(n, av), " 1 2");
  ASSERT_EQ(dictionary_getatoms(as_dict(d.obj())->d_dictionary, gensym("w[0]"), &n, &av), 0);
  EXPECT_EQ(atoms_text(n, av), " 5 6");
  EXPECT_TRUE(console_texts().empty());
}

TEST_F(DictTest, KeyListsInOrderOrSorted) {
  Wired d(make("dict", {S("keylists")}));
  d.msg("getkeys");
  EXPECT_EQ(take_log(), Log{});  // no keys: nothing
  for (const char *k : {"pear", "apple", "fig"}) d.msg("set", {S(k), L(1)});
  d.msg("getkeys");
  d.msg("getkeys", {L(1)});
  // Without an argument the keys come in the order they were added; with 1 they are sorted by
  // name.
  EXPECT_EQ(take_log(), (Log{"2 pear apple fig", "2 apple fig pear"}));
}

TEST_F(DictTest, DictionaryAndCloneMessagesCopyByInlet) {
  Wired src(make("dict", {S("clone_src")})), d(make("dict", {S("clone_dst")}));
  src.msg("set", {S("x"), L(1)});
  // The same message goes to inlet 0 and then, with the third argument of msg, to inlet 1. The log
  // below holds a single reference, so the right inlet takes the contents without sending
  // anything. That reference carries the dict's own name, clone_dst, and not the source's.
  d.msg("dictionary", {S("clone_src")});
  d.msg("dictionary", {S("clone_src")}, 1);
  d.msg("get", {S("x")});
  EXPECT_EQ(take_log(), (Log{"0 dictionary clone_dst", "1 x 1"}));
  src.msg("set", {S("y"), L(2)});
  // clone fetches the contents again, now with y, and adds no line of its own to the log. The
  // getkeys after clear finds no keys and is silent too, which leaves one line in all.
  d.msg("clone", {S("clone_src")});
  d.msg("getkeys");
  d.msg("clear");
  d.msg("getkeys");
  EXPECT_EQ(take_log(), (Log{"2 x y"}));
  // An unknown name keeps the contents and still sends the reference from
  // inlet 0 only.
  d.msg("set", {S("kept"), L(3)});
  d.msg("dictionary", {S("clone_no_such_name")});
  d.msg("dictionary", {S("clone_no_such_name")}, 1);
  d.msg("getkeys");
  EXPECT_EQ(take_log(), (Log{"0 dictionary clone_dst", "2 kept"}));
}

TEST_F(DictTest, RenamingGivesUpTheOldName) {
  t_object *d = make("dict", {S("rename_old")});
  ASSERT_TRUE(d);
  EXPECT_TRUE(object_findregistered(gensym("dictionary"), gensym("rename_old")));
  object_attr_setsym(d, gensym("name"), gensym("rename_new"));
  EXPECT_EQ(object_findregistered(gensym("dictionary"), gensym("rename_old")), nullptr);
  // The same dictionary moves to the new name, so the contents are not rebuilt. The old name has
  // to be given up at once, as this object was its last holder.
  EXPECT_EQ(object_findregistered(gensym("dictionary"), gensym("rename_new")), as_dict(d)->d_dictionary);
  object_free(d);
  EXPECT_EQ(object_findregistered(gensym("dictionary"), gensym("rename_new")), nullptr);
}

// dictwrap answers through the return atom instead of outlets. A single value comes back as a
// plain atom, several as an atomarray, and a missing key as the result -1. Objects returned in rv
// belong to the caller, which is why each is freed here.
TEST_F(DictTest, DictwrapTypedCalls) {
  t_object *w = make("dictwrap", {S("wrapped")});
  ASSERT_TRUE(w);
  t_atom rv;
  std::vector<t_atom> keys_args = {L(1)};
  EXPECT_EQ(object_method_typed(w, gensym("getkeys"), 1, keys_args.data(), &rv), 0);
  ASSERT_EQ(rv.a_type, A_OBJ);  // an empty dictionary answers an empty array
  EXPECT_EQ(atomarray_getsize((t_atomarray *)rv.a_w.w_obj), 0);
  object_free(rv.a_w.w_obj);
  std::vector<t_atom> set1 = {S("one"), L(1)}, set3 = {S("three"), L(1), L(2), L(3)};
  object_method_typed(w, gensym("set"), 2, set1.data(), &rv);
  object_method_typed(w, gensym("set"), 4, set3.data(), &rv);
  std::vector<t_atom> get = {S("one")};
  EXPECT_EQ(object_method_typed(w, gensym("get"), 1, get.data(), &rv), 0);
  EXPECT_EQ(rv.a_type, A_INT);
  get = {S("three")};
  EXPECT_EQ(object_method_typed(w, gensym("get"), 1, get.data(), &rv), 0);
  ASSERT_EQ(rv.a_type, A_OBJ);
  EXPECT_EQ(atomarray_getsize((t_atomarray *)rv.a_w.w_obj), 3);
  object_free(rv.a_w.w_obj);
  get = {S("missing")};
  EXPECT_EQ(object_method_typed(w, gensym("get"), 1, get.data(), &rv), -1);
  // A nested dictionary comes back as a new dictwrap holding a copy.
  t_dictionary *inner = dictionary_new();
  dictionary_appendlong(inner, gensym("z"), 26);
  dictionary_appenddictionary(as_dict(w)->d_dictionary, gensym("nest"), (t_object *)inner);
  get = {S("nest")};
  EXPECT_EQ(object_method_typed(w, gensym("get"), 1, get.data(), &rv), 0);
  ASSERT_EQ(rv.a_type, A_OBJ);
  t_object *sub = (t_object *)rv.a_w.w_obj;
  EXPECT_EQ(object_classname(sub), gensym("dictwrap"));
  t_qor_int z = 0;
  EXPECT_EQ(dictionary_getlong(as_dict(sub)->d_dictionary, gensym("z"), &z), 0);
  EXPECT_EQ(z, 26);
  // Storing a dictwrap stores a copy of its dictionary.
  t_atom wrapped[2] = {S("again"), atom_build::O(sub)};
  // sub is freed right after this, while "again" stays in w. Storing the pointer itself would
  // leave w with a freed dictionary.
  object_method_typed(w, gensym("set"), 2, wrapped, &rv);
  EXPECT_TRUE(dictionary_entryisdictionary(as_dict(w)->d_dictionary, gensym("again")));
  object_free(sub);
  object_free(w);
}

TEST_F(DictTest, ExportIsReadByPythonAndImportReadsPythonsFiles) {
  if (!have_python()) GTEST_SKIP() << "python3 not installed";
  folder f;
  ASSERT_NE(f.path, 0);
  Wired d(make("dict", {S("files")}));
  // A quote and a backslash both need escaping in JSON, so this value shows whether the writer
  // escapes in a way that another parser undoes.
  d.msg("set", {S("word"), S("say \"hi\"\\")});
  d.msg("set", {S("nums"), L(1), F(2.5), L(-3)});
  // A name without an extension gets .json added, while again.json keeps its name and does not
  // become again.json.json.
  d.msg("export", {S("out")});
  d.msg("export", {S("again.json")});
  ASSERT_TRUE(fs::exists(f.dir / "out.json"));
  ASSERT_TRUE(fs::exists(f.dir / "again.json"));
  // Python prints 1 and 2.5 differently by type, so the text also proves that integers and floats
  // stay distinct in the file.
  EXPECT_EQ(run("python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); print(d['word'], d['nums'])\" " +
                (f.dir / "out.json").string()),
            "say \"hi\"\\ [1, 2.5, -3]\n");

  const std::string written = (f.dir / "py.json").string();
  run("python3 -c \"import json,sys; json.dump({'top': {'inner': [1, 'two', {'deep': 'é\\\"q'}]}, "
      "'n': 7}, open(sys.argv[1], 'w', encoding='utf-8'), ensure_ascii=False)\" " + written);
  d.msg("import", {S("py.json")});
  d.msg("get", {S("n")});
  d.msg("getkeys");
  // word and nums are gone: an import replaces the contents and does not merge into them.
  EXPECT_EQ(take_log(), (Log{"1 n 7", "2 top n"}));
  t_object *top = nullptr, *inner = nullptr;
  ASSERT_EQ(dictionary_getdictionary(as_dict(d.obj())->d_dictionary, gensym("top"), &top), 0);
  ASSERT_EQ(dictionary_getatomarray((t_dictionary *)top, gensym("inner"), &inner), 0);
  t_atom third;
  // Index 2 is the third member, the object with the key deep. It shows that dictionaries inside
  // arrays inside dictionaries are read.
  ASSERT_EQ(atomarray_getindex((t_atomarray *)inner, 2, &third), 0);
  t_symbol *deep = nullptr;
  ASSERT_EQ(third.a_type, A_OBJ);
  dictionary_getsym((t_dictionary *)third.a_w.w_obj, gensym("deep"), &deep);
  EXPECT_EQ(std::string(deep->s_name), "é\"q");

  console_texts();
  d.msg("import", {S("no_such_file.json")});
  std::vector<std::string> errs = console_texts();
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_NE(errs[0].find("file not found: no_such_file.json"), std::string::npos);
  d.msg("get", {S("n")});
  EXPECT_EQ(take_log(), (Log{"1 n 7"}));  // contents kept
}

// ---- coll exchange through a stand-in coll -------------------------------------------

t_class *collstore_class() {
  static t_class *c = class_new(DICT_COLLSTORE_CLASS, nullptr, nullptr, sizeof(t_dict_collstore), nullptr, 0);
  return c;
}

// The atoms follow the row header in one block, so a row is released with a single free. The
// cleared memory leaves r_next null and no key flag set; the caller fills in the key. Without a
// row to go after, the new row becomes the head of the storage, and whatever s_rows pointed at is
// not kept.
t_dict_collrow *new_row(t_dict_collstore *s, t_dict_collrow *after, std::vector<t_atom> atoms) {
  auto *r = (t_dict_collrow *)sysmem_newptrclear(sizeof(t_dict_collrow) + sizeof(t_atom) * atoms.size());
  r->r_count = (int32_t)atoms.size();
  for (size_t i = 0; i < atoms.size(); i++) r->r_atoms[i] = atoms[i];
  if (after) after->r_next = r;
  else s->s_rows = r;
  return r;
}

// The head is moved on before the row is freed, since r_next lies in the freed block. s_rows ends
// up null, and the storage can be filled again.
void free_rows(t_dict_collstore *s) {
  while (t_dict_collrow *r = s->s_rows) {
    s->s_rows = r->r_next;
    sysmem_freeptr(r);
  }
}

// The coll class the push makes: "store" appends a symbol-keyed row to the
// storage bound to its name.
struct fake_coll {
  t_object ob;
  t_dict_collstore *store;
};

void *fake_coll_new(t_symbol *, long argc, t_atom *argv) {
  static t_class *c = nullptr;
  if (!c) c = class_findbyname(gensym("box"), gensym("coll"));
  auto *x = (fake_coll *)object_alloc(c);
  // The first argument names the storage, found through the symbol's s_thing. The cast from the
  // bound object to the storage needs s_ob to be at the start of t_dict_collstore.
  x->store = argc > 0 ? (t_dict_collstore *)atom_getsym(argv)->s_thing : nullptr;
  return x;
}

// The first atom is the key and the rest are the values, so "store alpha b" makes a row alpha with
// one atom. The walk to the last row keeps the rows in the order they were sent.
void fake_coll_store(fake_coll *x, t_symbol *, long argc, t_atom *argv) {
  if (!x->store || argc < 1) return;
  t_dict_collrow *last = x->store->s_rows;
  while (last && last->r_next) last = last->r_next;
  t_dict_collrow *r = new_row(x->store, last, std::vector<t_atom>(argv + 1, argv + argc));
  r->r_flags = DICT_COLLROW_SYMKEY;
  r->r_symkey = atom_getsym(argv);
}

TEST_F(DictTest, CollExchangeChecksTheReferenceAndCopiesRows) {
  // Class registration outlives a test, so the class is made only when no coll is there yet. It
  // must exist before the push, which creates a coll by name.
  if (!class_findbyname(gensym("box"), gensym("coll"))) {
    t_class *c = class_new("coll", M(fake_coll_new), nullptr, sizeof(fake_coll), nullptr, A_GIMME, 0);
    class_addmethod(c, M(fake_coll_store), "store", A_GIMME, 0);
    class_register(gensym("box"), c);
  }
  auto *store = (t_dict_collstore *)object_alloc(collstore_class());
  t_symbol *name = gensym("dict_test_coll");
  store->s_name = name;
  name->s_thing = &store->s_ob;
  t_dict_collrow *r1 = new_row(store, nullptr, {L(1), L(2)});
  r1->r_flags = DICT_COLLROW_INTKEY;
  // Dictionary keys are symbols, so the integer key 12 is expected to arrive as the key "12".
  r1->r_intkey = 12;
  t_dict_collrow *r2 = new_row(store, r1, {S("b")});
  r2->r_flags = DICT_COLLROW_SYMKEY;
  r2->r_symkey = gensym("alpha");

  Wired d(make("dict", {S("coll_side")}));
  // The pulled row has the same key and must replace this value: the answer is 1 2, without old.
  d.msg("set", {S("12"), S("old")});
  d.msg("pull_from_coll", {S("dict_test_coll")});
  d.msg("get", {S("12")});
  d.msg("get", {S("alpha")});
  EXPECT_EQ(take_log(), (Log{"1 12 1 2", "1 alpha b"}));

  // The storage is emptied, so the rows found after the push can't be left over from the pull. The
  // former integer key then comes back as the symbol "12".
  free_rows(store);
  d.msg("push_to_coll", {S("dict_test_coll")});
  std::vector<std::string> rows;
  for (t_dict_collrow *r = store->s_rows; r; r = r->r_next)
    rows.push_back(std::string(r->r_symkey->s_name) + atoms_text(r->r_count, r->r_atoms));
  EXPECT_EQ(rows, (std::vector<std::string>{"12 1 2", "alpha b"}));

  // Whatever else a name is bound to is refused.
  console_texts();
  // Two ways to fail, each with its own text: this name is bound to an object of another class,
  // while dict_test_unbound is bound to nothing.
  recorder *stranger = (recorder *)object_alloc(recorder_class());
  gensym("dict_test_stranger")->s_thing = &stranger->ob;
  d.msg("pull_from_coll", {S("dict_test_stranger")});
  d.msg("push_to_coll", {S("dict_test_unbound")});
  std::vector<std::string> errs = console_texts();
  ASSERT_EQ(errs.size(), 2u);
  EXPECT_NE(errs[0].find("dict_test_stranger is not a valid coll reference"), std::string::npos);
  EXPECT_NE(errs[1].find("dict_test_unbound is not an object reference"), std::string::npos);
  // Symbols outlive the test, so each binding is cleared before its object is freed. Otherwise a
  // later lookup of the name would reach freed memory.
  gensym("dict_test_stranger")->s_thing = nullptr;
  object_free(stranger);
  name->s_thing = nullptr;
  free_rows(store);
  object_free(store);
}

TEST_F(DictTest, EmbeddingWritesAndTakesBackTheContents) {
  t_object *d = make("dict", {S("embedded")});
  // Written straight into the dictionary, since no outlets are needed here.
  dictionary_appendlong(as_dict(d)->d_dictionary, gensym("kept"), 42);
  t_dictionary *box = dictionary_new();
  object_method(d, gensym("appendtodictionary"), box);
  EXPECT_FALSE(dictionary_hasentry(box, gensym("data")));  // embed off
  object_attr_setlong(d, gensym("embed"), 1);
  object_method(d, gensym("appendtodictionary"), box);
  ASSERT_TRUE(dictionary_entryisdictionary(box, gensym("data")));
  object_free(d);

  // A new object finds its saved box dictionary through the symbol #D. The binding is set just for
  // the creation and then put back, so that objects made later don't pick up this box. The new
  // dict has another name, so 42 can come from the box alone.
  t_object *saved = gensym("#D")->s_thing;
  gensym("#D")->s_thing = (t_object *)box;
  t_object *again = make("dict", {S("embedded_again")});
  gensym("#D")->s_thing = saved;
  t_qor_int v = 0;
  EXPECT_EQ(dictionary_getlong(as_dict(again)->d_dictionary, gensym("kept"), &v), 0);
  EXPECT_EQ(v, 42);
  object_free(again);
  object_free(box);
}

// The alert responder is a plain function without a context argument, so the button to press is
// passed to it through this variable. Set it before each jed_close that may raise the alert.
t_qor_int s_button = 1;
t_qor_int press(const char *, const char *, const char *, const char *) { return s_button; }

TEST_F(DictTest, EditorShowsJsonAndTakesTheEditedTextBack) {
  Wired d(make("dict", {S("edited")}));
  d.msg("set", {S("a"), L(1)});
  d.msg("edit");
  t_object *ed = as_dict(d.obj())->d_editor;
  ASSERT_TRUE(ed);
  EXPECT_EQ(object_attr_getsym(ed, gensym("title")), gensym("Dictionary Editor"));
  EXPECT_NE(std::string(jed_gettext(ed)).find("\"a\""), std::string::npos);

  // Text that does not parse: the first button keeps the window open.
  cocoa_utils_setalertresponder(press);
  object_method(ed, gensym("settext"), "{ \"a\" : ", gensym("utf-8"));
  s_button = 1;
  // jed_close answers 0 when the window stays open and 1 when it has closed. d_editor follows: it
  // keeps the editor in the first case and is null in the second.
  EXPECT_EQ(jed_close(ed), 0);
  EXPECT_EQ(as_dict(d.obj())->d_editor, ed);
  // The second discards the changes and closes.
  console_texts();
  s_button = 2;
  EXPECT_EQ(jed_close(ed), 1);
  EXPECT_EQ(as_dict(d.obj())->d_editor, nullptr);
  std::vector<std::string> errs = console_texts();
  ASSERT_FALSE(errs.empty());
  EXPECT_NE(errs.back().find("unable to parse dictionary from the editor window"), std::string::npos);
  d.msg("get", {S("a")});
  EXPECT_EQ(take_log(), (Log{"1 a 1"}));

  // Valid text replaces the contents.
  d.msg("edit");
  ed = as_dict(d.obj())->d_editor;
  ASSERT_TRUE(ed);
  object_method(ed, gensym("settext"), "{ \"b\" : [ 1, 2 ] }", gensym("utf-8"));
  EXPECT_EQ(jed_close(ed), 1);
  // The responder is global and is removed here, so that alerts raised by later tests don't get
  // this test's answers.
  cocoa_utils_setalertresponder(nullptr);
  d.msg("getkeys");
  d.msg("get", {S("b")});
  EXPECT_EQ(take_log(), (Log{"2 b", "1 b 1 2"}));
}

}  // namespace

namespace {

// The contents of the first dict box of a patcher.
t_dictionary *first_dict_of(t_jpatcher *p) {
  for (t_object *b = jpatcher_get_firstobject((t_object *)p); b; b = jbox_get_nextobject(b)) {
    if (object_classname(jbox_get_object(b)) == gensym("dict"))
      return ((t_dict_object *)jbox_get_object(b))->d_dictionary;
  }
  return nullptr;
}

TEST_F(DictTest, EmbeddedContentsSurviveSavingAndReopeningThePatcher) {
  jpatcher_api_init();
  builtin_table_bind();  // as the application does at start-up
  t_dictionary *doc = dictionary_new();
  {
    t_jpatcher *p = (t_jpatcher *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
    ASSERT_TRUE(p);
    ASSERT_TRUE(newobject_sprintf((t_object *)p, "@qorclass newobj @text \"dict embed_trip @embed 1\" "
                                                 "@patching_rect 10 10 120 22"));
    t_dictionary *d = first_dict_of(p);
    ASSERT_TRUE(d);
    dictionary_appendlong(d, gensym("saved"), 17);
    ASSERT_EQ(jpatcher_appendtodictionary(p, doc), 0);
    object_free(p);  // the name goes with its last holder
  }
  // Were the name still registered, the reopened dict would share the old dictionary and 17 would
  // prove nothing. With it gone, the value has to come from doc.
  ASSERT_EQ(object_findregistered(gensym("dictionary"), gensym("embed_trip")), nullptr);
  t_jpatcher *again = (t_jpatcher *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_EQ(jpatcher_fromdictionary(again, doc), 0);
  t_dictionary *d = first_dict_of(again);
  ASSERT_TRUE(d);
  t_qor_int v = 0;
  EXPECT_EQ(dictionary_getlong(d, gensym("saved"), &v), 0);
  EXPECT_EQ(v, 17);
  object_free(again);
  object_free(doc);
}

}  // namespace

namespace {

// Raises the queue throttle for one tick, so that a lower limit does not hold back waiting work,
// then restores the old value. Tests call it first to clear work left by earlier tests, and later
// to let their own queued work run.
void run_queue() {
  t_qor_int old = 0;
  sched_setqueuethrottle(30000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
}

TEST_F(DictTest, AFileNamedAtCreationIsImportedLaterAndNotAfterTheObjectIsGone) {
  folder f;
  ASSERT_NE(f.path, 0);
  std::ofstream(f.dir / "start.json") << "{ \"loaded\" : 4 }";
  run_queue();
  t_object *d = make("dict", {S("created_with_file"), S("start.json")});
  ASSERT_TRUE(d);
  // Creation only queues the import: the key is absent until the queue has run.
  EXPECT_FALSE(dictionary_hasentry(as_dict(d)->d_dictionary, gensym("loaded")));
  run_queue();
  t_qor_int v = 0;
  EXPECT_EQ(dictionary_getlong(as_dict(d)->d_dictionary, gensym("loaded"), &v), 0);
  EXPECT_EQ(v, 4);
  object_free(d);
  // Freed before its import ran: the queued import touches nothing.
  t_object *gone = make("dict", {S("created_and_freed"), S("start.json")});
  ASSERT_TRUE(gone);
  object_free(gone);
  run_queue();
  EXPECT_EQ(object_findregistered(gensym("dictionary"), gensym("created_and_freed")), nullptr);
}

}  // namespace

namespace {

TEST_F(DictTest, FilesAskedForOnAnotherThreadAreWrittenOnTheMainThread) {
  folder f;
  ASSERT_NE(f.path, 0);
  t_object *d = make("dict", {S("export_elsewhere")});
  ASSERT_TRUE(d);
  dictionary_appendlong(as_dict(d)->d_dictionary, gensym("k"), 1);
  run_queue();
  // join returns once the export call has returned, so the check below looks at a finished call
  // and d is not in use on two threads when it is freed.
  std::thread([d] {
    t_atom a = S("from_thread");
    object_method_typed(d, gensym("export"), 1, &a, nullptr);
  }).join();
  EXPECT_FALSE(fs::exists(f.dir / "from_thread.json"));  // queued, not written there
  run_queue();
  EXPECT_TRUE(fs::exists(f.dir / "from_thread.json"));
  object_free(d);
}

}  // namespace
