// Unique names "u%03d%06d" and the pool of released ones.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>

#include "core/runtime/random.h"
#include "core/objects/symbol.h"
#include "core/objects/symbol_unique_private.h"

namespace {

// A released name is handed out again only once this many wait, so it is not
// reused soon after.
constexpr size_t kReuseAfter = 10000;

constinit std::mutex s_unique_mutex;
std::deque<t_symbol *> *s_reuse_pool = nullptr;  // oldest first; made on first use
uint32_t s_unique_counter = 0;

}  // namespace

t_symbol *symbol_unique(void) {
  uint32_t count;
  {
    std::lock_guard<std::mutex> lock(s_unique_mutex);
    if (s_reuse_pool && s_reuse_pool->size() > kReuseAfter) {
      t_symbol *s = s_reuse_pool->front();
      s_reuse_pool->pop_front();
      return s;
    }
    count = ++s_unique_counter;
  }
  char name[kSymbolUniqueTextSize];
  symbol_unique_text(name, static_cast<int>(rerand() % 1000), count);
  return gensym(name);
}

void symbol_unique_text(char *name, int salt, uint32_t count) {
  if (salt < 0 || salt > 999) {
    std::snprintf(name, kSymbolUniqueTextSize, "u%03d%06u", salt, count);
    return;
  }
  // "u", three digits of salt, then the count in at least six digits.
  char digits[10];
  int n = 0;
  for (uint32_t v = count; v || n < 6; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  char *p = name;
  *p++ = 'u';
  *p++ = static_cast<char>('0' + salt / 100);
  *p++ = static_cast<char>('0' + salt / 10 % 10);
  *p++ = static_cast<char>('0' + salt % 10);
  while (n) *p++ = digits[--n];
  *p = 0;
}

void symbol_unique_release(t_symbol *s) {
  if (!s) return;
  std::lock_guard<std::mutex> lock(s_unique_mutex);
  if (!s_reuse_pool) s_reuse_pool = new std::deque<t_symbol *>;
  s_reuse_pool->push_back(s);
}

t_qor_int symbol_is_unique(t_symbol *s) {
  if (!s || !s->s_name || s->s_name[0] != 'u') return 0;
  const char *p = s->s_name + 1;
  for (int i = 0; i < 9; i++)
    if (p[i] < '0' || p[i] > '9') return 0;
  return p[9] == '\0';
}
