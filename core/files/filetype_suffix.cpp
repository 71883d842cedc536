// Suffixes of names and conversions between types, strings and symbols.
#include <string.h>
#include <strings.h>

#include <cctype>

#include "core/files/filetype_private.h"
#include "core/objects/symbol.h"

namespace qor_filetype {

// Cuts suffixes out of file names and converts between suffixes, numeric types and symbols. A
// suffix includes its dot and is sought only after the last slash, so "a.b/c" has none. The name
// functions cut the suffix first and then ask the registry, either for the first row with that
// suffix or for a row of a listed type. With a type list, an ending that is not registered for a
// listed type stays part of the name. Suffix and base buffers must hold QOR_PATH_CHARS characters.
const char *leaf(const char *name) {
  const char *slash = strrchr(name, '/');
  return slash ? slash + 1 : name;
}

void copy_out(char *out, const std::string &s) {
  if (!out) return;
  // The closing zero needs room as well, so a string of exactly QOR_PATH_CHARS characters does not
  // fit.
  if (s.size() >= QOR_PATH_CHARS) {
    out[0] = 0;
    return;
  }
  memcpy(out, s.c_str(), s.size() + 1);
}

// Takes the last dot: "a.b.txt" gives ".txt". A leading dot counts here, so ".profile" is all
// suffix, unlike in fileformat_divide.
std::string suffix_of(const char *name) {
  if (!name) return {};
  const char *dot = strrchr(leaf(name), '.');
  return dot ? std::string(dot) : std::string();
}

// A null list matches nothing, whereas the sniffing functions take a null list to mean any type.
bool type_listed(t_qor_uint type, const t_qor_uint *types, short count) {
  if (!types) return false;
  for (short i = 0; i < count; i++)
    if (types[i] == type) return true;
  return false;
}

// Looks at each row with the suffix, not just the first, so ".pat" passes for "TEXT" although a
// lookup gives "qorb".
bool suffix_registered_for(const std::string &suffix, const t_qor_uint *types, short count) {
  if (suffix.empty()) return false;
  for (const t_fileformat_entry *e : entries())
    if (strcasecmp(e->suffix->s_name, suffix.c_str()) == 0 && type_listed(e->type, types, count)) return true;
  return false;
}

}  // namespace qor_filetype

using namespace qor_filetype;

void fileformat_suffix(const char *name, char *suffix) { copy_out(suffix, suffix_of(name)); }

void fileformat_divide(const char *name, char *suffix, char *base) {
  if (!name) name = "";
  const char *file = leaf(name);
  const char *dot = strrchr(file, '.');
  // A name that merely starts with a dot has no suffix here: ".profile" is returned whole as the
  // base.
  if (dot == file) dot = nullptr;
  if (!dot) {
    copy_out(suffix, "");
    copy_out(base, name);
    return;
  }
  copy_out(suffix, dot);
  // The base keeps its folders: "dir/a.txt" gives "dir/a".
  copy_out(base, std::string(name, dot - name));
}

void fileformat_suffix2(const char *name, char *suffix) {
  std::string out;
  if (name) {
    const char *file = leaf(name);
    const char *last = strrchr(file, '.');
    if (last) {
      const char *second = nullptr;
      // Ends on the dot before the last one, so "a.b.xml" gives ".b.xml"; a name with fewer than
      // two dots gives an empty suffix.
      for (const char *p = file; p < last; p++)
        if (*p == '.') second = p;
      if (second) out = second;
    }
  }
  copy_out(suffix, out);
}

// Returns 0 only without a suffix or a registry; an unknown suffix returns 1 with type 0.
short fileformat_type(const char *name, t_qor_uint *type) {
  if (!registry()) return 0;
  std::string suffix = suffix_of(name);
  if (suffix.empty()) return 0;
  const t_fileformat_entry *e = fileformat_lookup(suffix.c_str());
  if (type) *type = e ? e->type : 0;
  return 1;
}

t_qor_uint fileformat_suffixtotype(const char *suffix) {
  const t_fileformat_entry *e = fileformat_lookup(suffix);
  return e ? e->type : 0;
}

t_symbol *fileformat_suffixtodesc(const char *suffix) {
  const t_fileformat_entry *e = fileformat_lookup(suffix);
  return e ? e->description : nullptr;
}

// An unregistered suffix gives 0, the same answer as a row with nosub set.
short fileformat_subok(const char *suffix) {
  const t_fileformat_entry *e = fileformat_lookup(suffix);
  return e && !e->nosub ? 1 : 0;
}

// Both arrays are optional and run in parallel; one that is passed must have room for
// FILEFORMAT_MAX_SUFFIXES symbols.
void fileformat_typetosuffix_description(t_qor_uint type, t_symbol **suffixes, t_symbol **descriptions,
                                         long *count) {
  long n = 0;
  if (const std::vector<t_fileformat_entry *> *rows = entries_of_type(type)) {
    for (const t_fileformat_entry *e : *rows) {
      if (n == FILEFORMAT_MAX_SUFFIXES) break;
      if (suffixes) suffixes[n] = e->suffix;
      if (descriptions) descriptions[n] = e->description;
      n++;
    }
  }
  if (count) *count = n;
}

