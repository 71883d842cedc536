// The installer of old-style classes: install records, their entries and
// aliases, and the finished class with its plain message list.
#include "core/objects/legacy_install.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "core/objects/class_private.h"
#include "core/runtime/console.h"
#include "core/files/filetype.h"
#include "core/files/hate.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/objectfile.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/objects/object_registry.h"

// The object name table adds the other object names of a file as aliases,
// once it is linked in.

t_install *s_util_qor_install = nullptr;

namespace {

// Builds classes from a stack of install records whose top is s_util_qor_install. c_setup pushes a
// record, the calls that follow fill the top one with a name, sizes, message entries and aliases,
// and c_install turns it into a class, pops it and frees it. The finished message list lands in
// the caller's class location, where a non-null value means the class is built. Instances are then
// allocated from entry 0 of that list, which holds the class record. Adding entries with no record
// open does nothing.
constexpr t_qor_int kEntryStep = 10;
constexpr const char *kOutOfMemory = "out of memory while creating a class";

using qor_method::as_method;

// The entries sit behind a handle, whose block can move when it is resized. Callers fetch the
// pointer again after growth instead of keeping it.
t_messlist *entries_of(t_install *r) { return r && r->entries ? (t_messlist *)*r->entries : nullptr; }

using qor_class::read_types;

void add_entry(t_install *r, t_symbol *selector, method f, const char *types) {
  if (!r || !selector) return;
  if (r->count >= r->capacity) {
    // Room grows by ten: the eleventh entry raises the capacity from 10 to 20. If resizing fails,
    // the new entry is dropped and the earlier ones stay valid.
    t_qor_int grown = r->capacity + kEntryStep;
    if (!r->entries || sysmem_resizehandle(r->entries, (t_qor_size)grown * sizeof(t_messlist))) {
      hate(kOutOfMemory);
      return;
    }
    r->capacity = grown;
  }
  t_messlist *e = entries_of(r) + r->count++;
  e->m_sym = selector;
  e->m_fun = f;
  memcpy(e->m_type, types, 8);
}

void add_entry_v(t_symbol *selector, method f, int first, va_list ap) {
  char types[8];
  read_types(types, 7, first, ap);  // the eighth byte always ends the list
  add_entry(s_util_qor_install, selector, f, types);
}

void add_typed(method f, const char *selector, int type) {
  // The initializer zeroes the remaining seven bytes, which ends the type list after one type.
  char types[8] = {(char)type};
  add_entry(s_util_qor_install, gensym(selector), f, types);
}

// The name without an external-object file suffix.
t_symbol *without_suffix(t_symbol *name) {
  static const t_qor_uint types[] = {FILETYPE_EXTERNAL_ANY, FILETYPE_EXTERNAL_FRAGMENT,
                                       FILETYPE_EXTERNAL_BUNDLE};
  if (!name) return nullptr;
  char buf[1024];
  size_t n = strlen(name->s_name);
  // A name too long for the buffer is returned as it is.
  if (n >= sizeof(buf)) return name;
  memcpy(buf, name->s_name, n + 1);
  fileformat_stripsuffix(buf, types, 3);
  // An unchanged length returns the same symbol, so callers can tell by pointer comparison whether
  // two names are equal.
  return strlen(buf) == n ? name : gensym(buf);
}

t_class *new_class_record() {
  t_class *c = (t_class *)sysmem_newptr(sizeof(t_class));
  if (!c) {
    // The first failure raises the low-memory flag and the allocation is tried once more. The
    // record is not cleared here; install_at overwrites all of it.
    g_qor_memislow = 1;
    c = (t_class *)sysmem_newptr(sizeof(t_class));
  }
  return c;
}

t_messlist *copy_entry(const t_messlist *e) {
  t_messlist *copy = (t_messlist *)sysmem_newptrclear(sizeof(t_messlist));
  if (copy && e) *copy = *e;
  return copy;
}

// The finished message list: the class record, the entries, a closing entry.
t_messlist *build_list(t_install *r, t_class *c) {
  // Two slots are added to the entries, one in front for the class record and one behind to close
  // the list. Three entries make five slots, and the cleared allocation leaves the last one with a
  // null selector.
  t_qor_int n = r->count + 2;
  t_messlist *list = (t_messlist *)sysmem_newptrclear((t_qor_size)n * sizeof(t_messlist));
  if (!list) return nullptr;
  // The class pointer is stored in the selector field by a cast, so entry 0 must never be treated
  // as a message.
  list[0].m_sym = (t_symbol *)c;
  if (r->count) memcpy(list + 1, entries_of(r), (size_t)r->count * sizeof(t_messlist));
  return list;
}

// Steps 2 to 6 of an install with a class location: the class, or null.
t_class *install_at(t_install *r, t_messlist **loc) {
  static t_symbol *const ps_sendbox = gensym("sendbox");
  if (!r->c.c_sym) {
    bug("c_install: class without a name");
    return nullptr;
  }
  t_class *c = new_class_record();
  if (!c) {
    hate(kOutOfMemory);
    return nullptr;
  }
  *c = r->c;
  // This entry has to be added before build_list, which copies the entries as they stand.
  if ((c->c_flags & QOR_CLASS_BOX) || r->path) {
    char types[8] = {A_GIMME};
    add_entry(r, ps_sendbox, as_method(object_sendbox), types);
  }
  t_messlist *list = build_list(r, c);
  if (!list) {
    hate(kOutOfMemory);
    sysmem_freeptr(c);
    return nullptr;
  }
  t_messlist *old = *loc;
  if (old && old[0].m_sym) {
    // Installed again: instances of the old list keep their class record,
    // which takes the new list; the old list stays for those instances.
    t_class *kept = (t_class *)old[0].m_sym;
    // The fresh record is dropped. Only the message list and its count change in the kept class;
    // its size, free function and flags stay those of the first install.
    sysmem_freeptr(c);
    list[0].m_sym = (t_symbol *)kept;
    kept->c_messlist = list;
    kept->c_messcount = r->count + 2;
    class_cache_clear(kept);
    *loc = list;
    return kept;
  }
  c->c_messlist = list;
  c->c_messcount = r->count + 2;
  if (r->newentry && r->newentry->m_fun) {
    // The class gets a copy of its own, which it can free or replace without touching the entry
    // given to c_setup.
    c->c_newmess = copy_entry(r->newentry);
  } else {
    // The list's header holds the class record, so an entry of its own
    // stands for the missing constructor.
    t_messlist none = {c->c_sym, nullptr, {0}};
    c->c_newmess = copy_entry(&none);
  }
  *loc = list;

  class_setpath(c, r->path);
  if (r->path) {
    // Anything installed from a file counts as a box, whatever flags the record carried.
    c->c_flags |= QOR_CLASS_BOX;
    c->c_filename = without_suffix(r->c.c_filename ? r->c.c_filename : c->c_sym);
    // The alias is added to the innermost record, which is still r here, so c_install finds it
    // when it registers the aliases afterwards.
    check_alias(r->c.c_filename, c->c_sym);
  } else if (g_qor_qnewobj.o_messlist) {
    // An internal class becomes a box when g_qor_qnewobj has an entry under its name. That entry
    // then replaces the constructor entry copied above.
    if (t_messlist *row = getml(&g_qor_qnewobj, c->c_sym)) {
      c->c_flags |= QOR_CLASS_BOX;
      sysmem_freeptr(c->c_newmess);
      c->c_newmess = copy_entry(row);
    }
  }
  // Registration comes last because the namespace depends on the box flag, which the branches
  // above may set.
  class_doregister(gensym((c->c_flags & QOR_CLASS_BOX) ? "box" : "nobox"), c);
  return c;
}

}  // namespace

