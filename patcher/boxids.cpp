// Box ids, unique names, look-ups by id and name, monikers, name paths and
// box paths, and the patcher's new-object and name-change logs.
#include "patcher/boxids.h"
#include "core/objects/dispatch.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/jbox_private.h"
#include "patcher/jpatchline.h"

namespace {

// Names are built in 512 bytes, box paths in 2,048 with at most 1,024 levels.
constexpr size_t k_namesize = 512;
constexpr size_t k_pathsize = 2048;
constexpr int k_pathlevels = 1024;

// Read once per split in jpatcher_namepath_symarray_new, so a path is cut with one separator even
// if the setting changes meanwhile.
std::atomic<char> s_separator{':'};

// Gives null for a null pointer and for an object that is no patcher, so callers handle both with
// one test.
t_jpatcher *patcher_of(t_object *x) { return (x && ispatcher(x)) ? (t_jpatcher *)x : nullptr; }

bool is_poly(t_object *o) { return o && object_classname(o) == jbox_sym().poly; }

// "name.n" with n a positive number: the part before the dot and n.
bool split_instance(t_symbol *name, t_symbol **base, long *n) {
  // The last dot counts: "a.b.3" gives base "a.b" and n 3. A leading or trailing dot, a zero as in
  // "a.0" and trailing text as in "a.3x" are refused.
  const char *dot = strrchr(name->s_name, '.');
  if (!dot || dot == name->s_name || !dot[1]) return false;
  char *end = nullptr;
  long v = strtol(dot + 1, &end, 10);
  if (*end || v <= 0) return false;
  *base = gensym(std::string(name->s_name, (size_t)(dot - name->s_name)).c_str());
  *n = v;
  return true;
}

// The (n-1)-th subpatcher of a held poly~ object of box.
t_object *poly_instance(t_object *box, long n) {
  t_object *held = jbox_get_object(box);
  if (!is_poly(held)) return nullptr;
  method m = zgetfn(held, jbox_sym().subpatcher);
  return m ? (t_object *)dispatch_call<void *, t_object *, t_qor_int, void *>(m, held, n - 1, nullptr) : nullptr;
}

typedef t_object *(*lookup_fn)(t_object *, t_symbol *);

// Shared by the look-ups by name and by id, which pass their plain look-up in. The whole name is
// tried first, so a box really named "voice.3" wins over instance 3 of "voice". If the base box
// exists but has no such instance, the box is still returned with *sub null.
t_object *lookup_ex(t_object *x, t_symbol *name, t_object **sub, lookup_fn plain) {
  if (sub) *sub = nullptr;
  if (!x || !name) return nullptr;
  if (t_object *b = plain(x, name)) return b;
  t_symbol *base = nullptr;
  long n = 0;
  if (!split_instance(name, &base, &n)) return nullptr;
  t_object *b = plain(x, base);
  if (b && sub) *sub = poly_instance(b, n);
  return b;
}

// A patcher without a direct parent may belong to an associated poly object, which is then asked
// for the parent. Null means that neither way leads further up.
t_object *parent_of(t_object *cur) {
  if (t_object *p = jpatcher_get_parentpatcher(cur)) return p;
  t_object *assoc = nullptr;
  object_method(cur, jbox_sym().getassoc, &assoc);
  if (is_poly(assoc)) {
    if (method m = zgetfn(assoc, jbox_sym().parentpatcher)) return (t_object *)dispatch_call<void *, t_object *>(m, assoc);
  }
  return nullptr;
}

t_object *global_patcher(t_symbol *name) {
  t_hashtab *table = (t_hashtab *)object_findregistered(jbox_sym().nobox, gensym("__pattr_marker_tab"));
  t_object *p = nullptr;
  if (table) hashtab_lookup(table, name, &p);
  return p;
}

// Counts up to the null terminator; a null array counts as empty, so callers may pass the result
// of a failed split.
t_qor_int symarray_length(t_symbol **a) {
  t_qor_int n = 0;
  while (a && a[n]) n++;
  return n;
}

t_dictionary *new_moniker() { return dictionary_new(); }

}  // namespace

