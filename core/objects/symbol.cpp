// The symbol table: a static table of records compiled into the program,
// looked up by open addressing, and a dynamic table of chains for names made
// at run time. Look-ups of existing names take no lock; making a name takes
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

constexpr uint32_t kStaticSlots = 1973;
constexpr uint32_t kChains = 32749;
constexpr uint32_t kChainArray = 32768;
constexpr int kBlockRecords = 160;
constexpr size_t kPoolBytes = 32768;
constexpr size_t kMaxText = kPoolBytes - 1;     // longest text kept
constexpr size_t kContextRest = kPoolBytes - 4;  // room after the digits

// Characters count as signed bytes; arithmetic wraps at 32 bits; at most the
// first 8 characters take part.
constexpr uint32_t name_hash(const char *s) {
  if (!s[0]) return 1;
  uint32_t c0 = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(s[0])));
  uint32_t h = c0 * (c0 + 1);
  for (int k = 1; k < 8 && s[k]; k++) {
    uint32_t ck = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(s[k])));
    h = (h + ck) * ck;
  }
  return h;
}

constexpr size_t const_strlen(const char *s) {
  size_t n = 0;
  while (s[n]) n++;
  return n;
}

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

// One slot of the static table: the record index (-1 empty), with the hash
// and length kept beside it so that most mismatches skip the comparison.
struct static_slot {
  int16_t index;
  uint16_t length;
  uint32_t hash;
};

// Filled in list order, each record at its hash slot or the next free one.
constexpr std::array<static_slot, kStaticSlots> build_static_table() {
  std::array<static_slot, kStaticSlots> t{};
  for (auto &slot : t) slot = {-1, 0, 0};
  for (int i = 0; i < kStaticCount; i++) {
    uint32_t h = name_hash(kStaticNames[i]);
    uint32_t at = h % kStaticSlots;
    while (t[at].index >= 0) at = (at + 1) % kStaticSlots;
    t[at] = {static_cast<int16_t>(i), static_cast<uint16_t>(const_strlen(kStaticNames[i])), h};
  }
  return t;
}
constexpr std::array<static_slot, kStaticSlots> s_static_table = build_static_table();

constexpr int static_index(const char *name) {
  for (int i = 0; i < kStaticCount; i++)
    if (const_streq(kStaticNames[i], name)) return i;
  return -1;
}

constexpr t_symbol *static_record(const char *name) { return &s_static[static_index(name)]; }

// Hash of the whole text, for the dynamic chains and the static filter. The
// static table keeps its 8-character hash; names that share a long prefix
// ("attr_...", "patcherview_...", unique names) would otherwise pile into one
// chain.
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

// The last 0 to 7 bytes, read without a byte loop.
constexpr uint64_t load_tail(const char *p, size_t n) {
  if (n >= 4) return load_bytes<4>(p) | (load_bytes<4>(p + n - 4) << 32);
  if (n == 0) return 0;
  return static_cast<unsigned char>(p[0]) | (static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8) |
         (static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16);
}

