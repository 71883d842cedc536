// Data sniffers: recognising a file type from the first bytes of a file or a
// block of memory.
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <mutex>

#include "core/objects/atom.h"
#include "core/files/filetype_private.h"
#include "core/objects/symbol.h"

namespace {

// Recognises file types by running sniffers over the first bytes of a file, an open handle or a
// memory block. Each entry point prepares a SniffState and gives it to run, which calls pass once
// for each wanted type, or once without a filter when no types are given. pass asks fill for the
// bytes a sniffer needs; they stay in the state, so the next sniffer reads only what is still
// lacking. A type keeps the first sniffer installed for it, and installation order decides an
// unfiltered pass.
struct Sniffer {
  t_qor_uint type;
  long count;
  t_fileformat_sniffer fn;
  // One value for each byte, with -1 matching any byte. Empty means that fn is called with a null
  // pattern.
  std::vector<short> pattern;
};

std::mutex g_install;  // installing against the once-only built-ins
std::vector<Sniffer> g_sniffers;

void append_sniffer(t_qor_uint type, t_fileformat_sniffer fn, long count, const short *pattern);

// What has been read so far of one file or block.
struct SniffState {
  t_filehandle fh = nullptr;  // open file, or null for memory
  const char *name = nullptr;
  short path = 0;
  bool opened = false;  // fh was opened here
  // Set when the file cannot be opened, so that run does not try again for the remaining types.
  bool failed = false;
  // The length has been asked for; fileformat_sniffdata sets this at the start because its bytes
  // are already in place.
  bool filled = false;
  unsigned char buffer[FILEFORMAT_SNIFF_BYTES];
  long buffered = 0;
  t_qor_size length = 0;
};

// Buffers up to want bytes (and never more than the file has); false when
// the file cannot be read.
bool fill(SniffState &st, long want) {
  if (!st.fh && !st.filled && st.name) {
    // A null handle counts as a failure even when the call reports none.
    if (path_opensysfile(st.name, st.path, &st.fh, QOR_PERM_READ) || !st.fh) {
      st.failed = true;
      return false;
    }
    st.opened = true;
  }
  if (!st.fh) return !st.failed;  // memory: everything is buffered
  if (!st.filled) {
    st.filled = true;
    if (sysfile_geteof(st.fh, &st.length)) st.length = 0;
  }
  // Two limits apply, the buffer and the file: a sniffer asking for 11 bytes of a 6-byte file gets
  // 6.
  want = std::min<long>(want, FILEFORMAT_SNIFF_BYTES);
  want = (long)std::min<t_qor_size>((t_qor_size)want, st.length);
  // Reading goes on where the buffer ends: with 4 bytes held and 16 wanted, 12 are read from
  // offset 4. The position is set each time because a caller's handle may stand anywhere.
  if (want > st.buffered && !sysfile_setpos(st.fh, FM_FROMSTART, st.buffered)) {
    t_qor_size n = (t_qor_size)(want - st.buffered);
    // A read that reports an error still counts when n is above zero.
    if (!sysfile_read(st.fh, &n, st.buffer + st.buffered) || n > 0) st.buffered += (long)n;
  }
  return true;
}

// Tries every sniffer of the filter (0: any); the first match sets type.
bool pass(SniffState &st, t_qor_uint filter, t_qor_uint *type) {
  for (const Sniffer &s : g_sniffers) {
    if (filter && s.type != filter) continue;
    if (st.failed || !fill(st, s.count)) return false;
    long need = std::min<long>(s.count, FILEFORMAT_SNIFF_BYTES);
    // A sniffer is shown no more than it asked for: with 16 bytes buffered, a 4-byte pattern is
    // compared with 4, so the comparison stays inside the pattern.
    long count = std::min(st.buffered, need);
    // A pattern never matches data shorter than itself.
    if (!s.pattern.empty() && count < need) continue;
    if (s.fn(st.fh, st.buffer, 0, count, st.length, s.pattern.empty() ? nullptr : s.pattern.data())) {
      if (type) *type = s.type;
      return true;
    }
  }
  return false;
}

short run(SniffState &st, t_qor_uint *type, const t_qor_uint *types, short count) {
  qor_filetype::registry();
  // After a shutdown registry() returns null without installing anything, so the built-ins are
  // requested here too.
  qor_filetype::install_builtin_sniffers();
  bool found = false;
  if (!types || count <= 0) {
    found = pass(st, 0, type);
  } else {
    // The order of the caller's list outranks installation order: the first listed type with a
    // matching sniffer is the answer.
    for (short i = 0; i < count && !found && !st.failed; i++) found = pass(st, types[i], type);
  }
  // Closes only a file that fill opened; a caller's handle stays open.
  if (st.opened) sysfile_close(st.fh);
  return found ? 1 : 0;
}

const short kCollective[] = {'q', 'v', '@', 'c'};
// Bytes 4 to 7 hold a size that differs from file to file and are skipped. The pattern ends after
// "AIF", so both AIFF and AIFC files match.
const short kAiff[] = {'F', 'O', 'R', 'M', -1, -1, -1, -1, 'A', 'I', 'F'};
const short kNext[] = {'.', 's', 'n', 'd'};
const short kWave[] = {'R', 'I', 'F', 'F', -1, -1, -1, -1, 'W', 'A', 'V', 'E'};
const short kMidi[] = {'M', 'T', 'h', 'd'};
const short kGif[] = {'G', 'I', 'F'};
const short kJpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, -1, -1, 0x4A, 0x46, 0x49, 0x46};
const short kMovie[] = {-1, -1, -1, -1, 'm', 'o', 'o', 'v'};

