// Mouse listeners of a view.
#include "patcherview/mouselistener.h"

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jkeyboard_juce.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"

namespace qor_view {

PatcherviewMouseListener::PatcherviewMouseListener(t_object *v, t_object *l) : view(v), listener(l) {
  surface = patcherview_getsurface(view);
  if (surface) surface->addMouseListener(this, true);
}

PatcherviewMouseListener::~PatcherviewMouseListener() {
  if (surface) surface->removeMouseListener(this);
}

void PatcherviewMouseListener::sendMouseMessage(const juce::MouseEvent &e, const char *selector, double wheelX,
                                                double wheelY) {
  auto *s = dynamic_cast<PatcherComponent *>(surface.getComponent());
  if (!s) return;
  const juce::MouseEvent r = e.getEventRelativeTo(s);
  double x = 0, y = 0;
  s->componentPositionToCanvas(s, r.x, r.y, x, y);
  const t_qor_int mods = qor_modifiers_from_juce_modifier_keys(r.mods, 0);
  object_method(listener, gensym(selector), view, &x, &y, (void *)(intptr_t)mods, &wheelX, &wheelY);
}

}  // namespace qor_view
