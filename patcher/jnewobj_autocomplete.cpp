// The object box's completion messages.
#include "patcher/jnewobj_autocomplete.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/userhistory.h"
#include "patcher/refpage.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_hooks.h"

namespace {

// Answers the questions an editor asks while text is typed into an object box: which part of the
// text the caret is in, which names fit, and what arguments, attributes and descriptions a class
// has. Name queries split by namespace: in "box" they go through one shared database object and
// are then reordered by the user's history, elsewhere they search the list of class names. The
// three query kinds are kept disjoint, so the lists can be shown together without repeats between
// them. Results are new arrays and text copies that pass to the caller.
#define M(f) (QOR_METHOD(f))

// The one query object, kept until quit.
t_object *s_jnewobj_ezquery = nullptr;

// The pattern is bound as ?1, already escaped and with its wildcards, and as
// itself as ?2: the names that begin with it byte for byte are the ones kind
// 0 keeps and kind 1 drops, so the statement leaves the others out early.
#define JNEWOBJ_NAME_QUERY(prefixtest)                                                                              \
  "SELECT DISTINCT name, rolename FROM objects "                                                                    \
  "JOIN files ON objects.file_id_ext = files.file_id "                                                              \
  "JOIN roles ON objects.role_id_ext = roles.role_id "                                                              \
  "WHERE name LIKE ?1 ESCAPE '?' AND substr(name, 1, length(?2)) " prefixtest " ?2 AND flags < 8 AND "              \
  "((( role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'object') AND (validity > 0) OR flags & 2)) OR "  \
  "( role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'patcher') AND typed_usage_count > 0 AND "          \
  "validity > 0)) "                                                                                                 \
  "ORDER BY typed_usage_count DESC, name ASC"
const char *const kPrefixQuery = JNEWOBJ_NAME_QUERY("=");
const char *const kContainsQuery = JNEWOBJ_NAME_QUERY("<>");
#undef JNEWOBJ_NAME_QUERY
// Binds only ?1 and returns no role column, so the query code passes one value and fills in the
// role "object" itself.
const char *const kDescriptionQuery =
    "SELECT DISTINCT object_name FROM metadata "
    "WHERE class = 'description' AND data LIKE ?1 ESCAPE '?' "
    "AND object_role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'object')";

// Compares bytes, so case matters. An empty pattern begins every name.
bool begins_with(const char *name, const char *pattern) { return strncmp(name, pattern, strlen(pattern)) == 0; }

// A count of 0 still asks for room for one pointer, so a null result can be read as a failed
// allocation.
t_symbol **new_symbols(size_t n) { return (t_symbol **)sysmem_newptrclear((t_qor_size)(n ? n : 1) * sizeof(t_symbol *)); }

// New arrays of the names and roles into the caller's slots; false when
// nothing was handed out.
bool hand_out(const std::vector<t_symbol *> &n, const std::vector<t_symbol *> &r, t_qor_int *count,
              t_symbol ***names, t_symbol ***roles) {
  // n and r run in parallel and must have the same length. The slots are written only after both
  // arrays exist, so on false the caller's values are unchanged.
  if (n.empty() || !count || !names || !roles) return false;
  t_symbol **a = new_symbols(n.size()), **b = new_symbols(n.size());
  if (!a || !b) {
    sysmem_freeptr(a);
    sysmem_freeptr(b);
    return false;
  }
  for (size_t i = 0; i < n.size(); i++) {
    a[i] = n[i];
    b[i] = r[i];
  }
  *count = (t_qor_int)n.size();
  *names = a;
  *roles = b;
  return true;
}

t_object *query_object() {
  // If the creation fails the pointer stays null, and the next query tries again.
  if (!s_jnewobj_ezquery) s_jnewobj_ezquery = (t_object *)object_new(gensym("box"), gensym("ezquery"));
  return s_jnewobj_ezquery;
}

// The copy includes the closing zero, so "abc" takes 4 bytes. The receiver has to free it with
// sysmem_freeptr.
char *copy_text(const char *text) {
  size_t n = strlen(text) + 1;
  char *out = (char *)sysmem_newptr((t_qor_size)n);
  if (out) memcpy(out, text, n);
  return out;
}

// The string that is found stays with the dictionary; the caller gets a copy to free. A null
// dictionary or a missing entry gives null, so a failed lookup can be passed straight in.
char *entry_text(t_dictionary *d, const char *key) {
  const char *v = nullptr;
  if (!d || dictionary_getstring(d, gensym(key), &v) || !v) return nullptr;
  return copy_text(v);
}

// The result is borrowed from d and must not be freed. Null in gives null out, which lets the
// lookups be nested.
t_dictionary *entry_dictionary(t_dictionary *d, t_symbol *key) {
  t_object *o = nullptr;
  if (!d || dictionary_getdictionary(d, key, &o)) return nullptr;
  return (t_dictionary *)o;
}

// Uses the namespace of the box's patcher, so the same class name can lead to different
// information in different patchers.
t_dictionary *class_info(t_jnewobj *x, t_symbol *classname) {
  return classname ? object_refpage_get_class_info_fromclassname_ex(jnewobj_classnamespace(x), classname) : nullptr;
}

}  // namespace

