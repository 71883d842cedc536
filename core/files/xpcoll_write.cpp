// Writing collectives: header, entry data, directory. Every write is checked;
// the first error is kept and answered by xpcoll_endwrite.
#include <string.h>

#include <string>
#include <vector>

#include "core/files/path.h"
#include "core/files/path_legacy.h"
#include "core/files/xpcoll.h"
#include "core/files/xpcoll_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"

namespace {

// Builds a collective file front to back: a provisional header, then the bytes of the entries one
// after another, then the directory. The order of calls is a begin function, any number of adds,
// then xpcoll_endwrite. The adds write data at once but keep the entries in memory; the end call
// writes them out as the directory and rewrites the header to point to it. The low-level helpers
// report to failed(), which stores the error in c_writeerr, so the chunk writers return nothing
// and need no checks between them.
constexpr t_qor_size kCopyPiece = 64 * 1024;

// Big-endian, the counterpart of get32 in the reader: 300 is stored as 00 00 01 2C.
void put32(unsigned char *p, t_qor_uint v) {
  p[0] = (unsigned char)(v >> 24);
  p[1] = (unsigned char)(v >> 16);
  p[2] = (unsigned char)(v >> 8);
  p[3] = (unsigned char)v;
}

// Keeps the first error of the collective.
bool failed(t_xpcoll *x, t_qor_err err) {
  // The kept value is negative even if the error was positive, and later errors do not replace it.
  // The function returns true for an error, hence the negations in the helpers below.
  if (err && !x->c_writeerr) x->c_writeerr = (short)(err < 0 ? err : -1);
  return err != 0;
}

bool write_bytes(t_xpcoll *x, const void *bytes, t_qor_size n) {
  t_qor_size count = n;
  t_qor_err err = sysfile_write(x->c_file, &count, bytes);
  // A short write without an error code is treated as a full disk, as the file would otherwise
  // have a gap nobody noticed.
  if (!err && count != n) err = FM_ERR_DISKFULL;
  return !failed(x, err);
}

bool seek(t_xpcoll *x, t_qor_size pos) { return !failed(x, sysfile_setpos(x->c_file, FM_FROMSTART, (t_qor_intptr)pos)); }

bool position(t_xpcoll *x, t_qor_size *pos) { return !failed(x, sysfile_getpos(x->c_file, pos)); }

}  // namespace

// ---- Chunks ------------------------------------------------------------------------

static void xpcoll_writechunkheader(t_xpcoll *x, const char *type, t_qor_uint size) {
  unsigned char h[8];
  memcpy(h, type, 4);
  put32(h + 4, size);
  write_bytes(x, h, 8);
}

static void xpcoll_writechunk32bit(t_xpcoll *x, const char *tag, t_qor_uint value) {
  unsigned char v[4];
  // Twelve is the 8-byte chunk header plus the 4-byte value.
  xpcoll_writechunkheader(x, tag, 12);
  put32(v, value);
  write_bytes(x, v, 4);
}

static void xpcoll_writechunkstring(t_xpcoll *x, const char *tag, const char *text) {
  size_t n = strlen(text) + 1;
  // Pads the text with its zero to a multiple of four; the outer remainder turns a pad of 4 into
  // 0. "abc" takes 4 bytes and no padding, chunk size 12; "kick" takes 5 and 3 more, chunk size
  // 16.
  size_t pad = (4 - n % 4) % 4;
  xpcoll_writechunkheader(x, tag, (t_qor_uint)(8 + n + pad));
  static const char zeros[4] = {0, 0, 0, 0};
  write_bytes(x, text, n);
  write_bytes(x, zeros, pad);
}

static void xpcoll_writeheader(t_xpcoll *x, t_qor_int diroffset) {
  unsigned char off[8];
  int32_t o = (int32_t)diroffset;
  // The offset is stored as 64 bits, the sign in the high word and the value in the low one: 1000
  // becomes 00000000 000003E8. The reader takes the low word, at byte 12 of the file.
  put32(off, o < 0 ? 0xFFFFFFFFu : 0);
  put32(off + 4, (t_qor_uint)(uint32_t)o);
  xpcoll_writechunkheader(x, "qv@c", 16);
  write_bytes(x, off, 8);
}

