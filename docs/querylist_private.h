// The "querylist" box record, shared by the box and its toolkit side.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "docs/querylist.h"
#include "patcher/jbox.h"

typedef struct _querylist {
  t_jbox box;
  juce::Component::SafePointer<QueryListComponent> *component;
  char containstext[64];
  char startswithtext[64];
  t_symbol *selectedname;
  t_symbol *fontname;
  double scrollpos;
} t_querylist;

QueryListComponent *querylist_component(t_querylist *x);
