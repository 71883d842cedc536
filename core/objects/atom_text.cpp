// Atoms as display text, text as atoms, and the single-atom text forms.
#include "core/objects/atom_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/objects/atom.h"
#include "core/objects/lexer.h"
#include "core/runtime/numtext.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/textwriter.h"

namespace {

constexpr t_qor_int kParseLimit = 1048576;

const char *name_of(const t_symbol *s) { return s && s->s_name ? s->s_name : ""; }

bool has_space(const char *text) { return std::strchr(text, ' ') != nullptr; }

void append_escaped(std::string &out, const char *text, const char *specials) {
  for (const char *p = text; *p; p++) {
    if (std::strchr(specials, *p)) out += '\\';
    out += *p;
  }
}

void append_quoted(std::string &out, const char *prefix, const char *text) {
  out += '"';
  out += prefix;
  append_escaped(out, text, "\"\\");
  out += '"';
}

void append_float(std::string &out, double value, t_qor_int flags) {
  char text[512];
  const char *format = (flags & ATOMTEXT_FLOAT_TWELVE) ? "%.12f" : (flags & ATOMTEXT_FLOAT_TWO) ? "%.2f" : "%f";
  std::snprintf(text, sizeof text, format, value);
  if (!(flags & ATOMTEXT_KEEP_ZEROS) && std::strchr(text, '.')) truncate_zeros(text);
  out += text;
}

void append_object(std::string &out, t_object *o) {
  if (!o || o->o_magic != QOR_OBJECT_MAGIC) {
    out += "<nogood_object>";
    return;
  }
  static t_symbol *const ps_getvaluetext = gensym("getvaluetext");
  t_qor_int size = 0;
  char *text = nullptr;
  object_method(o, ps_getvaluetext, &size, &text);
  if (size && text) {
    out += text;
    sysmem_freeptr(text);
    return;
  }
  if (text) sysmem_freeptr(text);
  out += name_of(object_classname(o));
}

void append_piece(std::string &out, const t_atom &a, t_qor_int flags) {
  char text[64];
  bool quote_all = flags & ATOMTEXT_SYM_QUOTED;
  bool raw = (flags & ATOMTEXT_SYM_RAW) && !quote_all;
  switch (a.a_type) {
    case A_INT:
      std::snprintf(text, sizeof text, "%ld", static_cast<long>(a.a_w.w_long));
      out += text;
      break;
    case A_FLOAT: append_float(out, static_cast<double>(a.a_w.w_float), flags); break;
    case A_SYM: {
      if (!a.a_w.w_sym || !a.a_w.w_sym->s_name) {
        out += "<unknown>";
        break;
      }
      const char *name = a.a_w.w_sym->s_name;
      if (quote_all || (!raw && has_space(name))) append_quoted(out, "", name);
      else if (raw) out += name;
      else append_escaped(out, name, "\"\\,;$");
      break;
    }
    case A_DOLLSYM: {
      const char *name = name_of(a.a_w.w_sym);
      if (quote_all || (!raw && has_space(name))) {
        append_quoted(out, "$", name);
      } else {
        out += '$';
        out += name;
      }
      break;
    }
    case A_OBJ: append_object(out, a.a_w.w_obj); break;
    case A_SEMI: out += ';'; break;
    case A_COMMA: out += ','; break;
    case A_DOLLAR:
      std::snprintf(text, sizeof text, "$%ld", static_cast<long>(a.a_w.w_long));
      out += text;
      break;
    default: out += "<unknown>"; break;
  }
}

// Bounded append of src to dst (size bytes), cut on a UTF-8 boundary.
void append_bounded(char *dst, t_qor_int size, const char *src) {
  if (!dst || size <= 0) return;
  t_qor_int used = static_cast<t_qor_int>(strnlen(dst, static_cast<size_t>(size)));
  if (used >= size - 1) return;
  t_qor_int n = text_utf8_cut(src, static_cast<t_qor_int>(std::strlen(src)), size - 1 - used);
  std::memcpy(dst + used, src, static_cast<size_t>(n));
  dst[used + n] = 0;
}

void write_bounded(char *dst, t_qor_int size, const char *src) {
  if (!dst || size <= 0) return;
  dst[0] = 0;
  append_bounded(dst, size, src);
}

struct parse_target {
  t_atom *atoms;
  t_qor_int capacity;
  t_qor_int filled;
};

t_qor_int take_atoms(void *context, t_qor_int count, t_atom *atoms) {
  parse_target *t = static_cast<parse_target *>(context);
  t_qor_int room = t->capacity - t->filled;
  t_qor_int n = count < room ? count : room;
  std::memcpy(t->atoms + t->filled, atoms, sizeof(t_atom) * static_cast<size_t>(n));
  t->filled += n;
  return t->filled >= t->capacity;
}

// The text of one atom for atom_string and attostr.
void short_form(char *buf, short type, const union word &w, bool with_float, bool null_object) {
  switch (type) {
    case A_NOTHING: std::snprintf(buf, ATOM_STRING_SIZE, "(end)"); break;
    case A_INT: std::snprintf(buf, ATOM_STRING_SIZE, "%ld", static_cast<long>(w.w_long)); break;
    case A_FLOAT:
      if (with_float) std::snprintf(buf, ATOM_STRING_SIZE, "%.2f", static_cast<double>(w.w_float));
      else std::snprintf(buf, ATOM_STRING_SIZE, "?");
      break;
    case A_SYM: write_bounded(buf, ATOM_STRING_SIZE, name_of(w.w_sym)); break;
    case A_OBJ:
      write_bounded(buf, ATOM_STRING_SIZE, null_object && !w.w_obj ? "NULL" : name_of(object_classname(w.w_obj)));
      break;
    case A_SEMI: std::snprintf(buf, ATOM_STRING_SIZE, ";"); break;
    case A_COMMA: std::snprintf(buf, ATOM_STRING_SIZE, ","); break;
    case A_DOLLAR: std::snprintf(buf, ATOM_STRING_SIZE, "$%ld", static_cast<long>(w.w_long)); break;
    case A_DOLLSYM:
      write_bounded(buf, ATOM_STRING_SIZE, "$");
      append_bounded(buf, ATOM_STRING_SIZE, name_of(w.w_sym));
      break;
    default: std::snprintf(buf, ATOM_STRING_SIZE, "?"); break;
  }
}

}  // namespace

