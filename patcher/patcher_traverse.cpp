// Iteration over the boxes of a patcher and traversal of its tree of
// subpatchers, reached through the held objects' "subpatcher" method.
#include "patcher/patcher_traverse.h"

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/objects/traversal.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_read.h"

namespace {

// Only the low 16 bits count: 0x10000 lets a walk go on, 0x10001 stops it.
bool stops(t_qor_int r) { return (r & 0xFFFF) != 0; }

t_jpatcher *as_patcher(void *o) {
  return o && jpatcher_is_patcher((t_object *)o) ? (t_jpatcher *)o : nullptr;
}

// Calls fn(s) for every subpatcher of the object until it answers true; a
// held object that is a patcher is its box's one subpatcher.
template <class F>
bool each_subpatcher(t_object *obj, F fn) {
  if (!obj) return false;
  if (t_jpatcher *p = as_patcher(obj)) return fn(p);
  // The cursor of the enumeration: it is passed by address and kept between calls, and a null
  // subpatcher ends the loop.
  t_qor_int index = 0;
  while (void *s = object_subpatcher(obj, &index, nullptr)) {
    // Something that is not a patcher is passed over without ending the enumeration.
    if (t_jpatcher *p = as_patcher(s))
      if (fn(p)) return true;
  }
  return false;
}

// True with a nonzero path or a nonempty filename; either one is enough.
bool has_own_folder(t_jpatcher *p) { return p->p_path != 0 || (p->p_filename && p->p_filename->s_name[0]); }

// The traversal walk below p; answers the stop value.
t_qor_int walk(t_jpatcher *p, t_jpatcher_traversefn fn, void *arg, t_qor_int flags, t_hashtab *visited) {
  t_qor_int stop = 0;
  // The loop runs over a copy of the box list, so a callback that adds or removes boxes does not
  // disturb the iteration.
  for (t_object *box : jpatcher_snapshot(p->p_boxes)) {
    t_object *obj = jpatcher_boxobject(box);
    if (!obj) continue;
    if (each_subpatcher(obj, [&](t_jpatcher *s) {
          // Answering false moves on to the next subpatcher. As walk is not called for this one,
          // everything below it is left out too.
          if ((flags & JPATCHER_TRAVERSE_NOABSTRACTIONS) && has_own_folder(s)) return false;
          if (visited) {
            t_object *seen = nullptr;
            // The patcher's address serves as the key, and a lookup result of 0 means it is
            // already in the table. It is stored before its callback and its subtree run, so
            // meeting it again further down cannot start an endless descent.
            if (!hashtab_lookup(visited, (t_symbol *)s, &seen)) return false;
            hashtab_storeflags(visited, (t_symbol *)s, &s->p_ob, QOR_HOLD_REF);
          }
          // In pre-order a stop here also keeps the walk out of the patcher's own subtree. The
          // stop value is passed up unmasked; the public functions cut it to 16 bits.
          if (!(flags & JPATCHER_TRAVERSE_POSTORDER) && stops(stop = fn(&s->p_ob, arg))) return true;
          if (stops(stop = walk(s, fn, arg, flags, visited))) return true;
          if ((flags & JPATCHER_TRAVERSE_POSTORDER) && stops(stop = fn(&s->p_ob, arg))) return true;
          stop = 0;
          return false;
        }))
      return stop;
  }
  return 0;
}

// The top-level box at which the walk stopped, or null.
t_object *iterate(t_jpatcher *x, t_jpatcher_iterfn fn, void *arg, t_qor_int flags) {
  for (t_object *box : jpatcher_snapshot(x->p_boxes)) {
    t_object *obj = jpatcher_boxobject(box);
    if (!obj && (flags & JPATCHER_ITERATE_SKIPEMPTY)) continue;
    // Without JPATCHER_ITERATE_SKIPEMPTY the callback gets the box itself when it holds nothing,
    // so it must be ready for either kind of target.
    t_object *target = (flags & JPATCHER_ITERATE_BOXES) || !obj ? box : obj;
    if (stops(fn(arg, target))) return box;
    // The box found deeper down only signals the stop; the answer is the box of this level that
    // contains it.
    if ((flags & JPATCHER_ITERATE_SUBPATCHERS) &&
        each_subpatcher(obj, [&](t_jpatcher *s) { return iterate(s, fn, arg, flags) != nullptr; }))
      return box;
  }
  return nullptr;
}

t_qor_int clear_visited(t_object *p, void *) {
  jpatcher_clearvisited((t_jpatcher *)p);
  return 0;
}

t_qor_int update_paths(t_object *p, void *) {
  t_jpatcher *x = (t_jpatcher *)p;
  // The patcher's own path is resolved before its objects and boxes update theirs.
  if (x->p_filename && x->p_filename->s_name[0]) jpatcher_resolvepath(x, (short)x->p_path);
  // Neither pass asks for subpatchers, because the traversal calling this function comes to each
  // of them itself. The second pass also reaches boxes that hold no object.
  jpatcher_iterate(x, jpatcher_obj_updatepath_iterfun, nullptr, JPATCHER_ITERATE_SKIPEMPTY, nullptr);
  jpatcher_iterate(x, jpatcher_box_updatepath_iterfun, nullptr, JPATCHER_ITERATE_BOXES, nullptr);
  return 0;
}

struct t_namedsearch {
  t_symbol *name;
  t_object *found;
};

t_qor_int find_named(void *arg, t_object *obj) {
  t_namedsearch *s = (t_namedsearch *)arg;
  t_jpatcher *p = as_patcher(obj);
  // Symbols are unique per text, so comparing pointers compares the names.
  if (p && p->p_filename == s->name) {
    s->found = obj;
    return 1;
  }
  return 0;
}

t_symbol *held_classname(t_object *box) {
  t_object *obj = jpatcher_boxobject(box);
  return obj ? object_classname(obj) : nullptr;
}

}  // namespace

