// Formatted output to atoms and formatted input from atoms, driven by a
// string of format letters.
#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

constexpr t_qor_int kLocalAtoms = 2048;

t_symbol *null_text() {
  static t_symbol *const s = gensym("<NULL>");
  return s;
}

struct filler {
  t_atom *atoms;
  t_qor_int capacity;
  t_qor_int filled = 0;

  t_qor_int room() const { return capacity - filled; }
  t_atom *next() { return atoms + filled++; }
  // Copies as many of another producer's atoms as fit.
  void take(t_qor_int n, const t_atom *src) {
    if (n > room()) n = room();
    if (n > 0) std::memcpy(atoms + filled, src, sizeof(t_atom) * static_cast<size_t>(n));
    if (n > 0) filled += n;
  }
};

template <typename T, typename F>
void fill_array(filler &out, t_qor_int n, const T *values, F set) {
  if (!values) return;
  if (n > out.room()) n = out.room();
  for (t_qor_int i = 0; i < n; i++) set(out.next(), values[i]);
}

}  // namespace

t_qor_err atom_setformat_va(t_qor_int *count, t_atom **array, const char *fmt, va_list args) {
  if (!count || !array) return QOR_ERR_NONE;
  bool caller = *count > 0 && *array;
  t_atom local[kLocalAtoms];
  filler out{caller ? *array : local, caller ? *count : kLocalAtoms};
  for (const char *f = fmt ? fmt : ""; *f && out.room() > 0; f++) {
    switch (*f) {
      case 'l':
      case 'c': atom_setlong(out.next(), va_arg(args, t_qor_int)); break;
      case 'd':
      case 'f': atom_setfloat(out.next(), va_arg(args, double)); break;
      case 's': atom_setsym(out.next(), va_arg(args, t_symbol *)); break;
      case 'o': atom_setobj(out.next(), va_arg(args, t_object *)); break;
      case 'z': {
        const char *text = va_arg(args, const char *);
        atom_setsym(out.next(), text ? gensym(text) : null_text());
        break;
      }
      case 'a': {
        const t_atom *a = va_arg(args, const t_atom *);
        if (a) *out.next() = *a;
        else atom_setlong(out.next(), 0);
        break;
      }
      case 'p':
      case 'b':
      case 'v':
      case '@': {
        // The producer allocates; at most 2,048 of its atoms are used.
        t_qor_int n = 0;
        t_atom *made = nullptr;
        t_qor_err err = QOR_ERR_NONE;
        if (*f == 'p') {
          err = atom_setparse(&n, &made, va_arg(args, const char *));
        } else if (*f == 'b') {
          err = atom_setbinbuf(&n, &made, va_arg(args, struct binbuf *));
        } else if (*f == 'v') {
          err = atom_setobjval(&n, &made, va_arg(args, t_object *));
        } else {
          t_symbol *name = va_arg(args, t_symbol *);
          err = atom_setattrval(&n, &made, name, va_arg(args, t_object *));
        }
        if (!err && made) out.take(n < kLocalAtoms ? n : kLocalAtoms, made);
        sysmem_freeptr(made);
        break;
      }
      case 'A':
      case 'C':
      case 'D':
      case 'F':
      case 'L':
      case 'O':
      case 'S':
      case 'Z': {
        t_qor_int n = va_arg(args, t_qor_int);
        const void *values = va_arg(args, const void *);
        switch (*f) {
          case 'A': fill_array(out, n, static_cast<const t_atom *>(values), [](t_atom *a, const t_atom &v) { *a = v; }); break;
          case 'C':
            fill_array(out, n, static_cast<const unsigned char *>(values),
                       [](t_atom *a, unsigned char v) { atom_setlong(a, v); });
            break;
          case 'D':
            fill_array(out, n, static_cast<const double *>(values), [](t_atom *a, double v) { atom_setfloat(a, v); });
            break;
          case 'F':
            fill_array(out, n, static_cast<const float *>(values), [](t_atom *a, float v) { atom_setfloat(a, v); });
            break;
          case 'L':
            fill_array(out, n, static_cast<const t_qor_int *>(values),
                       [](t_atom *a, t_qor_int v) { atom_setlong(a, v); });
            break;
          case 'O':
            fill_array(out, n, static_cast<t_object *const *>(values), [](t_atom *a, t_object *v) { atom_setobj(a, v); });
            break;
          case 'S':
            fill_array(out, n, static_cast<t_symbol *const *>(values), [](t_atom *a, t_symbol *v) { atom_setsym(a, v); });
            break;
          default: {
            const char *const *texts = static_cast<const char *const *>(values);
            if (n > out.room()) n = out.room();
            for (t_qor_int i = 0; i < n; i++)
              atom_setsym(out.next(), texts && texts[i] ? gensym(texts[i]) : null_text());
          }
        }
        break;
      }
      default: break;
    }
  }
  *count = out.filled;
  if (!caller && out.filled) {
    t_atom *made = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * static_cast<size_t>(out.filled)));
    if (!made) {
      *count = 0;
      return QOR_ERR_OUT_OF_MEM;
    }
    std::memcpy(made, local, sizeof(t_atom) * static_cast<size_t>(out.filled));
    *array = made;
  }
  return QOR_ERR_NONE;
}

