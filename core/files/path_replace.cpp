// Temporary file in the target's folder, flushed to disk, renamed into place.
#include "core/files/path_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/runtime/filehandle.h"
#include "core/runtime/filehandle_fm.h"
#include "core/files/path_private.h"

namespace {

// The mode a new file gets: the old file's, else what the umask allows.
mode_t mode_for(const std::string &target) {
  struct stat st;
  if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
  // 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

short write_temp(const std::string &temp, char **text, long flags) {
  int refnum = -1;
  t_qor_err err = fm_open(temp.c_str(), QOR_PERM_WRITE, &refnum);
  if (err) return (short)err;
  t_filehandle fh = nullptr;
  // Once this succeeds, closing goes through fh, so refnum is closed directly only on failure.
  if (sysfile_openref(refnum, 0, &fh)) {
    fm_close(refnum);
    return FM_ERR_IO;
  }
  err = sysfile_writetextfile(fh, text, flags);
  // Closed even after a failed write; the write's error then takes precedence over the one from
  // closing.
  t_qor_err closed = sysfile_close(fh);
  if (err) return err < 0 ? (short)err : (short)FM_ERR_IO;
  if (closed) return (short)closed;
  // The text reaches the disk before the name does.
  int fd = open(temp.c_str(), O_RDONLY);
  if (fd < 0) return (short)fm_error(errno);
  int synced = fdatasync(fd);
  // Saved at once, because close may change errno.
  int syncerr = errno;
  close(fd);
  return synced ? (short)fm_error(syncerr) : 0;
}

}  // namespace

short path_writenativetextfile_replacing(const char *native, char **text, long flags) {
  if (!native || !*native || !text) return FM_ERR_PARAM;
  const std::string target = native;
  // A file cannot be renamed over a folder, so this is refused before a temporary file is made.
  if (qor_path::is_dir(target)) return FM_ERR_DUPLICATE;
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // Sharing the target's folder keeps both names on one file system, as rename requires:
  // "/a/b.txt" uses "/a/.b.txt.XXXXXX".
  std::string temp = folder + "/." + base + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return (short)fm_error(errno);
  // mkstemp creates the file readable and writable by its owner only, so the final mode is set
  // before the rename.
  fchmod(fd, mode_for(target));
  close(fd);
  short err = write_temp(temp, text, flags);
  if (!err && rename(temp.c_str(), target.c_str()) != 0) err = (short)fm_error(errno);
  // Runs after a failed write or rename; the target has not been changed by then.
  if (err) unlink(temp.c_str());
  return err;
}

short path_writetextfile_replacing(const char *name, short path, t_qor_int, char **text, long flags) {
  if (!name || !*name || !text) return FM_ERR_PARAM;
  std::string target;
  // An empty name is refused, and a path name is accepted only with path 0 or the default path.
  if (!qor_path::native_item(name, path, path == 0 || path == path_getdefault(), false, target))
    return FM_ERR_NOTFOUND;
  return path_writenativetextfile_replacing(target.c_str(), text, flags);
}
