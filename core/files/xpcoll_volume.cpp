// Collectives as volumes: the objects, the list of open collectives, opening,
// finding entries, entries as files and reference counts.
#include <ctype.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/files/xpcoll.h"
#include "core/files/xpcoll_private.h"
#include "core/objects/legacy_install.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/clock.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"

// Keeps the list of live collectives, s_open, and answers questions about them by volume number or
// entry name. coll_new puts a collective in the list and xpcoll_free takes it out; in between, the
// opening functions give it a file and fill its entries and name index. Lookups lower-case the
// name and search that index, and xpcoll_openentry turns an entry into a file of its own that
// holds a reference on the collective. Dropping references leads to a queued free, or to a timed
// one for collectives made from memory.
short xpcoll_readdirectorybytes(t_xpcoll *x, const unsigned char *dlst, size_t size, t_qor_size filelength);

namespace {

t_messlist *s_coll_class = nullptr;
t_messlist *s_entry_class = nullptr;
// Kept in order of creation, so when two collectives have an entry of the same name, a search by
// name finds the one opened earlier.
std::vector<t_xpcoll *> s_open;
long s_next_volume = XPCOLL_FIRST_VOLUME;
constexpr t_qor_int kLateFreeMs = 60000;

void coll_fopen(t_xpcoll *x) { xpcoll_reference(&x->c_ob); }
void coll_fclose(t_xpcoll *x) { xpcoll_dereference(&x->c_ob); }
// Message methods return a pointer-sized value, so this wrapper and those below widen the integer
// results through t_qor_intptr.
void *coll_initmerge(t_xpcoll *x, t_qor_int options) { return (void *)(t_qor_intptr)xpcoll_initmerge(x, options); }
void *coll_numconflicts(t_xpcoll *x) { return (void *)(t_qor_intptr)xpcoll_numconflicts(x); }
void *coll_numunresolved(t_xpcoll *x) { return (void *)(t_qor_intptr)xpcoll_numunresolvedconflicts(x); }
void *coll_nummergeaction(t_xpcoll *x, t_qor_int a) { return (void *)(t_qor_intptr)xpcoll_nummergeaction(x, a); }
void *coll_numusedisk(t_xpcoll *x) { return (void *)(t_qor_intptr)xpcoll_nummergeaction(x, XPCENTRY_MERGE_USEDISK); }
void *coll_numusecoll(t_xpcoll *x) {
  return (void *)(t_qor_intptr)xpcoll_nummergeaction(x, XPCENTRY_MERGE_USECOLLECTIVE);
}
void *coll_haslowpriority(t_xpcoll *x) { return (void *)(t_qor_intptr)xpcoll_haslowpriority(x); }
void *coll_merge(t_xpcoll *x, t_object *asker, t_qor_int parent, t_symbol *folder, t_qor_int options) {
  return (void *)(t_qor_intptr)xpcoll_merge(x, asker, (short)parent, folder, options);
}

template <typename F>
method M(F f) {
  return QOR_METHOD(f);
}

void coll_setup() {
  c_new(gensym("xpcoll"), M(xpcoll_free), sizeof(t_xpcoll), 1, 1);
  addmess(M(coll_fopen), "fopen", 0);
  addmess(M(coll_fclose), "fclose", 0);
  addmess(M(coll_initmerge), "initmerge", A_CANT, 0);
  addmess(M(coll_numunresolved), "numunresolvedconflicts", A_CANT, 0);
  addmess(M(coll_numconflicts), "numconflicts", A_CANT, 0);
  addmess(M(coll_nummergeaction), "nummergeaction", A_CANT, 0);
  addmess(M(coll_numusedisk), "nummergeactionusedisk", A_CANT, 0);
  addmess(M(coll_numusecoll), "nummergeactionusecollective", A_CANT, 0);
  addmess(M(coll_merge), "merge", A_CANT, 0);
  addmess(M(coll_haslowpriority), "haslowpriority", A_CANT, 0);
}

// Nothing to release here: the entry array and the name index that point to the entry belong to
// the collective.
void entry_free(t_xpcentry *) {}
void entry_setup() { c_new(gensym("xpcentry"), M(entry_free), sizeof(t_xpcentry), 1, 1); }

// Frees a file collective that nothing holds any more (queued by dereference).
void free_if_unheld(t_xpcoll *x, t_symbol *, t_qor_int, t_atom *) {
  // Cleared before the test, so that a later dereference can queue another free if this one finds
  // the collective in use again. The count is tested anew because a reference may have been taken
  // since the call was queued.
  x->c_freepending = 0;
  if (x->c_refcount <= 0) freeobject(&x->c_ob);
}

// The longest name accepted has QOR_FILENAME_CHARS - 1 characters, which is what lookup_symbol can
// hold, so a name that passes is not cut there. An empty name passes.
bool name_ok(const char *name) { return name && strnlen(name, QOR_FILENAME_CHARS) < QOR_FILENAME_CHARS; }

// When this returns null, the file still belongs to the caller. After success it hangs on the
// collective, and xpcoll_free closes it unless c_file is cleared first.
t_xpcoll *open_over(t_filehandle fh, t_symbol *name, short path) {
  short volume = qor_xpcoll::next_volume();
  if (!volume) return nullptr;
  t_xpcoll *x = qor_xpcoll::coll_new(name, volume, path);
  if (!x) return nullptr;
  x->c_file = fh;
  return x;
}

// The entry's bytes for a memory collective: its data handle.
char **memory_of(t_xpcoll *x) { return x && x->c_file ? x->c_file->f_mem : nullptr; }

}  // namespace

