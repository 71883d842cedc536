// The JSON writer's values: dictionaries, atom arrays and single atoms.
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/objects/atomarray.h"
#include "core/objects/class.h"
#include "core/objects/class_private.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/runtime/jsonreader_utf8.h"
#include "core/runtime/jsonwriter_private.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"

namespace {

struct Symbols {
  t_symbol *dictionary = gensym("dictionary");
  t_symbol *atomarray = gensym("atomarray");
  t_symbol *string = gensym("string");
  t_symbol *getsize = gensym("getsize");
  t_symbol *getindex = gensym("getindex");
  t_symbol *getptr = gensym("getptr");
};

const Symbols &syms() {
  static const Symbols s;
  return s;
}

t_qor_err append_literal(t_jsonwriter *x, const char *text) { return jsonwriter_append(x, text, strlen(text)); }

// Room for n more bytes and the closing NUL: where they go, or null when the
// writer stops. done() ends what was put there.
inline char *room(t_jsonwriter *x, size_t n) {
  return jsonwriter_reserve(x, n) ? *x->w_output + x->w_total : nullptr;
}
inline t_qor_err done(t_jsonwriter *x, char *end) {
  *end = 0;
  x->w_total = (t_qor_int)(end - *x->w_output);
  return QOR_ERR_NONE;
}

// Texts up to this long are quoted in one step when they need no escapes.
constexpr size_t k_short_text = 256;

// A text quoted: a short one of plain bytes (most keys and names) copied
// straight, any other through jsonwriter_append_quoted.
t_qor_err write_quoted(t_jsonwriter *x, const char *text, size_t n) {
  if (n <= k_short_text) {
    char *out = room(x, n + 2);
    if (!out) return QOR_ERR_OUT_OF_MEM;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    size_t i = 0;
    while (i < n && k_json_plain.plain[s[i]]) i++;
    if (i == n) {
      out[0] = '"';
      memcpy(out + 1, text, n);
      out[n + 1] = '"';
      return done(x, out + n + 2);
    }
  }
  return jsonwriter_append_quoted(x, text, n);
}

template <class Whole>
t_qor_err write_whole(t_jsonwriter *x, Whole v) {
  char *out = room(x, 24);
  if (!out) return QOR_ERR_OUT_OF_MEM;
  return done(x, std::to_chars(out, out + 24, v).ptr);
}

t_qor_err write_long(t_jsonwriter *x, t_qor_int v) { return write_whole(x, v); }

bool unsigned_key(const t_jsonwriter *x, t_symbol *key) {
  if (!x->w_unsignedkeys || !key) return false;
  for (t_symbol *const *k = x->w_unsignedkeys; *k; k++)
    if (*k == key) return true;
  return false;
}

// Six decimals as "%f" writes them: the exact value rounded to the nearest,
// ties to even. The product with 10^6 is exact in long double (24 + 20
// bits), so while it fits a 64-bit integer it is rounded there.
char *fixed6(char *out, float f) {
  long double scaled = (long double)f * 1000000.0L;
  if (fabsl(scaled) >= 9.0e18L) return std::to_chars(out, out + 64, (double)f, std::chars_format::fixed, 6).ptr;
  long long n = llrintl(scaled);
  unsigned long long u = n < 0 ? 0ull - (unsigned long long)n : (unsigned long long)n;
  if (std::signbit(f)) *out++ = '-';
  out = std::to_chars(out, out + 24, u / 1000000).ptr;
  *out++ = '.';
  auto frac = (unsigned)(u % 1000000);
  for (int i = 5; i >= 0; i--) {
    out[i] = (char)('0' + frac % 10);
    frac /= 10;
  }
  return out + 6;
}

// Six decimals, then trailing zeros removed down to the first decimal: a
// whole number (most coordinates and sizes) is its digits and ".0".
t_qor_err write_float(t_jsonwriter *x, float f) {
  if (!std::isfinite(f)) {
    object_warn(nullptr, "detected out-of-range float value (inf or nan) when writing JSON file, replacing with 0");
    return jsonwriter_append(x, "0.0", 3);
  }
  char *out = room(x, 64);
  if (!out) return QOR_ERR_OUT_OF_MEM;
  if (f > -16777216.f && f < 16777216.f) {
    const auto whole = (int32_t)f;
    if ((float)whole == f) {
      if (whole == 0 && std::signbit(f)) *out++ = '-';
      out = std::to_chars(out, out + 24, whole).ptr;
      out[0] = '.';
      out[1] = '0';
      return done(x, out + 2);
    }
  }
  char *end = fixed6(out, f);
  while (end[-1] == '0' && end[-2] != '.') end--;
  return done(x, end);
}

t_qor_err write_symbol(t_jsonwriter *x, t_symbol *s) {
  if (!s || !s->s_name) return jsonwriter_append(x, "\"\"", 2);
  const char *name = s->s_name;
  // One-character names the reader would take for special atoms.
  if (name[0] && !name[1] && (name[0] == '$' || name[0] == ',' || name[0] == ';')) {
    char esc[] = "\"\\u00XX\"";
    static const char hex[] = "0123456789abcdef";
    esc[5] = hex[(unsigned char)name[0] >> 4];
    esc[6] = hex[(unsigned char)name[0] & 15];
    return jsonwriter_append(x, esc, 8);
  }
  return write_quoted(x, name, strlen(name));
}

t_qor_err write_dollsym(t_jsonwriter *x, t_symbol *s) {
  if (!s || !s->s_name) return jsonwriter_append(x, "\"\"", 2);
  size_t n = strlen(s->s_name);
  char local[256];
  char *text = n + 2 <= sizeof local ? local : sysmem_newptr(n + 2);
  if (!text) return QOR_ERR_OUT_OF_MEM;
  text[0] = '$';
  memcpy(text + 1, s->s_name, n + 1);
  t_qor_err err = jsonwriter_append_quoted(x, text, n + 1);
  if (text != local) sysmem_freeptr(text);
  return err;
}

t_qor_err write_value(t_jsonwriter *x, const t_atom *a);

// Two bytes of punctuation.
inline void write_pair(t_jsonwriter *x, char a, char b) {
  if (char *out = room(x, 2)) {
    out[0] = a;
    out[1] = b;
    done(x, out + 2);
  }
}

// "[ ", the atoms separated by ", ", " ]".
template <class Get>
t_qor_err write_list(t_jsonwriter *x, t_qor_int count, Get get) {
  write_pair(x, '[', ' ');
  x->w_depth++;
  for (t_qor_int i = 0; i < count; i++) {
    if (i) write_pair(x, ',', ' ');
    t_atom a = get(i);
    write_value(x, &a);
  }
  x->w_depth--;
  write_pair(x, ' ', ']');
  return jsonwriter_status(x);
}

t_qor_err write_atoms(t_jsonwriter *x, t_atomarray *a) {
  const t_qor_int count = a->ac;
  const t_atom *atoms = a->av;
  return write_list(x, count, [atoms](t_qor_int i) { return atoms[i]; });
}

// The name of a live object's class, as object_classname gives it.
inline t_symbol *class_name(t_object *o) {
  const t_class *c = o->o_messlist ? qor_class::class_of(o) : nullptr;
  return c && c->c_sym ? c->c_sym : object_classname(o);
}

t_qor_err write_object(t_jsonwriter *x, t_object *o) {
  t_symbol *cls = o && o->o_magic == QOR_OBJECT_MAGIC ? class_name(o) : nullptr;
  const Symbols &s = syms();
  if (cls == s.dictionary) return jsonwriter_writedictionary(x, reinterpret_cast<t_dictionary *>(o));
  if (cls == s.atomarray) return write_atoms(x, reinterpret_cast<t_atomarray *>(o));
  if (cls == s.string) {
    const char *text = string_getptr(reinterpret_cast<t_string *>(o));
    return text ? write_quoted(x, text, strlen(text)) : jsonwriter_append(x, "\"\"", 2);
  }
  // Nothing else has a JSON form; null keeps the text valid.
  append_literal(x, "null");
  return QOR_ERR_GENERIC;
}

t_qor_int write_entry_cb(void *entry, void *writer) {
  return jsonwriter_writeentry(static_cast<t_dictionary_entry *>(entry), static_cast<t_jsonwriter *>(writer));
}

// An atom: numbers, symbols and containers here, the rarer kinds through
// jsonwriter_writeatom (which gives these four back here).
t_qor_err write_value(t_jsonwriter *x, const t_atom *a) {
  switch (a->a_type) {
    case A_INT: write_long(x, a->a_w.w_long); break;
    case A_FLOAT: write_float(x, a->a_w.w_float); break;
    case A_SYM: write_symbol(x, a->a_w.w_sym); break;
    case A_OBJ:
      if (write_object(x, a->a_w.w_obj) != QOR_ERR_NONE && !x->w_failed) return QOR_ERR_GENERIC;
      break;
    default: return jsonwriter_writeatom(x, a);
  }
  return jsonwriter_status(x);
}

}  // namespace