static void xpcoll_writedirentry(t_xpcoll *x, t_xpcentry *e) {
  xpcoll_writechunk32bit(x, "type", e->e_type);
  if (e->e_name) xpcoll_writechunkstring(x, "fnam", e->e_name->s_name);
  xpcoll_writechunk32bit(x, "sz32", e->e_size);
  xpcoll_writechunk32bit(x, "of32", e->e_offset);
  xpcoll_writechunk32bit(x, "vers", (t_qor_uint)e->e_version);
  if (e->e_type == XPCOLL_TYPE_RESOURCE) {
    xpcoll_writechunk32bit(x, "rsrc", e->e_restype);
    // Going through uint16_t stores -1 as 0x0000FFFF, without sign bits in the upper half.
    xpcoll_writechunk32bit(x, "rsid", (t_qor_uint)(uint16_t)e->e_resid);
    if (e->e_resname) xpcoll_writechunkstring(x, "rnam", e->e_resname->s_name);
  }
  if (e->e_author) xpcoll_writechunkstring(x, "auth", e->e_author->s_name);
  if (e->e_creator) xpcoll_writechunk32bit(x, "crea", e->e_creator);
  if (e->e_creatorversion) xpcoll_writechunk32bit(x, "cvrs", (t_qor_uint)e->e_creatorversion);
  if (e->e_compression) xpcoll_writechunk32bit(x, "comp", (t_qor_uint)e->e_compression);
  if (e->e_description && e->e_description != gensym("")) xpcoll_writechunkstring(x, "dcpt", e->e_description->s_name);
  xpcoll_writechunk32bit(x, "flag", (t_qor_uint)e->e_flags);
  xpcoll_writechunk32bit(x, "mdat", e->e_moddate);
}

// Writes a chunk header of size 0 at the position, lets fill write its data,
// then writes the header again with the measured size.
template <typename Fill>
static void measured_chunk(t_xpcoll *x, const char *type, Fill fill) {
  t_qor_size start = 0, end = 0;
  if (!position(x, &start)) return;
  // Reserves the 8 bytes. With start at 1000 and 40 bytes of data, end is 1048 and the header is
  // rewritten with size 48, which counts the header itself.
  xpcoll_writechunkheader(x, type, 0);
  fill();
  if (!position(x, &end) || !seek(x, start)) return;
  xpcoll_writechunkheader(x, type, (t_qor_uint)(end - start));
  // Goes back behind the data so that the next chunk follows it. The dire chunks inside dlst
  // depend on this, as does the outer chunk's own measurement.
  seek(x, end);
}

static void xpcoll_writedirectory(t_xpcoll *x) {
  t_qor_size end = 0;
  if (!position(x, &end)) return;
  if (end > 0x7FFFFFFFu) {
    failed(x, FM_ERR_PARAM);  // past the format's 32-bit offsets
    return;
  }
  if (!seek(x, 0)) return;
  // Overwrites the 16 bytes reserved when writing began. The length is the same, so the first
  // entry's data behind them is untouched.
  xpcoll_writeheader(x, (t_qor_int)end);
  if (!seek(x, end)) return;
  measured_chunk(x, "dlst", [&] {
    for (long i = 0; i < x->c_count; i++) measured_chunk(x, "dire", [&] { xpcoll_writedirentry(x, x->c_entries[i]); });
  });
}

// ---- Writing operations ----------------------------------------------------------------

short xpcoll_beginwrite(const char *name, short path, t_xpcoll **out) {
  if (!out) return -1;
  *out = nullptr;
  t_filehandle fh = nullptr;
  short err = name ? path_createsysfile(name, path, XPCOLL_TYPE_COLLECTIVE, &fh) : -1;
  if (err || !fh) {
    error("%s: can't create file error %d", name ? name : "", (int)(err ? err : -1));
    return -1;
  }
  // On failure no collective has kept the file, so it is closed here and the file just created is
  // deleted.
  if (xpcoll_beginwritetofilehandle(name, path, fh, out)) {
    sysfile_close(fh);
    path_deletefile(name, path);
    return -1;
  }
  // The remembered name lets xpcoll_endwrite delete a broken file. It is set here alone, so a
  // collective begun on a caller's file handle leaves that file in place.
  snprintf((*out)->c_bynamefile, sizeof(*out)->c_bynamefile, "%s", name);
  (*out)->c_bynamepath = path;
  return 0;
}

short xpcoll_beginwritetofilehandle(const char *name, short path, t_filehandle fh, t_xpcoll **out) {
  if (!out) return -1;
  *out = nullptr;
  // Whatever the file held is discarded, since offsets are counted from its first byte.
  if (!fh || sysfile_seteof(fh, 0) || sysfile_setpos(fh, FM_FROMSTART, 0)) return -1;
  t_xpcoll *x = qor_xpcoll::coll_new(gensym(name ? name : ""), 0, path);
  if (!x) return -1;
  x->c_file = fh;
  // Offset 0 is provisional and holds the place of the final header; entry data starts at byte 16.
  xpcoll_writeheader(x, 0);
  if (x->c_writeerr) {
    x->c_file = nullptr;  // the caller's file
    freeobject(&x->c_ob);
    return -1;
  }
  *out = x;
  return 0;
}

