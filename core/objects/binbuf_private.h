// Internals shared by the message buffer, the evaluator and the atom buffer:
// the insertion under every fill and the reading of stored values.
#pragma once

#include <stdarg.h>
#include <string.h>

#include "core/objects/binbuf.h"

// Insertion modes: plain resizes the block to the exact size, append adds a
// growth reserve to the type area, read keeps a larger block as it is.
enum { BINBUF_INSQ_PLAIN = 0, BINBUF_INSQ_APPEND = 1, BINBUF_INSQ_READ = 2 };

// Appends n atoms (and a semicolon atom when asked) to the storage. 0; -1
// with the warning "couldn't grow binbuf to %ld" and the read-error flag set
// when the block cannot grow (the buffer is unchanged then).
t_qor_err binbuf_insq(t_binbuf *b, t_qor_int n, const t_atom *atoms, int mode, bool semicolon);

// The symbol of text without its backslashes, or null when it has none.
t_symbol *binbuf_unslash(const char *text);

// Reads the value of a stored atom of the type at src into a; answers the
// bytes read. Floats are narrowed to single precision.
inline t_qor_int binbuf_getvalue(unsigned char type, const char *src, t_atom *a) {
  a->a_type = type;
  switch (type) {
    case A_INT:
    case A_DOLLAR: {
      t_qor_int v;
      memcpy(&v, src, sizeof v);
      a->a_w.w_long = v;
      return 4;
    }
    case A_FLOAT: {
      double d;
      memcpy(&d, src, sizeof d);
      a->a_w.w_float = (t_qor_float)d;
      return 8;
    }
    case A_SYM:
    case A_DOLLSYM: {
      t_symbol *s;
      memcpy(&s, src, sizeof s);
      a->a_w.w_sym = s;
      return (t_qor_int)sizeof s;
    }
    case A_OBJ: {
      t_object *o;
      memcpy(&o, src, sizeof o);
      a->a_w.w_obj = o;
      return (t_qor_int)sizeof o;
    }
    default:
      a->a_w.w_long = 0;
      return 0;
  }
}

// Atoms from format letters ('l' long, 'f' float from a double, 's' symbol,
// 'o' object; other letters skipped), at most capacity; answers the count.
t_qor_int eval_formatatoms(t_atom *out, t_qor_int capacity, const char *fmt, va_list args);

// Appends the saved line of a box (header and the atoms' saved form) to dst
// through binbuf_insert; more than 4096 atoms are cut with "<who>: buffer
// truncated".
void savebox_insert(t_qor_int n, const t_atom *atoms, t_binbuf *dst, t_symbol *kind, t_qor_int x,
                    t_qor_int y, t_qor_int width, t_qor_int extra, t_qor_int hidden, t_qor_int user,
                    const char *who);
