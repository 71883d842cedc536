// Helpers of the JSON reader and writer tests: a compact text of parsed
// values, building values from code, and the written text of a dictionary
// with its MD5 digest.
#pragma once

#include <cstdio>
#include <string>

#include "core/objects/atomarray.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/digest.h"
#include "core/runtime/jsonwriter.h"
#include "core/runtime/sysmem.h"

namespace json_test {

// Compact text of a value: {k:v,...} dictionaries in key order, [a,b]
// arrays, 12 longs, f1.5 floats, "text" strings, 'name' symbols, ; , $1
// $'name' for the special atoms and _ for the empty atom.
inline std::string show(const t_atom &a) {
  char buf[64];
  switch (a.a_type) {
    case A_NOTHING: return "_";
    case A_INT: return std::to_string(a.a_w.w_long);
    case A_FLOAT:
      snprintf(buf, sizeof buf, "f%g", (double)a.a_w.w_float);
      return buf;
    case A_SYM: return std::string("'") + a.a_w.w_sym->s_name + "'";
    case A_SEMI: return ";";
    case A_COMMA: return ",";
    case A_DOLLAR: return "$" + std::to_string(a.a_w.w_long);
    case A_DOLLSYM: return std::string("$'") + a.a_w.w_sym->s_name + "'";
    case A_OBJ: break;
    default: return "?type" + std::to_string(a.a_type);
  }
  t_object *o = a.a_w.w_obj;
  t_symbol *cls = object_classname(o);
  if (cls == gensym("string")) return std::string("\"") + string_getptr(reinterpret_cast<t_string *>(o)) + "\"";
  if (cls == gensym("atomarray")) {
    auto *arr = reinterpret_cast<t_atomarray *>(o);
    std::string s = "[";
    for (t_qor_int i = 0; i < arr->ac; i++) s += (i ? "," : "") + show(arr->av[i]);
    return s + "]";
  }
  if (cls == gensym("dictionary")) {
    auto *d = reinterpret_cast<t_dictionary *>(o);
    std::string s = "{";
    bool first = true;
    std::pair<std::string *, bool *> ctx(&s, &first);
    dictionary_funall(
        d,
        [](void *e, void *arg) -> t_qor_int {
          auto *out = static_cast<std::pair<std::string *, bool *> *>(arg);
          auto *entry = static_cast<t_dictionary_entry *>(e);
          if (!*out->second) *out->first += ",";
          *out->second = false;
          *out->first += std::string(entry->key->s_name) + ":" + show(entry->value);
          return 0;
        },
        &ctx);
    return s + "}";
  }
  return "<" + std::string(cls ? cls->s_name : "?") + ">";
}

inline t_atom obj_atom(void *o) {
  t_atom a;
  a.a_type = A_OBJ;
  a.a_w.w_obj = static_cast<t_object *>(o);
  return a;
}

// The JSON writer's text of a dictionary.
inline std::string written_json(t_dictionary *d) {
  t_jsonwriter *w = jsonwriter_new();
  jsonwriter_writedictionary(w, d);
  t_handle h = nullptr;
  jsonwriter_getoutput(w, &h);
  std::string text = h && *h ? std::string(*h) : std::string();
  object_free(w);
  return text;
}

// The MD5 digest of a text as 32 hexadecimal digits; empty for no text.
inline std::string md5_text(const std::string &text) {
  char *digest = nullptr;
  if (md5_hash(text.data(), (t_qor_size)text.size(), &digest) || !digest) return "";
  std::string out(digest);
  sysmem_freeptr(digest);
  return out;
}

}  // namespace json_test