// The box names itself as the object that answers the completion messages.
void jnewobj_autocompletion(t_jnewobj *x, t_object **server) {
  if (server) *server = (t_object *)x;
}

// In "foo 1 @bar 2" the first blank is at offset 3. A caret at 2 is in the class name; from 3 on
// the words after the name decide, and the one starting with "@" gives attributes. Without such a
// word it is arguments. Offsets count from the start of text, leading blanks included, while start
// is set past those blanks.
t_qor_int jnewobj_tokenmode(t_jnewobj *, const char *text, t_qor_int caret, const char **start) {
  if (!text) return JNEWOBJ_TOKEN_CLASSNAME;
  const char *c = text;
  while (*c == ' ') c++;
  if (start) *start = c;
  const char *blank = strchr(c, ' ');
  if (!blank || blank - text > caret) return JNEWOBJ_TOKEN_CLASSNAME;
  for (const char *w = blank; *w;) {
    while (*w == ' ') w++;
    // Tested only at the start of a word, so an "@" inside a word such as a@b does not count.
    if (*w == '@') return JNEWOBJ_TOKEN_ATTRIBUTES;
    while (*w && *w != ' ') w++;
  }
  return JNEWOBJ_TOKEN_ARGUMENTS;
}

// Swaps the first word for name and keeps the rest: "  fo 1 2" with the name foo becomes "foo 1
// 2". Leading blanks are dropped, and start and end both become 3, an empty selection right after
// the name. The new text is the caller's to free.
void jnewobj_replacenametext(t_jnewobj *, t_symbol *name, const char *text, void *, char **newtext,
                             t_qor_int *start, t_qor_int *end) {
  if (!name || !newtext) return;
  const char *c = text ? text : "";
  while (*c == ' ') c++;
  const char *rest = strchr(c, ' ');
  std::string out = std::string(name->s_name) + (rest ? rest : "");
  *newtext = copy_text(out.c_str());
  const auto len = (t_qor_int)strlen(name->s_name);
  if (start) *start = len;
  if (end) *end = len;
}

t_symbol *jnewobj_classnamespace(t_jnewobj *x) {
  t_symbol *box = gensym("box");
  if (!x || !x->j_box.b_patcher) return box;
  t_symbol *ns = ((t_jpatcher *)x->j_box.b_patcher)->p_classnamespace;
  // A patcher whose namespace is null or the empty symbol counts as being in "box".
  return ns && ns != gensym("") ? ns : box;
}

void jnewobj_autocompletion_query(t_jnewobj *x, t_symbol *pattern, t_qor_int kind, t_qor_int *count,
                                  t_symbol ***names, t_symbol ***roles) {
  t_symbol *ns = jnewobj_classnamespace(x);
  if (ns != gensym("box"))
    jnewobj_patcherdomain_autocompletion_query(x, ns, pattern, kind, count, names, roles);
  else
    jnewobj_boxclass_autocompletion_query(x, pattern, kind, count, names, roles);
}

// Puts "?" before the wildcards of LIKE and before "?" itself, so they match literally: "a_b"
// becomes "a?_b". The output is cut to fit and closed with a zero whenever outsize is not 0.
void jnewobj_escape_pattern(const char *pattern, char *out, size_t outsize) {
  if (!out || !outsize) return;
  size_t at = 0;
  for (const char *c = pattern ? pattern : ""; *c && at + 1 < outsize; c++) {
    if (*c == '%' || *c == '_' || *c == '?') {
      // An escaped pair is written whole or not at all. With outsize 3, "a_b" gives just "a"; a
      // lone "?" at the end would escape whatever the caller appends.
      if (at + 2 >= outsize) break;
      out[at++] = '?';
    }
    out[at++] = *c;
  }
  out[at] = 0;
}

