// The archive class "qorzlib": packs a project folder into a zip archive and
// unpacks one. An archive is outside input: unpacking refuses absolute
// names, "..", links and other special entries, extracts into a folder made
// fresh for it and never replaces a file.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <juce_core/juce_core.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files/path.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "projects/project_private.h"

using qor_method::as_method;
namespace fs = std::filesystem;

namespace {

struct t_qorzlib {
  t_object ob;
};

t_class *s_zlib = nullptr;

// An empty result stands for a null name or a failed conversion; callers test for it before
// touching the disk.
std::string native_of(const char *name) {
  char out[QOR_PATH_CHARS] = "";
  if (!name || path_nameconform(name, out, QOR_PATH_STYLE_SLASH, QOR_PATH_TYPE_BOOT)) return {};
  return out;
}

// The parts of an entry name; false when the name may not be extracted.
bool safe_parts(const std::string &name, std::vector<std::string> &parts) {
  // Splits at both slash kinds and drops empty and "." parts: "a/./b//c" gives a, b, c, while
  // "a\..\b" is refused. A name that leaves no parts, such as "./", is refused too, so accepted
  // entries have a parts[0].
  parts.clear();
  if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) return false;
  std::string part;
  for (size_t i = 0; i <= name.size(); i++) {
    // A separator is imagined after the last character, so the final part goes through the same
    // checks as the others.
    const char c = i < name.size() ? name[i] : '/';
    if (c != '/' && c != '\\') {
      part += c;
      continue;
    }
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
  }
  return !parts.empty();
}

// Only plain files and folders: links, devices and pipes are refused.
bool plain_entry(const juce::ZipFile::ZipEntry &e) {
  if (e.isSymbolicLink) return false;
  // The upper 16 bits hold the Unix mode: 0x81A40000 gives 0x81A4, octal 100644, whose type bits
  // say regular file. Archives written without Unix modes have 0 there, which is accepted.
  const unsigned mode = (e.externalFileAttributes >> 16) & S_IFMT;
  return mode == 0 || mode == S_IFREG || mode == S_IFDIR;
}

// A folder of that name (or with "-1", "-2"... appended) made here and now.
std::string fresh_folder(const std::string &dest, const std::string &base) {
  // mkdir is test and creation in one, so a folder someone else makes in between is never taken
  // over. Only a taken name moves on to the next number; another error, or 1000 taken names, gives
  // an empty string.
  for (int n = 0; n < 1000; n++) {
    const std::string tried = dest + "/" + base + (n ? "-" + std::to_string(n) : std::string());
    if (mkdir(tried.c_str(), 0777) == 0) return tried;
    if (errno != EEXIST) return {};
  }
  return {};
}

bool write_entry(juce::ZipFile &zip, int index, const std::string &target) {
  std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(index));
  if (!in) return false;
  // O_EXCL makes an existing file an error, so two entries of the same name fail the extraction
  // instead of overwriting.
  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  char buf[65536];
  bool ok = true;
  for (;;) {
    const int n = in->read(buf, (int)sizeof buf);
    if (n <= 0) break;
    // A short write counts as failure. The incomplete file stays behind for the caller to remove.
    if (write(fd, buf, (size_t)n) != n) {
      ok = false;
      break;
    }
  }
  // close stands first so that it runs even after a failed write, and its own error counts too.
  return close(fd) == 0 && ok;
}

struct t_entry {
  // The entry's position in the zip, used to open its stream and to name it in errors.
  int index;
  std::vector<std::string> parts;
  bool folder;
};

// Returns 0 or -1. Only regular files are stored, so links and empty folders are left out.
t_qor_int qorzip(t_qorzlib *, const char *source, const char *archive) {
  const std::string from = native_of(source), to = native_of(archive);
  if (from.empty() || to.empty() || !fs::is_directory(from)) return -1;
  const fs::path root = fs::path(from).lexically_normal();
  const std::string top = root.filename().string();
  juce::ZipFile::Builder builder;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    // Names start with the source folder's own name, which gives unqorzip the shared top folder it
    // looks for: proj/code/a.js for code/a.js in proj.
    const std::string rel = top + "/" + fs::relative(it->path(), root, ec).generic_string();
    builder.addFile(juce::File(it->path().string()), 9, juce::String(rel));
  }
  if (ec) return -1;
  // The archive is written beside its final place and renamed when complete, so a failure leaves
  // an earlier archive as it was.
  const std::string temp = to + ".partial";
  {
    juce::FileOutputStream out{juce::File(temp)};
    // The stream opens an existing file at its end, so a leftover partial file must be rewound and
    // cut first. The enclosing block closes the stream before the rename.
    if (out.failedToOpen() || !out.setPosition(0) || !out.truncate().wasOk()) return -1;
    if (!builder.writeToStream(out, nullptr)) {
      unlink(temp.c_str());
      return -1;
    }
  }
  if (rename(temp.c_str(), to.c_str())) {
    unlink(temp.c_str());
    return -1;
  }
  return 0;
}

