// The AU (.snd) header reader.
#include "core/files/soundfile_private.h"

using namespace qor_soundfile;

namespace {

// Reads the fixed 24-byte AU header in one go and translates its encoding number through a table
// into bytes per sample and compression; au_getinfo clears the layout first, because au_parse sets
// the sample format only on a match.
const uint32_t k_magic = SNDFILE_CODE('.', 's', 'n', 'd');

struct au_encoding {
  uint32_t code;
  t_qor_int bytes;
  t_qor_uint comp;
};

const au_encoding k_encodings[] = {
    {1, 1, SNDFILE_ULAW},    {2, 1, SNDFILE_NONE},    {3, 2, SNDFILE_NONE},    {4, 3, SNDFILE_NONE},
    {5, 4, SNDFILE_NONE},    {6, 4, SNDFILE_FLOAT32}, {7, 8, SNDFILE_FLOAT64}, {SNDFILE_AU_ALAW, 1, SNDFILE_ALAW},
};

short au_parse(const source &src, t_soundfileinfo *info) {
  unsigned char h[24];
  if (!src.read(src.start, h, sizeof h) || be32(h) != k_magic) return -1;
  uint64_t offset = src.start + be32(h + 4);
  uint32_t size = be32(h + 8);
  uint32_t encoding = be32(h + 12);
  uint32_t rate = be32(h + 16);
  uint32_t channels = be32(h + 20);
  info->sf_offset = (t_qor_uint)offset;
  // All ones means the length was not known when the header was written, so the rest of the file
  // counts as samples, or nothing if the offset lies past the end.
  if (size == 0xFFFFFFFFu) size = (uint32_t)(src.eof > offset ? src.eof - offset : 0);
  info->sf_length = size;
  // The field is unsigned in the file, so large values are capped before they could turn negative.
  info->sf_rate = rate > INT32_MAX ? INT32_MAX : (t_qor_int)rate;
  info->sf_channels = channels > INT32_MAX ? INT32_MAX : (t_qor_int)channels;
  // An unknown encoding leaves bytes per sample at 0, which fails the read.
  for (const au_encoding &e : k_encodings)
    if (e.code == encoding) {
      info->sf_bytespersample = e.bytes;
      info->sf_comptype = e.comp;
    }
  return 0;
}

}  // namespace

short au_getinfo(t_filehandle fh, t_soundfileinfo *info) {
  if (!fh || !info) return -1;
  source src(fh);
  clear_layout(info);
  info->sf_bigendian = 1;
  return au_parse(src, info);
}
