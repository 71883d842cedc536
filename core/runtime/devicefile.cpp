// Writing device files from patcher files.
#include "core/runtime/devicefile.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "core/runtime/console.h"
#include "core/runtime/filehandle.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"

namespace {

// Wraps a patcher file in a device file by reading it whole into one block behind 20 reserved
// bytes, filling in the header there and writing the block in one go. The header mixes two byte
// orders: put_tag stores codes with the high byte first, put_le32 stores numbers with the low byte
// first. devicefile_write ties the steps together and closes the input before it opens the output,
// which gets its name from devicefile_outputname.
void put_tag(unsigned char *out, t_qor_uint tag) {
  // Four-character codes are written in reading order.
  out[0] = (unsigned char)(tag >> 24);
  out[1] = (unsigned char)(tag >> 16);
  out[2] = (unsigned char)(tag >> 8);
  out[3] = (unsigned char)tag;
}

// A value of 300 (0x12C) becomes the bytes 2C 01 00 00, whatever the byte order of the machine.
void put_le32(unsigned char *out, t_qor_uint value) {
  for (int i = 0; i < 4; ++i) out[i] = (unsigned char)(value >> (8 * i));
}

constexpr t_qor_uint kAudio = 0x61616161u;       // 'aaaa'
constexpr t_qor_uint kMidi = 0x6D6D6D6Du;        // 'mmmm'
constexpr t_qor_uint kInstrument = 0x69696969u;  // 'iiii'

}  // namespace

// The kind pointer may be null when only the answer matters. When the answer is 0, *kind is left
// as it was.
t_qor_int devicefile_kindarg(const t_atom *a, t_qor_uint *kind) {
  if (!a) return 0;
  if (a->a_type == A_INT || a->a_type == A_FLOAT) {
    if (kind) *kind = 0;
    return 1;
  }
  if (a->a_type != A_SYM || !a->a_w.w_sym) return 0;
  const char *s = a->a_w.w_sym->s_name;
  static const struct {
    const char *name;
    t_qor_uint kind;
  } kKinds[] = {{"audio", kAudio}, {"a", kAudio},          {"midi", kMidi},
                {"m", kMidi},      {"instrument", kInstrument}, {"i", kInstrument},
                {"", 0}};
  for (const auto &k : kKinds) {
    // The match is exact and minds case: "midi" is found, "Midi" is not.
    if (strcmp(s, k.name) == 0) {
      if (kind) *kind = k.kind;
      return 1;
    }
  }
  return 0;
}

void devicefile_header(t_qor_uint kind, t_qor_uint length, unsigned char *out) {
  put_tag(out, 0x616D7066u);  // 'ampf'
  put_le32(out + 4, 4);
  // A kind of 0, as a number argument gives, is written as audio.
  put_tag(out + 8, kind ? kind : kAudio);
  put_tag(out + 12, 0x70746368u);  // 'ptch'
  put_le32(out + 16, length);
}

void devicefile_outputname(const char *input, char *out, size_t size) {
  if (!out || !size) return;
  const char *dot = input ? strrchr(input, '.') : nullptr;
  // Cuts at the last dot only: "synth.v2.json" gives a stem of 8 characters and "synth.v2.pqdv".
  // Without a dot the whole name is the stem.
  size_t stem = input ? (dot ? (size_t)(dot - input) : strlen(input)) : 0;
  snprintf(out, size, "%.*s.pqdv", (int)stem, input ? input : "");
}

t_qor_err devicefile_write(const char *name, short path, t_qor_uint kind) {
  if (!name || !*name) return QOR_ERR_INVALID_PTR;
  t_filehandle in = nullptr;
  if (path_opensysfile(name, path, &in, QOR_PERM_READ)) return QOR_ERR_GENERIC;
  t_qor_size length = 0;
  t_qor_err err = sysfile_geteof(in, &length);
  if (err || length == 0 || length > 0xFFFFFFFFu - DEVICEFILE_HEADER_SIZE) {
    sysfile_close(in);
    return err;
  }
  std::vector<unsigned char> block(length + DEVICEFILE_HEADER_SIZE, 0);
  devicefile_header(kind, (t_qor_uint)length, block.data());
  t_qor_size count = length;
  err = sysfile_read(in, &count, block.data() + DEVICEFILE_HEADER_SIZE);
  sysfile_close(in);
  // count now holds the bytes really read. A short read fails here, before any output file has
  // been touched.
  if (err || count != length) return err ? err : QOR_ERR_GENERIC;

  char outname[QOR_PATH_CHARS];
  devicefile_outputname(name, outname, sizeof outname);
  t_filehandle out = nullptr;
  // Opening for writing is tried only when creating failed; the error is posted when both fail.
  if (path_createsysfile(outname, path, (t_qor_int)DEVICEFILE_TYPE, &out) &&
      path_opensysfile(outname, path, &out, QOR_PERM_WRITE)) {
    error("Could not open %s for writing", outname);
    return QOR_ERR_GENERIC;
  }
  count = block.size();
  err = sysfile_setpos(out, FM_FROMSTART, 0);
  if (!err) err = sysfile_write(out, &count, block.data());
  // Cuts off the tail of a longer file that was there before: 320 new bytes over 500 old ones
  // leave 320.
  if (!err) err = sysfile_seteof(out, block.size());
  sysfile_close(out);
  return err;
}