// Gives a name to at most one kind. For the pattern "pa", pack is a prefix result, unpack a
// contains result, and only a name without "pa" in it can be a description result.
t_qor_int jnewobj_acceptableresult(const char *name, const char *pattern, t_qor_int kind) {
  if (!name || !pattern) return 0;
  bool prefix = begins_with(name, pattern);
  switch (kind) {
    case JNEWOBJ_QUERY_PREFIX: return prefix;
    case JNEWOBJ_QUERY_CONTAINS: return !prefix;
    case JNEWOBJ_QUERY_DESCRIPTION: return !prefix && !strstr(name, pattern);
    default: return 0;
  }
}

void jnewobj_boxclass_autocompletion_query(t_jnewobj *, t_symbol *pattern, t_qor_int kind, t_qor_int *count,
                                           t_symbol ***names, t_symbol ***roles) {
  t_object *ezquery = query_object();
  if (!ezquery || !pattern) return;
  if (kind < JNEWOBJ_QUERY_PREFIX || kind > JNEWOBJ_QUERY_DESCRIPTION) return;
  const size_t len = strlen(pattern->s_name);
  // In the worst case every character is escaped: "%_" has length 2 and needs 5 bytes, "?%?_" and
  // the zero.
  std::vector<char> escaped(2 * len + 1);
  jnewobj_escape_pattern(pattern->s_name, escaped.data(), escaped.size());
  // The pattern "pa" becomes "pa%" for a prefix and "%pa%" for the other two kinds.
  std::string like = kind == JNEWOBJ_QUERY_PREFIX ? std::string(escaped.data()) + "%"
                                                  : "%" + std::string(escaped.data()) + "%";
  const char *sql = kind == JNEWOBJ_QUERY_PREFIX ? kPrefixQuery
                    : kind == JNEWOBJ_QUERY_CONTAINS ? kContainsQuery
                                                     : kDescriptionQuery;
  // The second value is the raw pattern, because the statement compares it with "=" or "<>" and
  // not with LIKE, so escapes would spoil it. The first points into like, which has to live until
  // the call returns.
  const char *values[2] = {like.c_str(), pattern->s_name};

  t_atom rv;
  // Starts as null, so a query that stores nothing is read as no result.
  atom_setobj(&rv, nullptr);
  object_method(ezquery, gensym("sqlbound"), sql, (t_qor_int)(kind == JNEWOBJ_QUERY_DESCRIPTION ? 1 : 2), values,
                &rv);
  auto *result = (t_object *)atom_getobj(&rv);
  if (!result) return;
  long rows = 0;
  t_atom *atoms = nullptr;
  // Without rows the atoms are not fetched, rows stays 0 and the loop below is skipped.
  if (object_method(result, gensym("getsize"))) object_method(result, gensym("getatoms"), &rows, &atoms);
  std::vector<t_symbol *> n, r;
  t_symbol *const getindex = gensym("getindex"), *const empty = gensym(""), *const object = gensym("object");
  for (long i = 0; i < rows; i++) {
    auto *row = (t_object *)atom_getobj(atoms + i);
    t_atom a;
    // Reset before each fetch, so a column that stores nothing yields the empty symbol and not the
    // value of the row before.
    atom_setsym(&a, empty);
    object_method(row, getindex, (t_qor_int)0, &a);
    t_symbol *name = atom_getsym(&a);
    // Applies the byte comparison to what the database returned. The description statement has no
    // test on the name at all, so this is where names belonging to the other two kinds drop out.
    if (!jnewobj_acceptableresult(name->s_name, pattern->s_name, kind)) continue;
    t_symbol *role = object;
    if (kind != JNEWOBJ_QUERY_DESCRIPTION) {
      atom_setsym(&a, empty);
      object_method(row, getindex, (t_qor_int)1, &a);
      role = atom_getsym(&a);
    }
    n.push_back(name);
    r.push_back(role);
  }
  // The names and roles are symbols and outlive the result they came from.
  object_free(result);
  if (hand_out(n, r, count, names, roles)) jnewobj_sort_results_with_history(pattern->s_name, *count, names, roles);
}

