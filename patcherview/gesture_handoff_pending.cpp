// Gestures the mouse code hands on: connecting, cord clicks and segment
// drags, the cord deleter, the scaling tool and the object palette. They do
// nothing until their own code lands.
#include "patcherview/patchercomponent.h"

namespace qor_view {

void PatcherComponent::startConnecting(t_object *, long, bool) {}
void PatcherComponent::updatePendingLineEndpoint(juce::Point<int>) {}
void PatcherComponent::insertPendingLineEndpoint(juce::Point<int>) {}
void PatcherComponent::finishPendingLine(const juce::MouseEvent &) {}
void PatcherComponent::abandonPendingLine() {}
void PatcherComponent::handleDragConnection(const juce::MouseEvent &) {}
void PatcherComponent::handleClickOnPatchline(const juce::MouseEvent &, PatchlineComponent *, int) {}
void PatcherComponent::handleDragPatchline(const juce::MouseEvent &) {}
void PatcherComponent::lockedLineEditMouseMove(const juce::MouseEvent &) {}
void PatcherComponent::menu_scale() {}
void PatcherComponent::showObjectPalette(const juce::MouseEvent &) {}

}  // namespace qor_view
