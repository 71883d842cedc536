// Least form of the dictionary files: writes through a temporary file renamed
// over the old one and keeps no file type (types are not stored here).
#include "patcher/dictionary_file_least.h"

#include <stdio.h>

#include "core/bundle_jsonfile.h"
#include "core/console.h"
#include "core/dictionary.h"
#include "core/filehandle.h"
#include "core/jsonreader.h"
#include "core/object.h"
#include "core/path.h"
#include "core/symbol.h"
#include "core/sysmem.h"

// Clears the output before anything can fail, so *d is non-null only after a successful parse
// whose top level is a dictionary.
t_qor_err dictionary_read(const char *name, short path, t_dictionary **d) {
  if (!d) return QOR_ERR_GENERIC;
  *d = nullptr;
  if (!name) return QOR_ERR_GENERIC;
  t_filehandle fh = nullptr;
  t_qor_err err = path_opensysfile(name, path, &fh, READ_PERM);
  if (err) return err;
  char **text = sysmem_newhandle(0);
  // The text is null-terminated because the parser is handed a plain C string without a length.
  err = text ? sysfile_readtextfile(fh, text, 0, TEXT_NULL_TERMINATE) : QOR_ERR_GENERIC;
  // The parser works on the copy in memory, so the file is closed here whether or not the read
  // succeeded.
  sysfile_close(fh);
  t_jsonreader *reader = err ? nullptr : jsonreader_new();
  if (!err && !reader) err = QOR_ERR_GENERIC;
  if (!err) {
    t_atom result = {};
    err = jsonreader_parse(reader, *text ? *text : "", &result);
    if (err) {
      char description[JSONREADER_ERRORSTRING_SIZE] = "";
      // The description comes from the reader that failed, which is why the reader is freed only
      // after this branch.
      jsonreader_errorstring(reader, *text ? *text : "", description);
      printf("dictionary_read error in %s:\n%s\n\n", name, description);
      fflush(stdout);
    } else if (result.a_type == A_OBJ && result.a_w.w_obj) {
      // An object of another class is freed here, since the caller gets no pointer to it; err
      // stays 0.
      if (object_classname(result.a_w.w_obj) == gensym("dictionary"))
        *d = (t_dictionary *)result.a_w.w_obj;
      else
        object_free(result.a_w.w_obj);
    }
  }
  if (reader) object_free((t_object *)reader);
  if (text) sysmem_freehandle(text);
  return err;
}

// A full path is conformed as it stands only when path is 0 or the default; with another path id,
// or for a bare name such as "a.json", the folder and name are joined first.
t_qor_err dictionary_write(t_dictionary *d, const char *name, short path) {
  if (!d || !name) return QOR_ERR_GENERIC;
  char full[QOR_PATH_CHARS];
  short whole = 0;
  t_qor_err err;
  // With the default path the name may be a full path.
  if (path_namehasseparators(name, &whole) && whole && (!path || path == path_getdefault()))
    err = path_nameconform(name, full, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_PATH);
  else if (!(err = path_topotentialname(path, name, full, 0)))
    err = path_nameconform(full, full, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_PATH);
  if (!err) err = bundle_writejsonfile(d, full);
  // Reports a failure of either step, building the path or writing the file, under the name the
  // caller gave.
  if (err) error("error %d writing %s", (int)err, name);
  return err;
}
