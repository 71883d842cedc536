// The JSON reader and writer driven from json_crosscheck.py. Values travel
// between the two in a plain line format, one item a line, texts in hex:
//   D n        dictionary of n entries, each "K hexkey" and then the value
//   A n        atom array of n atoms
//   L v  F v   long, float ("%.9g")
//   S hex      string object        Y hex   symbol
//   N          empty atom
//   SEMI  COMMA  DOLLAR n  DOLLSYM hex
// Commands:
//   read FILE       parse FILE; "OK" and the value, or "ERR" and the error text
//   write FILE      build the value described in FILE, write it as JSON to stdout
//   roundtrip FILE  parse FILE and write the result as JSON to stdout
//   prefixes FILE   parse every proper prefix of FILE; print how many succeeded
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "app/startup/startup_hooks.h"
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/dictionary.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console_ring.h"

namespace {

std::string hex(const char *s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; p++) {
    out += digits[*p >> 4];
    out += digits[*p & 15];
  }
  return out.empty() ? "-" : out;
}

std::string unhex(const std::string &h) {
  std::string out;
  if (h == "-") return out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += (char)std::stoi(h.substr(i, 2), nullptr, 16);
  return out;
}

void dump(const t_atom &a, std::string &out) {
  char buf[64];
  switch (a.a_type) {
    case A_NOTHING: out += "N\n"; return;
    case A_INT: out += "L " + std::to_string(a.a_w.w_long) + "\n"; return;
    case A_FLOAT:
      snprintf(buf, sizeof buf, "F %.9g\n", (double)a.a_w.w_float);
      out += buf;
      return;
    case A_SYM: out += "Y " + hex(a.a_w.w_sym->s_name) + "\n"; return;
    case A_SEMI: out += "SEMI\n"; return;
    case A_COMMA: out += "COMMA\n"; return;
    case A_DOLLAR: out += "DOLLAR " + std::to_string(a.a_w.w_long) + "\n"; return;
    case A_DOLLSYM: out += "DOLLSYM " + hex(a.a_w.w_sym->s_name) + "\n"; return;
    case A_OBJ: break;
    default: out += "?\n"; return;
  }
  t_object *o = a.a_w.w_obj;
  t_symbol *cls = object_classname(o);
  if (cls == gensym("string")) {
    out += "S " + hex(string_getptr(reinterpret_cast<t_string *>(o))) + "\n";
  } else if (cls == gensym("atomarray")) {
    auto *arr = reinterpret_cast<t_atomarray *>(o);
    out += "A " + std::to_string(arr->ac) + "\n";
    for (t_qor_int i = 0; i < arr->ac; i++) dump(arr->av[i], out);
  } else if (cls == gensym("dictionary")) {
    auto *d = reinterpret_cast<t_dictionary *>(o);
    out += "D " + std::to_string(dictionary_getentrycount(d)) + "\n";
    dictionary_funall(
        d,
        [](void *e, void *arg) -> t_qor_int {
          auto *entry = static_cast<t_dictionary_entry *>(e);
          auto *s = static_cast<std::string *>(arg);
          *s += "K " + hex(entry->key->s_name) + "\n";
          dump(entry->value, *s);
          return 0;
        },
        &out);
  } else {
    out += "?\n";
  }
}

t_atom build(std::istream &in) {
  std::string tag, arg;
  in >> tag;
  t_atom a;
  a.a_type = A_NOTHING;
  a.a_w.w_long = 0;
  if (tag == "D") {
    long n;
    in >> n;
    t_dictionary *d = dictionary_new();
    for (long i = 0; i < n; i++) {
      std::string k, key;
      in >> k >> key;
      t_atom v = build(in);
      dictionary_appendatom(d, gensym(unhex(key).c_str()), &v);
    }
    a.a_type = A_OBJ;
    a.a_w.w_obj = reinterpret_cast<t_object *>(d);
  } else if (tag == "A") {
    long n;
    in >> n;
    t_atomarray *arr = atomarray_new(0, nullptr);
    atomarray_flags(arr, ATOMARRAY_FLAG_FREECHILDREN);
    for (long i = 0; i < n; i++) {
      t_atom v = build(in);
      atomarray_appendatom(arr, &v);
    }
    a.a_type = A_OBJ;
    a.a_w.w_obj = reinterpret_cast<t_object *>(arr);
  } else if (tag == "L") {
    long v;
    in >> v;
    a.a_type = A_INT;
    a.a_w.w_long = (t_qor_int)v;
  } else if (tag == "F") {
    in >> arg;
    a.a_type = A_FLOAT;
    a.a_w.w_float = std::strtof(arg.c_str(), nullptr);
  } else if (tag == "S") {
    in >> arg;
    a.a_type = A_OBJ;
    a.a_w.w_obj = reinterpret_cast<t_object *>(string_new(unhex(arg).c_str()));
  } else if (tag == "Y" || tag == "DOLLSYM") {
    in >> arg;
    a.a_type = tag == "Y" ? A_SYM : A_DOLLSYM;
    a.a_w.w_sym = gensym(unhex(arg).c_str());
  } else if (tag == "SEMI") {
    a.a_type = A_SEMI;
  } else if (tag == "COMMA") {
    a.a_type = A_COMMA;
  } else if (tag == "DOLLAR") {
    long v;
    in >> v;
    a.a_type = A_DOLLAR;
    a.a_w.w_long = (t_qor_int)v;
  }
  return a;
}

std::string slurp(const char *path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_json(const t_atom &value) {
  t_jsonwriter *w = jsonwriter_new();
  if (atomisdictionary(&value))
    jsonwriter_writedictionary(w, reinterpret_cast<t_dictionary *>(value.a_w.w_obj));
  else
    jsonwriter_writeatom(w, &value);
  t_handle h = nullptr;
  jsonwriter_getoutput(w, &h);
  fwrite(*h, 1, (size_t)w->w_total, stdout);
  object_free(w);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s read|write|roundtrip|prefixes FILE\n", argv[0]);
    return 2;
  }
  startup_fillhooks();
  obex_kernel_startup();
  console_ring_setecho(0);  // standard output carries the results only
  jsonreader_initclass();
  jsonwriter_initclass();
  std::string cmd = argv[1];
  std::string text = slurp(argv[2]);
  t_jsonreader *r = jsonreader_new();
  t_atom value;
  if (cmd == "read" || cmd == "roundtrip") {
    if (jsonreader_parse_len(r, text.data(), (t_qor_int)text.size(), &value) != QOR_ERR_NONE) {
      char buf[JSONREADER_ERRORSTRING_SIZE];
      jsonreader_errorstring(r, text.c_str(), buf);
      printf("ERR %s\n", buf);
    } else {
      if (cmd == "read") {
        std::string out = "OK\n";
        dump(value, out);
        fwrite(out.data(), 1, out.size(), stdout);
      } else {
        write_json(value);
      }
      object_free(value.a_w.w_obj);
    }
  } else if (cmd == "write") {
    std::istringstream in(text);
    value = build(in);
    write_json(value);
    if (value.a_type == A_OBJ) object_free(value.a_w.w_obj);
  } else if (cmd == "prefixes") {
    long ok = 0;
    for (size_t n = 0; n < text.size(); n++) {
      std::string prefix = text.substr(0, n);
      if (jsonreader_parse_len(r, prefix.data(), (t_qor_int)n, &value) == QOR_ERR_NONE) {
        ok++;
        object_free(value.a_w.w_obj);
      }
    }
    printf("%ld\n", ok);
  } else {
    fprintf(stderr, "unknown command %s\n", cmd.c_str());
    return 2;
  }
  object_free(r);
  return 0;
}
