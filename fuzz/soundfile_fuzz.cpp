// Fuzz target of the sound-file readers over memory files: every reader
// takes the input (never reading past its end); a layout that passes the
// checks is consistent, and the marker and instrument copies stay within
// their blocks. The layout of a file that passes is written again as a
// header of each type the writers make, which its reader reads back to the
// same channels and rate (a sample size of an unknown compression is not
// kept).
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

typedef short (*t_reader)(t_filehandle, t_soundfileinfo *);

void write_again(const t_soundfileinfo &read) {
  const struct {
    t_qor_uint type;
    t_reader reader;
  } forms[] = {{SNDFILE_TYPE_AIFF, aiff_getinfo}, {SNDFILE_TYPE_WAVE, wave_getinfo}, {SNDFILE_TYPE_AU, au_getinfo}};
  for (const auto &form : forms) {
    t_handle h = sysmem_newhandle(0);
    t_filehandle fh = nullptr;
    fuzz_check(sysfile_openhandle(h, SYSFILE_WRITABLE | SYSFILE_GROWABLE, &fh) == 0);
    const short written = sndfile_writeheader(fh, form.type, read.sf_length, read.sf_channels,
                                              read.sf_bytespersample, read.sf_rate, read.sf_comptype);
    sysfile_close(fh);
    if (written == 0) {
      std::vector<char> header(*h, *h + sysmem_handlesize(h));
      fuzz_check(sysfile_openptrsize(header.data(), header.size(), 0, &fh) == 0);
      t_soundfileinfo back = {};
      const short r = form.reader(fh, &back);
      sysfile_close(fh);
      if (r == 0) fuzz_check(back.sf_channels == read.sf_channels && back.sf_rate == read.sf_rate);
    }
    sysmem_freehandle(h);
  }
}

void run(t_reader reader, std::vector<char> &bytes) {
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
    write_again(info);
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
