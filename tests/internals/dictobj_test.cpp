// Named dictionaries: registration by name, the atom text form, JSON text
// (checked by Python's json where it is installed), templates and the safe
// outlet helpers.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/objects/atomarray.h"
#include "core/objects/obex.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/sysmem.h"
#include "internals/dictobj.h"
#include "lists_fixture.h"

namespace {

using namespace lists_test;

class Dictobj : public ListsTest {};

// The count starts at -1 and the pointer at null, so both checks rest on what the call wrote. The
// count must equal the text's length without its terminating zero. The caller owns the block and
// gives it back with sysmem_freeptr, which is why the text is copied into a std::string first.
std::string json_of(const char *text) {
  t_qor_int n = -1;
  char *json = nullptr;
  EXPECT_EQ(dictobj_jsonfromstring(&n, &json, text), 0);
  std::string s = json ? json : "";
  EXPECT_EQ(n, (t_qor_int)s.size());
  sysmem_freeptr(json);
  return s;
}

// The status is 0 only if the shell finds python3 and the import succeeds. Both output streams are
// discarded, so a machine without Python adds no noise to the test log.
bool have_python() { return system("python3 -c 'import json' >/dev/null 2>&1") == 0; }

// Python's canonical form of each JSON text (sorted keys), or "INVALID".
std::vector<std::string> python_json(const std::vector<std::string> &texts) {
  std::vector<std::string> paths, answers;
  for (const std::string &json : texts) {
    // mkstemp writes the chosen name over the X's, so the template has to be a writable array that
    // is set up afresh for every text.
    char path[] = "/tmp/dictobj_testXXXXXX";
    int fd = mkstemp(path);
    // An empty result makes the caller's size check fail instead of comparing against missing
    // answers.
    if (fd < 0) return {};
    FILE *f = fdopen(fd, "w");
    fwrite(json.data(), 1, json.size(), f);
    fclose(f);
    paths.push_back(path);
  }
  std::string cmd =
      "python3 -c \"import json,sys\n"
      "for p in sys.argv[1:]:\n"
      "  try: print(json.dumps(json.load(open(p, encoding='utf-8')), sort_keys=True, ensure_ascii=False))\n"
      "  except Exception: print('INVALID')\"";
  for (const std::string &p : paths) cmd += " " + p;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char line[65536];
    while (fgets(line, sizeof line, p)) {
      std::string l = line;
      while (!l.empty() && l.back() == '\n') l.pop_back();
      answers.push_back(l);
    }
    pclose(p);
  }
  // The files may go only now: pclose has waited for Python, which opens them by path while it
  // runs.
  for (const std::string &p : paths) unlink(p.c_str());
  return answers;
}

// The 0 selects the atom text form; the tests below pass 1 for JSON. The result belongs to the
// caller. A failure here is not fatal, so a test that goes on to use the pointer asserts it first.
t_dictionary *from_text(const char *text) {
  t_dictionary *d = nullptr;
  EXPECT_EQ(dictobj_dictionaryfromstring(&d, text, 0, nullptr), 0) << text;
  return d;
}

TEST_F(Dictobj, SecondRegistrationUnderANameSharesTheFirst) {
  t_dictionary *a = dictionary_new(), *b = dictionary_new();
  dictionary_appendlong(a, gensym("k"), 7);
  t_symbol *name = gensym("dictobj_shared");
  // The name is passed by address because registration may write a different one back. Here it
  // stays as given.
  EXPECT_EQ(dictobj_register(a, &name), a);
  EXPECT_EQ(dictobj_register(b, &name), a);  // b is freed
  EXPECT_EQ(dictobj_namefromptr(a), name);
  // A lookup with retain returns the registered dictionary itself with one more reference, which
  // dictobj_release gives back. The clone below is a separate, unnamed dictionary that needs its
  // own object_free.
  t_dictionary *found = dictobj_findregistered_retain(name);
  EXPECT_EQ(found, a);
  dictobj_release(found);
  t_dictionary *copy = dictobj_findregistered_clone(name);
  ASSERT_TRUE(copy && copy != a);
  t_qor_int v = 0;
  EXPECT_EQ(dictionary_getlong(copy, gensym("k"), &v), 0);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(dictobj_namefromptr(copy), nullptr);
  object_free(copy);
  // Two registrations under the name left two references on a. The first free drops one and the
  // second ends the dictionary, after which neither lookup finds the name.
  object_free(a);
  object_free(a);
  EXPECT_EQ(dictobj_findregistered_retain(name), nullptr);
  EXPECT_EQ(dictobj_findregistered_clone(name), nullptr);
}

