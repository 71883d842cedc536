// MD5 digest text, RSA keys over byte blocks, and signed dictionary text.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/runtime/digest.h"
#include "core/runtime/jsonwriter.h"
#include "core/objects/object.h"
#include "core/runtime/packedtext.h"
#include "core/runtime/signedtext.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"

namespace {

// Two 512-bit key pairs made for these tests (exponent, modulus).
const char *const kPublicA =
    "10001,6ff3c53b04e2ed529589841f55661f8080efd3dde80720a213b51d3d4450152e35bd0707d584b4adf35270695554da2476066829fa"
    "34d22fbcb5e633ff433173";
// The part after the comma repeats the modulus of kPublicA; the two exponents undo each other only
// under that shared modulus.
const char *const kPrivateA =
    "5b7b86262e5e09b4bc81bd37a59f680aa852527d3947e9c0c7fdee40cc7bec71d97f5455987bd3d2e3cd006b46442926dde684c58e55c5"
    "65e4b7e62e7a1d38e1,6ff3c53b04e2ed529589841f55661f8080efd3dde80720a213b51d3d4450152e35bd0707d584b4adf3527069555"
    "4da2476066829fa34d22fbcb5e633ff433173";
// A second, well-formed pair with the same public exponent but another modulus, for checking a
// text against the wrong signer.
const char *const kPublicB =
    "10001,8e4f6e4e066b1f9021b0c4cbc3603a6052369db13b5f7d7ab148c64b2ff8c141d5c9f091a20f0e277978e80864f23aa8953151d0"
    "2c455a124985703ae41cd5cd";
const char *const kPrivateB =
    "ca19e3fccb00b70269d630a57001e8e581dc2e76d46af838962d53eed361e2910e78193cb09678ea39a2446b35eae5eeae4c779b4662dd0"
    "aa36b845fc40f5e1,8e4f6e4e066b1f9021b0c4cbc3603a6052369db13b5f7d7ab148c64b2ff8c141d5c9f091a20f0e277978e80864f23a"
    "a8953151d02c455a124985703ae41cd5cd";

// Owns the handle for one scope, so a failed assertion that returns early still frees it. text()
// stops at the first zero byte and is bounded by the handle's size, so it does not need a
// terminator.
struct Handle {
  t_handle h = sysmem_newhandle(0);
  ~Handle() { sysmem_freehandle(h); }
  std::string bytes() const { return std::string(*h, sysmem_handlesize(h)); }
  std::string text() const { return std::string(*h, strnlen(*h, sysmem_handlesize(h))); }
};

// Applies a key and checks the buffer rules on the way: on failure both outputs are cleared, on
// success the buffer holds n bytes and one zero byte more. The result is built from n because it
// may contain zero bytes itself.
std::string rsa(const char *key, const std::string &value, t_qor_err *err = nullptr) {
  char *out = nullptr;
  t_qor_size n = 0;
  t_qor_err e = rsakey_apply(key, value.data(), value.size(), &out, &n);
  if (err) *err = e;
  if (e) {
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(n, 0u);
    return "<failed>";
  }
  EXPECT_EQ(sysmem_ptrsize(out), n + 1);
  EXPECT_EQ(out[n], 0);
  std::string s(out, n);
  sysmem_freeptr(out);
  return s;
}

std::string md5(const std::string &data) {
  char *text = nullptr;
  EXPECT_EQ(md5_hash(data.data(), data.size(), &text), 0);
  std::string s = text ? text : "";
  sysmem_freeptr(text);
  return s;
}

// Gives dictionaries a comparable form, and also the exact text that gets signed, so the tests can
// build signed blocks by hand. The text is copied before the writer that produced it is freed.
std::string json_of(t_dictionary *d) {
  t_jsonwriter *w = jsonwriter_new();
  EXPECT_EQ(jsonwriter_writedictionary(w, d), 0);
  t_handle h = nullptr;
  jsonwriter_getoutput(w, &h);
  std::string s = h ? std::string(*h) : "";
  object_free(w);
  return s;
}

// Least significant byte first, the form of the block's length field: 1000 is 0x3e8 and gives e8
// 03 00 00.
std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[i] = (char)(v >> (8 * i));
  return s;
}

// A signed block packed as compressed patcher text.
std::string pack(const std::string &block) {
  Handle h;
  EXPECT_EQ(compression_compressjson(block.data(), block.size(), h.h), 0);
  return h.text();
}

std::string unpack(const std::string &text) {
  Handle h;
  EXPECT_EQ(compression_decompressjson(text.data(), text.size(), h.h), 0);
  // The handle's size counts the closing zero byte, which is not part of the block and would spoil
  // the digest if kept.
  return std::string(*h.h, sysmem_handlesize(h.h) - 1);
}

// ---- Digests ---------------------------------------------------------------------

