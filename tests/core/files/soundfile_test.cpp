// Sound-file headers: the writers' layouts, the 80-bit floats, and the
// readers over headers made byte by byte.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/files/soundfile.h"
#include "core/runtime/sysmem.h"
#include "core/console_capture.h"
#include "kernel_fixture.h"
#include "core/temp_folder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Bytes assembled field by field.
struct Build {
  // Each helper appends at the end and returns the object, so a chain of calls reads in file
  // order.
  Bytes b;
  Build &s(const char *text) {
    // The terminating zero is not copied, which keeps a four-letter tag at four bytes.
    b.insert(b.end(), text, text + strlen(text));
    return *this;
  }
  Build &be32(uint32_t v) {
    for (int sh = 24; sh >= 0; sh -= 8) b.push_back((unsigned char)(v >> sh));
    return *this;
  }
  Build &be16(uint32_t v) {
    // Only the low 16 bits are kept; anything above them is dropped.
    b.push_back((unsigned char)(v >> 8));
    b.push_back((unsigned char)v);
    return *this;
  }
  Build &le32(uint32_t v) {
    for (int sh = 0; sh < 32; sh += 8) b.push_back((unsigned char)(v >> sh));
    return *this;
  }
  Build &le16(uint32_t v) {
    b.push_back((unsigned char)v);
    b.push_back((unsigned char)(v >> 8));
    return *this;
  }
  Build &raw(const Bytes &more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
  Build &zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  Build &rate80(double r) {
    // Uses the converter under test, whose exact bytes are pinned separately by the table in
    // RatesAsEightyBitFloats.
    unsigned char x[10];
    double_to_ieee_80(r, x);
    b.insert(b.end(), x, x + 10);
    return *this;
  }
};

// Each byte is widened to unsigned before shifting, because a byte of 0x80 or more shifted by 24
// as an int would reach the sign bit. There is no bounds check: at + 3 must lie inside the vector,
// so the layout tests assert the size before reading fields.
uint32_t be32(const Bytes &b, size_t at) {
  return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3];
}
uint16_t be16(const Bytes &b, size_t at) { return (uint16_t)(b[at] << 8 | b[at + 1]); }
uint32_t le32(const Bytes &b, size_t at) {
  return (uint32_t)b[at + 3] << 24 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 1] << 8 | b[at];
}
uint16_t le16(const Bytes &b, size_t at) { return (uint16_t)(b[at + 1] << 8 | b[at]); }
std::string text(const Bytes &b, size_t at, size_t n) { return std::string(b.begin() + at, b.begin() + at + n); }

// The header a writer puts into memory; empty when it refused.
Bytes header(t_qor_uint type, t_qor_uint length, t_qor_int channels, t_qor_int bps, t_qor_int rate,
             t_qor_uint comp, short *result = nullptr) {
  // Starts at zero bytes and is opened growable, so its final size is the length of what the
  // writer put out.
  t_handle h = sysmem_newhandle(0);
  t_filehandle fh = nullptr;
  EXPECT_EQ(sysfile_openhandle(h, SYSFILE_WRITABLE | SYSFILE_GROWABLE, &fh), 0);
  short r = sndfile_writeheader(fh, type, length, channels, bps, rate, comp);
  if (result) *result = r;
  sysfile_close(fh);
  // The memory handle outlives the file handle, so the bytes can be copied after the close and
  // before the free.
  Bytes b(*h, *h + sysmem_handlesize(h));
  sysmem_freehandle(h);
  return b;
}

// A reader over a memory copy of the bytes, finished as soundfile_info does.
short read_info(short (*reader)(t_filehandle, t_soundfileinfo *), Bytes bytes, t_soundfileinfo *info) {
  t_filehandle fh = nullptr;
  // The bytes parameter is a private copy, which gives the reader writable memory that stays alive
  // until the file handle is closed.
  EXPECT_EQ(sysfile_openptrsize((char *)bytes.data(), bytes.size(), 0, &fh), 0);
  short r = reader(fh, info);
  sysfile_close(fh);
  // A reader's failure is passed on unchanged; the finishing step runs only after a result of 0,
  // and then its own result counts.
  return r ? r : soundfile_finishinfo(info, "memory");
}

class SoundFile : public ::testing::Test {};