// ---- Ids and names --------------------------------------------------------------

t_symbol *jpatcher_newobjid(t_object *x) {
  t_jpatcher *p = patcher_of(x);
  if (!p) return symbol_unique();
  char text[64];
  while (true) {
    // The counter moves on with each try, taken or not. If it stands at 5 and "obj-5" is in use,
    // the result is "obj-6" and the counter is left at 7.
    snprintf(text, sizeof text, "obj-%ld", (long)p->p_nextboxid++);
    t_symbol *id = gensym(text);
    if (!jpatcher_boxindex_lookup(p, id)) return id;
  }
}

// A free name comes back unchanged. If "osc" and "osc[1]" are taken, the result is "osc[2]". The
// name is not reserved: it stays free until a box receives it.
t_symbol *jpatcher_uniqueboxname(t_object *x, t_symbol *name) {
  if (!x || !name) return name;
  if (!jpatcher_getnamedbox(x, name)) return name;
  char text[k_namesize];
  for (int i = 1;; i++) {
    int n = snprintf(text, sizeof text, "%s[%d]", name->s_name, i);
    // A candidate that does not fit the buffer ends the search with the original name, which is
    // still in use, so the result is not unique in that case.
    if (n < 0 || (size_t)n >= sizeof text) return name;
    t_symbol *candidate = gensym(text);
    if (!jpatcher_getnamedbox(x, candidate)) return candidate;
  }
}

void jpatcher_forceboxname(t_object *x, t_object *box, t_symbol *name) {
  if (!x || !box || !name) return;
  t_object *other = jpatcher_getnamedbox(x, name);
  // The present holder gives up the name before the box takes it, so two boxes do not claim one
  // name. A box that already has the name is not cleared first.
  if (other && other != box) jbox_setname((t_jbox *)other, jbox_sym().empty);
  jbox_setname((t_jbox *)box, name);
}

t_object *jpatcher_getnamedbox(t_object *x, t_symbol *name) {
  t_jpatcher *p = patcher_of(x);
  if (!p || !p->p_namedboxes || !name) return nullptr;
  t_object *box = nullptr;
  hashtab_lookup(p->p_namedboxes, name, &box);
  return box;
}

t_qor_err jpatcher_getboxnames(t_object *x, t_qor_int *count, t_symbol ***names) {
  t_jpatcher *p = patcher_of(x);
  if (!count || !names) return QOR_ERR_INVALID_PTR;
  *count = 0;
  *names = nullptr;
  // No patcher or no name table is an empty result, not an error; the outputs were already set to
  // 0 and null.
  if (!p || !p->p_namedboxes) return QOR_ERR_NONE;
  return hashtab_getkeys(p->p_namedboxes, count, names);
}

t_object *jpatcher_getboxfromid(t_object *x, t_symbol *id) {
  t_jpatcher *p = patcher_of(x);
  return (p && id) ? jpatcher_boxindex_lookup(p, id) : nullptr;
}

// The object carries its box in its own obex, so the patcher argument plays no part.
t_object *jpatcher_getjboxfromobj(t_object *, t_object *obj) {
  if (!obj) return nullptr;
  t_object *box = nullptr;
  object_obex_lookup(obj, jbox_sym().poundB, &box);
  return box;
}

// An empty patcher succeeds with count 0 and null atoms. Otherwise the new block passes to the
// caller, who must release it.
t_qor_err jpatcher_getboxes(t_object *x, t_qor_int *count, t_atom **atoms) {
  if (!count || !atoms) return QOR_ERR_GENERIC;
  *count = 0;
  *atoms = nullptr;
  t_jpatcher *p = patcher_of(x);
  if (!p || !p->p_boxes) return QOR_ERR_NONE;
  t_qor_int n = linklist_getsize(p->p_boxes);
  if (n == 0) return QOR_ERR_NONE;
  t_atom *av = (t_atom *)sysmem_newptr((t_qor_size)(n * (t_qor_int)sizeof(t_atom)));
  if (!av) return QOR_ERR_GENERIC;
  *count = linklist_makeatomarray(p->p_boxes, n, av);
  *atoms = av;
  return QOR_ERR_NONE;
}

