// The object name table: object name -> {file name, help name}, and file
// name -> the entries of that file in the order they were added.
#include "core/objects/objectfile.h"

#include <stdio.h>
#include <string.h>

#include <mutex>

#include "core/objects/class.h"
#include "core/files/filetype.h"
#include "core/objects/hashtab.h"
#include "core/objects/legacy_install.h"
#include "core/objects/linklist.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

// Keeps what file and help name go with an object name, and answers questions from either side.
// nametab_add makes one entry and files it twice: in the list of its file, which owns it, and
// under its object name, which only refers to it. The look-ups go through entry_for or list_for,
// which make the tables on first use. File names are reduced by stripped() both when stored and
// when asked for, so the two sides meet on the same key.
struct nametab_entry {
  t_symbol *objectname;
  t_symbol *filename;
  t_symbol *helpname;
};

t_hashtab *s_filename_to_objectlist = nullptr;  // file name -> linklist of entries (owned)
t_hashtab *s_objectname_to_entry = nullptr;     // object name -> entry (data)
std::once_flag s_made;

// The flag is spent even when a table could not be made, so users of the tables still test them
// for null.
void make_tables() {
  std::call_once(s_made, [] {
    s_filename_to_objectlist = hashtab_new(0);
    s_objectname_to_entry = hashtab_new(0);
    if (s_objectname_to_entry) hashtab_flags(s_objectname_to_entry, QOR_HOLD_DATA);
  });
}

// The buffer must really hold NAMETAB_NAME_CHARS bytes, as that is the bound given to snprintf: a
// text of 600 characters is cut to 511 and a zero byte.
void put(char *buffer, const char *text) {
  if (buffer) snprintf(buffer, NAMETAB_NAME_CHARS, "%s", text ? text : "");
}

// The file name without the extension of an external, a patcher or a text.
t_symbol *stripped(const char *filename) {
  static const t_qor_uint types[] = {FILETYPE_EXTERNAL_ANY, FILETYPE_EXTERNAL_FRAGMENT,
                                       FILETYPE_BINPATCHER, FILETYPE_TEXT, FILETYPE_EXTERNAL_BUNDLE};
  char name[NAMETAB_NAME_CHARS];
  put(name, filename);
  // The 5 is the length of types and has to change with it.
  fileformat_stripsuffix(name, types, 5);
  return gensym(name);
}

nametab_entry *entry_for(t_symbol *objectname) {
  make_tables();
  t_object *e = nullptr;
  // A nonzero result of the look-up means that the name has no entry.
  if (!objectname || !s_objectname_to_entry || hashtab_lookup(s_objectname_to_entry, objectname, &e)) return nullptr;
  return (nametab_entry *)e;
}

t_linklist *list_for(const char *filename) {
  make_tables();
  t_object *l = nullptr;
  if (!filename || !s_filename_to_objectlist ||
      hashtab_lookup(s_filename_to_objectlist, stripped(filename), &l))
    return nullptr;
  return (t_linklist *)l;
}

}  // namespace

void nametab_init(void) { make_tables(); }

void nametab_add(t_symbol *objectname, t_symbol *filename, t_symbol *helpname) {
  make_tables();
  if (!objectname || !filename || !s_filename_to_objectlist || !s_objectname_to_entry) return;
  nametab_entry *e = (nametab_entry *)sysmem_newptr(sizeof(nametab_entry));
  if (!e) return;
  e->objectname = objectname;
  e->filename = filename;
  // Symbols are compared by address, which works because gensym gives one symbol per text.
  e->helpname = !helpname || helpname == gensym("?") ? filename : helpname;
  t_symbol *key = stripped(filename->s_name);
  t_object *found = nullptr;
  t_linklist *list = nullptr;
  if (hashtab_lookup(s_filename_to_objectlist, key, &found) == QOR_ERR_NONE) {
    list = (t_linklist *)found;
  } else {
    list = linklist_new();
    if (!list) {
      // The entry is in no table yet, so nothing else would free it.
      sysmem_freeptr(e);
      return;
    }
    // Entries are plain sysmem blocks without an object header, so the list must free them as
    // memory, not as objects.
    linklist_flags(list, QOR_HOLD_MEMORY);
    hashtab_store(s_filename_to_objectlist, key, (t_object *)list);
  }
  linklist_append(list, e);
  // Stored as data for the same reason. An earlier entry of the same object name stays in its
  // file's list.
  hashtab_storeflags(s_objectname_to_entry, objectname, (t_object *)e, QOR_HOLD_DATA);
}

short nametab_filename(char *buffer, t_symbol *objectname) {
  nametab_entry *e = entry_for(objectname);
  put(buffer, e ? e->filename->s_name : objectname ? objectname->s_name : "");
  return e ? 1 : 0;
}

short nametab_helpname(char *buffer, t_symbol *objectname) {
  // Without a buffer the entry is not looked up and the result is 0, unlike nametab_filename.
  nametab_entry *e = buffer ? entry_for(objectname) : nullptr;
  put(buffer, e ? e->helpname->s_name : "");
  return e ? 1 : 0;
}

short nametab_objectname(const char *filename, t_symbol **name) {
  t_linklist *list = list_for(filename);
  nametab_entry *first = list ? (nametab_entry *)linklist_getindex(list, 0) : nullptr;
  if (name) *name = first ? first->objectname : stripped(filename ? filename : "");
  return first ? 1 : 0;
}

t_qor_int nametab_objectcount(const char *filename) {
  t_linklist *list = list_for(filename);
  return (list ? linklist_getsize(list) : 0) + 1;
}

short nametab_objectname_index(const char *filename, t_qor_int index, t_symbol **name) {
  t_linklist *list = list_for(filename);
  t_qor_int count = list ? linklist_getsize(list) : 0;
  if (index >= 0 && index < count) {
    if (name) *name = ((nametab_entry *)linklist_getindex(list, index))->objectname;
    return 1;
  }
  if (name) *name = stripped(filename ? filename : "");
  // With three entries, indices 0 to 2 give their object names, 3 gives the stripped file name and
  // 1, and 4 gives that name and 0.
  return index == count && count != 0 ? 1 : 0;
}

void nametab_makealiases(t_symbol *filename) {
  t_linklist *list = filename ? list_for(filename->s_name) : nullptr;
  if (!list) return;
  t_qor_int count = linklist_getsize(list);
  for (t_qor_int i = 0; i < count; i++) {
    nametab_entry *e = (nametab_entry *)linklist_getindex(list, i);
    // Names that already have a box class are passed over, so an alias does not take the place of
    // a loaded class.
    if (e && !class_getifloaded_casefree(gensym("box"), e->objectname)) alias(e->objectname->s_name);
  }
}
