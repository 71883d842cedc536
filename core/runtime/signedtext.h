// RSA keys over byte blocks, and signed text: a dictionary's JSON text with
// an RSA signature of its MD5 digest text, packed as compressed patcher text.
//
// A key text is two non-negative hexadecimal integers separated by a comma:
// the exponent, then the modulus. Keys always come from the caller.
//
// The signed block before packing: the signature's length S (4 bytes, least
// significant first), the signature (S bytes, least significant first, no
// leading zero bytes), then the JSON text without a NUL.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

QOR_BEGIN_C

struct dictionary;

// Reads length bytes as an unsigned integer (least significant byte first),
// applies the key (the value to the exponent, modulo the modulus) and hands
// out the result's bytes, least significant first without leading zero
// bytes, in a new cleared block one byte longer (the caller frees it with
// sysmem_freeptr), and their count. 0; -1 with both outputs cleared for a
// null argument, a key text that is not two hexadecimal numbers, a zero
// exponent or modulus, a value of 0, or no memory.
QOR_API t_qor_err rsakey_apply(const char *key, const void *data, t_qor_size length, char **result,
                               t_qor_size *resultlength);
// A new key pair of the given size (at least 32 bits) as two key texts in new
// blocks (the caller frees them). 0; -1 for null out-pointers, a smaller size
// or no memory (both outputs then null).
QOR_API t_qor_err rsakey_createkeypair(char **publickey, char **privatekey, t_qor_int bits);

// The signed text of d, signed with the private key, into h. 0; -1 for a
// null argument, a key that cannot sign, or a failing step (h unchanged).
QOR_API t_qor_err jcrypto_dictionarytosignedtext(const char *privatekey, struct dictionary *d, t_handle h);
// Checks a signed text against the public key: when the key turns the
// signature back into exactly the digest text of the JSON text it carries,
// the JSON is read and its dictionary handed out (the caller frees it). 0
// with *d set; -1 with *d null (when d is given) otherwise.
QOR_API t_qor_err jcrypto_signedtexttodictionary(const char *publickey, const char *text, t_qor_size length,
                                                 struct dictionary **d);

QOR_END_C
