// The WAVE header reader, plain and extensible, and the sub-format GUIDs.
#include <string.h>

#include <algorithm>

#include "core/runtime/console.h"
#include "core/files/soundfile_private.h"

using namespace qor_soundfile;

namespace {

// Reads the RIFF chunks of a WAVE file for the sample layout, and provides the GUID helpers that
// the header writer uses too. wave_getinfo clears the layout and wave_parse walks the chunks,
// taking the format from "fmt " and the length and offset from "data". A plain format tag maps
// straight to a compression type; an extensible one is found by comparing the sub-format GUID with
// the GUIDs that sf_guid_assign builds for the known tags.
const uint32_t k_riff = SNDFILE_CODE('R', 'I', 'F', 'F');
const uint32_t k_fmt = SNDFILE_CODE('f', 'm', 't', ' ');
const uint32_t k_data = SNDFILE_CODE('d', 'a', 't', 'a');
const uint16_t k_extensible = 0xFFFE;
// The largest "fmt " chunk read: the published extensible layout is 40
// bytes, the one this system wrote before is 44.
const uint32_t k_fmt_max = 44;

bool wave_readchunk(const source &src, uint64_t pos, chunk *c) {
  unsigned char h[8];
  if (!src.read(pos, h, sizeof h)) return false;
  *c = {be32(h), le32(h + 4), pos + 8};
  return true;
}

t_sf_guid guid_at(const unsigned char *p) {
  t_sf_guid g;
  g.data1 = le32(p);
  g.data2 = le16(p + 4);
  g.data3 = le16(p + 6);
  memcpy(g.data4, p + 8, 8);
  return g;
}

// The compression a plain format tag stands for; 0 when unknown.
t_qor_uint tag_compression(uint32_t tag, t_qor_int bytespersample) {
  switch (tag) {
    // WAVE stores linear samples of one byte as unsigned and wider ones as signed.
    case 1: return bytespersample == 1 ? SNDFILE_UNSIGNED : SNDFILE_NONE;
    case 3: return bytespersample == 8 ? SNDFILE_FLOAT64 : SNDFILE_FLOAT32;
    case 6: return SNDFILE_ALAW;
    case 7: return SNDFILE_ULAW;
    default: return 0;
  }
}

// The compression of a sub-format GUID, also with its fields byte-swapped; 0 when unknown.
t_qor_uint guid_compression(t_sf_guid g, t_qor_int bytespersample) {
  for (int pass = 0; pass < 2; pass++) {
    for (uint32_t tag : {1u, 3u, 6u, 7u}) {
      t_sf_guid known;
      sf_guid_assign(&known, tag);
      if (sf_guid_equal(&g, &known)) return tag_compression(tag, bytespersample);
    }
    // The first pass compares the GUID as read, the second after this swap. A data1 stored in the
    // other order reads as 0x01000000 and becomes 1 here. g is a copy, so the caller's GUID stays
    // as it was.
    sf_guid_swapbyteorder(&g);
  }
  return 0;
}

bool read_fmt(const source &src, const chunk &c, t_soundfileinfo *info) {
  if (c.size > k_fmt_max) return false;
  unsigned char d[k_fmt_max];
  src.read_some(c.data, d, c.size);
  uint16_t tag = le16(d);
  info->sf_channels = le16(d + 2);
  uint32_t rate = le32(d + 4);
  info->sf_rate = rate > INT32_MAX ? INT32_MAX : (t_qor_int)rate;
  info->sf_bytespersample = (le16(d + 14) + 7) / 8;
  if (tag != k_extensible) {
    info->sf_comptype = tag_compression(tag, info->sf_bytespersample);
    if (!info->sf_comptype) {
      error("wave_parse: unknown WAVE_FORMAT_EXTENSIBLE SubFormat");
      // An unknown tag is not a failure: the layout is still reported, with the compression marked
      // unknown.
      info->sf_comptype = SNDFILE_UNKNOWN;
    }
    return true;
  }
  // The published place of the sub-format, then the one 4 bytes later.
  t_qor_uint comp = 0;
  if (c.size >= 40) comp = guid_compression(guid_at(d + 24), info->sf_bytespersample);
  // Tried only when the published place gave nothing, and only if the chunk is long enough: 28 +
  // 16 = 44 bytes.
  if (!comp && c.size >= 44) comp = guid_compression(guid_at(d + 28), info->sf_bytespersample);
  info->sf_comptype = comp ? comp : SNDFILE_UNKNOWN;
  return true;
}

short wave_parse(const source &src, t_soundfileinfo *info) {
  uint64_t pos = src.start;
  bool riff = false;
  chunk c;
  while (wave_readchunk(src, pos, &c)) {
    if (c.id == k_riff) {
      unsigned char form[4];
      if (!src.read(c.data, form, 4) || be32(form) != SNDFILE_TYPE_WAVE) return -1;
      riff = true;
      // Goes into the RIFF chunk past its type; its size is not used, and the walk ends where no
      // further chunk header can be read.
      pos = c.data + 4;
      continue;
    }
    if (!riff) return -1;
    if (c.id == k_fmt) {
      if (!read_fmt(src, c, info)) return -1;
    } else if (c.id == k_data) {
      info->sf_length = c.size;
      info->sf_offset = (t_qor_uint)c.data;
    }
    // next() also skips the pad byte after an odd size: data at 20 with size 5 leads to 26.
    pos = c.next();
  }
  return riff ? 0 : -1;
}

}  // namespace

t_qor_int sf_guid_equal(const t_sf_guid *a, const t_sf_guid *b) {
  // Two null pointers do not count as equal.
  if (!a || !b) return 0;
  return a->data1 == b->data1 && a->data2 == b->data2 && a->data3 == b->data3 &&
         memcmp(a->data4, b->data4, 8) == 0;
}

void sf_guid_swapbyteorder(t_sf_guid *g) {
  if (!g) return;
  // data4 is a run of single bytes and has no byte order to swap.
  g->data1 = __builtin_bswap32(g->data1);
  g->data2 = __builtin_bswap16(g->data2);
  g->data3 = __builtin_bswap16(g->data3);
}

void sf_guid_assign(t_sf_guid *g, t_qor_uint tag) {
  if (!g) return;
  static const unsigned char tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  // Known sub-formats differ only in this field; the rest is the fixed part they share.
  g->data1 = tag;
  g->data2 = 0;
  g->data3 = 0x0010;
  memcpy(g->data4, tail, 8);
}

short wave_getinfo(t_filehandle fh, t_soundfileinfo *info) {
  if (!fh || !info) return -1;
  source src(fh);
  clear_layout(info);
  info->sf_bigendian = 0;
  return wave_parse(src, info);
}
