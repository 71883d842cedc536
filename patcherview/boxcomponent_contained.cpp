// Box component: the contained component, the movement watcher, the
// annotation in the clue window and the quick-reference menu.
#include <cstdio>

#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/clue.h"
#include "patcher/accessors.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"

namespace qor_view {

// Tells the box when its component moves on screen or shows or hides.
class BoxComponent::MovementWatcher : public juce::ComponentMovementWatcher {
 public:
  MovementWatcher(BoxComponent &c) : juce::ComponentMovementWatcher(&c), owner(c) {}
  void componentMovedOrResized(bool, bool) override { tell("boxscreenrectchanged"); }
  void componentPeerChanged() override { tell("boxscreenrectchanged"); }
  void componentVisibilityChanged() override {
    t_object *box = owner.getObject();
    if (zgetfn(box, gensym("boxvisibilitychanged")))
      object_method(box, gensym("boxvisibilitychanged"), owner.surface.getView(),
                    (void *)(intptr_t)owner.isShowing());
  }
  using juce::ComponentMovementWatcher::componentMovedOrResized;
  using juce::ComponentMovementWatcher::componentVisibilityChanged;

 private:
  void tell(const char *message) {
    t_object *box = owner.getObject();
    if (zgetfn(box, gensym(message))) object_method(box, gensym(message), owner.surface.getView());
  }
  BoxComponent &owner;
};

void BoxComponent::makeMovementWatcher() {
  if (zgetfn(box, gensym("boxscreenrectchanged")) || zgetfn(box, gensym("boxvisibilitychanged")))
    watcher = std::make_unique<MovementWatcher>(*this);
}

void BoxComponent::setContainedComponent(juce::Component *c) {
  contained.reset(c);
  if (!c) return;
  c->getInterceptsMouseClicks(containedClicks, containedChildClicks);
  addAndMakeVisible(c);
  if (!surface.getLocked()) c->setInterceptsMouseClicks(false, false);
  resized();
  if (watcher) watcher->componentMovedOrResized(true, true);
}

void BoxComponent::placeContained() {
  if (!contained) return;
  const double zoom = surface.getZoomFactor();
  const int i = (int)(getMargin() * zoom);
  contained->setBounds(i, i, (int)(getWidth() - 6 * zoom), (int)(getHeight() - 6 * zoom));
}

void BoxComponent::moved() { placeContained(); }

void BoxComponent::showAnnotation() {
  annotationShown = true;
  const char *note = jbox_get_annotation(box);
  t_object *o = jbox_get_object(box);
  char headline[1024] = "";
  if (note && *note) {
    t_atom_long user = 1;
    t_symbol *name = o ? object_attr_getsym(o, gensym("annotation_name")) : nullptr;
    t_symbol *varname = jbox_get_varname(box);
    if (name && *name->s_name) {
      if (t_object *a = object_attr_get(o, gensym("annotation_name")))
        if (object_attr_getlong(a, gensym("invisible"))) user = 0;
      std::snprintf(headline, sizeof headline, "%s", name->s_name);
    } else if (!varname || !*varname->s_name) {
      t_symbol *d = object_attr_getsym(box, gensym("description"));
      std::snprintf(headline, sizeof headline, "%s", d ? d->s_name : "");
    } else {
      std::snprintf(headline, sizeof headline, "%s (%s)", o ? object_classname(o)->s_name : "", varname->s_name);
    }
    jclue_writetext(user, headline, note);
  }
  // Without an annotation the clue is the class digest from the reference
  // pages, which are not built: nothing is written.
}

void BoxComponent::clearAnnotation() {
  annotationShown = false;
  jclue_writetext(-1, "", "");
}

// The box's quick-reference menu is not built; the request is dropped.
void BoxComponent::showInletMenu(long, long) {}

}  // namespace qor_view