t_qor_err jpatcher_iterate(t_jpatcher *x, t_jpatcher_iterfn fn, void *arg, t_qor_int flags, t_object **result) {
  if (result) *result = nullptr;
  if (!x || !fn) return QOR_ERR_NONE;
  t_object *stopped = iterate(x, fn, arg, flags);
  if (result) *result = stopped;
  return QOR_ERR_NONE;
}

// The root is handled here and the rest by walk, so JPATCHER_TRAVERSE_NOABSTRACTIONS never leaves
// out x itself. *result is masked: a callback result of 0x30005 arrives as 5.
void *jpatcher_traverse_flags(t_jpatcher *x, t_jpatcher_traversefn fn, void *arg, t_qor_int *result,
                              t_qor_int flags) {
  if (result) *result = 0;
  if (!x || !fn) return nullptr;
  t_qor_int stop = 0;
  if (!(flags & JPATCHER_TRAVERSE_POSTORDER)) stop = fn(&x->p_ob, arg) & 0xFFFF;
  if (!stop) stop = walk(x, fn, arg, flags, nullptr) & 0xFFFF;
  if (!stop && (flags & JPATCHER_TRAVERSE_POSTORDER)) stop = fn(&x->p_ob, arg) & 0xFFFF;
  if (result) *result = stop;
  return nullptr;
}

