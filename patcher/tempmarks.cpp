// Temporary marks (nestable marking passes over boxes), in-place box
// filters, the cords connected to a set of boxes, apply calls and small
// atom-list utilities.
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/atombuf.h"
#include "core/objects/attr_access.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/patcher_hooks.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher_private.h"
#include "core/objects/class.h"
#include "patcher/jpatchline.h"
#include "patcher/patcher_write.h"


namespace {

// Gives null for anything but an object atom, so callers skip numbers and symbols instead of
// reading their bits as a pointer.
t_object *atom_object(const t_atom &a) { return a.a_type == A_OBJ ? a.a_w.w_obj : nullptr; }

// Keeps, in order, the atoms whose box passes the test; *n becomes their count.
template <class Test>
void keep_if(long *n, t_atom *atoms, Test test) {
  // Compacts in place: kept never exceeds i, so no unread atom is overwritten. With four boxes of
  // which 0 and 2 pass, atom 2 moves to slot 1 and *n becomes 2; the slots from *n on keep old
  // atoms.
  long kept = 0;
  for (long i = 0; i < *n; i++) {
    t_object *b = atom_object(atoms[i]);
    if (b && test(b)) atoms[kept++] = atoms[i];
  }
  *n = kept;
}

bool carries(t_jpatcher *x, t_object *box) { return box && (jpatcher_asbox(box)->b_temp & x->p_tempmarkbit); }

// The cords that qualify, as a new array in cord-list order.
t_qor_err connected_lines(t_jpatcher *x, long n, t_atom *boxes, long *count, t_atom **atoms, bool fully) {
  if (!count || !atoms) return QOR_ERR_GENERIC;
  *count = 0;
  *atoms = nullptr;
  if (!x) return QOR_ERR_NONE;
  // A pass of its own keeps these marks off the bits of a pass the caller has open. Popping leaves
  // bits set in the boxes, so the new bit must be cleared before marking, or marks from an earlier
  // pass would count.
  jpatcher_box_pushtemp(x);
  jpatcher_box_cleartemp(x);
  jpatcher_box_marktemp(x, n, boxes);
  std::vector<t_object *> found;
  for (t_object *line : jpatcher_snapshot(x->p_lines)) {
    t_object *b1 = jpatcher_line_box1(line), *b2 = jpatcher_line_box2(line);
    bool in1 = carries(x, b1), in2 = carries(x, b2);
    if (fully ? (b1 && b2 && in1 && in2) : (in1 || in2)) found.push_back(line);
  }
  // Popped ahead of the returns below, so that each of them leaves the mark bit as the caller had
  // it.
  jpatcher_box_poptemp(x);
  if (found.empty()) return QOR_ERR_NONE;
  t_atom *out = (t_atom *)sysmem_newptr((long)(found.size() * sizeof(t_atom)));
  if (!out) return QOR_ERR_OUT_OF_MEM;
  for (size_t i = 0; i < found.size(); i++) atom_setobj(&out[i], found[i]);
  *count = (long)found.size();
  *atoms = out;
  return QOR_ERR_NONE;
}

}  // namespace

// ---- Marks -------------------------------------------------------------------------

void jpatcher_box_pushtemp(t_jpatcher *x) {
  // Each level owns one bit: 0 means no pass is open, and nested pushes give 1, 2, 4, which
  // poptemp steps back through to 0. Each push therefore needs its pop.
  if (x) x->p_tempmarkbit = x->p_tempmarkbit ? x->p_tempmarkbit << 1 : 1;
}

void jpatcher_box_poptemp(t_jpatcher *x) {
  if (x) x->p_tempmarkbit >>= 1;
}

void jpatcher_box_marktemp(t_jpatcher *x, long n, t_atom *atoms) {
  if (!x) return;
  if (!x->p_tempmarkbit) {
    bug("jpatcher_box_marktemp: not inside jpatcher_box_pushtemp!");
    return;
  }
  // Atoms that do not resolve to a box of a user-interface class are passed over, and a null array
  // marks nothing.
  for (long i = 0; i < n && atoms; i++)
    if (t_object *box = jpatcher_boxofatom(x, &atoms[i])) jpatcher_asbox(box)->b_temp |= x->p_tempmarkbit;
}

void jpatcher_box_settemp(t_jpatcher *x, t_object *box, t_qor_int on) {
  if (!x || !box) return;
  if (on) jpatcher_asbox(box)->b_temp |= x->p_tempmarkbit;
  else jpatcher_asbox(box)->b_temp &= ~x->p_tempmarkbit;
}