// ---- Records ---------------------------------------------------------------

t_install *install_new(void) {
  t_install *r = (t_install *)sysmem_newptrclear(sizeof(t_install));
  if (!r) return nullptr;
  r->entries = sysmem_newhandleclear((t_qor_size)kEntryStep * sizeof(t_messlist));
  // If the entry handle could not be made, the capacity is 0 and the handle null, so add_entry
  // refuses every entry but the record remains usable.
  r->capacity = r->entries ? kEntryStep : 0;
  return r;
}

// Frees the record's alias nodes and leaves an empty list. The names are symbols and are not
// freed.
void alias_install(t_install *r) {
  if (!r) return;
  for (t_install_alias *a = r->aliases, *next; a; a = next) {
    next = a->next;
    sysmem_freeptr(a);
  }
  r->aliases = nullptr;
}

// Does not unlink the record. c_install moves s_util_qor_install to the enclosing record before
// calling this.
void install_free(t_install *r) {
  if (!r) return;
  alias_install(r);
  if (r->entries) sysmem_freehandle(r->entries);
  sysmem_freeptr(r);
}

short install_loadingpath(void) { return s_util_qor_install ? s_util_qor_install->path : 0; }

// ---- Building --------------------------------------------------------------

void c_setup(t_messlist *newentry, t_symbol *name, short path, t_symbol *filename) {
  t_install *r = install_new();
  if (!r) {
    hate(kOutOfMemory);
    return;
  }
  r->c.c_sym = name;
  r->c.c_filename = filename;
  r->path = path;
  r->newentry = newentry;
  // The record already open becomes the enclosing one and is current again when c_install pops
  // this one.
  r->next = s_util_qor_install;
  s_util_qor_install = r;
}

