// Shared by the file-type files: the registry and the sniffer list.
#pragma once

#include <string>
#include <vector>

#include "core/files/filetype.h"

namespace qor_filetype {

// The registry, made on first use (null after fileformat_shutdown).
struct Registry;
Registry *registry();
// Rows in registration order; empty without a registry.
const std::vector<t_fileformat_entry *> &entries();
// The rows of one type in registration order, or null.
const std::vector<t_fileformat_entry *> *entries_of_type(t_qor_uint type);
// Makes the built-in sniffers (once; later calls do nothing).
void install_builtin_sniffers();

// The file-name part of a name: what follows its last '/'.
const char *leaf(const char *name);
// Copies into a QOR_PATH_CHARS buffer; empty when it does not fit.
void copy_out(char *out, const std::string &s);
// The suffix as fileformat_suffix finds it.
std::string suffix_of(const char *name);
bool type_listed(t_qor_uint type, const t_qor_uint *types, short count);
// A listed type has a row with this suffix.
bool suffix_registered_for(const std::string &suffix, const t_qor_uint *types, short count);

}  // namespace qor_filetype
