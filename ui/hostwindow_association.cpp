// The transient-for link set through a display connection of its own: the
// property lives on the server, so the toolkit's connection sees it too.
#include "ui/hostwindow_association.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "ui/x11_quiet.h"

namespace {

Display *display() {
  static Display *d = XOpenDisplay(nullptr);
  return d;
}

// Runs the requests and waits for the server: a window the toolkit destroys
// next is still there for them, and one already gone is no fault.
template <class Requests>
void run(Display *d, Requests requests) {
  qor_ui::x11_run_quietly(d, requests);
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
  run(d, [&] { XSetTransientForHint(d, w, p); });
  return true;
}

bool DisassociateFromParent(juce::Component *child) {
  const ::Window w = native(child);
  Display *d = display();
  if (!w || !d) return false;
  run(d, [&] { XDeleteProperty(d, w, XA_WM_TRANSIENT_FOR); });
  return true;
}

// ---- A component in a native parent window ---------------------------------------
// The holder's window is made as a child of the parent's, so the server keeps
// it inside and moves it with the parent; positions are the parent's content.

PirlDeviceCompHolder::PirlDeviceCompHolder(juce::Component *c) : last(c->getBounds()) {
  setSize(last.getWidth(), last.getHeight());
  addAndMakeVisible(c);
  c->setBounds(0, 0, last.getWidth(), last.getHeight());
  c->addComponentListener(this);
}

PirlDeviceCompHolder::~PirlDeviceCompHolder() {
  if (juce::Component *c = getChildComponent(0)) {
    c->removeComponentListener(this);
    removeChildComponent(c);
  }
  removeFromDesktop();
}

void PirlDeviceCompHolder::removeFromDesktop() {
  DisassociateFromParent(this);
  juce::Component::removeFromDesktop();
}

void PirlDeviceCompHolder::reposition() {
  if (getPeer()) setBounds(last);
}

void PirlDeviceCompHolder::componentMovedOrResized(juce::Component &c, bool, bool) {
  if (repositioning || getNumChildComponents() == 0) return;
  repositioning = true;
  last = c.getBounds();
  c.setBounds(0, 0, last.getWidth(), last.getHeight());
  reposition();
  repositioning = false;
}

void PirlDeviceCompHolder::componentVisibilityChanged(juce::Component &c) {
  if (!c.isVisible()) juce::MessageManager::callAsync([holder = juce::Component::SafePointer<juce::Component>(this)] {
    delete holder.getComponent();
  });
}

PirlDeviceCompHolder *AddAsChildWindow(juce::Component *component, void *nativeParent) {
  if (!component || !nativeParent) return nullptr;
  auto *holder = new PirlDeviceCompHolder(component);
  holder->addToDesktop(0, nativeParent);
  holder->setVisible(true);
  holder->reposition();
  return holder;
}
