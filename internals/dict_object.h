// The dict box object and its box-less companion dictwrap: a named
// dictionary read and written by message, by key path ("a::b::c") and index
// ("list[2]"), with JSON import and export, coll exchange, embedding in the
// patcher and a JSON text editor.
#pragma once

#include <stdint.h>

#include "core/objects/dictionary.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct dict_object {
  t_object d_ob;
  void *d_outlets[4];  // dictionary, key values, key lists, names (none for dictwrap)
  void *d_proxy;
  t_qor_int d_inletnum;
  t_symbol *d_name;
  t_qor_int d_embed;
  t_dictionary *d_dictionary;  // one registration under d_name is this object's
  t_object *d_editor;          // the text editor, or null
} t_dict_object;

// The shared storage of a coll object, bound to the thing of its name. Rows
// are chained in list order; each row's atoms follow its header.
enum { DICT_COLLROW_INTKEY = 0x1, DICT_COLLROW_SYMKEY = 0x2 };

typedef struct dict_collrow {
  struct dict_collrow *r_next;
  int32_t r_count;
  int16_t r_flags;
  t_qor_int r_intkey;
  t_symbol *r_symkey;
  t_atom r_atoms[1];  // r_count atoms
} t_dict_collrow;

// The class of the storage object is named DICT_COLLSTORE_CLASS.
#define DICT_COLLSTORE_CLASS "collstore"

typedef struct dict_collstore {
  t_object s_ob;
  t_symbol *s_name;  // the name whose thing this storage is
  t_dict_collrow *s_rows;
} t_dict_collstore;

// Registers dict ("box") and dictwrap ("nobox"); later calls do nothing.
QOR_API void dictobj_initclass(void);

QOR_END_C
