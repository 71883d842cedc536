/*
 * Looks up the application's document types in one constant table, by file type, extension or
 * name. The lookups walk it from the top, so the order of the entries decides the order of the
 * names returned, and the first extension or type in an entry is the one given back for its name.
 */
#include "ui/document_types.h"

#include <string.h>
#include <strings.h>

#include "core/files/filetype.h"

namespace qor_ui {

const std::vector<DocumentType> &documentTypes() {
  static const std::vector<DocumentType> table = {
      {"Qor Patcher", {"qorpat"}, {"JSON"}},
      {"Qor Help File", {"qorhelp"}, {"JSON"}},
      {"Qor Binary Patcher", {"pat", "qvb"}, {"qorb"}},
      {"Qor Collective", {"qvf"}, {"qv@c"}},
      {"Text File", {"txt"}, {"TEXT"}},
  };
  return table;
}

}  // namespace qor_ui

namespace {

std::string type_text(t_qor_uint type) {
  char text[5];
  fileformat_typetostring(type, text);
  return std::string(text, 4);
}

// The pointer leads into the static table, so it stays valid after the return.
const qor_ui::DocumentType *named(const char *name) {
  if (!name) return nullptr;
  for (const qor_ui::DocumentType &d : qor_ui::documentTypes())
    if (strcmp(d.name, name) == 0) return &d;
  return nullptr;
}

}  // namespace

std::vector<std::string> cocoa_utils_ostype_to_cfbundletypes(t_qor_uint type) {
  const std::string text = type_text(type);
  std::vector<std::string> names;
  // Compared with case; the text "JSON" finds both Qor Patcher and Qor Help File.
  for (const qor_ui::DocumentType &d : qor_ui::documentTypes())
    for (const char *t : d.types)
      if (text == t) {
        names.emplace_back(d.name);
        break;
      }
  if (names.empty()) names.push_back(text);
  return names;
}

std::vector<std::string> cocoa_utils_extension_to_cfbundletypes(const char *extension) {
  std::vector<std::string> names;
  // Compared without case, so "PAT" finds Qor Binary Patcher; a null extension matches nothing.
  for (const qor_ui::DocumentType &d : qor_ui::documentTypes())
    for (const char *e : d.extensions)
      if (extension && strcasecmp(extension, e) == 0) {
        names.emplace_back(d.name);
        break;
      }
  if (names.empty()) names.emplace_back();
  return names;
}

t_qor_uint cocoa_utils_cfbundletype_to_ostype(const char *name) {
  const qor_ui::DocumentType *d = named(name);
  return d && !d->types.empty() ? cocoa_utils_string_to_ostype(d->types.front()) : 0;
}

std::string cocoa_utils_cfbundletype_extension(const char *name) {
  const qor_ui::DocumentType *d = named(name);
  return d && !d->extensions.empty() ? d->extensions.front() : "";
}

t_qor_uint cocoa_utils_string_to_ostype(const char *text) {
  unsigned char b[4] = {0, 0, 0, 0};
  for (size_t i = 0; text && i < 4 && text[i]; i++) b[i] = (unsigned char)text[i];
  // "pat" becomes 0x70617420, its fourth byte filled with a blank; "qv" keeps a 0 third byte and
  // becomes 0x71760020, and null gives 0x00000020.
  if (!b[3]) b[3] = ' ';
  return ((t_qor_uint)b[0] << 24) | ((t_qor_uint)b[1] << 16) | ((t_qor_uint)b[2] << 8) | b[3];
}
