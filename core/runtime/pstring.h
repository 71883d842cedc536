// Length-prefixed strings: one length byte (0 to 255), then that many bytes,
// no NUL. Every length-prefixed destination, and the NUL-terminated
// destinations of ptoccpy and IndStringCopy, is a 256-byte buffer; results
// longer than 255 characters are cut there.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define PSTRING_MAX 255
#define PSTRING_BUFSIZE 256

// Length-prefixed to NUL-terminated / NUL-terminated to length-prefixed.
QOR_API void ptoccpy(char *dst, const unsigned char *src);
QOR_API void ctopcpy(unsigned char *dst, const char *src);
// Copies the length byte and the characters (note the order: source first).
QOR_API void pstrcpy(const unsigned char *src, unsigned char *dst);
// Append the source to the destination, cut to 255 characters.
QOR_API void pstrcat(unsigned char *dst, const unsigned char *src);
QOR_API void pstrapp(const unsigned char *src, unsigned char *dst);
// Inserts src in front of dst, cut to 255 characters.
QOR_API void pstrinsert(unsigned char *dst, const unsigned char *src);
// Byte-wise: 1 when a sorts before b (a smaller byte, or a is a shorter
// prefix), -1 when after, 0 when equal.
QOR_API t_qor_int pstrcmp(const unsigned char *a, const unsigned char *b);
// The volume part of a colon path: src up to and including the first ':',
// else all of src followed by ':'.
QOR_API void pstrvolcpy(const unsigned char *src, unsigned char *dst);
// src without its volume part, beginning with ':'; ":" when nothing is left.
QOR_API void pstrnovolcpy(const unsigned char *src, unsigned char *dst);
// In place: drops everything up to the last ':' and the spaces after it.
QOR_API void DePath(unsigned char *text);
// The n-th string (from 1) of a string list (a big-endian 16-bit count, then
// length-prefixed strings) as a NUL-terminated string; "" when n is out of
// range.
QOR_API void IndStringCopy(const unsigned char *list, t_qor_int n, char *dst);

QOR_END_C
