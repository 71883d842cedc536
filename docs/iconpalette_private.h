// The "iconpalette" box record and its catalogue entries, shared by the box
// and its toolkit side.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "docs/iconpalette.h"
#include "docs/objectinfo.h"
#include "patcher/jbox.h"

typedef struct _iconpalette {
  t_jbox box;
  juce::Component::SafePointer<ContainedComponent> *component;
  t_symbol *dragrole;
  t_qor_int xsize;
  t_qor_int ysize;
  t_symbol *selectedname;
  t_symbol *fontname;
  double scrollpos;
  t_catinfo *categories;
  long categorycount;
} t_iconpalette;

// An entry of the icon view: the shared entry and its palette texts.
typedef struct _iconpalette_objectinfo {
  t_objectinfo info;
  t_symbol *pic;      // SVG file name, or null
  t_symbol *caption;  // label
  t_symbol *action;   // what a drop or a double-click makes
} t_iconpalette_objectinfo;

ContainedComponent *iconpalette_component(t_iconpalette *x);
// The cell size, at least 1 by 1.
int iconpalette_xsize(t_iconpalette *x);
int iconpalette_ysize(t_iconpalette *x);
// Sends "iconaltclicked" with the action to the box (which notifies its clients).
void iconpalette_altclick(t_iconpalette *x, t_symbol *action);
