// A device type of counted fake devices, injected into the wrapper's type
// list. Its blocks are driven by the test through pump().
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <string>
#include <vector>

// Keeps a log of what a wrapper asks of its audio device, so that tests can check counts, order
// and arguments without hardware. The device type owns the log and passes it by reference to the
// devices it creates, so entries add up across devices until a test resets the log. It also gives
// each new device a copy of its current rate list. No audio thread exists here: a block runs when
// the test calls pump(), on the calling thread, and only between a start and the next stop.
struct FakeDeviceLog {
  int opens = 0, closes = 0, starts = 0, stops = 0;
  double openrate = -1;
  int opensize = -1;
  juce::BigInteger openinputs, openoutputs;
  std::vector<std::string> calls;  // "open", "close", "start", "stop" in order
  std::string createdoutput, createdinput;
};

class FakeDevice : public juce::AudioIODevice {
 public:
  FakeDevice(const juce::String &name, FakeDeviceLog &log, juce::Array<double> rates)
      : juce::AudioIODevice(name, "Fake"), log_(log), rates_(rates) {}
  // Deleting an open device still logs its stop and close; one that was not opened logs nothing.
  // The log is written here, so the device type that holds it must outlive the device.
  ~FakeDevice() override { close(); }

  juce::StringArray getOutputChannelNames() override { return {"out 1", "out 2"}; }
  juce::StringArray getInputChannelNames() override { return {"in 1", "in 2", "in 3"}; }
  juce::Array<double> getAvailableSampleRates() override { return rates_; }
  juce::Array<int> getAvailableBufferSizes() override { return {64, 128, 512}; }
  int getDefaultBufferSize() override { return 128; }
  juce::String open(const juce::BigInteger &inputs, const juce::BigInteger &outputs, double rate, int size) override {
    log_.opens++;
    log_.calls.push_back("open");
    log_.openinputs = inputs;
    log_.openoutputs = outputs;
    log_.openrate = rate;
    log_.opensize = size;
    open_ = true;
    return {};
  }
  void close() override {
    if (!open_) return;
    // Stopping first puts "stop" before "close" in the log of a playing device. With nothing
    // playing, stop() returns early and only "close" is added.
    stop();
    log_.closes++;
    log_.calls.push_back("close");
    open_ = false;
  }
  bool isOpen() override { return open_; }
  void start(juce::AudioIODeviceCallback *callback) override {
    // A start before open, or without a callback, is dropped and not logged, so a "start" entry
    // proves the device was open.
    if (!open_ || !callback) return;
    log_.starts++;
    log_.calls.push_back("start");
    callback_ = callback;
  }
  void stop() override {
    if (!callback_) return;
    log_.stops++;
    log_.calls.push_back("stop");
    callback_ = nullptr;
  }
  bool isPlaying() override { return callback_ != nullptr; }
  juce::String getLastError() override { return {}; }
  int getCurrentBufferSizeSamples() override { return 128; }
  double getCurrentSampleRate() override { return 44100; }
  int getCurrentBitDepth() override { return 32; }
  juce::BigInteger getActiveOutputChannels() const override { return {}; }
  juce::BigInteger getActiveInputChannels() const override { return {}; }
  int getOutputLatencyInSamples() override { return 0; }
  int getInputLatencyInSamples() override { return 0; }

  // One block through the started callback; false when not playing.
  bool pump(const float *const *inputs, int ni, float *const *outputs, int no, int frames) {
    if (!callback_) return false;
    callback_->audioDeviceIOCallbackWithContext(inputs, ni, outputs, no, frames, {});
    return true;
  }

 private:
  FakeDeviceLog &log_;
  juce::Array<double> rates_;
  bool open_ = false;
  juce::AudioIODeviceCallback *callback_ = nullptr;
};

class FakeDeviceType : public juce::AudioIODeviceType {
 public:
  explicit FakeDeviceType(const char *name) : juce::AudioIODeviceType(name) {}

  void scanForDevices() override { scans++; }
  juce::StringArray getDeviceNames(bool wantinputs) const override {
    return wantinputs ? juce::StringArray{"mic A", "mic B"} : juce::StringArray{"spk A", "spk B", "spk C"};
  }
  // Index 1 is "mic B" and index 2 is "spk C". Both differ from 0 and from each other, so mixed-up
  // directions or a plain first entry show in a test.
  int getDefaultDeviceIndex(bool forinput) const override { return forinput ? 1 : 2; }
  int getIndexOfDevice(juce::AudioIODevice *d, bool asinput) const override {
    if (!d) return -1;
    // The device itself is only tested for null. The index comes from the names of the latest
    // createDevice() call, and a name that is not listed gives -1.
    return getDeviceNames(asinput).indexOf(asinput ? log.createdinput : log.createdoutput);
  }
  bool hasSeparateInputsAndOutputs() const override { return true; }
  juce::AudioIODevice *createDevice(const juce::String &output, const juce::String &input) override {
    log.createdoutput = output.toStdString();
    log.createdinput = input.toStdString();
    // The names are logged before the refusal, so the request can be checked even when no device
    // results.
    if (refuse) return nullptr;
    // The caller owns the new device; last only borrows it and is usable for as long as the caller
    // keeps the device.
    last = new FakeDevice(output, log, rates);
    return last;
  }
  void listChanged() { callDeviceChangeListeners(); }

  FakeDeviceLog log;
  juce::Array<double> rates{48000.0, 44100.0};
  bool refuse = false;
  int scans = 0;
  FakeDevice *last = nullptr;  // the most recent device made
};
