// Attributes of the documentation box classes declared from a table: the
// value's place (or accessors only), its setter and its properties.
#pragma once

#include <stddef.h>

#include "core/objects/qor_types.h"

struct mclass;

enum e_docs_attr_props {
  QOR_DOCS_ATTR_SAVE = 0x1,
  QOR_DOCS_ATTR_PAINT = 0x2,
  QOR_DOCS_ATTR_BASIC = 0x4,
  QOR_DOCS_ATTR_INVISIBLE = 0x8,
};

typedef struct _docs_attr {
  const char *name, *type;
  int size;     // values: 1 for one value
  long offset;  // -1: accessors only
  method get, set;
  t_qor_int flags;  // the attribute's own flags (0x200: users may not set it)
  unsigned props;   // e_docs_attr_props
  const char *label, *category, *style, *defaultvalue, *enumvals;
} t_docs_attr;

// Adds each attribute to the class in order; labels and categories are translated.
void docs_addattrs(struct mclass *c, const t_docs_attr *attrs, size_t count);
// The attribute's "default" property.
void docs_attr_default(struct mclass *c, const char *name, const char *type, const char *value);
// The size a new box of the class gets ("patching_rect" 0 0 width height).
void docs_box_defaultsize(struct mclass *c, double width, double height);
