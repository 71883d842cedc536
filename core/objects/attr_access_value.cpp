// The value protocol: "getvalueof" and "setvalueof", with their "_ext" forms.
#include "core/objects/attr_access.h"
#include "core/objects/attr_access_private.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"

namespace {

// Sends the value messages to an object and returns the method's answer as an error code. The
// "_ext" forms first use answers to see whether the object has the extended method; if so they
// pass extra along, otherwise they send the plain message and extra is dropped. Both setters
// notify "setvalueof" after the message, whatever error it returned.
bool answers(void *x, t_symbol *s) {
  method m = object_getmethod(x, s);
  // method_false counts as having no method, so the caller falls back to the plain message.
  return m && m != QOR_METHOD(method_false);
}

}  // namespace

t_qor_err object_getvalueof(void *x, t_qor_int *argc, t_atom **argv) {
  if (!x || !argc || !argv) return QOR_ERR_INVALID_PTR;
  return (t_qor_err)(intptr_t)object_method(x, attr_access_sym().getvalueof, argc, argv);
}

t_qor_err object_setvalueof(void *x, t_qor_int argc, t_atom *argv) {
  // A count of 0 is refused before anything is sent, so no notice goes out either.
  if (!x || !argc || !argv) return QOR_ERR_INVALID_PTR;
  t_qor_err err = (t_qor_err)(intptr_t)object_method(x, attr_access_sym().setvalueof, (intptr_t)argc, argv);
  object_notify(x, attr_access_sym().setvalueof, nullptr);
  return err;
}

t_qor_err object_getvalueof_ext(void *x, t_qor_int *argc, t_atom **argv, void *extra) {
  if (!x || !argc || !argv) return QOR_ERR_INVALID_PTR;
  const attr_access_symbols &s = attr_access_sym();
  if (answers(x, s.getvalueof_ext))
    return (t_qor_err)(intptr_t)object_method(x, s.getvalueof_ext, argc, argv, extra);
  return (t_qor_err)(intptr_t)object_method(x, s.getvalueof, argc, argv);
}

t_qor_err object_setvalueof_ext(void *x, t_qor_int argc, t_atom *argv, void *extra) {
  if (!x || !argc || !argv) return QOR_ERR_INVALID_PTR;
  const attr_access_symbols &s = attr_access_sym();
  t_qor_err err;
  if (answers(x, s.setvalueof_ext))
    err = (t_qor_err)(intptr_t)object_method(x, s.setvalueof_ext, (intptr_t)argc, argv, extra);
  else
    err = (t_qor_err)(intptr_t)object_method(x, s.setvalueof, (intptr_t)argc, argv);
  object_notify(x, s.setvalueof, nullptr);
  return err;
}