t_qor_err atom_gettext(t_qor_int ac, const t_atom *av, t_qor_int *textsize, char **text, t_qor_int flags) {
  if (!textsize || !text) return QOR_ERR_GENERIC;
  bool caller_buffer = *text && *textsize > 0;
  if (ac == 0) {
    if (caller_buffer) {
      (*text)[0] = 0;
    } else {
      char *empty = sysmem_newptr(1);
      if (!empty) return QOR_ERR_OUT_OF_MEM;
      empty[0] = 0;
      *text = empty;
      *textsize = 0;
    }
    return QOR_ERR_NONE;
  }
  if (!av || ac < 0) return QOR_ERR_GENERIC;
  std::string out;
  out.reserve(static_cast<size_t>(ac < 16384 ? ac * 64 + 64 : 1048576));
  for (t_qor_int i = 0; i < ac; i++) {
    append_piece(out, av[i], flags);
    if (i + 1 < ac && av[i + 1].a_type != A_COMMA) out += (flags & ATOMTEXT_COMMA_SEPARATED) ? ", " : " ";
  }
  t_qor_int length = static_cast<t_qor_int>(out.size());
  if (caller_buffer) {
    t_qor_int n = text_utf8_cut(out.data(), length, *textsize - 1);
    std::memcpy(*text, out.data(), static_cast<size_t>(n));
    (*text)[n] = 0;
    return QOR_ERR_NONE;
  }
  char *made = sysmem_newptr(static_cast<t_qor_size>(length) + 1);
  if (!made) return QOR_ERR_OUT_OF_MEM;
  std::memcpy(made, out.data(), static_cast<size_t>(length) + 1);
  *text = made;
  *textsize = length + 1;
  return QOR_ERR_NONE;
}

