// The object palette is not part of this edition: a double-click on empty
// canvas in an unlocked view opens nothing.
#include "patcherview/patchercomponent.h"

namespace qor_view {

void PatcherComponent::showObjectPalette(const juce::MouseEvent &) {}

}  // namespace qor_view