t_qor_int jpatcher_box_checktemp(t_jpatcher *x, t_object *box) {
  // Answers the bit itself, not 1: at the third level a marked box gives 4, so test the result for
  // nonzero.
  return x && box ? (jpatcher_asbox(box)->b_temp & x->p_tempmarkbit) : 0;
}

void jbox_cleartemp(t_object *box, t_jpatcher *x) {
  if (box && x) jpatcher_asbox(box)->b_temp &= ~x->p_tempmarkbit;
}

void jbox_counttemp(t_object *box, t_jbox_tempcount *state) {
  if (state && jpatcher_box_checktemp(state->patcher, box)) state->count++;
}

void jpatcher_box_cleartemp(t_jpatcher *x) {
  if (!x) return;
  // Clears only the current bit, so the marks of outer passes survive.
  for (t_object *box : jpatcher_snapshot(x->p_boxes)) jbox_cleartemp(box, x);
}

void jpatcher_patchline_marktemp(t_jpatcher *x, long n, t_atom *atoms) {
  if (!x) return;
  for (long i = 0; i < n && atoms; i++) {
    t_object *o = atom_object(atoms[i]);
    if (!o) continue;
    // Cords have a single flag, not a bit per level, so marking passes over cords do not nest.
    if (t_jpatchline *line = jpatcher_asline(jpatcher_objectformoniker(&x->p_ob, (t_dictionary *)o)))
      line->l_temp = 1;
  }
}

void jpatcher_patchline_cleartemp(t_jpatcher *x) {
  if (!x) return;
  for (t_object *line : jpatcher_snapshot(x->p_lines)) jpatchline_cleartemp(jpatcher_asline(line));
}

void jpatchline_cleartemp(t_jpatchline *line) {
  if (line) line->l_temp = 0;
}

void jpatchline_counttemp(t_jpatchline *line, long *n) {
  if (line && n && line->l_temp) (*n)++;
}

// ---- Cord sets ---------------------------------------------------------------------

t_qor_err jpatcher_getsemiconnectedlines(t_jpatcher *x, long n, t_atom *boxes, long *count, t_atom **atoms) {
  return connected_lines(x, n, boxes, count, atoms, false);
}

t_qor_err jpatcher_getfullyconnectedlines(t_jpatcher *x, long n, t_atom *boxes, long *count, t_atom **atoms) {
  return connected_lines(x, n, boxes, count, atoms, true);
}

t_qor_err jpatcher_baglines(t_jpatcher *x, t_object *box, long *count, t_atom **dicts) {
  if (!count || !dicts) return QOR_ERR_GENERIC;
  *count = 0;
  *dicts = nullptr;
  t_atom b;
  atom_setobj(&b, box);
  long n = 0;
  t_atom *lines = nullptr;
  t_qor_err err = jpatcher_getsemiconnectedlines(x, 1, &b, &n, &lines);
  if (err || !n) return err;
  t_atom *out = nullptr;
  err = jpatcher_linestodictionaries(x, n, lines, &out);
  if (!err && out) {
    *count = n;
    *dicts = out;
  }
  // The cord array served only the conversion and is released whether or not that worked; the
  // array of dictionaries passes to the caller.
  sysmem_freeptr(lines);
  return err;
}

// ---- Filters -----------------------------------------------------------------------