t_qor_uint code(const char *s) {
  t_qor_uint t;
  fileformat_symtofiletype(gensym(s), &t);
  return t;
}

}  // namespace

// The text sniffer comes first, so an unfiltered pass settles on text for printable bytes before
// it tries a pattern.
void qor_filetype::install_builtin_sniffers() {
  static std::once_flag once;
  std::call_once(once, [] {
    append_sniffer(FILETYPE_TEXT, fileformat_textsniffer, 16, nullptr);
    append_sniffer(FILETYPE_BINPATCHER, fileformat_qorbsniffer, 16, nullptr);
    struct {
      const char *type;
      const short *pattern;
      // Must equal the length of the pattern, because append_sniffer copies that many values.
      long count;
    } const rows[] = {{"qv@c", kCollective, 4}, {"AIFF", kAiff, 11}, {"NxTS", kNext, 4}, {"WAVE", kWave, 12},
                      {"Midi", kMidi, 4},       {"GIFf", kGif, 3},   {"JPEG", kJpeg, 10}, {"MooV", kMovie, 8}};
    for (const auto &r : rows) append_sniffer(code(r.type), fileformat_matchdatasniffer, r.count, r.pattern);
  });
}

namespace {

// The pattern is copied, so the caller's array may go afterwards. A second sniffer for a type is
// dropped silently.
void append_sniffer(t_qor_uint type, t_fileformat_sniffer fn, long count, const short *pattern) {
  if (!fn || count < 0) return;
  std::lock_guard<std::mutex> hold(g_install);
  for (const Sniffer &s : g_sniffers)
    if (s.type == type) return;
  Sniffer s{type, count, fn, {}};
  if (pattern) s.pattern.assign(pattern, pattern + count);
  g_sniffers.push_back(std::move(s));
}

}  // namespace

void fileformat_installsniffer(t_qor_uint type, t_fileformat_sniffer fn, long count, const short *pattern) {
  // The registry and the built-in sniffers come first, so they keep their types.
  if (!qor_filetype::registry()) fileformat_init();
  qor_filetype::install_builtin_sniffers();
  append_sniffer(type, fn, count, pattern);
}

