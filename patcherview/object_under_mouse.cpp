// What lies under the pointer for the drawing API: a box, or a patcher's canvas.
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"

using namespace qor_view;

t_object *patcherview_object_under_mouse(void) {
  if (!juce::MessageManager::getInstanceWithoutCreating()) return nullptr;
  juce::Component *c = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
  for (; c; c = c->getParentComponent()) {
    if (auto *box = dynamic_cast<BoxComponent *>(c)) return box->getObject();
    if (dynamic_cast<PatcherContentComponent *>(c))
      if (auto *surface = c->findParentComponentOfClass<PatcherComponent>()) return surface->getPatcher();
  }
  return nullptr;
}
