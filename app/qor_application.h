// The toolkit application: starts the kernel, makes the qorapplication
// object with its event timer, opens the files named on the command line and
// shuts the kernel down in order.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QorApplication : public juce::JUCEApplication, public juce::FocusChangeListener {
 public:
  QorApplication() = default;

  void initialise(const juce::String &commandLine) override;
  void shutdown() override;
  const juce::String getApplicationName() override;
  const juce::String getApplicationVersion() override;
  bool moreThanOneInstanceAllowed() override;
  void anotherInstanceStarted(const juce::String &commandLine) override;
  void systemRequestedQuit() override;
  void globalFocusChanged(juce::Component *focusedComponent) override;

  // The text form of a dragged colour.
  juce::String translateColourIntoDragDescription(juce::Colour colour);
  void registerFileAssociations() {}
  void registerFileAssociation() {}

  // Opens each argument as a file; "-psn_" process arguments are skipped.
  void processCommandLine(const juce::StringArray &arguments);

 private:
  bool m_background = false;
  bool m_focuslistener = false;
};
