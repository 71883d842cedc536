// Filling the sample client's tree from the default folder.
#include "toolwindows/jdatatreetest.h"

#include <algorithm>
#include <vector>

#include "core/files/path.h"
#include "core/objects/obex.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

namespace {

// The record is the client's, freed when it hears the item's "free": a tree
// without a client gets items without records.
t_jdatatreeitem *new_item(t_jdatatree *tree, const char *name, short isfolder, short path) {
  t_object *client = jdatatree_getclient(tree);
  t_jdatatreetest_folder *record = nullptr;
  if (client) {
    record = (t_jdatatreetest_folder *)sysmem_newptrclear(sizeof(t_jdatatreetest_folder));
    if (!record) return nullptr;
    record->isfolder = isfolder;
    record->path = path;
    record->name = gensym(name);
  }
  t_jdatatreeitem *item = jdatatreeitem_new(gensym(name), record);
  if (!item) {
    sysmem_freeptr(record);
    return nullptr;
  }
  if (client) object_attach_byptr_register(client, item, gensym("nobox"));
  return item;
}

// Ancestors: the folders above this one, so no folder is entered twice.
void fill(t_jdatatree *tree, t_jdatatreeitem *parent, short folder, std::vector<short> &ancestors) {
  t_pathfolder *f = path_openfolder(folder);
  if (!f) return;
  char name[QOR_FILENAME_CHARS];
  t_qor_uint type = 0;
  while (path_foldernextfile(f, &type, name, 0)) {
    if (name[0] == '.') continue;
    short sub = 0;
    t_fileinfo info = {};
    const bool link = path_fileinfo(name, folder, &info) == 0 && (info.flags & PATH_FILEINFO_ALIAS);
    bool isfolder = type == QOR_PATH_TYPE_FOLDER && path_getpath(folder, name, &sub) == 0;
    t_jdatatreeitem *item = new_item(tree, name, isfolder ? 1 : 0, isfolder ? sub : folder);
    if (!item) continue;
    jdatatreeitem_addchild(parent, item);
    // A linked folder is listed but not entered.
    if (isfolder && !link && std::find(ancestors.begin(), ancestors.end(), sub) == ancestors.end()) {
      ancestors.push_back(sub);
      fill(tree, item, sub, ancestors);
      ancestors.pop_back();
    }
  }
  path_closefolder(f);
}

}  // namespace

t_jdatatreeitem *jdatatreetest_populate(t_jdatatree *tree) {
  short folder = path_getdefault();
  char name[QOR_FILENAME_CHARS] = "";
  short parent = 0;
  path_getname(folder, name, &parent);
  t_jdatatreeitem *root = new_item(tree, name, 1, folder);
  std::vector<short> ancestors{folder};
  if (root) fill(tree, root, folder, ancestors);
  return root;
}