TEST(Digest, Md5TextOfKnownValues) {
  struct Case {
    std::string data, digest;
  } cases[] = {
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string("\0\xff", 2), md5(std::string("\0\xff", 2))},
  };
  for (const auto &c : cases) EXPECT_EQ(md5(c.data), c.digest) << c.data;
  char *text = nullptr;
  EXPECT_EQ(md5_hash("abc", 3, &text), 0);
  // 32 hexadecimal digits and the closing zero byte.
  EXPECT_EQ(sysmem_ptrsize(text), 33u);
  sysmem_freeptr(text);
}

TEST(Digest, RefusesEmptyAndNullArguments) {
  // Starts as an impossible pointer, so the null below shows that a refusal clears the output.
  char *text = (char *)1;
  EXPECT_EQ(md5_hash("abc", 0, &text), -1);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(md5_hash(nullptr, 3, &text), -1);
  EXPECT_EQ(md5_hash("abc", 3, nullptr), -1);
}

// ---- RSA keys -----------------------------------------------------------------------

TEST(RsaKey, AppliesExponentModuloTheModulus) {
  // n = 61 * 53 = 3233 (0xca1), e = 17, d = 2753 (0xac1).
  const char *pub = "11,ca1";
  // 17 * 2753 = 46801 = 15 * 3120 + 1, where 3120 = 60 * 52, so applying both exponents in turn
  // gives back any value below 3233.
  const char *priv = "ac1,ca1";
  std::string m("\x41", 1);  // 65
  std::string c = rsa(pub, m);
  // 2790 is 0x0ae6, hence the bytes e6 and 0a.
  EXPECT_EQ(c, std::string("\xe6\x0a", 2));  // 65^17 mod 3233 = 2790, least significant byte first
  EXPECT_EQ(rsa(priv, c), m);
  // Blanks around the numbers and upper-case digits read too.
  EXPECT_EQ(rsa(" 11 , CA1 ", m), c);
  // Leading zero bytes of the value do not count, and none come out.
  EXPECT_EQ(rsa(pub, std::string("\x41\0\0", 3)), c);
}

