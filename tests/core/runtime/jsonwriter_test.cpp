/*
 * Drives the JSON writer with hand-made atoms, arrays and dictionaries and compares the text it
 * yields with fixture files, literals or snprintf output. The fixture class holds one live writer;
 * text accumulates in it across calls until it is replaced, so helpers that need the text of one
 * value alone free the writer and make another. Console messages are drained before and after a
 * test, which lets a test count the lines it caused. Some tests feed the text to the JSON reader
 * to show that the distinctions between atom types survive the round trip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/objects/linklist.h"
#include "core/console_capture.h"
#include "core/json_fixture.h"
#include "kernel_fixture.h"
#include "core/runtime/console_ring.h"

using json_test::obj_atom;
using json_test::show;

namespace {

// Reads in binary mode so that line ends are compared byte for byte. A file that cannot be opened
// yields an empty string, so the problem shows up as a text mismatch in the calling test.
std::string fixture(const char *name) {
  std::ifstream in(std::string(QOR_JSON_FIXTURE_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

t_atom sym(const char *s) {
  t_atom a;
  a.a_type = A_SYM;
  a.a_w.w_sym = gensym(s);
  return a;
}

// The word is zeroed first: an int fills only part of it, and a symbol atom
// made this way must read as a null symbol, not as the stack's leftovers.
t_atom typed(int16_t type, t_qor_int v) {
  t_atom a{};
  a.a_type = type;
  a.a_w.w_long = v;
  return a;
}

t_atom flt(float f) {
  t_atom a;
  a.a_type = A_FLOAT;
  a.a_w.w_float = f;
  return a;
}

// The flag makes the array responsible for the objects inside it, which is why callers free only
// the array or the dictionary that holds it. Strings or dictionaries passed in must not be freed a
// second time.
t_atomarray *array_of(std::vector<t_atom> atoms) {
  t_atomarray *a = atomarray_new((t_qor_int)atoms.size(), atoms.data());
  atomarray_flags(a, ATOMARRAY_FLAG_FREECHILDREN);
  return a;
}

class JsonWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The echo setting is global to the console, so it is remembered here and put back in
    // TearDown.
    saved_echo_ = console_ring_getecho();
    console_ring_setecho(0);
    // Drops lines left over from earlier work, since tests compare the exact number of lines they
    // get.
    take();
    // Start-up makes the classes; a test program makes them itself.
    jsonwriter_initclass();
    jsonreader_initclass();
    // Made through the class name rather than jsonwriter_new, so the registration done just above
    // is exercised as well. If it fails, the fatal assertion keeps the test body from running with
    // a null writer.
    writer_ = static_cast<t_jsonwriter *>(object_new(gensym("nobox"), gensym("jsonwriter")));
    ASSERT_NE(writer_, nullptr);
  }
  void TearDown() override {
    // The writer goes first and the console is drained after it, so a line posted while freeing
    // cannot leak into the next test.
    object_free(writer_);
    take();
    console_ring_setecho(saved_echo_);
  }
  std::string output() {
    t_handle h = nullptr;
    EXPECT_EQ(jsonwriter_getoutput(writer_, &h), QOR_ERR_NONE);
    // The length comes from the writer's own total and not from a search for the terminator. The
    // copy lets the result outlive the writer, whose handle it was read from.
    return std::string(*h, (size_t)writer_->w_total);
  }
  // Replaces the writer first, so the result holds this atom's text and nothing written earlier.
  // Anything a test set on the old writer, such as unsigned keys, is lost by the call.
  std::string atom_text(const t_atom &a) {
    object_free(writer_);
    writer_ = jsonwriter_new();
    jsonwriter_writeatom(writer_, &a);
    return output();
  }
  std::vector<std::string> take() { return console_capture::console_kind_texts(); }

  t_jsonwriter *writer_ = nullptr;
  t_qor_int saved_echo_ = 0;
};

TEST_F(JsonWriterTest, NestedDictionaryLayoutMatchesTheFixture) {
  t_dictionary *inner = dictionary_new();
  dictionary_appendlong(inner, gensym("b"), 1);
  t_dictionary *d = dictionary_new();
  dictionary_appendobject(d, gensym("a"), reinterpret_cast<t_object *>(inner));
  dictionary_appendlong(d, gensym("c"), 2);
  jsonwriter_writedictionary(writer_, d);
  EXPECT_EQ(output(), fixture("nested.json"));
  object_free(d);
}

TEST_F(JsonWriterTest, PatcherShapedLayoutMatchesTheFixture) {
  t_dictionary *box1 = dictionary_new();
  dictionary_appendsym(box1, gensym("id"), gensym("obj-1"));
  dictionary_appendstring(box1, gensym("text"), "pack 1 2");
  t_dictionary *wrap1 = dictionary_new();
  dictionary_appendobject(wrap1, gensym("box"), reinterpret_cast<t_object *>(box1));
  t_dictionary *wrap2 = dictionary_new();
  dictionary_appendobject(wrap2, gensym("box"), reinterpret_cast<t_object *>(dictionary_new()));

  t_dictionary *patcher = dictionary_new();
  dictionary_appendlong(patcher, gensym("fileversion"), 1);
  dictionary_appendobject(patcher, gensym("rect"),
                          reinterpret_cast<t_object *>(array_of({flt(0), flt(45.5f), flt(640), flt(480)})));
  dictionary_appendobject(patcher, gensym("boxes"),
                          reinterpret_cast<t_object *>(array_of({obj_atom(wrap1), obj_atom(wrap2)})));
  dictionary_appendobject(patcher, gensym("empty"), reinterpret_cast<t_object *>(array_of({})));
  dictionary_appendsym(patcher, gensym("name"), gensym("a \"quoted\"\ttab"));
  dictionary_appendobject(patcher, gensym("specials"),
                          reinterpret_cast<t_object *>(array_of({typed(A_SEMI, 0), typed(A_COMMA, 0),
                                                                 typed(A_DOLLAR, 1), sym("1x"), sym(";"),
                                                                 typed(A_INT, -7), flt(0.001f)})));
  // The fourth special is a dollar symbol.
  t_atomarray *specials = nullptr;
  // The array is fetched back so that one element can be retagged in place. Index 3 is the symbol
  // atom "1x": only its type changes and its word still points to the symbol, the pairing that is
  // written with a leading dollar sign.
  dictionary_getatomarray(patcher, gensym("specials"), reinterpret_cast<t_object **>(&specials));
  specials->av[3].a_type = A_DOLLSYM;
  t_atom none = typed(A_NOTHING, 0);
  dictionary_appendatom(patcher, gensym("none"), &none);

  t_dictionary *root = dictionary_new();
  dictionary_appendobject(root, gensym("patcher"), reinterpret_cast<t_object *>(patcher));
  EXPECT_EQ(jsonwriter_writedictionary(writer_, root), QOR_ERR_NONE);
  EXPECT_EQ(output(), fixture("layout.json"));
  // Both counters must be back at zero once the outermost dictionary closes; a leftover depth
  // would indent whatever this writer is given next.
  EXPECT_EQ(writer_->w_depth, 0);
  EXPECT_EQ(writer_->w_entry, 0);
  object_free(root);
}

TEST_F(JsonWriterTest, UnsignedKeysWriteTheirWholeNumbersUnsigned) {
  static t_symbol *const keys[] = {gensym("date"), nullptr};
  t_dictionary *d = dictionary_new();
  // The value does not fit a signed 32-bit integer: 4265438400 - 4294967296 = -29528896 is what
  // the dictionary really stores. Only the key list makes the writer print it as 4265438400, while
  // "other" is not listed and keeps its minus sign.
  dictionary_appendlong(d, gensym("date"), (t_qor_int)(uint32_t)4265438400u);
  dictionary_appendlong(d, gensym("other"), -1);
  jsonwriter_setunsignedkeys(writer_, keys);
  jsonwriter_writedictionary(writer_, d);
  const std::string text = output();
  EXPECT_EQ(text, "{\n\t\"date\" : 4265438400,\n\t\"other\" : -1\n}\n");
  object_free(d);
  // Read back with the same keys, the date is the same 32-bit pattern.
  t_jsonreader *reader = jsonreader_new();
  jsonreader_setunsignedkeys(reader, keys);
  t_atom result = {};
  ASSERT_EQ(jsonreader_parse(reader, text.c_str(), &result), QOR_ERR_NONE);
  EXPECT_EQ(show(result), "{date:-29528896,other:-1}");
  object_free(result.a_w.w_obj);
  object_free(reader);
}

// Empty containers keep their surrounding layout: the dictionary has an empty line between its
// braces, and the array has both of its inner spaces with nothing between them.
TEST_F(JsonWriterTest, EmptyDictionaryAndEmptyArray) {
  t_dictionary *d = dictionary_new();
  jsonwriter_writedictionary(writer_, d);
  EXPECT_EQ(output(), "{\n\n}\n");
  object_free(d);
  t_atomarray *a = atomarray_new(0, nullptr);
  EXPECT_EQ(atom_text(obj_atom(a)), "[  ]");
  object_free(a);
}

TEST_F(JsonWriterTest, AtomsAreWrittenByType) {
  t_string *tabquote = string_new("a\tb\"c\\d/e");
  t_string *controls = string_new("f\x0C" "g\x01h\x1F\x7F");
  t_string *utf8 = string_new("\xC3\xA9\xF0\x9F\x98\x80");
  // The literal is split because a hex escape swallows following hex digits, so "\xFFb" would be
  // read as one number. It holds a byte that cannot start a character, a lead byte without its
  // continuation, and an encoded surrogate. Each bad byte is replaced separately, so the
  // surrogate's three bytes give three replacement characters and the whole string gives five.
  t_string *broken = string_new("a\xFF" "b\xC3" "c\xED\xA0\x80");
  t_string *empty = string_new(nullptr);
  const struct {
    t_atom atom;
    const char *text;
  } cases[] = {
      {typed(A_NOTHING, 0), "null"},
      {typed(A_INT, -2147483647 - 1), "-2147483648"},
      {typed(A_INT, 42), "42"},
      {flt(0.5f), "0.5"},
      {flt(100.0f), "100.0"},
      {flt(2.0f), "2.0"},
      {flt(-1.25f), "-1.25"},
      {flt(1e-7f), "0.0"},
      {flt(0.1f), "0.1"},
      {flt(3.4028235e38f), "340282346638528859811704183484516925440.0"},
      {sym("plain"), "\"plain\""},
      {sym(";"), "\"\\u003b\""},
      {sym(","), "\"\\u002c\""},
      {sym("$"), "\"\\u0024\""},
      {sym("$1"), "\"$1\""},
      {sym(";;"), "\";;\""},
      {typed(A_SYM, 0), "\"\""},
      {typed(A_SEMI, 0), "\";\""},
      {typed(A_COMMA, 0), "\",\""},
      {typed(A_DOLLAR, 3), "\"$3\""},
      {obj_atom(tabquote), "\"a\\tb\\\"c\\\\d/e\""},
      {obj_atom(controls), "\"f\\fg\\u0001h\\u001f\x7F\""},
      {obj_atom(utf8), "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {obj_atom(broken), "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {obj_atom(empty), "\"\""},
  };
  for (const auto &c : cases) EXPECT_EQ(atom_text(c.atom), c.text) << show(c.atom);
  t_atom ds = sym("1x");
  ds.a_type = A_DOLLSYM;
  EXPECT_EQ(atom_text(ds), "\"$1x\"");
  // With no symbol to write, the dollar sign is left out too, so the result is an empty string and
  // not "$".
  ds.a_w.w_sym = nullptr;
  EXPECT_EQ(atom_text(ds), "\"\"");
  for (t_string *s : {tabquote, controls, utf8, broken, empty}) object_free(s);
  // Replacing bad bytes and null symbols is silent; a console line from one of the cases above
  // would fail here.
  EXPECT_TRUE(take().empty());
}

// Each byte that is written otherwise than as it is, placed at every
// position of plain text of every length around sixteen and thirty-two:
// the text before and after it stays, and the byte takes its written form.
TEST_F(JsonWriterTest, BytesNeedingAnotherFormAreWrittenSoWhereverTheyFall) {
  const struct {
    const char *in, *out;
  } specials[] = {{"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x01", "\\u0001"},
                  {"\xC3\xA9", "\xC3\xA9"}, {"\xFF", "\xEF\xBF\xBD"}, {"\x7F", "\x7F"}};
  // Lengths 0 to 40 with each insertion point make 861 placements, and with seven special pieces
  // 6027 strings. That puts a special byte before, on and after the sixteen and thirty-two byte
  // marks, with tails of many lengths behind it.
  for (size_t length = 0; length <= 40; length++) {
    for (size_t at = 0; at <= length; at++) {
      for (const auto &sp : specials) {
        std::string before, after;
        // Text before the piece is lower case and text after it upper case, with the letter tied
        // to its index. For length 4 at position 2 this gives "ab" and "CD", so a dropped, doubled
        // or shifted byte changes the expected string.
        for (size_t i = 0; i < at; i++) before += (char)('a' + i % 26);
        for (size_t i = at; i < length; i++) after += (char)('A' + i % 26);
        t_string *text = string_new((before + sp.in + after).c_str());
        EXPECT_EQ(atom_text(obj_atom(text)), "\"" + before + sp.out + after + "\"")
            << "length " << length << " at " << at << " " << sp.out;
        object_free(text);
      }
    }
  }
  // The same lengths without a special byte, where the whole text must pass through unchanged;
  // length 0 leaves just the two quotes.
  for (size_t length = 0; length <= 40; length++) {
    std::string plain(length, 'q');
    t_string *text = string_new(plain.c_str());
    EXPECT_EQ(atom_text(obj_atom(text)), "\"" + plain + "\"");
    object_free(text);
  }
}

TEST_F(JsonWriterTest, FloatsHaveSixDecimalsCorrectlyRoundedThenTrimmed) {
  // Ties at the seventh decimal (k/128), halves, and random bit patterns.
  std::vector<float> values = {0.0078125f, -0.0078125f, 0.0234375f, 1e-7f, -1e-7f, -0.0f, 5e-7f, 4.9999997e-7f,
                               9.2233715e12f, 1.8446743e19f, 1e30f, -3.4028235e38f, 1.17549435e-38f};
  // Odd k gives the ties: 1/128 = 0.0078125 is exact in binary and lies halfway between 0.007812
  // and 0.007813. Even k needs six decimals at most, as 2/128 = 0.015625.
  for (int k = -300; k <= 300; k++) values.push_back((float)k / 128.0f);
  // A fixed seed and unsigned wraparound give the same bit patterns on each run, so a failure can
  // be repeated. Patterns for infinity and NaN are skipped because they have no decimal form to
  // compare.
  uint32_t bits = 12345;
  while (values.size() < 20000) {
    bits = bits * 1664525u + 1013904223u;
    float f;
    memcpy(&f, &bits, sizeof f);
    if (std::isfinite(f)) values.push_back(f);
  }
  std::vector<t_atom> atoms;
  std::string expect = "[ ";
  for (size_t i = 0; i < values.size(); i++) {
    atoms.push_back(flt(values[i]));
    // The widest result, the most negative float, needs a sign, 39 digits, the point and six
    // decimals, 47 characters in all, so 128 bytes are plenty.
    char buf[128];
    snprintf(buf, sizeof buf, "%f", (double)values[i]);
    // Trailing zeros go, but one digit stays after the point: "0.500000" becomes "0.5" and
    // "100.000000" becomes "100.0".
    std::string text = buf;
    while (text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    expect += (i ? ", " : "") + text;
  }
  expect += " ]";
  t_atomarray *a = array_of(atoms);
  EXPECT_EQ(atom_text(obj_atom(a)), expect);
  object_free(a);
}

TEST_F(JsonWriterTest, WholeFloatsAroundTheExactIntegerRangeReadAsSixDecimalsTrimmed) {
  // The values sit around limits of the float format. From 8388608 (2^23) on there is no fraction,
  // so 8388607.5 is the last half. Past 16777216 (2^24) whole numbers are skipped, hence the step
  // to 16777218. 2147483520 is the largest float below 2^31.
  const float values[] = {1.0f,        -1.0f,       0.0f,         -0.0f,        10.0f,        -100.0f,
                          8388607.0f,  8388607.5f,  -8388607.5f,  8388608.0f,   16777215.0f,  -16777215.0f,
                          16777216.0f, -16777216.0f, 16777218.0f, 2147483520.0f, 2147483648.0f, -2147483648.0f,
                          4294967296.0f, 1e10f,     -1e15f,       0.5f,         -0.5f,        1.5f};
  for (float f : values) {
    char buf[128];
    snprintf(buf, sizeof buf, "%f", (double)f);
    std::string text = buf;
    while (text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    EXPECT_EQ(atom_text(flt(f)), text) << buf;
  }
}

TEST_F(JsonWriterTest, NamesAroundTheShortTextLengthAreQuotedTheSameWay) {
  const struct {
    const char *piece;
    const char *written;
  } tails[] = {{"", ""}, {"\"", "\\\""}, {"\xC3\xA9", "\xC3\xA9"}, {"\t", "\\t"}};
  // The tails add up to two bytes, so names of 254 to 259 bytes occur, on both sides of 256. Each
  // name is written once as a value and once as a dictionary key, and both must be quoted alike.
  for (size_t length : {0, 1, 254, 255, 256, 257, 300}) {
    for (const auto &t : tails) {
      const std::string plain(length, 'k');
      t_symbol *name = gensym((plain + t.piece).c_str());
      const std::string expect = "\"" + plain + t.written + "\"";
      t_atom a;
      atom_setsym(&a, name);
      EXPECT_EQ(atom_text(a), expect) << "length " << length;
      t_dictionary *d = dictionary_new();
      // The smallest integer has the longest text a whole number can take, so a long key is
      // followed at once by a long value.
      dictionary_appendlong(d, name, std::numeric_limits<t_qor_int>::min());
      object_free(writer_);
      writer_ = jsonwriter_new();
      jsonwriter_writedictionary(writer_, d);
      EXPECT_NE(output().find(expect + " : " + std::to_string(std::numeric_limits<t_qor_int>::min())), std::string::npos) << "length " << length;
      object_free(d);
    }
  }
}

TEST_F(JsonWriterTest, OutOfRangeFloatsAndStrangeAtomsStillGiveJson) {
  EXPECT_EQ(atom_text(flt(std::numeric_limits<float>::infinity())), "0.0");
  EXPECT_EQ(atom_text(flt(-std::numeric_limits<float>::infinity())), "0.0");
  EXPECT_EQ(atom_text(flt(std::numeric_limits<float>::quiet_NaN())), "0.0");
  // One line per replaced value, in the order written: two infinities and one NaN. The number
  // before the colon is the kind of the console line.
  std::vector<std::string> lines = take();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "2:detected out-of-range float value (inf or nan) when writing JSON file, replacing with 0");

  EXPECT_EQ(atom_text(typed(A_GIMME, 0)), "null");
  lines = take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "0:jsonwriter_writeatom: unsupported atom type: 8");

  // An object with no JSON form: null, and the call says so.
  t_linklist *other = linklist_new();
  object_free(writer_);
  writer_ = jsonwriter_new();
  t_atom a = obj_atom(other);
  // The error code and the output are separate: the call reports the failure, yet "null" is
  // written so that the text stays valid JSON.
  EXPECT_EQ(jsonwriter_writeatom(writer_, &a), QOR_ERR_GENERIC);
  EXPECT_EQ(output(), "null");

  // In a dictionary the key keeps a value.
  t_dictionary *d = dictionary_new();
  // The dictionary only refers to the list because of the flag, so the list outlives it and is
  // freed on its own below.
  dictionary_appendobject_flags(d, gensym("list"), reinterpret_cast<t_object *>(other), QOR_HOLD_REF);
  object_free(writer_);
  writer_ = jsonwriter_new();
  jsonwriter_writedictionary(writer_, d);
  EXPECT_EQ(output(), "{\n\t\"list\" : null\n}\n");
  object_free(d);
  object_free(other);
}

TEST_F(JsonWriterTest, WrittenTextReadsBackAsTheSameValues) {
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, gensym("n"), -3);
  dictionary_appendfloat(d, gensym("f"), 2.5);
  dictionary_appendsym(d, gensym("s"), gensym("hello world"));
  dictionary_appendsym(d, gensym(";"), gensym(";"));
  // Type-tagged specials stand next to symbols with the same characters. In the expected text the
  // tagged ones come back bare (; , $2) and the symbols quoted, while the infinity returns as 0.
  dictionary_appendobject(
      d, gensym("specials"),
      reinterpret_cast<t_object *>(array_of({typed(A_SEMI, 0), typed(A_COMMA, 0), typed(A_DOLLAR, 2), sym("$"),
                                             sym(","), flt(std::numeric_limits<float>::infinity())})));
  dictionary_appendstring(d, gensym("ctl"), "a\x0C" "b\x02\r\n");
  t_atom none = typed(A_NOTHING, 0);
  dictionary_appendatom(d, gensym("none"), &none);
  jsonwriter_writedictionary(writer_, d);
  std::string text = output();
  // Freed before parsing, so the values read back come from the text alone.
  object_free(d);

  t_jsonreader *r = jsonreader_new();
  t_atom back;
  ASSERT_EQ(jsonreader_parse(r, text.c_str(), &back), QOR_ERR_NONE) << text;
  EXPECT_EQ(show(back),
            "{n:-3,f:f2.5,s:\"hello world\",;:\";\",specials:[;,,,$2,\"$\",\",\",f0],ctl:\"a\fb\x02\r\n\",none:_}");
  object_free(back.a_w.w_obj);
  object_free(r);
}

TEST_F(JsonWriterTest, IndentationStopsAt511Tabs) {
  // The depth is set by hand, as nesting 600 dictionaries would be the only other way; 600 tabs
  // are asked for and 511 arrive.
  writer_->w_depth = 600;
  jsonwriter_writeindent(writer_);
  EXPECT_EQ(output(), std::string(511, '\t'));
  writer_->w_depth = 0;
  jsonwriter_writeline(writer_, "x");
  // Asking for the output does not reset it: the earlier tabs are still in front. At depth 0 the
  // new line itself gets no indent.
  EXPECT_EQ(output(), std::string(511, '\t') + "x\n");
}

TEST_F(JsonWriterTest, OutputHandleIsShrunkAndCanBeDetached) {
  t_handle h = nullptr;
  EXPECT_EQ(jsonwriter_getoutput(writer_, &h), QOR_ERR_NONE);
  // A writer that has written nothing still hands out a handle of one byte, the terminator.
  EXPECT_EQ(sysmem_handlesize(h), 1u);
  EXPECT_EQ((*h)[0], 0);
  std::string big(10000, 'z');
  jsonwriter_writestring(writer_, big.c_str());
  jsonwriter_write(writer_, "!");
  // 10000 characters, two quotes, the "!" and the terminator make 10004. While writing, the buffer
  // may be larger; asking for the output trims it to exactly that size.
  EXPECT_GE(sysmem_handlesize(writer_->w_output), 10004u);
  jsonwriter_getoutput(writer_, &h);
  EXPECT_EQ(sysmem_handlesize(h), 10004u);
  EXPECT_EQ(std::string(*h), "\"" + big + "\"!");
  // After detaching, the handle belongs to the caller: it must outlive the writer and be released
  // with sysmem_freehandle. A fresh writer is made because TearDown frees whatever writer_ points
  // to.
  jsonwriter_detachoutput(writer_, 1);
  object_free(writer_);
  writer_ = jsonwriter_new();
  EXPECT_EQ(std::string(*h), "\"" + big + "\"!");
  sysmem_freehandle(h);
}

// An object that is no atom array but answers "getsize" and "getindex".
struct counter {
  // Must stay the first field, because the struct is passed around as a plain object pointer.
  t_object ob;
  t_qor_int n;
};
t_qor_int counter_getsize(counter *x) { return x->n; }
// Answers ten times the index without checking the range, so the numbers written show which
// indices were asked for.
t_qor_err counter_getindex(counter *x, t_qor_int i, t_atom *a) {
  a->a_type = A_INT;
  a->a_w.w_long = i * 10;
  return 0;
}

TEST_F(JsonWriterTest, AnyObjectAnsweringSizeAndIndexWritesAsAnArray) {
  // The static initialiser registers the class once per process, even if the test is repeated.
  static t_class *c = [] {
    t_class *k = class_new("jsonwriter_test_counter", nullptr, nullptr, sizeof(counter), nullptr, 0);
    class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(counter_getsize)), "getsize",
                    A_CANT, 0);
    class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(counter_getindex)), "getindex",
                    A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *x = static_cast<counter *>(object_alloc(c));
  // A size of 3 means indices 0, 1 and 2, hence 0, 10 and 20.
  x->n = 3;
  jsonwriter_writeatomarray(writer_, &x->ob);
  EXPECT_EQ(output(), "[ 0, 10, 20 ]");
  object_free(x);
}

TEST_F(JsonWriterTest, WritesThroughItsMessages) {
  // SetUp has already done this, so the call also shows that initialising the class twice does no
  // harm.
  jsonwriter_initclass();
  t_atomarray *a = array_of({typed(A_INT, 1), sym("x")});
  object_method(writer_, gensym("writeatomarray"), a);
  t_handle h = nullptr;
  object_method(writer_, gensym("getoutput"), &h);
  EXPECT_STREQ(*h, "[ 1, \"x\" ]");
  object_free(a);
}

}  // namespace
