// Freeing the object values containers own, through their free methods directly.
#include "core/objects/owned_value_private.h"

#include "core/objects/atomarray.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_private.h"
#include "core/objects/freeobject_private.h"
#include "core/objects/string_object.h"

using qor_method::as_method;

// Chooses how to free one value by comparing its class's free method with four known ones; a match
// hands the object, cast to its own type, to freeobject_owned. The header is checked first because
// the class is read through it, and null or a failed check falls through to object_free.
void owned_value_free(t_object *o) {
  if (o && o->o_messlist && o->o_magic == QOR_OBJECT_MAGIC) {
    const method f = object_class(o)->c_freefun;
    if (f == as_method(string_free)) return freeobject_owned(reinterpret_cast<t_string *>(o), string_free);
    if (f == as_method(atomarray_free)) return freeobject_owned(reinterpret_cast<t_atomarray *>(o), atomarray_free);
    if (f == as_method(dictionary_free)) return freeobject_owned(reinterpret_cast<t_dictionary *>(o), dictionary_free);
    if (f == as_method(qor_dictionary::entry_free))
      return freeobject_owned(reinterpret_cast<t_dictionary_entry *>(o), qor_dictionary::entry_free);
  }
  object_free(o);
}
