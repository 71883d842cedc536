// The AIFF and AIFC header reader.
#include <string.h>

#include <algorithm>

#include "core/files/soundfile_private.h"
#include "core/runtime/sysmem.h"

using namespace qor_soundfile;

namespace {

// Walks the chunks of an AIFF or AIFC file and fills a t_soundfileinfo with the sample layout and,
// on request, copies of the marker and instrument chunks. aiff_getinfo resets the layout and turns
// the two request marks in info into flags; aiff_parse then steps from chunk to chunk and passes
// those it knows to a reader or copier. The FORM type kept in aiff_state must be set before other
// chunks are accepted, and it also affects how COMM is read. Frame size and frame count are left
// to soundfile_finishinfo.
const uint32_t k_form = SNDFILE_CODE('F', 'O', 'R', 'M');
const uint32_t k_comm = SNDFILE_CODE('C', 'O', 'M', 'M');
const uint32_t k_ssnd = SNDFILE_CODE('S', 'S', 'N', 'D');
const uint32_t k_mark = SNDFILE_CODE('M', 'A', 'R', 'K');
const uint32_t k_inst = SNDFILE_CODE('I', 'N', 'S', 'T');

struct aiff_state {
  uint32_t form = 0;
  bool want_markers, want_instrument;
};

bool aiff_readchunk(const source &src, uint64_t pos, chunk *c) {
  unsigned char h[8];
  if (!src.read(pos, h, sizeof h)) return false;
  *c = {be32(h), be32(h + 4), pos + 8};
  return true;
}

// Bytes per sample and compression from the COMM chunk's compression type;
// false for a type this reader does not know.
bool compression(uint32_t type, int bits, t_soundfileinfo *info) {
  // Linear samples take as many bytes as their size needs.
  const t_qor_int linear = (bits + 7) / 8;
  switch (type) {
    case SNDFILE_CODE('u', 'l', 'a', 'w'):
    case SNDFILE_ULAW: info->sf_comptype = SNDFILE_ULAW; info->sf_bytespersample = 1; return true;
    case SNDFILE_CODE('a', 'l', 'a', 'w'):
    case SNDFILE_ALAW: info->sf_comptype = SNDFILE_ALAW; info->sf_bytespersample = 1; return true;
    case SNDFILE_CODE('f', 'l', '3', '2'):
    case SNDFILE_FLOAT32: info->sf_comptype = SNDFILE_FLOAT32; info->sf_bytespersample = 4; return true;
    case SNDFILE_CODE('f', 'l', '6', '4'):
    case SNDFILE_FLOAT64: info->sf_comptype = SNDFILE_FLOAT64; info->sf_bytespersample = 8; return true;
    case SNDFILE_CODE('i', 'n', '2', '4'):
    case SNDFILE_CODE('I', 'N', '2', '4'): info->sf_bytespersample = 3; return true;
    case SNDFILE_CODE('i', 'n', '3', '2'):
    case SNDFILE_CODE('I', 'N', '3', '2'): info->sf_bytespersample = 4; return true;
    case SNDFILE_NONE: info->sf_bytespersample = linear; return true;
    // Linear data stored little-endian; this is the one type that clears the big-endian flag
    // aiff_getinfo sets before parsing.
    case SNDFILE_CODE('s', 'o', 'w', 't'):
      info->sf_bigendian = 0;
      info->sf_bytespersample = linear;
      return true;
    default: return false;
  }
}

bool read_comm(const source &src, const chunk &c, const aiff_state &st, t_soundfileinfo *info) {
  unsigned char d[24];
  src.read_some(c.data, d, std::min<size_t>(c.size, sizeof d));
  info->sf_channels = be16(d);
  int bits = be16(d + 6);
  info->sf_rate = rate_from_double(aiff_extended80ToDouble(d + 8));
  // Set before compression() runs, since that leaves the type alone for linear data. A 12-bit
  // sample takes (12 + 7) / 8 = 2 bytes.
  info->sf_comptype = SNDFILE_NONE;
  info->sf_bytespersample = (bits + 7) / 8;
  // In an AIFF form, an 18-byte chunk has no compression type and keeps the linear defaults above.
  if (c.size > 18 || st.form == SNDFILE_TYPE_AIFC) return compression(be32(d + 18), bits, info);
  return true;
}

void read_ssnd(const source &src, const chunk &c, t_soundfileinfo *info) {
  unsigned char d[8];
  src.read_some(c.data, d, sizeof d);
  uint32_t offset = be32(d);
  // The samples follow 8 bytes of offset and block size. Both limits keep the subtractions from
  // wrapping: size 108 with offset 4 gives room 100, length 96 and samples at c.data + 12.
  uint64_t room = c.size >= 8 ? c.size - 8 : 0;
  if (offset > room) offset = (uint32_t)room;
  info->sf_length = (t_qor_uint)(room - offset);
  info->sf_offset = (t_qor_uint)(c.data + 8 + offset);
}

// The chunk, header included, in a new block of at least minimum bytes
// (bounded by the file); null when memory runs out.
unsigned char *copy_chunk(const source &src, const chunk &c, size_t minimum, size_t *have) {
  uint64_t body = std::min<uint64_t>(c.size, src.eof > c.data ? src.eof - c.data : 0);
  size_t total = (size_t)body + 8;
  auto *block = (unsigned char *)sysmem_newptrclear(std::max(total, minimum));
  if (!block) return nullptr;
  // Starting 8 bytes back takes in the chunk header, so offsets in the block are 8 higher than in
  // the chunk's data. The count handed back leaves out the zero padding up to minimum.
  src.read_some(c.data - 8, block, total);
  *have = total;
  return block;
}

void host32(unsigned char *p) {
  uint32_t v = be32(p);
  memcpy(p, &v, 4);
}

void host16(unsigned char *p) {
  uint16_t v = be16(p);
  memcpy(p, &v, 2);
}

// Ids and positions in host order; the count is cut to the markers the
// chunk holds whole.
void *copy_markers(const source &src, const chunk &c) {
  size_t have = 0;
  unsigned char *m = copy_chunk(src, c, SNDFILE_MARKERS_MIN, &have);
  if (!m) return nullptr;
  uint16_t count = have >= 10 ? be16(m + 8) : 0;
  uint16_t whole = 0;
  size_t p = 10;
  // The name's length byte sits at p + 6, so it must lie inside the chunk before it is read.
  while (whole < count && p + 7 <= have) {
    // A marker is a 2-byte id, a 4-byte position and a counted name padded to an even size. A
    // 4-letter name takes 5 bytes and one pad, so step is 6 + 5 + 1 = 12.
    size_t name = (size_t)m[p + 6] + 1;
    size_t step = 6 + name + (name & 1);
    if (p + step > have) break;
    host16(m + p);
    host32(m + p + 2);
    p += step;
    whole++;
  }
  host32(m + 4);
  // Already in host order, so it is stored without a swap.
  memcpy(m + 8, &whole, 2);
  return m;
}

// Size, gain and the sustain loop in host order; the release loop stays as read.
void *copy_instrument(const source &src, const chunk &c) {
  size_t have = 0;
  unsigned char *m = copy_chunk(src, c, SNDFILE_INSTRUMENT_MIN, &have);
  if (!m) return nullptr;
  host32(m + 4);
  for (size_t at : {14, 16, 18, 20}) host16(m + at);
  return m;
}

void keep_copy(void **field, void *copy) {
  // When a chunk occurs twice, the earlier copy is freed here and the later one kept.
  sysmem_freeptr(*field);
  *field = copy;
}

short aiff_parse(const source &src, aiff_state &st, t_soundfileinfo *info) {
  uint64_t pos = src.start;
  chunk c;
  while (aiff_readchunk(src, pos, &c)) {
    if (c.id == k_form) {
      unsigned char type[4];
      if (!src.read(c.data, type, 4)) return -1;
      st.form = be32(type);
      if (st.form != SNDFILE_TYPE_AIFF && st.form != SNDFILE_TYPE_AIFC) return -1;
      // Steps into the FORM, just past its type, instead of over it, so the chunks inside are
      // visited next.
      pos = c.data + 4;
      continue;
    }
    if (!st.form) return -1;
    if (c.id == k_comm) {
      if (!read_comm(src, c, st, info)) return -1;
    } else if (c.id == k_ssnd) {
      read_ssnd(src, c, info);
    } else if (c.id == k_mark && st.want_markers) {
      keep_copy(&info->sf_markers, copy_markers(src, c));
    } else if (c.id == k_inst && st.want_instrument) {
      keep_copy(&info->sf_instrument, copy_instrument(src, c));
    }
    pos = c.next();
  }
  // Running out of chunk headers is the normal end. A missing COMM is not reported here, but it
  // leaves bytes per sample at 0, which soundfile_finishinfo refuses.
  return st.form ? 0 : -1;
}

}  // namespace

short aiff_getinfo(t_filehandle fh, t_soundfileinfo *info) {
  if (!fh || !info) return -1;
  source src(fh);
  clear_layout(info);
  info->sf_bigendian = 1;
  aiff_state st;
  st.want_markers = info->sf_markers == SNDFILE_CHUNK_WANTED;
  st.want_instrument = info->sf_instrument == SNDFILE_CHUNK_WANTED;
  // The request mark is not a block of memory, so it has to be gone before keep_copy frees what
  // the field holds.
  if (st.want_markers) info->sf_markers = nullptr;
  if (st.want_instrument) info->sf_instrument = nullptr;
  short result = aiff_parse(src, st, info);
  if (result && st.want_markers) keep_copy(&info->sf_markers, nullptr);
  if (result && st.want_instrument) keep_copy(&info->sf_instrument, nullptr);
  return result;
}