void c_new(t_symbol *name, method freefun, t_qor_int size, t_qor_int tiny, t_qor_int noinlet) {
  t_install *r = s_util_qor_install;
  if (!r) {
    bug("c_new: no class install in progress");
    return;
  }
  r->c.c_sym = name;
  r->c.c_filename = name;
  r->c.c_freefun = freefun;
  r->c.c_size = size > 0 ? (uint32_t)size : 0;
  r->c.c_tiny = tiny ? 1 : 0;
  r->c.c_noinlet = noinlet ? 1 : 0;
  // All flags are reset here, so flags a caller wants must be set after c_new; instance_of relies
  // on that order.
  r->c.c_flags = 0;
}

void setup(t_messlist **classloc, method newfun, method freefun, t_qor_int size, method menufun,
           t_qor_int type, ...) {
  t_install *r = s_util_qor_install;
  if (menufun) {
    error("%s: old user interface objects not supported",
          r && r->c.c_sym ? r->c.c_sym->s_name : "?");
    // The record stays open but marked. c_install then skips the build, pops it and returns 0.
    if (r) r->failed = 1;
    return;
  }
  if (!r || !r->newentry) {
    bug("extern class install: no newmess defined");
    return;
  }
  va_list ap;
  va_start(ap, type);
  read_types(r->newtypes, 6, (int)type, ap);
  va_end(ap);
  r->newfun = newfun;
  r->newentry->m_sym = r->c.c_sym;
  // The constructor is written into the entry the caller gave to c_setup, and install_at later
  // copies it into the class.
  r->newentry->m_fun = newfun;
  memcpy(r->newentry->m_type, r->newtypes, 8);
  if (!r->c.c_filename) r->c.c_filename = r->c.c_sym;
  r->c.c_freefun = freefun;
  r->c.c_size = size > 0 ? (uint32_t)size : 0;
  r->c.c_tiny = 0;
  r->c.c_noinlet = 0;
  r->c.c_flags = QOR_CLASS_BOX | QOR_CLASS_NOATTRS;
  r->classloc = classloc;
}

void c_addmess(method f, t_symbol *selector, ...) {
  va_list ap;
  va_start(ap, selector);
  add_entry_v(selector, f, va_arg(ap, int), ap);
  va_end(ap);
}

void addmess(method f, const char *selector, ...) {
  if (!selector) return;
  va_list ap;
  va_start(ap, selector);
  add_entry_v(gensym(selector), f, va_arg(ap, int), ap);
  va_end(ap);
}

void addbang(method f) { add_typed(f, "bang", A_NOTHING); }
void addint(method f) { add_typed(f, "int", A_INT); }
void addfloat(method f) { add_typed(f, "float", A_FLOAT); }
void addlist(method f) { add_typed(f, "list", A_GIMME); }
void addanything(method f) { add_typed(f, "anything", A_GIMME); }

namespace {

void add_numbered(method f, t_qor_int n, const char *prefix, int type) {
  if (n < 1 || n > 9) {
    post("inlet method out of range");
    // An index outside 1 to 9 is reported and the method is still added, under 1: addinx with 12
    // installs "in1". This also keeps the number to one digit.
    n = 1;
  }
  char name[8];
  snprintf(name, sizeof(name), "%s%d", prefix, (int)n);
  add_typed(f, name, type);
}

}  // namespace

void addinx(method f, t_qor_int n) { add_numbered(f, n, "in", A_INT); }
void addftx(method f, t_qor_int n) { add_numbered(f, n, "ft", A_FLOAT); }

