// Argument references in atoms: a marker ('#' or '$') and a digit, replaced
// by an argument; and turning dollar atoms into '#' symbols.
#include <cstdio>
#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr_access.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

// Limit for a substituted text with its closing NUL; anything longer is cut off by snprintf.
constexpr size_t kTextSize = 32768;

// The symbol "#k" that stands for a missing argument.
t_symbol *missing_arg_symbol(long k) {
  char name[32];
  std::snprintf(name, sizeof name, "#%ld", k);
  return gensym(name);
}

// The whole-atom replacement for argument k.
void replace_whole(t_atom *a, long k, t_qor_int argc, const t_atom *argv, char keepmissing) {
  // The argument is copied with its type, so an integer stays an integer here, whereas build_text
  // turns it into text.
  if (k >= 0 && k < argc)
    *a = argv[k];
  else if (keepmissing)
    atom_setsym(a, missing_arg_symbol(k));
  else
    atom_setlong(a, 0);
}

// prefix (argument k, "#k" or "0") followed by rest, in a bounded buffer.
void build_text(char *buf, long k, t_qor_int argc, const t_atom *argv, char keepmissing, const char *rest) {
  // With "foo" as argument 0, "#0bar" becomes "foobar". If argument 3 is missing, "#3bar" stays
  // "#3bar" when keepmissing is set and otherwise becomes "0bar".
  if (k >= 0 && k < argc)
    std::snprintf(buf, kTextSize, "%s", atom_string(argv + k));  // copied: the buffer is reused
  else if (keepmissing)
    std::snprintf(buf, kTextSize, "#%ld", k);
  else
    std::snprintf(buf, kTextSize, "0");
  // snprintf always terminates within the buffer, so used is below kTextSize and the subtraction
  // leaves at least one byte for the NUL.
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
  // The next substitution on the same thread overwrites this text, so it must be turned into a
  // symbol or object before then.
  static thread_local char buf[kTextSize];
  return buf;
}

}  // namespace

t_qor_int atom_replacearg(t_atom *a, t_qor_int argc, const t_atom *argv, char marker, char keepmissing,
                            char keepstring) {
  if (!a) return 0;
  // Without an array each reference counts as missing instead of reading through null.
  if (!argv) argc = 0;
  const char *text = nullptr;
  t_object *old_string = nullptr;
  if (a->a_type == A_SYM && a->a_w.w_sym) {
    text = a->a_w.w_sym->s_name;
  } else if (atomisstring(a)) {
    // The old object is remembered because text is read from it and it can be freed only after the
    // last use of that text.
    old_string = a->a_w.w_obj;
    text = static_cast<const char *>(object_method(old_string, gensym("getptr")));
  }

  if (text && text[0]) {
    // Only a marker at the very start with one digit counts: "x#1" and "#a" stay unchanged, and
    // "#12" means argument 1 followed by "2".
    if (text[0] != marker || !is_digit(text[1])) return 0;
    long k = text[1] - '0';
    if (text[2] == '\0') {
      replace_whole(a, k, argc, argv, keepmissing);
    } else {
      char *buf = text_buffer();
      build_text(buf, k, argc, argv, keepmissing, text + 2);
      if (old_string) {
        void *made = object_new(gensym("nobox"), s_string_class(), buf);
        // On failure the atom still holds its old string object, which has not been freed.
        if (!made) return 0;
        atom_setobj(a, made);
      } else {
        atom_setsym(a, gensym(buf));
      }
    }
    if (old_string && !keepstring) object_free(old_string);
    return 1;
  }

  // The dollar atom types below carry no marker character of their own, so they answer only to
  // '$'.
  if (marker != '$') return 0;
  if (a->a_type == A_DOLLSYM && a->a_w.w_sym && a->a_w.w_sym->s_name[0]) {
    const char *held = a->a_w.w_sym->s_name;
    char *buf = text_buffer();
    // The stored text lacks the marker: "1abc" means argument 1 followed by "abc".
    build_text(buf, held[0] - '0', argc, argv, keepmissing, held + 1);
    atom_setsym(a, gensym(buf));
    return 1;
  }
  if (a->a_type == A_DOLLAR) {
    // The number is the index itself, so unlike the text forms it can go past 9.
    replace_whole(a, a->a_w.w_long, argc, argv, keepmissing);
    return 1;
  }
  return 0;
}

// Puts dollar atoms into the form that atom_replacearg resolves with the '#' marker: 2 becomes
// "#2" and "1abc" becomes "#1abc". Other types are left alone.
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

t_qor_err object_replaceargs(t_object *x, t_qor_int count, t_atom *atoms, char marker, char keepmissing) {
  static t_symbol *const ps_patcher = gensym("#P");
  static t_symbol *const ps_arguments = gensym("arguments");
  t_object *patcher = nullptr;
  if (!x || object_obex_lookup(x, ps_patcher, &patcher) != QOR_ERR_NONE || !patcher) return QOR_ERR_GENERIC;
  // Zero and null ask the attribute getter to allocate the array, which is freed after the loop.
  // If it supplies nothing, they make all references count as missing.
  t_qor_int argc = 0;
  t_atom *argv = nullptr;
  object_attr_getvalueof(patcher, ps_arguments, &argc, &argv);
  // keepstring is 0, so a string object that gets replaced is freed, and the caller must not keep
  // pointers to it.
  for (t_qor_int i = 0; atoms && i < count; i++) atom_replacearg(atoms + i, argc, argv, marker, keepmissing, 0);
  sysmem_freeptr(argv);
  return QOR_ERR_NONE;
}
