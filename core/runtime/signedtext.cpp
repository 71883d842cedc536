// RSA keys through the toolkit, and signing and checking dictionaries as text.
#include "core/runtime/signedtext.h"

#include <string.h>

#include <juce_cryptography/juce_cryptography.h>

#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/runtime/digest.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/objects/object.h"
#include "core/runtime/packedtext.h"

namespace {

// Turns a dictionary into signed text and back. Signing writes the dictionary as JSON, applies the
// private key to the text of its MD5 digest, and packs the signature's length, the signature and
// the JSON into one compressed text. Checking unpacks that block, applies the public key to the
// signature and compares the result with a fresh digest, and the JSON is parsed only if they
// match. Both directions go through rsakey_apply, which takes a key as text and works on plain
// byte blocks.
constexpr t_qor_int kMinKeyBits = 17;  // the toolkit's generator needs more than 16
constexpr t_qor_int kMaxKeyBits = 16384;

// A hexadecimal number between optional blanks; false for anything else.
bool parse_hex(const char *from, const char *to, juce::BigInteger &value) {
  while (from < to && (*from == ' ' || *from == '\t')) from++;
  while (to > from && (to[-1] == ' ' || to[-1] == '\t')) to--;
  // Nothing but blanks is no number, so a key text such as "10001, " is refused.
  if (from == to) return false;
  for (const char *p = from; p < to; p++)
    if (juce::CharacterFunctions::getHexDigitValue((juce::juce_wchar)(unsigned char)*p) < 0) return false;
  // Each character is checked beforehand because parseString skips what it cannot read instead of
  // failing. The check also rules out a minus sign.
  value.parseString(juce::String(from, (size_t)(to - from)), 16);
  return true;
}

struct Key {
  juce::BigInteger exponent, modulus;
  // RSAKey is built from text, with the two hexadecimal parts joined by a comma.
  juce::RSAKey rsa() const { return juce::RSAKey(exponent.toString(16) + "," + modulus.toString(16)); }
  // Rounds up to whole bytes: a 2048-bit modulus has its highest bit at 2047, and (2047 + 8) >> 3
  // is 256. signature_holds then takes signatures of up to 256 + 65 = 321 bytes.
  int modulus_bytes() const { return (modulus.getHighestBit() + 8) >> 3; }
};

// A usable key: both parts given and nonzero.
bool parse_key(const char *text, Key &key) {
  // The split is at the first comma. A second one lands in the modulus part and fails the digit
  // check there.
  const char *comma = strchr(text, ',');
  if (!comma) return false;
  if (!parse_hex(text, comma, key.exponent) || !parse_hex(comma + 1, comma + strlen(comma), key.modulus))
    return false;
  return !key.exponent.isZero() && !key.modulus.isZero();
}

char *copy_text(const juce::String &s) {
  size_t n = s.getNumBytesAsUTF8();
  char *out = sysmem_newptr(n + 1);
  // The byte count leaves out the terminating NUL, so one more byte is copied.
  if (out) memcpy(out, s.toRawUTF8(), n + 1);
  return out;
}

void put_le32(unsigned char *p, uint32_t v) {
  // Shifting makes the order the same on any machine: 300 is stored as 2C 01 00 00.
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}

uint32_t get_le32(const unsigned char *p) {
  // The bytes are widened before the shift, as a top byte of 0x80 or more would not fit a signed
  // int when shifted by 24.
  return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The JSON text of d in a new handle (detached from the writer), or null.
t_handle write_json(t_dictionary *d) {
  t_jsonwriter *w = jsonwriter_new();
  if (!w) return nullptr;
  t_handle out = nullptr;
  // The output must be detached before the writer is freed, or the handle returned would not be
  // the caller's to keep.
  if (jsonwriter_writedictionary(w, d) == 0 && jsonwriter_getoutput(w, &out) == 0 && out)
    jsonwriter_detachoutput(w, 1);
  else
    out = nullptr;
  object_free(w);
  return out;
}

// The dictionary of a JSON text, or null.
t_dictionary *read_json(const char *text, size_t length) {
  t_jsonreader *r = jsonreader_new();
  if (!r) return nullptr;
  t_atom result;
  t_dictionary *d = nullptr;
  if (jsonreader_parse_len(r, text, (t_qor_int)length, &result) == 0) {
    t_object *o = (t_object *)atom_getobj(&result);
    // JSON may hold something other than a dictionary at its top level. Such an object is freed
    // here and the result stays null.
    if (o && object_class(o) == dictionary_class()) d = (t_dictionary *)o;
    else if (o) object_free(o);
  }
  object_free(r);
  return d;
}

// The signed block of a JSON text in a new pointer block, or null.
char *signed_block(const char *privatekey, const char *json, size_t length, size_t *size) {
  char *digest = nullptr, *signature = nullptr, *block = nullptr;
  t_qor_size s = 0;
  // The length field has 4 bytes, hence the upper limit on s.
  if (md5_hash(json, length, &digest) == 0 &&
      rsakey_apply(privatekey, digest, MD5_HASH_TEXT_LENGTH, &signature, &s) == 0 && s > 0 && s <= UINT32_MAX) {
    // With a 256-byte signature and 100 bytes of JSON the block has 360 bytes, and the JSON starts
    // at 260.
    block = sysmem_newptr(4 + s + length);
    if (block) {
      put_le32(reinterpret_cast<unsigned char *>(block), (uint32_t)s);
      memcpy(block + 4, signature, s);
      memcpy(block + 4 + s, json, length);
      *size = 4 + s + length;
    }
  }
  sysmem_freeptr(digest);
  sysmem_freeptr(signature);
  return block;
}

// Whether the public key turns signature into exactly the digest text of json.
bool signature_holds(const char *publickey, const Key &key, const char *signature, size_t s, const char *json,
                     size_t length) {
  // The key works digit by digit in base modulus, so the signature of a value
  // below 2^256 has at most 512 bits plus one digit: longer ones are refused
  // before any work.
  if (s == 0 || s > (size_t)key.modulus_bytes() + 65) return false;
  char *recovered = nullptr, *digest = nullptr;
  t_qor_size r = 0;
  // The length is compared before the bytes, so memcmp never reads past a shorter result.
  bool holds = rsakey_apply(publickey, signature, s, &recovered, &r) == 0 &&
               md5_hash(json, length, &digest) == 0 && r == MD5_HASH_TEXT_LENGTH &&
               memcmp(recovered, digest, MD5_HASH_TEXT_LENGTH) == 0;
  sysmem_freeptr(recovered);
  sysmem_freeptr(digest);
  return holds;
}

}  // namespace

t_qor_err rsakey_apply(const char *key, const void *data, t_qor_size length, char **result,
                       t_qor_size *resultlength) {
  // Cleared before any check, because signed_block and signature_holds free their pointers whether
  // or not the call succeeded.
  if (result) *result = nullptr;
  if (resultlength) *resultlength = 0;
  if (!key || !data || !result || !resultlength) return -1;
  Key k;
  if (!parse_key(key, k)) return -1;
  juce::BigInteger value;
  value.loadFromMemoryBlock(juce::MemoryBlock(data, (size_t)length));
  if (value.isZero()) return -1;
  if (!k.rsa().applyToValue(value)) return -1;
  juce::MemoryBlock bytes = value.toMemoryBlock();
  // The extra byte stays 0, so a result that is text is also terminated. It is not counted in
  // resultlength.
  char *out = sysmem_newptrclear(bytes.getSize() + 1);
  if (!out) return -1;
  memcpy(out, bytes.getData(), bytes.getSize());
  *result = out;
  *resultlength = bytes.getSize();
  return 0;
}

t_qor_err rsakey_createkeypair(char **publickey, char **privatekey, t_qor_int bits) {
  if (publickey) *publickey = nullptr;
  if (privatekey) *privatekey = nullptr;
  // The range check comes before the cast to int below, so the cast cannot lose anything.
  if (!publickey || !privatekey || bits < kMinKeyBits || bits > kMaxKeyBits) return -1;
  juce::RSAKey pub, priv;
  juce::RSAKey::createKeyPair(pub, priv, (int)bits);
  *publickey = copy_text(pub.toString());
  *privatekey = copy_text(priv.toString());
  // If either copy fails both are released, so the caller gets two keys or none.
  if (!*publickey || !*privatekey) {
    sysmem_freeptr(*publickey);
    sysmem_freeptr(*privatekey);
    *publickey = *privatekey = nullptr;
    return -1;
  }
  return 0;
}

t_qor_err jcrypto_dictionarytosignedtext(const char *privatekey, struct dictionary *d, t_handle h) {
  if (!privatekey || !d || !h) return -1;
  t_handle json = write_json(d);
  if (!json) return -1;
  size_t length = sysmem_handlesize(json);
  // A NUL at the end of the writer's output is left out, so the digest covers the bare JSON: "{}"
  // counts as 2 bytes, not 3.
  if (length && (*json)[length - 1] == 0) length--;
  size_t size = 0;
  char *block = length ? signed_block(privatekey, *json, length, &size) : nullptr;
  sysmem_freehandle(json);
  if (!block) return -1;
  // The caller's handle is not touched before this last step, so earlier failures leave it as it
  // was.
  t_qor_err err = compression_compressjson(block, size, h);
  sysmem_freeptr(block);
  return err ? -1 : 0;
}

t_qor_err jcrypto_signedtexttodictionary(const char *publickey, const char *text, t_qor_size length,
                                         struct dictionary **d) {
  if (d) *d = nullptr;
  if (!publickey || !text || !d) return -1;
  Key key;
  // A malformed key is refused before any unpacking. The parsed key serves for the size limit,
  // while rsakey_apply parses the text again.
  if (!parse_key(publickey, key)) return -1;
  t_handle h = sysmem_newhandle(0);
  if (!h) return -1;
  t_qor_err err = -1;
  if (compression_decompressjson(text, length, h) == 0) {
    size_t n = sysmem_handlesize(h) - 1;  // without the NUL the unpacking appends
    const unsigned char *block = reinterpret_cast<const unsigned char *>(*h);
    if (n >= 4) {
      size_t s = get_le32(block);
      // Compared by subtraction, which the test above keeps from wrapping, so a huge stored length
      // cannot pass. With n = 360 and s = 256 the JSON is the 100 bytes from offset 260.
      if (s <= n - 4) {
        const char *json = *h + 4 + s;
        size_t jsonlength = n - 4 - s;
        // The signature is checked over the JSON bytes exactly as unpacked, before the reader sees
        // any of them.
        if (signature_holds(publickey, key, *h + 4, s, json, jsonlength)) {
          *d = read_json(json, jsonlength);
          if (*d) err = 0;
        }
      }
    }
  }
  sysmem_freehandle(h);
  return err;
}