static t_xpcentry *record_entry(t_xpcoll *x, const char *name, t_qor_uint type, t_qor_uint offset,
                                t_qor_uint size, t_qor_uint restype, short resid, t_qor_int flags,
                                t_qor_uint date) {
  // Called once the bytes are written, so a failed copy may leave stray bytes in the file but no
  // entry pointing to them.
  t_xpcentry *e = qor_xpcoll::entry_new(x);
  if (!e) return nullptr;
  if (name) qor_xpcoll::entry_setname(e, name);
  e->e_offset = offset;
  e->e_size = size;
  e->e_type = type;
  e->e_restype = restype;
  e->e_resid = resid;
  // A resource type also sets the resource flag, which makes the lookups by name pass over the
  // entry.
  e->e_flags = flags | (restype ? XPCENTRY_RESOURCE : 0);
  e->e_moddate = date;
  return e;
}

// The end of the data written so far, where the next entry goes.
static bool data_end(t_xpcoll *x, t_qor_size *end) {
  if (!x || !x->c_file) return false;
  if (failed(x, sysfile_setpos(x->c_file, FM_FROMEOF, 0))) return false;
  if (!position(x, end)) return false;
  // failed() answers true for an error, so this returns false and leaves the error recorded.
  if (*end > 0x7FFFFFFFu) return !failed(x, FM_ERR_PARAM);
  return true;
}

t_xpcentry *xpcoll_addhandle(t_xpcoll *x, char **data, const char *name, t_qor_uint type, t_qor_uint restype,
                             short resid, t_qor_int flags, t_qor_uint moddate) {
  t_qor_size start = 0;
  if (!data || !data_end(x, &start)) return nullptr;
  t_qor_size n = sysmem_handlesize(data);
  // data_end has made sure that start is at most 0x7FFFFFFF, so the subtraction cannot wrap. With
  // start at 0x7FFFFF00 there is room for 255 bytes.
  if (n > 0x7FFFFFFFu - start) {
    failed(x, FM_ERR_PARAM);
    return nullptr;
  }
  if (n && !write_bytes(x, *data, n)) return nullptr;
  return record_entry(x, name, type, (t_qor_uint)start, (t_qor_uint)n, restype, resid, flags, moddate);
}

t_xpcentry *xpcoll_addfilehandle(t_xpcoll *x, const char *name, t_filehandle fh, t_qor_uint type,
                                 t_qor_uint moddate, t_qor_int flags) {
  t_qor_size start = 0;
  // The source is rewound, so the whole file is copied wherever its position was, and it stays
  // open for the caller to close.
  if (!fh || !data_end(x, &start) || sysfile_setpos(fh, FM_FROMSTART, 0)) return nullptr;
  std::vector<char> piece(kCopyPiece);
  t_qor_size total = 0;
  for (;;) {
    // Set anew on each pass because the read replaces it with the count it got. A file of 150000
    // bytes comes in pieces of 65536, 65536 and 18928.
    t_qor_size n = kCopyPiece;
    t_qor_err err = sysfile_read(fh, &n, piece.data());
    // End of file is not a failure: the last piece can arrive together with that code, so it is
    // written first and the loop ends after it.
    if (err && err != FM_ERR_EOF) {
      failed(x, err);
      return nullptr;
    }
    if (n == 0) break;
    if (total + n > 0x7FFFFFFFu - start) {
      failed(x, FM_ERR_PARAM);
      return nullptr;
    }
    if (!write_bytes(x, piece.data(), n)) return nullptr;
    total += n;
    if (err == FM_ERR_EOF) break;
  }
  return record_entry(x, name, type, (t_qor_uint)start, (t_qor_uint)total, 0, 0, flags, moddate);
}

// Adds a file of a bundle, as the file layer found it, as an entry.
static void add_bundle_file(t_xpcoll *x, const char *file, short folder, const std::string &entry, t_qor_uint date,
                            t_qor_int flags) {
  t_filehandle fh = nullptr;
  // A part that cannot be opened is left out without an error. A failure while copying one is kept
  // in c_writeerr and returned at the end of add_bundle.
  if (path_opensysfile(file, folder, &fh, QOR_PERM_READ) || !fh) return;
  xpcoll_addfilehandle(x, entry.c_str(), fh, 0, date, flags);
  sysfile_close(fh);
}

