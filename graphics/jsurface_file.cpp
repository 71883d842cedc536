// Surfaces from image files, file data and bundle resources, and the file
// cache that shares one surface per file name and path id.
#include <string>

#include "core/objects/atom.h"
#include "core/runtime/bundle.h"
#include "core/runtime/console.h"
#include "core/files/pathlist.h"
#include "core/objects/hashtab.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_private.h"

namespace {

// Made by the first call of jgraphics_image_surface_create_referenced; until then cache_forget has
// no entry to remove.
t_hashtab *s_cache = nullptr;

// The name "a.png" with path 3 gives the symbol "a.png_3", so the same name under another path id
// is a separate entry.
t_symbol *cache_key(const char *name, short path) {
  return gensym((std::string(name) + "_" + std::to_string(path)).c_str());
}

}  // namespace

namespace qor_graphics {

// The buffer must hold QOR_PATH_CHARS characters. The longest name accepted is one shorter, which
// leaves room for the terminator.
bool copy_name(const char *name, char *buffer) {
  if (!name || strnlen(name, QOR_PATH_CHARS) >= QOR_PATH_CHARS) return false;
  strcpy(buffer, name);
  return true;
}

// The name must already have passed copy_name, as it is copied here without a length check. For a
// path above zero the file is first copied to a temporary one, and both file and tempcopy then
// name that copy, which the caller has to delete. Other paths are resolved directly and leave
// tempcopy empty.
e_resolved resolve_file(const char *name, short path, juce::File &file, juce::File &tempcopy) {
  char filename[QOR_PATH_CHARS];
  strcpy(filename, name);
  if (path > 0) {
    short temppath = 0;
    char tempname[QOR_FILENAME_CHARS];
    if (path_copytotempfile(path, filename, &temppath, tempname)) return kNoTempCopy;
    path = temppath;
    strcpy(filename, tempname);
    char full[QOR_PATH_CHARS], native[QOR_PATH_CHARS];
    if (!path_topathname(path, filename, full) && !path_nameconform(full, native, QOR_PATH_STYLE_SLASH, QOR_PATH_TYPE_BOOT))
      tempcopy = juce::File(qor_graphics::text(native));
  }
  // By now path and filename name the temporary copy if one was made, so this conversion serves
  // both cases.
  char full[QOR_PATH_CHARS], native[QOR_PATH_CHARS];
  if (path_topathname(path, filename, full) || path_nameconform(full, native, QOR_PATH_STYLE_SLASH, QOR_PATH_TYPE_BOOT))
    return kNoPathname;
  file = juce::File(qor_graphics::text(native));
  return kResolved;
}

bool read_file(const juce::File &file, juce::MemoryBlock &data) {
  return file.existsAsFile() && file.loadFileAsData(data);
}

// Has to run before a cached surface is destroyed, or a later lookup would return a dead pointer.
// Clearing the key makes a second call do nothing.
void cache_forget(t_jsurface *s) {
  if (s_cache && s->cachekey) hashtab_chuckkey(s_cache, s->cachekey);
  s->cachekey = nullptr;
}

}  // namespace qor_graphics

t_jsurface *jgraphics_image_surface_create_from_filedata(const void *data, size_t size) {
  juce::Image image = qor_graphics::decode_image(data, size);
  return image.isValid() ? qor_graphics::surface_new(image) : nullptr;
}

// The whole file is read into memory before decoding, so the temporary copy can be deleted whether
// or not the decoding worked. Only a failed temporary copy is reported on the console; other
// failures just return null.
t_jsurface *jgraphics_image_surface_create_from_file(const char *name, short path) {
  char buffer[QOR_PATH_CHARS];
  if (!qor_graphics::copy_name(name, buffer)) return nullptr;
  juce::File file, temp;
  qor_graphics::e_resolved r = qor_graphics::resolve_file(buffer, path, file, temp);
  if (r == qor_graphics::kNoTempCopy) {
    post("jgraphics_image_surface_create_from_file: unable to write temp file");
    return nullptr;
  }
  t_jsurface *s = nullptr;
  juce::MemoryBlock bytes;
  if (r == qor_graphics::kResolved && qor_graphics::read_file(file, bytes)) {
    juce::Image image = qor_graphics::decode_image(bytes.getData(), bytes.getSize());
    // Images without alpha gain an opaque alpha channel here, so that parts of the surface can
    // later be made transparent. Surfaces made straight from file data are not converted.
    if (image.isValid() && image.getFormat() == juce::Image::RGB) image = image.convertedToFormat(juce::Image::ARGB);
    if (image.isValid()) s = qor_graphics::surface_new(image);
  }
  // No further import is tried: the older image importer is not built.
  if (temp != juce::File()) temp.deleteFile();
  return s;
}

