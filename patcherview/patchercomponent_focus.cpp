// Keyboard focus order of the editing surface.
#include "core/objects/atom.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/boxids.h"
#include "patcher/jbox.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"

namespace qor_view {

// Decides where keyboard focus goes from a component of the surface. In a locked patcher a box can
// name its next or previous box, and that one is used if it exists and wants focus. Otherwise
// focus goes forward to the content component and back to the surface itself.
std::unique_ptr<juce::ComponentTraverser> PatcherContentComponent::createKeyboardFocusTraverser() {
  return std::make_unique<PatcherKeyboardFocusTraverser>(owner);
}

// The component of the box that `current` names by scripting name or box id,
// when it takes keyboard focus.
juce::Component *PatcherKeyboardFocusTraverser::named(juce::Component *current, bool next) const {
  auto *from = dynamic_cast<BoxComponent *>(current);
  if (!owner || !from || !owner->getLocked()) return nullptr;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  t_jbox *x = (t_jbox *)from->getObject();
  if ((next ? jbox_attrgetnextfocus : jbox_attrgetprevfocus)(x, nullptr, &ac, &av) != QOR_ERR_NONE) return nullptr;
  t_symbol *name = ac >= 1 ? atom_getsym(av) : nullptr;
  // Only the atom array is freed. The symbol read from it lives in the symbol table, so name stays
  // valid.
  if (av) sysmem_freeptr(av);
  if (!name || !*name->s_name) return nullptr;
  t_object *patcher = owner->getPatcher();
  t_object *box = jpatcher_getnamedbox(patcher, name);
  // A scripting name wins over a box id with the same text.
  if (!box) box = jpatcher_getboxfromid(patcher, name);
  BoxComponent *to = box ? owner->boxComponentFromBox(box) : nullptr;
  return to && to->getWantsKeyboardFocus() ? to : nullptr;
}

juce::Component *PatcherKeyboardFocusTraverser::getNextComponent(juce::Component *current) {
  if (juce::Component *to = named(current, true)) return to;
  return owner ? owner->getContent() : nullptr;
}

juce::Component *PatcherKeyboardFocusTraverser::getPreviousComponent(juce::Component *current) {
  if (juce::Component *to = named(current, false)) return to;
  return owner;
}

}  // namespace qor_view
