// Least box services the kernel needs: the object a box holds. Reads the
// leading fields of the box record only; the box class itself does not exist
// yet.
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"

QOR_BEGIN_C

struct hashtab;

// The leading fields of a box record, up to the held object.
typedef struct jbox_prefix {
  t_object b_ob;
  struct hashtab *b_obex;
  t_object *b_patcher;
  double b_patching_rect[4];      // x, y, width, height
  double b_presentation_rect[4];
  t_symbol *b_varname;
  t_symbol *b_id;
  t_object *b_firstin;            // the held object, or null
} t_jbox_prefix;

// The object that the box holds, or null.
QOR_API t_object *jbox_get_object(t_object *box);

QOR_END_C
