// The editor window of a hosted plug-in. An editor with a separate window of
// its own keeps this window hidden and reports to it as its listener.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "pluginhost/plugin_host.h"

class PluginWindow : public juce::DocumentWindow, public AudioEditorWindowListener {
 public:
  // Owns the editor; the wrapper object hears "notifyclose" when it closes.
  PluginWindow(juce::Component *editor, t_object *wrapper, const juce::String &title);
  ~PluginWindow() override;

  void activeWindowStatusChanged() override;
  void closeButtonPressed() override;
  void windowBecomingActive() override;
  void windowClosing() override;

  // Before the owner deletes the window: a separate-window editor goes at
  // once, an editor in this window is hidden with it.
  void closeEditorWindow();
  void bringEditorWindowToFront(int x, int y);

  juce::Component *editor() const { return editor_; }

 private:
  void closeFromWindow();

  t_object *wrapper_;
  juce::Component *editor_;
  juce::Component *separate_;  // null when this window holds the editor
};