t_qor_err jpatcher_traverse(t_jpatcher *x, t_jpatcher_traversefn fn, void *arg, t_qor_int *result) {
  jpatcher_traverse_flags(x, fn, arg, result, 0);
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_traverseunique(t_jpatcher *x, t_jpatcher_traversefn fn, void *arg, t_hashtab *visited,
                                  t_qor_int *result) {
  if (!x || !fn || !visited) return QOR_ERR_NONE;
  t_object *seen = nullptr;
  // A patcher already in the table is skipped with its whole subtree, and *result is not written.
  // Passing the same table to several calls makes them share what was visited.
  if (!hashtab_lookup(visited, (t_symbol *)x, &seen)) return QOR_ERR_NONE;
  hashtab_storeflags(visited, (t_symbol *)x, &x->p_ob, QOR_HOLD_REF);
  t_qor_int stop = fn(&x->p_ob, arg) & 0xFFFF;
  if (!stop) stop = walk(x, fn, arg, 0, visited) & 0xFFFF;
  if (result) *result = stop;
  return QOR_ERR_NONE;
}

t_qor_err jpatcher_traverseclear(t_jpatcher *x) {
  jpatcher_traverse_flags(x, clear_visited, nullptr, nullptr, 0);
  return QOR_ERR_NONE;
}

void jpatcher_updatepathids(t_jpatcher *x) { jpatcher_traverse_flags(x, update_paths, nullptr, nullptr, 0); }

void jpatcher_classupdate(t_jpatcher *x, t_symbol *filename) {
  static t_symbol *const ps_pupdate = gensym("pupdate");
  if (!x || !filename || x->p_collective) return;
  for (t_object *box : jpatcher_snapshot(x->p_boxes)) {
    t_object *obj = jpatcher_boxobject(box);
    if (!obj) continue;
    // Looks one level down only. A subpatcher counts when its present or former filename matches
    // and p_allowmod is off; its holder is then asked to update it.
    each_subpatcher(obj, [&](t_jpatcher *r) {
      if ((r->p_filename == filename || r->p_oldfilename == filename) && !r->p_allowmod &&
          jpatcher_understands(obj, ps_pupdate))
        object_method(obj, ps_pupdate, box, r);
      // The update may have put another object into the box. The enumeration then ends, since
      // going on would use the old holder.
      return jpatcher_boxobject(box) != obj;
    });
  }
}

t_object *jpatcher_nthintobox(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 2 || !argv || argv[0].a_type != A_SYM) return nullptr;
  t_symbol *cls = argv[0].a_w.w_sym;
  t_qor_int n = atom_getlong(&argv[1]);
  for (t_object *box : jpatcher_snapshot(x->p_boxes))
    if (held_classname(box) == cls && --n == 0) return box;
  return nullptr;
}

t_object *jpatcher_classintobox(t_jpatcher *x, long argc, t_atom *argv) {
  if (!x || argc <= 0 || !argv || argv[0].a_type != A_SYM) return nullptr;
  for (t_object *box : jpatcher_snapshot(x->p_boxes)) {
    t_jbox *b = jpatcher_asbox(box);
    // The class is compared first, and a box without stored text never matches.
    if (held_classname(box) == argv[0].a_w.w_sym && b->b_binbuf && jpatcher_atombuf_match(b->b_binbuf, argc, argv))
      return box;
  }
  return nullptr;
}

// Searches depth first at any level for a patcher held by a box. The filename of x itself is not
// compared.
t_object *jpatcher_findnamedsubpatcher(t_jpatcher *x, t_symbol *name) {
  t_namedsearch s = {name, nullptr};
  if (x && name)
    jpatcher_iterate(x, find_named, &s, JPATCHER_ITERATE_SUBPATCHERS | JPATCHER_ITERATE_SKIPEMPTY, nullptr);
  return s.found;
}

t_qor_int jpatcher_findnamedextern(t_object *obj, t_symbol *name) {
  return obj && name && object_classname(obj) == name;
}

void jpatcher_traverse_initclass(void) {
  t_class *c = jpatcher_class();
  // A class that already has "traverse" was set up before, so a second call adds nothing.
  if (!c || class_mess(c, gensym("traverse"))) return;
  class_addmethod(c, QOR_METHOD(jpatcher_iterate), "iterate", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_traverse), "traverse", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_traverseunique), "traverseunique", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jpatcher_traverseclear), "traverseclear", 0);
  class_addmethod(c, QOR_METHOD(jpatcher_updatepathids), "updatepathids", 0);
  class_addmethod(c, QOR_METHOD(jpatcher_classupdate), "classupdate", A_SYM, 0);
}
