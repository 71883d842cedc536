// Reading and writing JSON dictionary files.
#include "core/runtime/bundle_jsonfile.h"

#include <fstream>
#include <iterator>
#include <string>

#include "core/objects/dictionary.h"
#include "core/files/path_replace.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

// Moves dictionaries between memory and JSON files through a reader or writer object that lives
// for one call. Reading loads the whole file and gives the parsed dictionary to the caller;
// writing renders the text first and then replaces the file.
t_dictionary *bundle_readjsonfile(const char *native) {
  if (!native) return nullptr;
  std::ifstream in(native, std::ios::binary);
  if (!in) return nullptr;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  t_jsonreader *reader = jsonreader_new();
  if (!reader) return nullptr;
  t_atom result = {};
  t_dictionary *d = nullptr;
  if (jsonreader_parse_len(reader, text.c_str(), (t_qor_int)text.size(), &result) == QOR_ERR_NONE &&
      result.a_type == A_OBJ && result.a_w.w_obj) {
    // A parse can succeed with an object of another class; that one is freed here because nobody
    // else would receive it.
    if (object_classname(result.a_w.w_obj) == gensym("dictionary"))
      d = (t_dictionary *)result.a_w.w_obj;
    else
      object_free(result.a_w.w_obj);
  }
  object_free((t_object *)reader);
  return d;
}

t_qor_err bundle_writejsonfile(t_dictionary *d, const char *native) {
  if (!d || !native) return QOR_ERR_GENERIC;
  t_jsonwriter *writer = jsonwriter_new();
  if (!writer) return QOR_ERR_GENERIC;
  t_handle text = nullptr;  // owned by the writer
  // The chain stops at the first failing step, so the file is written only once there is text to
  // put in it.
  bool ok = !jsonwriter_writedictionary(writer, d) && !jsonwriter_getoutput(writer, &text) && text && *text &&
            path_writenativetextfile_replacing(native, text, 0) == 0;
  // Must come after the write, since the text handle belongs to the writer.
  object_free((t_object *)writer);
  return ok ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}
