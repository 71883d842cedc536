// Interim symbol table: one map under a mutex.
#include "core/symbol.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace {
// Interns strings, so equal texts share one t_symbol and can be compared by pointer. The mutex and
// map are built on first use, which lets gensym run during static initialisation; s_init relies on
// that to fill the ps_ globals, and mess_init simply finds the same symbols again.
std::mutex &table_mutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<std::string, t_symbol *> &table() {
  // Never deleted, so symbols stay valid while static objects are destroyed at exit.
  static auto *t = new std::unordered_map<std::string, t_symbol *>;
  return *t;
}
}  // namespace

t_symbol *ps_int, *ps_bang, *ps_float, *ps_list, *ps_set, *ps_in1, *ps_in2, *ps_ft1, *ps_ft2,
    *ps_assist, *ps_anything, *ps_dblclick, *ps_click, *ps_enable, *ps_update, *ps_, *ps_symbol,
    *ps_monitor;
t_symbol *g_qor_ports[6];

t_symbol *gensym(const char *s) {
  std::lock_guard<std::mutex> lock(table_mutex());
  auto &t = table();
  auto it = t.find(s);
  if (it != t.end()) return it->second;
  auto *sym = new t_symbol;
  auto res = t.emplace(s, sym);
  // Points at the map's own key, which rehashing does not move; no entry is erased, so the name
  // lasts.
  sym->s_name = res.first->first.c_str();
  sym->s_thing = nullptr;
  return sym;
}

void symbols_init(void) {
  ps_int = gensym("int");
  ps_bang = gensym("bang");
  ps_float = gensym("float");
  ps_list = gensym("list");
  ps_set = gensym("set");
  ps_in1 = gensym("in1");
  ps_in2 = gensym("in2");
  ps_ft1 = gensym("ft1");
  ps_ft2 = gensym("ft2");
  ps_assist = gensym("assist");
  ps_anything = gensym("anything");
  ps_dblclick = gensym("dblclick");
  ps_click = gensym("click");
  ps_enable = gensym("enable");
  ps_update = gensym("update");
  ps_ = gensym("");
  ps_symbol = gensym("symbol");
  ps_monitor = gensym("monitor");
  const char *ports[6] = {"a", "b", "c", "d", "e", "f"};
  for (int i = 0; i < 6; i++) g_qor_ports[i] = gensym(ports[i]);
}

namespace {
const int s_init = (symbols_init(), 0);
}

void mess_init(void) { symbols_init(); }
