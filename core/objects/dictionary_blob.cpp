/*
 * Turns objects into JSON text and back by creating a short-lived writer or reader object and
 * driving it with messages. Each call registers the class it needs, makes one object, sends its
 * message and frees the object, so no state is kept between calls.
 */
#include "core/objects/dictionary_blob.h"

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"

namespace qor_dictionary {

t_qor_err blob_write(t_symbol *writer_selector, t_object *value, t_handle *h) {
  jsonwriter_initclass();  // blobs are written before, or without, the start-up that makes the class
  auto *writer = static_cast<t_object *>(object_new(gensym("nobox"), gensym("jsonwriter")));
  if (!writer) return QOR_ERR_GENERIC;
  auto err = static_cast<t_qor_err>(reinterpret_cast<intptr_t>(object_method(writer, writer_selector, value)));
  t_handle out = nullptr;
  object_method(writer, gensym("getoutput"), &out);
  if (out) {
    // The handle must be detached before the writer is freed, since it now belongs to the caller.
    object_method(writer, gensym("detachoutput"), static_cast<intptr_t>(1));
    *h = out;
  }
  object_free(writer);
  // Without output the result is an error whatever the writer answered, and *h is left untouched.
  return out ? err : QOR_ERR_GENERIC;
}

t_qor_err blob_read(const char *text, t_atom *result) {
  result->a_type = A_NOTHING;
  result->a_w.w_obj = nullptr;
  jsonreader_initclass();
  auto *reader = static_cast<t_object *>(object_new(gensym("nobox"), gensym("jsonreader")));
  if (!reader) return QOR_ERR_GENERIC;
  auto err = static_cast<t_qor_err>(reinterpret_cast<intptr_t>(object_method(reader, gensym("parse"), text, result)));
  object_free(reader);
  return err;
}

}  // namespace qor_dictionary