// Moves the names found in the user's history to the front, in history order, and keeps the others
// in their old order. With the names a, b, c and the history c, x, a the result is c, a, b. Names
// and roles move together.
void jnewobj_sort_results_with_history(const char *pattern, t_qor_int count, t_symbol ***names,
                                       t_symbol ***roles) {
  if (!names || !roles || !*names || !*roles || count <= 0) return;
  t_qor_int entries = 0;
  t_symbol **texts = nullptr, **kinds = nullptr;
  userhistory_search(gensym("newobj"), pattern ? pattern : "", &entries, &texts, &kinds);
  if (entries <= 0 || !texts) {
    sysmem_freeptr(texts);
    sysmem_freeptr(kinds);
    return;
  }
  std::vector<bool> moved((size_t)count, false);
  std::vector<t_symbol *> n, r;
  for (t_qor_int e = 0; e < entries; e++)
    for (t_qor_int i = 0; i < count; i++)
      if (!moved[(size_t)i] && (*names)[i] == texts[e]) {
        moved[(size_t)i] = true;
        n.push_back((*names)[i]);
        r.push_back((*roles)[i]);
        // One history entry moves at most one result. If a name occurs twice with different roles,
        // the second stays behind unless the history lists the name again.
        break;
      }
  for (t_qor_int i = 0; i < count; i++)
    if (!moved[(size_t)i]) {
      n.push_back((*names)[i]);
      r.push_back((*roles)[i]);
    }
  sysmem_freeptr(texts);
  sysmem_freeptr(kinds);
  t_qor_int c = 0;
  t_symbol **a = nullptr, **b = nullptr;
  // When memory runs out the caller keeps the unsorted arrays. They are freed only once the new
  // ones exist. Each result was moved exactly once, so the length is unchanged and the caller's
  // count stays valid.
  if (!hand_out(n, r, &c, &a, &b)) return;
  sysmem_freeptr(*names);
  sysmem_freeptr(*roles);
  *names = a;
  *roles = b;
}

void jnewobj_patcherdomain_autocompletion_query(t_jnewobj *x, t_symbol *name_space, t_symbol *pattern,
                                                t_qor_int kind, t_qor_int *count, t_symbol ***names,
                                                t_symbol ***roles) {
  if (!pattern) return;
  t_qor_int total = 0;
  t_symbol **all = nullptr;
  if (class_namespace_getclassnames(name_space, &total, &all) || total <= 0 || !all) {
    sysmem_freeptr(all);
    return;
  }
  // Sorted before the search, because the loop stops at JNEWOBJ_DOMAIN_MAXRESULTS: the names kept
  // are then the first ones in sorted order.
  symbolarray_sort(total, all);
  const char *p = pattern->s_name;
  // A pattern of one character would match nearly everything, so it finds names by prefix only.
  const bool long_pattern = strlen(p) >= 2;
  std::vector<t_symbol *> n, r;
  t_symbol *object = gensym("object");
  for (t_qor_int i = 0; i < total && n.size() < JNEWOBJ_DOMAIN_MAXRESULTS; i++) {
    const char *name = all[i]->s_name;
    bool prefix = begins_with(name, p);
    bool contains = !prefix && long_pattern && strstr(name, p);
    bool take = false;
    if (kind == JNEWOBJ_QUERY_PREFIX) take = prefix;
    else if (kind == JNEWOBJ_QUERY_CONTAINS) take = contains;
    else if (kind == JNEWOBJ_QUERY_DESCRIPTION && !prefix && !contains && long_pattern) {
      // The class information is looked up only for names that fit neither other kind, which also
      // keeps a name from turning up under two kinds. The digest is a copy and is freed after the
      // search.
      char *digest = entry_text(class_info(x, all[i]), "digest");
      take = digest && strstr(digest, p);
      sysmem_freeptr(digest);
    }
    if (take) {
      n.push_back(all[i]);
      r.push_back(object);
    }
  }
  sysmem_freeptr(all);
  hand_out(n, r, count, names, roles);
}

void jnewobj_getargumentinfo(t_jnewobj *x, t_symbol *classname, t_qor_int *count, t_jnewobj_arginfo **info) {
  if (!count || !info) return;
  *count = 0;
  t_class *c = classname ? class_findbyname_casefree(jnewobj_classnamespace(x), classname) : nullptr;
  // An interface class reports no arguments; the count stays 0 and info is not written.
  if (c && class_is_ui(c)) return;
  t_dictionary *args = entry_dictionary(class_info(x, classname), gensym("objargs"));
  t_qor_int keys = 0;
  t_symbol **names = nullptr;
  if (!args || dictionary_getkeys_ordered(args, &keys, &names) || keys <= 0) return;
  auto *records = (t_jnewobj_arginfo *)sysmem_newptrclear((t_qor_size)keys * sizeof(t_jnewobj_arginfo));
  if (!records) return;
  for (t_qor_int i = 0; i < keys; i++) {
    t_jnewobj_arginfo &a = records[i];
    t_dictionary *d = entry_dictionary(args, names[i]);
    // An argument whose entry does not say otherwise counts as optional.
    t_qor_int optional = 1;
    a.name = names[i];
    a.fullname = entry_text(d, "fullname");
    a.type = entry_text(d, "type");
    a.digest = entry_text(d, "digest");
    a.description = entry_text(d, "description");
    if (d) dictionary_getlong(d, gensym("optional"), &optional);
    a.optional = optional;
  }
  // Frees only the array of keys. The records and the text copies in them pass to the caller, and
  // a text that was not found is null.
  sysmem_freeptr(names);
  *count = keys;
  *info = records;
}

