// Writing binary message files: records, the symbol index, the temporary
// file that replaces the file when the write ends well, and the per-thread
// current write of the bf_ functions.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <new>

#include "core/objects/binfile_private.h"
#include "core/runtime/console.h"
#include "core/files/path.h"
#include "core/runtime/sysmem_errors.h"

namespace {

// Serves as both the length of chains and the modulus in name_chain, so a computed chain is always
// a valid index into chains.
constexpr size_t kChains = 1024;
constexpr size_t kMaxTempName = 31;

// A stream opened here stays open until bf_closewrite, or until the next open on the same thread
// drops it through abandon.
thread_local bf_writer t_write;
// The running number of temporary names, over the run of the application.
std::atomic<long> s_tempnumber{0};

// The chain of a name: a, s and h are 16-bit accumulators.
size_t name_chain(const char *name) {
  // After each byte h equals the new s modulo 1024. For "ab" (97, 98) the first byte gives h = 97,
  // a = 97, s = 97, and the second gives h = 98 + 97 + 97 = 292. An empty name stays in chain 0.
  uint16_t a = 0, s = 0, h = 0;
  for (const unsigned char *p = (const unsigned char *)name; *p; p++) {
    h = (uint16_t)((*p + a + s) % kChains);
    a = (uint16_t)(a + *p);
    s = (uint16_t)(s + a);
  }
  return h;
}

// The result of toolfile_putc is dropped here: a failed byte leaves its error in the stream, and
// bf_writer_close picks it up through toolfile_error.
void put(bf_writer &w, t_qor_int byte) { toolfile_putc(w.stream, byte); }

// Writes the low size bytes of v, lowest first, whatever the byte order of the host: 300 (0x012C)
// in two bytes goes out as 2C 01.
void put_le(bf_writer &w, uint32_t v, int size) {
  for (int i = 0; i < size; i++) put(w, (v >> (8 * i)) & 0xFF);
}

void put_name(bf_writer &w, t_symbol *s) {
  for (const unsigned char *p = (const unsigned char *)s->s_name; *p; p++) put(w, *p);
  // No length is written with a name, so the zero byte is what ends it.
  put(w, 0);
}

// Clears the write state; the stream is left to the caller.
void reset(bf_writer &w) {
  // The symbol index and its count are not touched either; bf_writer_start and bf_writer_quit look
  // after those.
  w.binary = 0;
  w.writing = false;
  w.failed = false;
  w.tempname.clear();
  w.finalname.clear();
  w.tempfull.clear();
  w.path = 0;
}

// Tests by opening for reading, so a file that cannot be opened that way counts as absent.
bool exists(const char *name, short path) {
  t_filehandle fh = nullptr;
  if (path_opensysfile(name, path, &fh, QOR_PERM_READ) || !fh) return false;
  sysfile_close(fh);
  return true;
}

// The name followed by the next running number, passing over files that
// exist; the name itself when it holds a path separator or the numbered
// name would be longer than 31 characters.
std::string temp_name(const char *name, short path) {
  if (strpbrk(name, "/:\\")) return name;
  for (int tries = 0; tries < 100; tries++) {
    char numbered[64];
    // With the counter at 4, "song" becomes "song5". A number is used up even when its name turns
    // out to be taken.
    int n = snprintf(numbered, sizeof numbered, "%s%ld", name, ++s_tempnumber);
    // snprintf answers the length the whole name would need, so this test also catches a name that
    // was cut off at the end of the buffer.
    if (n <= 0 || (size_t)n > kMaxTempName) break;
    if (!exists(numbered, path)) return numbered;
  }
  return name;
}

// Drops a write that is still open: the stream is freed, nothing replaced.
void abandon(bf_writer &w) {
  // The error handed to bf_writer_quit is what keeps it from renaming, so the file under the final
  // name is left as it was.
  if (!w.stream) return;
  toolfile_free(w.stream);
  w.stream = nullptr;
  bf_writer_quit(w, QOR_ERR_GENERIC);
}

// The folder part of a full path, with its final separator.
std::string folder_of(const std::string &full) { return full.substr(0, full.rfind('/') + 1); }

}  // namespace