t_jsurface *jgraphics_image_surface_create_referenced(const char *name, short path) {
  char buffer[QOR_PATH_CHARS];
  if (!qor_graphics::copy_name(name, buffer)) return nullptr;
  if (!s_cache) s_cache = hashtab_new(0);
  if (!s_cache) return nullptr;
  t_symbol *key = cache_key(buffer, path);
  t_object *found = nullptr;
  // A hit returns the shared surface with one more reference, which the caller has to give up like
  // that of a new surface.
  if (hashtab_lookup(s_cache, key, &found) == QOR_ERR_NONE && found)
    return jgraphics_surface_reference((t_jsurface *)found);
  t_jsurface *s = jgraphics_image_surface_create_from_file(buffer, path);
  // The key is set only after the store succeeded, so cache_forget removes just what was stored. A
  // failed load is not remembered, and the next call tries the file again.
  if (s && hashtab_storeflags(s_cache, key, (t_object *)s, QOR_HOLD_DATA) == QOR_ERR_NONE) s->cachekey = key;
  return s;
}

// The result is QOR_ERR_NONE even when nothing was found, and data and size are then left
// untouched. Callers must therefore set *data to null beforehand and test it afterwards. A block
// that is returned belongs to the caller, who frees it with sysmem_freeptr.
t_qor_err jgraphics_get_resource_data(struct qor_bundle *bundle, const char *name, t_qor_int count,
                                      t_atom *extensions, void **data, size_t *size) {
  if (!bundle || !name || !*name || !data || !size) return QOR_ERR_NONE;
  // A resource is a file of the bundle's resource folder, never elsewhere.
  juce::String base = qor_graphics::text(name);
  if (base.containsChar('/') || base == "." || base == "..") return QOR_ERR_NONE;
  juce::File folder = juce::File(qor_graphics::text(bundle_getpath(bundle)))
                          .getChildFile("Contents")
                          .getChildFile("Resources");
  // Names with an extension come before the bare one: "icon" with png and jpg tries icon.png,
  // icon.jpg, then icon. The first file that can be read wins.
  juce::StringArray names;
  for (t_qor_int i = 0; extensions && i < count; ++i)
    if (extensions[i].a_type == A_SYM && extensions[i].a_w.w_sym)
      names.add(base + "." + qor_graphics::text(extensions[i].a_w.w_sym->s_name));
  names.add(base);
  for (const juce::String &n : names) {
    // The base name has no slash by now, so this catches one that came in with an extension.
    if (n.containsChar('/')) continue;
    juce::MemoryBlock bytes;
    if (!qor_graphics::read_file(folder.getChildFile(n), bytes)) continue;
    // At least one byte is requested, so that an empty file still gives a block, with a size of 0.
    void *block = sysmem_newptr((t_qor_size)std::max<size_t>(bytes.getSize(), 1));
    if (!block) return QOR_ERR_NONE;
    memcpy(block, bytes.getData(), bytes.getSize());
    *data = block;
    *size = bytes.getSize();
    return QOR_ERR_NONE;
  }
  return QOR_ERR_NONE;
}

t_jsurface *jgraphics_image_surface_create_from_resource(struct qor_bundle *bundle, const char *name) {
  void *data = nullptr;
  size_t size = 0;
  t_atom ext[2];
  atom_setsym(ext, gensym("png"));
  atom_setsym(ext + 1, gensym("jpg"));
  jgraphics_get_resource_data(bundle, name, 2, ext, &data, &size);
  if (!data) return nullptr;
  t_jsurface *s = jgraphics_image_surface_create_from_filedata(data, size);
  sysmem_freeptr(data);
  return s;
}

void jgraphics_getfiletypes(void *, t_qor_int *count, t_qor_uint **types, char *allocated) {
  // Static storage that callers share; allocated is set to 0 to tell them not to free it.
  static t_qor_uint table[34];
  static const char codes[] =
      "MooVsooVTVexMPG MPEGVfW dvc!FLI GIFfBINAqmedCachSWFLRTSPSDP SwaT.SMIJPEG3DMFMPGvMPGxBMP 8BPSPNGfPNG qdgxqtif"
      "SGI TPICTIFFFLI PICSPICTsvg ";
  // The initialiser of a local static runs once, so the table is filled on the first call only.
  static const bool made = [] {
    for (int i = 0; i < 34; ++i) {
      const unsigned char *c = (const unsigned char *)codes + 4 * i;
      // The first character goes into the highest byte, so 'A', 'B', 'C', 'D' would give
      // 0x41424344. Reading through unsigned char keeps bytes above 127 from being sign extended.
      table[i] = (t_qor_uint)c[0] << 24 | (t_qor_uint)c[1] << 16 | (t_qor_uint)c[2] << 8 | c[3];
    }
    return true;
  }();
  (void)made;
  if (count) *count = 34;
  if (types) *types = table;
  if (allocated) *allocated = 0;
}
