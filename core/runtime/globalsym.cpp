// Global symbol records, one per name and class, kept in one table.
#include "core/runtime/globalsym.h"

#include <string.h>

#include <mutex>
#include <string>

#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// Keeps a shared record for a name and class, so that clients and the object they want can arrive
// in either order. Whichever side comes first creates the record through make, and the other finds
// it under the same key. A record is kept while it has counted references or a bound object; the
// call that ends the last of these frees it. Clients attach to the record, not to the bound
// object, and hear of changes through object_notify.
t_class *s_class = nullptr;
t_hashtab *s_table = nullptr;
t_symbol *ps_binding = nullptr;
t_symbol *ps_unbinding = nullptr;
std::once_flag s_made;

t_symbol *record_getname(t_globalsymbol *x) { return x->name; }

// Takes the record out of the table as it is freed, so that find cannot return a dead pointer. The
// key is rebuilt from name and classname, so neither may change after make has stored the record.
void record_free(t_globalsymbol *x) {
  if (s_table) hashtab_chuckkey(s_table, globalsymbol_hash(x->name->s_name, x->classname->s_name));
}

void make_class() {
  std::call_once(s_made, [] {
    s_class = class_new("globalsymbol", nullptr, QOR_METHOD(record_free), sizeof(t_globalsymbol), nullptr, 0);
    if (s_class) class_addmethod(s_class, QOR_METHOD(record_getname), "getname", A_CANT, 0);
    s_table = hashtab_new(0);
    if (s_table) hashtab_flags(s_table, QOR_HOLD_DATA);
    ps_binding = gensym("globalsymbol_binding");
    ps_unbinding = gensym("globalsymbol_unbinding");
  });
}

t_globalsymbol *find(const char *name, const char *classname) {
  make_class();
  t_object *found = nullptr;
  if (!s_table || hashtab_lookup(s_table, globalsymbol_hash(name, classname), &found)) return nullptr;
  return (t_globalsymbol *)found;
}

t_globalsymbol *make(const char *name, const char *classname) {
  make_class();
  if (!s_class || !s_table) return nullptr;
  t_globalsymbol *x = (t_globalsymbol *)object_alloc(s_class);
  if (!x) return nullptr;
  x->name = gensym(name);
  x->classname = gensym(classname);
  hashtab_storeflags(s_table, globalsymbol_hash(name, classname), (t_object *)x, QOR_HOLD_DATA);
  object_register(gensym("nobox"), symbol_unique(), x);
  return x;
}

bool empty(const char *text) { return !text || !*text; }

const char *classname_of(t_object *x) {
  t_symbol *s = x ? object_classname(x) : nullptr;
  return s ? s->s_name : nullptr;
}

}  // namespace

void globalsymbol_initclass(void) { make_class(); }

t_symbol *globalsymbol_hash(const char *name, const char *classname) {
  // The name's length keeps ("a_b", "c") apart from ("a", "b_c").
  std::string n = name ? name : "", c = classname ? classname : "";
  // The pairs above give "3:a_b_c" and "1:a_b_c".
  return gensym((std::to_string(n.size()) + ":" + n + "_" + c).c_str());
}

t_symbol *globalsymbol_getname(t_globalsymbol *record) { return record ? record->name : nullptr; }

// Each successful call adds one to refcount, even for a null or repeated client, so each needs its
// own globalsymbol_dereference. A null result can mean that nothing is bound yet, not just that
// the call failed.
void *globalsymbol_reference(t_object *client, const char *name, const char *classname) {
  if (empty(name) || !classname) return nullptr;
  if (t_globalsymbol *x = find(name, classname)) {
    x->refcount++;
    if (client) object_attach_byptr(client, x);
    return x->thing;
  }
  t_globalsymbol *x = make(name, classname);
  if (!x) return nullptr;
  x->refcount = 1;
  if (client) object_attach_byptr(client, x);
  return nullptr;
}

void globalsymbol_dereference(t_object *client, const char *name, const char *classname) {
  if (empty(name) || !classname) return;
  t_globalsymbol *x = find(name, classname);
  if (!x || x->classname != gensym(classname)) return;
  if (client) object_detach_byptr(client, x);
  if (x->refcount > 0) x->refcount--;
  // A bound object keeps the record at count zero; globalsymbol_unbind frees it later.
  if (x->refcount == 0 && !x->thing) object_free(x);
}

t_qor_err globalsymbol_bind(t_object *o, const char *name) {
  const char *classname = classname_of(o);
  if (empty(name) || !classname) return QOR_ERR_GENERIC;
  t_globalsymbol *x = find(name, classname);
  if (!x) {
    x = make(name, classname);
    if (!x) return QOR_ERR_OUT_OF_MEM;
    // No message is sent here, because a new record has no clients attached yet.
    x->thing = o;
    return QOR_ERR_NONE;
  }
  if (x->classname != gensym(classname)) {
    object_error(o, "%s: already bound to a %s", name, x->classname->s_name);
    return QOR_ERR_GENERIC;
  }
  // Set before the message, so that a client asking for the object while handling it gets the new
  // one.
  x->thing = o;
  object_notify(x, ps_binding, o);
  return QOR_ERR_NONE;
}

void globalsymbol_unbind(t_object *o, const char *name) {
  const char *classname = classname_of(o);
  if (empty(name) || !classname) return;
  t_globalsymbol *x = find(name, classname);
  // An object that another has replaced no longer holds the name.
  if (!x || x->thing != o) return;
  // Sent while thing is still set. A client that drops the last reference while handling it
  // therefore does not free the record, which is still used below.
  object_notify(x, ps_unbinding, o);
  x->thing = nullptr;
  if (x->refcount == 0) object_free(x);
}

// The object only supplies the class for the lookup; it need not be the one bound.
void globalsymbol_notify(t_object *o, const char *name, t_symbol *message, void *data) {
  const char *classname = classname_of(o);
  if (empty(name) || !classname) return;
  if (t_globalsymbol *x = find(name, classname)) object_notify(x, message, data);
}
