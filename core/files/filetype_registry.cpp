// The suffix registry: rows in registration order and, per type, its rows.
#include <string.h>
#include <strings.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "core/runtime/console.h"
#include "core/files/filetype_private.h"
#include "core/objects/symbol.h"
#include "core/files/files_hooks.h"

namespace qor_filetype {

// Holds the table that links suffixes to four-character types, both in registration order and
// grouped by type. The table is built from kRows on first request under g_make, then published
// through an atomic pointer so that later readers need no lock. After fileformat_shutdown readers
// get null or an empty row list, until fileformat_init or fileformat_add opens the registry again.
// Where types share a suffix, fileformat_lookup returns the row registered first, so the order of
// registration carries meaning.
struct Registry {
  std::vector<t_fileformat_entry *> rows;  // owns the rows
  // Holds the same pointers as rows without owning them, so a new row has to go into both.
  std::unordered_map<t_qor_uint, std::vector<t_fileformat_entry *>> by_type;
  ~Registry() {
    for (t_fileformat_entry *e : rows) delete e;
  }
};

namespace {

std::mutex g_make;                 // guards making and freeing only
std::atomic<Registry *> g_registry{nullptr};
// Keeps a late registry() call from building the table again after shutdown.
std::atomic<bool> g_closed{false};  // set by fileformat_shutdown

// Lets entries() return a reference when there is no registry, so callers can loop without a null
// test.
const std::vector<t_fileformat_entry *> kNoRows;

struct Row {
  const char *suffix, *type;
  t_qor_int nosub;
  const char *description, *kind;
};

// Order decides ties: a plain lookup of ".pat" gives "qorb" because that row stands before the
// "TEXT" one, and the first suffix of "TEXT" is ".txt".
const Row kRows[] = {
    {".txt", "TEXT", 0, "", "textfile"},
    {".qvo", "iLaX", 0, "", "object"},
    {".app", "APPL", 0, "Application", "application"},
    {".pat", "qorb", 0, "", "patcher"},
    {".qvb", "qorb", 0, "", "patcher"},
    {".pat", "TEXT", 0, "", "patcher"},
    {".qvf", "qv@c", 0, "Collective", "collective"},
    {".help", "qorb", 1, "", "helpfile"},
    {".help", "TEXT", 1, "", "helpfile"},
    {".qorpat", "JSON", 0, "Qor 5 patcher", "patcher"},
    {".qorhelp", "JSON", 1, "Qor 5 help file", "helpfile"},
};

// Adding a pair of type and suffix that exists already, ignoring case, replaces just the
// description; the old row keeps its nosub value and its place in the order.
void add_row(Registry *r, t_symbol *suffix, t_qor_uint type, t_qor_int nosub, t_symbol *description) {
  t_fileformat_entry *found = nullptr;
  for (t_fileformat_entry *e : r->rows)
    if (e->type == type && strcasecmp(e->suffix->s_name, suffix->s_name) == 0) found = e;
  if (found) {
    found->description = description;
  } else {
    auto *e = new t_fileformat_entry{suffix, type, nosub, description, 0};
    r->rows.push_back(e);
    r->by_type[type].push_back(e);
  }
  // The whole group is marked again because its first row was added while still alone: adding
  // ".pat" as "TEXT" also turns the earlier "qorb" row ambiguous.
  std::vector<t_fileformat_entry *> same;
  for (t_fileformat_entry *e : r->rows)
    if (strcasecmp(e->suffix->s_name, suffix->s_name) == 0) same.push_back(e);
  if (same.size() > 1)
    for (t_fileformat_entry *e : same) e->ambiguous = 1;
}

// Makes the registry under g_make.
Registry *make_locked() {
  // The caller holds g_make, so a registry found here is complete and no second one can be in the
  // making.
  Registry *r = g_registry.load(std::memory_order_acquire);
  if (r) return r;
  r = new Registry;
  const t_qor_fileshooks *hooks = qor_fileshooks();
  for (const Row &row : kRows) {
    t_qor_uint type;
    fileformat_symtofiletype(gensym(row.type), &type);
    add_row(r, gensym(row.suffix), type, row.nosub, gensym(row.description));
    // The hook is optional, and it gets null rather than an empty symbol where a row has no
    // description.
    if (hooks->filekind_add)
      hooks->filekind_add(gensym(row.kind), gensym(row.suffix), gensym(row.type), *row.description ? gensym(row.description) : nullptr);
    if (strcmp(row.suffix, ".app") == 0 && hooks->filekind_iconfileforname)
      hooks->filekind_iconfileforname(gensym("object"), "object_icon.png");
  }
  // Runs before the registry is published, so a thread that sees the registry also finds the
  // sniffers. It runs with g_make held and therefore must not call registry(), which would lock
  // the same mutex again.
  install_builtin_sniffers();
  g_registry.store(r, std::memory_order_release);
  return r;
}

}  // namespace

Registry *registry() {
  Registry *r = g_registry.load(std::memory_order_acquire);
  if (r || g_closed.load(std::memory_order_acquire)) return r;
  std::lock_guard<std::mutex> hold(g_make);
  // Shutdown may have run between the first test and taking the lock, so the flag is read again.
  if (g_closed.load(std::memory_order_relaxed)) return nullptr;
  return make_locked();
}

const std::vector<t_fileformat_entry *> &entries() {
  Registry *r = registry();
  return r ? r->rows : kNoRows;
}

// The result points into the map. It survives the adding of other types but not
// fileformat_shutdown, and the list behind it grows when a row of this type is added.
const std::vector<t_fileformat_entry *> *entries_of_type(t_qor_uint type) {
  Registry *r = registry();
  if (!r) return nullptr;
  auto it = r->by_type.find(type);
  return it == r->by_type.end() ? nullptr : &it->second;
}

}  // namespace qor_filetype

