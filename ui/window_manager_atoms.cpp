#include "ui/window_manager_atoms.h"

#include <stdlib.h>

#include <X11/Xlib.h>

void window_manager_atoms_intern(void) {
  // The connection stays open: a server without other clients would forget
  // the atoms when the last connection closed.
  static Display *kept = nullptr;
  const char *name = getenv("DISPLAY");
  if (kept || !name || !*name) return;
  kept = XOpenDisplay(nullptr);
  if (!kept) return;
  for (const char *atom : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                           "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
    XInternAtom(kept, atom, False);
  XSync(kept, False);
}
