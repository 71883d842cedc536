// Fuzz target of the JSON reader: parses the input; a failure must leave the
// caller's atom alone and describe itself in a bounded text; a success must
// write back as JSON that reads again, and writing that reading gives the
// same text (the layout is a fixed point after one round).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "fuzz_check.h"

namespace {

t_jsonreader *s_reader = nullptr;

// The JSON text of a parsed value.
std::string write(const t_atom &value) {
  t_jsonwriter *w = jsonwriter_new();
  fuzz_check(w != nullptr);
  if (atomisdictionary(&value))
    fuzz_check(jsonwriter_writedictionary(w, reinterpret_cast<t_dictionary *>(value.a_w.w_obj)) == QOR_ERR_NONE);
  else
    fuzz_check(jsonwriter_writeatomarray(w, value.a_w.w_obj) == QOR_ERR_NONE);
  t_handle h = nullptr;
  jsonwriter_getoutput(w, &h);
  std::string text(*h, (size_t)w->w_total);
  fuzz_check(std::strlen(*h) == text.size());
  object_free(w);
  return text;
}

bool parse(const char *text, size_t size, t_atom *result) {
  result->a_type = A_INT;
  result->a_w.w_long = 77;
  if (jsonreader_parse_len(s_reader, text, (t_qor_int)size, result) == QOR_ERR_NONE) {
    fuzz_check(atomisdictionary(result) || atomisatomarray(result));
    return true;
  }
  fuzz_check(result->a_type == A_INT && result->a_w.w_long == 77);
  char buf[JSONREADER_ERRORSTRING_SIZE + 16];
  std::memset(buf, 'x', sizeof buf);
  jsonreader_errorstring(s_reader, text, buf);
  fuzz_check(std::memchr(buf, 0, JSONREADER_ERRORSTRING_SIZE) != nullptr);
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  obex_kernel_startup();
  jsonreader_initclass();
  jsonwriter_initclass();
  s_reader = jsonreader_new();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An exactly sized copy, so that a read past the end is caught.
  std::vector<char> bytes(data, data + size);
  t_qor_int dictionaries = dictionary_instancecount();
  t_atom value;
  if (!parse(bytes.data(), bytes.size(), &value)) {
    fuzz_check(dictionary_instancecount() == dictionaries);
  } else {
    std::string first = write(value);
    object_free(value.a_w.w_obj);
    t_atom again;
    fuzz_check(parse(first.data(), first.size(), &again));
    std::string second = write(again);
    object_free(again.a_w.w_obj);
    t_atom third;
    fuzz_check(parse(second.data(), second.size(), &third));
    fuzz_check(write(third) == second);
    object_free(third.a_w.w_obj);
    fuzz_check(dictionary_instancecount() == dictionaries);
  }
  // The section skippers over the same bytes, NUL-terminated.
  std::string text(bytes.begin(), bytes.end());
  const char *end = json_skipobject(text.c_str());
  fuzz_check(!end || (end > text.c_str() && end <= text.c_str() + text.size()));
  end = json_skiparray(text.c_str());
  fuzz_check(!end || (end > text.c_str() && end <= text.c_str() + text.size()));
  return 0;
}