// An external bundle: a placeholder entry, then its executable, information
// dictionary, resource file and named resource files, and the other
// platform's build of it when one is on the search path.
static short add_bundle(t_xpcoll *x, const char *filename, short path, t_qor_uint date, t_qor_int flags) {
  t_pathref ref;
  if (path_tofsref(path, filename, &ref)) return -1;
  const std::string base = qor_xpcoll::bundle_base(filename);
  // Four zero bytes serve as the data of the entry that carries the bundle's own name; they are
  // copied into the file, so the handle can be freed at once.
  char **zero = sysmem_newhandleclear(4);
  t_xpcentry *placeholder =
      zero ? xpcoll_addhandle(x, zero, filename, XPCOLL_TYPE_EXTERNAL, 0, 0, flags, date) : nullptr;
  if (zero) sysmem_freehandle(zero);
  if (!placeholder) return x->c_writeerr ? x->c_writeerr : -1;
  char file[QOR_FILENAME_CHARS];
  short folder = 0;
  if (!path_getbundleexecutable(filename, path, file, &folder))
    add_bundle_file(x, file, folder, base + "/executable", date, flags);
  if (!path_getbundleplist(filename, path, file, &folder)) add_bundle_file(x, file, folder, base + "/plist", date, flags);
  std::string rsrc;
  if (!path_getbundleresfile(filename, path, file, &folder)) {
    // Remembered so that the loop below does not add the main resource file a second time if it is
    // also among the named ones.
    rsrc = file;
    add_bundle_file(x, file, folder, base + "/resource", date, flags);
  }
  t_symbol **names = nullptr;
  long count = 0;
  if (!path_getbundlenamedresfiles(filename, path, &names, &count, &folder)) {
    for (long i = 0; i < count; i++)
      if (names[i]->s_name != rsrc)
        add_bundle_file(x, names[i]->s_name, folder, base + "/resfile/" + names[i]->s_name, date, flags);
    sysmem_freeptr(names);
  }
  char other[QOR_PATH_CHARS];
  snprintf(other, sizeof other, "%s.qve", base.c_str());
  short found = 0;
  t_qor_uint type = 0, otherdate = 0;
  if (!locatefile_extended(other, &found, &type, nullptr, 0)) {
    t_filehandle fh = nullptr;
    path_getfilemoddate(other, found, &otherdate);
    if (!path_opensysfile(other, found, &fh, QOR_PERM_READ) && fh) {
      xpcoll_addfilehandle(x, other, fh, XPCOLL_TYPE_OTHERDLL, otherdate, flags);
      sysfile_close(fh);
    }
  }
  // Parts that were not found do not count as errors; the result is the first write error of the
  // collective, even one from an earlier add.
  return x->c_writeerr;
}

short xpcoll_addfile(t_xpcoll *x, const char *filename, const char *entryname, short path, t_qor_uint type,
                     t_qor_uint moddate, t_qor_int flags) {
  if (!x || !filename) return -1;
  if (type == XPCOLL_TYPE_RESOURCE) {
    error("can't open %s", filename);  // no resource files on this system
    return -1;
  }
  if (type == XPCOLL_TYPE_EXTERNAL) return add_bundle(x, filename, path, moddate, flags);
  t_filehandle fh = nullptr;
  short err = path_opensysfile(filename, path, &fh, QOR_PERM_READ);
  if (err || !fh) return err ? err : -1;
  t_xpcentry *e = xpcoll_addfilehandle(x, entryname ? entryname : filename, fh, type, moddate, flags);
  sysfile_close(fh);
  // Falls back to -1 because the copy can fail without a recorded error, for example when the
  // source cannot be rewound or no entry can be allocated.
  return e ? 0 : (x->c_writeerr ? x->c_writeerr : -1);
}

short xpcoll_endwrite(t_xpcoll *x) {
  if (!x || !x->c_file) return -1;
  // After an error the directory is left out and the header keeps offset 0, so the file cannot be
  // loaded as a collective.
  if (!x->c_writeerr) xpcoll_writedirectory(x);
  t_qor_err closed = sysfile_close(x->c_file);
  // Cleared so that xpcoll_free does not close the file again; the object itself stays alive for
  // the caller to free.
  x->c_file = nullptr;
  // Closing can fail too, and counts if nothing failed before. The result is read after this for
  // that reason.
  failed(x, closed);
  short err = x->c_writeerr;
  if (err && x->c_bynamefile[0]) path_deletefile(x->c_bynamefile, x->c_bynamepath);
  return err;
}
