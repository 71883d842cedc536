// jsoundfile against files made and checked by sox, soxi and flac.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "pluginhost/jsoundfile.h"
#include "sound_shell.h"

namespace {

// Drives a jsoundfile object by messages and compares what it reads and writes with the results of
// command-line audio tools. The fixture makes a fresh object for each test, and its helpers wrap
// object_method so the test bodies read as plain calls. Reading tests let sox make a file, open it
// and check the floats; writing tests open a path, set the rate, write floats and inspect the
// resulting file. An open must come first, since the reads and writes name no file themselves. The
// scratch folder lasts as long as the fixture.
class JSoundFileTest : public ::testing::Test {
 protected:
  // Runs before each test, so registering the class must bear repetition within one process. It
  // has to precede object_new, which looks the class up by name.
  void SetUp() override {
    jsoundfile_initclass();
    x_ = (t_object *)object_new(gensym("nobox"), gensym("jsoundfile"));
    ASSERT_NE(x_, nullptr);
  }
  void TearDown() override { object_free(x_); }

  void open(const std::string &path) { object_method(x_, gensym("open"), path.c_str()); }
  intptr_t ask(const char *selector) { return (intptr_t)object_method(x_, gensym(selector)); }
  void read(std::vector<float> &out, uintptr_t frames, intptr_t channels) {
    object_method(x_, gensym("readfloats"), out.data(), frames, channels);
  }
  void write(const std::vector<float> &in, uintptr_t frames, intptr_t channels) {
    object_method(x_, gensym("writefloats"), in.data(), frames, channels);
  }
  // The rate travels by address, and the parameter is gone once this returns, so the object has to
  // take the value during the call.
  void setrate(double rate) { object_method(x_, gensym("sr"), &rate); }