TEST_F(Dictobj, EmptyOrMissingNameGetsAUniqueName) {
  for (bool empty : {true, false}) {
    t_dictionary *d = dictionary_new();
    t_symbol *name = empty ? gensym("") : nullptr;
    // Registration stores the name it made through the pointer, so name is readable afterwards
    // even where it started as null.
    EXPECT_EQ(dictobj_register(d, &name), d);
    ASSERT_TRUE(name);
    // The generated form is a 'u' followed by nine digits, ten characters in all. strspn counts
    // the digits from the second character on and must reach 9.
    EXPECT_EQ(strlen(name->s_name), 10u) << name->s_name;
    EXPECT_EQ(name->s_name[0], 'u');
    EXPECT_EQ(strspn(name->s_name + 1, "0123456789"), 9u);
    EXPECT_EQ(object_findregistered(gensym("dictionary"), name), d);
    object_free(d);
    EXPECT_EQ(object_findregistered(gensym("dictionary"), name), nullptr);
  }
}

TEST_F(Dictobj, ToAtomsWritesKeysColonsAndBraceGroups) {
  t_dictionary *d = from_text("a : 1 2 b : { c : x } e : { } f : \"two words\"");
  ASSERT_TRUE(d);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(dictobj_dictionarytoatoms(d, &ac, &av), 0);
  // The quotes of "two words" are gone because the value is a single symbol atom; they are needed
  // only in text, to keep the space from splitting it.
  EXPECT_EQ(atoms_text(ac, av), " a : 1 2 b : { c : x } e : { } f : two words");
  sysmem_freeptr(av);

  // A caller's block is written only up to its count; more goes to a new block.
  t_atom mine[3];
  // The -1 marks let the test see whether the third atom is touched.
  for (t_atom &m : mine) atom_setlong(&m, -1);
  // The count goes in as the room in the caller's block and comes out as the number of atoms made.
  // Only two of the three atoms are offered, so a write to mine[2] would be an overrun.
  ac = 2;
  av = mine;
  ASSERT_EQ(dictobj_dictionarytoatoms(d, &ac, &av), 0);
  EXPECT_NE(av, mine);
  EXPECT_EQ(mine[2].a_type, A_INT);
  EXPECT_EQ(mine[2].a_w.w_long, -1);
  // The 18 atoms are 4 for "a : 1 2", 7 for "b : { c : x }", 4 for "e : { }" and 3 for f with its
  // one-symbol value.
  EXPECT_EQ(ac, 18);
  sysmem_freeptr(av);
  object_free(d);

  t_dictionary *empty = dictionary_new();
  // A stale count of 5 goes in, to show that the failing call resets it to 0.
  ac = 5;
  av = nullptr;
  EXPECT_EQ(dictobj_dictionarytoatoms(empty, &ac, &av), -1);
  EXPECT_EQ(ac, 0);
  object_free(empty);
}

TEST_F(Dictobj, JsonFromTextIsValidJson) {
  if (!have_python()) GTEST_SKIP() << "python3 not installed";
  // Some results depend on position. Directly after the colon, -5 and 1e5 stay text, while later
  // in a list -2 and 2e3 become numbers. A single value is written bare and several as an array; a
  // key without a value gets "*". A stray closing brace is dropped, and two bytes that are not
  // UTF-8 become two replacement characters. Whole numbers must fit 32 bits: -2147483648 is a
  // number but 2147483648 is text.
  struct {
    const char *text, *expected;
  } cases[] = {
      {"a : 1 2 b : { c : x }", R"({"a": [1, 2], "b": {"c": "x"}})"},
      {"a : -5", R"({"a": "-5"})"},
      {"a :", R"({"a": "*"})"},
      {"a : 1e5 b : 3.25 c : 7", R"({"a": "1e5", "b": 3.25, "c": 7})"},
      {"a : 1. nan inf 1abc -2", R"({"a": ["1.", "nan", "inf", "1abc", -2]})"},
      {"q : \"say \\\"hi\\\" \\\\ now\"", R"({"q": "say \"hi\" \\ now"})"},
      {"t : \"tab\there\"", R"({"t": "tab\there"})"},
      // Outside quotes a backslash is kept.
      {"p : x\\y \\", R"({"p": ["x\\y", "\\"]})"},
      {"\"k : ey\" : v", R"({"k : ey": "v"})"},
      {"no colon here", "{}"},
      {"", "{}"},
      {"e : { }", R"({"e": {}})"},
      {"n : { m : { o : 1 } } z : 2", R"({"n": {"m": {"o": 1}}, "z": 2})"},
      {"u : \xc3\xa9t\xc3\xa9", "{\"u\": \"\xc3\xa9t\xc3\xa9\"}"},
      {"a : 1 }", R"({"a": 1})"},
      {"b : \xff\xfe ok", "{\"b\": [\"\xef\xbf\xbd\xef\xbf\xbd\", \"ok\"]}"},

      // Numbers the kernel's reader cannot hold stay text.
      {"a : 7777777777777777777777 1 2147483648 -2147483648 1.5e39 b : 7777777777777",
       R"({"a": ["7777777777777777777777", 1, "2147483648", -2147483648, "1.5e39"], "b": "7777777777777"})"},
      {"a : 1 0e3 -0E1 2e3", R"({"a": [1, "0e3", "-0E1", 2000.0]})"},
  };
  std::vector<std::string> texts;
  for (const auto &c : cases) texts.push_back(json_of(c.text));
  std::vector<std::string> parsed = python_json(texts);
  // This has to be fatal, since the loop below indexes parsed by the positions of texts.
  ASSERT_EQ(parsed.size(), texts.size());
  // Both sides are in Python's canonical form, so spacing and key order in the kernel's JSON do
  // not matter, only its content.
  for (size_t i = 0; i < texts.size(); i++) EXPECT_EQ(parsed[i], cases[i].expected) << cases[i].text << "\n" << texts[i];
  // The kernel's own reader takes every one back.
  for (const std::string &json : texts) {
    t_dictionary *d = nullptr;
    EXPECT_EQ(dictobj_dictionaryfromstring(&d, json.c_str(), 1, nullptr), 0) << json;
    EXPECT_TRUE(d) << json;
    if (d) object_free(d);
  }
}

