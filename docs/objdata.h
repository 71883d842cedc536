// The object catalogue: the classes of "interfaces/obj-qlookup.json" filed
// by category, and filter passes that group the entries a test keeps.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct linklist;
struct hashtab;
struct dictionary;
struct _querykind;

// Entry flags.
enum e_objdata_flags {
  OBJDATA_FLAG_PALETTE = 1,  // the entry has a "palette" dictionary
  OBJDATA_FLAG_QUERY = 2,    // a row of a query kind (filter passes); as a pass flag: add the kinds' rows
  OBJDATA_FLAG_AUDIO = 8,    // a category names "ZUB" or "Audio"
  OBJDATA_FLAG_GLIMRA = 16   // a category names "Glimra"
};

// A category: its name and its entry dictionaries in name order (any case).
// Freeing it frees the list and the entries a filter pass made for it; the
// catalogue's own entries are held as references.
typedef struct _objcategory {
  t_object ob;
  t_symbol *name;
  struct linklist *list;
} t_objcategory;

// Keeps an entry: (context, class name, digest or null, flags, kind) -> nonzero.
typedef t_qor_int (*t_objdata_test)(void *context, t_symbol *name, t_symbol *digest, t_qor_int flags,
                                      t_symbol *kind);

QOR_API t_qor_err objdata_init(void);
QOR_API t_qor_err objdata_getcategories(struct linklist **list);
QOR_API t_qor_err objdata_getpalettecategories(struct linklist **list);
QOR_API t_qor_err objdata_lookupcategory(t_symbol *name, t_objcategory **category);
QOR_API t_qor_err objdata_lookuppalettecategory(t_symbol *name, t_objcategory **category);
QOR_API void objdata_getobjectbynameincategory(t_symbol *category, t_symbol *classname, struct dictionary **entry);
// A new table from category name (or kind label) to record; the caller frees the records and the table.
QOR_API struct hashtab *objdata_performfilter(t_objdata_test test, void *context, t_qor_int flags,
                                              long numkinds, struct _querykind **kinds);
QOR_API t_qor_int objdata_categoryname_sort(void *a, void *b);
QOR_API t_qor_int objdata_findbyname(void *entry, void *classname);
QOR_API t_qor_int objdata_checkinsert_objectname(void *a, void *b);
QOR_API t_qor_int objdata_checkinsert_objcategory(void *a, void *b);
QOR_API t_symbol *objdata_appenduitoname(t_symbol *name);
QOR_API t_objcategory *objcategory_new(t_symbol *name);

QOR_END_C
