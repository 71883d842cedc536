// Shared by the collective files: the open list, the name index, helpers.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/files/xpcoll.h"

struct xpcoll_index {
  std::unordered_map<t_symbol *, std::vector<t_xpcentry *>> byname;  // directory order per name
};

namespace qor_xpcoll {

// The collective class's objects.
t_xpcoll *coll_new(t_symbol *name, short volume, short path);
t_xpcentry *entry_new(t_xpcoll *x);  // appended to the directory
void entry_setname(t_xpcentry *e, const char *name);
// The next volume number, or 0 (posted) when the volume ids are used up.
short next_volume(void);
// The lower-cased name as a symbol.
t_symbol *lookup_symbol(const char *name);
bool is_collective(const void *x);
const std::vector<t_xpcoll *> &open_list(void);
// Whether the text can be one file name in a folder: no '/', ':', '\\', no
// "..", no leading '.', not empty, shorter than a file name.
bool safe_filename(const char *name);
// Copies the entry's bytes into a new file of that name in the folder
// (created without following links, cut to the bytes); 0 or -1.
short write_entry_to(t_xpcoll *x, t_xpcentry *e, int dirfd, const char *name);
// A folder's descriptor by path id (O_DIRECTORY | O_NOFOLLOW), or -1.
int open_folder(short path);
// Removes the item of the folder, a folder with everything in it, never following links.
void remove_item(int dirfd, const char *name);
// A subfolder of a folder, made when missing, never through a link: its descriptor or -1.
int make_subfolder(int dirfd, const char *name, bool replace);
// An external bundle's file name without its ".qvo" suffix.
std::string bundle_base(const char *name);
// The four characters of a type, "<zero>" for 0.
std::string type_text(t_qor_uint type);

}  // namespace qor_xpcoll
