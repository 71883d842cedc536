// Writes, lists and reads collectives; the other side of tests/collective_check.py.
//   collective_tool write OUT [FILE...]   an entry per file: its last name, registry type, flags 0, its date
//   collective_tool list IN               a line per entry: name, type, size, offset, flags
//   collective_tool cat IN NAME           the entry found by name (any case) to standard output
// Names are full paths. Exit 0 on success, 1 on a failed operation, 2 on bad use.
#include <stdio.h>
#include <string.h>

#include <string>

#include "app/startup/startup_hooks.h"
#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/files/xpcoll.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"

namespace {

bool split(const char *full, short *path, char *file) {
  return !path_frompotentialpathname(full, path, file, QOR_FILENAME_CHARS) && *file;
}

int write_collective(int argc, char **argv) {
  short path = 0;
  char file[QOR_FILENAME_CHARS];
  if (!split(argv[2], &path, file)) return 2;
  t_xpcoll *x = nullptr;
  if (xpcoll_beginwrite(file, path, &x)) return 1;
  int result = 0;
  for (int i = 3; i < argc; i++) {
    short from = 0;
    char name[QOR_FILENAME_CHARS];
    t_qor_uint type = 0, date = 0;
    if (!split(argv[i], &from, name)) {
      result = 1;
      continue;
    }
    fileformat_filetype(name, from, &type, nullptr, 0, 1);  // by suffix, else by its first bytes
    path_getfilemoddate(name, from, &date);
    if (xpcoll_addfile(x, name, name, from, type, date, 0)) {
      fprintf(stderr, "Unable to add %s!\n", name);
      result = 1;
    }
  }
  short err = xpcoll_endwrite(x);
  freeobject(&x->c_ob);
  if (err) fprintf(stderr, "write error %d\n", (int)err);
  return err ? 1 : result;
}

t_xpcoll *open_collective(const char *full) {
  short path = 0;
  char file[QOR_FILENAME_CHARS];
  if (!split(full, &path, file)) return nullptr;
  t_xpcoll *x = xpcoll_open(file, path, XPCOLL_TYPE_COLLECTIVE, 0, 0, nullptr);
  if (x) xpcoll_reference(&x->c_ob);  // held while the tool works
  return x;
}

std::string four(t_qor_uint t) {
  char s[5] = {(char)(t >> 24), (char)(t >> 16), (char)(t >> 8), (char)t, 0};
  for (int i = 0; i < 4; i++)
    if (!s[i]) s[i] = '.';
  return s;
}

int list_collective(const char *full) {
  t_xpcoll *x = open_collective(full);
  if (!x) return 1;
  for (long i = 0; i < x->c_count; i++) {
    t_xpcentry *e = x->c_entries[i];
    printf("%s %s %lu %lu %ld\n", e->e_name ? e->e_name->s_name : "-", four(e->e_type).c_str(),
           (unsigned long)e->e_size, (unsigned long)e->e_offset, (long)e->e_flags);
  }
  return 0;
}

int cat_entry(const char *full, const char *name) {
  t_xpcoll *x = open_collective(full);
  if (!x) return 1;
  t_filehandle fh = nullptr;
  if (path_opensysfile(name, xpcoll_getvol(x), &fh, QOR_PERM_READ)) return 1;
  char buf[65536];
  int result = 0;
  for (;;) {
    t_qor_size n = sizeof buf;
    t_qor_err err = sysfile_read(fh, &n, buf);
    if (n && fwrite(buf, 1, n, stdout) != n) result = 1;
    if (err || n == 0) break;
  }
  sysfile_close(fh);
  return result;
}

}  // namespace

int main(int argc, char **argv) {
  startup_fillhooks();
  if (argc < 3 || obex_kernel_startup()) return 2;
  path_init();
  fileformat_init();
  xpcoll_init();
  if (!strcmp(argv[1], "write")) return write_collective(argc, argv);
  if (!strcmp(argv[1], "list") && argc == 3) return list_collective(argv[2]);
  if (!strcmp(argv[1], "cat") && argc == 4) return cat_entry(argv[2], argv[3]);
  fprintf(stderr, "usage: collective_tool write OUT [FILE...] | list IN | cat IN NAME\n");
  return 2;
}