t_qor_err atom_setparse(t_qor_int *count, t_atom **array, const char *text) {
  if (!count || !array) return QOR_ERR_NONE;
  if (!text || !text[0]) {
    *count = 0;
    return QOR_ERR_NONE;
  }
  t_qor_int length = static_cast<t_qor_int>(strnlen(text, 0x7FFFFFFF));
  parse_target target{*array, *count, 0};
  if (*count <= 0 || !*array) {
    *count = 0;
    t_qor_int n = readatom_count(text, length, 0, kParseLimit);
    if (n == 0) return QOR_ERR_NONE;
    t_atom *made = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * static_cast<size_t>(n)));
    if (!made) return QOR_ERR_NONE;
    *array = made;
    target = {made, n, 0};
  }
  readatom_text(text, length, 0, take_atoms, &target);
  *count = target.filled;
  return QOR_ERR_NONE;
}

const char *atom_string(const t_atom *a) {
  static thread_local char buf[ATOM_STRING_SIZE];
  union word none{};
  short_form(buf, a ? a->a_type : static_cast<short>(A_NOTHING), a ? a->a_w : none, true, true);
  return buf;
}

const char *attostr(t_qor_int type, const union word *value) {
  static thread_local char buf[ATOM_STRING_SIZE];
  union word none{};
  short_form(buf, static_cast<short>(type & 0xFF), value ? *value : none, false, false);
  return buf;
}

void appendatom(const t_atom *a, char *dst, t_qor_int size) {
  if (!a || !dst || size <= 0) return;
  static thread_local char piece[ATOM_STRING_SIZE];
  piece[0] = 0;
  switch (a->a_type) {
    case A_INT: std::snprintf(piece, sizeof piece, "%ld ", static_cast<long>(a->a_w.w_long)); break;
    case A_FLOAT: std::snprintf(piece, sizeof piece, "%f ", static_cast<double>(a->a_w.w_float)); break;
    case A_SYM:
      write_bounded(piece, sizeof piece - 1, name_of(a->a_w.w_sym));
      append_bounded(piece, sizeof piece, " ");
      break;
    case A_OBJ:
      write_bounded(piece, sizeof piece - 1, name_of(object_classname(a->a_w.w_obj)));
      append_bounded(piece, sizeof piece, " ");
      break;
    case A_DOLLAR: std::snprintf(piece, sizeof piece, "$%ld ", static_cast<long>(a->a_w.w_long)); break;
    case A_DOLLSYM:
      write_bounded(piece, sizeof piece - 1, "$");
      append_bounded(piece, sizeof piece - 1, name_of(a->a_w.w_sym));
      append_bounded(piece, sizeof piece, " ");
      break;
    default: return;
  }
  append_bounded(dst, size, piece);
}

t_qor_int atoms_totext(char *dst, t_qor_int size, short ac, const t_atom *av) {
  if (!dst || size <= 0) return 0;
  dst[0] = 0;
  if (!av) return 0;
  for (short i = 0; i < ac; i++) appendatom(av + i, dst, size);
  t_qor_int length = static_cast<t_qor_int>(std::strlen(dst));
  if (length > 0 && dst[length - 1] == ' ') dst[length - 1] = 0;
  return length;
}

void atomprint(const t_atom *a, char *dst, t_qor_int size) {
  if (!a || !dst || size <= 0) return;
  char text[512];
  switch (a->a_type) {
    case A_NOTHING: write_bounded(dst, size, "None"); break;
    case A_INT:
      std::snprintf(text, sizeof text, "%ld", static_cast<long>(a->a_w.w_long));
      write_bounded(dst, size, text);
      break;
    case A_FLOAT:
      std::snprintf(text, sizeof text, "%f", static_cast<double>(a->a_w.w_float));
      write_bounded(dst, size, text);
      break;
    case A_SYM: write_bounded(dst, size, name_of(a->a_w.w_sym)); break;
    default: break;
  }
}

void atomintprint(const t_atom *a, char *dst, t_qor_int size) {
  if (!a || !dst || size <= 0) return;
  char text[64];
  switch (a->a_type) {
    case A_NOTHING: write_bounded(dst, size, "None"); break;
    case A_INT:
    case A_FLOAT: {
      double f = std::trunc(static_cast<double>(a->a_w.w_float));
      if (!(f == f)) f = 0;
      if (f > 2147483647.0) f = 2147483647.0;
      if (f < -2147483648.0) f = -2147483648.0;
      long v = a->a_type == A_INT ? static_cast<long>(a->a_w.w_long) : static_cast<long>(f);
      std::snprintf(text, sizeof text, "%ld", v);
      write_bounded(dst, size, text);
      break;
    }
    default: break;
  }
}
