// Legacy font numbers and names, sizes and encodings.
#include "core/runtime/fontinfo.h"

#include <iconv.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "core/runtime/charset.h"
#include "core/runtime/console.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

// Answers legacy font lookups from two process-wide tables that share their records, and converts
// legacy font text to UTF-8 through iconv. Lookups by number or name first call ensure_init, which
// enters the built-in rows once. A number is read from an atomic slot without locking, while name
// lookups share s_lock and writers hold it alone. Text repair is layered: fontinfo_reconverthandle
// calls fontinfo_reconvert, which recovers the original bytes and passes them to fontinfo_convert.
double g_qor_importfontscale = 1.0;

namespace {

// "number name" rows, in the order they are entered.
const char *const kBuiltinRows[] = {
#include "fontinfo_table.inc"
};

// Guards s_records and s_byname. Readers of s_bynumber bypass it, which works because records are
// neither moved nor removed.
std::shared_mutex s_lock;
std::deque<t_fontinfo> s_records;  // stable addresses; kept until quit
// Every 16-bit number has a slot, read without a lock.
std::atomic<const t_fontinfo *> s_bynumber[65536];
std::unordered_map<std::string, const t_fontinfo *> s_byname;
std::once_flag s_init_once;
char s_checkencoding = 0;

// ASCII letters lowered; other bytes (UTF-8 included) kept.
void lower_into(const char *name, std::string &out) {
  out.assign(name ? name : "");
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
}

// The caller must hold s_lock exclusively. A record that loses its number or name to a later one
// stays in s_records, because a reader may still hold its pointer.
void enter(short number, t_symbol *name) {
  s_records.push_back({name, number, {0, 0, 0}});
  const t_fontinfo *r = &s_records.back();
  // The release store follows the filling of the record and pairs with the acquire load in
  // fontinfo_getname, so a reader without the lock sees it complete. The cast gives negative
  // numbers the upper slots: -1 uses 65535.
  s_bynumber[(unsigned short)number].store(r, std::memory_order_release);
  std::string key;
  lower_into(name->s_name, key);
  s_byname[key] = r;
}

void init_tables() {
  std::unique_lock<std::shared_mutex> hold(s_lock);
  for (const char *row : kBuiltinRows) {
    char *rest = nullptr;
    long number = strtol(row, &rest, 10);
    // strtol stops after the digits, and only a blank there makes the row count. "7 Two Words"
    // would enter number 7 under the name "Two Words".
    if (rest && *rest == ' ') enter((short)number, gensym(rest + 1));
  }
}

// Call this before taking s_lock: init_tables locks it too, and one thread must not lock it twice.
void ensure_init() { std::call_once(s_init_once, init_tables); }

// Lower-cases into a per-thread buffer, so look-ups allocate nothing once it has grown.
template <typename F>
auto with_lowered(const char *name, F f) {
  // The next call on this thread may overwrite the key, so f must not keep a reference to it.
  thread_local std::string key;
  lower_into(name, key);
  return f(key);
}

const char *iconv_name(t_qor_int encoding) {
  return encoding == QOR_FONTENCODING_ROMAN ? "MACINTOSH" : nullptr;
}

}  // namespace

void fontinfo_init(void) { ensure_init(); }

t_qor_err fontinfo_add(void *, t_qor_int number, t_symbol *name) {
  if (!name || number < -32768 || number > 32767) return QOR_ERR_GENERIC;
  ensure_init();
  std::unique_lock<std::shared_mutex> hold(s_lock);
  enter((short)number, name);
  return QOR_ERR_NONE;
}

t_symbol *fontinfo_getname(short number) {
  ensure_init();
  if (const t_fontinfo *r = s_bynumber[(unsigned short)number].load(std::memory_order_acquire)) return r->f_name;
  t_symbol *name = fontinfo_getname_altura(number);
  return name && *name->s_name ? name : gensym("Arial");
}

short fontinfo_getnumber(t_symbol *name) {
  if (!name) return 0;
  ensure_init();
  // The number is copied out before the shared lock is released. -1 stands for no entry and sends
  // the name on to the system lookup.
  short number = with_lowered(name->s_name, [](const std::string &key) -> short {
    std::shared_lock<std::shared_mutex> hold(s_lock);
    auto it = s_byname.find(key);
    return it == s_byname.end() ? (short)-1 : it->second->f_number;
  });
  return number != -1 ? number : fontinfo_getnumber_altura(name);
}

