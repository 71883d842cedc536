// The remote-object settings: allowed classes, listening address, content
// limit and the server's time limits.
#include <atomic>
#include <mutex>
#include <vector>

#include "core/objects/symbol.h"
#include "qorremote/qorremote.h"

namespace {

std::mutex s_lock;
std::vector<t_symbol *> &allowed() {
  static std::vector<t_symbol *> *list =
      new std::vector<t_symbol *>{gensym("dictionary"), gensym("atomarray"), gensym("string")};
  return *list;
}

std::atomic<t_atom_long> s_anyaddress{0};
std::atomic<t_atom_long> s_contentlimit{16 * 1024 * 1024};
std::atomic<t_atom_long> s_headertimeout{5000};
std::atomic<t_atom_long> s_contenttimeout{30000};

}  // namespace

void qorremote_setallowedclasses(t_atom_long count, t_symbol *const *classnames) {
  std::lock_guard<std::mutex> hold(s_lock);
  std::vector<t_symbol *> &list = allowed();
  list.clear();
  for (t_atom_long i = 0; classnames && i < count; i++)
    if (classnames[i] && classnames[i]->s_name[0]) list.push_back(classnames[i]);
}

t_atom_long qorremote_classallowed(t_symbol *classname) {
  if (!classname) return 0;
  std::lock_guard<std::mutex> hold(s_lock);
  for (t_symbol *s : allowed())
    if (s == classname) return 1;
  return 0;
}

void qorremote_setanyaddress(t_atom_long on) { s_anyaddress.store(on ? 1 : 0); }
t_atom_long qorremote_getanyaddress(void) { return s_anyaddress.load(); }

void qorremote_setcontentlimit(t_atom_long bytes) { s_contentlimit.store(bytes > 0 ? bytes : 0); }
t_atom_long qorremote_getcontentlimit(void) { return s_contentlimit.load(); }

void qorremote_settimeouts(t_atom_long header_ms, t_atom_long content_ms) {
  if (header_ms > 0) s_headertimeout.store(header_ms);
  if (content_ms > 0) s_contenttimeout.store(content_ms);
}
t_atom_long qorremote_getheadertimeout(void) { return s_headertimeout.load(); }
t_atom_long qorremote_getcontenttimeout(void) { return s_contenttimeout.load(); }