using namespace qor_filetype;

void fileformat_init(void) {
  std::lock_guard<std::mutex> hold(g_make);
  g_closed.store(false, std::memory_order_release);
  make_locked();
}

// Reopens a registry that was shut down, built-in rows included. A null suffix or type is ignored;
// a null description is stored as the empty symbol but reaches the hook as null.
void fileformat_add(t_symbol *suffix, t_symbol *type, t_qor_int nosub, t_symbol *description, t_symbol *kind) {
  if (!suffix || !type) return;
  Registry *r;
  {
    std::lock_guard<std::mutex> hold(g_make);
    g_closed.store(false, std::memory_order_release);
    r = make_locked();
  }
  t_qor_uint code;
  fileformat_symtofiletype(type, &code);
  add_row(r, suffix, code, nosub, description ? description : gensym(""));
  if (kind && kind->s_name[0] && qor_fileshooks()->filekind_add)
    qor_fileshooks()->filekind_add(kind, suffix, type, description);
}

// The flag is set and the pointer cleared before the rows are gone, so later callers find nothing.
// Row pointers handed out earlier end here.
void fileformat_shutdown(void) {
  std::lock_guard<std::mutex> hold(g_make);
  g_closed.store(true, std::memory_order_release);
  delete g_registry.exchange(nullptr, std::memory_order_acq_rel);
}

void fileformat_printlist(void) {
  char type[5];
  for (const t_fileformat_entry *e : entries()) {
    fileformat_typetostring(e->type, type);
    post("%s -> %s, nosub %ld, ambiguous %d", e->suffix->s_name, type, (long)e->nosub, (int)e->ambiguous);
  }
}

t_fileformat_entry *fileformat_lookup(const char *suffix) {
  if (!suffix || !*suffix) return nullptr;
  for (t_fileformat_entry *e : entries())
    if (strcasecmp(e->suffix->s_name, suffix) == 0) return e;
  return nullptr;
}
