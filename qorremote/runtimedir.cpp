// Private runtime folder and token files.
#include "qorremote/runtimedir.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/runtime/console.h"

namespace {

// Builds paths inside one folder per effective user and keeps the tokens of TCP ports there as
// small files. Paths are built through qorremote_runtimedir, so the folder is made or checked
// again before each use, even before a token is removed. The base is shared by the whole process
// without a lock, so it must be set before other threads build paths.
char s_base[256] = "/tmp";

bool folder_name(char *dir, size_t size) {
  // snprintf returns the length it needed, so a value of size or more means the path was cut and
  // must not be used.
  return (size_t)snprintf(dir, size, "%s/com.karvo93.%u", s_base, (unsigned)geteuid()) < size;
}

bool token_path(long port, char *path, size_t size) {
  char dir[512];
  if (port <= 0 || port > 65535 || qorremote_runtimedir(dir, sizeof dir)) return false;
  return (size_t)snprintf(path, size, "%s/remote-%ld.token", dir, port) < size;
}

}  // namespace

void qorremote_setruntimebase(const char *base) {
  // Only an absolute path is taken; null, an empty text or a relative path gives "/tmp".
  snprintf(s_base, sizeof s_base, "%s", base && base[0] == '/' ? base : "/tmp");
}

t_qor_err qorremote_privatefolder(const char *dir) {
  struct stat st;
  // lstat looks at a symbolic link itself, so a link to a good folder does not pass as one.
  if (lstat(dir, &st) != 0) {
    // Made here: the mode is set whatever the process's mask.
    if (mkdir(dir, 0700) == 0) {
      chmod(dir, 0700);
    } else if (errno != EEXIST) {
      error("qorremote: cannot make the runtime folder %s", dir);
      return QOR_ERR_GENERIC;
    }
  }
  // Looks again even after mkdir, because another process may have made the folder in between
  // (EEXIST). The mask 07777 takes in the special bits, so mode 01700 is refused as well.
  if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 07777) != 0700) {
    error("qorremote: the runtime folder %s is not private (ours, 0700, no link): refused", dir);
    return QOR_ERR_GENERIC;
  }
  return QOR_ERR_NONE;
}

t_qor_err qorremote_runtimedir(char *dir, size_t size) {
  if (!dir || !folder_name(dir, size)) return QOR_ERR_GENERIC;
  return qorremote_privatefolder(dir);
}

t_qor_err qorremote_runtimepath(const char *name, char *path, size_t size) {
  // A slash or ".." would lead out of the private folder.
  if (!name || !*name || strchr(name, '/') || !strcmp(name, ".") || !strcmp(name, "..")) return QOR_ERR_GENERIC;
  char dir[512];
  if (qorremote_runtimedir(dir, sizeof dir)) return QOR_ERR_GENERIC;
  return (size_t)snprintf(path, size, "%s/%s", dir, name) < size ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

t_qor_err qorremote_token_write(long port, char *token, size_t size) {
  char path[640], temp[660];
  unsigned char bits[16];
  if (!token || size <= QORREMOTE_TOKEN_CHARS || !token_path(port, path, sizeof path)) return QOR_ERR_GENERIC;
  if (getrandom(bits, sizeof bits, 0) != (ssize_t)sizeof bits) return QOR_ERR_GENERIC;
  // Each pass writes two digits and a 0 byte that the next pass overwrites. The last, i = 15,
  // fills places 30 and 31 and ends the text at 32, hence the need for 33 bytes.
  for (size_t i = 0; i < sizeof bits; i++) snprintf(token + 2 * i, 3, "%02x", bits[i]);
  // The process id keeps two writers' temporary files apart. A leftover of the same name is
  // removed, since O_EXCL would fail on it.
  snprintf(temp, sizeof temp, "%s.%d", path, (int)getpid());
  unlink(temp);
  int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return QOR_ERR_GENERIC;
  // The process's mask can take bits from the mode given to open, so it is set again on the
  // descriptor.
  bool ok = fchmod(fd, 0600) == 0 && write(fd, token, QORREMOTE_TOKEN_CHARS) == QORREMOTE_TOKEN_CHARS;
  // close stands first so that it runs even after a failed write.
  ok = close(fd) == 0 && ok;
  // Readers see the whole token or none.
  if (!ok || rename(temp, path) != 0) {
    unlink(temp);
    return QOR_ERR_GENERIC;
  }
  return QOR_ERR_NONE;
}

t_qor_err qorremote_token_read(long port, char *token, size_t size) {
  char path[640];
  if (!token || size <= QORREMOTE_TOKEN_CHARS || !token_path(port, path, sizeof path)) return QOR_ERR_GENERIC;
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return QOR_ERR_GENERIC;
  struct stat st;
  // The spare room shows a file that is too long: 33 or more bytes give n above 32, which is
  // refused.
  char text[QORREMOTE_TOKEN_CHARS + 2];
  ssize_t n = -1;
  // The checks are made on the open descriptor, so the file tested is the file read.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0)
    n = read(fd, text, sizeof text);
  close(fd);
  if (n != QORREMOTE_TOKEN_CHARS) return QOR_ERR_GENERIC;
  // strchr also finds the 0 byte that ends the digit list, so a 0 in the file needs its own test.
  for (int i = 0; i < QORREMOTE_TOKEN_CHARS; i++)
    if (!strchr("0123456789abcdef", text[i]) || !text[i]) return QOR_ERR_GENERIC;
  memcpy(token, text, QORREMOTE_TOKEN_CHARS);
  token[QORREMOTE_TOKEN_CHARS] = 0;
  return QOR_ERR_NONE;
}

void qorremote_token_remove(long port) {
  char path[640];
  if (token_path(port, path, sizeof path)) unlink(path);
}

bool qorremote_token_equal(const char *given, const char *expected) {
  if (!given || !expected || strlen(expected) != QORREMOTE_TOKEN_CHARS) return false;
  size_t n = strnlen(given, QORREMOTE_TOKEN_CHARS + 1);
  // A wrong length counts as a difference from the start, yet all 32 places are still compared.
  // For a short text the index falls back to 0 and so stays inside it.
  unsigned char diff = n == QORREMOTE_TOKEN_CHARS ? 0 : 1;
  for (size_t i = 0; i < QORREMOTE_TOKEN_CHARS; i++) diff |= (unsigned char)(given[i < n ? i : 0] ^ expected[i]);
  return diff == 0;
}
