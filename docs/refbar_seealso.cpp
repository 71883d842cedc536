// See-also entries: their kind from the file database, the title of their
// tutorial or vignette document, and opening them.
#include <stdio.h>
#include <string.h>

#include "core/files/locatefile.h"
#include "core/files/xmltree.h"
#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/dbclient.h"
#include "docs/querykind.h"
#include "docs/refbar.h"
#include "docs/sqlquote.h"
#include "patcher/help.h"
#include "patcher/refpage.h"

namespace {

// Works out what each see-also entry points to and opens it. objectinfo_getseealsos turns a
// see-also dictionary into an array of entries and passes each one to
// objectinfo_getseealso_docinfo, which stores the kind in dragrole and reads a missing title from
// the document's XML. objectinfo_open later branches on that same dragrole, so an entry must be
// classified before it can be opened. Kinds are compared as symbol pointers, which works because
// gensym returns one symbol per text.
constexpr const char *kRoleStatement =
    "SELECT object_id FROM objects WHERE name = '%s' AND role_id_ext IN (SELECT role_id FROM roles WHERE rolename "
    "= '%s')";

bool has_role(t_object *db, t_symbol *name, const char *role) {
  // The result object belongs to this function, so the count is taken before it is freed. A query
  // that leaves it null counts as role not found.
  t_object *result = nullptr;
  db_query(db, &result, kRoleStatement, sql_quoted(name->s_name).c_str(), role);
  const bool found = result && db_result_numrecords(result) > 0;
  if (result) object_free(result);
  return found;
}

// A name that can stand before a suffix as a file name of its own.
bool plain_name(const char *name) {
  // "a/b" and "a..b" fail, "a.b" passes.
  return *name && !strchr(name, '/') && !strchr(name, '\\') && !strstr(name, "..");
}

bool is_document(t_symbol *kind) { return kind == gensym("tutorial") || kind == gensym("vignette"); }

// The "name" attribute of the document's first title element, its values joined by blanks.
t_symbol *document_title(t_symbol *name, t_symbol *kind) {
  const bool vignette = kind == gensym("vignette");
  char file[2048];
  // snprintf returns the length it needed, so 2048 or more means the name was cut. Such a name
  // gets no title.
  if (!plain_name(name->s_name) ||
      snprintf(file, sizeof file, "%s.%s.xml", name->s_name, vignette ? "qorvig" : "qortut") >= (int)sizeof file)
    return nullptr;
  t_xmltree_document *doc = xmltree_document_new();
  if (!doc) return nullptr;
  t_symbol *title = nullptr;
  t_atom a;
  atom_setsym(&a, gensym(file));
  if (xmltree_document_read(doc, nullptr, 1, &a) == QOR_ERR_NONE) {
    t_linklist *found = xmltree_document_getelementsbytagname(doc, gensym(vignette ? "vignette" : "chapter"));
    auto *first = found && linklist_getsize(found) > 0 ? (t_xmltree_element *)linklist_getindex(found, 0) : nullptr;
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (first && xmltree_element_getattribute(first, gensym("name"), &ac, &av) == QOR_ERR_NONE && ac > 0) {
      t_qor_int size = 0;
      char *joined = nullptr;
      if (atom_gettext(ac, av, &size, &joined, 0) == QOR_ERR_NONE && joined) {
        title = gensym(joined);
        sysmem_freeptr(joined);
      }
    }
    if (av) sysmem_freeptr(av);
    // Frees the list but not its elements, which belong to doc.
    if (found) linklist_chuck(found);
  }
  object_free(doc);
  return title;
}

}  // namespace

void objectinfo_getseealso_docinfo(t_objectinfo *entry) {
  if (!entry || !entry->name) return;
  // A name containing "chapter" becomes a tutorial without a database query.
  if (strstr(entry->name->s_name, "chapter")) {
    entry->dragrole = gensym("tutorial");
  } else if (t_object *db = querykind_database()) {
    // Vignette is asked first, so a name with both roles becomes a vignette, and one with neither
    // an object.
    entry->dragrole = has_role(db, entry->name, "vignette")   ? gensym("vignette")
                      : has_role(db, entry->name, "tutorial") ? gensym("tutorial")
                                                              : gensym("object");
  } else {
    entry->dragrole = gensym("");
  }
  // Only a null digest triggers the file read; an empty symbol is kept.
  if (is_document(entry->dragrole) && !entry->digest) entry->digest = document_title(entry->name, entry->dragrole);
}

void objectinfo_getseealsos(struct dictionary *seealsos, t_qor_int *count, t_objectinfo **array) {
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  if (seealsos) dictionary_getkeys_ordered(seealsos, &n, &keys);
  // The count is reported even when no array is wanted. *array stays untouched when there are no
  // entries, so callers must go by the count.
  if (count) *count = n;
  if (n <= 0 || !array) {
    if (keys) dictionary_freekeys(seealsos, n, keys);
    return;
  }
  // Cleared memory matters: the tests below take a null digest to mean that none is known yet.
  auto *out = (t_objectinfo *)sysmem_newptrclear((t_qor_size)(sizeof(t_objectinfo) * (size_t)n));
  for (t_qor_int k = 0; k < n; k++) {
    t_objectinfo *e = out + k;
    e->name = keys[k];
    t_object *item = nullptr;
    t_symbol *digest = nullptr;
    // The dictionary getters return 0 on success. Placeholder text becomes an empty symbol, which
    // is not null and so also stops the later lookups.
    if (!dictionary_getdictionary(seealsos, keys[k], &item) && item &&
        !dictionary_getsym((t_dictionary *)item, gensym("digest"), &digest) && digest)
      e->digest = strcmp(digest->s_name, "TEXT HERE") && strcmp(digest->s_name, "TEXT_HERE") ? digest : gensym("");
    objectinfo_getseealso_docinfo(e);
    if (e->dragrole == gensym("object") && !e->digest)
      if (t_dictionary *info = object_refpage_get_class_info_fromclassname(e->name)) {
        dictionary_getsym(info, gensym("digest"), &e->digest);
        e->dict = info;
      }
  }
  dictionary_freekeys(seealsos, n, keys);
  *array = out;
}

void objectinfo_open(t_objectinfo *entry) {
  if (!entry || !entry->name || !entry->dragrole) return;
  if (entry->dragrole == gensym("object")) return classname_openhelp(entry->name->s_name);
  if (!is_document(entry->dragrole) || !plain_name(entry->name->s_name)) return;
  // Room for 511 characters of the name, the 11 of either suffix and the terminator: 523 of 528
  // bytes.
  char file[512 + 16];
  snprintf(file, sizeof file, "%.511s%s", entry->name->s_name,
           entry->dragrole == gensym("tutorial") ? ".qortut.xml" : ".qorvig.xml");
  short path = 0;
  t_qor_uint type = 0;
  // The search works on a copy, so the name sent below is the one composed here.
  char found[sizeof file];
  strcpy(found, file);
  t_object *qor = gensym("qor")->s_thing;
  if (!qor || locatefile_extended(found, &path, &type, nullptr, 0)) return;
  t_atom a;
  atom_setsym(&a, gensym(file));
  typedmess(qor, gensym("showdoc"), 1, &a);
}
