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
// Adds to the categories what the file database holds now and they do not,
// marks by the last filter and refreshes every box; run once a scan that was
// going on when the categories were made has ended.
void querylist_catchup(void);