TEST_F(Dictobj, DictionaryFromStringResults) {
  t_dictionary *d = dictionary_new();
  // With nowhere to store a result the call returns -2 and leaves d alone.
  EXPECT_EQ(dictobj_dictionaryfromstring(nullptr, "{}", 1, nullptr), -2);
  // The dictionary held before is replaced.
  EXPECT_EQ(dictobj_dictionaryfromstring(&d, "{ \"k\" : [1, \"x\"] }", 1, nullptr), 0);
  ASSERT_TRUE(d);
  EXPECT_EQ(dictionary_getentrycount(d), 1);
  char err[JSONREADER_ERRORSTRING_SIZE] = "";
  // Text that breaks off gives a nonzero result, clears the caller's pointer and fills the error
  // buffer. The buffer must have JSONREADER_ERRORSTRING_SIZE characters.
  EXPECT_NE(dictobj_dictionaryfromstring(&d, "{ \"k\" : ", 1, err), 0);
  EXPECT_EQ(d, nullptr);
  EXPECT_STRNE(err, "");
  // A JSON value that is not an object gives no dictionary.
  EXPECT_EQ(dictobj_dictionaryfromstring(&d, "[1, 2]", 1, nullptr), 0);
  EXPECT_EQ(d, nullptr);

  // Braces and colons are ordinary symbol atoms here, and "two words" is one atom that needs no
  // quotes. The 11 passed below is the length of this array.
  t_atom av[] = {S("a"), S(":"), L(1), L(2), S("b"), S(":"), S("{"), S("c"), S(":"), S("two words"), S("}")};
  ASSERT_EQ(dictobj_dictionaryfromatoms(&d, 11, av), 0);
  ASSERT_TRUE(d);
  t_qor_int ac = 0;
  t_atom *got = nullptr;
  ASSERT_EQ(dictobj_dictionarytoatoms(d, &ac, &got), 0);
  EXPECT_EQ(atoms_text(ac, got), " a : 1 2 b : { c : two words }");
  sysmem_freeptr(got);
  object_free(d);
}

TEST_F(Dictobj, SymbolsFromAtomsKeepTheirCharacters) {
  // These values hold characters that mean something in the text form, such as quotes, backslashes
  // and spaces. Given as atoms they must arrive unchanged, without being unescaped or split.
  for (const char *value : {"x\\y", "a,b;c$", "say \"hi\" \\ now", "two words", "back\\ slash"}) {
    SCOPED_TRACE(value);
    t_atom av[] = {S("k"), S(":"), S(value)};
    t_dictionary *d = nullptr;
    ASSERT_EQ(dictobj_dictionaryfromatoms(&d, 3, av), 0);
    ASSERT_TRUE(d);
    t_symbol *got = nullptr;
    EXPECT_EQ(dictionary_getsym(d, gensym("k"), &got), QOR_ERR_NONE);
    // Symbols are unique per text, so comparing the pointers compares every character.
    EXPECT_EQ(got, gensym(value));
    object_free(d);
  }
}

