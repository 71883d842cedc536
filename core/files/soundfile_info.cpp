// Sound-file information: dispatch by file type, the checks and derived
// fields, and the Sound Designer II defaults.
#include <math.h>
#include <string.h>

#include "core/runtime/console.h"
#include "core/files/soundfile_private.h"
#include "core/files/path.h"

namespace qor_soundfile {

// Supplies what the header readers share: bounded file access through source, the clearing and
// checking of a t_soundfileinfo, and the dispatch by file type. soundfile_info opens the file,
// lets the reader for its type fill in the raw layout, closes the file and has
// soundfile_finishinfo derive the frame fields. A source notes the start position and file length
// once; if either query fails the value stays 0, and with a length of 0 no bytes can be read.
source::source(t_filehandle f) : fh(f) {
  t_qor_size pos = 0, length = 0;
  if (fh && !sysfile_getpos(fh, &pos)) start = pos;
  if (fh && !sysfile_geteof(fh, &length)) eof = length;
}

bool source::read(uint64_t pos, void *buf, size_t n) const {
  // Testing pos first keeps eof - pos from wrapping, and comparing against the difference avoids
  // an overflow in pos + n.
  if (pos > eof || n > eof - pos) return false;
  return read_some(pos, buf, n) == n;
}

size_t source::read_some(uint64_t pos, void *buf, size_t n) const {
  // Cleared before anything can fail, so callers that ignore the count see zeros instead of stale
  // bytes.
  memset(buf, 0, n);
  if (!fh || pos >= eof) return 0;
  if (n > eof - pos) n = (size_t)(eof - pos);
  if (sysfile_setpos(fh, FM_FROMSTART, (t_qor_intptr)pos)) return 0;
  t_qor_size count = n;
  if (sysfile_read(fh, &count, buf)) return 0;
  return (size_t)count;
}

t_qor_int rate_from_double(double rate) {
  // Written as a negated test so that NaN also ends up as 0. The upper limit comes before the cast
  // because converting an out-of-range double is undefined.
  if (!(rate > 0)) return 0;
  if (rate >= 2147483647.0) return 2147483647;
  return (t_qor_int)rate;
}

void clear_layout(t_soundfileinfo *info) {
  // The byte order, name, marker and instrument fields are not touched; each reader sets the byte
  // order itself after this call.
  info->sf_offset = 0;
  info->sf_length = 0;
  info->sf_channels = 0;
  info->sf_bytespersample = 0;
  info->sf_rate = 0;
  info->sf_comptype = SNDFILE_NONE;
}

}  // namespace qor_soundfile

using namespace qor_soundfile;

short soundfile_finishinfo(t_soundfileinfo *info, const char *name) {
  if (!info || info->sf_bytespersample <= 0 || info->sf_channels <= 0) return -1;
  // Multiplied in 64 bits so that the range check sees the true product. With 4-byte frames, a
  // length of 10 gives 2 whole frames.
  int64_t framesize = (int64_t)info->sf_bytespersample * info->sf_channels;
  if (framesize > INT32_MAX) return -1;
  info->sf_framesize = (t_qor_int)framesize;
  info->sf_frames = (t_qor_uint)(info->sf_length / (uint64_t)framesize);
  if (name) {
    strncpy(info->sf_name, name, sizeof info->sf_name - 1);
    // strncpy adds no terminator when the name fills the space.
    info->sf_name[sizeof info->sf_name - 1] = 0;
  }
  return 0;
}

short sd2_getinfo(t_filehandle fh, const char *name, t_soundfileinfo *info) {
  if (!info) return -1;
  source src(fh);
  clear_layout(info);
  info->sf_offset = src.start;
  info->sf_length = (t_qor_uint)(src.eof - src.start);
  info->sf_bigendian = 1;
  // Without resource parts the three string resources are always missing.
  info->sf_bytespersample = 2;
  info->sf_rate = 44100;
  info->sf_channels = 1;
  post("sfgetinfo: warning %s does not appear to have valid SD2 resources. assuming %d channel, %f hz sampling rate",
       name ? name : "", (int)info->sf_channels, (double)info->sf_rate);
  return 0;
}

short soundfile_info(const char *name, short path, t_qor_uint type, t_soundfileinfo *info) {
  if (!name || !info) return -1;
  if (!type) {
    short err = getfiletype(name, path, &type);
    if (err) return err;
  }
  t_filehandle fh = nullptr;
  short err = path_opensysfile(name, path, &fh, QOR_PERM_READ);
  if (err) return err;
  info->sf_filetype = type;
  short result;
  switch (type) {
    case SNDFILE_TYPE_WAV:
    case SNDFILE_TYPE_WAVE: result = wave_getinfo(fh, info); break;
    case SNDFILE_TYPE_AIFC:
    case SNDFILE_TYPE_AIFF: result = aiff_getinfo(fh, info); break;
    case SNDFILE_TYPE_NEXT:
    case SNDFILE_TYPE_AU: result = au_getinfo(fh, info); break;
    case SNDFILE_TYPE_SD2: result = sd2_getinfo(fh, name, info); break;
    default: result = -1;
  }
  // Closed before the result is looked at, so a failed parse does not leave the file open.
  sysfile_close(fh);
  if (result) return result;
  return soundfile_finishinfo(info, name);
}

short soundfile_getinfo(const t_path_spec_obsolete *spec, t_qor_uint type, t_soundfileinfo *info) {
  char name[QOR_FILENAME_CHARS] = "";
  short path = 0;
  if (!spec || path_translate_obsolete(spec, name, &path, 0) || !name[0]) return -1;
  return soundfile_info(name, path, type, info);
}

short sndfile_info(const char *name, short path, t_qor_uint type, t_soundfileinfo *info) {
  return soundfile_info(name, path, type, info);
}