t_qor_err bf_writer_start(bf_writer &w) {
  w.count = 0;
  w.lastnew = false;
  w.failed = false;
  w.entries.clear();
  try {
    // -1 marks an empty chain, because 0 is a valid entry index.
    w.chains.assign(kChains, -1);
  } catch (const std::bad_alloc &) {
    // Empty chains are how bf_writer_index recognises an index that was not started.
    w.chains.clear();
    w.failed = true;
    return QOR_ERR_GENERIC;
  }
  return QOR_ERR_NONE;
}

// Numbers symbols from 0 in order of first use. Asked twice for the same first symbol, it answers
// 0 both times, with lastnew true only the first time. Symbols are compared by pointer; the name
// serves only to choose the chain.
t_qor_int bf_writer_index(bf_writer &w, t_symbol *s) {
  w.lastnew = false;
  if (w.chains.empty() || !s) {
    w.failed = true;
    return 0;
  }
  size_t chain = name_chain(s->s_name);
  for (int32_t e = w.chains[chain]; e >= 0; e = w.entries[(size_t)e].next)
    if (w.entries[(size_t)e].sym == s) return w.entries[(size_t)e].number;
  try {
    // The entry is stored before the chain head moves, so running out of memory leaves the chains
    // as they were. Its next field takes the old head, which puts the new entry first.
    w.entries.push_back({s, w.chains[chain], w.count});
  } catch (const std::bad_alloc &) {
    w.failed = true;
    return 0;
  }
  w.chains[chain] = (int32_t)(w.entries.size() - 1);
  w.lastnew = true;
  return w.count++;
}

// The first byte holds the kind in its high four bits and, in its low four, either the value
// itself or the count of bytes that follow. So 10 takes one byte, 200 becomes a count of 1 and C8,
// -1 a count of 2 and FF FF, and 70000 a count of 4 and 70 11 01 00.
void bf_writer_putlong(bf_writer &w, short bigkind, short smallkind, t_qor_int value) {
  if (!w.stream) return;
  // The unsigned comparison also keeps out negative values, which turn into very large ones.
  if ((t_qor_uint)value <= 15) {
    put(w, smallkind * 16 + value);
  } else if (value >= 0 && value <= 255) {
    put(w, bigkind * 16 + 1);
    put(w, value);
  } else if (value >= -32768 && value <= 32767) {
    put(w, bigkind * 16 + 2);
    put_le(w, (uint32_t)value, 2);
  } else {
    put(w, bigkind * 16 + 4);
    put_le(w, (uint32_t)value, 4);
  }
}

void bf_writer_putatom(bf_writer &w, const t_atom *a) {
  if (!w.stream || !w.binary) {
    bug("no text yet");
    return;
  }
  if (!a) return;
  switch (a->a_type) {
    case A_INT:
      bf_writer_putlong(w, BINFILE_KIND_LONG, BINFILE_KIND_SMALLLONG, a->a_w.w_long);
      return;
    case A_FLOAT: {
      uint32_t bits;
      // The bit pattern is copied rather than converted, so the value written is exact.
      memcpy(&bits, &a->a_w.w_float, sizeof bits);
      put(w, BINFILE_KIND_FLOAT * 16 + 4);
      put_le(w, bits, 4);
      return;
    }
    case A_SYM:
    case A_DOLLSYM: {
      t_symbol *s = a->a_w.w_sym;
      if (!s) break;
      bool dollar = a->a_type == A_DOLLSYM;
      t_qor_int number = bf_writer_index(w, s);
      // Nothing is written for a symbol without a number, since the 0 returned on failure could
      // belong to another symbol. The flag stays set, so later symbols are dropped too and
      // bf_writer_close reports the failure.
      if (w.failed) return;
      bool fresh = w.lastnew;
      bf_writer_putlong(w, dollar ? BINFILE_KIND_DSYM : BINFILE_KIND_SYM,
                        dollar ? BINFILE_KIND_SMALLDSYM : BINFILE_KIND_SMALLSYM, number);
      // The name follows only the first use of a symbol; later uses write the number alone.
      if (fresh) put_name(w, s);
      return;
    }
    case A_SEMI:
      put(w, BINFILE_KIND_SEMI * 16);
      return;
    case A_COMMA:
      put(w, BINFILE_KIND_COMMA * 16);
      return;
    case A_DOLLAR:
      // The mask keeps the number from spilling into the kind bits.
      put(w, BINFILE_KIND_DOLLAR * 16 + (a->a_w.w_long & 0xF));
      return;
    default:
      break;
  }
  bug("bf_putatom");
}

