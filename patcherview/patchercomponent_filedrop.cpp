// Files dragged onto the surface from outside the program: the view (and
// through it its owner) decides what a drop does.
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcherview/patchercomponent.h"

namespace qor_view {

// Passes file drags from outside the program to the view as messages, and does nothing without a
// view. The handlers share one sender, which turns the file names into symbol atoms and sends them
// with the mouse point. Its result is true when the view's method returns something other than
// null, and only isInterestedInFileDrag hands that answer on.
bool PatcherComponent::sendPatcherviewFileDragMessage(const char *message, const juce::StringArray &files, int x,
                                                      int y) {
  if (!view) return false;
  std::vector<t_atom> paths((size_t)files.size());
  for (int i = 0; i < files.size(); i++) atom_setsym(&paths[(size_t)i], gensym(files[i].toRawUTF8()));
  t_pt at{(double)x, (double)y};
  return object_method(view, gensym(message), &at, (void *)(intptr_t)paths.size(),
                       paths.empty() ? nullptr : paths.data()) != nullptr;
}

bool PatcherComponent::isInterestedInFileDrag(const juce::StringArray &files) {
  // This callback brings no point, so the current mouse position is asked for instead.
  const juce::Point<int> at = getMouseXYRelative();
  return sendPatcherviewFileDragMessage("isinterestedinfiledrag", files, at.x, at.y);
}

void PatcherComponent::fileDragEnter(const juce::StringArray &files, int x, int y) {
  sendPatcherviewFileDragMessage("dragenter", files, x, y);
}

void PatcherComponent::fileDragMove(const juce::StringArray &files, int x, int y) {
  sendPatcherviewFileDragMessage("dragmove", files, x, y);
}

void PatcherComponent::fileDragExit(const juce::StringArray &files) {
  const juce::Point<int> at = getMouseXYRelative();
  sendPatcherviewFileDragMessage("dragexit", files, at.x, at.y);
}

void PatcherComponent::filesDropped(const juce::StringArray &files, int x, int y) {
  sendPatcherviewFileDragMessage("dropfiles", files, x, y);
  // The exit message follows a drop too, so the view hears dragexit however the drag ends.
  fileDragExit(files);
}

}  // namespace qor_view
