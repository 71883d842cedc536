// The remote-object settings: allowed classes, listening address, content
// limit and the server's time limits; the first three are preferences.
#include <atomic>
#include <mutex>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/symbol.h"
#include "settings/preferences.h"
#include "qorremote/qorremote.h"

namespace {

// Holds the limits and permissions that the remote code looks up while it runs, and offers them to
// the preferences. The class list is guarded by a mutex, while each number is an atomic of its
// own, so readers on connection threads need no lock for numbers. Preference getters and setters
// go through the same state as the public functions, so a change from either side shows in both.
std::mutex s_lock;
// Callers must hold s_lock. The list is built on first use and not destroyed at exit, so a thread
// still running then does not meet a dead vector.
std::vector<t_symbol *> &allowed() {
  static std::vector<t_symbol *> *list =
      new std::vector<t_symbol *>{gensym("dictionary"), gensym("atomarray"), gensym("string"),
                                  gensym("remoteqorpathsync")};
  return *list;
}

std::atomic<t_qor_int> s_anyaddress{0};
std::atomic<t_qor_int> s_contentlimit{16 * 1024 * 1024};
std::atomic<t_qor_int> s_headertimeout{5000};
std::atomic<t_qor_int> s_contenttimeout{30000};

}  // namespace

void qorremote_setallowedclasses(t_qor_int count, t_symbol *const *classnames) {
  std::lock_guard<std::mutex> hold(s_lock);
  std::vector<t_symbol *> &list = allowed();
  // The new names replace the old list as a whole. A zero count or a null array leaves it empty,
  // and then no class is allowed.
  list.clear();
  for (t_qor_int i = 0; classnames && i < count; i++)
    if (classnames[i] && classnames[i]->s_name[0]) list.push_back(classnames[i]);
}

// Compares symbol pointers, so the name must match exactly, including case.
t_qor_int qorremote_classallowed(t_symbol *classname) {
  if (!classname) return 0;
  std::lock_guard<std::mutex> hold(s_lock);
  for (t_symbol *s : allowed())
    if (s == classname) return 1;
  return 0;
}

void qorremote_setanyaddress(t_qor_int on) { s_anyaddress.store(on ? 1 : 0); }
t_qor_int qorremote_getanyaddress(void) { return s_anyaddress.load(); }

// Zero and negative values both give 0, which makes the header reader refuse any content longer
// than 0 bytes. The limit is looked up again for each length that is read.
void qorremote_setcontentlimit(t_qor_int bytes) { s_contentlimit.store(bytes > 0 ? bytes : 0); }
t_qor_int qorremote_getcontentlimit(void) { return s_contentlimit.load(); }

// A value of zero or less keeps the current one: (0, 10000) on the defaults leaves 5000 for the
// header and sets 10000 for the content.
void qorremote_settimeouts(t_qor_int header_ms, t_qor_int content_ms) {
  if (header_ms > 0) s_headertimeout.store(header_ms);
  if (content_ms > 0) s_contenttimeout.store(content_ms);
}
t_qor_int qorremote_getheadertimeout(void) { return s_headertimeout.load(); }
t_qor_int qorremote_getcontenttimeout(void) { return s_contenttimeout.load(); }

namespace {

t_qor_err one_long(t_qor_int value, t_qor_int *ac, t_atom **av) {
  char allocated = 0;
  if (atom_alloc_array(1, ac, av, &allocated)) return QOR_ERR_OUT_OF_MEM;
  *ac = 1;
  atom_setlong(*av, value);
  return QOR_ERR_NONE;
}

t_qor_err get_allowed(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  std::vector<t_symbol *> names;
  {
    // The list is copied so that the lock is not held during the allocation and the filling of the
    // atoms.
    std::lock_guard<std::mutex> hold(s_lock);
    names = allowed();
  }
  char allocated = 0;
  // An empty list still answers one atom: the empty symbol.
  t_qor_int n = names.empty() ? 1 : (t_qor_int)names.size();
  if (atom_alloc_array(n, ac, av, &allocated)) return QOR_ERR_OUT_OF_MEM;
  *ac = n;
  if (names.empty()) atom_setsym(*av, gensym(""));
  for (size_t i = 0; i < names.size(); i++) atom_setsym(*av + i, names[i]);
  return QOR_ERR_NONE;
}

// Atoms that are not symbols are skipped. The lock is left to qorremote_setallowedclasses:
// std::mutex is not recursive, so taking it here as well would hang.
t_qor_err set_allowed(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  std::vector<t_symbol *> names;
  for (t_qor_int i = 0; av && i < ac; i++)
    if (av[i].a_type == A_SYM) names.push_back(av[i].a_w.w_sym);
  qorremote_setallowedclasses((t_qor_int)names.size(), names.data());
  return QOR_ERR_NONE;
}

t_qor_err get_anyaddress(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  return one_long(qorremote_getanyaddress(), ac, av);
}

t_qor_err set_anyaddress(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  // No value means off, the narrower setting.
  qorremote_setanyaddress(ac > 0 && av ? atom_getlong(av) : 0);
  return QOR_ERR_NONE;
}

t_qor_err get_contentlimit(t_object *, t_object *, t_qor_int *ac, t_atom **av) {
  return one_long(qorremote_getcontentlimit(), ac, av);
}

t_qor_err set_contentlimit(t_object *, t_object *, t_qor_int ac, t_atom *av) {
  // Unlike the address setting, a missing value is an error here; read as 0 it would shut out all
  // content.
  if (ac < 1 || !av) return QOR_ERR_GENERIC;
  qorremote_setcontentlimit(atom_getlong(av));
  return QOR_ERR_NONE;
}

}  // namespace

void qorremote_definepreferences(void) {
  using qor_method::as_method;
  const char *category = "Remote Objects";
  preferences_define("remote_allowedclasses", "atom", "Classes Remote Peers May Create", nullptr, category, 0,
                     as_method(get_allowed), as_method(set_allowed), 0);
  preferences_define("remote_anyaddress", "long", "Remote Server Listens on Every Address", "onoff", category, 0,
                     as_method(get_anyaddress), as_method(set_anyaddress), 0);
  preferences_define("remote_contentlimit", "long", "Largest Remote Message Content (Bytes)", nullptr, category, 0,
                     as_method(get_contentlimit), as_method(set_contentlimit), 0);
}
