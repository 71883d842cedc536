// Installing clip and procedure filters on an attribute.
#include "core/objects/attr_private.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

// A filter made by class name, its "type" taken from the attribute's.
t_object *make_filter(t_object *attr, const char *classname, method proc) {
  // proc reaches the constructor of the procedure class; the clip constructor takes no arguments.
  t_object *f = (t_object *)object_new(attr_sym().nobox, gensym(classname), proc);
  // The type is copied once, at installation, so a later attr_settype on the attribute does not
  // reach the filter.
  if (f) object_attr_setsym(f, gensym("type"), attr_gettype(attr));
  return f;
}

t_qor_err install_clip(t_object *attr, bool get, bool usescale, double scale, double min, double max,
                       t_qor_int usemin, t_qor_int usemax) {
  if (!attr) return QOR_ERR_GENERIC;
  t_object *f = make_filter(attr, "attr_filter_clip", nullptr);
  if (!f) return QOR_ERR_GENERIC;
  // Without scaling, the constructor's scale of 1.0 stays.
  if (usescale) object_attr_setfloat(f, gensym("scale"), (t_qor_float)scale);
  object_attr_setfloat(f, gensym("min"), (t_qor_float)min);
  object_attr_setfloat(f, gensym("max"), (t_qor_float)max);
  object_attr_setlong(f, gensym("usescale"), usescale ? 1 : 0);
  // These overwrite the constructor's defaults, which have both limits switched on.
  object_attr_setlong(f, gensym("usemin"), usemin);
  object_attr_setlong(f, gensym("usemax"), usemax);
  // On success the attribute owns the filter and frees the one it replaces. Only a refused filter
  // still belongs to this function and has to be freed here.
  if ((get ? attr_filterget(attr, f) : attr_filterset(attr, f)) != QOR_ERR_NONE) object_free(f);
  return QOR_ERR_NONE;
}

t_qor_err install_proc(t_object *attr, bool get, method proc) {
  if (!attr) return QOR_ERR_GENERIC;
  t_object *f = make_filter(attr, "attr_filter_proc", proc);
  if (!f) return QOR_ERR_GENERIC;
  // Ownership follows the same rule as in install_clip.
  if ((get ? attr_filterget(attr, f) : attr_filterset(attr, f)) != QOR_ERR_NONE) object_free(f);
  return QOR_ERR_NONE;
}

}  // namespace

t_qor_err attr_addfilterget_clip(t_object *attr, double min, double max, t_qor_int usemin, t_qor_int usemax) {
  // The 1.0 is not used, because usescale is false.
  return install_clip(attr, true, false, 1.0, min, max, usemin, usemax);
}

t_qor_err attr_addfilterset_clip(t_object *attr, double min, double max, t_qor_int usemin, t_qor_int usemax) {
  return install_clip(attr, false, false, 1.0, min, max, usemin, usemax);
}

t_qor_err attr_addfilterget_clip_scale(t_object *attr, double scale, double min, double max, t_qor_int usemin,
                                       t_qor_int usemax) {
  return install_clip(attr, true, true, scale, min, max, usemin, usemax);
}

t_qor_err attr_addfilterset_clip_scale(t_object *attr, double scale, double min, double max, t_qor_int usemin,
                                       t_qor_int usemax) {
  return install_clip(attr, false, true, scale, min, max, usemin, usemax);
}

t_qor_err attr_addfilter_clip(t_object *attr, double min, double max, t_qor_int usemin, t_qor_int usemax) {
  // The name without "get" or "set" means the write side only.
  return attr_addfilterset_clip(attr, min, max, usemin, usemax);
}

t_qor_err attr_addfilter_clip_scale(t_object *attr, double scale, double min, double max, t_qor_int usemin,
                                    t_qor_int usemax) {
  t_qor_err err = attr_addfilterset_clip_scale(attr, scale, min, max, usemin, usemax);
  if (err != QOR_ERR_NONE) return err;
  // Reads undo the scaling of writes: with scale 0.01, writing 50 to a float attribute stores 0.5
  // if the limits allow it, and reading multiplies by 100 to give 50. The zeros are unused, since
  // both limits are off; a value clipped on writing does not come back.
  return attr_addfilterget_clip_scale(attr, 1.0 / scale, 0, 0, 0, 0);
}

// On the read side the procedure sees the atoms the getter produced; on the write side it sees a
// copy before the setter runs.
t_qor_err attr_addfilterget_proc(t_object *attr, method proc) { return install_proc(attr, true, proc); }
t_qor_err attr_addfilterset_proc(t_object *attr, method proc) { return install_proc(attr, false, proc); }
