// The "obc" box record, shared by the box and its toolkit side.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "docs/objectinfo.h"
#include "patcher/jbox.h"

class ObjectsByCategoryComponent;

typedef struct _obc {
  t_jbox box;
  juce::Component::SafePointer<ObjectsByCategoryComponent> *component;
  t_symbol *selectedname;
  t_symbol *fontname;
  t_symbol *dragrole;
  double scrollpos;
  t_catinfo *categories;
  long categorycount;
} t_obc;

// The component while a view shows the box, else null.
ObjectsByCategoryComponent *obc_component(t_obc *x);