t_qor_err jpatcher_apply_selector(t_jpatcher *x, t_jpatcher_selector test, void *data, long *n, t_atom *atoms) {
  if (!n) return QOR_ERR_GENERIC;
  // An empty set is a success before the other arguments are looked at; the other filters keep the
  // same order.
  if (*n == 0) return QOR_ERR_NONE;
  if (!x || !test || !atoms) return QOR_ERR_GENERIC;
  keep_if(n, atoms, [&](t_object *b) { return test(b, data) != 0; });
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_queryattr(t_jpatcher *x, t_symbol *attr, t_qor_int op, t_qor_int negate, long count,
                             t_atom *values, long *n, t_atom *atoms) {
  if (!n) return QOR_ERR_GENERIC;
  if (*n == 0) return QOR_ERR_NONE;
  if (!x || !attr || !atoms || !values || count == 0) return QOR_ERR_GENERIC;
  keep_if(n, atoms, [&](t_object *b) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    // A box whose attribute cannot be read is dropped here, before negate is applied, so a negated
    // query does not keep it either.
    if (object_attr_getvalueof(b, attr, &ac, &av) || !av) return false;
    bool r = false;
    if (ac == count) {
      if (op == 0) {
        r = true;
        for (long i = 0; i < count && r; i++)
          r = av[i].a_type == values[i].a_type &&
              (av[i].a_type == A_INT || av[i].a_type == A_FLOAT ? memcmp(&av[i].a_w, &values[i].a_w, 4) == 0
                                                                 : av[i].a_w.w_obj == values[i].a_w.w_obj);
      } else if (op == -1 || op == 1) {
        if (count != 1) {
          object_error(&x->p_ob, "jpatcher_queryattr: can't test array attr in this way");
        } else if (av[0].a_type == A_INT && values[0].a_type == A_INT) {
          // Both orderings compute less-than; op 1 gets its result from the flip of negate below.
          // With op 1, negate 0 and a wanted 5, a box value of 7 gives r false against neg true
          // and is kept, as is an equal 5; a 3 is dropped.
          r = av[0].a_w.w_long < values[0].a_w.w_long;
        } else if (av[0].a_type == A_FLOAT && values[0].a_type == A_FLOAT) {
          r = av[0].a_w.w_float < values[0].a_w.w_float;
        } else {
          object_error(&x->p_ob, "jpatcher_queryattr: not meaningful on this data type");
        }
      } else {
        object_error(&x->p_ob, "jpatcher_queryattr: unknown attr_op");
      }
    }
    // Freed once per box after the comparison has finished with it; returning from inside the
    // comparison would leak it.
    sysmem_freeptr(av);
    bool neg = op == 1 ? !negate : negate != 0;
    return r != neg;
  });
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_ptintersectsboxrect(t_jpatcher *x, t_pt *pt, t_symbol *rectsym, long *n, t_atom *atoms) {
  if (!n) return QOR_ERR_GENERIC;
  if (*n == 0) return QOR_ERR_NONE;
  if (!x || !pt || !atoms) return QOR_ERR_GENERIC;
  keep_if(n, atoms, [&](t_object *b) { return jbox_intersectspt(jpatcher_asbox(b), rectsym, *pt) != 0; });
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_rectintersectsboxrect(t_jpatcher *x, t_rect *rect, t_symbol *rectsym, long *n, t_atom *atoms) {
  if (!n) return QOR_ERR_GENERIC;
  if (*n == 0) return QOR_ERR_NONE;
  if (!x || !rect || !atoms) return QOR_ERR_GENERIC;
  keep_if(n, atoms, [&](t_object *b) { return jbox_intersectsrect(jpatcher_asbox(b), rectsym, *rect) != 0; });
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_excludeboxes(t_jpatcher *x, long m, t_atom *exclude, long *n, t_atom *atoms) {
  if (!n) return QOR_ERR_GENERIC;
  if (*n == 0 || m == 0) return QOR_ERR_NONE;
  if (!x || !exclude || !atoms) return QOR_ERR_GENERIC;
  jpatcher_box_pushtemp(x);
  // Clears the new bit on the boxes under test, the only ones read afterwards; a mark left by an
  // earlier pass would otherwise exclude its box.
  for (long i = 0; i < *n; i++)
    if (t_object *b = atom_object(atoms[i])) jpatcher_box_settemp(x, b, 0);
  jpatcher_box_marktemp(x, m, exclude);
  keep_if(n, atoms, [&](t_object *b) { return !jpatcher_box_checktemp(x, b); });
  jpatcher_box_poptemp(x);
  return QOR_ERR_NONE;
}

// ---- Apply ---------------------------------------------------------------------------

namespace {
struct t_applyrecord {
  t_jpatcher_applyfn fn;
  void *a, *b, *c;
};

t_qor_int jpatcher_applyfunc(void *item, void *record) {
  t_applyrecord *r = (t_applyrecord *)record;
  r->fn((t_object *)item, r->a, r->b, r->c);
  return 0;
}

t_qor_int apply_all(linklist *list, t_jpatcher_applyfn fn, void *a, void *b, void *c) {
  // The result tells whether the walk was made, not what fn did: an empty list still gives 1.
  if (!list || !fn) return 0;
  t_applyrecord r = {fn, a, b, c};
  for (t_object *item : jpatcher_snapshot(list)) jpatcher_applyfunc(item, &r);
  return 1;
}
}  // namespace

t_qor_int jpatcher_applytoboxes(t_jpatcher *x, t_jpatcher_applyfn fn, void *a, void *b, void *c) {
  return x ? apply_all(x->p_boxes, fn, a, b, c) : 0;
}

t_qor_int jpatcher_applytolines(t_jpatcher *x, t_jpatcher_applyfn fn, void *a, void *b, void *c) {
  return x ? apply_all(x->p_lines, fn, a, b, c) : 0;
}

// ---- Utilities ------------------------------------------------------------------------

t_qor_err atom_copyargv(long n, t_atom *src, t_atom **dst) {
  if (!dst || (n > 0 && !src)) return QOR_ERR_GENERIC;
  if (n <= 0) return QOR_ERR_NONE;
  // An array passed in is reused without a size check, so it must have room for n atoms; with a
  // null *dst a new one is made for the caller to free.
  if (!*dst) {
    *dst = (t_atom *)sysmem_newptr(n * (long)sizeof(t_atom));
    if (!*dst) return QOR_ERR_GENERIC;
  }
  memcpy(*dst, src, (size_t)n * sizeof(t_atom));
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_atomrealloc(long n, long *count, t_atom **array) {
  if (!count || !array) return QOR_ERR_GENERIC;
  // The block is kept when the count drops to 0. A later call for 3 atoms then finds 0 != 3 and
  // resizes that same block.
  if (n <= 0) {
    *count = 0;
    return QOR_ERR_NONE;
  }
  if (!*array) {
    *array = (t_atom *)sysmem_newptr(n * (long)sizeof(t_atom));
  } else if (*count != n) {
    t_atom *grown = (t_atom *)sysmem_resizeptr(*array, n * (long)sizeof(t_atom));
    // On failure *array still points to the old block, which the caller goes on owning although
    // the count says 0.
    if (!grown) {
      *count = 0;
      return QOR_ERR_GENERIC;
    }
    *array = grown;
  }
  if (!*array) {
    *count = 0;
    return QOR_ERR_GENERIC;
  }
  *count = n;
  return QOR_ERR_NONE;
}

t_qor_int jpatcher_atombuf_match(t_atombuf *atombuf, long argc, t_atom *argv) {
  if (!atombuf || atombuf->a_argc != argc) return 0;
  for (long i = 0; i < argc; i++) {
    const t_atom &a = atombuf->a_argv[i], &b = argv[i];
    // Types must agree before values are looked at, so the integer 1 does not match the float 1.0.
    if (a.a_type != b.a_type) return 0;
    // Floats are compared as numbers: 0.0 matches -0.0, and a NaN matches nothing, itself
    // included.
    bool same = a.a_type == A_INT    ? a.a_w.w_long == b.a_w.w_long
                : a.a_type == A_FLOAT ? a.a_w.w_float == b.a_w.w_float
                : a.a_type == A_SYM   ? a.a_w.w_sym == b.a_w.w_sym
                                      : a.a_w.w_obj == b.a_w.w_obj;
    if (!same) return 0;
  }
  return 1;
}

void jpatcher_dumpboxes(t_jpatcher *x) {
  static t_symbol *const ps_dump = gensym("dump");
  if (!x) return;
  for (t_object *box : jpatcher_snapshot(x->p_boxes))
    if (jpatcher_understands((t_object *)box, ps_dump)) object_method(box, ps_dump);
}

void jpatcher_connectpvars(t_jpatcher *x, t_object *box) {
  if (!x || !box) return;
  // Each pvar of the patcher is handed the box; no choice by name is made here.
  for (t_object *pv : jpatcher_snapshot(x->p_pvars)) patcherhook_pvar_connectsym(pv, box);
}

void jpatcher_disconnectpvars(t_jpatcher *x, t_object *box) {
  if (!x || !box) return;
  for (t_object *pv : jpatcher_snapshot(x->p_pvars)) patcherhook_pvar_disconnectsym(pv, box);
}

void jpatcher_clearpvars(t_jpatcher *x, t_object *box) {
  if (!x || !box) return;
  for (t_object *pv : jpatcher_snapshot(x->p_pvars)) patcherhook_pvar_clearsym(pv, box);
}

void jpatcher_addpvar(t_jpatcher *x, t_object *pvar) {
  // A patcher without a pvar list ignores the call, and nothing here checks for a pvar that is
  // already listed.
  if (x && pvar && x->p_pvars) linklist_append(x->p_pvars, pvar);
}

void jpatcher_deletepvar(t_jpatcher *x, t_object *pvar) {
  if (x && pvar && x->p_pvars) linklist_chuckobject(x->p_pvars, pvar);
}

t_object *jpatcher_boxofatom(t_jpatcher *x, t_atom *a) {
  t_object *o = x && a ? jpatcher_boxfromatom(&x->p_ob, a) : nullptr;
  // An atom that resolves to an object of a class without a user interface gives null, which is
  // how the marking calls pass over it.
  return o && class_is_ui(object_class(o)) ? o : nullptr;
}
