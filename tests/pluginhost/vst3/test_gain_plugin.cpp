// The test plug-in: output = input times the "Gain" parameter (0 to 1); each
// incoming note comes back an octave up; a small editor of its own.
#include <juce_audio_processors/juce_audio_processors.h>

namespace {

// Builds a small mono JUCE plug-in whose output is easy to predict. The host gets a processor from
// createPluginFilter and calls processBlock, which scales the audio in place and replaces the MIDI
// buffer. One gain parameter feeds the audio path and is also what gets saved and restored as
// state. The editor is a plain coloured panel without controls.
class GainEditor : public juce::AudioProcessorEditor {
 public:
  explicit GainEditor(juce::AudioProcessor &p) : juce::AudioProcessorEditor(p) { setSize(240, 120); }
  void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::darkgreen); }
};

class GainProcessor : public juce::AudioProcessor {
 public:
  GainProcessor()
      : juce::AudioProcessor(BusesProperties()
                                 .withInput("In", juce::AudioChannelSet::mono(), true)
                                 .withOutput("Out", juce::AudioChannelSet::mono(), true)) {
    // addParameter hands ownership to the processor base class; gain_ is only a borrowed pointer.
    addParameter(gain_ = new juce::AudioParameterFloat(juce::ParameterID{"gain", 1}, "Gain", 0.0f, 1.0f, 0.5f));
  }

  const juce::String getName() const override { return "QorTestGain"; }
  void prepareToPlay(double, int) override {}
  void releaseResources() override {}
  void processBlock(juce::AudioBuffer<float> &audio, juce::MidiBuffer &midi) override {
    audio.applyGain(gain_->get());
    // Events are collected in a second buffer and swapped in after the loop, so the one being
    // iterated never changes.
    juce::MidiBuffer up;
    for (const auto m : midi) {
      juce::MidiMessage message = m.getMessage();
      // Note-offs move with their note-ons, so pairs still match: 60 becomes 72, while 120 stops
      // at 127.
      if (message.isNoteOnOrOff()) message.setNoteNumber(juce::jmin(127, message.getNoteNumber() + 12));
      up.addEvent(message, m.samplePosition);
    }
    midi.swapWith(up);
  }
  double getTailLengthSeconds() const override { return 0; }
  bool acceptsMidi() const override { return true; }
  bool producesMidi() const override { return true; }
  juce::AudioProcessorEditor *createEditor() override { return new GainEditor(*this); }
  bool hasEditor() const override { return true; }
  int getNumPrograms() override { return 1; }
  int getCurrentProgram() override { return 0; }
  void setCurrentProgram(int) override {}
  const juce::String getProgramName(int) override { return "Default"; }
  void changeProgramName(int, const juce::String &) override {}
  void getStateInformation(juce::MemoryBlock &data) override {
    juce::MemoryOutputStream(data, false).writeFloat(gain_->get());
  }
  void setStateInformation(const void *data, int size) override {
    // The state is one 4-byte float; a shorter block leaves the gain as it was.
    if (size >= 4) *gain_ = juce::MemoryInputStream(data, (size_t)size, false).readFloat();
  }

 private:
  juce::AudioParameterFloat *gain_;
};

}  // namespace

juce::AudioProcessor *JUCE_CALLTYPE createPluginFilter() { return new GainProcessor(); }