void class_setname(const char *name, const char *filename) {
  t_install *r = s_util_qor_install;
  if (!r) return;
  // A null argument leaves that field unchanged, so either name can be set alone.
  if (name) r->c.c_sym = gensym(name);
  if (filename) r->c.c_filename = gensym(filename);
}

void alias(const char *name) {
  t_install *r = s_util_qor_install;
  if (!r || !name || !*name) return;
  t_install_alias *a = (t_install_alias *)sysmem_newptr(sizeof(t_install_alias));
  if (!a) {
    hate(kOutOfMemory);
    return;
  }
  a->name = gensym(name);
  a->next = r->aliases;
  r->aliases = a;
}

void check_alias(t_symbol *filename, t_symbol *classname) {
  if (!filename || !classname || filename == classname) return;
  t_symbol *name = without_suffix(filename);
  // An alias is needed only when the file name without its suffix differs from the class name:
  // class a in a file named b can then also be made as b.
  if (name != classname) alias(name->s_name);
}

void class_noinlet(t_messlist **classloc) {
  // A finished class is changed directly through entry 0 of its list. Before that, the flag goes
  // into the open record and is copied with it.
  if (classloc && *classloc && (*classloc)[0].m_sym)
    ((t_class *)(*classloc)[0].m_sym)->c_noinlet = 1;
  else if (s_util_qor_install)
    s_util_qor_install->c.c_noinlet = 1;
}

t_qor_int c_install(t_messlist **classloc) {
  t_install *r = s_util_qor_install;
  if (!r) {
    bug("c_install: no class install in progress");
    return 0;
  }
  t_class *c = nullptr;
  if (!r->failed) {
    // A location passed in takes precedence over the one setup recorded.
    t_messlist **loc = classloc ? classloc : r->classloc;
    if (loc) {
      c = install_at(r, loc);
    } else {
      // A class made with class_new while the install was open.
      t_symbol *name = without_suffix(r->c.c_filename);
      // Without a location the class is looked up by file name, first among boxes and then among
      // the others.
      c = name ? class_getifloaded(gensym("box"), name) : nullptr;
      if (!c && name) c = class_getifloaded(gensym("nobox"), name);
    }
    if (c) {
      if (c->c_filename) nametab_makealiases(c->c_filename);
      for (t_install_alias *a = r->aliases; a; a = a->next) class_alias(c, a->name);
      r->result = 1;
    }
  }
  // A failed install is popped too, so that the enclosing one stays current.
  t_qor_int result = r->failed ? 0 : r->result;
  // The result was read first because the record is gone after the next call.
  s_util_qor_install = r->next;
  install_free(r);
  return result;
}

// ---- Instances -------------------------------------------------------------

namespace {

void *instance_of(t_messlist **classloc, method setupfun, bool box) {
  if (!classloc) return nullptr;
  if (!*classloc) {
    // The record opens without a name; the set-up function has to supply one, or install_at
    // reports a bug and builds nothing.
    c_setup(nullptr, nullptr, 0, nullptr);
    using fn_setup = void (*)(void);
    if (setupfun) ((fn_setup)setupfun)();
    // Set after the set-up function has run, because c_new clears the flags.
    if (box && s_util_qor_install) s_util_qor_install->c.c_flags |= QOR_CLASS_BOX;
    c_install(classloc);
  }
  // If the install failed, the location is still null. The call then returns null and the next one
  // tries the install again.
  return c_newobject(*classloc);
}

}  // namespace

void *obj_new(t_messlist **classloc, method setupfun) { return instance_of(classloc, setupfun, false); }

void *box_obj_new(t_messlist **classloc, method setupfun) { return instance_of(classloc, setupfun, true); }

void *newobject(void *list) { return c_newobject((t_messlist *)list); }

void *c_newobject(t_messlist *list) {
  if (!list || !list[0].m_sym) return nullptr;
  return object_alloc((t_class *)list[0].m_sym);
}

void obj_header(t_object *x, t_messlist *list) {
  if (!x || !list) return;
  // The object's list starts after the class record, at the first real entry.
  x->o_messlist = list + 1;
  x->o_magic = QOR_OBJECT_MAGIC;
  object_registry_add(x);
  const t_class *c = (const t_class *)list[0].m_sym;
  // For a tiny class the inlet and outlet fields are not touched.
  if (c && !c->c_tiny) {
    x->o_inlet = nullptr;
    x->o_outlet = nullptr;
  }
}