  SoundScratch scratch_;
  t_object *x_ = nullptr;
};

// Interleaved stereo 16-bit samples: a ramp, its extremes included.
std::vector<int16_t> stereo_ramp(int frames) {
  // Frame 0 holds -32768 and 32767. Long ramps leave the 16-bit range and wrap in the cast: at j =
  // 676 the left value 32804 becomes -32732, giving a sawtooth.
  std::vector<int16_t> s;
  for (int j = 0; j < frames; j++) {
    s.push_back((int16_t)(j * 97 - 32768));
    s.push_back((int16_t)(32767 - j * 131));
  }
  return s;
}

struct LosslessCase {
  const char *name;
  const char *sox_options;  // of the output file
};

TEST_F(JSoundFileTest, LosslessFilesReadAsIntegersTimesTwoToTheMinus31TwiceFromTheStart) {
  const int frames = 40000;  // more than one read block
  const std::vector<int16_t> ramp = stereo_ramp(frames);
  const std::string raw = scratch_.path("ramp.raw");
  sound_write_raw(raw, ramp);
  // The extension selects the format sox writes. The 24-bit case holds the same 16-bit samples
  // with a zero low byte, so one expected formula serves all four.
  const LosslessCase cases[] = {{"ramp.wav", ""}, {"ramp.aiff", ""}, {"ramp.flac", ""}, {"ramp24.wav", "-b 24"}};
  for (const LosslessCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = scratch_.path(c.name);
    // A raw file has no header, so rate, encoding, width and channels must be spelled out before
    // its name. Options placed after it apply to the output.
    ASSERT_EQ(sound_shell_status("sox -t raw -r 48000 -e signed -b 16 -c 2 '" + raw + "' " + c.sox_options + " '" +
                                 file + "'"),
              0);
    open(file);
    EXPECT_EQ(ask("getsr"), 48000);
    EXPECT_EQ(ask("getchannelcount"), 2);
    EXPECT_EQ(ask("getlength"), frames);
    // The second pass reads without reopening, so a reader that continued from its last position
    // would fail. The filler -7 lies outside the sample range and exposes any slot left unwritten.
    for (int pass = 0; pass < 2; pass++) {
      std::vector<float> out((size_t)frames * 2, -7.0f);
      read(out, frames, 2);
      // Exact equality holds because 16 significant bits fit a float. For example 16384 * 65536 is
      // 2^30, and times 2^-31 that is 0.5; -32768 gives exactly -1.
      for (size_t k = 0; k < out.size(); k++)
        ASSERT_EQ(out[k], (float)((double)((int32_t)ramp[k] * 65536) * std::ldexp(1.0, -31))) << "sample " << k;
    }
  }
}

TEST_F(JSoundFileTest, FloatAndOggFilesReadAsTheirFloats) {
  const int frames = 300;
  std::vector<float> samples;
  for (int j = 0; j < frames; j++) samples.push_back(0.5f * std::sin(j * 0.05f));
  const std::string raw = scratch_.path("sine.raw");
  sound_write_raw(raw, samples);
  const std::string wav = scratch_.path("sine.wav");
  ASSERT_EQ(sound_shell_status("sox -t raw -r 44100 -e floating-point -b 32 -c 1 '" + raw + "' '" + wav + "'"), 0);
  open(wav);
  // sox stores the floats it kept (through its 32-bit integers): read back as sox decodes them.
  const std::string stored = scratch_.path("sine_wav.raw");
  ASSERT_EQ(sound_shell_status("sox '" + wav + "' -t raw -e floating-point -b 32 '" + stored + "'"), 0);
  std::vector<float> out((size_t)frames, 9.0f);
  read(out, frames, 1);
  EXPECT_EQ(out, sound_read_raw<float>(stored));
  for (int j = 0; j < frames; j++) ASSERT_NEAR(out[(size_t)j], samples[(size_t)j], 1e-6);

  const std::string ogg = scratch_.path("sine.ogg");
  ASSERT_EQ(sound_shell_status("sox '" + wav + "' '" + ogg + "'"), 0);
  // The same object moves on from the WAV without a close, so the answers below must describe the
  // new file.
  open(ogg);
  EXPECT_EQ(ask("getsr"), 44100);
  EXPECT_EQ(ask("getchannelcount"), 1);
  EXPECT_EQ(ask("getlength"), frames);
  // Ogg decodes to floats: the reader's values are those sox decodes (to 16 bits).
  const std::string decoded = scratch_.path("sine_ogg.raw");
  ASSERT_EQ(sound_shell_status("sox '" + ogg + "' -t raw -e floating-point -b 32 '" + decoded + "'"), 0);
  const std::vector<float> expected = sound_read_raw<float>(decoded);
  ASSERT_EQ(expected.size(), (size_t)frames);
  read(out, frames, 1);
  // The tolerance is a little over one 16-bit step, 1/32768 or about 3.05e-5.
  for (int j = 0; j < frames; j++) EXPECT_NEAR(out[(size_t)j], expected[(size_t)j], 4e-5) << "frame " << j;
}

TEST_F(JSoundFileTest, NothingOpenOrUnreadableAnswersZeroAndLeavesTheOutput) {
  const std::string junk = scratch_.path("junk.wav");
  sound_write_raw(junk, std::vector<char>{'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
  // The order matters: the first pass needs an object that has not yet been given a file.
  for (bool opened : {false, true}) {
    SCOPED_TRACE(opened ? "unreadable file" : "nothing open");
    if (opened) open(junk);
    std::vector<float> out(8, 3.0f);
    read(out, 4, 2);
    EXPECT_EQ(out, std::vector<float>(8, 3.0f));
    EXPECT_EQ(ask("getsr"), 0);
    EXPECT_EQ(ask("getchannelcount"), 0);
    EXPECT_EQ(ask("getlength"), 0);
  }
  // An open also names the file a later write goes to, as the writing tests below rely on, so the
  // name has to be dropped before this write.
  object_method(x_, gensym("close"));
  write(std::vector<float>(8, 0.25f), 4, 2);  // no file named: nothing written
  EXPECT_EQ(ask("getlength"), 0);
}

TEST_F(JSoundFileTest, WrittenFlacIs24BitAtTheTruncatedRateWithSaturatedSamples) {
  const std::string file = scratch_.path("out.flac");
  // Nothing exists at this path yet; the open only names the target and the write creates it.
  open(file);
  setrate(44100.9);
  // Five stereo frames. 1.0 scales to 2^31, one above INT32_MAX, so it saturates just as 1.5 does;
  // -1.0 lands exactly on INT32_MIN, where -3.0 is clamped.
  const std::vector<float> in = {0.5f, -0.5f, 0.25f, 1.0f, -1.0f, 1.5f, -3.0f, 0.0f, 0.123456f, -0.75f};
  write(in, 5, 2);
  ASSERT_EQ(sound_shell_status("flac -s -t '" + file + "'"), 0);
  EXPECT_EQ(sound_shell_output("soxi -b '" + file + "'"), "24");
  EXPECT_EQ(sound_shell_output("soxi -r '" + file + "'"), "44100");
  EXPECT_EQ(sound_shell_output("soxi -c '" + file + "'"), "2");
  EXPECT_EQ(sound_shell_output("soxi -s '" + file + "'"), "5");

  const std::string raw = scratch_.path("out.raw");
  ASSERT_EQ(sound_shell_status("sox '" + file + "' -t raw -e signed -b 32 '" + raw + "'"), 0);
  const std::vector<int32_t> decoded = sound_read_raw<int32_t>(raw);
  ASSERT_EQ(decoded.size(), in.size());
  // 24-bit words as sox widens them: the top 24 bits of the scaled sample.
  auto expect24 = [](int64_t scaled) { return (int32_t)(uint32_t)(((uint64_t)(scaled >> 8) & 0xffffff) << 8); };
  const int32_t expected[] = {expect24(0x40000000),  expect24(-0x40000000), expect24(0x20000000),
                              expect24(INT32_MAX),   expect24(INT32_MIN),   expect24(INT32_MAX),
                              expect24(INT32_MIN),   0,
                              expect24((int64_t)(0.123456f * 2147483648.0)), expect24(-0x60000000)};
  for (size_t k = 0; k < in.size(); k++) EXPECT_EQ(decoded[k], expected[k]) << "sample " << k;
}

TEST_F(JSoundFileTest, ChannelCountBeyondTheToolkitsRangeWritesNothing) {
  const std::string file = scratch_.path("wide.flac");
  open(file);
  // With a valid rate and a named file, the channel count is the one thing left to stop the write.
  setrate(44100);
  // Cut to an int this count would be 2: a stereo file from a wrong count.
  write(std::vector<float>(4, 0.5f), 2, (intptr_t)((int64_t(1) << 32) | 2));
  EXPECT_NE(sound_shell_status("test -e '" + file + "'"), 0);
}

TEST_F(JSoundFileTest, WritingOverAnExistingFileReplacesItWhole) {
  const std::string file = scratch_.path("again.flac");
  // An older WAV at the path, then two FLAC writes: the last one alone stays.
  const std::string raw = scratch_.path("old.raw");
  sound_write_raw(raw, stereo_ramp(100));
  // The explicit -t wav is needed because sox would otherwise take FLAC from the extension.
  ASSERT_EQ(sound_shell_status("sox -t raw -r 44100 -e signed -b 16 -c 2 '" + raw + "' -t wav '" + file + "'"), 0);
  open(file);
  setrate(22050);
  write(std::vector<float>(40, 0.5f), 20, 2);
  // Fewer frames and another channel count than the write before, so leftovers of it would show in
  // soxi. The rate set once must hold for both writes.
  write(std::vector<float>(12, -0.25f), 4, 3);
  ASSERT_EQ(sound_shell_status("flac -s -t '" + file + "'"), 0);
  EXPECT_EQ(sound_shell_output("soxi -s '" + file + "'"), "4");
  EXPECT_EQ(sound_shell_output("soxi -c '" + file + "'"), "3");
  EXPECT_EQ(sound_shell_output("soxi -r '" + file + "'"), "22050");
  open(file);
  std::vector<float> out(12, 0.0f);
  read(out, 4, 3);
  // -0.25 is exact in 24 bits, so the round trip can be compared without a tolerance.
  EXPECT_EQ(out, std::vector<float>(12, -0.25f));
}

}  // namespace