constexpr uint32_t text_hash(const char *text, size_t length) {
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

// One bit per static name by its whole-text hash: a clear bit means the text
// is not a static name, and the static table need not be probed.
constexpr uint32_t kFilterBits = 16384;
constexpr std::array<uint64_t, kFilterBits / 64> build_static_filter() {
  std::array<uint64_t, kFilterBits / 64> f{};
  for (int i = 0; i < kStaticCount; i++) {
    uint32_t bit = text_hash(kStaticNames[i], const_strlen(kStaticNames[i])) % kFilterBits;
    f[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  return f;
}
constexpr std::array<uint64_t, kFilterBits / 64> s_static_filter = build_static_filter();

inline bool maybe_static(uint32_t h) {
  uint32_t bit = h % kFilterBits;
  return (s_static_filter[bit / 64] >> (bit % 64)) & 1;
}

// A record of the dynamic table. The symbol comes first, so its address is
// the record's; the chain link and the hash follow.
struct dynamic_symbol {
  t_symbol sym;
  dynamic_symbol *next;
  uint32_t hash;
  uint32_t length;
};

// Chain heads are published with release stores, so a reader that sees a
// record sees its text and link.
constinit std::atomic<dynamic_symbol *> s_chains[kChainArray] = {};

struct symbol_storage {
  dynamic_symbol *block = nullptr;  // current block of records
  int block_used = kBlockRecords;
  char *pool = nullptr;             // current string pool
  size_t pool_used = kPoolBytes;
  size_t dynamic_count = 0;
  std::vector<void *> made;  // every block and pool, for mess_free
};

constinit std::mutex g_symtab_critical;
constinit symbol_storage s_storage;

constinit std::atomic<bool> s_context_on{false};
constinit std::atomic<uint32_t> s_context{0};

t_symbol *static_lookup(const char *text, size_t length, uint32_t h) {
  uint32_t at = h % kStaticSlots;
  for (;;) {
    const static_slot &slot = s_static_table[at];
    if (slot.index < 0) return nullptr;
    if (slot.hash == h && slot.length == length && std::memcmp(kStaticNames[slot.index], text, length) == 0)
      return &s_static[slot.index];
    at = at + 1 == kStaticSlots ? 0 : at + 1;
  }
}

// Walks a chain from first up to (not including) stop.
t_symbol *chain_lookup(dynamic_symbol *first, dynamic_symbol *stop, const char *text, size_t length,
                       uint32_t h) {
  for (dynamic_symbol *p = first; p != stop; p = p->next)
    if (p->hash == h && p->length == length && std::memcmp(p->sym.s_name, text, length) == 0) return &p->sym;
  return nullptr;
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
t_symbol *make_symbol(const char *text, size_t length, uint32_t h) {
  symbol_storage &st = s_storage;
  if (st.block_used == kBlockRecords) {
    auto *block = static_cast<dynamic_symbol *>(
        new_storage(st, kBlockRecords * sizeof(dynamic_symbol), "no space for new symbol"));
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

  dynamic_symbol *rec = &st.block[st.block_used++];
  std::atomic<dynamic_symbol *> &chain = s_chains[h % kChains];
  rec->sym.s_name = name;
  rec->sym.s_thing = nullptr;
  rec->hash = h;
  rec->length = static_cast<uint32_t>(length);
  rec->next = chain.load(std::memory_order_relaxed);
  chain.store(rec, std::memory_order_release);
  st.dynamic_count++;
  return &rec->sym;
}

t_symbol *intern(const char *text, size_t length) {
  uint32_t h = text_hash(text, length);
  if (maybe_static(h)) {
    if (t_symbol *s = static_lookup(text, length, name_hash(text))) return s;
  }
  std::atomic<dynamic_symbol *> &chain = s_chains[h % kChains];
  dynamic_symbol *seen = chain.load(std::memory_order_acquire);
  if (t_symbol *s = chain_lookup(seen, nullptr, text, length, h)) return s;
  std::lock_guard<std::mutex> lock(g_symtab_critical);
  // Only records linked since the first walk can hold the text now.
  if (t_symbol *s = chain_lookup(chain.load(std::memory_order_relaxed), seen, text, length, h)) return s;
  return make_symbol(text, length, h);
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

t_symbol *gensym(const char *s) {
  if (!s) return nullptr;
  if (s_context_on.load(std::memory_order_relaxed) && s[0] == '-' && s[1] == '-' && s[2] == '-' &&
      s[3] != '-') {
    uint32_t n = s_context.load(std::memory_order_relaxed);
    std::string name;
    size_t rest = strnlen(s + 3, kContextRest);
    name.reserve(3 + rest);
    name.push_back(static_cast<char>('0' + n / 100));
    name.push_back(static_cast<char>('0' + n / 10 % 10));
    name.push_back(static_cast<char>('0' + n % 10));
    name.append(s + 3, rest);
    return intern(name.c_str(), name.size());
  }
  // A text too long to keep is cut before the look-up, so the same text
  // always finds the same symbol.
  return intern(s, strnlen(s, kMaxText));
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
  for (auto &chain : s_chains) chain.store(nullptr, std::memory_order_release);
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
  long total = 0, min_len = -1, max_len = 0, first = -1, last = -1;
  long empty = 0, small = 0, medium = 0, large = 0;
  cpost("____________SYS_HASH_STATS____________\n");
  for (uint32_t i = 0; i < kChains; i++) {
    long len = 0;
    for (dynamic_symbol *p = s_chains[i].load(std::memory_order_acquire); p; p = p->next) len++;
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
