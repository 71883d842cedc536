// Dictionary files: reading and writing a dictionary as JSON text.
#include "core/runtime/dictionary_file.h"

#include "core/runtime/console.h"
#include "core/runtime/filehandle.h"
#include "core/files/filetype.h"
#include "core/files/path_replace.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"

#include <vector>

// Moves dictionaries between files and JSON text. The plain functions pass a null key list to
// their unsigned-key versions, and all reading ends in dictionary_read_filehandle_unsignedkeys,
// which loads the text into a handle, parses it and hands over the resulting dictionary. Writing
// goes the other way, from a JSON writer's output to a replaced file. Reader, writer and text live
// for one call only.
t_qor_err dictionary_read(const char *name, short path, t_dictionary **d) {
  return dictionary_read_unsignedkeys(name, path, nullptr, d);
}

t_qor_err dictionary_write(t_dictionary *d, const char *name, short path) {
  return dictionary_write_unsignedkeys(d, name, path, nullptr);
}

// *d is cleared before the name is checked and the file opened, so the caller finds null after
// those failures.
t_qor_err dictionary_read_unsignedkeys(const char *name, short path, t_symbol *const *keys, t_dictionary **d) {
  if (!d) return QOR_ERR_GENERIC;
  *d = nullptr;
  if (!name) return QOR_ERR_GENERIC;
  t_filehandle fh = nullptr;
  short err = path_opensysfile(name, path, &fh, QOR_PERM_READ);
  if (err) return err;
  // The handle now belongs to the called function, which closes it on success and on failure.
  return dictionary_read_filehandle_unsignedkeys(fh, name, keys, d);
}

t_qor_err dictionary_read_filehandle(t_filehandle fh, const char *name, t_dictionary **d) {
  return dictionary_read_filehandle_unsignedkeys(fh, name, nullptr, d);
}

t_qor_err dictionary_read_filehandle_unsignedkeys(t_filehandle fh, const char *name, t_symbol *const *keys,
                                                  t_dictionary **d) {
  // Even a call refused for a null d closes the file, so the caller must not close it again.
  if (!d || !fh) {
    if (fh) sysfile_close(fh);
    return QOR_ERR_GENERIC;
  }
  *d = nullptr;
  t_handle text = sysmem_newhandle(0);
  t_qor_err rerr = text ? sysfile_readtextfile(fh, text, 0, 0) : QOR_ERR_OUT_OF_MEM;
  sysfile_close(fh);
  if (rerr) {
    if (text) sysmem_freehandle(text);
    return rerr;
  }
  t_jsonreader *reader = jsonreader_new();
  if (!reader) {
    sysmem_freehandle(text);
    return QOR_ERR_GENERIC;
  }
  jsonreader_setunsignedkeys(reader, keys);
  t_qor_size size = sysmem_handlesize(text);
  t_atom result = {};
  t_qor_err perr = jsonreader_parse_len(reader, *text, (t_qor_int)size, &result);
  if (perr) {
    char description[JSONREADER_ERRORSTRING_SIZE] = "";
    // The parser was given a length, but the error text is built from the characters alone, so a
    // closing zero is added: 10 bytes grow to 11, with the zero at index 10. Resizing can move the
    // block, hence *text is read afresh afterwards.
    sysmem_resizehandle(text, size + 1);
    (*text)[size] = 0;
    jsonreader_errorstring(reader, *text, description);
    cpost("dictionary_read error in %s:\n", name ? name : "");
    cpost("%s", description);
    cpost("\n");
  } else if (result.a_type == A_OBJ && result.a_w.w_obj) {
    // Only a dictionary is handed out. Any other object is freed, as the caller gets no pointer to
    // it; *d stays null and the answer is still 0.
    if (object_classname(result.a_w.w_obj) == gensym("dictionary"))
      *d = (t_dictionary *)result.a_w.w_obj;
    else
      object_free(result.a_w.w_obj);
  }
  sysmem_freehandle(text);
  object_free(reader);
  return perr;
}

t_qor_err dictionary_write_unsignedkeys(t_dictionary *d, const char *name, short path, t_symbol *const *keys) {
  if (!d || !name) return QOR_ERR_GENERIC;
  t_jsonwriter *writer = jsonwriter_new();
  if (!writer) return QOR_ERR_GENERIC;
  // The keys must be set before the dictionary is written, since the text is produced in that
  // step.
  jsonwriter_setunsignedkeys(writer, keys);
  t_handle text = nullptr;  // the writer's
  t_qor_err err = jsonwriter_writedictionary(writer, d);
  if (!err) err = jsonwriter_getoutput(writer, &text);
  if (!err && text) err = path_writetextfile_replacing(name, path, FILETYPE_JSON, text, TEXT_LB_NATIVE);
  // Covers failures in producing the text as well as in writing the file.
  if (err) error("error %d writing %s", (int)err, name);
  // Comes after the file is written, because the text belongs to the writer.
  object_free(writer);
  return err;
}
