// Giving the keyboard focus back to the window in front.
#include "graphics/window_focus.h"

namespace qor_graphics {
namespace {

bool anyPeerFocused() {
  for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
    if (juce::ComponentPeer::getPeer(i)->isFocused()) return true;
  return false;
}

// The desktop keeps its windows in front-to-back order from the end.
juce::Component *frontWindow(const void *going) {
  if (juce::Component *focused = juce::Component::getCurrentlyFocusedComponent())
    if (juce::Component *top = focused->getTopLevelComponent(); top != going && top->isShowing()) return top;
  juce::Desktop &desktop = juce::Desktop::getInstance();
  for (int i = desktop.getNumComponents(); --i >= 0;) {
    juce::Component *c = desktop.getComponent(i);
    if (c != going && c->isShowing() && dynamic_cast<juce::TopLevelWindow *>(c)) return c;
  }
  return nullptr;
}

}  // namespace

void refocusFrontWindowLater(const void *going) {
  juce::MessageManager::callAsync([going] {
    if (anyPeerFocused()) return;
    juce::Component *front = frontWindow(going);
    juce::ComponentPeer *peer = front ? front->getPeer() : nullptr;
    if (peer && !peer->isMinimised()) peer->grabFocus();
  });
}

}  // namespace qor_graphics
