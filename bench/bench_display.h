// Display set-up for benchmarks that open windows (xvfb-run): false without a
// display, else the window manager atoms are interned so the toolkit's window
// properties work without a window manager.
#pragma once

#include <stdlib.h>

#include "ui/window_manager_atoms.h"

namespace bench_display {

inline bool prepare() {
  const char *d = getenv("DISPLAY");
  if (!d || !*d) return false;
  window_manager_atoms_intern();
  return true;
}

}  // namespace bench_display
