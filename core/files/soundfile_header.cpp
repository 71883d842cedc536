// Writing AIFF/AIFC, WAVE and AU headers.
#include "core/files/soundfile_private.h"

using namespace qor_soundfile;

namespace {

// Builds AIFF/AIFC, WAVE and AU headers for a sample length that is known in advance.
// sndfile_writeheader picks the writer by file type; each writer checks its arguments with
// valid(), assembles the fields in a bytes buffer and passes it to write_all, so rejected
// arguments write nothing. Size fields are computed up front rather than patched later, so any
// change to a header's fields must also change the constants added to length. The small mapping
// functions turn a compression type into the code each format uses.
const t_qor_uint k_fver_stamp = 0xA2805140u;  // AIFC version 1

// The layout arguments a header can hold: channels and sample size nonzero,
// channels within 16 bits, and room for the length in every 32-bit size.
bool valid(t_qor_uint length, t_qor_int channels, t_qor_int bytespersample, uint32_t overhead) {
  // The sample size limit is 65535 / 8 = 8191 bytes, so that the size in bits still fits a 16-bit
  // field. The overhead is what the caller adds to length, which therefore cannot wrap.
  return channels > 0 && channels <= 0xFFFF && bytespersample > 0 && bytespersample <= 0xFFFF / 8 &&
         length <= 0xFFFFFFFFu - overhead;
}

uint32_t frames(t_qor_uint length, t_qor_int channels, t_qor_int bytespersample) {
  // Needs arguments that passed valid(), or the divisor could be zero. The product is taken in 64
  // bits, and a partial last frame is dropped: 10 bytes of 2-channel, 2-byte samples make 2
  // frames.
  return (uint32_t)(length / ((uint64_t)channels * (uint64_t)bytespersample));
}

short write_all(t_filehandle fh, const bytes &h) {
  t_qor_size count = h.b.size();
  // A short write counts as a failure even when the call itself reports none.
  if (!fh || sysfile_write(fh, &count, h.b.data()) || count != h.b.size()) return -1;
  return 0;
}

uint32_t wave_tag(t_qor_uint comptype) {
  switch (comptype) {
    case SNDFILE_FLOAT32:
    // Both float widths share one tag; the reader tells them apart by the bytes per sample.
    case SNDFILE_FLOAT64: return 3;
    case SNDFILE_ALAW: return 6;
    case SNDFILE_ULAW: return 7;
    default: return 1;
  }
}

// Bits in the AIFC sample-size field: the decoded size for mu-law and
// A-law, the stored size otherwise.
uint32_t aifc_sample_bits(t_qor_uint comptype, t_qor_int bytespersample) {
  switch (comptype) {
    case SNDFILE_ULAW:
    case SNDFILE_ALAW: return 16;
    case SNDFILE_FLOAT32: return 32;
    case SNDFILE_FLOAT64: return 64;
    default: return (uint32_t)bytespersample * 8;
  }
}

void put_rate80(bytes &h, t_qor_int rate) {
  unsigned char r[10];
  double_to_ieee_80((double)rate, r);
  h.put(r, sizeof r);
}

}  // namespace

t_qor_uint sf_aiff_samp2comptype(t_qor_uint comptype) {
  switch (comptype) {
    case SNDFILE_ALAW: return SNDFILE_CODE('a', 'l', 'a', 'w');
    case SNDFILE_FLOAT32: return SNDFILE_CODE('f', 'l', '3', '2');
    case SNDFILE_FLOAT64: return SNDFILE_CODE('f', 'l', '6', '4');
    case SNDFILE_ULAW: return SNDFILE_CODE('u', 'l', 'a', 'w');
    default: return comptype;
  }
}

t_qor_uint sf_au_encoding(t_qor_uint comptype, t_qor_int bytespersample) {
  // The compression type decides first; only linear data goes on to be told apart by sample size.
  // The numbers must agree with the table the AU reader uses.
  switch (comptype) {
    case SNDFILE_FLOAT32: return 6;
    case SNDFILE_FLOAT64: return 7;
    case SNDFILE_ULAW: return 1;
    case SNDFILE_ALAW: return SNDFILE_AU_ALAW;
    default: break;
  }
  switch (bytespersample) {
    case 1: return 2;
    case 3: return 4;
    case 4: return 5;
    // Covers the usual 2-byte samples.
    default: return 3;
  }
}