void jnewobj_getattributeinfo(t_jnewobj *x, t_symbol *classname, t_qor_int *count, t_jnewobj_attrinfo **info) {
  if (!count || !info) return;
  *count = 0;
  t_dictionary *attrs = entry_dictionary(class_info(x, classname), gensym("attributes"));
  t_qor_int keys = 0;
  t_symbol **names = nullptr;
  if (!attrs || dictionary_getkeys_ordered(attrs, &keys, &names) || keys <= 0) return;
  // There is room for every attribute, but only those that can be set are filled in, from the
  // front. With 5 attributes of which 2 have "set" 0, taken ends at 3. If the allocation fails the
  // loop does not run and taken stays 0.
  auto *records = (t_jnewobj_attrinfo *)sysmem_newptrclear((t_qor_size)keys * sizeof(t_jnewobj_attrinfo));
  t_qor_int taken = 0;
  for (t_qor_int i = 0; records && i < keys; i++) {
    t_dictionary *d = entry_dictionary(attrs, names[i]);
    // An attribute without a "set" entry counts as settable, and one without "size" reports 0.
    t_qor_int settable = 1, size = 0;
    if (d) dictionary_getlong(d, gensym("set"), &settable);
    if (!settable) continue;
    if (d) dictionary_getlong(d, gensym("size"), &size);
    t_jnewobj_attrinfo &a = records[taken++];
    a.name = names[i];
    a.type = entry_text(d, "type");
    a.description = entry_text(d, "description");
    a.digest = entry_text(d, "digest");
    a.mark = 0;
    a.size = size;
  }
  sysmem_freeptr(names);
  // With nothing to report the records are freed here, so a count of 0 leaves the caller nothing
  // to release.
  if (!taken) {
    sysmem_freeptr(records);
    return;
  }
  *count = taken;
  *info = records;
}

void jnewobj_getnametextandicon(t_jnewobj *x, t_symbol *classname, t_symbol *role, char **digest,
                                t_object **icon) {
  t_dictionary *d = class_info(x, classname);
  if (digest && d) {
    char *text = entry_text(d, "digest");
    // Written only when a text was found, so the caller's value stays otherwise.
    if (text) *digest = text;
  }
  // The icon depends on the role alone and is given even when the class has no information.
  if (icon && role) *icon = (t_object *)patcherhook_filekind_nametoicon(role);
}

t_qor_int jnewobj_getdescription(t_jnewobj *x, t_symbol *classname, void *, char **text) {
  t_dictionary *d = class_info(x, classname);
  if (!d || !text) return 0;
  // The XML form is preferred and the plain description is the fallback. On 1 the caller owns the
  // text; on 0 its slot is unchanged.
  char *t = entry_text(d, "description_xml");
  if (!t) t = entry_text(d, "description");
  if (!t) return 0;
  *text = t;
  return 1;
}

void jnewobj_autocomplete_addmethods(t_class *c) {
  // A_CANT means the arguments are not checked and the message cannot be sent from a patcher, so
  // callers in C have to match these signatures exactly.
  class_addmethod(c, M(jnewobj_autocompletion), "autocompletion", A_CANT, 0);
  class_addmethod(c, M(jnewobj_tokenmode), "tokenmode", A_CANT, 0);
  class_addmethod(c, M(jnewobj_replacenametext), "replacenametext", A_CANT, 0);
  class_addmethod(c, M(jnewobj_autocompletion_query), "autocompletion_query", A_CANT, 0);
  class_addmethod(c, M(jnewobj_getargumentinfo), "getargumentinfo", A_CANT, 0);
  class_addmethod(c, M(jnewobj_getattributeinfo), "getattributeinfo", A_CANT, 0);
  class_addmethod(c, M(jnewobj_getnametextandicon), "getnametextandicon", A_CANT, 0);
  class_addmethod(c, M(jnewobj_getdescription), "getdescription", A_CANT, 0);
}