t_object *jpatcher_getnamedbox_ex(t_object *x, t_symbol *name, t_object **sub) {
  return lookup_ex(x, name, sub, jpatcher_getnamedbox);
}

t_object *jpatcher_getboxfromid_ex(t_object *x, t_symbol *id, t_object **sub) {
  return lookup_ex(x, id, sub, jpatcher_getboxfromid);
}

// A box that holds a patcher yields that patcher; one that holds a poly object yields its first
// instance. Anything else has no inside and gives null.
t_object *jpatcher_subpatcherfrombox(t_object *box) {
  t_object *held = box ? jbox_get_object(box) : nullptr;
  if (!held) return nullptr;
  if (ispatcher(held)) return held;
  if (is_poly(held)) return poly_instance(box, 1);
  return nullptr;
}

// ---- Monikers --------------------------------------------------------------------

t_dictionary *jpatcher_monikerforobject(t_object *x, t_object *obj) {
  // Describes an object by ids, in a form that jpatcher_objectformoniker can resolve again. A cord
  // is recorded by its two boxes with outlet and inlet number, anything else by the id of its box.
  // The dictionary returned belongs to the caller.
  const jbox_symbols &s = jbox_sym();
  if (!x || !obj) return nullptr;
  t_dictionary *m = new_moniker();
  if (object_classname(obj) == s.jpatchline) {
    t_object *b1 = (t_object *)object_attr_getobj(obj, s.box1), *b2 = (t_object *)object_attr_getobj(obj, s.box2);
    t_symbol *id1 = b1 ? jbox_get_id(b1) : nullptr, *id2 = b2 ? jbox_get_id(b2) : nullptr;
    // Both ends need an id, or the cord could not be found again; the dictionary begun above is
    // released first.
    if (!id1 || !id2) {
      object_free(m);
      return nullptr;
    }
    dictionary_appendsym(m, s.type, s.jpatchline);
    dictionary_appendsym(m, s.box1, id1);
    dictionary_appendlong(m, s.outletnum, object_attr_getlong(obj, s.outletnum));
    dictionary_appendsym(m, s.box2, id2);
    dictionary_appendlong(m, s.inletnum, object_attr_getlong(obj, s.inletnum));
  } else {
    t_object *box = jpatcher_getjboxfromobj(x, obj);
    // Tells a box's held object from the box itself. Both share one id, so the isfirstin entry is
    // what lets the way back return the right one of the two.
    bool held = box && box != obj;
    t_symbol *id = box ? ((t_jbox *)box)->b_id : nullptr;
    if (!id || id == s.empty) {
      object_free(m);
      return nullptr;
    }
    dictionary_appendsym(m, s.type, s.jbox);
    dictionary_appendsym(m, s.id, id);
    if (held) dictionary_appendlong(m, s.isfirstin, 1);
  }
  // The lock comes after the last append, since the entries have to be written first.
  dictionary_readonly(m, 1);
  return m;
}

