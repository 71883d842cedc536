// The symbol table: static records compiled into the program and records
// made at run time, found through one open-addressed table by a hash of the
// whole text. Look-ups of existing names take no lock; making a name takes
// the table mutex.
#include "core/objects/symbol.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/objects/common_symbols.h"
#include "core/runtime/console.h"
#include "core/files/hate.h"

namespace {

constexpr const char *kStaticNames[] = {
#include "static_symbols.inc"
};
constexpr int kStaticCount = sizeof(kStaticNames) / sizeof(kStaticNames[0]);
static_assert(kStaticCount == 532, "static symbol list");

constexpr uint32_t kChains = 32749;
constexpr int kBlockRecords = 160;
constexpr size_t kPoolBytes = 32768;
constexpr size_t kMaxText = kPoolBytes - 1;     // longest text kept
constexpr size_t kContextRest = kPoolBytes - 4;  // room after the digits

constexpr bool const_streq(const char *a, const char *b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

template <size_t... I>
constexpr std::array<t_symbol, kStaticCount> make_records(std::index_sequence<I...>) {
  return {{{kStaticNames[I], nullptr}...}};
}

// The static records; their addresses are the symbols.
constinit std::array<t_symbol, kStaticCount> s_static = make_records(std::make_index_sequence<kStaticCount>{});

constexpr int static_index(const char *name) {
  for (int i = 0; i < kStaticCount; i++)
    if (const_streq(kStaticNames[i], name)) return i;
  return -1;
}

constexpr t_symbol *static_record(const char *name) { return &s_static[static_index(name)]; }

template <size_t N>
constexpr uint64_t load_bytes(const char *p) {
  uint64_t w = 0;
  if (std::is_constant_evaluated()) {
    for (size_t i = 0; i < N; i++) w |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  } else {
    std::memcpy(&w, p, N);  // little-endian, as the constant form
  }
  return w;
}

// The chain a dynamic record is counted in by sym_hash_stats: a hash of the
// whole text modulo the chain count.
uint32_t chain_hash(const char *text, size_t length) {
  auto load_tail = [](const char *p, size_t n) -> uint64_t {
    if (n >= 4) return load_bytes<4>(p) | (load_bytes<4>(p + n - 4) << 32);
    if (n == 0) return 0;
    return static_cast<unsigned char>(p[0]) | (static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8) |
           (static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16);
  };
  uint64_t h = 0x9e3779b97f4a7c15ull ^ (length * 0xff51afd7ed558ccdull);
  size_t n = length;
  const char *p = text;
  for (; n >= 8; p += 8, n -= 8) {
    h = (h ^ load_bytes<8>(p)) * 0xbf58476d1ce4e5b9ull;
    h ^= h >> 29;
  }
  h = (h ^ load_tail(p, n)) * 0x94d049bb133111ebull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

// The table's hash of a text: its 8-byte words in turn, then the last 0 to 7
// bytes padded with zeros. A text holds no NUL, so the words and the padded
// rest tell texts apart without the length. text_hash takes a known length;
// scan_text finds the length and the hash in one pass.
constexpr uint64_t kHashSeed = 0x9e3779b97f4a7c15ull;
inline uint64_t hash_word(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
  return h ^ (h >> 29);
}
// The top half of a product, whose bits each depend on every bit below.
inline uint32_t hash_end(uint64_t h, uint64_t rest) {
  return static_cast<uint32_t>(((h ^ rest) * 0x94d049bb133111ebull) >> 32);
}
// The low n bytes of a word (n from 0 to 7).
inline uint64_t low_bytes(uint64_t w, unsigned n) { return w & ((uint64_t{1} << (8 * n)) - 1); }

uint32_t text_hash(const char *text, size_t length) {
  uint64_t h = kHashSeed;
  size_t n = length;
  const char *p = text;
  for (; n >= 8; p += 8, n -= 8) h = hash_word(h, load_bytes<8>(p));
  uint64_t rest = 0;
  if (n >= 4)
    rest = load_bytes<4>(p) | (load_bytes<4>(p + n - 4) << (8 * (n - 4)));
  else if (n)
    rest = static_cast<unsigned char>(p[0]) | (uint64_t{static_cast<unsigned char>(p[n / 2])} << (8 * (n / 2))) |
           (uint64_t{static_cast<unsigned char>(p[n - 1])} << (8 * (n - 1)));
  return hash_end(h, rest);
}

// A flag in the top bit of each byte at or above the word's first zero byte;
// the lowest flag marks that zero byte exactly.
inline uint64_t zero_flags(uint64_t w) { return (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull; }

// The text is read a whole aligned word at a time, which may take in bytes
// past its NUL but never crosses into another page: the sanitizers are told
// so. (The GNU spelling is the one both compilers take.)
#define QOR_WORD_READER __attribute__((no_sanitize("address", "thread")))

// Reads an aligned word.
QOR_WORD_READER inline uint64_t load_aligned(uintptr_t at) {
  uint64_t w;
  __builtin_memcpy(&w, reinterpret_cast<const void *>(at), 8);
  return w;
}

// The hash and length of a NUL-terminated text, cut to kMaxText.
QOR_WORD_READER uint32_t scan_text(const char *s, size_t &length) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(s);
  const unsigned off = start & 7;  // bytes of the first word before the text
  const unsigned shift = 8 * off;
  uintptr_t at = start - off;
  uint64_t cur = load_aligned(at);
  uint64_t cur_zero = zero_flags(cur | low_bytes(~uint64_t{0}, off));
  uint64_t h = kHashSeed;
  size_t n = 0;
  for (;;) {
    if (cur_zero) {  // the NUL is in this word
      unsigned rest = (static_cast<unsigned>(__builtin_ctzll(cur_zero)) >> 3) - off;
      length = n + rest;
      return hash_end(h, low_bytes(cur >> shift, rest));
    }
    // The text goes on into the next word, so reading it is safe.
    uint64_t next = load_aligned(at + 8);
    uint64_t next_zero = zero_flags(next);
    uint64_t word = off ? (cur >> shift) | (next << (64 - shift)) : cur;
    if (off && (next_zero & low_bytes(~uint64_t{0}, off))) {  // the NUL is among next's first off bytes
      unsigned rest = 8 - off + (static_cast<unsigned>(__builtin_ctzll(next_zero)) >> 3);
      length = n + rest;
      return hash_end(h, low_bytes(word, rest));
    }
    h = hash_word(h, word);
    n += 8;
    if (n + 8 > kMaxText) break;  // long texts take the cut-aware path
    at += 8;
    cur = next;
    cur_zero = next_zero;
  }
  length = strnlen(s, kMaxText);
  return text_hash(s, length);
}

// One slot of the open-addressed table, 16 bytes: the hash and length of a
// symbol beside its address, so that a probe compares a word before the
// bytes and touches the record only on a match. A slot is written once, under
// the table mutex: the fields first, then the symbol with a release store;
// readers load the symbol first (acquire) and read the fields only when it is
// set. An empty slot (null symbol) ends a probe.
struct symbol_slot {
  uint32_t hash;
  uint32_t length;
  std::atomic<t_symbol *> sym;
};

// A power-of-two array of slots holding the static records and every dynamic
// one, kept at most half full. When it fills a table twice the size is
// published; the old ones stay readable for look-ups already under way,
// each reached from the next.
struct symbol_table {
  uint32_t mask;
  uint32_t shift;  // 32 less the number of index bits
  uint32_t used;
  symbol_slot *slots;
  symbol_table *older;
};

// The first slot to probe: the hash's top bits, the best mixed ones.
inline uint32_t first_slot(const symbol_table *t, uint32_t h) { return h >> t->shift; }

constexpr uint32_t kFirstBits = 12;  // 4,096 slots

constinit std::atomic<symbol_table *> s_table{nullptr};

struct symbol_storage {
  t_symbol *block = nullptr;         // current block of records
  int block_used = kBlockRecords;
  char *pool = nullptr;             // current string pool
  size_t pool_used = kPoolBytes;
  size_t dynamic_count = 0;
  std::vector<void *> made;            // every block and pool, for mess_free
};

constinit std::mutex g_symtab_critical;
constinit symbol_storage s_storage;

constinit std::atomic<bool> s_context_on{false};
constinit std::atomic<uint32_t> s_context{0};

bool is_static(const t_symbol *s) { return s >= s_static.data() && s < s_static.data() + kStaticCount; }

// Equality of two texts of the same length, short ones inline a word at a
// time: the texts compared almost always match, as the hash and length did.
inline bool same_text(const char *a, const char *b, size_t n) {
  if (n > 16) return std::memcmp(a, b, n) == 0;
  if (n >= 8) return load_bytes<8>(a) == load_bytes<8>(b) && load_bytes<8>(a + n - 8) == load_bytes<8>(b + n - 8);
  if (n >= 4) return load_bytes<4>(a) == load_bytes<4>(b) && load_bytes<4>(a + n - 4) == load_bytes<4>(b + n - 4);
  for (size_t i = 0; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
}

inline t_symbol *table_lookup(const symbol_table *t, const char *text, size_t length, uint32_t h) {
  for (uint32_t at = first_slot(t, h);; at = (at + 1) & t->mask) {
    const symbol_slot &slot = t->slots[at];
    t_symbol *s = slot.sym.load(std::memory_order_acquire);
    if (!s) return nullptr;
    if (slot.hash == h && slot.length == length && same_text(s->s_name, text, length)) return s;
  }
}

// Puts a symbol in its first free slot; the table mutex is held and the text
// is known not to be there.
void table_put(symbol_table *t, t_symbol *s, uint32_t length, uint32_t h, std::memory_order order) {
  uint32_t at = first_slot(t, h);
  while (t->slots[at].sym.load(std::memory_order_relaxed)) at = (at + 1) & t->mask;
  symbol_slot &slot = t->slots[at];
  slot.hash = h;
  slot.length = length;
  slot.sym.store(s, order);
  t->used++;
}

// A new empty table of 2^bits slots after older; the table mutex is held.
// Null when memory runs out.
symbol_table *new_table(uint32_t bits, symbol_table *older) {
  uint32_t slots = uint32_t{1} << bits;
  auto *t = new (std::nothrow) symbol_table{slots - 1, 32 - bits, 0, new (std::nothrow) symbol_slot[slots](), older};
  if (t && t->slots) return t;
  delete t;
  return nullptr;
}

// The first table, with the static records in list order (the first of a
// repeated text wins); the table mutex is held.
symbol_table *first_table() {
  symbol_table *t = new_table(kFirstBits, nullptr);
  if (!t) return nullptr;
  for (t_symbol &s : s_static) {
    size_t length = std::strlen(s.s_name);
    uint32_t h = text_hash(s.s_name, length);
    if (!table_lookup(t, s.s_name, length, h))
      table_put(t, &s, static_cast<uint32_t>(length), h, std::memory_order_relaxed);
  }
  s_table.store(t, std::memory_order_release);
  return t;
}

// The current table, made on first use; the table mutex is held.
symbol_table *locked_table() {
  symbol_table *t = s_table.load(std::memory_order_relaxed);
  return t ? t : first_table();
}

// Makes room for one more slot, publishing a table twice the size when the
// current one would be more than half full; the table mutex is held.
symbol_table *table_with_room(symbol_table *t) {
  if (t->used + 1 <= (t->mask + 1) / 2) return t;
  symbol_table *bigger = new_table(33 - t->shift, t);
  if (!bigger) return nullptr;
  for (uint32_t i = 0; i <= t->mask; i++) {
    const symbol_slot &slot = t->slots[i];
    if (t_symbol *s = slot.sym.load(std::memory_order_relaxed))
      table_put(bigger, s, slot.length, slot.hash, std::memory_order_relaxed);
  }
  s_table.store(bigger, std::memory_order_release);
  return bigger;
}

// A new zeroed block of storage, recorded for mess_free; the table mutex is
// held. Null, with what posted, when memory runs out.
void *new_storage(symbol_storage &st, size_t bytes, const char *what) {
  void *p = std::calloc(1, bytes);
  if (p) {
    try {
      st.made.push_back(p);
      return p;
    } catch (const std::bad_alloc &) {
      std::free(p);
    }
  }
  hate(what);
  return nullptr;
}

// Makes a record for the text; the table mutex is held. Null when memory
// runs out, with the table unchanged.
t_symbol *make_symbol(symbol_table *t, const char *text, size_t length, uint32_t h) {
  symbol_storage &st = s_storage;
  t = table_with_room(t);
  if (!t) {
    hate("no space for new symbol");
    return nullptr;
  }
  if (st.block_used == kBlockRecords) {
    auto *block =
        static_cast<t_symbol *>(new_storage(st, kBlockRecords * sizeof(t_symbol), "no space for new symbol"));
    if (!block) return nullptr;
    st.block = block;
    st.block_used = 0;
  }
  if (length + 1 > kPoolBytes - st.pool_used) {
    auto *pool = static_cast<char *>(new_storage(st, kPoolBytes, "no space for new string"));
    if (!pool) return nullptr;
    st.pool = pool;
    st.pool_used = 0;
  }
  char *name = st.pool + st.pool_used;
  std::memcpy(name, text, length);
  name[length] = '\0';
  st.pool_used += length + 1;

  t_symbol *rec = &st.block[st.block_used++];
  rec->s_name = name;
  rec->s_thing = nullptr;
  table_put(t, rec, static_cast<uint32_t>(length), h, std::memory_order_release);
  st.dynamic_count++;
  return rec;
}

// The look-up of a text under the table mutex, making the symbol when it is
// still missing.
[[gnu::noinline]] t_symbol *intern_locked(const char *text, size_t length, uint32_t h) {
  std::lock_guard<std::mutex> lock(g_symtab_critical);
  // The table may have grown or gained the text since the first look.
  symbol_table *t = locked_table();
  if (!t) {
    hate("no space for new symbol");
    return nullptr;
  }
  if (t_symbol *s = table_lookup(t, text, length, h)) return s;
  return make_symbol(t, text, length, h);
}

// Existing symbols are found without a lock.
inline t_symbol *intern(const char *text, size_t length, uint32_t h) {
  if (const symbol_table *t = s_table.load(std::memory_order_acquire)) {
    if (t_symbol *s = table_lookup(t, text, length, h)) return s;
  }
  return intern_locked(text, length, h);
}

}  // namespace

t_symbol *ps_int = static_record("int");
t_symbol *ps_bang = static_record("bang");
t_symbol *ps_float = static_record("float");
t_symbol *ps_list = static_record("list");
t_symbol *ps_set = static_record("set");
t_symbol *ps_in1 = static_record("in1");
t_symbol *ps_in2 = static_record("in2");
t_symbol *ps_ft1 = static_record("ft1");
t_symbol *ps_ft2 = static_record("ft2");
t_symbol *ps_assist = static_record("assist");
t_symbol *ps_anything = static_record("anything");
t_symbol *ps_dblclick = static_record("dblclick");
t_symbol *ps_click = static_record("click");
t_symbol *ps_enable = static_record("enable");
t_symbol *ps_update = static_record("update");
t_symbol *ps_ = static_record("");
t_symbol *ps_symbol = static_record("symbol");
t_symbol *ps_monitor = static_record("monitor");
t_symbol *g_qor_ports[6] = {static_record("a"), static_record("b"), static_record("c"),
                            static_record("d"), static_record("e"), static_record("f")};

namespace {

// The symbol for "---name" under context substitution: the context digits
// followed by name.
[[gnu::noinline]] t_symbol *intern_in_context(const char *s) {
  uint32_t n = s_context.load(std::memory_order_relaxed);
  std::string name;
  size_t rest = strnlen(s + 3, kContextRest);
  name.reserve(3 + rest);
  name.push_back(static_cast<char>('0' + n / 100));
  name.push_back(static_cast<char>('0' + n / 10 % 10));
  name.push_back(static_cast<char>('0' + n % 10));
  name.append(s + 3, rest);
  return intern(name.c_str(), name.size(), text_hash(name.c_str(), name.size()));
}

}  // namespace

t_symbol *gensym(const char *s) {
  if (!s) return nullptr;
  if (s_context_on.load(std::memory_order_relaxed) && s[0] == '-' && s[1] == '-' && s[2] == '-' &&
      s[3] != '-')
    return intern_in_context(s);
  // A text too long to keep is cut before the look-up, so the same text
  // always finds the same symbol.
  size_t length;
  uint32_t h = scan_text(s, length);
  return intern(s, length, h);
}

void symbols_init(void) {
  ps_int = static_record("int");
  ps_bang = static_record("bang");
  ps_float = static_record("float");
  ps_list = static_record("list");
  ps_set = static_record("set");
  ps_in1 = static_record("in1");
  ps_in2 = static_record("in2");
  ps_ft1 = static_record("ft1");
  ps_ft2 = static_record("ft2");
  ps_assist = static_record("assist");
  ps_anything = static_record("anything");
  ps_dblclick = static_record("dblclick");
  ps_click = static_record("click");
  ps_enable = static_record("enable");
  ps_update = static_record("update");
  ps_ = static_record("");
  ps_symbol = static_record("symbol");
  ps_monitor = static_record("monitor");
}

void mess_init(void) {
  // The tables and the globals are ready from program start; what is left is
  // the common-symbols table.
  static std::once_flag once;
  std::call_once(once, [] {
    symbols_init();
    common_symbols_init();
  });
}

// Every record and text made at run time goes; the static records stay.
void mess_free(void) {
  std::lock_guard<std::mutex> lock(g_symtab_critical);
  for (symbol_table *t = s_table.exchange(nullptr, std::memory_order_acq_rel); t;) {
    symbol_table *older = t->older;
    delete[] t->slots;
    delete t;
    t = older;
  }
  for (void *p : s_storage.made) std::free(p);
  s_storage.made.clear();
  s_storage.made.shrink_to_fit();
  s_storage.block = nullptr;
  s_storage.block_used = kBlockRecords;
  s_storage.pool = nullptr;
  s_storage.pool_used = kPoolBytes;
  s_storage.dynamic_count = 0;
}

void utils_setcontext(t_qor_int n) {
  int32_t m = n % 1000;
  if (m < 0) m += 1000;
  s_context.store(static_cast<uint32_t>(m), std::memory_order_relaxed);
}

t_qor_int utils_usecontext(t_qor_int flag) {
  return s_context_on.exchange(flag != 0, std::memory_order_relaxed) ? 1 : 0;
}

t_qor_int symtab_total(void) {
  post("%ld static symbols", static_cast<long>(kStaticCount));
  std::lock_guard<std::mutex> lock(g_symtab_critical);
  return static_cast<t_qor_int>(kStaticCount + s_storage.dynamic_count);
}

void sym_hash_stats(t_qor_int small_bound, t_qor_int large_bound, t_qor_int verbose) {
  if (small_bound == 0) small_bound = 16;
  if (large_bound == 0) large_bound = 256;
  if (large_bound <= small_bound) large_bound = small_bound + 1;
  // Dynamic records counted by chain: the whole-text hash modulo the chain
  // count.
  std::vector<long> chains(kChains, 0);
  {
    std::lock_guard<std::mutex> lock(g_symtab_critical);
    if (const symbol_table *t = s_table.load(std::memory_order_relaxed)) {
      for (uint32_t i = 0; i <= t->mask; i++) {
        const symbol_slot &slot = t->slots[i];
        t_symbol *s = slot.sym.load(std::memory_order_relaxed);
        if (s && !is_static(s)) chains[chain_hash(s->s_name, slot.length) % kChains]++;
      }
    }
  }
  long total = 0, min_len = -1, max_len = 0, first = -1, last = -1;
  long empty = 0, small = 0, medium = 0, large = 0;
  cpost("____________SYS_HASH_STATS____________\n");
  for (uint32_t i = 0; i < kChains; i++) {
    long len = chains[i];
    if (verbose) cpost("sym_hash[%d] len:%d\n", static_cast<int>(i), static_cast<int>(len));
    total += len;
    if (min_len < 0 || len < min_len) min_len = len;
    if (len > max_len) max_len = len;
    if (len) {
      if (first < 0) first = i;
      last = i;
    }
    if (len == 0)
      empty++;
    else if (len < small_bound)
      small++;
    else if (len > large_bound)
      large++;
    else
      medium++;
  }
  const double n = kChains;
  cpost("total symbols:%d\n", static_cast<int>(total));
  cpost("min slot len:%d\n", static_cast<int>(min_len));
  cpost("max slot len:%d\n", static_cast<int>(max_len));
  cpost("average slot len:%f\n", total / n);
  cpost("first non-empty slot:%d\n", static_cast<int>(first));
  cpost("last non-empty slot:%d\n", static_cast<int>(last));
  cpost("total empty slots:%d\n", static_cast<int>(empty));
  cpost("total small (<%d) slots:%d\n", static_cast<int>(small_bound), static_cast<int>(small));
  cpost("total medium (>%d,<%d) slots:%d\n", static_cast<int>(small_bound), static_cast<int>(large_bound),
        static_cast<int>(medium));
  cpost("total large (>%d) slots:%d\n", static_cast<int>(large_bound), static_cast<int>(large));
  cpost("percent: empty=%f; small=%f; medium=%f; large=%f\n", empty / n, small / n, medium / n, large / n);
  cpost("____________SYS_HASH_STATS____________\n");
}