// The ten bytes are a sign bit, a 15-bit exponent biased by 16383 and a 64-bit mantissa whose
// leading one is stored. For 44100, which is 0xAC44 and lies between 2^15 and 2^16, the exponent
// is 16383 + 15 = 0x400E and the mantissa starts AC 44. For -3, or -1.5 times 2, the exponent
// 0x4000 gains the sign bit and becomes 0xC000. A third ends in A8 00 because a double supplies
// just 53 mantissa bits.
TEST_F(SoundFile, RatesAsEightyBitFloats) {
  struct row {
    double value;
    Bytes bytes;
  } const rows[] = {
      {44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
      {48000, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {-0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {1, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      // Powers of two: the exponent comes from the number, not a logarithm.
      {8, {0x40, 0x02, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {536870912.0, {0x40, 0x1C, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {0.5, {0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {-3, {0xC0, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0}},
      {1.0 / 3, {0x3F, 0xFD, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xA8, 0x00}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.value);
    unsigned char b[10];
    double_to_ieee_80(r.value, b);
    EXPECT_EQ(Bytes(b, b + 10), r.bytes);
    // Minus zero is written without its sign bit, so plain zero is what comes back.
    EXPECT_EQ(aiff_extended80ToDouble(b), r.value == 0 ? 0.0 : r.value);
    EXPECT_EQ(ieee_80_to_double(b), r.value == 0 ? 0.0 : r.value);
  }
  for (int k = -40; k <= 60; k++) {
    unsigned char b[10];
    double v = ldexp(1.0, k);
    double_to_ieee_80(v, b);
    // A power of two has only the leading one in its mantissa, so its first mantissa byte is 0x80.
    EXPECT_EQ(b[2], 0x80) << k;  // the mantissa never overflows
    EXPECT_EQ(aiff_extended80ToDouble(b), v) << k;
    // The double just below a power of two has all 53 mantissa bits set, the case in which
    // rounding up would carry into the exponent. It must come back exactly.
    double_to_ieee_80(nextafter(v, 0), b);
    EXPECT_EQ(aiff_extended80ToDouble(b), nextafter(v, 0)) << k;
  }
  // An exponent of all ones with only the leading mantissa bit set is infinity in this format; the
  // reader is expected to give 1.0 for it.
  const unsigned char infinite[10] = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(aiff_extended80ToDouble(infinite), 1.0);
}

TEST_F(SoundFile, AiffHeaderLayout) {
  Bytes h = header(SNDFILE_TYPE_AIFF, 1000, 2, 2, 44100, SNDFILE_NONE);
  // The 54 bytes are 12 for the form, 26 for the COMM chunk and 16 for the SSND chunk up to its
  // first sample.
  ASSERT_EQ(h.size(), 54u);
  EXPECT_EQ(text(h, 0, 4), "FORM");
  // The form size leaves out its own tag and size field: 54 + 1000 - 8 = 1046.
  EXPECT_EQ(be32(h, 4), 1046u);
  EXPECT_EQ(text(h, 8, 8), "AIFFCOMM");
  EXPECT_EQ(be32(h, 16), 18u);
  EXPECT_EQ(be16(h, 20), 2);
  // The length passed in is in bytes but COMM holds frames: 1000 / (2 channels * 2 bytes) = 250.
  EXPECT_EQ(be32(h, 22), 250u);
  EXPECT_EQ(be16(h, 26), 16);
  EXPECT_EQ(Bytes(h.begin() + 28, h.begin() + 38), (Bytes{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(text(h, 38, 4), "SSND");
  // The SSND size counts its offset and block-size fields as well as the sound: 8 + 1000.
  EXPECT_EQ(be32(h, 42), 1008u);
  EXPECT_EQ(be32(h, 46), 0u);
  EXPECT_EQ(be32(h, 50), 0u);
}

TEST_F(SoundFile, AifcHeaderLayouts) {
  struct row {
    t_qor_uint comp;
    t_qor_int bps;
    const char *type;
    // For mu-law and A-law the header states 16 bits, although a stored sample takes one byte.
    uint16_t bits;
  } const rows[] = {{SNDFILE_ULAW, 1, "ulaw", 16},    {SNDFILE_ALAW, 1, "alaw", 16},
                    {SNDFILE_FLOAT32, 4, "fl32", 32}, {SNDFILE_FLOAT64, 8, "fl64", 64},
                    {SNDFILE_CODE('s', 'o', 'w', 't'), 2, "sowt", 16}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.type);
    Bytes h = header(SNDFILE_TYPE_AIFF, 800, 1, r.bps, 22050, r.comp);
    // The version chunk adds 12 bytes and the longer COMM chunk 6 to the 54 of a plain AIFF
    // header.
    ASSERT_EQ(h.size(), 72u);
    EXPECT_EQ(text(h, 0, 4), "FORM");
    EXPECT_EQ(be32(h, 4), 864u);
    EXPECT_EQ(text(h, 8, 8), "AIFCFVER");
    EXPECT_EQ(be32(h, 16), 4u);
    EXPECT_EQ(be32(h, 20), 0xA2805140u);
    EXPECT_EQ(text(h, 24, 4), "COMM");
    // The plain 18 bytes, then 4 for the compression type and 2 for an empty name.
    EXPECT_EQ(be32(h, 28), 24u);
    // With one channel the frame count is length over sample size, such as 800 / 8 = 100 for fl64.
    EXPECT_EQ(be32(h, 34), 800u / (uint32_t)r.bps);
    EXPECT_EQ(be16(h, 38), r.bits);
    EXPECT_EQ(text(h, 50, 4), r.type);
    // The empty name is a zero length byte and a pad byte that keeps the chunk even.
    EXPECT_EQ(be16(h, 54), 0);
    EXPECT_EQ(text(h, 56, 4), "SSND");
    EXPECT_EQ(be32(h, 60), 808u);
    // And the reader takes it back.
    t_soundfileinfo info = {};
    ASSERT_EQ(read_info(aiff_getinfo, Build().raw(h).zeros(800).b, &info), 0);
    // For the two law types this must be 1, so the size has to come from the compression type and
    // not from the 16 bits in COMM.
    EXPECT_EQ(info.sf_bytespersample, r.bps);
    EXPECT_EQ(info.sf_rate, 22050);
    EXPECT_EQ(info.sf_offset, 72u);
    EXPECT_EQ(info.sf_length, 800u);
  }
  EXPECT_EQ(sf_aiff_samp2comptype(SNDFILE_CODE('i', 'n', '2', '4')), SNDFILE_CODE('i', 'n', '2', '4'));
}

TEST_F(SoundFile, WaveHeaderLayouts) {
  Bytes h = header(SNDFILE_TYPE_WAVE, 4000, 2, 2, 48000, SNDFILE_NONE);
  // The 48 bytes are 12 for RIFF and WAVE, 8 + 20 for the fmt chunk and 8 for the data chunk's
  // header.
  ASSERT_EQ(h.size(), 48u);
  EXPECT_EQ(text(h, 0, 4), "RIFF");
  // As in AIFF, the outer size omits its first 8 bytes: 48 + 4000 - 8.
  EXPECT_EQ(le32(h, 4), 4040u);
  EXPECT_EQ(text(h, 8, 8), "WAVEfmt ");
  // The writer uses a fmt chunk of 20 bytes, which puts the data tag at 20 + 20 = 40.
  EXPECT_EQ(le32(h, 16), 20u);
  EXPECT_EQ(le16(h, 20), 1);
  EXPECT_EQ(le16(h, 22), 2);
  EXPECT_EQ(le32(h, 24), 48000u);
  // Bytes per second: 48000 frames of 2 channels at 2 bytes.
  EXPECT_EQ(le32(h, 28), 192000u);
  EXPECT_EQ(le16(h, 32), 4);
  EXPECT_EQ(le16(h, 34), 16);
  EXPECT_EQ(text(h, 40, 4), "data");
  EXPECT_EQ(le32(h, 44), 4000u);
  struct tag_row {
    t_qor_uint comp;
    uint16_t tag;
  } const tags[] = {{SNDFILE_FLOAT32, 3}, {SNDFILE_FLOAT64, 3}, {SNDFILE_ALAW, 6}, {SNDFILE_ULAW, 7}, {SNDFILE_NONE, 1}};
  // Only the tag is compared, so all rows can share a width of 4 bytes. Both float types use tag
  // 3, and a reader tells them apart by the bit width.
  for (const tag_row &t : tags) EXPECT_EQ(le16(header(SNDFILE_TYPE_WAVE, 0, 1, 4, 8000, t.comp), 20), t.tag);

  // More than two channels: the published extensible layout.
  Bytes x = header(SNDFILE_TYPE_WAVE, 1200, 6, 2, 44100, SNDFILE_NONE);
  ASSERT_EQ(x.size(), 68u);
  EXPECT_EQ(le32(x, 4), 1260u);
  EXPECT_EQ(le32(x, 16), 40u);
  EXPECT_EQ(le16(x, 20), 0xFFFE);
  // The extension's 22 bytes are the valid bits (2), the channel mask (4) and the GUID (16).
  EXPECT_EQ(le16(x, 36), 22);
  EXPECT_EQ(le16(x, 38), 16);
  // The lowest six bits are set, one speaker position for each of the 6 channels.
  EXPECT_EQ(le32(x, 40), 63u);
  // The GUID opens with the real format tag, here 1 for integer samples, since the main tag only
  // says that the layout is extensible.
  EXPECT_EQ(Bytes(x.begin() + 44, x.begin() + 60),
            (Bytes{1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}));
  EXPECT_EQ(text(x, 60, 4), "data");
  EXPECT_EQ(le32(x, 64), 1200u);
}

TEST_F(SoundFile, AuHeaderLayout) {
  struct row {
    t_qor_uint comp;
    t_qor_int bps;
    // For plain integer samples the code follows the width, 1 to 4 bytes giving 2 to 5; the float
    // and law types have codes of their own.
    uint32_t encoding;
  } const rows[] = {{SNDFILE_NONE, 3, 4}, {SNDFILE_NONE, 1, 2}, {SNDFILE_NONE, 2, 3}, {SNDFILE_NONE, 4, 5},
                    {SNDFILE_FLOAT32, 4, 6}, {SNDFILE_FLOAT64, 8, 7}, {SNDFILE_ULAW, 1, 1}, {SNDFILE_ALAW, 1, 27}};
  for (const row &r : rows) {
    Bytes h = header(SNDFILE_TYPE_AU, 600, 3, r.bps, 11025, r.comp);
    ASSERT_EQ(h.size(), 24u);
    EXPECT_EQ(text(h, 0, 4), ".snd");
    EXPECT_EQ(be32(h, 4), 24u);
    EXPECT_EQ(be32(h, 8), 600u);
    EXPECT_EQ(be32(h, 12), r.encoding);
    EXPECT_EQ(be32(h, 16), 11025u);
    EXPECT_EQ(be32(h, 20), 3u);
    t_soundfileinfo info = {};
    ASSERT_EQ(read_info(au_getinfo, Build().raw(h).zeros(600).b, &info), 0);
    EXPECT_EQ(info.sf_bytespersample, r.bps);
    EXPECT_EQ(info.sf_comptype, r.comp);
  }
}

// Refused arguments write nothing.
TEST_F(SoundFile, WritersRefuseWhatTheyCannotHold) {
  // The rows cover an unsupported type, zero channels or sample size, and values too large for
  // their fields. 70000 channels exceed a 16-bit field, and 0xFFFFFFF0 bytes of sound plus the
  // header's 46 counted bytes would wrap a 32-bit form size.
  struct row {
    t_qor_uint type;
    t_qor_int channels, bps;
    t_qor_uint length;
  } const rows[] = {{SNDFILE_CODE('M', 'P', '3', ' '), 2, 2, 100}, {SNDFILE_TYPE_AIFF, 0, 2, 100},
                    {SNDFILE_TYPE_WAVE, 2, 0, 100},                {SNDFILE_TYPE_AU, 0, 0, 100},
                    {SNDFILE_TYPE_WAVE, 70000, 2, 100},            {SNDFILE_TYPE_AIFF, 1, 2, 0xFFFFFFF0u}};
  for (const row &r : rows) {
    short result = 0;
    Bytes h = header(r.type, r.length, r.channels, r.bps, 44100, SNDFILE_NONE, &result);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(h.empty());
  }
}

// A WAVE image with 400 bytes of silence starting at 28 + fmtsize, which is 44 for the default and
// 46 for 18. fmtsize must be at least 16, because the padding length fmtsize - 16 is unsigned and
// would wrap to a huge count.
Bytes wave_bytes(uint16_t tag, uint16_t channels, uint16_t bits, uint32_t fmtsize = 16) {
  Build b;
  // The RIFF size is left at 0, so the tests reading these images also show that the reader does
  // not depend on it.
  b.s("RIFF").le32(0).s("WAVE").s("fmt ").le32(fmtsize).le16(tag).le16(channels).le32(44100);
  b.le32(44100u * channels * (bits / 8)).le16(channels * (bits / 8)).le16(bits);
  b.zeros(fmtsize - 16);
  b.s("data").le32(400).zeros(400);
  return b.b;
}

// An AIFF or AIFC image with one channel and 300 bytes of sound. A null comp gives the 18-byte
// COMM chunk; otherwise comp must be exactly four characters to fill the 24 bytes declared. COMM
// always says 100 frames, while the tests expect a length of 300 bytes, so the length has to come
// from the SSND chunk.
Bytes aiff_bytes(const char *form, uint16_t bits, const char *comp, uint32_t ssnd_offset = 0) {
  Build b;
  b.s("FORM").be32(0).s(form).s("COMM").be32(comp ? 24 : 18).be16(1).be32(100).be16(bits).rate80(32000);
  if (comp) b.s(comp).be16(0);
  // The gap of ssnd_offset bytes lies before the first sample and counts in the chunk size. With
  // an offset of 20 the sound starts at 54 + 20 = 74 and is still 300 bytes long.
  b.s("SSND").be32(8 + ssnd_offset + 300).be32(ssnd_offset).be32(0).zeros(ssnd_offset + 300);
  return b.b;
}

// Extensible WAVE, the GUID at fmt offset 24 (published) or 28 (this system's older files).
Bytes extensible_bytes(uint32_t subtag, bool older, bool swapped = false) {
  Build b;
  // The size decides where the sound begins: 28 + 40 = 68 or 28 + 44 = 72.
  uint32_t fmtsize = older ? 44 : 40;
  b.s("RIFF").le32(0).s("WAVE").s("fmt ").le32(fmtsize).le16(0xFFFE).le16(4).le32(48000).le32(0).le16(16).le16(32);
  b.le16(older ? 24 : 22);
  // These fields take 10 bytes after the extension size, against 6 in the published layout, which
  // moves the GUID from 24 to 28.
  if (older) b.le16(0).le16(32).le16(0).le32(15);
  else b.le16(32).le32(15);
  // Only the GUID's first three fields are turned round; its last eight are single bytes and have
  // no byte order.
  if (swapped) b.be32(subtag).be16(0).be16(0x10);
  else b.le32(subtag).le16(0).le16(0x10);
  b.raw({0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});
  b.s("data").le32(1600).zeros(1600);
  return b.b;
}

TEST_F(SoundFile, ReadersTakeTheLayoutFromHeaders) {
  struct row {
    const char *name;
    short (*reader)(t_filehandle, t_soundfileinfo *);
    Bytes bytes;
    short result;
    // Byte order is kept apart from the compression type: sowt comes out as uncompressed with
    // bigendian 0, NONE as uncompressed with 1.
    t_qor_int bps, channels, bigendian;
    t_qor_uint comp;
    // In the row "au to the end" the size field is 0xFFFFFFFF, so the length runs to the end of
    // the file: 24 header bytes + 54 zeros - offset 28 = 50.
    t_qor_uint offset, length;
  } const rows[] = {
      {"wave 16-bit stereo", wave_getinfo, wave_bytes(1, 2, 16), 0, 2, 2, 0, SNDFILE_NONE, 44, 400},
      {"wave 8-bit", wave_getinfo, wave_bytes(1, 1, 8), 0, 1, 1, 0, SNDFILE_UNSIGNED, 44, 400},
      {"wave float", wave_getinfo, wave_bytes(3, 1, 32), 0, 4, 1, 0, SNDFILE_FLOAT32, 44, 400},
      {"wave double", wave_getinfo, wave_bytes(3, 1, 64), 0, 8, 1, 0, SNDFILE_FLOAT64, 44, 400},
      {"wave mu-law", wave_getinfo, wave_bytes(7, 1, 8, 18), 0, 1, 1, 0, SNDFILE_ULAW, 46, 400},
      {"wave unknown tag", wave_getinfo, wave_bytes(0x55, 1, 16), 0, 2, 1, 0, SNDFILE_UNKNOWN, 44, 400},
      {"wave fmt of 48 bytes", wave_getinfo, wave_bytes(1, 2, 16, 48), -1, 0, 0, 0, 0, 0, 0},
      {"wave extensible", wave_getinfo, extensible_bytes(3, false), 0, 4, 4, 0, SNDFILE_FLOAT32, 68, 1600},
      {"wave extensible older", wave_getinfo, extensible_bytes(1, true), 0, 4, 4, 0, SNDFILE_NONE, 72, 1600},
      {"wave extensible swapped", wave_getinfo, extensible_bytes(7, false, true), 0, 4, 4, 0, SNDFILE_ULAW, 68, 1600},
      {"wave extensible unknown", wave_getinfo, extensible_bytes(9, false), 0, 4, 4, 0, SNDFILE_UNKNOWN, 68, 1600},
      {"not riff", wave_getinfo, Build().s("RIFX").le32(0).s("WAVE").b, -1, 0, 0, 0, 0, 0, 0},
      {"aiff 16-bit", aiff_getinfo, aiff_bytes("AIFF", 16, nullptr), 0, 2, 1, 1, SNDFILE_NONE, 54, 300},
      {"aifc sowt", aiff_getinfo, aiff_bytes("AIFC", 16, "sowt"), 0, 2, 1, 0, SNDFILE_NONE, 60, 300},
      {"aifc NONE 24-bit", aiff_getinfo, aiff_bytes("AIFC", 24, "NONE"), 0, 3, 1, 1, SNDFILE_NONE, 60, 300},
      {"aifc NONE 32-bit", aiff_getinfo, aiff_bytes("AIFC", 32, "NONE"), 0, 4, 1, 1, SNDFILE_NONE, 60, 300},
      {"aifc in24", aiff_getinfo, aiff_bytes("AIFC", 24, "in24"), 0, 3, 1, 1, SNDFILE_NONE, 60, 300},
      {"aifc FL64", aiff_getinfo, aiff_bytes("AIFC", 64, "FL64"), 0, 8, 1, 1, SNDFILE_FLOAT64, 60, 300},
      {"aifc ALAW", aiff_getinfo, aiff_bytes("AIFC", 16, "ALAW"), 0, 1, 1, 1, SNDFILE_ALAW, 60, 300},
      {"aifc unknown compression", aiff_getinfo, aiff_bytes("AIFC", 16, "zzzz"), -1, 0, 0, 0, 0, 0, 0},
      {"aiff ssnd offset", aiff_getinfo, aiff_bytes("AIFF", 16, nullptr, 20), 0, 2, 1, 1, SNDFILE_NONE, 74, 300},
      {"form of another kind", aiff_getinfo, aiff_bytes("8SVX", 16, nullptr), -1, 0, 0, 0, 0, 0, 0},
      {"aiff without comm", aiff_getinfo, Build().s("FORM").be32(4).s("AIFF").b, -1, 0, 0, 0, 0, 0, 0},
      {"au 16-bit", au_getinfo, Build().s(".snd").be32(32).be32(100).be32(3).be32(8000).be32(2).zeros(108).b, 0, 2,
       2, 1, SNDFILE_NONE, 32, 100},
      {"au to the end", au_getinfo, Build().s(".snd").be32(28).be32(0xFFFFFFFF).be32(1).be32(8000).be32(1).zeros(54).b,
       0, 1, 1, 1, SNDFILE_ULAW, 28, 50},
      {"au a-law", au_getinfo, Build().s(".snd").be32(24).be32(10).be32(27).be32(8000).be32(1).zeros(10).b, 0, 1, 1,
       1, SNDFILE_ALAW, 24, 10},
      {"au unknown encoding", au_getinfo, Build().s(".snd").be32(24).be32(10).be32(23).be32(8000).be32(1).b, -1, 0,
       0, 0, 0, 0, 0},
      {"au short", au_getinfo, Build().s(".snd").be32(24).b, -1, 0, 0, 0, 0, 0, 0},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    t_soundfileinfo info = {};
    // Clears captured text for each row, as some headers make the reader print a message.
    console_capture::console_texts();
    EXPECT_EQ(read_info(r.reader, r.bytes, &info), r.result);
    // After a refusal the info fields are not compared, so the zeros in those rows are mere
    // fillers.
    if (r.result) continue;
    EXPECT_EQ(info.sf_bytespersample, r.bps);
    EXPECT_EQ(info.sf_channels, r.channels);
    EXPECT_EQ(info.sf_bigendian, r.bigendian);
    EXPECT_EQ(info.sf_comptype, r.comp);
    EXPECT_EQ(info.sf_offset, r.offset);
    EXPECT_EQ(info.sf_length, r.length);
    EXPECT_EQ(info.sf_framesize, r.bps * r.channels);
    // For instance, the extensible rows have 1600 / (4 * 4) = 100 frames.
    EXPECT_EQ(info.sf_frames, r.length / (t_qor_uint)(r.bps * r.channels));
  }
}

TEST_F(SoundFile, UnknownWaveTagsAreReported) {
  t_soundfileinfo info = {};
  console_capture::console_texts();
  // The return value is left to the table test above; here only the single console line matters,
  // for a plain 16-byte fmt chunk with tag 0x55.
  read_info(wave_getinfo, wave_bytes(0x55, 1, 16), &info);
  EXPECT_EQ(console_capture::console_texts(),
            (std::vector<std::string>{"wave_parse: unknown WAVE_FORMAT_EXTENSIBLE SubFormat"}));
}

// The next chunk after an odd SSND chunk is found after its pad byte.
TEST_F(SoundFile, OddChunksArePadded) {
  Build b;
  b.s("FORM").be32(0).s("AIFF");
  // The chunk size is 309, so the chunk ends at 12 + 8 + 309 = 329 and the next tag stands at 330.
  // A reader that ignored the pad would look for COMM one byte early.
  b.s("SSND").be32(8 + 301).be32(0).be32(0).zeros(301).zeros(1);
  // COMM comes after the sound here, so the reader has to go on past SSND to learn the rate and
  // sample size.
  b.s("COMM").be32(18).be16(1).be32(301).be16(8).rate80(8000);
  t_soundfileinfo info = {};
  ASSERT_EQ(read_info(aiff_getinfo, b.b, &info), 0);
  EXPECT_EQ(info.sf_rate, 8000);
  EXPECT_EQ(info.sf_length, 301u);
  EXPECT_EQ(info.sf_frames, 301u);
}

TEST_F(SoundFile, MarkerAndInstrumentCopies) {
  Build mark;
  // Three markers promised, two in the chunk.
  Build body;
  // A marker is an id, a position and a name with a length byte, padded to an even total: "ones"
  // takes 1 + 4 + 1 bytes. The body is therefore 2 + 12 + 10 = 24 bytes long, although its count
  // says 3.
  body.be16(3).be16(1).be32(1000).raw({4, 'o', 'n', 'e', 's', 0}).be16(2).be32(2000).raw({2, 't', 'w', 0});
  mark.s("MARK").be32((uint32_t)body.b.size()).raw(body.b);
  Build inst;
  // Six single bytes, the gain 0xFFFA, which is -6 as a signed 16-bit number, then two loops of
  // mode, begin and end: 6 + 2 + 6 + 6 = 20.
  inst.s("INST").be32(20).raw({60, 0, 0, 127, 1, 127}).be16(0xFFFA).be16(1).be16(1).be16(2).be16(1).be16(3).be16(4);
  Build file;
  file.raw(aiff_bytes("AIFF", 16, nullptr)).raw(mark.b).raw(inst.b);
  t_soundfileinfo info = {};
  // The field works both ways: set to this value it asks for the chunk, and after the read it
  // holds the copy, which the caller must free.
  info.sf_markers = SNDFILE_CHUNK_WANTED;
  info.sf_instrument = SNDFILE_CHUNK_WANTED;
  ASSERT_EQ(read_info(aiff_getinfo, file.b, &info), 0);
  ASSERT_NE(info.sf_markers, nullptr);
  ASSERT_NE(info.sf_instrument, nullptr);
  auto *m = (unsigned char *)info.sf_markers;
  EXPECT_GE(sysmem_ptrsize(m), (t_qor_size)SNDFILE_MARKERS_MIN);
  EXPECT_EQ(memcmp(m, "MARK", 4), 0);
  uint32_t size;
  uint16_t count, id;
  uint32_t position;
  memcpy(&size, m + 4, 4);
  memcpy(&count, m + 8, 2);
  // The copy keeps the 8-byte chunk header, so the count is at 8 and the first marker at 10. That
  // marker takes 12 bytes, which puts the second id at 22 and its position at 24.
  memcpy(&id, m + 22, 2);
  memcpy(&position, m + 24, 4);
  // Comparing with ordinary numbers shows that the size, count, ids and positions were converted
  // from the file's big-endian order.
  EXPECT_EQ(size, (uint32_t)body.b.size());
  EXPECT_EQ(count, 2);  // bounded by the chunk
  EXPECT_EQ(id, 2);
  EXPECT_EQ(position, 2000u);
  EXPECT_EQ(m[16], 4);  // the first name as read
  auto *in = (unsigned char *)info.sf_instrument;
  int16_t gain;
  uint16_t mode, release;
  // Gain lies after the 8-byte header and six single bytes, at 14; the sustain loop follows at 16
  // and the release loop at 22.
  memcpy(&gain, in + 14, 2);
  memcpy(&mode, in + 16, 2);
  memcpy(&release, in + 22, 2);
  EXPECT_EQ(gain, -6);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(release, 0x0100);  // the release loop stays big-endian
  sysmem_freeptr(info.sf_markers);
  sysmem_freeptr(info.sf_instrument);

  // Not asked for: nothing is copied; no chunk: none.
  t_soundfileinfo plain = {};
  ASSERT_EQ(read_info(aiff_getinfo, file.b, &plain), 0);
  EXPECT_EQ(plain.sf_markers, nullptr);
  t_soundfileinfo none = {};
  none.sf_markers = SNDFILE_CHUNK_WANTED;
  ASSERT_EQ(read_info(aiff_getinfo, aiff_bytes("AIFF", 16, nullptr), &none), 0);
  // The request value must not survive when the file has no such chunk, or a caller would take it
  // for a pointer to free.
  EXPECT_EQ(none.sf_markers, nullptr);
}

TEST_F(SoundFile, InfoByNameDispatchesOnTheType) {
  std::string folder = make_temp_folder("qor_sound_");
  ASSERT_FALSE(folder.empty());
  auto save = [&](const std::string &name, const Bytes &b) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(folder + "/" + name, std::ios::binary).write((const char *)b.data(), (std::streamsize)b.size());
    return folder + "/" + name;
  };
  std::string wav = save("a.wav", wave_bytes(1, 2, 16));
  std::string sd2 = save("b.sd2", Bytes(1000, 0));
  t_soundfileinfo info = {};
  EXPECT_EQ(sndfile_info(wav.c_str(), 0, SNDFILE_TYPE_WAVE, &info), 0);
  EXPECT_EQ(info.sf_filetype, SNDFILE_TYPE_WAVE);
  EXPECT_EQ(info.sf_frames, 100u);
  // A longer path is expected to be cut to 127 characters.
  EXPECT_EQ(std::string(info.sf_name), wav.substr(0, 127));
  // The type argument picks the reader, so a WAVE file asked for as AIFF is refused.
  EXPECT_EQ(sndfile_info(wav.c_str(), 0, SNDFILE_TYPE_AIFF, &info), -1);
  EXPECT_EQ(sndfile_info(wav.c_str(), 0, SNDFILE_CODE('M', 'P', '3', ' '), &info), -1);
  EXPECT_NE(sndfile_info((folder + "/missing.wav").c_str(), 0, SNDFILE_TYPE_WAVE, &info), 0);

  // Through the older file record: the same reading, and no file named none read.
  short wav_path = 0;
  char wav_name[QOR_FILENAME_CHARS] = "";
  t_path_spec_obsolete spec = {};
  ASSERT_EQ(path_frompathname(wav.c_str(), &wav_path, wav_name, sizeof wav_name), 0);
  ASSERT_EQ(path_tospec_obsolete(wav_path, wav_name, &spec), 0);
  t_soundfileinfo by_spec = {};
  EXPECT_EQ(soundfile_getinfo(&spec, SNDFILE_TYPE_WAVE, &by_spec), 0);
  EXPECT_EQ(by_spec.sf_frames, 100u);
  EXPECT_EQ(soundfile_getinfo(nullptr, SNDFILE_TYPE_WAVE, &by_spec), -1);
  // Keeps the valid folder and empties only the name, so the refusal can be put down to the
  // missing name.
  t_path_spec_obsolete folder_only = spec;
  folder_only.s_name[0] = 0;
  EXPECT_EQ(soundfile_getinfo(&folder_only, SNDFILE_TYPE_WAVE, &by_spec), -1);

  console_capture::console_texts();
  t_soundfileinfo sd = {};
  // A file of zeros without resources still succeeds, using default values; the whole 1000 bytes
  // count as sound from offset 0.
  EXPECT_EQ(sndfile_info(sd2.c_str(), 0, SNDFILE_TYPE_SD2, &sd), 0);
  EXPECT_EQ(sd.sf_bytespersample, 2);
  EXPECT_EQ(sd.sf_rate, 44100);
  EXPECT_EQ(sd.sf_channels, 1);
  EXPECT_EQ(sd.sf_length, 1000u);
  EXPECT_EQ(sd.sf_offset, 0u);
  EXPECT_EQ(sd.sf_bigendian, 1);
  EXPECT_EQ(console_capture::console_texts(),
            (std::vector<std::string>{"sfgetinfo: warning " + sd2 +
                                      " does not appear to have valid SD2 resources. assuming 1 channel, "
                                      "44100.000000 hz sampling rate"}));
  remove_folder(folder);
}

TEST_F(SoundFile, Guids) {
  t_sf_guid a, b;
  sf_guid_assign(&a, 3);
  sf_guid_assign(&b, 3);
  EXPECT_TRUE(sf_guid_equal(&a, &b));
  sf_guid_swapbyteorder(&b);
  EXPECT_FALSE(sf_guid_equal(&a, &b));
  // Reversing the four bytes of 00000003 gives 03000000, and the two of 0010 give 1000.
  EXPECT_EQ(b.data1, 0x03000000u);
  EXPECT_EQ(b.data3, 0x1000);
  // Swapping twice restores the original, so one function serves both directions.
  sf_guid_swapbyteorder(&b);
  EXPECT_TRUE(sf_guid_equal(&a, &b));
}

}  // namespace