t_object *jpatcher_objectformoniker(t_object *x, t_dictionary *m) {
  const jbox_symbols &s = jbox_sym();
  // The class test lets callers pass an arbitrary object: one that is no dictionary gives null
  // here instead of being read as one.
  if (!x || !m || !object_classname_compare(m, gensym("dictionary"))) return nullptr;
  t_symbol *type = nullptr;
  dictionary_getsym(m, s.type, &type);
  if (type == s.jbox) {
    t_symbol *id = nullptr;
    dictionary_getsym(m, s.id, &id);
    t_object *box = jpatcher_getboxfromid(x, id);
    // Stays 0 when the entry is absent, and then the box itself is returned rather than the object
    // it holds.
    t_qor_int firstin = 0;
    dictionary_getlong(m, s.isfirstin, &firstin);
    return (box && firstin) ? jbox_get_object(box) : box;
  }
  if (type == s.jpatchline) {
    t_symbol *id1 = nullptr, *id2 = nullptr;
    t_qor_int on = 0, in = 0;
    dictionary_getsym(m, s.box1, &id1);
    dictionary_getsym(m, s.box2, &id2);
    dictionary_getlong(m, s.outletnum, &on);
    dictionary_getlong(m, s.inletnum, &in);
    t_object *b1 = jpatcher_getboxfromid(x, id1), *b2 = jpatcher_getboxfromid(x, id2);
    t_jpatcher *p = patcher_of(x);
    if (!b1 || !b2 || !p || !p->p_lines) return nullptr;
    t_qor_int n = linklist_getsize(p->p_lines);
    // Two boxes can be joined by several cords, so both ends and both numbers must match. The
    // first such cord in list order is returned.
    for (t_qor_int i = 0; i < n; i++) {
      t_object *line = (t_object *)linklist_getindex(p->p_lines, i);
      if (line && object_attr_getobj(line, s.box1) == b1 && object_attr_getobj(line, s.box2) == b2 &&
          object_attr_getlong(line, s.outletnum) == on && object_attr_getlong(line, s.inletnum) == in)
        return line;
    }
  }
  return nullptr;
}

namespace {

// Only interface classes are boxes; any other object (a box's held object, a
// dictionary that is no moniker) is not one.
bool is_box_or_cord(t_object *o) {
  t_class *c = o ? object_class(o) : nullptr;
  return c && (class_is_ui(c) || c == jpatchline_class());
}

}  // namespace

// Accepts three forms: a box or cord object, a moniker dictionary, and a symbol taken as a box id.
// Other atom types, numbers among them, give null.
t_object *jpatcher_boxfromatom(t_object *x, t_atom *a) {
  if (!a) return nullptr;
  if (a->a_type == A_OBJ) {
    if (!atomisdictionary(a)) return is_box_or_cord(a->a_w.w_obj) ? a->a_w.w_obj : nullptr;
    return jpatcher_objectformoniker(x, (t_dictionary *)a->a_w.w_obj);
  }
  if (a->a_type == A_SYM) return jpatcher_getboxfromid(x, a->a_w.w_sym);
  return nullptr;
}

// ---- Name paths -------------------------------------------------------------------------

void jpatcher_setnameseparator(const char *separator) {
  // Just the first character counts, so "::" sets the same separator as ":". A null or empty
  // argument restores the colon.
  s_separator.store(separator && *separator ? separator[0] : ':');
}

// Splits "a::b" into {a, b, null} and returns 2; runs of separators leave no empty elements. A
// null name still produces an array holding just the terminator, and the caller frees it with
// sysmem_freeptr. If allocation fails, the result is 0 and *array is null.
t_qor_int jpatcher_namepath_symarray_new(t_symbol *name, t_symbol ***array) {
  if (!array) return 0;
  *array = nullptr;
  std::vector<t_symbol *> parts;
  if (name && name->s_name) {
    const char sep = s_separator.load();
    const char *t = name->s_name;
    // A leading separator is kept as the global symbol, so "::g::b" becomes {global, g, b} and the
    // resolver starts from a registered patcher instead of the given one.
    if (*t == sep) parts.push_back(jbox_sym().global);
    std::string cur;
    for (; *t; t++) {
      if (*t == sep) {
        if (!cur.empty()) parts.push_back(gensym(cur.c_str()));
        cur.clear();
      } else {
        cur += *t;
      }
    }
    if (!cur.empty()) parts.push_back(gensym(cur.c_str()));
  }
  // The extra cleared slot is the terminator that symarray_length stops at.
  t_symbol **a = (t_symbol **)sysmem_newptrclear((t_qor_size)((parts.size() + 1) * sizeof(t_symbol *)));
  if (!a) return 0;
  for (size_t i = 0; i < parts.size(); i++) a[i] = parts[i];
  *array = a;
  return (t_qor_int)parts.size();
}

