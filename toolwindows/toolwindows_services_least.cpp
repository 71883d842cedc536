// The least of the tool windows the kernel calls: no panels, dialogs or
// patcher windows exist yet.
#include "toolwindows/toolwindows_services.h"

#include <stdio.h>

#include "core/symbol.h"

void swatches_shutdown(void) {}   // no swatches to write yet
void fontpanel_shutdown(void) {}  // no font lists to write yet
void fontpanel_refresh(void) {}   // no font panel to refresh yet

const char *jdrag_color_tostring(double red, double green, double blue, double alpha) {
  char text[128];
  snprintf(text, sizeof text, "%g %g %g %g", red, green, blue, alpha);
  return gensym(text)->s_name;
}

// No drag objects exist yet, so no item has a name.
const char *jdrag_getitemstring(t_object *, t_atom_long, t_atom_long, t_atom_long) { return nullptr; }

t_atom_long jdialog_showtext(const char *, const char *, t_atom_long, char **text) {
  if (text) *text = nullptr;  // no dialog yet: cancelled
  return 0;
}

void object_show(t_atom_long, t_object **, t_object *) {}            // no windows to show yet
void object_show_ifvisible(t_atom_long, t_object **, t_object *) {}  // no windows to show yet