// Checks every entry first; then extracts into a fresh folder named after
// the archive's one top folder (or after the archive) and names the project
// file found nearest the top.
t_qor_int unqorzip(t_qorzlib *, const char *archive, const char *destination, char *outname, short *outpath) {
  // The outputs are cleared before the first return, so a caller never reads old values after a
  // failure.
  if (outname) outname[0] = 0;
  if (outpath) *outpath = 0;
  const std::string file = native_of(archive), dest = native_of(destination);
  if (file.empty() || dest.empty() || !fs::is_directory(dest)) return -1;
  juce::ZipFile zip{juce::File(file)};
  if (zip.getNumEntries() <= 0) {
    error("%s: not a project archive", archive);
    return -1;
  }
  std::vector<t_entry> entries;
  // Nothing is created on disk until this loop has accepted every entry; one refused name rejects
  // the whole archive.
  for (int i = 0; i < zip.getNumEntries(); i++) {
    const juce::ZipFile::ZipEntry *e = zip.getEntry(i);
    if (!e) return -1;
    const std::string name = e->filename.toStdString();
    t_entry entry{i, {}, !name.empty() && (name.back() == '/' || name.back() == '\\')};
    if (!safe_parts(name, entry.parts) || !plain_entry(*e)) {
      error("%s: refused the archive entry %s", archive, name.c_str());
      return -1;
    }
    entries.push_back(entry);
  }
  // One top folder shared by every entry becomes the fresh folder's name.
  std::string top = entries[0].parts[0];
  // The name is cleared by a file lying at the top or by a second top folder, and stays cleared
  // because no part is empty. proj/a and proj/sub/b keep "proj"; proj/a and readme clear it, and
  // the archive's own name is used.
  for (const t_entry &e : entries)
    if (e.parts.size() < 2 && !e.folder) top.clear();
    else if (e.parts[0] != top) top.clear();
  const bool strip = !top.empty();
  if (!strip) top = fs::path(file).stem().string();
  const std::string root = fresh_folder(dest, top);
  if (root.empty()) return -1;
  std::string project_dir, project_file;
  size_t project_depth = 0;
  for (const t_entry &e : entries) {
    std::string target = root;
    // When the top folder is stripped, the fresh folder takes its place: proj/sub/a.js makes
    // root/sub and leaves root/sub/a.js for write_entry.
    for (size_t k = strip ? 1 : 0; k < e.parts.size(); k++) {
      const bool last = k + 1 == e.parts.size();
      target += "/" + e.parts[k];
      if (last && !e.folder) break;
      // An existing folder is normal here, since earlier entries may have made it. lstat then
      // insists on a real folder, not a file or link. An empty target carries the failure out of
      // the loop.
      if (mkdir(target.c_str(), 0777) && errno != EEXIST) target.clear();
      struct stat st;
      if (target.empty() || lstat(target.c_str(), &st) || !S_ISDIR(st.st_mode)) {
        target.clear();
        break;
      }
    }
    if (target.empty() || (!e.folder && target != root && !write_entry(zip, e.index, target))) {
      error("%s: could not extract %s", archive, zip.getEntry(e.index)->filename.toRawUTF8());
      fs::remove_all(root);  // the folder made for this archive alone
      return -1;
    }
    // The suffix has 8 characters, and a longer name is required, so a bare ".qorproj" does not
    // count. Fewer parts win; at equal depth the first in the archive stays.
    const std::string leaf = e.parts.back();
    if (!e.folder && leaf.size() > 8 && leaf.compare(leaf.size() - 8, 8, ".qorproj") == 0 &&
        (project_file.empty() || e.parts.size() < project_depth)) {
      project_file = leaf;
      project_dir = fs::path(target).parent_path().string();
      project_depth = e.parts.size();
    }
  }
  // An archive without a project file still counts as unpacked: the result is 0 and outname stays
  // empty.
  if (project_file.empty()) return 0;
  char name[QOR_FILENAME_CHARS];
  short folder = 0;
  // A leftover name means the path was not resolved as a folder, which is treated as failure
  // although the files remain extracted.
  if (path_frompathname(project_dir.c_str(), &folder, name, sizeof name) || name[0]) return -1;
  // The caller's buffer must hold QOR_PATH_CHARS characters.
  if (outname) snprintf(outname, QOR_PATH_CHARS, "%s", project_file.c_str());
  if (outpath) *outpath = folder;
  return 0;
}

void *qorzlib_new(void) { return object_alloc(s_zlib); }

}  // namespace

void qorzlib_initclass(void) {
  if (s_zlib) return;
  t_class *c = class_new("qorzlib", as_method(qorzlib_new), nullptr,
                         (t_qor_int)sizeof(t_qorzlib), nullptr, 0);
  // s_zlib stays null when the class could not be made, so a later call tries again.
  if (!c) return;
  class_addmethod(c, as_method(qorzip), "qorzip", A_CANT, 0);
  class_addmethod(c, as_method(unqorzip), "unqorzip", A_CANT, 0);
  s_zlib = c;
  class_register(gensym("nobox"), c);
}
