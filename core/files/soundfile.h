// Sound files: the layout of a file's samples read from its header (AIFF and
// AIFC, WAVE plain and extensible, AU, Sound Designer II with default
// values), the writing of AIFF/AIFC, WAVE and AU headers, and the 80-bit
// extended floats of AIFF sample rates. No sample data is read or written.
#pragma once

#include "core/files/path_legacy.h"

#include "core/runtime/filehandle.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Four-character codes, first character most significant.
#define SNDFILE_CODE(a, b, c, d) \
  ((t_qor_uint)(a) << 24 | (t_qor_uint)(b) << 16 | (t_qor_uint)(c) << 8 | (t_qor_uint)(d))
#define SNDFILE_NONE SNDFILE_CODE('N', 'O', 'N', 'E')
#define SNDFILE_UNSIGNED SNDFILE_CODE('U', 'N', 'S', 'N')
#define SNDFILE_ULAW SNDFILE_CODE('U', 'L', 'A', 'W')
#define SNDFILE_ALAW SNDFILE_CODE('A', 'L', 'A', 'W')
#define SNDFILE_FLOAT32 SNDFILE_CODE('F', 'L', '3', '2')
#define SNDFILE_FLOAT64 SNDFILE_CODE('F', 'L', '6', '4')
#define SNDFILE_UNKNOWN SNDFILE_CODE('?', '?', '?', '?')

// File types of the readers and writers.
#define SNDFILE_TYPE_AIFF SNDFILE_CODE('A', 'I', 'F', 'F')
#define SNDFILE_TYPE_AIFC SNDFILE_CODE('A', 'I', 'F', 'C')
#define SNDFILE_TYPE_WAVE SNDFILE_CODE('W', 'A', 'V', 'E')
#define SNDFILE_TYPE_WAV SNDFILE_CODE('.', 'W', 'A', 'V')
#define SNDFILE_TYPE_AU SNDFILE_CODE('U', 'L', 'A', 'W')
#define SNDFILE_TYPE_NEXT SNDFILE_CODE('N', 'x', 'T', 'S')
#define SNDFILE_TYPE_SD2 SNDFILE_CODE('S', 'd', '2', 'f')

// AU encodings beyond the plain ones (1 mu-law ... 7 double).
#define SNDFILE_AU_ALAW 27

// Sizes of the marker and instrument copies.
#define SNDFILE_MARKERS_MIN 272
#define SNDFILE_INSTRUMENT_MIN 28

// Put in sf_markers or sf_instrument to ask an AIFF read for that chunk.
#define SNDFILE_CHUNK_WANTED ((void *)-1)

typedef struct _soundfileinfo {
  t_qor_int sf_rate;            // samples per second, cut to an integer
  t_qor_uint sf_length;         // bytes of sample data
  t_qor_int sf_bytespersample;
  t_qor_uint sf_filetype;
  t_qor_uint sf_comptype;       // SNDFILE_NONE, SNDFILE_UNSIGNED, ... SNDFILE_UNKNOWN
  char sf_name[128];
  t_qor_int sf_bigendian;       // 1 when samples are stored most significant byte first
  t_qor_int sf_channels;
  t_qor_uint sf_frames;         // data length / frame size
  // AIFF only: a new copy of the "MARK" / "INST" chunk (null when the file
  // has none) when the caller put SNDFILE_CHUNK_WANTED here; left as given
  // for other files. The caller frees a copy with sysmem_freeptr.
  void *sf_markers;
  void *sf_instrument;
  t_qor_int sf_framesize;       // bytes per sample x channels
  t_qor_uint sf_offset;         // file position of the first sample
} t_soundfileinfo;

// ---- Information ------------------------------------------------------------------

// The entry of the plug-in interface: calls soundfile_info.
QOR_API short sndfile_info(const char *name, short path, t_qor_uint type, t_soundfileinfo *info);
// A type of 0 is asked from the file layer. 0, -1 for an unknown type or a
// header that fails its checks, or the error of finding or opening the file.
QOR_API short soundfile_info(const char *name, short path, t_qor_uint type, t_soundfileinfo *info);
// The same for a file named by the older file record: -1 when the record
// names no file.
QOR_API short soundfile_getinfo(const t_path_spec_obsolete *spec, t_qor_uint type, t_soundfileinfo *info);
// The readers over an open file, from its current position. Each fills the
// layout fields (rate, length, bytes per sample, compression, byte order,
// channels, offset) and answers 0 or -1.
QOR_API short aiff_getinfo(t_filehandle fh, t_soundfileinfo *info);
QOR_API short wave_getinfo(t_filehandle fh, t_soundfileinfo *info);
QOR_API short au_getinfo(t_filehandle fh, t_soundfileinfo *info);
// The sample data is the whole file: 2 bytes, 44,100 Hz, 1 channel, with a
// warning naming the file, since resource parts cannot be read here.
QOR_API short sd2_getinfo(t_filehandle fh, const char *name, t_soundfileinfo *info);
// Frame count and frame size from the layout, and the name: 0, or -1 when
// channels or bytes per sample are 0 or the frame size does not fit.
QOR_API short soundfile_finishinfo(t_soundfileinfo *info, const char *name);

// GUIDs of WAVE sub-formats: 16 bytes as stored (a 32-bit, two 16-bit
// little-endian fields, then 8 bytes).
typedef struct _sf_guid {
  t_qor_uint data1;
  unsigned short data2;
  unsigned short data3;
  unsigned char data4[8];
} t_sf_guid;
QOR_API t_qor_int sf_guid_equal(const t_sf_guid *a, const t_sf_guid *b);
QOR_API void sf_guid_swapbyteorder(t_sf_guid *g);
// The published sub-format GUID whose first field is the format tag.
QOR_API void sf_guid_assign(t_sf_guid *g, t_qor_uint tag);

// ---- Header writing ------------------------------------------------------------------

// Writes the header at the file's position for type 'AIFF' (AIFC when the
// compression is not 'NONE'), 'WAVE' or 'ULAW' (AU). 0; -1 for another type,
// zero channels or bytes per sample, or a failed write (nothing is written
// for the refused arguments).
QOR_API short sndfile_writeheader(t_filehandle fh, t_qor_uint type, t_qor_uint length, t_qor_int channels,
                                  t_qor_int bytespersample, t_qor_int rate, t_qor_uint comptype);
QOR_API short sf_aiff_writeheader(t_filehandle fh, t_qor_uint length, t_qor_int channels,
                                  t_qor_int bytespersample, t_qor_int rate, t_qor_uint comptype);
QOR_API short sf_wave_writeheader(t_filehandle fh, t_qor_uint length, t_qor_int channels,
                                  t_qor_int bytespersample, t_qor_int rate, t_qor_uint comptype);
QOR_API short sf_au_writeheader(t_filehandle fh, t_qor_uint length, t_qor_int channels,
                                t_qor_int bytespersample, t_qor_int rate, t_qor_uint comptype);
// The AIFC compression type of a code: "alaw", "fl32", "fl64", "ulaw" for
// the four, any other code itself.
QOR_API t_qor_uint sf_aiff_samp2comptype(t_qor_uint comptype);
// The AU encoding of a compression and sample size.
QOR_API t_qor_uint sf_au_encoding(t_qor_uint comptype, t_qor_int bytespersample);

// ---- 80-bit extended floats (big-endian: sign and 15-bit exponent, 64-bit mantissa) ----

QOR_API void double_to_ieee_80(double value, unsigned char *bytes);
QOR_API double aiff_extended80ToDouble(const unsigned char *bytes);
QOR_API double ieee_80_to_double(const unsigned char *bytes);

QOR_END_C
