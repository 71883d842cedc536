// Legacy patcher and box helpers, named tables, assistance strings and the
// most-recently-used symbol list.
#include "core/objects/legacy_box.h"

#include <stdarg.h>
#include <stdio.h>

#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/runtime/console.h"
#include "core/runtime/stringlist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/objects_hooks.h"

namespace {

// Adapts data from old patcher text to functions that want plain typed arguments. Atom lists are
// read position by position, a missing or wrongly typed atom gives way to a default, and the
// results go to a callback that makes the box. Patchers and tables are found through the s_thing
// of a symbol and checked for the object magic before use. The symbol list at the end is a singly
// linked list ordered by last use, which its caller owns through a head pointer.
bool is_long(const t_atom *av, t_qor_int argc, t_qor_int i) { return av && i < argc && av[i].a_type == A_INT; }

t_qor_int long_or(const t_atom *av, t_qor_int argc, t_qor_int i, t_qor_int def) {
  return is_long(av, argc, i) ? av[i].a_w.w_long : def;
}

// The eight values of a legacy box: x, y, value and five more.
void box_values(t_qor_int argc, const t_atom *argv, t_qor_int def, t_qor_int v[8]) {
  // The position counts only when both coordinates are integers. The atoms 30, foo, 7 give 50, 50,
  // 7 and then five zeros, so a box never mixes one read coordinate with one default.
  const bool pos = is_long(argv, argc, 0) && is_long(argv, argc, 1);
  v[0] = pos ? argv[0].a_w.w_long : 50;
  v[1] = pos ? argv[1].a_w.w_long : 50;
  v[2] = long_or(argv, argc, 2, def);
  for (int i = 3; i < 8; i++) v[i] = long_or(argv, argc, i, 0);
}

t_object *tabledata_named(t_symbol *name) {
  t_object *t = name ? name->s_thing : nullptr;
  // The magic is tested before the class name is asked for, because s_thing can be bound to
  // something that is not a live object.
  if (!t || t->o_magic != QOR_OBJECT_MAGIC || object_classname(t) != gensym("tabledata")) return nullptr;
  return t;
}

}  // namespace

void *vpatcher_new(t_qor_int left, t_qor_int top, t_qor_int right, t_qor_int bottom) {
  t_symbol *prepared = gensym("#PO");
  if (t_object *p = prepared->s_thing) {
    // Clearing the binding hands the prepared patcher out once; the next call builds a new one.
    // The rectangle is ignored on this path.
    prepared->s_thing = nullptr;
    return p;
  }
  t_atom a[6];
  atom_setfloat(a + 0, (double)left);
  atom_setfloat(a + 1, (double)top);
  // The last two rectangle values are sizes, not corners: left 100 and right 500 store a width of
  // 400.
  atom_setfloat(a + 2, (double)right - (double)left);
  atom_setfloat(a + 3, (double)bottom - (double)top);
  atom_setlong(a + 4, 1);
  atom_setlong(a + 5, 0);
  return object_new_typed(gensym("nobox"), gensym("jpatcher"), 6, a);
}

void *getpatbox(t_patbox_fn fn, t_qor_int argc, t_atom *argv, t_qor_int def) {
  // Atom 0 must be a symbol bound to the patcher, so the box values start at atom 1, one place
  // later than in box_values.
  t_object *p = argc > 0 && argv && argv[0].a_type == A_SYM && argv[0].a_w.w_sym ? argv[0].a_w.w_sym->s_thing
                                                                                 : nullptr;
  if (!p || p->o_magic != QOR_OBJECT_MAGIC || !objhook_ispatcher(p)) {
    error("getpatbox: bad patcher");
    return nullptr;
  }
  if (!fn) return nullptr;
  const bool pos = is_long(argv, argc, 1) && is_long(argv, argc, 2);
  const t_qor_int x = pos ? argv[1].a_w.w_long : 50;
  const t_qor_int y = pos ? argv[2].a_w.w_long : 50;
  const t_qor_int value = long_or(argv, argc, 3, def);
  // Atoms after the first four are passed on unread: with argc 6 the callback gets a count of 2
  // and argv + 4.
  return fn(p, x, y, value, argc > 4 ? argc - 4 : 0, argc > 4 ? argv + 4 : nullptr);
}