TEST_F(Dictobj, ValidateAgainstTemplate) {
  // The "*" accepts any value for a, but the key must exist. The values of b are a required
  // beginning: 1 2 3 passes, while 1 alone is too short.
  t_dictionary *templ = from_text("a : * b : 1 2");
  struct {
    const char *candidate;
    t_qor_int ok;
  } cases[] = {
      {"a : anything b : 1 2 3", 1},
      {"a : 9 b : 1 2", 1},
      {"a : 9 b : 1", 0},      // shorter than the template
      {"a : 9 b : 1 3", 0},    // differs
      {"b : 1 2", 0},          // key missing
      {"a : 9 b : 1. 2", 0},   // other type
  };
  for (const auto &c : cases) {
    t_dictionary *cand = from_text(c.candidate);
    EXPECT_EQ(dictobj_validate((t_object *)templ, (t_object *)cand), c.ok) << c.candidate;
    object_free(cand);
  }
  // A null on either side is answered with 0, so callers get "not valid" and no crash.
  EXPECT_EQ(dictobj_validate((t_object *)templ, nullptr), 0);
  EXPECT_EQ(dictobj_validate(nullptr, (t_object *)templ), 0);
  object_free(templ);
}

// A long or float fills only part of the atom's word; the rest may hold any
// bytes and is not part of the value.
TEST_F(Dictobj, ValidateComparesOnlyTheValueWord) {
  t_dictionary *templ = from_text("b : 1 2.5");
  t_atom av[2];
  // All bits of the word are set first. Where a long or float is narrower than the word, the
  // leftover bytes then differ from those in the parsed template, and a comparison of whole words
  // would fail.
  for (t_atom &a : av) a.a_w.w_obj = (t_object *)(intptr_t)-1;
  atom_setlong(&av[0], 1);
  atom_setfloat(&av[1], 2.5);
  t_dictionary *cand = dictionary_new();
  dictionary_appendatoms(cand, gensym("b"), 2, av);
  EXPECT_EQ(dictobj_validate((t_object *)templ, (t_object *)cand), 1);
  object_free(cand);
  object_free(templ);
}

TEST_F(Dictobj, SafeAtomsAndOutput) {
  Wired src(object_alloc(source_class()));
  // The recorder is not held by a Wired, so the test frees it itself at the end. Its index 0 is
  // the number that starts each logged line.
  recorder *r = (recorder *)object_alloc(recorder_class());
  r->index = 0;
  r->tag = "";
  void *out = outlet_append(src.obj(), nullptr, nullptr);
  outlet_add(out, r);

  t_dictionary *d = dictionary_new();
  t_atom one = atom_build::O(d);
  // A lone dictionary atom goes out as the message "dictionary" with the dictionary's name. The
  // receiver gets a symbol to look up, never the raw pointer.
  dictobj_outlet_atoms(out, 1, &one);
  t_symbol *name = dictobj_namefromptr(d);
  ASSERT_TRUE(name);
  EXPECT_EQ(take_log(), (Log{std::string("0 dictionary ") + name->s_name}));

  t_atomarray *arr = atomarray_new(0, nullptr);
  // Inside a longer list a named dictionary becomes "(dictionary:name)" and the atomarray a fixed
  // placeholder, so the message holds no object atoms. The conversion works on a copy.
  t_atom mixed[] = {L(1), atom_build::O(d), atom_build::O(arr)};
  dictobj_outlet_atoms_prefix(out, gensym("pre"), 3, mixed);
  EXPECT_EQ(take_log(), (Log{std::string("0 pre 1 (dictionary:") + name->s_name + ") <atomarray-object>"}));
  EXPECT_EQ(mixed[1].a_type, A_OBJ);  // the caller's atoms are left alone

  t_atom plain[] = {S("set"), L(3)};
  outlet_atoms_prefix(out, gensym(""), 2, plain);
  outlet_atoms_prefix(out, gensym("tag"), 2, plain);
  // An atom with a null object sends nothing, which is why the log below has just the two lines of
  // the prefix calls.
  t_atom nothing = atom_build::O(nullptr);
  dictobj_outlet_atoms(out, 1, &nothing);
  EXPECT_EQ(take_log(), (Log{"0 set 3", "0 tag set 3"}));

  t_dictionary *loose = dictionary_new();
  t_atom a = atom_build::O(loose);
  // This works on the atom in place and returns 1 when it replaced an object. The loose dictionary
  // has no name to offer, so it becomes a placeholder; the second call finds a symbol and returns
  // 0.
  EXPECT_EQ(dictobj_atom_safety(&a), 1);
  EXPECT_EQ(a.a_w.w_sym, gensym("<dictionary-object>"));
  EXPECT_EQ(dictobj_atom_safety(&a), 0);
  t_atom other = atom_build::O(r);
  dictobj_atom_safety(&other);
  EXPECT_EQ(other.a_w.w_sym, gensym("<other-object>"));

  // Only the atoms lost their object pointers. The objects themselves still belong to the test.
  object_free(loose);
  object_free(arr);
  object_free(d);
  object_free(r);
}

}  // namespace
