// The MIDI event buffer: its shared layout, its operations and its
// conversion to and from the toolkit's MIDI buffer.
#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <vector>

#include "kernel_fixture.h"
#include "pluginhost/midieventbuf.h"

namespace {

// Checks a fixed-capacity MIDI event buffer: its byte layout at compile time, then appending,
// walking, copying and converting to and from juce::MidiBuffer. Tests fill a buffer through
// midieventbuf_append and look at it through midieventbuf_nth or its count. For the conversions,
// toolkit buffers are flattened into plain integer rows that compare by value. Events carry four
// bytes and no sample position, so timing does not survive the conversion in either direction.
static_assert(offsetof(t_midieventbuf, count) == 0);
static_assert(offsetof(t_midieventbuf, capacity) == 4);
// Event i therefore starts at byte 8 + 4 * i, which the raw byte checks below depend on.
static_assert(offsetof(t_midieventbuf, events) == 8);
static_assert(sizeof(t_midievent) == 4);
static_assert(offsetof(t_midievent, fourth) == 3);

// Owns the buffer for one scope, so a failed ASSERT that leaves the test early still frees it. It
// must not be copied, or both destructors would free the same pointer.
struct Buffer {
  explicit Buffer(int32_t capacity) : b(midieventbuf_new(capacity)) {}
  ~Buffer() { midieventbuf_free(b); }
  t_midieventbuf *b;
};

// Gives one row per event, the sample position first and then its bytes: a note-on at 0 becomes
// {0, 0x90, 60, 100}. Comparing rows thus checks order, timing and message length together.
std::vector<std::vector<int>> juce_events(const juce::MidiBuffer &midi) {
  std::vector<std::vector<int>> out;
  for (const juce::MidiMessageMetadata m : midi) {
    std::vector<int> e{m.samplePosition};
    for (int i = 0; i < m.numBytes; i++) e.push_back(m.data[i]);
    out.push_back(e);
  }
  return out;
}

TEST(MidiEventBuf, AppendsUntilFullThenRefusesAndKeepsTheCount) {
  Buffer buf(2);
  ASSERT_NE(buf.b, nullptr);
  EXPECT_EQ(buf.b->capacity, 2);
  EXPECT_EQ(midieventbuf_isempty(buf.b), 1);
  EXPECT_EQ(midieventbuf_append(buf.b, 0x190, 60, 100, 7), 0);  // low bytes only
  EXPECT_EQ(midieventbuf_append(buf.b, 0x80, 60, 0, 0), 0);
  EXPECT_EQ(midieventbuf_append(buf.b, 0xB0, 1, 2, 0), -1);
  EXPECT_EQ(buf.b->count, 2);
  EXPECT_EQ(midieventbuf_isempty(buf.b), 0);
  const t_midievent *e = midieventbuf_nth(buf.b, 0);
  EXPECT_EQ(e->status, 0x90);
  EXPECT_EQ(e->data1, 60);
  EXPECT_EQ(e->data2, 100);
  EXPECT_EQ(e->fourth, 7);
  // The bytes sit where outside code reads them.
  const auto *raw = (const unsigned char *)buf.b;
  EXPECT_EQ(raw[8], 0x90);
  EXPECT_EQ(raw[12], 0x80);
  midieventbuf_clear(buf.b);
  EXPECT_EQ(buf.b->count, 0);
  EXPECT_EQ(buf.b->capacity, 2);
}

TEST(MidiEventBuf, GetNextWalksTheEventsThenAnswersMinusOne) {
  Buffer buf(4);
  midieventbuf_append(buf.b, 0x90, 1, 2, 0);
  midieventbuf_append(buf.b, 0x91, 3, 4, 0);
  // The caller keeps the cursor: it starts at 0 and each successful call moves it on by one. The
  // event comes back as a pointer into the buffer, not as a copy.
  int32_t index = 0;
  t_midievent *e = nullptr;
  ASSERT_EQ(midieventbuf_getnext(buf.b, &index, &e), 0);
  EXPECT_EQ(e, midieventbuf_nth(buf.b, 0));
  ASSERT_EQ(midieventbuf_getnext(buf.b, &index, &e), 0);
  EXPECT_EQ(e->status, 0x91);
  EXPECT_EQ(index, 2);
  // Reset so the failing call can be seen to leave both the pointer and the index alone.
  e = nullptr;
  EXPECT_EQ(midieventbuf_getnext(buf.b, &index, &e), -1);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(index, 2);
}

TEST(MidiEventBuf, CopyTakesWhatTheDestinationHoldsAndMayEmptyTheSource) {
  Buffer source(3), small(2), large(8);
  // data1 numbers the events, which shows later which ones were copied and in what order.
  for (int i = 0; i < 3; i++) midieventbuf_append(source.b, 0x90, i, 1, 0);
  // This event must vanish: the copy replaces the contents, so the count ends at 3 and not 4.
  midieventbuf_append(large.b, 0xF8, 0, 0, 0);
  midieventbuf_copy(source.b, small.b, 0);
  EXPECT_EQ(small.b->count, 2);
  EXPECT_EQ(small.b->capacity, 2);
  EXPECT_EQ(midieventbuf_nth(small.b, 1)->data1, 1);
  EXPECT_EQ(source.b->count, 3);
  midieventbuf_copy(source.b, large.b, 1);
  EXPECT_EQ(large.b->count, 3);
  EXPECT_EQ(large.b->capacity, 8);
  EXPECT_EQ(midieventbuf_nth(large.b, 0)->status, 0x90);
  EXPECT_EQ(midieventbuf_nth(large.b, 2)->data1, 2);
  EXPECT_EQ(source.b->count, 0);
}

TEST(MidiEventBuf, ToTheToolkitTwoBytesForProgramAndPressureThreeOtherwiseAllAtZero) {
  struct Case {
    int status;
    std::vector<int> expected;  // sample position, then the bytes
  };
  // Statuses 0xC0 to 0xDF carry one data byte, so the 20 is dropped for them; 0xDF and 0xE0 sit on
  // either side of the upper boundary.
  const Case cases[] = {
      {0xC5, {0, 0xC5, 10}}, {0xD0, {0, 0xD0, 10}}, {0xDF, {0, 0xDF, 10}},
      {0x90, {0, 0x90, 10, 20}}, {0xE0, {0, 0xE0, 10, 20}}, {0xB3, {0, 0xB3, 10, 20}},
  };
  for (const Case &c : cases) {
    Buffer buf(1);
    midieventbuf_append(buf.b, c.status, 10, 20, 0);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 1, (juce::uint8)1), 5);  // cleared first
    midieventbuf_tojucemidibuffer(buf.b, midi);
    EXPECT_EQ(juce_events(midi), (std::vector<std::vector<int>>{c.expected})) << std::hex << c.status;
  }
  juce::MidiBuffer midi;
  midi.addEvent(juce::MidiMessage::noteOn(1, 1, (juce::uint8)1), 0);
  // A null source still empties the destination, so no stale events remain.
  midieventbuf_tojucemidibuffer(nullptr, midi);
  EXPECT_TRUE(midi.isEmpty());
}

