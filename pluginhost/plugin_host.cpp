// The processor over a toolkit instance and the one format manager.
#include "pluginhost/plugin_host.h"

#include <cstdlib>

namespace {

// Instances are made at this rate and block size; the owner prepares them later.
constexpr double kInitialRate = 44100.0;
constexpr int kInitialBlock = 512;

class FormatManagerHolder : public juce::DeletedAtShutdown {
 public:
  FormatManagerHolder() {
    // addFormat takes ownership, so both formats are deleted together with the manager.
    manager.addFormat(new juce::VST3PluginFormat());
    manager.addFormat(new juce::LV2PluginFormat());
  }
  // Clears the static instance pointer, so whichever of the toolkit's shut-down and the exit
  // handler comes second finds null and deletes nothing.
  ~FormatManagerHolder() override { clearSingletonInstance(); }

  juce::AudioPluginFormatManager manager;
  JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(FormatManagerHolder)
};

JUCE_IMPLEMENT_SINGLETON(FormatManagerHolder)


}  // namespace

juce::Component *plugin_editor_separatewindow(juce::Component *editor) {
  auto *own = dynamic_cast<PluginEditor *>(editor);
  return own ? own->getSeparateNativeWindow() : nullptr;
}

PluginProcessor::PluginProcessor(std::unique_ptr<juce::AudioPluginInstance> instance)
    : instance_(std::move(instance)) {}

PluginProcessor::~PluginProcessor() = default;

juce::AudioProcessorEditor *PluginProcessor::createEditor(bool flag) {
  if (flag || !instance_->hasEditor()) return nullptr;
  // The toolkit call also records the editor as active, so the next createEditorIfNeeded finds it
  // through getActiveEditor.
  return instance_->createEditorIfNeeded();
}

juce::AudioProcessorEditor *PluginProcessor::createEditorIfNeeded(bool flag) {
  // An editor that is already open is returned whatever the flag says; the flag counts only when a
  // new one is needed.
  if (auto *active = instance_->getActiveEditor()) return active;
  return createEditor(flag);
}

juce::AudioProcessorParameter *PluginProcessor::parameter(int index) const {
  const auto &all = instance_->getParameters();
  // One unsigned comparison refuses both ends: index -1 becomes 4294967295, beyond any size, and
  // yields null like an index past the end.
  return (unsigned)index < (unsigned)all.size() ? all[index] : nullptr;
}

float PluginProcessor::getParameter(int index) const {
  auto *p = parameter(index);
  return p ? p->getValue() : 0.0f;
}

juce::String PluginProcessor::getParameterName(int index) const {
  auto *p = parameter(index);
  return p ? p->getName(1024) : juce::String();
}

void PluginProcessor::setParameter(int index, float value) {
  auto *p = parameter(index);
  if (!p) return;
  const float limited = juce::jlimit(0.0f, 1.0f, value);
  // Compared after limiting: 1.5 for a parameter already at 1.0 becomes 1.0 and returns here, so
  // the listeners hear nothing.
  if (p->getValue() == limited) return;
  p->setValue(limited);
  // setValue alone tells no listener, so the message is sent separately.
  p->sendValueChangedMessageToListeners(limited);
}

juce::AudioPluginFormatManager &plugin_formatmanager() {
  FormatManagerHolder *holder = FormatManagerHolder::getInstance();
  // A process that never runs the toolkit's shut-down (a tool, a test) still
  // deletes the manager, so the LV2 format removes its temporary folder.
  // Registered after the toolkit's shut-down list exists, so it runs first.
  static const bool atexit_registered = std::atexit([] { FormatManagerHolder::deleteInstance(); }) == 0;
  (void)atexit_registered;
  return holder->manager;
}

std::unique_ptr<juce::AudioPluginInstance> plugin_createinstance(const juce::PluginDescription &description,
                                                                 juce::String &error) {
  auto &manager = plugin_formatmanager();
  bool exists = false;
  for (int i = 0; i < manager.getNumFormats(); i++) {
    juce::AudioPluginFormat *format = manager.getFormat(i);
    if (format->getName() != description.pluginFormatName) continue;
    juce::String ignored;
    // The format's own error text is dropped: the caller gets one of the two messages below, and
    // on success `error` stays untouched.
    if (auto made = format->createInstanceFromDescription(description, kInitialRate, kInitialBlock, ignored))
      return made;
    // Asked only after a failed attempt, and one yes is kept. When no format has the description's
    // name, this stays false and the second message is chosen.
    exists = exists || format->doesPluginStillExist(description);
  }
  error = exists ? TRANS("This plug-in failed to load correctly") : TRANS("This plug-in file no longer exists");
  return nullptr;
}