short bf_writer_openfile(bf_writer &w, const char *name, short path, short binary) {
  abandon(w);
  if (!name || !*name) return -1;
  std::string temp = temp_name(name, path);
  t_toolfile *s = toolfile_new(temp.c_str(), path, binary ? BINFILE_TYPE : TEXTFILE_TYPE);
  if (!s) return path_getlasterror() ? path_getlasterror() : -1;
  w.tempname = temp;
  w.finalname = name;
  w.path = path;
  // When temp_name gave back the name itself, the file is written in place and bf_writer_quit has
  // nothing to rename.
  if (temp != w.finalname) {
    char full[QOR_PATH_CHARS];
    if (path_topotentialname(path, temp.c_str(), full, 0) || path_nameconform(full, full, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_PATH)) {
      // The stream is freed first, so that the file is closed before it is deleted.
      toolfile_free(s);
      path_deletefile(temp.c_str(), path);
      reset(w);
      return -1;
    }
    w.tempfull = full;
  }
  w.stream = s;
  w.writing = true;
  w.binary = binary;
  if (binary) put_le(w, BINFILE_VERSION, 4);
  else bug("bf_opentowrite");
  // A failure here is not lost: it sets failed, which bf_writer_close turns into an error.
  bf_writer_start(w);
  return 0;
}

short bf_writer_openhandle(bf_writer &w, t_handle h) {
  abandon(w);
  t_toolfile *s = toolfile_tohandle(h);
  if (!s) return -1;
  // This leaves writing false, so that bf_writer_quit does not try to rename anything for a
  // handle.
  reset(w);
  w.stream = s;
  w.binary = 1;
  put_le(w, BINFILE_VERSION, 4);
  bf_writer_start(w);
  return 0;
}

t_qor_err bf_writer_close(bf_writer &w) {
  t_qor_err err = 0;
  if (w.stream) {
    // Flushed here because toolfile_free also flushes but gives no result back.
    err = toolfile_flush(w.stream);
    // An earlier byte may have failed even though the last flush went well.
    if (!err) err = toolfile_error(w.stream);
    toolfile_free(w.stream);
    w.stream = nullptr;
  }
  if (!err && w.failed) err = SYSMEM_ERR_FULL;
  return bf_writer_quit(w, err);
}

t_qor_err bf_writer_quit(bf_writer &w, t_qor_err error) {
  // Swapping with an empty vector gives the memory back, which clear would not.
  std::vector<int32_t>().swap(w.chains);
  std::vector<bf_index_entry>().swap(w.entries);
  w.count = 0;
  t_qor_err result = error;
  if (!error && w.writing && w.tempname != w.finalname) {
    // With tempfull "/a/b/song5" and finalname "song" this gives "/a/b/song", so the rename stays
    // within one folder.
    std::string finalfull = folder_of(w.tempfull) + w.finalname;
    result = rename(w.tempfull.c_str(), finalfull.c_str()) == 0 ? 0 : fm_error(errno);
    // The parameter hides the function of the same name, hence the leading colons.
    if (result) ::error("%s: error %d renaming file", w.finalname.c_str(), (int)result);
    path_setlasterror((short)result);
  }
  reset(w);
  return result;
}

// ---- The current write ---------------------------------------------------

short bf_opentowrite(const char *name, short path, short binary) {
  short err = bf_writer_openfile(t_write, name, path, binary);
  if (err) {
    error("%s: error %d creating file", name ? name : "", (int)err);
    return 1;
  }
  return 0;
}

short bf_writetohandle(t_handle h) { return bf_writer_openhandle(t_write, h) ? 1 : 0; }

void bf_putatom(const t_atom *a) { bf_writer_putatom(t_write, a); }

void bf_putlong(short bigkind, short smallkind, t_qor_int value) {
  bf_writer_putlong(t_write, bigkind, smallkind, value);
}

t_qor_err bf_closewrite(void) { return bf_writer_close(t_write); }

t_qor_err bs_start(void) { return bf_writer_start(t_write); }

t_qor_int bs_index(t_symbol *s) { return bf_writer_index(t_write, s); }

t_qor_err bs_quit(t_qor_err error) { return bf_writer_quit(t_write, error); }
