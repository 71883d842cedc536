// Byte access and chunk walking shared by the sound-file readers and writers.
#pragma once

#include <stdint.h>

#include <string>

#include "core/files/soundfile.h"

namespace qor_soundfile {

inline uint32_t be32(const unsigned char *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
inline uint16_t be16(const unsigned char *p) { return (uint16_t)(p[0] << 8 | p[1]); }
inline uint32_t le32(const unsigned char *p) {
  return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}
inline uint16_t le16(const unsigned char *p) { return (uint16_t)(p[1] << 8 | p[0]); }

// Header bytes assembled one field at a time.
struct bytes {
  std::string b;
  void put_be32(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back((char)(v >> s));
  }
  void put_be16(uint32_t v) {
    b.push_back((char)(v >> 8));
    b.push_back((char)v);
  }
  void put_le32(uint32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back((char)(v >> s));
  }
  void put_le16(uint32_t v) {
    b.push_back((char)v);
    b.push_back((char)(v >> 8));
  }
  void put_code(t_qor_uint code) { put_be32(code); }
  void put(const void *p, size_t n) { b.append((const char *)p, n); }
};

// An open file read at positions of its own; reads never pass the end.
struct source {
  t_filehandle fh;
  uint64_t start = 0;  // position the reader started from
  uint64_t eof = 0;

  explicit source(t_filehandle f);
  // Reads n bytes at pos into buf; false when fewer are there.
  bool read(uint64_t pos, void *buf, size_t n) const;
  // Reads up to n bytes at pos; the rest of buf is zeroed. The count read.
  size_t read_some(uint64_t pos, void *buf, size_t n) const;
};

// A chunk header: id and size in the file's byte order.
struct chunk {
  uint32_t id;
  uint32_t size;
  uint64_t data;  // position of the chunk's data
  uint64_t next() const { return data + size + (size & 1); }
};

// An integer rate from a double, kept within 0 .. 2^31 - 1.
t_qor_int rate_from_double(double rate);

// Starts a reader's result from the cleared values.
void clear_layout(t_soundfileinfo *info);

}  // namespace qor_soundfile
