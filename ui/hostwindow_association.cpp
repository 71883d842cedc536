// The transient-for link set through a display connection of its own: the
// property lives on the server, so the toolkit's connection sees it too.
#include "ui/hostwindow_association.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

Display *display() {
  static Display *d = XOpenDisplay(nullptr);
  return d;
}

::Window native(juce::Component *c) {
  juce::ComponentPeer *peer = c ? c->getPeer() : nullptr;
  return peer ? (::Window)(uintptr_t)peer->getNativeHandle() : 0;
}

}  // namespace

bool AssociateWithParent(juce::Component *child, juce::Component *parent) {
  const ::Window w = native(child), p = native(parent ? parent->getTopLevelComponent() : nullptr);
  Display *d = display();
  if (!w || !p || !d) return false;
  XSetTransientForHint(d, w, p);
  XFlush(d);
  return true;
}

bool DisassociateFromParent(juce::Component *child) {
  const ::Window w = native(child);
  Display *d = display();
  if (!w || !d) return false;
  XDeleteProperty(d, w, XA_WM_TRANSIENT_FOR);
  XFlush(d);
  return true;
}