void fileformat_typetosuffix(t_qor_uint type, t_symbol **suffixes, long *count) {
  fileformat_typetosuffix_description(type, suffixes, nullptr, count);
}

void fileformat_typetofirstsuffix(t_qor_uint type, t_symbol **suffix) {
  if (!suffix) return;
  const std::vector<t_fileformat_entry *> *rows = entries_of_type(type);
  *suffix = rows && !rows->empty() ? rows->front()->suffix : gensym("");
}

// A name without a suffix could be of any type, so it passes.
short fileformat_suffixcouldmap(const char *name, t_qor_uint type) {
  std::string suffix = suffix_of(name);
  if (suffix.empty()) return 1;
  return suffix_registered_for(suffix, &type, 1) ? 1 : 0;
}

short fileformat_match(const char *name, const t_qor_uint *types, short count, char *base, t_qor_uint *type) {
  char suffix[QOR_PATH_CHARS];
  char stem[QOR_PATH_CHARS];
  fileformat_divide(name, suffix, stem);
  // The base is filled before the tests, so the caller has it even when the result is 0.
  if (base) copy_out(base, stem);
  if (!*suffix) return 0;
  const t_fileformat_entry *e = fileformat_lookup(suffix);
  if (!e || !type_listed(e->type, types, count)) return 0;
  if (type) *type = e->type;
  return 1;
}

void fileformat_typesuffix(const char *name, char *suffix, const t_qor_uint *types, short count) {
  std::string single = suffix_of(name);
  std::string out;
  if (suffix_registered_for(single, types, count)) {
    out = single;
    if (strcasecmp(single.c_str(), ".xml") == 0) {
      char two[QOR_PATH_CHARS];
      fileformat_suffix2(name, two);
      // For ".xml" the double suffix decides when there is one: "a.b.xml" gives ".b.xml" if that
      // is registered for a listed type and otherwise nothing, while "a.xml" keeps ".xml".
      if (*two) out = suffix_registered_for(two, types, count) ? two : "";
    }
  }
  copy_out(suffix, out);
}

void fileformat_stripsuffixnosub(char *name, const t_qor_uint *types, short count, short force) {
  if (!name) return;
  char suffix[QOR_PATH_CHARS];
  fileformat_typesuffix(name, suffix, types, count);
  if (!*suffix) return;
  const t_fileformat_entry *e = fileformat_lookup(suffix);
  // A nosub suffix such as ".help" stays on the name unless force is set.
  if (e && e->nosub && !force) return;
  size_t n = strlen(name), k = strlen(suffix);
  if (k <= n && strcasecmp(name + n - k, suffix) == 0) name[n - k] = 0;
}

void fileformat_stripsuffix(char *name, const t_qor_uint *types, short count) {
  fileformat_stripsuffixnosub(name, types, count, 0);
}

// Only a is tried without its suffix: with "qorb" listed, "x.pat" equals "x", but "x" does not
// equal "x.pat". Null sorts before a string, and two nulls are equal.
int fileformat_strcmp(const char *a, const char *b, const t_qor_uint *types, short count) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  int r = strcmp(a, b);
  if (r == 0 || !types || count <= 0) return r;
  size_t n = strlen(a);
  if (n >= QOR_PATH_CHARS) return r;
  // Stripping writes into the name, so it works on a copy and leaves a as it was.
  char stripped[QOR_PATH_CHARS];
  memcpy(stripped, a, n + 1);
  fileformat_stripsuffix(stripped, types, count);
  return strcmp(stripped, b);
}

// Writes five bytes, highest byte of the type first: 0x54455854 becomes "TEXT".
void fileformat_typetostring(t_qor_uint type, char *out) {
  if (!out) return;
  for (int i = 0; i < 4; i++) out[i] = (char)((type >> (24 - 8 * i)) & 0xFF);
  out[4] = 0;
}

void fileformat_symtofiletype(t_symbol *s, t_qor_uint *type) {
  if (!type) return;
  const char *name = s && s->s_name ? s->s_name : "";
  t_qor_uint code = 0;
  for (int i = 0; i < 4; i++) {
    // Short names are filled up with blanks, and characters after the fourth are ignored. The
    // unsigned cast keeps bytes above 127 from spreading sign bits over the code.
    unsigned char c = *name ? (unsigned char)*name++ : ' ';
    code = (code << 8) | c;
  }
  *type = code;
}

void fileformat_filetypetosym(t_qor_uint type, t_symbol **s) {
  if (!s) return;
  char text[5];
  fileformat_typetostring(type, text);
  // Removes the blanks that fileformat_symtofiletype adds, so "AB" comes back as "AB" and not with
  // two blanks behind it.
  for (int i = 3; i >= 0 && text[i] == ' '; i--) text[i] = 0;
  *s = gensym(text);
}
