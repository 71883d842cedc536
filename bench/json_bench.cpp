// Reading and writing a patcher-shaped JSON document of 5,000 boxes (about
// 10 MB of text in the writer's layout), and reading one of 214 boxes (about
// 424 KB). With JSON_BENCH_FILE (JSON_BENCH_SMALL_FILE) set, the text is also
// saved there, so that other readers can be timed on the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/objects/atomarray.h"
#include "core/objects/dictionary.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"

namespace {

// Builds a synthetic document from dictionaries, atom arrays and strings, turns it into text once,
// and times the JSON reader and writer on it. make_patcher and make_box assemble the tree through
// the put and atom helpers, and write_text serialises it. One shared Document keeps the large tree
// and both texts for the whole run. Every benchmark calls document() before its loop, because its
// constructor also starts the kernel and sets up the reader and writer classes. The read
// benchmarks work on the texts and the write benchmark on the tree, and each loop frees what it
// made.
constexpr int k_boxes = 5000;
constexpr int k_small_boxes = 214;

t_atom atom_long(t_qor_int v) {
  t_atom a;
  // The type and the member of a_w have to be set as a pair, since a reader of the atom picks the
  // member by a_type.
  a.a_type = A_INT;
  a.a_w.w_long = v;
  return a;
}

t_atom atom_float(float f) {
  t_atom a;
  a.a_type = A_FLOAT;
  a.a_w.w_float = f;
  return a;
}

// Going through void * does no pointer adjustment, so an object passed here must have its t_object
// header at the very start.
t_atom atom_obj(void *o) {
  t_atom a;
  a.a_type = A_OBJ;
  a.a_w.w_obj = static_cast<t_object *>(o);
  return a;
}

// Makes a new string object on each call, and the atom is the one handle to it, so the result has
// to go into a container that will release it.
t_atom atom_string(const std::string &s) { return atom_obj(string_new(s.c_str())); }

// Takes the atom by value, so callers can pass a temporary although dictionary_appendatom wants an
// address.
void put(t_dictionary *d, const char *key, t_atom a) { dictionary_appendatom(d, gensym(key), &a); }

void put_array(t_dictionary *d, const char *key, std::initializer_list<t_atom> atoms) {
  t_atomarray *a = atomarray_new((t_qor_int)atoms.size(), const_cast<t_atom *>(atoms.begin()));
  // The elements may be strings made just for this array, with no other holder, so the array is
  // told to free its children when it goes.
  atomarray_flags(a, ATOMARRAY_FLAG_FREECHILDREN);
  put(d, key, atom_obj(a));
}

t_dictionary *make_box(int i) {
  t_dictionary *b = dictionary_new();
  std::string id = "obj-" + std::to_string(i);
  put(b, "id", atom_string(id));
  put(b, "qorclass", atom_string("newobj"));
  put(b, "numinlets", atom_long(2));
  put(b, "numoutlets", atom_long(1));
  put_array(b, "outlettype", {atom_string("")});
  // Places the boxes on a grid 97 columns wide. Box 200 is in column 200 % 97 = 6 and row 200 / 97
  // = 2, which gives x = 63 and y = 44.5.
  put_array(b, "patching_rect",
            {atom_float((float)(i % 97) * 10.5f), atom_float((float)(i / 97) * 22.25f), atom_float(50.0f),
             atom_float(22.0f)});
  put_array(b, "presentation_rect", {atom_float(1.5f), atom_float(2.5f), atom_float(3.5f), atom_float(4.5f)});
  put(b, "fontname", atom_string("Arial"));
  put(b, "fontsize", atom_float(12.0f));
  std::string text;
  // Repeats the phrase to get a long string value: for a two-digit i one round is 32 characters,
  // so the text is 192.
  for (int k = 0; k < 6; k++) text += "pack " + std::to_string(i) + " f f s bang my text here ";
  put(b, "text", atom_string(text));
  t_dictionary *saved = dictionary_new();
  put(saved, "parameter_enable", atom_long(0));
  put(saved, "embed", atom_long(1));
  put(saved, "style", atom_string(""));
  put_array(saved, "color", {atom_float(0.2f), atom_float(0.3f), atom_float(0.4f), atom_float(1.0f)});
  put_array(saved, "bgcolor", {atom_float(0.1f), atom_float(0.1f), atom_float(0.1f), atom_float(1.0f)});
  put(b, "saved_object_attributes", atom_obj(saved));
  put(b, "varname", atom_string("v" + std::to_string(i)));
  put(b, "hint", atom_string(""));
  std::string note;
  for (int k = 0; k < 4; k++) note += "an annotation for box " + std::to_string(i) + " that is somewhat long. ";
  put(b, "annotation", atom_string(note));
  put_array(b, "args",
            {atom_long(1), atom_long(2), atom_long(3), atom_long(4), atom_long(5), atom_long(6), atom_long(7),
             atom_long(8), atom_long(9), atom_long(10), atom_string("a"), atom_string("b"), atom_string("c")});
  for (int k = 0; k < 34; k++) {
    std::string key = "attr" + std::to_string(k);
    // Odd k gives a number and even k a string, 17 of each: attr4 is "value4" and attr5 is 15.
    put(b, key.c_str(), k % 2 ? atom_long(k * 3) : atom_string("value" + std::to_string(k)));
  }
  // The caller gets the wrapper and not the box itself, so an element of the boxes array is a
  // dictionary with the single key "box".
  t_dictionary *wrap = dictionary_new();
  put(wrap, "box", atom_obj(b));
  return wrap;
}

// Returns a new root dictionary with the single key "patcher". The caller owns it, and freeing the
// root is how the benchmarks drop the whole tree.
t_dictionary *make_patcher(int box_count = k_boxes) {
  t_dictionary *p = dictionary_new();
  put(p, "fileversion", atom_long(1));
  t_dictionary *version = dictionary_new();
  put(version, "major", atom_long(8));
  put(version, "minor", atom_long(0));
  put(version, "revision", atom_long(1));
  put(p, "appversion", atom_obj(version));
  put_array(p, "rect", {atom_float(0), atom_float(0), atom_float(600), atom_float(400)});
  // Starts empty and grows by one append per box, so the growing is part of what
  // BM_JsonBuildWithoutText measures.
  t_atomarray *boxes = atomarray_new(0, nullptr);
  atomarray_flags(boxes, ATOMARRAY_FLAG_FREECHILDREN);
  for (int i = 0; i < box_count; i++) {
    t_atom a = atom_obj(make_box(i));
    atomarray_appendatom(boxes, &a);
  }
  put(p, "boxes", atom_obj(boxes));
  t_atomarray *lines = atomarray_new(0, nullptr);
  atomarray_flags(lines, ATOMARRAY_FLAG_FREECHILDREN);
  // Chains each box to the next, which takes one line fewer than there are boxes: 5,000 boxes give
  // 4,999 lines, from obj-0 to obj-1 and so on. With one box or none the loop does not run.
  for (int i = 0; i + 1 < box_count; i++) {
    t_dictionary *line = dictionary_new();
    put_array(line, "destination", {atom_string("obj-" + std::to_string(i + 1)), atom_long(0)});
    put_array(line, "source", {atom_string("obj-" + std::to_string(i)), atom_long(0)});
    put(line, "hidden", atom_long(0));
    t_dictionary *wrap = dictionary_new();
    put(wrap, "patchline", atom_obj(line));
    t_atom a = atom_obj(wrap);
    atomarray_appendatom(lines, &a);
  }
  put(p, "lines", atom_obj(lines));
  t_dictionary *root = dictionary_new();
  put(root, "patcher", atom_obj(p));
  return root;
}

std::string write_text(t_dictionary *d) {
  t_jsonwriter *w = jsonwriter_new();
  jsonwriter_writedictionary(w, d);
  t_handle h = nullptr;
  jsonwriter_getoutput(w, &h);
  // Copies the bytes while the writer is still alive. A handle is a pointer to a pointer, hence
  // *h, and the length comes from w_total and not from a search for a terminator.
  std::string text(*h, (size_t)w->w_total);
  object_free(w);
  return text;
}

// A null path means that the environment variable is not set, and nothing is written. A file that
// cannot be opened is passed over and the benchmarks still run. Binary mode keeps the bytes on
// disk equal to those parsed in memory.
void save_text(const std::string &text, const char *path) {
  if (!path) return;
  if (FILE *f = std::fopen(path, "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

struct Document {
  t_dictionary *dict = nullptr;
  std::string text;
  std::string small_text;
  Document() {
    // The order matters: the kernel starts first, then the reader and writer classes are set up,
    // and after that the tree is built and written.
    obex_kernel_startup();
    jsonreader_initclass();
    jsonwriter_initclass();
    dict = make_patcher();
    text = write_text(dict);
    save_text(text, std::getenv("JSON_BENCH_FILE"));
    // Of the small document only the text is needed later, so its tree is freed at once. The large
    // tree stays, because BM_JsonWrite writes it again and again.
    t_dictionary *small = make_patcher(k_small_boxes);
    small_text = write_text(small);
    object_free(small);
    save_text(small_text, std::getenv("JSON_BENCH_SMALL_FILE"));
  }
};

Document &document() {
  // Built on the first call and reused from then on. A benchmark must make that call before its
  // timed loop, or the first one to run would pay for building the whole document.
  static Document doc;
  return doc;
}

// Parses text over and over; the result is freed outside the timing.
void read_text(benchmark::State &state, const std::string &text) {
  // One reader serves all iterations, so making and freeing it stays out of the timing.
  t_jsonreader *r = jsonreader_new();
  for (auto _ : state) {
    t_atom result;
    if (jsonreader_parse_len(r, text.data(), (t_qor_int)text.size(), &result) != QOR_ERR_NONE) {
      state.SkipWithError("parse failed");
      // Leaves before the result is touched, so after a failed parse nothing is read from it or
      // freed. The reader is still freed below.
      break;
    }
    state.PauseTiming();
    object_free(result.a_w.w_obj);
    state.ResumeTiming();
  }
  object_free(r);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
  // Millions of bytes, not mebibytes: a text of 424,000 bytes shows as 0.424.
  state.counters["MB"] = (double)text.size() / 1e6;
}

void BM_JsonRead(benchmark::State &state) { read_text(state, document().text); }
BENCHMARK(BM_JsonRead)->Unit(benchmark::kMillisecond);

void BM_JsonReadSmall(benchmark::State &state) { read_text(state, document().small_text); }
BENCHMARK(BM_JsonReadSmall)->Unit(benchmark::kMillisecond);

// Parsing and freeing the result, as a caller that loads and drops a file pays.
void BM_JsonReadAndFree(benchmark::State &state) {
  Document &doc = document();
  t_jsonreader *r = jsonreader_new();
  for (auto _ : state) {
    t_atom result;
    if (jsonreader_parse_len(r, doc.text.data(), (t_qor_int)doc.text.size(), &result) != QOR_ERR_NONE) {
      state.SkipWithError("parse failed");
      break;
    }
    // Stays inside the timing, unlike the same call in read_text, so the gap between the two
    // benchmarks is roughly the cost of tearing the tree down.
    object_free(result.a_w.w_obj);
  }
  object_free(r);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)doc.text.size());
}
BENCHMARK(BM_JsonReadAndFree)->Unit(benchmark::kMillisecond);

// The containers alone: making the same dictionaries, arrays and strings
// from code, without any text. The floor under reading.
void BM_JsonBuildWithoutText(benchmark::State &state) {
  // Called for its side effects alone: make_patcher needs the kernel that the Document constructor
  // starts.
  document();
  for (auto _ : state) {
    t_dictionary *d = make_patcher();
    state.PauseTiming();
    object_free(d);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_JsonBuildWithoutText)->Unit(benchmark::kMillisecond);

// The text is not fetched with jsonwriter_getoutput, so the time covers making a writer, writing
// the tree and freeing the writer.
void BM_JsonWrite(benchmark::State &state) {
  Document &doc = document();
  size_t bytes = 0;
  for (auto _ : state) {
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, doc.dict);
    // Has to be read before the writer is freed. The tree does not change between iterations, so
    // the last value holds for each of them in the throughput below.
    bytes = (size_t)w->w_total;
    object_free(w);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
  state.counters["MB"] = (double)bytes / 1e6;
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);

}  // namespace