// Every status byte among note-ons, converted, against the same events added
// one by one through the toolkit's addEvent at sample 0: the same events in
// the same order (bytes below 0x80 skipped, system exclusive measured).
TEST(MidiEventBuf, ToTheToolkitMatchesAddingEachEventThroughTheToolkit) {
  struct Case {
    int data1, data2;
  };
  // 0xF7 ends a system exclusive message, so putting it in either data position changes where the
  // measured length stops. The fourth pair puts status-like values where data belongs.
  const Case cases[] = {{10, 20}, {0xF7, 20}, {10, 0xF7}, {0x80, 0x90}, {0, 0}};
  for (const Case &c : cases) {
    // Three events for each of 256 statuses, so no append is refused.
    Buffer buf(3 * 256);
    for (int status = 0; status < 256; status++) {
      // The neighbours on both sides would come out shifted or damaged if the event between them
      // were given a wrong length.
      midieventbuf_append(buf.b, 0x90, 60, 100, 0);
      midieventbuf_append(buf.b, status, c.data1, c.data2, 0);
      midieventbuf_append(buf.b, 0x80, 60, 0, 0);
    }
    juce::MidiBuffer expected, midi;
    for (int32_t i = 0; i < buf.b->count; i++) {
      const t_midievent *e = midieventbuf_nth(buf.b, i);
      // Passing the address of status relies on data1 and data2 following it directly in memory.
      expected.addEvent(&e->status, (e->status >= 0xC0 && e->status <= 0xDF) ? 2 : 3, 0);
    }
    midi.addEvent(juce::MidiMessage::noteOn(1, 1, (juce::uint8)1), 0);  // cleared first
    midieventbuf_tojucemidibuffer(buf.b, midi);
    EXPECT_EQ(juce_events(midi), juce_events(expected)) << c.data1 << " " << c.data2;
    // Compares the toolkit's packed storage byte for byte, beyond what iterating over the events
    // shows.
    EXPECT_EQ(midi.data, expected.data);
  }
}

TEST(MidiEventBuf, FromTheToolkitReplacesTheEventsAndDropsWhatDoesNotFit) {
  juce::MidiBuffer midi;
  midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
  midi.addEvent(juce::MidiMessage::programChange(2, 7), 3);
  midi.addEvent(juce::MidiMessage::pitchWheel(1, 0x2000), 9);
  Buffer buf(2);
  // The nines must not shine through: program change has a single data byte, so its data2 has to
  // come out as 0.
  midieventbuf_append(buf.b, 0xF8, 9, 9, 9);
  midieventbuf_fromjucemidibuffer(buf.b, midi);
  ASSERT_EQ(buf.b->count, 2);
  const t_midievent *a = midieventbuf_nth(buf.b, 0), *b = midieventbuf_nth(buf.b, 1);
  EXPECT_EQ((std::vector<int>{a->status, a->data1, a->data2, a->fourth}), (std::vector<int>{0x90, 60, 100, 0}));
  EXPECT_EQ((std::vector<int>{b->status, b->data1, b->data2, b->fourth}), (std::vector<int>{0xC1, 7, 0, 0}));
  midieventbuf_fromjucemidibuffer(buf.b, juce::MidiBuffer());
  EXPECT_EQ(buf.b->count, 0);
}

}  // namespace