void *patchbox(t_object *patcher, t_patchbox_fn fn, t_qor_int argc, t_atom *argv, t_qor_int def) {
  if (!fn) return nullptr;
  t_qor_int v[8];
  box_values(argc, argv, def, v);
  return fn(patcher, (short)v[0], (short)v[1], (short)v[2], (short)v[3], (short)v[4], (short)v[5], (short)v[6],
            (short)v[7]);
}

void *lpatchbox(t_object *patcher, t_lpatchbox_fn fn, t_qor_int argc, t_atom *argv, t_qor_int def) {
  if (!fn) return nullptr;
  t_qor_int v[8];
  box_values(argc, argv, def, v);
  return fn(patcher, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
}

void general_save(t_symbol *classname, const t_legacy_rect *r, t_binbuf *b, t_qor_int hidden, t_qor_int,
                  t_qor_int extra) {
  if (!classname || !r || !b) return;
  // The height is not saved. A rectangle from left 10 to right 110 is written as left 10, width
  // 100.
  const t_qor_int left = r->left, top = r->top, width = (t_qor_int)r->right - r->left;
  if (hidden)
    binbuf_vinsert(b, "sssllll", gensym("#P"), gensym("hidden"), classname, left, top, width, extra);
  else
    binbuf_vinsert(b, "ssllll", gensym("#P"), classname, left, top, width, extra);
}

void helpstring(void *, ...) {}

t_qor_int table_get(t_symbol *name, char ***handle, t_qor_int *size) {
  t_object *t = tabledata_named(name);
  // On -1 neither output is written, so the caller must test the result before reading them.
  if (!t) return -1;
  object_method(t, gensym("gettabhandle"), handle);
  object_method(t, gensym("getsize"), size);
  return 0;
}

t_qor_int table_dirty(t_symbol *name) {
  t_object *t = tabledata_named(name);
  if (!t) return -1;
  object_notify(t, gensym("modified"), nullptr);
  return 0;
}

void *tabfromhandle(void *) { return nullptr; }

void stdinletinfo(t_object *, void *, t_qor_int index, char *out) {
  // Index 0 leaves *out as the caller set it.
  if (out && index != 0) *out = 1;
}

void assist_string(t_qor_int resid, t_qor_int msg, t_qor_int index, t_qor_int firstin,
                   t_qor_int firstout, char *buffer, size_t size, ...) {
  if (!buffer || !size) return;
  buffer[0] = 0;
  char name[32];
  snprintf(name, sizeof name, "%d", (int)resid);
  char text[SYSRES_STRING_CHARS];
  // With msg 1, index 2 and firstin 5, string 7 is fetched. If the lookup fails, the buffer stays
  // the empty string set above.
  if (sysres_getstring(gensym(name), (short)(index + (msg == 1 ? firstin : firstout)), text) != 0) return;
  va_list ap;
  va_start(ap, size);
  // The fetched string is the format, so the variable arguments must match its conversions.
  vsnprintf(buffer, size, text, ap);
  va_end(ap);
}

void stdassist(void *, ...) {}
void assist_text(void *, ...) {}
void assist_sprintf(void *, ...) {}

void symlist_insert(t_symlist **head, t_symbol *s, t_qor_int limit) {
  if (!head || !s) return;
  t_symlist **link = head;
  t_qor_int count = 0;
  for (; *link; link = &(*link)->next, count++) {
    // A symbol already present has its node moved to the front, with no allocation and no
    // eviction.
    if ((*link)->s == s) {
      t_symlist *node = *link;
      *link = node->next;
      node->next = *head;
      *head = node;
      return;
    }
  }
  // The oldest entry goes before the new one is added. A limit of 0 or less still leaves one
  // entry, since an empty list has nothing to drop.
  if (count >= limit && *head) {
    t_symlist **last = head;
    while ((*last)->next) last = &(*last)->next;
    sysmem_freeptr(*last);
    *last = nullptr;
  }
  t_symlist *node = (t_symlist *)sysmem_newptr(sizeof(t_symlist));
  if (!node) return;
  node->s = s;
  node->next = *head;
  *head = node;
}

t_symbol *symlist_get(t_symlist *list, t_qor_int n, t_qor_int *walked) {
  t_qor_int i = 0;
  for (; list; list = list->next, i++)
    if (i == n) return list->s;
  // Written on a miss only: asking a list of three for position 5 returns null and stores 3.
  if (walked) *walked = i;
  return nullptr;
}