t_qor_err atom_setformat(t_qor_int *count, t_atom **array, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  t_qor_err err = atom_setformat_va(count, array, fmt, args);
  va_end(args);
  return err;
}

t_qor_err atom_getformat(t_qor_int ac, const t_atom *av, const char *fmt, ...) {
  if (!av || !fmt) return QOR_ERR_NONE;
  va_list args;
  va_start(args, fmt);
  t_qor_int i = 0;
  for (const char *f = fmt; *f && i < ac; f++) {
    const t_atom *a = av + i;
    switch (*f) {
      case 'l': {
        t_qor_int *p = va_arg(args, t_qor_int *);
        if (p) *p = atom_getlong(a);
        i++;
        break;
      }
      case 'c': {
        char *p = va_arg(args, char *);
        if (p) *p = static_cast<char>(atom_getlong(a) & 0xFF);
        i++;
        break;
      }
      case 'f': {
        float *p = va_arg(args, float *);
        if (p) *p = atom_getfloat(a);
        i++;
        break;
      }
      case 'd': {
        double *p = va_arg(args, double *);
        if (p) *p = atom_getfloat(a);
        i++;
        break;
      }
      case 's': {
        t_symbol **p = va_arg(args, t_symbol **);
        if (p) *p = atom_getsym(a);
        i++;
        break;
      }
      case 'z': {
        const char **p = va_arg(args, const char **);
        if (p) *p = a->a_type == A_SYM && a->a_w.w_sym ? a->a_w.w_sym->s_name : "";
        i++;
        break;
      }
      case 'o': {
        t_object **p = va_arg(args, t_object **);
        if (p) *p = static_cast<t_object *>(atom_getobj(a));
        i++;
        break;
      }
      case 'a': {
        t_atom *p = va_arg(args, t_atom *);
        if (p) *p = *a;
        i++;
        break;
      }
      case 'A':
      case 'C':
      case 'D':
      case 'F':
      case 'L':
      case 'O':
      case 'S':
      case 'Z': {
        t_qor_int n = va_arg(args, t_qor_int);
        void *values = va_arg(args, void *);
        if (n > ac - i) n = ac - i;
        if (n < 0) n = 0;
        if (values) {
          switch (*f) {
            case 'A': atom_getatom_array(n, a, n, static_cast<t_atom *>(values)); break;
            case 'C': atom_getchar_array(n, a, n, static_cast<unsigned char *>(values)); break;
            case 'D': atom_getdouble_array(n, a, n, static_cast<double *>(values)); break;
            case 'F': atom_getfloat_array(n, a, n, static_cast<float *>(values)); break;
            case 'L': atom_getlong_array(n, a, n, static_cast<t_qor_int *>(values)); break;
            case 'O': atom_getobj_array(n, a, n, static_cast<t_object **>(values)); break;
            case 'S': atom_getsym_array(n, a, n, static_cast<t_symbol **>(values)); break;
            default: {
              const char **texts = static_cast<const char **>(values);
              for (t_qor_int k = 0; k < n; k++)
                texts[k] = a[k].a_type == A_SYM && a[k].a_w.w_sym ? a[k].a_w.w_sym->s_name : "";
            }
          }
        }
        i += n;
        break;
      }
      default: break;
    }
  }
  va_end(args);
  return QOR_ERR_NONE;
}
