// The operator pop-over of a box: class "helpover" in "nobox", made with
// (owner view, namespace, box, operator name, description) and shown by
// "vis" as a speech bubble below the box; "helpoverui" ("box") paints the
// bubble.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

typedef struct _helpover {
  t_object ob;
  t_object *patcher;    // its own patcher, made at construction
  t_object *view;       // made by "vis"; null before
  t_object *box;        // attached to
  t_object *ownerview;  // the view that shows the box
  t_symbol *name;       // the operator's name, the link text
  t_symbol *name_space;
  t_symbol *domain;     // "vyx", "dsp" or "common"
  t_object *markup;
  t_object *button;
  char *description;    // owned
} t_helpover;

// Registers "helpover" ("nobox") and "helpoverui" ("box"); once.
QOR_API void helpover_initclass(void);
// The pop-over made last while it lives, or null.
QOR_API t_helpover *helpover_latest(void);

// The pop-over's height for a description of the lines at the line height.
QOR_API double helpover_height(t_qor_int lines, double lineheight);
// The canvas point of a pop-over of the width centred below the box.
QOR_API t_pt helpover_position(const t_rect *box, double width);
// The reference document of the operator domain.
QOR_API const char *helpover_document(t_symbol *domain);

QOR_END_C
