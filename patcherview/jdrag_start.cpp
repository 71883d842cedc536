// Starting a toolkit drag of a drag's items from a patcher view: the image
// is every item's component painted at its place, faded.
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/jdrag.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"

namespace {

// The component that shows item index: its finder's, else the box component
// of the view's surface.
juce::Component *itemComponent(t_object *drag, t_qor_int index, t_object *view) {
  if (void *found = jdrag_finditemcomponent(drag, index)) return (juce::Component *)found;
  qor_view::PatcherComponent *surface = nullptr;
  if (view) object_method(view, gensym("patchercomponent"), &surface);
  t_object *object = jdrag_getobject(drag, index);
  return surface && object ? surface->boxComponentFromBox(object) : nullptr;
}

}  // namespace

void jdrag_start(t_object *drag, t_object *view) {
  auto *source = (juce::Component *)jdrag_getsourcecomponent(drag);
  if (!source) source = itemComponent(drag, 0, view);
  if (!source) return;
  jdrag_setsourcecomponent(drag, source);
  auto *container = juce::DragAndDropContainer::findParentDragContainerFor(source);
  if (!container) return;
  juce::Rectangle<int> all;
  std::vector<juce::Component *> shown;
  for (t_qor_int i = 0; i < jdrag_itemcount(drag); i++)
    if (juce::Component *c = itemComponent(drag, i, view)) {
      all = shown.empty() ? c->getBounds() : all.getUnion(c->getBounds());
      shown.push_back(c);
    }
  if (all.isEmpty()) all = source->getBounds();
  juce::Image image(juce::Image::ARGB, juce::jmax(1, all.getWidth()), juce::jmax(1, all.getHeight()), true);
  {
    juce::Graphics g(image);
    for (juce::Component *c : shown) {
      juce::Graphics::ScopedSaveState keep(g);
      g.setOrigin(c->getPosition() - all.getPosition());
      c->paintEntireComponent(g, false);
    }
  }
  image.multiplyAllAlphas(0.6f);
  container->startDragging(juce::String::fromUTF8(jdrag_tostring(drag)), source, juce::ScaledImage(image), false);
}
