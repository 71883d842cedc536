// Message digests of byte blocks.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

// Length of the MD5 digest text: 32 lower-case hexadecimal digits.
#define MD5_HASH_TEXT_LENGTH 32

// The MD5 digest of length bytes as a NUL-terminated text in a new block
// (sysmem_newptr; the caller frees it). 0; -1 for null data, a length of 0,
// a null out-pointer or no memory (*text then null when text is given).
QOR_API t_qor_err md5_hash(const void *data, t_qor_size length, char **text);

QOR_END_C