// ---- The objects ---------------------------------------------------------------------------

namespace qor_xpcoll {

t_xpcoll *coll_new(t_symbol *name, short volume, short path) {
  t_xpcoll *x = (t_xpcoll *)obj_new(&s_coll_class, M(coll_setup));
  if (!x) return nullptr;
  x->c_name = name ? name : gensym("");
  x->c_volume = volume;
  x->c_path = path;
  x->c_recount = 1;
  x->c_index = new xpcoll_index;
  // From here on searches can find the collective and is_collective recognises it, which the
  // reference counting depends on.
  s_open.push_back(x);
  return x;
}

t_xpcentry *entry_new(t_xpcoll *x) {
  if (!x) return nullptr;
  if (x->c_count == x->c_capacity) {
    // The capacity goes 16, 32, 64 and so on. Growing comes before the entry is created, so a
    // failure here leaves no entry without a place, and the old array stays in use.
    long cap = x->c_capacity ? x->c_capacity * 2 : 16;
    void *grown = sysmem_resizeptr(x->c_entries, (t_qor_size)(cap * (long)sizeof(t_xpcentry *)));
    if (!grown) return nullptr;
    x->c_entries = (t_xpcentry **)grown;
    x->c_capacity = cap;
  }
  t_xpcentry *e = (t_xpcentry *)obj_new(&s_entry_class, M(entry_setup));
  if (!e) return nullptr;
  e->e_coll = x;
  e->e_description = gensym("");
  x->c_entries[x->c_count++] = e;
  return e;
}

t_symbol *lookup_symbol(const char *name) {
  // Maps "Kick.WAV" to the symbol "kick.wav", which makes lookups ignore case. Longer names are
  // cut to the buffer, and the cast keeps bytes above 127 from reaching tolower as negative
  // numbers.
  char low[QOR_FILENAME_CHARS];
  size_t i = 0;
  for (; name[i] && i + 1 < sizeof low; i++) low[i] = (char)tolower((unsigned char)name[i]);
  low[i] = 0;
  return gensym(low);
}

void entry_setname(t_xpcentry *e, const char *name) {
  e->e_name = gensym(name);
  e->e_lookup = lookup_symbol(name);
  // Needs e_coll, which entry_new sets. Appending keeps entries with equal names in the order they
  // were added, and lookups rely on that to return the first one.
  e->e_coll->c_index->byname[e->e_lookup].push_back(e);
}

short next_volume(void) {
  if (s_next_volume > 0x7FFE) {  // path ids are signed 16-bit; 0x7FFF marks memory collectives
    error("xpcoll: no volume numbers left for another collective");
    return 0;
  }
  // With the counter at 0x7FFE this hands out the last number, and the next call gives 0. Zero is
  // also the volume of a collective being written, so it cannot name an open one.
  return (short)s_next_volume++;
}

bool is_collective(const void *x) {
  // Compares pointers without reading through them, so it can be asked about an object of another
  // class or one already freed.
  return x && std::find(s_open.begin(), s_open.end(), (t_xpcoll *)x) != s_open.end();
}

// This is the live list, not a copy: opening or freeing a collective while looping over it
// invalidates the loop's iterators.
const std::vector<t_xpcoll *> &open_list(void) { return s_open; }

std::string type_text(t_qor_uint type) {
  if (!type) return "<zero>";
  // Highest byte first: 0x64697265 gives "dire". A zero byte inside the type ends the text early.
  char t[5] = {(char)(type >> 24), (char)(type >> 16), (char)(type >> 8), (char)type, 0};
  return t;
}

}  // namespace qor_xpcoll

