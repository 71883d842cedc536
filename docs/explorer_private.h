// What the explorer's files share: the class-wide options and remembered
// values, and the steps each file offers the others.
#pragma once

#include "docs/explorer.h"

struct _querykind;

namespace explorer {

struct Statics {
  t_symbol *taglabel[EXPLORER_TAGS];
  t_qor_int (*tagfilter[EXPLORER_TAGS])(t_symbol *name, t_qor_int flags);
  struct linklist *querylist;
  double saverect[4];
  t_qor_int savetab;
  t_qor_int iconwidth, iconheight;
  t_qor_int hideaftercreate, movebelowtarget, listexamples;
  char startupwind;
};
Statics &statics();

t_symbol *sym(const char *s);
t_symbol *triangle();    // the down-pointing triangle

// explorer_window.cpp
void construct(t_explorer *x);
void resized(t_explorer *x);
void setcontent(t_explorer *x, t_qor_int mode, double scrollpos);
void updatebuttons(t_explorer *x);
void updatequerytaglabel(t_explorer *x);

// explorer_filter.cpp
void inittags();
struct linklist *querylist();

// explorer_details.cpp
void setdetails(t_explorer *x, t_symbol *name, t_symbol *role);
void linkaction(t_explorer *x, long ac, t_atom *av);

// explorer_prefs.cpp
void define_preferences();

}  // namespace explorer
