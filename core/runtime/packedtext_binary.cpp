// Packed binary data: a byte block in a dictionary as (count, type, string).
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/runtime/packedtext_private.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"

namespace {

// The text of a string object, or of a symbol (reading the array through the
// dictionary, or from JSON text, may have turned one into the other); null
// for anything else.
const char *text_of(const t_atom *a) {
  if (atom_gettype(a) == A_SYM) return atom_getsym(a)->s_name;
  t_object *o = (t_object *)atom_getobj(a);
  if (!o || object_class(o) != string_class()) return nullptr;
  const char *text = string_getptr((t_string *)o);
  return text ? text : "";
}

}  // namespace

t_qor_err binarydata_appendtodictionary(const void *data, t_qor_size length, t_symbol *key, t_symbol *type,
                                        struct dictionary *d) {
  if (!d || !key || (!data && length) || length > COMPRESSION_MAX_BYTES) return -1;
  size_t c = packedtext::encoded_length(length);
  char *chars = sysmem_newptr(c + 1);
  if (!chars) return -1;
  packedtext::encode(static_cast<const unsigned char *>(data), length, chars);
  chars[c] = 0;

  t_string *s = string_new(nullptr);
  if (!s) {
    sysmem_freeptr(chars);
    return -1;
  }
  string_setptr(s, chars);
  t_atom av[3];
  atom_setlong(av, (t_qor_int)length);
  atom_setsym(av + 1, type);
  atom_setobj(av + 2, s);
  t_atomarray *a = atomarray_new(3, av);
  if (!a) {
    object_free(s);
    return -1;
  }
  atomarray_flags(a, ATOMARRAY_FLAG_FREECHILDREN);  // the array owns the string
  if (dictionary_appendatomarray(d, key, (t_object *)a) != 0) {
    object_free(a);
    return -1;
  }
  return 0;
}

t_qor_err atomarray_decodebinarydata(struct atomarray *a, char **data, t_qor_size *length, t_symbol **type) {
  if (!data || !length || !type) return -1;
  *data = nullptr;
  *length = 0;
  *type = nullptr;
  if (!a) return -1;

  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (atomarray_getatoms(a, &ac, &av) != 0 || ac < 3 || !av) return -1;
  t_qor_int count = atom_getlong(av);
  if (count < 1 || (t_qor_size)count > COMPRESSION_MAX_BYTES) return -1;
  const char *text = text_of(av + 2);
  if (!text) return -1;
  size_t nchars = strlen(text);

  char *block = sysmem_newptr((t_qor_size)count);  // decode clears it
  if (!block) return -1;
  if (!packedtext::decode(text, nchars, reinterpret_cast<unsigned char *>(block), (size_t)count)) {
    sysmem_freeptr(block);
    return -1;
  }
  *data = block;
  *length = (t_qor_size)count;
  const char *typetext = text_of(av + 1);
  *type = typetext ? gensym(typetext) : atom_getsym(av + 1);
  return 0;
}
