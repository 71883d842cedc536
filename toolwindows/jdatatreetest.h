// The folder tree of the data tree's sample client: one item per entry of
// the default folder, subfolders filled depth first.
#pragma once

#include "core/objects/qor_types.h"
#include "toolwindows/jdatatree.h"

// The data of one item (sysmem_newptrclear; its client frees it when the
// item says "free").
typedef struct _jdatatreetest_folder {
  short isfolder;
  short path;  // a folder's own path, a file's folder
  t_symbol *name;
} t_jdatatreetest_folder;

// A new root item named after the default folder holding an item for every
// entry whose name does not begin with "."; the tree's client, when it has
// one, is attached to every item and owns its record (without a client the
// items have no record).
t_jdatatreeitem *jdatatreetest_populate(t_jdatatree *tree);
