// Fuzz target of the sound-file readers over memory files: every reader
// takes the input (never reading past its end); a layout that passes the
// checks is consistent, and the marker and instrument copies stay within
// their blocks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/files/soundfile.h"
#include "core/objects/obex_init.h"
#include "core/runtime/sysmem.h"
#include "tests/core/console_capture.h"
#include "fuzz_check.h"

namespace {

// Walks the markers the copy's count promises; each must lie in the block.
void walk_markers(const unsigned char *m) {
  size_t room = sysmem_ptrsize((void *)m);
  fuzz_check(room >= SNDFILE_MARKERS_MIN && memcmp(m, "MARK", 4) == 0);
  uint16_t count;
  memcpy(&count, m + 8, 2);
  size_t p = 10;
  for (uint16_t i = 0; i < count; i++) {
    fuzz_check(p + 7 <= room);
    size_t name = (size_t)m[p + 6] + 1;
    p += 6 + name + (name & 1);
    fuzz_check(p <= room);
  }
}

void run(short (*reader)(t_filehandle, t_soundfileinfo *), std::vector<char> &bytes) {
  t_filehandle fh = nullptr;
  fuzz_check(sysfile_openptrsize(bytes.data(), bytes.size(), 0, &fh) == 0);
  t_soundfileinfo info = {};
  info.sf_markers = SNDFILE_CHUNK_WANTED;
  info.sf_instrument = SNDFILE_CHUNK_WANTED;
  short r = reader(fh, &info);
  sysfile_close(fh);
  if (!r && !soundfile_finishinfo(&info, "fuzz")) {
    fuzz_check(info.sf_bytespersample > 0 && info.sf_channels > 0);
    fuzz_check(info.sf_framesize == info.sf_bytespersample * info.sf_channels);
    fuzz_check((uint64_t)info.sf_frames * (uint64_t)info.sf_framesize <= info.sf_length);
    fuzz_check(info.sf_rate >= 0);
  }
  if (reader == aiff_getinfo) {
    if (info.sf_markers) walk_markers((const unsigned char *)info.sf_markers);
    if (info.sf_instrument) fuzz_check(sysmem_ptrsize(info.sf_instrument) >= SNDFILE_INSTRUMENT_MIN);
    sysmem_freeptr(info.sf_markers);
    sysmem_freeptr(info.sf_instrument);
  } else {
    fuzz_check(info.sf_markers == SNDFILE_CHUNK_WANTED && info.sf_instrument == SNDFILE_CHUNK_WANTED);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  obex_kernel_startup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An exactly sized copy, so that a read past the end is caught.
  std::vector<char> bytes(data, data + size);
  for (auto reader : {aiff_getinfo, wave_getinfo, au_getinfo}) run(reader, bytes);
  if (size >= 10) {
    const unsigned char *b = (const unsigned char *)bytes.data();
    double v = aiff_extended80ToDouble(b);
    ieee_80_to_double(b);
    unsigned char out[10];
    double_to_ieee_80(v, out);
  }
  console_capture::console_lines();
  return 0;
}
