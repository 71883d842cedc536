// Asynchronous file requests driven from asyncfile_check.py. Commands:
//   write FILE SIZE   writes SIZE bytes of the pattern (i * 7 + 3) mod 256
//                     through the ring in pieces of 4,093 bytes, the last
//                     request waiting
//   read FILE         reads the whole file through the ring to standard output
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup/startup_hooks.h"
#include "core/objects/obex_init.h"
#include "core/files/path.h"
#include "core/runtime/asyncfile.h"

namespace {

constexpr size_t kPiece = 4093;

// The folder's path id and the file name of a full path.
bool locate(const char *full, short *path, std::string &name) {
  std::string text = full;
  size_t slash = text.rfind('/');
  if (slash == std::string::npos) return false;
  char file[QOR_FILENAME_CHARS];
  std::string folder = slash ? text.substr(0, slash) : "/";
  if (path_frompathname(folder.c_str(), path, file, sizeof file)) return false;
  name = text.substr(slash + 1);
  return true;
}

int write_file(const char *full, size_t size) {
  short path = 0;
  std::string name;
  t_asyncfile *f = nullptr;
  if (!locate(full, &path, name) || asyncfile_create(name.c_str(), path, QOR_PERM_READWRITE, 0, &f, 0)) return 1;
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; i++) bytes[i] = (unsigned char)(i * 7 + 3);
  std::vector<t_asyncfile_params> requests((size + kPiece - 1) / kPiece);
  for (size_t i = 0; i < requests.size(); i++) {
    t_asyncfile_params &p = requests[i];
    asyncfile_params_default(&p);
    p.file = f;
    p.position = i * kPiece;
    p.buffer = bytes.data() + i * kPiece;
    p.count = i + 1 < requests.size() ? kPiece : size - i * kPiece;
    p.flags = i + 1 == requests.size() ? ASYNCFILE_FLAG_WAIT : 0;
    if (asyncfile_write(&p)) return 1;
  }
  for (const t_asyncfile_params &p : requests)
    if (p.result || p.moved != p.count) return 1;
  return asyncfile_close(f);
}

int read_file(const char *full) {
  short path = 0;
  std::string name;
  t_asyncfile *f = nullptr;
  uint64_t end = 0;
  if (!locate(full, &path, name) || asyncfile_create(name.c_str(), path, QOR_PERM_READ, 0, &f, 0) ||
      asyncfile_geteof(f, &end))
    return 1;
  std::vector<unsigned char> bytes(end);
  for (uint64_t at = 0; at < end; at += kPiece) {
    t_asyncfile_params p;
    asyncfile_params_default(&p);
    p.file = f;
    p.position = at;
    p.buffer = bytes.data() + at;
    p.count = end - at < kPiece ? end - at : kPiece;
    p.flags = ASYNCFILE_FLAG_WAIT;
    if (asyncfile_read(&p) || p.result || p.moved != p.count) return 1;
  }
  fwrite(bytes.data(), 1, bytes.size(), stdout);
  asyncfile_close(f);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  startup_fillhooks();
  if (argc < 3 || obex_kernel_startup()) return 2;
  if (!strcmp(argv[1], "write") && argc == 4) return write_file(argv[2], strtoul(argv[3], nullptr, 10));
  if (!strcmp(argv[1], "read")) return read_file(argv[2]);
  return 2;
}
