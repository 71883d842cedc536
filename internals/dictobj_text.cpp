// The atom text form of dictionaries: to atoms, to JSON text, and back from
// text or atoms through the JSON reader.
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/sysmem.h"
#include "internals/dictobj.h"

namespace {

// ---- Dictionary to atoms --------------------------------------------------

struct atom_block {
  t_atom *atoms = nullptr;
  t_qor_int count = 0, capacity = 0;
  t_atom *callers = nullptr;  // the caller's block while it is still in use

  bool reserve(t_qor_int more) {
    if (count + more <= capacity) return true;
    t_qor_int want = capacity * 2 > count + more ? capacity * 2 : count + more + 16;
    t_atom *grown = (t_atom *)sysmem_newptr(sizeof(t_atom) * want);
    if (!grown) return false;
    if (count) memcpy(grown, atoms, sizeof(t_atom) * count);
    // The caller's block stays the caller's; blocks of our own are ours to free.
    if (atoms != callers) sysmem_freeptr(atoms);
    atoms = grown;
    capacity = want;
    return true;
  }
  void push(const t_atom &a) { atoms[count++] = a; }
  void push_sym(t_symbol *s) {
    t_atom a;
    atom_setsym(&a, s);
    push(a);
  }
};

struct marks {
  t_symbol *colon = gensym(":"), *open = gensym("{"), *close = gensym("}");
};

const marks &text_marks() {
  static const marks m;
  return m;
}

struct writing {
  atom_block *out;
  bool ok;
};

void write_entry(t_dictionary_entry *e, writing *w);

t_qor_int write_entry_cb(void *e, void *w) {
  write_entry((t_dictionary_entry *)e, (writing *)w);
  return 0;
}

bool write_atoms(t_dictionary *d, atom_block &out) {
  writing w = {&out, true};
  dictionary_funall(d, write_entry_cb, &w);
  return w.ok;
}

void write_entry(t_dictionary_entry *e, writing *w) {
  if (!w->ok) return;
  atom_block &out = *w->out;
  const marks &m = text_marks();
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  dictionary_entry_getvalues(e, &ac, &av);
  if (ac < 1 || !av) return;
  t_atom key;
  atom_setsym(&key, dictionary_entry_getkey(e));
  if (ac == 1 && av[0].a_type == A_OBJ && av[0].a_w.w_obj && object_class(av[0].a_w.w_obj) == dictionary_class()) {
    // A nested dictionary; an empty one is written as "{" "}".
    if (!(w->ok = out.reserve(4))) return;
    out.push(key);
    out.push_sym(m.colon);
    out.push_sym(m.open);
    w->ok = write_atoms((t_dictionary *)av[0].a_w.w_obj, out) && out.reserve(1);
    if (w->ok) out.push_sym(m.close);
    return;
  }
  if (!(w->ok = out.reserve(ac + 2))) return;
  out.push(key);
  out.push_sym(m.colon);
  for (t_qor_int i = 0; i < ac; i++) out.push(av[i]);
}

// ---- Atom text form to JSON -----------------------------------------------

struct token {
  std::string text;
  bool quoted;
};

std::vector<token> tokenize(const char *s) {
  std::vector<token> tokens;
  std::string pending;
  bool have = false;
  auto flush = [&]() {
    if (have) tokens.push_back({pending, false});
    pending.clear();
    have = false;
  };
  for (const char *p = s; *p; p++) {
    char c = *p;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      flush();
    } else if (c == ':') {
      flush();
      tokens.push_back({":", false});
    } else if (c == '"') {
      flush();
      std::string q;
      for (p++; *p && *p != '"'; p++) {
        if (*p == '\\' && p[1]) p++;
        q += *p;
      }
      tokens.push_back({q, true});
      if (!*p) break;
    } else {
      pending += c;  // outside quotes a backslash is a character like any other
      have = true;
    }
  }
  flush();
  return tokens;
}

bool is_mark(const token &t, const char *mark) { return !t.quoted && t.text == mark; }

