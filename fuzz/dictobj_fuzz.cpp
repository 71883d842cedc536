// Fuzz target of the atom text form: any text converts to JSON that the
// reader parses to a dictionary, and that dictionary's atoms convert again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/startup/startup_hooks.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/runtime/sysmem.h"
#include "internals/dictobj.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  obex_kernel_startup();
  jsonreader_initclass();
  jsonwriter_initclass();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  // Taken before the first dictionary is made, so the comparison at the end catches one left
  // behind by the parse, the atom conversion or the rebuild.
  t_qor_int dictionaries = dictionary_instancecount();
  t_qor_int n = 0;
  char *json = nullptr;
  // The text goes in as a C string, so input bytes after a first zero byte play no part.
  fuzz_check(dictobj_jsonfromstring(&n, &json, text.c_str()) == QOR_ERR_NONE && json);
  t_dictionary *d = nullptr;
  char err[JSONREADER_ERRORSTRING_SIZE];
  fuzz_check(dictobj_dictionaryfromstring(&d, json, 1, err) == QOR_ERR_NONE && d);
  sysmem_freeptr(json);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // A refusal to give atoms is accepted, but atoms that were given must build a dictionary again.
  // The array is the caller's to free, after the rebuild has read it.
  if (dictobj_dictionarytoatoms(d, &ac, &av) == QOR_ERR_NONE) {
    t_dictionary *again = nullptr;
    fuzz_check(dictobj_dictionaryfromatoms(&again, ac, av) == QOR_ERR_NONE && again);
    object_free(again);
    sysmem_freeptr(av);
  }
  object_free(d);
  fuzz_check(dictionary_instancecount() == dictionaries);
  return 0;
}
