// The application's document types: a name, the extensions and the file
// types of each, and the lookups of the save panel over them.
#pragma once

#include <string>
#include <vector>

#include "core/objects/qor_types.h"

namespace qor_ui {

struct DocumentType {
  const char *name;
  std::vector<const char *> extensions;  // without the dot
  std::vector<const char *> types;       // four-character file types
};

const std::vector<DocumentType> &documentTypes();

}  // namespace qor_ui

// The names of the document types that list this file type, each once; with
// none, the type's four-character text alone.
std::vector<std::string> cocoa_utils_ostype_to_cfbundletypes(t_qor_uint type);
// The same for an extension; with none, one empty name.
std::vector<std::string> cocoa_utils_extension_to_cfbundletypes(const char *extension);
// The first file type of the first document type of that name; 0 when none.
t_qor_uint cocoa_utils_cfbundletype_to_ostype(const char *name);
// The first extension of the first document type of that name; empty when none.
std::string cocoa_utils_cfbundletype_extension(const char *name);
// The first four bytes packed big-endian; bytes past the end of a shorter
// text are 0 and a 0 fourth byte counts as a blank.
t_qor_uint cocoa_utils_string_to_ostype(const char *text);
