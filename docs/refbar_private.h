// The "refbar" box record and its sections, shared by the box and its
// toolkit side.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "docs/objectinfo.h"
#include "patcher/jbox.h"

class refbarComponent;
struct linklist;
struct hashtab;

// Bytes of a filter text, its terminator included.
constexpr size_t kRefbarFilterBytes = 64;

typedef struct _refbar_category {
  t_symbol *key;
  t_symbol *label;
  long markedcount;
  struct linklist *entries;  // of t_objectinfo objects, owned
  char open;
  char showsall;
} t_refbar_category;

typedef struct _refbar {
  t_jbox box;
  juce::Component::SafePointer<refbarComponent> *component;
  char containstext[kRefbarFilterBytes];
  char startswithtext[kRefbarFilterBytes];
  t_symbol *selectedname;
  t_symbol *fontname;
  double scrollpos;
  t_symbol *objectname;
  t_refbar_category *categories;
  long categorycount;
  struct hashtab *categorytable;
  t_atom selecteditem[2];
} t_refbar;

refbarComponent *refbar_component(t_refbar *x);
// The (n+1)-th marked entry of the category, or null.
t_objectinfo *refbar_getnthmarked(t_refbar_category *c, long n);
// Copies text into a filter buffer, cut to whole characters.
void refbar_copyfilter(char *buffer, const char *text);
