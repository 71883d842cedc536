// The print object's pop-up bubble over its box: a safe pointer to the
// bubble, which deletes itself when its time is up and is made again for the
// next text.
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "internals/print_popup.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/print_popup_view.h"
#include "ui/bubble.h"

namespace {

using Popper = juce::Component::SafePointer<qor_ui::PopupComponent>;

void *popper_new() { return new Popper; }

void popper_show(void *p, t_object *box, t_object *view, const char *text) {
  auto *popper = (Popper *)p;
  if (!*popper) {
    void *surface = nullptr;
    object_method(view, gensym("patchercomponent"), &surface);
    auto *pc = (qor_view::PatcherComponent *)surface;
    qor_view::BoxComponent *bc = pc ? pc->boxComponentFromBox(box) : nullptr;
    if (!bc) return;
    *popper = new qor_ui::PopupComponent(bc);
    (*popper)->setTextColour(pc->getAssistanceTextColor());
  }
  (*popper)->show(juce::String::fromUTF8(text));
}

void popper_free(void *p) {
  auto *popper = (Popper *)p;
  delete popper->getComponent();
  delete popper;
}

}  // namespace

// Called once the view classes are set up.
void patcherview_initpopups() {
  static const t_popup_hooks hooks = {popper_new, popper_show, popper_free};
  popup_sethooks(&hooks);
}
