// The host side of plug-in hosting, beside the toolkit's classes: a processor
// that owns one toolkit plug-in instance and adds user presets, a virtual
// latency and a flagged editor request; an editor base that may show itself
// in a separate window; the listener of that window; the one format manager.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Told by a separate editor window when it becomes active, inactive or closes.
class AudioEditorWindowListener {
 public:
  virtual ~AudioEditorWindowListener() = default;
  virtual void windowBecomingActive() {}
  virtual void windowBecomingInactive() {}
  virtual void windowClosing() {}
};

// An editor that may live in a window of its own rather than in a host window.
class PluginEditor : public juce::AudioProcessorEditor {
 public:
  explicit PluginEditor(juce::AudioProcessor &processor) : juce::AudioProcessorEditor(processor) {}
  // The window this editor shows itself in; null when a host window holds it.
  virtual juce::Component *getSeparateNativeWindow() { return nullptr; }
  virtual void setWindowListener(AudioEditorWindowListener *) {}
  // Shows the separate window in front; the position is not used.
  virtual void bringSeparateNativeWindowToFront(int x, int y) {}
};

// The separate window of an editor, null for editors of the toolkit's own.
juce::Component *plugin_editor_separatewindow(juce::Component *editor);

// One hosted plug-in: owns the toolkit instance and answers for it.
class PluginProcessor {
 public:
  explicit PluginProcessor(std::unique_ptr<juce::AudioPluginInstance> instance);
  virtual ~PluginProcessor();

  juce::AudioPluginInstance &instance() { return *instance_; }

  // User presets: none for the hosted formats.
  virtual juce::StringArray getUserPresetNames() const { return userPresets_; }
  virtual void loadUserPreset(juce::String name) {}
  virtual void saveUserPreset(juce::String name, bool) {}
  virtual bool canSaveUserPresets() const { return false; }

  virtual int getLatencySamples() const { return instance_->getLatencySamples(); }
  // Stores the latency; listeners hear of it when it changed.
  void setLatencySamples(int samples) { instance_->setLatencySamples(samples); }

  // No editor when the flag is set (the caller then makes a generic one) or
  // when the plug-in has none.
  virtual juce::AudioProcessorEditor *createEditor(bool flag);
  // The active editor, else a new one from createEditor, recorded as active.
  juce::AudioProcessorEditor *createEditorIfNeeded(bool flag);

  int getNumParameters() const { return instance_->getParameters().size(); }
  float getParameter(int index) const;
  juce::String getParameterName(int index) const;
  // Limits to 0..1; nothing when the plug-in holds the value already, else
  // sets it and tells the listeners once.
  void setParameter(int index, float value);

 private:
  juce::AudioProcessorParameter *parameter(int index) const;

  std::unique_ptr<juce::AudioPluginInstance> instance_;
  juce::StringArray userPresets_;
};

// The process's format manager: "VST3" first, then "LV2". Made on first use,
// deleted with the toolkit's other shut-down objects.
juce::AudioPluginFormatManager &plugin_formatmanager();

// An instance of the description from the first format that makes one; else
// null and "This plug-in failed to load correctly" when the plug-in still
// exists, "This plug-in file no longer exists" otherwise.
std::unique_ptr<juce::AudioPluginInstance> plugin_createinstance(const juce::PluginDescription &description,
                                                                 juce::String &error);