short sf_aiff_writeheader(t_filehandle fh, t_qor_uint length, t_qor_int channels, t_qor_int bytespersample,
                          t_qor_int rate, t_qor_uint comptype) {
  bool plain = comptype == SNDFILE_NONE;
  // Bytes counted by the FORM size besides the samples: 4 for the type, 26 for COMM and 16 for the
  // start of SSND make 46. AIFC adds 12 for FVER and 6 to COMM, making 64.
  if (!valid(length, channels, bytespersample, plain ? 46 : 64)) return -1;
  bytes h;
  h.put_code(SNDFILE_CODE('F', 'O', 'R', 'M'));
  h.put_be32((uint32_t)length + (plain ? 46 : 64));
  h.put_code(plain ? SNDFILE_TYPE_AIFF : SNDFILE_TYPE_AIFC);
  if (!plain) {
    h.put_code(SNDFILE_CODE('F', 'V', 'E', 'R'));
    h.put_be32(4);
    h.put_be32(k_fver_stamp);
  }
  h.put_code(SNDFILE_CODE('C', 'O', 'M', 'M'));
  // Channels 2, frames 4, sample size 2 and rate 10 make 18; the compression type and the empty
  // name add 6.
  h.put_be32(plain ? 18 : 24);
  h.put_be16((uint32_t)channels);
  h.put_be32(frames(length, channels, bytespersample));
  h.put_be16(plain ? (uint32_t)bytespersample * 8 : aifc_sample_bits(comptype, bytespersample));
  put_rate80(h, rate);
  if (!plain) {
    h.put_code(sf_aiff_samp2comptype(comptype));
    h.put_be16(0);  // empty compression name and its pad byte
  }
  h.put_code(SNDFILE_CODE('S', 'S', 'N', 'D'));
  // The chunk size includes the two zero fields that follow, offset and block size, as well as the
  // samples.
  h.put_be32((uint32_t)length + 8);
  h.put_be32(0);
  h.put_be32(0);
  return write_all(fh, h);
}

short sf_wave_writeheader(t_filehandle fh, t_qor_uint length, t_qor_int channels, t_qor_int bytespersample,
                          t_qor_int rate, t_qor_uint comptype) {
  bool extensible = channels > 2;
  // The RIFF size besides the samples: 4 for the type, 8 + 20 for the plain fmt chunk and 8 for
  // the data header make 40. The extensible fmt chunk is 20 bytes longer.
  if (!valid(length, channels, bytespersample, extensible ? 60 : 40)) return -1;
  uint32_t tag = wave_tag(comptype);
  uint32_t align = (uint32_t)(channels * bytespersample);
  uint32_t bits = (uint32_t)bytespersample * 8;
  bytes h;
  h.put_code(SNDFILE_CODE('R', 'I', 'F', 'F'));
  h.put_le32((uint32_t)length + (extensible ? 60 : 40));
  h.put_code(SNDFILE_TYPE_WAVE);
  h.put_code(SNDFILE_CODE('f', 'm', 't', ' '));
  h.put_le32(extensible ? 40 : 20);
  h.put_le16(extensible ? 0xFFFE : tag);
  h.put_le16((uint32_t)channels);
  h.put_le32((uint32_t)rate);
  h.put_le32((uint32_t)rate * align);
  h.put_le16(align);
  h.put_le16(bits);
  if (extensible) {
    // The published extensible layout: 22 more bytes, the GUID at fmt offset 24.
    h.put_le16(22);
    h.put_le16(bits);
    // One speaker bit per channel, so 3 channels give 7. Shifting a 32-bit value by 32 or more is
    // undefined, hence the separate case.
    h.put_le32(channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1);
    t_sf_guid g;
    // The format tag slot holds 0xFFFE here, so the real tag travels in the GUID instead.
    sf_guid_assign(&g, tag);
    h.put_le32(g.data1);
    h.put_le16(g.data2);
    h.put_le16(g.data3);
    h.put(g.data4, 8);
  } else {
    h.put_le16(0);
    h.put_le16(0);
  }
  h.put_code(SNDFILE_CODE('d', 'a', 't', 'a'));
  h.put_le32((uint32_t)length);
  return write_all(fh, h);
}

short sf_au_writeheader(t_filehandle fh, t_qor_uint length, t_qor_int channels, t_qor_int bytespersample,
                        t_qor_int rate, t_qor_uint comptype) {
  if (!valid(length, channels, bytespersample, 0)) return -1;
  bytes h;
  h.put_code(SNDFILE_CODE('.', 's', 'n', 'd'));
  // The samples start right after the six 32-bit fields.
  h.put_be32(24);
  h.put_be32((uint32_t)length);
  h.put_be32(sf_au_encoding(comptype, bytespersample));
  h.put_be32((uint32_t)rate);
  h.put_be32((uint32_t)channels);
  return write_all(fh, h);
}

short sndfile_writeheader(t_filehandle fh, t_qor_uint type, t_qor_uint length, t_qor_int channels,
                          t_qor_int bytespersample, t_qor_int rate, t_qor_uint comptype) {
  switch (type) {
    // Covers AIFC as well, since the writer chooses between the two forms by comptype.
    case SNDFILE_TYPE_AIFF: return sf_aiff_writeheader(fh, length, channels, bytespersample, rate, comptype);
    case SNDFILE_TYPE_AU: return sf_au_writeheader(fh, length, channels, bytespersample, rate, comptype);
    case SNDFILE_TYPE_WAVE: return sf_wave_writeheader(fh, length, channels, bytespersample, rate, comptype);
    default: return -1;
  }
}