// The whole text is a JSON number.
bool is_json_number(const std::string &s) {
  size_t i = 0, n = s.size();
  if (i < n && s[i] == '-') i++;
  if (i >= n || !isdigit((unsigned char)s[i])) return false;
  if (s[i] == '0') i++;
  else
    while (i < n && isdigit((unsigned char)s[i])) i++;
  if (i < n && s[i] == '.') {
    i++;
    if (i >= n || !isdigit((unsigned char)s[i])) return false;
    while (i < n && isdigit((unsigned char)s[i])) i++;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    if (i < n && (s[i] == '+' || s[i] == '-')) i++;
    if (i >= n || !isdigit((unsigned char)s[i])) return false;
    while (i < n && isdigit((unsigned char)s[i])) i++;
  }
  return i == n;
}

// Length of the well-formed UTF-8 sequence at s[i], or 0.
size_t utf8_length(const std::string &s, size_t i) {
  unsigned char c = (unsigned char)s[i];
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (!n || i + n > s.size()) return 0;
  uint32_t cp = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; k++) {
    unsigned char t = (unsigned char)s[i + k];
    if ((t & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (t & 0x3F);
  }
  static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// A JSON string: quotes, backslashes and control characters escaped, bytes
// that are not UTF-8 replaced by U+FFFD.
void write_string(std::string &out, const std::string &s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    size_t n = utf8_length(s, i);
    if (!n) {
      out += "\xef\xbf\xbd";
      i++;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
      i++;
    } else if (c < 0x20) {
      char esc[8];
      snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
      i++;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  out += '"';
}

// A number the kernel's JSON reader takes: a 32-bit long, or a float not too
// large.
bool fits_reader(const std::string &s) {
  const size_t digits = s[0] == '-' ? 1 : 0;
  // The reader takes no exponent straight after a lone zero ("0e3").
  if (s.size() > digits + 1 && s[digits] == '0' && (s[digits + 1] == 'e' || s[digits + 1] == 'E')) return false;
  if (s.find_first_of(".eE") == std::string::npos) {
    long long v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && v >= INT32_MIN && v <= INT32_MAX;
  }
  const double d = strtod(s.c_str(), nullptr);
  return std::isfinite(d) && fabs(d) <= FLT_MAX;
}

// Written bare only when the reader takes it back as a number; else a string.
bool bare_number(const token &t) { return !t.quoted && is_json_number(t.text) && fits_reader(t.text); }

void write_element(std::string &out, const token &t) {
  if (bare_number(t)) out += t.text;
  else write_string(out, t.text);
}

// Nesting deeper than this is written as arrays of strings.
constexpr int max_depth = 512;

void write_object(std::string &out, const std::vector<token> &tk, size_t from, size_t to, int depth);

void write_value(std::string &out, const std::vector<token> &tk, size_t from, size_t to, int depth) {
  if (from >= to) {
    out += "\"*\"";
    return;
  }
  if (to - from == 1) {
    const token &t = tk[from];
    // A lone value is a number only when unsigned and without exponent.
    bool bare = bare_number(t) && t.text[0] != '-' &&
                t.text.find_first_of("eE") == std::string::npos;
    if (bare) out += t.text;
    else write_string(out, t.text);
    return;
  }
  if (is_mark(tk[from], "{") && is_mark(tk[to - 1], "}") && depth < max_depth) {
    int level = 0;
    size_t close = to;
    for (size_t i = from; i < to; i++) {
      if (is_mark(tk[i], "{")) level++;
      else if (is_mark(tk[i], "}") && --level == 0) {
        close = i;
        break;
      }
    }
    if (close == to - 1) {
      write_object(out, tk, from + 1, to - 1, depth + 1);
      return;
    }
  }
  while (to > from && is_mark(tk[to - 1], "}")) to--;
  if (from >= to) {
    out += "\"*\"";
    return;
  }
  if (to - from == 1) {
    write_element(out, tk[from]);
    return;
  }
  out += "[ ";
  for (size_t i = from; i < to; i++) {
    if (i > from) out += ", ";
    out += '\t';
    write_element(out, tk[i]);
  }
  out += " ]";
}

void write_object(std::string &out, const std::vector<token> &tk, size_t from, size_t to, int depth) {
  std::vector<size_t> colons;
  int level = 0;
  for (size_t i = from; i < to; i++) {
    if (is_mark(tk[i], "{")) level++;
    else if (is_mark(tk[i], "}")) level--;
    else if (i > from && level == 0 && is_mark(tk[i], ":")) colons.push_back(i);
  }
  if (colons.empty()) {
    out += "{}";
    return;
  }
  out += "{\n";
  for (size_t c = 0; c < colons.size(); c++) {
    size_t end = c + 1 < colons.size() ? colons[c + 1] - 1 : to;
    if (end < colons[c] + 1) end = colons[c] + 1;
    if (c) out += ",\n";
    out += '\t';
    write_string(out, tk[colons[c] - 1].text);
    out += " : ";
    write_value(out, tk, colons[c] + 1, end, depth);
  }
  out += "\n}";
}

}  // namespace

t_qor_err dictobj_dictionarytoatoms(t_dictionary *d, t_qor_int *argc, t_atom **argv) {
  if (!argc || !argv) return QOR_ERR_GENERIC;
  atom_block out;
  // A caller's block is trusted only for the count it gives.
  if (*argc > 0 && *argv) {
    out.atoms = out.callers = *argv;
    out.capacity = *argc;
  }
  bool ok = d && write_atoms(d, out);
  if (!ok || out.count == 0) {
    if (out.atoms != out.callers) sysmem_freeptr(out.atoms);
    *argc = 0;
    return QOR_ERR_GENERIC;
  }
  *argc = out.count;
  *argv = out.atoms;
  return QOR_ERR_NONE;
}

t_qor_err dictobj_jsonfromstring(t_qor_int *jsonsize, char **json, const char *str) {
  std::string out;
  std::vector<token> tk = tokenize(str ? str : "");
  write_object(out, tk, 0, tk.size(), 0);
  out += '\n';
  char *block = (char *)sysmem_newptr(out.size() + 1);
  if (block) memcpy(block, out.c_str(), out.size() + 1);
  if (json) *json = block;
  else sysmem_freeptr(block);
  if (jsonsize) *jsonsize = block ? (t_qor_int)out.size() : 0;
  return QOR_ERR_NONE;
}

t_qor_err dictobj_dictionaryfromstring(t_dictionary **d, const char *str, t_qor_int str_is_json,
                                       char *errorstring) {
  if (!d) return -2;
  if (*d) object_free(*d);
  *d = nullptr;
  char *converted = nullptr;
  if (!str_is_json) {
    t_qor_int n = 0;
    dictobj_jsonfromstring(&n, &converted, str);
    str = converted;
  }
  t_jsonreader *reader = jsonreader_new();
  if (!reader) {
    sysmem_freeptr(converted);
    return QOR_ERR_GENERIC;
  }
  t_atom result;
  atom_setobj(&result, nullptr);
  t_qor_err err = str ? jsonreader_parse(reader, str, &result) : QOR_ERR_GENERIC;
  if (err == QOR_ERR_NONE) {
    t_object *o = result.a_type == A_OBJ ? result.a_w.w_obj : nullptr;
    if (o && object_class(o) == dictionary_class()) *d = (t_dictionary *)o;
    else if (o) object_free(o);
  } else if (errorstring) {
    jsonreader_errorstring(reader, str ? str : "", errorstring);
  } else {
    cpost("dict_dictionaryfromstring(): json parsing failed to produce dictionary \n");
  }
  object_free(reader);
  sysmem_freeptr(converted);
  return err;
}

namespace {

// The atoms as text the tokens above read back unchanged: a symbol that a
// blank, a quote or a backslash would split or change is quoted (its quotes
// and backslashes escaped), every other atom is written as it prints.
std::string atoms_as_tokens(t_qor_int argc, const t_atom *argv) {
  std::string out;
  for (t_qor_int i = 0; i < argc && argv; i++) {
    const t_atom &a = argv[i];
    const char *name = a.a_type == A_SYM && a.a_w.w_sym ? a.a_w.w_sym->s_name : nullptr;
    const bool quote = name && strpbrk(name, " \t\n\r\"\\");
    char *text = nullptr;
    t_qor_int size = 0;
    atom_gettext(1, &a, &size, &text, quote ? ATOMTEXT_SYM_QUOTED : ATOMTEXT_SYM_RAW);
    if (i) out += ' ';
    if (text) out += text;
    sysmem_freeptr(text);
  }
  return out;
}

}  // namespace

t_qor_err dictobj_dictionaryfromatoms(t_dictionary **d, t_qor_int argc, const t_atom *argv) {
  return dictobj_dictionaryfromstring(d, atoms_as_tokens(argc, argv).c_str(), 0, nullptr);
}
