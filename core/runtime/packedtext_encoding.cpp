// The 6-bit text encoding, its decoding table and bit ranges of byte blocks.
#include <array>

#include "core/runtime/packedtext_private.h"

namespace packedtext {
namespace {

// Builds the inverse of kAlphabet at compile time: each of its 64 characters maps to its index
// ('.' to 0, 'A' to 1, '+' to 63) and every other byte to kNotInAlphabet. The bound of 64 leaves
// out the closing NUL of kAlphabet.
constexpr std::array<unsigned char, 256> make_table() {
  std::array<unsigned char, 256> t{};
  for (auto &v : t) v = kNotInAlphabet;
  for (unsigned char i = 0; i < 64; i++) t[(unsigned char)kAlphabet[i]] = i;
  return t;
}
constexpr std::array<unsigned char, 256> kTable = make_table();

}  // namespace

// Packs bytes low bits first: each group of three becomes a 24-bit number whose lowest six bits
// give the first character. The single byte 1 gives "A.".
void encode(const unsigned char *data, size_t n, char *out) {
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = data[i] | (uint32_t)data[i + 1] << 8 | (uint32_t)data[i + 2] << 16;
    *out++ = kAlphabet[v & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[v >> 18];
  }
  size_t rest = n - i;
  if (rest == 0) return;
  uint32_t v = data[i] | (rest == 2 ? (uint32_t)data[i + 1] << 8 : 0);
  *out++ = kAlphabet[v & 63];
  *out++ = kAlphabet[(v >> 6) & 63];
  // Two leftover bytes fill 16 bits, so the third character carries only the top four and its
  // index stays below 16.
  if (rest == 2) *out++ = kAlphabet[v >> 12];
}

bool decode(const char *chars, size_t count, unsigned char *out, size_t n) {
  for (size_t i = 0; i < n; i++) out[i] = 0;
  uint32_t acc = 0;
  int bits = 0;
  size_t pos = 0;
  for (size_t i = 0; i < count; i++) {
    unsigned char v = kTable[(unsigned char)chars[i]];
    if (v == kNotInAlphabet) return false;
    acc |= (uint32_t)v << bits;
    bits += 6;
    // At most six bits wait before a character is added, so acc never exceeds 12 bits and one
    // character completes at most one byte.
    if (bits >= 8) {
      if (pos < n) out[pos++] = (unsigned char)acc;
      acc >>= 8;
      bits -= 8;
    }
  }
  // Stores an incomplete last byte when out still has room: two characters carry 12 bits, so with
  // n = 2 the second byte gets the last four.
  if (bits > 0 && pos < n) out[pos] = (unsigned char)acc;
  return true;
}

std::string encode_counted(const unsigned char *data, size_t n) {
  std::string s = std::to_string(n);
  s.push_back('.');
  size_t head = s.size();
  s.resize(head + encoded_length(n));
  encode(data, n, s.data() + head);
  return s;
}

}  // namespace packedtext

// Bit 0 is the lowest bit of the first byte. With first = 6 and count = 4, two bits come from byte
// 0 and the next two from byte 1. Bits beyond length read as 0.
t_qor_uint getBitRange(const void *data, t_qor_size length, t_qor_size first, t_qor_int count) {
  if (!data || count <= 0) return 0;
  if (count > 32) count = 32;
  const unsigned char *bytes = static_cast<const unsigned char *>(data);
  uint64_t value = 0;
  int got = 0;
  t_qor_size byte = first >> 3;
  int offset = (int)(first & 7);
  while (got < count && byte < length) {
    value |= (uint64_t)(bytes[byte] >> offset) << got;
    got += 8 - offset;
    offset = 0;
    byte++;
  }
  return (t_qor_uint)(value & ((count == 32) ? 0xFFFFFFFFull : ((1ull << count) - 1)));
}

// Writes in the bit order that getBitRange reads, changing only the masked bits of each byte. With
// first = 6, count = 4 and value = 11, byte 0 gets 3 in its top two bits and byte 1 gets 2 in its
// lowest two. Bits that would fall beyond length are dropped.
void setBitRange(void *data, t_qor_size length, t_qor_size first, t_qor_int count, t_qor_uint value) {
  if (!data || count <= 0) return;
  if (count > 32) count = 32;
  unsigned char *bytes = static_cast<unsigned char *>(data);
  uint64_t v = value & ((count == 32) ? 0xFFFFFFFFull : ((1ull << count) - 1));
  t_qor_size byte = first >> 3;
  int offset = (int)(first & 7);
  int left = count;
  while (left > 0 && byte < length) {
    int take = 8 - offset < left ? 8 - offset : left;
    unsigned char mask = (unsigned char)(((1u << take) - 1) << offset);
    bytes[byte] = (unsigned char)((bytes[byte] & ~mask) | ((v << offset) & mask));
    v >>= take;
    left -= take;
    offset = 0;
    byte++;
  }
}

const unsigned char *atomarray_initdecodingtable(void) { return packedtext::kTable.data(); }
