// The Qor application's entry: the toolkit's application runner makes one
// QorApplication and runs its message loop.
#include "app/qor_application.h"
#include "ui/window_manager_atoms.h"

static juce::JUCEApplicationBase *qor_create_application() { return new QorApplication(); }

int main(int argc, char *argv[]) {
  window_manager_atoms_intern();  // before the toolkit opens the display
  juce::JUCEApplicationBase::createInstance = &qor_create_application;
  return juce::JUCEApplicationBase::main(argc, (const char **)argv);
}