void xpcoll_setnextvolume(long volume) { s_next_volume = volume; }

void xpcoll_free(t_xpcoll *x) {
  if (!x) return;
  // Leaves the list before anything is torn down, so no search can reach a collective whose
  // entries or index are already gone.
  s_open.erase(std::remove(s_open.begin(), s_open.end(), x), s_open.end());
  for (long i = 0; i < x->c_count; i++) freeobject(&x->c_entries[i]->e_ob);
  sysmem_freeptr(x->c_entries);
  x->c_entries = nullptr;
  x->c_count = 0;
  delete x->c_index;
  x->c_index = nullptr;
  if (x->c_latefree) clock_free((t_object *)x->c_latefree);
  x->c_latefree = nullptr;
  // A file still attached is closed here. Code that must leave the file with its caller sets
  // c_file to null before freeing.
  if (x->c_file) sysfile_close(x->c_file);
  x->c_file = nullptr;
}

// ---- Opening -------------------------------------------------------------------------------

t_xpcoll *xpcoll_open(const char *name, short path, t_qor_uint type, t_qor_int load, t_qor_int loadparam,
                      t_atom *loadargs) {
  if (!name_ok(name)) return nullptr;
  if (type != XPCOLL_TYPE_COLLECTIVE) {  // legacy resource collectives have no counterpart here
    error("%s: error opening file", name);
    return nullptr;
  }
  t_filehandle fh = nullptr;
  if (path_opensysfile(name, path, &fh, QOR_PERM_READ) || !fh) {
    error("%s: error opening file", name);
    return nullptr;
  }
  t_xpcoll *x = open_over(fh, gensym(name), path);
  if (!x) {
    // No collective took the file over, so it is closed here. In the directory failure below,
    // freeobject closes it through xpcoll_free, and a second close would be wrong.
    sysfile_close(fh);
    return nullptr;
  }
  if (short err = xpcoll_loaddirectory(x)) {
    error("%s: error %d making directory", name, (int)err);
    freeobject(&x->c_ob);
    return nullptr;
  }
  if (load) xpcoll_load(x, loadparam, loadargs);
  return x;
}

t_xpcoll *xpcoll_opensysfile(const char *name, t_qor_uint type, t_filehandle fh, t_qor_int load,
                             t_qor_int loadparam, t_atom *loadargs) {
  if (!fh || !name_ok(name)) return nullptr;
  // XPCOLL_PATH_NOFILE records that the file cannot be opened again by name and path;
  // xpcoll_openentry chooses its way of sharing the file by it.
  t_xpcoll *x = open_over(fh, gensym(name), XPCOLL_PATH_NOFILE);
  if (!x) return nullptr;
  if (type == XPCOLL_TYPE_COLLECTIVE || type == 0x716F7263u /* qorc */ || type == 0x71766672u /* qvfr */) {
    if (short err = xpcoll_loaddirectory(x)) {
      error("%s: error %d making directory", name, (int)err);
      x->c_file = nullptr;  // the caller's file
      freeobject(&x->c_ob);
      return nullptr;
    }
  } else {
    t_qor_size length = 0;
    sysfile_geteof(fh, &length);
    // A file of another type becomes a collective with one entry that covers it whole: 5000 bytes
    // give offset 0 and size 5000.
    xpcoll_addentry(x, name, type, 0, (t_qor_uint)length, XPCENTRY_LOAD, 0);
  }
  if (load) xpcoll_load(x, loadparam, loadargs);
  return x;
}

t_xpcentry *xpcoll_addentry(t_xpcoll *x, const char *name, t_qor_uint type, t_qor_uint offset, t_qor_uint size,
                            t_qor_int flags, t_qor_uint moddate) {
  // Records a range of the file without writing or checking it; xpcoll_openentry tests it against
  // the file's length later. An entry added with a null name is missing from the name index.
  t_xpcentry *e = qor_xpcoll::entry_new(x);
  if (!e) return nullptr;
  if (name) qor_xpcoll::entry_setname(e, name);
  e->e_type = type;
  e->e_offset = offset;
  e->e_size = size;
  e->e_flags = flags;
  e->e_moddate = moddate;
  return e;
}