t_qor_int jsonwriter_writeentry(t_dictionary_entry *entry, t_jsonwriter *x) {
  if (!entry || !x) return 0;
  // ",\n" after the first entry, the indentation.
  const t_qor_int depth = x->w_depth < JSONWRITER_MAX_INDENT ? x->w_depth : JSONWRITER_MAX_INDENT;
  const size_t tabs = depth > 0 ? (size_t)depth : 0;
  char *out = room(x, tabs + 2);
  if (!out) return 0;
  if (x->w_entry) {
    out[0] = ',';
    out[1] = '\n';
    out += 2;
  } else {
    x->w_entry = 1;
  }
  memset(out, '\t', tabs);
  done(x, out + tabs);
  t_symbol *key = entry->key;
  if (key && key->s_name) write_quoted(x, key->s_name, strlen(key->s_name));
  else jsonwriter_append(x, "\"\"", 2);
  if ((out = room(x, 3))) {
    out[0] = ' ';
    out[1] = ':';
    out[2] = ' ';
    done(x, out + 3);
  }
  const t_atom value = entry->value;
  if (value.a_type == A_INT && unsigned_key(x, key)) write_whole(x, (uint32_t)value.a_w.w_long);
  else write_value(x, &value);
  return 0;
}

void jsonwriter_setunsignedkeys(t_jsonwriter *x, t_symbol *const *keys) {
  if (x) x->w_unsignedkeys = keys;
}