TEST(RsaKey, BadKeysAndValuesFailWithClearedOutputs) {
  struct Case {
    const char *key;
    std::string value;
  } cases[] = {
      {"11ca1", "A"},     // no comma: a key of two zeros
      {"0,ca1", "A"},     // zero exponent
      {"11,0", "A"},      // zero modulus
      {"11,", "A"},       // missing modulus
      {"-11,ca1", "A"},   // not a non-negative number
      {"11,cg1", "A"},    // not hexadecimal
      {"11,ca1", ""},     // no value
      {"11,ca1", std::string(4, '\0')},  // the value 0
  };
  for (const auto &c : cases) {
    t_qor_err err = 0;
    // The returned text is not needed here, as the helper itself checks that both outputs were
    // cleared.
    rsa(c.key, c.value, &err);
    EXPECT_EQ(err, -1) << c.key << " / " << c.value.size();
  }
  // Both outputs start with other values, so the null and the 0 below must come from the call.
  char *out = (char *)1;
  t_qor_size n = 7;
  EXPECT_EQ(rsakey_apply(nullptr, "A", 1, &out, &n), -1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(rsakey_apply("11,ca1", nullptr, 1, &out, &n), -1);
  EXPECT_EQ(rsakey_apply("11,ca1", "A", 1, nullptr, &n), -1);
  EXPECT_EQ(rsakey_apply("11,ca1", "A", 1, &out, nullptr), -1);
}

TEST(RsaKey, NewKeyPairsUndoEachOther) {
  char *pub = nullptr, *priv = nullptr;
  ASSERT_EQ(rsakey_createkeypair(&pub, &priv, 128), 0);
  ASSERT_NE(strchr(pub, ','), nullptr);
  ASSERT_NE(strchr(priv, ','), nullptr);
  // The text from the comma on is compared, so the exponents may differ while the modulus may not.
  EXPECT_STREQ(strchr(pub, ','), strchr(priv, ','));  // one modulus
  // Seven bytes are 56 bits, below the modulus of a 128-bit key; a value above the modulus would
  // come back reduced and not as itself.
  std::string value = "digest!";
  EXPECT_EQ(rsa(priv, rsa(pub, value)), value);
  EXPECT_EQ(rsa(pub, rsa(priv, value)), value);
  sysmem_freeptr(pub);
  sysmem_freeptr(priv);

  // pub still holds the address freed above, so the null below shows that a refused size
  // overwrites it.
  EXPECT_EQ(rsakey_createkeypair(&pub, &priv, 16), -1);
  EXPECT_EQ(pub, nullptr);
  EXPECT_EQ(rsakey_createkeypair(nullptr, &priv, 128), -1);
}

// ---- Signed text ------------------------------------------------------------------------

class SignedText : public ::testing::Test {
 protected:
  // Covers a whole number, a float, a symbol, a string, a nested dictionary and a mixed list, so a
  // round trip passes through each of these kinds.
  void SetUp() override {
    d = dictionary_new();
    dictionary_appendlong(d, gensym("version"), 3);
    dictionary_appendfloat(d, gensym("gain"), 0.5);
    dictionary_appendsym(d, gensym("name"), gensym("my device"));
    t_dictionary *sub = dictionary_new();
    dictionary_appendstring(sub, gensym("owner"), "someone");
    // From here the sub-dictionary belongs to d, which is why TearDown frees only d.
    dictionary_appenddictionary(d, gensym("license"), (t_object *)sub);
    t_atom av[3];
    atom_setlong(av, 1);
    atom_setsym(av + 1, gensym("two"));
    atom_setfloat(av + 2, 3.5);
    dictionary_appendatoms(d, gensym("list"), 3, av);
  }
  void TearDown() override { object_free(d); }

  // Signs the fixture's dictionary, with the first private key unless told otherwise, and returns
  // the packed text without its terminator.
  std::string sign(const char *key = kPrivateA) {
    Handle h;
    EXPECT_EQ(jcrypto_dictionarytosignedtext(key, d, h.h), 0);
    return h.text();
  }

  // 0 and the dictionary's JSON text, or -1 and "".
  t_qor_err check(const char *key, const std::string &text, std::string *json = nullptr) {
    // An impossible pointer, so that a refusal which leaves the output untouched is noticed.
    t_dictionary *out = (t_dictionary *)1;
    t_qor_err err = jcrypto_signedtexttodictionary(key, text.data(), text.size(), &out);
    if (err) {
      EXPECT_EQ(out, nullptr);
    } else {
      EXPECT_NE(out, nullptr);
      if (json) *json = json_of(out);
      object_free(out);
    }
    return err;
  }

  t_dictionary *d = nullptr;
};

TEST_F(SignedText, SignedHereVerifiesAndGivesTheDictionaryBack) {
  std::string text = sign();
  EXPECT_EQ(compression_istextcompressedjson(text.data(), text.size()), 1);
  t_dictionary *back = nullptr;
  ASSERT_EQ(jcrypto_signedtexttodictionary(kPublicA, text.data(), text.size(), &back), 0);
  // Compared as JSON text, because a symbol comes back as a string and the entries would differ by
  // type although they are written alike.
  EXPECT_EQ(json_of(back), json_of(d));
  t_qor_int version = 0;
  EXPECT_EQ(dictionary_getlong(back, gensym("version"), &version), 0);
  EXPECT_EQ(version, 3);
  EXPECT_EQ(dictionary_entryisstring(back, gensym("name")), 1);  // symbols read back as strings
  const char *name = nullptr;
  EXPECT_EQ(dictionary_getstring(back, gensym("name"), &name), 0);
  EXPECT_STREQ(name, "my device");
  EXPECT_EQ(dictionary_entryisdictionary(back, gensym("license")), 1);
  object_free(back);

  // Found inside a longer text, too.
  EXPECT_EQ(check(kPublicA, "Your license:\n\n" + text + "\nThanks."), 0);
}

TEST_F(SignedText, BlockHoldsSignatureLengthSignatureAndJson) {
  std::string block = unpack(sign());
  ASSERT_GE(block.size(), 4u);
  // Each byte goes through unsigned char, as a byte of 0x80 or more would otherwise be
  // sign-extended over the others. The top byte is widened to uint32_t first, so that the shift by
  // 24 cannot reach the sign bit of an int.
  uint32_t s = (unsigned char)block[0] | (unsigned char)block[1] << 8 | (unsigned char)block[2] << 16 |
               (uint32_t)(unsigned char)block[3] << 24;
  ASSERT_GT(s, 0u);
  ASSERT_LE(s, 64u);  // at most the modulus' 512 bits
  // The number is stored least significant byte first, so its last byte is the highest one and
  // zero there would be padding.
  EXPECT_NE(block[4 + s - 1], 0) << "no leading zero byte";
  std::string json = block.substr(4 + s);
  EXPECT_EQ(json, json_of(d));
  // The public key turns the signature back into the digest text of exactly the JSON that follows
  // it in the block.
  EXPECT_EQ(rsa(kPublicA, block.substr(4, s)), md5(json));
}

TEST_F(SignedText, TamperedTextIsRefused) {
  std::string block = unpack(sign());
  // The low byte is enough, since a signature under this modulus has at most 64 bytes and the
  // other three length bytes are 0.
  uint32_t s = (unsigned char)block[0];
  size_t at = block.find("my device");
  ASSERT_NE(at, std::string::npos);

  std::string json_changed = block;
  json_changed[at] = 'M';
  std::string signature_changed = block;
  // Flips a single bit in the middle of the signature, leaving its length as it was.
  signature_changed[4 + s / 2] ^= 0x10;
  // A trailing blank does not change what the JSON means, but the digest covers each byte of it.
  std::string appended = block + " ";
  // The control case: an unchanged block survives unpacking and packing, so the refusals below
  // come from the changes made.
  EXPECT_EQ(check(kPublicA, pack(block)), 0) << "repacked unchanged";
  EXPECT_EQ(check(kPublicA, pack(json_changed)), -1);
  EXPECT_EQ(check(kPublicA, pack(signature_changed)), -1);
  EXPECT_EQ(check(kPublicA, pack(appended)), -1);
}

// A signature that gives back only the first characters of the digest text
// (made here with the private key) must not pass for the whole digest.
TEST_F(SignedText, SignatureOfADigestPrefixIsRefused) {
  std::string json = json_of(d);
  std::string digest = md5(json);
  // From a single character up to 31, one short of the full 32.
  for (size_t prefix : {1, 8, 31}) {
    std::string signature = rsa(kPrivateA, digest.substr(0, prefix));
    // Makes sure that the signature really yields the prefix. A comparison over the recovered
    // length alone would then accept the block, so the refusal below has to come from comparing
    // lengths too.
    ASSERT_EQ(rsa(kPublicA, signature), digest.substr(0, prefix));
    std::string block = le32((uint32_t)signature.size()) + signature + json;
    EXPECT_EQ(check(kPublicA, pack(block)), -1) << prefix;
  }
  // The full digest signed the same way passes.
  std::string signature = rsa(kPrivateA, digest);
  EXPECT_EQ(check(kPublicA, pack(le32((uint32_t)signature.size()) + signature + json)), 0);
}

TEST_F(SignedText, MalformedBlocksAreRefused) {
  std::string json = json_of(d);
  std::string signature = rsa(kPrivateA, md5(json));
  // Each block is packed correctly, so it is refused for its contents and not for its wrapping.
  struct Case {
    const char *what;
    std::string block;
  } cases[] = {
      {"shorter than the length field", "ab"},
      {"signature length past the end", le32(1000) + signature + "{}"},
      {"signature length 0", le32(0) + json},
      {"overlong signature", le32(5000) + std::string(5000, '\x7f') + json},
      {"no JSON", le32((uint32_t)signature.size()) + signature},
  };
  for (const auto &c : cases) EXPECT_EQ(check(kPublicA, pack(c.block)), -1) << c.what;
  // A correctly signed text that is not a dictionary.
  std::string array = "[ 1, 2 ]";
  std::string asig = rsa(kPrivateA, md5(array));
  // The signature matches the array's digest, so this refusal comes after the signature check,
  // from the parsed value not being a dictionary.
  EXPECT_EQ(check(kPublicA, pack(le32((uint32_t)asig.size()) + asig + array)), -1);
}

TEST_F(SignedText, OtherKeysAndBadArgumentsFail) {
  std::string text = sign();
  // A well-formed key of another pair, so the refusal rests on the digest and not on reading the
  // key.
  EXPECT_EQ(check(kPublicB, text), -1);
  EXPECT_EQ(check(kPublicB, sign(kPrivateB)), 0);
  // Applying the private exponent a second time does not undo the first, so the digest does not
  // appear.
  EXPECT_EQ(check(kPrivateA, text), -1) << "the private key does not check";
  EXPECT_EQ(check("10001", text), -1) << "a key without a comma";
  EXPECT_EQ(check(kPublicA, "{ \"not\" : \"packed\" }"), -1);

  Handle h;
  // Text is put in first to show that each failed signing below leaves the caller's handle as it
  // was.
  sysmem_appendtextptrtohand("as it was", h.h);
  EXPECT_EQ(jcrypto_dictionarytosignedtext("10001", d, h.h), -1);
  EXPECT_EQ(jcrypto_dictionarytosignedtext(nullptr, d, h.h), -1);
  EXPECT_EQ(jcrypto_dictionarytosignedtext(kPrivateA, nullptr, h.h), -1);
  EXPECT_EQ(jcrypto_dictionarytosignedtext(kPrivateA, d, nullptr), -1);
  EXPECT_EQ(h.text(), "as it was");

  t_dictionary *out = nullptr;
  EXPECT_EQ(jcrypto_signedtexttodictionary(nullptr, text.data(), text.size(), &out), -1);
  EXPECT_EQ(jcrypto_signedtexttodictionary(kPublicA, nullptr, 10, &out), -1);
  EXPECT_EQ(jcrypto_signedtexttodictionary(kPublicA, text.data(), text.size(), nullptr), -1);
}

}  // namespace