t_xpcoll *xpcoll_fromnameddata(char **data, t_qor_int flags, const char *name) {
  if (!name_ok(name)) return nullptr;
  // A collective that already has an entry of this name is returned as it is: data is not looked
  // at and no reference is added.
  if (t_xpcoll *held = xpcoll_fromname(name)) return held;
  if (!data || !flags) return nullptr;
  short volume = qor_xpcoll::next_volume();
  if (!volume) return nullptr;
  char **mem = sysmem_newhandleclear(16);
  t_filehandle fh = nullptr;
  if (!mem || sysfile_openhandle(mem, SYSFILE_WRITABLE | SYSFILE_GROWABLE | SYSFILE_FREE_MEM, &fh)) {
    // The block is freed by hand only if no file was opened over it. Once fh exists, closing fh is
    // the one release on the later error paths.
    if (mem) sysmem_freehandle(mem);
    return nullptr;
  }
  t_filehandle src = nullptr;
  if (sysfile_openhandle(data, flags, &src)) {
    sysfile_close(fh);
    return nullptr;
  }
  // The collective gets a unique name of its own, while the name asked for goes to its single
  // entry, which is what xpcoll_fromname searches.
  t_xpcoll *x = qor_xpcoll::coll_new(symbol_unique(), volume, XPCOLL_PATH_NOFILE);
  x->c_file = fh;
  // Having this clock is what makes xpcoll_dereference wait before freeing, so the same name can
  // be asked for again meanwhile without a new copy.
  x->c_latefree = clock_new(x, M(xpcoll_latefree));
  t_qor_uint type = 0;
  fileformat_filetype(name, 0, &type, nullptr, 0, 0);
  bool added = xpcoll_addfilehandle(x, name, src, type, 0, 0) && !x->c_writeerr;
  sysfile_close(src);
  if (!added) {
    // The collective owns fh by now, so freeing it also closes the memory file.
    freeobject(&x->c_ob);
    return nullptr;
  }
  return x;
}

// ---- Finding --------------------------------------------------------------------------------

t_xpcoll *xpcoll_fromvolid(short volume) {
  // Collectives being written all have volume 0, so 0 could match several of them and is refused.
  if (volume <= 0) return nullptr;
  for (t_xpcoll *x : s_open)
    if (x->c_volume == volume) return x;
  return nullptr;
}

t_xpcoll *xpcoll_fromname(const char *name) {
  if (!name_ok(name)) return nullptr;
  t_symbol *key = qor_xpcoll::lookup_symbol(name);
  for (t_xpcoll *x : s_open) {
    if (x->c_flags & XPCOLL_HIDDEN) continue;
    auto it = x->c_index->byname.find(key);
    if (it == x->c_index->byname.end()) continue;
    // Entries flagged as resources do not count, so a collective that has the name just on a
    // resource is passed over.
    for (t_xpcentry *e : it->second)
      if (!(e->e_flags & XPCENTRY_RESOURCE)) return x;
  }
  return nullptr;
}

t_xpcoll *xpcoll_resfile(short) { return nullptr; }  // no legacy resource collectives here

short xpcoll_getvol(t_xpcoll *x) { return x ? x->c_volume : 0; }

short xpcoll_voltoname(short volume, t_symbol **name) {
  t_xpcoll *x = xpcoll_fromvolid(volume);
  if (!x || !name) return -1;
  *name = x->c_name;
  return 0;
}

t_xpcentry *xpcoll_gettypenamedentry(t_xpcoll *x, const char *name, t_qor_uint type) {
  if (!x) return nullptr;
  if (!name) {
    for (long i = 0; i < x->c_count; i++) {
      t_xpcentry *e = x->c_entries[i];
      // Without a name the first main entry that is not a resource is the answer. A type of 0
      // accepts any type, here and in the search by name.
      if ((e->e_flags & XPCENTRY_MAIN) && !(e->e_flags & XPCENTRY_RESOURCE) && (!type || e->e_type == type)) return e;
    }
    return nullptr;
  }
  if (!name_ok(name)) return nullptr;
  auto it = x->c_index->byname.find(qor_xpcoll::lookup_symbol(name));
  if (it == x->c_index->byname.end()) return nullptr;
  // Of several entries with the same name, the first in directory order with a fitting type wins.
  for (t_xpcentry *e : it->second)
    if (!(e->e_flags & XPCENTRY_RESOURCE) && (!type || e->e_type == type)) return e;
  return nullptr;
}

