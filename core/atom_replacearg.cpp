// Argument references in atoms: a marker ('#' or '$') and a digit, replaced
// by an argument; and turning dollar atoms into '#' symbols.
#include <cstdio>
#include <cstring>

#include "core/atom.h"
#include "core/object.h"
#include "core/symbol.h"

namespace {

constexpr size_t kTextSize = 32768;

// The short text of one atom as the prefix of a substituted name; this is
// the single-atom text form (floats with two decimals).
void atom_prefix_text(const t_atom *a, char *buf, size_t size) {
  switch (a->a_type) {
    case A_NOTHING: std::snprintf(buf, size, "(end)"); break;
    case A_LONG: std::snprintf(buf, size, "%ld", static_cast<long>(a->a_w.w_long)); break;
    case A_FLOAT: std::snprintf(buf, size, "%.2f", static_cast<double>(a->a_w.w_float)); break;
    case A_SYM: std::snprintf(buf, size, "%s", a->a_w.w_sym ? a->a_w.w_sym->s_name : ""); break;
    case A_OBJ:
      std::snprintf(buf, size, "%s", a->a_w.w_obj ? object_classname(a->a_w.w_obj)->s_name : "NULL");
      break;
    case A_SEMI: std::snprintf(buf, size, ";"); break;
    case A_COMMA: std::snprintf(buf, size, ","); break;
    case A_DOLLAR: std::snprintf(buf, size, "$%ld", static_cast<long>(a->a_w.w_long)); break;
    case A_DOLLSYM: std::snprintf(buf, size, "$%s", a->a_w.w_sym ? a->a_w.w_sym->s_name : ""); break;
    default: std::snprintf(buf, size, "?"); break;
  }
}

// The symbol "#k" that stands for a missing argument.
t_symbol *missing_arg_symbol(long k) {
  char name[32];
  std::snprintf(name, sizeof name, "#%ld", k);
  return gensym(name);
}

// The whole-atom replacement for argument k.
void replace_whole(t_atom *a, long k, t_atom_long argc, const t_atom *argv, char keepmissing) {
  if (k >= 0 && k < argc)
    *a = argv[k];
  else if (keepmissing)
    atom_setsym(a, missing_arg_symbol(k));
  else
    atom_setlong(a, 0);
}

// prefix (argument k, "#k" or "0") followed by rest, in a bounded buffer.
void build_text(char *buf, long k, t_atom_long argc, const t_atom *argv, char keepmissing, const char *rest) {
  if (k >= 0 && k < argc)
    atom_prefix_text(argv + k, buf, kTextSize);
  else if (keepmissing)
    std::snprintf(buf, kTextSize, "#%ld", k);
  else
    std::snprintf(buf, kTextSize, "0");
  size_t used = std::strlen(buf);
  std::snprintf(buf + used, kTextSize - used, "%s", rest);
}

t_symbol *s_string_class() {
  static t_symbol *s = gensym("string");
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One text buffer per thread for the substituted names.
char *text_buffer() {
  static thread_local char buf[kTextSize];
  return buf;
}

}  // namespace

t_atom_long atom_replacearg(t_atom *a, t_atom_long argc, const t_atom *argv, char marker, char keepmissing,
                            char keepstring) {
  if (!a) return 0;
  if (!argv) argc = 0;
  const char *text = nullptr;
  t_object *old_string = nullptr;
  if (a->a_type == A_SYM && a->a_w.w_sym) {
    text = a->a_w.w_sym->s_name;
  } else if (atomisstring(a)) {
    old_string = a->a_w.w_obj;
    text = static_cast<const char *>(object_method(old_string, gensym("getptr")));
  }

  if (text && text[0]) {
    if (text[0] != marker || !is_digit(text[1])) return 0;
    long k = text[1] - '0';
    if (text[2] == '\0') {
      replace_whole(a, k, argc, argv, keepmissing);
    } else {
      char *buf = text_buffer();
      build_text(buf, k, argc, argv, keepmissing, text + 2);
      if (old_string) {
        void *made = object_new(gensym("nobox"), s_string_class(), buf);
        if (!made) return 0;
        atom_setobj(a, made);
      } else {
        atom_setsym(a, gensym(buf));
      }
    }
    if (old_string && !keepstring) object_free(old_string);
    return 1;
  }

  if (marker != '$') return 0;
  if (a->a_type == A_DOLLSYM && a->a_w.w_sym && a->a_w.w_sym->s_name[0]) {
    const char *held = a->a_w.w_sym->s_name;
    char *buf = text_buffer();
    build_text(buf, held[0] - '0', argc, argv, keepmissing, held + 1);
    atom_setsym(a, gensym(buf));
    return 1;
  }
  if (a->a_type == A_DOLLAR) {
    replace_whole(a, a->a_w.w_long, argc, argv, keepmissing);
    return 1;
  }
  return 0;
}

void atom_dedollar(t_atom *a) {
  if (!a) return;
  char name[256];
  if (a->a_type == A_DOLLAR) {
    std::snprintf(name, sizeof name, "#%ld", static_cast<long>(a->a_w.w_long));
    atom_setsym(a, gensym(name));
  } else if (a->a_type == A_DOLLSYM) {
    std::snprintf(name, sizeof name, "#%s", a->a_w.w_sym ? a->a_w.w_sym->s_name : "");
    atom_setsym(a, gensym(name));
  }
}
