// Compressed patcher text on standard input and output: "compress" and
// "headless" turn the bytes read into the full or headless form;
// "decompress" and "unheadless" turn such a text back into its bytes (exit
// status 1 when the reader refuses it). The other side of
// tests/packedtext_crosscheck.py.
#include <stdio.h>
#include <string.h>

#include <iostream>
#include <iterator>
#include <string>

#include "core/runtime/packedtext.h"
#include "core/runtime/sysmem.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: packedtext_tool compress|headless|decompress|unheadless < input\n");
    return 2;
  }
  std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  t_handle h = sysmem_newhandle(0);
  t_qor_err err;
  bool writing = !strcmp(argv[1], "compress") || !strcmp(argv[1], "headless");
  if (!strcmp(argv[1], "compress")) err = compression_compressjson(in.data(), in.size(), h);
  else if (!strcmp(argv[1], "headless")) err = compression_compressjson_headless(in.data(), in.size(), h);
  else if (!strcmp(argv[1], "decompress")) err = compression_decompressjson(in.data(), in.size(), h);
  else if (!strcmp(argv[1], "unheadless")) err = compression_decompressjson_headless(in.data(), in.size(), h);
  else return 2;
  if (err) return 1;
  // The forms are NUL-terminated texts; decompressed bytes carry one NUL more.
  size_t n = writing ? strnlen(*h, sysmem_handlesize(h)) : sysmem_handlesize(h) - 1;
  fwrite(*h, 1, n, stdout);
  sysmem_freehandle(h);
  return 0;
}