// Walks all elements but the last, with cur as the patcher reached so far, then looks the last one
// up in cur. A null return can still come with *patcher set, when the path names a patcher and not
// a box. *attr is written only if the path ends in an attribute, so the caller must set it
// beforehand.
t_object *jpatcher_resolvebox_symarray_ex(t_object *x, t_symbol **elements, t_symbol **attr, t_object **patcher) {
  const jbox_symbols &s = jbox_sym();
  if (patcher) *patcher = nullptr;
  const t_qor_int n = symarray_length(elements);
  if (!x || n == 0) return nullptr;
  t_object *cur = x;
  for (t_qor_int i = 0; i < n - 1; i++) {
    t_symbol *e = elements[i];
    if (e == s.parent) {
      cur = parent_of(cur);
      if (!cur) return nullptr;
    } else if (e == s.global && i == 0) {
      // Global counts as a keyword in first place only and uses up two elements, hence the extra
      // i++ below. For {global, g, b}, g is looked up in the table and b is then sought inside it.
      t_object *found = global_patcher(elements[i + 1]);
      // The path ends with the global name, so the answer is that patcher itself and there is no
      // box to return.
      if (i + 1 == n - 1) {
        if (patcher) *patcher = found;
        return nullptr;
      }
      if (!found) return nullptr;
      cur = found;
      i++;
    } else {
      t_object *sub = nullptr;
      t_object *box = jpatcher_getnamedbox_ex(cur, e, &sub);
      if (!box) return nullptr;
      // An element such as "voice.3" already named the instance, so the walk goes on inside it and
      // not in the box's first one.
      if (sub) {
        cur = sub;
        continue;
      }
      t_object *next = jpatcher_subpatcherfrombox(box);
      if (!next) {
        t_object *held = jbox_get_object(box);
        // A box with nothing to enter may still be followed by one last element that names an
        // attribute of its held object. For {dial, size} this returns the box dial with *attr set
        // to size; any longer rest fails.
        if (i + 1 == n - 1 && held && object_attr_get(held, elements[i + 1])) {
          if (attr) *attr = elements[i + 1];
          if (patcher) *patcher = cur;
          return box;
        }
        return nullptr;
      }
      cur = next;
    }
  }
  // For a final "voice.3", *patcher becomes that instance, not the patcher around the box. A final
  // parent element matches no box as a rule, and then *patcher receives the parent of cur.
  t_symbol *last = elements[n - 1];
  t_object *sub = nullptr;
  t_object *box = jpatcher_getnamedbox_ex(cur, last, &sub);
  if (box) {
    if (patcher) *patcher = sub ? sub : cur;
  } else if (last == s.parent && patcher) {
    *patcher = parent_of(cur);
  }
  return box;
}

t_object *jpatcher_resolvebox_ex(t_object *x, t_symbol *name, t_symbol **attr, t_object **patcher) {
  if (patcher) *patcher = nullptr;
  if (!x || !name) return nullptr;
  // The whole name is tried before it is split, so a box whose name contains the separator can
  // still be found.
  if (t_object *box = jpatcher_getnamedbox(x, name)) {
    if (patcher) *patcher = x;
    return box;
  }
  t_symbol **elements = nullptr;
  // If the split fails, elements stays null, which the resolver treats as an empty path.
  jpatcher_namepath_symarray_new(name, &elements);
  t_object *box = jpatcher_resolvebox_symarray_ex(x, elements, attr, patcher);
  if (elements) sysmem_freeptr(elements);
  return box;
}

t_object *jpatcher_resolvebox(t_object *x, t_symbol *name, t_symbol **attr) {
  return jpatcher_resolvebox_ex(x, name, attr, nullptr);
}

t_object *jpatcher_resolveobj(t_object *x, t_symbol *name, t_symbol **attr) {
  t_object *box = jpatcher_resolvebox(x, name, attr);
  return box ? jbox_get_object(box) : nullptr;
}

