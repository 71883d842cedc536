// The explorer's filter: the six tags and their tests, the search text,
// patcher files outside the examples and docs folders, and the item count.
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/translate.h"
#include "docs/explorer_private.h"
#include "docs/obc.h"
#include "docs/objdata.h"
#include "docs/querykind.h"

namespace explorer {

namespace {

// Patcher file name -> lies inside the examples or docs folder; never emptied.
std::unordered_map<t_symbol *, char> *s_isexampletab = nullptr;
// Both stay empty until patchers_filter builds its table. A folder that could not be found also
// leaves its name empty, and explorer_pathisinside answers 0 for an empty base, so no file counts
// as lying inside it.
std::string s_examplespathname, s_docspathname;

t_qor_int all_filter(t_symbol *, t_qor_int) { return 1; }
t_qor_int uiobjects_filter(t_symbol *, t_qor_int flags) { return (flags & OBJDATA_FLAG_PALETTE) != 0; }
// Takes what the other kinds leave over. The palette flag is not tested, so an object can pass
// both here and under "UI Objects".
t_qor_int qor_filter(t_symbol *, t_qor_int flags) {
  return (flags & (OBJDATA_FLAG_AUDIO | OBJDATA_FLAG_GLIMRA | OBJDATA_FLAG_QUERY)) == 0;
}
t_qor_int zub_filter(t_symbol *, t_qor_int flags) { return (flags & OBJDATA_FLAG_AUDIO) != 0; }
t_qor_int glimra_filter(t_symbol *, t_qor_int flags) { return (flags & OBJDATA_FLAG_GLIMRA) != 0; }

// Gives the folder's full path without trailing slashes, though a lone "/" is kept. Empty when the
// folder is not in the search path or has no path name.
std::string folder_pathname(const char *name) {
  short id = 0;
  char full[QOR_PATH_CHARS] = "";
  if (path_sysnameinpath(name, &id) != 0 || path_topathname(id, "", full) != 0) return {};
  std::string s = full;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Locates the JSON file by name and tests the folder it was found in. A file that cannot be
// located counts as outside, so patchers_filter keeps it in the list.
char inside_examples(t_symbol *name) {
  char file[QOR_FILENAME_CHARS];
  std::snprintf(file, sizeof file, "%s", name->s_name);
  short folder = 0;
  t_qor_uint type = 0;
  const t_qor_uint types[1] = {FILETYPE_JSON};
  if (locatefile_extended(file, &folder, &type, types, 1) != 0) return 0;
  char full[QOR_PATH_CHARS] = "";
  if (path_topathname(folder, "", full) != 0) return 0;
  std::string path = full;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return explorer_pathisinside(path.c_str(), s_examplespathname.c_str()) ||
         explorer_pathisinside(path.c_str(), s_docspathname.c_str());
}

t_qor_int patchers_filter(t_symbol *name, t_qor_int flags) {
  if (!(flags & OBJDATA_FLAG_QUERY)) return 0;
  // With examples listed there is nothing to leave out, so neither the table nor the file search
  // is needed.
  if (statics().listexamples) return 1;
  if (!s_isexampletab) {
    s_isexampletab = new std::unordered_map<t_symbol *, char>();
    s_examplespathname = folder_pathname("examples");
    s_docspathname = folder_pathname("docs");
  }
  // A file is located once per name. Later passes of the filter read the stored answer instead of
  // searching the disk again.
  auto found = s_isexampletab->find(name);
  if (found == s_isexampletab->end()) found = s_isexampletab->emplace(name, inside_examples(name)).first;
  return found->second == 0;
}

// Called by the content view for an item, with the explorer as context. The item must pass at
// least one tag that is on; then, if there is a search text, its name or its digest must match.
// With no tag on, nothing is shown.
t_qor_int filtermethod(void *context, t_symbol *name, t_symbol *digest, t_qor_int flags, t_symbol *) {
  auto *x = (t_explorer *)context;
  bool accepted = false;
  for (int i = 0; i < EXPLORER_TAGS_USED && !accepted; ++i)
    accepted = x->tagstate[i] && statics().tagfilter[i] && statics().tagfilter[i](name, flags);
  if (!accepted) return 0;
  if (!x->searchtext || !x->searchtext->s_name[0]) return 1;
  if (name && obc_searchtext(name->s_name, x->searchtext->s_name, 1)) return 1;
  return digest && obc_searchtext(digest->s_name, x->searchtext->s_name, 0);
}

}  // namespace

// The position in this array is the tag's index in taglabel, tagfilter, tags and tagstate alike,
// so "Patchers" must stay at EXPLORER_TAG_PATCHERS.
void inittags() {
  const struct {
    const char *label;
    t_qor_int (*filter)(t_symbol *, t_qor_int);
  } tags[EXPLORER_TAGS_USED] = {{"All", all_filter},       {"UI Objects", uiobjects_filter},
                                {"Qor", qor_filter},       {"ZUB", zub_filter},
                                {"Glimra", glimra_filter}, {"Patchers", patchers_filter}};
  for (int i = 0; i < EXPLORER_TAGS_USED; ++i) {
    statics().taglabel[i] = gensym_tr(tags[i].label);
    statics().tagfilter[i] = tags[i].filter;
  }
}

// Built on the first call and then shared by all explorers through statics().
linklist *querylist() {
  if (!statics().querylist) querykind_init(&statics().querylist);
  return statics().querylist;
}

}  // namespace explorer

using explorer::sym;

void explorer_refilter(t_explorer *x) {
  if (!x->content) return explorer_updateitemcount(x);
  // Query items are asked for only while the Patchers tag is on; filtermethod then decides on each
  // item.
  const t_qor_int flags = x->tagstate[EXPLORER_TAG_PATCHERS] ? OBJDATA_FLAG_QUERY : 0;
  object_method(x->content, sym("performfilter"), (void *)explorer::filtermethod, x, (void *)(intptr_t)flags, (void *)1,
                &x->query);
  explorer_updateitemcount(x);
}

void explorer_updateitemcount(t_explorer *x) {
  if (!x->countlabel) return;
  const t_qor_int n = x->content ? (t_qor_int)(intptr_t)object_method(x->content, sym("count")) : 0;
  char text[64];
  explorer_itemcounttext(n, text, sizeof text);
  t_atom a;
  atom_setsym(&a, gensym(text));
  typedmess(x->countlabel, sym("set"), 1, &a);
}

void explorer_itemcounttext(t_qor_int n, char *text, size_t size) {
  // Only 1 takes the singular: 0 gives "0 Items", 1 gives "1 Item".
  std::snprintf(text, size, "%ld %s", (long)n, str_tr(n == 1 ? "Item" : "Items"));
}

t_qor_int explorer_pathisinside(const char *folder, const char *base) {
  if (!folder || !base || !base[0]) return 0;
  const size_t n = std::strlen(base);
  if (std::strncmp(folder, base, n) != 0) return 0;
  // An equal beginning is not enough, the match must end at a folder boundary. For base "/a/docs",
  // "/a/docs/x" is inside but "/a/docs2" is not, since its next character is "2". A base that ends
  // in "/" already ends at a boundary.
  return folder[n] == '\0' || folder[n] == '/' || base[n - 1] == '/';
}