t_symbol *fontinfo_getname_altura(short) { return gensym(""); }
short fontinfo_getnumber_altura(t_symbol *) { return 0; }

t_symbol *fontinfo_lowersym(t_symbol *name) {
  if (!name) return gensym("");
  std::string key;
  lower_into(name->s_name, key);
  return gensym(key.c_str());
}

double fontinfo_getsize(short size) { return (double)size * g_qor_importfontscale; }
char fontinfo_prefcheckencoding(void) { return __atomic_load_n(&s_checkencoding, __ATOMIC_RELAXED); }
void fontinfo_setprefcheckencoding(char on) { __atomic_store_n(&s_checkencoding, on ? 1 : 0, __ATOMIC_RELAXED); }
t_qor_int fontinfo_getencoding(short) { return QOR_FONTENCODING_ROMAN; }

t_qor_err fontinfo_convert(void *x, const char *text, long length, t_qor_int encoding, char **result) {
  if (!result) return QOR_ERR_INVALID_PTR;
  *result = nullptr;
  if (!text || length < 0) return QOR_ERR_GENERIC;
  const char *from = iconv_name(encoding);
  iconv_t cd = from ? iconv_open("UTF-8", from) : (iconv_t)-1;
  if (cd == (iconv_t)-1) {
    object_error(x, "error %ld converting text", (long)QOR_ERR_GENERIC);
    return QOR_ERR_GENERIC;
  }
  // A Mac Roman character needs at most three bytes in UTF-8, so four per input byte are enough. A
  // length of 10 allocates 41: 40 for iconv and one kept back for the terminator.
  size_t room = (size_t)length * 4 + 1;
  char *out = (char *)sysmem_newptr((t_qor_size)room);
  if (!out) {
    iconv_close(cd);
    return QOR_ERR_OUT_OF_MEM;
  }
  char *in = const_cast<char *>(text);
  size_t inleft = (size_t)length, outleft = room - 1;
  char *cursor = out;
  size_t done = iconv(cd, &in, &inleft, &cursor, &outleft);
  iconv_close(cd);
  if (done == (size_t)-1) {
    object_error(x, "error %ld converting text", (long)QOR_ERR_GENERIC);
    sysmem_freeptr(out);
    return QOR_ERR_GENERIC;
  }
  *cursor = 0;
  *result = (char *)sysmem_resizeptr(out, (t_qor_size)(cursor - out + 1));
  // If shrinking gives null, the full-size block is handed out instead.
  if (!*result) *result = out;
  return QOR_ERR_NONE;
}

t_qor_err fontinfo_reconvert(void *x, const char *text, long length, t_qor_int encoding, char **result) {
  if (!result) return QOR_ERR_INVALID_PTR;
  *result = nullptr;
  if (!text) return QOR_ERR_GENERIC;
  long bytes = 0;
  // Reading as Mac Roman made one character of each original byte, so mapping back restores those
  // bytes. The count can shrink: byte 8E read as é is C3 A9 in UTF-8 and one byte again here.
  char *roman = charset_utf8tomacroman(text, length, &bytes);
  if (!roman) return QOR_ERR_GENERIC;
  t_qor_err err = fontinfo_convert(x, roman, bytes, encoding, result);
  sysmem_freeptr(roman);
  return err;
}

t_qor_err fontinfo_reconverthandle(void *x, char **handle, t_qor_int encoding) {
  if (!handle || !*handle) return QOR_ERR_INVALID_PTR;
  char *converted = nullptr;
  t_qor_err err = fontinfo_reconvert(x, *handle, (long)strlen(*handle), encoding, &converted);
  if (err) return err;
  size_t n = strlen(converted) + 1;
  err = sysmem_resizehandle(handle, (t_qor_size)n);
  if (!err) memcpy(*handle, converted, n);
  sysmem_freeptr(converted);
  return err;
}

t_fontinfo *fontinfo_new(void) {
  auto *x = (t_fontinfo *)sysmem_newptrclear(sizeof(t_fontinfo));
  if (x) {
    x->f_name = gensym("");
    x->f_number = -1;
  }
  return x;
}

// Only for records from fontinfo_new. Those in the tables are elements of s_records and must not
// be freed here.
void fontinfo_free(t_fontinfo *x) {
  if (x) sysmem_freeptr(x);
}

t_qor_int fontinfo_makefile(void) { return 0; }
t_qor_int fontinfo_makecode(void) { return 0; }
