// MD5 digests through the toolkit.
#include "core/runtime/digest.h"

#include <string.h>

#include <juce_cryptography/juce_cryptography.h>

// Hashes the bytes with JUCE and copies the hexadecimal text into a block the caller owns; *text
// is cleared before the data is checked, so failures leave null.
t_qor_err md5_hash(const void *data, t_qor_size length, char **text) {
  if (!text) return -1;
  *text = nullptr;
  if (!data || !length) return -1;
  juce::String hex = juce::MD5(data, (size_t)length).toHexString().toLowerCase();
  char *out = sysmem_newptr(MD5_HASH_TEXT_LENGTH + 1);
  if (!out) return -1;
  memcpy(out, hex.toRawUTF8(), MD5_HASH_TEXT_LENGTH);
  out[MD5_HASH_TEXT_LENGTH] = 0;
  *text = out;
  return 0;
}