t_qor_err jsonwriter_writedictionary(t_jsonwriter *x, t_dictionary *d) {
  if (!x || !d) return QOR_ERR_INVALID_PTR;
  jsonwriter_writeline(x, "{");
  x->w_depth++;
  t_qor_int entry = x->w_entry;
  x->w_entry = 0;
  dictionary_funall(d, write_entry_cb, x);
  x->w_entry = entry;
  x->w_depth--;
  jsonwriter_append(x, "\n", 1);
  jsonwriter_writeline(x, "}");
  return jsonwriter_status(x);
}

t_qor_err jsonwriter_writeatomarray(t_jsonwriter *x, t_object *array) {
  if (!x || !array) return QOR_ERR_INVALID_PTR;
  const Symbols &s = syms();
  if (array->o_magic == QOR_OBJECT_MAGIC && object_classname(array) == s.atomarray)
    return write_atoms(x, reinterpret_cast<t_atomarray *>(array));
  // Any other object that answers for its size and its atoms one by one.
  auto count = (t_qor_int)(intptr_t)object_method(array, s.getsize);
  return write_list(x, count, [array, &s](t_qor_int i) {
    t_atom a;
    a.a_type = A_NOTHING;
    a.a_w.w_long = 0;
    object_method(array, s.getindex, (void *)(intptr_t)i, (void *)&a);
    return a;
  });
}

t_qor_err jsonwriter_writeatom(t_jsonwriter *x, const t_atom *a) {
  if (!x || !a) return QOR_ERR_INVALID_PTR;
  switch (a->a_type) {
    case A_INT:
    case A_FLOAT:
    case A_SYM:
    case A_OBJ: return write_value(x, a);
    case A_NOTHING: append_literal(x, "null"); break;
    case A_SEMI: append_literal(x, "\";\""); break;
    case A_COMMA: append_literal(x, "\",\""); break;
    case A_DOLLAR: {
      char buf[24];
      buf[0] = '"';
      buf[1] = '$';
      auto r = std::to_chars(buf + 2, buf + sizeof buf - 1, a->a_w.w_long);
      *r.ptr++ = '"';
      jsonwriter_append(x, buf, (size_t)(r.ptr - buf));
      break;
    }
    case A_DOLLSYM: write_dollsym(x, a->a_w.w_sym); break;
    default:
      post("jsonwriter_writeatom: unsupported atom type: %d", (int)a->a_type);
      append_literal(x, "null");
      break;
  }
  return jsonwriter_status(x);
}