t_xpcentry *xpcoll_getnamedentry(t_xpcoll *x, const char *name) { return xpcoll_gettypenamedentry(x, name, 0); }

short xpcoll_hasname(t_xpcoll *x, const char *name, t_qor_uint type) {
  return xpcoll_gettypenamedentry(x, name, type) ? 1 : 0;
}

void xpcoll_getmatchingentries(t_xpcoll *x, const char *text, t_xpcentry ***entries, long *count) {
  if (!entries || !count) return;
  *entries = nullptr;
  *count = 0;
  if (!x || !text) return;
  // The text is lower-cased like the stored names, so "KICK" matches "BigKick.aif". An empty text
  // matches every entry that has a lookup name.
  std::string low = qor_xpcoll::lookup_symbol(text)->s_name;
  std::vector<t_xpcentry *> found;
  for (long i = 0; i < x->c_count; i++) {
    t_xpcentry *e = x->c_entries[i];
    if (e->e_lookup && strstr(e->e_lookup->s_name, low.c_str())) found.push_back(e);
  }
  // With no match the outputs stay null and 0. Otherwise the array is a new block for the caller
  // to free, while the entries in it still belong to the collective.
  if (found.empty()) return;
  *entries = (t_xpcentry **)sysmem_newptr((t_qor_size)(found.size() * sizeof(t_xpcentry *)));
  if (!*entries) return;
  std::copy(found.begin(), found.end(), *entries);
  *count = (long)found.size();
}

// ---- The file layer's services -------------------------------------------------------------------

short xpcoll_filesearch(const char *name, short volume, short *outvolume, t_qor_uint *type,
                        const t_qor_uint *typelist, short numtypes, short *lowpriority) {
  // Volume 0 searches the open collectives in list order; another number limits the search to that
  // collective.
  t_xpcoll *x = volume ? xpcoll_fromvolid(volume) : xpcoll_fromname(name);
  // A collective being written can be found by name but has volume 0, so it is refused: there is
  // no number to hand back.
  if (!x || !x->c_volume) return -1;
  t_xpcentry *e = xpcoll_getnamedentry(x, name);
  if (!e || !typelist_included(e->e_type, typelist, numtypes)) return -1;
  if (outvolume) *outvolume = x->c_volume;
  if (type) *type = e->e_type;
  if (lowpriority) *lowpriority = (e->e_flags & XPCENTRY_LOWPRIORITY) ? 1 : 0;
  return 0;
}

short xpcoll_gettype(const char *name, short volume, const t_qor_uint *typelist, short numtypes, t_fileinfo *info) {
  t_xpcentry *e = xpcoll_getnamedentry(xpcoll_fromvolid(volume), name);
  if (!e || !typelist_included(e->e_type, typelist, numtypes)) return -1;
  if (info) {
    info->type = e->e_type;
    info->creator = 0;
    info->flags = 0;
  }
  return 0;
}

short xpcoll_entrysize(const char *name, short volume, t_qor_uint *size) {
  t_xpcentry *e = xpcoll_getnamedentry(xpcoll_fromvolid(volume), name);
  if (!e || !size) return -1;
  *size = e->e_size;
  return 0;
}

short xpcoll_entrydate(const char *name, short volume, t_qor_uint *date) {
  t_xpcentry *e = xpcoll_getnamedentry(xpcoll_fromvolid(volume), name);
  if (!e || !date) return -1;
  *date = e->e_moddate;
  return 0;
}

short xpcoll_openfile(const char *name, short volume, t_filehandle *fh, short perm) {
  if (!fh) return -1;
  *fh = nullptr;
  t_xpcoll *x = xpcoll_fromvolid(volume);
  if (!x) {
    if (!name_ok(name)) return -1;
    // A copy is passed because locatefile_extended takes a writable buffer, and the path it fills
    // in goes with the name left there. The length test above means snprintf does not cut it.
    char found[QOR_FILENAME_CHARS];
    snprintf(found, sizeof found, "%s", name);
    short path = 0;
    t_qor_uint type = 0;
    if (locatefile_extended(found, &path, &type, nullptr, 0)) return -1;
    return path_opensysfile(found, path, fh, perm);
  }
  t_xpcentry *e = xpcoll_getnamedentry(x, name);
  return e ? xpcoll_openentry(x, e, fh) : -1;
}

