// Writes sound-file headers and reads sound-file information. The other side
// of tests/sound_check.py.
//   sound_tool header TYPE LEN CH BPS RATE COMP OUT   the header, then LEN zero bytes
//   sound_tool info FILE [TYPE]                        "field value" lines
//   sound_tool rates FIRST LAST OUT                    10 bytes of 80-bit float per integer rate
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/files/filetype.h"
#include "core/files/soundfile.h"
#include "core/objects/obex_init.h"
#include "core/files/path.h"
#include "tests/core/console_capture.h"

namespace {

t_qor_uint code(const char *s) {
  char c[4] = {' ', ' ', ' ', ' '};
  for (int i = 0; i < 4 && s[i]; i++) c[i] = s[i];
  return SNDFILE_CODE((unsigned char)c[0], (unsigned char)c[1], (unsigned char)c[2], (unsigned char)c[3]);
}

std::string text(t_qor_uint c) {
  return std::string{(char)(c >> 24), (char)(c >> 16), (char)(c >> 8), (char)c};
}

int header(char **argv) {
  t_filehandle fh = nullptr;
  if (path_createsysfile(argv[8], 0, 0, &fh) || !fh) {
    fprintf(stderr, "cannot create %s\n", argv[8]);
    return 1;
  }
  t_qor_uint length = (t_qor_uint)strtoul(argv[3], nullptr, 10);
  short err = sndfile_writeheader(fh, code(argv[2]), length, atoi(argv[4]), atoi(argv[5]), atoi(argv[6]),
                                  code(argv[7]));
  if (!err) {
    std::vector<char> zeros(65536, 0);
    for (t_qor_uint left = length; left && !err;) {
      t_qor_size n = left < zeros.size() ? left : zeros.size();
      if (sysfile_write(fh, &n, zeros.data()) || !n) err = -1;
      left -= (t_qor_uint)n;
    }
  }
  sysfile_close(fh);
  if (err) fprintf(stderr, "sndfile_writeheader: %d\n", err);
  return err ? 1 : 0;
}

int info(int argc, char **argv) {
  const char *name = argv[2];
  t_qor_uint type = argc > 3 ? code(argv[3]) : 0;
  if (!type && !fileformat_sniff(name, 0, &type, nullptr, 0)) {
    fprintf(stderr, "%s: no sound file type\n", name);
    return 1;
  }
  t_soundfileinfo sf = {};
  short err = sndfile_info(name, 0, type, &sf);
  console_capture::console_lines();  // lines are echoed as posted: the ring is only emptied
  if (err) {
    fprintf(stderr, "sndfile_info: %d\n", err);
    return 1;
  }
  printf("rate %d\nlength %u\nbytes %d\ntype %s\ncompression %s\nbigendian %d\nchannels %d\nframes %u\n"
         "framesize %d\noffset %u\n",
         (int)sf.sf_rate, (unsigned)sf.sf_length, (int)sf.sf_bytespersample, text(sf.sf_filetype).c_str(),
         text(sf.sf_comptype).c_str(), (int)sf.sf_bigendian, (int)sf.sf_channels, (unsigned)sf.sf_frames,
         (int)sf.sf_framesize, (unsigned)sf.sf_offset);
  return 0;
}

int rates(char **argv) {
  long first = atol(argv[2]), last = atol(argv[3]);
  FILE *out = fopen(argv[4], "wb");
  if (!out) return 1;
  int bad = 0;
  for (long r = first; r <= last; r++) {
    unsigned char b[10];
    double_to_ieee_80((double)r, b);
    fwrite(b, 1, sizeof b, out);
    if (aiff_extended80ToDouble(b) != (double)r || ieee_80_to_double(b) != (double)r) {
      if (bad++ < 10) fprintf(stderr, "rate %ld does not read back\n", r);
    }
  }
  fclose(out);
  return bad ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
  startup_fillhooks();
  if (obex_kernel_startup() != QOR_ERR_NONE) return 3;
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "header" && argc == 9) return header(argv);
  if (cmd == "info" && (argc == 3 || argc == 4)) return info(argc, argv);
  if (cmd == "rates" && argc == 5) return rates(argv);
  fprintf(stderr,
          "usage: sound_tool header TYPE LEN CH BPS RATE COMP OUT | sound_tool info FILE [TYPE] | "
          "sound_tool rates FIRST LAST OUT\n");
  return 2;
}
