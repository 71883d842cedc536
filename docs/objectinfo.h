// Entries and categories of the catalogue views (icon palette, category
// list, query list, reference list): the entry objects that drags carry,
// the category records a refilter builds from a catalogue pass, and the
// class-wide tables that keep a category's open state by name.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct dictionary;
struct hashtab;
struct linklist;

// One entry: an object of "obc_objectinfo" or "iconpalette_objectinfo", or
// a zero-filled record of this layout in see-also arrays.
typedef struct _objectinfo {
  t_object ob;
  t_symbol *name;
  t_symbol *dragrole;  // "dragrole": what a drop makes of it (may be null)
  t_symbol *digest;    // null: none
  char mark;           // passes the current filter
  struct dictionary *dict;  // the catalogue's or the class information; not owned
} t_objectinfo;

// One category of a view.
typedef struct _catinfo {
  t_symbol *name;
  t_objectinfo **entries;  // owned, with the entries
  char open;
  char showsall;
  long filled;
  long total;
} t_catinfo;

// A name that can stand as a file name of its own before a suffix: not
// empty, no "/", "\\" or "..".
QOR_API t_qor_int objectinfo_plainname(const char *name);

// A new "obc_objectinfo" entry ("nobox"; "getname", "getmsgname", "dragrole").
QOR_API t_objectinfo *obc_objectinfo_new(t_symbol *name, t_symbol *dragrole, t_symbol *digest,
                                         struct dictionary *dict);
QOR_API void obc_objectinfo_initclass(void);
// An entry without digest takes the "digest" of its name's class
// information, when there is some, and keeps that dictionary.
QOR_API void objectinfo_lookupdigest(t_objectinfo *entry);
// The (n+1)-th marked entry of a list of entries, in list order, or null.
QOR_API t_objectinfo *objectinfo_nthmarked(struct linklist *entries, long n);
// Marks every entry of the list that passes the test; the number marked.
typedef t_qor_int (*t_objectinfo_test)(const char *text, t_objectinfo *entry);
QOR_API long objectinfo_markall(struct linklist *entries, t_objectinfo_test test, const char *text);

// Makes an entry of one catalogue dictionary (or null to skip it).
typedef t_objectinfo *(*t_catinfo_makeentry)(struct dictionary *entry);

// The categories of a catalogue pass in the catalogue's category order, each
// entry made by make; open and shows-all flags are taken over by name from
// the previous list (a new category starts with both set). The previous list
// and the pass (its records and every row they own) are freed; entries of
// query rows keep no dictionary.
QOR_API void catinfo_rebuild(struct hashtab *pass, t_catinfo_makeentry make, t_catinfo **list, long *count);
// Frees the entries, their arrays and the list.
QOR_API void catinfo_freelist(t_catinfo *list, long count);
// Frees the records of a catalogue pass, then the pass.
QOR_API void catinfo_freepass(struct hashtab *pass);
// "getcategories": 0 and no array without categories, else a new block of
// the names in order that the caller frees.
QOR_API void catinfo_getcategories(const t_catinfo *list, long count, long *outcount, t_symbol ***outnames);

// A table of open states by category name (made on first store, kept until
// quit). Lookup: 1 open, 0 closed, -1 no entry or no table.
QOR_API void catinfo_storeopen(struct hashtab **table, t_symbol *name, t_qor_int open);
QOR_API t_qor_int catinfo_lookupopen(struct hashtab *table, t_symbol *name);

QOR_END_C
