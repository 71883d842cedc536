// The projectview box: a tree of a model's categories and items, all asked of
// the model by message; without a model it makes a pv_fakedata sample model.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jbox.h"

QOR_BEGIN_C

typedef struct _projectview {
  t_jbox box;
  void *root;       // the tree's root item in the current component
  void *component;  // the current ProjectViewComponent, or null
  t_object *model;
  t_symbol *dragrole;
  t_symbol *name;   // the item being dragged out
  t_object *view;   // attached for notifications, or null
  char ownmodel;    // the model is the box's own sample model
} t_projectview;

// Registers projectview in "box" and pv_fakedata in "nobox"; later calls do nothing.
QOR_API void projectview_initclass(void);
// The shared row height of item rows.
QOR_API double projectview_rowheight(void);
// A new sample model for the box (its lists start as the fixed table).
t_object *pv_fakedata_new(t_object *owner);
void pv_fakedata_initclass(void);

QOR_END_C