t_object *jpatcher_resolvepatcher(t_object *x, t_symbol *name) {
  t_object *patcher = nullptr;
  t_object *box = jpatcher_resolvebox_ex(x, name, nullptr, &patcher);
  // No box does not yet mean failure: a path ending in parent or in a global name leaves its
  // result in patcher, which is null if nothing was found.
  if (!box) return patcher;
  return jpatcher_subpatcherfrombox(box);
}

// The same walk as for name paths, but by box id and without parent, global or attribute elements.
// An id with an instance number, such as "obj-4.2", enters that instance. Each element before the
// last must lead into a patcher, or the result is null.
t_object *jpatcher_resolvebox_boxpath_symarray(t_object *x, t_symbol **elements) {
  const t_qor_int n = symarray_length(elements);
  if (!x || n == 0) return nullptr;
  t_object *cur = x;
  for (t_qor_int i = 0; i < n - 1; i++) {
    t_object *sub = nullptr;
    t_object *box = jpatcher_getboxfromid_ex(cur, elements[i], &sub);
    if (!box) return nullptr;
    cur = sub ? sub : jpatcher_subpatcherfrombox(box);
    if (!cur) return nullptr;
  }
  return jpatcher_getboxfromid_ex(cur, elements[n - 1], nullptr);
}

t_object *jpatcher_resolvebox_boxpath(t_object *x, t_symbol *path) {
  if (!x || !path) return nullptr;
  // A path of one plain id is answered here without a split.
  if (t_object *box = jpatcher_getboxfromid(x, path)) return box;
  t_symbol **elements = nullptr;
  jpatcher_namepath_symarray_new(path, &elements);
  t_object *box = jpatcher_resolvebox_boxpath_symarray(x, elements);
  if (elements) sysmem_freeptr(elements);
  return box;
}

t_object *jpatcher_resolveobj_boxpath(t_object *x, t_symbol *path) {
  t_object *box = jpatcher_resolvebox_boxpath(x, path);
  return box ? jbox_get_object(box) : nullptr;
}

t_symbol *jbox_get_boxpath(t_object *box) {
  const jbox_symbols &s = jbox_sym();
  if (!box) return s.empty;
  std::vector<std::string> outer;
  // Climbs from the box's patcher outwards and collects the id of each holding box, innermost
  // first. A box obj-7 inside a patcher held by obj-3 gives "obj-3::obj-7". The level limit ends
  // the climb even if the chain of holders should loop.
  t_object *cur = ((t_jbox *)box)->b_patcher;
  for (int level = 0; cur && level < k_pathlevels; level++) {
    t_object *holder = jpatcher_get_box(cur);
    t_object *assoc = nullptr;
    // A patcher without a box of its own may be tied to an associated object; that object's box
    // then stands in as the holder.
    if (!holder) {
      object_method(cur, s.getassoc, &assoc);
      if (assoc) object_obex_lookup(assoc, s.poundB, &holder);
    }
    if (!holder) break;
    std::string id = ((t_jbox *)holder)->b_id ? ((t_jbox *)holder)->b_id->s_name : "";
    if (assoc) {
      if (method getindex = zgetfn(assoc, s.getindex)) {
        long k = (long)(intptr_t)dispatch_call<void *, t_object *, t_object *>(getindex, assoc, cur);
        // A positive index is added to the id, as in "obj-3.2", the form that split_instance takes
        // apart again. Zero or less leaves the plain id.
        if (k > 0) id += "." + std::to_string(k);
      }
    }
    outer.push_back(id);
    cur = ((t_jbox *)holder)->b_patcher;
  }
  std::string path;
  // The ids were gathered from the inside out, so they are joined in reverse to put the outermost
  // first.
  for (auto it = outer.rbegin(); it != outer.rend(); ++it) path += *it + "::";
  path += ((t_jbox *)box)->b_id ? ((t_jbox *)box)->b_id->s_name : "";
  // A longer path is cut to 2,047 bytes, and its tail with the box's own id is lost.
  if (path.size() >= k_pathsize) path.resize(k_pathsize - 1);
  return gensym(path.c_str());
}