// Builds a pattern from the atoms after the type, one byte each: a number stands for itself, a
// symbol for its first character, "*" for any byte. The arguments NxTS . s 255 * give 46, 115,
// 255, -1. The number -1 is a wildcard too, and so is an atom of another kind.
t_qor_err fileformat_definesniffer(void *, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || !argv || atom_gettype(argv) != A_SYM) return QOR_ERR_GENERIC;
  // A pattern of no bytes would claim every file: ignored.
  if (argc < 2) return QOR_ERR_GENERIC;
  t_qor_uint type;
  fileformat_symtofiletype(atom_getsym(argv), &type);
  std::vector<short> pattern;
  for (long i = 1; i < argc; i++) {
    const t_atom *a = argv + i;
    short v = -1;
    if (atom_gettype(a) == A_INT) {
      v = (short)(atom_getlong(a) & 0xFFFF);
    } else if (atom_gettype(a) == A_SYM) {
      unsigned char c = (unsigned char)atom_getsym(a)->s_name[0];
      v = c == '*' ? -1 : (short)c;
    }
    pattern.push_back(v);
  }
  fileformat_installsniffer(type, fileformat_matchdatasniffer, (long)pattern.size(), pattern.data());
  return QOR_ERR_NONE;
}

// Reads count values of the pattern, so the pattern must be at least that long; pass sees to this
// by skipping data that is too short.
long fileformat_matchdatasniffer(t_filehandle, const unsigned char *data, long, long count, t_qor_size,
                                 const short *pattern) {
  if (!data || !pattern) return 0;
  for (long i = 0; i < count; i++)
    if (pattern[i] != -1 && pattern[i] != data[i]) return 0;
  return 1;
}

// Accepts when no byte objects, so an empty file is text. Bytes from 128 up go through the
// wide-character tests, whose answer depends on the current locale.
long fileformat_textsniffer(t_filehandle, const unsigned char *data, long, long count, t_qor_size, const short *) {
  for (long i = 0; i < count; i++) {
    unsigned char c = data[i];
    bool ok = c < 128 ? (isprint(c) || isspace(c)) : (iswprint((wint_t)c) || iswspace((wint_t)c));
    if (!ok) return 0;
  }
  return 1;
}

long fileformat_qorbsniffer(t_filehandle, const unsigned char *data, long, long count, t_qor_size, const short *) {
  static const unsigned char start[] = {0x02, 0x00, 0x00, 0x00, 0x70};
  // The length is tested first, so fewer than five bytes give no match and are not compared.
  return data && count >= (long)sizeof start && memcmp(data, start, sizeof start) == 0 ? 1 : 0;
}

// The file is opened only once fill needs bytes; if no sniffer has a wanted type, it is not opened
// at all.
short fileformat_sniff(const char *name, short path, t_qor_uint *type, const t_qor_uint *types, short count) {
  if (!name) return 0;
  SniffState st;
  st.name = name;
  st.path = path;
  return run(st, type, types, count);
}

// The handle remains the caller's and stays open, but its position moves when bytes are read.
short fileformat_sniffhandle(t_filehandle fh, t_qor_uint *type, const t_qor_uint *types, short count) {
  if (!fh) return 0;
  SniffState st;
  st.fh = fh;
  return run(st, type, types, count);
}

short fileformat_sniffdata(const void *data, t_qor_size length, t_qor_uint *type, const t_qor_uint *types,
                           short count) {
  SniffState st;
  st.filled = true;
  if (data) {
    // Longer blocks are cut to the buffer size; null data is handled as a block without bytes.
    st.buffered = (long)std::min<t_qor_size>(length, FILEFORMAT_SNIFF_BYTES);
    memcpy(st.buffer, data, (size_t)st.buffered);
  }
  return run(st, type, types, count);
}

// Restricts sniffing to the types registered for the entry's suffix, in registration order: for
// ".help" these are "qorb" and then "TEXT".
short fileformat_sniffambiguous(const char *name, short path, const t_fileformat_entry *entry, t_qor_uint *type) {
  if (!entry) return 0;
  std::vector<t_qor_uint> types;
  for (const t_fileformat_entry *e : qor_filetype::entries())
    if (strcasecmp(e->suffix->s_name, entry->suffix->s_name) == 0) types.push_back(e->type);
  if (types.empty()) return 0;
  // The count travels as a short, so it is capped at the largest short value.
  return fileformat_sniff(name, path, type, types.data(), (short)std::min<size_t>(types.size(), 0x7FFF));
}