short xpcoll_sourcetype(short) { return 0; }

// ---- Entries as files, references ----------------------------------------------------------------

short xpcoll_openentry(t_xpcoll *x, t_xpcentry *e, t_filehandle *fh) {
  if (!fh) return -1;
  *fh = nullptr;
  // An entry's offset has meaning only in its own collective's file, so a pair that does not
  // belong together is refused.
  if (!x || !e || e->e_coll != x || !x->c_file) return -1;
  t_filehandle f = nullptr;
  if (x->c_path == XPCOLL_PATH_NOFILE && x->c_file->f_mem) {
    char **mem = memory_of(x);
    t_qor_size length = 0;
    sysfile_geteof(x->c_file, &length);
    if (!mem || (uint64_t)e->e_offset + e->e_size > length) return -1;
    // The new file lies directly over the collective's memory block, with no copy, so it is usable
    // just as long as the collective lives; the reference below sees to that.
    if (sysfile_openptrsize(*mem + e->e_offset, e->e_size, 0, &f)) return -1;
  } else {
    // A file the caller opened is shared through a second descriptor.
    if (x->c_path == XPCOLL_PATH_NOFILE) {
      // A descriptor of its own lets the entry's file be closed while the collective's file stays
      // open.
      int fd = x->c_file->f_refnum >= 0 ? dup(x->c_file->f_refnum) : -1;
      if (fd < 0) return -1;
      if (sysfile_openref(fd, 0, &f)) {
        close(fd);
        return -1;
      }
    } else if (short err = path_opensysfile(x->c_name->s_name, x->c_path, &f, QOR_PERM_READ)) {
      return err;
    }
    t_qor_size length = 0;
    // The range is checked in 64 bits before sysfile_subfile narrows the file to the entry. With a
    // length of 1000, offset 900 and size 101 fail.
    if (sysfile_geteof(f, &length) || (uint64_t)e->e_offset + e->e_size > length ||
        sysfile_subfile(f, e->e_offset, e->e_size)) {
      sysfile_close(f);
      return -1;
    }
  }
  // Taken after the last step that can fail, so the error returns above have no reference to give
  // back.
  xpcoll_reference(&x->c_ob);
  sysfile_setobject(f, &x->c_ob);
  *fh = f;
  return 0;
}

void xpcoll_reference(t_object *o) {
  if (!qor_xpcoll::is_collective(o)) {
    if (o && o->o_magic == QOR_OBJECT_MAGIC && zgetfn(o, gensym("fopen"))) object_method(o, gensym("fopen"));
    return;
  }
  // The cast, like the comparison in is_collective, needs c_ob to be the first member of t_xpcoll.
  t_xpcoll *x = (t_xpcoll *)o;
  x->c_refcount++;
  // Stops a countdown begun by an earlier release, since the collective is in use again.
  if (x->c_latefree) clock_unset(x->c_latefree);
}

void xpcoll_dereference(t_object *o) {
  if (!qor_xpcoll::is_collective(o)) {
    if (o && o->o_magic == QOR_OBJECT_MAGIC && zgetfn(o, gensym("fclose"))) object_method(o, gensym("fclose"));
    return;
  }
  t_xpcoll *x = (t_xpcoll *)o;
  x->c_refcount--;
  if (x->c_latefree) {
    // The clock starts at each release, even if references remain. With two entries open, closing
    // one leaves a count of 1; if the clock then runs out, xpcoll_latefree does nothing, and the
    // last close starts it again.
    clock_delay(x->c_latefree, kLateFreeMs);
  } else if (x->c_refcount <= 0 && !x->c_freepending) {
    // Freed on the next main-loop pass, so that a caller still holding it
    // (xpcoll_open with loading) gets a live collective back.
    x->c_freepending = 1;
    defer_low(x, M(free_if_unheld), nullptr, 0, nullptr);
  }
}

void xpcoll_latefree(t_xpcoll *x) {
  if (x && x->c_refcount <= 0) freeobject(&x->c_ob);
}

void xpcoll_close(void) {}