// ---- Logs ------------------------------------------------------------------------------

void jpatcher_beginlognewobjects(t_object *x) {
  t_jpatcher *p = patcher_of(x);
  // A log already running is kept with its entries, so a second begin does not start afresh.
  if (!p || p->p_newobjectlog) return;
  p->p_newobjectlog = linklist_new();
  linklist_flags(p->p_newobjectlog, QOR_HOLD_REF);
}

void jpatcher_appendnewobject(t_object *x, t_object *box) {
  t_jpatcher *p = patcher_of(x);
  if (!p || !p->p_newobjectlog || !box) return;
  void *last = nullptr;
  linklist_last(p->p_newobjectlog, &last);
  // Only an immediate repeat is dropped: A, A, B, A is logged as A, B, A.
  if (last != box) linklist_append(p->p_newobjectlog, box);
}

t_qor_err jpatcher_getnewobjects(t_object *x, t_qor_int *count, t_atom **atoms) {
  t_jpatcher *p = patcher_of(x);
  if (!count || !atoms || !p || !p->p_newobjectlog) return QOR_ERR_GENERIC;
  t_qor_int n = linklist_getsize(p->p_newobjectlog);
  // Unlike jpatcher_getboxes, an empty log is reported as an error, and count and atoms are left
  // as they were.
  if (n == 0) return QOR_ERR_GENERIC;
  t_atom *av = (t_atom *)sysmem_newptr((t_qor_size)(n * (t_qor_int)sizeof(t_atom)));
  if (!av) return QOR_ERR_GENERIC;
  *count = linklist_makeatomarray(p->p_newobjectlog, n, av);
  *atoms = av;
  return QOR_ERR_NONE;
}

t_qor_int jpatcher_getnewobjectssize(t_object *x) {
  t_jpatcher *p = patcher_of(x);
  return (p && p->p_newobjectlog) ? linklist_getsize(p->p_newobjectlog) : 0;
}

void jpatcher_endlognewobjects(t_object *x) {
  t_jpatcher *p = patcher_of(x);
  if (!p || !p->p_newobjectlog) return;
  object_free(p->p_newobjectlog);
  // The null pointer is what marks logging as off: appends are ignored from here on and the next
  // begin creates a new list.
  p->p_newobjectlog = nullptr;
}

void jpatcher_beginlognamechanges(t_object *x) {
  t_jpatcher *p = patcher_of(x);
  if (p && !p->p_namechangelog) p->p_namechangelog = (t_object *)dictionary_new();
}

void jpatcher_endlognamechanges(t_object *x) {
  t_jpatcher *p = patcher_of(x);
  if (!p || !p->p_namechangelog) return;
  object_free(p->p_namechangelog);
  p->p_namechangelog = nullptr;
}

void jpatcher_appendnamechange(t_object *x, t_symbol *oldname, t_symbol *newname) {
  t_jpatcher *p = patcher_of(x);
  if (!p || !p->p_namechangelog || !oldname || !newname) return;
  // Entries are keyed by the old name, which is how jpatcher_getnamechange finds them. Without an
  // open log the change is not recorded.
  dictionary_appendsym((t_dictionary *)p->p_namechangelog, oldname, newname);
}

// Follows one step only: with a to b and b to c logged, asking for a gives b. A name with no entry
// comes back unchanged, so callers can use the result directly.
t_symbol *jpatcher_getnamechange(t_object *x, t_symbol *name) {
  t_jpatcher *p = patcher_of(x);
  t_symbol *changed = nullptr;
  if (p && p->p_namechangelog && name &&
      dictionary_getsym((t_dictionary *)p->p_namechangelog, name, &changed) == QOR_ERR_NONE && changed)
    return changed;
  return name;
}
