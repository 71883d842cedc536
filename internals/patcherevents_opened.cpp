// opened: reports files that the document opener passes on, and can open a
// patcher for them.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/objects/atom.h"
#include "core/runtime/console.h"
#include "core/objects/legacy_install.h"
#include "core/objects/loader.h"
#include "core/files/locatefile.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/files/path.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sched.h"
#include "core/objects/symbol.h"
#include "internals/builtin_bus.h"
#include "internals/bus_util.h"
#include "internals/operators_support.h"
#include "internals/patcherevents.h"

using qor_bus::as_method;

// The loader's open by name and path, when linked in.

namespace {

constexpr t_qor_uint kAnyType = 0x2D2D2D2Du;  // '----'

t_messlist *s_opened_class = nullptr;
t_opened *s_chain = nullptr;  // newest first (main thread)

// The first four characters of a text as a code, blanks after a short one.
t_qor_uint code_of(const char *s) {
  t_qor_uint code = 0;
  for (int i = 0; i < 4; i++) code = code << 8 | (unsigned char)(*s ? *s++ : ' ');
  return code;
}

t_symbol *symbol_of(t_qor_uint code) {
  char text[5] = {(char)(code >> 24), (char)(code >> 16), (char)(code >> 8), (char)code, 0};
  return gensym(text);
}

void out_symbol(void *o, t_symbol *s) {
  t_atom a;
  atom_setsym(&a, s);
  outlet_anything(o, ps_symbol, 1, &a);
}

void opened_bang(t_opened *x) {
  out_symbol(x->o_outs[2], x->o_type);
  out_symbol(x->o_outs[1], x->o_file);
  out_symbol(x->o_outs[0], x->o_path);
}

void opened_assist(t_opened *, void *, long m, long a, char *s) {
  static const char *const outlets[3] = {" Pathname", " Filename", " Four-character Type Code"};
  if (m == BUS_ASSIST_INLET)
    builtin_assist(s, " bang Reports Opened Filename and Type");
  else if (a >= 0 && a < 3)
    builtin_assist(s, "%s", outlets[a]);
}

void opened_free(t_opened *x) {
  for (t_opened **pp = &s_chain; *pp; pp = &(*pp)->o_next) {
    if (*pp == x) {
      *pp = x->o_next;
      break;
    }
  }
  qelem_free(static_cast<t_qelem *>(x->o_qelem));
}

// Opens the object's patcher file and brings it to the front.
void open_patcher(t_opened *x) {
  static const t_qor_uint types[2] = {0x716F7262u /* qorb */, 0x54455854u /* TEXT */};
  char name[QOR_PATH_CHARS];
  snprintf(name, sizeof name, "%s", x->o_patcher->s_name);
  short path = 0;
  t_qor_uint type = 0;
  if (locatefile_extended(name, &path, &type, types, 2)) {
    error("can't open %s", x->o_patcher->s_name);
    return;
  }
  if (t_object *p = static_cast<t_object *>(fileload(name, path))) object_method(p, gensym("front"));
}

void take(t_opened *x, const char *name, short path, t_qor_uint type) {
  char full[QOR_PATH_CHARS];
  x->o_file = gensym(name);
  x->o_path = path_topathname(path, name, full) == 0 ? gensym(full) : gensym(name);
  x->o_type = symbol_of(type);
  if (x->o_patcher != ps_) open_patcher(x);
  qelem_set(static_cast<t_qelem *>(x->o_qelem));
}

void opened_setup() {
  c_new(gensym("opened"), as_method(opened_free), sizeof(t_opened), 0, 0);
  addbang(as_method(opened_bang));
  addmess(as_method(opened_assist), "assist", A_CANT, 0);
}

}  // namespace

void *opened_new(t_symbol *type, t_symbol *patchername) {
  t_opened *x = static_cast<t_opened *>(box_obj_new(&s_opened_class, as_method(opened_setup)));
  if (!x) return nullptr;
  sched_purge_set(&x->o_ob);
  x->o_path = x->o_file = x->o_type = ps_;
  x->o_filter = type && type != ps_ ? code_of(type->s_name) : kAnyType;
  x->o_patcher = patchername ? patchername : ps_;
  for (int i = 2; i >= 0; i--) x->o_outs[i] = outlet_new(x, nullptr);
  x->o_qelem = qelem_new(x, as_method(opened_bang));
  x->o_next = s_chain;
  s_chain = x;
  return x;
}

t_qor_int opened_load(const char *name, short path, t_qor_uint type) {
  if (!name) return 0;
  // Opening a patcher may make or free opened objects: each one is taken
  // only while it is still in the chain.
  std::vector<t_opened *> matching;
  for (t_opened *x = s_chain; x; x = x->o_next)
    if (x->o_filter == type || x->o_filter == kAnyType) matching.push_back(x);
  t_qor_int taken = 0;
  for (t_opened *x : matching) {
    bool alive = false;
    for (t_opened *y = s_chain; y && !alive; y = y->o_next) alive = y == x;
    if (!alive) continue;
    take(x, name, path, type);
    taken = 1;
  }
  return taken;
}
