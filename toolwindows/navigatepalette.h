// The navigator: one small patcher per run showing a reduced picture of a
// view with a zoom rectangle over the part the view shows; moving the
// rectangle scrolls the view.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

typedef struct _navigatepalette {
  t_object n_ob;
  t_object *n_picture;  // the "fpic" box, or null
  t_object *n_patcher;
  t_object *n_zoomer;  // the "zoomer" box
  t_object *n_view;    // the view last shown
  t_rect n_viewspan;   // its "viewspan" then
  double n_imagewidth, n_imageheight;
  char n_updating;  // set while the navigator feeds the zoomer
} t_navigatepalette;

// Makes the class and its one instance (through the out place) and the
// navigator patcher for the view; answers that patcher (null on failure).
QOR_API t_object *navigatepalette_startup(t_object **palette, t_object *view);
// Renders the view into the navigator and sizes the holder view to it.
QOR_API void navigatepalette_update(t_object *palette, t_object *holderview, t_object *view);
// The picture size for an image of r's width and height (x and y kept); an
// empty image gives an empty picture.
QOR_API void navigatepalette_prefrect(t_rect *r);
// The preferred size chosen by resizing (0, 0: none yet).
QOR_API void navigatepalette_setpreferred(double width, double height);

QOR_END_C
